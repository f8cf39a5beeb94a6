#include "widgets/FitColumnWidths.h"

#include "app/Gbk.h"
#include "db/DataSet.h"
#include "db/DisplayFormat.h"
#include "widgets/DataGrid.h"

#include <QFontInfo>

namespace {

bool isFloatingPoint(const QVariant &value)
{
    const int t = value.typeId();
    return t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::fromType<Decimal>().id();
}

} // namespace

int GbkLength(const QString &text)
{
    // ASCII is one byte and the CJK ideographs U+4E00..U+9FA5 (all in GBK) two; any other
    // character sends the text through the code page
    int bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u >= 0x4E00 && u <= 0x9FA5)
            bytes += 2;
        else
            return gbk::byteLength(text);
    }
    return bytes;
}

void FitColumnWidths(QWidget *widget)
{
    auto *grid = qobject_cast<TDBGridEh *>(widget);
    if (!grid || !grid->dataSet() || !grid->dataSet()->isOpen())
        return;
    DataSet &data = *grid->dataSet();
    const int columns = grid->columnCount();
    std::vector<int> needed(std::size_t(columns), -1);
    std::vector<int> fields(std::size_t(columns), -1);
    for (int c = 0; c < columns; ++c) {
        if (!grid->isColumnVisible(c))
            continue;
        needed[std::size_t(c)] = GbkLength(grid->column(c).title.trimmed());
        fields[std::size_t(c)] = grid->fieldOfColumn(c);
    }
    // every record once, straight from the rows (the current record does not move)
    const int records = data.recordCount();
    for (int p = 0; p < records; ++p) {
        const int row = data.rowAt(p);
        for (int c = 0; c < columns; ++c) {
            const int f = fields[std::size_t(c)];
            if (f < 0)
                continue;
            const QVariant v = data.valueAt(row, f);
            const QString text = (isFloatingPoint(v) ? FormatMoney(v) : v.toString()).trimmed();
            int &n = needed[std::size_t(c)];
            // a text can take at most two bytes a character: only a possible winner is counted
            if (int(text.size()) * 2 <= n)
                continue;
            n = std::max(n, GbkLength(text));
        }
    }
    const QFontInfo info(grid->font());
    const int points = grid->font().pointSize() > 0 ? grid->font().pointSize()
                                                    : int(info.pointSizeF() + 0.5);
    for (int c = 0; c < columns; ++c) {
        if (needed[std::size_t(c)] < 0)
            continue;
        const int width = points * needed[std::size_t(c)] * 75 / 100;
        if (grid->columnWidth(c) < width)
            grid->setColumnWidth(c, width);
    }
}
