/*
 * Qt Test suite for the outpatient insurance fee audit window TFrmYB_MZFYSH and for the statement
 * builders behind it. It runs against a PostgreSQL test database that initTestCase builds once
 * from a fixture. init clears every audit result and reason and turns right control off before
 * each test, so the tests can run in any order. Helpers open the window for a chosen operator and
 * department, query March 2024, move to a visit by registration number and write results into the
 * cost lines as the grid would. Message boxes and questions go to recording presenters, so tests
 * read shownMessages and preset nextAnswer, while a fixed clock pins today's date.
 */
#include "AuditTestSupport.h"
#include "OutpatientFixture.h"
#include "common/TrailInstall.h"

#include "app/SessionContext.h"
#include "app/Startup.h"
#include "app/ui/Messages.h"
#include "audit/AuditTrail.h"
#include "audit/AuditWindows.h"
#include "audit/OutpatientAuditStatements.h"
#include "audit/TFrmYB_MZFYSH.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DisplayFormat.h"
#include "db/Parameters.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "db/SystemClock.h"
#include "shell/ChildWindows.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/InputEditBDE.h"
#include "widgets/PrintGrid.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTimer>
#include <QtTest>

#include <memory>

// Registers VisitListConditions with the meta-type system so QTest::addColumn and QFETCH can carry
// it through a QVariant.
Q_DECLARE_METATYPE(VisitListConditions)

namespace {
// Returns a sorted copy, so a result column can be compared with an expected list whatever order
// the query returned it in.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestOutpatientAudit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void visitListLive_data();
    void visitListLive();
    void visitListGroupsTheDocuments();
    void rights_data();
    void rights();
    void centreLists_data();
    void centreLists();
    void cascade();
    void resetConditions();
    void rightsByBigCentre();
    void registeredByName();
    void withoutDetailRight();
    void hospital220035HidesSizeAndPrint();
    void feeTypedAsTextStopsTheQuery();
    void noVisitFound();
    void numberFieldsOnLeaving_data();
    void numberFieldsOnLeaving();
    void spaceSwitchesToNameMode();
    void enterChains_data();
    void enterChains();
    void costLinesAndFooter();
    void costLinesFollowTheVisit();
    void rowCheckVetoesMove_data();
    void rowCheckVetoesMove();
    void reasonChosenOverTheCell();
    void deductionOutOfRange_data();
    void deductionOutOfRange();
    void deductionTypedAsTextIsRefused();
    void saveWritesEveryTable();
    void saveWritesTheTrail();
    void saveAsksBeforeMarkingMoreRegistrations_data();
    void saveAsksBeforeMarkingMoreRegistrations();
    void saveRefusesInvalidResult();
    void manyLinesInFewStatements();
    void failingStatementWritesNothing();
    void terminatedServerWritesNothing();
    void overlongResultWritesNothing();
    void idleWindowHoldsNoLocks();
    void unsavedResults_data();
    void unsavedResults();
    void itemHistoryOfThePatient();
    void sizeAdjustMode();
    void printTexts();
    void columnOptionsStoreTheLayout();

private:
    std::unique_ptr<TFrmYB_MZFYSH> openWindow(qint64 operatorId, qint64 deptId);
    std::unique_ptr<TFrmYB_MZFYSH> activeWindow();
    void queryMarch(TFrmYB_MZFYSH &w, const QString &state = QStringLiteral("3-全部"));
    // Makes the visit with the registration number current.
    void moveToVisit(TFrmYB_MZFYSH &w, const QString &registrationNumber);
    void setResult(TFrmYB_MZFYSH &w, int position, const QString &result,
                   const QVariant &deducted = QVariant());
    void setAll(TFrmYB_MZFYSH &w, const QString &result, const QVariant &deducted = 0);
    QVariant scalar(const QString &sql) const { return m_database.scalar(sql); }
    QStringList resultsOf(const QString &sql) const;
    void setRightControl(bool on);

    // Test database created in initTestCase and dropped in cleanupTestCase; scalar and exec on it
    // run outside the window's main session.
    TestDatabase m_database;
    // Main data module whose openMain connects MainAlias as superuser; every DataSet built on
    // MainAlias and every window use that connection.
    std::unique_ptr<TfrmDB> m_module;
    // Clock installed with SetSystemClock for the whole run, so the window's default dates and the
    // print footer get a known day.
    FixedClock m_clock;
};

// The fixture is sent as one exec, with the statements joined by ";\n", so a failing statement
// reports its error through the same QVERIFY2.
void TestOutpatientAudit::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QStringList fixture = OutpatientFixture();
    // Put first so the fixture's unqualified table names resolve in vm_hospital before oracle and
    // public.
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    QVERIFY2(m_database.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // Routes message boxes to recordMessage and questions to answerQuestion, so no dialog blocks a
    // test; tests read shownMessages and set nextAnswer.
    SetMessagePresenter(recordMessage);
    SetAnswerPresenter(answerQuestion);
    SetSystemClock(&m_clock);
    // Loads the system parameters once the database and connection exist; setRightControl calls it
    // again after changing a parameter.
    CreateParameters(QStringLiteral("Q"));
}

// Undoes initTestCase in reverse order: presenters and clock are detached before the module's
// connection closes and the database is dropped.
void TestOutpatientAudit::cleanupTestCase()
{
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    SetAnswerPresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

// Runs before every test function and every data row, so each starts with no recorded messages,
// answer No and right control off.
void TestOutpatientAudit::init()
{
    shownMessages().clear();
    nextAnswer = Answer::No;
    QString error;
    // Clears the results and amounts struck out in both line tables and removes stored reasons.
    // The CASE has no ELSE, so registration 2 becomes '正常' and every other registration gets null,
    // which is the state the visit-list rows expect ('正常' gives visit 2, '未审' gives 1 and 3).
    QVERIFY2(m_database.exec(QStringLiteral("set search_path=vm_hospital,oracle,public; "
                                            "update SF_FYMX00 set SHJG00=null, TCJE00=null; "
                                            "update YF_MZCFMX set SHJG00=null, TCJE00=null; "
                                            "update SF_BRXXB0 set SHJG00=case GHID00 when 2 then "
                                            "'正常' end; delete from YB_SHJGYY"),
                             &error),
             qPrintable(error));
    setRightControl(false);
}

// Writes Y or N to the YB_FYSHJMSFQYQXKZ system parameter, then reloads the parameters so a window
// opened afterwards sees the new value.
void TestOutpatientAudit::setRightControl(bool on)
{
    QVERIFY(m_database.exec(
        QStringLiteral(
            "update vm_hospital.XT_XTCS00 set VALUE0='%1' where NAME00='YB_FYSHJMSFQYQXKZ'")
            .arg(on ? QStringLiteral("Y") : QStringLiteral("N"))));
    CreateParameters(QStringLiteral("Q"));
}

// Runs the query on the main connection and returns its first column as text, one entry per row,
// in the query's own order.
QStringList TestOutpatientAudit::resultsOf(const QString &sql) const
{
    DataSet q(MainAlias);
    q.setSql(sql);
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.text(q.fieldName(0));
    return out;
}

// The session fields are set before the window is built and shown, so FormShow reads this
// operator's rights and centres. Tests that change other session fields do so before calling this.
std::unique_ptr<TFrmYB_MZFYSH> TestOutpatientAudit::openWindow(qint64 operatorId, qint64 deptId)
{
    Session().OperatorId = operatorId;
    Session().DeptId = deptId;
    Session().OperatorName = QStringLiteral("测试员");
    auto w = std::make_unique<TFrmYB_MZFYSH>();
    // FormShow fills the condition lists and resets the conditions; the window is not made
    // visible, which is enough for tests that never need keyboard focus.
    w->FormShow();
    return w;
}

// Keyboard and focus tests need a visible, active window. Returns null when the window never
// becomes active, and callers stop at QVERIFY(w).
std::unique_ptr<TFrmYB_MZFYSH> TestOutpatientAudit::activeWindow()
{
    auto w = openWindow(1001, 102);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        return nullptr;
    return w;
}

// Sets the period to 1 to 31 March 2024 and picks the audit state by its text; the default '3-全部'
// lists every audited state.
void TestOutpatientAudit::queryMarch(TFrmYB_MZFYSH &w, const QString &state)
{
    w.findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->setDate(QDate(2024, 3, 1));
    w.findChild<QDateEdit *>(QStringLiteral("Dtpend"))->setDate(QDate(2024, 3, 31));
    auto *box = w.findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"));
    // findText returns -1 for a text the combo does not hold, and setCurrentIndex(-1) leaves the
    // combo with no selection.
    box->setCurrentIndex(box->findText(state));
    w.btnQueryClick();
}

// Locates the visit by its GHID00 in the current list order, so the index in the column is the
// position moveTo expects.
void TestOutpatientAudit::moveToVisit(TFrmYB_MZFYSH &w, const QString &registrationNumber)
{
    DataSet *visits = w.Qry_fyd000();
    const QStringList ids = column(*visits, QStringLiteral("GHID00"));
    // The number is reduced to its last three digits as an integer: "G001" gives "001", then 1,
    // then "1", the text of GHID00. The fixture's registration numbers map to ids this way.
    const QString id = QString::number(registrationNumber.right(3).toInt());
    QVERIFY2(ids.contains(id), qPrintable(ids.join(u',')));
    // moveTo can be vetoed by the window, for example by the unsaved-results question, so its
    // return value is checked.
    QVERIFY(visits->moveTo(int(ids.indexOf(id))));
    QCOMPARE(visits->value(QStringLiteral("GHID00")).toString(), id);
}

// Writes straight into the cost-line data set at display position position, as the grid would
// after an edit, without going through the editors.
void TestOutpatientAudit::setResult(TFrmYB_MZFYSH &w, int position, const QString &result,
                                    const QVariant &deducted)
{
    DataSet *q = w.Qry_fydmx0();
    // rowAt maps the visible position to the stored row, so position 0 is the first line the grid
    // shows.
    const int row = q->rowAt(position);
    q->setValueAt(row, q->fieldIndex(QStringLiteral("SHJG00")), result);
    // An invalid QVariant leaves TCJE00 as it is; a valid null QVariant is written and blanks the
    // amount.
    if (deducted.isValid())
        q->setValueAt(row, q->fieldIndex(QStringLiteral("TCJE00")), deducted);
}

// Gives every loaded line the same result. The default amount of 0 means an amount struck out is
// always written unless the caller passes another value.
void TestOutpatientAudit::setAll(TFrmYB_MZFYSH &w, const QString &result, const QVariant &deducted)
{
    for (int p = 0; p < w.Qry_fydmx0()->recordCount(); ++p)
        setResult(w, p, result, deducted);
}

// --- the visit list

void TestOutpatientAudit::visitListLive_data()
{
    QTest::addColumn<VisitListConditions>("conditions");
    QTest::addColumn<QStringList>("visits");
    // Every row starts from the March period of fee category 3 and changes only what its lambda
    // sets, so each row isolates one condition.
    VisitListConditions base;
    base.feeCategory = QStringLiteral("3");
    base.dateFrom = QStringLiteral("20240301");
    base.dateTo = QStringLiteral("20240331");
    // Copies base before applying the change, so one row's change never leaks into the next.
    const auto with = [&](auto change) {
        VisitListConditions c = base;
        change(c);
        return c;
    };
    // the self-paying visit G005 and G004 of April are never listed
    QTest::newRow("March") << base << QStringList{"1", "2", "3"};
    // With both bounds on 20240306 only visit 1 remains, so a period of a single day includes that
    // day.
    QTest::newRow("both bounds the same day")
        << with([](auto &c) { c.dateFrom = c.dateTo = "20240306"; }) << QStringList{"1"};
    QTest::newRow("period ends on a bound")
        << with([](auto &c) { c.dateTo = "20240310"; }) << QStringList{"1", "2"};
    // No March visit falls in category 4, so an unmatched category yields an empty list rather
    // than an error.
    QTest::newRow("other fee category")
        << with([](auto &c) { c.feeCategory = "4"; }) << QStringList{};
    QTest::newRow("registration") << with([](auto &c) { c.registrationId = 2; })
                                  << QStringList{"2"};
    QTest::newRow("patient") << with([](auto &c) { c.patientId = 1; }) << QStringList{"1", "3"};
    // the bounds take single documents: visit 1 (115) is two documents of 90 and 25
    QTest::newRow("fee from") << with([](auto &c) { c.feeFrom = 30; }) << QStringList{"1", "2"};
    QTest::newRow("fee from above every document")
        << with([](auto &c) { c.feeFrom = 100; }) << QStringList{};
    // Visit 1 passes fee from 30 through its 90 document and fee to 25 through its 25 document, so
    // one visit can meet each bound through a different document.
    QTest::newRow("fee to") << with([](auto &c) { c.feeTo = 25; }) << QStringList{"1", "3"};
    // A negative upper bound matches no document, because no document in the fixture is negative.
    QTest::newRow("negative fee to") << with([](auto &c) { c.feeTo = -1; }) << QStringList{};
    QTest::newRow("name prefix") << with([](auto &c) { c.namePrefix = "张"; })
                                 << QStringList{"1", "3"};
    // The quote in the name reaches the statement as data: the row finds visit 2 rather than
    // failing.
    QTest::newRow("name with a quote")
        << with([](auto &c) { c.namePrefix = "O'Neil"; }) << QStringList{"2"};
    QTest::newRow("unknown name") << with([](auto &c) { c.namePrefix = "无此人"; })
                                  << QStringList{};
    // item and drug conditions take the patient's lines of the period, in any visit
    QTest::newRow("item of one patient")
        << with([](auto &c) { c.itemId = 5001; }) << QStringList{"1", "3"};
    QTest::newRow("item of two patients")
        << with([](auto &c) { c.itemId = 5002; }) << QStringList{"1", "2", "3"};
    QTest::newRow("herbal drug") << with([](auto &c) { c.drugId = 8002; }) << QStringList{"1", "3"};
    // 8001 is a drug number. As an item it matches nothing, so item and drug conditions look in
    // their own line tables.
    QTest::newRow("drug id is no item") << with([](auto &c) { c.itemId = 8001; }) << QStringList{};
    QTest::newRow("unaudited") << with([](auto &c) { c.auditState = "未审"; })
                               << QStringList{"1", "3"};
    QTest::newRow("normal") << with([](auto &c) { c.auditState = "正常"; }) << QStringList{"2"};
    // After init no registration is '异常', so asking for abnormal visits returns none.
    QTest::newRow("abnormal") << with([](auto &c) { c.auditState = "异常"; }) << QStringList{};
    QTest::newRow("big centre") << with([](auto &c) { c.bigCentre = "01"; })
                                << QStringList{"1", "3"};
    QTest::newRow("big centre and its centre") << with([](auto &c) {
        c.bigCentre = "02";
        c.centre = "0201";
    }) << QStringList{"2"};
    // The two centre conditions apply together: centre 0201 does not belong to big centre 01, so
    // nothing matches.
    QTest::newRow("big centre and other centre") << with([](auto &c) {
        c.bigCentre = "01";
        c.centre = "0201";
    }) << QStringList{};
    QTest::newRow("centre") << with([](auto &c) { c.centre = "0201"; }) << QStringList{"2"};
    QTest::newRow("category") << with([](auto &c) { c.category = "11"; }) << QStringList{"1", "3"};
    QTest::newRow("department") << with([](auto &c) { c.deptId = 402; }) << QStringList{"2"};
    QTest::newRow("doctor") << with([](auto &c) { c.doctorId = 1001; }) << QStringList{"2", "3"};
    QTest::newRow("identity card")
        << with([](auto &c) { c.idCardNo = "350200198202020022"; }) << QStringList{"2"};
    // The identity card text carries a quote, a semicolon and a delete statement; visitListLive
    // checks afterwards that all five registrations still exist.
    QTest::newRow("identity card with quote and semicolon")
        << with([](auto &c) { c.idCardNo = "1'; delete from SF_BRXXB0; --"; }) << QStringList{};
    // the audit centre list holds big centres; a visit's big centre is that of its centre
    QTest::newRow("right control: all") << with([](auto &c) {
        c.rightControl = true;
        c.allRight = true;
        c.auditCentreList = "01,02";
    }) << QStringList{"1", "2", "3"};
    QTest::newRow("right control: department") << with([](auto &c) {
        c.rightControl = true;
        c.deptRight = true;
        c.operatorDeptId = 401;
        c.auditCentreList = "01,02";
    }) << QStringList{"1", "3"};
    // Without department or all rights the operator sees only visits of his own patients; visits 2
    // and 3 are exactly those the doctor row finds for doctor 1001.
    QTest::newRow("right control: own patients") << with([](auto &c) {
        c.rightControl = true;
        c.operatorId = 1001;
        c.auditCentreList = "01,02";
    }) << QStringList{"2", "3"};
    QTest::newRow("right control: one big centre") << with([](auto &c) {
        c.rightControl = true;
        c.allRight = true;
        c.auditCentreList = "02";
    }) << QStringList{"2"};
    // The list holds four-digit centre codes, while the check compares each visit's big centre
    // with the list, so no visit matches.
    QTest::newRow("right control: centre codes grant nothing") << with([](auto &c) {
        c.rightControl = true;
        c.allRight = true;
        c.auditCentreList = "0101,0201";
    }) << QStringList{};
    // auditCentreList is left empty, and an empty list grants no visit even with allRight set.
    QTest::newRow("right control: empty list") << with([](auto &c) {
        c.rightControl = true;
        c.allRight = true;
    }) << QStringList{};
}

// Runs the statement builder directly on the main connection with the PostgreSQL dialect, without
// any window, and compares the GHID00 column sorted.
void TestOutpatientAudit::visitListLive()
{
    QFETCH(VisitListConditions, conditions);
    QFETCH(QStringList, visits);
    DataSet q(MainAlias);
    q.setStatement(VisitListStatement(conditions, PostgresSql()));
    q.open();
    QCOMPARE(sorted(column(q, QStringLiteral("GHID00"))), visits);
    // The registration table still holds its five rows after every row, including the one whose
    // identity card text carries a delete statement.
    QCOMPARE(scalar("select count(*) from vm_hospital.SF_BRXXB0").toInt(), 5);
}

// One row per visit with the sums of its documents and the patient's own fields.
void TestOutpatientAudit::visitListGroupsTheDocuments()
{
    // Operator 1001 of department 102 holds every right (see rights_data), so the March query
    // lists all three insured visits.
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    QVERIFY2(shownMessages().isEmpty(), qPrintable(messageTexts().join(u'|')));
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
    moveToVisit(*w, QStringLiteral("G001"));
    DataSet *v = w->Qry_fyd000();
    QCOMPARE(v->text(QStringLiteral("BRBLH0")), QStringLiteral("B001"));
    // Visit 1's two documents of 90 and 25 sum to 115.00 here, shown with two decimals.
    QCOMPARE(v->displayText(QStringLiteral("HJJE00")), QStringLiteral("115.00"));
    QCOMPARE(v->displayText(QStringLiteral("ZFJE00")), QStringLiteral("4.00"));
    // 111.00 is 115.00 total less 4.00 paid by the patient, so the three amounts on one row agree.
    QCOMPARE(v->displayText(QStringLiteral("JZJE00")), QStringLiteral("111.00"));
    QCOMPARE(v->text(QStringLiteral("SHJG00")), QStringLiteral("未审"));
    QCOMPARE(v->text(QStringLiteral("YBMC00")), QStringLiteral("市医保在职"));
    QCOMPARE(v->text(QStringLiteral("BRLBMC")), QStringLiteral("在职"));
    QCOMPARE(v->text(QStringLiteral("TSBZMC")), QStringLiteral("高血压"));
    QCOMPARE(v->text(QStringLiteral("BRZJBH")), QStringLiteral("350200198001010011"));
    // After a successful query the list is marked ready and the condition text holds a summary of
    // the conditions used.
    QVERIFY(w->listReady());
    QVERIFY(!w->ConditionText().text().isEmpty());
}

void TestOutpatientAudit::rights_data()
{
    QTest::addColumn<qint64>("operatorId");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("centres");
    // The rights string is the detail, department and all rights in that order; centres is the
    // operator's audit centre list as read at open.
    QTest::newRow("administrator")
        << qint64(1001) << QStringLiteral("YYY") << QStringLiteral("01,02,03");
    QTest::newRow("restricted auditor")
        << qint64(1002) << QStringLiteral("YNY") << QStringLiteral("01");
    // Operator 0 receives all three rights and an empty centre list.
    QTest::newRow("operator 0 holds all") << qint64(0) << QStringLiteral("YYY") << QString();
    // An operator with no record gets no right at all and an empty list; withoutDetailRight uses
    // this operator.
    QTest::newRow("unknown operator") << qint64(4242) << QStringLiteral("NNN") << QString();
}

void TestOutpatientAudit::rights()
{
    QFETCH(qint64, operatorId);
    QFETCH(QString, rights);
    QFETCH(QString, centres);
    auto w = openWindow(operatorId, 101);
    // Each right is a "Y" or "N" QString, so + concatenates the three into one string to compare.
    QCOMPARE(w->detailRight() + w->deptRight() + w->allRight(), rights);
    QCOMPARE(w->auditCentreList(), centres);
    QCOMPARE(w->feeCategory(), QStringLiteral("3")); // the last insured category
}

void TestOutpatientAudit::centreLists_data()
{
    QTest::addColumn<bool>("rightControl");
    QTest::addColumn<QStringList>("centres");
    QTest::addColumn<QStringList>("bigCentres");
    // both categories named 医保 fill the lists
    QTest::newRow("without right control")
        << false << QStringList{"全部",       "外省医保",   "市医保中心", "市医保在职",
                                "省医保中心", "省医保在职", "异地医保",   "异地在职"}
        << QStringList{"全部", "外省医保", "市医保中心", "省医保中心", "异地医保"};
    QTest::newRow("with right control: big centre 01")
        << true << QStringList{"全部", "市医保中心", "市医保在职"}
        << QStringList{"全部", "市医保中心"};
}

void TestOutpatientAudit::centreLists()
{
    QFETCH(bool, rightControl);
    QFETCH(QStringList, centres);
    QFETCH(QStringList, bigCentres);
    // Must come before openWindow, because the lists are filled when the window opens.
    setRightControl(rightControl);
    auto w = openWindow(1002, 101);
    // Collects the item texts of a combo by its object name, in the order the window filled them.
    const auto texts = [&](const char *name) {
        auto *box = w->findChild<TExpandComboBox *>(QString::fromLatin1(name));
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    QCOMPARE(texts("Com_ybzx"), centres);
    QCOMPARE(texts("Com_dzx"), bigCentres);
    // The category list holds only '全部' until a centre is chosen; cascade fills it.
    QCOMPARE(texts("Com_YBLB"), QStringList{"全部"});
}

void TestOutpatientAudit::cascade()
{
    setRightControl(true);
    auto w = openWindow(1002, 101);
    auto *big = w->findChild<TExpandComboBox *>(QStringLiteral("Com_dzx"));
    auto *centre = w->findChild<TExpandComboBox *>(QStringLiteral("Com_ybzx"));
    auto *category = w->findChild<TExpandComboBox *>(QStringLiteral("Com_YBLB"));
    // a big centre brings all its centres, past the right restriction of the show
    big->setCurrentIndex(big->findText(QStringLiteral("市医保中心")));
    // setCurrentIndex alone does not emit activated, so the signal is raised by hand to run the
    // window's cascade handler.
    emit big->activated(big->currentIndex());
    // '全部' plus the two centres of big centre 01; the selection is reset to '全部'.
    QCOMPARE(centre->count(), 3);
    QCOMPARE(centre->currentIndex(), 0);
    centre->setCurrentIndex(centre->findText(QStringLiteral("市医保在职")));
    emit centre->activated(centre->currentIndex());
    // Choosing a centre fills the categories with '全部' and that centre's two categories, again
    // selecting '全部'.
    QCOMPARE(category->count(), 3);
    QCOMPARE(category->itemText(1), QStringLiteral("在职"));
    QCOMPARE(category->currentIndex(), 0);
}

void TestOutpatientAudit::resetConditions()
{
    auto w = openWindow(1001, 102);
    // Both date edits start on today's date from the fixed clock, so the default period is a
    // single day.
    QCOMPARE(w->findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->date(), QDate(2024, 3, 31));
    QCOMPARE(w->findChild<QDateEdit *>(QStringLiteral("Dtpend"))->date(), QDate(2024, 3, 31));
    QCOMPARE(w->findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"))->currentText(),
             QStringLiteral("3-全部"));
    QCOMPARE(w->findChild<TExpandComboBox *>(QStringLiteral("Com_ybzx"))->currentText(),
             QStringLiteral("全部"));
    // Nothing has been queried yet, so the condition summary is empty and the record-number field
    // is labelled for record numbers, not names.
    QVERIFY(w->ConditionText().text().isEmpty());
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblYbh0"))->text(), QStringLiteral("病 历 号"));
    QCOMPARE(w->windowTitle(), QStringLiteral("门诊医保费用审核"));
}

// The auditor of big centre 01 sees the visits of its centres (their codes are not in his
// list).
void TestOutpatientAudit::rightsByBigCentre()
{
    // Operator 1002 has centre list "01", holding only a big-centre code.
    setRightControl(true);
    auto w = openWindow(1002, 101);
    queryMarch(*w);
    QVERIFY2(shownMessages().isEmpty(), qPrintable(messageTexts().join(u'|')));
    // Visits 1 and 3 belong to centres of big centre 01, so they are listed; visit 2 of big centre
    // 02 is not.
    QCOMPARE(sorted(column(*w->Qry_fyd000(), QStringLiteral("GHID00"))), (QStringList{"1", "3"}));
}

void TestOutpatientAudit::registeredByName()
{
    // Registering the audit windows makes this window available by the name the shell uses.
    RegisterAuditWindows();
    QVERIFY(IsChildWindowRegistered(QStringLiteral("FrmYB_MZFYSH")));
}

void TestOutpatientAudit::withoutDetailRight()
{
    auto w = openWindow(4242, 101); // no such operator: no module, no centre
    // Without the detail right the group box holding the detail controls stays hidden.
    QVERIFY(w->findChild<QGroupBox *>(QStringLiteral("GroupBox1"))->isHidden());
    queryMarch(*w);
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
    // The visit list still loads three visits, but the cost lines are never opened, neither after
    // the query nor after moving to another visit.
    QVERIFY(!w->Qry_fydmx0()->isOpen());
    QVERIFY(w->Qry_fyd000()->moveTo(1));
    QVERIFY(!w->Qry_fydmx0()->isOpen());
}

void TestOutpatientAudit::hospital220035HidesSizeAndPrint()
{
    // The window reads the hospital id only while it opens, so the value is cleared straight after
    // and later tests see no hospital id.
    Session().DeptHospitalId = QStringLiteral("220035");
    auto w = openWindow(1001, 102);
    Session().DeptHospitalId.clear();
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("btnSize"))->isHidden());
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("btnPrint"))->isHidden());
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("btnColumns"))->isHidden());
}

void TestOutpatientAudit::feeTypedAsTextStopsTheQuery()
{
    // An active window is needed because the test checks where keyboard focus ends up.
    auto w = activeWindow();
    QVERIFY(w);
    auto *fee = w->findChild<QLineEdit *>(QStringLiteral("Efy001"));
    // Efy001 is filled with text that is not a number before the query; the query must stop with a
    // message and leave the visit list closed.
    fee->setText(QStringLiteral("12x"));
    queryMarch(*w);
    QCOMPARE(messageTexts(), QStringList{"费用输入错误!"});
    QVERIFY(!w->Qry_fyd000()->isOpen());
    // QTRY_COMPARE waits for the event loop, since the focus is returned to the field after the
    // message.
    QTRY_COMPARE(QApplication::focusWidget(), fee);
}

void TestOutpatientAudit::noVisitFound()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    QVERIFY(w->Qry_fydmx0()->isOpen());
    // After init no registration is abnormal, so the second query finds nothing. The cost lines
    // left open by the first query are closed and the list is no longer ready.
    queryMarch(*w, QStringLiteral("2-异常"));
    QCOMPARE(messageTexts(), QStringList{"对不起,没有您所需的数据,请检查输入条件!"});
    QVERIFY(!w->Qry_fydmx0()->isOpen());
    QVERIFY(w->ConditionText().text().isEmpty());
    QVERIFY(!w->listReady());
}

void TestOutpatientAudit::numberFieldsOnLeaving_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("message");
    // a blank first would switch the field to the name
    QTest::newRow("record number") << "E_ybh0"
                                   << "B002 "
                                   << "B002" << qint64(2) << "";
    // A quote and a semicolon in the typed number neither break the lookup nor find a record: the
    // field is emptied and the id stays 0.
    QTest::newRow("unknown record number") << "E_ybh0"
                                           << "B0'9;9"
                                           << "" << qint64(0) << "此病历号不存在!";
    QTest::newRow("registration number") << "Edit_ghh"
                                         << "G003"
                                         << "G003" << qint64(3) << "";
    QTest::newRow("unknown registration number") << "Edit_ghh"
                                                 << "G'999"
                                                 << "" << qint64(0) << "此挂号号不存在!";
}

void TestOutpatientAudit::numberFieldsOnLeaving()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(qint64, id);
    QFETCH(QString, message);
    auto w = activeWindow();
    QVERIFY(w);
    auto *edit = w->findChild<QLineEdit *>(field);
    edit->setFocus();
    // Focus arrives through the event loop, so the test waits for it before typing.
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    QTest::keyClicks(edit, typed);
    // Moving focus to EdtBRZJBH triggers the field's leave handler, which looks up the number and
    // trims it, so "B002 " is shown as "B002".
    w->findChild<QWidget *>(QStringLiteral("EdtBRZJBH"))->setFocus();
    QTRY_COMPARE(edit->text(), shown);
    // A record number sets patientId and a registration number sets registrationId; 0 means the
    // lookup failed.
    QCOMPARE(field == u"E_ybh0" ? w->patientId() : w->registrationId(), id);
    QCOMPARE(messageTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
    // After a failed lookup focus goes back to the field so the number can be corrected.
    if (!message.isEmpty())
        QTRY_COMPARE(QApplication::focusWidget(), edit);
}

// Space in the empty record number field switches to the name, which the query compares as
// the start of the patient's name and which is never looked up.
void TestOutpatientAudit::spaceSwitchesToNameMode()
{
    auto w = activeWindow();
    QVERIFY(w);
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("E_ybh0"));
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblYbh0"));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // Space in the empty field does not become text: it switches the label to name mode and leaves
    // the field empty.
    QTest::keyClick(edit, Qt::Key_Space);
    QCOMPARE(label->text(), QStringLiteral("姓   名"));
    QCOMPARE(edit->text(), QString());
    // Only a prefix with a quote is typed; the query matches it against the start of the patient's
    // name and finds visit 2 alone.
    QTest::keyClicks(edit, QStringLiteral("O'Ne"));
    queryMarch(*w);
    QVERIFY2(shownMessages().isEmpty(), qPrintable(messageTexts().join(u'|')));
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("GHID00")), QStringList{"2"});
    edit->clear();
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // A second space in the emptied field switches back to record numbers.
    QTest::keyClick(edit, Qt::Key_Space);
    QCOMPARE(label->text(), QStringLiteral("病 历 号"));
    QVERIFY(!w->nameMode());
}

void TestOutpatientAudit::enterChains_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("to date -> record number") << "Dtpend"
                                              << "E_ybh0";
    // Return in the registration number skips the fields between it and the audit state.
    QTest::newRow("registration number -> audit state") << "Edit_ghh"
                                                        << "ComboBox1";
    QTest::newRow("audit state -> fee from") << "ComboBox1"
                                             << "Efy000";
    QTest::newRow("doctor -> centre") << "Edit_ghys"
                                      << "Com_ybzx";
    QTest::newRow("centre -> toolbar") << "Com_ybzx"
                                       << "btnQuery";
    QTest::newRow("category -> toolbar") << "Com_YBLB"
                                         << "btnQuery";
}

void TestOutpatientAudit::enterChains()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    auto w = activeWindow();
    QVERIFY(w);
    QWidget *start = w->findChild<QWidget *>(from);
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    // Return is handled by each field's key handler, which moves focus along the chain instead of
    // triggering the default button.
    QTest::keyClick(start, Qt::Key_Return);
    // The focus moves at once, so no waiting is needed; no field in the chain shows a message on
    // Return.
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    QVERIFY(shownMessages().isEmpty());
}

// --- cost lines

void TestOutpatientAudit::costLinesAndFooter()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G001"));
    DataSet *lines = w->Qry_fydmx0();
    // Charge lines come first and drug lines after, which is why 121 stands between 111 and 112:
    // XMBZ00 is 1 for the charge lines, 2 and 3 for the drug lines.
    QCOMPARE(column(*lines, QStringLiteral("MXID00")),
             (QStringList{"111", "121", "112", "711", "712"}));
    // XMBZ00 marks the table a line came from; the save uses it to choose which line table to
    // update.
    QCOMPARE(column(*lines, QStringLiteral("XMBZ00")), (QStringList{"1", "1", "1", "2", "3"}));
    QCOMPARE(lines->text(QStringLiteral("KDYSXM")), QStringLiteral("张敏"));
    QCOMPARE(lines->displayText(QStringLiteral("HJJE00")), QStringLiteral("40.00"));
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    // The current line shows 40.00, while the footer under HJJE00 sums every line of the visit to
    // 115.00, the visit's total.
    QCOMPARE(grid->footerDisplayText(grid->columnOfField(QStringLiteral("HJJE00"))),
             QStringLiteral("115.00"));
    QStringList titles;
    for (int c = 0; c < grid->columnCount(); ++c)
        titles << grid->column(c).title;
    // the stand-in has the pre-audit rules: their suggestions stand beside the results
    QCOMPARE(titles, (QStringList{"发生日期", "药品/项目名称", "规格", "处方单位", "数量",
                                  "合计金额", "自付比例", "开单医生", "审核结果", "剔除金额",
                                  "规则提示"}));
    // Only the result column (8) and the amount struck out (9) are editable; the first eight
    // columns and the rule suggestion column (10) are read-only.
    for (int c = 0; c < grid->columnCount(); ++c)
        QCOMPARE(grid->column(c).readOnly, c < 8 || c == 10);
}

void TestOutpatientAudit::costLinesFollowTheVisit()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G002"));
    // Moving in the visit list reloads the cost lines for the new current visit.
    QCOMPARE(column(*w->Qry_fydmx0(), QStringLiteral("MXID00")), (QStringList{"211", "721"}));
    moveToVisit(*w, QStringLiteral("G003"));
    QCOMPARE(column(*w->Qry_fydmx0(), QStringLiteral("MXID00")), QStringList{"311"});
}

void TestOutpatientAudit::rowCheckVetoesMove_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("moves");
    // Empty text is refused as well, so a line cannot be left without a result once it has been
    // touched.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("abnormal without dashes") << "异常" << false;
    QTest::newRow("free text") << "abc" << false;
    QTest::newRow("normal") << "正常" << true;
    QTest::newRow("normal and a blank") << "正常 " << true;
    QTest::newRow("reason inside a text") << "x异常--y" << true;
}

void TestOutpatientAudit::rowCheckVetoesMove()
{
    QFETCH(QString, result);
    QFETCH(bool, moves);
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G001"));
    DataSet *lines = w->Qry_fydmx0();
    setResult(*w, 0, result);
    // The result check runs when the current line changes. When it fails the move is vetoed and
    // the line stays at position 0. The accepted rows show the text must contain '正常' or '异常--'
    // somewhere: "x异常--y" passes, plain '异常' does not.
    QCOMPARE(lines->moveTo(1), moves);
    QCOMPARE(lines->currentPosition(), moves ? 1 : 0);
    QCOMPARE(messageTexts(), moves ? QStringList{} : QStringList{"审核结果格式不对!"});
}

// Space on the result column places the reason list over the cell; the reason chosen there
// becomes the line's result.
void TestOutpatientAudit::reasonChosenOverTheCell()
{
    // The doubled quote escapes the SQL literal, so the stored reason holds a single quote and a
    // semicolon.
    QVERIFY(m_database.exec(QStringLiteral(
        "insert into vm_hospital.YB_SHJGYY (SHJGYY) values ('异常--O''Neil;重复')")));
    auto w = activeWindow();
    QVERIFY(w);
    queryMarch(*w);
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    auto *reason = w->findChild<TInputEditBDE *>(QStringLiteral("InputEditBDE1"));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, grid->columnOfField(QStringLiteral("SHJG00"))));
    // Space on the result cell of the first line opens the reason list editor over that cell.
    QTest::keyClick(grid, Qt::Key_Space);
    QTRY_VERIFY(reason->isVisible());
    // setSelectedValues stands for a choice made in the list; the value reaches the line once the
    // editor closes.
    reason->setSelectedValues({QStringLiteral("异常--O'Neil;重复")});
    // Moving focus back to the grid closes the editor, and the chosen reason becomes the line's
    // SHJG00, quote and semicolon included.
    grid->setFocus();
    QTRY_VERIFY(!reason->isVisible());
    QCOMPARE(w->Qry_fydmx0()->text(QStringLiteral("SHJG00")), QStringLiteral("异常--O'Neil;重复"));
    // Enter moves on to the next column
    QTest::keyClick(grid, Qt::Key_Return);
    // Return leaves the result cell for the amount column, the next editable column.
    QCOMPARE(grid->currentIndex().column(), grid->columnOfField(QStringLiteral("TCJE00")));
}

void TestOutpatientAudit::deductionOutOfRange_data()
{
    QTest::addColumn<QVariant>("deducted");
    QTest::addColumn<QString>("message"); // empty: saved
    // 诊查费 of visit 2 was charged 15.00
    QTest::newRow("below 0") << QVariant(-5)
                             << "诊查费：剔除金额-5.00不能小于0，也不能大于合计金额15.00！";
    // 15.01 is one cent above the 15.00 charged, so the upper bound is inclusive: 15 itself is
    // saved.
    QTest::newRow("above the charge")
        << QVariant(15.01) << "诊查费：剔除金额15.01不能小于0，也不能大于合计金额15.00！";
    QTest::newRow("the whole charge") << QVariant(15) << "";
    QTest::newRow("none") << QVariant() << "";
}

void TestOutpatientAudit::deductionOutOfRange()
{
    QFETCH(QVariant, deducted);
    QFETCH(QString, message);
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G002"));
    DataSet *lines = w->Qry_fydmx0();
    setAll(*w, QStringLiteral("正常"));
    lines->setValueAt(lines->rowAt(0), lines->fieldIndex(QStringLiteral("TCJE00")), deducted);
    w->btnAuditClick();
    if (message.isEmpty()) {
        // A valid amount lets the whole visit save, and the one success message is the only
        // message shown.
        QCOMPARE(messageTexts(), QStringList{"保存成功！"});
        // an amount left empty is saved as nothing struck out
        QCOMPARE(resultsOf("select TCJE00 from SF_FYMX00 where MXID00=211"),
                 QStringList{deducted.isNull() ? "0.00" : "15.00"});
        return;
    }
    QCOMPARE(messageTexts(), QStringList{message});
    // A failed range check leaves the current line on the offending one and writes nothing to any
    // line.
    QCOMPARE(lines->currentPosition(), 0);
    QCOMPARE(scalar("select count(*) from vm_hospital.SF_FYMX00 where SHJG00 is not null").toInt(),
             0);
    shownMessages().clear();
    // The same check guards moving to another line, so the bad amount cannot be left behind
    // without fixing it.
    QVERIFY(!lines->moveTo(1));
    QCOMPARE(messageTexts(), QStringList{message});
}

void TestOutpatientAudit::deductionTypedAsTextIsRefused()
{
    auto w = activeWindow();
    QVERIFY(w);
    queryMarch(*w);
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    DataSet *lines = w->Qry_fydmx0();
    grid->setFocus();
    const int amount = grid->columnOfField(QStringLiteral("TCJE00"));
    const int field = lines->fieldIndex(QStringLiteral("TCJE00"));
    const QVariant before = lines->valueAt(lines->rowAt(0), field);
    grid->setCurrentIndex(grid->model()->index(0, amount));
    // The first key opens the editor and becomes its first character, so the editor ends up
    // holding "abc".
    QTest::keyClick(grid, Qt::Key_A); // the first key opens the cell's editor
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Return commits the editor; the conversion fails and the message names the column and the
    // typed text.
    QTRY_COMPARE(messageTexts(), QStringList{"剔除金额：'abc' 不是有效的数值"});
    QCOMPARE(lines->valueAt(lines->rowAt(0), field), before);
    // The refused value never reaches the data set: the old amount stays and the lines are not
    // marked modified.
    QVERIFY(!lines->isModified());
}

// --- the save

void TestOutpatientAudit::saveWritesEveryTable()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w, QStringLiteral("0-未审"));
    moveToVisit(*w, QStringLiteral("G001"));
    // '正常 ' with a trailing blank is saved as typed, blank included, as the checks below show.
    setAll(*w, QStringLiteral("正常 "), 0);
    // a reason with a quote and a semicolon on a charge line, a listed one on the herbal drug,
    // an amount struck out left empty
    setResult(*w, 1, QStringLiteral("异常--O'Neil;重复收费"), 25);
    setResult(*w, 4, QStringLiteral("异常--超治疗范围"), 7.5);
    DataSet *lines = w->Qry_fydmx0();
    lines->setValueAt(lines->rowAt(2), lines->fieldIndex(QStringLiteral("TCJE00")), QVariant());
    nextAnswer = Answer::No; // visit 3 of the same patient matches too: this visit only
    w->btnAuditClick();
    // The question about the two registrations and the success message are the only messages
    // shown.
    QCOMPARE(messageTexts().size(), 2);
    QVERIFY2(messageTexts().first().contains(QStringLiteral("2 次挂号")),
             qPrintable(messageTexts().first()));
    QCOMPARE(messageTexts().last(), QStringLiteral("保存成功！"));
    QCOMPARE(resultsOf("select MXID00||':'||coalesce(SHJG00,'-')||':'||coalesce(TCJE00::text,'-') "
                       "from SF_FYMX00 where GHID00=1 order by MXID00"),
             (QStringList{"111:正常 :0.00", "112:正常 :0.00", "113:-:-",
                          "121:异常--O'Neil;重复收费:25.00"}));
    QCOMPARE(resultsOf("select CFID00||':'||coalesce(SHJG00,'-')||':'||coalesce(TCJE00::text,'-') "
                       "from YF_MZCFMX order by CFID00"),
             (QStringList{"711:正常 :0.00", "712:异常--超治疗范围:7.50", "721:-:-"}));
    // Registration 1 becomes '异常' because at least one of its lines is abnormal. Registration 2
    // keeps '正常' from init, and 3 stays empty because the question was answered No.
    QCOMPARE(resultsOf("select GHID00||':'||coalesce(SHJG00,'-') from SF_BRXXB0 order by 1"),
             (QStringList{"1:异常", "2:正常", "3:-", "4:-", "5:-"}));
    // Each distinct reason used is stored once in YB_SHJGYY, quote and semicolon included.
    QCOMPARE(resultsOf("select SHJGYY from YB_SHJGYY order by 1"),
             (QStringList{"异常--O'Neil;重复收费", "异常--超治疗范围"}));
    // queried again with every state, the saved visit shows its result, and the auditor goes
    // on with the next visit still to audit
    QCOMPARE(w->findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"))->currentText(),
             QStringLiteral("3-全部"));
    // After the save the window queries again with '3-全部', and all three visits are listed again.
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("GHID00")).indexOf(QStringLiteral("1")),
             column(*w->Qry_fyd000(), QStringLiteral("SHJG00")).indexOf(QStringLiteral("异常")));
    // The visit made current after the save is visit 3, the one still unaudited, and its lines
    // have no result yet.
    QCOMPARE(w->Qry_fyd000()->text(QStringLiteral("GHID00")), QStringLiteral("3"));
    QCOMPARE(w->Qry_fyd000()->text(QStringLiteral("SHJG00")), QStringLiteral("未审"));
    QCOMPARE(w->Qry_fydmx0()->text(QStringLiteral("SHJG00")), QString());
}

void TestOutpatientAudit::saveWritesTheTrail()
{
    QString error;
    // The trail tables and triggers are installed only for this test; the scope guard removes them
    // even when a check fails.
    QVERIFY2(InstallTrail(m_database, &error), qPrintable(error));
    const auto removeTrail = qScopeGuard([&] { QVERIFY(RemoveTrail(m_database, &error)); });
    Session().WorkstationName = QStringLiteral("门诊医保办");
    auto w = openWindow(1001, 102);
    // The window notices at open that the trail is installed and switches its trail writing on.
    QVERIFY(w->trail().on());
    queryMarch(*w, QStringLiteral("0-未审"));
    moveToVisit(*w, QStringLiteral("G001"));
    // Counted before the save, because every loaded line must produce exactly one trail row.
    const int lines = w->Qry_fydmx0()->recordCount();
    setAll(*w, QStringLiteral("正常"), 0);
    setResult(*w, 1, QStringLiteral("异常--重复收费"), 25);
    nextAnswer = Answer::No;
    w->btnAuditClick();
    QCOMPARE(messageTexts().last(), QStringLiteral("保存成功！"));
    // one row per line, each naming the visit and its line
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00 where SHLB00='MZ' and GHID00=1 "
                    "and ZYID00 is null and BRID00=1 and MXID00 is not null and "
                    "GZZMC0='门诊医保办'")
                 .toInt(),
             lines);
    QCOMPARE(resultsOf("select MXID00||':'||XSHJG0||':'||XTCJE0||':'||coalesce(SHYY00,'-') from "
                       "YB_SHGJ00 where XSHJG0<>'正常'"),
             QStringList{"121:异常--重复收费:25:重复收费"});
    // The trail rows form a chain that CheckTrailChain verifies on the main connection after the
    // save.
    QCOMPARE(CheckTrailChain(ConnectionOf(MainAlias)).intact, true);
    // the same visit saved on another connection after it was loaded here: asked first
    moveToVisit(*w, QStringLiteral("G001"));
    QVERIFY(m_database.exec(QStringLiteral(
        "insert into vm_hospital.YB_SHGJ00 (SHLB00,GHID00,BRID00,XMBH00,XMBZ00,MXID00,XSHJG0,"
        "CZYXM0) values ('MZ',1,1,0,1,111,'异常--','张敏')")));
    setResult(*w, 0, QStringLiteral("异常--错帐剔除"));
    shownMessages().clear();
    w->btnAuditClick(); // answered Yes: saved over it
    // The message naming that other operator appears exactly once before the save goes ahead.
    QCOMPARE(messageTexts().filter(QStringLiteral("张敏")).size(), 1);
    QCOMPARE(messageTexts().last(), QStringLiteral("保存成功！"));
    QCOMPARE(
        scalar("select count(*) from vm_hospital.YB_SHGJ00 where XSHJG0='异常--错帐剔除'").toInt(),
        1);
}

void TestOutpatientAudit::saveAsksBeforeMarkingMoreRegistrations_data()
{
    QTest::addColumn<QString>("visit");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("registrations"); // results of SF_BRXXB0 1..3
    QTest::addColumn<int>("lines");                 // cost lines written
    // Visit 1 shares its patient with visit 3. Yes marks both registrations, but only the five
    // lines of the current visit are written.
    QTest::newRow("two registrations, 是 marks both")
        << "G001" << int(Answer::Yes) << true << QStringList{"1:正常", "2:-", "3:正常"} << 5;
    QTest::newRow("two registrations, 否 marks the visit")
        << "G001" << int(Answer::No) << true << QStringList{"1:正常", "2:-", "3:-"} << 5;
    QTest::newRow("two registrations, 取消 saves nothing")
        << "G001" << int(Answer::Cancel) << true << QStringList{"1:-", "2:-", "3:-"} << 0;
    // Visit 2 has no other matching registration, so no question is asked and the preset Cancel is
    // never used.
    QTest::newRow("one registration: nothing asked")
        << "G002" << int(Answer::Cancel) << false << QStringList{"1:-", "2:正常", "3:-"} << 2;
}

void TestOutpatientAudit::saveAsksBeforeMarkingMoreRegistrations()
{
    QFETCH(QString, visit);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, registrations);
    QFETCH(int, lines);
    // init leaves registration 2 as '正常'; it is cleared here so each row's expected list shows
    // only what this save wrote.
    QVERIFY(m_database.exec(
        QStringLiteral("update vm_hospital.SF_BRXXB0 set SHJG00=null where GHID00=2")));
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, visit);
    setAll(*w, QStringLiteral("正常"));
    nextAnswer = Answer(answer);
    w->btnAuditClick();
    // A save happens unless the question was asked and answered Cancel, so the message count is
    // one per question plus one for the success message.
    const bool saved = !asked || answer != int(Answer::Cancel);
    QCOMPARE(messageTexts().size(), int(asked) + int(saved));
    if (asked)
        QCOMPARE(
            shownMessages().first().text,
            QStringLiteral("该病人共有 2 次挂号符合本次查询条件。\n是否把审核结果写入这 2 "
                           "次挂号？\n是：写入全部 2 次挂号；否：只写入当前挂号；取消：不保存。"));
    // Only registrations 1 to 3 are compared; each entry is the id and its result, with '-' for
    // none.
    QCOMPARE(resultsOf("select GHID00||':'||coalesce(SHJG00,'-') from SF_BRXXB0 where GHID00<=3 "
                       "order by 1"),
             registrations);
    // vw_mz_ghfymx covers the lines of both line tables, so the count shows how many lines
    // received a result.
    QCOMPARE(
        scalar("select count(*) from vm_hospital.vw_mz_ghfymx where SHJG00 is not null").toInt(),
        lines);
}

void TestOutpatientAudit::saveRefusesInvalidResult()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G001"));
    setAll(*w, QStringLiteral("正常"));
    setResult(*w, 3, QStringLiteral("异常"));
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"审核结果格式不对!"});
    // The save stops on the first invalid line and makes it current, here position 3, before
    // anything is written.
    QCOMPARE(w->Qry_fydmx0()->currentPosition(), 3);
    QCOMPARE(
        scalar("select count(*) from vm_hospital.vw_mz_ghfymx where SHJG00 is not null").toInt(),
        0);
}

// 200 lines are written in five statements with the result of one statement per line.
void TestOutpatientAudit::manyLinesInFewStatements()
{
    // Adds 150 charge lines and 50 drug lines to visit 3, more lines than one statement receives
    // in this test.
    QVERIFY(m_database.exec(QStringLiteral(
        "insert into vm_hospital.SF_FYMX00 (MXID00,DJH000,GHID00,BRID00,XMBH00,XMMC00,HJJE00,"
        "YPBZ00,CZRQ00) select 100000+i,31,3,1,5002,'诊查费',i,'0','20240320' from "
        "generate_series(1,150) i; insert into vm_hospital.YF_MZCF00 (CFLSH0,DJH000,GHID00,"
        "BRID00,CFRQ00) values (73,31,3,1,'20240320'); insert into vm_hospital.YF_MZCFMX "
        "(CFID00,CFLSH0,YPNM00,YPMC00,HJJE00) select 200000+i,73,8001,'阿莫西林',i from "
        "generate_series(1,50) i")));
    QList<VisitSaveLine> lines;
    for (int i = 1; i <= 150; ++i)
        lines.append({100000 + i, 1,
                      i % 7 == 0 ? QStringLiteral("异常--重复收费") : QStringLiteral("正常"),
                      i % 7 == 0 ? QVariant(i / 2.0) : QVariant(0)});
    for (int i = 1; i <= 50; ++i)
        lines.append({200000 + i, 2, QStringLiteral("正常 "), QVariant()});
    // Each VisitSaveLine holds line id, table mark (1 for charge lines, 2 for drug lines), result
    // and amount. The trailing arguments name visit 3 of patient 1.
    const QList<Statement> save =
        VisitSaveStatements(lines, {StatementPart(), 1, 3}, PostgresSql());
    // 200 lines yield five statements, so lines are grouped many per statement rather than one
    // statement per line.
    QCOMPARE(save.size(), 5);
    RunInTransaction(ConnectionOf(MainAlias), save);
    QCOMPARE(scalar("select count(*) from vm_hospital.SF_FYMX00 where MXID00>100000 and "
                    "SHJG00=case when (MXID00-100000)%7=0 then '异常--重复收费' else '正常' end "
                    "and TCJE00=case when (MXID00-100000)%7=0 then (MXID00-100000)/2.0 else 0 end")
                 .toInt(),
             150);
    QCOMPARE(scalar("select count(*) from vm_hospital.YF_MZCFMX where CFID00>200000 and "
                    "SHJG00='正常 ' and TCJE00=0")
                 .toInt(),
             50);
    // Of i in 1..150, 21 are multiples of 7 (7, 14, ... 147), so the reason is counted as used 21
    // times.
    QCOMPARE(scalar("select SYCS00 from vm_hospital.YB_SHJGYY").toInt(), 21);
    // Any abnormal line makes the registration '异常'; here the multiples of 7 do.
    QCOMPARE(scalar("select SHJG00 from vm_hospital.SF_BRXXB0 where GHID00=3").toString(),
             QStringLiteral("异常"));
    // Removes the added rows so later tests see the fixture's lines only.
    QVERIFY(m_database.exec(QStringLiteral(
        "delete from vm_hospital.SF_FYMX00 where MXID00>100000; delete from "
        "vm_hospital.YF_MZCFMX where CFLSH0=73; delete from vm_hospital.YF_MZCF00 where "
        "CFLSH0=73")));
}

void TestOutpatientAudit::failingStatementWritesNothing()
{
    // A trigger makes every update of SF_BRXXB0 raise an error, so the registration update fails
    // after the line updates have been sent.
    QVERIFY(m_database.exec(QStringLiteral(
        "create function rz_test.refuse_visit() returns trigger language plpgsql as $$ begin "
        "raise exception 'visit % refused', NEW.GHID00; end $$; "
        "create trigger refuse before update on vm_hospital.SF_BRXXB0 for each row "
        "execute function rz_test.refuse_visit()")));
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G002"));
    setAll(*w, QStringLiteral("异常--重复收费"), 1);
    w->btnAuditClick();
    // Dropped before any check, so a failing comparison cannot leave the trigger in place for
    // later tests.
    QVERIFY(m_database.exec(QStringLiteral("drop trigger refuse on vm_hospital.SF_BRXXB0")));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("保存失败！"));
    QVERIFY2(shownMessages().first().text.contains(QStringLiteral("visit 2 refused")),
             qPrintable(shownMessages().first().text));
    // The failed registration update takes the line updates with it, so the save writes all or
    // nothing.
    QCOMPARE(scalar("select count(*) from vm_hospital.vw_mz_ghfymx where SHJG00 is not null or "
                    "TCJE00 is not null")
                 .toInt(),
             0);
    // Reasons are stored in the same transaction and are rolled back too.
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHJGYY").toInt(), 0);
    // the results stay in the grid, and the connection goes on working
    QCOMPARE(w->Qry_fydmx0()->text(QStringLiteral("SHJG00")), QStringLiteral("异常--重复收费"));
    // The second save succeeds on the same connection, proving the failed transaction was ended.
    shownMessages().clear();
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
}

void TestOutpatientAudit::terminatedServerWritesNothing()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G002"));
    // Reads the server process id of the window's main connection so the test can end that session
    // from the test database.
    DataSet pid(MainAlias);
    pid.setSql(QStringLiteral("select pg_backend_pid() as PID"));
    pid.open();
    const qint64 backend = pid.value(QStringLiteral("PID")).toLongLong();
    pid.close();
    setAll(*w, QStringLiteral("异常--重复收费"), 1);
    // The save hook is called with the index of each step; at step 2 the main session is
    // terminated partway through the save.
    w->setSaveHook([&](int index) {
        if (index == 2)
            m_database.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(backend));
    });
    w->btnAuditClick();
    QCOMPARE(shownMessages().size(), 1);
    // A lost connection is reported with this single message rather than the failure caption.
    QCOMPARE(shownMessages().first().text, QStringLiteral("与数据库的连接已断开"));
    QCOMPARE(scalar("select count(*) from vm_hospital.vw_mz_ghfymx where SHJG00 is not null or "
                    "TCJE00 is not null")
                 .toInt(),
             0);
    // The registration keeps the '正常' set by init, so no partial write survived the terminated
    // session.
    QCOMPARE(scalar("select SHJG00 from vm_hospital.SF_BRXXB0 where GHID00=2").toString(),
             QStringLiteral("正常"));
    // the same save again, on a new session: it goes through
    w->setSaveHook({});
    shownMessages().clear();
    // With the hook removed the same results save on a new session, proving the window reconnects.
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    QCOMPARE(scalar("select SHJG00 from vm_hospital.SF_BRXXB0 where GHID00=2").toString(),
             QStringLiteral("异常"));
}

// A reason longer than the line tables hold fails the whole save; nothing is written.
void TestOutpatientAudit::overlongResultWritesNothing()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G002"));
    setAll(*w, QStringLiteral("正常"));
    // 300 characters after the prefix go beyond what the line tables hold.
    setResult(*w, 1, QStringLiteral("异常--") + QString(300, u'长'));
    w->btnAuditClick();
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("保存失败！"));
    QCOMPARE(
        scalar("select count(*) from vm_hospital.vw_mz_ghfymx where SHJG00 is not null").toInt(),
        0);
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHJGYY").toInt(), 0);
    // The registration also keeps its '正常' from init, because its update is rolled back with the
    // lines.
    QCOMPARE(scalar("select SHJG00 from vm_hospital.SF_BRXXB0 where GHID00=2").toString(),
             QStringLiteral("正常"));
}

// Between the auditor's steps the main session holds no locks and no open transaction: other
// programs of the suite are never kept waiting by a window left open.
void TestOutpatientAudit::idleWindowHoldsNoLocks()
{
    auto w = openWindow(1001, 102);
    DataSet pid(MainAlias);
    pid.setSql(QStringLiteral("select pg_backend_pid() as PID"));
    pid.open();
    const QString backend = pid.text(QStringLiteral("PID"));
    pid.close();
    // pg_locks and pg_stat_activity are read through the test database's own connection, so the
    // checks do not disturb the session being watched.
    const auto locks = [&] {
        return scalar("select count(*) from pg_locks where pid=" + backend).toInt();
    };
    const auto state = [&] {
        return scalar("select state from pg_stat_activity where pid=" + backend).toString();
    };
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G002"));
    // After the query and a move, no lock remains and the session is 'idle', not 'idle in
    // transaction'.
    QCOMPARE(locks(), 0);
    QCOMPARE(state(), QStringLiteral("idle"));
    setAll(*w, QStringLiteral("正常"), 0);
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    QCOMPARE(locks(), 0);
    QCOMPARE(state(), QStringLiteral("idle"));
}

void TestOutpatientAudit::unsavedResults_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("done");
    // Each action is tried with each of the three answers, giving nine rows.
    for (const char *action : {"move", "query", "close"}) {
        const QString a = QString::fromLatin1(action);
        QTest::addRow("%s, 是 saves", action) << a << int(Answer::Yes) << true << true;
        QTest::addRow("%s, 否 discards", action) << a << int(Answer::No) << false << true;
        QTest::addRow("%s, 取消 stays", action) << a << int(Answer::Cancel) << false << false;
    }
}

// Results typed and not saved are never dropped without a word.
void TestOutpatientAudit::unsavedResults()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    QFETCH(bool, done);
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G002"));
    setAll(*w, QStringLiteral("正常"), 0);
    nextAnswer = Answer(answer);
    DataSet *visits = w->Qry_fyd000();
    // Counts openings of the visit list, which shows whether the query ran after the question.
    QSignalSpy queried(visits, &DataSet::opened);
    const int at = visits->currentPosition();
    bool closed = false;
    // Moving returns whether the move happened, and closing returns whether the window accepted
    // the close.
    if (action == u"move")
        QCOMPARE(visits->moveTo(at == 0 ? 1 : 0), done);
    else if (action == u"query")
        w->btnQueryClick();
    else
        closed = w->close();
    // The question is asked before any of the three actions goes ahead.
    QCOMPARE(shownMessages().first().text,
             QStringLiteral("当前病人的审核结果尚未保存，是否保存？"));
    if (action == u"query")
        QCOMPARE(queried.size(), done ? 1 : 0);
    if (action == u"close")
        QCOMPARE(closed, done);
    QCOMPARE(scalar("select count(*) from vm_hospital.SF_FYMX00 where MXID00=211 and "
                    "SHJG00='正常'")
                 .toInt(),
             saved ? 1 : 0);
    // After Cancel the typed results stay in the cost lines, still marked modified.
    if (!done)
        QVERIFY(w->Qry_fydmx0()->isModified());
}

// --- tools

void TestOutpatientAudit::itemHistoryOfThePatient()
{
    DataSet q(MainAlias);
    // Lists every line of item 5001 for patient 1 across visits, so G001 appears twice and G003
    // once.
    q.setStatement(VisitItemHistoryStatement(1, 5001));
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << q.text(QStringLiteral("GHH000")) + u':' + q.text(QStringLiteral("CZRQ00")) + u':' +
                    q.text(QStringLiteral("HJJE00"));
    // Sorted, because the statement's own order is not under test.
    rows.sort();
    QCOMPARE(rows,
             (QStringList{"G001:20240305:40.00", "G001:20240306:25.00", "G003:20240320:20.00"}));
}

void TestOutpatientAudit::sizeAdjustMode()
{
    auto w = activeWindow();
    QVERIFY(w);
    queryMarch(*w);
    auto *split = w->findChild<QSplitter *>(QStringLiteral("Splitter1"));
    auto *list = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"));
    auto *lines = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    // At the start the lower pane with the cost lines is larger than the visit list above it.
    QVERIFY(split->sizes().at(1) > split->sizes().at(0)); // the cost lines get more room
    w->btnSizeClick();
    QVERIFY(w->sizeAdjustMode());
    QCOMPARE(list->cursor().shape(), Qt::SizeVerCursor);
    QCOMPARE(lines->cursor().shape(), Qt::SizeVerCursor);
    const int top = split->sizes().at(0);
    // In size mode a click on the visit list grows the top pane by 40 pixels, and a click on the
    // cost lines shrinks it by the same amount.
    QTest::mouseClick(list->viewport(), Qt::LeftButton);
    QCOMPARE(split->sizes().at(0), top + 40);
    QTest::mouseClick(lines->viewport(), Qt::LeftButton);
    QCOMPARE(split->sizes().at(0), top);
    w->btnSizeClick();
    QVERIFY(!w->sizeAdjustMode());
    QCOMPARE(list->cursor().shape(), Qt::ArrowCursor);
    // Outside size mode the cursors are back to arrows and clicks no longer resize the panes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton);
    QCOMPARE(split->sizes().at(0), top);
}

void TestOutpatientAudit::printTexts()
{
    Session().HospitalShortName = QStringLiteral("示范医院");
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    moveToVisit(*w, QStringLiteral("G002"));
    // Clears the data the print grid keeps from its last call, so every field checked below comes
    // from this click.
    PrintGridData() = TGridData();
    // Printing opens a modal dialog; the zero timer runs inside its event loop and closes it so
    // click() returns.
    QTimer::singleShot(0, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    w->findChild<QAbstractButton *>(QStringLiteral("btnPrint"))->click();
    const TGridData &printed = PrintGridData();
    QCOMPARE(printed.grid.data(), w->findChild<QWidget *>(QStringLiteral("DBGridEh1")));
    QCOMPARE(printed.title, QStringLiteral("示范医院门诊病人医保审核情况"));
    // The condition line shows the visit's record number and name, then both dates in
    // ShortDateFormat.
    QCOMPARE(printed.conditionLine, QStringLiteral("病历号:B002 姓名:O'Neil 王 日期:%1-%2")
                                        .arg(QDate(2024, 3, 1).toString(ShortDateFormat),
                                             QDate(2024, 3, 31).toString(ShortDateFormat)));
    // The footer carries the session's operator name and the fixed clock's date.
    QCOMPARE(printed.footer,
             QStringLiteral("审核人:_________    制表人: 测试员   制表时间:2024-03-31"));
}

void TestOutpatientAudit::columnOptionsStoreTheLayout()
{
    auto w = openWindow(1001, 102);
    const QString count = QStringLiteral("select count(*) from vm_hospital.XT_ZDYLXS where "
                                         "CTMC00='FrmYB_MZFYSH' and DBGRIN='DBGridEh1'");
    // Counted before opening the column options, because rows for this window and grid may already
    // be stored.
    const int before = scalar(count).toInt();
    // the dialog is cancelled: the layout is stored all the same
    QTimer::singleShot(0, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    // The dialog is modal; the zero timer closes it, and the layout rows are written whether or
    // not it is confirmed.
    w->btnColumnsClick();
    QVERIFY(scalar(count).toInt() > before);
}

// Builds the main function with a QApplication, needed because the tests show windows and send key
// and mouse events.
QTEST_MAIN(TestOutpatientAudit)
#include "tst_outpatientaudit.moc"
