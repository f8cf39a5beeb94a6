#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

// "皮肤设置": the operator picks a skin; the pick is put on every window at once and kept as
// the user parameter SYSTEMSKIN on OK.
class TfrmSetSkin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetSkin(QWidget *parent = nullptr);

    // Reads the skin list and the operator's skin; errors reach the caller.
    void FormCreate();
    void ComboBox1Change();
    void BitBtn2Click(); // OK: stores the choice
    void BitBtn1Click(); // cancel

    QString skinDirectory() const { return m_skinDir; }

private:
    QComboBox *m_comboBox1;
    QPushButton *m_bitBtn2;
    QPushButton *m_bitBtn1;
    QString m_skinDir;
};

// Runs the dialog modally, centred on the main window (the menu item "系统换肤").
void ShowSkinDialog();
