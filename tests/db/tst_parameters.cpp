// System and user parameters: the statements' Oracle text, loading for one program on
// PostgreSQL, look-ups with defaults, the notice poll settings and the suite-wide loaders.
#include "app/SessionContext.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbRoutines.h"
#include "db/Parameters.h"

#include <QTest>

// Lets statements be stored in a QTest data column.
Q_DECLARE_METATYPE(Statement)

class TestParameters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void oracleText_data();
    void oracleText();
    void loaderStatementsOracleText();
    void loadsRowsOfThisProgram_data();
    void loadsRowsOfThisProgram();
    void getCS_data();
    void getCS();
    void processObjectAnswersDefaultsBeforeSignIn();
    void noticePollSettings_data();
    void noticePollSettings();
    void noticePollSettingsOnDatabaseError();
    void loadersRunOnPostgres();

private:
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
};

void TestParameters::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // The table is emptied first so only these rows exist. For program Q ten rows load: the padded
    // YB row, the two '999' notice rows, ALL_SYSTEMS, SEVERAL, LAST_IN_LIST, EMPTY_VALUE, TWICE,
    // twice and QUOTED; INSIDE_LONGER ('QZ,MQ') and OTHER_PROGRAM ('Z') do not.
    QVERIFY2(m_database.exec({QStringLiteral("delete from XT_XTCS00"),
                              QStringLiteral("insert into XT_XTCS00 (NAME00, VALUE0, SYXT00) values "
                                             "(' YB_FYSHJMSFQYQXKZ ', ' Y ', 'Q'), "
                                             "('ALL_SYSTEMS', '1', '999'), "
                                             "('SEVERAL', 'yes', 'Z,Q,M'), "
                                             "('LAST_IN_LIST', 'last', 'Z,Q'), "
                                             "('INSIDE_LONGER', 'no', 'QZ,MQ'), "
                                             "('OTHER_PROGRAM', 'no', 'Z'), "
                                             "('EMPTY_VALUE', '', 'Q'), "
                                             "('TWICE', 'first', 'Q'), "
                                             "('twice', 'second', '999'), "
                                             "('QUOTED', 'it''s; 中文', 'Q'), "
                                             "('HT_SFQYXTXXTSGN', 'Y', '999'), "
                                             "('HT_XTXXTSSJJG', '2500', '999')")},
                             &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // Session values for program, operator and department; the loader statement tests below pass
    // 1002 and 101 directly, matching these.
    Session().SystemCode = QStringLiteral("Q");
    Session().OperatorId = 1002;
    Session().DeptId = 101;
}

void TestParameters::cleanupTestCase()
{
    // Clears the process-wide parameters before the module that loaded them is destroyed.
    SetParameters(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestParameters::oracleText_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<QString>("oracle");
    // Both the column and the code are wrapped in commas, so 'Q' matches only a whole list entry:
    // ',Z,Q,M,' contains ',Q,' but ',QZ,MQ,' does not.
    QTest::newRow("system parameters")
        << SystemParametersStatement(OracleSql(), QStringLiteral("Q"))
        << "SELECT a.* FROM XT_XTCS00 a where a.SYXT00='999' or instr(','||a.SYXT00||',' , ','||'Q'||',')>0 ";
    // A quote in the code is doubled to '', keeping it inside the literal.
    QTest::newRow("program code with a quote is kept a literal")
        << SystemParametersStatement(OracleSql(), QStringLiteral("Q'"))
        << "SELECT a.* FROM XT_XTCS00 a where a.SYXT00='999' or instr(','||a.SYXT00||',' , ','||'Q'''||',')>0 ";
    QTest::newRow("notice switch") << NoticeSwitchStatement()
                                   << "SELECT * FROM XT_XTCS00 WHERE NAME00 IN('HT_SFQYXTXXTSGN')";
    QTest::newRow("notice interval") << NoticeIntervalStatement()
                                     << "SELECT * FROM XT_XTCS00 WHERE NAME00 IN('HT_XTXXTSSJJG')";
}

void TestParameters::oracleText()
{
    QFETCH(Statement, statement);
    QFETCH(QString, oracle);
    QCOMPARE(statement.text(), oracle);
    // All four statements carry their values as literals, so none of them has binds.
    QVERIFY(statement.binds().isEmpty());
}

void TestParameters::loaderStatementsOracleText()
{
    const QList<Statement> system = SystemParameterLoaderStatements(OracleSql());
    // One check statement and one statement listing names.
    QCOMPARE(system.size(), 2);
    QCOMPARE(system[0].text(), QStringLiteral("select 1 from xt_xtcs00 where NAME00 = 'MZYS_CKPCPD'\n and value0 = '1'"));
    QVERIFY(system[1].text().startsWith(
        QStringLiteral("select NAME00,VALUE0 from XT_XTCS00 where NAME00 in ('YS_BRXXB0_QYJZHZ','YS_CFXXB0_DCFXE',")));
    QVERIFY(system[1].text().endsWith(QStringLiteral(",'YS_SFDZDCSYZD','YS_JCXMZDTDMXXM')")));
    QCOMPARE(system[1].text().count(QStringLiteral("','")), 42); // 43 names

    // Operator 1002 and department 101 go into the :ygbh and :bmbh binds as 64-bit integers, as
    // the checks on user[2] show.
    const QList<Statement> user = UserParameterLoaderStatements(OracleSql(), 1002, 101);
    QCOMPARE(user.size(), 4);
    QCOMPARE(user[0].text(),
             QStringLiteral("select NAME00,VALUE0 from XT_YHCS00 where NAME00 in ('IPTDRT','HZSRF0','FZSRF0','RTNRUM',"
                            "'YS_YPMRSZ','YS_XSYPSC','YS_ZYGSBL','YS_READONLYCOLOR','YS_XCYCYZD','YS_ZYCYZD',"
                            "'YS_JYCYZD','YS_JCCYZD','YS_ZDCYZD')\n and YGBH00 = :ygbh"));
    QCOMPARE(user[1].text(), QStringLiteral("select LBBH00,GHDJ00,LBMC00 from bm_ghlbb0 where lbbh00=(select MRGHLB "
                                            "from bm_ygbm00 where YGBH00=:ygbh)"));
    QCOMPARE(user[2].text(),
             QStringLiteral("select GHLBBH,GHLBMC from SF_YSGHHB where GHKSBH=:bmbh\n"
                            " and GHYSBH=:ygbh and GHMZSJ=to_char(SYSDATE,'yyyymmdd')\n"
                            " and GHQSSJ<=to_char(SYSDATE,'hh24:mi:ss')\n"
                            " and GHJSSJ>=to_char(SYSDATE,'hh24:mi:ss')"));
    QCOMPARE(user[2].boundValue(QStringLiteral("bmbh")), QVariant(qint64(101)));
    QCOMPARE(user[2].boundValue(QStringLiteral("ygbh")), QVariant(qint64(1002)));
    QCOMPARE(user[3].text(), QStringLiteral("select lbbh00 from BM_KSGHDY where bmbh00=:bmbh"));
}

void TestParameters::loadsRowsOfThisProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("listed alone") << "YB_FYSHJMSFQYQXKZ" << true;
    QTest::newRow("all programs") << "ALL_SYSTEMS" << true;
    QTest::newRow("among several") << "SEVERAL" << true;
    QTest::newRow("last of a list") << "LAST_IN_LIST" << true;
    QTest::newRow("letter inside longer codes") << "INSIDE_LONGER" << false;
    QTest::newRow("other program") << "OTHER_PROGRAM" << false;
}

void TestParameters::loadsRowsOfThisProgram()
{
    QFETCH(QString, name);
    QFETCH(bool, loaded);
    // Constructing for program Q loads at once; the pair count of 10 is the same in every row and
    // confirms which rows the program filter took.
    const Tparameter parameters(QStringLiteral("Q"));
    bool found = false;
    for (const TCS &p : parameters.pairs())
        found = found || p.name == name;
    QCOMPARE(found, loaded);
    QCOMPARE(parameters.pairs().size(), 10);
}

void TestParameters::getCS_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");
    // Cases: the stored name and value are trimmed, names match regardless of case, the requested
    // name is trimmed too, a missing or empty value gives the default, and of TWICE and twice the
    // first one loaded wins.
    QTest::newRow("name and value trimmed") << "YB_FYSHJMSFQYQXKZ" << "N" << "Y";
    QTest::newRow("lower case name") << "yb_fyshjmsfqyqxkz" << "N" << "Y";
    QTest::newRow("asked name trimmed") << "  ALL_SYSTEMS " << "0" << "1";
    QTest::newRow("missing") << "NOT_THERE" << "dflt" << "dflt";
    QTest::newRow("empty value gives default") << "EMPTY_VALUE" << "dflt" << "dflt";
    QTest::newRow("first match wins") << "TWICE" << "" << "first";
    QTest::newRow("quotes and unicode") << "QUOTED" << "" << "it's; 中文";
    QTest::newRow("other program not loaded") << "OTHER_PROGRAM" << "d" << "d";
}

void TestParameters::getCS()
{
    QFETCH(QString, name);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);
    // CreateParameters loads for Q and installs the object that the free GetCS reads, so both
    // look-ups must agree.
    Tparameter &parameters = CreateParameters(QStringLiteral("Q"));
    QCOMPARE(parameters.GetCS(name, defaultValue), expected);
    QCOMPARE(GetCS(name, defaultValue), expected);
}

void TestParameters::processObjectAnswersDefaultsBeforeSignIn()
{
    // With no parameters object, the free GetCS answers with the default; after CreateParameters
    // it answers with the loaded value.
    SetParameters(nullptr);
    QCOMPARE(GetCS(QStringLiteral("YB_FYSHJMSFQYQXKZ"), QStringLiteral("N")), QStringLiteral("N"));
    CreateParameters(QStringLiteral("Q"));
    QCOMPARE(GetCS(QStringLiteral("YB_FYSHJMSFQYQXKZ"), QStringLiteral("N")), QStringLiteral("Y"));
}

void TestParameters::noticePollSettings_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<int>("interval");
    // The seeded values give Y and 2500. A missing interval falls back to 10000 ms and a missing
    // switch to N; a non-numeric interval resets both, so the row whose switch is still Y reads N.
    QTest::newRow("both present") << QStringList{} << "Y" << 2500;
    QTest::newRow("interval absent: 10 seconds")
        << QStringList{QStringLiteral("delete from XT_XTCS00 where NAME00='HT_XTXXTSSJJG'")} << "Y" << 10000;
    QTest::newRow("switch absent: off")
        << QStringList{QStringLiteral("delete from XT_XTCS00 where NAME00='HT_SFQYXTXXTSGN'")} << "N" << 2500;
    QTest::newRow("switch trimmed")
        << QStringList{QStringLiteral("update XT_XTCS00 set VALUE0=' Y ' where NAME00='HT_SFQYXTXXTSGN'")} << "Y" << 2500;
    QTest::newRow("interval not a number: defaults")
        << QStringList{QStringLiteral("update XT_XTCS00 set VALUE0='abc' where NAME00='HT_XTXXTSSJJG'")} << "N" << 10000;
}

void TestParameters::noticePollSettings()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, enabled);
    QFETCH(int, interval);
    DataSet query(MainAlias);
    // Setup runs on the main connection inside its open transaction, so the read below sees it and
    // the RollBack afterwards restores the seeded rows for the next data row.
    for (const QString &sql : setup)
        ExecSqlOn(query, sql);
    // Read before the rollback, while the setup is still in effect.
    const NoticePollSettings settings = ReadNoticePollSettings(query);
    ExecSql(QStringLiteral("RollBack"));
    QCOMPARE(settings.enabled, enabled);
    QCOMPARE(settings.intervalMs, interval);
}

void TestParameters::noticePollSettingsOnDatabaseError()
{
    DataSet query(MainAlias);
    // With the table renamed the reads fail, and the settings fall back to N and 10000 instead of
    // throwing; the rollback brings the table back.
    ExecSqlOn(query, QStringLiteral("alter table XT_XTCS00 rename to XT_XTCS00_AWAY"));
    const NoticePollSettings settings = ReadNoticePollSettings(query);
    ExecSql(QStringLiteral("RollBack"));
    QCOMPARE(settings.enabled, QStringLiteral("N"));
    QCOMPARE(settings.intervalMs, 10000);
    // The failure left the main connection usable.
    QCOMPARE(ReadNoticePollSettings().enabled, QStringLiteral("Y"));
}

void TestParameters::loadersRunOnPostgres()
{
    QString error;
    // Not rolled back, so the rows stay for the loaders. Operator 1002 has one listed name (OTHER
    // isn't in the list, and the other IPTDRT row belongs to 1001), and department 101 has one
    // BM_KSGHDY row.
    QVERIFY2(m_database.exec({QStringLiteral("insert into XT_YHCS00 (YGBH00, NAME00, VALUE0) values "
                                             "(1002, 'IPTDRT', '1'), (1002, 'OTHER', '2'), (1001, 'IPTDRT', '3')"),
                              QStringLiteral("insert into BM_KSGHDY (BMBH00, LBBH00) values (101, 7), (102, 8)")},
                             &error),
             qPrintable(error));
    // The suite-wide loader has to complete against this database.
    LoadParameters();
    const QList<Statement> user = UserParameterLoaderStatements(PostgresSql(), 1002, 101);
    QList<int> counts;
    for (const Statement &s : user) {
        DataSet query(MainAlias);
        query.setStatement(s);
        query.open();
        counts << query.recordCount();
    }
    // bm_ygbm00 and SF_YSGHHB got no rows here, so the two middle statements find nothing.
    QCOMPARE(counts, (QList<int>{1, 0, 0, 1}));
    for (const Statement &s : SystemParameterLoaderStatements(PostgresSql())) {
        DataSet query(MainAlias);
        query.setStatement(s);
        query.open();
        // None of the names the system loader asks for was seeded, so both of its statements
        // return no rows.
        QCOMPARE(query.recordCount(), 0);
    }
}

QTEST_GUILESS_MAIN(TestParameters)
#include "tst_parameters.moc"
