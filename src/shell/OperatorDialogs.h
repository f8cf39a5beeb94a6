#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QDate>
#include <QString>

class QLineEdit;

// The operator's own functions of the system menu: lock, change password, log out, and the
// password age check at start. Passwords are compared and stored only as the suite's
// OperatorPasswordHash of the operator number and the password, bound as values; a password
// itself never reaches a statement, a message or the log.

// Which password a change concerns.
enum class PasswordKind
{
    Login,  // BM_YGBM00.YHKL00
    Second, // BM_YGBM00.YHKL01
    Card,   // IC_YHXX00.ICKMM0 of the operator's valid card
};

// One row when `hash` is the operator's stored password of that kind.
Statement OldPasswordStatement(const SqlDialect &dialect, PasswordKind kind, qint64 operatorId,
                               const QString &hash);
// Stores `hash` as the operator's password of that kind.
Statement NewPasswordStatement(const SqlDialect &dialect, PasswordKind kind, qint64 operatorId,
                               const QString &hash);
// The password validity in days (DLXTMMXQ).
Statement PasswordValidityStatement(const SqlDialect &dialect);
// The date of the operator's last password confirmation (MMQRRQ, 'YYYYMMDD').
Statement PasswordConfirmedStatement(const SqlDialect &dialect, qint64 operatorId);
// A new login password after expiry, confirmed today (server date).
Statement RenewPasswordStatement(const SqlDialect &dialect, qint64 operatorId, const QString &hash);

// True when the password confirmed on `confirmed` ('YYYYMMDD') is still valid on `today`
// for `days` days of validity (0 or less: no expiry). An empty or unreadable date is never
// valid.
bool PasswordStillValid(int days, const QString &confirmed, const QDate &today);

// The password age check of the start sequence: true when the operator may go on (no
// expiry, a valid password, or a new one stored through the confirm-password dialog).
bool CheckPasswordExpiry();

// The characters a password can be typed with in the login dialog (printable ASCII without
// blank, quotes and backslash): a new password is held to them, so that it can be typed
// there.
void UsePasswordCharacters(QLineEdit *edit);
// The same for login names: digits and Latin letters.
void UseLoginNameCharacters(QLineEdit *edit);

// The messages of the password dialogs.
inline const QString WrongPasswordText = QStringLiteral("密码错误！");
inline const QString EmptyPasswordRefusedText = QStringLiteral("新密码不能为空，修改失败！");
inline const QString PasswordsDifferText = QStringLiteral("新密码两次输入不一致，修改失败！");
inline const QString PasswordChangedText = QStringLiteral("密码修改成功！");
inline const QString PasswordChangeFailedText = QStringLiteral("修改密码失败！");

// Sets the shell's hooks (ShellHooks) of the lock, change-password and log-out dialogs and
// of the notice window and the notice poll.
void InstallOperatorDialogs();
