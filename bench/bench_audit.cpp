// Inpatient audit at demo scale: the stay list query and its grid against psql running the
// same statement, the cost summary loaded when moving to another stay, and a 200-item save
// (statement count and time, rolled back afterwards).
//
// Run against a database made by db/postgres/install (default name rz_demo) on the server
// named by RZ_TEST_PGHOST / RZ_TEST_PGPORT / RZ_TEST_PGUSER / RZ_TEST_PGPASSWORD:
//   bench_audit [database]
// At scale 100: db/postgres/install --database rz_demo100 --scale 100 ..., then
//   bench_audit rz_demo100
#include "BenchSupport.h"
#include "audit/InpatientAuditStatements.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/SqlDialect.h"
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

// Local short names for the shared helpers; ms reads a running timer without stopping it, so
// several laps can be taken from one start.
const auto &literalText = bench::LiteralText;
const auto &ms = bench::Millis;

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, so the grid widget can be created and sized with no
    // display attached.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString database = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rz_demo");
    const ConnectionSettings s = bench::DemoConnection(database);
    TfrmDB module;
    module.openMain(s);
    const SqlDialect &dialect = PostgresSql();

    // The loop leaves in category the FBBH00 of the last row the statement returns; with no rows
    // it is never assigned.
    DataSet q(MainAlias);
    q.setStatement(FeeCategoryStatement());
    q.open();
    QString category;
    for (q.first(); !q.eof(); q.next())
        category = q.text(QStringLiteral("FBBH00"));
    q.close();
    // The same data set is reused: it is closed, given plain SQL and reopened; the maximum comes
    // back as text and is parsed as yyyyMMdd.
    q.setSql(QStringLiteral("select max(CYRQ00) as D from vw_yb_zyfyd0"));
    q.open();
    const QDate last = QDate::fromString(q.text(QStringLiteral("D")), QStringLiteral("yyyyMMdd"));

    StayListConditions c;
    c.feeCategory = category;
    // The stay list covers the year that ends on the last date, with both ends written as yyyyMMdd
    // text.
    c.dateFrom = last.addYears(-1).toString(QStringLiteral("yyyyMMdd"));
    c.dateTo = last.toString(QStringLiteral("yyyyMMdd"));
    const Statement stayList = StayListStatement(c, dialect);

    DataSet stays(MainAlias);
    TDBGridEh grid;
    grid.resize(1400, 600);
    grid.setColumnsFromFields();
    // One timer runs through both steps: openMs is the lap after open, and fillMs the lap after
    // the grid is filled and its widths are fitted, so fillMs includes openMs.
    QElapsedTimer t;
    t.start();
    stays.setStatement(stayList);
    stays.open();
    const double openMs = ms(t);
    grid.setDataSet(&stays);
    grid.setColumnsFromFields();
    FitColumnWidths(&grid);
    const double fillMs = ms(t);
    std::printf(
        "stay list: %d stays of a year; open %.1f ms, with grid and column widths %.1f ms\n",
        stays.recordCount(), openMs, fillMs);

    QProcess psql;
    // -o /dev/null discards the result rows, so only running and transferring is timed; the
    // statement goes through literalText because -c takes no bind parameters.
    const QStringList psqlArgs = {QStringLiteral("-h"),        s.host,
                                  QStringLiteral("-p"),        QString::number(s.port),
                                  QStringLiteral("-U"),        s.user,
                                  QStringLiteral("-d"),        database,
                                  QStringLiteral("-q"),        QStringLiteral("-o"),
                                  QStringLiteral("/dev/null"), QStringLiteral("-c"),
                                  literalText(stayList)};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // psql reads the password from PGPASSWORD, since its arguments carry none.
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    psql.setProcessEnvironment(env);
    t.restart();
    psql.start(QStringLiteral("psql"), psqlArgs);
    psql.waitForFinished(-1);
    const double psqlMs = ms(t);
    t.restart();
    // The same QProcess runs a second time with a trivial statement, giving process start and
    // connection alone to set against psqlMs.
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-h"), s.host, QStringLiteral("-p"), QString::number(s.port),
                QStringLiteral("-U"), s.user, QStringLiteral("-d"), database, QStringLiteral("-q"),
                QStringLiteral("-c"), QStringLiteral("select 1")});
    psql.waitForFinished(-1);
    const double psqlStartMs = ms(t);
    std::printf("psql, same statement: %.1f ms (psql start and connect alone: %.1f ms)\n", psqlMs,
                psqlStartMs);
    // Tab-separated line of label, ours, baseline and ratio, for scripts/bench to gather.
    std::printf("RATIO\tinpatient stay list (a year), grid filled / psql\t%.1f ms\t%.1f ms\t%.2f\n",
                fillMs, psqlMs, fillMs / psqlMs);

    // Cost summary and drug panel when moving to another stay.
    DataSet items(MainAlias), drugs(MainAlias);
    // At most 200 stays are visited, fewer when the list is shorter.
    const int moves = std::min(200, stays.recordCount());
    double worst = 0, total = 0, first = 0;
    std::vector<double> times;
    int rows = 0;
    // Each move closes and reopens both data sets with statements built from the current stay's
    // ZYID00; the timed span covers both opens.
    for (int p = 0; p < moves; ++p) {
        stays.moveTo(p);
        QElapsedTimer one;
        one.start();
        items.close();
        items.setStatement(CostSummaryStatement(stays.value(QStringLiteral("ZYID00"))));
        items.open();
        drugs.close();
        drugs.setStatement(DrugCostStatement(stays.value(QStringLiteral("ZYID00")), dialect));
        drugs.open();
        const double e = ms(one);
        total += e;
        // The first move goes into total and times, but it is kept out of worst.
        if (p == 0)
            first = e; // cold: the server plans the statements and reads the pages
        else
            worst = std::max(worst, e);
        times.push_back(e);
        rows += items.recordCount();
    }
    // The sort gives the median at index size/2 and the 95th percentile at index size*95/100; with
    // 200 times these are 100 and 190.
    std::sort(times.begin(), times.end());
    std::printf("cost summary + drug panel per move: mean %.2f ms, median %.2f ms, 95th percentile "
                "%.2f ms, first %.2f ms, worst of the others %.2f ms over %d stays (%.1f items "
                "each)\n",
                total / moves, times[times.size() / 2], times[times.size() * 95 / 100], first,
                worst, moves, double(rows) / moves);

    // A 200-item save, rolled back.
    stays.moveTo(0);
    items.close();
    items.setStatement(CostSummaryStatement(stays.value(QStringLiteral("ZYID00"))));
    items.open();
    QList<AuditSaveRow> saveRows;
    for (int i = 0; i < 200; ++i) {
        // i modulo the item count cycles over the loaded cost rows, so 200 save rows can come from
        // fewer items.
        const int row = items.rowAt(i % items.recordCount());
        const auto at = [&](const char *f) {
            return items.valueAt(row, items.fieldIndex(QLatin1String(f)));
        };
        // Past the real items, a made-up number stands in; with 30 items, i = 30 gets 900030, so
        // repeated rows do not share an item value.
        const QVariant item = i < items.recordCount() ? at("XMBH00") : QVariant(900000 + i);
        // When i % 4 is 0 (every fourth row) the row gets the second status text; the last field
        // cycles from 0 to 6.
        saveRows << AuditSaveRow{at("ZYID00"), item, at("XMBZ00"),
                                 i % 4 ? QStringLiteral("正常") : QStringLiteral("异常--重复收费"),
                                 i % 7};
    }
    const QList<Statement> save =
        AuditSaveStatements(stays.value(QStringLiteral("ZYID00")), saveRows, dialect);
    QSqlDatabase db = ConnectionOf(MainAlias);
    t.restart();
    {
        // All statements run inside the guard's transaction, and the explicit rollback after the
        // loop undoes the save.
        TransactionGuard guard(db);
        QSqlQuery query(db);
        for (const Statement &st : save) {
            // Each statement is prepared and then gets its binds under ":name".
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
    // Prints the real statement count beside the fixed 451 figure for comparison.
    std::printf("200-item save: %lld statements (one block per row: %d), %.1f ms, rolled back\n",
                qlonglong(save.size()), 200 + 200 + 50 + 1, ms(t));
    return 0;
}
