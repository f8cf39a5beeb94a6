// Sessions side by side: the same sessions as tst_concurrency (inpatient and outpatient
// saves, stay lists, report runs), first one session alone, then 20 at once, each for a bounded
// time on a fresh copy of the hospital schema. Prints per path the count, median, 95th percentile
// and maximum, and the 95th percentile under load as a ratio to the one alone.
//
// Uses the environment scripts/test sets up (RZ_TEST_PGHOST, RZ_TEST_PGPORT, RZ_TEST_PGUSER,
// RZ_TEST_PGPASSWORD, RZ_TEST_TEMPLATE):
//   bench_load [seconds per run, default 20] [sessions, default 20]
#include "LoadDriver.h"

#include "common/TestDatabase.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

LoadOutcome runOnce(int sessions, int seconds)
{
    TestDatabase database;
    QString error;
    if (!database.create(&error)) {
        std::fprintf(stderr, "bench_load: %s\n", qPrintable(error));
        std::exit(2);
    }
    LoadOptions options;
    options.sessions = sessions;
    options.seconds = seconds;
    QStringList fixture = LoadFixture(options.stays);
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    if (!database.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error)) {
        std::fprintf(stderr, "bench_load: %s\n", qPrintable(error));
        std::exit(2);
    }
    LoadOutcome out = RunLoad(database.superuser(), options);
    for (const QString &e : out.errors.mid(0, 5))
        std::fprintf(stderr, "error: %s\n", qPrintable(e));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const int sessions = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    const LoadOutcome alone = runOnce(1, seconds);
    const LoadOutcome many = runOnce(sessions, seconds);
    std::printf("%d s per run; errors: alone %lld, %d sessions %lld\n", seconds,
                qlonglong(alone.errors.size()), sessions, qlonglong(many.errors.size()));
    std::printf(
        "%-10s %28s   %40s   %s\n", "path", "1 session: n  p50  p95 (ms)",
        QStringLiteral("%1 sessions: n  p50  p95  max (ms)").arg(sessions).toLatin1().constData(),
        "p95 ratio");
    QStringList rows;
    for (const QString &path : {QStringLiteral("save"), QStringLiteral("visit save"),
                                QStringLiteral("stay list"), QStringLiteral("report")}) {
        const auto a = alone.millis.value(path);
        const auto m = many.millis.value(path);
        const double a95 = Percentile(a, 95);
        const double m95 = Percentile(m, 95);
        std::printf("%-10s %8zu %8.1f %8.1f   %14zu %8.1f %8.1f %8.1f   %6.2f\n", qPrintable(path),
                    a.size(), Percentile(a, 50), a95, m.size(), Percentile(m, 50), m95,
                    Percentile(m, 100), a95 > 0 ? m95 / a95 : 0.0);
        rows << QStringLiteral("RATIO\t%1 p95, %2 sessions / one alone\t%3 ms\t%4 ms\t%5\n")
                    .arg(path)
                    .arg(sessions)
                    .arg(m95, 0, 'f', 1)
                    .arg(a95, 0, 'f', 1)
                    .arg(a95 > 0 ? m95 / a95 : 0.0, 0, 'f', 2);
    }
    const auto operations = [](const LoadOutcome &o) {
        size_t n = 0;
        for (const auto &times : o.millis)
            n += times.size();
        return double(n);
    };
    std::printf("throughput: 1 session %.1f operations/s, %d sessions %.1f operations/s\n",
                operations(alone) / seconds, sessions, operations(many) / seconds);
    for (const QString &row : rows)
        std::printf("%s", qPrintable(row));
    return many.errors.isEmpty() && alone.errors.isEmpty() ? 0 : 1;
}
