// Settlement comparison: the import of a centre's sheet of 5·10^4 rows (.xlsx and .xls,
// written by openpyxl and xlwt), read whole and then written in one transaction, and as the
// window imports it (the rows written while the rest of the file is read), against PostgreSQL's
// COPY of the same rows from CSV through psql in the same run; and the comparisons of a month of
// one centre as the window runs them, against psql running the same statements.
//
// Run against a database made by db/postgres/install (default name rz_demo) on the server
// named by RZ_TEST_PGHOST / RZ_TEST_PGPORT / RZ_TEST_PGUSER / RZ_TEST_PGPASSWORD:
//   bench_comparison [database] [rows] [rounds]
// The work tables get the rows under the import name "bench$" and lose them at the end.
#include "BenchSupport.h"
#include "analysis/ComparisonImport.h"
#include "analysis/ComparisonStatements.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "db/WorkerRead.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// The processor time this process has used, in milliseconds: on a machine shared with other
// work the wall time of a step says more about the others than about the step.
double cpuMillis()
{
    // CLOCK_PROCESS_CPUTIME_ID counts CPU time across all of this process's threads; seconds times
    // 1000 plus nanoseconds divided by 1e6 gives milliseconds.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Short local names for the shared helpers; median copies its vector, so the callers' vectors stay
// unsorted.
const auto &literalText = bench::LiteralText;
const auto &ms = bench::Millis;
const auto &median = bench::Median;

// The sheet's rows: outpatient layout, amounts with cents, names with Chinese characters.
const char *Writer = R"PY(
import csv, sys, openpyxl, xlwt
out, n = sys.argv[1], int(sys.argv[2])
head = ["列%d" % i for i in range(27)]
rows = []
for i in range(n):
    r = [""] * 27
    r[0], r[1], r[4], r[5] = i + 1, "JS%08d" % i, "YB%010d" % (i * 7919 % 10**10), "病人%d号" % (i % 5000)
    r[7], r[8], r[11] = (i % 300) / 4, (i % 700) / 4, (i % 300) / 4 + (i % 700) / 4
    r[25] = "202612%02d" % (1 + i % 28)
    rows.append(r)
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("bench")
ws.append(head)
for r in rows:
    ws.append([v if v != "" else None for v in r])
wb.save(out + "/bench.xlsx")
book = xlwt.Workbook(encoding="utf-8")
s = book.add_sheet("bench")
for c, v in enumerate(head):
    s.write(0, c, v)
for i, r in enumerate(rows):
    for c, v in enumerate(r):
        if v != "":
            s.write(i + 1, c, v)
book.save(out + "/bench.xls")
with open(out + "/bench.csv", "w", newline="") as f:
    w = csv.writer(f)
    for r in rows:
        w.writerow([("%g" % v if isinstance(v, float) else v) for v in r] + ["bench$"])
)PY";

// Shared run state: the connection, the database and the round count, plus psqlStart, which main
// measures once and subtracts from psql times to give net figures.
struct Bench
{
    ConnectionSettings settings;
    QString database;
    int rounds = 3;
    // Stays 0 until main takes the median of five trivial psql runs.
    double psqlStart = 0;

    // Runs one psql process and returns its wall time in milliseconds, process start and
    // connection included.
    double psql(const QStringList &commands) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), settings.password);
        p.setProcessEnvironment(env);
        // -X skips the psql startup file so local settings do not alter the run; ON_ERROR_STOP=1
        // makes psql stop at the first failing command and exit non-zero.
        QStringList args{QStringLiteral("-X"), QStringLiteral("-q"),
                         QStringLiteral("-h"), settings.host,
                         QStringLiteral("-p"), QString::number(settings.port),
                         QStringLiteral("-U"), settings.user,
                         QStringLiteral("-d"), database,
                         QStringLiteral("-o"), QStringLiteral("/dev/null"),
                         QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")};
        // Each command gets its own -c; psql runs them in the given order in one session.
        for (const QString &c : commands)
            args << QStringLiteral("-c") << c;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("psql"), args);
        p.waitForFinished(-1);
        // A failure is printed, but its time is still returned and used.
        if (p.exitCode() != 0)
            std::printf("psql failed: %s\n", p.readAllStandardError().constData());
        return ms(t);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // QCoreApplication is enough here, since this benchmark creates no widgets.
    QCoreApplication app(argc, argv);
    Bench bench;
    bench.database = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rz_demo");
    // atoi of a non-number gives 0, which the max raises to 1, so rows and rounds are never below
    // 1.
    const int rows = argc > 2 ? std::max(1, atoi(argv[2])) : 50000;
    bench.rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    bench.settings = bench::DemoConnection(bench.database);
    const ConnectionSettings &s = bench.settings;
    TfrmDB module;
    // Opens the MainAlias connection that the data sets, ConnectionOf and the writes below use.
    module.openMain(s);
    {
        std::vector<double> starts;
        for (int r = 0; r < 5; ++r)
            starts.push_back(bench.psql({QStringLiteral("select 1")}));
        bench.psqlStart = median(starts);
        std::printf("psql start, connection and a trivial statement: %.1f ms (median of 5)\n",
                    bench.psqlStart);
    }

    // The directory and the three files written into it are removed when dir goes out of scope at
    // the end of main.
    QTemporaryDir dir;
    {
        QProcess py;
        // The arguments after the -c script become sys.argv[1] and [2] (output directory and row
        // count); the script writes bench.xlsx, bench.xls and bench.csv there.
        py.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(Writer), dir.path(), QString::number(rows)});
        py.waitForFinished(-1);
        if (py.exitCode() != 0) {
            std::printf("the workbooks could not be written (python3-openpyxl, python3-xlwt): %s\n",
                        py.readAllStandardError().constData());
            return 1;
        }
    }
    // The CSV script appends "bench$" as each row's last column, so this delete removes the copied
    // rows as well as the imported ones.
    const QString clear = QStringLiteral("delete from XT_MZYBSJ_TEMP00 where name00='bench$'");
    std::printf("-- import of %d rows, median of %d rounds\n", rows, bench.rounds);
    std::vector<double> copies;
    // Each round clears the table first, so every COPY loads into a table without the previous
    // round's rows; only the copy call's time is kept.
    for (int r = 0; r < bench.rounds; ++r) {
        bench.psql({clear});
        // \copy is a psql meta-command, so psql reads the file on the client side.
        copies.push_back(bench.psql(
            {QStringLiteral("\\copy XT_MZYBSJ_TEMP00 from '%1/bench.csv' csv").arg(dir.path())}));
    }
    // The psql start time is subtracted from the copy time, with a floor of 1 ms so the rates and
    // percentages never divide by zero or by a negative value; copy 800 and start 40 give 760.
    const double copy = median(copies), copyNet = std::max(1.0, copy - bench.psqlStart);
    // rows / ms * 1000 is rows per second: 50000 rows in 800 ms gives 62500.
    std::printf("%-34s %9.1f ms (net of psql's start %9.1f ms)  %8.0f rows/s (net %8.0f)\n",
                "COPY from CSV (psql \\copy)", copy, copyNet, rows / copy * 1000,
                rows / copyNet * 1000);
    for (const char *ext : {"xlsx", "xls"}) {
        std::vector<double> reads, writes, totals, readCpus, writeCpus;
        for (int r = 0; r < bench.rounds; ++r) {
            // One wall timer runs across the read and the write, so the write time is derived as
            // total minus read; processor time is sampled at the same two points.
            SettlementSheet sheet;
            QString error;
            QElapsedTimer t;
            t.start();
            const double cpuStart = cpuMillis();
            if (!ReadSettlementSheet(SettlementKind::Outpatient,
                                     dir.filePath(QStringLiteral("bench.") + QLatin1String(ext)),
                                     &sheet, &error)) {
                std::printf("read failed: %s\n", qPrintable(error));
                return 1;
            }
            const double read = ms(t);
            const double cpuRead = cpuMillis();
            readCpus.push_back(cpuRead - cpuStart);
            sheet.importName = QStringLiteral("bench$");
            // importName is set first, so the written rows carry "bench$" and fall under clear.
            WriteSettlementSheet(ConnectionOf(MainAlias), sheet);
            totals.push_back(ms(t));
            writeCpus.push_back(cpuMillis() - cpuRead);
            reads.push_back(read);
            writes.push_back(totals.back() - read);
            // A short read is reported, but the round is still counted.
            if (sheet.rows.size() != rows)
                std::printf("read %lld rows of %d\n", qlonglong(sheet.rows.size()), rows);
        }
        // as the window imports: reading and writing at once
        std::vector<double> overlapped;
        // Timed end to end; any result other than Imported ends the program with 1.
        for (int r = 0; r < bench.rounds; ++r) {
            SettlementSheet sheet;
            QString error;
            QElapsedTimer t;
            t.start();
            // bench.xlsx is imported as "bench$"
            if (ImportSettlementFile(ConnectionOf(MainAlias), SettlementKind::Outpatient,
                                     dir.filePath(QStringLiteral("bench.") + QLatin1String(ext)),
                                     &sheet, &error) != SettlementImport::Imported) {
                std::printf("import failed: %s\n", qPrintable(error));
                return 1;
            }
            overlapped.push_back(ms(t));
        }
        const double both = median(overlapped);
        // copy / both * 100 above 100 means the import beat COPY.
        std::printf("import .%-4s reading and writing at once %8.1f ms  %8.0f rows/s  = %3.0f %% "
                    "of COPY (net %3.0f %%)\n",
                    ext, both, rows / both * 1000, copy / both * 100, copyNet / both * 100);
        // Medians are taken per column, so the printed read and write need not add up to the
        // printed total.
        const double total = median(totals), write = median(writes);
        std::printf("import .%-4s read %8.1f ms  write %8.1f ms  total %8.1f ms  %8.0f rows/s  "
                    "= %3.0f %% of COPY (net %3.0f %%); writing alone %3.0f %% of COPY (net)\n",
                    ext, median(reads), write, total, rows / total * 1000, copy / total * 100,
                    copyNet / total * 100, copyNet / write * 100);
        std::printf("             processor time of this process: read %8.1f ms  write %8.1f ms "
                    "(the server's part of the write not counted)\n",
                    median(readCpus), median(writeCpus));
    }
    // Leaves the import rows out of the outpatient work table before the comparisons refill it.
    bench.psql({clear});

    // the comparisons: the centre with the most outpatient settlements, its last month, the
    // sheet made of its own patient-days
    DataSet q(MainAlias);
    // Ordered by count, descending, so the first row gives the centre with the most settlements
    // and its latest jzrq00 as yyyyMMdd text.
    q.setSql(
        QStringLiteral("select m.ybmc00 as C, max(h.jzrq00) as D from sf_jzb000 h, ic_ybbrlb m "
                       "where h.yblb00=m.yblb00 group by m.ybmc00 order by count(*) desc"));
    q.open();
    const QString centre = q.text(QStringLiteral("C"));
    const QDate last = QDate::fromString(q.text(QStringLiteral("D")), QStringLiteral("yyyyMMdd"));
    q.close();
    SettlementComparison c;
    c.centreName = centre;
    c.importName = QStringLiteral("bench$");
    // The first of last's month moved back one month, and the day before that first, bound the
    // whole calendar month before the one holding the last date: a last date in March gives
    // February 1 to its final day.
    c.dateFrom =
        QDate(last.year(), last.month(), 1).addMonths(-1).toString(QStringLiteral("yyyyMMdd"));
    c.dateTo = QDate(last.year(), last.month(), 1).addDays(-1).toString(QStringLiteral("yyyyMMdd"));
    // Each work table loses its "bench$" rows and is refilled from the centre's own settlements
    // for the period, so both sides of the comparisons have matching rows.
    for (const QString table :
         {QStringLiteral("XT_MZYBSJ_TEMP00"), QStringLiteral("XT_ZYYBSJ_TEMP00")}) {
        const bool out = table == u"XT_MZYBSJ_TEMP00";
        bench.psql({QStringLiteral("delete from %1 where name00='bench$'").arg(table)});
        // In the outpatient fill, a group whose row count is a multiple of 50 gets 0.01 added to
        // its total; the inpatient fill stores its sums as text through to_char.
        bench.psql(
            {(out ? QStringLiteral(
                        "insert into XT_MZYBSJ_TEMP00 "
                        "(temp04,temp05,temp07,temp08,temp11,temp25,name00) "
                        "select "
                        "trim(n.ybid00),trim(n.brxm00),sum(h.grzhzf),sum(h.tcjjzf),sum(h.hjje00)+"
                        "case when mod(count(*),50)=0 then 0.01 else 0 end,h.jzrq00,'bench$' "
                        "from sf_jzb000 h,bm_brxxb0 n,ic_ybbrlb m where h.brid00=n.brid00 and "
                        "h.yblb00=m.yblb00 and m.ybmc00='%1' and h.jzrq00 between '%2' and '%3' "
                        "group by h.jzrq00,n.ybid00,n.brxm00")
                  : QStringLiteral(
                        "insert into XT_ZYYBSJ_TEMP00 "
                        "(temp07,temp06,temp10,temp11,temp14,temp03,name00) "
                        "select "
                        "trim(n.ybid00),trim(n.brxm00),to_char(sum(h.grzhzf)),to_char(sum(h.tcjjzf)"
                        "),"
                        "to_char(sum(h.hjje00)),h.jzrq00,'bench$' "
                        "from zy_jzb000 h,bm_brxxb0 n,ic_ybbrlb m where h.brid00=n.brid00 and "
                        "h.yblb00=m.yblb00 and m.ybmc00='%1' and h.jzrq00 between '%2' and '%3' "
                        "group by h.jzrq00,n.ybid00,n.brxm00"))
                 .arg(QString(centre).replace(u'\'', QStringLiteral("''")), c.dateFrom, c.dateTo)});
    }
    std::printf("-- comparisons of %s, %s..%s, median of %d rounds\n", qPrintable(centre),
                qPrintable(c.dateFrom), qPrintable(c.dateTo), bench.rounds);
    const SqlDialect &d = PostgresSql();
    const std::pair<const char *, Statement> statements[] = {
        {"outpatient hospital only", OutpatientHospitalOnlyStatement(c, d)},
        {"outpatient insurance only", OutpatientInsuranceOnlyStatement(c, d)},
        {"inpatient hospital only", InpatientHospitalOnlyStatement(c, d)},
        {"inpatient insurance only", InpatientInsuranceOnlyStatement(c, d)},
        {"inpatient amounts differ", InpatientAmountsDifferStatement(c, d)}};
    // One worker read is reused for every statement and round.
    WorkerRead read(QStringLiteral("bench_comparison"), MainAlias);
    for (const auto &[name, st] : statements) {
        std::vector<double> window, psql;
        bench.psql({literalText(st)}); // warm the cache once for both
        int count = 0;
        // Each round reads into a fresh data set and then runs psql; the window always goes first.
        for (int r = 0; r < bench.rounds; ++r) {
            DataSet target(MainAlias);
            QElapsedTimer t;
            t.start();
            read.run(target, st);
            window.push_back(ms(t));
            // The row count printed is the one from the last round.
            count = target.recordCount();
            psql.push_back(bench.psql({literalText(st)}));
        }
        // As with COPY, net subtracts psql's start time and is floored at 1 ms.
        const double w = median(window), p = median(psql), net = std::max(1.0, p - bench.psqlStart);
        std::printf(
            "%-28s %7d rows  window %8.1f ms  psql %8.1f ms (net %8.1f)  ratio %.2f (net %.2f)\n",
            name, count, w, p, net, w / p, w / net);
    }
    // Removes the "bench$" rows from both work tables, leaving them as they were before the
    // comparisons.
    for (const QString table :
         {QStringLiteral("XT_MZYBSJ_TEMP00"), QStringLiteral("XT_ZYYBSJ_TEMP00")})
        bench.psql({QStringLiteral("delete from %1 where name00='bench$'").arg(table)});
    // Called after the last worker read, just before the program exits.
    CloseWorkerConnections();
    return 0;
}
