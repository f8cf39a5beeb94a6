/*
 * Drives the inpatient audit window TFrmYB_ZYFYSH against a PostgreSQL test database to check the
 * append-only audit trail that its saves write. The tests cover the trail rows and their hash
 * chain, the chain check, the refusal of edits, saves that fail or lose their server session, the
 * question asked when another auditor saved the stay first, and the window's mark-all-normal and
 * next-stay moves. initTestCase builds the database, fixture and trail once, installs the message
 * hook, the fixed clock and a second connection, and init resets the fixture and empties the trail
 * before each test. Most tests open the window, run the March query, move to a stay, type results
 * through setResult and press save, then read the trail tables with scalar. tamper plays a person
 * editing the tables by hand, with the triggers switched off.
 */
#include "AuditTestSupport.h"
#include "InpatientFixture.h"
#include "common/TrailInstall.h"

#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "audit/AuditTrail.h"
#include "audit/AuditTrailKeeper.h"
#include "audit/AuditWorklist.h"
#include "audit/InpatientAuditStatements.h"
#include "audit/TFrmYB_ZYFYSH.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/Parameters.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "db/SystemClock.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/HistoryDialog.h"

#include <QDateEdit>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The answer to AskYesNo, recorded with the question.
bool yesAnswer = true;
// Records each message it is given so tests can read them through shownMessages, and answers with
// yesAnswer; init sets that back to true, so only a test that sets it false declines.
bool answerYesNo(const ShownMessage &message)
{
    shownMessages().append(message);
    return yesAnswer;
}

// Alias of the second connection, kept open for the whole run, on which otherAuditorSavesStayOne
// saves as another auditor.
const QString OtherAlias = QStringLiteral("OtherAuditor");

} // namespace

class TestAuditTrail : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void appendOnlyForTheProgramsRole_data();
    void appendOnlyForTheProgramsRole();
    void saveWritesOneRowPerChangedItem();
    void rowsHoldWhatWasSavedAndChain();
    void failedSaveWritesNoTrailRows();
    void killedServerWritesNoTrailRows();
    void chainCheckFindsTheFirstBrokenRow_data();
    void chainCheckFindsTheFirstBrokenRow();
    void checkButtonNamesTheBrokenRow();
    void laterSaveByAnotherIsAsked_data();
    void laterSaveByAnotherIsAsked();
    void ownSecondSaveIsNotAsked();
    void saveWaitingForAnotherIsAsked();
    void historyShowsTheItemsTrail();
    void afterSaveTheNextStayToAudit_data();
    void afterSaveTheNextStayToAudit();
    void markAllNormalAndUndo();
    void markAllNormalDeclinedChangesNothing();
    void flaggedRowsAreNotMarked();
    void changesCompareAsTheSaveWrites_data();
    void changesCompareAsTheSaveWrites();
    void withoutTheTrailSavesAsBefore();

private:
    // Shows a new window for each test, so no grid state carries over between tests.
    std::unique_ptr<TFrmYB_ZYFYSH> openWindow();
    void queryMarch(TFrmYB_ZYFYSH &w);
    void moveToStay(TFrmYB_ZYFYSH &w, const QString &number);
    void setResult(TFrmYB_ZYFYSH &w, int position, const QString &result,
                   const QVariant &deducted = QVariant());
    // Saves stay 1 on a second connection as another auditor would: every item 异常.
    void otherAuditorSavesStayOne();
    QVariant scalar(const QString &sql) const { return m_database.scalar(sql); }
    // Runs as the superuser with the triggers off (as someone editing the tables by hand).
    bool tamper(const QString &sql) const;

    // Creates the database in initTestCase and drops it in cleanupTestCase; every scalar and
    // tamper call runs through it.
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    FixedClock m_clock;
};

// Order matters here: the fixture and trail must exist before the main module opens on the
// superuser connection, and the hooks must be in place before any window is shown.
void TestAuditTrail::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QStringList fixture = InpatientFixture();
    // search_path is set first so the fixture's unqualified names resolve in vm_hospital before
    // the other schemas.
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    // The fixture is joined with ";\n" and runs as a single exec.
    QVERIFY2(m_database.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    QVERIFY2(InstallTrail(m_database, &error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    OpenConnection(OtherAlias, m_database.superuser(), TransactionMode::KeepOpen);
    SetMessagePresenter(answerYesNo);
    SetAnswerPresenter(answerQuestion);
    SetSystemClock(&m_clock);
    CreateParameters(QStringLiteral("Q"));
    SetStatementLevelRollback(true);
}

// Undoes initTestCase in reverse order: hooks first, then the second connection, then the main
// module. The database is dropped last, after no connection of the program uses it.
void TestAuditTrail::cleanupTestCase()
{
    SetStatementLevelRollback(false);
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    SetAnswerPresenter(nullptr);
    CloseConnection(OtherAlias);
    RemoveConnection(OtherAlias);
    m_module.reset();
    m_database.drop();
}

// Each test starts as operator 1001 with a workstation name that holds a quote and a semicolon;
// rowsHoldWhatWasSavedAndChain checks that this name is stored unchanged.
void TestAuditTrail::init()
{
    shownMessages().clear();
    yesAnswer = true;
    Session().OperatorId = 1001;
    Session().DeptId = 102;
    Session().OperatorName = QStringLiteral("测试员");
    Session().WorkstationName = QStringLiteral("医保办'1;");
    Session().WorkstationIp = QStringLiteral("10.0.0.8");
    QString error;
    QVERIFY2(m_database.exec(InpatientFixtureReset(), &error), qPrintable(error));
    // The trail is emptied through tamper because the program's triggers refuse deletes and head
    // changes. The head goes back to 0 with an empty hash, so the next save writes row 1 with an
    // empty previous hash.
    QVERIFY(tamper(QStringLiteral("delete from YB_SHGJ00; update YB_SHGJ01 set GJID00=0, "
                                  "HASH00=''")));
}

// session_replication_role=replica stops PostgreSQL from firing ordinary triggers in this session,
// so the append-only guards do not run. A failure is logged with qWarning and returned as false.
bool TestAuditTrail::tamper(const QString &sql) const
{
    QString error;
    const bool ok = m_database.exec(QStringLiteral("set search_path=vm_hospital,oracle,public; "
                                                   "set session_replication_role=replica; ") +
                                        sql,
                                    &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

std::unique_ptr<TFrmYB_ZYFYSH> TestAuditTrail::openWindow()
{
    auto w = std::make_unique<TFrmYB_ZYFYSH>();
    w->FormShow();
    return w;
}

// Fills both date edits and picks the combo box entry by its text before querying; the fixture
// then lists Z001, Z002 and Z004.
void TestAuditTrail::queryMarch(TFrmYB_ZYFYSH &w)
{
    w.findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->setDate(QDate(2024, 3, 1));
    w.findChild<QDateEdit *>(QStringLiteral("Dtpend"))->setDate(QDate(2024, 3, 31));
    auto *box = w.findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"));
    box->setCurrentIndex(box->findText(QStringLiteral("3-全部")));
    w.btnQueryClick();
}

void TestAuditTrail::moveToStay(TFrmYB_ZYFYSH &w, const QString &number)
{
    // PositionOfValue gives -1 when no stay has that inpatient number, which the first check
    // catches.
    const int at = PositionOfValue(*w.Qry_fyd000(), QStringLiteral("ZYH000"), number);
    QVERIFY(at >= 0);
    QVERIFY(w.Qry_fyd000()->moveTo(at));
}

// position counts the rows as shown and rowAt maps it to the data set's row. An invalid deducted
// value leaves TCJE00 as it was, so only callers that pass an amount change it.
void TestAuditTrail::setResult(TFrmYB_ZYFYSH &w, int position, const QString &result,
                               const QVariant &deducted)
{
    DataSet *q = w.Qry_fydmx0();
    const int row = q->rowAt(position);
    q->setValueAt(row, q->fieldIndex(QStringLiteral("SHJG00")), result);
    if (deducted.isValid())
        q->setValueAt(row, q->fieldIndex(QStringLiteral("TCJE00")), deducted);
}

// Loads stay 1's items on the second connection, makes every item abnormal with a reason and a
// deducted amount of 1, then runs the save and the trail append as one transaction under operator
// 1002. This leaves one trail row per item.
void TestAuditTrail::otherAuditorSavesStayOne()
{
    QSqlDatabase other = ConnectionOf(OtherAlias);
    DataSet items(OtherAlias);
    items.setStatement(CostSummaryStatement(1));
    items.open();
    QList<AuditSaveRow> rows;
    for (int p = 0; p < items.recordCount(); ++p) {
        items.setValueAt(items.rowAt(p), items.fieldIndex(QStringLiteral("SHJG00")),
                         QStringLiteral("异常--重复收费"));
        items.setValueAt(items.rowAt(p), items.fieldIndex(QStringLiteral("TCJE00")), 1);
        const auto at = [&](const char *f) {
            return items.valueAt(items.rowAt(p), items.fieldIndex(QLatin1String(f)));
        };
        // Fields in save-row order: stay id, item id, item flag, result, deducted amount.
        rows.append({1, at("XMBH00"), at("XMBZ00"), at("SHJG00").toString(), at("TCJE00")});
    }
    QList<Statement> statements = AuditSaveStatements(1, rows, DialectOf(other));
    // TrailChangesOf works from the edited data set, so each change pairs the loaded values with
    // the values typed here.
    statements << TrailAppendStatements(
        {TrailSubject::Kind::Stay, 1, 1},
        {1002, QStringLiteral("张敏"), QStringLiteral("YBB-02"), QStringLiteral("10.0.0.9")},
        TrailChangesOf(items), DialectOf(other));
    RunInTransaction(other, statements);
}

// Each row is a statement that the program's role must not be able to run against the trail tables
// or their guard.
void TestAuditTrail::appendOnlyForTheProgramsRole_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("update") << "update YB_SHGJ00 set XSHJG0='正常'";
    QTest::newRow("delete") << "delete from YB_SHGJ00";
    QTest::newRow("truncate") << "truncate YB_SHGJ00";
    QTest::newRow("head moved back") << "update YB_SHGJ01 set GJID00=0";
    QTest::newRow("head removed") << "delete from YB_SHGJ01";
    QTest::newRow("trigger dropped") << "drop trigger YB_SHGJ00_REFUSE on YB_SHGJ00";
}

void TestAuditTrail::appendOnlyForTheProgramsRole()
{
    QFETCH(QString, statement);
    // The role name is quoted because PostgreSQL folds unquoted names to lower case.
    const QString asProgram =
        QStringLiteral("set search_path=vm_hospital,oracle,public; set role \"vm_Hospital\"; ");
    QString error;
    // the program's role appends and reads
    QVERIFY2(m_database.exec(
                 asProgram + QStringLiteral("insert into YB_SHGJ00 (SHLB00,ZYID00,XMBH00,XSHJG0) "
                                            "values ('ZY',1,5001,'正常'); select count(*) from "
                                            "YB_SHGJ00; select GJID00 from YB_SHGJ01"),
                 &error),
             qPrintable(error));
    QVERIFY(!m_database.exec(asProgram + statement, &error));
    // After the refused statement there is still one row and the head still reads 1, so the insert
    // advanced the head and the refusal undid nothing.
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), 1);
    QCOMPARE(scalar("select GJID00 from vm_hospital.YB_SHGJ01").toInt(), 1);
    // not even the superuser changes a row while the triggers are on
    QVERIFY(!m_database.exec(QStringLiteral("update vm_hospital.YB_SHGJ00 set XSHJG0='异常--'"),
                             &error));
    QVERIFY2(error.contains(QStringLiteral("只能追加")), qPrintable(error));
}

// The first save gives every item a result and writes one row per item. The second changes item
// 0's result and item 2's amount only, while item 3 gets the same result again, so exactly two
// rows are added.
void TestAuditTrail::saveWritesOneRowPerChangedItem()
{
    auto w = openWindow();
    QVERIFY(w->trail().on());
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    DataSet *items = w->Qry_fydmx0();
    const int count = items->recordCount();
    QVERIFY(count >= 4);
    // first save: every item gets a result; the second changes two of them
    for (int p = 0; p < count; ++p)
        setResult(*w, p, QStringLiteral("正常"));
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), count);

    moveToStay(*w, QStringLiteral("Z001"));
    setResult(*w, 0, QStringLiteral("异常--重复收费"));
    setResult(*w, 2, QStringLiteral("正常"), 5); // the deducted amount alone
    setResult(*w, 3, QStringLiteral("正常"));    // unchanged
    w->btnAuditClick();
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), count + 2);
    QCOMPARE(CheckTrailChain(ConnectionOf(MainAlias)).intact, true);
}

// Saves one abnormal item with an amount of 2.5, then checks each column of trail row 1 against
// what was typed and against the session.
void TestAuditTrail::rowsHoldWhatWasSavedAndChain()
{
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    const QString name = w->Qry_fydmx0()
                             ->valueAt(w->Qry_fydmx0()->rowAt(0),
                                       w->Qry_fydmx0()->fieldIndex(QStringLiteral("XMMC00")))
                             .toString();
    // The result keeps its trailing blank in XSHJG0, while SHYY00 takes the reason after the
    // dashes without that blank.
    setResult(*w, 0, QStringLiteral("异常--超治疗范围 "), 2.5);
    for (int p = 1; p < w->Qry_fydmx0()->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("正常"));
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    DataSet rows;
    rows.setSql(QStringLiteral(
        "select SHLB00,ZYID00,BRID00,XMMC00,YSHJG0,XSHJG0,YTCJE0,XTCJE0,SHYY00,CZYBH0,CZYXM0,"
        "GZZMC0,GZZIP0,CZRQ00,CZSJ00,QHASH0,HASH00 from YB_SHGJ00 where GJID00=1"));
    rows.open();
    QCOMPARE(rows.text("SHLB00"), QStringLiteral("ZY"));
    QCOMPARE(rows.value("ZYID00").toInt(), 1);
    QCOMPARE(rows.value("BRID00").toInt(), 1);
    QCOMPARE(rows.text("XMMC00"), name);
    // Null because the item had no result before this save.
    QVERIFY(rows.isNull("YSHJG0"));
    QCOMPARE(rows.text("XSHJG0"), QStringLiteral("异常--超治疗范围 "));
    QCOMPARE(rows.value("XTCJE0").toDouble(), 2.5);
    QCOMPARE(rows.text("SHYY00"), QStringLiteral("超治疗范围"));
    QCOMPARE(rows.value("CZYBH0").toInt(), 1001);
    QCOMPARE(rows.text("CZYXM0"), QStringLiteral("测试员"));
    QCOMPARE(rows.text("GZZMC0"), QStringLiteral("医保办'1;"));
    QCOMPARE(rows.text("GZZIP0"), QStringLiteral("10.0.0.8"));
    // the server's date, not the workstation's (the tests' clock says 2024-03-31)
    QCOMPARE(rows.text("CZRQ00"), scalar("select to_char(now(),'YYYYMMDD')").toString());
    // Only the length of the time is checked, since it comes from the server.
    QCOMPARE(rows.text("CZSJ00").size(), 8);
    // Empty because init reset the head's hash, and this is the first row after it.
    QCOMPARE(rows.text("QHASH0"), QString());
    QCOMPARE(rows.text("HASH00").size(), 64);
    // Joins each row to the next one; a count of 0 means every row's QHASH0 equals the previous
    // row's HASH00.
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00 a join vm_hospital.YB_SHGJ00 b "
                    "on b.GJID00=a.GJID00+1 where b.QHASH0<>a.HASH00")
                 .toInt(),
             0);
}

// A trigger makes every update of ZY_BRXXB0 raise. The save's stay-result statement fails, and the
// whole transaction, including the items already updated, rolls back with no trail rows.
void TestAuditTrail::failedSaveWritesNoTrailRows()
{
    QVERIFY(m_database.exec(QStringLiteral(
        "create function rz_test.refuse() returns trigger language plpgsql as $$ begin "
        "raise exception 'stay % refused', NEW.ZYID00; end $$; "
        "create trigger refuse before update on vm_hospital.ZY_BRXXB0 for each row "
        "execute function rz_test.refuse()")));
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    for (int p = 0; p < w->Qry_fydmx0()->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("异常--重复收费"), 1);
    w->btnAuditClick();
    // The trigger is dropped before the checks, so a failed check that returns early does not
    // leave it in place for later tests.
    QVERIFY(m_database.exec(QStringLiteral("drop trigger refuse on vm_hospital.ZY_BRXXB0; "
                                           "drop function rz_test.refuse()")));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("错误"));
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), 0);
    QCOMPARE(scalar("select GJID00 from vm_hospital.YB_SHGJ01").toInt(), 0);
    QCOMPARE(
        scalar("select count(*) from vm_hospital.vw_zy_ybfymx where SHJG00 is not null").toInt(),
        0);
    // the results stay typed; saved once the fault is gone, with their trail
    shownMessages().clear();
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    QVERIFY(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt() > 0);
    QCOMPARE(CheckTrailChain(ConnectionOf(MainAlias)).intact, true);
}

// Ends the main server session between the save's statements and the trail append, then checks
// that nothing was committed and that a second try saves everything.
void TestAuditTrail::killedServerWritesNoTrailRows()
{
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    DataSet *items = w->Qry_fydmx0();
    QList<AuditSaveRow> rows;
    for (int p = 0; p < items->recordCount(); ++p) {
        setResult(*w, p, QStringLiteral("异常--重复收费"), 1);
        const auto at = [&](const char *f) {
            return items->valueAt(items->rowAt(p), items->fieldIndex(QLatin1String(f)));
        };
        rows.append({1, at("XMBH00"), at("XMBZ00"), at("SHJG00").toString(), at("TCJE00")});
    }
    // the server session ends just before the trail's append, the save's last statement
    const int append = int(AuditSaveStatements(1, rows, MainDialect()).size());
    bool killed = false;
    w->setSaveHook([&](int index) {
        // killed makes the hook act only once, even if the window retries the same index.
        if (index == append && !killed) {
            killed = true;
            QString error;
            QVERIFY2(m_database.terminateSessionOf(MainAlias, &error), qPrintable(error));
        }
    });
    w->btnAuditClick();
    QVERIFY(killed);
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("错误"));
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), 0);
    QCOMPARE(scalar("select GJID00 from vm_hospital.YB_SHGJ01").toInt(), 0);
    QCOMPARE(
        scalar("select count(*) from vm_hospital.vw_zy_ybfymx where SHJG00 is not null").toInt(),
        0);
    // the connection comes back and the same results save with their trail
    w->setSaveHook({});
    shownMessages().clear();
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), int(rows.size()));
    QCOMPARE(CheckTrailChain(ConnectionOf(MainAlias)).intact, true);
}

// Each row damages a clean chain in one way and names the first row the check should report.
// "edited with its hash made again" breaks at 3 because row 3 still points to row 2's old hash.
// "row inserted" moves rows from 3 up by one (first by +1000, then by -999, leaving id 3 free),
// copies row 2 into id 3 with a new result and moves the head; the copy's hash does not match its
// content, so the break is at 3. "last row deleted" breaks at N, and a row past the head breaks at
// N+1.
void TestAuditTrail::chainCheckFindsTheFirstBrokenRow_data()
{
    // a save of stay 1 leaves N rows (N > 3); brokenAt 0 counts from the end: -1 is row N
    QTest::addColumn<QString>("tampering");
    QTest::addColumn<bool>("intact");
    QTest::addColumn<int>("brokenAt");
    const QString last = QStringLiteral("(select max(GJID00) from YB_SHGJ00)");
    QTest::newRow("untouched") << QString() << true << 0;
    QTest::newRow("result edited")
        << "update YB_SHGJ00 set XSHJG0='异常--' where GJID00=3" << false << 3;
    QTest::newRow("operator edited")
        << "update YB_SHGJ00 set CZYXM0='别人' where GJID00=2" << false << 2;
    QTest::newRow("edited with its hash made again")
        << "update YB_SHGJ00 set XSHJG0='异常--', HASH00=YB_SHGJ_HASH(GJID00,SHLB00,ZYID00,GHID00,"
           "BRID00,XMBH00,XMBZ00,MXID00,XMMC00,YSHJG0,'异常--',YTCJE0,XTCJE0,SHYY00,CZYBH0,CZYXM0,"
           "GZZMC0,GZZIP0,CZRQ00,CZSJ00,QHASH0) where GJID00=2"
        << false << 3;
    QTest::newRow("row deleted") << "delete from YB_SHGJ00 where GJID00=2" << false << 2;
    QTest::newRow("last row deleted")
        << "delete from YB_SHGJ00 where GJID00=" + last << false << -1;
    QTest::newRow("row inserted")
        << "update YB_SHGJ00 set GJID00=GJID00+1000 where GJID00>=3; update YB_SHGJ00 set "
           "GJID00=GJID00-999 where GJID00>=1000; insert into YB_SHGJ00 "
           "select 3,SHLB00,ZYID00,GHID00,BRID00,XMBH00,XMBZ00,MXID00,XMMC00,YSHJG0,'异常--',"
           "YTCJE0,XTCJE0,SHYY00,CZYBH0,CZYXM0,GZZMC0,GZZIP0,CZRQ00,CZSJ00,QHASH0,HASH00 from "
           "YB_SHGJ00 where GJID00=2; update YB_SHGJ01 set GJID00=GJID00+1"
        << false << 3;
    QTest::newRow("row added past the head")
        << "insert into YB_SHGJ00 select GJID00+1,SHLB00,ZYID00,GHID00,BRID00,XMBH00,XMBZ00,"
           "MXID00,XMMC00,YSHJG0,XSHJG0,YTCJE0,XTCJE0,SHYY00,CZYBH0,CZYXM0,GZZMC0,GZZIP0,CZRQ00,"
           "CZSJ00,HASH00,YB_SHGJ_HASH(GJID00+1,SHLB00,ZYID00,GHID00,BRID00,XMBH00,XMBZ00,"
           "MXID00,XMMC00,YSHJG0,XSHJG0,YTCJE0,XTCJE0,SHYY00,CZYBH0,CZYXM0,GZZMC0,GZZIP0,CZRQ00,"
           "CZSJ00,HASH00) from YB_SHGJ00 where GJID00=" +
               last
        << false << 0;
}

void TestAuditTrail::chainCheckFindsTheFirstBrokenRow()
{
    QFETCH(QString, tampering);
    QFETCH(bool, intact);
    QFETCH(int, brokenAt);
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    const int rows = w->Qry_fydmx0()->recordCount();
    QVERIFY(rows > 3);
    for (int p = 0; p < rows; ++p)
        setResult(*w, p, QStringLiteral("正常"));
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), rows);
    if (!tampering.isEmpty())
        QVERIFY(tamper(tampering));
    // Turns the relative numbers into row ids: with 5 rows, -1 becomes 5 and 0 becomes 6.
    if (brokenAt <= 0 && !intact)
        brokenAt += rows + 1;
    const TrailCheck check = CheckTrailChain(ConnectionOf(MainAlias));
    QCOMPARE(check.intact, intact);
    QCOMPARE(check.brokenAt, qint64(brokenAt));
    // The check's text names the broken row in the words the window shows to the user.
    if (!intact)
        QVERIFY2(TrailCheckText(check).contains(QStringLiteral("第 %1 条").arg(brokenAt)),
                 qPrintable(TrailCheckText(check)));
}

// With the trail on, the button is visible; clicking it reports an intact chain with the row
// count. After row 1's old amount is changed, it names row 1 as changed.
void TestAuditTrail::checkButtonNamesTheBrokenRow()
{
    auto w = openWindow();
    auto *button = w->findChild<QPushButton *>(QStringLiteral("btnTrailCheck"));
    QVERIFY(button);
    QVERIFY(!button->isHidden());
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    const int rows = w->Qry_fydmx0()->recordCount();
    for (int p = 0; p < rows; ++p)
        setResult(*w, p, QStringLiteral("正常"));
    w->btnAuditClick();
    shownMessages().clear();
    button->click();
    QCOMPARE(messageTexts(),
             QStringList{QStringLiteral("审核轨迹完整：共 %1 条记录，校验全部通过。").arg(rows)});
    QVERIFY(tamper(QStringLiteral("update YB_SHGJ00 set YTCJE0=99 where GJID00=1")));
    shownMessages().clear();
    button->click();
    QCOMPARE(shownMessages().size(), 1);
    QVERIFY2(shownMessages().first().text.contains(QStringLiteral("第 1 条的内容被改动")),
             qPrintable(shownMessages().first().text));
}

void TestAuditTrail::laterSaveByAnotherIsAsked_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("否: nothing saved") << false;
    QTest::newRow("是: saved over it") << true;
}

// Another auditor saves stay 1 after this window loaded it. The window's save asks before writing
// and names that auditor and the time of their save. No leaves the other results and the typed
// grid as they were; yes saves over them.
void TestAuditTrail::laterSaveByAnotherIsAsked()
{
    QFETCH(bool, overwrite);
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    const int count = w->Qry_fydmx0()->recordCount();
    // another auditor saves the same stay after this window loaded it
    otherAuditorSavesStayOne();
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), count);
    for (int p = 0; p < count; ++p)
        setResult(*w, p, QStringLiteral("正常"));
    yesAnswer = overwrite;
    w->btnAuditClick();
    QVERIFY(!shownMessages().isEmpty());
    const QString question = shownMessages().first().text;
    QVERIFY2(question.contains(QStringLiteral("张敏")), qPrintable(question));
    const QString savedAt =
        scalar("select CZRQ00 from vm_hospital.YB_SHGJ00 where GJID00=1").toString();
    // CZRQ00 holds eight digits; the question shows the first four, the middle two and the last
    // two joined by dashes.
    QVERIFY2(
        question.contains(savedAt.left(4) + u'-' + savedAt.mid(4, 2) + u'-' + savedAt.right(2)),
        qPrintable(question));
    QVERIFY2(question.contains(
                 scalar("select CZSJ00 from vm_hospital.YB_SHGJ00 where GJID00=1").toString()),
             qPrintable(question));
    // string_agg over the distinct results, with null shown as '-', gives a single value only when
    // every item of stay 1 has the same result.
    const QString results = QStringLiteral(
        "select string_agg(distinct coalesce(SHJG00,'-'),',') from vm_hospital.vw_zy_ybfymx "
        "where ZYID00=1");
    if (!overwrite) {
        QCOMPARE(messageTexts(), QStringList{question});
        QCOMPARE(scalar(results).toString(), QStringLiteral("异常--重复收费"));
        QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), count);
        QVERIFY(w->Qry_fydmx0()->isModified()); // the typed results stay in the grid
        return;
    }
    QCOMPARE(messageTexts(), (QStringList{question, "保存成功！"}));
    QCOMPARE(scalar(results).toString(), QStringLiteral("正常"));
    // the rows of this save name what the other save left as the results before
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00 where GJID00>" +
                    QString::number(count) +
                    " and YSHJG0='异常--重复收费' and YTCJE0=1 and XSHJG0='正常' and "
                    "CZYXM0='测试员'")
                 .toInt(),
             count);
    QCOMPARE(CheckTrailChain(ConnectionOf(MainAlias)).intact, true);
}

// A thread saves stay 1 on its own connection and pauses 1.5 s before its last statement while
// holding the stay lock. The window's save waits on that lock, then sees the other save's trail
// rows and asks; the answer is no.
void TestAuditTrail::saveWaitingForAnotherIsAsked()
{
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    DataSet *items = w->Qry_fydmx0();
    QList<AuditSaveRow> rows;
    QList<TrailChange> changes;
    for (int p = 0; p < items->recordCount(); ++p) {
        const auto at = [&](const char *f) {
            return items->valueAt(items->rowAt(p), items->fieldIndex(QLatin1String(f)));
        };
        // The rows and changes are built from the values as loaded, before the grid is set to
        // normal.
        rows.append({1, at("XMBH00"), at("XMBZ00"), QStringLiteral("异常--"), 0});
        changes.append({at("XMBH00"),
                        at("XMBZ00"),
                        {},
                        at("XMMC00").toString(),
                        QString(),
                        QStringLiteral("异常--"),
                        {},
                        0});
        setResult(*w, p, QStringLiteral("正常"));
    }
    // another auditor's save has locked the stay and holds it while this window saves
    std::atomic<bool> holding = false;
    QString otherError;
    const ConnectionSettings settings = m_database.superuser();
    std::unique_ptr<QThread> other(QThread::create([&] {
        const QString alias = QStringLiteral("Concurrent");
        try {
            OpenConnection(alias, settings, TransactionMode::KeepOpen);
            QSqlDatabase db = ConnectionOf(alias);
            QList<Statement> statements = AuditSaveStatements(1, rows, DialectOf(db));
            statements << TrailAppendStatements(
                {TrailSubject::Kind::Stay, 1, 1},
                {1002, QStringLiteral("张敏"), QString(), QString()}, changes, DialectOf(db));
            RunInTransaction(db, statements, [&](int index) {
                if (index == statements.size() - 1) {
                    holding = true;
                    QThread::msleep(1500);
                }
            });
        } catch (const AppError &e) {
            otherError = e.text();
            holding = true;
        }
        // The connection is closed and removed in the thread that opened it, since Qt allows a
        // database connection to be used only from its creating thread.
        CloseConnection(alias);
        RemoveConnection(alias);
    }));
    other->start();
    // Processes events until the other save holds the lock, or fails after 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(holding.load(), 10000);
    yesAnswer = false;
    w->btnAuditClick(); // waits for the other save's stay lock, then finds its trail rows
    QVERIFY(other->wait(10000));
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    QCOMPARE(shownMessages().size(), 1);
    QVERIFY2(shownMessages().first().text.contains(QStringLiteral("张敏")),
             qPrintable(shownMessages().first().text));
    QCOMPARE(scalar("select string_agg(distinct SHJG00,',') from vm_hospital.vw_zy_ybfymx "
                    "where ZYID00=1")
                 .toString(),
             QStringLiteral("异常--"));
    // A single operator name means the declined save wrote no trail rows.
    QCOMPARE(scalar("select count(distinct CZYXM0) from vm_hospital.YB_SHGJ00").toInt(), 1);
    QCOMPARE(CheckTrailChain(ConnectionOf(MainAlias)).intact, true);
}

// The second save follows this window's own save, so no question comes; only two success messages
// appear.
void TestAuditTrail::ownSecondSaveIsNotAsked()
{
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    for (int round = 0; round < 2; ++round) {
        moveToStay(*w, QStringLiteral("Z001"));
        for (int p = 0; p < w->Qry_fydmx0()->recordCount(); ++p)
            setResult(*w, p, round == 0 ? QStringLiteral("正常") : QStringLiteral("异常--"));
        w->btnAuditClick();
    }
    QCOMPARE(messageTexts(), (QStringList{"保存成功！", "保存成功！"}));
}

// Two saves change item 0, first to normal and then to abnormal with an amount. The item's trail
// shows both rows oldest first, with the first row's earlier result empty. Stay 2's trail for the
// same item id is empty.
void TestAuditTrail::historyShowsTheItemsTrail()
{
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    for (int p = 0; p < w->Qry_fydmx0()->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("正常"));
    w->btnAuditClick();
    moveToStay(*w, QStringLiteral("Z001"));
    setResult(*w, 0, QStringLiteral("异常--使用数量超标"), 3);
    w->btnAuditClick();
    QCOMPARE(messageTexts(), (QStringList{"保存成功！", "保存成功！"}));
    moveToStay(*w, QStringLiteral("Z001"));
    const QVariant item = w->Qry_fydmx0()->value(QStringLiteral("XMBH00"));
    TfrmYB_FY_OLD dialog;
    dialog.showTrail(TrailOfItemStatement(TrailSubject::Kind::Stay, 1, item, MainDialect()));
    DataSet *trail = dialog.Query_trail();
    QVERIFY(trail && trail->isOpen());
    QCOMPARE(column(*trail, QStringLiteral("XSHJG0")), (QStringList{"正常", "异常--使用数量超标"}));
    QCOMPARE(column(*trail, QStringLiteral("YSHJG0")), (QStringList{"", "正常"}));
    QCOMPARE(column(*trail, QStringLiteral("CZYXM0")), (QStringList{"测试员", "测试员"}));
    auto *grid = dialog.findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"));
    QVERIFY(grid);
    QVERIFY(dialog.findChild<TDBGridEh *>(QStringLiteral("DBGridEh1")));
    // another patient's item of the same id stays out
    dialog.showTrail(TrailOfItemStatement(TrailSubject::Kind::Stay, 2, item, MainDialect()));
    QCOMPARE(dialog.Query_trail()->recordCount(), 0);
}

void TestAuditTrail::afterSaveTheNextStayToAudit_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("next");
    // March lists Z001 (to audit), Z002 (audited 正常), Z004 (to audit)
    QTest::newRow("first goes past the audited one") << "Z001"
                                                     << "Z004";
    QTest::newRow("an audited stay goes on, not back") << "Z002"
                                                       << "Z004";
    QTest::newRow("the last goes round to the top") << "Z004"
                                                    << "Z001";
}

// After a save the window moves to the next listed stay that still needs a result, going forward
// and wrapping to the top, and reloads the cost items for that stay.
void TestAuditTrail::afterSaveTheNextStayToAudit()
{
    QFETCH(QString, saved);
    QFETCH(QString, next);
    auto w = openWindow();
    queryMarch(*w);
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")),
             (QStringList{"Z001", "Z002", "Z004"}));
    moveToStay(*w, saved);
    for (int p = 0; p < w->Qry_fydmx0()->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("正常"));
    w->btnAuditClick();
    QCOMPARE(messageTexts(), QStringList{"保存成功！"});
    QCOMPARE(w->Qry_fyd000()->text(QStringLiteral("ZYH000")), next);
    // the cost items shown are the new current stay's
    QCOMPARE(w->Qry_fydmx0()->value(QStringLiteral("ZYID00")).toString(),
             w->Qry_fyd000()->value(QStringLiteral("ZYID00")).toString());
}

// Item 1 already has a result, so marking asks about count - 1 items and fills only those. Undo
// empties them again, and marking and saving writes one trail row per item because every item
// changes from no result.
void TestAuditTrail::markAllNormalAndUndo()
{
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    DataSet *items = w->Qry_fydmx0();
    const int count = items->recordCount();
    setResult(*w, 1, QStringLiteral("异常--重复收费"));
    w->markUnauditedNormal();
    QCOMPARE(messageTexts(), QStringList{MarkNormalQuestion(count - 1)});
    QStringList expected(count, QStringLiteral("正常"));
    expected[1] = QStringLiteral("异常--重复收费");
    QCOMPARE(column(*items, QStringLiteral("SHJG00")), expected);
    // undone: the typed result stays, the others are empty again
    w->undoMarkNormal();
    QStringList before(count, QString());
    before[1] = QStringLiteral("异常--重复收费");
    QCOMPARE(column(*items, QStringLiteral("SHJG00")), before);
    // marked again and saved: one trail row for each item that changed
    w->markUnauditedNormal();
    w->btnAuditClick();
    QCOMPARE(messageTexts().last(), QStringLiteral("保存成功！"));
    QCOMPARE(scalar("select count(*) from vm_hospital.YB_SHGJ00").toInt(), count);
}

// With the answer no, nothing in the grid changes. Once every item has a result, marking has
// nothing to fill and asks nothing.
void TestAuditTrail::markAllNormalDeclinedChangesNothing()
{
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    yesAnswer = false;
    w->markUnauditedNormal();
    QCOMPARE(shownMessages().size(), 1);
    QVERIFY(!w->Qry_fydmx0()->isModified());
    // nothing without a result: nothing is asked
    yesAnswer = true;
    for (int p = 0; p < w->Qry_fydmx0()->recordCount(); ++p)
        setResult(*w, p, QStringLiteral("异常--"));
    shownMessages().clear();
    w->markUnauditedNormal();
    QCOMPARE(shownMessages().size(), 0);
}

// RowsWithoutResult leaves out the rows for which the predicate returns true; here row 0 is
// flagged and drops out.
void TestAuditTrail::flaggedRowsAreNotMarked()
{
    auto w = openWindow();
    queryMarch(*w);
    moveToStay(*w, QStringLiteral("Z001"));
    DataSet *items = w->Qry_fydmx0();
    const QList<int> all = RowsWithoutResult(*items, [](int) { return false; });
    QCOMPARE(all.size(), items->recordCount());
    const QList<int> unflagged = RowsWithoutResult(*items, [](int row) { return row == 0; });
    QCOMPARE(unflagged.size(), items->recordCount() - 1);
    QVERIFY(!unflagged.contains(0));
    // the window's rules flag nothing yet
    for (int p = 0; p < items->recordCount(); ++p)
        QVERIFY(!w->isItemFlagged(items->rowAt(p)));
}

// The change test compares the way the save stores values: no amount equals 0, the text "0.00"
// equals 0 as a number, null equals an empty result, and a trailing blank in a result counts as a
// change.
void TestAuditTrail::changesCompareAsTheSaveWrites_data()
{
    QTest::addColumn<QString>("oldResult");
    QTest::addColumn<QString>("newResult");
    QTest::addColumn<QVariant>("oldDeducted");
    QTest::addColumn<QVariant>("newDeducted");
    QTest::addColumn<bool>("changed");
    QTest::newRow("same") << "正常"
                          << "正常" << QVariant(0) << QVariant(0) << false;
    QTest::newRow("none and 0") << "正常"
                                << "正常" << QVariant() << QVariant(0) << false;
    QTest::newRow("0 and 0.00") << "正常"
                                << "正常" << QVariant(0) << QVariant("0.00") << false;
    QTest::newRow("blank counts") << "正常"
                                  << "正常 " << QVariant(0) << QVariant(0) << true;
    QTest::newRow("result given") << QString() << "正常" << QVariant() << QVariant() << true;
    QTest::newRow("amount alone") << "正常"
                                  << "正常" << QVariant(0) << QVariant(2.5) << true;
    QTest::newRow("null and empty")
        << QString() << QString("") << QVariant() << QVariant() << false;
}

void TestAuditTrail::changesCompareAsTheSaveWrites()
{
    QFETCH(QString, oldResult);
    QFETCH(QString, newResult);
    QFETCH(QVariant, oldDeducted);
    QFETCH(QVariant, newDeducted);
    QFETCH(bool, changed);
    TrailChange c;
    c.oldResult = oldResult;
    c.newResult = newResult;
    c.oldDeducted = oldDeducted;
    c.newDeducted = newDeducted;
    QCOMPARE(IsTrailChange(c), changed);
}

// With the trail removed, the window reports it off, hides the check button and still saves the
// results and the stay result. It then queries again on the same connection. The trail is
// installed again at the end so the database matches what initTestCase built.
void TestAuditTrail::withoutTheTrailSavesAsBefore()
{
    QString error;
    QVERIFY2(RemoveTrail(m_database, &error), qPrintable(error));
    {
        auto w = openWindow();
        QVERIFY(!w->trail().on());
        QVERIFY(w->findChild<QPushButton *>(QStringLiteral("btnTrailCheck"))->isHidden());
        queryMarch(*w);
        moveToStay(*w, QStringLiteral("Z001"));
        for (int p = 0; p < w->Qry_fydmx0()->recordCount(); ++p)
            setResult(*w, p, QStringLiteral("异常--重复收费"), 1);
        w->btnAuditClick();
        QCOMPARE(messageTexts(), QStringList{"保存成功！"});
        QCOMPARE(scalar("select SHJG00 from vm_hospital.ZY_BRXXB0 where ZYID00=1").toString(),
                 QStringLiteral("异常"));
        QCOMPARE(scalar("select count(*) from vm_hospital.vw_zy_ybfymx where ZYID00=1 and "
                        "SHJG00='异常--重复收费'")
                         .toInt() > 0,
                 true);
        // the connection goes on working (no failed statement spoiled the transaction)
        queryMarch(*w);
        // The fixture's March query lists three stays, so the count shows the query ran in full
        // after the save.
        QCOMPARE(w->Qry_fyd000()->recordCount(), 3);
    }
    QVERIFY2(InstallTrail(m_database, &error), qPrintable(error));
}

QTEST_MAIN(TestAuditTrail)
#include "tst_audittrail.moc"
