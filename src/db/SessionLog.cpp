/*
 * Records the program's session in the database: at sign-in it reads the session number, the
 * serial and the connection remark, inserts the session row and commits, then looks up the
 * department's hospital; at program end it stamps the exit, frees the workstation row and, when
 * the CKTCXG setting is "Y", closes the service window and logs that change. Every statement runs
 * on the data module's general query, and each write is committed by itself or rolled back.
 * CloseSessionLog stamps the row found by the SessionSerial that OpenSessionLog stored in the
 * session. Only a failure while writing the session row ends the program.
 */
#include "db/SessionLog.h"

#include "app/AppError.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/Decimal.h"
#include "db/SignIn.h"
#include "db/SignInStatements.h"

#include <cmath>
#include <functional>

namespace {

// The session log runs on the data module's qryGeneral.
DataSet &generalQuery()
{
    return frmDB().qryGeneral();
}


// An error from the roll-back itself is swallowed, so it never replaces the outcome the caller has
// already chosen.
void rollBack()
{
    try {
        ExecSql(QStringLiteral("RollBack"));
    } catch (const AppError &) {
    }
}

// A write followed by its own "Commit"; on failure (no connection included) "RollBack" and
// false.
bool writeAndCommit(const std::function<Statement(const SqlDialect &)> &build)
{
    // The statement is built inside the try, so a failure while getting the query or building the
    // statement is also rolled back and gives false.
    try {
        DataSet &query = generalQuery();
        query.execute(build(query.dialect()));
        ExecSql(QStringLiteral("Commit"));
        return true;
    } catch (const AppError &) {
        rollBack();
        return false;
    }
}

// Exact decimals convert directly; anything else goes through double and is truncated toward zero,
// e.g. 12.9 gives 12 and -3.7 gives -3.
qint64 integerOf(const QVariant &value)
{
    if (const auto exact = DecimalFromVariant(value))
        return exact->toInteger();
    return qint64(std::trunc(value.toDouble()));
}

void showDetail(const QString &caption, const QString &message, const QString &details)
{
    // Prefers the detail window; without it the error box shows the message alone and the details
    // are dropped; with neither callback nothing is shown.
    const SignInPrompts &prompts = SignInPromptsInUse();
    if (prompts.detail)
        prompts.detail(caption, message, details);
    else if (prompts.error)
        prompts.error(caption, message);
}

} // namespace

bool OpenSessionLog()
{
    SessionContext &session = Session();
    try {
        DataSet &query = generalQuery();
        const SqlDialect &dialect = query.dialect();

        // 1. The main connection's session number.
        query.open(SessionIdStatement(dialect));
        // No row leaves OracleSessionId empty rather than failing the sign-in.
        session.OracleSessionId =
            query.isEmpty() ? QString() : query.text(QStringLiteral("PROCESS")).trimmed();
        query.close();

        // 2. The session serial.
        query.open(SessionSerialStatement(dialect));
        // With no row the serial is 0, and CloseSessionLog later stamps using that same value.
        session.SessionSerial = query.isEmpty() ? 0 : integerOf(query.value(QStringLiteral("SID")));
        query.close();

        // 3. The connection remark from this session's row of the connection log.
        query.open(ConnectionRemarkStatement(dialect));
        // The remark is cut to its first 100 characters before trimming.
        const QString remark =
            query.isEmpty() ? QString() : query.text(QStringLiteral("BZ0000")).left(100).trimmed();
        query.close();

        // 4. The session row.
        query.execute(SessionInsertStatement(
            dialect, {session.SessionSerial, session.OperatorId, session.WorkstationName,
                      session.SystemCode, session.OracleSessionId, remark, session.DeptId}));
        // A single commit covers the insert; a failure in any of steps 1 to 4 lands in the
        // roll-back below.
        ExecSql(QStringLiteral("Commit"));
    } catch (const AppError &e) {
        rollBack();
        QString details;
        // Only a DbError carries a statement and a driver message; any other AppError is shown
        // with empty details.
        if (const auto *db = dynamic_cast<const DbError *>(&e))
            details = db->statement() + u'\n' + db->driverMessage();
        showDetail(ApplicationTitle, QStringLiteral("系统登陆失败！") + e.text(), details);
        RequestProgramEnd();
        return false;
    }

    // 5. The department's hospital.
    try {
        DataSet &query = generalQuery();
        query.open(DeptHospitalStatement(query.dialect(), session.DeptId));
        session.DeptHospitalId = query.isEmpty() ? QString() : query.value(0).toString();
        query.close();
    } catch (const AppError &) {
        session.DeptHospitalId.clear();
    }
    return true;
}

void CloseSessionLog()
{
    // The serial is copied first so that the lambda captures it by value.
    const qint64 serial = Session().SessionSerial;
    writeAndCommit([serial](const SqlDialect &d) { return SessionExitStatement(d, serial); });
}

void ReleaseWorkstation()
{
    SessionContext &session = Session();
    // 1. The exit stamp.
    CloseSessionLog();
    // 2. The workstation is free.
    const QString machineNo = session.MachineNo;
    // The result is ignored; a failed write is rolled back and the window steps still run.
    writeAndCommit(
        [&machineNo](const SqlDialect &d) { return WorkstationFreeStatement(d, machineNo); });
    // 3., 4. The service window.
    const QString oldState = session.WindowState;
    // The state becomes "3" before any write. Only when CKTCXG is "Y" and a window is bound does
    // it become "2".
    session.WindowState = QStringLiteral("3");
    if (LoginIni().otherCktcxg == u"Y" && !session.WindowNo.isEmpty()) {
        session.WindowState = QStringLiteral("2");
        const QString windowNo = session.WindowNo.trimmed();
        // The state change is logged only after the close has been committed. The logged old state
        // is the one held before this routine ran.
        if (writeAndCommit(
                [&windowNo](const SqlDialect &d) { return WindowClosedStatement(d, windowNo); }))
            LogWindowStateChange(session.WindowNo, oldState, QStringLiteral("2"));
    }
}

void LogWindowStateChange(const QString &windowNo, const QString &oldState, const QString &newState)
{
    const SessionContext &session = Session();
    // Nothing is rolled back here; a failed insert is simply ignored.
    try {
        DataSet &query = generalQuery();
        const QString content =
            WindowStateChangeText(session.SystemCode, session.OperatorName, session.WorkstationIp,
                                  windowNo, oldState, newState);
        query.execute(
            OperationLogStatement(query.dialect(), session.OperatorId, content, windowNo));
        ExecSql(QStringLiteral("Commit"));
    } catch (const AppError &) {
        // Ignored: the operation log must not stop the program.
    }
}
