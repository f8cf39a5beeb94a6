// Statistical reports at demo scale: each report for a month and a year run as the window
// runs it (statistics procedure, result read and rows removed in one transaction of the report
// connection, or the same-period statement on the worker connection; then the column widths),
// against psql running the same procedure and result statement, or the same statement, in the
// same run. Then the re-sort of a result of 10^4 rows (the ordered statement read again).
//
// Run against a database made by db/postgres/install on the server named by RZ_TEST_PGHOST /
// RZ_TEST_PGPORT / RZ_TEST_PGUSER / RZ_TEST_PGPASSWORD:
//   bench_reports [database] [rounds]
#include "BenchSupport.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStatements.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "db/WorkerRead.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// References bind to the shared bench helpers so the code below reads short.
const auto &literalText = bench::LiteralText;
const auto &literal = bench::Literal;
const auto &ms = bench::Millis;
const auto &median = bench::Median;

// Holds the connection settings, database name and round count shared by the psql runs and the
// report timings.
struct Bench
{
    ConnectionSettings settings;
    QString database;
    int rounds = 3;

    // The script goes in on standard input (-f -); -X skips the psql start-up file and
    // ON_ERROR_STOP=1 makes the first failing statement end the run with a nonzero exit, whose
    // error text is printed. The time is returned either way.
    double psql(const QString &script) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), settings.password);
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("psql"),
                {QStringLiteral("-h"), settings.host, QStringLiteral("-p"),
                 QString::number(settings.port), QStringLiteral("-U"), settings.user,
                 QStringLiteral("-d"), database, QStringLiteral("-q"), QStringLiteral("-X"),
                 QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-o"),
                 QStringLiteral("/dev/null"), QStringLiteral("-f"), QStringLiteral("-")});
        p.write(script.toUtf8());
        // Closing the write channel ends psql's input so it can exit; without it the unbounded
        // wait below would not return.
        p.closeWriteChannel();
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::printf("psql failed: %s\n", p.readAllStandardError().constData());
        return ms(t);
    }

    // Even rounds run the window first and odd rounds psql first, so neither side always runs
    // second on a warm cache; with 3 rounds the order is window, psql, window. The row count comes
    // from the last round, and the medians are compared.
    void report(const QString &title, const std::function<int()> &window,
                const QString &psqlScript) const
    {
        std::vector<double> w, p;
        psql(psqlScript); // warm the cache once for both
        int rows = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            if (r % 2 == 0) {
                t.start();
                rows = window();
                w.push_back(ms(t));
                p.push_back(psql(psqlScript));
            } else {
                p.push_back(psql(psqlScript));
                t.start();
                rows = window();
                w.push_back(ms(t));
            }
        }
        std::printf("%-44s %6d rows  window %9.1f ms  psql %9.1f ms  ratio %.2f\n",
                    qPrintable(title), rows, median(w), median(p), median(w) / median(p));
        std::fflush(stdout);
    }
};

// psql's way of a statistics report: the procedure, its run's rows, then the rows go.
QString procedureScript(const StatisticsProcedure &procedure, StatisticsReport report)
{
    QStringList arguments;
    for (const auto &[name, value] : procedure.inputs)
        arguments << name + QStringLiteral(" => ") + literal(value);
    const QString result = literalText(ReportResultStatement(report, 0))
                               .replace(QStringLiteral("ID0000=0"), QStringLiteral("ID0000=:run"));
    return QStringLiteral("begin;\nselect AD_ID0000 as run from %1(%2) \\gset\n%3;\n"
                          "delete from BM_YYSFTJ where ID0000=:run;\ncommit;\n")
        .arg(procedure.name, arguments.join(QStringLiteral(", ")), result);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench bench;
    bench.database = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rz_demo");
    // atoi gives 0 for text that is not a number, and the max makes 0 or negative counts one
    // round.
    bench.rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    bench.settings = bench::DemoConnection(bench.database);
    const ConnectionSettings &s = bench.settings;
    TfrmDB module;
    module.openMain(s);

    DataSet q(MainAlias);
    q.open(Statement(QStringLiteral("select max(CYRQ00) as D, count(*) as N from ZY_BRXXB0")));
    const QDate last = QDate::fromString(q.text(QStringLiteral("D")), QStringLiteral("yyyyMMdd"));
    std::printf("%s stays, discharges up to %s, median of %d rounds\n",
                qPrintable(q.text(QStringLiteral("N"))),
                qPrintable(last.toString(QStringLiteral("yyyyMMdd"))), bench.rounds);
    q.close();

    TDBGridEh grid;
    grid.resize(1400, 700);
    DataSet result(MainAlias);
    grid.setDataSet(&result);
    WorkerRead read(QStringLiteral("bench_reports"));

    struct Period
    {
        const char *name;
        QDate from;
        QDate to;
    };
    // Example: a last discharge of 2024-03-15 gives the month 20240201..20240229 and the year
    // 20230316..20240315.
    const QDate monthStart(last.year(), last.month(), 1);
    const Period periods[] = {{"month", monthStart.addMonths(-1), monthStart.addDays(-1)},
                              {"year", last.addYears(-1).addDays(1), last}};
    const QList<std::pair<const char *, StatisticsReport>> reports{
        {"住院次均费用", StatisticsReport::InpatientAverage},
        {"门诊次均费用", StatisticsReport::OutpatientAverage},
        {"门诊医生次均费用", StatisticsReport::DoctorAverage},
        {"住院各医保大中心次均费用", StatisticsReport::CentreAverage},
        {"住院新农合目录外药占比", StatisticsReport::RuralOffCatalogue},
        {"门诊/住院医保收入占比", StatisticsReport::InsuredIncomeShare}};
    for (const Period &p : periods) {
        const QString from = p.from.toString(QStringLiteral("yyyyMMdd"));
        const QString to = p.to.toString(QStringLiteral("yyyyMMdd"));
        std::printf("-- a %s: %s..%s\n", p.name, qPrintable(from), qPrintable(to));
        for (const auto &[name, report] : reports) {
            const StatisticsProcedure procedure = ReportProcedure(report, from, to);
            // InsuredIncomeShare is run with a rollback as cleanup, every other report with a
            // delete.
            const ReportCleanup cleanup = report == StatisticsReport::InsuredIncomeShare
                                              ? ReportCleanup::Rollback
                                              : ReportCleanup::Delete;
            bench.report(
                QString::fromUtf8(name) + QStringLiteral(" (%1)").arg(QString::fromLatin1(p.name)),
                [&, report = report] {
                    RunStatisticsReport(
                        read, result, procedure,
                        [report](double run) { return ReportResultStatement(report, run); },
                        cleanup);
                    FitColumnWidths(&grid);
                    return result.recordCount();
                },
                procedureScript(procedure, report));
        }
        for (bool inpatient : {true, false}) {
            SamePeriodConditions c;
            c.inpatient = inpatient;
            c.date = p.from;
            // Year mode is chosen from the period's name.
            c.byYear = QString::fromLatin1(p.name) == QStringLiteral("year");
            const Statement st = SamePeriodStatement(c, PostgresSql());
            bench.report(
                QString::fromUtf8(inpatient ? "住院科室收入同期对比" : "门诊科室收入同期对比") +
                    QStringLiteral(" (%1)").arg(QString::fromLatin1(p.name)),
                [&] {
                    DataSet same(MainAlias);
                    // The grid shows the local data set only while it exists and is bound back to
                    // the result before the lambda returns and destroys it.
                    grid.setDataSet(&same);
                    read.run(same, st);
                    FitColumnWidths(&grid);
                    grid.setDataSet(&result);
                    return same.recordCount();
                },
                literalText(st) + QStringLiteral(";\n"));
        }
    }

    // Re-sort of 10^4 rows: a run of that size, read again in the order of a column.
    const QString fillAlias = QStringLiteral("bench_fill");
    // A separate connection like the main one, so the fill and the cleanup commit on their own.
    OpenConnectionLike(fillAlias, MainAlias);
    QSqlDatabase db = ConnectionOf(fillAlias);
    {
        TransactionGuard guard(db);
        QSqlQuery fill(db);
        // The 10^4 rows all carry run id -1, the id read back below; for example i=100 gives
        // XMHJ00 3 (100%97), SFXM01 150 and SFXM10 37.5 (150/(1+3)).
        fill.exec(QStringLiteral(
            "insert into BM_YYSFTJ (ID0000,BMBH00,BMMC00,SJYSXM,XMHJ00,SFXM01,SFXM02,SFXM03,"
            "SFXM04,SFXM05,SFXM06,SFXM07,SFXM08,SFXM09,SFXM10,SFXM11,SFXM12) select -1,i,'科室'||i,"
            "'医生'||i,i%97,i*1.5,i*0.5,i*0.25,i*0.1,i*0.2,33.3,16.7,6.7,i*1.5/(1+i%97),1,1,40 "
            "from generate_series(1,10000) i"));
        guard.commit();
    }
    const Statement base = ReportResultStatement(StatisticsReport::DoctorAverage, -1);
    std::vector<double> times;
    for (int r = 0; r < std::max(3, bench.rounds); ++r) {
        QElapsedTimer t;
        t.start();
        // The direction changes each round (Down when r is even, Up when odd), so every read
        // returns a new order.
        result.open(ReorderedStatement(
            base, {{QStringLiteral("SFXM09"), r % 2 ? SortMark::Up : SortMark::Down}}));
        // Formats the fields at indexes 2 to 14, thirteen in all, as part of the timed step.
        for (int i = 2; i < 15; ++i)
            result.setDisplayFormat(result.fieldName(i), QStringLiteral("#,##0.00"));
        times.push_back(ms(t));
    }
    std::printf("re-sort of %d rows (read again ordered, formats): %.1f ms (median)\n",
                result.recordCount(), median(times));
    {
        TransactionGuard guard(db);
        QSqlQuery clean(db);
        // Removes the -1 rows added for the re-sort.
        clean.exec(QStringLiteral("delete from BM_YYSFTJ where ID0000=-1"));
        guard.commit();
    }
    // Drops this copy of the handle so none is held when the connection is removed.
    db = QSqlDatabase();
    RemoveConnection(fillAlias);
    CloseWorkerConnections();
    return 0;
}
