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
    // A yes/no question; true for Yes.
    std::function<bool(const QString &text, const QString &caption)> askYesNo;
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
// settings (Login.INI [SECURITY] BOOTUSER / BOOTPASS may replace them).
struct BootstrapAccount
{
    QString user;
    QString password;
};
BootstrapAccount BuiltInBootstrapAccount();
// The bootstrap account in force: FirstLogin.INI's scrambled keys, each falling back to the
// built-in value.
BootstrapAccount ReadBootstrapAccount();

// The whole sign-in: OpenMainConnection, then VerifyOperator. -2 when the connection failed;
// when the check fails and the login name is not "0" the main connection is closed again.
int SysLogin(DataSet &bootstrapQuery, DataSet &mainQuery, const QString &password,
             const QString &loginName, const QString &description, const QString &systemCode);
bool OpenMainConnection(DataSet &bootstrapQuery, DataSet &mainQuery, const QString &password,
                        const QString &loginName, const QString &description,
                        const QString &systemCode);
// The operator check alone on an open main connection.
int VerifyOperator(DataSet &query, const QString &systemCode, const QString &loginName,
                   const QString &description, const QString &password);

// Fills operator, department and hospital fields of the session after a successful check.
// `deptNames` / `deptIds` are the login dialog's department list and its parallel numbers;
// `chosenDept` the text chosen.
void LoadOperatorContext(const QStringList &deptNames, const QList<qint64> &deptIds,
                         const QString &chosenDept);
// Workstation registration and service window binding; false stops the sign-in.
bool CheckWorkstation();

// The first IPv4 address of this host's name as dotted text; empty when it cannot be found.
QString WorkstationIpAddress();
QString WorkstationHostName();
