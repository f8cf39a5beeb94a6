// The statistics procedures of the stand-in database, called the way the report windows
// call them, over a small fixture whose figures are worked out by hand below and again by
// an independent query over the audit views.
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/Decimal.h"
#include "db/Procedures.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Visits (G), stays (Z) and their costs. Figures by hand, March 2024:
//   G1 401/甲 centre 0101: 诊查 10 + 心电图 25 (检查) + 输液器 5.50 (耗材) + drugs 20 + 40
//      (丹红, outside the catalogue) = 100.50; its drug cost line (60) is not counted twice
//   G2 401/乙 centre 02:   诊查 10 + 血常规 20 + drugs 30 = 60
//   G3 402/甲 centre 1001 (provincial off-site): 心电图 25 x 2 + 丹红 50 = 100
//   G4 401 self-pay: 诊查 10;  G5 402 centre 0101 in April: 10;  G6 402 centre 0101, no
//      doctor, no costs
//   Z1 201 centre 0101: 心电图 100, 输液器 20 (paid entirely), drugs 50 + 丹红 30 = 200
//   Z2 202 centre 02: 诊查 50;  Z3 201 centre 1001: 心电图 40
//   Z4 新农合 fee category, no centre, discharged from 202: 心电图 60 (202/乙), 输液器 10
//      (201/甲, paid entirely), prescription of 202/乙: 20 + 丹红 30 = 120
//   Z5 centre 0401 (rural scheme kind) from 201: 血常规 15, ordered without department and
//      doctor on the line (the stay's department, the bill's doctor 甲)
//   Z6 still in hospital; Z7 discharged in April
const QStringList &Fixture()
{
    // The vector is built on the first call and kept for the whole run. Parents are listed before
    // the rows that refer to them. Worked check of Z1: 100 + 20 + 50 + 30 = 200. Its drug cost
    // line of 80 has the same total as its two prescription lines, 50 + 30.
    static const QStringList statements{
        QStringLiteral(
            "insert into BM_BRFBB0 (FBBH00,FBMC00) values (1,'自费'),(3,'医保'),(4,'新农合')"),
        QStringLiteral("insert into IC_YBBRLB (YBLB00,YBMC00,FBBH00,YBZXLB,PXH000,SFXNH0) values "
                       "('01','市医保中心',3,'01',1,'0'),('0101','市职工医保',3,'01',2,'0'),"
                       "('02','省医保中心',3,'02',3,'0'),('1','省医保异地',3,'1',4,'3'),"
                       "('1001','省内异地职工',3,'1',5,'3'),('04','新农合中心',4,'04',6,'1'),"
                       "('0401','新农合住院',4,'04',7,'1')"),
        QStringLiteral("insert into BM_YGBM00 (YGBH00,ZWXM00,BMBH00,YSBZ00) values "
                       "(2011,'甲医生',201,'1'),(2012,'乙医生',202,'1')"),
        QStringLiteral("insert into BM_FPXM00 (FPXMID,XMMC00) values "
                       "(1,'西药费'),(6,'诊查费'),(8,'检查费'),(9,'化验费'),(13,'其他费')"),
        QStringLiteral("insert into BM_YYSFXM (SFXMID,XMMC00,JSXM00,ZYFPID,MZFPID,YPBZ00) values "
                       "(1081,'诊查费','0',6,6,'0'),(1011,'心电图','0',8,8,'0'),"
                       "(1021,'血常规','0',9,9,'0'),(1051,'输液器','2',13,13,'0'),"
                       "(9999999991,'西药费','0',1,1,'1')"),
        QStringLiteral("insert into YF_YPZD00 (YPNM00,YPMC00,YPLB00,ZFBL00) values "
                       "(8001,'阿莫西林','1',0),(8002,'丹红注射液','2',1)"),
        QStringLiteral("insert into SF_BRXXB0 "
                       "(GHID00,GHH000,BRID00,XM0000,BRFB00,YBLB00,GHKS00,JZYS00,GHRQ00) values "
                       "(1,'G1',1,'张三',3,'0101',401,2011,'20240305'),(2,'G2',2,'李四',3,'02',401,"
                       "2012,'20240310'),"
                       "(3,'G3',3,'王五',3,'1001',402,2011,'20240320'),(4,'G4',1,'张三',1,null,401,"
                       "2011,'20240306'),"
                       "(5,'G5',2,'李四',3,'0101',402,2012,'20240401'),(6,'G6',4,'赵六',3,'0101',"
                       "402,null,'20240315')"),
        QStringLiteral("insert into SF_BRFY00 (DJH000,GHID00,BRID00,CZRQ00) values "
                       "(10,1,1,'20240305'),(20,2,2,'20240310'),(30,3,3,'20240320'),"
                       "(40,4,1,'20240306'),(50,5,2,'20240401')"),
        QStringLiteral(
            "insert into SF_FYMX00 "
            "(MXID00,DJH000,GHID00,BRID00,XMBH00,XMMC00,HJJE00,ZFBL00,YPBZ00,KDKS00,CZRQ00) values "
            "(11,10,1,1,1081,'诊查费',10.00,0,'0',401,'20240305'),(12,10,1,1,1011,'心电图',25.00,0,"
            "'0',401,'20240305'),"
            "(13,10,1,1,1051,'输液器',5.50,0,'0',401,'20240305'),(19,10,1,1,9999999991,'西药费',60."
            "00,0,'1',401,'20240305'),"
            "(21,20,2,2,1081,'诊查费',10.00,0,'0',401,'20240310'),(22,20,2,2,1021,'血常规',20.00,0,"
            "'0',401,'20240310'),"
            "(31,30,3,3,1011,'心电图',25.00,0,'0',402,'20240320'),(32,30,3,3,1011,'心电图',25.00,0,"
            "'0',402,'20240320'),"
            "(41,40,4,1,1081,'诊查费',10.00,1,'0',401,'20240306'),(51,50,5,2,1081,'诊查费',10.00,0,"
            "'0',402,'20240401')"),
        QStringLiteral("insert into YF_MZCF00 (CFLSH0,DJH000,GHID00,BRID00,CFRQ00) values "
                       "(10,10,1,1,'20240305'),(20,20,2,2,'20240310'),(30,30,3,3,'20240320')"),
        QStringLiteral("insert into YF_MZCFMX (CFID00,CFLSH0,YPNM00,YPMC00,HJJE00,ZFBL00) values "
                       "(101,10,8001,'阿莫西林',20.00,0),(102,10,8002,'丹红注射液',40.00,1),"
                       "(201,20,8001,'阿莫西林',30.00,0),(301,30,8002,'丹红注射液',50.00,1)"),
        QStringLiteral(
            "insert into ZY_BRXXB0 "
            "(ZYID00,ZYH000,BRID00,XM0000,BRFB00,YBLB00,DQKS00,ZZYS00,RYRQ00,CYRQ00) values "
            "(1,'Z1',1,'张三',3,'0101',201,2011,'20240301','20240310'),(2,'Z2',2,'李四',3,'02',202,"
            "2012,'20240315','20240320'),"
            "(3,'Z3',3,'王五',3,'1001',201,2011,'20240320','20240325'),(4,'Z4',4,'赵六',4,null,202,"
            "2012,'20240310','20240315'),"
            "(5,'Z5',5,'钱七',3,'0401',201,2011,'20240312','20240316'),(6,'Z6',1,'张三',3,'0101',"
            "201,2011,'20240328',null),"
            "(7,'Z7',2,'李四',3,'0101',202,2012,'20240402','20240410')"),
        QStringLiteral("insert into ZY_BRFY00 (DJH000,ZYID00,BRID00,KDYS00) values "
                       "(11,1,1,2011),(21,2,2,2012),(31,3,3,2011),(41,4,4,2012),(51,5,5,2011),"
                       "(61,6,1,2011),(71,7,2,2012)"),
        QStringLiteral(
            "insert into ZY_FYMX00 "
            "(MXID00,DJH000,ZYID00,XMBH00,XMMC00,HJJE00,ZFBL00,YPBZ00,KDKS00,KDYS00,CZRQ00) values "
            "(1001,11,1,1011,'心电图',100.00,0,'0',201,2011,'20240302'),(1002,11,1,1051,'输液器',"
            "20.00,1,'0',201,2012,'20240302'),"
            "(1003,11,1,9999999991,'西药费',80.00,0.375,'1',201,2011,'20240302'),"
            "(2001,21,2,1081,'诊查费',50.00,0,'0',202,2012,'20240316'),(3001,31,3,1011,'心电图',40."
            "00,0,'0',201,2011,'20240321'),"
            "(4001,41,4,1011,'心电图',60.00,0,'0',202,2012,'20240311'),(4002,41,4,1051,'输液器',10."
            "00,1,'0',201,2011,'20240311'),"
            "(5001,51,5,1021,'血常规',15.00,0,'0',null,null,'20240313'),(6001,61,6,1011,'心电图',"
            "30.00,0,'0',201,2011,'20240329'),"
            "(7001,71,7,1011,'心电图',35.00,0,'0',202,2012,'20240403')"),
        QStringLiteral(
            "insert into YF_ZYCF00 (CFLSH0,ZYID00,BRID00,DJH000,KDKS00,KDYS00,CFRQ00) values "
            "(11,1,1,11,201,2011,'20240302'),(41,4,4,41,202,2012,'20240311')"),
        QStringLiteral("insert into YF_ZYCFMX (CFMXID,CFLSH0,YPNM00,YPMC00,HJJE00,ZFBL00) values "
                       "(1101,11,8001,'阿莫西林',50.00,0),(1102,11,8002,'丹红注射液',30.00,1),"
                       "(4101,41,8001,'阿莫西林',20.00,0),(4102,41,8002,'丹红注射液',30.00,1)"),
    };
    return statements;
}

// A result row as text: the named columns joined by "|", numbers without trailing zeros,
// nulls empty.
QString rowText(const QStringList &columns)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << QStringLiteral("coalesce(trim_scale(%1::numeric)::text, '')").arg(c);
    return parts.join(QStringLiteral(" || '|' || "));
}

// The order matches the fields of the expected strings in `averageCostsByHand_data`, 14 numbers
// before the name.
const QStringList AverageColumns{"BMBH00", "XMHJ00", "SFXM01", "SFXM02", "SFXM03",
                                 "SFXM04", "SFXM05", "SFXM06", "SFXM07", "SFXM08",
                                 "SFXM09", "SFXM10", "SFXM11", "SFXM12"};
// SFXM10, the stay count, comes third here to match the field order in `ruralSchemeByHand`.
const QStringList RuralColumns{"BMBH00", "XMHJ00", "SFXM10", "SFXM01", "SFXM02", "SFXM03",
                               "SFXM04", "SFXM05", "SFXM06", "SFXM07", "SFXM08", "SFXM09"};
const QStringList IncomeColumns{"BMBH00", "XMHJ00", "SFXM01", "SFXM02", "SFXM03",
                                "SFXM04", "SFXM05", "SFXM06", "SFXM07", "SFXM08"};

// An input left unset by the window: a null text.
const QVariant Unset = QVariant(QMetaType::fromType<QString>());

} // namespace

// Each test function calls a statistics procedure the way a report window does, then reads the
// rows the procedure wrote to BM_YYSFTJ under its returned run number.
class TestStandinStatistics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void averageCostsByHand_data();
    void averageCostsByHand();
    void averageCostsMatchTheAuditViews_data();
    void averageCostsMatchTheAuditViews();
    void averageCostRightsMayBeLeftOut();
    void ruralSchemeByHand();
    void ruralSchemeMatchesTheAuditViews();
    void insuredIncomeByHand();
    void badInputsAreTheUsersMessage_data();
    void badInputsAreTheUsersMessage();
    void everyRunHasItsOwnNumber();

private:
    // On refused inputs, `id` stays null and `userMessage` holds the text shown to the user. On
    // success, `userMessage` is empty.
    struct Run
    {
        QVariant id;
        QString userMessage;
        QString systemMessage;
    };
    Run call(const QString &procedure, const ProcedureArguments &inputs);
    Run average(const QString &kind, const QString &bigCentre, const QString &centre,
                const QVariant &centreRights, const QVariant &departmentRights);
    // Returns the rows of one run as `rowText` strings, each followed by the SJYSXM name, in the
    // given order.
    QStringList rows(const QVariant &run, const QStringList &columns, const QString &order);
    QStringList texts(const QString &sql);

    TestDatabase m_database;
    // `cleanupTestCase` resets this before dropping the database, so the main connection is closed
    // before the drop.
    std::unique_ptr<TfrmDB> m_module;
};

void TestStandinStatistics::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // Stops here unless the database was built from the template that holds the procedures and
    // views.
    QVERIFY2(m_database.fromTemplate(),
             "the statistics need the hospital schema (RZ_TEST_TEMPLATE)");
    QVERIFY2(m_database.exec(Fixture(), &error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    // The procedures are then called as the schema user, with the password taken from the
    // environment, rather than as the superuser.
    m_module->openMain(m_database.as(QStringLiteral("vm_Hospital"),
                                     qEnvironmentVariable("RZ_TEST_SCHEMA_PASSWORD")));
}

void TestStandinStatistics::cleanupTestCase()
{
    m_module.reset();
    m_database.drop();
}

void TestStandinStatistics::cleanup()
{
    // Rolls back whatever a test function left uncommitted on the main connection, so an open
    // transaction does not carry into the next function.
    RollbackWork(m_module->mainConnection());
}

TestStandinStatistics::Run TestStandinStatistics::call(const QString &procedure,
                                                       const ProcedureArguments &inputs)
{
    // Each output is given a typed null placeholder: the run number as a double and the two
    // messages as text.
    const QVariantMap out =
        CallProcedure(m_module->mainConnection(), procedure, inputs,
                      {{QStringLiteral("AD_ID0000"), QVariant(QMetaType::fromType<double>())},
                       {QStringLiteral("AS_YHMSG0"), QVariant(QMetaType::fromType<QString>())},
                       {QStringLiteral("AS_SYSMSG"), QVariant(QMetaType::fromType<QString>())}});
    // The run number stays a QVariant so that a null id can be tested with `isNull`. Null messages
    // become empty strings.
    return {out.value(QStringLiteral("AD_ID0000")),
            out.value(QStringLiteral("AS_YHMSG0")).toString(),
            out.value(QStringLiteral("AS_SYSMSG")).toString()};
}

// The inputs in the order and form the average-cost report windows set them.
TestStandinStatistics::Run
TestStandinStatistics::average(const QString &kind, const QString &bigCentre, const QString &centre,
                               const QVariant &centreRights, const QVariant &departmentRights)
{
    // The period is always March 2024. In these tests, a big centre of "-2" takes every centre and
    // "-1" takes only the provincial off-site visit G3. The two rights inputs are passed exactly
    // as given, so `Unset` sends a null text.
    return call(QStringLiteral("SP_YB_MZCJFY_BB0000"),
                {{QStringLiteral("AS_KSRQ00"), QStringLiteral("20240301")},
                 {QStringLiteral("AS_JSRQ00"), QStringLiteral("20240331")},
                 {QStringLiteral("AS_YBDZX0"), bigCentre},
                 {QStringLiteral("AS_YBFZX0"), centre},
                 {QStringLiteral("as_TJLB00"), kind},
                 {QStringLiteral("as_DZXQX0"), centreRights},
                 {QStringLiteral("as_KSQX00"), departmentRights}});
}

QStringList TestStandinStatistics::texts(const QString &sql)
{
    // Only the first column of each row is returned. A failing statement only logs a warning and
    // yields an empty list, so the caller's comparison fails with the SQL shown.
    QSqlQuery q(m_module->mainConnection());
    if (!q.exec(sql))
        qWarning("%s\n  in: %s", qPrintable(q.lastError().text()), qPrintable(sql));
    QStringList result;
    while (q.next())
        result << q.value(0).toString();
    return result;
}

QStringList TestStandinStatistics::rows(const QVariant &run, const QStringList &columns,
                                        const QString &order)
{
    const auto id = DecimalFromVariant(run);
    // A run number that cannot be read as a decimal yields a one-line sentinel, so the comparison
    // fails visibly instead of reading nothing.
    if (!id)
        return {QStringLiteral("no run number")};
    return texts(
        QStringLiteral(
            "select %1 || '|' || coalesce(SJYSXM, '') from BM_YYSFTJ where ID0000 = %2 order by %3")
            .arg(rowText(columns), id->toString(), order));
}

void TestStandinStatistics::averageCostsByHand_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("bigCentre");
    QTest::addColumn<QVariant>("centreRights");
    QTest::addColumn<QVariant>("departmentRights");
    // Worked check of the first row, clinic 401, counting G1 and G2 (G4 is self-pay, G5 is in
    // April). Total 100.5 + 60 = 160.5. Drugs 60 + 30 = 90, so 90/160.5 = 56.07%. Per visit
    // 160.5/2 = 80.25. Share of all costs 160.5/260.5 = 61.61%. Share of all visits 2/4 = 50%.
    // Not-insured drugs 40/90 = 44.44%.
    QTest::addColumn<QStringList>("expected");

    // Columns: BMBH00, XMHJ00 visits, SFXM01 total, 02 drugs, 03 examinations, 04
    // consumables, 05 drugs not insured, 06..08 shares of the total, 09 per visit, 10 share
    // of all costs, 11 of all visits, 12 not-insured share of the drugs | SJYSXM. Rows are
    // read by BMBH00, then SJYSXM in code point order (乙 before 甲, no doctor last).
    QTest::newRow("outpatient per clinic")
        << "1"
        << "-2" << Unset << Unset
        << QStringList{"401|2|160.5|90|25|5.5|40|56.07|15.58|3.43|80.25|61.61|50|44.44|",
                       "402|2|100|50|50|0|50|50|50|0|50|38.39|50|100|"};
    // G6 has no doctor, so its row has an empty name and sorts last within 402. Each of the four
    // visits is 25% of the visits.
    QTest::newRow("outpatient per doctor")
        << "2"
        << "-2" << Unset << Unset
        << QStringList{"401|1|60|30|0|0|0|50|0|0|60|23.03|25|0|乙医生",
                       "401|1|100.5|60|25|5.5|40|59.7|24.88|5.47|100.5|38.58|25|66.67|甲医生",
                       "402|1|100|50|50|0|50|50|50|0|100|38.39|25|100|甲医生",
                       "402|1|0|0|0|0|0|0|0|0|0|0|25|0|"};
    // Rights for centre 01 leave G1 and G6, both of centre 0101. G1 then holds 100% of the costs
    // and each row 50% of the visits.
    QTest::newRow("outpatient, rights for centre 01")
        << "1"
        << "-2" << QVariant(QStringLiteral("01")) << Unset
        << QStringList{"401|1|100.5|60|25|5.5|40|59.7|24.88|5.47|100.5|100|50|66.67|",
                       "402|1|0|0|0|0|0|0|0|0|0|0|50|0|"};
    // Only G3 is off-site, so its row holds every share of the whole.
    QTest::newRow("outpatient, provincial off-site")
        << "1"
        << "-1" << Unset << Unset << QStringList{"402|1|100|50|50|0|50|50|50|0|100|100|100|100|"};
    // Columns as above; inpatient rows leave SFXM05 and SFXM10..12 empty.
    QTest::newRow("inpatient per department")
        << "3"
        << "-2" << Unset << Unset
        << QStringList{"201|3|255|80|140|20||31.37|54.9|7.84|85||||",
                       "202|1|50|0|0|0||0|0|0|50||||"};
    // Worked check of the unrestricted inpatient rows: department 201 counts Z1, Z3 and Z5, 200 +
    // 40 + 15 = 255 over 3 stays, so 85 per stay. Examinations 140/255 = 54.9%. Z4 has no centre,
    // Z6 is not discharged and Z7 leaves in April. With rights for 202, only its unchanged row
    // remains.
    QTest::newRow("inpatient, rights for department 202")
        << "3"
        << "-2" << Unset << QVariant(QStringLiteral("202"))
        << QStringList{"202|1|50|0|0|0||0|0|0|50||||"};
    // Per big centre: BMBH00 is the centre's sort number, SJYSXM its code.
    QTest::newRow("inpatient per big centre")
        << "4"
        << "-2" << Unset << Unset
        << QStringList{"1|1|200|80|100|20||40|50|10|200||||01", "3|1|50|0|0|0||0|0|0|50||||02",
                       "4|1|40|0|40|0||0|100|0|40||||1", "6|1|15|0|0|0||0|0|0|15||||04"};
    // With no rights to any centre or department, the procedure still succeeds but writes no rows.
    QTest::newRow("no rights at all") << "1"
                                      << "-2" << QVariant(QStringLiteral("无"))
                                      << QVariant(QStringLiteral("无")) << QStringList{};
}

void TestStandinStatistics::averageCostsByHand()
{
    QFETCH(QString, kind);
    QFETCH(QString, bigCentre);
    QFETCH(QVariant, centreRights);
    QFETCH(QVariant, departmentRights);
    QFETCH(QStringList, expected);
    // The centre input is fixed at "-2" here. The centre filter is exercised in the view-based
    // test.
    const Run run = average(kind, bigCentre, QStringLiteral("-2"), centreRights, departmentRights);
    QCOMPARE(run.userMessage, QString());
    QCOMPARE(rows(run.id, AverageColumns, QStringLiteral("BMBH00, SJYSXM")), expected);
}

// `ids` lists by hand the visits or stays that must count. The test derives the expected figures
// from the audit views for those alone.
void TestStandinStatistics::averageCostsMatchTheAuditViews_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("bigCentre");
    QTest::addColumn<QString>("centre");
    QTest::addColumn<QVariant>("centreRights");
    QTest::addColumn<QVariant>("departmentRights");
    QTest::addColumn<QString>("ids"); // the visits or stays that must count, by hand

    // G4 is self-pay and G5 falls in April, so these four remain. G6 counts even with no costs.
    QTest::newRow("all visits") << "1"
                                << "-2"
                                << "-2" << Unset << Unset << "1,2,3,6";
    QTest::newRow("big centre 01") << "1"
                                   << "01"
                                   << "-2" << Unset << Unset << "1,6";
    QTest::newRow("big centre 02 per doctor") << "2"
                                              << "02"
                                              << "-2" << Unset << Unset << "2";
    QTest::newRow("centre 0101") << "2"
                                 << "-2"
                                 << "0101" << Unset << Unset << "1,6";
    QTest::newRow("off-site") << "2"
                              << "-1"
                              << "-2" << Unset << Unset << "3";
    QTest::newRow("centre rights 02,1") << "1"
                                        << "-2"
                                        << "-2" << QVariant("02,1") << Unset << "2,3";
    QTest::newRow("department rights 402") << "2"
                                           << "-2"
                                           << "-2" << Unset << QVariant("402") << "3,6";
    // The big centre chosen lies outside the centre rights, so nothing may count.
    QTest::newRow("centre 01 outside the rights") << "1"
                                                  << "01"
                                                  << "-2" << QVariant("02") << Unset << "";
    QTest::newRow("all stays") << "3"
                               << "-2"
                               << "-2" << Unset << Unset << "1,2,3,5";
    QTest::newRow("stays of big centre 1") << "3"
                                           << "1"
                                           << "-2" << Unset << Unset << "3";
    QTest::newRow("stays per big centre, rights 01,04")
        << "4"
        << "-2"
        << "-2" << QVariant("01,04") << Unset << "1,5";
    // Department rights 201 keep the stays discharged from 201: Z1, Z3 and Z5.
    QTest::newRow("stays of 201") << "4"
                                  << "-2"
                                  << "-2" << Unset << QVariant("201") << "1,3,5";
}

// The same figures from the audit views (vw_mz_ghfymx, vw_zy_ybfymx) for the visits or
// stays listed by hand.
void TestStandinStatistics::averageCostsMatchTheAuditViews()
{
    QFETCH(QString, kind);
    QFETCH(QString, bigCentre);
    QFETCH(QString, centre);
    QFETCH(QVariant, centreRights);
    QFETCH(QVariant, departmentRights);
    QFETCH(QString, ids);
    // Kinds 1 and 2 are the outpatient reports (per clinic, per doctor). Kinds 3 and 4 are
    // inpatient (per department, per big centre).
    const bool outpatient = kind == u"1" || kind == u"2";
    // An empty list becomes `in (null)`, which matches no row, so the independent query yields
    // nothing.
    const QString list = ids.isEmpty() ? QStringLiteral("null") : ids;
    // Each unit carries its grouping keys: the clinic, plus the doctor for kind 2; the discharge
    // department for kind 3; or the centre's kind for kind 4.
    const QString units =
        outpatient
            ? QStringLiteral(
                  "select g.GHID00 id, g.GHKS00 bm, %1 ys, null::varchar zx from SF_BRXXB0 g "
                  "where g.GHID00 in (%2)")
                  .arg(kind == u"2" ? QStringLiteral("g.JZYS00") : QStringLiteral("null::numeric"),
                       list)
            : QStringLiteral("select z.ZYID00 id, %1 bm, null::numeric ys, %2 zx from ZY_BRXXB0 z "
                             "join IC_YBBRLB c on c.YBLB00 = z.YBLB00 where z.ZYID00 in (%3)")
                  .arg(kind == u"3" ? QStringLiteral("z.DQKS00") : QStringLiteral("null::numeric"),
                       kind == u"4" ? QStringLiteral("c.YBZXLB") : QStringLiteral("null::varchar"),
                       list);
    // Outpatient lines count as drugs when XMBZ00 > 1, and as not insured when such a line's share
    // paid by the patient is at least 1. Inpatient lines count as drugs when XMBZ00 <> 1 and have
    // no not-insured figure. Examinations are matched on the invoice item's name, consumables on
    // JSXM00 = '2'.
    const QString lines =
        outpatient
            ? QStringLiteral("select l.GHID00 id, l.HJJE00 hj, l.XMBZ00 > 1 yp, l.XMBZ00 > 1 and "
                             "l.ZFBL00 >= 1 fyb, "
                             "p.XMMC00 like '%检查%' jc, e.JSXM00 = '2' hc from vw_mz_ghfymx l "
                             "left join BM_YYSFXM e on l.XMBZ00 = 1 and e.SFXMID = l.XMBH00 "
                             "left join BM_FPXM00 p on p.FPXMID = e.MZFPID")
            : QStringLiteral("select l.ZYID00 id, l.HJJE00 hj, l.XMBZ00 <> 1 yp, false fyb, "
                             "p.XMMC00 like '%检查%' jc, e.JSXM00 = '2' hc from vw_zy_ybfymx l "
                             "left join BM_YYSFXM e on l.XMBZ00 = 1 and e.SFXMID = l.XMBH00 "
                             "left join BM_FPXM00 p on p.FPXMID = e.ZYFPID");
    // `t` sums lines per unit with a left join, so a unit with no lines counts as one with zero
    // costs. `g` then groups units by key. Shares divide by zero as 0. The outpatient-only columns
    // are null for stays, which `rowText` prints empty. For kind 4, BMBH00 falls back to the
    // centre's sort number.
    const QString independent =
        QStringLiteral(
            "with u as (%1), l as (%2), "
            "t as (select u.bm, u.ys, u.zx, u.id, coalesce(sum(l.hj), 0) hj, "
            "  coalesce(sum(l.hj) filter (where l.yp), 0) yp, coalesce(sum(l.hj) filter (where "
            "l.fyb), 0) fyb, "
            "  coalesce(sum(l.hj) filter (where l.jc), 0) jc, coalesce(sum(l.hj) filter (where "
            "l.hc), 0) hc "
            "  from u left join l on l.id = u.id group by u.bm, u.ys, u.zx, u.id), "
            "g as (select bm, ys, zx, count(*) rc, sum(hj) hj, sum(yp) yp, sum(fyb) fyb, sum(jc) "
            "jc, sum(hc) hc "
            "  from t group by bm, ys, zx) "
            "select coalesce(g.bm, c.PXH000) BMBH00, coalesce(y.ZWXM00, g.zx) SJYSXM, g.rc XMHJ00, "
            "g.hj SFXM01, "
            "  g.yp SFXM02, g.jc SFXM03, g.hc SFXM04, case when %3 then g.fyb end SFXM05, "
            "  case when g.hj = 0 then 0 else round(g.yp * 100 / g.hj, 2) end SFXM06, "
            "  case when g.hj = 0 then 0 else round(g.jc * 100 / g.hj, 2) end SFXM07, "
            "  case when g.hj = 0 then 0 else round(g.hc * 100 / g.hj, 2) end SFXM08, round(g.hj / "
            "g.rc, 2) SFXM09, "
            "  case when %3 then case when sum(g.hj) over () = 0 then 0 else round(g.hj * 100 / "
            "sum(g.hj) over (), 2) end end SFXM10, "
            "  case when %3 then round(g.rc * 100.0 / sum(g.rc) over (), 2) end SFXM11, "
            "  case when %3 then case when g.yp = 0 then 0 else round(g.fyb * 100 / g.yp, 2) end "
            "end SFXM12 "
            "from g left join BM_YGBM00 y on y.YGBH00 = g.ys left join IC_YBBRLB c on c.YBLB00 = "
            "g.zx")
            .arg(units, lines, outpatient ? QStringLiteral("true") : QStringLiteral("false"));

    const Run run = average(kind, bigCentre, centre, centreRights, departmentRights);
    QCOMPARE(run.userMessage, QString());
    const QStringList expected =
        texts(QStringLiteral(
                  "select %1 || '|' || coalesce(SJYSXM, '') from (%2) x order by BMBH00, SJYSXM")
                  .arg(rowText(AverageColumns), independent));
    // This confirms the independent query found units whenever the hand list names some, so the
    // final comparison cannot pass on two empty lists.
    QCOMPARE(expected.isEmpty(), ids.isEmpty()); // the independent query found the units
    QCOMPARE(rows(run.id, AverageColumns, QStringLiteral("BMBH00, SJYSXM")), expected);
}

// Null rights inputs and missing rights inputs must give the same two rows, clinics 401 and 402.
void TestStandinStatistics::averageCostRightsMayBeLeftOut()
{
    // With report rights off the windows leave both rights inputs unset.
    const Run given =
        average(QStringLiteral("1"), QStringLiteral("-2"), QStringLiteral("-2"), Unset, Unset);
    const Run omitted = call(QStringLiteral("SP_YB_MZCJFY_BB0000"),
                             {{QStringLiteral("AS_KSRQ00"), QStringLiteral("20240301")},
                              {QStringLiteral("AS_JSRQ00"), QStringLiteral("20240331")},
                              {QStringLiteral("AS_YBDZX0"), QStringLiteral("-2")},
                              {QStringLiteral("AS_YBFZX0"), QStringLiteral("-2")},
                              {QStringLiteral("as_TJLB00"), QStringLiteral("1")}});
    QCOMPARE(omitted.userMessage, QString());
    const QStringList all = rows(given.id, AverageColumns, QStringLiteral("BMBH00"));
    QCOMPARE(all.size(), 2);
    QCOMPARE(rows(omitted.id, AverageColumns, QStringLiteral("BMBH00")), all);
}

void TestStandinStatistics::ruralSchemeByHand()
{
    const Run run = call(QStringLiteral("SP_YB_ZYXNH0_BB0000"),
                         {{QStringLiteral("AS_KSRQ00"), QStringLiteral("20240301")},
                          {QStringLiteral("AS_JSRQ00"), QStringLiteral("20240331")}});
    QCOMPARE(run.userMessage, QString());
    // BMBH00 ordering department, XMHJ00 doctor, SFXM10 stays, SFXM01 total, 02 drugs, 03
    // examinations, 04 consumables, 05 paid entirely, 06..08 shares of the total, 09 share of
    // the drugs outside the catalogue | SJYSXM. Z4 and Z5 only: Z4 by fee category, Z5 by
    // its centre's kind.
    QCOMPARE(rows(run.id, RuralColumns, QStringLiteral("BMBH00, XMHJ00")),
             (QStringList{"201|2011|2|25|0|0|10|10|0|0|40|0|甲医生",
                          "202|2012|1|110|50|60|0|30|45.45|54.55|0|60|乙医生"}));
    // The report's own statement reads the share with a percent sign.
    QCOMPARE(
        texts(QStringLiteral("select SFXM09||'%' from BM_YYSFTJ where ID0000 = %1 order by BMBH00")
                  .arg(DecimalFromVariant(run.id)->toString())),
        (QStringList{"0%", "60%"}));
}

void TestStandinStatistics::ruralSchemeMatchesTheAuditViews()
{
    // Over the whole year the scheme still holds only Z4 and Z5. Z7 falls in April but is neither
    // the rural category nor a 04 centre, so the total is 120 + 15 = 135, and the drugs are Z4's
    // 20 + 30 = 50.
    const Run run = call(QStringLiteral("SP_YB_ZYXNH0_BB0000"),
                         {{QStringLiteral("AS_KSRQ00"), QStringLiteral("20240101")},
                          {QStringLiteral("AS_JSRQ00"), QStringLiteral("20241231")}});
    QCOMPARE(run.userMessage, QString());
    // Totals per stay of the scheme through vw_zy_ybfymx add up to the report's total.
    const QStringList viaView =
        texts(QStringLiteral("select trim_scale(sum(l.HJJE00))::text || '|' || "
                             "trim_scale(sum(l.HJJE00) filter (where l.XMBZ00 <> 1))::text "
                             "from vw_zy_ybfymx l join ZY_BRXXB0 z on z.ZYID00 = l.ZYID00 "
                             "where z.CYRQ00 between '20240101' and '20241231' and (z.BRFB00 = 4 "
                             "or z.YBLB00 like '04%')"));
    QCOMPARE(viaView, QStringList{"135|50"});
    QCOMPARE(
        texts(QStringLiteral(
                  "select trim_scale(sum(SFXM01))::text || '|' || trim_scale(sum(SFXM02))::text "
                  "from BM_YYSFTJ where ID0000 = %1")
                  .arg(DecimalFromVariant(run.id)->toString())),
        viaView);
}

void TestStandinStatistics::insuredIncomeByHand()
{
    const Run run = call(QStringLiteral("SP_YB_YBSR00_ZSRBL0"),
                         {{QStringLiteral("AS_KSRQ00"), QStringLiteral("20240301")},
                          {QStringLiteral("AS_JSRQ00"), QStringLiteral("20240331")}});
    QCOMPARE(run.userMessage, QString());
    // BMBH00, XMHJ00 count, SFXM01 income, 02 drugs, 03 examinations, 04 consumables, 05 count
    // share, 06..08 shares of the income | -. The third row of a side is the insured share of
    // each figure. Outpatients: G1, G2, G3, G6 insured, G4 not; inpatients Z1, Z2, Z3, Z5
    // insured, Z4 not.
    const QStringList expected{
        "1|4|260.5|140|75|5.5|80|53.74|28.79|2.11|",
        "2|5|270.5|140|75|5.5|100|51.76|27.73|2.03|",
        "3||96.3|100|100|100|80||||",
        "4|4|305|80|140|20|80|26.23|45.9|6.56|",
        "5|5|425|130|200|30|100|30.59|47.06|7.06|",
        "6||71.76|61.54|70|66.67|80||||",
        "7|8|565.5|220|215|25.5|80|38.9|38.02|4.51|",
        "8|10|695.5|270|275|35.5|100|38.82|39.54|5.1|",
        "9||81.31|81.48|78.18|71.83|80||||",
    };
    QCOMPARE(rows(run.id, IncomeColumns, QStringLiteral("BMBH00")), expected);
    // Only the first three row names are compared: the outpatient side's insured income, total
    // income and insured share.
    QCOMPARE(texts(QStringLiteral("select BMMC00 from BM_YYSFTJ where ID0000 = %1 order by BMBH00")
                       .arg(DecimalFromVariant(run.id)->toString()))
                 .mid(0, 3),
             (QStringList{"门诊医保收入", "门诊总收入", "门诊医保收入占比(%)"}));
}

// An empty kind means the procedure is called without the kind input, as the rural and income
// windows do.
void TestStandinStatistics::badInputsAreTheUsersMessage_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("reversed dates") << "SP_YB_MZCJFY_BB0000"
                                    << "20240331"
                                    << "20240301"
                                    << "1"
                                    << "开始日期不能大于结束日期！";
    QTest::newRow("reversed dates, rural") << "SP_YB_ZYXNH0_BB0000"
                                           << "20240331"
                                           << "20240301"
                                           << ""
                                           << "开始日期不能大于结束日期！";
    QTest::newRow("reversed dates, income") << "SP_YB_YBSR00_ZSRBL0"
                                            << "20240331"
                                            << "20240301"
                                            << ""
                                            << "开始日期不能大于结束日期！";
    QTest::newRow("no such day") << "SP_YB_YBSR00_ZSRBL0"
                                 << "20240230"
                                 << "20240331"
                                 << ""
                                 << "日期不存在：20240230";
    QTest::newRow("not a date") << "SP_YB_ZYXNH0_BB0000"
                                << "2024-03-01"
                                << "20240331"
                                << ""
                                << "日期格式不对（应为YYYYMMDD）：2024-03-01";
    QTest::newRow("quote in a date") << "SP_YB_ZYXNH0_BB0000"
                                     << "2024'0301"
                                     << "20240331"
                                     << ""
                                     << "日期格式不对（应为YYYYMMDD）：2024'0301";
    QTest::newRow("no date") << "SP_YB_MZCJFY_BB0000"
                             << ""
                             << "20240331"
                             << "1"
                             << "请输入统计的起止日期！";
    QTest::newRow("unknown kind") << "SP_YB_MZCJFY_BB0000"
                                  << "20240301"
                                  << "20240331"
                                  << "5"
                                  << "统计类别不对：5";
}

void TestStandinStatistics::badInputsAreTheUsersMessage()
{
    QFETCH(QString, procedure);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    ProcedureArguments inputs{{QStringLiteral("AS_KSRQ00"), from},
                              {QStringLiteral("AS_JSRQ00"), to}};
    if (!kind.isEmpty())
        inputs << ProcedureArgument{QStringLiteral("as_TJLB00"), kind};
    // The row count of BM_YYSFTJ is taken as text before and after. It must not change, so a
    // refused call writes no rows.
    const QStringList before = texts(QStringLiteral("select count(*) from BM_YYSFTJ"));
    const Run run = call(procedure, inputs);
    QCOMPARE(run.userMessage, message);
    // The system message must name the procedure that refused the inputs.
    QVERIFY(run.systemMessage.contains(procedure));
    QVERIFY(run.id.isNull());
    QCOMPARE(texts(QStringLiteral("select count(*) from BM_YYSFTJ")), before);
}

void TestStandinStatistics::everyRunHasItsOwnNumber()
{
    const Run first =
        average(QStringLiteral("1"), QStringLiteral("-2"), QStringLiteral("-2"), Unset, Unset);
    const Run second =
        average(QStringLiteral("3"), QStringLiteral("-2"), QStringLiteral("-2"), Unset, Unset);
    QVERIFY(!first.id.isNull() && !second.id.isNull());
    // Two calls in the same session must receive different run numbers.
    QVERIFY(*DecimalFromVariant(first.id) != *DecimalFromVariant(second.id));
    QCOMPARE(rows(first.id, AverageColumns, QStringLiteral("BMBH00")).size(), 2);
    QCOMPARE(rows(second.id, AverageColumns, QStringLiteral("BMBH00")).size(), 2);
    // The report removes its run's rows the way the windows do; the other run stays.
    QSqlQuery q(m_module->mainConnection());
    // The run number is quoted as text in the delete, like the windows do. Only the first run's
    // rows go, and the second run's two rows must remain.
    QVERIFY(q.exec(QStringLiteral("delete from BM_YYSFTJ where ID0000='%1'")
                       .arg(DecimalFromVariant(first.id)->toString())));
    QCOMPARE(rows(first.id, AverageColumns, QStringLiteral("BMBH00")), QStringList{});
    QCOMPARE(rows(second.id, AverageColumns, QStringLiteral("BMBH00")).size(), 2);
}

QTEST_GUILESS_MAIN(TestStandinStatistics)
#include "tst_standinstatistics.moc"
