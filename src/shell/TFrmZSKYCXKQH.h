#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;

// "正式库与查询库切换": moves the workstation between the production database and its query
// copy. The chosen service name goes into SERVERNAME of Login.INI and the program starts
// anew against it.
class TFrmZSKYCXKQH : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmZSKYCXKQH(QWidget *parent = nullptr);

    void BitBtn1Click(); // "切换正式库"
    void BitBtn2Click(); // "切换查询库"

    // How the program is started anew (tests replace it); the default is StartProgramAnew.
    std::function<bool(const QString &program)> startProgram;
    // How the running program is asked to end (tests replace it).
    std::function<void()> endProgram;

private:
    void switchTo(const QString &target, const QString &undefined, const QString &alreadyInUse);

    QPushButton *m_bitBtn1;
    QPushButton *m_bitBtn2;
};

// Starts `program` as a new instance of this program: the single-instance lock of this
// instance, which is ending, is released first, so that the new one does not meet it.
bool StartProgramAnew(const QString &program, const QStringList &arguments = {});

// Runs the dialog modally (the menu item "正式库与查询库相互切换").
void ShowDatabaseSwitchDialog();
