/*
 * Composes the password SQL for each password kind and decides whether the login password has
 * expired. It also installs the lock, password, log-out and notice handlers into the shell hooks.
 * The old and new password statements share passwordColumn and bind the caller's hash, never clear
 * text. CheckPasswordExpiry reads the validity setting and the operator's confirmation date on the
 * shared general query, then lets PasswordStillValid decide. It opens the confirm dialog only when
 * the password has expired.
 */
#include "shell/OperatorDialogs.h"

#include "app/SessionContext.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "services/TFrmUserMessage.h"
#include "services/TFrmXT_Message.h"
#include "shell/ChildWindows.h"
#include "shell/TFrmConfirmpasswd.h"
#include "shell/TfrmChangePasswd.h"
#include "shell/TfrmLock.h"
#include "shell/TfrmLogout.h"
#include "shell/Tfrmmain.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace {

QString passwordColumn(PasswordKind kind)
{
    switch (kind) {
    case PasswordKind::Login:
        return QStringLiteral("YHKL00");
    case PasswordKind::Second:
        return QStringLiteral("YHKL01");
    case PasswordKind::Card:
        return QStringLiteral("ICKMM0");
    }
    // Reached only for a value outside the three kinds, giving an empty column name.
    return {};
}

} // namespace

Statement OldPasswordStatement(const SqlDialect &, PasswordKind kind, qint64 operatorId,
                               const QString &hash)
{
    // Card passwords live in IC_YHXX00 and count only on rows with ZT0000 '1'; login and second
    // passwords are columns of BM_YGBM00.
    const QString text =
        kind == PasswordKind::Card
            ? QStringLiteral(
                  " Select * from IC_YHXX00 where ZT0000='1' and YGBH00=:ygbh and ICKMM0=:yhkl")
            : QStringLiteral(" Select 1  from BM_YGBM00 where YGBH00=:ygbh and %1=:yhkl")
                  .arg(passwordColumn(kind));
    return Statement(text)
        .bind(QStringLiteral("ygbh"), operatorId)
        .bind(QStringLiteral("yhkl"), hash);
}

Statement NewPasswordStatement(const SqlDialect &, PasswordKind kind, qint64 operatorId,
                               const QString &hash)
{
    const QString text =
        kind == PasswordKind::Card
            ? QStringLiteral(" Update IC_YHXX00 set ICKMM0=:yhkl where YGBH00=:ygbh")
            : QStringLiteral(" Update BM_YGBM00 set %1=:yhkl where YGBH00=:ygbh")
                  .arg(passwordColumn(kind));
    return Statement(text)
        .bind(QStringLiteral("yhkl"), hash)
        .bind(QStringLiteral("ygbh"), operatorId);
}

Statement PasswordValidityStatement(const SqlDialect &)
{
    return Statement(QStringLiteral("select VALUE0 from XT_XTCS00 WHERE NAME00='DLXTMMXQ'"));
}

Statement PasswordConfirmedStatement(const SqlDialect &, qint64 operatorId)
{
    return Statement(
               QStringLiteral("select nvl(MMQRRQ,'') AS MMQRRQ from BM_YGBM00 WHERE YGBH00=:ygbh"))
        .bind(QStringLiteral("ygbh"), operatorId);
}

Statement RenewPasswordStatement(const SqlDialect &dialect, qint64 operatorId, const QString &hash)
{
    // Renewing stamps MMQRRQ with today's date as YYYYMMDD from the dialect's current time, and
    // stores the new login password in the same update.
    return Statement(
               QStringLiteral(" Update BM_YGBM00 set MMQRRQ=to_char(%1,'YYYYMMDD') ,YHKL00=:yhkl"
                              " where YGBH00=:ygbh")
                   .arg(dialect.currentDateTime()))
        .bind(QStringLiteral("yhkl"), hash)
        .bind(QStringLiteral("ygbh"), operatorId);
}

bool PasswordStillValid(int days, const QString &confirmed, const QDate &today)
{
    // Zero or negative days means no expiry. An empty or unparsable date counts as expired.
    if (days <= 0)
        return true;
    const QString text = confirmed.trimmed();
    if (text.isEmpty())
        return false;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    if (!date.isValid())
        return false;
    // With 90 days, a date confirmed 89 days ago is still valid, and one confirmed 90 days ago has
    // expired.
    return days > date.daysTo(today);
}

bool CheckPasswordExpiry()
{
    DataSet &q = frmDB().qryGeneral();
    q.open(PasswordValidityStatement(q.dialect()));
    bool ok = false;
    const int days = q.isEmpty() ? 0 : q.text(QStringLiteral("VALUE0")).trimmed().toInt(&ok);
    q.close();
    // A missing, non-numeric or non-positive setting skips the check entirely.
    if (!ok || days <= 0)
        return true;
    q.open(PasswordConfirmedStatement(q.dialect(), Session().OperatorId));
    const QString confirmed = q.isEmpty() ? QString() : q.text(QStringLiteral("MMQRRQ"));
    q.close();
    if (PasswordStillValid(days, confirmed, QDate::currentDate()))
        return true;
    TFrmConfirmpasswd dialog(QApplication::activeWindow());
    dialog.exec();
    // Returns false when the operator does not confirm in the dialog.
    return dialog.confirmed();
}

void UsePasswordCharacters(QLineEdit *edit)
{
    // "!" to "~" without the double quote, the single quote and the backslash.
    static const QRegularExpression allowed(QStringLiteral(R"(^[!#-&(-\[\]-~]*$)"));
    // The pattern is anchored and uses *, so an empty field is acceptable. The validator is
    // parented to the edit.
    edit->setValidator(new QRegularExpressionValidator(allowed, edit));
}

void UseLoginNameCharacters(QLineEdit *edit)
{
    static const QRegularExpression allowed(QStringLiteral("^[0-9A-Za-z]*$"));
    edit->setValidator(new QRegularExpressionValidator(allowed, edit));
}

void InstallOperatorDialogs()
{
    ShellDialogs &hooks = ShellHooks();
    hooks.lock = [] {
        // The wait cursor covers only the dialog's construction and is restored before the modal
        // loop starts.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        TfrmLock dialog(MainForm());
        QApplication::restoreOverrideCursor();
        dialog.exec();
    };
    hooks.changePassword = [] {
        TfrmChangePasswd dialog(MainForm());
        dialog.exec();
    };
    hooks.logOut = [](int mode) {
        // What the pop-up holds belongs to the operator leaving, and so does the poll: no
        // tick asks for the leaving operator's notices while the dialog is open. The new
        // sign-in starts it again with the settings of that moment.
        if (QTimer *poll = NoticeTimer())
            poll->stop();
        NoticePoll::instance().Reset();
        {
            // The inner scope destroys the dialog before notices are checked and the timer
            // restarted.
            TfrmLogout dialog(mode);
            dialog.exec();
        }
        // Nothing restarts when no one signed in again or the program is ending.
        if (!Session().SignedIn || ProgramEndRequested())
            return;
        CheckNoticesAtStart(Session().SystemCode);
        StartNoticeTimer();
    };
    hooks.notices = [] { ShowNoticeWindow(); };
    hooks.noticePoll = [] { NoticePoll::instance().Tick(); };
}
