// Loads 10^6 rows x 10 columns from PostgreSQL into a DataSet and reports the time and the
// memory taken, then how fast a grid model answers for cells all over the result.
// Runs against the throwaway server of scripts/test (the RZ_TEST_PG* variables):
//   bench_dataset_load [rows]
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSetModel.h"
#include "db/DisplayFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;

    TestDatabase database;
    QString error;
    if (!database.create(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Ten columns shaped like cost details: ids, codes, names, dates as text, amounts.
    if (!database.exec({QStringLiteral(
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

    TfrmDB module;
    module.openMain(database.superuser());
    DataSet query(MainAlias);
    query.setSql(QStringLiteral("select * from ZY_FYMX_BENCH order by ID0000"));
    query.setDisplayFormat(QStringLiteral("JE0000"), MoneyFormat);

    const qint64 before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    query.open();
    const qint64 loadMs = timer.elapsed();
    const qint64 after = residentKiB();

    DataSetModel model(&query);
    timer.restart();
    const int probes = 100000;
    qsizetype chars = 0;
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < probes; ++i) {
        const QModelIndex cell = model.index(random->bounded(model.rowCount()),
                                             random->bounded(model.columnCount()));
        chars += model.data(cell).toString().size();
    }
    const qint64 probeUs = timer.nsecsElapsed() / 1000;

    std::printf("rows loaded          %d x %d columns\n", query.recordCount(), query.fieldCount());
    std::printf("load time            %lld ms\n", loadMs);
    std::printf("stored values        %.1f MB\n", double(query.storedBytes()) / 1e6);
    std::printf("resident growth      %.1f MB\n", double(after - before) / 1024.0);
    std::printf("random cell display  %.2f us per cell (%d cells, %lld chars)\n",
                double(probeUs) / probes, probes, qlonglong(chars));
    return 0;
}
