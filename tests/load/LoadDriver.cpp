/*
 * Builds the fixture for a concurrency load test and runs several threads that, until a deadline,
 * each take turns at an inpatient save, an outpatient save, a stay list read and an income report
 * run on their own connection. Every save takes a serial from one shared atomic counter.
 * `LoadSaveLines` turns that serial into the exact rows the save writes, and the checks later call
 * it again to recompute what a stay or visit must hold. Each session gathers its timings, errors,
 * committed saves and report runs in local containers. It merges them into the mutex-guarded
 * shared outcome only once, after its connection is removed.
 */
#include "LoadDriver.h"

#include "audit/InpatientAuditStatements.h"
#include "audit/OutpatientAuditStatements.h"
#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>

namespace {

// These ids match the fixture: charge items are numbered 5000+j for j in 1..4, and drugs 8000+j
// for j in 1..3, so `item - 5000` and `item - 8000` recover j.
const qint64 ChargeItems[] = {5001, 5002, 5003, 5004};
const qint64 Drugs[] = {8001, 8002, 8003};
// The fixture uses this amount as both the unit price and the line total of every generated charge
// and drug line.
constexpr double LineAmount = 5000;

} // namespace

// There are four reasons, so `pick - 1` in `LoadSaveLines` indexes 0..3. The third reason holds a
// single quote and a semicolon, and every save passes these characters through the statement
// builders.
QStringList LoadReasons()
{
    return {QStringLiteral("异常--超限用药"), QStringLiteral("异常--重复收费"),
            QStringLiteral("异常--无医嘱收费 O'Neil;"), QStringLiteral("异常--超标准收费")};
}

// Places run 0..6, four charge items first and then three drugs. Since 7 mod 5 is 2, the picks
// step by 2, giving serial+0, +2, +4, +1, +3, +0, +2 mod 5. For serial 12 that is 2, 4, 1, 3, 0,
// 2, 4, so only place 4 is normal and 6 of the 7 lines are abnormal. A save has one normal line,
// or two when serial mod 5 is 0 or 3.
QList<LoadExpectedLine> LoadSaveLines(qint64 serial)
{
    const QStringList reasons = LoadReasons();
    QList<LoadExpectedLine> lines;
    int place = 0;
    const auto add = [&](qint64 item, int kind) {
        // One result in five is normal; the abnormal ones go round the shared reasons in an
        // order that differs from save to save.
        const int pick = int((serial + place * 7) % 5);
        // `pick` is 0..4, so a non-zero pick maps to `reasons[0..3]`.
        const QString result = pick == 0 ? QStringLiteral("正常") : reasons[pick - 1];
        // The deducted amount is serial / 100, so serial 12 writes 0.12. The concurrency check
        // reads it back, multiplies by 100 and rounds to learn which save wrote the row.
        lines.append({item, kind, result, double(serial) / 100.0});
        ++place;
    };
    for (qint64 item : ChargeItems)
        add(item, 1);
    for (qint64 drug : Drugs)
        add(drug, 0);
    return lines;
}

// This is the stay-level result the save must leave, derived by `StayAuditResult` from the seven
// line results in the same order as `LoadSaveLines`.
QString LoadStayResult(qint64 serial)
{
    QStringList results;
    for (const LoadExpectedLine &l : LoadSaveLines(serial))
        results << l.result;
    return StayAuditResult(results);
}

// Each table is filled through `generate_series(1, stays)`, so stay i, visit i, patient i, bill i
// and prescription i all share the number i. Line ids are i*100+j, which lets a session compute a
// line's id from the stay or visit alone.
QStringList LoadFixture(int stays)
{
    QStringList s{
        QStringLiteral("insert into BM_BRFBB0 (FBBH00,FBMC00) values (1,'自费'),(3,'市医保')"),
        QStringLiteral("insert into IC_YBBRLB (YBLB00,YBMC00,FBBH00,YBZXLB) values "
                       "('01','市医保中心',3,'01'),('0101','市医保在职',3,'01')"),
        QStringLiteral(
            "insert into YF_YPZD00 (YPNM00,YPBM00,YPMC00,YPLB00) values "
            "(8001,'X1','阿莫西林','1'),(8002,'C1','当归','3'),(8003,'P1','六味地黄丸','2')"),
        QStringLiteral("insert into BM_YYSFXM (SFXMID,BH0000,XMMC00) values (5001,'S1','血常规'),"
                       "(5002,'S2','床位费'),(5003,'S3','护理费'),(5004,'S4','诊查费')"),
    };
    const QString n = QString::number(stays);
    // Every stay has fee category 3, centre `0101`, an admission date and a March discharge, and
    // its result column starts null. The stay-list turn filters on category 3 and March, so it
    // must return exactly `stays` rows. A stay no save touched keeps a null result.
    s << QStringLiteral("insert into ZY_BRXXB0 (ZYID00,ZYH000,BRID00,XM0000,BRFB00,YBLB00,YBBRLB,"
                        "YBKH00,RYRQ00,CYRQ00,RZKS00,RYBQ00,DQKS00,DQBQ00,ZZYS00,SHJG00) "
                        "select i, 'Z'||i, i, '病人'||i, 3, '0101', '11', 'K'||i, '20240301', "
                        "'20240310', 201, 301, 201, 301, 1001, null "
                        "from generate_series(1,%1) i")
             .arg(n);
    s << QStringLiteral("insert into ZY_BRFY00 (DJH000,ZYID00,BRID00) "
                        "select i, i, i from generate_series(1,%1) i")
             .arg(n);
    // Four charge lines per stay, MXID00 i*100+j with item 5000+j. With 30 stays that makes 120
    // lines.
    s << QStringLiteral("insert into ZY_FYMX00 (MXID00,DJH000,ZYID00,XMBH00,XMMC00,XMDJ00,XMSL00,"
                        "HJJE00,ZFBL00,YPBZ00,CZRQ00) "
                        "select i*100+j, i, i, 5000+j, '项目'||j, %2, 1, %2, 0, '0', '20240302' "
                        "from generate_series(1,%1) i, generate_series(1,4) j")
             .arg(n)
             .arg(LineAmount);
    s << QStringLiteral("insert into YF_ZYCF00 (CFLSH0,ZYID00,BRID00,DJH000,CFRQ00) "
                        "select i, i, i, i, '20240303' from generate_series(1,%1) i")
             .arg(n);
    // Three drug lines per stay, hung on prescription i, with drug 8000+j at the same amount as
    // the charge lines.
    s << QStringLiteral("insert into YF_ZYCFMX (CFMXID,CFLSH0,YPNM00,YPMC00,YPDJ00,YPSL00,HJJE00,"
                        "ZFBL00) select i*100+j, i, 8000+j, '药品'||j, %2, 1, %2, 0 "
                        "from generate_series(1,%1) i, generate_series(1,3) j")
             .arg(n)
             .arg(LineAmount);
    // These drug requests carry only a result. The concurrency check reads them as a third kind
    // with no deducted amount.
    s << QStringLiteral("insert into YF_YZYPSQ (SQID00,ZYID00,YPNM00,YPSL00) "
                        "select i*100+j, i, 8000+j, 1 "
                        "from generate_series(1,%1) i, generate_series(1,3) j")
             .arg(n);
    // As many outpatient visits: visit i has charge lines i*100+1..4 and prescription lines
    // i*100+51..53.
    s << QStringLiteral("insert into BM_BRXXB0 (BRID00,BRBLH0,XM0000) "
                        "select i, 'B'||i, '病人'||i from generate_series(1,%1) i")
             .arg(n);
    // Visit i reuses patient i from BM_BRXXB0 and starts with a null result, like the stays.
    s << QStringLiteral("insert into SF_BRXXB0 (GHID00,GHH000,BRID00,XM0000,BRFB00,YBLB00,YBBRLB,"
                        "YBKH00,GHKS00,GHYS00,JZYS00,GHRQ00,SHJG00) select i, 'G'||i, i, "
                        "'病人'||i, 3, '0101', '11', 'K'||i, 401, 1002, 1002, '20240305', null "
                        "from generate_series(1,%1) i")
             .arg(n);
    s << QStringLiteral("insert into SF_BRFY00 (DJH000,GHID00,BRID00,KDYS00,CZRQ00) "
                        "select i, i, i, 1002, '20240305' from generate_series(1,%1) i")
             .arg(n);
    s << QStringLiteral("insert into SF_FYMX00 (MXID00,DJH000,GHID00,BRID00,XMBH00,XMMC00,XMDJ00,"
                        "XMSL00,HJJE00,ZFBL00,YPBZ00,KDKS00,KDYS00,CZRQ00) "
                        "select i*100+j, i, i, i, 5000+j, '项目'||j, %2, 1, %2, 0, '0', 401, "
                        "1002, '20240305' from generate_series(1,%1) i, generate_series(1,4) j")
             .arg(n)
             .arg(LineAmount);
    s << QStringLiteral("insert into YF_MZCF00 (CFLSH0,DJH000,GHID00,BRID00,KDKS00,KDYS00,CFRQ00) "
                        "select i, i, i, i, 401, 1002, '20240305' from generate_series(1,%1) i")
             .arg(n);
    s << QStringLiteral("insert into YF_MZCFMX (CFID00,CFLSH0,YPNM00,YPMC00,YPDJ00,YPSL00,HJJE00,"
                        "ZFBL00) select i*100+50+j, i, 8000+j, '药品'||j, %2, 1, %2, 0 "
                        "from generate_series(1,%1) i, generate_series(1,3) j")
             .arg(n)
             .arg(LineAmount);
    return s;
}

// This is linear interpolation between neighbouring ranks. For {10, 20, 30, 40} and p = 50: rank =
// 0.5*3 = 1.5, lo = 1, hi = 2, giving 20 + (30-20)*0.5 = 25. For p = 100, `hi` is clamped to the
// last index. `values` is taken by value, so sorting leaves the caller's vector untouched.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = p / 100.0 * double(values.size() - 1);
    const size_t lo = size_t(std::floor(rank));
    const size_t hi = std::min(values.size() - 1, lo + 1);
    return values[lo] + (values[hi] - values[lo]) * (rank - double(lo));
}

namespace {

// `mutex` guards only `outcome`, while `nextSerial` is atomic so sessions take serials without
// locking. Serials start at 1, so no save writes a deducted amount of 0.
struct Shared
{
    std::mutex mutex;
    LoadOutcome outcome;
    std::atomic<qint64> nextSerial{1};
};

// This runs on its own thread. Everything it records stays in locals until the end, so the shared
// mutex is taken once per session and never during a timed operation.
void runSession(int session, const ConnectionSettings &settings, const LoadOptions &options,
                qint64 deadlineMs, Shared &shared)
{
    const QString alias = QStringLiteral("load_%1").arg(session);
    QMap<QString, std::vector<double>> millis;
    QStringList errors;
    QList<LoadSave> saves;
    QList<qint64> runs;
    QList<int> rowsPerRun;
    // The seed differs per session, so sessions draw different but repeatable sequences of stays
    // and visits.
    std::mt19937 random(unsigned(1000 + session));
    QElapsedTimer clock;
    clock.start();
    try {
        // If the open fails, the session records one error and returns without doing any turns.
        // The test then fails on the non-empty error list.
        OpenConnection(alias, settings, TransactionMode::KeepOpen);
    } catch (const AppError &e) {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.outcome.errors << QStringLiteral("session %1, open: %2").arg(session).arg(e.text());
        return;
    }
    {
        QSqlDatabase db = ConnectionOf(alias);
        const SqlDialect &dialect = DialectOf(db);
        StayListConditions list;
        list.feeCategory = QStringLiteral("3");
        list.dateFrom = QStringLiteral("20240301");
        list.dateTo = QStringLiteral("20240331");
        // Starting `turn` at the session number staggers the sessions: session 0 starts with a
        // save, 1 with a visit save, 2 with a stay list, 3 with a report, 4 with a save again.
        int turn = session;
        QElapsedTimer since;
        since.start();
        // The deadline is checked only before each turn, so the last operation of a session can
        // run past it.
        while (since.elapsed() < deadlineMs) {
            // a stay's save, a visit's save, a list and a report in four turns
            const int path = turn++ % 4;
            QElapsedTimer t;
            t.start();
            const char *pathName = path == 0   ? "save"
                                   : path == 1 ? "visit save"
                                   : path == 2 ? "stay list"
                                               : "report";
            // Half the saves go to the hot stays and visits every session audits.
            const auto pick = [&] {
                // `random()` is drawn twice: once to choose hot or any, then once for the number.
                // This gives 1..hotStays or 1..stays, so the hot ones come up far more often. Both
                // options must be positive, or the modulo divides by zero.
                return (random() % 2 == 0) ? qint64(random() % unsigned(options.hotStays)) + 1
                                           : qint64(random() % unsigned(options.stays)) + 1;
            };
            try {
                if (path == 1) {
                    const qint64 visit = pick();
                    // The serial is taken before the transaction. A save that fails leaves a gap
                    // in the serials, and it never reaches `saves`, so the checks treat its serial
                    // as never committed.
                    const qint64 serial = shared.nextSerial++;
                    QList<VisitSaveLine> lines;
                    int abnormal = 0;
                    for (const LoadExpectedLine &l : LoadSaveLines(serial)) {
                        const qint64 line = l.kind == 1 ? visit * 100 + (l.item - 5000)
                                                        : visit * 100 + 50 + (l.item - 8000);
                        // The visit save marks a charge line as 1 and a drug line as 2, whereas
                        // `LoadExpectedLine` uses 0 for drugs.
                        lines << VisitSaveLine{line, l.kind == 1 ? 1 : 2, l.result, l.deducted};
                        // Every shared reason contains this marker and the normal result does not,
                        // so `abnormal` counts the lines whose reason use count the save should
                        // raise.
                        if (l.result.contains(QStringLiteral("异常")))
                            ++abnormal;
                    }
                    // Patient and registration both use the visit number because the fixture gives
                    // visit i patient i.
                    VisitMark mark;
                    mark.patientId = visit;
                    mark.registrationId = visit;
                    RunInTransaction(db, VisitSaveStatements(lines, mark, dialect));
                    // The save is recorded only after `RunInTransaction` returns. A throw skips
                    // this line and goes to the rollback below.
                    saves << LoadSave{true, visit, serial, abnormal};
                } else if (path == 0) {
                    const qint64 stay = pick();
                    const qint64 serial = shared.nextSerial++;
                    QList<AuditSaveRow> rows;
                    int abnormal = 0;
                    for (const LoadExpectedLine &l : LoadSaveLines(serial)) {
                        rows << AuditSaveRow{stay, l.item, l.kind, l.result, l.deducted};
                        if (l.result.contains(QStringLiteral("异常")))
                            ++abnormal;
                    }
                    // As with the visit save, the stay counts as committed only once this call
                    // returns without throwing.
                    RunInTransaction(db, AuditSaveStatements(stay, rows, dialect));
                    saves << LoadSave{false, stay, serial, abnormal};
                } else if (path == 2) {
                    QSqlQuery q(db);
                    // The rows are only counted, so a forward-only query is enough.
                    q.setForwardOnly(true);
                    RunStatement(q, StayListStatement(list, dialect));
                    int n = 0;
                    while (q.next())
                        ++n;
                    // A wrong count is recorded as an error but does not throw, so the commit
                    // below still runs.
                    if (n != options.stays)
                        errors << QStringLiteral("session %1, stay list: %2 rows of %3")
                                      .arg(session)
                                      .arg(n)
                                      .arg(options.stays);
                    CommitWork(db);
                } else {
                    // The report protocol: the procedure writes its rows under a new run number,
                    // the window reads them by that number and removes them.
                    QSqlQuery q(db);
                    BeginWorkBefore(db, true);
                    RunStatement(q, Statement(QStringLiteral("select AD_ID0000, AS_YHMSG0 from "
                                                             "SP_YB_YBSR00_ZSRBL0(:ks, :js)"))
                                        .bind(QStringLiteral("ks"), QStringLiteral("20240301"))
                                        .bind(QStringLiteral("js"), QStringLiteral("20240331")));
                    // With no row, or a null run number, the procedure's message in column 1 goes
                    // into the AppError. The handler below records it and rolls back.
                    if (!q.next() || q.value(0).isNull())
                        throw AppError(QStringLiteral("no run: ") + q.value(1).toString());
                    const qint64 run = q.value(0).toLongLong();
                    QSqlQuery r(db);
                    RunStatement(
                        r, Statement(
                               QStringLiteral("select count(*) from BM_YYSFTJ where ID0000 = :run"))
                               .bind(QStringLiteral("run"), run));
                    // The count is read before the delete. The test then requires every run to
                    // report the same non-zero count, which shows each run saw only its own rows.
                    r.next();
                    const int rows = r.value(0).toInt();
                    QSqlQuery d(db);
                    // The delete runs in the same transaction as the read and is committed with
                    // it, so a committed run leaves none of its rows behind.
                    RunStatement(
                        d, Statement(QStringLiteral("delete from BM_YYSFTJ where ID0000 = :run"))
                               .bind(QStringLiteral("run"), run));
                    CommitWork(db);
                    runs << run;
                    rowsPerRun << rows;
                }
                // Only successful operations add a timing. A failed one adds an error instead, so
                // the per-path counts are counts of successes.
                millis[QString::fromLatin1(pathName)].push_back(double(t.nsecsElapsed()) / 1e6);
            } catch (const DbError &e) {
                // The driver's message is added to the recorded error.
                errors << QStringLiteral("session %1, %2: %3 (%4)")
                              .arg(session)
                              .arg(QString::fromLatin1(pathName), e.text(), e.driverMessage());
                // A failing rollback is swallowed so the session goes on to its next turn. The
                // error for the operation is already recorded.
                try {
                    RollbackWork(db);
                } catch (const AppError &) {
                }
            } catch (const AppError &e) {
                errors << QStringLiteral("session %1, %2: %3")
                              .arg(session)
                              .arg(QString::fromLatin1(pathName), e.text());
                try {
                    RollbackWork(db);
                } catch (const AppError &) {
                }
            }
        }
    }
    RemoveConnection(alias);
    std::lock_guard<std::mutex> lock(shared.mutex);
    // Each path's timings from this session are appended to the shared vector for that path. Paths
    // this session never completed add nothing.
    for (auto it = millis.begin(); it != millis.end(); ++it) {
        auto &all = shared.outcome.millis[it.key()];
        all.insert(all.end(), it.value().begin(), it.value().end());
    }
    shared.outcome.errors << errors;
    shared.outcome.committedSaves << saves;
    shared.outcome.runNumbers << runs;
    shared.outcome.rowsPerRun << rowsPerRun;
}

} // namespace

// One QThread runs each session. `deadline` is a duration in ms, measured from each session's own
// start. The lambda holds references to `settings`, `options` and `shared`, which stay valid
// because every thread is waited for before returning.
LoadOutcome RunLoad(const ConnectionSettings &settings, const LoadOptions &options)
{
    Shared shared;
    std::vector<std::unique_ptr<QThread>> threads;
    const qint64 deadline = qint64(options.seconds) * 1000;
    for (int i = 0; i < options.sessions; ++i) {
        threads.emplace_back(QThread::create([i, &settings, &options, deadline, &shared] {
            runSession(i, settings, options, deadline, shared);
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        t->wait();
    // All threads have finished, so no session still touches `shared` when its outcome is moved
    // out.
    return std::move(shared.outcome);
}
