/*
 * Keeps the auditor's place in the stay or visit list and marks a stay's unresolved cost lines as
 * 正常 in one step. Every search walks DataSet positions and maps them to rows with rowAt, so it
 * follows the list's current order. GoOnAfterSave finds the saved entry with PositionOfValue and
 * moves on with NextToAudit. AskAndMarkNormal chains RowsWithoutResult, the question and
 * MarkNormal, and MarkNormal records each row's previous value so that UndoMarkNormal can put it
 * back.
 */
#include "audit/AuditWorklist.h"

#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataSet.h"

#include <QWidget>

namespace {

const QString Normal = QStringLiteral("正常");
const QString ResultField = QStringLiteral("SHJG00");

} // namespace

bool IsStillToAudit(const QString &result)
{
    // Surrounding whitespace is ignored, so a result made only of blanks counts as still to audit.
    const QString t = result.trimmed();
    return t.isEmpty() || t == QStringLiteral("未审");
}

int NextToAudit(const DataSet &list, int from, const QString &resultField)
{
    const int field = list.fieldIndex(resultField);
    const int count = list.recordCount();
    if (field < 0 || count == 0)
        return -1;
    // The steps run from 1 to count-1, so the start itself is never returned. With count 5 and
    // from 3, positions 4, 0, 1 and 2 are checked in that order.
    for (int step = 1; step < count; ++step) {
        const int p = (from + step) % count;
        if (IsStillToAudit(list.valueAt(list.rowAt(p), field).toString()))
            return p;
    }
    return -1;
}

void GoOnAfterSave(DataSet &list, const QString &idField, const QVariant &saved,
                   const QString &resultField)
{
    if (!list.isOpen() || list.isEmpty())
        return;
    // The saved entry is found again by its id, because the re-queried list may have put it at
    // another position. If it is no longer listed, the list does not move.
    const int at = PositionOfValue(list, idField, saved);
    if (at < 0)
        return;
    const int next = NextToAudit(list, at, resultField);
    list.moveTo(next >= 0 ? next : at);
}

int PositionOfValue(const DataSet &list, const QString &field, const QVariant &value)
{
    const int column = list.fieldIndex(field);
    if (column < 0)
        return -1;
    // The first matching position wins, and QVariant equality decides whether a value matches.
    for (int p = 0; p < list.recordCount(); ++p)
        if (list.valueAt(list.rowAt(p), column) == value)
            return p;
    return -1;
}

QList<int> RowsWithoutResult(const DataSet &lines, const std::function<bool(int row)> &isFlagged)
{
    QList<int> out;
    const int field = lines.fieldIndex(ResultField);
    if (field < 0)
        return out;
    for (int p = 0; p < lines.recordCount(); ++p) {
        const int row = lines.rowAt(p);
        // A result of only blanks counts as none. isFlagged receives the row, not the position.
        if (lines.valueAt(row, field).toString().trimmed().isEmpty() && !isFlagged(row))
            out << row;
    }
    return out;
}

MarkedRows MarkNormal(DataSet &lines, const QList<int> &rows)
{
    MarkedRows out;
    const int field = lines.fieldIndex(ResultField);
    for (int row : rows) {
        // The old value is recorded before it is overwritten, which gives UndoMarkNormal the pairs
        // it needs.
        out.append({row, lines.valueAt(row, field)});
        lines.setValueAt(row, field, Normal);
    }
    return out;
}

void UndoMarkNormal(DataSet &lines, const MarkedRows &marked)
{
    const int field = lines.fieldIndex(ResultField);
    for (const auto &[row, before] : marked)
        if (lines.valueAt(row, field).toString() == Normal)
            lines.setValueAt(row, field, before);
}

MarkedRows AskAndMarkNormal(DataSet &lines, QWidget *grid,
                            const std::function<bool(int row)> &isFlagged)
{
    if (!lines.isOpen() || lines.isEmpty())
        return {};
    const QList<int> rows = RowsWithoutResult(lines, isFlagged);
    if (rows.isEmpty())
        return {};
    const bool yes = AskYesNo(MarkNormalQuestion(int(rows.size())), ApplicationTitle);
    // The focus returns to the grid whatever the answer was.
    grid->setFocus();
    return yes ? MarkNormal(lines, rows) : MarkedRows();
}

QString MarkNormalQuestion(int count)
{
    return QStringLiteral(
               "共有 %1 项费用尚无审核结果，全部标为“正常”吗？\n（保存之前可按 Ctrl+Z 撤销）")
        .arg(count);
}
