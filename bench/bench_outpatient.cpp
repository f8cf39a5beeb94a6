// Outpatient audit at demo scale: a month's visit list and its grid against psql running the
// same statement, the cost lines loaded when moving to another visit, and a 200-line save
// (statement count and time, rolled back afterwards).
//
// Run against a database made by db/postgres/install (default name rz_demo) on the server
// named by RZ_TEST_PGHOST / RZ_TEST_PGPORT / RZ_TEST_PGUSER / RZ_TEST_PGPASSWORD:
//   bench_outpatient [database]
// At scale 100: db/postgres/install --database rz_demo100 --scale 100 ..., then
//   bench_outpatient rz_demo100
#include "BenchSupport.h"
#include "audit/InpatientAuditStatements.h"
#include "audit/OutpatientAuditStatements.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// References bind to the shared bench helpers so the calls below read short.
const auto &literalText = bench::LiteralText;
const auto &ms = bench::Millis;

// psql's time for a statement, and for starting and connecting alone.
std::pair<double, double> psqlTimes(const ConnectionSettings &s, const QString &database,
                                    const QString &sql)
{
    // -q and -o /dev/null keep psql's output out of the measurement; the password goes through
    // PGPASSWORD in the environment, not on the command line.
    const QStringList common = {QStringLiteral("-h"),       s.host,
                                QStringLiteral("-p"),       QString::number(s.port),
                                QStringLiteral("-U"),       s.user,
                                QStringLiteral("-d"),       database,
                                QStringLiteral("-q"),       QStringLiteral("-o"),
                                QStringLiteral("/dev/null")};
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    psql.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    psql.start(QStringLiteral("psql"), common + QStringList{QStringLiteral("-c"), sql});
    // Waits with no timeout; the exit code is not checked, so a failing statement still yields a
    // time.
    psql.waitForFinished(-1);
    const double statement = ms(t);
    t.restart();
    // A second run of 'select 1' gives the cost of starting psql and connecting, which the
    // printout shows beside the statement time.
    psql.start(QStringLiteral("psql"),
               common + QStringList{QStringLiteral("-c"), QStringLiteral("select 1")});
    psql.waitForFinished(-1);
    return {statement, ms(t)};
}

} // namespace

int main(int argc, char **argv)
{
    // The platform must be set before QApplication is constructed, since the platform is chosen
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString database = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rz_demo");
    const ConnectionSettings s = bench::DemoConnection(database);
    TfrmDB module;
    module.openMain(s);
    const SqlDialect &dialect = PostgresSql();

    DataSet q(MainAlias);
    q.setStatement(FeeCategoryStatement());
    q.open();
    QString category;
    // The loop keeps the FBBH00 of the last row in statement order; with no rows the category
    // stays empty.
    for (q.first(); !q.eof(); q.next())
        category = q.text(QStringLiteral("FBBH00"));
    q.close();
    q.setSql(QStringLiteral("select max(CZRQ00) as D from SF_BRFY00"));
    q.open();
    // Gives an invalid QDate if the table is empty or the text is not in yyyyMMdd form.
    const QDate last = QDate::fromString(q.text(QStringLiteral("D")), QStringLiteral("yyyyMMdd"));
    q.close();

    // The last full month before the newest document: its visits are audited by now.
    VisitListConditions c;
    c.feeCategory = category;
    // Example: a newest date of 20240315 gives month 2024-02-01, dateFrom 20240201 and dateTo
    // 20240229 (the first of March minus one day).
    const QDate month(last.addMonths(-1).year(), last.addMonths(-1).month(), 1);
    c.dateFrom = month.toString(QStringLiteral("yyyyMMdd"));
    c.dateTo = month.addMonths(1).addDays(-1).toString(QStringLiteral("yyyyMMdd"));
    const Statement visitList = VisitListStatement(c, dialect);

    const int runs = 3;
    // The large starting values are replaced by the first run's times; connectOnly keeps the last
    // run's value.
    double bestFill = 1e12, bestPsql = 1e12, connectOnly = 0;
    int visitCount = 0;
    DataSet visits(MainAlias);
    TDBGridEh grid;
    grid.resize(1400, 600);
    // Each run closes and reopens the visits, binds the grid again and fits the widths, so the
    // best-of figure covers the whole fill; psql is started after the timed part.
    for (int run = 0; run < runs; ++run) {
        visits.close();
        QElapsedTimer t;
        t.start();
        visits.setStatement(visitList);
        visits.open();
        grid.setDataSet(&visits);
        grid.setColumnsFromFields();
        FitColumnWidths(&grid);
        bestFill = std::min(bestFill, ms(t));
        visitCount = visits.recordCount();
        // literalText turns the statement into plain SQL text so psql can run it with -c.
        const auto [psqlMs, startMs] = psqlTimes(s, database, literalText(visitList));
        bestPsql = std::min(bestPsql, psqlMs);
        connectOnly = startMs;
    }
    std::printf("visit list %s..%s: %d visits; grid filled (query, rows, column widths) best of "
                "%d: %.1f ms\n",
                qPrintable(c.dateFrom), qPrintable(c.dateTo), visitCount, runs, bestFill);
    std::printf("psql, same statement, best of %d: %.1f ms (start and connect alone %.1f ms); "
                "ratio grid/psql %.2f\n",
                runs, bestPsql, connectOnly, bestFill / bestPsql);

    // The cost lines when moving to another visit.
    DataSet lines(MainAlias);
    // At most 500 moves, fewer if the month has fewer visits.
    const int moves = std::min(500, visits.recordCount());
    std::vector<double> times;
    int lineCount = 0;
    for (int p = 0; p < moves; ++p) {
        visits.moveTo(p);
        QElapsedTimer one;
        one.start();
        lines.close();
        lines.setStatement(VisitCostLinesStatement(visits.value(QStringLiteral("BRID00")),
                                                   visits.value(QStringLiteral("GHID00"))));
        lines.open();
        times.push_back(ms(one));
        lineCount += lines.recordCount();
    }
    // The first time is kept before sorting, because sorting would lose its position.
    const double first = times.front(); // cold: the server plans the statement
    std::sort(times.begin(), times.end());
    // Indexes into the sorted times; with 500 moves the median is element 250 and the 95th
    // percentile element 475.
    std::printf("cost lines per move: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms, "
                "first %.2f ms over %d visits (%.1f lines each)\n",
                times[times.size() / 2], times[times.size() * 95 / 100], times.back(), first, moves,
                double(lineCount) / moves);

    // A 200-line save (lines of the month's visits), rolled back.
    q.setSql(
        QStringLiteral(
            "select MXID00, XMBZ00, HJJE00 from vw_mz_ghfymx where CZRQ00>='%1' and CZRQ00<='%2' "
            "order by GHID00, XMBZ00, MXID00 limit 200")
            .arg(c.dateFrom, c.dateTo));
    q.open();
    QList<VisitSaveLine> saveLines;
    int n = 0;
    // Every fourth line (n = 0, 4, 8, ...) is marked with a reason and its full HJJE00 amount, the
    // others normal with 0; 200 lines give 50 marked lines.
    for (q.first(); !q.eof(); q.next(), ++n)
        saveLines << VisitSaveLine{
            q.value(QStringLiteral("MXID00")), q.value(QStringLiteral("XMBZ00")),
            n % 4 ? QStringLiteral("正常") : QStringLiteral("异常--重复收费"),
            n % 4 ? QVariant(0) : q.value(QStringLiteral("HJJE00"))};
    q.close();
    visits.moveTo(0);
    // The mark is built from the visit filter, the first visit's BRID00 and a null third value.
    const VisitMark mark{VisitFilter(c, dialect), visits.value(QStringLiteral("BRID00")),
                         QVariant()};
    const QList<Statement> save = VisitSaveStatements(saveLines, mark, dialect);
    QSqlDatabase db = ConnectionOf(MainAlias);
    QElapsedTimer t;
    t.start();
    {
        // All save statements run inside one transaction, which is rolled back below so the
        // database is left as it was.
        TransactionGuard guard(db);
        QSqlQuery query(db);
        for (const Statement &st : save) {
            query.prepare(st.text());
            for (const auto &[name, value] : st.binds())
                query.bindValue(u':' + name, value);
            if (!query.exec()) {
                std::printf("save failed: %s\n", qPrintable(query.lastError().text()));
                return 1;
            }
        }
        guard.rollback();
    }
    // The count printed beside the statements is lines plus one per fourth line plus one: 200 + 50
    // + 1 = 251 for 200 lines.
    std::printf("%lld-line save: %lld statements (one per line and reason: %lld), %.1f ms, "
                "rolled back\n",
                qlonglong(saveLines.size()), qlonglong(save.size()),
                qlonglong(saveLines.size() + saveLines.size() / 4 + 1), ms(t));
    return 0;
}
