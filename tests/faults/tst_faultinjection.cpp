// Every save is all or nothing: a fault at any step of it - a statement or a row that fails,
// or the server session that ends under it - leaves the tables it touches byte for byte as
// they were. The saves run with Oracle's statement-level rollback (a savepoint per
// statement), so that a save that went on to commit after a failure would show here as it
// would on Oracle.
#include "audit/InpatientFixture.h"
#include "audit/OutpatientFixture.h"

#include "analysis/ComparisonImport.h"
#include "analysis/PermissionRights.h"
#include "analysis/ReportRun.h"
#include "app/SessionContext.h"
#include "audit/InpatientAuditStatements.h"
#include "audit/OutpatientAuditStatements.h"
#include "common/FaultInjection.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/Parameters.h"
#include "db/PasswordForms.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "db/WorkerRead.h"
#include "shell/OperatorDialogs.h"
#include "shell/Skins.h"
#include "shell/TfrmChangePasswd.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QtTest>

#include <functional>

namespace {

// The inpatient tables FaultInjection digests and counts faults on. Every save below must leave
// all six exactly as the digest taken before it saw them.
const QStringList InpatientTables = {
    QStringLiteral("vm_hospital.ZY_FYMX00"), QStringLiteral("vm_hospital.YF_ZYCFMX"),
    QStringLiteral("vm_hospital.YF_YZYPSQ"), QStringLiteral("vm_hospital.YB_ZYTCJL"),
    QStringLiteral("vm_hospital.YB_SHJGYY"), QStringLiteral("vm_hospital.ZY_BRXXB0")};

// A busy stay: 5 Z005 with 90 cost lines of 30 charge items over two bills, 8 prescriptions
// of 60 lines over 20 drugs, 40 drug requests.
QStringList BusyStay()
{
    // The name doubles its quote as SQL text, so it is stored with one quote and a semicolon. The
    // modulo expressions tie the lines to the rest of the fixture: 51+g%2 splits the 90 cost lines
    // over bills 51 and 52, and 6000+g%30 gives items 6000 to 6029, which BusyRows covers. 501+g%8
    // spreads the 60 prescription lines over prescriptions 501 to 508, and 8100+g%20 gives drugs
    // 8100 to 8119.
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

// A stay of the rural cooperative scheme (the off-catalogue report lists only those): 6 Z006,
// discharged in March, three cost lines.
QStringList RuralStay()
{
    // The scheme row with YBLB00 '0501' goes in first; the stay that follows carries that same
    // YBLB00.
    return {
        QStringLiteral("insert into IC_YBBRLB (YBLB00,YBMC00,FBBH00,YBZXLB,SFXNH0) values "
                       "('0501','新农合',3,'05','1')"),
        QStringLiteral("insert into ZY_BRXXB0 (ZYID00,ZYH000,BRID00,XM0000,BRFB00,YBLB00,YBBRLB,"
                       "YBKH00,RYRQ00,CYRQ00,RZKS00,RYBQ00,DQKS00,DQBQ00,ZZYS00,SHJG00) values "
                       "(6,'Z006',6,'农户',3,'0501',null,'K6','20240304','20240318',201,301,201,"
                       "301,1001,null)"),
        QStringLiteral("insert into ZY_BRFY00 (DJH000,ZYID00,BRID00) values (61,6,6)"),
        QStringLiteral("insert into ZY_FYMX00 (MXID00,DJH000,ZYID00,XMBH00,XMMC00,XMDJ00,XMSL00,"
                       "HJJE00,ZFBL00,YPBZ00,CZRQ00) values "
                       "(601,61,6,5002,'床位费',80,1,80,0,'0','20240305'),"
                       "(602,61,6,9001,'西药费',30,1,30,0,'1','20240305'),"
                       "(603,61,6,9002,'成药费',12,1,12,0.2,'1','20240306')"),
    };
}

// The operator's rows for the busy stay: every item once, some abnormal with a reason that
// holds quotes and a semicolon, deductions within the charges.
QList<AuditSaveRow> BusyRows()
{
    // The item IDs 6000+i for i below 30 and the drug IDs 8100+i for i below 20 are exactly those
    // BusyStay gives the stay. Each item and drug is present once.
    QList<AuditSaveRow> rows;
    // Every fourth item carries the reason with a quote and semicolon; e.g. i = 0, 4, 8 give the
    // numbers 0, 1, 2 inside the quotes. Items with i divisible by 5 carry 5 in the last field,
    // the rest null.
    for (int i = 0; i < 30; ++i)
        rows << AuditSaveRow{5, 6000 + i, 1,
                             i % 4 ? QStringLiteral("正常")
                                   : QStringLiteral("异常--重复收费'%1';").arg(i % 3),
                             i % 5 ? QVariant() : QVariant(5)};
    // Even drugs carry 2 and odd ones 0 in the third field. Every third drug is abnormal, and the
    // last field alternates between 0 and 1.
    for (int i = 0; i < 20; ++i)
        rows << AuditSaveRow{5, 8100 + i, i % 2 ? 0 : 2,
                             i % 3 ? QStringLiteral("正常") : QStringLiteral("异常--超量"),
                             QVariant(i % 2)};
    return rows;
}

// The outpatient tables the visit saves touch and the digest covers.
const QStringList OutpatientTables = {
    QStringLiteral("vm_hospital.SF_FYMX00"), QStringLiteral("vm_hospital.YF_MZCFMX"),
    QStringLiteral("vm_hospital.YB_SHJGYY"), QStringLiteral("vm_hospital.SF_BRXXB0")};

// The outpatient patients, visits and lines beside the inpatient ones: the code tables both
// fixtures fill are filled once.
QStringList OutpatientPart()
{
    // OutpatientFixture fills some code tables that InpatientFixture fills too. Its inserts into
    // those five tables are dropped so each row goes in once and no key is written twice.
    QStringList part;
    for (const QString &s : OutpatientFixture()) {
        // Each name ends in a space, so the startsWith test matches only that exact table name and
        // not a longer one that begins with it.
        static const QStringList shared = {
            QStringLiteral("BM_BRFBB0 "), QStringLiteral("IC_YBBRLB "),
            QStringLiteral("BM_YBBRLB "), QStringLiteral("YF_YPZD00 "),
            QStringLiteral("BM_YYSFXM ")};
        // A statement is kept when it begins with an insert into none of the shared tables.
        if (std::none_of(shared.begin(), shared.end(), [&](const QString &t) {
                return s.startsWith(QStringLiteral("insert into ") + t);
            }))
            part << s;
    }
    part << QStringLiteral(
        "insert into BM_YYSFXM (SFXMID,BH0000,XMMC00) values (9001,'S9','西药费')");
    return part;
}

// A busy visit: 6 G006 of 张三 (patient 1, who has visits 1 and 3 in March too) with 50 cost
// lines over two documents and a prescription of 20 lines.
QStringList BusyVisit()
{
    return {
        QStringLiteral("insert into SF_BRXXB0 (GHID00,GHH000,BRID00,XM0000,BRFB00,YBLB00,YBBRLB,"
                       "YBKH00,GHKS00,GHYS00,JZYS00,GHRQ00,SHJG00) values (6,'G006',1,'张三',3,"
                       "'0101','11','K1',401,1002,1002,'20240325',null)"),
        QStringLiteral("insert into SF_BRFY00 (DJH000,GHID00,BRID00,KDYS00,CZRQ00) values "
                       "(61,6,1,1002,'20240325'),(62,6,1,1002,'20240326')"),
        QStringLiteral("insert into SF_FYMX00 (MXID00,DJH000,GHID00,BRID00,XMBH00,XMMC00,XMDJ00,"
                       "XMSL00,HJJE00,ZFBL00,YPBZ00,KDKS00,KDYS00,CZRQ00) select 6000+g, 61+g%2, "
                       "6, 1, 5001+g%2, '项目'||(g%2), 10+g%5, 1, 10+g%5, 0, '0', 401, 1002, "
                       "'2024032'||(5+g%2) from generate_series(1,50) g"),
        QStringLiteral("insert into YF_MZCF00 (CFLSH0,DJH000,GHID00,BRID00,KDKS00,KDYS00,CFRQ00) "
                       "values (73,61,6,1,401,1002,'20240325')"),
        QStringLiteral("insert into YF_MZCFMX (CFID00,CFLSH0,YPNM00,YPMC00,YPDJ00,YPSL00,HJJE00,"
                       "ZFBL00) select 7000+g, 73, 8001+g%3, '药'||(g%3), 5, 2, 10, 0 "
                       "from generate_series(1,20) g"),
    };
}

QList<VisitSaveLine> BusyVisitLines()
{
    // The line IDs match BusyVisit's: 6001 to 6050 for cost lines and 7001 to 7020 for
    // prescription lines. Every fourth cost line is abnormal with the quoted reason, and cost
    // lines with i divisible by 5 carry 5 in the last field.
    QList<VisitSaveLine> lines;
    for (int i = 1; i <= 50; ++i)
        lines << VisitSaveLine{6000 + i, 1,
                               i % 4 ? QStringLiteral("正常")
                                     : QStringLiteral("异常--重复收费'%1';").arg(i % 3),
                               i % 5 ? QVariant(0) : QVariant(5)};
    for (int i = 1; i <= 20; ++i)
        lines << VisitSaveLine{7000 + i, 2,
                               i % 3 ? QStringLiteral("正常 ") : QStringLiteral("异常--超量"),
                               i % 2 ? QVariant() : QVariant(1)};
    return lines;
}

// A sheet of `count` rows whose cells hold what a centre's file may: quotes, semicolons,
// braces and backslashes (the array literals of the batched insert), the text NULL, empty
// cells, characters beyond the basic plane. `seed` tells the sheets apart.
SettlementSheet Sheet(SettlementKind kind, const QString &importName, int count, int seed)
{
    // Row numbers start at 2 for the first data row.
    SettlementSheet sheet;
    sheet.kind = kind;
    sheet.importName = importName;
    const int cells = SettlementCellCount(kind);
    for (int r = 0; r < count; ++r) {
        QStringList row;
        for (int c = 0; c < cells; ++c) {
            // (r + c + seed) % 6 picks the cell's kind, so kinds rotate along each row and down
            // each column, and a different seed shifts the pattern. For seed 1, row 0 starts with
            // "O'Neil;0" and then {a,"b"}\1.
            switch ((r + c + seed) % 6) {
            case 0:
                row << QString();
                break;
            case 1:
                row << QStringLiteral("O'Neil;%1").arg(r);
                break;
            case 2:
                row << QStringLiteral("{a,\"b\"}\\%1").arg(seed);
                break;
            case 3:
                row << QStringLiteral("NULL");
                break;
            case 4:
                row << QStringLiteral("张三😀%1").arg(r + seed);
                break;
            default:
                // The remaining kind is a number with two decimals, e.g. row 2, column 1 gives
                // 3.50.
                row << QString::number(r * 1.25 + c, 'f', 2);
            }
        }
        sheet.rows << row;
        sheet.sheetRows << r + 2;
    }
    return sheet;
}

// Faults fired across all cases; everyStep adds each finished case's count, and cleanupTestCase
// prints the total.
int injectedInAll = 0;

// The drivers warn on every failed or cut statement; thousands of faults would bury the
// test's own lines (and Qt Test stops printing after 2000 warnings).
QtMessageHandler testHandler = nullptr;

// Only warnings containing one of the listed fragments are dropped. Every other message, of any
// type, goes on to the handler that was installed before, which initTestCase saved and
// cleanupTestCase puts back.
void leaveOutDriverNoise(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    static const QStringList noise = {
        QStringLiteral("Unable to free statement"), QStringLiteral("database not open"),
        QStringLiteral("Database not open"),        QStringLiteral("injected fault at"),
        QStringLiteral("connection lost"),          QStringLiteral("terminating connection"),
        QStringLiteral("propagateSizeHints")};
    if (type == QtWarningMsg &&
        std::any_of(noise.begin(), noise.end(), [&](const QString &n) { return text.contains(n); }))
        return;
    testHandler(type, context, text);
}

} // namespace

// These enum types are data columns of the data-driven cases, so QTest::addColumn and QFETCH need
// them registered as metatypes.
Q_DECLARE_METATYPE(FaultInjection::Mode)
Q_DECLARE_METATYPE(SettlementKind)
Q_DECLARE_METATYPE(PasswordKind)
Q_DECLARE_METATYPE(StatisticsReport)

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
    void outpatientSave_data();
    void outpatientSave();
    void comparisonImport_data();
    void comparisonImport();
    void passwordChange_data();
    void passwordChange();
    void reportRun_data();
    void reportRun();

private:
    // How a save ended: went through, failed (an error the operator is shown), or failed on
    // a session the server ended.
    enum class Outcome
    {
        Done,
        Failed,
        Lost
    };
    // Runs `save` on the connection `alias` with a fault at its COMMIT, then at every
    // `stride`-th step in `mode` (1, 1 + stride, ...) until it goes through; every run that
    // met a fault must fail and leave `faults`' tables as they were, the one that met none
    // must change them (unless the work is not `lasting`: it removes what it wrote). Returns
    // the first step the save got past (the steps + 1 for stride 1), -1 on failure.
    // How the connection of a save is armed at a step (0 with `atCommit`: its COMMIT); by
    // default the connection of the alias, from this thread.
    using Arming =
        std::function<bool(int step, FaultInjection::Mode mode, bool atCommit, QString *error)>;
    int everyStep(FaultInjection &faults, FaultInjection::Mode mode,
                  const std::function<Outcome()> &save, int stride = 1,
                  const QString &alias = MainAlias, bool lasting = true, const Arming &arming = {});
    // The same for a save that raises its failure (AppError; DbError for a lost session).
    int everyStep(FaultInjection &faults, FaultInjection::Mode mode,
                  const std::function<void()> &save, int stride = 1,
                  const QString &alias = MainAlias, bool lasting = true);
    // The steps of `save`, counted in a transaction that is then rolled back.
    int stepsOf(const QList<Statement> &statements);
    // A save of statements in one transaction (RunInTransaction) of more than `leastSteps`
    // steps, under a fault at every step: every seventh through ODBC, where each run takes
    // long. Returns the steps.
    int statementSave(FaultInjection &faults, FaultInjection::Mode mode,
                      const QList<Statement> &save, int leastSteps);

    // The database built from the hospital template plus the fixture, dropped in cleanupTestCase.
    TestDatabase m_database;
    // Opens the main connection that MainAlias names; the saves run on that connection.
    std::unique_ptr<TfrmDB> m_module;
};

void TestFaultInjection::initTestCase()
{
    QString error;
    // The filter is installed before anything else, so setup warnings are filtered too.
    testHandler = qInstallMessageHandler(leaveOutDriverNoise);
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema is needed");
    QStringList fixture =
        InpatientFixture() + BusyStay() + RuralStay() + OutpatientPart() + BusyVisit();
    // With search_path set first, the fixture's unqualified table names resolve to vm_hospital,
    // and the whole fixture runs as one statement.
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    QVERIFY2(m_database.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // Messages go to recordMessage instead of a dialog. passwordChange reads what was shown
    // through shownMessages().
    SetMessagePresenter(recordMessage);
    // Statement-level rollback stays on for every case. harnessSeesCommitAfterFailure switches it
    // off only for its last check and back on again.
    SetStatementLevelRollback(true);
}

void TestFaultInjection::cleanupTestCase()
{
    // Teardown runs in reverse order of setup: handler, rollback mode, presenter, parameters,
    // module, main connection, and finally the database.
    qDebug("faults injected: %d", injectedInAll);
    qInstallMessageHandler(testHandler);
    SetStatementLevelRollback(false);
    SetMessagePresenter(nullptr);
    SetParameters(nullptr);
    m_module.reset();
    CloseConnection(MainAlias);
    m_database.drop();
}

void TestFaultInjection::init()
{
    QString error;
    // Before each case the audit marks are cleared on every table the saves update, and the saves'
    // own rows are removed. Stay 2 and visit 2 get '正常' back, so each case starts from the same
    // table contents.
    QVERIFY2(m_database.exec(QStringLiteral("set search_path=vm_hospital,oracle,public; "
                                            "update ZY_FYMX00 set SHJG00=null, TCJE00=null; update "
                                            "YF_ZYCFMX set SHJG00=null, TCJE00=null; "
                                            "update YF_YZYPSQ set SHJG00=null; update ZY_BRXXB0 "
                                            "set SHJG00=case ZYID00 when 2 then '正常' end; "
                                            "delete from YB_SHJGYY; delete from YB_ZYTCJL; "
                                            "update SF_FYMX00 set SHJG00=null, TCJE00=null; "
                                            "update YF_MZCFMX set SHJG00=null, TCJE00=null; "
                                            "update SF_BRXXB0 set SHJG00=case GHID00 when 2 then "
                                            "'正常' end"),
                             &error),
             qPrintable(error));
    // Arms the main connection at step -1 before every case, so no case starts with the step a
    // previous case left armed.
    QVERIFY2(FaultInjection::arm(ConnectionOf(MainAlias), -1, FaultInjection::Mode::Fail, &error),
             qPrintable(error));
}

int TestFaultInjection::stepsOf(const QList<Statement> &statements)
{
    // The statements run through RunSaveStatement inside a TransactionGuard. stepsSeen is read
    // before the rollback, so counting the steps changes nothing in the tables. A failed arming
    // returns -1.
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

int TestFaultInjection::statementSave(FaultInjection &faults, FaultInjection::Mode mode,
                                      const QList<Statement> &save, int leastSteps)
{
    const int steps = stepsOf(save);
    // A save of too few steps would give the fault sweep little to cover, so the case fails here
    // rather than passing on a small save.
    if (steps <= leastSteps) {
        QTest::qFail(qPrintable(QStringLiteral("%1 steps only").arg(steps)), __FILE__, __LINE__);
        return -1;
    }
    // Each run through ODBC takes long, so only every seventh step is faulted there.
    const int stride = TestDatabase::driverUnderTest() == u"QODBC" ? 7 : 1;
    const int passed = everyStep(
        faults, mode, [&] { RunInTransaction(ConnectionOf(MainAlias), save); }, stride);
    qDebug("%d steps, a fault at every %d", steps, stride);
    // The run that went through must be the first one armed beyond the last step. With stride 1
    // that is steps + 1. With steps 320 and stride 7, faults land at 1, 8, ..., 316, and 323 goes
    // through, inside (320, 327].
    if (passed >= 0 && (passed <= steps || passed > steps + stride))
        QTest::qFail(
            qPrintable(QStringLiteral("went through at step %1 of %2").arg(passed).arg(steps)),
            __FILE__, __LINE__);
    return steps;
}

int TestFaultInjection::everyStep(FaultInjection &faults, FaultInjection::Mode mode,
                                  const std::function<void()> &save, int stride,
                                  const QString &alias, bool lasting)
{
    // A save that throws nothing is Done. An AppError is Failed, unless it is a DbError whose
    // connection was lost, which is Lost. Any other exception type is not caught here.
    return everyStep(faults, mode, std::function<Outcome()>([&save] {
                         try {
                             save();
                         } catch (const AppError &e) {
                             const auto *db = dynamic_cast<const DbError *>(&e);
                             return db && db->isConnectionLost() ? Outcome::Lost : Outcome::Failed;
                         }
                         return Outcome::Done;
                     }),
                     stride, alias, lasting);
}

int TestFaultInjection::everyStep(FaultInjection &faults, FaultInjection::Mode mode,
                                  const std::function<Outcome()> &save, int stride,
                                  const QString &alias, bool lasting, const Arming &given)
{
    // Without a given arming, the alias's connection is armed from this thread: armAtCommit for
    // the commit run, arm at the step for the others.
    const Arming arming =
        given ? given
              : Arming([alias](int step, FaultInjection::Mode m, bool atCommit, QString *error) {
                    QSqlDatabase db = ConnectionOf(alias);
                    return atCommit ? FaultInjection::armAtCommit(db, m, error)
                                    : FaultInjection::arm(db, step, m, error);
                });
    QString error;
    // Digest and fired counter are taken once, before any run, and every failed run is compared
    // against this same digest.
    const QString before = faults.digest();
    const qint64 firedBefore = faults.fired();
    int injected = 0;
    // the COMMIT that would end the save
    if (!arming(0, mode, true, &error)) {
        QTest::qFail(qPrintable(QStringLiteral("arming the commit: %1").arg(error)), __FILE__,
                     __LINE__);
        return -1;
    }
    // First run: the fault sits at the COMMIT, after every statement has written.
    const Outcome atCommit = save();
    if (QTest::currentTestFailed())
        return -1;
    // An unchanged fired count means the commit fault never fired, and that run proves nothing.
    if (faults.fired() == firedBefore) {
        QTest::qFail("the save wrote no row before its commit", __FILE__, __LINE__);
        return -1;
    }
    ++injected;
    // In Kill mode the commit run must end Lost, in Fail mode Failed; a Done here means a failed
    // commit was reported as success.
    if (atCommit != (mode == FaultInjection::Mode::Kill ? Outcome::Lost : Outcome::Failed)) {
        QTest::qFail(atCommit == Outcome::Done ? "a failed commit was taken for success"
                                               : "the lost connection at commit was not seen",
                     __FILE__, __LINE__);
        return -1;
    }
    if (faults.digest() != before) {
        QTest::qFail("a fault at the commit left the save half-written", __FILE__, __LINE__);
        return -1;
    }
    // step lives outside the loop so its value after the break is the first step the save got
    // past, which is what gets returned.
    int step = 1;
    for (;; step += stride) {
        if (!arming(step, mode, false, &error)) {
            QTest::qFail(qPrintable(QStringLiteral("arming step %1: %2").arg(step).arg(error)),
                         __FILE__, __LINE__);
            return -1;
        }
        const qint64 firedBeforeRun = faults.fired();
        const Outcome outcome = save();
        if (QTest::currentTestFailed())
            return -1;
        // Done ends the sweep, but only if no fault fired in that run. A fault that fired while
        // the save still reported success means a failure was swallowed.
        if (outcome == Outcome::Done) {
            if (faults.fired() != firedBeforeRun) {
                QTest::qFail(qPrintable(QStringLiteral("the save met a fault at step %1 and "
                                                       "went on as if it had succeeded")
                                            .arg(step)),
                             __FILE__, __LINE__);
                return -1;
            }
            break; // past the last step: the save went through
        }
        const bool lost = outcome == Outcome::Lost;
        ++injected;
        // In Fail mode a Lost outcome is accepted too; only Kill mode requires every failed run to
        // report the lost session.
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
    // Each failed run must have met exactly one fault and the final Done run none. For example, a
    // commit run plus 320 faulted steps must show 321 firings.
    if (faults.fired() - firedBefore != injected) {
        QTest::qFail(qPrintable(QStringLiteral("%1 faults fired for %2 failed runs")
                                    .arg(faults.fired() - firedBefore)
                                    .arg(injected)),
                     __FILE__, __LINE__);
        return -1;
    }
    // the save that met no fault did write
    if (lasting && faults.digest() == before) {
        QTest::qFail("the save without a fault changed nothing", __FILE__, __LINE__);
        return -1;
    }
    // Work that removes its own rows, such as the report run, must leave the digest as it was even
    // after it goes through.
    if (!lasting && faults.digest() != before) {
        QTest::qFail("the work left its rows behind", __FILE__, __LINE__);
        return -1;
    }
    injectedInAll += injected;
    return step;
}

// Checks the harness itself. The save runs on a runner that swallows the failure of its middle
// statement and commits anyway, and the digest must change. The same fault through
// RunInTransaction must raise and leave the digest unchanged.
void TestFaultInjection::harnessSeesCommitAfterFailure()
{
    FaultInjection faults(m_database, InpatientTables);
    QString error;
    QVERIFY2(faults.install(&error), qPrintable(error));
    const QList<Statement> save = AuditSaveStatements(5, BusyRows(), MainDialect());
    const int steps = stepsOf(save);
    // Over 100 steps, so the fault at steps / 2, e.g. step 160 of 320, lands among the data rows
    // and not at the first or last statement.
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
        // With rollback off, the failed statement aborts the whole transaction, and PostgreSQL
        // ends the later COMMIT as a rollback. The digest then stays unchanged even though the
        // runner committed, which is why every other case keeps the savepoints on.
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
    // The busy stay's save must count more than 300 steps.
    statementSave(faults, mode, AuditSaveStatements(5, BusyRows(), MainDialect()), 300);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

void TestFaultInjection::skinChoice_data()
{
    inpatientSave_data();
}

void TestFaultInjection::skinChoice()
{
    QFETCH(FaultInjection::Mode, mode);
    // Only the user-parameter table is watched. The seeded row of operator 8 lies in that same
    // table, so the digest also proves it was left alone.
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
    // The stored skin name holds a quote and a semicolon, so the insert must bind it rather than
    // splice it into the text.
    QCOMPARE(stepsOf(save), 4); // two statements, one row each
    const int passed =
        everyStep(faults, mode, [&] { RunInTransaction(ConnectionOf(MainAlias), save); });
    if (QTest::currentTestFailed())
        return;
    // With stride 1 the first run that goes through comes right after the last of the four steps.
    QCOMPARE(passed, 5);
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

void TestFaultInjection::rights_data()
{
    QTest::addColumn<FaultInjection::Mode>("mode");
    QTest::addColumn<int>("change");
    // Five changes times two modes make ten rows, and the change index picks the matching save
    // below.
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
    // The seeding matches the row names. Report 2 has a row for operator 1002 with department 101
    // but none for 1001. So "new row" grants to 1001, and "row there" grants to and revokes from
    // 1002.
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
    // A statement and at least one row it changes give two steps, so the run that goes through is
    // step 3 or later.
    QVERIFY2(passed > 2, qPrintable(QString::number(passed))); // a statement and its row at least
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

void TestFaultInjection::outpatientSave_data()
{
    QTest::addColumn<FaultInjection::Mode>("mode");
    QTest::addColumn<bool>("visitOnly");
    for (const bool visitOnly : {true, false}) {
        const char *mark = visitOnly ? "the visit" : "the patient's visits";
        QTest::addRow("%s, fail", mark) << FaultInjection::Mode::Fail << visitOnly;
        QTest::addRow("%s, kill", mark) << FaultInjection::Mode::Kill << visitOnly;
    }
}

void TestFaultInjection::outpatientSave()
{
    QFETCH(FaultInjection::Mode, mode);
    QFETCH(bool, visitOnly);
    FaultInjection faults(m_database, OutpatientTables);
    QString error;
    QVERIFY2(faults.install(&error), qPrintable(error));
    VisitListConditions march;
    march.feeCategory = QStringLiteral("3");
    march.dateFrom = QStringLiteral("20240301");
    march.dateTo = QStringLiteral("20240331");
    // Either visit 6 alone is marked, by its ID, or every visit of patient 1 that the March filter
    // on fee category 3 selects.
    const VisitMark mark = visitOnly ? VisitMark{StatementPart(), 1, 6}
                                     : VisitMark{VisitFilter(march, MainDialect()), 1, QVariant()};
    // Each failed run is checked to leave the tables unchanged, and the run that went through must
    // have marked exactly the visits checked below.
    statementSave(faults, mode, VisitSaveStatements(BusyVisitLines(), mark, MainDialect()), 100);
    if (QTest::currentTestFailed())
        return;
    // the run that went through marked what it should: visit 6 alone, or 张三's three
    // registrations of March
    QCOMPARE(m_database
                 .scalar(QStringLiteral("select string_agg(GHID00::text, ',' order by GHID00) "
                                        "from vm_hospital.SF_BRXXB0 where SHJG00='异常'"))
                 .toString(),
             visitOnly ? QStringLiteral("6") : QStringLiteral("1,3,6"));
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

void TestFaultInjection::comparisonImport_data()
{
    QTest::addColumn<FaultInjection::Mode>("mode");
    QTest::addColumn<SettlementKind>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("batchRows");
    QTest::addColumn<int>("stride");
    // Rows are built with the driver in mind: under ODBC each run is slow, so the strides are
    // wider.
    const bool odbc = TestDatabase::driverUnderTest() == u"QODBC";
    for (const auto mode : {FaultInjection::Mode::Fail, FaultInjection::Mode::Kill}) {
        const char *m = mode == FaultInjection::Mode::Fail ? "fail" : "kill";
        // small batches: every step of every batch
        QTest::addRow("outpatient sheet, %s", m)
            << mode << SettlementKind::Outpatient << 120 << 25 << (odbc ? 7 : 1);
        QTest::addRow("inpatient sheet, %s", m)
            << mode << SettlementKind::Inpatient << 60 << 16 << (odbc ? 7 : 1);
        // batches as the window writes them: thousands of steps, a sample of them
        QTest::addRow("large sheet, %s", m) << mode << SettlementKind::Outpatient << 4500
                                            << SettlementBatchRows << (odbc ? 997 : 149);
    }
}

// The import replaces the rows of its name; a fault anywhere keeps the earlier import's rows
// (and every other name's) as they were.
void TestFaultInjection::comparisonImport()
{
    QFETCH(FaultInjection::Mode, mode);
    QFETCH(SettlementKind, kind);
    QFETCH(int, rows);
    QFETCH(int, batchRows);
    QFETCH(int, stride);
    const QString table = QStringLiteral("vm_hospital.") + SettlementWorkTable(kind);
    const QString name = QStringLiteral("结算'单;$");
    const QString other = QStringLiteral("其他$");
    QString error;
    QVERIFY2(m_database.exec(QStringLiteral("delete from ") + table, &error), qPrintable(error));
    QSqlDatabase db = ConnectionOf(MainAlias);
    QVERIFY(WriteSettlementSheet(db, Sheet(kind, name, 30, 1)));
    QVERIFY(WriteSettlementSheet(db, Sheet(kind, other, 5, 2)));
    FaultInjection faults(m_database, {table});
    QVERIFY2(faults.install(&error), qPrintable(error));
    const SettlementSheet sheet = Sheet(kind, name, rows, 3);
    // A rounded-up division, e.g. 120 rows in batches of 25 make 5 batches and 60 rows in batches
    // of 16 make 4.
    const int batches = (rows + batchRows - 1) / batchRows;
    // The 30 are the earlier import of the same name, whose rows the delete removes. The
    // outpatient sheet therefore counts 1 + 30 + 5 + 120 = 156 steps.
    const int steps = 1 + 30 + batches + rows; // the delete and its rows, each batch and row
    // A fault must surface as an AppError. A false return trips the QVERIFY inside the lambda, and
    // everyStep stops on the failed test.
    const int passed = everyStep(
        faults, mode, [&] { QVERIFY(WriteSettlementSheet(db, sheet, {}, batchRows)); }, stride);
    if (QTest::currentTestFailed())
        return;
    // Same window as in statementSave. The run that goes through is the first armed step beyond
    // the last one, e.g. 157 with stride 1.
    QVERIFY2(passed > steps && passed <= steps + stride,
             qPrintable(QStringLiteral("%1 of %2").arg(passed).arg(steps)));
    // The name is written into the query text, so each quote is doubled first: 结算'单;$ becomes
    // 结算''单;$.
    const auto count = [&](const QString &n) {
        return m_database
            .scalar(QStringLiteral("select count(*) from %1 where name00='%2'")
                        .arg(table, QString(n).replace(u'\'', QStringLiteral("''"))))
            .toInt();
    };
    // The import that went through replaced its name's 30 rows with the new count, and the other
    // name's 5 rows stay.
    QCOMPARE(count(name), rows);
    QCOMPARE(count(other), 5);
    qDebug("comparison import: %d steps, a fault at every %d", steps, stride);
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

void TestFaultInjection::passwordChange_data()
{
    QTest::addColumn<FaultInjection::Mode>("mode");
    QTest::addColumn<PasswordKind>("kind");
    const std::pair<const char *, PasswordKind> kinds[] = {{"login", PasswordKind::Login},
                                                           {"second", PasswordKind::Second},
                                                           {"card", PasswordKind::Card}};
    // Three kinds times two modes make six rows.
    for (const auto &[name, kind] : kinds) {
        QTest::addRow("%s password, fail", name) << FaultInjection::Mode::Fail << kind;
        QTest::addRow("%s password, kill", name) << FaultInjection::Mode::Kill << kind;
    }
}

// The password dialog changes a password through its own statements and "Commit", as the
// operator does: every fault must end in its failure message with the old password kept.
void TestFaultInjection::passwordChange()
{
    QFETCH(FaultInjection::Mode, mode);
    QFETCH(PasswordKind, kind);
    // The hash takes the operator number, so every stored and expected value here is for operator
    // 1002.
    const auto hash = [](const char *password) {
        return OperatorPasswordHash(1002, QLatin1String(password));
    };
    QString error;
    // The old passwords are stored as hashes, and the dialog must accept the matching plain old
    // password before it changes anything.
    QVERIFY2(m_database.exec(
                 {QStringLiteral("update vm_hospital.BM_YGBM00 set YHKL00='%1', YHKL01='%2' where "
                                 "YGBH00=1002")
                      .arg(hash("old1"), hash("old2")),
                  QStringLiteral("update vm_hospital.IC_YHXX00 set ICKMM0='%1' where YGBH00=1002")
                      .arg(hash("old3")),
                  QStringLiteral("update vm_hospital.XT_XTCS00 set VALUE0='Y' where "
                                 "NAME00='XT_SFQYDEGMM'")},
                 &error),
             qPrintable(error));
    CreateParameters(QStringLiteral("Q"));
    SessionContext &session = Session();
    session.SystemCode = QStringLiteral("Q");
    // A card change is reached with login type IC and the RBtnDLMM button. The compare with
    // chosenKind confirms the dialog sees the intended kind.
    session.LoginType = kind == PasswordKind::Card ? QStringLiteral("IC") : QStringLiteral("0");
    session.OperatorId = 1002;
    session.SignedIn = true;
    FaultInjection faults(m_database, {QStringLiteral("vm_hospital.BM_YGBM00"),
                                       QStringLiteral("vm_hospital.IC_YHXX00")});
    QVERIFY2(faults.install(&error), qPrintable(error));

    TfrmChangePasswd dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QRadioButton *>(kind == PasswordKind::Second ? "RBtnPWD2" : "RBtnDLMM")
        ->setChecked(true);
    QCOMPARE(dialog.chosenKind(), kind);
    dialog.findChild<QLineEdit *>("edtOldPasswd")
        ->setText(QLatin1String(kind == PasswordKind::Login    ? "old1"
                                : kind == PasswordKind::Second ? "old2"
                                                               : "old3"));
    dialog.findChild<QLineEdit *>("edtNewPasswd")->setText(QStringLiteral("new9"));
    dialog.findChild<QLineEdit *>("edtAgainPasswd")->setText(QStringLiteral("new9"));

    QSqlDatabase db = ConnectionOf(MainAlias);
    // The backend pid is read before and after each attempt. A different pid shows that the
    // program opened a new session after the server ended the old one.
    const auto backend = [&db] {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("select pg_backend_pid()")) && q.next() ? q.value(0).toInt()
                                                                             : -1;
    };
    // A card change counts its update plus one step per card row of operator 1002; the other kinds
    // count one update and its one row.
    const int steps = kind == PasswordKind::Card
                          ? 1 + int(m_database
                                        .scalar(QStringLiteral("select count(*) from "
                                                               "vm_hospital.IC_YHXX00 where "
                                                               "YGBH00=1002"))
                                        .toInt())
                          : 2; // the update and its row
    const int passed =
        everyStep(faults, mode, std::function<Outcome()>([&] {
                      const int before = backend();
                      shownMessages().clear();
                      const bool changed = dialog.btnYesClick();
                      if (changed) {
                          // QCOMPARE returns from the function it is in when it fails. The
                          // immediately called void lambda takes that return, so the outer lambda
                          // can still return an Outcome, and everyStep stops on the failed test.
                          [&] {
                              QCOMPARE(shownMessages().size(), 1);
                              QCOMPARE(shownMessages().first().text, PasswordChangedText);
                          }();
                          return Outcome::Done;
                      }
                      [&] {
                          QCOMPARE(shownMessages().size(), 1);
                          QCOMPARE(shownMessages().first().text, PasswordChangeFailedText);
                      }();
                      // the server ended the session: the program has had to
                      // open a new one
                      return backend() != before ? Outcome::Lost : Outcome::Failed;
                  }));
    if (QTest::currentTestFailed())
        return;
    // With stride 1, passed is one past the counted steps, so the dialog's save took exactly the
    // expected steps.
    QCOMPARE(passed, steps + 1);
    // min() gives one value even when the operator has several card rows, and the save writes the
    // new hash to each of them.
    const QString stored =
        kind == PasswordKind::Card
            ? m_database
                  .scalar(QStringLiteral("select min(ICKMM0) from vm_hospital.IC_YHXX00 where "
                                         "YGBH00=1002"))
                  .toString()
            : m_database
                  .scalar(QStringLiteral("select %1 from vm_hospital.BM_YGBM00 where YGBH00=1002")
                              .arg(kind == PasswordKind::Login ? QStringLiteral("YHKL00")
                                                               : QStringLiteral("YHKL01")))
                  .toString();
    QCOMPARE(stored, hash("new9"));
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

void TestFaultInjection::reportRun_data()
{
    QTest::addColumn<FaultInjection::Mode>("mode");
    QTest::addColumn<StatisticsReport>("report");
    for (const auto mode : {FaultInjection::Mode::Fail, FaultInjection::Mode::Kill}) {
        const char *m = mode == FaultInjection::Mode::Fail ? "fail" : "kill";
        const std::pair<const char *, StatisticsReport> reports[] = {
            {"inpatient average", StatisticsReport::InpatientAverage},
            {"outpatient average", StatisticsReport::OutpatientAverage},
            {"doctor average", StatisticsReport::DoctorAverage},
            {"centre average", StatisticsReport::CentreAverage},
            {"rural off-catalogue", StatisticsReport::RuralOffCatalogue},
            {"insured income share", StatisticsReport::InsuredIncomeShare}};
        for (const auto &[name, report] : reports)
            QTest::addRow("%s, %s", name, m) << mode << report;
    }
}

// A statistics report writes its run's rows, reads them and deletes them in one transaction
// on the report connection: a fault anywhere raises, leaves the grid as it was and leaves no
// row behind; so does the run that goes through.
void TestFaultInjection::reportRun()
{
    QFETCH(FaultInjection::Mode, mode);
    QFETCH(StatisticsReport, report);
    FaultInjection faults(m_database, {QStringLiteral("vm_hospital.BM_YYSFTJ")});
    QString error;
    QVERIFY2(faults.install(&error), qPrintable(error));
    const StatisticsProcedure procedure =
        ReportProcedure(report, QStringLiteral("20240301"), QStringLiteral("20240331"));
    // The grid the report fills; every failed run must leave it closed.
    DataSet target(MainAlias);
    // the run's connection belongs to the worker thread: it is armed from there
    WorkerRead read(QStringLiteral("faults"));
    // The connection is armed from inside a task on the worker thread, with a throwaway target.
    // The task's return value is empty, so the throwaway target is never filled.
    const Arming arming = [&read](int step, FaultInjection::Mode m, bool atCommit, QString *error) {
        // The task writes its results through shared pointers captured by copy, so they outlive
        // the task's lambda and are read here after run() returns.
        auto armed = std::make_shared<bool>(false);
        auto text = std::make_shared<QString>();
        DataSet none;
        read.run(none, [=](WorkerTaskContext &context) -> std::optional<WorkerTaskRows> {
            *armed = atCommit ? FaultInjection::armAtCommit(context.db, m, text.get())
                              : FaultInjection::arm(context.db, step, m, text.get());
            return std::nullopt;
        });
        if (error)
            *error = *text;
        return *armed;
    };
    // Set only by the run that went through. It stays -1 if no run succeeds.
    int rows = -1;
    // A run fails either with the procedure's own message (it catches what fails inside
    // it) or with a database error; either way the grid stays as it was.
    const int passed =
        everyStep(faults, mode, std::function<Outcome()>([&] {
                      try {
                          const ReportRunOutcome outcome = RunStatisticsReport(
                              read, target, procedure,
                              [report](double run) { return ReportResultStatement(report, run); },
                              ReportCleanup::Delete);
                          // ok ends the sweep with the grid's row count kept. A failure must give
                          // the operator a non-empty message and leave the grid closed.
                          if (outcome.ok) {
                              rows = target.recordCount();
                              return Outcome::Done;
                          }
                          [&] {
                              QVERIFY(!outcome.userMessage.trimmed().isEmpty());
                              QVERIFY2(!target.isOpen(), "a failed run filled the grid");
                          }();
                          return Outcome::Failed;
                      } catch (const AppError &e) {
                          [&] { QVERIFY2(!target.isOpen(), "a failed run filled the grid"); }();
                          const auto *db = dynamic_cast<const DbError *>(&e);
                          return db && db->isConnectionLost() ? Outcome::Lost : Outcome::Failed;
                      }
                  }),
                  1, MainAlias, false, arming);
    if (QTest::currentTestFailed())
        return;
    // The March fixture gives each report at least one row.
    QVERIFY2(rows > 0, qPrintable(QString::number(rows)));
    // At least a row written and its delete come before the run that goes through.
    QVERIFY2(passed > 2, qPrintable(QString::number(passed))); // rows written and deleted
    qDebug("report run: %d steps, %d rows", passed - 1, rows);
    // The grid is closed before the watch is removed from the table.
    target.close();
    QVERIFY2(faults.remove(&error), qPrintable(error));
}

QTEST_MAIN(TestFaultInjection)
#include "tst_faultinjection.moc"
