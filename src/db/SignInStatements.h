#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QString>

// The statements of the sign-in and of the session and operation logs,
// in the words of the dialect. The Oracle text is the design's text word for word, except that
// every value typed by the operator or read from the database is bound (":name"). Numbers
// are bound as numbers; window and machine numbers, which the program keeps as texts, are
// bound as numbers when they are whole numbers and as texts otherwise.

// --- connection (OpenMainConnection)

// This session's own row of v$session (fields SID, serial#, PROGRAM).
Statement SessionRowStatement(const SqlDialect &dialect);

// One row of the connection log XT_XTLJ00.
struct ConnectionLogRow
{
    QString ip;          // the workstation's IPv4 address, dotted (may be empty)
    QString systemCode;  // "Q"
    QString program;     // PROGRAM of v$session, trimmed
    QString description; // the description argument, trimmed
    QString sid;         // SID of v$session, trimmed
    QString serial;      // serial# of v$session, trimmed
    QString remark;      // user@login:hash, trimmed (cut to ConnectionRemarkMaxBytes)
};
// The width of the connection log's remark (XT_XTLJ00.BZ0000), counted in bytes as Oracle
// counts a VARCHAR2: a longer remark is cut to it, never refused.
inline constexpr int ConnectionRemarkMaxBytes = 400;
// A text cut to at most `maxBytes` bytes of UTF-8 (no fewer than its bytes in GBK), never in
// the middle of a character.
QString CutToBytes(const QString &text, int maxBytes);
// The insert of the connection log row; with a `schemaUser` the table is qualified by it
// (the bootstrap connection's insert). A schema user that is not an identifier raises
// AppError (it is pasted into the text).
Statement ConnectionLogStatement(const SqlDialect &dialect, const ConnectionLogRow &row,
                                 const QString &schemaUser = QString());
// The scrambled schema passwords (SJKMM0 legacy, SJKKL0 salted) of the active row of the
// user (compared upper-cased).
Statement SchemaPasswordsStatement(const SqlDialect &dialect, const QString &schemaUser);
// The same for an older XT_DBMS00 without SJKKL0: the legacy form under the name SJKKL0.
Statement LegacySchemaPasswordStatement(const SqlDialect &dialect, const QString &schemaUser);
// The hospital whose id is the salt of the schema password.
Statement HospitalOfSaltStatement(const SqlDialect &dialect, const QString &salt);
// The active employee of a login name (compared upper-cased): field YGBH00.
Statement EmployeeOfLoginStatement(const SqlDialect &dialect, const QString &loginName);
// The server's time of day 'HH24:MI:SS' as field SJ (the guard of the log pruning).
Statement ServerTimeOfDayStatement(const SqlDialect &dialect);
// Removes up to 500 connection log rows dated 3 days back or earlier.
Statement PruneConnectionLogStatement(const SqlDialect &dialect);

// --- operator check (VerifyOperator)

// The login mode DLFS00 and the password algorithm flag MMXSF0 of the system.
Statement LoginModeStatement(const SqlDialect &dialect, const QString &systemCode);
// The same for an older XT_YYXT00 without MMXSF0: the flag reads '-1'.
Statement LoginModeWithoutFlagStatement(const SqlDialect &dialect, const QString &systemCode);
// Password mode: YGBH00, the hash YHKL00 and the legacy form DLMM00 of an active login name.
Statement OperatorPasswordsStatement(const SqlDialect &dialect, const QString &loginName);
// The same where the hash is not in use (flag '-1'): YHKL00 reads as a blank.
Statement OperatorLegacyPasswordStatement(const SqlDialect &dialect, const QString &loginName);
// Staff card modes: the card password as DLMM00, the hash YHKL00 and YGBH00 of the first
// valid card of an active login name.
Statement OperatorCardStatement(const SqlDialect &dialect, const QString &loginName);
// Marks the hashed form as in use for the system.
Statement AlgorithmFlagStatement(const SqlDialect &dialect, const QString &systemCode);
// Stores the operator's hash where none is stored yet (an empty text counts as none).
Statement StoreOperatorHashStatement(const SqlDialect &dialect, qint64 operatorId,
                                     const QString &hash);

// --- operator context and workstation (LoadOperatorContext, CheckWorkstation)

// Name ZWXM00 and badge number XKH000 of an operator.
Statement OperatorNameStatement(const SqlDialect &dialect, qint64 operatorId);
// The hospital records, the current one ('1') first.
Statement HospitalStatement(const SqlDialect &dialect);
// The registration JQBH00 of a workstation address.
Statement WorkstationStatement(const SqlDialect &dialect, const QString &ip);
// The parameters XT_SQIPDZ (registration required) and YF_CKJRZTXG (window state rule).
Statement WorkstationParametersStatement(const SqlDialect &dialect);
// Marks the workstation as running a session.
Statement WorkstationInUseStatement(const SqlDialect &dialect, const QString &machineNo);
// The service windows of a department, the preferred one first: the default window of
// Login.INI, the window of the previous session ("0" when none), the window of this
// workstation, working windows, then by number.
Statement ServiceWindowStatement(const SqlDialect &dialect, qint64 deptId,
                                 const QString &defaultWindow, const QString &previousWindow,
                                 const QString &machineNo);
// A service window's state set to '0' (working) / '2' (closed).
Statement WindowWorkingStatement(const SqlDialect &dialect, const QString &windowNo);
Statement WindowClosedStatement(const SqlDialect &dialect, const QString &windowNo);

// --- session and operation logs

// The session number of the main connection as field PROCESS.
Statement SessionIdStatement(const SqlDialect &dialect);
// The next session serial as field SID.
Statement SessionSerialStatement(const SqlDialect &dialect);
// This session's connection remark "ip#sid:serial@program" as field BZ0000, from its own
// row of the connection log.
Statement ConnectionRemarkStatement(const SqlDialect &dialect);

// One row of the session log XT_XTRZ00.
struct SessionLogRow
{
    qint64 serial = 0;       // LSH000
    qint64 operatorId = 0;   // YGBH00
    QString workstation;     // DLJSJ0
    QString systemCode;      // XTDM00
    QString oracleSessionId; // JCID00; a single blank when empty
    QString remark;          // BZ0000
    qint64 deptId = 0;       // DLKS00
};
Statement SessionInsertStatement(const SqlDialect &dialect, const SessionLogRow &row);
// The hospital YYID00 of a department.
Statement DeptHospitalStatement(const SqlDialect &dialect, qint64 deptId);
// The session's exit date and time, from the server's clock.
Statement SessionExitStatement(const SqlDialect &dialect, qint64 sessionSerial);
// Marks the workstation as free again.
Statement WorkstationFreeStatement(const SqlDialect &dialect, const QString &machineNo);

// The content text of an operation log row for a service window's state change.
QString WindowStateChangeText(const QString &systemCode, const QString &operatorName,
                              const QString &workstationIp, const QString &windowNo,
                              const QString &oldState, const QString &newState);
// One row of the operation log XT_XTCZRZ about the service window `windowNo`.
Statement OperationLogStatement(const SqlDialect &dialect, qint64 operatorId,
                                const QString &content, const QString &windowNo);
