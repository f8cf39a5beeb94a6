#include "audit/AuditWorklist.h"

#include "db/DataSet.h"

namespace {

const QString Normal = QStringLiteral("正常");
const QString ResultField = QStringLiteral("SHJG00");

} // namespace

bool IsStillToAudit(const QString &result)
{
    const QString t = result.trimmed();
    return t.isEmpty() || t == QStringLiteral("未审");
}

int NextToAudit(const DataSet &list, int from, const QString &resultField)
{
    const int field = list.fieldIndex(resultField);
    const int count = list.recordCount();
    if (field < 0 || count == 0)
        return -1;
    for (int step = 1; step < count; ++step) {
        const int p = (from + step) % count;
        if (IsStillToAudit(list.valueAt(list.rowAt(p), field).toString()))
            return p;
    }
    return -1;
}

int PositionOfValue(const DataSet &list, const QString &field, const QVariant &value)
{
    const int column = list.fieldIndex(field);
    if (column < 0)
        return -1;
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

QString MarkNormalQuestion(int count)
{
    return QStringLiteral(
               "共有 %1 项费用尚无审核结果，全部标为“正常”吗？\n（保存之前可按 Ctrl+Z 撤销）")
        .arg(count);
}
