#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Log out: a new sign-in, as the same or another operator and department, without leaving
// the program. The dialog cannot be cancelled: it closes once a sign-in has succeeded
// (SignedIn), or when the program has to end (six password entries, a failed session row).
//
// The main connection stays open through it: the operator is checked on it
// (VerifyOperator), the old session row is closed and a new one opened, the workstation and
// service window are bound again.
//
// Staff cards: in a card mode (LoginType "1" or "2") TimerCheckIC reads the card every
// 2000 ms while the login name is empty (TimerCheckICTimer, through ReadStaffCard); a card
// found fills the login name and the operator, and the password check goes on as typed.
class TfrmLogout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogout(int mode = 1, QWidget *parent = nullptr);
    ~TfrmLogout() override;

    void FormShow();
    void edtUserExit();
    void edtPasswdExit();
    void btnOKClick();
    void TimerCheckICTimer();

    bool isDeptListLoaded() const { return m_deptListLoaded; }
    int failedAttempts() const { return m_attempts; }
    const QList<qint64> &deptIds() const { return m_deptIds; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void focusChanged(QWidget *old, QWidget *now);
    void leaving(QWidget *field);
    void readDeptKinds();
    void loadDeptList();
    void setUserEditable(bool editable);
    void focusAndSelect(QLineEdit *edit);
    void confirm();
    void finish(int result);

    int m_mode;
    QLabel *m_label1;
    QLineEdit *m_edtUser;
    QLineEdit *m_edtPasswd;
    QComboBox *m_cmbDept;
    QPushButton *m_btnOK;
    QPushButton *m_btnExit;
    QPushButton *m_btnZX;
    QTimer *m_timerCheckIC;

    bool m_deptListLoaded = false;
    int m_attempts = 0;
    QString m_deptKinds;
    QList<qint64> m_deptIds;
    QString m_lastCard;
    bool m_finishing = false;
    bool m_inExit = false;
    int m_leaves = 0;
};
