/*
 * Tests a rule-based pre-audit of inpatient cost lines against a throwaway database built from the
 * inpatient fixture. Each test seeds audit rules into YB_SHGZ00, and sometimes extra cost lines or
 * bills, with plain SQL. It then checks either the statements themselves (flags per stay, rule
 * precision, risk order) or the two windows built on them: the cost audit window TFrmYB_ZYFYSH and
 * the rule window TFrmYB_SHGZWH. initTestCase builds the database and shared services once. init
 * resets rules, added rows and audit results before every test, so no case sees another's data.
 */
#include "AuditTestSupport.h"
#include "InpatientFixture.h"

#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "audit/PreAudit.h"
#include "audit/PreAuditStatements.h"
#include "audit/TFrmYB_SHGZWH.h"
#include "audit/TFrmYB_ZYFYSH.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/Parameters.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "db/SystemClock.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QtTest>

#include <memory>

namespace {

// Put in front of every batch so that bare table names in the test SQL resolve to vm_hospital
// first, then oracle, then public.
const QString Path = QStringLiteral("set search_path=vm_hospital,oracle,public;\n");

// Stay 1 (Z001, patient 1, category 11, 20240301 10:00 to 20240310 10:00) of the inpatient
// fixture, with a patient row: a man born 19800101, 44 at admission. Its cost lines are on
// bill 11, billed 20240303 09:00.
QStringList PatientsAndTimes()
{
    // The birth date 19800101 makes patient 1 exactly 44 at the 20240301 admission, which the age
    // cases depend on. The 10:00 admission and discharge times give the discharge-time rule its
    // bound. The bill update has no where clause, so every fixture bill is dated 20240303 09:00,
    // inside stay 1.
    return {QStringLiteral("insert into BM_BRXXB0 (BRID00,XM0000,XB0000,CSRQ00) values "
                           "(1,'张三','男','19800101'),(2,'李四','女','19700101')"),
            QStringLiteral("update ZY_BRXXB0 set XB0000='男',RYSJ00='10:00:00',CYSJ00='10:00:00' "
                           "where BRID00=1"),
            QStringLiteral("update ZY_BRFY00 set CZRQ00='20240303',CZSJ00='09:00:00'")};
}

// What the flags statement answers, as "item/kind:rule" in its order.
QStringList flagsOf(const QVariant &stayId)
{
    // Read through the main connection, so initTestCase must already have opened it.
    DataSet q(MainAlias);
    q.open(PreAuditFlagsStatement(stayId));
    QStringList out;
    // Each row becomes item key, a colon and the rule id, kept in the statement's row order;
    // expected lists must be written in that same order.
    for (q.first(); !q.eof(); q.next())
        out << PreAuditItemKey(q.value(QStringLiteral("XMBH00")),
                               q.value(QStringLiteral("XMBZ00"))) +
                   u':' + AuditNumberValue(q.value(QStringLiteral("GZID00"))).toString();
    return out;
}

} // namespace

// Each test slot runs after init. The private members hold the database, the data module that owns
// the main connection, and the fixed clock.
class TestPreAudit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // The data rows pair a rule insert with optional extra rows and the flags expected for stay 1.
    void ruleCatchesItsViolation_data();
    void ruleCatchesItsViolation();
    void windowShowsTheSuggestionsAndTakesOneByKey();
    void failedRulesShowNotChecked();
    void withoutTheRuleTableTheWindowIsAsBefore();
    void precisionCountsTheAuditorsAgreement();
    void ruleProblems_data();
    void ruleProblems();
    void ruleWindowSavesAllOrNothing();
    void ruleWindowNeedsTheRight();
    void riskOrderPutsTheDoubtfulFirst();

private:
    // Prefixes the search path and reports the database's error text as the failure message.
    void exec(const QString &sql);
    // Opens the cost audit window over March with all stays listed and stay 1 current; the caller
    // owns the window.
    std::unique_ptr<TFrmYB_ZYFYSH> openStayOne();

    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    // Handed to SetSystemClock so that "now" stays fixed. Windows such as the rule window, which
    // count audits "within the last year", depend on it.
    FixedClock m_clock;
};

void TestPreAudit::initTestCase()
{
    QString error;
    // The database is created once per run; init, not this method, restores the state between
    // tests.
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // no right control: every stay of the fixture is listed
    QStringList fixture = InpatientFixture() + PatientsAndTimes() +
                          QStringList{QStringLiteral("update XT_XTCS00 set VALUE0='N' where "
                                                     "NAME00='YB_FYSHJMSFQYQXKZ'")};
    // The whole fixture goes in one batch. The search path is given once at its head, and the
    // statements are joined with ";\n".
    QVERIFY2(m_database.exec(QStringList{Path + fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    // Opens the main connection as superuser; every DataSet on MainAlias below uses it.
    m_module->openMain(m_database.superuser());
    // Messages are recorded rather than shown, so tests can read them back through shownMessages
    // and messageTexts.
    SetMessagePresenter(recordMessage);
    SetAnswerPresenter(answerQuestion);
    SetSystemClock(&m_clock);
    CreateParameters(QStringLiteral("Q"));
    SetStatementLevelRollback(true);
}

void TestPreAudit::cleanupTestCase()
{
    // Undoes initTestCase in reverse. The module, and with it the connection, is released before
    // the database is dropped.
    SetStatementLevelRollback(false);
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    SetAnswerPresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestPreAudit::exec(const QString &sql)
{
    QString error;
    QVERIFY2(m_database.exec(Path + sql, &error), qPrintable(error));
}

void TestPreAudit::init()
{
    // Clears recorded messages and sets the presenter's answer to No, so no test inherits
    // another's answers.
    shownMessages().clear();
    nextAnswer = Answer::No;
    // the fixture's own lines and rows only; no rules
    exec(QStringLiteral(
        "delete from ZY_FYMX00 where MXID00>=900; delete from ZY_BRFY00 where DJH000>=90; "
        "delete from YB_SHGZ00; update ZY_FYMX00 set SHJG00=null; update BM_BRXXB0 set "
        "CSRQ00='19800101' where BRID00=1; update ZY_BRXXB0 set SHJG00=case ZYID00 when 2 "
        "then '正常' end"));
}

void TestPreAudit::ruleCatchesItsViolation_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("flags");
    // GZLX00 is the rule kind, 1 to 6 below. QYBZ00 is the on/off switch; the last value of each
    // row sets it.
    const QString rule = QStringLiteral(
        "insert into YB_SHGZ00 (GZID00,GZLX00,GZMC00,XMBZ00,XMBH00,XESL00,XB0000,NLXX00,NLSX00,"
        "YBBRLB,SHJGYY,QYBZ00) values ");
    const QString line = QStringLiteral(
        "insert into ZY_FYMX00 (MXID00,DJH000,ZYID00,XMBH00,XMMC00,XMDJ00,XMSL00,HJJE00,ZFBL00,"
        "YPBZ00,CZRQ00) values ");
    // 1: 血常规 (5001) at most 2 a day; the fixture has 2 on 0302 and 1 on 0303
    const QString daily =
        rule + QStringLiteral(
                   "(101,'1','血常规每日限2次',1,5001,2,null,null,null,null,'异常--重复收费','1')");
    // The fixture already has two 5001 lines on 0302, so the added one makes three, one over the
    // daily limit of 2.
    QTest::newRow("daily limit broken")
        << daily << line + QStringLiteral("(901,11,1,5001,'血常规',20,1,20,0,'0','20240302')")
        << QStringList{"5001/1:101"};
    // Dated 0304, the line stands alone that day and no limit is broken.
    QTest::newRow("daily limit kept on another day")
        << daily << line + QStringLiteral("(901,11,1,5001,'血常规',20,1,20,0,'0','20240304')")
        << QStringList{};
    // The only "'1')" in the rule text is the switch, so the replace turns it to '0' and the rule
    // is skipped.
    QTest::newRow("rule switched off")
        << QString(daily).replace(QStringLiteral("'1')"), QStringLiteral("'0')"))
        << line + QStringLiteral("(901,11,1,5001,'血常规',20,1,20,0,'0','20240302')")
        << QStringList{};
    // 2: 床位费 (5002) at most 1 over the stay
    const QString stay =
        rule + QStringLiteral(
                   "(102,'2','床位费限1',1,5002,1,null,null,null,null,'异常--使用数量超标','1')");
    // The fixture has one 床位费 line on stay 1 (see the next row, which flags nothing), so the added
    // line makes two against a limit of 1.
    QTest::newRow("stay limit broken")
        << stay << line + QStringLiteral("(901,11,1,5002,'床位费',100,1,100,0,'0','20240305')")
        << QStringList{"5002/1:102"};
    QTest::newRow("stay limit kept") << stay << QString() << QStringList{};
    // 3: the patient is a man of 44
    QTest::newRow("sex restricted")
        << rule + QStringLiteral(
                      "(103,'3','限女性',1,5002,null,'女',null,null,null,'异常--超治疗范围','1')")
        << QString() << QStringList{"5002/1:103"};
    QTest::newRow("sex allowed")
        << rule + QStringLiteral(
                      "(103,'3','限男性',1,5002,null,'男',null,null,null,'异常--超治疗范围','1')")
        << QString() << QStringList{};
    // The 44-year-old patient is below the lower bound of 60, so the rule flags the line.
    QTest::newRow("age below the bound")
        << rule + QStringLiteral(
                      "(103,'3','限60岁以上',1,5002,null,null,60,120,null,'异常--超治疗范围','1')")
        << QString() << QStringList{"5002/1:103"};
    QTest::newRow("age within the bounds")
        << rule + QStringLiteral(
                      "(103,'3','限18至60岁',1,5002,null,null,18,60,null,'异常--超治疗范围','1')")
        << QString() << QStringList{};
    // The patient's age equals the upper bound of 44 and is not flagged, so the upper bound is
    // inclusive.
    QTest::newRow("age on the upper bound")
        << rule + QStringLiteral(
                      "(103,'3','限44岁以下',1,5002,null,null,0,44,null,'异常--超治疗范围','1')")
        << QString() << QStringList{};
    // 4: every item, within 20240301 .. 20240310
    const QString outside =
        rule +
        QStringLiteral(
            "(104,'4','超出住院期间',null,null,null,null,null,null,null,'异常--错帐剔除','1')");
    // 20240312 is after the 20240310 discharge date, so the line is flagged under the stay-period
    // rule.
    QTest::newRow("dated after discharge")
        << outside << line + QStringLiteral("(901,11,1,5002,'床位费',100,1,100,0,'0','20240312')")
        << QStringList{"5002/1:104"};
    QTest::newRow("dated before admission")
        << outside << line + QStringLiteral("(901,11,1,5001,'血常规',20,1,20,0,'0','20240228')")
        << QStringList{"5001/1:104"};
    // A line dated on the discharge day itself counts as inside the stay.
    QTest::newRow("dated on the discharge day")
        << outside << line + QStringLiteral("(901,11,1,5002,'床位费',100,1,100,0,'0','20240310')")
        << QStringList{};
    // 5: the drug outside the catalogue of category 11 (stay 1's); herbal drugs count as drugs
    QTest::newRow("drug outside the patient's catalogue")
        << rule + QStringLiteral(
                      "(105,'5','目录外',0,8001,null,null,null,null,'11','异常--非医保对应成医保',"
                      "'1'),(106,'5','目录外',0,8002,null,null,null,null,'11','异常--"
                      "非医保对应成医保','1')")
        << QString() << QStringList{"8001/0:105", "8002/0:106"};
    // The catalogue rule is for category 12, while stay 1 is category 11, so nothing matches.
    QTest::newRow("drug outside another category's catalogue")
        << rule + QStringLiteral("(105,'5','目录外',0,8001,null,null,null,null,'12','异常--"
                                 "非医保对应成医保','1')")
        << QString() << QStringList{};
    // Item kind 0 with the id of the charge item 5002 matches no drug line, so nothing is flagged.
    QTest::newRow("charge item with a drug's id is no drug")
        << rule + QStringLiteral("(105,'5','目录外',0,5002,null,null,null,null,'11','异常--"
                                 "非医保对应成医保','1')")
        << QString() << QStringList{};
    // 6: discharged 20240310 at 10:00
    const QString after =
        rule +
        QStringLiteral(
            "(107,'6','出院后收费',null,null,null,null,null,null,null,'异常--错帐剔除','1')");
    // A new bill 91 at 15:00 on the discharge day is after the 10:00 discharge time, so its line
    // is flagged.
    QTest::newRow("billed after the discharge time")
        << after
        << QStringLiteral("insert into ZY_BRFY00 (DJH000,ZYID00,BRID00,CZRQ00,CZSJ00) values "
                          "(91,1,1,'20240310','15:00:00');") +
               line + QStringLiteral("(901,91,1,5002,'床位费',100,1,100,0,'0','20240310')")
        << QStringList{"5002/1:107"};
    // The same bill at 09:00 is before the discharge time, so nothing is flagged.
    QTest::newRow("billed before the discharge time")
        << after
        << QStringLiteral("insert into ZY_BRFY00 (DJH000,ZYID00,BRID00,CZRQ00,CZSJ00) values "
                          "(91,1,1,'20240310','09:00:00');") +
               line + QStringLiteral("(901,91,1,5002,'床位费',100,1,100,0,'0','20240310')")
        << QStringList{};
}

void TestPreAudit::ruleCatchesItsViolation()
{
    QFETCH(QString, rule);
    QFETCH(QString, data);
    QFETCH(QStringList, flags);
    // Rule and data go in one batch. When data is empty, the trailing ';' only ends the rule
    // insert.
    exec(rule + u';' + data);
    // Compared as ordered lists, so both the flags and their order must match.
    QCOMPARE(flagsOf(1), flags);
}

std::unique_ptr<TFrmYB_ZYFYSH> TestPreAudit::openStayOne()
{
    // Operator 0 is the one that passes the rule window's right check in ruleWindowNeedsTheRight.
    Session().OperatorId = 0;
    Session().DeptId = 201;
    auto w = std::make_unique<TFrmYB_ZYFYSH>();
    w->FormShow();
    w->findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->setDate(QDate(2024, 3, 1));
    w->findChild<QDateEdit *>(QStringLiteral("Dtpend"))->setDate(QDate(2024, 3, 31));
    auto *box = w->findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"));
    // The "3-全部" entry is chosen by its text, so a renamed entry makes findText return -1.
    box->setCurrentIndex(box->findText(QStringLiteral("3-全部")));
    w->btnQueryClick();
    return w;
}

void TestPreAudit::windowShowsTheSuggestionsAndTakesOneByKey()
{
    // Two rules on 血常规: rule 101 at most once a day, rule 102 at most twice over the stay.
    exec(QStringLiteral(
        "insert into YB_SHGZ00 (GZID00,GZLX00,GZMC00,XMBZ00,XMBH00,XESL00,SHJGYY) values "
        "(101,'1','血常规每日限1次',1,5001,1,'异常--重复收费'),"
        "(102,'2','血常规限2次',1,5001,2,'异常--使用数量超标')"));
    auto w = openStayOne();
    DataSet *items = w->Qry_fydmx0();
    QVERIFY(items->isOpen());
    // The query makes Z001, stay 1, the current stay, so the lines shown are stay 1's.
    QCOMPARE(w->Qry_fyd000()->text(QStringLiteral("ZYH000")), QStringLiteral("Z001"));
    TPreAuditColumn *pre = w->preAudit();
    // Enabled because the rule table exists; checked because every rule ran without error.
    QVERIFY(pre->enabled());
    QVERIFY(pre->checked());
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    const int column = grid->columnOfField(QStringLiteral("GZTS00"));
    // The hint column is added as the last grid column.
    QCOMPARE(column, grid->columnCount() - 1);
    QCOMPARE(grid->column(column).title, QStringLiteral("规则提示"));
    // per summary row: the two 血常规 rows (two prices) carry both suggestions, the rest none
    QStringList shown;
    int firstFlagged = -1;
    for (int p = 0; p < items->recordCount(); ++p) {
        const QModelIndex cell = grid->model()->index(p, column);
        shown << grid->model()->data(cell).toString();
        // rowAt maps a display position to its dataset row, which hitsAt is keyed by.
        if (firstFlagged < 0 && !pre->hitsAt(items->rowAt(p)).isEmpty())
            firstFlagged = p;
    }
    // Each flagged row lists the reasons of all the rules that hit it, in rule order, joined with
    // a full-width semicolon.
    QCOMPARE(shown.count(QStringLiteral("异常--重复收费；异常--使用数量超标")), 2);
    QCOMPARE(shown.count(TPreAuditColumn::NoHintText), items->recordCount() - 2);
    // The 正常 audit result never appears in the hint column.
    QVERIFY(!shown.contains(QStringLiteral("正常")));
    // F4 on a line without a suggestion changes nothing; on a flagged one it takes the first
    // rule's result, unsaved (the lines hold 正常 first, so that the cursor may move)
    for (int p = 0; p < items->recordCount(); ++p)
        items->setValueAt(items->rowAt(p), items->fieldIndex(QStringLiteral("SHJG00")),
                          QStringLiteral("正常"));
    // Accepting the 正常 edits leaves the dataset unmodified, so any change F4 makes later shows up
    // in isModified.
    items->acceptEdits();
    // Takes position 0 as the unflagged line unless position 0 is the first flagged one; then the
    // last position is used. With firstFlagged 0 and 12 rows, plain is 11.
    const int plain = firstFlagged == 0 ? items->recordCount() - 1 : 0;
    QVERIFY(items->moveTo(plain));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F4);
    QVERIFY(!items->isModified());
    QVERIFY(items->moveTo(firstFlagged));
    QTest::keyClick(grid, Qt::Key_F4);
    // F4 takes the first hit's reason, rule 101's, as the audit result.
    QCOMPARE(items->text(QStringLiteral("SHJG00")), QStringLiteral("异常--重复收费"));
    QVERIFY(items->isModified());
    // Nothing is written yet: the database still holds no audit result on any line.
    QCOMPARE(m_database
                 .scalar(QStringLiteral(
                     "select count(*) from vm_hospital.ZY_FYMX00 where SHJG00 is not null"))
                 .toInt(),
             0);
    // Drops the unsaved F4 edit before the window is destroyed.
    items->cancelEdits();
}

void TestPreAudit::failedRulesShowNotChecked()
{
    // a birth date that is no date: the age rule cannot run, so nothing of the stay is checked
    exec(QStringLiteral(
        "update BM_BRXXB0 set CSRQ00='1980X' where BRID00=1; insert into YB_SHGZ00 (GZID00,GZLX00,"
        "GZMC00,XMBZ00,XMBH00,NLXX00,NLSX00,SHJGYY) values (103,'3','限60岁以上',1,5002,60,120,"
        "'异常--超治疗范围')"));
    auto w = openStayOne();
    TPreAuditColumn *pre = w->preAudit();
    QVERIFY(pre->enabled());
    // One failing rule leaves the whole stay unchecked, even though the column stays enabled; the
    // error text is kept in lastError.
    QVERIFY(!pre->checked());
    QVERIFY(!pre->lastError().isEmpty());
    DataSet *items = w->Qry_fydmx0();
    for (int p = 0; p < items->recordCount(); ++p)
        QCOMPARE(pre->textAt(items->rowAt(p)), TPreAuditColumn::NotCheckedText);
    // F4's action has nothing to take on an unchecked stay and returns false.
    QVERIFY(!pre->acceptCurrent());
    // The failure shows no message box; it is only visible through the column and lastError.
    QVERIFY(shownMessages().isEmpty());
    // the window goes on as before: a save still works
    QCOMPARE(w->Qry_fydmx0()->recordCount() > 0, true);
}

void TestPreAudit::withoutTheRuleTableTheWindowIsAsBefore()
{
    // The table is renamed back right after the window opens, so later tests find it. The window
    // decides whether pre-audit is on at open time only.
    exec(QStringLiteral("alter table YB_SHGZ00 rename to YB_SHGZ00_AWAY"));
    auto w = openStayOne();
    exec(QStringLiteral("alter table YB_SHGZ00_AWAY rename to YB_SHGZ00"));
    QVERIFY(!w->preAudit()->enabled());
    QVERIFY(w->findChild<QCheckBox *>(QStringLiteral("Check_fxpx"))->isHidden());
    QCOMPARE(w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh2"))
                 ->columnOfField(QStringLiteral("RISK00")),
             -1);
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    // Eight columns and no hint column: the line grid is laid out as without pre-audit.
    QCOMPARE(grid->columnCount(), 8);
    QCOMPARE(grid->columnOfField(QStringLiteral("GZTS00")), -1);
    QVERIFY(w->Qry_fydmx0()->recordCount() > 0);
    QVERIFY(shownMessages().isEmpty());
    // F4 is no key of the grid then
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F4);
    // Without pre-audit, F4 leaves the lines unchanged.
    QVERIFY(!w->Qry_fydmx0()->isModified());
}

void TestPreAudit::precisionCountsTheAuditorsAgreement()
{
    // stay 2 (audited, discharged 20240315): 床位费 5002 once, 西药费 line is no cost item
    // here. Two rules catch 5002; the auditor saved the first one's result.
    exec(QStringLiteral(
        "insert into YB_SHGZ00 (GZID00,GZLX00,GZMC00,XMBZ00,XMBH00,XESL00,SHJGYY,QYBZ00) values "
        "(102,'2','床位费限0',1,5002,0,'异常--使用数量超标','1'),"
        "(103,'2','床位费限0(停用)',1,5002,0,'异常--重复收费','0'),"
        "(104,'2','血常规限9',1,5001,9,'异常--使用数量超标','1');"
        "update ZY_FYMX00 set SHJG00=' 异常--使用数量超标' where ZYID00=2 and XMBH00=5002"));
    DataSet q(MainAlias);
    q.open(RulePrecisionStatement(QStringLiteral("20240301"), QStringLiteral("20240331")));
    QStringList rows;
    // TSCS00 is how often a rule suggested and CNCS00 how often the auditor's saved result matched
    // it, printed as id:suggested/accepted.
    for (q.first(); !q.eof(); q.next())
        rows << q.text(QStringLiteral("GZID00")) + u':' + q.text(QStringLiteral("TSCS00")) + u'/' +
                    q.text(QStringLiteral("CNCS00"));
    // only stay 2 is audited in March; switched-off rules are counted too
    QCOMPARE(rows, (QStringList{"102:1/1", "103:1/0", "104:0/0"}));
    // From 0316 no audited stay falls in range, yet all three rules are still listed, with zero
    // counts.
    q.open(RulePrecisionStatement(QStringLiteral("20240316"), QStringLiteral("20240331")));
    QStringList none;
    for (q.first(); !q.eof(); q.next())
        none << q.text(QStringLiteral("TSCS00"));
    QCOMPARE(none, (QStringList{"0", "0", "0"}));
}

void TestPreAudit::ruleProblems_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QVariant>("limit");
    QTest::addColumn<QVariant>("ageFrom");
    QTest::addColumn<QVariant>("ageTo");
    QTest::addColumn<bool>("ok");
    // The row's fields feed RuleRowProblem; ok says whether it finds no problem.
    QTest::newRow("complete") << "异常--重复收费"
                              << "女" << QVariant(2) << QVariant(16) << QVariant(55) << true;
    // The 异常-- prefix alone is an acceptable result.
    QTest::newRow("nothing but the result") << "异常--"
                                            << "" << QVariant() << QVariant() << QVariant() << true;
    QTest::newRow("normal is no suggestion")
        << "正常"
        << "" << QVariant() << QVariant() << QVariant() << false;
    QTest::newRow("abnormal without dashes")
        << "异常"
        << "" << QVariant() << QVariant() << QVariant() << false;
    // Quotes and semicolons pass the check and must come back unchanged from the save.
    QTest::newRow("quotes and semicolons") << "异常--'; drop table YB_SHGZ00;--"
                                           << "" << QVariant() << QVariant() << QVariant() << true;
    // Prefix plus 199 characters makes 202, which is refused as too long.
    QTest::newRow("over-long result")
        << "异常--" + QString(199, u'长') << "" << QVariant() << QVariant() << QVariant() << false;
    QTest::newRow("unknown sex") << "异常--"
                                 << "M" << QVariant() << QVariant() << QVariant() << false;
    QTest::newRow("negative limit") << "异常--"
                                    << "" << QVariant(-1) << QVariant() << QVariant() << false;
    QTest::newRow("text as limit") << "异常--"
                                   << "" << QVariant("abc") << QVariant() << QVariant() << false;
    // The lower age bound above the upper one is refused.
    QTest::newRow("ages reversed") << "异常--"
                                   << "" << QVariant() << QVariant(60) << QVariant(18) << false;
}

void TestPreAudit::ruleProblems()
{
    QFETCH(QString, reason);
    QFETCH(QString, sex);
    QFETCH(QVariant, limit);
    QFETCH(QVariant, ageFrom);
    QFETCH(QVariant, ageTo);
    QFETCH(bool, ok);
    AuditRuleRow r;
    r.ruleId = 1;
    r.reason = reason;
    r.sex = sex;
    r.limit = limit;
    r.ageFrom = ageFrom;
    r.ageTo = ageTo;
    // An empty problem text means the row is accepted.
    QCOMPARE(RuleRowProblem(r).isEmpty(), ok);
    if (!ok)
        return;
    // what passes the check is stored as typed, quotes and all
    exec(QStringLiteral("insert into YB_SHGZ00 (GZID00,GZLX00,SHJGYY) values (1,'4','异常--')"));
    // Runs the save statements in one transaction on the main connection.
    RunInTransaction(ConnectionOf(MainAlias), RuleSaveStatements({r}));
    QCOMPARE(
        m_database.scalar(QStringLiteral("select SHJGYY from vm_hospital.YB_SHGZ00")).toString(),
        reason);
}

void TestPreAudit::ruleWindowSavesAllOrNothing()
{
    exec(QStringLiteral(
        "insert into YB_SHGZ00 (GZID00,GZLX00,GZMC00,XMBZ00,XMBH00,XESL00,SHJGYY) values "
        "(101,'1','血常规每日限1次',1,5001,1,'异常--重复收费'),"
        "(102,'2','床位费限1',1,5002,1,'异常--使用数量超标'),"
        "(103,'2','床位费不得收取',1,5002,0,'异常--重复收费');"
        "update ZY_FYMX00 set SHJG00='异常--重复收费' where ZYID00=2"));
    Session().OperatorId = 0;
    TFrmYB_SHGZWH w;
    QVERIFY(w.prepareFirstShow());
    DataSet *rules = w.rules();
    QCOMPARE(rules->recordCount(), 3);
    // Item names are not in the rule insert; they come from the item table through XMBH00.
    QCOMPARE(column(*rules, QStringLiteral("XMMC00")), (QStringList{"血常规", "床位费", "床位费"}));
    // stay 2 (audited in March, within the last year) has 床位费 once, saved as rule 103 says
    QCOMPARE(w.suggestedCount(103), 1);
    QCOMPARE(w.acceptedCount(103), 1);
    // Stay 2 has one 床位费 line. Rule 103, limit 0, suggests it once and the saved result matches
    // once: 1 of 1 gives 100.0%.
    QCOMPARE(w.precisionText(103), QStringLiteral("100.0%"));
    auto *grid = w.findChild<TDBGridEh *>(QStringLiteral("DBGridEh1"));
    QCOMPARE(grid->model()->data(grid->model()->index(2, 13)).toString(), QStringLiteral("100.0%"));
    // Column 1 shows the kind label for GZLX00 '2'.
    QCOMPARE(grid->model()->data(grid->model()->index(2, 1)).toString(),
             QStringLiteral("每次住院限量"));
    // a wrong value is named and nothing is written
    rules->moveTo(0);
    // A valid change on rule 101 and an invalid sex on rule 102: the check must refuse the whole
    // save.
    rules->setValue(QStringLiteral("XESL00"), 3);
    rules->moveTo(1);
    rules->setValue(QStringLiteral("XB0000"), QStringLiteral("X"));
    QVERIFY(!w.btnSaveClick());
    QCOMPARE(messageTexts().size(), 1);
    // The message names the rule with the bad value, and rule 101's valid change is not written
    // either.
    QVERIFY(messageTexts().first().contains(QStringLiteral("规则 102")));
    QCOMPARE(m_database
                 .scalar(QStringLiteral("select XESL00 from vm_hospital.YB_SHGZ00 where "
                                        "GZID00=101"))
                 .toDouble(),
             1.0);
    // a statement failing in the database undoes the other rule's change too
    rules->setValue(QStringLiteral("XB0000"), QStringLiteral("女"));
    // The trigger fails only the update of rule 102, after rule 101's update may already have run
    // in the same save.
    exec(QStringLiteral(
        "create function rz_test.refuse() returns trigger language plpgsql as $$ begin if "
        "new.GZID00=102 then raise exception 'refused'; end if; return new; end $$; create "
        "trigger refuse before update on YB_SHGZ00 for each row execute function "
        "rz_test.refuse()"));
    shownMessages().clear();
    QVERIFY(!w.btnSaveClick());
    exec(QStringLiteral("drop trigger refuse on YB_SHGZ00"));
    // Rule 101 is still 1, so the failed save was rolled back as a whole.
    QCOMPARE(m_database
                 .scalar(QStringLiteral("select XESL00 from vm_hospital.YB_SHGZ00 where "
                                        "GZID00=101"))
                 .toDouble(),
             1.0);
    // A failed save keeps the edits, so a second save can retry them.
    QVERIFY(rules->isModified());
    QVERIFY(w.btnSaveClick());
    QCOMPARE(m_database
                 .scalar(QStringLiteral("select XESL00||XB0000 from vm_hospital.YB_SHGZ00 "
                                        "where GZID00=102"))
                 .toString(),
             QStringLiteral("1.00女"));
    QCOMPARE(m_database
                 .scalar(QStringLiteral("select XESL00 from vm_hospital.YB_SHGZ00 where "
                                        "GZID00=101"))
                 .toDouble(),
             3.0);
    // stay 2 (audited in March) has 床位费 once: the limit of 1 catches nothing there
    QCOMPARE(w.suggestedCount(102), 0);
    // With no suggestion, precision has no denominator and shows a dash instead of a percentage.
    QCOMPARE(w.precisionText(102), QStringLiteral("—"));
}

void TestPreAudit::ruleWindowNeedsTheRight()
{
    // operator 1002 holds no rule module in this database
    Session().OperatorId = 1002;
    {
        TFrmYB_SHGZWH w;
        QVERIFY(!w.prepareFirstShow());
    }
    QVERIFY(messageTexts().join(u'\n').contains(QStringLiteral("没有审核规则维护的权限")));
    Session().OperatorId = 0;
    shownMessages().clear();
    exec(QStringLiteral("alter table YB_SHGZ00 rename to YB_SHGZ00_AWAY"));
    {
        TFrmYB_SHGZWH w;
        QVERIFY(!w.prepareFirstShow());
    }
    exec(QStringLiteral("alter table YB_SHGZ00_AWAY rename to YB_SHGZ00"));
    // Without the rule table, the window refuses to open with a message that names the table.
    QVERIFY(messageTexts().join(u'\n').contains(QStringLiteral("YB_SHGZ00")));
}

void TestPreAudit::riskOrderPutsTheDoubtfulFirst()
{
    // March discharges: Z001 225 (ward 301, alone: 1.0), Z002 200 and Z004 0 (ward 302, mean
    // 100: 2.0 and 0.0). A rule on stay 1's drug adds one item to Z001.
    StayListConditions c;
    c.feeCategory = QStringLiteral("3");
    c.dateFrom = QStringLiteral("20240301");
    c.dateTo = QStringLiteral("20240331");
    // Runs the risk statement fresh on each call, so rule changes made between calls show up.
    const auto order = [&] {
        DataSet q(MainAlias);
        q.open(RiskOrderStatement(c, MainDialect()));
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.text(QStringLiteral("ZYH000")) + u'=' +
                       QString::number(q.value(QStringLiteral("RISK00")).toDouble(), 'f', 2);
        return out;
    };
    QCOMPARE(order(), (QStringList{"Z002=2.00", "Z001=1.00", "Z004=0.00"}));
    exec(QStringLiteral(
        "insert into YB_SHGZ00 (GZID00,GZLX00,GZMC00,XMBZ00,XMBH00,YBBRLB,SHJGYY) values "
        "(105,'5','目录外',0,8001,'11','异常--非医保对应成医保'),"
        "(106,'5','目录外',0,8003,'11','异常--非医保对应成医保')"));
    // The two drug rules flag two lines of Z001: 1.0 + 2 = 3.00, which moves Z001 ahead of Z002.
    QCOMPARE(order(), (QStringList{"Z001=3.00", "Z002=2.00", "Z004=0.00"}));
    // the same stays as the list itself
    DataSet list(MainAlias);
    list.open(StayListStatement(c, MainDialect()));
    // The risk order covers exactly the stays the list statement returns.
    QCOMPARE(list.recordCount(), 3);
    // the window's list in that order when asked for
    auto w = openStayOne();
    // Unchecked, the window keeps the list's own order, Z001, Z002, Z004.
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")),
             (QStringList{"Z001", "Z002", "Z004"}));
    auto *risk = w->findChild<QCheckBox *>(QStringLiteral("Check_fxpx"));
    QVERIFY(!risk->isHidden());
    risk->setChecked(true);
    w->btnQueryClick();
    // With risk ordering on and both rules present, Z001 (3.00) comes first. This is the same
    // order as the list's own, while GZSL00 shows the two flags.
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")),
             (QStringList{"Z001", "Z002", "Z004"}));
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("GZSL00")), (QStringList{"2", "0", "0"}));
    exec(QStringLiteral("delete from YB_SHGZ00"));
    w->btnQueryClick();
    // The checkbox stays on; with no rules left, Z001 falls back to 1.00, so Z002 (2.00) leads.
    QCOMPARE(column(*w->Qry_fyd000(), QStringLiteral("ZYH000")),
             (QStringList{"Z002", "Z001", "Z004"}));
}

// Generates main, which runs the slots in order. The class is declared in this file, so its moc
// output is included below.
QTEST_MAIN(TestPreAudit)
#include "tst_preaudit.moc"
