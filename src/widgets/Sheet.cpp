/*
 * Holds a worksheet in memory. Rows are vectors of cells that grow on write, and each cell stores
 * the index of a shared, deduplicated CellFormat; index 0 is the default format. FormatSheetText
 * applies number formats to cell text for display. PaintSheetCell draws one cell or merged area,
 * and both the screen delegate and PrintSheet use it; PrintSheet first splits the rows into page
 * bands with PlanSheetPages. SheetModel and TSheetView show the sheet to Qt with 0-based indexes.
 * Code that changes the sheet directly must then call reload() or refreshCells() on the view.
 */
#include "widgets/Sheet.h"

#include "db/Decimal.h"
#include "db/DisplayFormat.h"

#include <QHeaderView>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

// --- number formats ---------------------------------------------------------------------------

QString FormatSheetText(const QString &text, const QString &numberFormat)
{
    // An empty format means general: the text is returned unchanged.
    if (numberFormat.isEmpty())
        return text;
    const auto value = Decimal::parse(text.trimmed());
    // Text that does not parse as a number is shown as it is, whatever the format.
    if (!value)
        return text;
    if (numberFormat.endsWith(u'%')) {
        // The value is multiplied by 100 and rounded to six decimals through text, then formatted
        // with the pattern minus its '%'. For example, 0.1234 under "0.00%" is formatted as 12.34
        // with "0.00" and gets '%' appended. If the reparse fails, the unscaled value is used.
        const auto scaled = Decimal::parse(QString::number(value->toDouble() * 100, 'f', 6));
        return FormatNumber(scaled.value_or(*value), numberFormat.chopped(1)) + u'%';
    }
    QString pattern = numberFormat;
    QString prefix;
    // Every character before the first '#' or '0' becomes a prefix; "¥#,##0.00" splits into prefix
    // "¥" and pattern "#,##0.00".
    while (!pattern.isEmpty() && pattern[0] != u'#' && pattern[0] != u'0') {
        prefix += pattern[0];
        pattern.remove(0, 1);
    }
    const QString number = FormatNumber(*value, pattern);
    // Moves the minus ahead of the prefix: a number text "-5.00" becomes "-¥5.00" rather than
    // "¥-5.00".
    if (number.startsWith(u'-'))
        return u'-' + prefix + number.mid(1);
    return prefix + number;
}

// --- sheet ----------------------------------------------------------------------------------

Sheet::Sheet()
{
    clear();
}

void Sheet::clear()
{
    // Resets the format table to the single default entry, so id 0 always exists; it is the id
    // that unwritten cells report.
    m_formats.assign(1, CellFormat());
    m_rows.clear();
    m_columnWidths.clear();
    m_rowHeights.clear();
    m_merges.clear();
    maxRow = maxColumn = 1;
    fixedRow = 1;
    fixedRows = 0;
    topRow = leftColumn = 1;
    selection = QRect(1, 1, 1, 1);
    defaultFontName = QStringLiteral("宋体");
    showTabs = showGridLines = allowInCellEditing = showEditBar = true;
    printHeader = QStringLiteral("&A");
    printFooter = QStringLiteral("Page &P");
}

QString Sheet::text(int row, int column) const
{
    const Cell *c = cellAt(row, column);
    return c ? c->text : QString();
}

int Sheet::formatId(int row, int column) const
{
    const Cell *c = cellAt(row, column);
    return c ? c->format : 0;
}

const Sheet::Cell *Sheet::cellAt(int row, int column) const
{
    // The const lookup never grows storage. Positions beyond the stored rows or cells give null,
    // which callers read as empty text and format 0.
    if (row < 1 || column < 1 || std::size_t(row) > m_rows.size())
        return nullptr;
    const auto &cells = m_rows[std::size_t(row - 1)];
    return std::size_t(column) <= cells.size() ? &cells[std::size_t(column - 1)] : nullptr;
}

Sheet::Cell *Sheet::cellAt(int row, int column)
{
    if (row < 1 || column < 1)
        return nullptr;
    // The non-const lookup grows the row list and the row's cells on demand. Rows can therefore
    // differ in length, and any setter call allocates up to the cell it writes.
    if (std::size_t(row) > m_rows.size())
        m_rows.resize(std::size_t(row));
    auto &cells = m_rows[std::size_t(row - 1)];
    if (std::size_t(column) > cells.size())
        cells.resize(std::size_t(column));
    return &cells[std::size_t(column - 1)];
}

void Sheet::setText(int row, int column, const QString &text)
{
    if (Cell *c = cellAt(row, column))
        c->text = text;
}

void Sheet::setFormatId(int row, int column, int id)
{
    if (Cell *c = cellAt(row, column))
        c->format = id;
}

void Sheet::setCell(int row, int column, const QString &text, int formatId)
{
    if (Cell *c = cellAt(row, column)) {
        c->text = text;
        c->format = formatId;
    }
}

int Sheet::addFormat(const CellFormat &format)
{
    // The linear search makes equal formats share one id; its cost grows with the number of
    // distinct formats.
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        if (m_formats[i] == format)
            return int(i);
    }
    m_formats.push_back(format);
    return int(m_formats.size()) - 1;
}

QString Sheet::displayText(int row, int column) const
{
    const Cell *c = cellAt(row, column);
    if (!c)
        return QString();
    return FormatSheetText(c->text, m_formats[std::size_t(c->format)].numberFormat);
}

void Sheet::setBorders(const QRect &area, bool outer, bool inner)
{
    // Borders depend on where a cell sits in the area, so changeFormats must not reuse a result
    // from another cell with the same old format id.
    placeDependent();
    changeFormats(area, [&](CellFormat &f, int r, int c) {
        // An edge that lies on the area's outline takes the outer setting; an interior edge takes
        // the inner one. For a 2 x 2 area with outer only, the top-left cell gets BorderLeft and
        // BorderTop.
        const auto side = [&](bool edge, int flag) {
            if (edge ? outer : inner)
                f.borders |= flag;
        };
        side(c == area.left(), BorderLeft);
        side(c == area.right(), BorderRight);
        side(r == area.top(), BorderTop);
        side(r == area.bottom(), BorderBottom);
    });
}

void Sheet::clearBorders(const QRect &area)
{
    // This change does not depend on position, so cells that share a format id share the cleared
    // result.
    changeFormats(area, [](CellFormat &f, int, int) { f.borders = 0; });
}

int Sheet::columnWidth(int column) const
{
    return column >= 1 && std::size_t(column) <= m_columnWidths.size() ? m_columnWidths[std::size_t(column - 1)]
                                                                       : DefaultColumnWidth;
}

void Sheet::setColumnWidth(int column, int width)
{
    if (column < 1)
        return;
    if (std::size_t(column) > m_columnWidths.size())
        m_columnWidths.resize(std::size_t(column), DefaultColumnWidth);
    m_columnWidths[std::size_t(column - 1)] = std::max(0, width);
}

int Sheet::rowHeight(int row) const
{
    const auto it = m_rowHeights.find(row);
    return it != m_rowHeights.end() ? it->second : DefaultRowHeight;
}

void Sheet::setRowHeight(int row, int height)
{
    // Default heights are never stored, so the map holds only custom rows, which is all that
    // applySizes walks.
    if (height == DefaultRowHeight)
        m_rowHeights.erase(row);
    else
        m_rowHeights[row] = std::max(0, height);
}

void Sheet::setRowHeights(int from, int to, int height)
{
    if (height == DefaultRowHeight) {
        // Removes every stored height from row `from` to row `to` inclusive, returning those rows
        // to the default.
        m_rowHeights.erase(m_rowHeights.lower_bound(from), m_rowHeights.upper_bound(to));
        return;
    }
    for (int r = from; r <= to; ++r)
        m_rowHeights[r] = height;
}

void Sheet::merge(const QRect &area)
{
    // Any existing merge that overlaps the new area is dropped first, so merges never overlap. A 1
    // x 1 area therefore only unmerges.
    m_merges.removeIf([&](const QRect &m) { return m.intersects(area); });
    if (area.width() > 1 || area.height() > 1)
        m_merges.append(area);
}

QRect Sheet::areaOf(int row, int column) const
{
    // QRect::contains takes x first, so the column goes before the row here.
    for (const QRect &m : m_merges) {
        if (m.contains(column, row))
            return m;
    }
    return QRect(column, row, 1, 1);
}

void Sheet::trimRows()
{
    // Rows past maxRow are discarded, and a negative maxRow counts as 0; shrink_to_fit releases
    // the spare capacity.
    if (m_rows.size() > std::size_t(std::max(0, maxRow)))
        m_rows.resize(std::size_t(std::max(0, maxRow)));
    m_rows.shrink_to_fit();
}

// --- painting ---------------------------------------------------------------------------------

void PaintSheetCell(QPainter *painter, const QRectF &rect, const Sheet &sheet, const QRect &area, double zoom)
{
    // A merged area takes its format and text from its top-left cell.
    const int row = area.top(), column = area.left();
    const CellFormat &f = sheet.format(row, column);
    const QString text = sheet.displayText(row, column);
    painter->save();
    if (!text.isEmpty()) {
        QFont font(f.fontName);
        // Converts points to pixels at 96 per inch and then zooms: 9 pt gives 12 px at zoom 1 and
        // 18 px at zoom 1.5, with 1 px as the floor.
        font.setPixelSize(std::max(1, int(std::lround(f.fontSize * 96.0 / 72.0 * zoom))));
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setUnderline(f.underline);
        font.setStrikeOut(f.strikeOut);
        painter->setFont(font);
        painter->setPen(Qt::black);
        int flags = 0;
        switch (f.hAlign) {
        case HAlignLeft: flags |= Qt::AlignLeft; break;
        case HAlignCenter: flags |= Qt::AlignHCenter; break;
        case HAlignRight: flags |= Qt::AlignRight; break;
        default: // general: numbers right, texts left
            // General alignment tests the raw text, so a number keeps right alignment even after a
            // number format adds a prefix.
            flags |= Decimal::parse(sheet.text(row, column).trimmed()) ? Qt::AlignRight : Qt::AlignLeft;
        }
        switch (f.vAlign) {
        case VAlignTop: flags |= Qt::AlignTop; break;
        case VAlignCenter: flags |= Qt::AlignVCenter; break;
        default: flags |= Qt::AlignBottom; break;
        }
        if (f.wrap)
            flags |= Qt::TextWordWrap;
        const double pad = 2 * zoom;
        // Clipping keeps long text inside its cell, and the padding keeps text off the border
        // lines.
        painter->setClipRect(rect);
        painter->drawText(rect.adjusted(pad, 0, -pad, 0), flags, text);
        painter->setClipping(false);
    }
    // borders: left and top of the first cell, right of the last column, bottom of the last row
    const int left = sheet.format(row, column).borders;
    // The right edge is read from the top-right cell and the bottom edge from the bottom-left
    // cell, which are the ones setBorders marks for a merged outline.
    const int right = sheet.format(row, area.right()).borders;
    const int bottom = sheet.format(area.bottom(), column).borders;
    QPen pen(Qt::black);
    // The pen scales with zoom but is never thinner than one unit.
    pen.setWidthF(std::max(1.0, zoom));
    pen.setCosmetic(false);
    painter->setPen(pen);
    if (left & BorderLeft)
        painter->drawLine(rect.topLeft(), rect.bottomLeft());
    if (left & BorderTop)
        painter->drawLine(rect.topLeft(), rect.topRight());
    if (right & BorderRight)
        painter->drawLine(rect.topRight(), rect.bottomRight());
    if (bottom & BorderBottom)
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

SheetPages PlanSheetPages(const Sheet &sheet, const QSizeF &page)
{
    SheetPages plan;
    // At least one row and one column are planned even when maxRow or maxColumn is 0.
    const int lastRow = std::max(1, sheet.maxRow), lastColumn = std::max(1, sheet.maxColumn);
    double width = 0;
    for (int c = 1; c <= lastColumn; ++c)
        width += sheet.columnPixels(c);
    // every page carries the whole width: a wider table is scaled down to the page
    plan.scale = width > page.width() && width > 0 ? page.width() / width : 1.0;
    // Room is measured in unscaled pixels: a 1000-pixel page at scale 0.5 holds 2000 pixels of
    // rows.
    const double room = page.height() / plan.scale;
    int first = 1;
    double used = 0;
    for (int r = 1; r <= lastRow; ++r) {
        const double h = sheet.rowPixels(r);
        // The r > first test puts at least one row in each band, so a row taller than the page
        // gets a band of its own. For example, with room 100 and rows 40 high, row 3 would make
        // 120, so rows 1–2 form the first band.
        if (used + h > room && r > first) {
            plan.rowBands.append({first, r - 1});
            first = r;
            used = 0;
        }
        used += h;
    }
    plan.rowBands.append({first, lastRow});
    return plan;
}

bool PrintSheet(const Sheet &sheet, QPrinter *printer)
{
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // Printer dots per screen pixel: at 600 dpi this is 6.25.
    const double dots = printer->resolution() / 96.0;
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const SheetPages plan =
        PlanSheetPages(sheet, QSizeF(page.width() / dots, page.height() / dots));
    // After this scale, all drawing below uses screen pixels at the plan's scale.
    painter.scale(dots * plan.scale, dots * plan.scale);

    const int lastColumn = std::max(1, sheet.maxColumn);
    // Running sums of column widths: xs[c] is the right edge of column c and xs[0] is 0.
    QList<double> xs{0};
    for (int c = 1; c <= lastColumn; ++c)
        xs.append(xs.last() + sheet.columnPixels(c));
    bool firstPage = true;
    for (const auto &rows : plan.rowBands) {
        if (!firstPage)
            printer->newPage();
        firstPage = false;
        QList<double> ys{0};
        for (int r = rows.first; r <= rows.second; ++r)
            ys.append(ys.last() + sheet.rowPixels(r));
        const auto yOf = [&](int r) {
            // The top of row r within the band; rows above the band map to 0 and rows below it map
            // to the band's bottom.
            return r <= rows.first ? 0.0 : r > rows.second ? ys.last() : ys[r - rows.first];
        };
        const QRect band(1, rows.first, lastColumn, rows.second - rows.first + 1);
        painter.save();
        // The clip keeps merged areas that reach past the band from drawing outside it.
        painter.setClipRect(QRectF(0, 0, xs.last(), ys.last()));
        for (int r = rows.first; r <= rows.second; ++r) {
            for (int c = 1; c <= lastColumn; ++c) {
                const QRect area = sheet.areaOf(r, c);
                // a merged area is painted once, from its first cell on the page
                if (area.width() > 1 || area.height() > 1) {
                    // A merge that starts above the band is painted from the band's first row,
                    // since its own first cell is not on this page.
                    const QRect inside = area.intersected(band);
                    if (inside.top() != r || inside.left() != c)
                        continue;
                }
                double y0 = yOf(area.top());
                // Moves the top up by the rows above the band, so the merged area keeps its full
                // height and the clip cuts off the part above.
                for (int k = area.top(); k < rows.first; ++k)
                    y0 -= sheet.rowPixels(k);
                const double x0 = xs[area.left() - 1];
                // The right edge is capped at the last column, so a merge that reaches past
                // maxColumn cannot index past xs.
                const double w = xs[std::min(area.right(), lastColumn)] - x0;
                double h = 0;
                for (int k = area.top(); k <= area.bottom(); ++k)
                    h += sheet.rowPixels(k);
                // Areas of zero width or height, such as hidden columns, are not painted.
                if (w <= 0 || h <= 0)
                    continue;
                PaintSheetCell(&painter, QRectF(x0, y0, w, h), sheet, area, 1.0);
            }
        }
        painter.restore();
    }
    // end() reports whether the printer finished the job.
    return painter.end();
}

// --- model and view ---------------------------------------------------------------------------

int SheetModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: valid parents have no children, and a negative maxRow counts as 0.
    return parent.isValid() ? 0 : std::max(0, m_sheet->maxRow);
}

int SheetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : std::max(0, m_sheet->maxColumn);
}

QVariant SheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_sheet->displayText(index.row() + 1, index.column() + 1);
    return QVariant();
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    QString name;
    // Bijective base 26: section 0 gives A, 25 gives Z, 26 gives AA (n = 27: 'A', then n = 1:
    // 'A'), and 701 gives ZZ.
    for (int n = section + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

void SheetModel::reload()
{
    // An empty reset makes attached views fetch counts and data again after the sheet was changed
    // directly.
    beginResetModel();
    endResetModel();
}

void SheetModel::cellsChanged()
{
    // Marks the whole table as changed; skipped when empty because index(-1, …) would be invalid.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

namespace {

class SheetDelegate : public QStyledItemDelegate
{
public:
    explicit SheetDelegate(TSheetView *view) : QStyledItemDelegate(view), m_view(view) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Sheet &sheet = *m_view->sheet();
        const QRect area = sheet.areaOf(index.row() + 1, index.column() + 1);
        // The background goes under the cell (a lightened highlight when selected, white
        // otherwise), and the sheet's text and borders are drawn over it.
        painter->fillRect(option.rect, option.state & QStyle::State_Selected
                                           ? option.palette.highlight().color().lighter(170)
                                           : QColor(Qt::white));
        PaintSheetCell(painter, QRectF(option.rect), sheet, area, m_view->zoom());
    }

private:
    TSheetView *m_view;
};

} // namespace

TSheetView::TSheetView(Sheet *sheet, QWidget *parent)
    : QTableView(parent), m_sheet(sheet), m_model(new SheetModel(sheet, this))
{
    setObjectName(QStringLiteral("F1Book"));
    setModel(m_model);
    setItemDelegate(new SheetDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Minimum sizes of 1 and 0 let tiny rows and zero-width (hidden) columns show as the sheet
    // sizes them.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(0);
    setWordWrap(true);
}

void TSheetView::reload()
{
    // Spans are removed and then rebuilt from the sheet's merges. Merges that start past maxRow or
    // maxColumn are skipped, because their cells are not in the model.
    clearSpans();
    m_model->reload();
    for (const QRect &m : m_sheet->merges()) {
        if (m.top() <= m_sheet->maxRow && m.left() <= m_sheet->maxColumn)
            setSpan(m.top() - 1, m.left() - 1, m.height(), m.width());
    }
    setShowGrid(m_sheet->showGridLines);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    applySizes();
    if (m_model->rowCount() > 0 && m_model->columnCount() > 0) {
        const QRect s = m_sheet->selection;
        // Restores the current cell and the scroll position from the sheet's selection and
        // top/left settings.
        setCurrentIndex(m_model->index(s.top() - 1, s.left() - 1));
        scrollTo(m_model->index(std::max(0, m_sheet->topRow - 1), std::max(0, m_sheet->leftColumn - 1)),
                 QAbstractItemView::PositionAtTop);
    }
}

void TSheetView::refreshCells()
{
    m_model->cellsChanged();
    viewport()->update();
}

void TSheetView::applySizes()
{
    QHeaderView *rows = verticalHeader();
    QHeaderView *columns = horizontalHeader();
    // Twips to pixels at 15 per pixel (300 gives 20 px), and below 1/256 characters to pixels at
    // 38 per pixel (2432 gives 64 px), both times the zoom.
    rows->setDefaultSectionSize(std::max(1, int(std::lround(Sheet::DefaultRowHeight / 15.0 * m_zoom))));
    for (int c = 1; c <= m_sheet->maxColumn; ++c)
        columns->resizeSection(c - 1, int(std::lround(m_sheet->columnWidth(c) / 38.0 * m_zoom)));
    // Only custom rows are resized; all other rows follow the default section size set above.
    for (const auto &[row, height] : m_sheet->customRowHeights()) {
        if (row >= 1 && row <= m_sheet->maxRow)
            rows->resizeSection(row - 1, std::max(1, int(std::lround(height / 15.0 * m_zoom))));
    }
}

void TSheetView::setZoom(double zoom)
{
    // Zoom stays between 10% and 400%.
    m_zoom = std::clamp(zoom, 0.1, 4.0);
    applySizes();
    viewport()->update();
}

QList<QRect> TSheetView::selectedAreas() const
{
    QList<QRect> areas;
    const QItemSelection selection = selectionModel() ? selectionModel()->selection() : QItemSelection();
    for (const QItemSelectionRange &r : selection)
        areas.append(QRect(r.left() + 1, r.top() + 1, r.width(), r.height()));
    if (areas.isEmpty() && currentIndex().isValid())
        areas.append(QRect(currentIndex().column() + 1, currentIndex().row() + 1, 1, 1));
    return areas;
}

QPoint TSheetView::currentCell() const
{
    const QModelIndex i = currentIndex();
    // The point is (row, column), the reverse of the x/y order used by sheet areas; with no
    // current index it is (1, 1).
    return i.isValid() ? QPoint(i.row() + 1, i.column() + 1) : QPoint(1, 1);
}
