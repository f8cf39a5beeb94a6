// The session and operation logs: the statements' Oracle text pinned word for
// word and run on PostgreSQL, and OpenSessionLog, CloseSessionLog, ReleaseWorkstation and
// LogWindowStateChange against a fresh copy of the stand-in hospital database per test.
#include "common/StatementChecks.h"
#include "common/TestClasses.h"
#include "SignInTestBench.h"

#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/SessionLog.h"
#include "db/SignInStatements.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>

// This is declared ahead of both classes because their data slots share its rows, which give each
// statement's builder, the Oracle text, the PostgreSQL text and the binds.
void addSessionLogBuilders();

// What needs no database: the statements' texts.
class TestSessionLogStatements : public QObject
{
    Q_OBJECT
private slots:
    // Oracle and PostgreSQL text checks read the same rows, so a new statement is added once in
    // addSessionLogBuilders.
    void oracleText_data() { addSessionLogBuilders(); }
    void oracleText();
    void postgresText_data() { addSessionLogBuilders(); }
    void postgresText();
    void windowStateChangeText();
};

// The session and operation logs on a fresh copy of the stand-in for every test.
class TestSessionLog : public QObject
{
    Q_OBJECT
private slots:
    // The bench is set up before each test and torn down after it, and a setup failure stops the
    // test with the bench's own error text.
    void init();
    void cleanup();

    void runsOnPostgres_data() { addSessionLogBuilders(); }
    void runsOnPostgres();

    void sessionRowWritten();
    void sessionRowValuesStoredIntact();
    void remarkCutTo100BeforeTrimming();
    void emptySessionIdStoresBlank();
    void sessionRowFailureEndsProgram();
    void closeStampsExitTime();
    void closeFailureIsSilent();
    void releaseWorkstation_data();
    void releaseWorkstation();
    void releaseOfUnregisteredWorkstation();
    void operationLogRow();
    void operationLogErrorsIgnored();

private:
    // ADMIN signed in for 医保办 (101), as the login dialog leaves it before the session log.
    void signInAdmin();
    // The column text is spliced into the query unquoted, so callers can also pass expressions
    // such as coalesce(...). The row is found by the current SessionSerial, so it follows
    // whichever session row was opened last.
    QString sessionField(const QString &column) const;

    // Besides the database, the bench records every prompt the code under test shows, in prompts.
    SignInTestBench m_bench;
};

void TestSessionLog::init()
{
    QString error;
    QVERIFY2(m_bench.setUp(&error), qPrintable(error));
}

void TestSessionLog::cleanup()
{
    m_bench.tearDown();
}

void TestSessionLog::signInAdmin()
{
    // The sign-in must return operator number 1001 for ADMIN.
    DataSet bootstrapQuery(BootstrapAlias);
    QCOMPARE(SysLogin(bootstrapQuery, frmDB().qryCmd(), QStringLiteral("admin123"),
                      QStringLiteral("ADMIN"), ApplicationTitle, ThisSystemCode),
             1001);
    // The returned number is only compared, so the session's operator id is set here by hand.
    Session().OperatorId = 1001;
    LoadOperatorContext({QStringLiteral("医保办")}, {101}, QStringLiteral("医保办"));
    // Prompts raised during sign-in are dropped, so tests see only those raised afterwards.
    m_bench.prompts.clear();
}

QString TestSessionLog::sessionField(const QString &column) const
{
    return m_bench.scalarText(QStringLiteral("select %1 from XT_XTRZ00 where LSH000=%2")
                                  .arg(column)
                                  .arg(Session().SessionSerial));
}

// --------------------------------------------------------------------------- statements

void addSessionLogBuilders()
{
    // Builder takes a SqlDialect and returns the statement for it, which lets one row serve both
    // dialects.
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QString>("oracle");
    QTest::addColumn<QString>("postgres");
    QTest::addColumn<QVariantList>("binds");

    // On PostgreSQL the Oracle rownum=1 becomes limit 1.
    QTest::newRow("session id") << Builder([](const SqlDialect &d) {
        return SessionIdStatement(d);
    }) << " Select userenv('SESSIONID') PROCESS from dual where rownum=1 "
                                << " Select userenv('SESSIONID') PROCESS from dual limit 1 "
                                << QVariantList{};
    // Only the sequence call changes; "from Dual" stays, and runsOnPostgres runs this text, so
    // Dual must resolve there.
    QTest::newRow("session serial")
        << Builder([](const SqlDialect &d) { return SessionSerialStatement(d); })
        << " Select SQ_XT_XTRZ00_LSH000.NextVal SID from Dual"
        << " Select nextval('SQ_XT_XTRZ00_LSH000') SID from Dual" << QVariantList{};
    // V$session and SERIAL# become v_session and serial, while userenv('SESSIONID') is kept as it
    // is.
    QTest::newRow("connection remark")
        << Builder([](const SqlDialect &d) { return ConnectionRemarkStatement(d); })
        << " select "
           "trim(IP0000)||'#'||trim(to_char(SID000))||':'||trim(to_char(SERIAL))||'@'||trim("
           "PROGRAM) BZ0000 from XT_XTLJ00 \n"
           " where (SID000,SERIAL) in (select SID,SERIAL# from V$session where  AUDSID= "
           "userenv('SESSIONID'))"
        << " select "
           "trim(IP0000)||'#'||trim(to_char(SID000))||':'||trim(to_char(SERIAL))||'@'||trim("
           "PROGRAM) BZ0000 from XT_XTLJ00 \n"
           " where (SID000,SERIAL) in (select SID,serial from v_session where  AUDSID= "
           "userenv('SESSIONID'))"
        << QVariantList{};
    QTest::newRow("session row")
        << Builder([](const SqlDialect &d) {
               // The seven values are bound in column order: serial, operator, workstation, system
               // code, session id, remark and department.
               return SessionInsertStatement(d, {41, 1001, QStringLiteral("王's PC"),
                                                 QStringLiteral("Q"), QStringLiteral("12345"),
                                                 QStringLiteral("127.0.0.1#1:2@x"), 101});
           })
        << " Insert into XT_XTRZ00(LSH000,YGBH00,DLJSJ0,XTDM00,JCID00,BZ0000,DLKS00) \n"
           " Values(:lsh,:ygbh,:dljsj,:xtdm,nvl(:jcid,' '),:bz,:dlks)"
        << " Insert into XT_XTRZ00(LSH000,YGBH00,DLJSJ0,XTDM00,JCID00,BZ0000,DLKS00) \n"
           " Values(:lsh,:ygbh,:dljsj,:xtdm,nvl(nullif(:jcid::text,''),' '),:bz,:dlks)"
        << QVariantList{
               qlonglong(41),       qlonglong(1001),         QStringLiteral("王's PC"),
               QStringLiteral("Q"), QStringLiteral("12345"), QStringLiteral("127.0.0.1#1:2@x"),
               qlonglong(101)};
    // This statement is the same in both dialects.
    QTest::newRow("department's hospital")
        << Builder([](const SqlDialect &d) { return DeptHospitalStatement(d, 101); })
        << "select YYID00 from BM_BMBM00 where BMBH00= :bmbh"
        << "select YYID00 from BM_BMBM00 where BMBH00= :bmbh" << QVariantList{qlonglong(101)};
    QTest::newRow("session exit")
        << Builder([](const SqlDialect &d) { return SessionExitStatement(d, 41); })
        << " Update XT_XTRZ00 Set "
           "TCRQ00=TO_CHAR(SYSDATE,'YYYYMMDD'),TCSJ00=TO_CHAR(SYSDATE,'HH24:MI:SS')\n"
           " where LSH000=:lsh"
        << " Update XT_XTRZ00 Set "
           "TCRQ00=TO_CHAR(sysdate(),'YYYYMMDD'),TCSJ00=TO_CHAR(sysdate(),'HH24:MI:SS')\n"
           " where LSH000=:lsh"
        << QVariantList{qlonglong(41)};
    QTest::newRow("workstation free") << Builder([](const SqlDialect &d) {
        // The machine number " 7 " is passed as text but bound as the integer 7.
        return WorkstationFreeStatement(d, QStringLiteral(" 7 "));
    }) << " update XT_SQIPDZ set ZT0000='0' where JQBH00=:jqbh"
                                      << " update XT_SQIPDZ set ZT0000='0' where JQBH00=:jqbh"
                                      << QVariantList{qlonglong(7)};
    QTest::newRow("operation log")
        << Builder([](const SqlDialect &d) {
               // The table name BM_CKBM00 and the operation type 1 are literals in the text. The
               // content keeps its quote as a bind, and the data id "12" is bound as 12.
               return OperationLogStatement(d, 1001, QStringLiteral("内容'"), QStringLiteral("12"));
           })
        << "insert into XT_XTCZRZ(CZID00,CZTable,CZLX00,CZRYBM,CZNR00,DATAID)  "
           "values(SQ_XT_XTCZRZ_ID0000.NextVal,"
           "'BM_CKBM00',1,:czrybm,:cznr,:dataid)"
        << "insert into XT_XTCZRZ(CZID00,CZTable,CZLX00,CZRYBM,CZNR00,DATAID)  "
           "values(nextval('SQ_XT_XTCZRZ_ID0000'),"
           "'BM_CKBM00',1,:czrybm,:cznr,:dataid)"
        << QVariantList{qlonglong(1001), QStringLiteral("内容'"), qlonglong(12)};
}

void TestSessionLogStatements::oracleText()
{
    QFETCH(Builder, build);
    QFETCH(QString, oracle);
    QFETCH(QVariantList, binds);
    // The Oracle side checks both the text and the binds; the PostgreSQL side compares the text
    // only.
    CompareStatement(build(OracleSql()), oracle, binds);
}

void TestSessionLogStatements::postgresText()
{
    QFETCH(Builder, build);
    QFETCH(QString, postgres);
    QCOMPARE(build(PostgresSql()).text(), postgres);
}

void TestSessionLog::runsOnPostgres()
{
    QFETCH(Builder, build);
    // Each statement is run on the test database, and an empty return means it succeeded.
    const QString error = m_bench.runAsSchemaOwner(build);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestSessionLogStatements::windowStateChangeText()
{
    // The text has the form "XTDM:system 操作员:name 操作员机器ip:ip 操作内容：窗口number状态old->new", with a
    // full-width colon after 操作内容.
    QCOMPARE(WindowStateChangeText(QStringLiteral("Q"), QStringLiteral("张敏"),
                                   QStringLiteral("10.1.2.3"), QStringLiteral("12"),
                                   QStringLiteral("0"), QStringLiteral("2")),
             QStringLiteral("XTDM:Q 操作员:张敏 操作员机器ip:10.1.2.3 操作内容：窗口12状态0->2"));
}

// --------------------------------------------------------------------------- session row

void TestSessionLog::sessionRowWritten()
{
    signInAdmin();
    // A successful open returns true and leaves a positive serial in the session.
    QVERIFY(OpenSessionLog());
    const SessionContext &s = Session();
    QVERIFY(s.SessionSerial > 0);
    // Committed: another session sees the row.
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTRZ00")), 1);
    QCOMPARE(sessionField(QStringLiteral("YGBH00")), QStringLiteral("1001"));
    QCOMPARE(sessionField(QStringLiteral("XTDM00")), QStringLiteral("Q"));
    QCOMPARE(sessionField(QStringLiteral("DLKS00")), QStringLiteral("101"));
    QCOMPARE(sessionField(QStringLiteral("DLJSJ0")), s.WorkstationName);
    // The main connection's own session number.
    DataSet query(MainAlias);
    query.setSql(QStringLiteral("select pg_backend_pid()::text P"));
    query.open();
    // The session id kept and stored in JCID00 is the main connection's pg_backend_pid as text.
    QCOMPARE(s.OracleSessionId, query.text(QStringLiteral("P")));
    QCOMPARE(sessionField(QStringLiteral("JCID00")), s.OracleSessionId);
    // The remark: this session's connection log row as ip#sid:serial@program.
    const QString expected = m_bench.scalarText(
        QStringLiteral(
            "select trim(IP0000)||'#'||SID000||':'||SERIAL||'@'||trim(PROGRAM) from XT_XTLJ00 "
            "where SID000=%1 and BZ0000 like 'vm_Hospital@%'")
            .arg(s.OracleSessionId));
    QVERIFY(!expected.isEmpty());
    QVERIFY(expected.endsWith(QStringLiteral("+rarizirovu")));
    QCOMPARE(sessionField(QStringLiteral("BZ0000")), expected);
    // The exit date stays null until the session log is closed.
    QCOMPARE(sessionField(QStringLiteral("coalesce(TCRQ00,'-')")), QStringLiteral("-"));
    // The department's hospital is looked up in BM_BMBM00 for department 101.
    QCOMPARE(s.DeptHospitalId, QStringLiteral("350211"));
    QVERIFY(m_bench.prompts.isEmpty());
    // Nothing of it is left in an open transaction.
    QVERIFY(!IsInTransaction(frmDB().mainConnection()));
    // A roll-back issued after the open cannot remove the row, because the open already committed
    // it.
    ExecSql(QStringLiteral("RollBack"));
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTRZ00")), 1);
}

void TestSessionLog::sessionRowValuesStoredIntact()
{
    signInAdmin();
    // Quotes, double quotes and non-Latin characters come back unchanged from the stored row.
    Session().WorkstationName = QStringLiteral("王's \"PC\" 工作站");
    QVERIFY(OpenSessionLog());
    QCOMPARE(sessionField(QStringLiteral("DLJSJ0")), QStringLiteral("王's \"PC\" 工作站"));
}

void TestSessionLog::remarkCutTo100BeforeTrimming()
{
    signInAdmin();
    // The program name of this session's connection log row: the cut at 100 characters
    // falls inside a run of blanks, which the trim then removes.
    const QString pid = [] {
        DataSet query(MainAlias);
        query.setSql(QStringLiteral("select pg_backend_pid()::text P"));
        query.open();
        return query.text(QStringLiteral("P"));
    }();
    const QString prefix = m_bench.scalarText(
        QStringLiteral("select trim(IP0000)||'#'||SID000||':'||SERIAL||'@' from XT_XTLJ00 "
                       "where SID000=%1 and BZ0000 like 'vm_Hospital@%'")
            .arg(pid));
    QVERIFY(!prefix.isEmpty());
    // The prefix plus keep characters makes 90, so the 20 blanks cover positions 90 to 110 and the
    // cut at 100 falls among them. For example, a 30-character prefix gives keep 60.
    const int keep = 100 - int(prefix.size()) - 10;
    // There must be room for more than ten program characters before the blanks.
    QVERIFY(keep > 10);
    const QString program = QString(keep, u'程') + QString(20, u' ') + QStringLiteral("TAIL");
    // sqlText turns the program name into an SQL literal for the update.
    EXEC(QStringLiteral(
             "update XT_XTLJ00 set PROGRAM=%1 where SID000=%2 and BZ0000 like 'vm_Hospital@%'")
             .arg(sqlText(program), pid));
    QVERIFY(OpenSessionLog());
    QCOMPARE(sessionField(QStringLiteral("BZ0000")), prefix + QString(keep, u'程'));
    // Without the cut the tail would have been kept.
    EXEC(QStringLiteral(
             "update XT_XTLJ00 set PROGRAM='short' where SID000=%1 and BZ0000 like 'vm_Hospital@%'")
             .arg(pid));
    // A second open writes a new row with a new serial, which sessionField then follows.
    QVERIFY(OpenSessionLog());
    QCOMPARE(sessionField(QStringLiteral("BZ0000")), prefix + QStringLiteral("short"));
}

void TestSessionLog::emptySessionIdStoresBlank()
{
    signInAdmin();
    DataSet &query = frmDB().qryGeneral();
    // The insert is built directly, with empty session id and remark, to see what the statement
    // alone stores.
    query.setStatement(
        SessionInsertStatement(query.dialect(), {777, 1001, QStringLiteral("ws"),
                                                 QStringLiteral("Q"), QString(), QString(), 101}));
    query.execute();
    // The commit is needed so the bench's other connection can see the row.
    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(m_bench.scalarText(
                 QStringLiteral("select '['||JCID00||']' from XT_XTRZ00 where LSH000=777")),
             QStringLiteral("[ ]"));
}

void TestSessionLog::sessionRowFailureEndsProgram()
{
    signInAdmin();
    // Serials are positive, so this check rejects every session row.
    EXEC(QStringLiteral("alter table XT_XTRZ00 add constraint rz_no_rows check (LSH000 < 0)"));
    QVERIFY(!OpenSessionLog());
    QVERIFY(ProgramEndRequested());
    // Exactly one detail prompt is shown, with this caption.
    QCOMPARE(m_bench.prompts.size(), 1);
    const RecordedPrompt &shown = m_bench.prompts.first();
    QCOMPARE(shown.kind, QStringLiteral("detail"));
    QCOMPARE(shown.caption, QStringLiteral("rarizirovu"));
    QVERIFY2(shown.text.startsWith(QStringLiteral("系统登陆失败！")), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(QStringLiteral("rz_no_rows")),
             qPrintable(shown.text)); // the error text
    // The failure text must not reveal the sign-in password.
    QVERIFY(!shown.text.contains(QStringLiteral("admin123")));
    // The failed insert is rolled back, so no row is left.
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTRZ00")), 0);
    // The connection is still usable after the roll-back.
    ExecSql(QStringLiteral("Commit"));
}

void TestSessionLog::closeStampsExitTime()
{
    signInAdmin();
    QVERIFY(OpenSessionLog());
    CloseSessionLog();
    // Static regexes are built once and shared across runs.
    static const QRegularExpression date(QStringLiteral("^\\d{8}$"));
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QCOMPARE(sessionField(QStringLiteral("TCRQ00")),
             m_bench.scalarText(QStringLiteral("select to_char(sysdate(),'YYYYMMDD')")));
    QVERIFY(date.match(sessionField(QStringLiteral("TCRQ00"))).hasMatch());
    QVERIFY(time.match(sessionField(QStringLiteral("TCSJ00"))).hasMatch());
}

void TestSessionLog::closeFailureIsSilent()
{
    signInAdmin();
    QVERIFY(OpenSessionLog());
    // Any exit stamp now breaks the check, so the close fails.
    EXEC(QStringLiteral("alter table XT_XTRZ00 add constraint rz_no_exit check (TCRQ00 is null)"));
    CloseSessionLog(); // rolled back, nothing shown
    QVERIFY(m_bench.prompts.isEmpty());
    QVERIFY(!ProgramEndRequested());
    // The failed close leaves the exit date null.
    QCOMPARE(sessionField(QStringLiteral("coalesce(TCRQ00,'-')")), QStringLiteral("-"));
    ExecSql(QStringLiteral("Commit")); // still usable
}

void TestSessionLog::releaseWorkstation_data()
{
    // CKTCXG is read from the [OTHER] section of the login ini.
    QTest::addColumn<QString>("cktcxg");
    QTest::addColumn<QString>("windowState"); // in BM_CKBM00 and the session afterwards
    QTest::addColumn<QString>("sessionState");
    QTest::addColumn<int>("logRows");
    // Y sets the window to state 2 and writes one log row; N or no setting leave the window at 0,
    // set the session's state to 3 and write no log row.
    QTest::newRow("CKTCXG Y") << "Y"
                              << "2"
                              << "2" << 1;
    QTest::newRow("CKTCXG N") << "N"
                              << "0"
                              << "3" << 0;
    QTest::newRow("CKTCXG absent") << ""
                                   << "0"
                                   << "3" << 0;
}

void TestSessionLog::releaseWorkstation()
{
    QFETCH(QString, cktcxg);
    QFETCH(QString, windowState);
    QFETCH(QString, sessionState);
    QFETCH(int, logRows);
    // For the absent case no ini line is written at all.
    if (!cktcxg.isEmpty())
        QVERIFY(m_bench.writeLoginIni(QStringLiteral("[OTHER]\nCKTCXG=%1\n").arg(cktcxg)));
    // The machine starts in state 1 and window 11 in state 0, so any change comes from the
    // release.
    EXEC(QStringLiteral("insert into XT_SQIPDZ (JQBH00, IP0000, JQMC00, ZT0000) values (7, 'x', "
                        "'测试机', '1')"),
         QStringLiteral("insert into BM_CKBM00 (CKBH00, CKMC00, BMBH00, FLAG00, ZT0000) values "
                        "(11, '一号窗口', 101, '1', '0')"));
    // Sign-in comes after the inserts, so it sees the machine and window rows.
    signInAdmin();
    QVERIFY(OpenSessionLog());
    SessionContext &s = Session();
    // These are the session values the release reads for the machine, the window and the log text.
    s.WorkstationIp = QStringLiteral("10.1.2.3");
    s.MachineNo = QStringLiteral("7");
    s.WindowNo = QStringLiteral("11");
    s.WindowName = QStringLiteral("一号窗口");
    s.WindowState = QStringLiteral("0");
    ReleaseWorkstation();
    // Releasing also stamps the exit time of the session row.
    QVERIFY(!sessionField(QStringLiteral("coalesce(TCRQ00,'')")).isEmpty());
    QCOMPARE(m_bench.scalarText(QStringLiteral("select ZT0000 from XT_SQIPDZ where JQBH00=7")),
             QStringLiteral("0"));
    QCOMPARE(m_bench.scalarText(QStringLiteral("select ZT0000 from BM_CKBM00 where CKBH00=11")),
             windowState);
    QCOMPARE(s.WindowState, sessionState);
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTCZRZ")), logRows);
    if (logRows)
        QCOMPARE(m_bench.scalarText(QStringLiteral("select CZNR00 from XT_XTCZRZ")),
                 QStringLiteral(
                     "XTDM:Q 操作员:系统管理员 操作员机器ip:10.1.2.3 操作内容：窗口11状态0->2"));
    QVERIFY(m_bench.prompts.isEmpty());
}

void TestSessionLog::releaseOfUnregisteredWorkstation()
{
    // An unregistered workstation still sends the release, for machine number 0.
    EXEC(QStringLiteral("insert into XT_SQIPDZ (JQBH00, IP0000, JQMC00, ZT0000) values (0, 'none', "
                        "'未登记', '1')"));
    signInAdmin();
    QVERIFY(OpenSessionLog());
    Session().MachineNo = QStringLiteral("0");
    Session().WindowState = QStringLiteral("3");
    ReleaseWorkstation();
    QCOMPARE(m_bench.scalarText(QStringLiteral("select ZT0000 from XT_SQIPDZ where JQBH00=0")),
             QStringLiteral("0"));
    // The session's window state stays at 3 here.
    QCOMPARE(Session().WindowState, QStringLiteral("3"));
}

void TestSessionLog::operationLogRow()
{
    signInAdmin();
    Session().OperatorName = QStringLiteral("O'Brien 张");
    Session().WorkstationIp = QStringLiteral("10.1.2.3");
    // The arguments are window number, old state and new state, giving 窗口12状态3->0 in the text.
    LogWindowStateChange(QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("0"));
    QCOMPARE(m_bench.count(QStringLiteral("select count(*) from XT_XTCZRZ")), 1);
    QCOMPARE(
        m_bench.scalarText(QStringLiteral("select CZNR00 from XT_XTCZRZ")),
        QStringLiteral("XTDM:Q 操作员:O'Brien 张 操作员机器ip:10.1.2.3 操作内容：窗口12状态3->0"));
    // The table name, operation type, operator and data id are stored in their own columns.
    QCOMPARE(m_bench.scalarText(QStringLiteral(
                 "select CZTABLE||'/'||CZLX00||'/'||CZRYBM||'/'||DATAID from XT_XTCZRZ")),
             QStringLiteral("BM_CKBM00/1/1001/12"));
    // The id column is filled from the sequence.
    QVERIFY(!m_bench.scalarText(QStringLiteral("select CZID00 from XT_XTCZRZ")).isEmpty());
}

void TestSessionLog::operationLogErrorsIgnored()
{
    signInAdmin();
    // Renaming the table makes the log insert fail.
    EXEC(QStringLiteral("alter table XT_XTCZRZ rename to XT_XTCZRZ_GONE"));
    LogWindowStateChange(QStringLiteral("12"), QStringLiteral("3"),
                         QStringLiteral("0")); // no exception
    QVERIFY(m_bench.prompts.isEmpty());
    QVERIFY(!ProgramEndRequested());
    // The main connection goes on.
    QVERIFY(OpenSessionLog());
}

int main(int argc, char **argv)
{
    // A non-GUI application object exists before either test object runs.
    QCoreApplication app(argc, argv);
    TestSessionLogStatements statements;
    TestSessionLog log;
    // Both test classes run in one process, and the result of RunTestClasses becomes the exit
    // code.
    return RunTestClasses(argc, argv, {&statements, &log});
}
#include "tst_sessionlog.moc"
