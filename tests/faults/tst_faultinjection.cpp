// Every save is all or nothing: a fault at any step of it - a statement or a row that fails,
// or the server session that ends under it - leaves the tables it touches byte for byte as
// they were. The saves run with Oracle's statement-level rollback (a savepoint per
// statement), so that a save that went on to commit after a failure would show here as it
// would on Oracle.
#include "audit/InpatientFixture.h"

#include "analysis/PermissionRights.h"
#include "audit/InpatientAuditStatements.h"
#include "common/FaultInjection.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "shell/Skins.h"

#include <QSqlQuery>
#include <QtTest>

#include <functional>

namespace {

const QStringList InpatientTables = {
    QStringLiteral("vm_hospital.ZY_FYMX00"), QStringLiteral("vm_hospital.YF_ZYCFMX"),
    QStringLiteral("vm_hospital.YF_YZYPSQ"), QStringLiteral("vm_hospital.YB_ZYTCJL"),
    QStringLiteral("vm_hospital.YB_SHJGYY"), QStringLiteral("vm_hospital.ZY_BRXXB0")};

// A busy stay: 5 Z005 with 90 cost lines of 30 charge items over two bills, 8 prescriptions
// of 60 lines over 20 drugs, 40 drug requests.
QStringList BusyStay()
{
    return {
        QStringLiteral("insert into ZY_BRXXB0 (ZYID00,ZYH000,BRID00,XM0000,BRFB00,YBLB00,YBBRLB,"
                       "YBKH00,RYRQ00,CYRQ00,RZKS00,RYBQ00,DQKS00,DQBQ00,ZZYS00,SHJG00) values "
                       "(5,'Z005',5,'忙碌''s;病人',3,'0101','11','K5','20240301','20240330',201,"
                       "301,201,301,1001,null)"),
        QStringLiteral("insert into ZY_BRFY00 (DJH000,ZYID00,BRID00) values (51,5,5),(52,5,5)"),
        QStringLiteral("insert into ZY_FYMX00 (MXID00,DJH000,ZYID00,XMBH00,XMMC00,XMDJ00,XMSL00,"
                       "HJJE00,ZFBL00,YPBZ00,CZRQ00) select 5000+g, 51+g%2, 5, 6000+g%30, "
                       "'项目'||(g%30), 10+g%7, 1, 10+g%7, 0, '0', '20240302' "
                       "from generate_series(1,90) g"),
        QStringLiteral("insert into YF_ZYCF00 (CFLSH0,ZYID00,BRID00,DJH000,CFRQ00) select 500+g, "
                       "5, 5, 51, '20240303' from generate_series(1,8) g"),
        QStringLiteral("insert into YF_ZYCFMX (CFMXID,CFLSH0,YPNM00,YPMC00,YPDJ00,YPSL00,HJJE00,"
                       "ZFBL00) select 5000+g, 501+g%8, 8100+g%20, '药'||(g%20), 5, 2, 10, 0 "
                       "from generate_series(1,60) g"),
        QStringLiteral("insert into YF_YZYPSQ (SQID00,ZYID00,YPNM00,YPSL00) select 500+g, 5, "
                       "8100+g%20, 1 from generate_series(1,40) g"),
    };
}

// The operator's rows for the busy stay: every item once, some abnormal with a reason that
// holds quotes and a semicolon, deductions within the charges.
QList<AuditSaveRow> BusyRows()
{
    QList<AuditSaveRow> rows;
    for (int i = 0; i < 30; ++i)
        rows << AuditSaveRow{5, 6000 + i, 1,
                             i % 4 ? QStringLiteral("正常")
                                   : QStringLiteral("异常--重复收费'%1';").arg(i % 3),
                             i % 5 ? QVariant() : QVariant(5)};
    for (int i = 0; i < 20; ++i)
        rows << AuditSaveRow{5, 8100 + i, i % 2 ? 0 : 2,
                             i % 3 ? QStringLiteral("正常") : QStringLiteral("异常--超量"),
                             QVariant(i % 2)};
    return rows;
}

int injectedInAll = 0;

} // namespace

Q_DECLARE_METATYPE(FaultInjection::Mode)

class TestFaultInjection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void harnessSeesCommitAfterFailure();
    void inpatientSave_data();
    void inpatientSave();
    void skinChoice_data();
    void skinChoice();
    void rights_data();
    void rights();

private:
    // Runs `save` with a fault at every `stride`-th step in `mode` (1, 1 + stride, ...) until
    // it goes through; every run that met a fault must fail and leave `faults`' tables as
    // they were, the one that met none must change them. Returns the first step the save
    // got past (the steps + 1 for stride 1), -1 on failure.
    int everyStep(FaultInjection &faults, FaultInjection::Mode mode,
                  const std::function<void()> &save, int stride = 1);
    // The steps of `save`, counted in a transaction that is then rolled back.
    int stepsOf(const QList<Statement> &statements);

    TestDatabase m_database;
};

void TestFaultInjection::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema is needed");
    QStringList fixture = InpatientFixture() + BusyStay();
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    QVERIFY2(m_database.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    OpenConnection(MainAlias, m_database.superuser(), TransactionMode::KeepOpen);
    SetStatementLevelRollback(true);
}

void TestFaultInjection::cleanupTestCase()
{
    qDebug("faults injected: %d", injectedInAll);
    SetStatementLevelRollback(false);
    CloseConnection(MainAlias);
    m_database.drop();
}

void TestFaultInjection::init()
{
    QString error;
    QVERIFY2(m_database.exec(QStringLiteral("set search_path=vm_hospital,oracle,public; "
                                            "update ZY_FYMX00 set SHJG00=null, TCJE00=null; update "
                                            "YF_ZYCFMX set SHJG00=null, TCJE00=null; "
                                            "update YF_YZYPSQ set SHJG00=null; update ZY_BRXXB0 "
                                            "set SHJG00=case ZYID00 when 2 then '正常' end; "
                                            "delete from YB_SHJGYY; delete from YB_ZYTCJL"),
                             &error),
             qPrintable(error));
    QVERIFY2(FaultInjection::arm(ConnectionOf(MainAlias), -1, FaultInjection::Mode::Fail, &error),
             qPrintable(error));
}

int TestFaultInjection::stepsOf(const QList<Statement> &statements)
{
    QSqlDatabase db = ConnectionOf(MainAlias);
    QString error;
    if (!FaultInjection::arm(db, 0, FaultInjection::Mode::Fail, &error))
        return -1;
    TransactionGuard guard(db);
    QSqlQuery query(db);
    for (const Statement &s : statements)
        RunSaveStatement(db, query, s);
    const int steps = FaultInjection::stepsSeen(db);
    guard.rollback();
    return steps;
}

int TestFaultInjection::everyStep(FaultInjection &faults, FaultInjection::Mode mode,
                                  const std::function<void()> &save, int stride)
{
    QSqlDatabase db = ConnectionOf(MainAlias);
    QString error;
    const QString before = faults.digest();
    const qint64 firedBefore = faults.fired();
    int step = 1;
    int injected = 0;
    for (;; step += stride) {
        if (!FaultInjection::arm(db, step, mode, &error)) {
            QTest::qFail(qPrintable(QStringLiteral("arming step %1: %2").arg(step).arg(error)),
                         __FILE__, __LINE__);
            return -1;
        }
        bool failed = false;
        bool lost = false;
        try {
            save();
        } catch (const AppError &e) {
            failed = true;
            const auto *db = dynamic_cast<const DbError *>(&e);
            lost = db && db->isConnectionLost();
        }
        if (!failed)
            break; // past the last step: the save went through
        ++injected;
        if (mode == FaultInjection::Mode::Kill && !lost) {
            QTest::qFail(
                qPrintable(QStringLiteral("step %1: the lost connection was not seen").arg(step)),
                __FILE__, __LINE__);
            return -1;
        }
        if (faults.digest() != before) {
            QTest::qFail(
                qPrintable(
                    QStringLiteral("a fault at step %1 left the save half-written").arg(step)),
                __FILE__, __LINE__);
            return -1;
        }
    }
    if (faults.fired() - firedBefore != injected) {
        QTest::qFail(qPrintable(QStringLiteral("%1 faults fired for %2 failed runs")
                                    .arg(faults.fired() - firedBefore)
                                    .arg(injected)),
                     __FILE__, __LINE__);
        return -1;
    }
    // the save that met no fault did write
    if (faults.digest() == before) {
        QTest::qFail("the save without a fault changed nothing", __FILE__, __LINE__);
        return -1;
    }
    injectedInAll += injected;
    return step;
}

void TestFaultInjection::harnessSeesCommitAfterFailure()
{
    FaultInjection faults(m_database, InpatientTables);
    QString error;
    QVERIFY2(faults.install(&error), qPrintable(error));
    const QList<Statement> save = AuditSaveStatements(5, BusyRows(), MainDialect());
    const int steps = stepsOf(save);
    QVERIFY2(steps > 100, qPrintable(QString::number(steps)));
    const QString before = faults.digest();

    // A runner that goes on and commits after a failed statement, as a careless one would.
    const auto commitAnyway = [&] {
        QSqlDatabase db = ConnectionOf(MainAlias);
        TransactionGuard guard(db);
        QSqlQuery query(db);
        for (const Statement &s : save) {
            try {
                RunSaveStatement(db, query, s);
            } catch (const DbError &) {
            }
        }
        try {
            guard.commit();
        } catch (const DbError &) {
        }
    };
    QVERIFY2(
        FaultInjection::arm(ConnectionOf(MainAlias), steps / 2, FaultInjection::Mode::Fail, &error),
        qPrintable(error));
    commitAnyway();
    ++injectedInAll;
    QVERIFY2(faults.digest() != before, "the commit after a failure went unseen");

    // The same runner through the real save path is refused at the failure.
    init();
    QCOMPARE(faults.digest(), before);
    QVERIFY(FaultInjection::arm(ConnectionOf(MainAlias), steps / 2, FaultInjection::Mode::Fail,
                                &error));
    QVERIFY_THROWS_EXCEPTION(DbError, RunInTransaction(ConnectionOf(MainAlias), save));
    ++injectedInAll;
    QCOMPARE(faults.digest(), before);

    // Without the savepoints PostgreSQL turns that commit into a rollback and hides the fault.
    if (TestDatabase::driverUnderTest() == u"QPSQL") {
        SetStatementLevelRollback(false);
        QVERIFY(FaultInjection::arm(ConnectionOf(MainAlias), steps / 2, FaultInjection::Mode::Fail,
                                    &error));
        commitAnyway();
        ++injectedInAll;
        SetStatementLevelRollback(true);
        QCOMPARE(faults.digest(), before);
    }
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

void TestFaultInjection::inpatientSave_data()
{
    QTest::addColumn<FaultInjection::Mode>("mode");
    QTest::newRow("fail") << FaultInjection::Mode::Fail;
    QTest::newRow("kill") << FaultInjection::Mode::Kill;
}

void TestFaultInjection::inpatientSave()
{
    QFETCH(FaultInjection::Mode, mode);
    FaultInjection faults(m_database, InpatientTables);
    QString error;
    QVERIFY2(faults.install(&error), qPrintable(error));
    const QList<Statement> save = AuditSaveStatements(5, BusyRows(), MainDialect());
    const int steps = stepsOf(save);
    QVERIFY2(steps > 300, qPrintable(QString::number(steps)));
    // Through ODBC every run takes long: every seventh step there, every step through QPSQL.
    const int stride = TestDatabase::driverUnderTest() == u"QODBC" ? 7 : 1;
    const int passed = everyStep(
        faults, mode, [&] { RunInTransaction(ConnectionOf(MainAlias), save); }, stride);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(passed > steps && passed <= steps + stride);
    qDebug("inpatient save: %d steps, a fault at every %s", steps,
           stride == 1 ? "one" : qPrintable(QStringLiteral("%1th").arg(stride)));
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

void TestFaultInjection::skinChoice_data()
{
    inpatientSave_data();
}

void TestFaultInjection::skinChoice()
{
    QFETCH(FaultInjection::Mode, mode);
    FaultInjection faults(m_database, {QStringLiteral("vm_hospital.XT_YHCS00")});
    QString error;
    QVERIFY2(
        m_database.exec({QStringLiteral("delete from vm_hospital.XT_YHCS00 where YGBH00 in "
                                        "(7,8) and NAME00='SYSTEMSKIN'"),
                         QStringLiteral("insert into vm_hospital.XT_YHCS00 (YGBH00,NAME00,"
                                        "VALUE0,BZ0000) values (7,'SYSTEMSKIN','old.skn',"
                                        "'系统皮肤'),(8,'SYSTEMSKIN','other.skn','系统皮肤')")},
                        &error),
        qPrintable(error));
    QVERIFY2(faults.install(&error), qPrintable(error));
    const QList<Statement> save = {
        DeleteSkinChoiceStatement(MainDialect(), 7),
        StoreSkinChoiceStatement(MainDialect(), 7, QStringLiteral("新'皮肤;.skn"))};
    QCOMPARE(stepsOf(save), 4); // two statements, one row each
    const int passed =
        everyStep(faults, mode, [&] { RunInTransaction(ConnectionOf(MainAlias), save); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(passed, 5);
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

void TestFaultInjection::rights_data()
{
    QTest::addColumn<FaultInjection::Mode>("mode");
    QTest::addColumn<int>("change");
    const char *changes[] = {"grant centre", "revoke centre", "grant departments, new row",
                             "grant centres, row there", "revoke department"};
    for (int c = 0; c < 5; ++c) {
        QTest::addRow("%s, fail", changes[c]) << FaultInjection::Mode::Fail << c;
        QTest::addRow("%s, kill", changes[c]) << FaultInjection::Mode::Kill << c;
    }
}

void TestFaultInjection::rights()
{
    QFETCH(FaultInjection::Mode, mode);
    QFETCH(int, change);
    QString error;
    QVERIFY2(m_database.exec({QStringLiteral("update vm_hospital.BM_YGBM00 set YBSHQX='01' where "
                                             "YGBH00 in (1001,1002)"),
                              QStringLiteral("delete from vm_hospital.YB_DZXQX0 where TJBBID=2"),
                              QStringLiteral("insert into vm_hospital.YB_DZXQX0 (TJBBID,YGBH00,"
                                             "DZXQX0,KSQX00) values (2,1002,'01','101,102')")},
                             &error),
             qPrintable(error));
    FaultInjection faults(m_database, {QStringLiteral("vm_hospital.BM_YGBM00"),
                                       QStringLiteral("vm_hospital.YB_DZXQX0")});
    QVERIFY2(faults.install(&error), qPrintable(error));
    QSqlDatabase db = ConnectionOf(MainAlias);
    const std::function<void()> saves[] = {
        [&] {
            GrantAuditCentres(db, 1002, {QStringLiteral("02"), QStringLiteral("03")});
        },
        [&] { RevokeAuditCentre(db, 1002, QStringLiteral("01")); },
        [&] {
            GrantReportRights(db, ReportRightColumn::Departments, 2, 1001, {QStringLiteral("101")});
        },
        [&] { GrantReportRights(db, ReportRightColumn::Centres, 2, 1002, {QStringLiteral("02")}); },
        [&] {
            RevokeReportRight(db, ReportRightColumn::Departments, 2, 1002, QStringLiteral("101"));
        },
    };
    const int passed = everyStep(faults, mode, saves[change]);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(passed > 2, qPrintable(QString::number(passed))); // a statement and its row at least
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "tst_faultinjection.moc"
