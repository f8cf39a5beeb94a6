// Loads 10^6 rows x 10 columns from PostgreSQL into a DataSet and reports the time and the
// memory taken, then how fast a grid model answers for cells all over the result. In the
// same run, Qt's own QSqlQuery reads the same rows: forward-only (every value fetched, the
// fastest way through a result, keeping nothing) and scrollable (the whole result kept in
// the client, what a grid over a plain query holds). Each reading runs in a process of its
// own, so that one's freed memory does not flatter the next one's growth.
// Runs against the throwaway server of scripts/test (the RZ_TEST_PG* variables):
//   bench_dataset_load [rows]
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSetModel.h"
#include "db/DisplayFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <cstdio>

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

const QString BenchTable = QStringLiteral("ZY_FYMX_BENCH");

// One reading of the table in this process: prints "<ms> <resident growth KiB>".
int readOnce(const QString &mode)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ConnectionSettings settings;
    settings.driver = env.value(QStringLiteral("RZ_BENCH_DRIVER"));
    settings.host = env.value(QStringLiteral("RZ_BENCH_HOST"));
    settings.port = env.value(QStringLiteral("RZ_BENCH_PORT")).toInt();
    settings.serverName = env.value(QStringLiteral("RZ_BENCH_DATABASE"));
    settings.user = env.value(QStringLiteral("RZ_BENCH_USER"));
    settings.password = env.value(QStringLiteral("RZ_BENCH_PASSWORD"));
    settings.odbcDriver = env.value(QStringLiteral("RZ_BENCH_ODBC"));
    TfrmDB module;
    module.openMain(settings);
    const QString sql = QStringLiteral("select * from %1 order by ID0000").arg(BenchTable);
    const qint64 before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    qint64 rows = 0;
    if (mode == u"dataset") {
        DataSet query(MainAlias);
        query.setSql(sql);
        query.setDisplayFormat(QStringLiteral("JE0000"), MoneyFormat);
        query.open();
        rows = query.recordCount();
        std::printf("%lld %lld %lld\n", timer.elapsed(), residentKiB() - before, rows);
        return 0;
    }
    QSqlQuery query(ConnectionOf(MainAlias));
    query.setForwardOnly(mode == u"forward");
    query.exec(sql);
    qsizetype touched = 0;
    while (query.next()) {
        for (int i = 0; i < 10; ++i)
            touched += query.value(i).isNull() ? 0 : 1;
        ++rows;
    }
    std::printf("%lld %lld %lld\n", timer.elapsed(), residentKiB() - before, rows);
    return touched > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--read")
        return readOnce(QString::fromLatin1(argv[2]));
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;

    TestDatabase database;
    QString error;
    if (!database.create(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Ten columns shaped like cost details: ids, codes, names, dates as text, amounts.
    if (!database.exec(
            {QStringLiteral(
                 "create table ZY_FYMX_BENCH as select g ID0000, g / 20 ZYID00, "
                 "'KS' || (g % 40) KSBH00, '科室' || (g % 40) KSMC00, "
                 "'XM' || (g % 3000) XMBH00, '项目名称' || (g % 3000) XMMC00, "
                 "to_char(date '2024-01-01' + (g % 366), 'YYYYMMDD') FYRQ00, "
                 "((g % 997) / 10.0)::numeric(12,2) DJ0000, (g % 5 + 1)::numeric(10,2) SL0000, "
                 "((g % 997) / 10.0 * (g % 5 + 1))::numeric(14,2) JE0000 "
                 "from generate_series(1, %1) g")
                 .arg(rows)},
            &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // The three readings, each in a fresh process.
    const ConnectionSettings su = database.superuser();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RZ_BENCH_DRIVER"), su.driver);
    env.insert(QStringLiteral("RZ_BENCH_HOST"), su.host);
    env.insert(QStringLiteral("RZ_BENCH_PORT"), QString::number(su.port));
    env.insert(QStringLiteral("RZ_BENCH_DATABASE"), su.serverName);
    env.insert(QStringLiteral("RZ_BENCH_USER"), su.user);
    env.insert(QStringLiteral("RZ_BENCH_PASSWORD"), su.password);
    env.insert(QStringLiteral("RZ_BENCH_ODBC"), su.odbcDriver);
    struct Reading
    {
        double ms = 0, mb = 0;
    };
    const auto read = [&](const QString &mode) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), mode});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || parts.size() != 3 || parts[2].toInt() != rows) {
            std::fprintf(stderr, "reading %s failed: %s\n", qPrintable(mode),
                         child.readAllStandardError().constData());
            std::exit(1);
        }
        return Reading{parts[0].toDouble(), parts[1].toDouble() / 1024.0};
    };
    const Reading forward = read(QStringLiteral("forward"));
    const Reading scrollable = read(QStringLiteral("scrollable"));
    const Reading dataset = read(QStringLiteral("dataset"));

    // The grid's side: cells all over the result, through the model.
    TfrmDB module;
    module.openMain(su);
    DataSet query(MainAlias);
    query.setSql(QStringLiteral("select * from ZY_FYMX_BENCH order by ID0000"));
    query.setDisplayFormat(QStringLiteral("JE0000"), MoneyFormat);
    query.open();
    DataSetModel model(&query);
    QElapsedTimer timer;
    timer.start();
    const int probes = 100000;
    qsizetype chars = 0;
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < probes; ++i) {
        const QModelIndex cell =
            model.index(random->bounded(model.rowCount()), random->bounded(model.columnCount()));
        chars += model.data(cell).toString().size();
    }
    const qint64 probeUs = timer.nsecsElapsed() / 1000;

    std::printf("rows loaded          %d x %d columns\n", query.recordCount(), query.fieldCount());
    std::printf("                     time (ms)   resident growth (MB)\n");
    std::printf("DataSet              %9.0f   %8.1f   (stored values %.1f MB)\n", dataset.ms,
                dataset.mb, double(query.storedBytes()) / 1e6);
    std::printf("QSqlQuery forward    %9.0f   %8.1f\n", forward.ms, forward.mb);
    std::printf("QSqlQuery scrollable %9.0f   %8.1f\n", scrollable.ms, scrollable.mb);
    std::printf("random cell display  %.2f us per cell (%d cells, %lld chars)\n",
                double(probeUs) / probes, probes, qlonglong(chars));
    // The lines scripts/bench gathers: figure, ours, baseline, ratio.
    std::printf(
        "RATIO\tDataSet load time / forward-only QSqlQuery (%d rows)\t%.0f ms\t%.0f ms\t%.2f\n",
        rows, dataset.ms, forward.ms, dataset.ms / forward.ms);
    std::printf("RATIO\tDataSet memory / scrollable QSqlQuery (%d rows)\t%.1f MB\t%.1f MB\t%.2f\n",
                rows, dataset.mb, scrollable.mb,
                scrollable.mb > 0 ? dataset.mb / scrollable.mb : 0.0);
    return 0;
}
