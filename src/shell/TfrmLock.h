#pragma once

#include <QDialog>

class QLineEdit;
class QTimer;

// The workstation lock: a modal dialog that closes only when the signed-in operator's
// password is given. After FreeTries wrong passwords in a row, each further try waits
// RetryDelay first (the field stays disabled meanwhile), so that the password cannot be
// guessed at the speed of a keyboard.
class TfrmLock : public QDialog
{
    Q_OBJECT
public:
    static constexpr int FreeTries = 5;
    static constexpr int RetryDelayMs = 3000;

    explicit TfrmLock(QWidget *parent = nullptr);

    void FormShow();
    // Checks the password typed; true (and the dialog closes) for the operator's own.
    bool edtPasswdEnter();

    bool isUnlocked() const { return m_unlocked; }
    int wrongTries() const { return m_wrongTries; }
    bool isWaiting() const;
    void setRetryDelay(int ms) { m_retryDelayMs = ms; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool check();

    QLineEdit *m_edtUser;
    QLineEdit *m_edtPasswd;
    QWidget *m_animation;
    QTimer *m_wait;
    bool m_unlocked = false;
    bool m_checking = false;
    int m_wrongTries = 0;
    int m_retryDelayMs = RetryDelayMs;
};
