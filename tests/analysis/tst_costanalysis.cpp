// The cost analysis windows on the stand-in database: the four results on a small documented
// fixture (CostAnalysisFixture.h), runs of different periods interleaved on two connections,
// and the windows driven through their named widgets.
#include "CostAnalysisFixture.h"

#include "analysis/AnalysisWindows.h"
#include "analysis/CostAnalysisChart.h"
#include "analysis/CostAnalysisStatements.h"
#include "analysis/CostAnalysisWindows.h"
#include "app/ui/Messages.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "db/SystemClock.h"
#include "db/WorkerRead.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/PrintGrid.h"
#include "widgets/Sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using WindowMaker = std::function<TCostAnalysisFrame *()>;
// Registering both types lets the period conditions and the window factories travel through QTest
// data columns.
Q_DECLARE_METATYPE(CostAnalysisConditions)
Q_DECLARE_METATYPE(WindowMaker)

namespace {

// now() always answers 31 March 2024 at 9:00 and set() refuses every change. The default periods
// the windows show are therefore known in advance, as firstShowFillsTheLists checks.
class FixedClock : public SystemClock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 31), QTime(9, 0)); }
    bool set(const QDateTime &) override { return false; }
};

// Collects the texts that the recording presenter installed in initTestCase has kept. init clears
// the record before each test, so a test sees only its own messages.
QStringList messageTexts()
{
    QStringList out;
    for (const ShownMessage &m : shownMessages())
        out << m.text;
    return out;
}

// ByVisit, ByDoctor, ByStay and ByWard each name a window's result statement; CategoriesByDoctor
// and CategoriesByWard name the category breakdowns.
enum Kind
{
    ByVisit,
    ByDoctor,
    ByStay,
    ByWard,
    CategoriesByDoctor,
    CategoriesByWard
};

// Maps a kind to its statement builder. The empty Statement after the switch is reached only for a
// value outside the enum.
Statement statementOf(Kind kind, const CostAnalysisConditions &c, const SqlDialect &d)
{
    switch (kind) {
    case ByVisit:
        return OutpatientCostByPatientStatement(c, d);
    case ByDoctor:
        return OutpatientCostByDoctorStatement(c, d);
    case ByStay:
        return InpatientCostByPatientStatement(c, d);
    case ByWard:
        return InpatientCostByWardStatement(c, d);
    case CategoriesByDoctor:
        return OutpatientCategoriesByDoctorStatement(c, d);
    case CategoriesByWard:
        return InpatientCategoriesByWardStatement(c, d);
    }
    return {};
}

// A number as the comparisons write it: "113.33", "70", "0.5".
QString number(const QVariant &v)
{
    // Formats to two decimals, then strips trailing zeros and a bare dot. For example, 113.333
    // gives "113.33" and stays; 70 gives "70.00", then "70"; 0.5 gives "0.50", then "0.5".
    return QString::number(v.toString().toDouble(), 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// The rows of a data set, each as "field values|..." over `fields`; the amounts of
// `categories` that are not zero follow as "caption:amount", in the categories' order.
// Rows come sorted (the statements have no order).
QStringList render(const DataSet &q, const QStringList &fields,
                   const QList<CostCategory> &categories = {})
{
    QStringList rows;
    for (int p = 0; p < q.recordCount(); ++p) {
        // Each position is turned into a row with rowAt before any value is read; the values then
        // come from that row.
        const int row = q.rowAt(p);
        QStringList parts;
        for (const QString &f : fields) {
            const QVariant v = q.valueAt(row, q.fieldIndex(f));
            bool numeric = false;
            // A field counts as numeric when its text parses as a double. Ids and amounts then
            // pass through number(), so a registration id comes out as "2"; names stay as text.
            v.toString().toDouble(&numeric);
            parts << (numeric ? number(v) : v.toString());
        }
        QStringList amounts;
        for (const CostCategory &c : categories) {
            const QVariant v = q.valueAt(row, q.fieldIndex(c.resultField));
            // Zero amounts are skipped, so only categories the row was charged for appear. A value
            // that does not parse also converts to 0 and is left out.
            if (v.toString().toDouble() != 0)
                amounts << c.caption + u':' + number(v);
        }
        // The amounts part is appended, even when empty, only if categories were given. Doctor and
        // ward rows therefore get no trailing '|'.
        if (!categories.isEmpty())
            parts << amounts.join(u' ');
        rows << parts.join(u'|');
    }
    // Sorting makes the comparison independent of the order the database returns, since the
    // statements ask for none.
    rows.sort();
    return rows;
}

QStringList renderKind(Kind kind, const DataSet &q)
{
    switch (kind) {
    case ByVisit:
        return render(q, {"brxm00", "ghid00", "hjje00", "ybzfje", "zfje00", "jzysxm"},
                      OutpatientCostCategories());
    case ByDoctor:
        // The doctor result spells its total field "Hjje00" with a capital H, the same name the
        // window's grid column uses.
        return render(q, {"jzysxm", "jzrc00", "Hjje00", "rjfy00", "ybzf00", "grzf00"});
    case ByStay:
        return render(q, {"brxm00", "zyid00", "hjje00", "ybzfje", "zfje00"},
                      InpatientCostCategories());
    case ByWard:
        return render(q, {"bmmc00", "zyrc00", "hjje00", "ybzf00", "zfje00", "rjfy00"});
    case CategoriesByDoctor:
        return render(q, {"jzysxm"}, OutpatientCostCategories());
    case CategoriesByWard:
        return render(q, {"bmmc00"}, InpatientCostCategories());
    }
    return {};
}

CostAnalysisConditions period(const QString &from, const QString &to,
                              const QString &centre = QStringLiteral("0101"),
                              const QString &disease = QString())
{
    // Fields are filled in the order centre, disease, from, to. The default centre "0101" is the
    // code that concurrentRunsKeepTheirPeriods reads for 市职工医保.
    return {centre, disease, from, to};
}

// Each row reads name|id|total|insurance pays|self pays|doctor|categories. The totals are the
// category sums: 张三 has 40+5+10+45 = 100, split 70 + 30; 李四 has 100+60+40 = 200, split 160 + 40.
const QStringList MarchByVisit = {
    "孙六|5|70|50|20|赵医生|中药费:70",
    "张三|1|100|70|30|王医生|西药费:40 挂号费:5 诊查费:10 化验费:45",
    "李四|2|200|160|40|王医生|西药费:100 检查费:60 MRI费:40",
};
// The April patient's name holds a quote and a space, so the result must carry such text through
// unchanged.
const QStringList AprilByVisit = {"O'Neil 王|3|50|40|10|赵医生|成药费:20 CT费:30"};
// The stay rows follow the same rule. For example, 王一 has 300+200+100+400 = 1000, split 800 + 200,
// and 王二 has 100+400 = 500.
const QStringList MarchByStay = {
    "王一|11|1000|800|200|西药费:300 床位费:200 护理费:100 检查费:400",
    "王三|13|400|350|50|手术费:300 其他医疗费:100",
    "王二|12|500|350|150|西药费:100 治疗费:400",
};
const QStringList AprilByStay = {"王一|11|400|400|0|西药费:400"};

// The view definition an older workstation still sends for its period (PostgreSQL's
// spelling of the item numbers).
QString legacyViewDefinition(bool outpatient, const QString &from, const QString &to)
{
    // Takes the breakdown text and rewrites each decode(xmbh00,N, into decode(xmbh00,N::numeric,.
    // It then pastes the period in as quoted literals where :KSRQ00 and :JSRQ00 stood. The
    // outpatient or inpatient view name is chosen from the flag.
    QString body = SettlementBreakdownText(outpatient);
    body.replace(QRegularExpression(QStringLiteral(R"(decode\(xmbh00,(\d+) ?,)")),
                 QStringLiteral("decode(xmbh00,\\1::numeric,"))
        .replace(QStringLiteral(":KSRQ00"), u'\'' + from + u'\'')
        .replace(QStringLiteral(":JSRQ00"), u'\'' + to + u'\'');
    return QStringLiteral("create or replace view %1 as  ")
               .arg(outpatient ? QStringLiteral("vw_sf_jzmx01")
                               : QStringLiteral("vw_zy_jzmx00_temp")) +
           body;
}

} // namespace

class TestCostAnalysis : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void resultsLive_data();
    void resultsLive();
    void concurrentRunsKeepTheirPeriods_data();
    void concurrentRunsKeepTheirPeriods();
    void sharedViewsAreLeftAlone();

    void openedAsNewInstances();
    void captionsColumnsAndFooters_data();
    void captionsColumnsAndFooters();
    void firstShowFillsTheLists();
    void noCentreChosen_data();
    void noCentreChosen();
    void wardAsksForAKnownCentre();
    void unknownCentreFindsNothing_data();
    void unknownCentreFindsNothing();
    void runShowsFootersAndFormats_data();
    void runShowsFootersAndFormats();
    void datesInReverseOrder();
    void specialDiseaseByName_data();
    void specialDiseaseByName();
    void printTexts();
    void exportXlsx();
    void chartFollowsTheGridsOrder();
    void chartOfDoctorsAndWards_data();
    void chartOfDoctorsAndWards();
    void chartExports();
    void enterMovesAlongTheConditions();
    void databaseErrorIsShown();
    void slowReadIsGivenUpWithEscape();

private:
    // Returns null when prepareFirstShow fails, so a caller's QVERIFY(w) or dereference shows the
    // failure at once.
    template <typename W> std::unique_ptr<W> openWindow();
    // Chooses the centre and the period and runs the analysis.
    void runMarch(TCostAnalysisFrame &w, const QString &centre = QStringLiteral("市职工医保"));
    void setPeriod(TCostAnalysisFrame &w, QDate from, QDate to);

    // Created in initTestCase and dropped in cleanupTestCase, so every test shares one database
    // and its fixture.
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    FixedClock m_clock;
    // Export tests write their xlsx, png and pdf files here.
    QTemporaryDir m_files;
};

void TestCostAnalysis::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    QStringList fixture = CostAnalysisFixture();
    // With vm_hospital first on the search path, the fixture's unqualified names resolve to the
    // hospital schema before oracle or public.
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    // The whole fixture is joined into one text with ";\n" between statements and run in a single
    // exec call.
    QVERIFY2(m_database.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    // The main module opens as superuser on the test database. DataSets built on MainAlias read
    // through this connection.
    m_module->openMain(m_database.superuser());
    // Messages are recorded instead of shown, so no dialog blocks the run and tests can compare
    // the texts.
    SetMessagePresenter(recordMessage);
    SetSystemClock(&m_clock);
    QVERIFY(m_files.isValid());
}

void TestCostAnalysis::cleanupTestCase()
{
    // Teardown undoes initTestCase in reverse. The worker connections and the main module are
    // closed before the drop, so no session of this program is left on the database being removed.
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    CloseWorkerConnections();
    m_module.reset();
    m_database.drop();
}

void TestCostAnalysis::init()
{
    shownMessages().clear();
}

void TestCostAnalysis::cleanup()
{
    // what a test left open on the main connection is not the next one's
    ExecSql(QStringLiteral("RollBack"));
}

template <typename W> std::unique_ptr<W> TestCostAnalysis::openWindow()
{
    auto w = std::make_unique<W>();
    // A window that cannot prepare its first show is discarded and never returned half set up.
    if (!w->prepareFirstShow())
        return nullptr;
    return w;
}

void TestCostAnalysis::setPeriod(TCostAnalysisFrame &w, QDate from, QDate to)
{
    // The pickers are found by object name, the same way the operator's widgets are reached
    // everywhere else in these tests.
    w.findChild<QDateEdit *>(QStringLiteral("dtpFrom"))->setDate(from);
    w.findChild<QDateEdit *>(QStringLiteral("dtpTo"))->setDate(to);
}

void TestCostAnalysis::runMarch(TCostAnalysisFrame &w, const QString &centre)
{
    // Setting the edit text rather than choosing an index lets tests type names that are not in
    // the list, blanks, or nothing at all.
    w.findChild<QComboBox *>(QStringLiteral("cmbCentre"))->setEditText(centre);
    setPeriod(w, QDate(2024, 3, 1), QDate(2024, 3, 31));
    w.btnAnalyseClick();
}

// Each window's result for a centre and a period, the charts' categories per doctor and ward.
void TestCostAnalysis::resultsLive_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<CostAnalysisConditions>("conditions");
    QTest::addColumn<QStringList>("rows");
    // Both periods use the default centre "0101"; the rows below override the centre or disease
    // only where they test it.
    const auto march = period(QStringLiteral("20240301"), QStringLiteral("20240331"));
    const auto april = period(QStringLiteral("20240401"), QStringLiteral("20240430"));
    // visits: only those with a doctor; settlement 106 has no details and is left out
    QTest::newRow("by visit, March") << int(ByVisit) << march << MarchByVisit;
    QTest::newRow("by visit, April") << int(ByVisit) << april << AprilByVisit;
    QTest::newRow("by visit, one day")
        << int(ByVisit) << period("20240305", "20240305")
        << QStringList{"张三|1|100|70|30|王医生|西药费:40 挂号费:5 诊查费:10 化验费:45"};
    QTest::newRow("by visit, last day of the period")
        << int(ByVisit) << period("20240331", "20240331")
        << QStringList{"李四|2|200|160|40|王医生|西药费:100 检查费:60 MRI费:40"};
    QTest::newRow("by visit, special disease")
        << int(ByVisit) << period("20240301", "20240331", "0101", "M04")
        << QStringList{"李四|2|200|160|40|王医生|西药费:100 检查费:60 MRI费:40"};
    // M05 is a known disease code, but no settlement in the fixture carries it, so the result is
    // empty rather than an error.
    QTest::newRow("by visit, a disease without settlements")
        << int(ByVisit) << period("20240301", "20240331", "0101", "M05") << QStringList{};
    QTest::newRow("by visit, other centre")
        << int(ByVisit) << period("20240301", "20240331", "0201")
        << QStringList{"周七|6|90|90|0|王医生|西药费:90"};
    // An empty centre code matches nothing and gives an empty result, not a failure.
    QTest::newRow("by visit, unknown centre")
        << int(ByVisit) << period("20240301", "20240331", "") << QStringList{};
    // doctors: every settlement counts (106 too), the pooled fund and account only
    QTest::newRow("by doctor, March")
        << int(ByDoctor) << march
        << QStringList{"王医生|3|340|113.33|230|90", "赵医生|1|70|70|50|20"};
    QTest::newRow("by doctor, special disease")
        << int(ByDoctor) << period("20240301", "20240331", "0101", "M04")
        << QStringList{"王医生|1|200|200|140|40"};
    QTest::newRow("by doctor, April")
        << int(ByDoctor) << april << QStringList{"赵医生|1|50|50|35|10"};
    QTest::newRow("by doctor, unknown centre")
        << int(ByDoctor) << period("20240301", "20240331", "") << QStringList{};
    QTest::newRow("by stay, March") << int(ByStay) << march << MarchByStay;
    QTest::newRow("by stay, April") << int(ByStay) << april << AprilByStay;
    QTest::newRow("by stay, unknown centre")
        << int(ByStay) << period("20240301", "20240331", "") << QStringList{};
    // wards: the settlement without a ward is left out
    QTest::newRow("by ward, March")
        << int(ByWard) << march
        << QStringList{"呼吸内科病区|1|300|250|50|300", "心血管内科病区|2|1500|1150|350|750"};
    QTest::newRow("by ward, April")
        << int(ByWard) << april << QStringList{"心血管内科病区|1|400|400|0|400"};
    // Centre 0201 has its own ward stay, separate from the 0101 figures above.
    QTest::newRow("by ward, other centre") << int(ByWard) << period("20240301", "20240331", "0201")
                                           << QStringList{"呼吸内科病区|1|600|600|0|600"};
    // 王医生's 西药费 of 140 is 张三's 40 plus 李四's 100, summed over his March visits.
    QTest::newRow("categories by doctor")
        << int(CategoriesByDoctor) << march
        << QStringList{"王医生|西药费:140 挂号费:5 诊查费:10 检查费:60 化验费:45 MRI费:40",
                       "赵医生|中药费:70"};
    QTest::newRow("categories by doctor, special disease")
        << int(CategoriesByDoctor) << period("20240301", "20240331", "0101", "M04")
        << QStringList{"王医生|西药费:100 检查费:60 MRI费:40"};
    // The 心血管内科病区 categories are 王一's and 王二's added together. For example, 西药费 is 300 + 100 = 400
    // and 治疗费 comes from 王二 alone.
    QTest::newRow("categories by ward")
        << int(CategoriesByWard) << march
        << QStringList{"呼吸内科病区|手术费:300",
                       "心血管内科病区|西药费:400 床位费:200 护理费:100 检查费:400 治疗费:400"};
}

void TestCostAnalysis::resultsLive()
{
    QFETCH(int, kind);
    QFETCH(CostAnalysisConditions, conditions);
    QFETCH(QStringList, rows);
    // The statement is built for MainDialect, the dialect of the MainAlias connection the DataSet
    // reads through.
    DataSet q(MainAlias);
    q.open(statementOf(Kind(kind), conditions, MainDialect()));
    QCOMPARE(renderKind(Kind(kind), q), rows);
}

// Two workstations analyse different periods at the same time, statement by statement in
// turn, while a third (an older program) keeps redefining the shared per-period views for
// yet other periods: each run gets its own period's figures.
void TestCostAnalysis::concurrentRunsKeepTheirPeriods_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("march");
    QTest::addColumn<QStringList>("april");
    QTest::newRow("outpatient by visit") << int(ByVisit) << MarchByVisit << AprilByVisit;
    QTest::newRow("inpatient by stay") << int(ByStay) << MarchByStay << AprilByStay;
}

void TestCostAnalysis::concurrentRunsKeepTheirPeriods()
{
    QFETCH(int, kind);
    QFETCH(QStringList, march);
    QFETCH(QStringList, april);
    // Only ByVisit and ByStay rows exist, so any other kind here means the inpatient view.
    const bool outpatient = kind == ByVisit;
    const QString a = QStringLiteral("workstationA"), b = QStringLiteral("workstationB"),
                  old = QStringLiteral("olderWorkstation");
    // A and B keep their transactions open, as a workstation does. The older program's connection
    // commits each statement, so every view it redefines is visible to the others at once.
    OpenConnection(a, m_database.superuser(), TransactionMode::KeepOpen);
    OpenConnection(b, m_database.superuser(), TransactionMode::KeepOpen);
    OpenConnection(old, m_database.superuser(), TransactionMode::AutoCommit);
    {
        DataSet qa(a), qb(b), qold(old);
        // The dialect is taken from A's connection; B reaches the same database with the same
        // user.
        const SqlDialect &d = DialectOf(ConnectionOf(a));
        const auto code = [](DataSet &q) {
            q.open(CostCentreCodeStatement(QStringLiteral("市职工医保")));
            return q.text(QStringLiteral("YBLB00"));
        };
        const QString codeA = code(qa);
        // Between every pair of reads by A and B, the older connection redefines the shared views
        // for a period different from the next read. A statement that went through those views
        // would return the wrong month.
        qold.execute(Statement(legacyViewDefinition(outpatient, "20240401", "20240430")));
        const QString codeB = code(qb);
        QCOMPARE(codeA, QStringLiteral("0101"));
        QCOMPARE(codeB, QStringLiteral("0101"));
        qold.execute(Statement(legacyViewDefinition(outpatient, "20240101", "20241231")));
        qa.open(statementOf(Kind(kind), period("20240301", "20240331", codeA), d));
        qold.execute(Statement(legacyViewDefinition(outpatient, "20240301", "20240331")));
        qb.open(statementOf(Kind(kind), period("20240401", "20240430", codeB), d));
        QCOMPARE(renderKind(Kind(kind), qa), march);
        QCOMPARE(renderKind(Kind(kind), qb), april);
        // and again the other way round, B first
        qb.open(statementOf(Kind(kind), period("20240401", "20240430", codeB), d));
        qold.execute(Statement(legacyViewDefinition(outpatient, "20240401", "20240430")));
        qa.open(statementOf(Kind(kind), period("20240301", "20240331", codeA), d));
        QCOMPARE(renderKind(Kind(kind), qa), march);
        QCOMPARE(renderKind(Kind(kind), qb), april);
        // The views are left holding a definition that contains 99999999, which
        // sharedViewsAreLeftAlone then checks for.
        qold.execute(Statement(legacyViewDefinition(outpatient, "00000000", "99999999")));
    }
    // The DataSets lived in the block above, so they are gone before their connections are
    // removed.
    for (const QString &alias : {a, b, old})
        RemoveConnection(alias);
}

// A run of any window defines nothing: the shared views keep the definition they had.
void TestCostAnalysis::sharedViewsAreLeftAlone()
{
    // Reads both views' definitions from the catalogue, joined by '|' in name order, so any change
    // to either one alters the string.
    const auto definitions = [this] {
        return m_database
            .scalar(QStringLiteral("select string_agg(pg_get_viewdef(c.oid), '|' order by "
                                   "relname) from pg_class c where relname in "
                                   "('vw_sf_jzmx01','vw_zy_jzmx00_temp')"))
            .toString();
    };
    const QString before = definitions();
    QVERIFY(before.contains(QStringLiteral("99999999")));
    auto byVisit = openWindow<Tfrm_mz_ybfyfx_br>();
    auto byStay = openWindow<TFrm_Zy_YbFyFx_Br>();
    runMarch(*byVisit);
    runMarch(*byStay);
    QVERIFY(messageTexts().isEmpty());
    // The March fixture has three visits with details and three stays, matching MarchByVisit and
    // MarchByStay.
    QCOMPARE(byVisit->result()->recordCount(), 3);
    QCOMPARE(byStay->result()->recordCount(), 3);
    QCOMPARE(definitions(), before);
}

void TestCostAnalysis::openedAsNewInstances()
{
    RegisterAnalysisWindows();
    // The names are given in the mixed case they are registered under; each one must open a new
    // visible frame on every request.
    for (const QString &name :
         {QStringLiteral("frm_mz_ybfyfx_br"), QStringLiteral("frm_mz_ybfyfx_YS"),
          QStringLiteral("Frm_Zy_YbFyFx_Br"), QStringLiteral("frm_zy_ybfyfx_bq")}) {
        QPointer<QWidget> first = CreateChildWindow(name);
        QPointer<QWidget> second = CreateChildWindow(name);
        QVERIFY2(first && second, qPrintable(name + messageTexts().join(u'|')));
        QVERIFY(first != second);
        QVERIFY(qobject_cast<TCostAnalysisFrame *>(first));
        QVERIFY(first->isVisible());
        first->close();
        second->close();
        // Processing deferred deletes shows that closing each window leads to its deletion: both
        // QPointers must be null afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(!second);
    }
    QVERIFY(messageTexts().isEmpty());
}

void TestCostAnalysis::captionsColumnsAndFooters_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("columns"); // "field 标题" with " Σ" for a footer sum
    QTest::addColumn<bool>("disease");
    // Both patient windows share these category columns. Only the outpatient window's 床位费 column
    // has no footer sum, while the inpatient one sums it.
    const QStringList categories = {"xyf000 西药费 Σ", "cyf000 成药费 Σ", "zyf000 中药费 Σ",
                                    "zcf000 诊查费 Σ"};
    const QStringList rest = {"jcf000 检查费 Σ", "hyf000 化验费 Σ",   "zlf000 治疗费 Σ",
                              "ssf000 手术费 Σ", "jhcf00 救护车费 Σ", "qtf000 其他费 Σ",
                              "mrif00 MRI费 Σ",  "ctf000 CT费 Σ",     "ccf000 彩超费 Σ",
                              "syf000 输氧费 Σ", "sxf000 输血费 Σ",   "mzf000 麻醉费 Σ"};
    QTest::newRow("outpatient by patient")
        << WindowMaker([] { return new Tfrm_mz_ybfyfx_br; }) << "门诊医保费用分析（按病人分组）"
        << (QStringList{"brxm00 病人姓名", "ghid00 挂号号"} << categories << "ghf000 挂号费 Σ"
                                                            << "cwf000 床位费" << rest
                                                            << "mzxgf0 麻醉相关费 Σ"
                                                            << "qtylf0 其他医疗费 Σ"
                                                            << "hjje00 合计 Σ"
                                                            << "ybzfje 医保支付 Σ"
                                                            << "zfje00 自付 Σ"
                                                            << "jzysxm 医师姓名")
        << true;
    QTest::newRow("outpatient by doctor")
        << WindowMaker([] { return new Tfrm_mz_ybfyfx_YS; }) << "门诊医保费用分析（按医师分组）"
        << QStringList{"jzysxm 医师姓名", "jzrc00 就诊人次 Σ", "Hjje00 合计 Σ",
                       "rjfy00 人均费用", "ybzf00 医保支付 Σ", "grzf00 个人支付 Σ"}
        << true;
    QTest::newRow("inpatient by patient")
        << WindowMaker([] { return new TFrm_Zy_YbFyFx_Br; }) << "住院医保费用分析（按病人分组）"
        << (QStringList{"brxm00 病人姓名", "zyid00 住院ID"} << categories << "hlf000 护理费 Σ"
                                                            << "cwf000 床位费 Σ" << rest
                                                            << "mzxgf0 麻醉相关 Σ"
                                                            << "qtylf0 其他医疗费 Σ"
                                                            << "hjje00 合计 Σ"
                                                            << "ybzfje 医保支付 Σ"
                                                            << "zfje00 自费 Σ")
        << false;
    QTest::newRow("inpatient by ward")
        << WindowMaker([] { return new Tfrm_zy_ybfyfx_bq; }) << "住院医保费用分析（按病区分组）"
        << QStringList{"bmmc00 病区",       "zyrc00 人次 Σ", "hjje00 合计 Σ",
                       "ybzf00 医保支付 Σ", "zfje00 自费 Σ", "rjfy00 人均费用"}
        << false;
}

void TestCostAnalysis::captionsColumnsAndFooters()
{
    QFETCH(WindowMaker, make);
    QFETCH(QString, caption);
    QFETCH(QStringList, columns);
    QFETCH(bool, disease);
    // The window is built without prepareFirstShow, so the caption, columns and buttons are
    // checked without reading the database.
    std::unique_ptr<TCostAnalysisFrame> w(make());
    QCOMPARE(w->windowTitle(), caption);
    QStringList shown;
    TDBGridEh *grid = w->grid();
    for (int c = 0; c < grid->columnCount(); ++c) {
        const GridColumn &col = grid->column(c);
        shown << col.fieldName + u' ' + col.title +
                     (col.footerKind == FooterKind::Sum ? QStringLiteral(" Σ") : QString());
    }
    QCOMPARE(shown, columns);
    QCOMPARE(grid->footerRowCount(), 1);
    QVERIFY(grid->isReadOnly());
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    // The disease chooser and its label exist only on the outpatient windows.
    QCOMPARE(bool(w->findChild<QComboBox *>(QStringLiteral("cmbDisease"))), disease);
    QStringList buttons;
    for (const char *name : {"btnAnalyse", "btnPrint", "btnExport", "btnExit"})
        buttons << w->findChild<QAbstractButton *>(QString::fromLatin1(name))->text();
    QCOMPARE(buttons, (QStringList{"开始分析", "打印", "导出", "退出"}));
    QStringList labels;
    // Only the frame's direct child labels are counted, so labels nested deeper cannot satisfy the
    // checks.
    for (QLabel *l : w->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        labels << l->text();
    QVERIFY(labels.contains(QStringLiteral("医保中心：")));
    QVERIFY(labels.contains(QStringLiteral("结算时段：")));
    QVERIFY(labels.contains(QStringLiteral("---")));
    QCOMPARE(labels.contains(QStringLiteral("特殊病种：")), disease);
}

void TestCostAnalysis::firstShowFillsTheLists()
{
    auto w = openWindow<Tfrm_mz_ybfyfx_br>();
    QVERIFY(w);
    // With the clock fixed at 31 March, the default period runs from the day before, 30 March, to
    // the clock's own date.
    QCOMPARE(w->findChild<QDateEdit *>(QStringLiteral("dtpFrom"))->date(), QDate(2024, 3, 30));
    QCOMPARE(w->findChild<QDateEdit *>(QStringLiteral("dtpTo"))->date(), QDate(2024, 3, 31));
    // Returns the box's items sorted, so list order does not matter, together with the text
    // currently shown.
    const auto items = [&](const char *name) {
        auto *box = w->findChild<QComboBox *>(QString::fromLatin1(name));
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        out.sort();
        return std::pair{out, box->currentText()};
    };
    // the insured fee category's centres, names trimmed; nothing chosen
    QCOMPARE(items("cmbCentre").first, (QStringList{"市职工医保", "省直职工医保"}));
    QCOMPARE(items("cmbCentre").second, QString());
    QCOMPARE(items("cmbDisease").first, (QStringList{"糖尿病", "高血压病"}));
    QCOMPARE(items("cmbDisease").second, QString());
    QVERIFY(w->findChild<QComboBox *>(QStringLiteral("cmbCentre"))->isEditable());
}

void TestCostAnalysis::noCentreChosen_data()
{
    QTest::addColumn<QString>("centre");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
}

void TestCostAnalysis::noCentreChosen()
{
    QFETCH(QString, centre);
    auto w = openWindow<Tfrm_zy_ybfyfx_bq>();
    runMarch(*w, centre);
    // A centre of blanks is treated like no centre: one message is shown, nothing is read and no
    // run is recorded.
    QCOMPARE(messageTexts(), QStringList{"请选择医保中心！"});
    QVERIFY(!w->result()->isOpen());
    QVERIFY(!w->lastRun());
}

// The ward statement compares the centre code itself: a name not in the list is answered with
// a message, not with a database error, and nothing is read.
void TestCostAnalysis::wardAsksForAKnownCentre()
{
    auto w = openWindow<Tfrm_zy_ybfyfx_bq>();
    runMarch(*w);
    QCOMPARE(w->result()->recordCount(), 2);
    // The name holds a quote and a statement that would drop a table. It must be answered by the
    // message, and the count of 6 rows in ZY_JZB000 shows the table was left intact.
    runMarch(*w, QStringLiteral("外院'医保; drop table ZY_JZB000"));
    QCOMPARE(messageTexts(),
             QStringList{"没有名为“外院'医保; drop table ZY_JZB000”的医保中心，请选择医保中心！"});
    QCOMPARE(w->result()->recordCount(), 2); // the earlier result stays
    QCOMPARE(
        m_database.scalar(QStringLiteral("select count(*) from vm_hospital.ZY_JZB000")).toInt(), 6);
}

void TestCostAnalysis::unknownCentreFindsNothing_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("by visit") << WindowMaker([] { return new Tfrm_mz_ybfyfx_br; });
    QTest::newRow("by doctor") << WindowMaker([] { return new Tfrm_mz_ybfyfx_YS; });
    QTest::newRow("by stay") << WindowMaker([] { return new TFrm_Zy_YbFyFx_Br; });
}

// Unlike the ward window, these windows turn an unknown name into an empty centre code. They read
// an empty result without any message and record the run with that empty code.
void TestCostAnalysis::unknownCentreFindsNothing()
{
    QFETCH(WindowMaker, make);
    std::unique_ptr<TCostAnalysisFrame> w(make());
    QVERIFY(w->prepareFirstShow());
    runMarch(*w, QStringLiteral("没有这个中心"));
    QVERIFY(messageTexts().isEmpty());
    QVERIFY(w->result()->isOpen());
    QCOMPARE(w->result()->recordCount(), 0);
    QCOMPARE(w->lastRun()->centreCode, QString());
}

void TestCostAnalysis::runShowsFootersAndFormats_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QStringList>("footers"); // "field=footer text"
    QTest::addColumn<QStringList>("cells");   // "field=display text of the first row"
    QTest::addColumn<QStringList>("plain");   // fields shown without a format
    // Footer texts are reached through the grid and cell texts through the data set. By visit, the
    // 370.00 total is 200 + 100 + 70.
    QTest::newRow("by visit") << WindowMaker([] {
        return new Tfrm_mz_ybfyfx_br;
    }) << QStringList{"xyf000=140.00", "ghf000=5.00",  "cwf000=", "hjje00=370.00",
                      "ybzfje=280.00", "zfje00=90.00", "brxm00=", "jzysxm="}
                              << QStringList{"hjje00=200.00", "xyf000=100.00", "cwf000=0.00",
                                             "ghid00=2"}
                              << QStringList{"ghid00"};
    // The doctor footer of 410.00 is 340 + 70, which includes settlement 106. The average column
    // 113.33 is 340 / 3 and has no footer, so its text is empty.
    QTest::newRow("by doctor") << WindowMaker([] {
        return new Tfrm_mz_ybfyfx_YS;
    }) << QStringList{"jzrc00=4", "Hjje00=410.00", "rjfy00=", "ybzf00=280.00", "grzf00=110.00"}
                               << QStringList{"rjfy00=113.33", "jzrc00=3"} << QStringList{"jzrc00"};
    // Inpatient amounts use a thousands separator. The stay total of 1,900.00 is 1000 + 500 + 400.
    QTest::newRow("by stay") << WindowMaker([] {
        return new TFrm_Zy_YbFyFx_Br;
    }) << QStringList{"hjje00=1,900.00", "cwf000=200.00", "ybzfje=1,500.00", "zfje00=400.00"}
                             << QStringList{"hjje00=1,000.00", "zyid00=11"}
                             << QStringList{"zyid00"};
    // The ward total is 1,800.00, not 1,900.00, because the stay without a ward is left out. The
    // first ward's 750.00 average is 1500 / 2.
    QTest::newRow("by ward") << WindowMaker([] {
        return new Tfrm_zy_ybfyfx_bq;
    }) << QStringList{"zyrc00=3", "hjje00=1,800.00", "rjfy00=", "ybzf00=1,400.00", "zfje00=400.00"}
                             << QStringList{"hjje00=1,500.00", "rjfy00=750.00", "zyrc00=2"}
                             << QStringList{"zyrc00"};
}

void TestCostAnalysis::runShowsFootersAndFormats()
{
    QFETCH(WindowMaker, make);
    QFETCH(QStringList, footers);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, plain);
    std::unique_ptr<TCostAnalysisFrame> w(make());
    QVERIFY(w->prepareFirstShow());
    runMarch(*w);
    QVERIFY2(messageTexts().isEmpty(), qPrintable(messageTexts().join(u'|')));
    TDBGridEh *grid = w->grid();
    DataSet *q = w->result();
    // the largest amount first, so that the first row is known
    grid->sortByColumn(grid->columnOfField(QStringLiteral("hjje00")), Qt::DescendingOrder);
    q->first();
    for (const QString &f : footers) {
        const QString field = f.section(u'=', 0, 0);
        QCOMPARE(field + u'=' + grid->footerDisplayText(grid->columnOfField(field)), f);
    }
    for (const QString &c : cells) {
        const QString field = c.section(u'=', 0, 0);
        QCOMPARE(field + u'=' + q->displayText(field), c);
    }
    for (const QString &f : plain)
        QCOMPARE(q->displayFormat(q->fieldIndex(f)), QString());
}

void TestCostAnalysis::datesInReverseOrder()
{
    auto w = openWindow<Tfrm_mz_ybfyfx_br>();
    w->findChild<QComboBox *>(QStringLiteral("cmbCentre"))
        ->setEditText(QStringLiteral("市职工医保"));
    // The dates are set in reverse order. The recorded run uses them ascending, 20240301 to
    // 20240331, while the pickers and the period title keep the order the operator entered.
    setPeriod(*w, QDate(2024, 3, 31), QDate(2024, 3, 1));
    w->btnAnalyseClick();
    QCOMPARE(renderKind(ByVisit, *w->result()), MarchByVisit);
    QCOMPARE(w->lastRun()->dateFrom, QStringLiteral("20240301"));
    QCOMPARE(w->lastRun()->dateTo, QStringLiteral("20240331"));
    // the pickers keep what the operator set
    QCOMPARE(w->findChild<QDateEdit *>(QStringLiteral("dtpFrom"))->date(), QDate(2024, 3, 31));
    QCOMPARE(w->periodTitle(), QStringLiteral("结算日期:2024.03.31--2024.03.01"));
}

void TestCostAnalysis::specialDiseaseByName_data()
{
    QTest::addColumn<QString>("disease");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("visits");
    // The visits column is the March row count: 3 with no disease condition, 1 for the 糖尿病 code
    // M04, and 0 for M05.
    QTest::newRow("none") << QString() << QString() << 3;
    QTest::newRow("listed") << QStringLiteral("糖尿病") << QStringLiteral("M04") << 1;
    // Blanks around a listed name are trimmed before the name is looked up.
    QTest::newRow("typed with blanks") << QStringLiteral(" 糖尿病 ") << QStringLiteral("M04") << 1;
    QTest::newRow("listed, without settlements")
        << QStringLiteral("高血压病") << QStringLiteral("M05") << 0;
    // a name not in the list means no special-disease condition
    QTest::newRow("not in the list") << QStringLiteral("糖尿'病") << QString() << 3;
}

void TestCostAnalysis::specialDiseaseByName()
{
    QFETCH(QString, disease);
    QFETCH(QString, code);
    QFETCH(int, visits);
    auto w = openWindow<Tfrm_mz_ybfyfx_br>();
    w->findChild<QComboBox *>(QStringLiteral("cmbDisease"))->setEditText(disease);
    runMarch(*w);
    QVERIFY(messageTexts().isEmpty());
    QCOMPARE(w->lastRun()->specialDisease, code);
    QCOMPARE(w->result()->recordCount(), visits);
}

void TestCostAnalysis::printTexts()
{
    auto w = openWindow<Tfrm_mz_ybfyfx_YS>();
    runMarch(*w);
    // The shared print data is reset first, so values left from an earlier print cannot satisfy
    // the checks.
    PrintGridData() = TGridData();
    // The zero timer fires once the print click runs an event loop for its modal dialog, and
    // closes that dialog so the test can go on.
    QTimer::singleShot(0, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    w->findChild<QAbstractButton *>(QStringLiteral("btnPrint"))->click();
    const TGridData &printed = PrintGridData();
    QCOMPARE(printed.grid.data(), static_cast<QWidget *>(w->grid()));
    QCOMPARE(printed.title, QStringLiteral("门诊医保费用分析（按医师分组）"));
    // The condition line carries the March period in dotted form; the doctor window prints no
    // footer text.
    QCOMPARE(printed.conditionLine, QStringLiteral("结算日期:2024.03.01--2024.03.31"));
    QCOMPARE(printed.footer, QString());
}

void TestCostAnalysis::exportXlsx()
{
    auto w = openWindow<Tfrm_zy_ybfyfx_bq>();
    const QString file = m_files.filePath(QStringLiteral("wards.xlsx"));
    QVERIFY(!w->exportXlsx(file)); // nothing analysed yet
    QCOMPARE(messageTexts(), QStringList{"没有您要的统计结果！"});
    shownMessages().clear();
    runMarch(*w);
    QVERIFY(w->exportXlsx(file));
    QVERIFY(messageTexts().isEmpty());
    Sheet sheet;
    QString error;
    QVERIFY2(LoadSheetXlsx(sheet, file, &error), qPrintable(error));
    // The sheet is laid out as title in row 1, period in row 2, captions in row 3, one ward per
    // row from row 4, and the sums row after the last ward.
    QCOMPARE(sheet.text(1, 1), QStringLiteral("住院医保费用分析（按病区分组）"));
    QCOMPARE(sheet.text(2, 1), QStringLiteral("结算日期:2024.03.01--2024.03.31"));
    QStringList header;
    for (int c = 1; c <= 6; ++c)
        header << sheet.text(3, c);
    QCOMPARE(header, (QStringList{"病区", "人次", "合计", "医保支付", "自费", "人均费用"}));
    QStringList wards{sheet.text(4, 1), sheet.text(5, 1)};
    wards.sort();
    QCOMPARE(wards, (QStringList{"呼吸内科病区", "心血管内科病区"}));
    // the sums row below the wards
    QCOMPARE(sheet.text(6, 2).toDouble(), 3.0);
    QCOMPARE(sheet.text(6, 3).toDouble(), 1800.0);
    QCOMPARE(sheet.text(6, 6), QString());
    // A path into a folder that does not exist makes the export fail and adds exactly one message.
    QVERIFY(!w->exportXlsx(m_files.filePath(QStringLiteral("no/such/folder/x.xlsx"))));
    QCOMPARE(messageTexts().size(), 1);
    QVERIFY(messageTexts().first().startsWith(QStringLiteral("导出失败：")));
}

// The bars are the first rows in the grid's order; the pie the shares of the whole result.
void TestCostAnalysis::chartFollowsTheGridsOrder()
{
    auto w = openWindow<Tfrm_mz_ybfyfx_br>();
    // The chart holds no data until a run has filled the result.
    QCOMPARE(w->chart()->hasData(), false);
    runMarch(*w);
    TDBGridEh *grid = w->grid();
    grid->sortByColumn(grid->columnOfField(QStringLiteral("hjje00")), Qt::DescendingOrder);
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    // Switching to the chart page makes the chart read the result. QTRY waits because that reading
    // may come after the switch returns.
    pages->setCurrentIndex(1);
    QTRY_VERIFY(w->chart()->hasData());
    CostChartData d = w->chart()->data();
    // Bars are labelled "name id" in the grid's order, largest total first: 200, then 100, then
    // 70.
    QCOMPARE(d.bars, (QStringList{"李四 2", "张三 1", "孙六 5"}));
    // Only categories charged in March appear; for example, 成药费 is absent.
    QCOMPARE(d.categories,
             (QStringList{"西药费", "中药费", "挂号费", "诊查费", "检查费", "化验费", "MRI费"}));
    // The first category, 西药费, gives one amount per bar in bar order: 100, 40 and 0. Its total of
    // 140 is 100 + 40, and 370 is the whole result.
    QCOMPARE(d.amounts.at(0), (QList<double>{100, 40, 0}));
    QCOMPARE(d.total, 370.0);
    QCOMPARE(d.totals.at(0), 140.0);
    QVERIFY(w->chart()->barChart());
    QVERIFY(w->chart()->pieChart());
    QCOMPARE(w->chart()->pieChart()->series().size(), 1);

    pages->setCurrentIndex(0);
    // The grid is re-sorted by name while the grid page is shown; on return, the bars follow the
    // new order.
    grid->sortByColumn(grid->columnOfField(QStringLiteral("brxm00")), Qt::AscendingOrder);
    pages->setCurrentIndex(1);
    QTRY_COMPARE(w->chart()->data().bars.first(), QStringLiteral("孙六 5"));
    // a new run of another period is followed as well
    pages->setCurrentIndex(0);
    w->findChild<QComboBox *>(QStringLiteral("cmbCentre"))
        ->setEditText(QStringLiteral("市职工医保"));
    setPeriod(*w, QDate(2024, 4, 1), QDate(2024, 4, 30));
    w->btnAnalyseClick();
    pages->setCurrentIndex(1);
    // After the April run the chart shows the single April visit, with its quoted name intact.
    QTRY_COMPARE(w->chart()->data().bars, QStringList{"O'Neil 王 3"});
}

void TestCostAnalysis::chartOfDoctorsAndWards_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QString>("sortField");
    QTest::addColumn<QStringList>("bars");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QList<double>>("amounts");
    QTest::newRow("doctors by total")
        << WindowMaker([] { return new Tfrm_mz_ybfyfx_YS; }) << QStringLiteral("Hjje00")
        << QStringList{"赵医生", "王医生"} << QStringLiteral("西药费") << QList<double>{0, 140};
    QTest::newRow("wards by total")
        << WindowMaker([] { return new Tfrm_zy_ybfyfx_bq; }) << QStringLiteral("hjje00")
        << QStringList{"呼吸内科病区", "心血管内科病区"} << QStringLiteral("手术费")
        << QList<double>{300, 0};
}

void TestCostAnalysis::chartOfDoctorsAndWards()
{
    QFETCH(WindowMaker, make);
    QFETCH(QString, sortField);
    QFETCH(QStringList, bars);
    QFETCH(QString, category);
    QFETCH(QList<double>, amounts);
    std::unique_ptr<TCostAnalysisFrame> w(make());
    QVERIFY(w->prepareFirstShow());
    runMarch(*w);
    // Sorted by total ascending, 赵医生's 70 comes before 王医生's 340, and 呼吸内科病区's 300 before
    // 心血管内科病区's 1500. refreshChart is called directly instead of switching pages.
    w->grid()->sortByColumn(w->grid()->columnOfField(sortField), Qt::AscendingOrder);
    QVERIFY(w->refreshChart());
    const CostChartData d = w->chart()->data();
    QCOMPARE(d.bars, bars);
    const qsizetype c = d.categories.indexOf(category);
    QVERIFY(c >= 0);
    // One category's amounts per bar in that order: 王医生's 140 of 西药费, and the 300 of 手术费 in
    // 呼吸内科病区.
    QCOMPARE(d.amounts.at(c), amounts);
    QVERIFY(messageTexts().isEmpty());
}

void TestCostAnalysis::chartExports()
{
    auto w = openWindow<TFrm_Zy_YbFyFx_Br>();
    runMarch(*w);
    const QString png = m_files.filePath(QStringLiteral("stays.png"));
    const QString pdf = m_files.filePath(QStringLiteral("stays.pdf"));
    QVERIFY(w->exportChartPng(png));
    QVERIFY(w->exportChartPdf(pdf));
    QVERIFY(messageTexts().isEmpty());
    const QImage image(png);
    // The PNG is written at a fixed 1800 by 1100 pixels, whatever size the window has.
    QCOMPARE(image.size(), QSize(1800, 1100));
    // not a blank page: the bars and the pie are drawn in colour
    int coloured = 0;
    // Every seventh pixel in both directions is sampled, and one with a saturation above 80 counts
    // as coloured. More than 500 coloured samples rules out a blank or grey image.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            coloured += QColor(image.pixel(x, y)).saturation() > 80 ? 1 : 0;
    QVERIFY2(coloured > 500, qPrintable(QString::number(coloured)));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A PDF file starts with the "%PDF-" header, and the size check rules out an almost empty
    // document.
    QVERIFY(file.read(5) == "%PDF-");
    QVERIFY(file.size() > 5000);
    QVERIFY(!w->exportChartPng(m_files.filePath(QStringLiteral("no/such/dir/x.png"))));
    QCOMPARE(messageTexts().size(), 1);
}

void TestCostAnalysis::enterMovesAlongTheConditions()
{
    auto w = openWindow<Tfrm_mz_ybfyfx_YS>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QApplication::setActiveWindow(w.get());
    const QStringList chain = {"dtpFrom", "dtpTo", "cmbCentre", "cmbDisease", "btnAnalyse"};
    w->findChild<QWidget *>(chain.first())->setFocus();
    // Each Return must move the focus one step along the chain, from the date pickers through the
    // two lists to the analyse button.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_Return);
        QWidget *now = QApplication::focusWidget();
        QWidget *expected = w->findChild<QWidget *>(chain[i + 1]);
        // An editable combo box passes focus to its inner line edit, so a child of the expected
        // widget also counts.
        QVERIFY2(now == expected || (now && expected->isAncestorOf(now)),
                 qPrintable(chain[i + 1] + QStringLiteral(" expected, focus on ") +
                            (now ? now->objectName() : QStringLiteral("nothing"))));
    }
    // Enter on "开始分析" runs the analysis: no centre yet
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(messageTexts(), QStringList{"请选择医保中心！"});
}

void TestCostAnalysis::databaseErrorIsShown()
{
    auto w = openWindow<TFrm_Zy_YbFyFx_Br>();
    // Renaming the inpatient detail table makes the analysis statement fail on the database.
    QVERIFY(m_database.exec(
        QStringLiteral("alter table vm_hospital.ZY_JZMX00 rename to ZY_JZMX00_away")));
    runMarch(*w);
    // The name is restored straight after the run, before any check can end the test early and
    // leave the table renamed.
    QVERIFY(m_database.exec(
        QStringLiteral("alter table vm_hospital.ZY_JZMX00_away rename to ZY_JZMX00")));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("错误"));
    QVERIFY2(
        shownMessages().first().text.contains(QStringLiteral("zy_jzmx00"), Qt::CaseInsensitive),
        qPrintable(shownMessages().first().text));
    // A failed run is not recorded. Once the table is back, the next run reads the three March
    // stays without a message.
    QVERIFY(!w->lastRun());
    shownMessages().clear();
    runMarch(*w);
    QVERIFY(messageTexts().isEmpty());
    QCOMPARE(w->result()->recordCount(), 3);
}

void TestCostAnalysis::slowReadIsGivenUpWithEscape()
{
    auto w = openWindow<Tfrm_mz_ybfyfx_br>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    runMarch(*w);
    QCOMPARE(w->result()->recordCount(), 3);

    // The locker connection opens a transaction and holds an access exclusive lock on SF_JZB000,
    // so the April read blocks until the transaction ends.
    const QString locker = QStringLiteral("locker");
    OpenConnection(locker, m_database.superuser(), TransactionMode::AutoCommit);
    {
        QSqlDatabase holder = ConnectionOf(locker);
        QVERIFY(holder.transaction());
        QSqlQuery lock(holder);
        QVERIFY2(lock.exec(QStringLiteral("lock table SF_JZB000 in access exclusive mode")),
                 qPrintable(lock.lastError().text()));
        bool barShown = false;
        // While the blocked read runs, the timer fires 800 ms later. It notes whether the progress
        // bar named ReadProgress is visible, then presses Escape on the grid to give up the read.
        QTimer::singleShot(800, w.get(), [&] {
            auto *bar = w->findChild<QWidget *>(QStringLiteral("ReadProgress"));
            barShown = bar && bar->isVisible();
            QTest::keyClick(w->grid(), Qt::Key_Escape);
        });
        setPeriod(*w, QDate(2024, 4, 1), QDate(2024, 4, 30));
        // The click returns only after Escape has been handled. Giving up shows no message and
        // keeps the March result and its recorded run.
        w->btnAnalyseClick();
        QVERIFY(barShown);
        QVERIFY2(messageTexts().isEmpty(), qPrintable(messageTexts().join(u'|')));
        QCOMPARE(w->result()->recordCount(), 3); // the March result stays
        QCOMPARE(w->lastRun()->dateFrom, QStringLiteral("20240301"));
        // Rolling back releases the lock. The next click, still with the April period set, then
        // reads the April visit.
        holder.rollback();
    }
    RemoveConnection(locker);
    w->btnAnalyseClick();
    QCOMPARE(renderKind(ByVisit, *w->result()), AprilByVisit);
}

QTEST_MAIN(TestCostAnalysis)
#include "tst_costanalysis.moc"
