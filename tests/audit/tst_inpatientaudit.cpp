/*
 * Qt Test suite that drives the inpatient cost audit window TFrmYB_ZYFYSH and its statement
 * builders against a PostgreSQL test database created for the run. initTestCase builds the
 * database from InpatientFixture, opens the main connection through TfrmDB and installs recorded
 * message and answer presenters and a fixed clock, so no dialog blocks and every date the window
 * derives is predictable. init runs before each test function and each data row: it resets the
 * fixture rows, clears recorded messages, sets the default answer to No and turns right control
 * off. Tests open the window with openWindow, list March 2024 with queryMarch and write results
 * with setResult, then compare widgets, recorded messages and rows read back over the superuser's
 * separate connection. Keyboard tests also need a shown, active window, which activeWindow
 * provides.
 */
#include "AuditTestSupport.h"
#include "InpatientFixture.h"

#include "app/ui/Messages.h"
#include "app/SessionContext.h"
#include "audit/AuditWindows.h"
#include "audit/ClinicalTabs.h"
#include "audit/MedicalRecords.h"
#include "audit/InpatientAuditStatements.h"
#include "audit/TFrmYB_ZYFYSH.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/Parameters.h"
#include "db/SqlDialect.h"
#include "db/SystemClock.h"
#include "shell/ChildWindows.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/GridFilter.h"
#include "widgets/InputEditBDE.h"
#include "widgets/PrintGrid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

// Qt Test runs each slot under private slots as a test function in declaration order, and a slot
// ending in _data supplies the rows for the slot of the same name. The private members are helpers
// and state kept for the whole run.
class TestInpatientAudit : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test: creates and fills the database, opens the main connection
    // and installs the presenters and the clock.
    void initTestCase();
    // Runs once after the last test and undoes initTestCase in reverse order.
    void cleanupTestCase();
    // Runs before every test function and before every data row, so each one starts from the reset
    // fixture.
    void init();

    void stayListLive_data();
    void stayListLive();
    void rights_data();
    void rights();
    void centreLists_data();
    void centreLists();
    void cascade();
    void resetConditions();
    void costSummaryAndFooter();
    void drugPanel_data();
    void drugPanel();
    void showDetailOffLoadsNothing();
    void conditionMessages_data();
    void conditionMessages();
    void stayNumberLookup();
    void rowCheckVetoesMove();
    void resultsTypedRowByRow();
    void reasonChosenFromTheList();
    void registeredByName();
    void withoutDetailRight();
    void hospital220035HidesSizeAndPrint();
    void enterChains_data();
    void enterChains();
    void comboSwallowsTypingButNotNavigation();
    void bigCentreChosenByKeyboard();
    void enterAndSpacePressTheFocusedButton_data();
    void enterAndSpacePressTheFocusedButton();
    void shownAcceleratorsWork();
    void queryMovesTheFocus_data();
    void queryMovesTheFocus();
    void ctrlTabGoesFromTheListToTheItemsAndAudit();
    void noStayShowsNothingOfTheLastOne_data();
    void noStayShowsNothingOfTheLastOne();
    void clearedDepartmentStaysCleared();
    void filterStateShownAndCleared();
    void requeryStartsAtTheFirstColumn();
    void lookupListsShowNoIds();
    void reasonListAsWideAsItsLongestEntry();
    void datesInTheProgramsFormat();
    void idleWindowHoldsNoLocks();
    void wholeStayByKeyboard();
    void printTexts();
    void itemFieldInputModes();
    void departmentFieldOnLeaving();
    void columnOptionsStoreTheLayout();
    void costDetailTab();
    void clinicalPagesShowTheCurrentStay();
    void itemHistoryOfThePatient();
    void saveWritesEveryTable();
    void saveRefusesInvalidResult();
    void saveNeedsShowDetail();
    void twoSavesLeaveTheLastResult();
    void failingStatementWritesNothing();
    void terminatedServerWritesNothing();

    void deductionOutOfRange_data();
    void deductionOutOfRange();
    void deductionTypedAsTextIsRefused();
    void unsavedResults_data();
    void unsavedResults();
    void rightsByBigCentre();
    void lostConnectionIsReportedAndTheNextQueryWorks();
    void slowStayListIsGivenUpWithEscape();
    void windowWhoseSetUpFailedIsNotShown();
    void shownMaximisedAfterItsSetUp();
    void summaryTakesAtLeastHalfAndTitlesFit();
    void dividerPlaceIsStoredPerOperator();
    void queryWithoutStaysClearsTheDrugCosts();

private:
    // Sets the session's operator and department, builds the window and runs its set-up; the
    // caller owns the window.
    std::unique_ptr<TFrmYB_ZYFYSH> openWindow(qint64 operatorId, qint64 deptId);
    // Lists stays for 1 to 31 March 2024 in the given audit state; by default every state.
    void queryMarch(TFrmYB_ZYFYSH &w, const QString &state = QStringLiteral("3-全部"));
    // Writes a result and, if given, a deducted amount straight into the cost item rows, without
    // the grid's editor.
    void setResult(TFrmYB_ZYFYSH &w, int position, const QString &result,
                   const QVariant &deducted = QVariant());
    // Counts read over the superuser's own connection, past the window's transaction.
    QVariant scalar(const QString &sql) const { return m_database.scalar(sql); }
    // Returns the first column of every row, as text, read over the main connection; an empty
    // result gives an empty list.
    QStringList resultsOf(const QString &sql) const;
    // Writes the right control parameter and reloads the parameters so the window built next sees
    // it.
    void setRightControl(bool on);
    // The window shown and active, for keyboard tests.
    std::unique_ptr<TFrmYB_ZYFYSH> activeWindow();
    // Locks held by the main connection's server session, and its state.
    qint64 mainBackend() const;
    // Counts the rows pg_locks shows for the given server process.
    int locksOf(qint64 backend) const;
    // Reads the given server process's state from pg_stat_activity, such as idle.
    QString stateOf(qint64 backend) const;
    // Ends the main connection's session on the server.
    void terminateMainSession();

    // Created in initTestCase and dropped in cleanupTestCase; scalar and the exec calls go through
    // it, apart from the window's own connection.
    TestDatabase m_database;
    // Holds the main connection the window and DataSet(MainAlias) use; it is reset before the
    // database is dropped so no session is left open on it.
    std::unique_ptr<TfrmDB> m_module;
    // Installed as the system clock for the whole run; the tests expect the window's derived day
    // to be 2024-03-31, as in resetConditions and printTexts.
    FixedClock m_clock;
};

void TestInpatientAudit::initTestCase()
{
    QString error;
    // QVERIFY2 ends the whole run with the server's text if the database cannot be created, since
    // every test needs it.
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QStringList fixture = InpatientFixture();
    // Put first so the fixture's unqualified table names resolve to vm_hospital, then oracle, then
    // public.
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    // The fixture is joined into one batch and sent as a single entry of the list.
    QVERIFY2(m_database.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    // The main connection uses the superuser account; later sessions opened after a termination
    // reuse it.
    m_module->openMain(m_database.superuser());
    // Messages are recorded instead of shown, so tests read them with shownMessages and
    // messageTexts and no modal box waits for a click.
    SetMessagePresenter(recordMessage);
    // Questions are answered by answerQuestion; tests steer the answer through nextAnswer.
    SetAnswerPresenter(answerQuestion);
    SetSystemClock(&m_clock);
    // Loads the parameters the window reads with GetCS; setRightControl loads them again after
    // changing one.
    CreateParameters(QStringLiteral("Q"));
}

void TestInpatientAudit::cleanupTestCase()
{
    // The clock and presenters are removed before the module and the database go, the reverse of
    // initTestCase.
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    SetAnswerPresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestInpatientAudit::init()
{
    // Recorded messages are cleared so each test compares only what it caused.
    shownMessages().clear();
    // No is the answer unless a test sets another, as unsavedResults does per row.
    nextAnswer = Answer::No;
    QString error;
    // Puts the fixture rows back, so results saved by one test do not show in the next.
    QVERIFY2(m_database.exec(InpatientFixtureReset(), &error), qPrintable(error));
    // Right control off is the default; rightsByBigCentre and centreLists turn it on themselves.
    setRightControl(false);
}

void TestInpatientAudit::setRightControl(bool on)
{
    // The parameter row named YB_FYSHJMSFQYQXKZ holds 'Y' or 'N'.
    QVERIFY(m_database.exec(
        QStringLiteral(
            "update vm_hospital.XT_XTCS00 set VALUE0='%1' where NAME00='YB_FYSHJMSFQYQXKZ'")
            .arg(on ? QStringLiteral("Y") : QStringLiteral("N"))));
    // Without the reload GetCS would still return the value loaded before the update.
    CreateParameters(QStringLiteral("Q"));
    // GetCS falls back to "N" when the parameter is missing, so this also confirms the row exists
    // when switching on.
    QCOMPARE(GetCS(QStringLiteral("YB_FYSHJMSFQYQXKZ"), QStringLiteral("N")),
             on ? QStringLiteral("Y") : QStringLiteral("N"));
}

QStringList TestInpatientAudit::resultsOf(const QString &sql) const
{
    // Reads over the main connection, the same one the window writes with.
    DataSet q(MainAlias);
    q.setSql(sql);
    q.open();
    QStringList out;
    // The loop starts at first and ends at eof, so an empty result adds nothing.
    for (q.first(); !q.eof(); q.next())
        out << q.text(q.fieldName(0));
    return out;
}

std::unique_ptr<TFrmYB_ZYFYSH> TestInpatientAudit::openWindow(qint64 operatorId, qint64 deptId)
{
    // The window reads these while it sets up, so they must be set before it is built.
    Session().OperatorId = operatorId;
    Session().DeptId = deptId;
    // Printed in the footer of printTexts as 制表人.
    Session().OperatorName = QStringLiteral("测试员");
    auto w = std::make_unique<TFrmYB_ZYFYSH>();
    // FormShow runs the set-up the window does when it is opened; the window is not made visible
    // here.
    w->FormShow();
    return w;
}

void TestInpatientAudit::queryMarch(TFrmYB_ZYFYSH &w, const QString &state)
{
    // The period covers every day of March 2024, both bounds included.
    w.findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->setDate(QDate(2024, 3, 1));
    w.findChild<QDateEdit *>(QStringLiteral("Dtpend"))->setDate(QDate(2024, 3, 31));
    auto *box = w.findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"));
    // The state is picked by its text, such as "3-全部" or "2-异常".
    box->setCurrentIndex(box->findText(state));
    // Calls the query handler directly rather than pressing the button.
    w.btnQueryClick();
}

void TestInpatientAudit::setResult(TFrmYB_ZYFYSH &w, int position, const QString &result,
                                   const QVariant &deducted)
{
    DataSet *q = w.Qry_fydmx0();
    // rowAt turns the position in the current order into the row index setValueAt takes.
    const int row = q->rowAt(position);
    // SHJG00 holds the result the row check and the save validate.
    q->setValueAt(row, q->fieldIndex(QStringLiteral("SHJG00")), result);
    // An invalid QVariant means no amount is written and TCJE00 keeps what it had.
    if (deducted.isValid())
        q->setValueAt(row, q->fieldIndex(QStringLiteral("TCJE00")), deducted);
}

void TestInpatientAudit::stayListLive_data()
{
    // Each row gives the conditions and the ZYH000 values the statement must list, in order.
    QTest::addColumn<StayListConditions>("conditions");
    QTest::addColumn<QStringList>("stays");
    // Every row starts from fee category "3" and discharge dates in March 2024; the rows differ
    // only in the fields they change.
    StayListConditions base;
    base.feeCategory = QStringLiteral("3");
    base.dateFrom = QStringLiteral("20240301");
    base.dateTo = QStringLiteral("20240331");
    // Copies the base and applies one change, so each row states only what differs from it.
    const auto with = [&](auto change) {
        StayListConditions c = base;
        change(c);
        return c;
    };
    // The unchanged base lists Z001, Z002 and Z004.
    QTest::newRow("discharged in March") << base << QStringList{"Z001", "Z002", "Z004"};
    // Ending the period on 12 March drops the stays discharged later, leaving Z001.
    QTest::newRow("discharge period excludes")
        << with([](auto &c) { c.dateTo = "20240312"; }) << QStringList{"Z001"};
    // both bounds belong to the period: stays discharged on either day are listed
    QTest::newRow("discharge days on both bounds") << with([](auto &c) {
        c.dateFrom = "20240310";
        c.dateTo = "20240315";
    }) << QStringList{"Z001", "Z002"};
    // With byDischargeDate false the period applies to the admission day; a one-day period on 5
    // March still finds Z002.
    QTest::newRow("admission day on both bounds") << with([](auto &c) {
        c.byDischargeDate = false;
        c.dateFrom = "20240305";
        c.dateTo = "20240305";
    }) << QStringList{"Z002"};
    // Searched by admission day the result is still ordered as the discharge list is.
    QTest::newRow("admission period, discharge order") << with([](auto &c) {
        c.byDischargeDate = false;
        c.dateFrom = "20240305";
    }) << QStringList{"Z002", "Z004"};
    // An in-hospital search lists Z003 even though its period ends on 1 March.
    QTest::newRow("in hospital ignores the period") << with([](auto &c) {
        c.inHospital = true;
        c.dateTo = "20240301";
    }) << QStringList{"Z003"};
    QTest::newRow("stay id") << with([](auto &c) { c.stayId = 2; }) << QStringList{"Z002"};
    // feeFrom 200 keeps the stays charged at least that much.
    QTest::newRow("fee from") << with([](auto &c) { c.feeFrom = 200; })
                              << QStringList{"Z001", "Z002"};
    // A negative upper fee leaves no stay.
    QTest::newRow("negative fee to") << with([](auto &c) { c.feeTo = -1; }) << QStringList{};
    QTest::newRow("item") << with([](auto &c) { c.itemId = 5001; }) << QStringList{"Z001"};
    QTest::newRow("herbal drug") << with([](auto &c) { c.drugId = 8002; }) << QStringList{"Z001"};
    // The audit state is matched by its text; 未审 lists the stays without a result.
    QTest::newRow("unaudited") << with([](auto &c) { c.auditState = "未审"; })
                               << QStringList{"Z001", "Z004"};
    QTest::newRow("normal") << with([](auto &c) { c.auditState = "正常"; }) << QStringList{"Z002"};
    QTest::newRow("big centre") << with([](auto &c) { c.bigCentre = "01"; }) << QStringList{"Z001"};
    // Big centre 01 with centre 0201 contradict each other, so nothing is listed.
    QTest::newRow("big centre and other centre") << with([](auto &c) {
        c.bigCentre = "01";
        c.centre = "0201";
    }) << QStringList{};
    QTest::newRow("centre") << with([](auto &c) { c.centre = "0201"; }) << QStringList{"Z002"};
    QTest::newRow("category") << with([](auto &c) { c.category = "11"; }) << QStringList{"Z001"};
    QTest::newRow("admission department")
        << with([](auto &c) { c.admissionDept = 202; }) << QStringList{"Z002", "Z004"};
    QTest::newRow("doctor") << with([](auto &c) { c.doctorId = 1002; }) << QStringList{"Z002"};
    QTest::newRow("wards and discharge department") << with([](auto &c) {
        c.admissionWard = 301;
        c.dischargeWard = 301;
        c.dischargeDept = 201;
    }) << QStringList{"Z001"};
    QTest::newRow("name as typed")
        << with([](auto &c) { c.patientName = "张三"; }) << QStringList{"Z001", "Z004"};
    // The name is matched as typed: a trailing space matches no stay.
    QTest::newRow("name untrimmed")
        << with([](auto &c) { c.patientName = "张三 "; }) << QStringList{};
    // A name with a single quote must still be passed to the server intact.
    QTest::newRow("name with a quote") << with([](auto &c) {
        c.inHospital = true;
        c.patientName = "O'Neil 王";
    }) << QStringList{"Z003"};
    // the audit centre list holds big centres; a stay's big centre is that of its category
    QTest::newRow("right control: all") << with([](auto &c) {
        c.rightControl = true;
        c.allRight = true;
        c.auditCentreList = "01,02";
    }) << QStringList{"Z001", "Z002"};
    // The department right limits the list to the operator's department 201.
    QTest::newRow("right control: department") << with([](auto &c) {
        c.rightControl = true;
        c.deptRight = true;
        c.operatorDeptId = 201;
        c.auditCentreList = "01,02";
    }) << QStringList{"Z001"};
    // Without the all and department rights only the operator's own patients, operator 1002's, are
    // listed.
    QTest::newRow("right control: own patients") << with([](auto &c) {
        c.rightControl = true;
        c.operatorId = 1002;
        c.auditCentreList = "01,02";
    }) << QStringList{"Z002"};
    QTest::newRow("right control: one big centre") << with([](auto &c) {
        c.rightControl = true;
        c.allRight = true;
        c.auditCentreList = "03";
    }) << QStringList{"Z004"};
    QTest::newRow("right control: every big centre") << with([](auto &c) {
        c.rightControl = true;
        c.allRight = true;
        c.auditCentreList = "01,02,03";
    }) << QStringList{"Z001", "Z002", "Z004"};
    // Category codes such as 0101 match no big centre, so the list is empty.
    QTest::newRow("right control: category codes grant nothing") << with([](auto &c) {
        c.rightControl = true;
        c.allRight = true;
        c.auditCentreList = "0101,0201";
    }) << QStringList{};
}

void TestInpatientAudit::stayListLive()
{
    QFETCH(StayListConditions, conditions);
    QFETCH(QStringList, stays);
    DataSet q(MainAlias);
    // Runs the statement the window would build for PostgreSQL, without the window.
    q.setStatement(StayListStatement(conditions, PostgresSql()));
    q.open();
    // The comparison includes order, so the statement's ordering is checked too.
    QCOMPARE(column(q, QStringLiteral("ZYH000")), stays);
}

void TestInpatientAudit::rights_data()
{
    // The three rights come back as one string: detail, department and all, each Y or N.
    QTest::addColumn<qint64>("operatorId");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("centres");
    // Operator 1001 holds every right and the audit centres 01, 02 and 03.
    QTest::newRow("administrator")
        << qint64(1001) << QStringLiteral("YYY") << QStringLiteral("01,02,03");
    // Operator 1002 lacks the department right and audits only big centre 01.
    QTest::newRow("restricted auditor")
        << qint64(1002) << QStringLiteral("YNY") << QStringLiteral("01");
    // Operator 0 holds every right while its centre list is a null string.
    QTest::newRow("operator 0 holds all") << qint64(0) << QStringLiteral("YYY") << QString();
}

void TestInpatientAudit::rights()
{
    QFETCH(qint64, operatorId);
    QFETCH(QString, rights);
    QFETCH(QString, centres);
    auto w = openWindow(operatorId, 101);
    // The three one-letter rights are concatenated to compare with strings like "YNY".
    QCOMPARE(w->detailRight() + w->deptRight() + w->allRight(), rights);
    QCOMPARE(w->auditCentreList(), centres);
    // The fee category is "3" whatever the operator.
    QCOMPARE(w->feeCategory(), QStringLiteral("3"));
}

void TestInpatientAudit::centreLists_data()
{
    // Each row gives the texts of the centre list and of the big centre list.
    QTest::addColumn<bool>("control");
    QTest::addColumn<QStringList>("centres");
    QTest::addColumn<QStringList>("bigCentres");
    // Without right control both lists hold every entry after 全部.
    QTest::newRow("without right control")
        << false << QStringList{"全部",       "外省医保",   "市医保中心", "市医保在职",
                                "省医保中心", "省医保在职", "异地医保",   "异地在职"}
        << QStringList{"全部", "外省医保", "市医保中心", "省医保中心", "异地医保"};
    // With right control operator 1002 sees only big centre 01's entries.
    QTest::newRow("with right control") << true << QStringList{"全部", "市医保中心", "市医保在职"}
                                        << QStringList{"全部", "市医保中心"};
}

void TestInpatientAudit::centreLists()
{
    QFETCH(bool, control);
    QFETCH(QStringList, centres);
    QFETCH(QStringList, bigCentres);
    // The lists are filled while the window sets up, so the parameter is set before openWindow.
    setRightControl(control);
    auto w = openWindow(1002, 101);
    // Collects every item text of the named combo box, in list order.
    const auto items = [&](const QString &name) {
        auto *b = w->findChild<TExpandComboBox *>(name);
        QStringList out;
        for (int i = 0; i < b->count(); ++i)
            out << b->itemText(i);
        return out;
    };
    QCOMPARE(items(QStringLiteral("Com_ybzx")), centres);
    QCOMPARE(items(QStringLiteral("Com_dzx")), bigCentres);
    // The category list holds only 全部 until a centre is chosen.
    QCOMPARE(items(QStringLiteral("Com_YBLB")), QStringList{"全部"});
}

void TestInpatientAudit::cascade()
{
    auto w = openWindow(1001, 102);
    auto *big = w->findChild<TExpandComboBox *>(QStringLiteral("Com_dzx"));
    auto *centre = w->findChild<TExpandComboBox *>(QStringLiteral("Com_ybzx"));
    auto *category = w->findChild<TExpandComboBox *>(QStringLiteral("Com_YBLB"));
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a mouse choice
    // would.
    big->setCurrentIndex(big->findText(QStringLiteral("市医保中心")));
    emit big->activated(big->currentIndex());
    // Values are the codes behind the items: "0" for 全部, then big centre 01 and its centre 0101.
    QCOMPARE(centre->Values(), (QStringList{"0", "01", "0101"}));
    QCOMPARE(centre->currentIndex(), 0);
    // Index 2 is centre 0101, whose categories fill the category list.
    centre->setCurrentIndex(2);
    emit centre->activated(2);
    QCOMPARE(category->Values(), (QStringList{"0", "11", "12"}));
    QCOMPARE(category->itemText(1), QStringLiteral("在职"));
    // Going back to 全部 leaves only "0" in both lower lists.
    big->setCurrentIndex(0);
    emit big->activated(0);
    QCOMPARE(centre->Values(), QStringList{"0"});
    QCOMPARE(category->Values(), QStringList{"0"});
}

void TestInpatientAudit::resetConditions()
{
    auto w = openWindow(1001, 102);
    // Fee, audit state and name are changed before the reset.
    w->findChild<QLineEdit *>(QStringLiteral("Efy000"))->setText(QStringLiteral("5"));
    w->findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(3);
    w->findChild<QLineEdit *>(QStringLiteral("EdtXM0000"))->setText(QStringLiteral("张三"));
    // Resets the fee and state conditions and the period.
    w->ResetConditions();
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("Efy000"))->text(), QString());
    QCOMPARE(w->findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"))->currentText(),
             QStringLiteral("0-未审"));
    // The start date becomes the clock's day, 2024-03-31.
    QCOMPARE(w->findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->date(), QDate(2024, 3, 31));
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("EdtXM0000"))->text(),
             QStringLiteral("张三")); // kept
}

void TestInpatientAudit::costSummaryAndFooter()
{
    auto w = openWindow(1001, 102);
    DataSet *items = w->Qry_fydmx0();
    // Counts how often the cost items are opened.
    QSignalSpy loads(items, &DataSet::opened);
    queryMarch(*w);
    // The items load once for the current stay, not once per row the list passed while opening.
    QCOMPARE(loads.size(), 1); // the first stay's items, once
    // a query over a filtered list removes the filter and still loads the items once
    w->Qry_fyd000()->setFilter([](const DataSetRecord &) { return true; });
    loads.clear();
    queryMarch(*w);
    QCOMPARE(loads.size(), 1);
    // The filter is gone after the query and all three stays show again.
    QVERIFY(!w->Qry_fyd000()->isFiltered());
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")),
             (QStringList{"Z001", "Z002", "Z004"}));
    QVERIFY(items->isOpen());
    // charge item 5001 at two prices makes two rows; charge items before drugs by kind
    QCOMPARE(column(*items, QStringLiteral("XMBH00")).count(QStringLiteral("5001")), 2);
    // The first stay has six summary rows.
    QCOMPARE(items->recordCount(), 6);
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    // Footer column 0 shows the label 合计 and column 4 the sum.
    QCOMPARE(grid->footerDisplayText(0), QStringLiteral("合计"));
    // 225.00 is the same total the stay row shows in HJJE00.
    QCOMPARE(grid->footerDisplayText(4), QStringLiteral("225.00"));
    QCOMPARE(w->Qry_fyd000()->displayText(QStringLiteral("HJJE00")), QStringLiteral("225.00"));
    // moving to the next stay loads its items
    QVERIFY(w->Qry_fyd000()->next());
    // Z002's items replace Z001's as soon as the stay list moves.
    QCOMPARE(column(*items, QStringLiteral("XMMC00")), (QStringList{"阿莫西林", "床位费"}));
}

void TestInpatientAudit::drugPanel_data()
{
    // Each row gives a stay position, the four cost labels and the four ratio labels.
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("costs");
    QTest::addColumn<QStringList>("ratios");
    // Stay 1: drugs 30 + 20 + 10 = 60; ratio 1 is 60 of the 225 total, 26.7% shown as 27%, and
    // ratios 2 to 4 are shares of the 60: 30 is 50%, 20 is 33%, 10 is 17%.
    QTest::newRow("stay 1") << 0 << QStringList{"30.00", "20.00", "10.00", "60.00"}
                            << QStringList{"27%", "50%", "33%", "17%"};
    // The row expects ratio 1 to fall on an exact half and round to the even 12%.
    QTest::newRow("half to even") << 1 << QStringList{"25.00", "0.00", "0.00", "25.00"}
                                  << QStringList{"12%", "100%", "0%", "0%"};
    // With a total of 0 ratio 1 is left empty instead of dividing.
    QTest::newRow("total 0") << 2 << QStringList{"50.00", "0.00", "0.00", "50.00"}
                             << QStringList{"", "100%", "0%", "0%"};
}

void TestInpatientAudit::drugPanel()
{
    QFETCH(int, position);
    QFETCH(QStringList, costs);
    QFETCH(QStringList, ratios);
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    // moveTo selects the stay so the panel shows its costs.
    QVERIFY(w->Qry_fyd000()->moveTo(position));
    // Suffixes of the cost labels; lblXYF000 and so on.
    const QStringList names = {"XYF000", "CYF000", "CAOYF0", "ZYF000"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lbl") + names[i])->text(), costs[i]);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblRatio%1").arg(i + 1))->text(),
                 ratios[i]);
    }
}

void TestInpatientAudit::showDetailOffLoadsNothing()
{
    auto w = openWindow(1001, 102);
    auto *box = w->findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
    // The box starts checked, so a click unchecks it and its handler runs.
    box->click();
    QVERIFY(!box->isChecked());
    queryMarch(*w);
    // With the details off the query does not open the cost items.
    QVERIFY(!w->Qry_fydmx0()->isOpen());
}

void TestInpatientAudit::conditionMessages_data()
{
    // Each row gives the two fee texts, the state and the one message expected.
    QTest::addColumn<QString>("feeFrom");
    QTest::addColumn<QString>("feeTo");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    // A fee that does not parse as a number is refused before any query.
    QTest::newRow("fee from not a number") << "12x"
                                           << ""
                                           << "3-全部"
                                           << "费用输入错误!";
    QTest::newRow("fee to not a number") << ""
                                         << "abc"
                                         << "3-全部"
                                         << "费用输入错误!";
    // A lower fee of 100000 leaves no stay, which gives the no-data message.
    QTest::newRow("no stay") << "100000"
                             << ""
                             << "3-全部"
                             << "对不起,没有您所需的数据,请检查输入条件!";
    // No stay is in state 2-异常 in March.
    QTest::newRow("no abnormal stay") << ""
                                      << ""
                                      << "2-异常"
                                      << "对不起,没有您所需的数据,请检查输入条件!";
}

void TestInpatientAudit::conditionMessages()
{
    QFETCH(QString, feeFrom);
    QFETCH(QString, feeTo);
    QFETCH(QString, state);
    QFETCH(QString, message);
    auto w = openWindow(1001, 102);
    w->findChild<QLineEdit *>(QStringLiteral("Efy000"))->setText(feeFrom);
    w->findChild<QLineEdit *>(QStringLiteral("Efy001"))->setText(feeTo);
    queryMarch(*w, state);
    // Exactly one message is shown for each case.
    QCOMPARE(messageTexts(), QStringList{message});
    // Nothing is loaded when the conditions fail or find nothing.
    QVERIFY(!w->Qry_fydmx0()->isOpen());
}

void TestInpatientAudit::stayNumberLookup()
{
    auto w = openWindow(1001, 102);
    auto *edit = w->findChild<TInputEditBDE *>(QStringLiteral("E_ybh0"));
    // Leaving the field runs the number look-up; a FocusOut event is sent without moving the
    // focus.
    QFocusEvent out(QEvent::FocusOut);
    // Surrounding spaces are trimmed before the look-up and in the field.
    edit->setText(QStringLiteral(" Z002 "));
    QCoreApplication::sendEvent(edit, &out);
    // Z002 resolves to stay id 2.
    QCOMPARE(w->stayId(), qint64(2));
    QCOMPARE(edit->text(), QStringLiteral("Z002"));
    queryMarch(*w);
    // The stay id then limits the list to that stay.
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")), QStringList{"Z002"});
    // An unknown number with a quote: the look-up must run without a server error.
    edit->setText(QStringLiteral("Z'999"));
    QCoreApplication::sendEvent(edit, &out);
    QCOMPARE(messageTexts(), QStringList{"此住 院 号不存在!"});
    // A failed look-up resets the stay id to 0 and empties the field.
    QCOMPARE(w->stayId(), qint64(0));
    QCOMPARE(edit->text(), QString());
}

void TestInpatientAudit::rowCheckVetoesMove()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    DataSet *items = w->Qry_fydmx0();
    // The cursor starts on the first item.
    QVERIFY(items->first());
    // 异常 alone fails the row check; an abnormal result needs "--" and may be followed by a reason.
    setResult(*w, 0, QStringLiteral("异常"));
    // The row check refuses to leave the row: next returns false and the cursor stays.
    QVERIFY(!items->next());
    QCOMPARE(items->currentPosition(), 0);
    QCOMPARE(messageTexts(), QStringList{"审核结果格式不对!"});
    // With 异常-- the row check passes and the cursor moves.
    setResult(*w, 0, QStringLiteral("异常--"));
    QVERIFY(items->next());
}

// Chinese text as an input method delivers it (QTest only types ASCII).
static void typeText(QWidget *target, const QString &text)
{
    // Each character is sent as a press and a release carrying it as text, with no key code.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// An auditor types a result, Enter takes him to the deducted amount, Down to the next item.
// "异常" is completed from the pick list to "异常--", and Enter still moves on; on the second
// pass the results are typed again over the first ones, with an amount after them.
void TestInpatientAudit::resultsTypedRowByRow()
{
    // Shown and exposed, since keyboard editing needs a visible grid.
    auto w = openWindow(1001, 102);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    queryMarch(*w);
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    DataSet *items = w->Qry_fydmx0();
    // At least three items, so both passes cover more than one row.
    QVERIFY(items->recordCount() > 2);
    grid->setFocus();
    for (int pass = 0; pass < 2; ++pass) {
        items->first();
        // Column 6 holds the result and column 7 the deducted amount.
        grid->setCurrentColumnIndex(6);
        for (int p = 0; p < items->recordCount(); ++p) {
            QCOMPARE(items->currentPosition(), p);
            QCOMPARE(grid->currentColumnIndex(), 6);
            // Space opens the reason field over the cell and takes the focus; Escape closes it.
            QTest::keyClick(grid, Qt::Key_Space); // the reason list over the cell
            QWidget *reason = QApplication::focusWidget();
            QVERIFY(reason && reason != grid);
            QTest::keyClick(reason, Qt::Key_Escape);
            // The focus is put back on the grid before the result is typed.
            grid->setFocus();
            if (pass == 1 && p == 0) {
                // Space while the result is being typed opens the reason list as well
                typeText(grid, QStringLiteral("异"));
                QWidget *editor = QApplication::focusWidget();
                QVERIFY(editor && editor != grid && grid->isAncestorOf(editor));
                QTest::keyClick(editor, Qt::Key_Space);
                // The reason field, InputEditBDE1, takes the focus from the cell's editor.
                QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("InputEditBDE1"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                grid->setFocus();
            }
            // Results alternate by row and by pass, so the second pass writes the other result
            // over each row.
            const bool abnormal = (p + pass) % 2 == 1;
            const QString typed = abnormal ? QStringLiteral("异常") : QStringLiteral("正常");
            typeText(grid, typed.left(1)); // the first key opens the cell's editor
            typeText(QApplication::focusWidget(), typed.mid(1));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // The move to column 7 is waited for, as it follows the Enter.
            QTRY_COMPARE(grid->currentColumnIndex(), 7);
            // 异常 typed is completed to 异常-- from the pick list; 正常 stays as typed.
            QCOMPARE(items->text(QStringLiteral("SHJG00")),
                     abnormal ? QStringLiteral("异常--") : QStringLiteral("正常"));
            if (pass == 1) {
                // An amount of 3 is typed into the deduction column.
                typeText(grid, QStringLiteral("3"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                const int row = items->rowAt(p);
                QCOMPARE(items->valueAt(row, items->fieldIndex(QStringLiteral("TCJE00"))).toString(),
                         QStringLiteral("3"));
                // The last row has no next item to move to.
                if (p + 1 == items->recordCount())
                    break;
                // Enter on the last column goes on to the next item's first column
                QTRY_COMPARE(items->currentPosition(), p + 1);
                // Each new row is started again at the result column.
                grid->setCurrentColumnIndex(6);
                continue;
            }
            // On the first pass Left returns to the result column and Down moves to the next item.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        }
    }
    // No row check message was raised on either pass.
    QVERIFY(shownMessages().isEmpty());
}

// Space on a result opens the reason list over the cell; the reason chosen becomes the item's
// result and the focus returns to the grid.
void TestInpatientAudit::reasonChosenFromTheList()
{
    QString error;
    // Two reasons the list will offer.
    QVERIFY2(m_database.exec(QStringLiteral("insert into vm_hospital.YB_SHJGYY (SHJGYY) values "
                                            "('异常--重复收费'), ('异常--超治疗范围')"),
                             &error),
             qPrintable(error));
    auto w = openWindow(1001, 102);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    queryMarch(*w);
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    DataSet *items = w->Qry_fydmx0();
    grid->setFocus();
    items->first();
    grid->setCurrentColumnIndex(6);
    // Only the press goes to the grid; the release goes to the field it places over the cell.
    QTest::keyPress(grid, Qt::Key_Space);
    auto *reason = w->findChild<TInputEditBDE *>(QStringLiteral("InputEditBDE1"));
    QCOMPARE(QApplication::focusWidget(), reason);
    QTest::keyRelease(reason, Qt::Key_Space); // the key is let go over the list's field
    // The list opens on the release, shortly after.
    QTRY_VERIFY(reason->popup() && reason->popup()->isVisible());
    QCOMPARE(reason->popup()->list()->recordCount(), 2);
    reason->popup()->list()->first();
    // Walks the list to the reason to choose; the list's current row is what Return takes.
    while (!reason->popup()->list()->eof() &&
           reason->popup()->list()->text(QStringLiteral("SHJGYY")) != QStringLiteral("异常--超治疗范围"))
        reason->popup()->list()->next();
    // Return in the list's search field picks the current reason.
    QTest::keyClick(reason->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch")), Qt::Key_Return);
    // The list gives the focus back to the grid.
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    QVERIFY(reason->isHidden());
    // The cursor is still on the item whose result was chosen.
    QCOMPARE(items->currentPosition(), 0);
    QCOMPARE(items->text(QStringLiteral("SHJG00")), QStringLiteral("异常--超治疗范围"));
    // the result is valid: the auditor moves on
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(items->currentPosition(), 1);
    QVERIFY(shownMessages().isEmpty());
}

void TestInpatientAudit::registeredByName()
{
    // Registers the audit windows so they can be opened by name.
    RegisterAuditWindows();
    QVERIFY(IsChildWindowRegistered(QStringLiteral("FrmYB_ZYFYSH")));
}

void TestInpatientAudit::withoutDetailRight()
{
    // Operator 4242 holds no right and no centre.
    auto w = openWindow(4242, 101); // no such operator: no module, no centre
    QCOMPARE(w->detailRight() + w->deptRight() + w->allRight(), QStringLiteral("NNN"));
    auto *box = w->findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
    // Without the detail right the show-detail box is hidden and unchecked.
    QVERIFY(box->isHidden());
    QVERIFY(!box->isChecked());
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("GroupBox1"))->isHidden());
    // Tab 1 of PageControl1, the cost details, is hidden too.
    QVERIFY(!w->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->isTabVisible(1));
    queryMarch(*w);
    // The stays are still listed, but their items are not loaded.
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
    QVERIFY(!w->Qry_fydmx0()->isOpen());
}

void TestInpatientAudit::hospital220035HidesSizeAndPrint()
{
    // The hospital id is set only while the window is built and cleared at once, so later windows
    // do not see it.
    Session().DeptHospitalId = QStringLiteral("220035");
    auto w = openWindow(1001, 102);
    Session().DeptHospitalId.clear();
    // With this hospital id the size and print buttons are hidden while the columns button stays.
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("btnSize"))->isHidden());
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("btnPrint"))->isHidden());
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("btnColumns"))->isHidden());
}

void TestInpatientAudit::enterChains_data()
{
    // Each row names the widget that has the focus and the one Enter moves it to.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("to date -> inpatient number") << "Dtpend"
                                                 << "E_ybh0";
    QTest::newRow("inpatient number -> centre") << "E_ybh0"
                                                << "Com_ybzx";
    // Enter on the audit state goes to the query button.
    QTest::newRow("audit state -> toolbar") << "ComboBox1"
                                            << "btnQuery";
    QTest::newRow("fee to -> item") << "Efy001"
                                    << "IEdtXMMC";
    // Enter on the drug field wraps back to the inpatient number.
    QTest::newRow("drug -> inpatient number") << "IEdtYPMC"
                                              << "E_ybh0";
    QTest::newRow("big centre -> centre") << "Com_dzx"
                                          << "Com_ybzx";
}

void TestInpatientAudit::enterChains()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    auto w = openWindow(1001, 102);
    // Focus only moves in a shown, active window.
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QWidget *start = w->findChild<QWidget *>(from);
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    // No message is raised by the moves.
    QVERIFY(shownMessages().isEmpty());
}

std::unique_ptr<TFrmYB_ZYFYSH> TestInpatientAudit::activeWindow()
{
    auto w = openWindow(1001, 102);
    // A fixed size so layouts are the same in every keyboard test.
    w->resize(900, 700);
    w->show();
    w->activateWindow();
    // Returns nullptr when the window does not become active; callers check it with QVERIFY.
    if (!QTest::qWaitForWindowActive(w.get()))
        return nullptr;
    return w;
}

qint64 TestInpatientAudit::mainBackend() const
{
    // Reads the main connection's server process id from that connection itself.
    DataSet pid(MainAlias);
    pid.setSql(QStringLiteral("select pg_backend_pid() as PID"));
    pid.open();
    return pid.value(QStringLiteral("PID")).toLongLong();
}

int TestInpatientAudit::locksOf(qint64 backend) const
{
    // Read over the other connection; the process id is a number so it goes into the text as is.
    return scalar(QStringLiteral("select count(*) from pg_locks where pid=%1").arg(backend))
        .toInt();
}

QString TestInpatientAudit::stateOf(qint64 backend) const
{
    return scalar(QStringLiteral("select state from pg_stat_activity where pid=%1").arg(backend))
        .toString();
}

// In 审核标志, 大中心, 医保中心 and 医保类别 typed text picks nothing, while the keys that move
// between entries and controls work.
void TestInpatientAudit::comboSwallowsTypingButNotNavigation()
{
    // Keyboard test: the window must be active.
    auto w = activeWindow();
    QVERIFY(w);
    auto *box = w->findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"));
    box->setFocus();
    // A digit and Space change nothing in the audit state box.
    QTest::keyClick(box, Qt::Key_3);
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->currentText(), QStringLiteral("0-未审"));
    // Down steps to the next entry, End to the last, Up to the one before.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), QStringLiteral("1-正常"));
    QTest::keyClick(box, Qt::Key_End);
    QCOMPARE(box->currentText(), QStringLiteral("3-全部"));
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->currentText(), QStringLiteral("2-异常"));
    // F4 opens the list.
    QTest::keyClick(box, Qt::Key_F4);
    QVERIFY(box->view()->isVisible());
    box->hidePopup();
    // The four boxes swallow typing, and Tab moves the focus out of each.
    for (const char *name : {"ComboBox1", "Com_dzx", "Com_ybzx", "Com_YBLB"}) {
        auto *b = w->findChild<TExpandComboBox *>(QLatin1String(name));
        QVERIFY(b->typingSwallowed());
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Tab);
        QVERIFY2(!b->hasFocus(), name); // Tab moves on
    }
}

// Down in 大中心 chooses the next big centre, and 医保中心 follows as after a mouse choice.
void TestInpatientAudit::bigCentreChosenByKeyboard()
{
    auto w = activeWindow();
    QVERIFY(w);
    auto *big = w->findChild<TExpandComboBox *>(QStringLiteral("Com_dzx"));
    auto *centre = w->findChild<TExpandComboBox *>(QStringLiteral("Com_ybzx"));
    big->setFocus();
    // Two Downs from 全部 pass 外省医保 and land on 市医保中心.
    QTest::keyClick(big, Qt::Key_Down);
    QTest::keyClick(big, Qt::Key_Down);
    QCOMPARE(big->currentText(), QStringLiteral("市医保中心"));
    // The centre list follows at once, as after activated in cascade.
    QCOMPARE(centre->Values(), (QStringList{"0", "01", "0101"}));
    // Enter moves the focus on to the centre box.
    QTest::keyClick(big, Qt::Key_Return); // on to 医保中心
    QVERIFY(centre->hasFocus());
    // End chooses the last centre, 0101, and its categories fill the category list.
    QTest::keyClick(centre, Qt::Key_End);
    QCOMPARE(centre->currentValue(), QStringLiteral("0101"));
    auto *category = w->findChild<TExpandComboBox *>(QStringLiteral("Com_YBLB"));
    QCOMPARE(category->Values(), (QStringList{"0", "11", "12"}));
}

void TestInpatientAudit::enterAndSpacePressTheFocusedButton_data()
{
    // Each row gives a key and its modifiers.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0;
    // The keypad Enter carries KeypadModifier, as a real keypad press does.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << 0;
}

void TestInpatientAudit::enterAndSpacePressTheFocusedButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto w = activeWindow();
    QVERIFY(w);
    // Start date and state are set so the query lists three stays.
    w->findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->setDate(QDate(2024, 3, 1));
    w->findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"))->setCurrentIndex(3);
    auto *query = w->findChild<QPushButton *>(QStringLiteral("btnQuery"));
    query->setFocus();
    // Waited for, as the focus arrives with the activation.
    QTRY_VERIFY(query->hasFocus());
    QTest::keyClick(query, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The key pressed on the focused button ran the query.
    QVERIFY(w->Qry_fyd000()->isOpen());
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
}

// Every button that shows an accelerator is pressed by Alt and its letter.
void TestInpatientAudit::shownAcceleratorsWork()
{
    auto w = activeWindow();
    QVERIFY(w);
    // Matches an accelerator shown in brackets, such as "(C)" or "(&C)", and captures its letter.
    static const QRegularExpression shown(QStringLiteral("\\((&?)([A-Za-z0-9])\\)"));
    int walked = 0;
    QStringList letters;
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        // Only buttons the window shows are pressed.
        if (!b->isVisibleTo(w.get()))
            continue;
        const QRegularExpressionMatch m = shown.match(b->text());
        if (!m.hasMatch())
            continue;
        // The captured letter, upper-cased, gives the key sent with Alt.
        const QChar letter = m.captured(2).at(0).toUpper();
        // Two shown buttons may not share a letter.
        QVERIFY2(!letters.contains(letter), qPrintable(b->text())); // one button per letter
        letters << letter;
        // what the button does is not this test's business: only that it is pressed
        QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
        // Records the click the mnemonic causes.
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        // The key goes to the focused widget, or to the window when nothing has the focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        // The letter becomes a Qt key code by its offset from A.
        QTest::keyClick(target, Qt::Key(Qt::Key_A + (letter.unicode() - u'A')), Qt::AltModifier);
        // a mnemonic presses its button as a short click animation
        QTRY_VERIFY2(clicked.size() == 1,
                     qPrintable(b->text() + QStringLiteral(" was not pressed")));
        ++walked;
    }
    // 查询(&C), 过滤(&G), 退出(&T) and 审核(&S)
    QCOMPARE(walked, 4);
    // 审核 shows its accelerator as S.
    QCOMPARE(w->findChild<QPushButton *>(QStringLiteral("btnAudit"))->text(),
             QStringLiteral("审核(&S)"));
}

void TestInpatientAudit::queryMovesTheFocus_data()
{
    // Each row gives a lower fee and the widget expected to have the focus after the query.
    QTest::addColumn<QString>("feeFrom");
    QTest::addColumn<QString>("focus");
    QTest::newRow("rows: the stay list") << ""
                                         << "DBGridEh2";
    // A lower fee of 100000 lists no stay, so the focus stays on the query button.
    QTest::newRow("none: the query button") << "100000"
                                            << "btnQuery";
}

// After 查询 the auditor goes on in the stay list, at its first stay and first column.
void TestInpatientAudit::queryMovesTheFocus()
{
    QFETCH(QString, feeFrom);
    QFETCH(QString, focus);
    auto w = activeWindow();
    QVERIFY(w);
    w->findChild<QLineEdit *>(QStringLiteral("Efy000"))->setText(feeFrom);
    auto *date = w->findChild<QDateEdit *>(QStringLiteral("Dtpstart"));
    date->setDate(QDate(2024, 3, 1));
    date->setFocus();
    // Alt+C fires 查询 from the date field.
    QTest::keyClick(date, Qt::Key_C, Qt::AltModifier);
    // The query runs after the mnemonic's click, so its result is waited for.
    QTRY_VERIFY(w->Qry_fyd000()->isOpen());
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // Only with rows is the list's position checked.
    if (!feeFrom.isEmpty())
        return;
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"));
    // The list's current cell is the first stay's first column.
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(grid->currentColumnIndex(), 0);
}

// Tab moves between the cells of a grid; Ctrl+Tab leaves it: from the stay list to its cost
// items and on to 审核, Ctrl+Shift+Tab back.
void TestInpatientAudit::ctrlTabGoesFromTheListToTheItemsAndAudit()
{
    auto w = activeWindow();
    QVERIFY(w);
    queryMarch(*w);
    auto *stays = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"));
    auto *items = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    auto *audit = w->findChild<QPushButton *>(QStringLiteral("btnAudit"));
    stays->setFocus();
    // Plain Tab keeps the focus inside the grid.
    QTest::keyClick(stays, Qt::Key_Tab);
    QVERIFY(stays->hasFocus());
    // Ctrl+Tab leaves the stay list for the cost items.
    QTest::keyClick(stays, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(items->hasFocus());
    // From the cost items Ctrl+Tab goes on to the 审核 button.
    QTest::keyClick(items, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(audit->hasFocus());
    // Shift+Tab from the button goes back to the cost items.
    QTest::keyClick(audit, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(items->hasFocus());
    // Ctrl+Shift+Tab from the cost items goes back to the stay list.
    QTest::keyClick(items, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(stays->hasFocus());
}

void TestInpatientAudit::noStayShowsNothingOfTheLastOne_data()
{
    // Each row empties the list either by a filter or by a new query without rows.
    QTest::addColumn<bool>("byFilter");
    QTest::newRow("a query without rows") << false;
    QTest::newRow("a filter that leaves no rows") << true;
}

// Whenever no stay is current, nothing of the stay shown before is left: cost items, drug
// panel, ratios, footer sums, cost details, clinical pages.
void TestInpatientAudit::noStayShowsNothingOfTheLastOne()
{
    QFETCH(bool, byFilter);
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    // Opening tab 1 loads the cost details of the first item.
    pages->setCurrentIndex(1); // the cost details of the first item
    // Opening TabSheet3 loads the orders of the stay.
    pages->setCurrentWidget(w->findChild<QWidget *>(QStringLiteral("TabSheet3"))); // the orders
    pages->setCurrentIndex(0);
    auto *clinical = w->findChild<TClinicalTabs *>();
    // Before the list empties, orders, cost details, panel and footer hold the first stay's
    // values.
    QVERIFY(clinical->qryYzxx().isOpen());
    QVERIFY(w->Qry_dtfymx()->isOpen());
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblZYF000"))->text(), QStringLiteral("60.00"));
    auto *itemGrid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    QCOMPARE(itemGrid->footerDisplayText(4), QStringLiteral("225.00"));
    if (byFilter) {
        // A filter entry whose bounds match no stay number leaves the list empty.
        FilterEntry none;
        none.fieldName = QStringLiteral("ZYH000");
        none.low = none.high = QStringLiteral("no such stay");
        w->findChild<TDbGridEhFilter *>(QStringLiteral("DbGridEhFilter1"))->addEntry(none);
        QCOMPARE(w->Qry_fyd000()->recordCount(), 0);
    } else {
        // A lower fee of 100000 makes the next query find no stay.
        w->findChild<QLineEdit *>(QStringLiteral("Efy000"))->setText(QStringLiteral("100000"));
        queryMarch(*w);
    }
    // With no current stay the items and cost details are closed.
    QVERIFY(!w->Qry_fydmx0()->isOpen());
    QVERIFY(!w->Qry_dtfymx()->isOpen());
    // Every cost label and ratio label is empty.
    for (const char *name : {"lblXYF000", "lblCYF000", "lblCAOYF0", "lblZYF000", "lblRatio1",
                             "lblRatio2", "lblRatio3", "lblRatio4"})
        QVERIFY2(w->findChild<QLabel *>(QLatin1String(name))->text().isEmpty(), name);
    // The footer sum of the items grid is empty too.
    QCOMPARE(itemGrid->footerDisplayText(4), QString());
    QVERIFY(!clinical->qryYzxx().isOpen());
    // The clinical tabs hold no stay.
    QVERIFY(!clinical->currentStay());
}

// A department cleared by hand stays cleared: a later list cancelled with Esc does not bring
// it back, and the query does not filter by it.
void TestInpatientAudit::clearedDepartmentStaysCleared()
{
    auto w = activeWindow();
    QVERIFY(w);
    auto *edit = w->findChild<TInputEditBDE *>(QStringLiteral("Edit_ryks"));
    auto *ward = w->findChild<TInputEditBDE *>(QStringLiteral("Edit_rybq"));
    edit->setFocus();
    // The code, name and id a choice from the list would leave.
    edit->setSelectedValues(
        {QStringLiteral("0202"), QStringLiteral("呼吸内科"), QStringLiteral("202")});
    edit->setText(QStringLiteral("0202"));
    // Enter leaves the field, shows the name and moves on to the ward.
    QTest::keyClick(edit, Qt::Key_Return); // leaving shows the name
    QVERIFY(ward->hasFocus());
    QCOMPARE(edit->text(), QStringLiteral("呼吸内科"));
    // cleared by hand
    QTest::keyClick(ward, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(edit->hasFocus());
    edit->selectAll();
    // The field is cleared by hand.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());
    // Enter with an empty field still moves on.
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(ward->hasFocus());
    // later: typed, listed, Esc
    QTest::keyClick(ward, Qt::Key_Backtab, Qt::ShiftModifier);
    // A digit and Space open the department list.
    QTest::keyClick(edit, Qt::Key_0);
    QTest::keyClick(edit, Qt::Key_Space);
    QTRY_VERIFY(edit->popup()->isVisible());
    // Escape in the list's search field cancels it.
    QTest::keyClick(edit->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch")),
                    Qt::Key_Escape);
    QTRY_VERIFY(ward->hasFocus()); // the list's Enter moved on
    // The cancelled list does not bring back the department chosen before.
    QCOMPARE(edit->text(), QString());
    queryMarch(*w);
    // All three stays are listed, so no department condition is left.
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")),
             (QStringList{"Z001", "Z002", "Z004"}));
}

// The status line under the stay list counts its rows, shows a filter in force and clears
// it ("取消过滤", Alt+X); "过滤" is reached with Alt+G.
void TestInpatientAudit::filterStateShownAndCleared()
{
    auto w = activeWindow();
    QVERIFY(w);
    auto *status = w->findChild<TGridFilterStatus *>(QStringLiteral("StayListStatus"));
    QVERIFY(status);
    // The status line is empty before the first query.
    QCOMPARE(status->text(), QString());
    queryMarch(*w);
    // After the query it counts the list's rows.
    QCOMPARE(status->text(), QStringLiteral("共 3 行"));
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"));
    grid->setFocus();
    // The filter dialog offers the current column, 住院号.
    grid->setCurrentColumnIndex(0); // 住院号
    // the mnemonic's click comes a moment later, and with it the condition dialog
    auto answer = std::make_shared<std::function<void()>>();
    *answer = [answer] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog) {
            QTimer::singleShot(10, *answer);
            return;
        }
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"));
        edit->setText(QStringLiteral("Z002"));
        QTest::keyClick(edit, Qt::Key_Return);
    };
    QTimer::singleShot(10, *answer);
    // Alt+G reaches 过滤.
    QTest::keyClick(grid, Qt::Key_G, Qt::AltModifier);
    QTRY_COMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")), QStringList{"Z002"});
    // The status shows the rows kept and the rows in all.
    QCOMPARE(status->text(), QStringLiteral("已过滤：1/3 行"));
    // The clear button is shown only while a filter is in force.
    QVERIFY(status->clearButton()->isVisible());
    // the offscreen platform gives the window back no activation when the dialog closes
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Alt+X clears the filter.
    QTest::keyClick(grid, Qt::Key_X, Qt::AltModifier);
    QTRY_COMPARE(w->Qry_fyd000()->recordCount(), 3);
    QCOMPARE(status->text(), QStringLiteral("共 3 行"));
    // With the filter gone the clear button is hidden again.
    QVERIFY(!status->clearButton()->isVisible());
    // The items are those of the first stay again, ZYID00 1.
    QCOMPARE(w->Qry_fydmx0()->text(QStringLiteral("ZYID00")), QStringLiteral("1"));
}

// Queried again, the stay list starts at 住院号 and 姓名 however far it was scrolled right.
void TestInpatientAudit::requeryStartsAtTheFirstColumn()
{
    auto w = activeWindow();
    QVERIFY(w);
    queryMarch(*w);
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"));
    // Moves to the last column of the second stay, which scrolls the list right.
    grid->setCurrentIndex(grid->model()->index(1, grid->columnCount() - 1));
    // The scrolling follows the move, so it is waited for.
    QTRY_VERIFY(grid->horizontalScrollBar()->value() > 0);
    queryMarch(*w);
    // The new query starts at column 0 with the scroll bar back at 0.
    QCOMPARE(grid->currentColumnIndex(), 0);
    QCOMPARE(grid->horizontalScrollBar()->value(), 0);
}

// The lists of the look-up fields show no id columns (the values are still read).
void TestInpatientAudit::lookupListsShowNoIds()
{
    auto w = activeWindow();
    QVERIFY(w);
    // The five look-up fields checked.
    for (const char *name : {"Edit_ryks", "Edit_cbq", "Edit_zzys", "IEdtXMMC", "IEdtYPMC"}) {
        auto *edit = w->findChild<TInputEditBDE *>(QLatin1String(name));
        // Shows each list as editing would, so its grid is laid out.
        edit->popup()->showForEdit();
        TDBGridEh *grid = edit->popup()->grid();
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (!grid->isColumnVisible(c))
                continue;
            const QString title = grid->column(c).title;
            // A visible column's title must not be empty or be the field name itself.
            QVERIFY2(!title.trimmed().isEmpty() && title != grid->column(c).fieldName,
                     qPrintable(QLatin1String(name) + u':' + title));
        }
        // The list still reads five fields, the hidden id columns among them.
        QCOMPARE(edit->popup()->list()->fieldCount(), 5);
        // Each list is hidden before the next one opens.
        edit->popup()->hide();
    }
}

// The reason list is as wide as its longest reason, and never narrower than 200 pixels.
void TestInpatientAudit::reasonListAsWideAsItsLongestEntry()
{
    // The longest reason, inserted with a shorter one.
    const QString longest = QStringLiteral("异常--非医保对应成医保（超出限定支付范围）");
    QVERIFY(m_database.exec(QStringLiteral("insert into vm_hospital.YB_SHJGYY (SHJGYY) values "
                                           "('异常--重复收费'), ('%1')")
                                .arg(longest)));
    auto w = activeWindow();
    QVERIFY(w);
    queryMarch(*w);
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    grid->setFocus();
    grid->setCurrentColumnIndex(6);
    // Space pressed on the grid places the reason field over the cell; released there, it
    // opens the list
    QTest::keyPress(grid, Qt::Key_Space);
    auto *reason = w->findChild<TInputEditBDE *>(QStringLiteral("InputEditBDE1"));
    QVERIFY(reason->hasFocus());
    QTest::keyRelease(reason, Qt::Key_Space);
    QTRY_VERIFY(reason->popup()->isVisible());
    TfrmdisplayinputBDE *popup = reason->popup();
    // The list holds the two reasons inserted.
    QCOMPARE(popup->list()->recordCount(), 2);
    QVERIFY(popup->width() > 200);
    const QFontMetrics metrics(popup->grid()->font());
    // Column 0 is wider than the longest reason's text in the grid's font.
    QVERIFY(metrics.horizontalAdvance(longest) < popup->grid()->columnWidth(0));
    // The column fits inside the viewport once the list has its final width.
    QTRY_VERIFY(popup->grid()->columnWidth(0) <= popup->grid()->viewport()->width());
    // Escape closes the list.
    QTest::keyClick(popup->findChild<QLineEdit *>(QStringLiteral("edtSearch")), Qt::Key_Escape);
}

// The window's dates are all in the program's date format, as its date pickers show them.
void TestInpatientAudit::datesInTheProgramsFormat()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    auto *stays = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"));
    // The stay list shows its dates as yyyy.MM.dd: columns 4 and 5 of the first stay are its
    // admission and discharge days.
    QCOMPARE(stays->model()->index(0, 4).data().toString(), QStringLiteral("2024.03.01"));
    QCOMPARE(stays->model()->index(0, 5).data().toString(), QStringLiteral("2024.03.10"));
    // The date picker uses the same format.
    QCOMPARE(w->findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->text(),
             QStringLiteral("2024.03.01"));
    // Opening tab 1 loads the cost details of the first item.
    w->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    auto *details = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh4"));
    // Field 3 of the cost details holds the date as stored, yyyyMMdd.
    const QString raw = w->Qry_dtfymx()->valueAt(w->Qry_dtfymx()->rowAt(0), 3).toString();
    QCOMPARE(w->Qry_dtfymx()->fieldName(3).toUpper(), QStringLiteral("CZRQ00"));
    QVERIFY(raw.startsWith(QStringLiteral("202403")));
    // Details grid column 4 shows that value as yyyy.MM.dd, e.g. 20240301 becomes 2024.03.01.
    QCOMPARE(details->model()->index(0, 4).data().toString(),
             raw.left(4) + u'.' + raw.mid(4, 2) + u'.' + raw.mid(6, 2));
    // the texts the program builds from the values keep them as stored
    QCOMPARE(w->Qry_fyd000()->text(QStringLiteral("RYRQ00")), QStringLiteral("20240301"));
}

// Reads hold no locks: after a query and after a save the main connection is idle, not idle
// in a transaction that keeps the read tables locked.
void TestInpatientAudit::idleWindowHoldsNoLocks()
{
    auto w = openWindow(1001, 102);
    // The main connection's server process, whose locks and state are checked.
    const qint64 backend = mainBackend();
    QVERIFY(backend > 0);
    queryMarch(*w);
    // After the read the session holds no lock and is idle, not idle in a transaction.
    QCOMPARE(locksOf(backend), 0);
    QCOMPARE(stateOf(backend), QStringLiteral("idle"));
    DataSet *items = w->Qry_fydmx0();
    for (int p = 0; p < items->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("正常"), 0);
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    // After the save the session is idle again with no lock.
    QCOMPARE(locksOf(backend), 0);
    QCOMPARE(stateOf(backend), QStringLiteral("idle"));
    // The stay's result is written to ZY_BRXXB0.
    QCOMPARE(scalar("select SHJG00 from vm_hospital.ZY_BRXXB0 where ZYID00=1").toString(),
             QStringLiteral("正常"));
}

// An auditor does a whole stay without the mouse: the period, every state, 查询 by Enter,
// the second stay by Down, its cost items by Ctrl+Tab, results and amounts typed, 审核 by
// Alt+S.
void TestInpatientAudit::wholeStayByKeyboard()
{
    auto w = activeWindow();
    QVERIFY(w);
    // Each key goes to whatever has the focus at that moment.
    const auto focus = [] { return QApplication::focusWidget(); };
    const auto name = [&] { return focus() ? focus()->objectName() : QString(); };
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget *target = focus();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(k), m);
    };
    // Tab from the start of the window to the period
    for (int i = 0; i < 20 && name() != QStringLiteral("Dtpstart"); ++i)
        key(Qt::Key_Tab);
    QCOMPARE(name(), QStringLiteral("Dtpstart"));
    auto *from = w->findChild<QDateEdit *>(QStringLiteral("Dtpstart"));
    // The day section of the start date is the one PageDown changes.
    from->setCurrentSection(QDateTimeEdit::DaySection);
    // Each PageDown steps the day by 10: 31, 21, 11, 1.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_PageDown); // 31 -> 1
    QCOMPARE(from->date(), QDate(2024, 3, 1));
    key(Qt::Key_Return);
    QCOMPARE(name(), QStringLiteral("Dtpend"));
    key(Qt::Key_Return);
    QCOMPARE(name(), QStringLiteral("E_ybh0"));
    // Three Enters pass the inpatient number and the next fields to the audit state.
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    QCOMPARE(name(), QStringLiteral("ComboBox1"));
    // End chooses the last state, 3-全部.
    key(Qt::Key_End);
    QCOMPARE(w->findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"))->currentText(),
             QStringLiteral("3-全部"));
    key(Qt::Key_Return);
    QCOMPARE(name(), QStringLiteral("btnQuery"));
    // Enter on the query button runs the query and moves the focus to the stay list.
    key(Qt::Key_Return);
    QCOMPARE(name(), QStringLiteral("DBGridEh2"));
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")),
             (QStringList{"Z001", "Z002", "Z004"}));
    // Down selects Z002 and loads its items.
    key(Qt::Key_Down);
    QCOMPARE(w->Qry_fyd000()->text(QStringLiteral("ZYH000")), QStringLiteral("Z002"));
    DataSet *items = w->Qry_fydmx0();
    QCOMPARE(column(*items, QStringLiteral("XMMC00")), (QStringList{"阿莫西林", "床位费"}));
    // Ctrl+Tab moves on to the cost items.
    key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(name(), QStringLiteral("DBGridEh1"));
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    const QStringList results{QStringLiteral("正常"), QStringLiteral("异常")};
    // The second item gets 12.5 deducted; the sum over the stay must come to 12.50.
    const QStringList amounts{QStringLiteral("0"), QStringLiteral("12.5")};
    for (int p = 0; p < 2; ++p) {
        QCOMPARE(items->currentPosition(), p);
        // End, then Left reaches the result column, 6, whatever column the cursor was in.
        key(Qt::Key_End);  // the last column, 剔除金额
        key(Qt::Key_Left); // 审核结果
        QCOMPARE(grid->currentColumnIndex(), 6);
        typeText(grid, results[p].left(1)); // the first key opens the cell's editor
        typeText(focus(), results[p].mid(1));
        key(Qt::Key_Return);
        QTRY_COMPARE(grid->currentColumnIndex(), 7);
        // The amount is ASCII, so keyClicks types it.
        QTest::keyClicks(grid, amounts[p].left(1));
        QTest::keyClicks(focus(), amounts[p].mid(1));
        // Enter on the last column moves to the next item.
        key(Qt::Key_Return); // on to the next item
        if (p == 0)
            QTRY_COMPARE(items->currentPosition(), 1);
    }
    // Waited for, as the focus settles after the last Enter.
    QTRY_COMPARE(name(), QStringLiteral("DBGridEh1"));
    // Alt+S is 审核, which saves.
    key(Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(messageTexts(), QStringList{"保存成功！"});
    // Z002 is abnormal since one of its items is.
    QCOMPARE(resultsOf("select SHJG00 from ZY_BRXXB0 where ZYID00=2"), QStringList{"异常"});
    // Every row of item 5002 holds 异常--, as completed from 异常.
    QCOMPARE(resultsOf("select distinct SHJG00 from ZY_FYMX00 where ZYID00=2 and XMBH00=5002"),
             QStringList{"异常--"});
    QCOMPARE(resultsOf("select SHJG00 from YF_YZYPSQ where ZYID00=2 and YPNM00=8001"),
             QStringList{"正常"});
    // 0 + 12.5 gives the 12.50 sum.
    QCOMPARE(resultsOf("select sum(TCJE00) from vw_zy_ybfymx where ZYID00=2"),
             QStringList{"12.50"});
    // the list is queried again and the auditor is back in it
    QCOMPARE(name(), QStringLiteral("DBGridEh2"));
}

// "打印" hands the current tab's grid to the print window with the stay and the operator.
void TestInpatientAudit::printTexts()
{
    // The short name starts the print title.
    Session().HospitalShortName = QStringLiteral("示范医院");
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    // Cleared so only what this print hands over is compared.
    PrintGridData() = TGridData();
    // Closes the print window's modal dialog at the next turn of the event loop, while the click
    // waits in it.
    QTimer::singleShot(0, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    w->findChild<QAbstractButton *>(QStringLiteral("btnPrint"))->click();
    const TGridData &printed = PrintGridData();
    // The grid printed is the cost items grid, the current tab's.
    QCOMPARE(printed.grid.data(), w->findChild<QWidget *>(QStringLiteral("DBGridEh1")));
    QCOMPARE(printed.title, QStringLiteral("示范医院住院病人费用医保审核情况"));
    // The condition line names the current stay Z001 with its name and its admission and discharge
    // days as read from the list.
    QCOMPARE(printed.conditionLine,
             QStringLiteral("住院号:Z001 姓名:%1 日期:%2-%3")
                 .arg(w->Qry_fyd000()->text(QStringLiteral("XM0000")),
                      w->Qry_fyd000()->text(QStringLiteral("RYRQ00")),
                      w->Qry_fyd000()->text(QStringLiteral("CYRQ00"))));
    // The footer carries the session's operator name and the clock's day.
    QCOMPARE(printed.footer,
             QStringLiteral("审核人:_________    制表人: 测试员   制表时间:2024-03-31"));
}

// Entering the item field starts name input, F2 cycles the input field, the list taking the
// focus and giving it back keeps the mode, leaving clears the hint.
void TestInpatientAudit::itemFieldInputModes()
{
    auto w = openWindow(1001, 102);
    auto *edit = w->findChild<TInputEditBDE *>(QStringLiteral("IEdtXMMC"));
    auto *info = w->findChild<QLabel *>(QStringLiteral("lblInfo"));
    // Sends a focus-in with the given reason without moving the real focus.
    const auto focusIn = [&](Qt::FocusReason reason) {
        QFocusEvent in(QEvent::FocusIn, reason);
        QCoreApplication::sendEvent(edit, &in);
    };
    // Entering by Tab starts name input.
    focusIn(Qt::TabFocusReason);
    QCOMPARE(info->text(), QStringLiteral("当前框输入提示：名称输入"));
    // F2 cycles: name, code, pinyin.
    QTest::keyClick(edit, Qt::Key_F2);
    QCOMPARE(info->text(), QStringLiteral("当前框输入提示：编码输入"));
    QTest::keyClick(edit, Qt::Key_F2);
    QCOMPARE(info->text(), QStringLiteral("当前框输入提示：拼音输入"));
    // The list taking the focus and the window being reactivated keep the mode.
    focusIn(Qt::PopupFocusReason);
    focusIn(Qt::ActiveWindowFocusReason);
    QCOMPARE(info->text(), QStringLiteral("当前框输入提示：拼音输入"));
    // The field reports pinyin as its input field.
    QCOMPARE(edit->InputFieldIndex(), svPYM);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &out);
    // Leaving the field clears the hint.
    QCOMPARE(info->text(), QString());
    // A new entry by mouse starts name input again.
    focusIn(Qt::MouseFocusReason);
    QCOMPARE(edit->InputFieldIndex(), svMC);
}

void TestInpatientAudit::departmentFieldOnLeaving()
{
    auto w = openWindow(1001, 102);
    auto *edit = w->findChild<TInputEditBDE *>(QStringLiteral("Edit_ryks"));
    QFocusEvent out(QEvent::FocusOut);
    edit->setText(QStringLiteral("0202"));
    // The code, name and id a choice from the list would leave.
    edit->setSelectedValues(
        {QStringLiteral("0202"), QStringLiteral("呼吸内科"), QStringLiteral("202")});
    // Leaving the field shows the chosen name.
    QCoreApplication::sendEvent(edit, &out);
    QCOMPARE(edit->text(), QStringLiteral("呼吸内科"));
    queryMarch(*w);
    // The department's id 202 limits the list to Z002 and Z004.
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")), (QStringList{"Z002", "Z004"}));
    // clearing the field drops the condition
    edit->clear();
    QCoreApplication::sendEvent(edit, &out);
    queryMarch(*w);
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
}

void TestInpatientAudit::columnOptionsStoreTheLayout()
{
    auto w = openWindow(1001, 102);
    // Counts the stored layout rows for this window and the cost items grid.
    const QString count = QStringLiteral("select count(*) from vm_hospital.XT_ZDYLXS where "
                                         "CTMC00='FrmYB_ZYFYSH' and DBGRIN='DBGridEh1'");
    const int before = scalar(count).toInt();
    // the dialog is cancelled: the layout is stored all the same
    QTimer::singleShot(0, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    w->btnColumnsClick();
    // Rows were added even though the dialog was cancelled.
    QVERIFY(scalar(count).toInt() > before);
}

void TestInpatientAudit::costDetailTab()
{
    auto w = openWindow(1001, 102);
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    pages->setCurrentIndex(1); // nothing loaded yet: nothing happens
    QVERIFY(!w->Qry_dtfymx()->isOpen());
    pages->setCurrentIndex(0);
    queryMarch(*w);
    DataSet *items = w->Qry_fydmx0();
    // A result on the first item lets the cursor leave it.
    setResult(*w, 0, QStringLiteral("正常")); // the row check lets the cursor leave
    // indexOf from position 1 finds the second row of item 5001.
    const int at = int(column(*items, QStringLiteral("XMBH00")).indexOf(QStringLiteral("5001"), 1));
    items->moveTo(at);
    QCOMPARE(items->currentPosition(), at);
    // Opening tab 1 now loads the cost details of that row.
    pages->setCurrentIndex(1);
    // Two charges, 40.00 and 25.00, both with BH0000 S1.
    QCOMPARE(column(*w->Qry_dtfymx(), QStringLiteral("HJJE00")), (QStringList{"40.00", "25.00"}));
    QCOMPARE(column(*w->Qry_dtfymx(), QStringLiteral("BH0000")), (QStringList{"S1", "S1"}));
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh4"));
    // Footer column 3 sums them: 40 + 25 = 65.00.
    QCOMPARE(grid->footerDisplayText(3), QStringLiteral("65.00"));
}

void TestInpatientAudit::clinicalPagesShowTheCurrentStay()
{
    QString error;
    // Adds an order for stay 1 and one for stay 2, and a record type with one record; the order
    // text's quote is doubled for SQL.
    QVERIFY2(m_database.exec(
                 QStringLiteral(
                     "set search_path=vm_hospital,oracle,public; "
                     "insert into ZY_BQYZ00 (ZYID00, XMBZ00, YZID00, YZMXID, CQLS00, YZNR00, QYRQ00) "
                     "values (1, 2, 1, 1, '0', '头孢''呋辛', '20240302'), "
                     "(2, 2, 1, 1, '0', '其他病人', '20240302'); "
                     "insert into ZS_BLZC00 (BLXMID, BLXMMC, FZDYMC, XSXH00) "
                     "values (91, '入院记录', 'RYJL', 1); "
                     "insert into ZS_BLJL00 (LSH000, BLXMID, XH0000, WJMC00, CJYS00, JLNR00) "
                     "values (1, 91, 1, 'ry.doc', 1001, 'RY1')"),
                 &error),
             qPrintable(error));
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    DataSet *stays = w->Qry_fyd000();
    // Walks the list to the stay with ZYID00 1.
    for (stays->first(); !stays->eof(); stays->next())
        if (stays->value(QStringLiteral("ZYID00")).toLongLong() == 1)
            break;
    // The stay must be in the list.
    QVERIFY(!stays->eof());

    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *clinical = w->findChild<TClinicalTabs *>();
    QVERIFY(clinical);
    QWidget *orders = w->findChild<QWidget *>(QStringLiteral("TabSheet3"));
    QCOMPARE(pages->tabText(pages->indexOf(orders)), QStringLiteral("病人医嘱"));
    // Opening the orders page loads the orders of the current stay.
    pages->setCurrentWidget(orders);
    // Only stay 1's order is shown, not stay 2's.
    QCOMPARE(clinical->qryYzxx().recordCount(), 1);
    // The quote is shown as stored, once.
    QCOMPARE(clinical->qryYzxx().text(QStringLiteral("YZNR00")), QStringLiteral("头孢'呋辛"));

    // TabSheet7 holds the medical record panel.
    pages->setCurrentWidget(w->findChild<QWidget *>(QStringLiteral("TabSheet7")));
    auto *records = w->findChild<TMedicalRecordPanel *>();
    QVERIFY(records);
    QStringList texts;
    // Collects the text of every tree item, depth first.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        texts << item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < records->tree()->topLevelItemCount(); ++i)
        walk(records->tree()->topLevelItem(i));
    // The record type inserted above appears in the tree.
    QVERIFY2(texts.join(u'|').contains(QStringLiteral("入院记录")), qPrintable(texts.join(u'|')));
    // Neither page raised a message.
    QVERIFY(shownMessages().isEmpty());
    // Removes the rows this test added.
    QVERIFY(m_database.exec(QStringLiteral(
        "set search_path=vm_hospital,oracle,public; delete from ZY_BQYZ00 where YZNR00 in "
        "('头孢''呋辛', '其他病人'); delete from ZS_BLJL00 where BLXMID=91; "
        "delete from ZS_BLZC00 where BLXMID=91")));
}

void TestInpatientAudit::itemHistoryOfThePatient()
{
    DataSet q(MainAlias);
    // Builds the item history statement for the arguments 1 and 8001 and runs it.
    q.setStatement(ItemHistoryStatement(1, 8001));
    q.open();
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << q.text(QStringLiteral("ZYH000")) + u':' + q.text(QStringLiteral("CZRQ00"));
    // Sorted, so the statement's order is not part of the check.
    rows.sort();
    QCOMPARE(rows, (QStringList{"Z001:20240301", "Z004:20240312"}));
}

void TestInpatientAudit::saveWritesEveryTable()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    DataSet *items = w->Qry_fydmx0();
    // The item numbers in summary order, used to find rows by item.
    const QStringList ids = column(*items, QStringLiteral("XMBH00"));
    // Every item 正常 with a trailing space and nothing deducted.
    for (int p = 0; p < items->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("正常 "), 0);
    // the second row of item 5001 decides its result; a quote and a reason on a drug
    setResult(*w, ids.lastIndexOf(QStringLiteral("5001")), QStringLiteral("异常--O'Neil 重复收费"),
              5);
    // The first row of drug 8001 gets a reason and 7.5 deducted.
    setResult(*w, ids.indexOf(QStringLiteral("8001")), QStringLiteral("异常--超治疗范围"), 7.5);
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    // All rows of 5001 hold one result, the second row's.
    QCOMPARE(resultsOf("select distinct SHJG00 from ZY_FYMX00 where XMBH00=5001"),
             QStringList{"异常--O'Neil 重复收费"});
    // The trailing space is kept in the item tables.
    QCOMPARE(resultsOf("select SHJG00 from ZY_FYMX00 where XMBH00=5002 and ZYID00=1"),
             QStringList{"正常 "});
    // Only some prescription rows get a result; the others stay null, shown as -.
    QCOMPARE(resultsOf("select CFMXID||':'||coalesce(SHJG00,'-') from YF_ZYCFMX order by CFMXID"),
             (QStringList{"21:-", "711:异常--超治疗范围", "712:正常 ", "713:正常 ", "721:-"}));
    QCOMPARE(resultsOf("select SQID00||':'||coalesce(SHJG00,'-') from YF_YZYPSQ order by SQID00"),
             (QStringList{"1:异常--超治疗范围", "2:正常 ", "3:-", "4:-"}));
    // Stay 1 gets 异常 because one of its items is abnormal; stay 2 keeps its 正常.
    QCOMPARE(resultsOf("select ZYID00||':'||coalesce(SHJG00,'-') from ZY_BRXXB0 order by ZYID00"),
             (QStringList{"1:异常", "2:正常", "3:-", "4:-"}));
    // Both abnormal results are stored as reasons.
    QCOMPARE(resultsOf("select SHJGYY from YB_SHJGYY order by 1"),
             (QStringList{"异常--O'Neil 重复收费", "异常--超治疗范围"}));
    // The amounts deducted, 5 + 7.5, sum to 12.50.
    QCOMPARE(resultsOf("select sum(TCJE00) from vw_zy_ybfymx where ZYID00=1"),
             QStringList{"12.50"});
    // queried again with every state, the saved stay shows its result; the auditor goes on
    // with the next stay still to audit
    QCOMPARE(w->findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"))->currentText(),
             QStringLiteral("3-全部"));
    // The list is queried again with every state.
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")),
             (QStringList{"Z001", "Z002", "Z004"}));
    // Z001 now shows its saved result.
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("SHJG00")),
             (QStringList{"异常", "正常", "未审"}));
    // The cursor moves on to Z004, the stay still unaudited.
    QCOMPARE(w->Qry_fyd000()->text(QStringLiteral("ZYH000")), QStringLiteral("Z004"));
}

void TestInpatientAudit::saveRefusesInvalidResult()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    DataSet *items = w->Qry_fydmx0();
    // Every item valid except position 3, set next.
    for (int p = 0; p < items->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("正常"));
    // 异常 without -- fails the save's check.
    setResult(*w, 3, QStringLiteral("异常"));
    w->btnAuditClick();
    // The save's message differs in wording from the row check's.
    QCOMPARE(messageTexts(), QStringList{"审核结果的格式不对!"});
    // No item result is written.
    QCOMPARE(scalar("select count(*) from vm_hospital.ZY_FYMX00 where SHJG00 is not null").toInt(),
             0);
    // The count stays 1, the stay that had a result before.
    QCOMPARE(scalar("select count(*) from vm_hospital.ZY_BRXXB0 where SHJG00 is not null").toInt(),
             1);
}

void TestInpatientAudit::saveNeedsShowDetail()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    auto *box = w->findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
    // setChecked does not run the click handler, so the items stay open.
    box->setChecked(false); // the query stays open until a click
    w->btnAuditClick();
    // The save is refused while the box is unchecked.
    QCOMPARE(messageTexts(), QStringList{"请把显示明细选上!"});
}

void TestInpatientAudit::twoSavesLeaveTheLastResult()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    for (int round = 0; round < 2; ++round) {
        DataSet *items = w->Qry_fydmx0();
        // After a save the list is queried again and moves on, so first() returns to Z001 for the
        // second round.
        QVERIFY(w->Qry_fyd000()->first());
        for (int p = 0; p < items->recordCount(); ++p)
            setResult(*w, p, round == 0 ? QStringLiteral("异常--错帐剔除") : QStringLiteral("正常"),
                      round == 0 ? 3 : 0);
        w->btnAuditClick();
    }
    // Both saves succeed.
    QCOMPARE(messageTexts(), (QStringList{"保存成功！", "保存成功！"}));
    // Every item of stay 1 holds the last round's result.
    QCOMPARE(resultsOf("select distinct coalesce(SHJG00,'-') from vw_zy_ybfymx where ZYID00=1"),
             QStringList{"正常"});
    QCOMPARE(resultsOf("select SHJG00 from ZY_BRXXB0 where ZYID00=1"), QStringList{"正常"});
    // The last round's amounts, all 0, replace the first round's.
    QCOMPARE(resultsOf("select sum(TCJE00) from vw_zy_ybfymx where ZYID00=1"), QStringList{"0.00"});
}

void TestInpatientAudit::failingStatementWritesNothing()
{
    // A trigger raises an error when request 2 of YF_YZYPSQ is updated, part-way through the save.
    QVERIFY(m_database.exec(QStringLiteral(
        "create function rz_test.refuse() returns trigger language plpgsql as $$ begin "
        "raise exception 'request % refused', NEW.SQID00; end $$; "
        "create trigger refuse before update on vm_hospital.YF_YZYPSQ for each row when "
        "(NEW.SQID00 = 2) "
        "execute function rz_test.refuse()")));
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    DataSet *items = w->Qry_fydmx0();
    // Every item abnormal with 1 deducted, so the save must update request 2.
    for (int p = 0; p < items->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("异常--重复收费"), 1);
    w->btnAuditClick();
    // The trigger is dropped before the checks, so later tests are not refused.
    QVERIFY(m_database.exec(QStringLiteral("drop trigger refuse on vm_hospital.YF_YZYPSQ")));
    QCOMPARE(shownMessages().size(), 1);
    // One error message, captioned 错误, carrying the server's text.
    QCOMPARE(shownMessages().first().caption, QStringLiteral("错误"));
    QVERIFY2(shownMessages().first().text.contains(QStringLiteral("request 2 refused")),
             qPrintable(shownMessages().first().text));
    // No result or amount was written anywhere: the whole save was undone.
    QCOMPARE(scalar("select count(*) from vm_hospital.vw_zy_ybfymx where SHJG00 is not null or "
                    "TCJE00 is not null")
                 .toInt(),
             0);
    // The only stay result is the one there before.
    QCOMPARE(scalar("select count(*) from vm_hospital.ZY_BRXXB0 where SHJG00 is not null").toInt(),
             1);
    // No reason was stored either.
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHJGYY").toInt(), 0);
    // the connection goes on working
    queryMarch(*w);
    // The next query works on the same connection.
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
}

void TestInpatientAudit::terminatedServerWritesNothing()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    DataSet pid(MainAlias);
    // The main connection's server process id, read before the save.
    pid.setSql(QStringLiteral("select pg_backend_pid() as PID"));
    pid.open();
    const qint64 backend = pid.value(QStringLiteral("PID")).toLongLong();
    pid.close();
    DataSet *items = w->Qry_fydmx0();
    for (int p = 0; p < items->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("异常--重复收费"), 1);
    // The save calls the hook with an index; at index 2 the main session is ended on the server.
    w->setSaveHook([&](int index) {
        if (index == 2)
            m_database.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(backend));
    });
    w->btnAuditClick();
    // One error message saying the connection was lost.
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("错误"));
    QCOMPARE(shownMessages().first().text, QStringLiteral("与数据库的连接已断开"));
    // The details hold the driver's text, which contains "connection".
    QVERIFY2(shownMessages().first().details.contains(QStringLiteral("connection")),
             qPrintable(shownMessages().first().details)); // the driver's own words
    // Nothing of the save was written.
    QCOMPARE(scalar("select count(*) from vm_hospital.vw_zy_ybfymx where SHJG00 is not null or "
                    "TCJE00 is not null")
                 .toInt(),
             0);
    QCOMPARE(scalar("select count(*) from vm_hospital.ZY_BRXXB0 where SHJG00 is not null").toInt(),
             1);
    // the same save again, on a new session: it goes through
    w->setSaveHook({});
    shownMessages().clear();
    // The same save succeeds on a new session.
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    // Stay 1 then gets its 异常 result.
    QCOMPARE(scalar("select SHJG00 from vm_hospital.ZY_BRXXB0 where ZYID00=1").toString(),
             QStringLiteral("异常"));
}

void TestInpatientAudit::terminateMainSession()
{
    QString error;
    // Ends the main connection's session through the test database's own connection.
    QVERIFY2(m_database.terminateSessionOf(MainAlias, &error), qPrintable(error));
}

// The item's position in the cost summary of the current stay.
static int positionOfItem(DataSet &items, const QString &itemId)
{
    // First position of the item in the summary, -1 when absent.
    return int(column(items, QStringLiteral("XMBH00")).indexOf(itemId));
}

void TestInpatientAudit::deductionOutOfRange_data()
{
    // Each row gives the amount deducted from 床位费 and the message expected.
    QTest::addColumn<QVariant>("deducted");
    QTest::addColumn<QString>("message"); // empty: saved
    // 床位费 of stay 1 was charged 100.00
    QTest::newRow("below 0") << QVariant(-5)
                             << "床位费：剔除金额-5.00不能小于0，也不能大于合计金额100.00！";
    // The message names the item and formats both amounts with two decimals.
    QTest::newRow("above the charge")
        << QVariant(500) << "床位费：剔除金额500.00不能小于0，也不能大于合计金额100.00！";
    // Deducting the whole 100.00 is allowed.
    QTest::newRow("the whole charge") << QVariant(100) << "";
    // No amount at all is allowed.
    QTest::newRow("none") << QVariant() << "";
}

// A deduction below 0 or above the charge is refused by the row check and by the save, with
// the item named and the cursor on the amount; nothing is written.
void TestInpatientAudit::deductionOutOfRange()
{
    QFETCH(QVariant, deducted);
    QFETCH(QString, message);
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    DataSet *items = w->Qry_fydmx0();
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    // Every item 正常, so only the amount can fail.
    for (int p = 0; p < items->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("正常"));
    // Item 5002 is the bed charge, 床位费.
    const int bed = positionOfItem(*items, QStringLiteral("5002"));
    // Not the first row, so the move back to 0 below is a real move.
    QVERIFY(bed > 0);
    // Written straight into the row, past the cell editor.
    items->setValueAt(items->rowAt(bed), items->fieldIndex(QStringLiteral("TCJE00")), deducted);
    w->btnAuditClick();
    if (message.isEmpty()) {
        // Allowed amounts save with no other message.
        QCOMPARE(messageTexts(), QStringList{"保存成功！"});
        return;
    }
    QCOMPARE(messageTexts(), QStringList{message});
    // On refusal the cursor is put on the bed row and its amount column.
    QCOMPARE(items->currentPosition(), bed);
    QCOMPARE(grid->currentColumnIndex(), grid->columnOfField(QStringLiteral("TCJE00")));
    QCOMPARE(scalar("select count(*) from vm_hospital.ZY_BRXXB0 where SHJG00 is not null").toInt(),
             1);
    // No stay result or deduction record was written.
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_ZYTCJL").toInt(), 0);
    // leaving the row is refused as well
    shownMessages().clear();
    // The row check refuses to leave the row with the same message.
    QVERIFY(!items->moveTo(0));
    QCOMPARE(items->currentPosition(), bed);
    QCOMPARE(messageTexts(), QStringList{message});
}

// "abc" typed as a deducted amount is refused in the cell; nothing changes.
void TestInpatientAudit::deductionTypedAsTextIsRefused()
{
    auto w = openWindow(1001, 102);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    queryMarch(*w);
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    DataSet *items = w->Qry_fydmx0();
    grid->setFocus();
    const int amount = grid->columnOfField(QStringLiteral("TCJE00"));
    const int field = items->fieldIndex(QStringLiteral("TCJE00"));
    // The amount before typing, to compare after the refusal.
    const QVariant before = items->valueAt(items->rowAt(0), field);
    grid->setCurrentIndex(grid->model()->index(0, amount));
    // The first key opens the cell's editor with its letter.
    QTest::keyClick(grid, Qt::Key_A); // the first key opens the cell's editor
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The cell names the column and the text refused.
    QTRY_COMPARE(messageTexts(), QStringList{"剔除金额：'abc' 不是有效的数值"});
    QCOMPARE(items->valueAt(items->rowAt(0), field), before);
    // The refused text leaves the dataset unmodified.
    QVERIFY(!items->isModified());
    // The cursor returns to the amount cell.
    QTRY_COMPARE(grid->currentIndex(), grid->model()->index(0, amount));
}

void TestInpatientAudit::unsavedResults_data()
{
    // Each row gives an action, the answer to the save question, whether the result was saved and
    // whether the action went ahead.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("done");
    // Five actions by three answers make fifteen rows.
    for (const char *action : {"move", "query", "uncheck", "close", "unfilter"}) {
        const QString a = QString::fromLatin1(action);
        // Yes saves and the action goes ahead.
        QTest::addRow("%s, 是 saves", action) << a << int(Answer::Yes) << true << true;
        // No discards the results and the action goes ahead.
        QTest::addRow("%s, 否 discards", action) << a << int(Answer::No) << false << true;
        // Cancel keeps the results and stops the action.
        QTest::addRow("%s, 取消 stays", action) << a << int(Answer::Cancel) << false << false;
    }
}

// Results typed and not saved are never dropped without a word: moving to another stay, a
// new query, unchecking "显示明细", closing the window and "取消过滤" ask first.
void TestInpatientAudit::unsavedResults()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    QFETCH(bool, done);
    auto w = openWindow(1001, 102);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    queryMarch(*w);
    DataSet *stays = w->Qry_fyd000();
    DataSet *items = w->Qry_fydmx0();
    QCOMPARE(stays->text(QStringLiteral("ZYH000")), QStringLiteral("Z001"));
    // A filter entry is set first, so clearing it is an action that needs an unsaved result.
    if (action == u"unfilter") { // a filter that keeps every stay, the first one current
        FilterEntry all;
        all.fieldName = QStringLiteral("ZYH000");
        all.low = all.high = QStringLiteral("Z00");
        w->findChild<TDbGridEhFilter *>(QStringLiteral("DbGridEhFilter1"))->addEntry(all);
        QVERIFY(stays->isFiltered());
        QCOMPARE(stays->text(QStringLiteral("ZYH000")), QStringLiteral("Z001"));
    }
    // Every item abnormal with 1 deducted, so there is something to save.
    for (int p = 0; p < items->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("异常--重复收费"), 1);
    shownMessages().clear();
    // The answer given to the question the action raises.
    nextAnswer = Answer(answer);

    // Counts the stay list's reopening for the query action.
    QSignalSpy queried(stays, &DataSet::opened);
    auto *detail = w->findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
    bool closed = false;
    if (action == u"move") {
        auto *list = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        // The list moves only when the action goes ahead.
        QTRY_COMPARE(stays->currentPosition(), done ? 1 : 0);
        QTRY_COMPARE(list->currentIndex().row(), done ? 1 : 0);
    } else if (action == u"query") {
        w->findChild<QAbstractButton *>(QStringLiteral("btnQuery"))->click();
        // The query runs once or not at all.
        QCOMPARE(queried.size(), done ? 1 : 0);
    } else if (action == u"uncheck") {
        detail->click();
        // The box stays checked when the action is stopped.
        QCOMPARE(detail->isChecked(), !done);
    } else if (action == u"unfilter") {
        w->findChild<TGridFilterStatus *>(QStringLiteral("StayListStatus"))->clearButton()->click();
        // The filter stays when the action is stopped.
        QCOMPARE(stays->isFiltered(), !done);
    } else {
        // close returns whether the window accepted closing.
        closed = w->close();
        QCOMPARE(closed, done);
    }
    QVERIFY(!shownMessages().isEmpty());
    // The first message is the save question, offered with a cancel choice.
    QCOMPARE(shownMessages().first().text,
             QStringLiteral("当前病人的审核结果尚未保存，是否保存？"));
    QVERIFY(shownMessages().first().withCancel);
    // Stay 1 holds 异常 only when the answer was Yes.
    QCOMPARE(
        scalar("select coalesce(SHJG00,'-') from vm_hospital.ZY_BRXXB0 where ZYID00=1").toString(),
        saved ? QStringLiteral("异常") : QStringLiteral("-"));
    // The reason is stored only with the save.
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHJGYY").toInt(), saved ? 1 : 0);
    if (answer == int(Answer::Yes))
        QVERIFY(messageTexts().contains(QStringLiteral("保存成功！")));
    if (answer == int(Answer::Cancel)) // the results wait where they were
        QVERIFY(items->isModified());
    if (closed) { // the window went its way
        // The window leaves the unique pointer's ownership; QPointer becomes null if deferred
        // deletion removes it, and delete of null does nothing.
        QPointer<TFrmYB_ZYFYSH> gone(w.release());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gone.data();
    }
}

// The audit centre list holds big centres: with right control on, an auditor granted the
// big centre 01 lists its category 0101 and the stays of it.
void TestInpatientAudit::rightsByBigCentre()
{
    setRightControl(true);
    auto w = openWindow(1002, 101); // audit centres "01", the all right
    auto *centre = w->findChild<TExpandComboBox *>(QStringLiteral("Com_ybzx"));
    // 市医保在职 is a centre under big centre 01.
    centre->setCurrentIndex(centre->findText(QStringLiteral("市医保在职")));
    QVERIFY(centre->currentIndex() > 0);
    queryMarch(*w);
    // The query raises no message.
    QVERIFY2(shownMessages().isEmpty(), qPrintable(messageTexts().join(u'|')));
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")), QStringList{"Z001"});
    // Index 0, 全部: the list still holds only Z001, as the rights allow only big centre 01.
    centre->setCurrentIndex(0);
    queryMarch(*w);
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")), QStringList{"Z001"});
}

// The server ended the session: 查询 says so plainly, with the driver's text in the
// details; the next 查询 runs on a new session.
void TestInpatientAudit::lostConnectionIsReportedAndTheNextQueryWorks()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    // Ends the session after a first query succeeded.
    terminateMainSession();
    queryMarch(*w);
    // The second query reports the loss once.
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("错误"));
    QCOMPARE(shownMessages().first().text, QStringLiteral("与数据库的连接已断开"));
    QVERIFY(!shownMessages().first().details.isEmpty());
    shownMessages().clear();
    // The third query runs on a new session.
    queryMarch(*w);
    QVERIFY2(shownMessages().isEmpty(), qPrintable(messageTexts().join(u'|')));
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
}

// A stay list that waits on the server (here: another session holds the stays' table) leaves
// the window alive with its busy bar; Esc gives the read up, the list shown before stays, and
// the next 查询 reads again.
void TestInpatientAudit::slowStayListIsGivenUpWithEscape()
{
    auto w = openWindow(1001, 102);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    queryMarch(*w);
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
    const QString firstStay = w->Qry_fyd000()->text(QStringLiteral("ZYH000"));

    const QString locker = QStringLiteral("locker");
    // A separate connection whose transaction holds the lock.
    OpenConnection(locker, m_database.superuser(), TransactionMode::AutoCommit);
    QSqlDatabase holder = ConnectionOf(locker);
    QVERIFY(holder.transaction());
    QSqlQuery lock(holder);
    // An access exclusive lock on ZY_BRXXB0 makes any read of it wait.
    QVERIFY2(lock.exec(QStringLiteral("lock table ZY_BRXXB0 in access exclusive mode")),
             qPrintable(lock.lastError().text()));

    bool barShown = false;
    // After 800 ms, while the read waits, checks the busy bar and presses Escape in the stay list.
    QTimer::singleShot(800, w.get(), [&] {
        auto *bar = w->findChild<QWidget *>(QStringLiteral("ReadProgress"));
        barShown = bar && bar->isVisible();
        QTest::keyClick(w->findChild<QWidget *>(QStringLiteral("DBGridEh2")), Qt::Key_Escape);
    });
    // The start date is changed so this query differs from the one shown.
    w->findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->setDate(QDate(2024, 1, 1));
    // Returns once Escape has given the read up.
    w->btnQueryClick();
    QVERIFY(barShown);
    QVERIFY2(shownMessages().isEmpty(), qPrintable(messageTexts().join(u'|')));
    // The list shown before is kept, on the same first stay.
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
    QCOMPARE(w->Qry_fyd000()->text(QStringLiteral("ZYH000")), firstStay);

    // The rollback ends the transaction and releases the lock.
    holder.rollback();
    // Every handle on the connection is let go before it is removed.
    lock.finish();
    lock = QSqlQuery();
    holder = QSqlDatabase();
    RemoveConnection(locker);
    // The next query reads again without a message.
    queryMarch(*w);
    QVERIFY(shownMessages().isEmpty());
    QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
}

// Opening the window over a dropped session reports the loss and shows no window at all;
// the next opening builds it whole.
void TestInpatientAudit::windowWhoseSetUpFailedIsNotShown()
{
    Session().OperatorId = 1001;
    Session().DeptId = 102;
    RegisterAuditWindows();
    // Counts the audit windows alive in the application.
    const auto windows = [] {
        int n = 0;
        for (QWidget *w : QApplication::allWidgets())
            n += qobject_cast<TFrmYB_ZYFYSH *>(w) ? 1 : 0;
        return n;
    };
    QCOMPARE(windows(), 0);
    // Ends the session, so the window's set-up fails.
    terminateMainSession();
    // Opening by name returns null when the set-up fails.
    QVERIFY(!OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH")));
    // Runs deferred deletions, so a window dropped that way is gone before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(windows(), 0);
    // The loss is reported once.
    QCOMPARE(messageTexts(), QStringList{"与数据库的连接已断开"});
    shownMessages().clear();
    // The second opening builds the window whole.
    QPointer<QWidget> opened = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QVERIFY(opened);
    QVERIFY(shownMessages().isEmpty());
    // Its start date is set and its centre list filled, so the set-up ran to the end.
    QCOMPARE(opened->findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->date(),
             QDate(2024, 3, 31));
    QVERIFY(opened->findChild<TExpandComboBox *>(QStringLiteral("Com_ybzx"))->count() > 1);
    delete opened.data();
}

// Set up before it is shown (as opening it by name does), the window still fills its frame.
void TestInpatientAudit::shownMaximisedAfterItsSetUp()
{
    Session().OperatorId = 1001;
    Session().DeptId = 102;
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    // Set up before the frame exists, as opening by name does.
    auto *w = new TFrmYB_ZYFYSH();
    w->FormShow();
    // The area takes ownership of the frame and the window.
    QMdiSubWindow *frame = area.addSubWindow(w);
    frame->show();
    // The frame ends maximised once shown.
    QTRY_VERIFY(frame->isMaximized());
}

// At 1600 x 1000 the cost summary, where the auditor works, has at least half of the tab
// and shows a good number of items; no title of the stay list is cut before the first query.
void TestInpatientAudit::summaryTakesAtLeastHalfAndTitlesFit()
{
    auto w = openWindow(1001, 102);
    w->resize(1600, 1000);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *stays = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"));
    auto *items = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    const QFontMetrics titles(stays->horizontalHeader()->font());
    // Every title of the stay list fits its column with a margin of at least 6 pixels.
    for (int c = 0; c < stays->columnCount(); ++c)
        QVERIFY2(stays->horizontalHeader()->sectionSize(c) >=
                     titles.horizontalAdvance(stays->column(c).title) + 6,
                 qPrintable(stays->column(c).title));
    queryMarch(*w);
    // After the query the cost items grid is at least as tall as the stay list.
    QTRY_VERIFY2(items->height() >= stays->height(),
                 qPrintable(QStringLiteral("%1 / %2").arg(items->height()).arg(stays->height())));
    // The items viewport holds at least 12 rows of the default height.
    QVERIFY2(items->viewport()->height() / items->verticalHeader()->defaultSectionSize() >= 12,
             qPrintable(QString::number(items->viewport()->height())));
}

// The operator moves the divider; the window, opened again, has it where he left it.
void TestInpatientAudit::dividerPlaceIsStoredPerOperator()
{
    // Removes stored divider places so the window starts with its built-in one.
    QVERIFY(m_database.exec(
        QStringLiteral("delete from vm_hospital.XT_ZDYLXS where DBGRIN='Splitter1'")));
    auto w = openWindow(1001, 102);
    w->resize(1600, 1000);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *split = w->findChild<QSplitter *>(QStringLiteral("Splitter1"));
    QVERIFY(split);
    QCOMPARE(split->count(), 2);
    // Section 1, the cost summary, starts larger.
    QVERIFY(split->sizes()[1] > split->sizes()[0]); // the summary starts the larger
    split->setSizes({600, 250});
    // setSizes does not emit splitterMoved, so it is emitted as a drag would.
    emit split->splitterMoved(600, 1); // as the handle does when dragged
    const QList<int> left = split->sizes();
    // Closing stores the place.
    QVERIFY(w->close());
    // Released to QPointer so a deferred deletion is noticed before the delete.
    QPointer<TFrmYB_ZYFYSH> gone(w.release());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete gone.data();
    // Two rows are stored for this operator and department, one per section.
    QCOMPARE(scalar("select count(*) from vm_hospital.XT_ZDYLXS where DBGRIN='Splitter1' and "
                    "YGBH00=1001 and BMBH00=102")
                 .toInt(),
             2);

    auto again = openWindow(1001, 102);
    again->resize(1600, 1000);
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    const QList<int> sizes = again->findChild<QSplitter *>(QStringLiteral("Splitter1"))->sizes();
    // The reopened window restores both sizes within 2 pixels.
    QVERIFY2(std::abs(sizes[0] - left[0]) <= 2 && std::abs(sizes[1] - left[1]) <= 2,
             qPrintable(QStringLiteral("%1,%2 after %3,%4")
                            .arg(sizes[0])
                            .arg(sizes[1])
                            .arg(left[0])
                            .arg(left[1])));
    // another operator keeps the built-in place
    auto other = openWindow(1002, 101);
    other->resize(1600, 1000);
    other->show();
    QVERIFY(QTest::qWaitForWindowExposed(other.get()));
    const QList<int> own = other->findChild<QSplitter *>(QStringLiteral("Splitter1"))->sizes();
    // Operator 1002 has no stored place and gets the built-in one.
    QVERIFY(own[1] > own[0]);
    // Removes the rows stored here.
    QVERIFY(m_database.exec(
        QStringLiteral("delete from vm_hospital.XT_ZDYLXS where DBGRIN='Splitter1'")));
}

void TestInpatientAudit::queryWithoutStaysClearsTheDrugCosts()
{
    auto w = openWindow(1001, 102);
    queryMarch(*w);
    auto *western = w->findChild<QLabel *>(QStringLiteral("lblXYF000"));
    auto *ratio = w->findChild<QLabel *>(QStringLiteral("lblRatio1"));
    // Stay 1's western drug cost and its ratio after the first query.
    QCOMPARE(western->text(), QStringLiteral("30.00"));
    QCOMPARE(ratio->text(), QStringLiteral("27%"));
    // A lower fee of 100000 makes the next query find no stay.
    w->findChild<QLineEdit *>(QStringLiteral("Efy000"))->setText(QStringLiteral("100000"));
    queryMarch(*w);
    // The empty query reports no data.
    QCOMPARE(messageTexts(), QStringList{"对不起,没有您所需的数据,请检查输入条件!"});
    // The cost and ratio labels are cleared.
    QCOMPARE(western->text(), QString());
    QCOMPARE(ratio->text(), QString());
}

// Creates the application object and runs the test functions; the moc include builds the Q_OBJECT
// class declared in this file.
QTEST_MAIN(TestInpatientAudit)
#include "tst_inpatientaudit.moc"
