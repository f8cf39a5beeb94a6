#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The expired-password page of the confirm-password dialog: the start goes on only after a
// new login password has been stored (and its confirmation date set to today).
class TFrmConfirmpasswd : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmConfirmpasswd(QWidget *parent = nullptr);

    // "确定(&Q)": stores the new password; true when it was stored (the dialog then closes).
    bool Button1Click();
    // "退出(&E)": closes only when a new password has been stored.
    void Button2Click();
    // A new password has been stored.
    bool confirmed() const { return m_confirmed; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_hint;
    QLineEdit *m_edtNewPasswd;
    QLineEdit *m_edtAgainPasswd;
    QPushButton *m_button1;
    QPushButton *m_button2;
    bool m_confirmed = false;
};
