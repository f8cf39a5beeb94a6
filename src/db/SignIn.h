#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DataSet;

// Connecting and signing in: the bootstrap connection yields the schema password, the main
// connection opens as the schema owner, the operator is checked, the workstation is bound
// and the session record is filled. The routines run SQL only; what they have to say to the
// operator goes through SignInPrompts, which the windows provide (no message box lives in
// the database layer). Where a failure ends the program, the routine shows its message,
// calls RequestProgramEnd() and returns its failure result; the windows then close.

// What the sign-in routines need from the windows.
struct SignInPrompts
{
    // An error box with the given caption.
    std::function<void(const QString &caption, const QString &text)> error;
    // An information box with the given caption.
    std::function<void(const QString &caption, const QString &text)> info;
    // A yes/no question; true for Yes. Without one the answer is No.
    std::function<bool(const QString &text, const QString &caption)> askYesNo;
    // The message window with a details pane (ShowMessageDetail); without one the error box
    // shows the message.
    std::function<void(const QString &caption, const QString &message, const QString &details)>
        detail;
    // The caller display (ShowOnCallerDisplay): action and text.
    std::function<void(const QString &action, const QString &text)> callerDisplay;
};
void SetSignInPrompts(const SignInPrompts &prompts);
const SignInPrompts &SignInPromptsInUse();

// Results of the operator check: > 0 the operator's YGBH00, else one of these.
enum SignInResult : int {
    NameNotFound = -1,       // password mode (or unknown mode): no such login name
    NoSystemRow = -2,        // no XT_YYXT00 row for the system, or the connection failed
    CardNotFound = -3,       // staff card mode
    WrongPassword = -4,      // password mode
    WrongCardPassword = -5,  // staff card mode
    CardOnlyNotFound = -6,   // staff card mode without password
};

// The built-in bootstrap account; FirstLogin.INI overrides it. The built-in values are
// settings (Login.INI [SECURITY] BOOTUSER / BOOTPASS may replace them, as plain text or in
// the salted form; at most 24 characters, as the salted form keeps no more).
struct BootstrapAccount
{
    QString user;
    QString password;
};
inline const QString BuiltInBootstrapUser = QStringLiteral("rz_boot");
BootstrapAccount BuiltInBootstrapAccount();
// The bootstrap account in force: FirstLogin.INI's scrambled keys (section MAIN, FirstName
// and FirstPass), each falling back to the built-in value in the salted form with a salt of
// its own. A key that is not a salted form raises AppError ("Error: not a Hex String").
BootstrapAccount ReadBootstrapAccount();

// The message of a sign-in whose Login.INI names a database driver this workstation lacks
// (details: MissingDriverDetails).
QString MissingDriverMessage(const QString &driver);

// The stored legacy form of the empty password (14 characters with the keys in force).
QString LegacyEmptyPasswordForm();
// The hospital fields when XT_YYXX00 holds no current hospital.
inline const QString DefaultHospitalId = QStringLiteral("350001");
inline const QString DefaultHospitalName = QStringLiteral("默认医院");

// The longest login name the operator can type: the width of the login column
// BM_YGBM00.XKH000 of the hospital database.
inline constexpr int LoginNameMaxLength = 20;

// The whole sign-in: OpenMainConnection, then VerifyOperator. -2 when the connection failed;
// when the check fails and the login name is not "0" the main connection is closed again.
// The queries: `bootstrapQuery` on the alias Login, `mainQuery` on His_DB. The connections'
// driver and address are those of Login.INI [DATABASE] (LoginIni()); SERVERNAME and
// USERNAME are read anew from Login.INI.
int SysLogin(DataSet &bootstrapQuery, DataSet &mainQuery, const QString &password,
             const QString &loginName, const QString &description, const QString &systemCode);
bool OpenMainConnection(DataSet &bootstrapQuery, DataSet &mainQuery, const QString &password,
                        const QString &loginName, const QString &description,
                        const QString &systemCode);
// The operator check alone on an open main connection. Database errors give the
// not-found results, except a failure of the statement for an XT_YYXT00 without MMXSF0,
// which raises DbError.
int VerifyOperator(DataSet &query, const QString &systemCode, const QString &loginName,
                   const QString &description, const QString &password);

// Fills operator, department and hospital fields of the session after a successful check.
// `deptNames` / `deptIds` are the login dialog's department list and its parallel numbers;
// `chosenDept` the text chosen. A database error raises DbError.
void LoadOperatorContext(const QStringList &deptNames, const QList<qint64> &deptIds,
                         const QString &chosenDept);
// Workstation registration and service window binding; false stops the sign-in.
bool CheckWorkstation();

// The first IPv4 address of this host's name as dotted text; empty when it cannot be found.
QString WorkstationIpAddress();
QString WorkstationHostName();

// Pruning of the connection log: after the main
// connection's log row, the server's time of day 'HH24:MI:SS' decides. No pruning from
// "07" to "09" and from "13" to "15" (text comparison: 07:00:00-08:59:59 and
// 13:00:00-14:59:59); otherwise pruning when the eighth character is "0", "3" or "6". A text
// of another length never prunes.
bool ConnectionLogPruningDue(const QString &timeOfDay);
// Deletes, when due by `timeOfDay`, up to 500 rows of XT_XTLJ00 dated 3 days back or earlier
// and commits. False when the delete failed (it is rolled back).
bool PruneConnectionLog(DataSet &mainQuery, const QString &timeOfDay);
