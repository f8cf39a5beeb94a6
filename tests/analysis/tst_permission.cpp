// The rights windows on the stand-in hospital database: the employee list and its filter bar,
// audit centres and report rights granted and revoked through the windows' buttons, failures,
// the module right, and two workstations changing the same employee's rights at once.
#include "analysis/AnalysisWindows.h"
#include "analysis/PermissionGrids.h"
#include "analysis/PermissionRights.h"
#include "analysis/PermissionStatements.h"
#include "analysis/Tfrm_YB_BBYBDZXQXWH.h"
#include "analysis/Tfrm_YB_DZXSHQXWH.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "shell/ChildWindows.h"
#include "widgets/DataGrid.h"
#include "widgets/GridFilter.h"
#include "widgets/InputEditBDE.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// Big centres 01, 02, 03 with a centre each; a closed department and an accounting unit,
// which are never offered for granting; an employee with a quote in his name and no rights,
// and one without a department.
const QStringList Fixture = {
    QStringLiteral("set search_path=vm_hospital,oracle,public"),
    QStringLiteral("insert into IC_YBBRLB (YBLB00,YBMC00,FBBH00,YBZXLB) values "
                   "('01','市医保中心',3,'01'),('0101','市职工医保',3,'01'),"
                   "('02','省医保中心',3,'02'),('0201','省直职工医保',3,'02'),"
                   "('03','异地就医结算中心',3,'03'),('0301','异地就医',3,'03')"),
    QStringLiteral("insert into BM_BMBM00 (BMBH00,BH0000,BMMC00,BMXZ00,FLAG00,CZBZ00,PYSM00) "
                   "values (213,'0213','老年病科','0','0','0','lnbk'),"
                   "(701,'0701','医保结算核算组','A','1','2','ybjshsz')"),
    QStringLiteral("insert into BM_YGBM00 (YGBH00,XKH000,ZWXM00,XB0000,BMBH00,CZBZ00,PYSM00) "
                   "values (1010,'ON01','O''Neil 王','男',201,'1','onw'),"
                   "(1011,'NB01','无部门','女',null,'1','wbm')"),
};

// A change of one employee's rights in a few words: "audit+01" grants audit centre 01,
// "audit-01" revokes it; "centres+02" and "depts+201" / "depts-201" change report 2.
QString runChange(const QString &change, QSqlDatabase db, qint64 employee,
                  const RightsHook &hook = {})
{
    // Splits a change such as "depts-201" at its first sign. That gives kind "depts", grant false
    // and code "201". Any kind other than "audit" goes to report rights.
    const qsizetype sign = change.indexOf(QRegularExpression(QStringLiteral("[+-]")));
    const QString kind = change.left(sign);
    const bool grant = change.at(sign) == u'+';
    const QString code = change.mid(sign + 1);
    // An audit grant passes a one-code list to GrantAuditCentres. A revoke passes the single code
    // to RevokeAuditCentre. Either way the string returned is what the rights function returned.
    if (kind == u"audit")
        return grant ? GrantAuditCentres(db, employee, {code}, hook)
                     : RevokeAuditCentre(db, employee, code, hook);
    // Only "centres" selects the centres column, so every other kind, "depts" included, changes
    // KSQX00.
    const ReportRightColumn column =
        kind == u"centres" ? ReportRightColumn::Centres : ReportRightColumn::Departments;
    // Report rights changes made through this helper always touch report 2. The hook is handed
    // through, so a caller can step in while the change runs.
    return grant ? GrantReportRights(db, column, 2, employee, {code}, hook)
                 : RevokeReportRight(db, column, 2, employee, code, hook);
}

} // namespace

// QtTest runs the private slots in declaration order. It calls init before each one, and each
// _data slot supplies the rows of the slot named after it. The database is built once for the
// whole run, and init resets the rights the tests change.
class TestPermission : public QObject
{
    Q_OBJECT
private slots:
    // Builds the database and opens the data module once; everything the tests share lives through
    // all slots.
    void initTestCase();
    void cleanupTestCase();
    // Runs before every test function, and before every data row of a data-driven one.
    void init();

    void registeredByName();
    // Each data row names the window to open and the refusal text that window must show.
    void refusedWithoutTheModuleRight_data();
    void refusedWithoutTheModuleRight();
    void openedWithTheModuleAlone();
    void changeRefusedAfterAnotherSignIn();

    void employeeListInDepartmentOrder();
    void filterBar_data();
    void filterBar();
    void departmentLookupFindsEveryDepartment();
    void refreshDropsTheGridFilter();
    void noEmployeeNoGrids();

    void grantAndRevokeAuditCentres();
    void revokeRemovesOnlyThatCode();
    void grantMadeElsewhereSinceTheGridWasReadIsKept();
    void centreGrantedElsewhereIsNotListedTwice();
    void dirtyListComesBackClean();
    void auditFailureWritesNothing();
    void doubleClicksGrantAndRevoke();
    void lostConnectionFailsOnceThenWorks();

    void reportRightsStartWithTheMarker();
    void firstReportGrantInsertsLaterOnesUpdate();
    void departmentGrantOnACentresRowAndBack();
    void nothingCheckedGrantsTheCurrentDepartment();
    void checkedDepartmentsInTheGridsOrder();
    void checkAllAndNone();
    void revokingTheLastDepartmentKeepsTheRow();
    void switchingReportsReloadsTheSameEmployee();
    void departmentsInUseOnlyAreOffered();
    void reportFailureWritesNothing();
    void ungrantableCodesAreRefused_data();
    void ungrantableCodesAreRefused();
    void rightGoneSinceTheGridWasReadIsRefused_data();
    void rightGoneSinceTheGridWasReadIsRefused();

    // Each row gives a setup statement, two changes in runChange's short form, and the audit list
    // and report 2 rows expected at the end.
    void concurrentChanges_data();
    void concurrentChanges();
    void vanishedEmployeeIsRefused();

private:
    // Returns null when prepareFirstShow refuses, for lack of the module right, or when the
    // employee cannot be located. Callers QVERIFY the pointer before use.
    std::unique_ptr<Tfrm_YB_DZXSHQXWH> openAudit(qint64 employee);
    std::unique_ptr<Tfrm_YB_BBYBDZXQXWH> openReport(qint64 employee);
    // Adds no search path, unlike exec below, so the queries handed to it qualify their tables
    // with vm_hospital.
    QVariant scalar(const QString &sql) const { return m_database.scalar(sql); }
    // Reads the employee's YBSHQX. A database null comes back as "<null>", so an empty list and a
    // missing one compare differently.
    QString auditList(qint64 employee) const;
    // The report 2 row(s) of an employee: "DZXQX0|KSQX00" per row.
    QStringList reportRows(qint64 employee, int report = 2) const;
    // Counts sessions in this database waiting on a lock. concurrentChanges uses it to see the
    // second workstation blocked behind the first.
    int lockWaiters() const;
    // Prepends the search path, so the statements passed in may use bare table names. A failure is
    // reported with the database's error text.
    void exec(const QString &sql)
    {
        QString error;
        QVERIFY2(m_database.exec(
                     QStringLiteral("set search_path=vm_hospital,oracle,public; ") + sql, &error),
                 qPrintable(error));
    }

    // The test database, created in initTestCase and dropped in cleanupTestCase; fixtures and
    // checks run through it.
    TestDatabase m_database;
    // The data module whose main connection the windows and rights functions use. It is opened
    // with the same superuser settings as the test database.
    std::unique_ptr<TfrmDB> m_module;
};

// Order matters: the database must exist and come from the hospital template before the fixture
// rows can be inserted. The module is opened afterwards, and the message presenter is set last so
// later messages are recorded.
void TestPermission::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    // The fixture runs as one script. Its first statement sets the search path, so the inserts
    // after it resolve their bare table names.
    QVERIFY2(m_database.exec(QStringList{Fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    // Opens the main connection as superuser; the windows' datasets and MainAlias connections go
    // through it.
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // From here on, messages go to recordMessage, and tests inspect them through shownMessages().
    SetMessagePresenter(recordMessage);
}

// Tears down in reverse: the presenter is detached before the module and database it could report
// on disappear.
void TestPermission::cleanupTestCase()
{
    SetMessagePresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

// Gives each test the same starting rights and an empty message record.
void TestPermission::init()
{
    shownMessages().clear();
    // The case has no else branch, so every employee other than 1001, 1002 and 1004 gets a null
    // audit list; 1010 and 1011 start with none. All report rights rows are deleted, and 1004
    // loses any direct Q15 or Q16 module right a test gave him.
    exec(QStringLiteral("update BM_YGBM00 set YBSHQX=case YGBH00 when 1001 then '01,02,03' "
                        "when 1002 then '01' when 1004 then '01,02' end; delete from YB_DZXQX0; "
                        "delete from XT_YHMKQX where YGBH00=1004 and MKDM00 in ('Q15','Q16')"));
    // Each test starts as operator 1001; the tests that need another operator switch and rely on
    // the next init to switch back.
    Session().OperatorId = 1001; // ADMIN: every module through his group
}

QString TestPermission::auditList(qint64 employee) const
{
    const QVariant v = scalar(
        QStringLiteral("select YBSHQX from vm_hospital.BM_YGBM00 where YGBH00=%1").arg(employee));
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

QStringList TestPermission::reportRows(qint64 employee, int report) const
{
    // Aggregates every matching row as "DZXQX0|KSQX00" joined by ';'. A null on either side prints
    // "<null>", so the row (2,1010,'01',null) reads "01|<null>". With no rows, string_agg yields
    // null, which toString turns into an empty string.
    const QString rows =
        scalar(QStringLiteral("select string_agg(coalesce(DZXQX0,'<null>')||'|'||"
                              "coalesce(KSQX00,'<null>'), ';') from vm_hospital.YB_DZXQX0 "
                              "where TJBBID=%1 and YGBH00=%2")
                   .arg(report)
                   .arg(employee))
            .toString();
    // An empty string would otherwise split into one empty element, and a test expecting no rows
    // would then fail.
    return rows.isEmpty() ? QStringList{} : rows.split(u';');
}

int TestPermission::lockWaiters() const
{
    // Counts any session of this database waiting on a lock, not only the test's second
    // connection.
    return scalar(QStringLiteral("select count(*) from pg_stat_activity where "
                                 "datname=current_database() and wait_event_type='Lock'"))
        .toInt();
}

std::unique_ptr<Tfrm_YB_DZXSHQXWH> TestPermission::openAudit(qint64 employee)
{
    // Built without being shown. prepareFirstShow checks the operator's module right and fills the
    // employee list before locateEmployee moves to the employee.
    auto w = std::make_unique<Tfrm_YB_DZXSHQXWH>();
    // Short-circuits: a refused set-up never tries to locate the employee.
    if (!w->prepareFirstShow() || !w->locateEmployee(employee))
        return nullptr;
    return w;
}

std::unique_ptr<Tfrm_YB_BBYBDZXQXWH> TestPermission::openReport(qint64 employee)
{
    auto w = std::make_unique<Tfrm_YB_BBYBDZXQXWH>();
    if (!w->prepareFirstShow() || !w->locateEmployee(employee))
        return nullptr;
    return w;
}

// --------------------------------------------------------------------------- opening

void TestPermission::registeredByName()
{
    // Registration is by form name without the leading T, the name a caller would use to open the
    // child window.
    RegisterAnalysisWindows();
    QVERIFY(IsChildWindowRegistered(QStringLiteral("frm_YB_DZXSHQXWH")));
    QVERIFY(IsChildWindowRegistered(QStringLiteral("frm_YB_BBYBDZXQXWH")));
}

void TestPermission::refusedWithoutTheModuleRight_data()
{
    // false picks the audit window and true the report window. The message is the refusal text
    // that window must show.
    QTest::addColumn<bool>("report");
    QTest::addColumn<QString>("message");
    QTest::newRow("audit rights") << false
                                  << QStringLiteral("您没有使用“权限维护(对应医保中心)”的权限！");
    QTest::newRow("report rights")
        << true << QStringLiteral("您没有使用“报表权限分配(医保大中心)”的权限！");
}

// SHY01 holds the audit windows only: neither rights window opens for him, and one he got
// hold of without its set-up changes nothing.
void TestPermission::refusedWithoutTheModuleRight()
{
    QFETCH(bool, report);
    QFETCH(QString, message);
    // Operator 1002 holds the audit windows only, per the comment above, so neither rights module
    // is his.
    Session().OperatorId = 1002;
    std::unique_ptr<TPermissionWindow> w;
    if (report)
        w = std::make_unique<Tfrm_YB_BBYBDZXQXWH>();
    else
        w = std::make_unique<Tfrm_YB_DZXSHQXWH>();
    // A refused set-up shows exactly one message and leaves the employee list closed.
    QVERIFY(!w->prepareFirstShow());
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().text, message);
    QVERIFY(!w->qryEmployees()->isOpen());

    // the window made without its set-up: the list refuses to fill, the buttons to act
    shownMessages().clear();
    // Calls the handlers directly on the window that was never set up. Without an open employee
    // list they must write nothing and show nothing.
    w->btnRefreshClick();
    QVERIFY(!w->qryEmployees()->isOpen());
    // The audit window has single grant and revoke buttons, while the report window has separate
    // centre and department grant buttons. The cast picks the right pair.
    if (auto *audit = dynamic_cast<Tfrm_YB_DZXSHQXWH *>(w.get())) {
        audit->btnGrantClick();
        audit->btnRevokeClick();
    } else {
        auto *r = static_cast<Tfrm_YB_BBYBDZXQXWH *>(w.get());
        r->btnGrantCentreClick();
        r->btnGrantDeptClick();
    }
    // 1002 keeps the "01" from init, and no report row exists.
    QCOMPARE(auditList(1002), QStringLiteral("01"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from vm_hospital.YB_DZXQX0")).toInt(), 0);
}

// A rights administrator who holds the module directly (not through a group) may open it.
void TestPermission::openedWithTheModuleAlone()
{
    // Gives 1004 module Q15 directly; init deletes it again before the next test.
    exec(QStringLiteral("insert into XT_YHMKQX (YGBH00,XTDM00,MKDM00) values (1004,'Q','Q15')"));
    Session().OperatorId = 1004;
    Tfrm_YB_DZXSHQXWH audit;
    QVERIFY(audit.prepareFirstShow());
    QVERIFY(audit.qryEmployees()->recordCount() > 0);
    Tfrm_YB_BBYBDZXQXWH report;
    // Only Q15 was added, so the report window, needing Q16, still refuses.
    QVERIFY(!report.prepareFirstShow()); // Q16 is not his
}

// The window stays open while another operator signs in (a log-out closes it, but nothing
// else guarantees that): his changes are checked against his own right.
void TestPermission::changeRefusedAfterAnotherSignIn()
{
    // Opened as 1001, whom init sets up with every module.
    auto w = openAudit(1010);
    QVERIFY(w);
    // The operator changes while the window stays open. The grant must be checked against 1002's
    // rights at click time.
    Session().OperatorId = 1002;
    QVERIFY(moveToValue(w->qryNotGranted(), QStringLiteral("YBZXLB"), QStringLiteral("02")));
    // Refused with one message, and 1010's list stays null.
    w->btnGrantClick();
    QCOMPARE(auditList(1010), QStringLiteral("<null>"));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().text,
             QStringLiteral("您没有使用“权限维护(对应医保中心)”的权限！"));
    Session().OperatorId = 1001;
    shownMessages().clear();
    // Back as 1001, the same cursor row 02 is granted with no message.
    w->btnGrantClick();
    QCOMPARE(auditList(1010), QStringLiteral("02"));
    QVERIFY(shownMessages().isEmpty());
}

// --------------------------------------------------------------------------- employee list

void TestPermission::employeeListInDepartmentOrder()
{
    auto w = openAudit(1001);
    QVERIFY(w);
    // The expected order is computed from the database: department number with nulls last, then
    // employee number. 1011, without a department, therefore comes last.
    const QString expected =
        scalar(QStringLiteral("select string_agg(YGBH00::text, ',' order by BMBH00 nulls last, "
                              "YGBH00) from vm_hospital.BM_YGBM00"))
            .toString();
    QCOMPARE(column(*w->qryEmployees(), QStringLiteral("YGBH00")).join(u','), expected);
    QVERIFY(w->locateEmployee(1010));
    // The department name comes from the template's department 201, joined onto the employee row.
    QCOMPARE(w->qryEmployees()->text(QStringLiteral("BMMC00")), QStringLiteral("心血管内科"));
    QVERIFY(w->locateEmployee(1011)); // no department: listed all the same
    QVERIFY(w->qryEmployees()->text(QStringLiteral("BMMC00")).isEmpty());
    // The employee grid's layout: six columns, 姓名 first, column 3 109 pixels wide.
    QCOMPARE(w->employeeGrid()->columnCount(), 6);
    QCOMPARE(w->employeeGrid()->column(0).title, QStringLiteral("姓名"));
    QCOMPARE(w->employeeGrid()->column(3).width, 109);
}

void TestPermission::filterBar_data()
{
    // dept 0 means no department filter. The name is matched as a part of ZWXM00.
    QTest::addColumn<qint64>("dept");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("employees");
    // "王" matches 1010's "O'Neil 王" and 1004 from the template.
    QTest::newRow("name part") << qint64(0) << QStringLiteral("王") << QStringList{"1004", "1010"};
    // The quote must be matched as text, and it finds 1010.
    QTest::newRow("name with a quote")
        << qint64(0) << QStringLiteral("O'Neil") << QStringList{"1010"};
    QTest::newRow("department") << qint64(101) << QString() << QStringList{"1002", "1003", "1004"};
    QTest::newRow("department and name")
        << qint64(101) << QStringLiteral("王") << QStringList{"1004"};
    // Quote-and-or text is taken as a literal name part, so nobody matches and no SQL error
    // message appears.
    QTest::newRow("hostile text finds nobody")
        << qint64(0) << QStringLiteral("x' or '1'='1") << QStringList{};
}

void TestPermission::filterBar()
{
    QFETCH(qint64, dept);
    QFETCH(QString, name);
    QFETCH(QStringList, employees);
    auto w = openAudit(1001);
    QVERIFY(w);
    // The third selected value is the department number, per the lookup's field layout checked
    // below. The text is set after the values, as a pick from the lookup would leave it.
    if (dept > 0) {
        w->deptEdit()->setSelectedValues(
            {QStringLiteral("部门"), QStringLiteral("0101"), QString::number(dept)});
        w->deptEdit()->setText(QStringLiteral("医保办"));
    }
    w->nameEdit()->setText(name);
    // A filter that broke its statement would show a message; its details are printed when it
    // does.
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).details));
    QCOMPARE(column(*w->qryEmployees(), QStringLiteral("YGBH00")), employees);
    // the department field emptied: every department again
    w->deptEdit()->clear();
    w->nameEdit()->clear();
    QVERIFY(w->qryEmployees()->recordCount() >= 6);
}

void TestPermission::departmentLookupFindsEveryDepartment()
{
    auto w = openAudit(1001);
    QVERIFY(w);
    TInputEditBDE *dept = w->deptEdit();
    // The lookup reads BM_BMBM00 and shows BMMC00. Index 2 gives BMBH00, the value the filter
    // uses. Input is by pinyin code, at most 30 rows at a time.
    QCOMPARE(dept->QueryOption().TableName, QStringLiteral("BM_BMBM00"));
    QCOMPARE(dept->QueryOption().fieldName(0), QStringLiteral("BMMC00"));
    QCOMPARE(dept->QueryOption().fieldName(2), QStringLiteral("BMBH00"));
    QCOMPARE(dept->InputFieldIndex(), svPYM);
    QCOMPARE(dept->QueryOption().RecordNumber, 30);
    // by pinyin, any kind of department (an administration office too)
    DataSet list(MainAlias);
    list.open(LookupListStatement(dept->lookupQuery(), QStringLiteral("ybb"), list.dialect()));
    QVERIFY(moveToValue(&list, QStringLiteral("BMBH00"), QStringLiteral("101")));
    QCOMPARE(list.text(QStringLiteral("BMMC00")), QStringLiteral("医保办"));
}

// 刷新 lists again without the grid filter, on the same employee.
void TestPermission::refreshDropsTheGridFilter()
{
    // Opened on 1010 so the refresh can be checked to come back to him.
    auto w = openAudit(1010);
    QVERIFY(w);
    auto *filter = w->findChild<TDbGridEhFilter *>(QStringLiteral("filterEmployees"));
    QVERIFY(filter);
    FilterEntry entry;
    entry.fieldName = QStringLiteral("ZWXM00");
    // A grid filter entry on the name narrows the list to 1010 alone.
    entry.low = QStringLiteral("neil");
    filter->addEntry(entry);
    QCOMPARE(w->qryEmployees()->recordCount(), 1);
    QCOMPARE(w->currentEmployee(), qint64(1010));
    // Clicked through the button, so its wiring is tested. The list grows again while the current
    // employee stays 1010.
    w->findChild<QPushButton *>(QStringLiteral("btnRefresh"))->click();
    QVERIFY(w->qryEmployees()->recordCount() > 1);
    QCOMPARE(w->currentEmployee(), qint64(1010));
}

void TestPermission::noEmployeeNoGrids()
{
    auto w = openAudit(1010);
    QVERIFY(w);
    // The filter matches no employee. Both centre grids close, and the buttons then do nothing and
    // show no message.
    w->nameEdit()->setText(QStringLiteral("没有这个人"));
    QCOMPARE(w->qryEmployees()->recordCount(), 0);
    QVERIFY(!w->qryGranted()->isOpen());
    QVERIFY(!w->qryNotGranted()->isOpen());
    w->btnGrantClick();
    w->btnRevokeClick();
    QVERIFY(shownMessages().isEmpty());
}

// --------------------------------------------------------------------------- audit centres

void TestPermission::grantAndRevokeAuditCentres()
{
    auto w = openAudit(1010);
    QVERIFY(w);
    // 1010 has no audit centres after init. All three big centres are offered; the sub-centres are
    // not.
    QCOMPARE(column(*w->qryGranted(), QStringLiteral("YBZXLB")), QStringList{});
    QCOMPARE(sorted(column(*w->qryNotGranted(), QStringLiteral("YBZXLB"))),
             (QStringList{"01", "02", "03"}));
    QCOMPARE(w->findChild<TDBGridEh *>(QStringLiteral("gridGranted"))->column(1).title,
             QStringLiteral("医保名称"));

    QVERIFY(moveToValue(w->qryNotGranted(), QStringLiteral("YBZXLB"), QStringLiteral("02")));
    // The first grant goes through the button's click signal, and the second below calls the
    // handler directly.
    w->findChild<QPushButton *>(QStringLiteral("btnGrant"))->click();
    QCOMPARE(auditList(1010), QStringLiteral("02")); // the code alone
    QCOMPARE(w->currentEmployee(), qint64(1010));    // back on the same employee
    QCOMPARE(column(*w->qryGranted(), QStringLiteral("YBZXLB")), QStringList{"02"});

    QVERIFY(moveToValue(w->qryNotGranted(), QStringLiteral("YBZXLB"), QStringLiteral("01")));
    w->btnGrantClick();
    // A later grant is appended after the existing codes, not sorted: "02" then "01".
    QCOMPARE(auditList(1010), QStringLiteral("02,01")); // appended
    QCOMPARE(sorted(column(*w->qryGranted(), QStringLiteral("YBZXLB"))), (QStringList{"01", "02"}));

    // Revoking 02 leaves "01". The reloaded granted grid then holds only 01, so the second revoke,
    // with no cursor move, takes that.
    QVERIFY(moveToValue(w->qryGranted(), QStringLiteral("YBZXLB"), QStringLiteral("02")));
    w->findChild<QPushButton *>(QStringLiteral("btnRevoke"))->click();
    QCOMPARE(auditList(1010), QStringLiteral("01"));
    w->btnRevokeClick();
    // Removing the last code stores null, not an empty string.
    QCOMPARE(auditList(1010), QStringLiteral("<null>")); // the last one: an empty list
    QCOMPARE(w->qryGranted()->recordCount(), 0);
    QCOMPARE(w->qryNotGranted()->recordCount(), 3);
    QVERIFY(shownMessages().isEmpty());
}

// A revoke changes that code alone: codes of centres this hospital does not know (yet) stay,
// a code listed twice goes entirely.
void TestPermission::revokeRemovesOnlyThatCode()
{
    // XX is no known centre and does not show in the granted grid. 01 appears twice.
    exec(QStringLiteral("update BM_YGBM00 set YBSHQX='XX,01,02,01' where YGBH00=1010"));
    auto w = openAudit(1010);
    QVERIFY(w);
    QCOMPARE(sorted(column(*w->qryGranted(), QStringLiteral("YBZXLB"))), (QStringList{"01", "02"}));
    QVERIFY(moveToValue(w->qryGranted(), QStringLiteral("YBZXLB"), QStringLiteral("01")));
    w->btnRevokeClick();
    // Both copies of 01 go, while XX and 02 stay in their order.
    QCOMPARE(auditList(1010), QStringLiteral("XX,02"));
}

// Another workstation granted 03 after this window read its grids: revoking 01 here leaves
// 03 granted (the list is read again under the lock, not rebuilt from the grid).
void TestPermission::grantMadeElsewhereSinceTheGridWasReadIsKept()
{
    // 1004 starts with "01,02" from init.
    auto w = openAudit(1004);
    QVERIFY(w);
    QCOMPARE(sorted(column(*w->qryGranted(), QStringLiteral("YBZXLB"))), (QStringList{"01", "02"}));
    // Written behind the window's back, after its grids were read.
    exec(QStringLiteral("update BM_YGBM00 set YBSHQX='01,02,03' where YGBH00=1004"));
    QVERIFY(moveToValue(w->qryGranted(), QStringLiteral("YBZXLB"), QStringLiteral("01")));
    w->btnRevokeClick();
    // The revoke works on the list as it is now, so the 03 written meanwhile survives and the grid
    // is reloaded to match.
    QCOMPARE(auditList(1004), QStringLiteral("02,03"));
    QCOMPARE(sorted(column(*w->qryGranted(), QStringLiteral("YBZXLB"))), (QStringList{"02", "03"}));
}

void TestPermission::centreGrantedElsewhereIsNotListedTwice()
{
    auto w = openAudit(1010);
    QVERIFY(w);
    // 02 is granted elsewhere while the window still offers it.
    exec(QStringLiteral("update BM_YGBM00 set YBSHQX='02' where YGBH00=1010"));
    QVERIFY(moveToValue(w->qryNotGranted(), QStringLiteral("YBZXLB"), QStringLiteral("02")));
    w->btnGrantClick();
    // Granting 02 again leaves it once, not "02,02".
    QCOMPARE(auditList(1010), QStringLiteral("02"));
}

void TestPermission::dirtyListComesBackClean()
{
    // Empty items, a trailing space and a repeated code.
    exec(QStringLiteral("update BM_YGBM00 set YBSHQX=',01,,02 ,01,' where YGBH00=1010"));
    auto w = openAudit(1010);
    QVERIFY(w);
    QVERIFY(moveToValue(w->qryNotGranted(), QStringLiteral("YBZXLB"), QStringLiteral("03")));
    w->btnGrantClick();
    // After the grant, empties are dropped and "02 " is trimmed. The repeat is folded, and
    // first-appearance order is kept with 03 appended.
    QCOMPARE(auditList(1010), QStringLiteral("01,02,03"));
}

// The database refuses the change: "赋权失败！" under "提示", nothing written, the grids read
// again, and nothing left open on the connection.
void TestPermission::auditFailureWritesNothing()
{
    // The trigger refuses any update of employee 1004's row. It is dropped right after the click,
    // because init and later tests update BM_YGBM00 and would otherwise hit it.
    exec(QStringLiteral(
        "create function rz_test.refuse_rights() returns trigger language plpgsql as $$ begin "
        "raise exception 'rights of % refused', NEW.YGBH00; end $$; "
        "create trigger refuse_rights before update on vm_hospital.BM_YGBM00 for each row when "
        "(NEW.YGBH00 = 1004) execute function rz_test.refuse_rights()"));
    auto w = openAudit(1004);
    QVERIFY(w);
    QVERIFY(moveToValue(w->qryNotGranted(), QStringLiteral("YBZXLB"), QStringLiteral("03")));
    w->btnGrantClick();
    exec(QStringLiteral("drop trigger refuse_rights on BM_YGBM00"));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("提示"));
    QCOMPARE(shownMessages().first().text, QStringLiteral("赋权失败！"));
    // the message alone: the database's text is not shown
    QVERIFY(!shownMessages().first().details.contains(QStringLiteral("refused")));
    QCOMPARE(auditList(1004), QStringLiteral("01,02"));
    QVERIFY(w->qryGranted()->isOpen());
    // The grids were read again after the failure: 03 is still the one centre offered.
    QCOMPARE(w->qryNotGranted()->recordCount(), 1);
    // 'idle in%' matches both idle-in-transaction states. A count of 0 means the failed
    // transaction was not left open.
    QCOMPARE(scalar(QStringLiteral("select count(*) from pg_stat_activity where "
                                   "datname=current_database() and state like 'idle in%'"))
                 .toInt(),
             0);
    // the next change goes through
    shownMessages().clear();
    // The cursor is on 03, the only offered row after the reload, and the grant now succeeds.
    w->btnGrantClick();
    QCOMPARE(auditList(1004), QStringLiteral("01,02,03"));
}

void TestPermission::doubleClicksGrantAndRevoke()
{
    auto w = openAudit(1010);
    QVERIFY(w);
    // Shown and exposed so that mouse events reach the grid's viewport at real cell positions.
    w->resize(1200, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *notGranted = w->findChild<TDBGridEh *>(QStringLiteral("gridNotGranted"));
    // The dataset's row order is taken as the grid's row order; column 1 holds the centre.
    const int row03 = column(*w->qryNotGranted(), QStringLiteral("YBZXLB")).indexOf("03");
    QVERIFY(row03 >= 0);
    const QModelIndex cell = notGranted->model()->index(row03, 1);
    // The click moves the cursor to 03, and the double click grants it.
    QTest::mouseClick(notGranted->viewport(), Qt::LeftButton, {},
                      notGranted->visualRect(cell).center());
    QTest::mouseDClick(notGranted->viewport(), Qt::LeftButton, {},
                       notGranted->visualRect(cell).center());
    QCOMPARE(auditList(1010), QStringLiteral("03"));
    auto *granted = w->findChild<TDBGridEh *>(QStringLiteral("gridGranted"));
    // The granted grid was reloaded by the grant; pending events must lay it out before its cells
    // have positions.
    QCoreApplication::processEvents(); // the reloaded grid laid out
    // After the grant, 03 is the only granted row, so row 0 is the one the double click revokes.
    const QModelIndex first = granted->model()->index(0, 1);
    QVERIFY(granted->visualRect(first).isValid());
    QTest::mouseClick(granted->viewport(), Qt::LeftButton, {}, granted->visualRect(first).center());
    QTest::mouseDClick(granted->viewport(), Qt::LeftButton, {},
                       granted->visualRect(first).center());
    QCOMPARE(auditList(1010), QStringLiteral("<null>"));
}

// The server ended the session between two clicks: the grant fails plainly and writes
// nothing; the next one runs on a new session.
void TestPermission::lostConnectionFailsOnceThenWorks()
{
    auto w = openAudit(1010);
    QVERIFY(w);
    QVERIFY(moveToValue(w->qryNotGranted(), QStringLiteral("YBZXLB"), QStringLiteral("02")));
    QString error;
    // Ends the server session behind MainAlias while the window's datasets keep their rows.
    QVERIFY2(m_database.terminateSessionOf(MainAlias, &error), qPrintable(error));
    // The grid still has rows held locally, so the failure comes from the lost session, not from
    // an empty grid.
    QVERIFY(!w->qryNotGranted()->isEmpty());
    w->btnGrantClick();
    // value(0) rather than first() keeps the check from crashing if no message was recorded.
    QCOMPARE(shownMessages().value(0).text, QStringLiteral("赋权失败！"));
    QCOMPARE(auditList(1010), QStringLiteral("<null>"));
    shownMessages().clear();
    // The cursor is set again after the failure's reload, and the retry goes through on a new
    // session.
    QVERIFY(moveToValue(w->qryNotGranted(), QStringLiteral("YBZXLB"), QStringLiteral("02")));
    w->btnGrantClick();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    QCOMPARE(auditList(1010), QStringLiteral("02"));
}

// --------------------------------------------------------------------------- report rights

void TestPermission::reportRightsStartWithTheMarker()
{
    auto w = openReport(1010);
    QVERIFY(w);
    // The window opens on report 0, with its radio button checked.
    QCOMPARE(w->report(), 0);
    QVERIFY(w->findChild<QRadioButton *>(QStringLiteral("rbReport0"))->isChecked());
    // With no row for the report, both lists show NoRightsMarker rather than an empty string.
    QCOMPARE(w->centreList(), NoRightsMarker);
    QCOMPARE(w->departmentList(), NoRightsMarker);
    QCOMPARE(w->qryGrantedCentres()->recordCount(), 0);
    QCOMPARE(w->qryNotGrantedCentres()->recordCount(), 3);
    QCOMPARE(w->qryGrantedDepts()->recordCount(), 0);
    QVERIFY(w->qryNotGrantedDepts()->recordCount() > 30);
    // removeDuplicates returns how many it removed. Count minus one means every row holds the same
    // CHECK0 value, so nothing starts checked.
    QCOMPARE(column(*w->qryNotGrantedDepts(), QStringLiteral("CHECK0")).removeDuplicates(),
             w->qryNotGrantedDepts()->recordCount() - 1);
    const QStringList captions = Tfrm_YB_BBYBDZXQXWH::ReportCaptions();
    // Six reports, each radio button's text taken from ReportCaptions in order.
    QCOMPARE(captions.size(), 6);
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(w->findChild<QRadioButton *>(QStringLiteral("rbReport%1").arg(i))->text(),
                 captions[i]);
}

void TestPermission::firstReportGrantInsertsLaterOnesUpdate()
{
    auto w = openReport(1010);
    QVERIFY(w);
    // Clicking the radio switches the window to report 2 and reloads its grids.
    w->findChild<QRadioButton *>(QStringLiteral("rbReport2"))->click();
    QCOMPARE(w->report(), 2);
    QVERIFY(moveToValue(w->qryNotGrantedCentres(), QStringLiteral("YBZXLB"), "01"));
    w->findChild<QPushButton *>(QStringLiteral("btnGrantCentre"))->click();
    // The first grant inserts a row with centres only and a null KSQX00.
    QCOMPARE(reportRows(1010), QStringList{"01|<null>"});
    QCOMPARE(w->centreList(), QStringLiteral("01"));
    // Once a row exists, the department list is empty rather than the marker.
    QCOMPARE(w->departmentList(), QString());
    QCOMPARE(w->currentEmployee(), qint64(1010));
    QVERIFY(moveToValue(w->qryNotGrantedCentres(), QStringLiteral("YBZXLB"), "02"));
    w->btnGrantCentreClick();
    // The second grant updates that same row; there is still one row.
    QCOMPARE(reportRows(1010), QStringList{"01,02|<null>"});
    QVERIFY(moveToValue(w->qryGrantedCentres(), QStringLiteral("YBZXLB"), "01"));
    w->findChild<QPushButton *>(QStringLiteral("btnRevokeCentre"))->click();
    QCOMPARE(reportRows(1010), QStringList{"02|<null>"});
    // Report 0 of the same employee has no row.
    QVERIFY(reportRows(1010, 0).isEmpty()); // the other reports untouched
    QVERIFY(shownMessages().isEmpty());
}

// A first department grant on a row that holds centres only updates KSQX00 and leaves the
// centres; and the other way round.
void TestPermission::departmentGrantOnACentresRowAndBack()
{
    // Report 2 holds centres only, and report 3 departments only.
    exec(QStringLiteral("insert into YB_DZXQX0 (TJBBID,YGBH00,DZXQX0,KSQX00) values "
                        "(2,1010,'01',null),(3,1010,null,'201')"));
    auto w = openReport(1010);
    QVERIFY(w);
    w->findChild<QRadioButton *>(QStringLiteral("rbReport2"))->click();
    QVERIFY(moveToValue(w->qryNotGrantedDepts(), QStringLiteral("BMBH00"), "202"));
    w->findChild<QPushButton *>(QStringLiteral("btnGrantDept"))->click();
    // The first department on the report 2 row fills KSQX00 and leaves DZXQX0 as it was.
    QCOMPARE(reportRows(1010, 2), QStringList{"01|202"});
    w->findChild<QRadioButton *>(QStringLiteral("rbReport3"))->click();
    QVERIFY(moveToValue(w->qryNotGrantedCentres(), QStringLiteral("YBZXLB"), "03"));
    w->btnGrantCentreClick();
    // On report 3, a centre grant fills DZXQX0 beside the existing 201.
    QCOMPARE(reportRows(1010, 3), QStringList{"03|201"});
}

void TestPermission::nothingCheckedGrantsTheCurrentDepartment()
{
    auto w = openReport(1010);
    QVERIFY(w);
    // Nothing is checked, so the department under the cursor is the one granted on report 0.
    QVERIFY(moveToValue(w->qryNotGrantedDepts(), QStringLiteral("BMBH00"), "306"));
    w->btnGrantDeptClick();
    QCOMPARE(reportRows(1010, 0), QStringList{"<null>|306"});
    // departmentsBeingGranted reports the codes this grant sent, here the single current one.
    QCOMPARE(w->departmentsBeingGranted(), QStringLiteral("306"));
    QCOMPARE(column(*w->qryGrantedDepts(), QStringLiteral("BMMC00")), QStringList{"普外科病区"});
}

void TestPermission::checkedDepartmentsInTheGridsOrder()
{
    // Report 2 already holds department 201.
    exec(QStringLiteral(
        "insert into YB_DZXQX0 (TJBBID,YGBH00,DZXQX0,KSQX00) values (2,1010,'01','201')"));
    auto w = openReport(1010);
    QVERIFY(w);
    w->findChild<QRadioButton *>(QStringLiteral("rbReport2"))->click();
    DataSet *depts = w->qryNotGrantedDepts();
    const QStringList order = column(*depts, QStringLiteral("BMBH00"));
    QVERIFY(order.size() > 5);
    // A granted department is not offered again.
    QVERIFY(!order.contains(QStringLiteral("201")));
    // checked by clicks on the check boxes of rows 4 and 1, the cursor on row 2
    auto *grid = w->findChild<TDBGridEh *>(QStringLiteral("gridNotGrantedDepts"));
    QCOMPARE(grid->column(0).title, QStringLiteral("选择"));
    w->resize(1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Clicking column 0 toggles a row's check box. scrollTo brings the cell on screen before its
    // rectangle is taken. Rows are clicked 4 first, then 1.
    for (int row : {4, 1}) {
        const QModelIndex cell = grid->model()->index(row, 0);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    }
    // The cursor is moved to an unchecked row; with rows checked, the cursor's row must not be
    // granted.
    QVERIFY(depts->moveTo(2));
    QCOMPARE(column(*depts, QStringLiteral("CHECK0")).count(QStringLiteral("Y")), 2);
    w->btnGrantDeptClick();
    // New codes follow the existing 201 in the grid's order, row 1 before row 4, whatever the
    // click order.
    const QString expected = QStringLiteral("201,") + order[1] + u',' + order[4];
    QCOMPARE(reportRows(1010), QStringList{QStringLiteral("01|") + expected});
    QCOMPARE(w->departmentsBeingGranted(), order[1] + u',' + order[4]);
    // the check boxes are gone with the reload
    QVERIFY(!column(*depts, QStringLiteral("CHECK0")).contains(QStringLiteral("Y")));
}

void TestPermission::checkAllAndNone()
{
    auto w = openReport(1010);
    QVERIFY(w);
    DataSet *depts = w->qryNotGrantedDepts();
    // Check all and none must keep the cursor row.
    QVERIFY(depts->moveTo(3));
    w->findChild<QPushButton *>(QStringLiteral("btnCheckAll"))->click();
    QVERIFY(!column(*depts, QStringLiteral("CHECK0")).contains(QStringLiteral("N")));
    QCOMPARE(depts->currentPosition(), 3);
    w->findChild<QPushButton *>(QStringLiteral("btnUncheckAll"))->click();
    QVERIFY(!column(*depts, QStringLiteral("CHECK0")).contains(QStringLiteral("Y")));
    QCOMPARE(depts->currentPosition(), 3);
    // every one checked and granted at once
    w->btnCheckAllClick();
    const int offered = depts->recordCount();
    w->btnGrantDeptClick();
    // Every offered department is written; RightsListCodes splits KSQX00 into its codes for
    // counting.
    QCOMPARE(RightsListCodes(reportRows(1010, 0).value(0).section(u'|', 1)).size(), offered);
    // After the reload, none is left offered.
    QCOMPARE(depts->recordCount(), 0);
}

void TestPermission::revokingTheLastDepartmentKeepsTheRow()
{
    // The row holds 201 twice.
    exec(QStringLiteral(
        "insert into YB_DZXQX0 (TJBBID,YGBH00,DZXQX0,KSQX00) values (0,1010,'01','201,201')"));
    auto w = openReport(1010);
    QVERIFY(w);
    // The repeat shows as one granted row.
    QCOMPARE(column(*w->qryGrantedDepts(), QStringLiteral("BMBH00")), QStringList{"201"});
    // The cursor is on that only row, and the revoke removes both copies.
    w->findChild<QPushButton *>(QStringLiteral("btnRevokeDept"))->click();
    // The row stays, with its centres and a null KSQX00, and the department list reads empty
    // rather than the marker.
    QCOMPARE(reportRows(1010, 0), QStringList{"01|<null>"});
    QCOMPARE(w->qryGrantedDepts()->recordCount(), 0);
    QCOMPARE(w->departmentList(), QString());
}

void TestPermission::switchingReportsReloadsTheSameEmployee()
{
    // 1010 has rows for reports 1 and 4.
    exec(QStringLiteral("insert into YB_DZXQX0 (TJBBID,YGBH00,DZXQX0,KSQX00) values "
                        "(1,1010,'01','201'),(4,1010,'02,03','401,402')"));
    auto w = openReport(1010);
    QVERIFY(w);
    // Each switch reloads both grids for the same employee from that report's row.
    w->findChild<QRadioButton *>(QStringLiteral("rbReport4"))->click();
    QCOMPARE(w->currentEmployee(), qint64(1010));
    QCOMPARE(w->centreList(), QStringLiteral("02,03"));
    QCOMPARE(sorted(column(*w->qryGrantedCentres(), QStringLiteral("YBZXLB"))),
             (QStringList{"02", "03"}));
    QCOMPARE(sorted(column(*w->qryGrantedDepts(), QStringLiteral("BMBH00"))),
             (QStringList{"401", "402"}));
    w->findChild<QRadioButton *>(QStringLiteral("rbReport1"))->click();
    QCOMPARE(column(*w->qryGrantedCentres(), QStringLiteral("YBZXLB")), QStringList{"01"});
    QCOMPARE(column(*w->qryGrantedDepts(), QStringLiteral("BMBH00")), QStringList{"201"});
    w->findChild<QRadioButton *>(QStringLiteral("rbReport5"))->click();
    // Report 5 has no row, so the marker shows and nothing is granted.
    QCOMPARE(w->centreList(), NoRightsMarker);
    QCOMPARE(w->qryGrantedDepts()->recordCount(), 0);
}

void TestPermission::departmentsInUseOnlyAreOffered()
{
    // 213 is the fixture's closed department, granted before it closed.
    exec(QStringLiteral(
        "insert into YB_DZXQX0 (TJBBID,YGBH00,DZXQX0,KSQX00) values (0,1010,null,'213')"));
    auto w = openReport(1010);
    QVERIFY(w);
    const QStringList offered = column(*w->qryNotGrantedDepts(), QStringLiteral("BMBH00"));
    QVERIFY(!offered.contains(QStringLiteral("213"))); // closed
    QVERIFY(!offered.contains(QStringLiteral("701"))); // an accounting unit
    QVERIFY(offered.contains(QStringLiteral("101")));
    // a department granted before it closed still shows, and can be revoked
    QCOMPARE(column(*w->qryGrantedDepts(), QStringLiteral("BMBH00")), QStringList{"213"});
}

void TestPermission::reportFailureWritesNothing()
{
    // The trigger refuses every insert into YB_DZXQX0. It is dropped right after the click,
    // because later tests insert rows.
    exec(QStringLiteral(
        "create function rz_test.refuse_report() returns trigger language plpgsql as $$ begin "
        "raise exception 'refused'; end $$; "
        "create trigger refuse_report before insert on vm_hospital.YB_DZXQX0 for each row "
        "execute function rz_test.refuse_report()"));
    auto w = openReport(1010);
    QVERIFY(w);
    // Report 0, with nothing checked, grants the current department, and the insert fails.
    w->btnGrantDeptClick();
    exec(QStringLiteral("drop trigger refuse_report on YB_DZXQX0"));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("提示"));
    QCOMPARE(shownMessages().first().text, QStringLiteral("赋权失败！"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from vm_hospital.YB_DZXQX0")).toInt(), 0);
    // The window still shows the marker, not a list from the failed grant.
    QCOMPARE(w->departmentList(), NoRightsMarker);
    QVERIFY(w->qryNotGrantedDepts()->isOpen());
}

// Only big centres and departments in use may be granted: a grant naming anything else (a
// sub-centre, an unknown code, a closed department, an accounting unit) writes nothing, not
// even its grantable codes.
void TestPermission::ungrantableCodesAreRefused_data()
{
    // audit goes to GrantAuditCentres; centres and depts go to GrantReportRights on report 2.
    QTest::addColumn<QString>("kind"); // audit, centres or depts
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("audit: a centre, not a big centre") << "audit" << QStringList{"0101"};
    // A grantable 02 before the unknown 99 is not written either: the whole list is refused.
    QTest::newRow("audit: unknown, after a good one") << "audit" << QStringList{"02", "99"};
    QTest::newRow("audit: a quote") << "audit" << QStringList{"0'1"};
    QTest::newRow("report: a centre, not a big centre") << "centres" << QStringList{"0201"};
    QTest::newRow("report: closed department") << "depts" << QStringList{"201", "213"};
    QTest::newRow("report: accounting unit") << "depts" << QStringList{"701"};
    QTest::newRow("report: unknown department") << "depts" << QStringList{"9999"};
    // A number with a sign is refused even though it reads as 201.
    QTest::newRow("report: department number with a sign") << "depts" << QStringList{"+201"};
}

void TestPermission::ungrantableCodesAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, codes);
    // Calls the rights functions directly on the main connection, without the window.
    const QSqlDatabase db = ConnectionOf(MainAlias);
    if (kind == u"audit") {
        QVERIFY_THROWS_EXCEPTION(AppError, GrantAuditCentres(db, 1010, codes));
    } else {
        const ReportRightColumn column =
            kind == u"centres" ? ReportRightColumn::Centres : ReportRightColumn::Departments;
        QVERIFY_THROWS_EXCEPTION(AppError, GrantReportRights(db, column, 2, 1010, codes));
    }
    QCOMPARE(auditList(1010), QStringLiteral("<null>"));
    QCOMPARE(reportRows(1010), QStringList{});
    // the connection is usable afterwards: a grantable code is granted
    QCOMPARE(GrantAuditCentres(db, 1010, {QStringLiteral("03")}), QStringLiteral("03"));
}

// The window offers what was grantable when it read its grids; what has closed since is
// refused when granted ("赋权失败！"), and the grids show what is grantable now.
void TestPermission::rightGoneSinceTheGridWasReadIsRefused_data()
{
    QTest::addColumn<bool>("department");
    QTest::newRow("big centre merged away") << false;
    QTest::newRow("department closed") << true;
}

void TestPermission::rightGoneSinceTheGridWasReadIsRefused()
{
    QFETCH(bool, department);
    auto w = openReport(1010);
    QVERIFY(w);
    // department picks the departments grid and code 202; otherwise the centres grid and big
    // centre 03.
    DataSet *grid = department ? w->qryNotGrantedDepts() : w->qryNotGrantedCentres();
    const QString field = department ? QStringLiteral("BMBH00") : QStringLiteral("YBZXLB");
    const QString code = department ? QStringLiteral("202") : QStringLiteral("03");
    // The cursor is set while the code is still grantable.
    QVERIFY(moveToValue(grid, field, code));
    // Done after the grid was read. Department 202 is closed, or every 03 row is rewritten to 02
    // so big centre 03 no longer exists.
    exec(department ? QStringLiteral("update BM_BMBM00 set FLAG00='0' where BMBH00=202")
                    : QStringLiteral("update IC_YBBRLB set YBZXLB='02' where YBZXLB='03'"));
    if (department)
        w->btnGrantDeptClick();
    else
        w->btnGrantCentreClick();
    // Restored after the click so later tests find the fixture as it was. Only the rows whose
    // YBLB00 starts with 03 go back to 03.
    exec(department ? QStringLiteral("update BM_BMBM00 set FLAG00='1' where BMBH00=202")
                    : QStringLiteral("update IC_YBBRLB set YBZXLB='03' where YBLB00 like '03%'"));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("提示"));
    QCOMPARE(shownMessages().first().text, QStringLiteral("赋权失败！"));
    // Nothing was written for report 0.
    QCOMPARE(reportRows(1010, 0), QStringList{});
    // The failure reloaded the grid while the code was gone, so it is no longer offered.
    QVERIFY(!column(*grid, field).contains(code)); // reloaded while it was gone
}

// --------------------------------------------------------------------------- two workstations

void TestPermission::concurrentChanges_data()
{
    QTest::addColumn<QString>("start"); // statements that set the employee's rights up
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("audit");      // the audit centres at the end
    QTest::addColumn<QStringList>("report"); // report 2's rows at the end
    QTest::newRow("audit: two grants") << QString() << "audit+01"
                                       << "audit+02"
                                       << "01,02" << QStringList{};
    QTest::newRow("audit: a revoke against a grant")
        << "update BM_YGBM00 set YBSHQX='01,02' where YGBH00=1010"
        << "audit-01"
        << "audit+03"
        << "02,03" << QStringList{};
    QTest::newRow("audit: a grant against a revoke")
        << "update BM_YGBM00 set YBSHQX='01,02' where YGBH00=1010"
        << "audit+03"
        << "audit-01"
        << "02,03" << QStringList{};
    QTest::newRow("audit: the same grant twice") << QString() << "audit+02"
                                                 << "audit+02"
                                                 << "02" << QStringList{};
    QTest::newRow("report: two first grants make one row") << QString() << "centres+01"
                                                           << "depts+201"
                                                           << "<null>" << QStringList{"01|201"};
    QTest::newRow("report: a department revoke against a grant")
        << "insert into YB_DZXQX0 values (2,1010,'01','201,202')"
        << "depts+203"
        << "depts-201"
        << "<null>" << QStringList{"01|202,203"};
}

// Two workstations change one employee's rights at the same moment: the second waits for the
// first one's lock, then reads what the first committed and changes only its own code.
void TestPermission::concurrentChanges()
{
    QFETCH(QString, start);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, audit);
    QFETCH(QStringList, report);
    // Setup runs on the test database's connection before either workstation starts.
    if (!start.isEmpty())
        exec(start);

    // The second workstation's thread, started from inside the first's change.
    std::thread other;
    QString otherError;
    QString otherResult;
    bool waited = false;
    // After the first has read the rights under its lock, before it writes: the second
    // workstation starts its change on a connection of its own.
    const int firstWrite = first.startsWith(u"audit") ? 1 : 2;
    // The second workstation opens its own connection with the same superuser settings.
    const ConnectionSettings settings = m_database.superuser();
    // Captures by reference; it fires once, at firstWrite, while the first change's transaction is
    // still open.
    const RightsHook hook = [&](int index) {
        if (index != firstWrite)
            return;
        // The thread opens a connection of its own and runs the second change. It records any
        // AppError's text, then closes and removes the connection whether or not the change threw.
        other = std::thread([&] {
            const QString alias = QStringLiteral("rz_other_workstation");
            try {
                OpenConnection(alias, settings, TransactionMode::KeepOpen);
                otherResult = runChange(second, ConnectionOf(alias), 1010);
            } catch (const AppError &e) {
                otherError = e.text();
            }
            CloseConnection(alias);
            RemoveConnection(alias);
        });
        // Holds the first change at its hook until the second is seen waiting on a lock, for up to
        // 30 seconds. The lock the first holds is what makes the second wait.
        waited = QTest::qWaitFor([&] { return lockWaiters() > 0; }, 30000);
    };
    // The first change finishes and commits after the hook returns, which lets the second go on.
    const QString firstResult = runChange(first, ConnectionOf(MainAlias), 1010, hook);
    // Not joinable means the hook never reached firstWrite and no second workstation ran.
    QVERIFY(other.joinable());
    other.join();
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    // Without a lock wait, the two changes would not have overlapped and the final lists would
    // prove nothing.
    QVERIFY2(waited, "the second workstation did not wait for the first one's lock");
    QCOMPARE(auditList(1010), audit);
    QCOMPARE(reportRows(1010), report);
    QVERIFY(!firstResult.isNull() || first.startsWith(u"audit"));
    // what each was told is what it committed: the second one's result is the final list
    if (second.startsWith(u"audit"))
        QCOMPARE(otherResult, audit);
}

void TestPermission::vanishedEmployeeIsRefused()
{
    // 999999 is no employee; both grants must be refused.
    QVERIFY_THROWS_EXCEPTION(AppError, GrantAuditCentres(ConnectionOf(MainAlias), 999999, {"01"}));
    QVERIFY_THROWS_EXCEPTION(AppError,
                             GrantReportRights(ConnectionOf(MainAlias),
                                               ReportRightColumn::Departments, 2, 999999, {"201"}));
    // One code holding a comma would smuggle in two codes, and it is refused.
    QVERIFY_THROWS_EXCEPTION(AppError, GrantAuditCentres(ConnectionOf(MainAlias), 1010, {"01,02"}));
    // None of the three refusals wrote a report row or an audit list.
    QCOMPARE(scalar(QStringLiteral("select count(*) from vm_hospital.YB_DZXQX0")).toInt(), 0);
    QCOMPARE(auditList(1010), QStringLiteral("<null>"));
}

QTEST_MAIN(TestPermission)
#include "tst_permission.moc"
