// The site preflight rarizirovu-check: clean on the stand-in hospital database; on a copy
// with a dropped column and a char(4) column it reports exactly those; a workstation without
// the database driver hears so. The tool runs as an administrator runs it, with a Login.INI
// pointing at the test database through the driver under test.
#include "check/Preflight.h"
#include "common/TestDatabase.h"
#include "common/TrailInstall.h"
#include "db/DataModule.h"
#include "db/PasswordForms.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Lets Statement travel in a QTest data column and through QFETCH.
Q_DECLARE_METATYPE(Statement)

namespace {

// exitCode stays -1 when Login.INI cannot be written or the tool runs past its timeout.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// m_clean and m_faulty are separate databases made from the same template, the second with two
// planted faults; m_home is where runTool writes Login.INI.
class TestPreflight : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanOnTheStandIn();
    void optionalTrailCheckedWhereInstalled();
    void reportsExactlyThePlantedFaults();
    void toolExitsCleanOnTheStandIn();
    void toolReportsThePlantedFaults();
    void toolNamesAMissingDriver();
    void textComparisonsFindCharCandidates_data();
    void textComparisonsFindCharCandidates();
    void parseStatementsOfBothDatabases();
    void menuCodeWithTrailingBlankIsReported();

private:
    ToolRun runTool(const TestDatabase &database, const QString &databaseSection);
    PreflightReport runLibrary(const TestDatabase &database);

    TestDatabase m_clean;
    TestDatabase m_faulty;
    QTemporaryDir m_home;
};

void TestPreflight::initTestCase()
{
    // The schema password opens the library's connection and the boot password goes into
    // Login.INI, so both must be set.
    for (const char *name : {"RZ_TEST_SCHEMA_PASSWORD", "RZ_TEST_BOOT_PASSWORD"})
        QVERIFY2(!qEnvironmentVariable(name).isEmpty(),
                 "run the database tests through scripts/test");
    QString error;
    QVERIFY2(m_clean.create(&error), qPrintable(error));
    QVERIFY2(m_faulty.create(&error), qPrintable(error));
    QVERIFY2(m_clean.fromTemplate() && m_faulty.fromTemplate(), "the hospital template is needed");
    // The planted faults: a column the service window statements read is gone, and the
    // program code of XT_YYXT00, which the sign-in compares with a bound text, is a CHAR.
    QVERIFY2(
        m_faulty.exec(
            {QStringLiteral("ALTER TABLE vm_hospital.BM_CKBM00 DROP COLUMN CKMC00"),
             QStringLiteral("ALTER TABLE vm_hospital.XT_YYXT00 ALTER COLUMN XTDM00 TYPE char(4)")},
            &error),
        qPrintable(error));
}

void TestPreflight::cleanupTestCase()
{
    m_clean.drop();
    m_faulty.drop();
}

// Connects as vm_Hospital with the schema password and checks the catalogue with default settings.
PreflightReport TestPreflight::runLibrary(const TestDatabase &database)
{
    TfrmDB module;
    module.openMain(database.as(QStringLiteral("vm_Hospital"),
                                qEnvironmentVariable("RZ_TEST_SCHEMA_PASSWORD")));
    return RunPreflight(module.mainConnection(), CatalogueSettings{});
}

void TestPreflight::cleanOnTheStandIn()
{
    const PreflightReport report = runLibrary(m_clean);
    QVERIFY2(report.clean(), qPrintable(report.text()));
    // More than 100 statements must be parsed, so an empty catalogue cannot pass as clean.
    QVERIFY(report.parsed > 100);
    // A note, not a finding: the view's column is a VARCHAR and no row holds a value with a
    // trailing blank.
    QVERIFY2(report.notes.contains(QStringLiteral(
                 "VW_XT_YHMKQX.XTDM00: character varying(10), 0 rows hold '0 ' or '+ '")),
             qPrintable(report.notes.join(u'\n')));
}

// The audit trail is a site's choice: without its table its statements are not checked (and
// not reported as missing objects); with it they are parsed like every other.
void TestPreflight::optionalTrailCheckedWhereInstalled()
{
    const QString note =
        QStringLiteral("audit trail (YB_SHGJ01) not installed: its statements not checked");
    // Picks the notChecked entries whose text starts with "Trail".
    const auto trailEntries = [](const PreflightReport &report) {
        return report.notChecked.filter(QRegularExpression(QStringLiteral("^Trail")));
    };
    const PreflightReport without = runLibrary(m_clean);
    QVERIFY2(without.notes.contains(note), qPrintable(without.notes.join(u'\n')));
    QVERIFY(!trailEntries(without).isEmpty());

    TestDatabase withTrail;
    QString error;
    QVERIFY2(withTrail.create(&error), qPrintable(error));
    QVERIFY(withTrail.fromTemplate());
    QVERIFY2(InstallTrail(withTrail, &error), qPrintable(error));
    const PreflightReport with = runLibrary(withTrail);
    // The database is dropped before the checks, since a failing check returns at once and would
    // leave it behind.
    withTrail.drop();
    QVERIFY2(with.clean(), qPrintable(with.text()));
    QVERIFY(!with.notes.contains(note));
    QVERIFY(trailEntries(with).isEmpty());
    // Installing the trail moves each of its statements from notChecked into the parsed count.
    QCOMPARE(with.parsed, without.parsed + int(trailEntries(without).size()));
}

void TestPreflight::reportsExactlyThePlantedFaults()
{
    const PreflightReport report = runLibrary(m_faulty);
    QSet<QString> expectedMissing;
    // The expected set comes from the catalogue itself: every PostgreSQL entry whose text names
    // the dropped CKMC00.
    const StatementCatalogue catalogue = BuildStatementCatalogue(PostgresSql());
    for (const CatalogueEntry &e : catalogue.entries()) {
        if (e.statement.text().contains(QStringLiteral("CKMC00"), Qt::CaseInsensitive))
            expectedMissing.insert(e.name);
    }
    QVERIFY(!expectedMissing.isEmpty());

    QSet<QString> missing;
    // Each missing-object finding must name the dropped column, and its subject is the name of the
    // catalogue entry.
    for (const PreflightFinding &f : report.findingsOf(PreflightFinding::MissingObject)) {
        QVERIFY2(f.message.contains(QStringLiteral("ckmc00"), Qt::CaseInsensitive),
                 qPrintable(f.message));
        missing.insert(f.subject);
    }
    QCOMPARE(missing, expectedMissing);
    QVERIFY2(report.findingsOf(PreflightFinding::Refused).isEmpty(), qPrintable(report.text()));
    const QList<PreflightFinding> chars = report.findingsOf(PreflightFinding::CharComparison);
    // Only the CHAR column planted on XT_YYXT00 counts, and the message names LoginModeStatement
    // as the statement comparing it.
    QCOMPARE(chars.size(), 1);
    QCOMPARE(chars.first().subject, QStringLiteral("XT_YYXT00.XTDM00"));
    QVERIFY2(chars.first().message.contains(QStringLiteral("LoginModeStatement")),
             qPrintable(chars.first().message));
    // The missing-object and CHAR findings must add up to all findings, so no other kind appears.
    QCOMPARE(report.findings.size(), missing.size() + chars.size());
}

// Writes Login.INI into m_home and runs the tool with RARIZIROVU_HOME pointing there, as an
// administrator's run would find it.
ToolRun TestPreflight::runTool(const TestDatabase &database, const QString &databaseSection)
{
    QFile ini(m_home.filePath(QStringLiteral("Login.INI")));
    // Truncate replaces the file left by an earlier run.
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The given database section goes between MAIN and SECURITY, and the boot password is stored
    // in the salted form from PasswordForms.
    ini.write(
        QStringLiteral("[MAIN]\nSERVERNAME=%1\nUSERNAME=vm_Hospital\n%2[SECURITY]\nBOOTPASS=%3\n")
            .arg(database.name(), databaseSection,
                 EncryptWithSalt(QStringLiteral("rztest"),
                                 qEnvironmentVariable("RZ_TEST_BOOT_PASSWORD")))
            .toUtf8());
    ini.close();
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RARIZIROVU_HOME"), m_home.path());
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(RZ_CHECK_TOOL), {});
    // Five minutes; a timeout returns a ToolRun whose exit code is -1.
    if (!tool.waitForFinished(300000))
        return {};
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

void TestPreflight::toolExitsCleanOnTheStandIn()
{
    const ToolRun run = runTool(m_clean, m_clean.loginIniDatabaseSection());
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(QStringLiteral("Clean: every statement fits this database.")),
             qPrintable(run.out));
}

void TestPreflight::toolReportsThePlantedFaults()
{
    const ToolRun run = runTool(m_faulty, m_faulty.loginIniDatabaseSection());
    // Exit code 1 marks findings, while in these tests 0 marks a clean run and 2 a run whose
    // driver is missing.
    QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(QStringLiteral("MISSING  ServiceWindowStatement/previous window:")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("CHAR  XT_YYXT00.XTDM00: character(4)")),
             qPrintable(run.out));
}

void TestPreflight::toolNamesAMissingDriver()
{
    // A section naming the driver QNOSUCH, which is not installed; the tool must exit with 2 and
    // list the installed drivers, QPSQL among them.
    const ToolRun run = runTool(m_clean, QStringLiteral("[DATABASE]\nDRIVER=QNOSUCH\n"));
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("本机没有安装数据库驱动QNOSUCH")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("可用的数据库驱动：")) &&
                 run.err.contains(QStringLiteral("QPSQL")),
             qPrintable(run.err));
}

void TestPreflight::textComparisonsFindCharCandidates_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<QStringList>("columns");
    // The compared column is unqualified, so its table comes from the single FROM entry.
    QTest::newRow("bound text, unqualified")
        << Statement(QStringLiteral(" select DLFS00 from XT_YYXT00 where XTDM00=:xtdm"))
               .bind(QStringLiteral("xtdm"), QStringLiteral("Q"))
        << QStringList{QStringLiteral("XT_YYXT00.XTDM00")};
    // The alias a resolves to BM_YGBM00 even inside UPPER().
    QTest::newRow("through upper(), by alias")
        << Statement(
               QStringLiteral(
                   "select b.ICKMM0 from BM_YGBM00 a,IC_YHXX00 b where UPPER(a.XKH000)=:login"))
               .bind(QStringLiteral("login"), QStringLiteral("SHY01"))
        << QStringList{QStringLiteral("BM_YGBM00.XKH000")};
    // Only bound texts count: a bound number and a literal text give nothing.
    QTest::newRow("bound number, literal text: none")
        << Statement(QStringLiteral("select 1 from BM_YGBM00 where YGBH00=:ygbh and CZBZ00='1'"))
               .bind(QStringLiteral("ygbh"), 7)
        << QStringList{};
    // Two bound texts compared with one column give that column once.
    QTest::newRow("IN list of texts")
        << Statement(QStringLiteral("select 1 from BM_BMBM00 a where a.BMXZ00 in (:BMXZ0,:BMXZ1)"))
               .bind(QStringLiteral("BMXZ0"), QStringLiteral("0"))
               .bind(QStringLiteral("BMXZ1"), QStringLiteral("9"))
        << QStringList{QStringLiteral("BM_BMBM00.BMXZ00")};
}

void TestPreflight::textComparisonsFindCharCandidates()
{
    QFETCH(Statement, statement);
    QFETCH(QStringList, columns);
    QStringList found;
    for (const TextComparison &c : TextComparisonsOf(statement))
        found << c.table + u'.' + c.column;
    QCOMPARE(found, columns);
}

// ParseStatement gives, for each database, a text that only parses the statement, under the given
// name.
void TestPreflight::parseStatementsOfBothDatabases()
{
    const Statement oracle = ParseStatement(
        OracleSql(), QStringLiteral("select 1 from dual where X=:a"), QStringLiteral("rz_check_1"));
    // For Oracle the statement is passed as the bound rz_text to a dbms_sql parse inside a block,
    // not spliced into the block.
    QCOMPARE(oracle.text(), QStringLiteral("declare c integer := dbms_sql.open_cursor; begin "
                                           "dbms_sql.parse(c, :rz_text, dbms_sql.native); "
                                           "dbms_sql.close_cursor(c); exception when others then "
                                           "dbms_sql.close_cursor(c); raise; end;"));
    QCOMPARE(oracle.boundValue(QStringLiteral("rz_text")).toString(),
             QStringLiteral("select 1 from dual where X=:a"));
    // PostgreSQL placeholders are numbered by first appearance: :a is $1 both times and :B is $2,
    // while ':a' inside quotes and the ::text cast stay as they are.
    QCOMPARE(ParseStatement(PostgresSql(),
                            QStringLiteral("select ':a' from t where x=:a::text or y=:B or z=:a"),
                            QStringLiteral("rz_check_2"))
                 .text(),
             QStringLiteral(
                 "PREPARE rz_check_2 AS select ':a' from t where x=$1::text or y=$2 or z=$1"));
    // Each prepared name is released with DEALLOCATE.
    QCOMPARE(ReleaseParsedText(PostgresSql(), QStringLiteral("rz_check_2")),
             QStringLiteral("DEALLOCATE rz_check_2"));
}

// A module row of the suite's public modules stored as '+ ' in a VARCHAR column: the menu
// statements compare '+' and would miss it.
void TestPreflight::menuCodeWithTrailingBlankIsReported()
{
    QString error;
    QVERIFY2(m_clean.exec(QStringLiteral("insert into vm_hospital.XT_XTMK00(XTDM00,MKDM00,MKNBMC,"
                                         "MKWBMC,BZ0000) values ('+ ','+$99','rz_blank','带空格的"
                                         "公共模块','1')"),
                          &error),
             qPrintable(error));
    const PreflightReport report = runLibrary(m_clean);
    // The row is deleted before the checks, so a failing check cannot leave it for the other
    // tests.
    QVERIFY(
        m_clean.exec(QStringLiteral("delete from vm_hospital.XT_XTMK00 where MKNBMC='rz_blank'")));
    const QList<PreflightFinding> menu = report.findingsOf(PreflightFinding::MenuCode);
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.first().subject, QStringLiteral("XT_XTMK00.XTDM00"));
    // The menu finding must be the only finding on the otherwise clean database.
    QCOMPARE(report.findings.size(), 1);
}

QTEST_GUILESS_MAIN(TestPreflight)
#include "tst_preflight.moc"
