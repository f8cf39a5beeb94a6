// The statistical report windows on the stand-in database, over a small fixture whose
// figures are worked out by hand below: the same-period statements run live, the
// statistics-procedure protocol (run numbers, messages, rows removed, the roll-back of the
// insured-income report), data rights, re-sorting by a title click, print texts and export.
#include "analysis/AnalysisWindows.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStatements.h"
#include "analysis/ReportWindows.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbRoutines.h"
#include "db/Parameters.h"
#include "db/SqlDialect.h"
#include "db/SystemClock.h"
#include "db/WorkerRead.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/ReadProgress.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Departments of the schema: 201 心血管内科, 202 呼吸内科, 203 消化内科, 401 心血管心血管内科门诊
// (and 299, which has no department row). Stays (discharge department, centre): Z1 201 / 0101, Z2
// 202 / 02, Z3 201 / 1001 (provincial off-site) discharged in March 2024; Z4 201 / 0101 and Z5 202
// / 02 discharged in March 2023. Inpatient lines, March 2024:
//   Z1: 诊查 100 (201), 心电图 50 (201, 检查), 西药 30 (201, item > 9999999990), 输液器 20 (201,
//       consumable);  Z2: 诊查 80 (202), 诊查 1000.5 (203);  Z3: 心电图 40 (299)
// March 2023: Z4: 诊查 100 (201), 西药 60 (201);  Z5: 诊查 100 (202), 诊查 1000 (203)
// Same period, March 2024 against March 2023:
//   心血管内科 200 / 30 / 170 / 50 / 20 against 160 / 60 / 100 / 0 / 0: 25%, -50%, 70%, 100%, 100%
//   呼吸内科 80 against 100: -20%, 0%, -20%, 0%, 0%
//   消化内科 1000.5 against 1000: .05% (as Oracle writes 0.05), 0%, .05%, 0%, 0%
//   "  合计" the hospital (1320.5 / 1260) plus the lines of 299 (40): 1360.5 / 30 / 1330.5 /
//   130 / 20 against 1260 / 60 / 1200 / 0 / 0: 7.98%, -50%, 10.88%, 100%, 100%
// Outpatient: patient P1 (0101) at 401 心血管内科门诊: 诊查 30 on 5 June 2024, 10 on 20 November
// 2023.
const QStringList &Fixture()
{
    // Built once on first call and returned by reference to a static list. The inserts fill the
    // schema table by table, with the amounts the notes above trace; the only XT_XTCS00 row
    // carries VALUE0 'Y' under SYXT00 'Q', the system code that setRights(true) passes to
    // CreateParameters.
    static const QStringList statements{
        QStringLiteral("insert into BM_BRFBB0 (FBBH00,FBMC00) values (1,'自费'),(3,'医保')"),
        QStringLiteral("insert into IC_YBBRLB (YBLB00,YBMC00,FBBH00,YBZXLB,PXH000,SFXNH0) values "
                       "('01','市医保中心',3,'01',1,'0'),('0101','市职工医保',3,'01',2,'0'),"
                       "('02','省医保中心',3,'02',3,'0'),('1','省医保异地',3,'1',4,'3'),"
                       "('1001','省内异地职工',3,'1',5,'3')"),
        QStringLiteral("insert into BM_FPXM00 (FPXMID,XMMC00) values "
                       "(1,'西药费'),(6,'诊查费'),(8,'检查费'),(13,'其他费')"),
        QStringLiteral("insert into BM_YYSFXM (SFXMID,XMMC00,JSXM00,ZYFPID,MZFPID) values "
                       "(1081,'诊查费','0',6,6),(1011,'心电图','0',8,8),"
                       "(1051,'输液器','2',13,13),(9999999991,'西药费','0',1,1)"),
        QStringLiteral(
            "insert into ZY_BRXXB0 "
            "(ZYID00,ZYH000,BRID00,XM0000,FBBH00,YBLB00,YBZXLB,DQKS00,RYRQ00,CYRQ00) values "
            "(1,'Z1',1,'甲',3,'0101','01',201,'20240301','20240320'),"
            "(2,'Z2',2,'乙',3,'02','02',202,'20240301','20240320'),"
            "(3,'Z3',3,'丙',3,'1001','1',201,'20240301','20240320'),"
            "(4,'Z4',1,'甲',3,'0101','01',201,'20230301','20230320'),"
            "(5,'Z5',2,'乙',3,'02','02',202,'20230301','20230320')"),
        QStringLiteral("insert into ZY_BRFY00 (DJH000,ZYID00,BRID00,CZRQ00) values "
                       "(1,1,1,'20240310'),(2,2,2,'20240310'),(3,3,3,'20240310'),"
                       "(4,4,1,'20230310'),(5,5,2,'20230310')"),
        QStringLiteral("insert into ZY_FYMX00 (MXID00,DJH000,ZYID00,XMBH00,HJJE00,KDKS00,CZRQ00) "
                       "values (1,1,1,1081,100,201,'20240310'),(2,1,1,1011,50,201,'20240310'),"
                       "(3,1,1,9999999991,30,201,'20240310'),(4,1,1,1051,20,201,'20240310'),"
                       "(5,2,2,1081,80,202,'20240310'),(6,2,2,1081,1000.5,203,'20240311'),"
                       "(7,3,3,1011,40,299,'20240312'),"
                       "(8,4,4,1081,100,201,'20230310'),(9,4,4,9999999991,60,201,'20230310'),"
                       "(10,5,5,1081,100,202,'20230315'),(11,5,5,1081,1000,203,'20230316')"),
        QStringLiteral("insert into BM_BRXXB0 (BRID00,XM0000,FBBH00,YBLB00,YBZXLB) values "
                       "(11,'门诊甲',3,'0101','01')"),
        QStringLiteral("insert into SF_BRFY00 (DJH000,BRID00,CZRQ00) values "
                       "(21,11,'20240605'),(22,11,'20231120')"),
        QStringLiteral(
            "insert into SF_FYMX00 (MXID00,DJH000,BRID00,XMBH00,HJJE00,KDKS00,CZRQ00) "
            "values (21,21,11,1081,30,401,'20240605'),(22,22,11,1081,10,401,'20231120')"),
        // a visit of January 2022 with a large amount, for the doctor report's column widths
        QStringLiteral("insert into SF_BRXXB0 (GHID00,GHH000,BRID00,XM0000,YBLB00,GHKS00,GHRQ00) "
                       "values (31,'G31',11,'门诊甲','0101',401,'20220105')"),
        QStringLiteral("insert into SF_BRFY00 (DJH000,GHID00,BRID00,CZRQ00) values "
                       "(31,31,11,'20220105')"),
        QStringLiteral("insert into SF_FYMX00 (MXID00,DJH000,GHID00,BRID00,XMBH00,HJJE00,KDKS00,"
                       "CZRQ00) values (31,31,31,11,1011,1234567.5,401,'20220105')"),
        QStringLiteral("insert into XT_XTCS00 (NAME00,VALUE0,SYXT00) values "
                       "('YB_BBTJSFQYQXKZ','Y','Q')"),
    };
    // initTestCase runs all these statements in a single exec, after the search_path setting it
    // prepends.
    return statements;
}

// A row of a same-period result: the department, the ten amounts with two decimals and the
// five growth texts.
QString samePeriodRow(const DataSet &r, int row)
{
    // The name is taken as stored, so the total keeps its two leading spaces.
    QStringList parts{r.valueAt(row, r.fieldIndex(QStringLiteral("bmmc00"))).toString()};
    for (const char *f : {"hjje01", "ypfy01", "zlfy01", "jcfy01", "hcfy01", "hjje00", "ypfy00",
                          "zlfy00", "jcfy00", "hcfy00"})
        parts << QString::number(
            r.valueAt(row, r.fieldIndex(QString::fromLatin1(f))).toString().toDouble(), 'f', 2);
    // Growth texts are compared exactly as the statement writes them, e.g. ".05%" with no leading
    // zero, or "100%" where the earlier amount is zero.
    for (const char *f : {"hjjezj", "ypfyzj", "zlfyzj", "jcfyzj", "hcfyzj"})
        parts << r.valueAt(row, r.fieldIndex(QString::fromLatin1(f))).toString();
    // For 呼吸内科 in March 2024 this gives
    // "呼吸内科|80.00|0.00|80.00|0.00|0.00|100.00|0.00|100.00|0.00|0.00|-20%|0%|-20%|0%|0%".
    return parts.join(u'|');
}

QStringList samePeriodRows(const DataSet &r)
{
    QStringList rows;
    // Positions run over the records in their shown order; rowAt maps each position to its stored
    // row.
    for (int p = 0; p < r.recordCount(); ++p)
        rows << samePeriodRow(r, r.rowAt(p));
    // Sorting makes the comparison independent of any ORDER BY; "  合计" sorts first because of its
    // leading spaces.
    rows.sort();
    return rows;
}

// The rows of a procedure report: name and the given fields with two decimals, in grid order.
QStringList reportRows(const DataSet &r, const QStringList &fields)
{
    // Unlike samePeriodRows these rows are not sorted, so comparing them also checks the grid's
    // order.
    QStringList rows;
    for (int p = 0; p < r.recordCount(); ++p) {
        const int row = r.rowAt(p);
        // Field names are upper case here, as the procedure windows' results use them.
        QStringList parts{r.valueAt(row, r.fieldIndex(QStringLiteral("BMMC00"))).toString()};
        for (const QString &f : fields)
            parts << QString::number(r.valueAt(row, r.fieldIndex(f)).toString().toDouble(), 'f', 2);
        rows << parts.join(u'|');
    }
    return rows;
}

// Pins the current time at 2 April 2024, 9:30, so printed texts are fixed: the footer's 制表时间 and
// the dates of a window whose pickers were never set both read 2024-04-02.
class FixedClock : public SystemClock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 4, 2), QTime(9, 30)); }
    // Any attempt to set the clock is refused.
    bool set(const QDateTime &) override { return false; }
};

} // namespace

// Every test opens its own windows; init and cleanup make each test start with no recorded
// messages, rights off, no fault row and no rows left in BM_YYSFTJ.
class TestReports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void samePeriodLive_data();
    void samePeriodLive();
    void samePeriodWindowAndResort();
    void outpatientCaptionsFollowTheMode();

    void averageCostsThroughTheWindow();
    void doctorReportFitsItsValues();
    void procedureProblemKeepsTheGrid();
    void resortRunsTheProcedureAgain();
    void insuredIncomeLeavesOtherWorkAlone();
    void runsOfTwoWorkstationsStayApart();
    void lostConnectionLeavesTheWindowUsable();
    void cancelledRunLeavesNothing_data();
    void cancelledRunLeavesNothing();
    void serverErrorLeavesTheWindowUsable_data();
    void serverErrorLeavesTheWindowUsable();

    void rightsOffShowEverything();
    void rightsWithoutRowWarn();
    void rightsRowFiltersListsAndFigures();
    void offSiteLimitsTheSubCentres();

    void printTexts();
    void exportXlsx();

private:
    // Gives null when the window cannot prepare its first show, so tests QVERIFY the pointer
    // before using it.
    template <typename W> std::unique_ptr<W> openWindow();
    int runRows() const;
    int sleepingBackends() const;
    void setRights(bool on);
    // Sets up the fault row read by the trigger on BM_YYSFTJ; see the definition below.
    bool setFault(const QString &op, double seconds, const QString &failure = QString());

    // The test database: created in initTestCase, used by the module and, through its own session,
    // by the direct counts and checks.
    TestDatabase m_database;
    // The main data module, opened on the database as superuser and destroyed before the database
    // is dropped.
    std::unique_ptr<TfrmDB> m_module;
    FixedClock m_clock;
    // Holds the exported files; removed with the test object.
    QTemporaryDir m_files;
};

void TestReports::initTestCase()
{
    QString error;
    // The database is created empty and then filled from the hospital schema template, which every
    // test depends on.
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    QStringList fixture = Fixture();
    // The search_path setting is prepended, and all statements are joined into one exec, so it
    // applies to the session that runs the inserts and lets them name tables without a schema.
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    QVERIFY2(m_database.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    // A statistics run slowed down or refused on the server, after the procedure has written
    // its rows (INSERT) or when they are removed (DELETE), so that a cancel or a failure has
    // rows to take back.
    for (const QString &st :
         {QStringLiteral("create table vm_hospital.rz_report_fault (seconds float8 not null, "
                         "failure text, op text not null)"),
          QStringLiteral(
              "create function vm_hospital.rz_report_fault() returns trigger "
              "language plpgsql as $$ declare f record; begin "
              "select * into f from vm_hospital.rz_report_fault where op = TG_OP limit 1; "
              "if found then if f.failure is not null then raise exception '%', f.failure; "
              "end if; perform pg_sleep(f.seconds); end if; return null; end $$"),
          QStringLiteral("create trigger rz_report_fault after insert or delete on "
                         "vm_hospital.BM_YYSFTJ for each statement execute function "
                         "vm_hospital.rz_report_fault()")})
        QVERIFY2(m_database.exec(st, &error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    // The module's main connection runs as superuser, the same connection ExecSql and
    // DataSet::open use below.
    m_module->openMain(m_database.superuser());
    // Messages are recorded instead of shown, so tests read them from shownMessages() and no
    // dialog waits for a click.
    SetMessagePresenter(recordMessage);
    SetSystemClock(&m_clock);
    // Operator 1002 is the YGBH00 the rights rows are keyed by, and 审核员 is the name printed as 制表人
    // in the footer.
    Session().OperatorId = 1002;
    Session().OperatorName = QStringLiteral("审核员");
    Session().HospitalShortName = QStringLiteral("示范医院");
    QVERIFY(m_files.isValid());
}

void TestReports::cleanupTestCase()
{
    // The global hooks are cleared before the objects they point to go away. Worker connections
    // are closed and the module destroyed before the drop, since PostgreSQL refuses to drop a
    // database that still has sessions.
    SetParameters(nullptr);
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    CloseWorkerConnections();
    m_module.reset();
    m_database.drop();
}

void TestReports::init()
{
    shownMessages().clear();
    // Rights are off by default; the tests that need them switch them on themselves.
    setRights(false);
    // A fault row left by an earlier test would slow down or fail every run of this one.
    QVERIFY(m_database.exec(QStringLiteral("delete from vm_hospital.rz_report_fault")));
}

void TestReports::cleanup()
{
    // Rolling back the main connection discards anything a test left pending, so it cannot carry
    // into the next test; runRows counts through the database's own session.
    ExecSql(QStringLiteral("RollBack"));
    // every run removes its rows
    QCOMPARE(runRows(), 0);
}

template <typename W> std::unique_ptr<W> TestReports::openWindow()
{
    auto w = std::make_unique<W>();
    if (!w->prepareFirstShow())
        return nullptr;
    return w;
}

int TestReports::runRows() const
{
    // Counts the rows of every run, not one run's, so zero means every run has removed its rows.
    return m_database.scalar(QStringLiteral("select count(*) from vm_hospital.BM_YYSFTJ")).toInt();
}

int TestReports::sleepingBackends() const
{
    // Counts sessions of this test database waiting in pg_sleep: while a run is held by the fault
    // trigger that is the report's statement, 1 while held and 0 once the server ends it.
    return m_database
        .scalar(QStringLiteral("select count(*) from pg_stat_activity where wait_event = "
                               "'PgSleep' and datname = '%1'")
                    .arg(m_database.name()))
        .toInt();
}

bool TestReports::setFault(const QString &op, double seconds, const QString &failure)
{
    // The trigger runs once per INSERT or DELETE statement on BM_YYSFTJ, reads the fault row whose
    // op equals TG_OP, and raises failure when it is not null, otherwise sleeps for seconds.
    QString error;
    // A null failure is written as SQL null so the trigger sleeps instead of raising; otherwise
    // each quote is doubled, so O'Brien becomes 'O''Brien'.
    const QString value =
        failure.isNull()
            ? QStringLiteral("null")
            : QStringLiteral("'") + QString(failure).replace(u'\'', QStringLiteral("''")) + u'\'';
    // The delete comes first so only one fault holds at a time: setFault("DELETE", 0, "x") leaves
    // the single row (0, 'x', 'DELETE').
    const bool ok = m_database.exec(
        QStringList{QStringLiteral("delete from vm_hospital.rz_report_fault"),
                    QStringLiteral("insert into vm_hospital.rz_report_fault values (%1, %2, '%3')")
                        .arg(seconds)
                        .arg(value, op)},
        &error);
    // A failed write is reported as a warning and as false, so the caller's QVERIFY fails with the
    // server's text visible.
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

void TestReports::setRights(bool on)
{
    // "Q" is the system code of the fixture's parameter row.
    if (on)
        CreateParameters(QStringLiteral("Q"));
    else
        SetParameters(nullptr); // no parameters: the switch's default "N"
}

// --- same period

void TestReports::samePeriodLive_data()
{
    // In main, "-2" stands for every centre, "-1" for the provincial off-site centres, and any
    // other value is a big-centre code.
    QTest::addColumn<bool>("inpatient");
    QTest::addColumn<bool>("byYear");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("main");
    QTest::addColumn<bool>("rightsOn");
    QTest::addColumn<QStringList>("rows");
    // A mid-month date still covers the whole month. The total 1360.5 against 1260 gives 100.5 /
    // 1260 = 7.98%; 心血管内科 drugs 30 against 60 give -50%; checks 50 against 0 are written as 100%.
    QTest::newRow("inpatient March, every centre")
        << true << false << QDate(2024, 3, 9) << "-2" << false
        << QStringList{
               "  "
               "合计|1360.50|30.00|1330.50|130.00|20.00|1260.00|60.00|1200.00|0.00|0.00|7.98%|-50%|"
               "10.88%|100%|100%",
               "消化内科|1000.50|0.00|1000.50|0.00|0.00|1000.00|0.00|1000.00|0.00|0.00|.05%|0%|.05%"
               "|0%|0%",
               "心血管内科|200.00|30.00|170.00|50.00|20.00|160.00|60.00|100.00|0.00|0.00|25%|-50%|"
               "70%|"
               "100%|100%",
               "呼吸内科|80.00|0.00|80.00|0.00|0.00|100.00|0.00|100.00|0.00|0.00|-20%|0%|-20%|0%|"
               "0%"};
    // Centre 01 holds only Z1 and Z4, so the total equals 心血管内科: 200 against 160 is 25%, treatment
    // 170 against 100 is 70%.
    QTest::newRow("inpatient, one big centre")
        << true << false << QDate(2024, 3, 31) << "01" << false
        << QStringList{
               "  合计|200.00|30.00|170.00|50.00|20.00|160.00|60.00|100.00|0.00|0.00|25%|-50%|70%|"
               "100%|100%",
               "心血管内科|200.00|30.00|170.00|50.00|20.00|160.00|60.00|100.00|0.00|0.00|25%|-50%|"
               "70%|"
               "100%|100%"};
    // Only Z3 belongs here; its one line, 40 at 299, has no department row, so only the total
    // comes back. The total is the hospital's amount plus the lines of 299, so the 40 counts in
    // both: 80, all of it checks, with nothing in 2023.
    QTest::newRow("inpatient, provincial off-site: the unknown department joins the total")
        << true << false << QDate(2024, 3, 1) << "-1" << false
        << QStringList{"  合计|80.00|0.00|80.00|80.00|0.00|0.00|0.00|0.00|0.00|0.00|100%|0%|100%|"
                       "100%|0%"};
    // Centres 01 and 02 exclude Z3, and department 201 keeps only 心血管内科: Z1's 200 against Z4's
    // 160.
    QTest::newRow("inpatient, rights: centres 01,02 and department 201")
        << true << false << QDate(2024, 3, 1) << "-2" << true
        << QStringList{
               "  合计|200.00|30.00|170.00|50.00|20.00|160.00|60.00|100.00|0.00|0.00|25%|-50%|70%|"
               "100%|100%",
               "心血管内科|200.00|30.00|170.00|50.00|20.00|160.00|60.00|100.00|0.00|0.00|25%|-50%|"
               "70%|"
               "100%|100%"};
    // June 2024 has P1's 30 at 401 and June 2023 nothing, so each growth with a nonzero current
    // amount is 100%.
    QTest::newRow("outpatient by month: nothing a year before")
        << false << false << QDate(2024, 6, 30) << "-2" << false
        << QStringList{
               "  合计|30.00|0.00|30.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|100%|0%|100%|0%|0%",
               "心血管内科门诊|30.00|0.00|30.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|100%|0%|100%|0%|"
               "0%"};
    // By year the whole of 2024 (30, in June) is set against 2023 (10, in November): (30 - 10) /
    // 10 = 200%. The leap day, which has no same day a year before, must still give the whole
    // earlier year.
    QTest::newRow("outpatient by year")
        << false << true << QDate(2024, 2, 29) << "-2" << false
        << QStringList{
               "  合计|30.00|0.00|30.00|0.00|0.00|10.00|0.00|10.00|0.00|0.00|200%|0%|200%|0%|"
               "0%",
               "心血管内科门诊|30.00|0.00|30.00|0.00|0.00|10.00|0.00|10.00|0.00|0.00|200%|0%|200%|"
               "0%|0%"};
}

void TestReports::samePeriodLive()
{
    QFETCH(bool, inpatient);
    QFETCH(bool, byYear);
    QFETCH(QDate, date);
    QFETCH(QString, main);
    QFETCH(bool, rightsOn);
    SamePeriodConditions c;
    c.inpatient = inpatient;
    c.byYear = byYear;
    c.date = date;
    c.centres.main = main;
    // The markers "-1" and "-2" are not picked from the centre list; any other main value is.
    c.mainFromList = main != u"-1" && main != u"-2";
    if (rightsOn)
        c.rights = {true, QStringLiteral("01,02"), QStringLiteral("201")};
    QFETCH(QStringList, rows);
    // Sorted because samePeriodRows sorts what the statement returns.
    rows.sort();
    DataSet r;
    r.open(SamePeriodStatement(c, MainDialect()));
    QCOMPARE(samePeriodRows(r), rows);
    // wrapped and ordered, the same rows come back
    DataSet sorted;
    // Wrapping the first statement and ordering it by HJJE01 must not change which rows come back;
    // the sort in samePeriodRows ignores the new order.
    sorted.open(WrappedReorderedStatement(r.statement(), {{QStringLiteral("HJJE01"), SortMark::Up}},
                                          MainDialect()));
    QCOMPARE(samePeriodRows(sorted), rows);
}

void TestReports::samePeriodWindowAndResort()
{
    auto w = openWindow<Tfrm_BB_ZYKSSRTQDBB>();
    QVERIFY(w);
    // The inpatient same-period window takes a single date and has no end date picker.
    QVERIFY(!w->toDate());
    w->fromDate()->setDate(QDate(2024, 3, 5));
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    DataSet *r = w->result();
    // The total row plus 心血管内科, 呼吸内科 and 消化内科.
    QCOMPARE(r->recordCount(), 4);
    // amounts take "#,##0.00", the growth texts stay as they are
    QCOMPARE(r->displayFormat(r->fieldIndex(QStringLiteral("HJJE01"))), QStringLiteral("#,##0.00"));
    QCOMPARE(r->displayFormat(r->fieldIndex(QStringLiteral("HJJEZJ"))), QString());
    // a title click asks again, ordered by that field: "  合计" (1360.5) first when descending
    TDBGridEh *g = w->grid();
    const int column = g->columnOfField(QStringLiteral("HJJE01"));
    emit g->horizontalHeader()->sectionClicked(column); // ascending
    // Clicking the same title twice goes ascending, then descending.
    emit g->horizontalHeader()->sectionClicked(column); // descending
    QCOMPARE(g->sortColumn(), column);
    QCOMPARE(g->sortOrder(), Qt::DescendingOrder);
    // The re-sort runs the query again: the window's statement wrapped in select * from (...) with
    // ORDER BY appended.
    QVERIFY(r->sql().startsWith(QStringLiteral("select * from (SELECT * FROM (SELECT NVL(")));
    QVERIFY(r->sql().endsWith(QStringLiteral(" ORDER BY HJJE01 DESC")));
    QStringList names;
    for (r->first(); !r->eof(); r->next())
        names << r->text(QStringLiteral("BMMC00"));
    // Descending by this period's total: 1360.5, 1000.5, 200, 80.
    QCOMPARE(names, (QStringList{"  合计", "消化内科", "心血管内科", "呼吸内科"}));
    // The amount format survives the new query.
    QCOMPARE(r->displayFormat(r->fieldIndex(QStringLiteral("HJJE01"))), QStringLiteral("#,##0.00"));
    // negative growth is red, positive is not
    const int growth = g->columnOfField(QStringLiteral("YPFYZJ"));
    // Row 0 is now the total, whose drug growth is -50%, so it must be red; its total growth of
    // 7.98% has no foreground colour at all.
    const QVariant red = g->model()->data(g->model()->index(0, growth), Qt::ForegroundRole);
    QCOMPARE(red.value<QColor>(), QColor(Qt::red));
    const int total = g->columnOfField(QStringLiteral("HJJEZJ"));
    QVERIFY(!g->model()->data(g->model()->index(0, total), Qt::ForegroundRole).isValid());
}

void TestReports::outpatientCaptionsFollowTheMode()
{
    auto w = openWindow<Tfrm_BB_MZKSSRTQDBB>();
    QVERIFY(w);
    QVERIFY(!w->byYear());
    // Titles split at "|" into a two-level header; switching to by-year renames the current group
    // from 本月 to 本年, whose last column is 10, while column 11 starts the same-period group.
    QCOMPARE(w->grid()->column(1).title, QStringLiteral("本月|总收入"));
    w->setByYear(true);
    QCOMPARE(w->grid()->column(1).title, QStringLiteral("本年|总收入"));
    QCOMPARE(w->grid()->column(10).title, QStringLiteral("本年|同比增长"));
    QCOMPARE(w->grid()->column(11).title, QStringLiteral("同期|总收入"));
    w->fromDate()->setDate(QDate(2024, 6, 1));
    // By year with a June 2024 date: 2024's 30 against 2023's 10.
    w->btnCXClick();
    QCOMPARE(w->result()->recordCount(), 2);
    // Section 11 of a row string is hjjezj, and the first sorted row is the total: 200%.
    QCOMPARE(samePeriodRows(*w->result()).first().section(u'|', 11, 11), QStringLiteral("200%"));
}

// --- statistics procedures

void TestReports::averageCostsThroughTheWindow()
{
    // stays discharged in March 2024 by discharge department (the view's costs of a stay):
    // 心血管内科 Z1 (200: 检查 50, 耗材 20) and Z3 (40, 检查): 2 stays, 240, 检查 90 (37.5%),
    // 耗材 20 (8.33%), 120 per stay; 呼吸内科 Z2: 1080.5 in one stay
    auto w = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(w);
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    // XMHJ00 holds the stays, SFXM01 the total and SFXM09 the amount per stay, as the expected
    // rows bear out: 240 / 2 = 120.
    const QStringList fields{"XMHJ00", "SFXM01", "SFXM02", "SFXM03", "SFXM04",
                             "SFXM06", "SFXM07", "SFXM08", "SFXM09"};
    // Z3's line was booked at 299 but counts under 心血管内科, its discharge department.
    QCOMPARE(reportRows(*w->result(), fields),
             (QStringList{"心血管内科|2.00|240.00|0.00|90.00|20.00|0.00|37.50|8.33|120.00",
                          "呼吸内科|1.00|1080.50|0.00|0.00|0.00|0.00|0.00|0.00|1080.50"}));
    DataSet *r = w->result();
    // Columns 3 and 10 are amounts and take "#,##0.00"; column 2 is XMHJ00, third in the select
    // list that begins BMMC00,SJYSXM,XMHJ00, and stays a plain count.
    QCOMPARE(r->displayFormat(3), QStringLiteral("#,##0.00"));
    QCOMPARE(r->displayFormat(10), QStringLiteral("#,##0.00"));
    QCOMPARE(r->displayFormat(2), QString()); // the stays stay plain
    // The window's run removed the rows the procedure wrote.
    QCOMPARE(runRows(), 0);
}

// The doctor report widens its number columns to the values as the cells show them.
void TestReports::doctorReportFitsItsValues()
{
    auto w = openWindow<Tfrm_BB_MZYSCJFYBB>();
    QVERIFY(w);
    // January 2022 holds only the visit of 1234567.5, whose formatted text is the widest a cell
    // must show.
    w->fromDate()->setDate(QDate(2022, 1, 1));
    w->toDate()->setDate(QDate(2022, 1, 31));
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    DataSet *r = w->result();
    QCOMPARE(r->recordCount(), 1);
    TDBGridEh *g = w->grid();
    const int total = g->columnOfField(QStringLiteral("SFXM01"));
    const QString shown = g->model()->data(g->model()->index(0, total)).toString();
    QCOMPARE(shown, QStringLiteral("1,234,567.50"));
    // The column must be wider than the formatted text itself, not only than its header.
    QVERIFY(g->columnWidth(total) > g->fontMetrics().horizontalAdvance(shown));
    // the text column keeps its width; the current row is the last
    QCOMPARE(g->columnWidth(g->columnOfField(QStringLiteral("SJYSXM"))), 84);
    QCOMPARE(r->currentPosition(), r->recordCount() - 1);
}

void TestReports::procedureProblemKeepsTheGrid()
{
    auto w = openWindow<Tfrm_BB_GYBDZXCJFYBB>();
    QVERIFY(w);
    // This window has no sub-centre picker.
    QVERIFY(!w->subCentres());
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    const QStringList before = reportRows(*w->result(), {"XMHJ00", "SFXM01"});
    // Grouped by big centre, one stay each: 01 holds Z1 (200), 02 holds Z2 (1080.5), 1 holds Z3
    // (40).
    QCOMPARE(before, (QStringList{"市医保中心|1.00|200.00", "省医保中心|1.00|1080.50",
                                  "省医保异地|1.00|40.00"}));
    // reversed dates: the procedure's two messages, the grid as it was
    w->fromDate()->setDate(QDate(2024, 4, 1));
    // 1 April after 31 March: the procedure itself reports the problem, and exactly one message
    // appears, captioned with the window's name, holding the procedure's text and naming
    // SP_YB_MZCJFY_BB0000 in its details.
    w->btnCXClick();
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("住院各医保大中心次均费用"));
    QCOMPARE(shownMessages().first().text, QStringLiteral("开始日期不能大于结束日期！"));
    QVERIFY(shownMessages().first().details.contains(QStringLiteral("SP_YB_MZCJFY_BB0000")));
    QCOMPARE(reportRows(*w->result(), {"XMHJ00", "SFXM01"}), before);
    // a re-sort reruns the last query's inputs, not the changed pickers
    shownMessages().clear();
    // The re-sort reruns the inputs of the last successful query, March 2024, not the reversed
    // pickers, so no message appears and the three rows stay.
    emit w->grid()->horizontalHeader()->sectionClicked(2);
    QVERIFY(shownMessages().isEmpty());
    QCOMPARE(w->result()->recordCount(), 3);
}

void TestReports::resortRunsTheProcedureAgain()
{
    auto w = openWindow<Tfrm_BB_MZYSCJFYBB>();
    QVERIFY(w);
    // before any query a title click does nothing
    emit w->grid()->horizontalHeader()->sectionClicked(2);
    // Before any query there is nothing to re-sort, and the result is never opened.
    QVERIFY(!w->result()->isOpen());

    auto z = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(z);
    z->fromDate()->setDate(QDate(2024, 3, 1));
    z->toDate()->setDate(QDate(2024, 3, 31));
    z->btnCXClick();
    TDBGridEh *g = z->grid();
    const int stays = g->columnOfField(QStringLiteral("XMHJ00"));
    // The first click sorts ascending: 呼吸内科 with 1 stay before 心血管内科 with 2.
    emit g->horizontalHeader()->sectionClicked(stays);
    QVERIFY(z->result()->sql().endsWith(QStringLiteral(" ORDER BY XMHJ00")));
    QCOMPARE(reportRows(*z->result(), {"XMHJ00"}),
             (QStringList{"呼吸内科|1.00", "心血管内科|2.00"}));
    emit g->horizontalHeader()->sectionClicked(stays);
    // The re-sort statement is the procedure's own select with ORDER BY appended, not a wrapper.
    QVERIFY(z->result()->sql().startsWith(QStringLiteral("SELECT BMMC00,SJYSXM,XMHJ00")));
    QVERIFY(z->result()->sql().endsWith(QStringLiteral(" ORDER BY XMHJ00 DESC")));
    QCOMPARE(reportRows(*z->result(), {"XMHJ00"}),
             (QStringList{"心血管内科|2.00", "呼吸内科|1.00"}));
    // The sort marker sits on the stays column.
    QCOMPARE(g->sortColumn(), stays);
    QCOMPARE(z->result()->displayFormat(3), QStringLiteral("#,##0.00"));
    // Each rerun of the procedure removes its rows too.
    QCOMPARE(runRows(), 0);
}

// The insured-income report ends its run with a roll-back. It runs on the report connection,
// so what the main connection has pending stays, and no row of the run remains.
void TestReports::insuredIncomeLeavesOtherWorkAlone()
{
    // Inserted on the main connection and not committed; the report's roll-back must not discard
    // it.
    ExecSql(QStringLiteral("insert into XT_XTCS00 (NAME00,VALUE0,SYXT00) values "
                           "('RZ_PENDING','1','Q')"));
    auto w = openWindow<Tfrm_BB_YBSRZZSRBL>();
    QVERIFY(w);
    // This window has no big-centre picker.
    QVERIFY(!w->mainCentres());
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    // Nine rows; row 3 is the insured inpatient income: the fixture's three March 2024 stays, all
    // insured, and their 1320.5.
    QCOMPARE(w->result()->recordCount(), 9);
    QCOMPARE(runRows(), 0);
    // every stay of the fixture is insured: 住院 income 1320.5 of 3 stays, 100% insured
    QCOMPARE(reportRows(*w->result(), {"XMHJ00", "SFXM01"}).value(3),
             QStringLiteral("住院医保收入|3.00|1320.50"));
    DataSet pending;
    // Read through the main connection, which still sees its own uncommitted row.
    pending.open(
        Statement(QStringLiteral("select count(*) n from XT_XTCS00 where NAME00='RZ_PENDING'")));
    QCOMPARE(pending.text(QStringLiteral("n")), QStringLiteral("1"));
    // After the commit the database's separate session must see the row, proving it was kept and
    // not only visible to its own session.
    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(m_database
                 .scalar(QStringLiteral(
                     "select count(*) from vm_hospital.XT_XTCS00 where NAME00='RZ_PENDING'"))
                 .toInt(),
             1);
    // Removed so later tests do not meet it.
    QVERIFY(m_database.exec(QStringLiteral("delete from vm_hospital.XT_XTCS00 where "
                                           "NAME00='RZ_PENDING'")));
}

// Two workstations running a report at once: each run has its own number and sees only its
// own rows, which nobody else sees before they are gone.
void TestReports::runsOfTwoWorkstationsStayApart()
{
    // The same March 2024 inpatient-average run the window makes; below it is called directly with
    // the call text written out.
    const StatisticsProcedure p = ReportProcedure(
        StatisticsReport::InpatientAverage, QStringLiteral("20240301"), QStringLiteral("20240331"));
    // Two more connections like the main one, each in its own transaction, act as two
    // workstations.
    OpenConnectionLike(QStringLiteral("first_station"), MainAlias);
    OpenConnectionLike(QStringLiteral("second_station"), MainAlias);
    QSqlDatabase first = ConnectionOf(QStringLiteral("first_station"));
    QSqlDatabase second = ConnectionOf(QStringLiteral("second_station"));
    QVERIFY(first.transaction());
    QVERIFY(second.transaction());
    QSqlQuery a(first);
    QSqlQuery b(second);
    QVERIFY2(a.exec(QStringLiteral("select * from SP_YB_MZCJFY_BB0000('20240301','20240331','-2',"
                                   "'-2','3',null,null)")) &&
                 a.next(),
             qPrintable(a.lastError().text()));
    QVERIFY2(b.exec(QStringLiteral("select * from SP_YB_MZCJFY_BB0000('20240301','20240331','-2',"
                                   "'-2','3',null,null)")) &&
                 b.next(),
             qPrintable(b.lastError().text()));
    // The first value of the procedure's result row is the run number.
    const QString runA = a.value(0).toString();
    const QString runB = b.value(0).toString();
    QVERIFY(runA != runB);
    // b looks for a's run and sees nothing, because a's transaction has not committed.
    QVERIFY(b.exec(QStringLiteral("select count(*) from BM_YYSFTJ where ID0000=") + runA) &&
            b.next());
    QCOMPARE(b.value(0).toInt(), 0);
    QVERIFY(a.exec(QStringLiteral("select count(*) from BM_YYSFTJ where ID0000=") + runA) &&
            a.next());
    // a sees its own two rows, one each for 心血管内科 and 呼吸内科.
    QCOMPARE(a.value(0).toInt(), 2);
    a.finish();
    b.finish();
    // Rolling back takes the rows of both runs away, which cleanup then checks.
    first.rollback();
    second.rollback();
    // The handles are released before RemoveConnection, since Qt warns when a connection still in
    // use is removed.
    first = QSqlDatabase();
    second = QSqlDatabase();
    RemoveConnection(QStringLiteral("first_station"));
    RemoveConnection(QStringLiteral("second_station"));
    // a window run meanwhile takes a third number and leaves nothing behind
    auto w = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(w);
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    w->btnCXClick();
    QCOMPARE(w->result()->recordCount(), 2);
    // Although both earlier runs were rolled back, the window's run number is larger than either.
    QVERIFY(w->result()->statement().boundValue(QStringLiteral("lvID0000")).toDouble() >
            std::max(runA.toDouble(), runB.toDouble()));
}

// The server ends the session of the report's connection between two runs: the next run
// fails visibly and leaves the grid as it was; the one after opens the connection again.
void TestReports::lostConnectionLeavesTheWindowUsable()
{
    auto w = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(w);
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    w->btnCXClick();
    QCOMPARE(w->result()->recordCount(), 2);
    // the window's worker connection is the one of its kind
    WorkerRead probe(w->objectName());
    DataSet backend;
    QCOMPARE(probe.run(backend, Statement(QStringLiteral("select pg_backend_pid() as PID"))),
             WorkerRead::Outcome::Done);
    const QString pid = backend.text(QStringLiteral("PID"));
    QVERIFY(m_database.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid)));
    // The session may take a moment to end; polled for up to 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_database.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = %1")
                              .arg(pid))
            .toInt(),
        0, 5000);
    // This run meets the ended session: one message captioned 错误, and the grid keeps its two rows.
    w->btnCXClick();
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("错误"));
    QCOMPARE(w->result()->recordCount(), 2); // the grid as it was
    shownMessages().clear();
    // The run after opens the connection again and succeeds.
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    QCOMPARE(reportRows(*w->result(), {"XMHJ00", "SFXM01"}),
             (QStringList{"心血管内科|2.00|240.00", "呼吸内科|1.00|1080.50"}));
    QCOMPARE(runRows(), 0);
}

void TestReports::cancelledRunLeavesNothing_data()
{
    QTest::addColumn<bool>("resort");
    QTest::addColumn<bool>("escape");    // Esc in the window, else "取消"
    QTest::addColumn<QString>("slowAt"); // in the procedure (INSERT) or the clean-up (DELETE)
    // The query rows cover both ways of stopping and both places to be held; the re-sort row uses
    // Esc only.
    QTest::newRow("query, procedure, Esc") << false << true << "INSERT";
    QTest::newRow("query, procedure, 取消") << false << false << "INSERT";
    QTest::newRow("query, clean-up, Esc") << false << true << "DELETE";
    QTest::newRow("re-sort, procedure, Esc") << true << true << "INSERT";
}

// A run stopped while the server works: the statement ends on the server, the transaction
// with the run's rows is rolled back, the grid and its marker stay as they were, and the
// next run gives the right figures.
void TestReports::cancelledRunLeavesNothing()
{
    QFETCH(bool, resort);
    QFETCH(bool, escape);
    QFETCH(QString, slowAt);
    auto w = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(w);
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    const QStringList fields{"XMHJ00", "SFXM01", "SFXM09"};
    const QStringList expected{"心血管内科|2.00|240.00|120.00", "呼吸内科|1.00|1080.50|1080.50"};
    // A re-sort needs a result, so the grid is filled first with the expected rows.
    if (resort) {
        w->btnCXClick();
        QCOMPARE(reportRows(*w->result(), fields), expected);
    }
    // Kept to prove later that the statement behind the grid is unchanged; empty when nothing was
    // shown yet.
    const QString sqlBefore = w->result()->isOpen() ? w->result()->sql() : QString();
    // A 60-second sleep outlasts both the one-second timer and the 20-second limit below.
    QVERIFY(setFault(slowAt, 60));
    auto *progress = w->findChild<TReadProgress *>();
    QVERIFY(progress);
    int sleeping = -1;
    bool barShown = false;
    QString status;
    // Fires a second into the run, before the click below returns: it records the held sessions,
    // the progress bar and its text, then stops the run by Esc on the grid or by the bar's
    // btnCancelRead.
    QTimer::singleShot(1000, w.get(), [&] {
        sleeping = sleepingBackends();
        barShown = !progress->isHidden();
        status = progress->statusText();
        if (escape)
            QTest::keyClick(w->grid(), Qt::Key_Escape);
        else
            QTest::mouseClick(progress->findChild<QPushButton *>(QStringLiteral("btnCancelRead")),
                              Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    if (resort)
        emit w->grid()->horizontalHeader()->sectionClicked(
            w->grid()->columnOfField(QStringLiteral("XMHJ00")));
    else
        w->btnCXClick();
    // The call must return well before the 60-second sleep would end.
    QVERIFY2(clock.elapsed() < 20000, "the window waited for the server");
    // Exactly one session was held in pg_sleep when the timer fired.
    QCOMPARE(sleeping, 1);
    QVERIFY(barShown);
    QVERIFY2(status.startsWith(QStringLiteral("已读取 ")), qPrintable(status));
    // Once stopped, the bar is hidden again, and a stop shows no message.
    QVERIFY(progress->isHidden());
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    // the server gives the statement up, and the run's rows go with its transaction
    QTRY_COMPARE_WITH_TIMEOUT(sleepingBackends(), 0, 10000);
    QCOMPARE(runRows(), 0);
    // A result exists only where the grid was filled before the stopped run.
    QCOMPARE(w->result()->isOpen(), resort);
    if (resort) {
        QCOMPARE(w->result()->sql(), sqlBefore);
        QCOMPARE(reportRows(*w->result(), fields), expected);
        // -1 is what the grid reports after the stop; the first fill set no sort, so the rows are
        // unsorted.
        QCOMPARE(w->grid()->sortColumn(), -1); // the marker back where the rows are
    }
    // the window goes on: the next run has the right figures and leaves no rows
    QVERIFY(m_database.exec(QStringLiteral("delete from vm_hospital.rz_report_fault")));
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    QCOMPARE(reportRows(*w->result(), fields), expected);
    QCOMPARE(runRows(), 0);
}

void TestReports::serverErrorLeavesTheWindowUsable_data()
{
    QTest::addColumn<bool>("insuredIncome"); // else the inpatient averages
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<bool>("reportedByProcedure"); // its two messages, else the server's error
    QTest::newRow("averages, procedure") << false << "INSERT" << true;
    QTest::newRow("averages, clean-up") << false << "DELETE" << false;
    QTest::newRow("insured income, procedure") << true << "INSERT" << true;
}

// The server refuses the run after the procedure has written rows: the procedure's own
// problem shows its two messages, an error of a statement shows the server's text; either
// way the run's rows are gone, the grid is as it was and the window serves the next run.
void TestReports::serverErrorLeavesTheWindowUsable()
{
    QFETCH(bool, insuredIncome);
    QFETCH(QString, failAt);
    QFETCH(bool, reportedByProcedure);
    // Both windows are handled through TReportFrame.
    std::unique_ptr<TReportFrame> w;
    if (insuredIncome)
        w = openWindow<Tfrm_BB_YBSRZZSRBL>();
    else
        w = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(w);
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    const QStringList before = reportRows(*w->result(), {"XMHJ00", "SFXM01"});
    // The income report gives nine rows, the inpatient averages two.
    QCOMPARE(before.size(), insuredIncome ? 9 : 2);
    // Quotes, a semicolon and "--" test both setFault's quoting and that the message carries the
    // text unchanged.
    const QString refusal = QStringLiteral("统计被拒绝: 'O''Brien'; -- 表");
    // Zero seconds: the statement fails without delay.
    QVERIFY(setFault(failAt, 0, refusal));
    w->btnCXClick();
    QCOMPARE(shownMessages().size(), 1);
    const ShownMessage shown = shownMessages().first();
    if (reportedByProcedure) {
        // A problem reported by the procedure shows the window's title with "!" as caption and the
        // server's text in the details.
        QCOMPARE(shown.caption, w->windowTitle() + u'!');
        QVERIFY2(!shown.text.isEmpty(), "the procedure's message for the operator");
        QVERIFY2(shown.details.contains(refusal), qPrintable(shown.details));
    } else {
        // An error of the clean-up statement shows caption 错误, with the server's text in the
        // message itself.
        QCOMPARE(shown.caption, QStringLiteral("错误"));
        QVERIFY2(shown.text.contains(refusal), qPrintable(shown.text));
    }
    QCOMPARE(reportRows(*w->result(), {"XMHJ00", "SFXM01"}), before);
    QCOMPARE(runRows(), 0);
    shownMessages().clear();
    QVERIFY(m_database.exec(QStringLiteral("delete from vm_hospital.rz_report_fault")));
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    // After the failure the window still gives the same figures.
    QCOMPARE(reportRows(*w->result(), {"XMHJ00", "SFXM01"}), before);
}

// --- rights

void TestReports::rightsOffShowEverything()
{
    auto w = openWindow<Tfrm_BB_MZCJFYBB>();
    QVERIFY(w);
    QVERIFY(!w->rights().on);
    TExpandComboBox *main = w->mainCentres();
    // Five entries: 全部 with value -2 first, 省保（异地） with value -1 last.
    QCOMPARE(main->count(), 5);
    QCOMPARE(main->itemText(0), QStringLiteral("全部"));
    QCOMPARE(main->Values().value(0), QStringLiteral("-2"));
    QCOMPARE(main->itemText(1), QStringLiteral("市医保中心"));
    QCOMPARE(main->itemText(4), QStringLiteral("省保（异地）"));
    QCOMPARE(main->Values().value(4), QStringLiteral("-1"));
    // 全部 plus the five IC_YBBRLB rows.
    QCOMPARE(w->subCentres()->count(), 6);
    // choosing a big centre refills the sub-centres with its own
    main->setCurrentIndex(1);
    QStringList subs;
    for (int i = 0; i < w->subCentres()->count(); ++i)
        subs << w->subCentres()->itemText(i);
    // Sorted because only the set of entries is asserted.
    subs.sort();
    QCOMPARE(subs, (QStringList{"全部", "市医保中心", "市职工医保"}));
}

void TestReports::rightsWithoutRowWarn()
{
    // Rights are on, but operator 1002 has no YB_DZXQX0 row.
    setRights(true);
    auto w = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(w);
    QVERIFY(w->rights().on);
    // Without a rights row the granted centres read "无".
    QCOMPARE(w->rights().centres, QStringLiteral("无"));
    // Only 全部 and 省保（异地） remain, and 全部 alone among the sub-centres.
    QCOMPARE(w->mainCentres()->count(), 2); // 全部 and 省保（异地）
    QCOMPARE(w->subCentres()->count(), 1);
    // The query is refused with one message, and the result is never opened.
    w->btnCXClick();
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().text,
             QStringLiteral("您当前登录工号没维护统计本报表数据权限！"));
    QVERIFY(!w->result()->isOpen());
    // the ratio reports have no rights
    auto ratio = openWindow<Tfrm_BB_XNHMLWYZBTJBB>();
    QVERIFY(ratio);
    QVERIFY(!ratio->rights().on);
}

void TestReports::rightsRowFiltersListsAndFigures()
{
    // Rights row for report 2 and operator 1002: centres 01, departments 201.
    QVERIFY(
        m_database.exec(QStringLiteral("insert into vm_hospital.YB_DZXQX0 (TJBBID,YGBH00,DZXQX0,"
                                       "KSQX00) values (2,1002,'01','201')")));
    setRights(true);
    auto w = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(w);
    QCOMPARE(w->rights().centres, QStringLiteral("01"));
    // Three entries now, 市医保中心 at 1; item 2 is not asserted.
    QCOMPARE(w->mainCentres()->count(), 3);
    QCOMPARE(w->mainCentres()->itemText(1), QStringLiteral("市医保中心"));
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    w->btnCXClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    // Only Z1 lies in centre 01 and department 201: one stay of 200.
    QCOMPARE(reportRows(*w->result(), {"XMHJ00", "SFXM01"}), QStringList{"心血管内科|1.00|200.00"});
    // Removed so later tests run without rights rows again.
    QVERIFY(m_database.exec(QStringLiteral("delete from vm_hospital.YB_DZXQX0")));
}

void TestReports::offSiteLimitsTheSubCentres()
{
    auto w = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(w);
    // The last entry is the off-site marker, -1.
    w->mainCentres()->setCurrentIndex(w->mainCentres()->count() - 1);
    QCOMPARE(w->chosenCentres().main, QStringLiteral("-1"));
    QStringList subs;
    for (int i = 0; i < w->subCentres()->count(); ++i)
        subs << w->subCentres()->itemText(i);
    // Off-site keeps the rows whose YBZXLB is 1: 省医保异地 and 省内异地职工.
    QCOMPARE(subs, (QStringList{"全部", "省医保异地", "省内异地职工"}));
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    w->btnCXClick();
    // Only Z3, under its discharge department 心血管内科: one stay of 40.
    QCOMPARE(reportRows(*w->result(), {"XMHJ00", "SFXM01"}), QStringList{"心血管内科|1.00|40.00"});
}

// --- print and export

void TestReports::printTexts()
{
    auto w = openWindow<Tfrm_BB_ZYCJFYBB>();
    QVERIFY(w);
    w->fromDate()->setDate(QDate(2024, 3, 1));
    w->toDate()->setDate(QDate(2024, 3, 31));
    // The condition line shows the date range and 全部 for both pickers.
    QCOMPARE(w->conditionLine(),
             QStringLiteral("出院日期:2024-03-01 至 2024-03-31  医保大中心:全部  "
                            "医保分中心:全部"));
    // The footer takes the operator's name from the session and the date from the fixed clock.
    QCOMPARE(w->footerLine(),
             QStringLiteral("审核人:_________    制表人: 审核员   制表时间:2024-04-02"));
    auto s = openWindow<Tfrm_BB_MZKSSRTQDBB>();
    QVERIFY(s);
    s->fromDate()->setDate(QDate(2024, 6, 5));
    // The same-period window prints only year and month, 2024-06 from 5 June.
    QCOMPARE(s->conditionLine(),
             QStringLiteral("统计年月:2024-06  医保大中心:全部  医保分中心:全部"));
    auto r = openWindow<Tfrm_BB_YBSRZZSRBL>();
    QVERIFY(r);
    // With the pickers never set, both ends show the clock's date.
    QCOMPARE(r->conditionLine(), QStringLiteral("日期:2024-04-02 至 2024-04-02"));
    // "打印" before the first query does nothing (no print window)
    r->BtnTSDYClick();
    QVERIFY(!r->result()->isOpen());
}

void TestReports::exportXlsx()
{
    auto w = openWindow<Tfrm_BB_XNHMLWYZBTJBB>();
    QVERIFY(w);
    const QString file = m_files.filePath(QStringLiteral("rural.xlsx"));
    // Exporting before any query fails with one message and writes nothing.
    QVERIFY(!w->exportXlsx(file)); // nothing yet
    QCOMPARE(shownMessages().size(), 1);
    w->fromDate()->setDate(QDate(2024, 1, 1));
    w->toDate()->setDate(QDate(2024, 12, 31));
    w->btnCXClick();
    QVERIFY(w->result()->isOpen());
    // The income window, queried for March 2024, exports a non-empty file.
    auto income = openWindow<Tfrm_BB_YBSRZZSRBL>();
    income->fromDate()->setDate(QDate(2024, 3, 1));
    income->toDate()->setDate(QDate(2024, 3, 31));
    income->btnCXClick();
    const QString second = m_files.filePath(QStringLiteral("income.xlsx"));
    QVERIFY(income->exportXlsx(second));
    QVERIFY(QFileInfo(second).size() > 0);
}

// QTEST_MAIN creates the QApplication the windows need.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
