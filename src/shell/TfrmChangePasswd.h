#pragma once

#include "shell/OperatorDialogs.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

// Changes the operator's login password, second password (XT_SFQYDEGMM "Y") or, for a card
// sign-in, card password: the old one must match, the new one is typed twice and may not be
// empty.
class TfrmChangePasswd : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChangePasswd(QWidget *parent = nullptr);

    void FormShow();
    // Confirm: true when the new password was stored (the dialog then closes).
    bool btnYesClick();
    // The password the dialog changes with its present choice.
    PasswordKind chosenKind() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edtOldPasswd;
    QLineEdit *m_edtNewPasswd;
    QLineEdit *m_edtAgainPasswd;
    QRadioButton *m_rbtnDLMM;
    QRadioButton *m_rbtnPWD2;
    QPushButton *m_btnYes;
    QPushButton *m_btnCancel;
};
