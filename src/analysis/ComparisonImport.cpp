#include "analysis/ComparisonImport.h"

#include "analysis/SheetCells.h"
#include "db/Connections.h"
#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <libpq-fe.h>

namespace {

// The cells the outpatient comparison turns into numbers: personal account, pooled fund,
// total.
const int OutpatientAmountCells[] = {7, 8, 11};
const int OutpatientDateCell = 25;

QString columnLetters(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// A number as an amount is written: a sign, digits and a decimal point, spaces around; no
// exponent, no "inf" or "nan" (what QString::toDouble would take as well).
bool isAmount(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= u'0' && t[i] <= u'9')
            ++digits;
        else if (t[i] == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digits > 0;
}

} // namespace

QString BadAmountCell::place() const
{
    return QStringLiteral("第%1行%2列").arg(sheetRow).arg(columnLetters(column));
}

QString SettlementImportName(const QString &path)
{
    return QFileInfo(path).completeBaseName() + u'$';
}

namespace {

SettlementSheet emptySheet(SettlementKind kind, const QString &path)
{
    SettlementSheet sheet;
    sheet.kind = kind;
    sheet.path = path;
    sheet.importName = SettlementImportName(path);
    return sheet;
}

// Takes one row of the sheet into the import: row 1 holds the headings, and a row left
// wholly empty inside the sheet carries nothing to compare.
void takeRow(SettlementSheet *sheet, int sheetRow, const QStringList &cells)
{
    if (sheetRow <= 1)
        return;
    QStringList row = cells.mid(0, SettlementCellCount(sheet->kind));
    // a row handed over while the reading goes on still has its trailing empty cells
    while (!row.isEmpty() && row.constLast().isEmpty())
        row.removeLast();
    if (row.isEmpty())
        return;
    if (sheet->kind == SettlementKind::Outpatient) {
        for (const int c : OutpatientAmountCells) {
            const QString text = row.value(c);
            if (!text.trimmed().isEmpty() && !isAmount(text))
                sheet->badAmounts.append(
                    {sheetRow, c, text, row.value(OutpatientDateCell).trimmed()});
        }
    }
    sheet->rows.append(row);
    sheet->sheetRows.append(sheetRow);
}

// What the status line says of the sheet as a whole.
void noteSheet(SettlementSheet *sheet, const SheetCells &cells)
{
    if (cells.fellBackToFirst)
        sheet->notes.append(QStringLiteral("工作簿中没有名为“%1”的工作表，已导入第一个工作表“%2”")
                                .arg(sheet->importName.chopped(1), cells.sheetName));
    if (cells.uncachedFormulas > 0)
        sheet->notes.append(QStringLiteral("%1个公式单元格没有保存计算结果，按空值导入")
                                .arg(cells.uncachedFormulas));
    sheet->sheetColumns = cells.columnCount;
}

} // namespace

bool ReadSettlementSheet(SettlementKind kind, const QString &path, SettlementSheet *sheet,
                         QString *error)
{
    *sheet = emptySheet(kind, path);
    SheetCells cells;
    if (!ReadSheetCells(path, sheet->importName.chopped(1), &cells, error))
        return false;
    noteSheet(sheet, cells);
    for (int r = 0; r < cells.rows.size(); ++r)
        takeRow(sheet, r + 1, cells.rows[r]);
    return true;
}

const BadAmountCell *FirstBadAmountIn(const QList<BadAmountCell> &cells, const QString &from,
                                      const QString &to)
{
    for (const BadAmountCell &c : cells) {
        if (c.date >= from && c.date <= to)
            return &c;
    }
    return nullptr;
}

namespace {

void writeBatchOracle(QSqlQuery &query, const SettlementSheet &sheet, int first, int count)
{
    const Statement insert = ImportRowStatement(sheet.kind, {}, sheet.importName);
    if (!query.prepare(insert.text()))
        throw DbError(query.lastError(), insert.text());
    const QStringList columns = SettlementCellColumns(sheet.kind);
    for (int c = 0; c < columns.size(); ++c) {
        QVariantList values;
        values.reserve(count);
        for (int r = first; r < first + count; ++r) {
            const QString cell = sheet.rows[r].value(c);
            values.append(cell.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                         : QVariant(cell));
        }
        query.bindValue(u':' + columns[c], values);
    }
    query.bindValue(QStringLiteral(":name00"), QVariantList(count, sheet.importName));
    if (!query.execBatch())
        throw DbError(query.lastError(), insert.text());
}

// A row as a line of COPY's text format: fields between tabs, NULL as \\N, a backslash, tab,
// newline or carriage return in a cell escaped by a backslash; everything else as UTF-8.
void appendCopyLine(QByteArray *out, const QStringList &row, int cells, const QByteArray &name)
{
    for (int c = 0; c < cells; ++c) {
        const QString cell = row.value(c);
        if (cell.isEmpty()) {
            out->append("\\N\t");
            continue;
        }
        const QByteArray text = cell.toUtf8();
        const char *run = text.constData();
        const char *const end = run + text.size();
        for (const char *at = run; at < end; ++at) {
            const char ch = *at;
            if (ch != '\\' && ch != '\t' && ch != '\n' && ch != '\r')
                continue;
            out->append(run, at - run);
            out->append('\\');
            out->append(ch == '\t' ? 't' : ch == '\n' ? 'n' : ch == '\r' ? 'r' : '\\');
            run = at + 1;
        }
        out->append(run, end - run);
        out->append('\t');
    }
    out->append(name);
    out->append('\n');
}

// The error of a COPY as the driver would report it: the server's message and SQLSTATE, or
// libpq's own text when the connection failed.
DbError copyError(PGconn *conn, const PGresult *result, const QString &statement)
{
    const char *message = result ? PQresultErrorMessage(result) : nullptr;
    if (!message || !*message)
        message = PQerrorMessage(conn);
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return DbError(QSqlError(QStringLiteral("QPSQL: Unable to copy rows"),
                             QString::fromUtf8(message).trimmed(), QSqlError::StatementError,
                             QString::fromLatin1(state ? state : "")),
                   statement);
}

// The libpq connection under a QPSQL connection, when it is idle inside the open
// transaction (no result of another statement waiting on it); else null.
PGconn *copyConnection(const QSqlDatabase &db)
{
    if (db.driverName() != u"QPSQL")
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // the driver names the type by its struct
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    auto *conn = *static_cast<PGconn *const *>(handle.constData());
    return conn && PQtransactionStatus(conn) == PQTRANS_INTRANS ? conn : nullptr;
}

// Writes rows with COPY ... FROM STDIN on the connection's own libpq handle, inside the
// transaction open on it: the server's fastest way in, no statement to parse and plan. One
// copy per batch, so that between batches - where the progress callback lets the event loop
// run - the connection is idle and any other statement on it works as usual (a connection
// left in the middle of a copy answers nothing else).
void copyBatch(PGconn *conn, const QString &statement, const QByteArray &lines)
{
    PGresult *started = PQexec(conn, statement.toUtf8().constData());
    const auto clearStarted = qScopeGuard([&] { PQclear(started); });
    if (PQresultStatus(started) != PGRES_COPY_IN)
        throw copyError(conn, started, statement);
    std::optional<DbError> error;
    if (PQputCopyData(conn, lines.constData(), int(lines.size())) != 1)
        error = copyError(conn, nullptr, statement);
    // a failure ends the copy with an error, so that the server keeps none of it
    if (PQputCopyEnd(conn, error ? "sending failed" : nullptr) != 1 && !error)
        error = copyError(conn, nullptr, statement);
    while (PGresult *r = PQgetResult(conn)) {
        const auto status = PQresultStatus(r);
        if (!error && status != PGRES_COMMAND_OK)
            error = copyError(conn, r, statement);
        PQclear(r);
        // still copying after the end was sent: the connection is gone, nothing more comes
        if (status == PGRES_COPY_IN || status == PGRES_COPY_BOTH)
            break;
    }
    if (error)
        throw *error;
}

void copyRows(PGconn *conn, const SettlementSheet &sheet, int first, int count)
{
    const QStringList columns = SettlementCellColumns(sheet.kind);
    const QString statement = QStringLiteral("copy ") + SettlementWorkTable(sheet.kind) +
                              QStringLiteral(" (") + columns.join(u',') +
                              QStringLiteral(",name00) from stdin");
    QByteArray name;
    appendCopyLine(&name, {sheet.importName}, 1, QByteArray());
    name.chop(2); // the tab and the line end of a one-field line
    QByteArray lines;
    for (int r = first; r < first + count; ++r)
        appendCopyLine(&lines, sheet.rows[r], int(columns.size()), name);
    copyBatch(conn, statement, lines);
}

// Writes rows [first, first + count) of the sheet the way the connection takes them fastest.
void writeRows(QSqlDatabase db, QSqlQuery &query, PGconn *conn, const SettlementSheet &sheet,
               int first, int count)
{
    const SqlDialect &dialect = DialectOf(db);
    if (conn) {
        // a statement of the save like any other: in a savepoint of its own when statement-
        // level rollback is on
        std::optional<StatementScope> scope;
        if (StatementLevelRollback())
            scope.emplace(db);
        copyRows(conn, sheet, first, count);
        if (scope)
            scope->release();
    } else if (dialect.family() == SqlFamily::Oracle) {
        writeBatchOracle(query, sheet, first, count);
        query.finish();
    } else {
        RunSaveStatement(db, query,
                         ImportRowsStatement(sheet.kind, sheet.importName,
                                             sheet.rows.mid(first, count), dialect));
    }
}

} // namespace

bool WriteSettlementSheet(QSqlDatabase db, const SettlementSheet &sheet,
                          const std::function<bool(int written)> &progress, int batchRows)
{
    // the query outlives the guard: its prepared statement is freed after the rollback, not
    // inside a transaction that a failure left aborted
    QSqlQuery query(db);
    TransactionGuard guard(db);
    try {
        RunSaveStatement(db, query, DeleteImportStatement(sheet.kind, sheet.importName));
        PGconn *conn = copyConnection(db);
        for (int first = 0; first < sheet.rows.size(); first += batchRows) {
            if (progress && !progress(first))
                return false; // the guard rolls back
            writeRows(db, query, conn, sheet, first,
                      std::min(batchRows, int(sheet.rows.size()) - first));
        }
        if (progress && !progress(int(sheet.rows.size())))
            return false;
    } catch (const DbError &e) {
        if (e.isConnectionLost())
            NoteConnectionLost(db);
        throw;
    }
    guard.commit();
    return true;
}

SettlementImport ImportSettlementFile(QSqlDatabase db, SettlementKind kind, const QString &path,
                                      SettlementSheet *sheet, QString *error,
                                      const std::function<bool(int read, int written)> &progress,
                                      int batchRows)
{
    *sheet = emptySheet(kind, path);
    // the reader's hand-over: rows as they come, and the end of the reading
    struct
    {
        std::mutex lock;
        std::condition_variable arrived;
        QList<std::pair<int, QStringList>> rows;
        bool done = false;
        bool stop = false;
    } handOver;
    const QString wantedSheet = sheet->importName.chopped(1);
    SheetCells cells;
    bool read = false;
    QString readError;
    std::thread reader([&] {
        read = ReadSheetCells(path, wantedSheet, &cells, &readError,
                              [&](int sheetRow, const QStringList &row) {
                                  const std::lock_guard<std::mutex> hold(handOver.lock);
                                  if (handOver.stop)
                                      return false;
                                  handOver.rows.append({sheetRow, row});
                                  if (handOver.rows.size() >= batchRows)
                                      handOver.arrived.notify_one();
                                  return true;
                              });
        const std::lock_guard<std::mutex> hold(handOver.lock);
        handOver.done = true;
        handOver.arrived.notify_one();
    });
    // however this ends, the reader is told to stop and waited for
    const auto joinReader = qScopeGuard([&] {
        {
            const std::lock_guard<std::mutex> hold(handOver.lock);
            handOver.stop = true;
        }
        reader.join();
    });

    QSqlQuery query(db);
    TransactionGuard guard(db);
    try {
        RunSaveStatement(db, query, DeleteImportStatement(kind, sheet->importName));
        PGconn *conn = copyConnection(db);
        int written = 0, lastHandedOver = 0;
        const auto writeWhole = [&](bool all) {
            while (sheet->rows.size() - written >= batchRows ||
                   (all && written < sheet->rows.size())) {
                if (progress && !progress(int(sheet->rows.size()), written))
                    return false;
                const int count = std::min(batchRows, int(sheet->rows.size()) - written);
                writeRows(db, query, conn, *sheet, written, count);
                written += count;
            }
            return true;
        };
        for (bool done = false; !done;) {
            QList<std::pair<int, QStringList>> taken;
            {
                std::unique_lock<std::mutex> hold(handOver.lock);
                handOver.arrived.wait_for(hold, std::chrono::milliseconds(50), [&] {
                    return handOver.done || handOver.rows.size() >= batchRows;
                });
                taken.swap(handOver.rows);
                done = handOver.done;
            }
            for (const auto &[sheetRow, row] : taken) {
                takeRow(sheet, sheetRow, row);
                lastHandedOver = sheetRow;
            }
            if (done)
                break;
            // whole batches while the reading goes on; between them the window stays alive
            if (!writeWhole(false) || (progress && !progress(int(sheet->rows.size()), written)))
                return SettlementImport::Cancelled; // the guard rolls back
        }
        if (!read) {
            *error = readError;
            *sheet = emptySheet(kind, path);
            return SettlementImport::Unreadable;
        }
        if (cells.rowsChangedAfterHandOver) {
            // rows out of order in the file: what was handed over is not the whole of
            // them; the rows written so far go and the sheet is taken as read
            RunSaveStatement(db, query, DeleteImportStatement(kind, sheet->importName));
            *sheet = emptySheet(kind, path);
            written = lastHandedOver = 0;
        }
        // rows the reader never handed over (a sheet without row elements)
        for (int r = lastHandedOver; r < cells.rows.size(); ++r)
            takeRow(sheet, r + 1, cells.rows[r]);
        noteSheet(sheet, cells);
        if (!writeWhole(true) || (progress && !progress(int(sheet->rows.size()), written)))
            return SettlementImport::Cancelled;
    } catch (const DbError &e) {
        if (e.isConnectionLost())
            NoteConnectionLost(db);
        throw;
    }
    guard.commit();
    return SettlementImport::Imported;
}
