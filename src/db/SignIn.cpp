/*
 * Carries out the sign-in. OpenMainConnection connects with the bootstrap account, logs the
 * attempt, reads the stored schema password and reconnects as the schema owner. It then checks the
 * hospital salt and the login name, logs the main connection and may prune that log.
 * VerifyOperator checks the operator by password or by card and may move the stored password to
 * the hashed form. LoadOperatorContext and CheckWorkstation fill the session and bind the
 * workstation and its service window. All messages go through one static SignInPrompts: a missing
 * callback skips its message, and a missing question counts as No.
 */
#include "db/SignIn.h"

#include "app/AppError.h"
#include "app/IniFile.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/Decimal.h"
#include "db/DriverSupport.h"
#include "db/PasswordForms.h"
#include "db/SessionLog.h"
#include "db/SignInStatements.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QHostInfo>

#include <cmath>

namespace {

// The built-in bootstrap password and the salts of the built-in values' salted forms.
const QString BuiltInBootstrapPassword = QStringLiteral("Rz.boot#2026");
// These salts are used only when FirstLogin.INI lacks a key. They put each built-in value into the
// salted form, which ReadBootstrapAccount then decrypts like a stored key.
const QString BootstrapUserSalt = QStringLiteral("rzBootU");
const QString BootstrapPassSalt = QStringLiteral("rzBootP");

SignInPrompts &prompts()
{
    // A function-local static: one shared instance, built on first use. SetSignInPrompts replaces
    // it whole.
    static SignInPrompts p;
    return p;
}

void showError(const QString &caption, const QString &text)
{
    if (prompts().error)
        prompts().error(caption, text);
}

void showInfo(const QString &caption, const QString &text)
{
    if (prompts().info)
        prompts().info(caption, text);
}

bool askYesNo(const QString &text, const QString &caption)
{
    // Without a callback the answer is No, so callers take their No branch; CheckWorkstation, for
    // example, then keeps the previous window and stops.
    return prompts().askYesNo ? prompts().askYesNo(text, caption) : false;
}

// "RollBack" after a failed write; a failure of the roll-back itself changes nothing more.
void rollBackOn(DataSet &query)
{
    try {
        ExecSqlOn(query, QStringLiteral("RollBack"));
    } catch (const AppError &) {
    }
}

// A write on the main connection followed by its own "Commit"; "RollBack" on failure.
bool writeAndCommit(const Statement &statement)
{
    // Writes always go through the main connection's general query, even in routines that read
    // through qryCmd.
    DataSet &query = frmDB().qryGeneral();
    try {
        query.execute(statement);
        ExecSqlOn(query, QStringLiteral("Commit"));
        return true;
    } catch (const AppError &) {
        rollBackOn(query);
        return false;
    }
}

// The first row's field as text, trimmed; empty without a row.
QString firstText(const DataSet &query, const QString &field)
{
    return query.isEmpty() ? QString() : query.text(field).trimmed();
}

qint64 integerOf(const QVariant &value)
{
    if (const auto exact = DecimalFromVariant(value))
        return exact->toInteger();
    return qint64(std::trunc(value.toDouble()));
}

ConnectionSettings connectionTo(const QString &serverName, const QString &user,
                                const QString &password)
{
    // The driver and address come from LoginIni(); only the service name and the credentials
    // differ between the bootstrap and main connections.
    return ConnectionSettings::fromLoginIni(LoginIni(), serverName, user, password);
}

// True when "====" occurs and "++++" follows it: "ab====cd++++ef" passes. "++++x====" fails,
// because the search for "++++" starts at the "====".
bool isSaltedForm(const QString &text)
{
    const qsizetype saltEnd = text.indexOf(QStringLiteral("===="));
    return saltEnd >= 0 && text.indexOf(QStringLiteral("++++"), saltEnd) > saltEnd;
}

struct SessionRow
{
    QString sid;
    QString serial;
    QString program;
};

// Without a row all three fields are empty, and the connection log still records those empty
// values.
SessionRow readSessionRow(DataSet &query)
{
    query.open(SessionRowStatement(query.dialect()));
    SessionRow row{firstText(query, QStringLiteral("SID")),
                   firstText(query, QStringLiteral("serial#")),
                   firstText(query, QStringLiteral("PROGRAM"))};
    query.close();
    return row;
}

// The end of a failed connection stage: the message (with details in the message window,
// when there are any), the request to end the program, and no connection left open.
bool failConnection(const QString &caption, const QString &text, const QString &details = QString())
{
    // Both connections are closed before the message, so no connection is left open whichever
    // stage failed.
    TfrmDB &module = frmDB();
    module.closeBootstrap();
    module.closeMain();
    // The detail window is used only when there are details and the callback exists; otherwise the
    // details go into the error text on a new line.
    if (!details.isEmpty() && prompts().detail)
        prompts().detail(caption, text, details);
    else
        showError(caption, details.isEmpty() ? text : text + u'\n' + details);
    RequestProgramEnd();
    return false;
}

} // namespace

void SetSignInPrompts(const SignInPrompts &p)
{
    prompts() = p;
}

const SignInPrompts &SignInPromptsInUse()
{
    return prompts();
}

BootstrapAccount BuiltInBootstrapAccount()
{
    // Login.INI is read anew on each call, with the built-in values as defaults. Each value may be
    // plain or salted, and only the salted ones are decrypted.
    const IniFile ini = IniFile::load(LoginIniPath());
    const QString section = QStringLiteral("SECURITY");
    BootstrapAccount account{
        ini.read(section, QStringLiteral("BOOTUSER"), BuiltInBootstrapUser),
        ini.read(section, QStringLiteral("BOOTPASS"), BuiltInBootstrapPassword)};
    if (isSaltedForm(account.user))
        account.user = DecryptWithSalt(account.user).plain;
    if (isSaltedForm(account.password))
        account.password = DecryptWithSalt(account.password).plain;
    return account;
}

BootstrapAccount ReadBootstrapAccount()
{
    const BootstrapAccount builtIn = BuiltInBootstrapAccount();
    const FirstLoginKeys keys = ReadFirstLoginIni(AppDirectory());
    // Each key falls back to the built-in value on its own. The built-in value is salted here so
    // that both paths go through the same DecryptWithSalt.
    const QString userForm =
        keys.hasFirstName ? keys.firstName : EncryptWithSalt(BootstrapUserSalt, builtIn.user);
    const QString passForm =
        keys.hasFirstPass ? keys.firstPass : EncryptWithSalt(BootstrapPassSalt, builtIn.password);
    return {DecryptWithSalt(userForm).plain, DecryptWithSalt(passForm).plain};
}

QString MissingDriverMessage(const QString &driver)
{
    return QStringLiteral("第一次连接数据库失败！本机没有安装数据库驱动%1。").arg(driver);
}

QString LegacyEmptyPasswordForm()
{
    return LegacyEncode(LegacyEmptyPasswordMarker);
}

int SysLogin(DataSet &bootstrapQuery, DataSet &mainQuery, const QString &password,
             const QString &loginName, const QString &description, const QString &systemCode)
{
    // Any failed connection gives NoSystemRow, including an unknown login name at step 11, which
    // returns false without a message.
    if (!OpenMainConnection(bootstrapQuery, mainQuery, password, loginName, description,
                            systemCode))
        return NoSystemRow;
    const int result = VerifyOperator(mainQuery, systemCode, loginName, description, password);
    // A login name of "0" always gets a not-found result from VerifyOperator, and with that name
    // the main connection stays open.
    if (result < 1 && loginName.trimmed() != u"0")
        frmDB().closeMain();
    return result;
}

bool OpenMainConnection(DataSet &bootstrapQuery, DataSet &mainQuery, const QString &password,
                        const QString &loginName, const QString &description,
                        const QString &systemCode)
{
    TfrmDB &module = frmDB();
    // 1. Service and schema user, read anew.
    const QString serverName = ReadLoginIniKey(QStringLiteral("MAIN"), QStringLiteral("SERVERNAME"),
                                               QStringLiteral("korin-hrp"));
    const QString schemaUser = ReadLoginIniKey(QStringLiteral("MAIN"), QStringLiteral("USERNAME"),
                                               QStringLiteral("vm_Hospital"));
    // The address is read before connecting; it may be empty, and then the log gets an empty
    // address.
    const QString ip = WorkstationIpAddress();

    // 2., 3. The bootstrap account and its connection.
    BootstrapAccount boot;
    try {
        boot = ReadBootstrapAccount();
        // Any earlier main connection is closed before the bootstrap connection opens.
        module.closeMain();
        module.openBootstrap(connectionTo(serverName, boot.user, boot.password));
    } catch (const MissingDriverError &e) {
        return failConnection(description, MissingDriverMessage(e.driver()),
                              MissingDriverDetails(e.driver()));
    } catch (const AppError &) {
        return failConnection(description, QStringLiteral("第一次连接数据库失败！"));
    }

    // 4., 5. The bootstrap session's own row.
    // Who connected, never a form of the password typed: the log keeps every attempt, wrong
    // ones too, and a hash of a password is as good as the password to whoever reads it.
    const QString bootRemark = boot.user + u'@' + loginName;
    // No step before this one has touched bootstrapQuery.
    SessionRow bootRow;
    try {
        bootRow = readSessionRow(bootstrapQuery);
    } catch (const AppError &) {
        bootstrapQuery.close();
        return failConnection(description, QStringLiteral("意外错误，请查询网络是否正常！"));
    }

    // 6. The connection log through the bootstrap connection.
    try {
        bootstrapQuery.execute(
            ConnectionLogStatement(bootstrapQuery.dialect(),
                                   {ip, systemCode, bootRow.program, description.trimmed(),
                                    bootRow.sid, bootRow.serial, bootRemark.trimmed()},
                                   schemaUser));
        // The bootstrap connection commits each statement by itself; its "Commit" has
        // nothing left to end unless a transaction is open.
        if (IsInTransaction(bootstrapQuery.database()))
            ExecSqlOn(bootstrapQuery, QStringLiteral("Commit"));
    } catch (const AppError &e) {
        if (IsInTransaction(bootstrapQuery.database()))
            rollBackOn(bootstrapQuery);
        // The missing right has its own message; any other failure is told as it is.
        const auto *db = dynamic_cast<const DbError *>(&e);
        // A missing Insert right on XT_XTLJ00 gets a message naming the bootstrap user and the
        // schema; any other error shows its own text.
        if (db && db->isMissingRight())
            return failConnection(
                description, QStringLiteral("用户") + boot.user + QStringLiteral(" 对") +
                                 schemaUser.trimmed() +
                                 QStringLiteral(".XT_XTLJ00 没有Insert权限，请系统管理员赋权！"));
        return failConnection(description,
                              QStringLiteral("写入连接日志XT_XTLJ00失败！") + e.text());
    }

    // 7., 8. The scrambled schema password.
    QString stored;
    bool legacyForm = false;
    try {
        // An empty SJKKL0 falls back to SJKMM0, which is treated as the legacy form. If this
        // statement fails, the legacy statement is tried and its SJKKL0 is decoded the legacy way.
        bootstrapQuery.open(SchemaPasswordsStatement(bootstrapQuery.dialect(), schemaUser));
        stored = firstText(bootstrapQuery, QStringLiteral("SJKKL0"));
        if (stored.isEmpty()) {
            stored = firstText(bootstrapQuery, QStringLiteral("SJKMM0"));
            legacyForm = true;
        }
    } catch (const AppError &) {
        try {
            bootstrapQuery.open(
                LegacySchemaPasswordStatement(bootstrapQuery.dialect(), schemaUser));
            stored = firstText(bootstrapQuery, QStringLiteral("SJKKL0"));
            legacyForm = true;
        } catch (const AppError &e) {
            bootstrapQuery.close();
            return failConnection(description, QStringLiteral("无法打开表XT_DBMS00!") + e.text());
        }
    }
    // bootstrapQuery is closed on every path that reaches this point.
    bootstrapQuery.close();

    // 9. The main connection as the schema owner; the bootstrap connection is done.
    QString hospitalSalt;
    try {
        QString schemaPassword;
        if (legacyForm) {
            // Only the salted form yields a salt; it is kept for the hospital check in step 10.
            schemaPassword = LegacyDecode(stored);
        } else {
            const SaltedText salted = DecryptWithSalt(stored);
            hospitalSalt = salted.salt;
            schemaPassword = salted.plain;
        }
        // The main connection opens before the bootstrap one closes. A failure in decoding or
        // connecting ends here with both connections closed.
        module.closeMain();
        module.openMain(connectionTo(serverName, schemaUser, schemaPassword));
        module.closeBootstrap();
    } catch (const AppError &e) {
        return failConnection(description, QStringLiteral("数据库连接失败！") + e.text());
    }
    const SqlDialect &dialect = mainQuery.dialect();

    // 10. The salt of the salted form is the hospital's id.
    if (!legacyForm) {
        // A failed query counts as "not found" and ends the program.
        bool found = false;
        try {
            mainQuery.open(HospitalOfSaltStatement(dialect, hospitalSalt.trimmed()));
            found = !mainQuery.isEmpty();
        } catch (const AppError &) {
        }
        mainQuery.close();
        if (!found)
            return failConnection(description, QStringLiteral("无法连接数据库！"));
    }

    // 11. The operator behind the login name must be there.
    QString mainRemark;
    // A login name of "0" skips the employee check and is logged as schemaUser@0:0.
    if (loginName.trimmed() != u"0") {
        try {
            mainQuery.open(EmployeeOfLoginStatement(dialect, loginName));
        } catch (const AppError &) {
            mainQuery.close();
            return failConnection(description, QStringLiteral("无法连接数据库！"));
        }
        // An unknown login name closes the main connection and returns false without a message or
        // a program-end request.
        if (mainQuery.isEmpty()) {
            mainQuery.close();
            module.closeMain();
            return false;
        }
        mainQuery.close();
        mainRemark = schemaUser + u'@' + loginName;
    } else {
        mainRemark = schemaUser + QStringLiteral("@0:0");
    }

    // 12., 13. The connection log through the main connection.
    try {
        const SessionRow mainRow = readSessionRow(mainQuery);
        mainQuery.execute(ConnectionLogStatement(
                                 dialect, {ip, systemCode, mainRow.program, description.trimmed(),
                                           mainRow.sid, mainRow.serial, mainRemark.trimmed()}));
        mainQuery.close();
        // The query is closed before the commit, which runs as a separate statement on the same
        // connection.
        ExecSqlOn(mainQuery, QStringLiteral("Commit"));
    } catch (const AppError &) {
        // Here no message is shown; the program is simply asked to end.
        rollBackOn(mainQuery);
        module.closeMain();
        RequestProgramEnd();
        return false;
    }

    // Pruning of the connection log, guarded by the server's time of day.
    QString timeOfDay;
    try {
        mainQuery.open(ServerTimeOfDayStatement(dialect));
        timeOfDay = firstText(mainQuery, QStringLiteral("SJ"));
    } catch (const AppError &) {
        timeOfDay.clear(); // no time text: no pruning
    }
    mainQuery.close();
    // PruneConnectionLog returns true when pruning is not due, so only a failed delete ends the
    // program here.
    if (!PruneConnectionLog(mainQuery, timeOfDay)) {
        module.closeMain();
        RequestProgramEnd();
        return false;
    }
    return true;
}

int VerifyOperator(DataSet &query, const QString &systemCode, const QString &loginName,
                   const QString &description, const QString &password)
{
    Q_UNUSED(description)
    const SqlDialect &dialect = query.dialect();

    // 1., 2. Login mode and algorithm flag.
    try {
        // The first statement also reads the MMXSF0 flag. If it fails, the fallback statement
        // leaves the flag empty, and the fallback's own failure propagates to the caller.
        query.open(LoginModeStatement(dialect, systemCode));
    } catch (const AppError &) {
        query.open(LoginModeWithoutFlagStatement(dialect, systemCode)); // raises to the caller
    }
    if (query.isEmpty()) {
        query.close();
        return NoSystemRow;
    }
    QString mode = firstText(query, QStringLiteral("DLFS00"));
    const QString flag = firstText(query, QStringLiteral("MMXSF0"));
    query.close();
    // Mode "Z" is handled exactly like mode "0".
    if (mode == u"Z")
        mode = QStringLiteral("0");

    // 3., 4., 5. No operator named yet, unknown modes, and the not-found result.
    const int notFound = mode == u"1"   ? CardNotFound
                         : mode == u"2" ? CardOnlyNotFound
                                        : NameNotFound;
    // A login name of "0" returns the not-found result before the mode is validated, so even an
    // unknown mode gives its not-found result here.
    if (loginName.trimmed() == u"0")
        return notFound;
    if (mode != u"0" && mode != u"1" && mode != u"2")
        return NameNotFound;

    // 6. The operator.
    const Statement lookup = mode != u"0"    ? OperatorCardStatement(dialect, loginName)
                             : flag != u"-1" ? OperatorPasswordsStatement(dialect, loginName)
                                             : OperatorLegacyPasswordStatement(dialect, loginName);
    qint64 operatorId = 0;
    QString hash;
    QString legacy;
    try {
        query.open(lookup);
        if (query.isEmpty()) {
            query.close();
            return notFound;
        }
        operatorId = integerOf(query.value(QStringLiteral("YGBH00")));
        hash = query.text(QStringLiteral("YHKL00")).trimmed();
        legacy = query.text(QStringLiteral("DLMM00")).trimmed();
        query.close();
    } catch (const AppError &) {
        query.close();
        return notFound;
    }

    // 7. Card without password.
    if (mode == u"2")
        return int(operatorId);

    // 8., 9. The password.
    const bool hashCheck = (mode == u"1" && flag == u"1") || (mode == u"0" && !hash.isEmpty());
    bool match = false;
    if (hashCheck) {
        match = OperatorPasswordHash(operatorId, password).trimmed() == hash;
    } else {
        const QString expected =
            legacy == LegacyEmptyPasswordForm() ? QString() : LegacyDecode(legacy);
        match = expected.trimmed() == password.trimmed();
    }
    if (!match)
        return mode == u"0" ? WrongPassword : WrongCardPassword;

    // 10. The hashed form from now on.
    if (flag != u"-1" && flag != u"1") {
        try {
            query.execute(AlgorithmFlagStatement(dialect, systemCode));
            ExecSqlOn(query, QStringLiteral("COMMIT"));
        } catch (const AppError &) {
            rollBackOn(query);
        }
    }
    // After a successful legacy check the password is stored hashed, unless the flag is "-1".
    // Example: mode "0", nothing typed, login "1001" stores the hash of "1001", and the message
    // shows "1001" as the new password.
    if (!hashCheck && flag != u"-1") {
        const QString typed = password.trimmed();
        // In card mode a blank entry is hashed as an empty password.
        const QString newPassword = !typed.isEmpty() ? typed
                                    : mode == u"0"   ? loginName.trimmed()
                                                     : QString();
        bool stored = false;
        try {
            query.execute(StoreOperatorHashStatement(
                dialect, operatorId, OperatorPasswordHash(operatorId, newPassword)));
            ExecSqlOn(query, QStringLiteral("commit"));
            stored = true;
        } catch (const AppError &) {
            rollBackOn(query);
        }
        // The message is shown only after the hash has been committed.
        if (stored) {
            const QString remark =
                newPassword == loginName.trimmed() && mode == u"0"
                    ? QStringLiteral("原密码为空，新密码为") + newPassword + QStringLiteral("。")
                    : QStringLiteral("密码不变。");
            showInfo(QStringLiteral("算法升级"), QStringLiteral("用户") + loginName +
                                                     QStringLiteral(" 已经启用新密码算法，") +
                                                     remark);
        }
    }
    return int(operatorId);
}

void LoadOperatorContext(const QStringList &deptNames, const QList<qint64> &deptIds,
                         const QString &chosenDept)
{
    SessionContext &session = Session();
    // Unlike the other routines, nothing here catches errors; a database error reaches the caller.
    DataSet &query = frmDB().qryCmd();
    const SqlDialect &dialect = query.dialect();

    // 1. The operator.
    query.open(OperatorNameStatement(dialect, session.OperatorId));
    session.OperatorName = firstText(query, QStringLiteral("ZWXM00"));
    session.OperatorCardNo = firstText(query, QStringLiteral("XKH000"));
    query.close();

    // 2. The department chosen, else the first of the list.
    qsizetype index = deptNames.indexOf(chosenDept);
    if (index >= 0 && index < deptIds.size()) {
        session.DeptName = chosenDept.trimmed();
        session.DeptId = deptIds.at(index);
    } else if (!deptNames.isEmpty() && !deptIds.isEmpty()) {
        session.DeptName = deptNames.first().trimmed();
        session.DeptId = deptIds.first();
    }

    // 3. The hospital.
    query.open(HospitalStatement(dialect));
    // With no hospital row the defaults are used, and the short name also gets the full default
    // name.
    if (query.isEmpty()) {
        session.HospitalId = DefaultHospitalId;
        session.HospitalName = DefaultHospitalName;
        session.HospitalShortName = DefaultHospitalName;
    } else {
        session.HospitalName = query.text(QStringLiteral("YYQC00"));
        session.HospitalId = query.text(QStringLiteral("YYID00"));
        session.HospitalShortName = query.text(QStringLiteral("YYJC00"));
    }
    query.close();

    // 4. The caller display is cleared.
    if (prompts().callerDisplay)
        prompts().callerDisplay(QStringLiteral("0"), QString());
}

bool CheckWorkstation()
{
    SessionContext &session = Session();
    DataSet &query = frmDB().qryCmd();
    const SqlDialect &dialect = query.dialect();

    // 1. The address.
    const QString ip = WorkstationIpAddress();
    if (!ip.isEmpty())
        session.WorkstationIp = ip;

    // 2. Registration.
    bool registered = false;
    // A failure here returns true: the sign-in continues with the workstation unchecked.
    try {
        query.open(WorkstationStatement(dialect, session.WorkstationIp.trimmed()));
        registered = !query.isEmpty();
        // MachineNo "0" marks an unregistered workstation, and step 5 skips it.
        session.MachineNo =
            registered ? firstText(query, QStringLiteral("JQBH00")) : QStringLiteral("0");
        query.close();
    } catch (const AppError &) {
        query.close();
        return true;
    }

    // 3. The parameters.
    QString required;
    // The rule defaults to "Y" and the registration requirement defaults to off; a later row with
    // the same key overrides an earlier one.
    QString rule = QStringLiteral("Y");
    try {
        query.open(WorkstationParametersStatement(dialect));
        const int name = query.fieldIndex(QStringLiteral("NAME00"));
        const int value = query.fieldIndex(QStringLiteral("VALUE0"));
        for (int row = 0; row < query.loadedRowCount(); ++row) {
            const QString key = query.valueAt(row, name).toString().trimmed();
            if (key == u"XT_SQIPDZ")
                required = query.valueAt(row, value).toString().trimmed();
            else if (key == u"YF_CKJRZTXG")
                rule = query.valueAt(row, value).toString().trimmed();
        }
        query.close();
    } catch (const AppError &) {
        query.close();
        return true;
    }

    // 4. A workstation that must be registered and is not.
    if (required == u"Y" && !registered) {
        showError(ApplicationTitle, QStringLiteral("本机") + session.WorkstationIp +
                                        QStringLiteral("无权在该部门操作该系统！"));
        return false;
    }

    // 5. The workstation runs a session now.
    if (session.MachineNo != u"0")
        writeAndCommit(WorkstationInUseStatement(dialect, session.MachineNo));

    // 6. The service window.
    const QString previousNo = session.WindowNo;
    const QString previousName = session.WindowName;
    const QString previousState = session.WindowState;
    try {
        // With no previous window, "0" is passed as its number.
        query.open(ServiceWindowStatement(dialect, session.DeptId, LoginIni().otherMrckbh,
                                          previousNo.isEmpty() ? QStringLiteral("0") : previousNo,
                                          session.MachineNo));
    } catch (const AppError &) {
        query.close();
        return true;
    }
    // No window found leaves the session unbound, with state "3".
    if (query.isEmpty()) {
        session.WindowNo.clear();
        session.WindowName.clear();
        session.WindowState = QStringLiteral("3");
    } else {
        session.WindowNo = firstText(query, QStringLiteral("CKBH00"));
        session.WindowName = firstText(query, QStringLiteral("CKMC00"));
        session.WindowState = firstText(query, QStringLiteral("ZT0000"));
    }
    query.close();

    // 7. The previous window may still be at work.
    const bool windowChanged = !previousNo.isEmpty() && previousNo != session.WindowNo;
    // State "0" means the previous window is at work. Answering No, or having no question
    // callback, restores the previous window fields and stops the sign-in.
    if (windowChanged && previousState == u"0" &&
        !askYesNo(QStringLiteral("请确认该窗口已退出工作！"),
                  previousName + QStringLiteral("可能还在工作中！"))) {
        session.WindowNo = previousNo;
        session.WindowName = previousName;
        session.WindowState = previousState;
        return false;
    }

    // 8. The bound window is at work now.
    if ((rule == u"Y" || rule == u"M") && !session.WindowNo.isEmpty() &&
        session.WindowState != u"0") {
        // The state is logged and set to "0" only after the write has been committed.
        if (writeAndCommit(WindowWorkingStatement(dialect, session.WindowNo))) {
            LogWindowStateChange(session.WindowNo, session.WindowState, QStringLiteral("0"));
            session.WindowState = QStringLiteral("0");
        }
    }

    // 9. The previous window is closed.
    if (LoginIni().otherCktcxg == u"Y" && windowChanged) {
        if (writeAndCommit(WindowClosedStatement(dialect, previousNo)))
            LogWindowStateChange(previousNo, previousState, QStringLiteral("2"));
    }
    return true;
}

QString WorkstationHostName()
{
    return QHostInfo::localHostName();
}

QString WorkstationIpAddress()
{
    const QString name = WorkstationHostName();
    if (name.isEmpty())
        return {};
    // The host name is resolved with a blocking lookup; IPv6 addresses are skipped.
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return {};
}

bool ConnectionLogPruningDue(const QString &timeOfDay)
{
    // Only the form "HH:MI:SS" passes, e.g. "08:15:30".
    if (timeOfDay.size() != 8)
        return false;
    // The comparison is textual: "14:59:59" is not above "15", so it is blocked, while "09:00:00"
    // sorts after "09" and may prune.
    const auto between = [&timeOfDay](const char *from, const char *to) {
        return timeOfDay >= QLatin1String(from) && timeOfDay <= QLatin1String(to);
    };
    if (between("07", "09") || between("13", "15"))
        return false;
    // The eighth character is the last digit of the seconds: "12:34:50" prunes, "12:34:51" does
    // not.
    const QChar last = timeOfDay.at(7);
    return last == u'0' || last == u'3' || last == u'6';
}

bool PruneConnectionLog(DataSet &mainQuery, const QString &timeOfDay)
{
    if (!ConnectionLogPruningDue(timeOfDay))
        return true;
    try {
        // A failed delete is rolled back, and the caller then ends the program.
        mainQuery.execute(PruneConnectionLogStatement(mainQuery.dialect()));
        ExecSqlOn(mainQuery, QStringLiteral("Commit"));
        return true;
    } catch (const AppError &) {
        rollBackOn(mainQuery);
        return false;
    }
}
