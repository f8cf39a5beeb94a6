// The sign-in: the statements' Oracle text pinned word for word and run on
// PostgreSQL, and OpenMainConnection, VerifyOperator, SysLogin, LoadOperatorContext and
// CheckWorkstation against a fresh copy of the stand-in hospital database for every test.
#include "common/StatementChecks.h"
#include "common/TestClasses.h"
#include "SignInTestBench.h"

#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/SignInStatements.h"

#include <QSet>
#include <QSqlDatabase>
#include <QTest>

#include <functional>

namespace {

// Caption every recorded prompt of the sign-in is compared against, and the title handed to
// SysLogin and OpenMainConnection, so a matching caption ties a prompt to the call that raised it.
const QString Title = ApplicationTitle;

} // namespace

// Fills the data table shared by oracleText, postgresText and runsOnPostgres, so each builder row
// is checked three ways: its exact Oracle text with binds, its exact PostgreSQL text, and a real
// run on the database.
void addSignInBuilders();

// What needs no database: the statements' texts and the program's own rules.
class TestSignInStatements : public QObject
{
    Q_OBJECT
private slots:
    void oracleText_data() { addSignInBuilders(); }
    void oracleText();
    void postgresText_data() { addSignInBuilders(); }
    void postgresText();
    // Needs no database: the empty legacy form must be 14 characters long and decode back to an
    // empty string.
    void legacyEmptyPasswordForm();
    // Each row pairs a server time of day with whether ConnectionLogPruningDue must say pruning is
    // due.
    void pruningGuard_data();
    void pruningGuard();
};

// Everything else, each test on a fresh copy of the stand-in.
class TestSignIn : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts on a fresh copy of the database, so rows written, rights revoked or columns
    // dropped by one test never reach the next.
    void init();
    void cleanup();

    // statements
    void runsOnPostgres_data() { addSignInBuilders(); }
    void runsOnPostgres();

    // values of the program's own
    void builtInBootstrapAccount();
    void bootstrapSettingsOfLoginIni_data();
    void bootstrapSettingsOfLoginIni();
    void firstLoginIniKeys_data();
    void firstLoginIniKeys();

    // OpenMainConnection
    void connectionOpensMainAndClosesBootstrap();
    void connectionLogRows();
    void connectionLogForLoginZero();
    void firstLoginIniDecides_data();
    void firstLoginIniDecides();
    void wrongBootstrapPassword();
    void missingDriverIsNamed_data();
    void missingDriverIsNamed();
    void noInsertRightOnConnectionLog();
    void connectionLogFailureIsToldAsItIs();
    void veryLongLoginNameIsAnUnknownName();
    void loginNameLimitIsTheLoginColumn();
    void sessionViewUnreadable();
    void employeeLookupFails();
    void mainConnectionLogFailsSilently();
    void unreadableDbms00();
    void missingOrEmptySjkkl0UsesLegacyForm_data();
    void missingOrEmptySjkkl0UsesLegacyForm();
    void saltThatIsNoHospital();
    void wrongSchemaPassword();
    void unknownLoginNameGivesMinusTwoSilently_data();
    void unknownLoginNameGivesMinusTwoSilently();
    void pruningRemovesOldRowsInBatches();

    // VerifyOperator and SysLogin
    void resultCodes_data();
    void resultCodes();
    void sysLoginClosesMainOnFailure_data();
    void sysLoginClosesMainOnFailure();
    void legacyPasswordMovesToHash();
    void emptyLegacyPassword_data();
    void emptyLegacyPassword();
    void missingMmxsf0NeverWritesHashes();
    void flagNeitherMinusOneNorOneIsSet();
    void quotesAndUnicodeInLoginNames();
    void fallbackErrorReachesCaller();

    // LoadOperatorContext and CheckWorkstation
    void operatorContext();
    void operatorContextWithoutHospital();
    void registration_data();
    void registration();
    void serviceWindowChoice_data();
    void serviceWindowChoice();
    void windowStateRule_data();
    void windowStateRule();
    void previousWindowStillWorking_data();
    void previousWindowStillWorking();

private:
    // signIn runs the full SysLogin and connectOnly only OpenMainConnection; verify needs the main
    // connection already open, so callers run connectOnly or signIn first.
    int signIn(const QString &login, const QString &password);
    bool connectOnly();
    int verify(const QString &login, const QString &password,
               const QString &system = ThisSystemCode);
    // Signs ADMIN in for department 101 (医保办) and loads the operator context.
    void signInAdminFor101();
    QString expectedIp() const;

    // Holds the per-test database, the Login.INI and FirstLogin.INI contents it writes, every
    // prompt the code under test raised, and the answer given to yes/no questions.
    SignInTestBench m_bench;
};

// --------------------------------------------------------------------------- fixture

void TestSignIn::init()
{
    QString error;
    // A failed setUp stops this test with the bench's own message, rather than running against a
    // half-built database.
    QVERIFY2(m_bench.setUp(&error), qPrintable(error));
}

void TestSignIn::cleanup()
{
    // Pairs with init: drops this test's database copy so the next test starts clean.
    m_bench.tearDown();
}

int TestSignIn::signIn(const QString &login, const QString &password)
{
    // SysLogin takes the password before the login name, the reverse of this helper's order; the
    // bootstrap query is built on BootstrapAlias and the main work runs through frmDB().qryCmd().
    DataSet bootstrapQuery(BootstrapAlias);
    return SysLogin(bootstrapQuery, frmDB().qryCmd(), password, login, Title, ThisSystemCode);
}

bool TestSignIn::connectOnly()
{
    // Login name "0" with password "0": connectionLogForLoginZero shows the main connection stays
    // open for that name, which is what tests that only need a connection rely on.
    DataSet bootstrapQuery(BootstrapAlias);
    return OpenMainConnection(bootstrapQuery, frmDB().qryCmd(), QStringLiteral("0"),
                              QStringLiteral("0"), Title, ThisSystemCode);
}

int TestSignIn::verify(const QString &login, const QString &password, const QString &system)
{
    // The empty fourth argument is passed as is; the result is a code such as 1001 for ADMIN or a
    // negative value from resultCodes, and the main connection stays open whatever it returns.
    return VerifyOperator(frmDB().qryCmd(), system, login, QString(), password);
}

void TestSignIn::signInAdminFor101()
{
    // ADMIN must sign in as operator 1001 before any department context is loaded; a different
    // code fails the calling test here.
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), 1001);
    Session().OperatorId = 1001;
    // Names and ids are parallel lists: "医保办" is the second name, so its id 101 becomes the
    // session's department.
    LoadOperatorContext({QStringLiteral("信息科"), QStringLiteral("医保办")}, {102, 101},
                        QStringLiteral("医保办"));
    QCOMPARE(Session().DeptId, qint64(101));
}

QString TestSignIn::expectedIp() const
{
    const QString ip = WorkstationIpAddress();
    return ip.isEmpty() ? Session().WorkstationIp : ip;
}

// --------------------------------------------------------------------------- statements

// One row per builder: the statement, its Oracle text, its PostgreSQL text and its binds.
void addSignInBuilders()
{
    // A Builder takes the dialect and returns the statement; each row pins its Oracle text, its
    // PostgreSQL text and the bind values in placeholder order.
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QString>("oracle");
    QTest::addColumn<QString>("postgres");
    QTest::addColumn<QVariantList>("binds");

    // One row serves both connection-log statements; sid and serial are passed as text, and the
    // PostgreSQL form turns empty text into NULL before casting to numeric.
    const ConnectionLogRow row{QStringLiteral("10.1.2.3"),
                               QStringLiteral("Q"),
                               QStringLiteral("rarizirovu.exe"),
                               QStringLiteral("rarizirovu"),
                               QStringLiteral("123"),
                               QStringLiteral("456"),
                               QStringLiteral("rz_boot@ADMIN:0123456789ABCDEF0123456789ABCDEF")};
    // Bind order follows the placeholders :ip, :xtdm, :program, :description, :sid, :serial,
    // :remark; program and description are joined with '+' inside the SQL, which connectionLogRows
    // checks through the PROGRAM column ending in "+rarizirovu".
    const QVariantList rowBinds{row.ip,  row.systemCode, row.program, row.description,
                                row.sid, row.serial,     row.remark};
    // The column list ends in " \n", so both dialects' texts carry that blank and line break
    // between the list and the select.
    const QString logColumns =
        QStringLiteral("XT_XTLJ00(IP0000,XTDM00,PROGRAM,SID000,serial,LJRQ00,LJSJ00,BZ0000) \n");
    const QString oracleLogSelect = QStringLiteral(
        " Select :ip,:xtdm,:program||'+'||:description,:sid,:serial ,to_char(SYSDATE,'YYYYMMDD'),"
        "to_char(SYSDATE,'HH24:MI:SS'),:remark from dual");
    // Beyond SYSDATE becoming sysdate(), sid and serial go through nullif(...,'') and a numeric
    // cast, so an empty bind stores NULL instead of failing; connectionLogRows then requires both
    // columns filled on real rows.
    const QString postgresLogSelect = QStringLiteral(
        " Select :ip,:xtdm,:program||'+'||:description,cast(nullif(:sid,'') as numeric),"
        "cast(nullif(:serial,'') as numeric) ,to_char(sysdate(),'YYYYMMDD'),"
        "to_char(sysdate(),'HH24:MI:SS'),:remark from dual");

    // Oracle's v$session and rownum=1 become v_session and limit 1; the statement has no binds on
    // either dialect.
    QTest::newRow("session row")
        << Builder([](const SqlDialect &d) { return SessionRowStatement(d); })
        << "select * from v$session a where AUDSID=(select userenv('SESSIONID') from dual where "
           "rownum=1)"
        << "select * from v_session a where AUDSID=(select userenv('SESSIONID') from dual limit 1)"
        << QVariantList{};
    // The bootstrap variant names the schema before XT_XTLJ00 because it runs as the bootstrap
    // account; the main variant below leaves the table unqualified.
    QTest::newRow("connection log, bootstrap")
        << Builder([row](const SqlDialect &d) {
               return ConnectionLogStatement(d, row, QStringLiteral("vm_Hospital"));
           })
        << QStringLiteral(" Insert into vm_Hospital.") + logColumns + oracleLogSelect
        << QStringLiteral(" Insert into vm_Hospital.") + logColumns + postgresLogSelect << rowBinds;
    QTest::newRow("connection log, main")
        << Builder([row](const SqlDialect &d) { return ConnectionLogStatement(d, row); })
        << QStringLiteral(" Insert into ") + logColumns + oracleLogSelect
        << QStringLiteral(" Insert into ") + logColumns + postgresLogSelect << rowBinds;
    // The schema name is bound upper-cased ("vm_Hospital" becomes "VM_HOSPITAL") to match
    // Upper(SJKYH0); the text is the same on both dialects.
    QTest::newRow("schema passwords")
        << Builder([](const SqlDialect &d) {
               return SchemaPasswordsStatement(d, QStringLiteral("vm_Hospital"));
           })
        << "Select SJKMM0,SJKKL0 from XT_DBMS00 where SYZT00='1' and Upper(SJKYH0)=:sjkyh"
        << "Select SJKMM0,SJKKL0 from XT_DBMS00 where SYZT00='1' and Upper(SJKYH0)=:sjkyh"
        << QVariantList{QStringLiteral("VM_HOSPITAL")};
    // "SJKMM0 SJKKL0" selects SJKMM0 under the alias SJKKL0, so with the SJKKL0 column gone the
    // caller reads one column by that name.
    QTest::newRow("schema password, no SJKKL0")
        << Builder([](const SqlDialect &d) {
               return LegacySchemaPasswordStatement(d, QStringLiteral("vm_Hospital"));
           })
        << "Select SJKMM0 SJKKL0 from XT_DBMS00 where SYZT00='1' and Upper(SJKYH0)=:sjkyh"
        << "Select SJKMM0 SJKKL0 from XT_DBMS00 where SYZT00='1' and Upper(SJKYH0)=:sjkyh"
        << QVariantList{QStringLiteral("VM_HOSPITAL")};
    // The salt is bound as the text "350211", not as a number.
    QTest::newRow("hospital of the salt") << Builder([](const SqlDialect &d) {
        return HospitalOfSaltStatement(d, QStringLiteral("350211"));
    }) << "select YYID00 from XT_YYXX00 where YYID00=:yyid"
                                          << "select YYID00 from XT_YYXX00 where YYID00=:yyid"
                                          << QVariantList{QStringLiteral("350211")};
    // The login name is bound upper-cased ("admin" becomes "ADMIN") against UPPER(XKH000); only
    // rows with CZBZ00 '1' count.
    QTest::newRow("employee of the login name")
        << Builder([](const SqlDialect &d) {
               return EmployeeOfLoginStatement(d, QStringLiteral("admin"));
           })
        << " select YGBH00 from BM_YGBM00 where UPPER(XKH000)=:login and CZBZ00 in ('1') "
        << " select YGBH00 from BM_YGBM00 where UPPER(XKH000)=:login and CZBZ00 in ('1') "
        << QVariantList{QStringLiteral("ADMIN")};
    QTest::newRow("server time of day")
        << Builder([](const SqlDialect &d) { return ServerTimeOfDayStatement(d); })
        << "Select to_char(SYSDATE,'HH24:MI:SS') SJ from Dual"
        << "Select to_char(sysdate(),'HH24:MI:SS') SJ from Dual" << QVariantList{};
    // PostgreSQL's DELETE has no row limit, so the batch of at most 500 rows dated three or more
    // days back is chosen by ctid in a subquery with limit 500, matching Oracle's rownum<=500.
    QTest::newRow("connection log pruning")
        << Builder([](const SqlDialect &d) { return PruneConnectionLogStatement(d); })
        << " delete XT_XTLJ00 where LJRQ00<=to_char(SYSDATE-3,'YYYYMMDD') and rownum<=500 "
        << " delete from XT_XTLJ00 where ctid in (select ctid from XT_XTLJ00 where "
           "LJRQ00<=to_char(sysdate()-3,'YYYYMMDD') limit 500) "
        << QVariantList{};
    QTest::newRow("login mode") << Builder([](const SqlDialect &d) {
        return LoginModeStatement(d, QStringLiteral("Q"));
    }) << " select DLFS00,MMXSF0 from XT_YYXT00 where XTDM00=:xtdm"
                                << " select DLFS00,MMXSF0 from XT_YYXT00 where XTDM00=:xtdm"
                                << QVariantList{QStringLiteral("Q")};
    // Without the MMXSF0 column the flag is selected as the constant '-1', keeping the result's
    // shape.
    QTest::newRow("login mode, no MMXSF0")
        << Builder([](const SqlDialect &d) {
               return LoginModeWithoutFlagStatement(d, QStringLiteral("Q"));
           })
        << " select DLFS00,'-1' MMXSF0 from XT_YYXT00 where XTDM00=:xtdm"
        << " select DLFS00,'-1' MMXSF0 from XT_YYXT00 where XTDM00=:xtdm"
        << QVariantList{QStringLiteral("Q")};
    QTest::newRow("operator passwords") << Builder([](const SqlDialect &d) {
        return OperatorPasswordsStatement(d, QStringLiteral("Admin"));
    })
                                        << " select YGBH00,YHKL00,DLMM00 from BM_YGBM00 where "
                                           "UPPER(XKH000)=:login and CZBZ00 in ('1') "
                                        << " select YGBH00,YHKL00,DLMM00 from BM_YGBM00 where "
                                           "UPPER(XKH000)=:login and CZBZ00 in ('1') "
                                        << QVariantList{QStringLiteral("ADMIN")};
    // A single blank is selected in place of YHKL00, so the hash column always reads as blank;
    // missingMmxsf0NeverWritesHashes shows what that does to ADMIN.
    QTest::newRow("operator legacy password") << Builder([](const SqlDialect &d) {
        return OperatorLegacyPasswordStatement(d, QStringLiteral("Admin"));
    })
                                              << " select YGBH00,' ' YHKL00,DLMM00 from BM_YGBM00 "
                                                 "where UPPER(XKH000)=:login and CZBZ00 in ('1') "
                                              << " select YGBH00,' ' YHKL00,DLMM00 from BM_YGBM00 "
                                                 "where UPPER(XKH000)=:login and CZBZ00 in ('1') "
                                              << QVariantList{QStringLiteral("ADMIN")};
    // The card password is selected under the alias DLMM00; "shy01" is bound as "SHY01", and only
    // an active card (ZT0000 '1') of an operator with CZBZ00 '1' is taken, the first one only.
    QTest::newRow("operator card")
        << Builder([](const SqlDialect &d) {
               return OperatorCardStatement(d, QStringLiteral("shy01"));
           })
        << " select b.ICKMM0 DLMM00,a.YHKL00,a.YGBH00 from BM_YGBM00 a,IC_YHXX00 b where "
           "UPPER(a.XKH000)=:login\n"
           " and b.ZT0000='1' and a.YGBH00=b.YGBH00 and a.CZBZ00='1' and rownum=1"
        << " select b.ICKMM0 DLMM00,a.YHKL00,a.YGBH00 from BM_YGBM00 a,IC_YHXX00 b where "
           "UPPER(a.XKH000)=:login\n"
           " and b.ZT0000='1' and a.YGBH00=b.YGBH00 and a.CZBZ00='1' limit 1"
        << QVariantList{QStringLiteral("SHY01")};
    QTest::newRow("algorithm flag") << Builder([](const SqlDialect &d) {
        return AlgorithmFlagStatement(d, QStringLiteral("Q"));
    }) << "UPDATE XT_YYXT00 SET MMXSF0='1' where XTDM00=:xtdm"
                                    << "UPDATE XT_YYXT00 SET MMXSF0='1' where XTDM00=:xtdm"
                                    << QVariantList{QStringLiteral("Q")};
    // Binds come hash first, then the employee number as qlonglong; PostgreSQL adds
    // nullif(YHKL00,'') so an empty-text hash counts as unset too, which the "hash column empty
    // text" row of emptyLegacyPassword relies on.
    QTest::newRow("store operator hash")
        << Builder([](const SqlDialect &d) {
               return StoreOperatorHashStatement(
                   d, 1004, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
           })
        << "UPDATE BM_YGBM00 SET YHKL00=:yhkl where YGBH00=:ygbh and YHKL00 is null"
        << "UPDATE BM_YGBM00 SET YHKL00=:yhkl where YGBH00=:ygbh and nullif(YHKL00,'') is null"
        << QVariantList{QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), qlonglong(1004)};
    QTest::newRow("operator name")
        << Builder([](const SqlDialect &d) { return OperatorNameStatement(d, 1001); })
        << "select ZWXM00,XKH000 from BM_YGBM00 where YGBH00=:ygbh"
        << "select ZWXM00,XKH000 from BM_YGBM00 where YGBH00=:ygbh"
        << QVariantList{qlonglong(1001)};
    // Ordering flag00 descending puts a '1' row before a '0' row; operatorContext adds a '0'
    // hospital and still expects the '1' one.
    QTest::newRow("hospital")
        << Builder([](const SqlDialect &d) { return HospitalStatement(d); })
        << " Select * From XT_YYXX00 where flag00 in ('0','1') order by flag00 desc"
        << " Select * From XT_YYXX00 where flag00 in ('0','1') order by flag00 desc"
        << QVariantList{};
    QTest::newRow("workstation") << Builder([](const SqlDialect &d) {
        return WorkstationStatement(d, QStringLiteral("127.0.0.1"));
    }) << " Select JQBH00 from XT_SQIPDZ where IP0000=:ip"
                                 << " Select JQBH00 from XT_SQIPDZ where IP0000=:ip"
                                 << QVariantList{QStringLiteral("127.0.0.1")};
    QTest::newRow("workstation parameters")
        << Builder([](const SqlDialect &d) { return WorkstationParametersStatement(d); })
        << " select NAME00,VALUE0 from XT_XTCS00 where NAME00  in ('YF_CKJRZTXG','XT_SQIPDZ')"
        << " select NAME00,VALUE0 from XT_XTCS00 where NAME00  in ('YF_CKJRZTXG','XT_SQIPDZ')"
        << QVariantList{};
    // The machine number arrives as text "7" and is bound as qlonglong(7).
    QTest::newRow("workstation in use") << Builder([](const SqlDialect &d) {
        return WorkstationInUseStatement(d, QStringLiteral("7"));
    }) << "update XT_SQIPDZ set ZT0000='1' where JQBH00=:jqbh"
                                        << "update XT_SQIPDZ set ZT0000='1' where JQBH00=:jqbh"
                                        << QVariantList{qlonglong(7)};
    // The order puts the default window (:mrckbh) first, then the previous one, then the window of
    // this workstation's machine number, then higher ZT0000, then the lowest number; PostgreSQL
    // casts each bind to numeric for decode. Text "0", "12", "7" bind as 0, 12, 7.
    QTest::newRow("service windows")
        << Builder([](const SqlDialect &d) {
               return ServiceWindowStatement(d, 101, QStringLiteral("0"), QStringLiteral("12"),
                                             QStringLiteral("7"));
           })
        << "select CKBH00,CKMC00,ZT0000 from BM_CKBM00 where BMBH00=:bmbh and FLAG00 like '%'\n"
           " order by "
           "decode(CKBH00,:mrckbh,0,1),decode(CKBH00,:previous,0,1),decode(JQBH00,:jqbh,0,1),"
           "ZT0000 desc,CKBH00"
        << "select CKBH00,CKMC00,ZT0000 from BM_CKBM00 where BMBH00=:bmbh and FLAG00 like '%'\n"
           " order by decode(CKBH00,:mrckbh::numeric,0,1),decode(CKBH00,:previous::numeric,0,1),"
           "decode(JQBH00,:jqbh::numeric,0,1),ZT0000 desc,CKBH00"
        << QVariantList{qlonglong(101), qlonglong(0), qlonglong(12), qlonglong(7)};
    QTest::newRow("window working") << Builder([](const SqlDialect &d) {
        return WindowWorkingStatement(d, QStringLiteral("12"));
    }) << "update BM_CKBM00 set ZT0000='0' where CKBH00=:ckbh"
                                    << "update BM_CKBM00 set ZT0000='0' where CKBH00=:ckbh"
                                    << QVariantList{qlonglong(12)};
    // Unlike the working statement, this text begins with a blank; the pinned texts keep such
    // blanks exactly.
    QTest::newRow("window closed") << Builder([](const SqlDialect &d) {
        return WindowClosedStatement(d, QStringLiteral("12"));
    }) << " update BM_CKBM00 set ZT0000='2' where CKBH00=:ckbh"
                                   << " update BM_CKBM00 set ZT0000='2' where CKBH00=:ckbh"
                                   << QVariantList{qlonglong(12)};
}

void TestSignInStatements::oracleText()
{
    QFETCH(Builder, build);
    QFETCH(QString, oracle);
    QFETCH(QVariantList, binds);
    // CompareStatement checks the Oracle text and the binds together; binds are checked only here,
    // since postgresText compares text alone.
    CompareStatement(build(OracleSql()), oracle, binds);
}

void TestSignInStatements::postgresText()
{
    QFETCH(Builder, build);
    QFETCH(QString, postgres);
    // Only the text is compared; the binds were already pinned under the Oracle dialect for the
    // same row.
    QCOMPARE(build(PostgresSql()).text(), postgres);
}

// Every statement runs on the stand-in as the schema owner (what it writes is rolled back).
void TestSignIn::runsOnPostgres()
{
    QFETCH(Builder, build);
    // An empty string means the statement ran; anything else is the database's error, shown as the
    // failure message.
    const QString error = m_bench.runAsSchemaOwner(build);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// --------------------------------------------------------------------------- own values

void TestSignIn::builtInBootstrapAccount()
{
    const BootstrapAccount account = BuiltInBootstrapAccount();
    QCOMPARE(BuiltInBootstrapUser, QStringLiteral("rz_boot"));
    // The Login.INI of the bench sets BOOTPASS (salted), not BOOTUSER.
    QCOMPARE(account.user, QStringLiteral("rz_boot"));
    // The bench's default Login.INI sets BOOTPASS, so the built-in account takes that password
    // while keeping the built-in user.
    QCOMPARE(account.password, m_bench.bootPassword());
    // Clearing the security section and rewriting Login.INI removes BOOTPASS, so what follows is
    // the account built into the program: a non-empty password of at most 24 characters.
    m_bench.security.clear();
    QVERIFY(m_bench.writeLoginIni());
    const BootstrapAccount builtIn = BuiltInBootstrapAccount();
    QCOMPARE(builtIn.user, QStringLiteral("rz_boot"));
    QVERIFY(!builtIn.password.isEmpty());
    QVERIFY(builtIn.password.size() <= 24);
    // Without FirstLogin.INI the account in force is the built-in one, through its salted form.
    const BootstrapAccount inForce = ReadBootstrapAccount();
    QCOMPARE(inForce.user, builtIn.user);
    QCOMPARE(inForce.password, builtIn.password);
}

void TestSignIn::bootstrapSettingsOfLoginIni_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Three forms the [SECURITY] section can take: plain values, salted values (salts "abc" and
    // "1234567"), and BOOTPASS alone, where the user falls back to rz_boot.
    QTest::newRow("plain") << "BOOTUSER=site_boot\nBOOTPASS=s1te-Pw"
                           << "site_boot"
                           << "s1te-Pw";
    QTest::newRow("salted")
        << QStringLiteral("BOOTUSER=%1\nBOOTPASS=%2")
               .arg(EncryptWithSalt(QStringLiteral("abc"), QStringLiteral("site_boot")),
                    EncryptWithSalt(QStringLiteral("1234567"), QStringLiteral("s1te-Pw")))
        << "site_boot"
        << "s1te-Pw";
    QTest::newRow("only the password") << "BOOTPASS=other"
                                       << "rz_boot"
                                       << "other";
}

void TestSignIn::bootstrapSettingsOfLoginIni()
{
    QFETCH(QString, security);
    QFETCH(QString, user);
    QFETCH(QString, password);
    // Each row's keys are wrapped in a [SECURITY] section ending in a line break before Login.INI
    // is written.
    m_bench.security = QStringLiteral("[SECURITY]\n") + security + u'\n';
    QVERIFY(m_bench.writeLoginIni());
    // With no FirstLogin.INI written, BuiltInBootstrapAccount and ReadBootstrapAccount must agree
    // on both fields.
    QCOMPARE(BuiltInBootstrapAccount().user, user);
    QCOMPARE(BuiltInBootstrapAccount().password, password);
    QCOMPARE(ReadBootstrapAccount().user, user);
    QCOMPARE(ReadBootstrapAccount().password, password);
}

void TestSignIn::firstLoginIniKeys_data()
{
    QTest::addColumn<QString>("firstLogin");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // FirstLogin.INI holds salted forms; the rows show each key is read on its own: FirstPass
    // alone keeps the user rz_boot, FirstName alone keeps Login.INI's "site-Pass", and keys under
    // any section but [MAIN] are ignored.
    const QString name = EncryptWithSalt(QStringLiteral("nm"), QStringLiteral("first_user"));
    const QString pass = EncryptWithSalt(QStringLiteral("pw"), QStringLiteral("first-Pass"));
    QTest::newRow("both keys")
        << QStringLiteral("[MAIN]\nFirstName=%1\nFirstPass=%2\n").arg(name, pass) << "first_user"
        << "first-Pass";
    QTest::newRow("only FirstPass")
        << QStringLiteral("[MAIN]\nFirstPass=%1\n").arg(pass) << "rz_boot"
        << "first-Pass";
    QTest::newRow("only FirstName")
        << QStringLiteral("[MAIN]\nFirstName=%1\n").arg(name) << "first_user"
        << "site-Pass";
    QTest::newRow("keys of another section")
        << QStringLiteral("[OTHER]\nFirstName=%1\n").arg(name) << "rz_boot"
        << "site-Pass";
}

void TestSignIn::firstLoginIniKeys()
{
    QFETCH(QString, firstLogin);
    QFETCH(QString, user);
    QFETCH(QString, password);
    // A known Login.INI password lets each row show whether FirstLogin.INI or Login.INI supplied
    // the password.
    m_bench.security = QStringLiteral("[SECURITY]\nBOOTPASS=site-Pass\n");
    QVERIFY(m_bench.writeLoginIni());
    QVERIFY(m_bench.writeFirstLoginIni(firstLogin));
    const BootstrapAccount account = ReadBootstrapAccount();
    QCOMPARE(account.user, user);
    QCOMPARE(account.password, password);
}

void TestSignInStatements::legacyEmptyPasswordForm()
{
    const QString form = LegacyEmptyPasswordForm();
    QCOMPARE(form.size(), 14);
    QCOMPARE(LegacyDecode(form), QString());
}

void TestSignInStatements::pruningGuard_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("due");
    // Same seconds give different answers by hour: 06:59:50 is due but 08:59:50 is not, and
    // 15:00:06 is due while 14:59:56 is not; empty or short text is never due.
    QTest::newRow("06:59:50") << "06:59:50" << true;
    QTest::newRow("06:59:53") << "06:59:53" << true;
    QTest::newRow("06:59:56") << "06:59:56" << true;
    QTest::newRow("06:59:51") << "06:59:51" << false;
    QTest::newRow("07:00:00 morning") << "07:00:00" << false;
    QTest::newRow("08:59:50 morning") << "08:59:50" << false;
    QTest::newRow("09:00:00") << "09:00:00" << true;
    QTest::newRow("12:30:03") << "12:30:03" << true;
    QTest::newRow("13:00:00 afternoon") << "13:00:00" << false;
    QTest::newRow("14:59:56 afternoon") << "14:59:56" << false;
    QTest::newRow("15:00:06") << "15:00:06" << true;
    QTest::newRow("23:59:59") << "23:59:59" << false;
    QTest::newRow("no time") << "" << false;
    QTest::newRow("short") << "10:00" << false;
}

void TestSignInStatements::pruningGuard()
{
    QFETCH(QString, time);
    QFETCH(bool, due);
    // ConnectionLogPruningDue is given only the time text; nothing here touches a database.
    QCOMPARE(ConnectionLogPruningDue(time), due);
}

// --------------------------------------------------------------------------- OpenMainConnection

void TestSignIn::connectionOpensMainAndClosesBootstrap()
{
    // OpenMainConnection must leave the main connection open and the bootstrap one closed, with no
    // prompt and no request to end the program.
    QVERIFY(connectOnly());
    QVERIFY(frmDB().isMainOpen());
    QVERIFY(!frmDB().isBootstrapOpen());
    // "SHARED NOAUTOCOMMIT": nothing is committed until "Commit"
    QCOMPARE(TransactionModeOf(frmDB().mainConnection()), TransactionMode::KeepOpen);
    DataSet query(MainAlias);
    query.setSql(QStringLiteral("select current_user U"));
    query.open();
    // The main connection runs as the schema owner vm_Hospital, not as the bootstrap account.
    QCOMPARE(query.text(QStringLiteral("U")), QStringLiteral("vm_Hospital"));
    QVERIFY(m_bench.prompts.isEmpty());
    QVERIFY(!ProgramEndRequested());
}

void TestSignIn::connectionLogRows()
{
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), 1001);
    // One sign-in writes two log rows: the bootstrap connection's remark "rz_boot@ADMIN" and the
    // main one's "vm_Hospital@ADMIN", each exactly once.
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00")), 2);
    const QString bootRemark = QStringLiteral("rz_boot@ADMIN");
    const QString mainRemark = QStringLiteral("vm_Hospital@ADMIN");
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00 where BZ0000=%1")
                               .arg(sqlText(bootRemark))),
             1);
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00 where BZ0000=%1")
                               .arg(sqlText(mainRemark))),
             1);
    // The rows' other columns.
    const QString where =
        QStringLiteral(" from XT_XTLJ00 where BZ0000=%1").arg(sqlText(mainRemark));
    // The main row records this machine's address, system code "Q" (ThisSystemCode), today's date
    // as YYYYMMDD and an eight-character HH:MI:SS time.
    QCOMPARE(m_bench.scalarText(QStringLiteral("select IP0000") + where), WorkstationIpAddress());
    QCOMPARE(m_bench.scalarText(QStringLiteral("select XTDM00") + where), QStringLiteral("Q"));
    QVERIFY(m_bench.scalarText(QStringLiteral("select PROGRAM") + where)
                .endsWith(QStringLiteral("+rarizirovu")));
    QCOMPARE(m_bench.scalarText(QStringLiteral("select LJRQ00") + where),
             m_bench.scalarText(QStringLiteral("select to_char(sysdate(),'YYYYMMDD')")));
    QCOMPARE(m_bench.scalarText(QStringLiteral("select length(LJSJ00)") + where),
             QStringLiteral("8"));
    // The main row carries the main connection's session.
    DataSet query(MainAlias);
    query.setSql(QStringLiteral("select pg_backend_pid()::text P"));
    query.open();
    // SID000 must equal the main connection's backend pid, read through the main alias, so the log
    // row can be matched to that session.
    QCOMPARE(m_bench.scalarText(QStringLiteral("select SID000::text") + where),
             query.text(QStringLiteral("P")));
    // Neither the password nor a form of it is anywhere.
    for (const QString &form :
         {QStringLiteral("admin123"), OperatorPasswordHash(0, QStringLiteral("admin123")),
          OperatorPasswordHash(1001, QStringLiteral("admin123"))})
        QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00 t where "
                                              "strpos(t::text, %1) > 0")
                                   .arg(sqlText(form))),
                 0);
    QCOMPARE(m_bench.count(QStringLiteral(
                 "select count(*) from XT_XTLJ00 where LJRQ00 is null or SID000 is null "
                 "or SERIAL is null")),
             0);
}

void TestSignIn::connectionLogForLoginZero()
{
    // Login "0" gives NameNotFound, yet the main connection stays open; both log rows are still
    // written, the main remark as "vm_Hospital@0:0" and the bootstrap one as "rz_boot@0".
    QCOMPARE(signIn(QStringLiteral("0"), QStringLiteral("0")), int(NameNotFound));
    QVERIFY(frmDB().isMainOpen()); // login name "0": the connection stays
    QCOMPARE(m_bench.count(
                 QStringLiteral("select count(*) from XT_XTLJ00 where BZ0000='vm_Hospital@0:0'")),
             1);
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00 where BZ0000=%1")
                               .arg(sqlText(QStringLiteral("rz_boot@0")))),
             1);
}

void TestSignIn::firstLoginIniDecides_data()
{
    QTest::addColumn<QString>("firstLogin"); // empty: no file
    QTest::addColumn<QString>("security");
    QTest::addColumn<bool>("connects");
    // The bootstrap password of the test database comes from the RZ_TEST_BOOT_PASSWORD environment
    // variable; rows with the right password use it salted or plain.
    const QString bootPw = qEnvironmentVariable("RZ_TEST_BOOT_PASSWORD");
    const QString rightName = EncryptWithSalt(QStringLiteral("firstnm"), QStringLiteral("rz_boot"));
    const QString rightPass = EncryptWithSalt(QStringLiteral("firstpw"), bootPw);
    const QString wrongPass = EncryptWithSalt(QStringLiteral("firstpw"), QStringLiteral("wrong"));
    const QString rightSecurity = QStringLiteral("[SECURITY]\nBOOTPASS=%1\n").arg(bootPw);
    QTest::newRow("absent, Login.INI setting") << "" << rightSecurity << true;
    // With neither file setting a password, the built-in password does not open this database, so
    // the sign-in fails.
    QTest::newRow("absent, built-in account") << ""
                                              << "" << false;
    QTest::newRow("present")
        << QStringLiteral("[MAIN]\nFirstName=%1\nFirstPass=%2\n").arg(rightName, rightPass) << ""
        << true;
    QTest::newRow("present, only FirstPass")
        << QStringLiteral("[MAIN]\nFirstPass=%1\n").arg(rightPass) << "" << true;
    // A present FirstLogin.INI wins: its wrong FirstPass fails even though Login.INI carries the
    // right password.
    QTest::newRow("present wins over Login.INI")
        << QStringLiteral("[MAIN]\nFirstName=%1\nFirstPass=%2\n").arg(rightName, wrongPass)
        << rightSecurity << false;
    QTest::newRow("another user") << QStringLiteral("[MAIN]\nFirstName=%1\nFirstPass=%2\n")
                                         .arg(EncryptWithSalt(QStringLiteral("firstnm"),
                                                              QStringLiteral("rz_nobody")),
                                              rightPass)
                                  << rightSecurity << false;
    // A plain, unsalted FirstPass and a value that is not hexadecimal both fail rather than being
    // taken as they are.
    QTest::newRow("not scrambled")
        << QStringLiteral("[MAIN]\nFirstPass=%1\n").arg(bootPw) << rightSecurity << false;
    QTest::newRow("not hexadecimal") << "[MAIN]\nFirstPass=XYZ====XYZ++++\n"
                                     << rightSecurity << false;
}

void TestSignIn::firstLoginIniDecides()
{
    QFETCH(QString, firstLogin);
    QFETCH(QString, security);
    QFETCH(bool, connects);
    m_bench.security = security;
    QVERIFY(m_bench.writeLoginIni());
    if (!firstLogin.isEmpty())
        QVERIFY(m_bench.writeFirstLoginIni(firstLogin));
    // Success is ADMIN's 1001; any failure to open the first connection returns NoSystemRow and
    // requests the end of the program.
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")),
             connects ? 1001 : int(NoSystemRow));
    QCOMPARE(ProgramEndRequested(), !connects);
    if (!connects) {
        // On failure exactly one error prompt is shown, captioned with Title, and both connections
        // are closed.
        QCOMPARE(m_bench.prompts.size(), 1);
        QCOMPARE(m_bench.prompts.first().kind, QStringLiteral("error"));
        QCOMPARE(m_bench.prompts.first().caption, Title);
        QCOMPARE(m_bench.prompts.first().text, QStringLiteral("第一次连接数据库失败！"));
        QVERIFY(!frmDB().isMainOpen());
        QVERIFY(!frmDB().isBootstrapOpen());
    }
}

void TestSignIn::wrongBootstrapPassword()
{
    m_bench.security = QStringLiteral("[SECURITY]\nBOOTPASS=not-the-password\n");
    QVERIFY(m_bench.writeLoginIni());
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    QCOMPARE(m_bench.promptTexts(QStringLiteral("error")),
             QStringList{QStringLiteral("第一次连接数据库失败！")});
    QCOMPARE(m_bench.prompts.first().caption, Title);
    QVERIFY(ProgramEndRequested());
    // The bootstrap connection never opened, so no log row exists.
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00")), 0);
}

// A workstation without the driver its Login.INI names (Debian ships no QOCI, the default)
// hears which driver is missing, with the drivers it has in the details.
void TestSignIn::missingDriverIsNamed_data()
{
    QTest::addColumn<QString>("databaseSection");
    QTest::addColumn<QString>("driver");
    QTest::newRow("no [DATABASE]: QOCI") << QString() << QStringLiteral("QOCI");
    QTest::newRow("a driver nobody has")
        << QStringLiteral("[DATABASE]\nDRIVER=qnosuch\n") << QStringLiteral("QNOSUCH");
}

void TestSignIn::missingDriverIsNamed()
{
    QFETCH(QString, databaseSection);
    QFETCH(QString, driver);
    // The row only proves something where the driver is absent; on a machine that has it the test
    // stops with this message instead of passing wrongly.
    QVERIFY2(!QSqlDatabase::isDriverAvailable(driver),
             qPrintable(driver + QStringLiteral(" is installed here; this row needs it missing")));
    // An empty section leaves Login.INI without [DATABASE], so QOCI is asked for; the other row's
    // "qnosuch" is named upper-cased in the message.
    m_bench.databaseSection = databaseSection;
    QVERIFY(m_bench.writeLoginIni());
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    QVERIFY(ProgramEndRequested());
    QCOMPARE(m_bench.prompts.size(), 1);
    const RecordedPrompt &shown = m_bench.prompts.first();
    QCOMPARE(shown.kind, QStringLiteral("detail"));
    QCOMPARE(shown.caption, Title);
    // The driver name goes into the text, while the details list every driver
    // QSqlDatabase::drivers() reports under the heading "可用的数据库驱动：".
    QCOMPARE(shown.text,
             QStringLiteral("第一次连接数据库失败！本机没有安装数据库驱动%1。").arg(driver));
    QVERIFY2(shown.details.contains(QStringLiteral("可用的数据库驱动：")),
             qPrintable(shown.details));
    for (const QString &available : QSqlDatabase::drivers())
        QVERIFY2(shown.details.contains(available), qPrintable(shown.details));
    QVERIFY(!frmDB().isMainOpen());
    QVERIFY(!frmDB().isBootstrapOpen());
}

void TestSignIn::noInsertRightOnConnectionLog()
{
    // With insert on the log revoked from rz_boot the message names both the user and the
    // schema-qualified table, and the bootstrap connection is closed.
    EXEC(QStringLiteral("revoke insert on XT_XTLJ00 from rz_boot"));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    QCOMPARE(m_bench.promptTexts(QStringLiteral("error")),
             QStringList{QStringLiteral(
                 "用户rz_boot 对vm_Hospital.XT_XTLJ00 没有Insert权限，请系统管理员赋权！")});
    QVERIFY(ProgramEndRequested());
    QVERIFY(!frmDB().isBootstrapOpen());
}

// The connection log refusing the row for another reason than the right: what failed is said.
void TestSignIn::connectionLogFailureIsToldAsItIs()
{
    // EXEC runs each statement in turn; the trigger rejects every insert into XT_XTLJ00, so the
    // error is not one of rights.
    EXEC(QStringLiteral("create function rz_test.log_full() returns trigger language plpgsql as "
                        "$$ begin raise exception 'connection log is full'; end $$"),
         QStringLiteral("create trigger log_full before insert on XT_XTLJ00 for each row "
                        "execute function rz_test.log_full()"));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    const QStringList errors = m_bench.promptTexts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    // The message must start with the log failure text and carry the database's own exception
    // text, and must not blame a missing Insert right.
    QVERIFY2(errors.first().startsWith(QStringLiteral("写入连接日志XT_XTLJ00失败！")),
             qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(QStringLiteral("connection log is full")),
             qPrintable(errors.first()));
    QVERIFY(!errors.first().contains(QStringLiteral("Insert权限")));
    QVERIFY(ProgramEndRequested());
}

// A login name of 3000 characters is a name nobody has: no message, no end of the program;
// the connection log keeps the remark cut to its column.
void TestSignIn::veryLongLoginNameIsAnUnknownName()
{
    const QString name(3000, u'A');
    // SysLogin returns NoSystemRow for this name, not the -1 VerifyOperator gives an unknown name
    // in resultCodes, and shows nothing.
    QCOMPARE(signIn(name, QStringLiteral("secret")), int(NoSystemRow));
    QVERIFY2(m_bench.prompts.isEmpty(), qPrintable(m_bench.prompts.value(0).text));
    QVERIFY(!ProgramEndRequested());
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00")), 1);
    // The remark "rz_boot@" plus 3000 letters is cut to 400 bytes, the remark column's width,
    // rather than failing the insert.
    QCOMPARE(m_bench.count(QStringLiteral("select octet_length(BZ0000) from XT_XTLJ00")), 400);
    QVERIFY(m_bench.scalarText(QStringLiteral("select BZ0000 from XT_XTLJ00"))
                .startsWith(QStringLiteral("rz_boot@AAAA")));
    // the next operator signs in as usual
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), 1001);
}

// The login dialog's limit is the width of the hospital database's login column.
void TestSignIn::loginNameLimitIsTheLoginColumn()
{
    // PostgreSQL keeps unquoted names lower-case, so information_schema is searched for bm_ygbm00
    // and xkh000; the program's limits must equal the two columns' widths.
    QCOMPARE(m_bench.count(QStringLiteral(
                 "select character_maximum_length from information_schema.columns where "
                 "table_name='bm_ygbm00' and column_name='xkh000'")),
             LoginNameMaxLength);
    QCOMPARE(m_bench.count(QStringLiteral(
                 "select character_maximum_length from information_schema.columns where "
                 "table_name='xt_xtlj00' and column_name='bz0000'")),
             ConnectionRemarkMaxBytes);
}

void TestSignIn::sessionViewUnreadable()
{
    // Both spellings of the session view are revoked, so the session lookup fails whichever name
    // is used, with the generic network message.
    EXEC(QStringLiteral("revoke select on v$session, v_session from rz_boot"));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    QCOMPARE(m_bench.promptTexts(QStringLiteral("error")),
             QStringList{QStringLiteral("意外错误，请查询网络是否正常！")});
    QCOMPARE(m_bench.prompts.first().caption, Title);
    QVERIFY(ProgramEndRequested());
    QVERIFY(!frmDB().isBootstrapOpen());
}

void TestSignIn::employeeLookupFails()
{
    // The role name is quoted because it has capitals; without select on BM_YGBM00 the employee
    // lookup fails with "无法连接数据库！".
    EXEC(QStringLiteral("revoke select on BM_YGBM00 from \"vm_Hospital\""));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    QCOMPARE(m_bench.promptTexts(QStringLiteral("error")),
             QStringList{QStringLiteral("无法连接数据库！")});
    QVERIFY(ProgramEndRequested());
    QVERIFY(!frmDB().isMainOpen());
}

void TestSignIn::mainConnectionLogFailsSilently()
{
    // The bootstrap account may still write its row; the schema owner may not.
    EXEC(QStringLiteral("revoke insert on XT_XTLJ00 from \"vm_Hospital\""));
    // The bootstrap row is still written (count 1) but the main row's insert fails: no prompt is
    // shown, yet the program is asked to end and the main connection is closed.
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    QVERIFY(m_bench.prompts.isEmpty());
    QVERIFY(ProgramEndRequested());
    QVERIFY(!frmDB().isMainOpen());
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00")), 1);
}

void TestSignIn::unreadableDbms00()
{
    EXEC(QStringLiteral("revoke select on XT_DBMS00 from rz_boot"));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    const QStringList errors = m_bench.promptTexts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    // The message starts with the table text and must be longer than it, since the database's
    // error text is appended.
    QVERIFY2(errors.first().startsWith(QStringLiteral("无法打开表XT_DBMS00!")),
             qPrintable(errors.first()));
    QVERIFY(errors.first().size() >
            QStringLiteral("无法打开表XT_DBMS00!").size()); // the error text follows
    QVERIFY(ProgramEndRequested());
}

void TestSignIn::missingOrEmptySjkkl0UsesLegacyForm_data()
{
    QTest::addColumn<QString>("change");
    // Three ways to lack the salted form: the column dropped, NULL, or a single blank.
    QTest::newRow("no SJKKL0 column") << "alter table XT_DBMS00 drop column SJKKL0";
    QTest::newRow("SJKKL0 null") << "update XT_DBMS00 set SJKKL0=null";
    QTest::newRow("SJKKL0 blank") << "update XT_DBMS00 set SJKKL0=' '";
}

void TestSignIn::missingOrEmptySjkkl0UsesLegacyForm()
{
    QFETCH(QString, change);
    // Without the salted form there is no hospital check: no hospital at all is fine.
    EXEC(change, QStringLiteral("delete from XT_YYXX00"));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), 1001);
    QVERIFY(m_bench.prompts.isEmpty());
    QVERIFY(!ProgramEndRequested());
}

void TestSignIn::saltThatIsNoHospital()
{
    // The right schema password salted with 999999, a salt with no matching XT_YYXX00 row, must be
    // refused with the generic message and the main connection closed.
    const QString form = EncryptWithSalt(QStringLiteral("999999"), m_bench.schemaPassword());
    EXEC(QStringLiteral("update XT_DBMS00 set SJKKL0=%1").arg(sqlText(form)));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    QCOMPARE(m_bench.promptTexts(QStringLiteral("error")),
             QStringList{QStringLiteral("无法连接数据库！")});
    QCOMPARE(m_bench.prompts.first().caption, Title);
    QVERIFY(ProgramEndRequested());
    QVERIFY(!frmDB().isMainOpen());
}

void TestSignIn::wrongSchemaPassword()
{
    // Here the salt 350211 matches a hospital but the password is wrong, so the connection itself
    // fails; the message must not contain the wrong password.
    const QString form =
        EncryptWithSalt(QStringLiteral("350211"), QStringLiteral("not-the-password"));
    EXEC(QStringLiteral("update XT_DBMS00 set SJKKL0=%1").arg(sqlText(form)));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(NoSystemRow));
    const QStringList errors = m_bench.promptTexts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("数据库连接失败！")),
             qPrintable(errors.first()));
    QVERIFY(!errors.first().contains(QStringLiteral("not-the-password")));
    QVERIFY(ProgramEndRequested());
}

void TestSignIn::unknownLoginNameGivesMinusTwoSilently_data()
{
    QTest::addColumn<QString>("login");
    QTest::newRow("unknown") << "NOBODY";
    // TY01 exists but is inactive, so it is found no more than an unknown name.
    QTest::newRow("inactive") << "TY01";
}

void TestSignIn::unknownLoginNameGivesMinusTwoSilently()
{
    QFETCH(QString, login);
    QCOMPARE(signIn(login, QStringLiteral("ty123")), int(NoSystemRow));
    QVERIFY(m_bench.prompts.isEmpty());
    QVERIFY(!ProgramEndRequested());
    QVERIFY(!frmDB().isMainOpen());
    // Only the bootstrap connection's row was written.
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00")), 1);
}

void TestSignIn::pruningRemovesOldRowsInBatches()
{
    // 700 old rows dated three to seven days back (i % 5 adds 0 to 4 days) and 10 recent rows two
    // days back; only the old ones match the pruning condition.
    EXEC(QStringLiteral("insert into XT_XTLJ00 (IP0000, XTDM00, LJRQ00, LJSJ00, BZ0000) "
                        "select '10.0.0.1', 'Q', to_char(sysdate() - 3 - (i % 5), 'YYYYMMDD'), "
                        "'10:00:00', 'old' "
                        "from generate_series(1, 700) i"),
         QStringLiteral(
             "insert into XT_XTLJ00 (IP0000, XTDM00, LJRQ00, LJSJ00, BZ0000) "
             "select '10.0.0.1', 'Q', to_char(sysdate() - 2, 'YYYYMMDD'), '10:00:00', 'recent' "
             "from generate_series(1, 10) i"));
    QVERIFY(connectOnly());
    const auto old = [this] {
        return m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00 where BZ0000='old'"));
    };
    // Sign-in may already have pruned one batch: 700 rows stay 700, or drop by 500 to 200.
    const int before = old(); // the sign-in itself may have pruned already
    QVERIFY(before == 700 || before == 200);
    DataSet &query = frmDB().qryCmd();
    // At 08:00:00 pruning is not due, so nothing changes even though the call succeeds.
    QVERIFY(PruneConnectionLog(query, QStringLiteral("08:00:00"))); // not due
    QCOMPARE(old(), before);
    QVERIFY(PruneConnectionLog(query, QStringLiteral("10:00:03")));
    // A due time removes one batch of at most 500: 700 gives 200, 200 gives 0; the bench's own
    // session sees it, so the delete was committed.
    QCOMPARE(old(), std::max(before - 500, 0)); // committed: another session sees it
    QVERIFY(PruneConnectionLog(query, QStringLiteral("10:00:06")));
    // A second due call clears the rest; the ten recent rows are never touched.
    QCOMPARE(old(), 0);
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00 where BZ0000='recent'")),
             10);
}

// --------------------------------------------------------------------------- VerifyOperator

void TestSignIn::resultCodes_data()
{
    // Each row sets Q's mode and flag, then checks the code VerifyOperator returns for one system,
    // login name and password.
    QTest::addColumn<QString>("mode"); // XT_YYXT00.DLFS00 of Q
    QTest::addColumn<QString>("flag"); // XT_YYXT00.MMXSF0 of Q
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");
    // Seeded operators (db/postgres/README.md): ADMIN/admin123 1001, SHY01/shy123 1002,
    // TY01 inactive, LAOMIMA/lao123 legacy only. Cards: SHY01 valid (card88), ADMIN invalid.
    QTest::newRow("password mode") << "0"
                                   << "1"
                                   << "Q"
                                   << "ADMIN"
                                   << "admin123" << 1001;
    // The login name is upper-cased before lookup and blanks around the password are ignored, so
    // both rows still give 1001.
    QTest::newRow("login name in lower case") << "0"
                                              << "1"
                                              << "Q"
                                              << "admin"
                                              << "admin123" << 1001;
    QTest::newRow("password with blanks around") << "0"
                                                 << "1"
                                                 << "Q"
                                                 << "ADMIN"
                                                 << " admin123 " << 1001;
    QTest::newRow("wrong password") << "0"
                                    << "1"
                                    << "Q"
                                    << "ADMIN"
                                    << "admin124" << -4;
    QTest::newRow("empty password") << "0"
                                    << "1"
                                    << "Q"
                                    << "ADMIN"
                                    << "" << -4;
    QTest::newRow("password of another operator") << "0"
                                                  << "1"
                                                  << "Q"
                                                  << "ADMIN"
                                                  << "shy123" << -4;
    QTest::newRow("unknown name") << "0"
                                  << "1"
                                  << "Q"
                                  << "NOBODY"
                                  << "admin123" << -1;
    QTest::newRow("inactive operator") << "0"
                                       << "1"
                                       << "Q"
                                       << "TY01"
                                       << "ty123" << -1;
    QTest::newRow("quote in the name") << "0"
                                       << "1"
                                       << "Q"
                                       << "X' OR '1'='1"
                                       << "admin123" << -1;
    // Login name "0" gives a code that depends on the mode: -1 for password mode, Z or an unknown
    // mode, -3 in card mode and -6 in card-only mode.
    QTest::newRow("login 0, password mode") << "0"
                                            << "1"
                                            << "Q"
                                            << "0"
                                            << "0" << -1;
    QTest::newRow("login 0, card mode") << "1"
                                        << "1"
                                        << "Q"
                                        << "0"
                                        << "0" << -3;
    QTest::newRow("login 0, card-only mode") << "2"
                                             << "1"
                                             << "Q"
                                             << "0"
                                             << "0" << -6;
    QTest::newRow("login 0, mode Z") << "Z"
                                     << "1"
                                     << "Q"
                                     << "0"
                                     << "0" << -1;
    QTest::newRow("login 0, unknown mode") << "7"
                                           << "1"
                                           << "Q"
                                           << "0"
                                           << "0" << -1;
    // Mode Z behaves as password mode for a real operator, while an unknown mode such as "7" gives
    // -1 even with the right password.
    QTest::newRow("mode Z is password mode") << "Z"
                                             << "1"
                                             << "Q"
                                             << "ADMIN"
                                             << "admin123" << 1001;
    QTest::newRow("mode Z, wrong password") << "Z"
                                            << "1"
                                            << "Q"
                                            << "ADMIN"
                                            << "x" << -4;
    QTest::newRow("unknown mode") << "7"
                                  << "1"
                                  << "Q"
                                  << "ADMIN"
                                  << "admin123" << -1;
    // System "X" has no XT_YYXT00 row, which gives -2 before the operator is looked at.
    QTest::newRow("no system row") << "0"
                                   << "1"
                                   << "X"
                                   << "ADMIN"
                                   << "admin123" << -2;
    // Card mode with flag 1 checks the login password's hash and refuses the card password with
    // -5; with flag 0 it is the reverse, the card password passing and the login password giving
    // -5.
    QTest::newRow("card mode, hash") << "1"
                                     << "1"
                                     << "Q"
                                     << "SHY01"
                                     << "shy123" << 1002;
    QTest::newRow("card mode, hash, card password") << "1"
                                                    << "1"
                                                    << "Q"
                                                    << "SHY01"
                                                    << "card88" << -5;
    QTest::newRow("card mode, legacy") << "1"
                                       << "0"
                                       << "Q"
                                       << "SHY01"
                                       << "card88" << 1002;
    QTest::newRow("card mode, legacy, login password") << "1"
                                                       << "0"
                                                       << "Q"
                                                       << "SHY01"
                                                       << "shy123" << -5;
    // ADMIN's card is inactive and LAOMIMA has none; both give -3 in card mode whatever the
    // password.
    QTest::newRow("card mode, invalid card") << "1"
                                             << "1"
                                             << "Q"
                                             << "ADMIN"
                                             << "admin123" << -3;
    QTest::newRow("card mode, no card") << "1"
                                        << "1"
                                        << "Q"
                                        << "LAOMIMA"
                                        << "lao123" << -3;
    // Card-only mode ignores the password for an operator with an active card; an inactive card or
    // an unknown name gives -6.
    QTest::newRow("card-only mode") << "2"
                                    << "1"
                                    << "Q"
                                    << "SHY01"
                                    << "anything" << 1002;
    QTest::newRow("card-only mode, invalid card") << "2"
                                                  << "1"
                                                  << "Q"
                                                  << "ADMIN"
                                                  << "admin123" << -6;
    QTest::newRow("card-only mode, unknown") << "2"
                                             << "1"
                                             << "Q"
                                             << "NOBODY"
                                             << "" << -6;
}

void TestSignIn::resultCodes()
{
    QFETCH(QString, mode);
    QFETCH(QString, flag);
    QFETCH(QString, system);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, result);
    // Sets Q's mode and flag, then replaces all cards with two: an active one for 1002 and an
    // inactive one for 1001, each holding the legacy form of its card password.
    EXEC(QStringLiteral("update XT_YYXT00 set DLFS00=%1, MMXSF0=%2 where XTDM00='Q'")
             .arg(sqlText(mode), sqlText(flag)),
         // The cards of this case alone, whatever the reference data holds.
         QStringLiteral("delete from IC_YHXX00"),
         QStringLiteral("insert into IC_YHXX00 (YGBH00, ICKH00, ICKMM0, ZT0000) values "
                        "(1002, 'C1002', %1, '1'), (1001, 'C1001', %2, '0')")
             .arg(sqlText(LegacyEncode(QStringLiteral("card88"))),
                  sqlText(LegacyEncode(QStringLiteral("card77")))));
    QVERIFY(connectOnly());
    QCOMPARE(verify(login, password, system), result);
    // VerifyOperator never closes the main connection or ends the program, whatever code it
    // returns.
    QVERIFY(frmDB().isMainOpen());
    QVERIFY(!ProgramEndRequested());
}

void TestSignIn::sysLoginClosesMainOnFailure_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("open");
    // Only a failed operator check closes the main connection; a success keeps it, and so does
    // login "0", which returns -1.
    QTest::newRow("signed in") << "ADMIN"
                               << "admin123" << 1001 << true;
    QTest::newRow("wrong password") << "ADMIN"
                                    << "wrong" << -4 << false;
    QTest::newRow("login 0") << "0"
                             << "0" << -1 << true;
}

void TestSignIn::sysLoginClosesMainOnFailure()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, result);
    QFETCH(bool, open);
    QCOMPARE(signIn(login, password), result);
    QCOMPARE(frmDB().isMainOpen(), open);
    QVERIFY(!frmDB().isBootstrapOpen());
}

void TestSignIn::legacyPasswordMovesToHash()
{
    // The legacy form is compared as the suite compares it: letter case counts.
    QCOMPARE(signIn(QStringLiteral("LAOMIMA"), QStringLiteral("LAO123")), int(WrongPassword));
    QCOMPARE(signIn(QStringLiteral("LAOMIMA"), QStringLiteral("lao123")), 1004);
    // Signing in with a legacy password writes its hash and shows one info prompt captioned
    // "算法升级".
    QCOMPARE(m_bench.prompts.size(), 1);
    QCOMPARE(m_bench.prompts.first().kind, QStringLiteral("info"));
    QCOMPARE(m_bench.prompts.first().caption, QStringLiteral("算法升级"));
    QCOMPARE(m_bench.prompts.first().text,
             QStringLiteral("用户LAOMIMA 已经启用新密码算法，密码不变。"));
    // Committed: another session sees the hash.
    QCOMPARE(m_bench.scalarText(QStringLiteral("select YHKL00 from BM_YGBM00 where YGBH00=1004")),
             OperatorPasswordHash(1004, QStringLiteral("lao123")));
    // The next sign-in checks the hash: a changed legacy form no longer matters.
    EXEC(QStringLiteral("update BM_YGBM00 set DLMM00=%1 where YGBH00=1004")
             .arg(sqlText(LegacyEncode(QStringLiteral("other")))));
    m_bench.prompts.clear();
    QCOMPARE(signIn(QStringLiteral("LAOMIMA"), QStringLiteral("lao123")), 1004);
    QCOMPARE(verify(QStringLiteral("LAOMIMA"), QStringLiteral("other")), int(WrongPassword));
    QVERIFY(m_bench.prompts.isEmpty());
}

void TestSignIn::emptyLegacyPassword_data()
{
    QTest::addColumn<QString>("dlmm"); // SQL expression
    QTest::addColumn<QString>("yhkl"); // SQL expression
    // Three rows where the operator has an empty legacy password: the stored empty form, no legacy
    // form at all, and an empty-text hash column, which counts as unset like NULL.
    QTest::newRow("stored empty form") << sqlText(LegacyEmptyPasswordForm()) << "null";
    QTest::newRow("no legacy form") << "null"
                                    << "null";
    QTest::newRow("hash column empty text") << sqlText(LegacyEmptyPasswordForm()) << "''";
}

void TestSignIn::emptyLegacyPassword()
{
    QFETCH(QString, dlmm);
    QFETCH(QString, yhkl);
    // The first placeholder is the YHKL00 expression and the second the DLMM00 one, matching the
    // column order of the insert.
    EXEC(QStringLiteral(
             "insert into BM_YGBM00 (YGBH00, XKH000, ZWXM00, BMBH00, CZBZ00, YHKL00, DLMM00) "
             "values (1010, 'EMPTY01', '赵空', 101, '1', %1, %2)")
             .arg(yhkl, dlmm));
    // An empty password signs in, the new hash is made from the login name, and the prompt says
    // the new password is EMPTY01; afterwards the name passes and an empty password gives
    // WrongPassword.
    QCOMPARE(signIn(QStringLiteral("EMPTY01"), QString()), 1010);
    QCOMPARE(m_bench.promptTexts(QStringLiteral("info")),
             QStringList{
                 QStringLiteral("用户EMPTY01 已经启用新密码算法，原密码为空，新密码为EMPTY01。")});
    QCOMPARE(m_bench.scalarText(QStringLiteral("select YHKL00 from BM_YGBM00 where YGBH00=1010")),
             OperatorPasswordHash(1010, QStringLiteral("EMPTY01")));
    QCOMPARE(verify(QStringLiteral("EMPTY01"), QStringLiteral("EMPTY01")), 1010);
    QCOMPARE(verify(QStringLiteral("EMPTY01"), QString()), int(WrongPassword));
}

void TestSignIn::missingMmxsf0NeverWritesHashes()
{
    // Without MMXSF0 the blank hash column statement is used, so hashes are neither read nor
    // written.
    EXEC(QStringLiteral("alter table XT_YYXT00 drop column MMXSF0"));
    QVERIFY(connectOnly());
    // The hash column reads as a blank: ADMIN (hash only, no legacy form) has the empty
    // legacy password now, and nothing is written.
    QCOMPARE(verify(QStringLiteral("ADMIN"), QStringLiteral("admin123")), int(WrongPassword));
    QCOMPARE(verify(QStringLiteral("ADMIN"), QString()), 1001);
    QCOMPARE(verify(QStringLiteral("LAOMIMA"), QStringLiteral("lao123")), 1004);
    QVERIFY(m_bench.prompts.isEmpty());
    // LAOMIMA signs in on its legacy password, but its hash stays NULL and ADMIN's stored hash is
    // unchanged.
    QCOMPARE(m_bench.count(QStringLiteral(
                 "select count(*) from BM_YGBM00 where YGBH00=1004 and YHKL00 is null")),
             1);
    QCOMPARE(m_bench.scalarText(QStringLiteral("select YHKL00 from BM_YGBM00 where YGBH00=1001")),
             OperatorPasswordHash(1001, QStringLiteral("admin123")));
}

void TestSignIn::flagNeitherMinusOneNorOneIsSet()
{
    // A flag of '0' is set to '1' during sign-in, with no prompt because no legacy password was
    // moved; system Z's flag is not touched.
    EXEC(QStringLiteral("update XT_YYXT00 set MMXSF0='0' where XTDM00='Q'"));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), 1001);
    QCOMPARE(m_bench.scalarText(QStringLiteral("select MMXSF0 from XT_YYXT00 where XTDM00='Q'")),
             QStringLiteral("1"));
    QVERIFY(m_bench.prompts.isEmpty()); // the hash check was used: nothing to move
    // Other systems keep theirs.
    QCOMPARE(m_bench.scalarText(QStringLiteral("select MMXSF0 from XT_YYXT00 where XTDM00='Z'")),
             QStringLiteral("1"));
}

void TestSignIn::quotesAndUnicodeInLoginNames()
{
    // A login name with a quote and a non-Latin letter; the password holds both quote kinds,
    // stored as operator 1020's hash.
    const QString login = QStringLiteral("O'K张");
    EXEC(QStringLiteral("insert into BM_YGBM00 (YGBH00, XKH000, ZWXM00, BMBH00, CZBZ00, YHKL00) "
                        "values (1020, %1, 'O''Brien 张', 101, '1', %2)")
             .arg(sqlText(login), sqlText(OperatorPasswordHash(1020, QStringLiteral("p'w\"1")))));
    // Typed in lower case it still matches through UPPER, and the log remark keeps the name as
    // typed.
    QCOMPARE(signIn(QStringLiteral("o'k张"), QStringLiteral("p'w\"1")), 1020);
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTLJ00 where BZ0000=%1")
                               .arg(sqlText(QStringLiteral("vm_Hospital@o'k张")))),
             1);
    Session().OperatorId = 1020;
    LoadOperatorContext({QStringLiteral("医保办")}, {101}, QStringLiteral("医保办"));
    QCOMPARE(Session().OperatorName, QStringLiteral("O'Brien 张"));
    // The operator's card number is the login name as stored, not as typed.
    QCOMPARE(Session().OperatorCardNo, login);
}

void TestSignIn::fallbackErrorReachesCaller()
{
    QVERIFY(connectOnly());
    // Renaming the table after connecting makes both login-mode statements fail inside
    // VerifyOperator, whose DbError must reach the caller instead of becoming a result code.
    EXEC(QStringLiteral("alter table XT_YYXT00 rename to XT_YYXT00_OLD"));
    QVERIFY_THROWS_EXCEPTION(DbError, verify(QStringLiteral("ADMIN"), QStringLiteral("admin123")));
}

// --------------------------------------------------------------------------- context, workstation

void TestSignIn::operatorContext()
{
    // An extra hospital with FLAG00 '0' sorts after the '1' hospital, so the context must still
    // take 350211.
    EXEC(QStringLiteral("insert into XT_YYXX00 (YYID00, YYQC00, YYJC00, FLAG00) values ('350299', "
                        "'旧院区', '旧', '0')"));
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), 1001);
    Session().OperatorId = 1001;
    const QStringList names{QStringLiteral("信息科"), QStringLiteral("医保办")};
    LoadOperatorContext(names, {102, 101}, QStringLiteral("医保办"));
    const SessionContext &s = Session();
    QCOMPARE(s.OperatorName, QStringLiteral("系统管理员"));
    QCOMPARE(s.OperatorCardNo, QStringLiteral("ADMIN"));
    QCOMPARE(s.DeptName, QStringLiteral("医保办"));
    QCOMPARE(s.DeptId, qint64(101));
    QCOMPARE(s.HospitalId, QStringLiteral("350211"));
    QCOMPARE(s.HospitalName, QStringLiteral("南湖市第一人民医院"));
    QCOMPARE(s.HospitalShortName, QStringLiteral("南湖一院"));
    // Loading the context raises one callerDisplay prompt with caption "0" and empty text.
    QCOMPARE(m_bench.prompts.size(), 1);
    QCOMPARE(m_bench.prompts.first().kind, QStringLiteral("callerDisplay"));
    QCOMPARE(m_bench.prompts.first().caption, QStringLiteral("0"));
    QCOMPARE(m_bench.prompts.first().text, QString());
    // A department text that is not in the list: the first entry.
    LoadOperatorContext(names, {102, 101}, QStringLiteral("药房"));
    QCOMPARE(Session().DeptName, QStringLiteral("信息科"));
    QCOMPARE(Session().DeptId, qint64(102));
}

void TestSignIn::operatorContextWithoutHospital()
{
    QCOMPARE(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123")), 1001);
    // FLAG00 '9' matches no hospital row, so the context falls back to hospital 350001 and
    // DefaultHospitalName for both names.
    EXEC(QStringLiteral("update XT_YYXX00 set FLAG00='9'"));
    Session().OperatorId = 1001;
    LoadOperatorContext({QStringLiteral("医保办")}, {101}, QStringLiteral("医保办"));
    QCOMPARE(Session().HospitalId, QStringLiteral("350001"));
    QCOMPARE(Session().HospitalName, DefaultHospitalName);
    QCOMPARE(Session().HospitalShortName, DefaultHospitalName);
}

void TestSignIn::registration_data()
{
    // Each row gives XT_SQIPDZ's parameter value, whether this machine is registered as number 7,
    // the expected CheckWorkstation result and machine number.
    QTest::addColumn<QString>("required"); // XT_XTCS00 XT_SQIPDZ; empty: no row
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("machineNo");
    QTest::newRow("required, registered") << "Y" << true << true << "7";
    // Registration is enforced only when the parameter is Y: an unregistered machine then fails
    // with machine number "0"; N or no parameter row accepts it.
    QTest::newRow("required, not registered") << "Y" << false << false << "0";
    QTest::newRow("not required, registered") << "N" << true << true << "7";
    QTest::newRow("not required, not registered") << "N" << false << true << "0";
    QTest::newRow("no parameter, not registered") << "" << false << true << "0";
}

void TestSignIn::registration()
{
    QFETCH(QString, required);
    QFETCH(bool, registered);
    QFETCH(bool, result);
    QFETCH(QString, machineNo);
    Session().WorkstationIp =
        QStringLiteral("10.99.0.1"); // kept when the host name cannot be resolved
    const QString ip = expectedIp();
    // An empty required value deletes the parameter row rather than storing an empty value.
    EXEC(required.isEmpty()
             ? QStringLiteral("delete from XT_XTCS00 where NAME00='XT_SQIPDZ'")
             : QStringLiteral("update XT_XTCS00 set VALUE0=%1 where NAME00='XT_SQIPDZ'")
                   .arg(sqlText(required)));
    if (registered)
        EXEC(QStringLiteral("insert into XT_SQIPDZ (JQBH00, IP0000, JQMC00, ZT0000) values (7, %1, "
                            "'测试机', '0')")
                 .arg(sqlText(ip)));
    // The prompts of the sign-in are cleared, so only CheckWorkstation's own prompts are compared.
    signInAdminFor101();
    m_bench.prompts.clear();
    QCOMPARE(CheckWorkstation(), result);
    QCOMPARE(Session().WorkstationIp, ip);
    QCOMPARE(Session().MachineNo, machineNo);
    if (!result) {
        // The refusal names this machine's address inside the message and is captioned with Title.
        QCOMPARE(
            m_bench.promptTexts(QStringLiteral("error")),
            QStringList{QStringLiteral("本机") + ip + QStringLiteral("无权在该部门操作该系统！")});
        QCOMPARE(m_bench.prompts.first().caption, Title);
    } else {
        QVERIFY(m_bench.prompts.isEmpty());
    }
    // A registered machine is set to ZT0000 '1' during the check, whatever the result.
    if (registered)
        QCOMPARE(m_bench.scalarText(QStringLiteral("select ZT0000 from XT_SQIPDZ where JQBH00=7")),
                 QStringLiteral("1"));
}

void TestSignIn::serviceWindowChoice_data()
{
    QTest::addColumn<QString>("mrckbh");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<qint64>("dept");
    QTest::addColumn<QString>("windowNo");
    QTest::addColumn<QString>("windowName");
    QTest::addColumn<QString>("windowState");
    // Windows 11 and 12 are free (state 3), 13 working (state 0), 21 belongs to department 102;
    // the rows trace the order: numbers first, machine 7's window next, then a default window of
    // this department.
    QTest::newRow("free windows first, by number") << "0" << false << qint64(101) << "11"
                                                   << "一号窗口"
                                                   << "3";
    QTest::newRow("the workstation's window") << "0" << true << qint64(101) << "12"
                                              << "二号窗口"
                                              << "3";
    QTest::newRow("the default window") << "13" << true << qint64(101) << "13"
                                        << "三号窗口"
                                        << "0";
    // Default window 21 is outside department 101, so the query never returns it and the
    // registered workstation's window 12 wins.
    QTest::newRow("default window of another department") << "21" << true << qint64(101) << "12"
                                                          << "二号窗口"
                                                          << "3";
    // Department 103 has no window, so number and name are empty while the state is still "3".
    QTest::newRow("no window") << "0" << true << qint64(103) << ""
                               << ""
                               << "3";
}

void TestSignIn::serviceWindowChoice()
{
    QFETCH(QString, mrckbh);
    QFETCH(bool, registered);
    QFETCH(qint64, dept);
    QFETCH(QString, windowNo);
    QFETCH(QString, windowName);
    QFETCH(QString, windowState);
    QVERIFY(m_bench.writeLoginIni(QStringLiteral("[OTHER]\nMRCKBH=%1\n").arg(mrckbh)));
    // Rule N keeps every window's state, so no state change is logged whichever window is chosen.
    EXEC(QStringLiteral("update XT_XTCS00 set VALUE0='N' where NAME00='YF_CKJRZTXG'"),
         QStringLiteral(
             "insert into BM_CKBM00 (CKBH00, CKMC00, BMBH00, JQBH00, FLAG00, ZT0000) values "
             "(11, '一号窗口', 101, null, '1', '3'), (12, '二号窗口', 101, 7, '1', '3'), "
             "(13, '三号窗口', 101, null, '1', '0'), (21, '他科窗口', 102, 7, '1', '3')"));
    if (registered)
        EXEC(QStringLiteral("insert into XT_SQIPDZ (JQBH00, IP0000, JQMC00, ZT0000) values (7, %1, "
                            "'测试机', '0')")
                 .arg(sqlText(expectedIp())));
    signInAdminFor101();
    // The department is changed after sign-in to steer which windows CheckWorkstation's query
    // returns.
    Session().DeptId = dept;
    QVERIFY(CheckWorkstation());
    QCOMPARE(Session().WindowNo, windowNo);
    QCOMPARE(Session().WindowName, windowName);
    QCOMPARE(Session().WindowState, windowState);
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTCZRZ")),
             0); // rule N: no state change
}

void TestSignIn::windowStateRule_data()
{
    // Each row sets the window-state rule and window 11's starting state, then expects its state
    // afterwards and whether the change was logged.
    QTest::addColumn<QString>("rule"); // YF_CKJRZTXG; empty: no row (the rule is then Y)
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("logged");
    QTest::newRow("Y") << "Y"
                       << "3"
                       << "0" << true;
    QTest::newRow("M") << "M"
                       << "2"
                       << "0" << true;
    // With no rule row the rule acts as Y, taking window 11 from 3 to 0 and logging it; Y on a
    // window already at 0 logs nothing.
    QTest::newRow("no parameter") << ""
                                  << "3"
                                  << "0" << true;
    QTest::newRow("N") << "N"
                       << "3"
                       << "3" << false;
    QTest::newRow("Y, working already") << "Y"
                                        << "0"
                                        << "0" << false;
}

void TestSignIn::windowStateRule()
{
    QFETCH(QString, rule);
    QFETCH(QString, initial);
    QFETCH(QString, state);
    QFETCH(bool, logged);
    EXEC(rule.isEmpty()
             ? QStringLiteral("delete from XT_XTCS00 where NAME00='YF_CKJRZTXG'")
             : QStringLiteral("update XT_XTCS00 set VALUE0=%1 where NAME00='YF_CKJRZTXG'")
                   .arg(sqlText(rule)),
         QStringLiteral("insert into BM_CKBM00 (CKBH00, CKMC00, BMBH00, FLAG00, ZT0000) values "
                        "(11, '一号窗口', 101, '1', %1)")
             .arg(sqlText(initial)));
    signInAdminFor101();
    QVERIFY(CheckWorkstation());
    QCOMPARE(Session().WindowNo, QStringLiteral("11"));
    QCOMPARE(Session().WindowState, state);
    QCOMPARE(m_bench.scalarText(QStringLiteral("select ZT0000 from BM_CKBM00 where CKBH00=11")),
             state);
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTCZRZ")), logged ? 1 : 0);
    if (logged) {
        // The logged text names the system, the operator's name and address, and the window's
        // change from its starting state to 0.
        const QString content = QStringLiteral("XTDM:Q 操作员:系统管理员 操作员机器ip:") +
                                Session().WorkstationIp + QStringLiteral(" 操作内容：窗口11状态") +
                                initial + QStringLiteral("->0");
        QCOMPARE(m_bench.scalarText(QStringLiteral("select CZNR00 from XT_XTCZRZ")), content);
        // The log row must point at table BM_CKBM00, kind 1, operator 1001 and window 11.
        QCOMPARE(m_bench.scalarText(QStringLiteral(
                     "select CZTABLE||'/'||CZLX00||'/'||CZRYBM||'/'||DATAID from XT_XTCZRZ")),
                 QStringLiteral("BM_CKBM00/1/1001/11"));
    }
}

void TestSignIn::previousWindowStillWorking_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("cktcxg");
    // Whether the operator confirms the previous window has stopped, and CKTCXG in Login.INI.
    QTest::newRow("No") << false << "Y";
    QTest::newRow("Yes, CKTCXG Y") << true << "Y";
    QTest::newRow("Yes, CKTCXG N") << true << "N";
}

void TestSignIn::previousWindowStillWorking()
{
    QFETCH(bool, yes);
    QFETCH(QString, cktcxg);
    // Rule Y with two free windows: the first check takes window 11 and sets it working, logging
    // one row.
    EXEC(QStringLiteral("update XT_XTCS00 set VALUE0='Y' where NAME00='YF_CKJRZTXG'"),
         QStringLiteral("insert into BM_CKBM00 (CKBH00, CKMC00, BMBH00, FLAG00, ZT0000) values "
                        "(11, '一号窗口', 101, '1', '3'), (12, '二号窗口', 101, '1', '3')"));
    QVERIFY(m_bench.writeLoginIni(QStringLiteral("[OTHER]\nCKTCXG=%1\n").arg(cktcxg)));
    signInAdminFor101();
    QVERIFY(CheckWorkstation());
    QCOMPARE(Session().WindowNo, QStringLiteral("11"));
    QCOMPARE(Session().WindowState, QStringLiteral("0"));

    // The next sign-in prefers window 12: window 11 may still be at work.
    QVERIFY(m_bench.writeLoginIni(QStringLiteral("[OTHER]\nCKTCXG=%1\nMRCKBH=12\n").arg(cktcxg)));
    m_bench.answerYes = yes;
    m_bench.prompts.clear();
    QCOMPARE(CheckWorkstation(), yes);
    QCOMPARE(m_bench.prompts.size(), 1);
    QCOMPARE(m_bench.prompts.first().kind, QStringLiteral("ask"));
    QCOMPARE(m_bench.prompts.first().text, QStringLiteral("请确认该窗口已退出工作！"));
    QCOMPARE(m_bench.prompts.first().caption, QStringLiteral("一号窗口可能还在工作中！"));
    const auto stateOf = [this](int window) {
        return m_bench.scalarText(
            QStringLiteral("select ZT0000 from BM_CKBM00 where CKBH00=%1").arg(window));
    };
    // Answering no returns false and keeps window 11; window 12 stays free and only the first
    // check's log row exists.
    if (!yes) {
        QCOMPARE(Session().WindowNo, QStringLiteral("11"));
        QCOMPARE(Session().WindowName, QStringLiteral("一号窗口"));
        QCOMPARE(Session().WindowState, QStringLiteral("0"));
        QCOMPARE(stateOf(12), QStringLiteral("3"));
        QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTCZRZ")), 1);
        return;
    }
    // Answering yes moves the session to window 12 and sets it working; with CKTCXG Y window 11
    // goes from 0 to 2 and that is logged, otherwise it stays at 0 unlogged.
    QCOMPARE(Session().WindowNo, QStringLiteral("12"));
    QCOMPARE(Session().WindowState, QStringLiteral("0"));
    QCOMPARE(stateOf(12), QStringLiteral("0"));
    QCOMPARE(stateOf(11), cktcxg == u"Y" ? QStringLiteral("2") : QStringLiteral("0"));
    QCOMPARE(m_bench.count(QStringLiteral(
                 "select count(*) from XT_XTCZRZ where CZNR00 like '%窗口12状态3->0'")),
             1);
    QCOMPARE(m_bench.count(QStringLiteral(
                 "select count(*) from XT_XTCZRZ where CZNR00 like '%窗口11状态0->2'")),
             cktcxg == u"Y" ? 1 : 0);
}

int main(int argc, char **argv)
{
    // Qt's SQL drivers need an application object before any connection is opened, so it is
    // created before the test objects.
    QCoreApplication app(argc, argv);
    TestSignInStatements statements;
    TestSignIn signIn;
    // Both test classes run from one executable with the same arguments; the return value is the
    // runner's result.
    return RunTestClasses(argc, argv, {&statements, &signIn});
}
#include "tst_signin.moc"
