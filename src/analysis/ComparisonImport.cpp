#include "analysis/ComparisonImport.h"

#include "analysis/SheetCells.h"
#include "db/Connections.h"
#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"

#include <QFileInfo>

#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <algorithm>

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

bool isAmount(const QString &text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok && !text.trimmed().contains(u'e', Qt::CaseInsensitive) &&
           !text.trimmed().contains(QStringLiteral("inf"), Qt::CaseInsensitive) &&
           !text.trimmed().contains(QStringLiteral("nan"), Qt::CaseInsensitive);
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

bool ReadSettlementSheet(SettlementKind kind, const QString &path, SettlementSheet *sheet,
                         QString *error)
{
    *sheet = SettlementSheet();
    sheet->kind = kind;
    sheet->path = path;
    sheet->importName = SettlementImportName(path);
    const QString wanted = sheet->importName.chopped(1);
    SheetCells cells;
    if (!ReadSheetCells(path, wanted, &cells, error))
        return false;
    if (cells.fellBackToFirst)
        sheet->notes.append(QStringLiteral("工作簿中没有名为“%1”的工作表，已导入第一个工作表“%2”")
                                .arg(wanted, cells.sheetName));
    if (cells.uncachedFormulas > 0)
        sheet->notes.append(QStringLiteral("%1个公式单元格没有保存计算结果，按空值导入")
                                .arg(cells.uncachedFormulas));
    sheet->sheetColumns = cells.columnCount;
    const int count = SettlementCellCount(kind);
    for (int r = 1; r < cells.rows.size(); ++r) { // row 1 holds the headings
        QStringList row = cells.rows[r].mid(0, count);
        // a row left wholly empty inside the sheet carries nothing to compare
        if (std::all_of(row.cbegin(), row.cend(), [](const QString &t) { return t.isEmpty(); }))
            continue;
        if (kind == SettlementKind::Outpatient) {
            for (const int c : OutpatientAmountCells) {
                const QString text = row.value(c);
                if (!text.trimmed().isEmpty() && !isAmount(text))
                    sheet->badAmounts.append(
                        {r + 1, c, text, row.value(OutpatientDateCell).trimmed()});
            }
        }
        sheet->rows.append(row);
        sheet->sheetRows.append(r + 1);
    }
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

} // namespace

bool WriteSettlementSheet(QSqlDatabase db, const SettlementSheet &sheet,
                          const std::function<bool(int written)> &progress, int batchRows)
{
    const SqlDialect &dialect = DialectOf(db);
    TransactionGuard guard(db);
    QSqlQuery query(db);
    try {
        RunSaveStatement(db, query, DeleteImportStatement(sheet.kind, sheet.importName));
        for (int first = 0; first < sheet.rows.size(); first += batchRows) {
            if (progress && !progress(first))
                return false; // the guard rolls back
            const int count = std::min(batchRows, int(sheet.rows.size()) - first);
            if (dialect.family() == SqlFamily::Oracle) {
                writeBatchOracle(query, sheet, first, count);
                query.finish();
            } else {
                RunSaveStatement(db, query,
                                 ImportRowsStatement(sheet.kind, sheet.importName,
                                                     sheet.rows.mid(first, count), dialect));
            }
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
