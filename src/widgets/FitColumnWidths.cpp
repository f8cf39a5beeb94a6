#include "widgets/FitColumnWidths.h"

#include "app/Gbk.h"
#include "db/DataSet.h"
#include "db/DisplayFormat.h"
#include "widgets/DataGrid.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

bool isFloatingPoint(const QVariant &value)
{
    const int t = value.typeId();
    return t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::fromType<Decimal>().id();
}

// What a cell shows: money for floating-point values, a business date in the field's date
// format, any other value as its text.
QString cellText(const QVariant &value, const QString &datePattern)
{
    if (isFloatingPoint(value))
        return FormatMoney(value).trimmed();
    if (!datePattern.isEmpty() && value.typeId() == QMetaType::QString)
        return FormatBusinessDate(value.toString(), datePattern).trimmed();
    return value.toString().trimmed();
}

// The longest texts of one column by GBK bytes: the byte count sets the width the rule asks
// for, the few longest texts are measured with the grid's font so that they fit whatever
// the font's glyphs are.
class LongestTexts
{
public:
    static constexpr std::size_t Kept = 4;

    // GBK bytes a text must exceed to change anything.
    int threshold() const { return m_texts.size() < Kept ? -1 : m_texts.back().first; }
    int longest() const { return m_longest; }

    void start(int titleBytes) { m_longest = titleBytes; }

    void consider(const QString &text)
    {
        // a character takes at most two bytes
        if (int(text.size()) * 2 <= threshold())
            return;
        const int bytes = GbkLength(text);
        m_longest = std::max(m_longest, bytes);
        if (bytes <= threshold())
            return;
        for (const auto &kept : m_texts)
            if (kept.second == text)
                return;
        const auto at = std::find_if(m_texts.begin(), m_texts.end(),
                                     [bytes](const auto &kept) { return kept.first < bytes; });
        m_texts.insert(at, {bytes, text});
        if (m_texts.size() > Kept)
            m_texts.pop_back();
    }

    int widestPixels(const QFontMetricsF &metrics) const
    {
        qreal widest = 0;
        for (const auto &kept : m_texts)
            widest = std::max(widest, metrics.horizontalAdvance(kept.second));
        return int(std::ceil(widest)); // the text is laid out in fractions of a pixel
    }

private:
    int m_longest = -1;
    std::vector<std::pair<int, QString>> m_texts; // longest first
};

// Reads one field's values into `texts`: the rows that can hold the longest print when the
// data set can name them, else every row in view (a text column skips the rows whose stored
// text cannot be among the longest).
void readField(const DataSet &data, int field, LongestTexts &texts)
{
    // a date format makes a text longer than it is stored: every row is read then
    const QString pattern = data.displayFormat(field);
    const QString datePattern = IsDatePattern(pattern) ? pattern : QString();
    std::vector<int> rows;
    const bool wholeData = !data.isFiltered();
    if (wholeData && data.rowsOfLongestPrint(field, rows)) {
        for (int row : rows)
            texts.consider(cellText(data.valueAt(row, field), datePattern));
        for (int row : data.modifiedRows())
            texts.consider(cellText(data.valueAt(row, field), datePattern));
        return;
    }
    const int records = data.recordCount();
    for (int p = 0; p < records; ++p) {
        const int row = data.rowAt(p);
        const int bound = datePattern.isEmpty() ? data.storedTextGbkBound(row, field) : -1;
        if (bound >= 0 && bound <= texts.threshold() && !data.isFieldModified(row, field))
            continue;
        texts.consider(cellText(data.valueAt(row, field), datePattern));
    }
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
    const DataSet &data = *grid->dataSet();
    const QFontInfo info(grid->font());
    const int points = grid->font().pointSize() > 0 ? grid->font().pointSize()
                                                    : int(info.pointSizeF() + 0.5);
    const QFontMetricsF cellMetrics(grid->font());
    const QFontMetricsF titleMetrics(grid->horizontalHeader()->font());
    // the room a cell and a title leave around their text (a cell: the style's margins and
    // the grid line)
    const int cellMargin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
    const int titleMargin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid) + 4;

    for (int c = 0; c < grid->columnCount(); ++c) {
        if (!grid->isColumnVisible(c) || grid->column(c).wordWrap)
            continue;
        const QString title = grid->column(c).title.trimmed();
        LongestTexts texts;
        texts.start(GbkLength(title));
        if (const int field = grid->fieldOfColumn(c); field >= 0)
            readField(data, field, texts);
        // a two-level title shares its upper part with its neighbours
        const QString ownTitle = title.section(u'|', -1).trimmed();
        const int width = std::max({points * texts.longest() * 75 / 100,
                                    texts.widestPixels(cellMetrics) + cellMargin,
                                    int(std::ceil(titleMetrics.horizontalAdvance(ownTitle))) + titleMargin});
        if (grid->columnWidth(c) < width)
            grid->setColumnWidth(c, width);
    }
}
