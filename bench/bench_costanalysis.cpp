// Cost analysis at demo scale: for a month and a year of one centre, each window's result read
// as the window reads it (worker connection, rows into the data set, grid with footers and
// column widths), against psql running the same statement in the same run; the memory the
// result holds; and the categories per doctor / ward that the charts of those two windows
// read.
//
// Run against a database made by db/postgres/install (default name rz_demo) on the server
// named by RZ_TEST_PGHOST / RZ_TEST_PGPORT / RZ_TEST_PGUSER / RZ_TEST_PGPASSWORD:
//   bench_costanalysis [database] [rounds]
// At scale 100: db/postgres/install --database rz_demo100 --scale 100 ..., then
//   bench_costanalysis rz_demo100
#include "BenchSupport.h"
#include "analysis/CostAnalysisStatements.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/SqlDialect.h"
#include "db/WorkerRead.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const auto &literalText = bench::LiteralText;
const auto &ms = bench::Millis;
const auto &median = bench::Median;

struct Bench
{
    ConnectionSettings settings;
    QString database;
    int rounds = 3;
    // What psql spends without a statement of weight (process start, connection, sign-in),
    // so that its figures can also be read net of it.
    double psqlStart = 0;

    QStringList psqlArgs() const
    {
        return {QStringLiteral("-h"),       settings.host,
                QStringLiteral("-p"),       QString::number(settings.port),
                QStringLiteral("-U"),       settings.user,
                QStringLiteral("-d"),       database,
                QStringLiteral("-q"),       QStringLiteral("-o"),
                QStringLiteral("/dev/null")};
    }

    double psql(const QString &sql) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), settings.password);
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("psql"), psqlArgs() << QStringLiteral("-c") << sql);
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::printf("psql failed: %s\n", p.readAllStandardError().constData());
        return ms(t);
    }

    // The window's way: the worker read, the grid with its columns, footers and widths.
    double window(const Statement &st, DataSet &target, TDBGridEh &grid, WorkerRead &read) const
    {
        QElapsedTimer t;
        t.start();
        read.run(target, st);
        grid.setDataSet(&target);
        grid.setColumnsFromFields();
        grid.setFooterRowCount(1);
        for (int c = 1; c < grid.columnCount(); ++c)
            grid.setFooterSum(c);
        for (int c = 1; c < grid.columnCount(); ++c)
            (void)grid.footerSum(c);
        FitColumnWidths(&grid);
        return ms(t);
    }

    void compare(const QString &title, const Statement &st) const
    {
        DataSet target(MainAlias);
        TDBGridEh grid;
        grid.resize(1400, 700);
        WorkerRead read(QStringLiteral("bench"));
        std::vector<double> windowTimes, psqlTimes;
        psql(literalText(st)); // warm the cache once for both
        for (int r = 0; r < rounds; ++r) {
            // alternate who goes first, so neither always meets a colder cache
            if (r % 2 == 0) {
                windowTimes.push_back(window(st, target, grid, read));
                psqlTimes.push_back(psql(literalText(st)));
            } else {
                psqlTimes.push_back(psql(literalText(st)));
                windowTimes.push_back(window(st, target, grid, read));
            }
        }
        const double w = median(windowTimes), p = median(psqlTimes);
        const double net = std::max(1.0, p - psqlStart);
        std::printf("%-40s %7d rows  grid filled %8.1f ms  psql %8.1f ms (net %8.1f)  ratio "
                    "%.2f (net %.2f)  data set %.2f MB\n",
                    qPrintable(title), target.recordCount(), w, p, net, w / p, w / net,
                    target.storedBytes() / 1048576.0);
        std::printf("RATIO\tcost analysis: %s, grid filled / psql\t%.1f ms\t%.1f ms\t%.2f\n",
                    qPrintable(title), w, p, w / p);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench bench;
    bench.database = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rz_demo");
    bench.rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    ConnectionSettings &s = bench.settings;
    s.driver = QStringLiteral("QPSQL");
    s.host = qEnvironmentVariable("RZ_TEST_PGHOST");
    s.port = qEnvironmentVariableIntValue("RZ_TEST_PGPORT");
    s.user = qEnvironmentVariable("RZ_TEST_PGUSER");
    s.password = qEnvironmentVariable("RZ_TEST_PGPASSWORD");
    s.serverName = bench.database;
    TfrmDB module;
    module.openMain(s);
    const SqlDialect &dialect = PostgresSql();
    {
        std::vector<double> starts;
        for (int r = 0; r < 5; ++r)
            starts.push_back(bench.psql(QStringLiteral("select 1")));
        bench.psqlStart = median(starts);
        std::printf("psql start, connection and a trivial statement: %.1f ms (median of 5)\n",
                    bench.psqlStart);
    }

    // the centre with the most settlements, and the last settlement date
    DataSet q(MainAlias);
    q.setSql(QStringLiteral("select yblb00 as C, max(jzrq00) as D, count(*) as N from sf_jzb000 "
                            "group by yblb00 order by 3 desc"));
    q.open();
    const QString centre = q.text(QStringLiteral("C"));
    const QDate last = QDate::fromString(q.text(QStringLiteral("D")), QStringLiteral("yyyyMMdd"));
    q.close();
    q.setSql(QStringLiteral("select count(*) as N from sf_jzb000"));
    q.open();
    std::printf("centre %s (of %s outpatient settlements), periods up to %s, median of %d "
                "rounds\n",
                qPrintable(centre), qPrintable(q.text(QStringLiteral("N"))),
                qPrintable(last.toString(QStringLiteral("yyyyMMdd"))), bench.rounds);

    struct Period
    {
        const char *name;
        QDate from;
    };
    const Period periods[] = {{"month", QDate(last.year(), last.month(), 1).addMonths(-1)},
                              {"year", last.addYears(-1).addDays(1)}};
    for (const Period &p : periods) {
        CostAnalysisConditions c;
        c.centreCode = centre;
        c.dateFrom = p.from.toString(QStringLiteral("yyyyMMdd"));
        c.dateTo = (QString::fromLatin1(p.name) == QStringLiteral("month")
                        ? p.from.addMonths(1).addDays(-1)
                        : last)
                       .toString(QStringLiteral("yyyyMMdd"));
        std::printf("-- a %s: %s..%s\n", p.name, qPrintable(c.dateFrom), qPrintable(c.dateTo));
        const QString suffix = QStringLiteral(" (%1)").arg(QString::fromLatin1(p.name));
        bench.compare(QStringLiteral("outpatient by visit") + suffix,
                      OutpatientCostByPatientStatement(c, dialect));
        bench.compare(QStringLiteral("outpatient by doctor") + suffix,
                      OutpatientCostByDoctorStatement(c, dialect));
        bench.compare(QStringLiteral("  chart: categories by doctor") + suffix,
                      OutpatientCategoriesByDoctorStatement(c, dialect));
        bench.compare(QStringLiteral("inpatient by stay") + suffix,
                      InpatientCostByPatientStatement(c, dialect));
        bench.compare(QStringLiteral("inpatient by ward") + suffix,
                      InpatientCostByWardStatement(c, dialect));
        bench.compare(QStringLiteral("  chart: categories by ward") + suffix,
                      InpatientCategoriesByWardStatement(c, dialect));
    }
    CloseWorkerConnections();
    return 0;
}
