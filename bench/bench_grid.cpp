// A data grid over 10^6 rows x 10 columns: time to bind and show, scroll through the rows
// (painting only what is in view), sort by a money column and a text column, compute the
// footer sums, and fit the column widths. Runs against the throwaway server of scripts/test
// (the RZ_TEST_PG* variables), on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen bench_grid [rows]
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DisplayFormat.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>

// Each row number g yields derived values; for example g=1234 gives ZYID00 61 (1234/20), KSBH00
// 'KS34' (1234%40), XMBH00 'XM1234' (1234%3000), DJ0000 23.70 (1234%997=237, then /10), SL0000 5
// (1234%5+1) and JE0000 118.50.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QByteArray::toInt returns 0 for text that is not a number, so a bad argument builds an empty
    // table rather than failing.
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;

    TestDatabase database;
    QString error;
    if (!database.create(&error)
        || !database.exec({QStringLiteral(
                               "create table rz_test.FY_BENCH as select g ID0000, g / 20 ZYID00, "
                               "'KS' || (g % 40) KSBH00, '科室' || (g % 40) KSMC00, "
                               "'XM' || (g % 3000) XMBH00, '项目名称' || (g % 3000) XMMC00, "
                               "to_char(date '2024-01-01' + (g % 366), 'YYYYMMDD') FYRQ00, "
                               "((g % 997) / 10.0)::numeric(12,2) DJ0000, (g % 5 + 1)::numeric(10,2) SL0000, "
                               "((g % 997) / 10.0 * (g % 5 + 1))::numeric(14,2) JE0000 "
                               "from generate_series(1, %1) g").arg(rows)}, &error)) {
        // Any failure to create the server or build the table ends here with exit code 1, before
        // any widget is made.
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TfrmDB module;
    // The main connection is opened with the superuser settings of the throwaway database before
    // the data set below is opened.
    module.openMain(database.superuser());

    QElapsedTimer t;
    DataSet q;
    q.setSql(QStringLiteral("select * from rz_test.FY_BENCH order by ID0000"));
    t.start();
    // Only the open is timed here; binding to the grid and painting are measured apart below.
    q.open();
    std::printf("load %d rows: %lld ms\n", q.recordCount(), t.elapsed());

    TDBGridEh grid;
    grid.resize(1400, 800);
    grid.setFooterRowCount(1);
    grid.setTitleButtons(true);
    for (const char *f : {"ID0000", "ZYID00", "KSBH00", "KSMC00", "XMBH00", "XMMC00", "FYRQ00", "DJ0000", "SL0000", "JE0000"})
        grid.addColumn(QString::fromLatin1(f), QStringLiteral("费用|") + QString::fromLatin1(f), 110);
    // Column indexes follow the order of addColumn above: 5 is XMMC00, 8 is SL0000 and 9 is
    // JE0000.
    grid.setFooterText(5, QStringLiteral("合计"));
    grid.setFooterSum(8);
    grid.setFooterSum(9);
    // The money format is set before binding, so the first paint timed below already shows it.
    q.setDisplayFormat(QStringLiteral("JE0000"), MoneyFormat);
    t.restart();
    grid.setDataSet(&q);
    grid.show();
    // Handles the pending show and paint events, so the first paint falls inside the timed span.
    app.processEvents();
    std::printf("bind and first paint: %lld ms\n", t.elapsed());

    t.restart();
    // The first read is timed apart from the 100 later reads, so any cost paid once shows only in
    // this number.
    const QString sum = grid.footerDisplayText(9);
    std::printf("footer sums (first computation, 2 columns): %lld ms  [%s]\n", t.elapsed(), qPrintable(sum));
    t.restart();
    for (int i = 0; i < 100; ++i)
        grid.footerDisplayText(9);
    std::printf("footer read 100 times after: %lld ms\n", t.elapsed());

    QScrollBar *bar = grid.verticalScrollBar();
    t.restart();
    const int steps = 200;
    for (int i = 0; i < steps; ++i) {
        // The product is taken in 64 bits because maximum times i can leave the int range for
        // large row counts; with maximum 1,000,000 and i=100 the value is 500,000. The last step
        // is 199/200 of the maximum, never the maximum itself.
        bar->setValue(int(qint64(bar->maximum()) * i / steps));
        // repaint() paints at once rather than queuing an update, so each step's painting is
        // counted in the timer.
        grid.viewport()->repaint();
    }
    std::printf("scroll and repaint %d times across all rows: %lld ms (%.2f ms each)\n", steps, t.elapsed(),
                double(t.elapsed()) / steps);

    t.restart();
    grid.sortByColumn(9, Qt::DescendingOrder);
    app.processEvents();
    std::printf("sort by money column: %lld ms\n", t.elapsed());
    t.restart();
    grid.sortByColumn(5, Qt::AscendingOrder);
    app.processEvents();
    std::printf("sort by text column: %lld ms\n", t.elapsed());
    t.restart();
    // Reads the sum again after the row order has changed.
    grid.footerDisplayText(9);
    std::printf("footer after the sort: %lld ms\n", t.elapsed());

    t.restart();
    FitColumnWidths(&grid);
    std::printf("fit column widths: %lld ms\n", t.elapsed());
    return 0;
}
