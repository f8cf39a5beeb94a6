// What the rights windows grant takes effect where the rights are read: ADMIN grants in the
// window, SHY01 signs in (the real sign-in against a copy of the hospital database) and sees
// the new big centre's stays in the inpatient audit window, and in the average-cost report
// only the departments and centres granted for it.
#include "analysis/PermissionGrids.h"
#include "analysis/Tfrm_YB_BBYBDZXQXWH.h"
#include "analysis/Tfrm_YB_DZXSHQXWH.h"
#include "audit/InpatientFixture.h"
#include "audit/TFrmYB_ZYFYSH.h"
#include "common/RecordedMessages.h"
#include "db/DataSet.h"
#include "db/Parameters.h"
#include "db/Procedures.h"
#include "db/SignInTestBench.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// The report rights of an operator as the report windows read them when their permission
// switch is on: the row of the report, "无" for a missing row or an empty list.
struct ReportRights
{
    QString centres;
    QString departments;
};

// Opens the YB_DZXQX0 row for the report and operator, with the report number formatted into the
// SQL and the operator id bound, and copies its DZXQX0 and KSQX00 columns into the rights.
ReportRights readReportRights(int report, qint64 operatorId)
{
    DataSet q(MainAlias);
    q.open(Statement(QStringLiteral("select * from YB_DZXQX0 where tjbbid=%1 and ygbh00=:ygbh00")
                         .arg(report))
               .bind(QStringLiteral("ygbh00"), operatorId));
    ReportRights r{QStringLiteral("无"), QStringLiteral("无")};
    if (!q.isEmpty()) {
        r.centres = q.text(QStringLiteral("DZXQX0"));
        r.departments = q.text(QStringLiteral("KSQX00"));
        // An empty column becomes "无" on its own, so a row holding "01,02" and an empty KSQX00
        // gives centres "01,02" and departments "无".
        if (r.centres.isEmpty())
            r.centres = QStringLiteral("无");
        if (r.departments.isEmpty())
            r.departments = QStringLiteral("无");
    }
    return r;
}

} // namespace

// Qt Test runs init before and cleanup after each private slot, so each test starts from a freshly
// set-up bench loaded with the fixture.
class TestPermissionEffect : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void auditCentreGrantReachesTheStayList();
    void reportRightsGrantReachTheReport();

private:
    void signIn(const QString &login, const QString &password, qint64 expected);
    // The stays of March 2024 that the signed-in operator's inpatient audit window lists.
    QStringList auditedStays();
    // The report's big centres as its main-centre list offers them, and the discharge
    // departments of the inpatient average-cost report (report 2) for March 2024, for the
    // signed-in operator's rights.
    QStringList reportCentres(const ReportRights &rights);
    QStringList reportDepartments(const ReportRights &rights);

    // Set up in init and torn down in cleanup; the sign-ins, the fixture script and the scalarText
    // checks of stored rights all go through it.
    SignInTestBench m_bench;
};

void TestPermissionEffect::init()
{
    QString error;
    QVERIFY2(m_bench.setUp(&error), qPrintable(error));
    QStringList fixture = InpatientFixture();
    // Placed first so that the unqualified table names in the fixture statements resolve to the
    // vm_hospital schema.
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    // a stay of centre 01 discharged from a third department, and the report rights switch
    fixture << QStringLiteral(
                   "insert into ZY_BRXXB0 (ZYID00,ZYH000,BRID00,XM0000,BRFB00,YBLB00,YBBRLB,YBKH00,"
                   "RYRQ00,CYRQ00,RZKS00,RYBQ00,DQKS00,DQBQ00,ZZYS00,SHJG00) values "
                   "(5,'Z005',5,'赵六',3,'0101','11','K5','20240320','20240325',203,303,203,303,"
                   "1001,null)")
            << QStringLiteral("insert into XT_XTCS00 (NAME00,VALUE0,SYXT00,BZ0000) values "
                              "('YB_BBTJSFQYQXKZ','Y','Q','医保统计报表是否启用数据权限控制')");
    // The whole fixture is joined into one script separated by ";\n" and run as a single entry.
    QVERIFY2(m_bench.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    // Emptied before the recorder is installed, so the checks that no message was shown only see
    // messages raised during the current test.
    shownMessages().clear();
    SetMessagePresenter(recordMessage);
}

void TestPermissionEffect::cleanup()
{
    // The presenter is detached before the bench is torn down, so nothing recorded outlives the
    // test.
    SetMessagePresenter(nullptr);
    m_bench.tearDown();
}

void TestPermissionEffect::signIn(const QString &login, const QString &password, qint64 expected)
{
    // SysLogin must return the expected operator id; the session id, operator context and
    // parameters are then set in that order, so each window or query opened afterwards reads the
    // rights of this operator.
    DataSet bootstrapQuery(BootstrapAlias);
    QCOMPARE(SysLogin(bootstrapQuery, frmDB().qryCmd(), password, login, ApplicationTitle,
                      ThisSystemCode),
             int(expected));
    Session().OperatorId = expected;
    LoadOperatorContext({QStringLiteral("医保办")}, {101}, QStringLiteral("医保办"));
    CreateParameters(ThisSystemCode);
}

QStringList TestPermissionEffect::auditedStays()
{
    // The window is shown, given the March 2024 range and the "3-全部" state, and queried; the
    // ZYH000 column of its result is sorted so the comparison does not depend on row order.
    TFrmYB_ZYFYSH w;
    w.FormShow();
    w.findChild<QDateEdit *>(QStringLiteral("Dtpstart"))->setDate(QDate(2024, 3, 1));
    w.findChild<QDateEdit *>(QStringLiteral("Dtpend"))->setDate(QDate(2024, 3, 31));
    auto *state = w.findChild<TExpandComboBox *>(QStringLiteral("ComboBox1"));
    state->setCurrentIndex(state->findText(QStringLiteral("3-全部")));
    w.btnQueryClick();
    return sorted(column(*w.Qry_fyd000(), QStringLiteral("ZYH000")));
}

QStringList TestPermissionEffect::reportCentres(const ReportRights &rights)
{
    const SqlDialect &d = MainDialect();
    DataSet q(MainAlias);
    // Keeps only the big-centre rows (YBLB00=YBZXLB) whose code, wrapped in commas, occurs in the
    // comma-wrapped rights: "01,02" becomes ",01,02," and matches ",01," and ",02," but not
    // ",03,"; the commas stop "01" from matching inside a longer code, and "无" matches nothing.
    q.open(Statement(QStringLiteral(" select * from  IC_YBBRLB where YBLB00=YBZXLB\n"
                                    " and instr(','||") +
                     d.typed(QStringLiteral(":DZXQX0"), SqlType::Text) +
                     QStringLiteral("||',',','||ybzxlb||',')>0\n  order by PXH000"))
               .bind(QStringLiteral("DZXQX0"), rights.centres));
    return sorted(column(q, QStringLiteral("YBLB00")));
}

QStringList TestPermissionEffect::reportDepartments(const ReportRights &rights)
{
    const ProcedureArguments inputs = {
        {QStringLiteral("AS_KSRQ00"), QStringLiteral("20240301")},
        {QStringLiteral("AS_JSRQ00"), QStringLiteral("20240331")},
        {QStringLiteral("AS_YBDZX0"), QStringLiteral("-2")},
        {QStringLiteral("AS_YBFZX0"), QStringLiteral("-2")},
        {QStringLiteral("as_TJLB00"), QStringLiteral("3")}, // per discharge department
        {QStringLiteral("as_DZXQX0"), rights.centres},
        {QStringLiteral("as_KSQX00"), rights.departments},
    };
    // The outputs are declared as typed null values.
    const ProcedureArguments outputs = {
        {QStringLiteral("AD_ID0000"), QVariant(QMetaType(QMetaType::Double))},
        {QStringLiteral("AS_YHMSG0"), QVariant(QMetaType(QMetaType::QString))},
        {QStringLiteral("AS_SYSMSG"), QVariant(QMetaType(QMetaType::QString))},
    };
    QVariantMap out;
    // A database error comes back as the list {text, details}, so the QCOMPARE in the test prints
    // it rather than aborting the run.
    try {
        out = CallProcedure(ConnectionOf(MainAlias), QStringLiteral("SP_YB_MZCJFY_BB0000"), inputs,
                            outputs);
    } catch (const DbError &e) {
        return {e.text(), e.details()};
    }
    // A non-empty user message turns the result into the one-element list {system message}, which
    // cannot equal a list of department codes.
    if (!out.value(QStringLiteral("AS_YHMSG0")).toString().trimmed().isEmpty())
        return {out.value(QStringLiteral("AS_SYSMSG")).toString()};
    DataSet rows(MainAlias);
    // The procedure leaves its rows in BM_YYSFTJ under the id it returns; that id arrives as a
    // double and is bound back as one to fetch the departments.
    rows.open(Statement(QStringLiteral("select BMBH00 from BM_YYSFTJ where ID0000=:lvID0000"))
                  .bind(QStringLiteral("lvID0000"),
                        out.value(QStringLiteral("AD_ID0000")).toString().toDouble()));
    return sorted(column(rows, QStringLiteral("BMBH00")));
}

void TestPermissionEffect::auditCentreGrantReachesTheStayList()
{
    // Before the grant SHY01 holds centre 01 only, so the list holds Z001 and the Z005 stay added
    // in init.
    signIn(QStringLiteral("SHY01"), QStringLiteral("shy123"), 1002);
    QCOMPARE(auditedStays(), (QStringList{"Z001", "Z005"})); // big centre 01 only

    // ADMIN selects employee 1002 by name, moves the not-granted list to centre 02 and grants it.
    signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123"), 1001);
    {
        Tfrm_YB_DZXSHQXWH w;
        QVERIFY(w.prepareFirstShow());
        w.nameEdit()->setText(QStringLiteral("张敏"));
        QCOMPARE(w.currentEmployee(), qint64(1002));
        QVERIFY(moveToValue(w.qryNotGranted(), QStringLiteral("YBZXLB"), QStringLiteral("02")));
        w.findChild<QPushButton *>(QStringLiteral("btnGrant"))->click();
        QVERIFY(shownMessages().isEmpty());
    }
    // The stored audit rights read "01,02": centre 02 is added after the 01 already held.
    QCOMPARE(m_bench.scalarText(
                 QStringLiteral("select YBSHQX from vm_hospital.BM_YGBM00 where YGBH00=1002")),
             QStringLiteral("01,02"));

    // Signing in again reloads the operator's context before the audit window is opened anew.
    signIn(QStringLiteral("SHY01"), QStringLiteral("shy123"), 1002);
    QCOMPARE(auditedStays(), (QStringList{"Z001", "Z002", "Z005"})); // and big centre 02's
    QVERIFY(shownMessages().isEmpty());
}

void TestPermissionEffect::reportRightsGrantReachTheReport()
{
    signIn(QStringLiteral("SHY01"), QStringLiteral("shy123"), 1002);
    // Without a row for report 2 the rights read "无" for both centres and departments.
    ReportRights rights = readReportRights(2, Session().OperatorId);
    // no rights for the report yet: the report window refuses to run
    QCOMPARE(rights.centres, QStringLiteral("无"));
    QCOMPARE(reportCentres(rights), QStringList{});
    QCOMPARE(reportDepartments(rights), QStringList{});

    signIn(QStringLiteral("ADMIN"), QStringLiteral("admin123"), 1001);
    {
        Tfrm_YB_BBYBDZXQXWH w;
        QVERIFY(w.prepareFirstShow());
        w.findChild<QRadioButton *>(QStringLiteral("rbReport2"))->click();
        w.nameEdit()->setText(QStringLiteral("张敏"));
        QCOMPARE(w.currentEmployee(), qint64(1002));
        // Centres are granted one at a time, each by selecting its row and clicking the centre
        // grant button.
        for (const QString &centre : {QStringLiteral("01"), QStringLiteral("02")}) {
            QVERIFY(moveToValue(w.qryNotGrantedCentres(), QStringLiteral("YBZXLB"), centre));
            w.findChild<QPushButton *>(QStringLiteral("btnGrantCentre"))->click();
        }
        DataSet *depts = w.qryNotGrantedDepts();
        // Departments are instead ticked by writing "Y" into their CHECK0 cell, and all ticked
        // rows are granted with a single click.
        const int check = depts->fieldIndex(QStringLiteral("CHECK0"));
        for (const QString &dept : {QStringLiteral("201"), QStringLiteral("202")}) {
            QVERIFY(moveToValue(depts, QStringLiteral("BMBH00"), dept));
            depts->setValueAt(depts->currentRow(), check, QStringLiteral("Y"));
        }
        w.findChild<QPushButton *>(QStringLiteral("btnGrantDept"))->click();
        QVERIFY(shownMessages().isEmpty());
    }
    QCOMPARE(m_bench.scalarText(QStringLiteral(
                 "select DZXQX0||'|'||KSQX00 from vm_hospital.YB_DZXQX0 where TJBBID=2 and "
                 "YGBH00=1002")),
             QStringLiteral("01,02|201,202"));

    signIn(QStringLiteral("SHY01"), QStringLiteral("shy123"), 1002);
    // The default "N" would be returned without a stored value; "Y" shows the switch inserted in
    // init is read after the sign-in.
    QCOMPARE(GetCS(QStringLiteral("YB_BBTJSFQYQXKZ"), QStringLiteral("N")), QStringLiteral("Y"));
    rights = readReportRights(2, Session().OperatorId);
    QCOMPARE(rights.centres, QStringLiteral("01,02"));
    QCOMPARE(rights.departments, QStringLiteral("201,202"));
    QCOMPARE(reportCentres(rights), (QStringList{"01", "02"}));
    // stays of 201 (centre 01) and 202 (centre 02); not 202's stay of centre 03, nor 203's
    QCOMPARE(reportDepartments(rights), (QStringList{"201", "202"}));
    // Widening the rights to centre 03 and department 203 adds 203, so the narrower result above
    // comes from the rights and not from missing stays.
    QCOMPARE(reportDepartments({QStringLiteral("01,02,03"), QStringLiteral("201,202,203")}),
             (QStringList{"201", "202", "203"}));
    // the other reports are not his
    QCOMPARE(readReportRights(1, Session().OperatorId).centres, QStringLiteral("无"));
}

// Creates the application object and runs every private slot of the test class.
QTEST_MAIN(TestPermissionEffect)
#include "tst_permissioneffect.moc"
