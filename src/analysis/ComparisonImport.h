#pragma once

#include "analysis/ComparisonStatements.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// The import of a centre's settlement sheet into its work table. The file is read and
// checked whole before the database is touched; then the import's earlier rows are deleted
// and the new ones written in one transaction, in batches (PostgreSQL through QPSQL: COPY;
// through other drivers: a statement of column arrays per batch; Oracle: array binding). Any
// failure, or a cancel, rolls back: the rows imported earlier under the name stay as they were.

// An amount cell of the sheet that is no number (the outpatient comparison sums them).
struct BadAmountCell
{
    int sheetRow = 0; // 1-based row of the sheet (row 1 holds the headings)
    int column = 0;   // 0-based cell index (temp07 is 7)
    QString text;
    QString date; // the row's settlement date cell

    // "第12行H列" - the place as the spreadsheet program names it.
    QString place() const;
};

struct SettlementSheet
{
    SettlementKind kind = SettlementKind::Outpatient;
    QString path;
    QString importName;      // the sheet name wanted, followed by "$"
    QList<QStringList> rows; // the data rows (headings left out), at most the cell count each
    QList<int> sheetRows;    // the sheet row number of each data row
    int sheetColumns = 0;
    QStringList notes; // what the status line tells (sheet fallback, formulas)
    QList<BadAmountCell> badAmounts;
};

// The import name of a file: its name without folder and extension, followed by "$".
QString SettlementImportName(const QString &path);

// Reads and checks the file. False with the reason when the file cannot be read.
bool ReadSettlementSheet(SettlementKind kind, const QString &path, SettlementSheet *sheet,
                         QString *error);

// The first bad amount cell whose row's date lies in the period, if any.
const BadAmountCell *FirstBadAmountIn(const QList<BadAmountCell> &cells, const QString &from,
                                      const QString &to);

// Rows written per statement.
constexpr int SettlementBatchRows = 2000;

// Replaces the rows of the sheet's import name with the sheet's rows, all or nothing.
// `progress` is called before each batch with the rows written so far; when it returns
// false the work is rolled back and the function returns false. A database failure rolls
// back and raises DbError.
bool WriteSettlementSheet(QSqlDatabase db, const SettlementSheet &sheet,
                          const std::function<bool(int written)> &progress = {},
                          int batchRows = SettlementBatchRows);

enum class SettlementImport
{
    Imported,
    Unreadable, // the file could not be read whole; the reason is in `error`
    Cancelled
};
// Reads the file and replaces the rows of its import name with the sheet's rows, all or
// nothing, reading and writing at once: the file is read on a thread of its own that hands
// the rows over as it goes, and they are written in batches while the rest is read, in the
// one transaction that first deletes the earlier rows. Only a file read whole commits: a
// file that turns out damaged part way, a cancel (`progress` returning false) or a database
// failure (DbError) rolls back and the rows imported earlier stay. `progress` is called on
// the calling thread with the rows read and written so far, also while it waits for the
// reader. `sheet` holds the rows, notes and bad amount cells of what was read.
SettlementImport
ImportSettlementFile(QSqlDatabase db, SettlementKind kind, const QString &path,
                     SettlementSheet *sheet, QString *error,
                     const std::function<bool(int read, int written)> &progress = {},
                     int batchRows = SettlementBatchRows);
