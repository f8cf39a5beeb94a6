/*
 * Turns a loaded template definition and its rows into a TemplateDocument made of pages of drawing
 * operations, then paints those pages or copies the grid into a spreadsheet. LayoutTemplate drives
 * the private Layout class. For each main row, or once when there is none, Layout takes a slot on
 * a page, draws the template's lines, labels and edits, and pages the linked grid rows across
 * column pages. As it goes it records an export sheet of titles, header and rows. Page coordinates
 * are tenths of a millimetre, and text size is estimated from half-width character counts with
 * cached font metrics. PaintTemplatePage replays the ops on a QPainter, RenderTemplatePage draws
 * them onto an image, and FillExportSheet writes the export data into a Sheet.
 */
#include "templates/TemplateLayout.h"

#include "widgets/Sheet.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

QColor TemplateColor(int value)
{
    // The value is packed as 0x00BBGGRR with red in the low byte: 0x0000FF is pure red and
    // 0xFF0000 pure blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

namespace {

// Points to page units (tenths of a millimetre).
double pointsToUnits(int points)
{
    // A point is 1/72 inch and an inch is 254 tenths of a millimetre, so 12 points gives 12*254/72
    // ≈ 42.3 units.
    return points * 254.0 / 72.0;
}

QFont pageFont(const QString &name, int points, bool bold, bool italic)
{
    QFont font(name);
    // The pixel size is set in page units so text scales with the painter's transform. It is
    // rounded and kept at least 1, so a size of 0 points still yields a usable font.
    font.setPixelSize(std::max(1, int(std::lround(pointsToUnits(points)))));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace

namespace {

// The text's width in half-width characters, as a GBK byte count gives it: one for ASCII,
// two for everything else (the layout estimate needs no encoder per cell).
int halfWidthCount(const QString &text)
{
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() < 0x80 ? 1 : (c.isLowSurrogate() ? 0 : 2);
    return n;
}

} // namespace

// Copies the template font's name, size, style and unpacked colour into a text op. Callers may
// override fontSize afterwards, as addFitted does.
PageOp TextOp(const QRect &rect, const QString &text, const TemplateFont &font,
              PageOp::TextMode mode, int hAlign, int vAlign)
{
    PageOp op;
    op.kind = PageOp::Text;
    op.mode = mode;
    op.rect = rect;
    op.text = text;
    op.fontName = font.name;
    op.fontSize = font.size;
    op.bold = font.bold;
    op.italic = font.italic;
    op.color = TemplateColor(font.color);
    op.hAlign = hAlign;
    op.vAlign = vAlign;
    return op;
}

// Returns the line height and half the advance of a full-width CJK character for a font. Results
// are cached per name, size and boldness in a process-wide hash guarded by a mutex. Each thread
// also keeps its most recent answer, so repeated calls skip both building the key and taking the
// lock.
TemplateFontMetrics MeasureTemplateFont(const QString &name, int points, bool bold)
{
    // the last font asked for answers most calls of a layout without a lookup
    thread_local QString lastName;
    thread_local int lastPoints = -1;
    thread_local bool lastBold = false;
    thread_local TemplateFontMetrics last;
    if (points == lastPoints && bold == lastBold && name == lastName)
        return last;
    static QMutex mutex;
    static QHash<QString, TemplateFontMetrics> cache;
    // Example key: name "X" at 9 points, bold, gives "X|9b".
    const QString key = name + u'|' + QString::number(points) + (bold ? u'b' : u'n');
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) {
        lastName = name;
        lastPoints = points;
        lastBold = bold;
        last = *it;
        return last;
    }
    const QFontMetricsF fm(pageFont(name, points, bold, false));
    const QRectF box = fm.boundingRect(QStringLiteral("高"));
    // Both values have floors (line height 1, half-width 0.5), so the fitting loops and the sketch
    // painter always work with positive sizes.
    TemplateFontMetrics m{std::max(1.0, fm.height()),
                          std::max(0.5, fm.horizontalAdvance(QStringLiteral("高")) / 2)};
    Q_UNUSED(box);
    cache.insert(key, m);
    lastName = name;
    lastPoints = points;
    lastBold = bold;
    last = m;
    return m;
}

// Chooses a font size for a cell. It first shrinks the size until one line fits the cell height.
// Then, while the estimated wrapped lines overflow the height, it shrinks one point at a time.
// Both loops stop at 6 points; a size that still overflows at 6, or that started below 7, is
// returned marked as overflowing.
FittedText FitCellText(const QString &text, int cellWidth, int cellHeight, const TemplateFont &font)
{
    FittedText fit;
    int size = font.size;
    const int bytes = halfWidthCount(text);
    while (cellHeight < MeasureTemplateFont(font.name, size, font.bold).lineHeight && size > 6)
        --size;
    for (;;) {
        const TemplateFontMetrics m = MeasureTemplateFont(font.name, size, font.bold);
        // Example: 20 half-widths at halfWidth 10 give a width of 200. A cell 150 wide then needs
        // ceil(200/150) = 2 lines, which fit when 2 * lineHeight is at most the cell height.
        const double width = bytes * m.halfWidth;
        // A cell width of 0 or less skips wrapping, so lines keeps its default.
        if (cellWidth > 0 && width > cellWidth) {
            const int lines = int(std::ceil(width / cellWidth));
            if (lines * m.lineHeight > cellHeight) {
                if (size >= 7) {
                    --size;
                    continue;
                }
                fit.fontSize = size;
                fit.lines = lines;
                fit.overflows = true;
                return fit;
            }
            fit.lines = lines;
        }
        fit.fontSize = size;
        return fit;
    }
}

namespace {

// Performs one layout pass. It holds references to the definition, the rows and the context,
// builds m_doc as it goes, and moves m_doc out of run(), so each Layout serves a single run.
class Layout
{
public:
    Layout(const TemplateDefinition &d, const TemplateRows &main, const TemplateRows &grid,
           TemplateContext &context)
        : m_def(d), m_main(main), m_grid(grid), m_context(context)
    {
        const TemplateHeader &h = d.header;
        // Orientation 1 is landscape: the paper is then made wider than tall, whatever order the
        // header gives the sides in. Both sides are at least 10, in millimetres, since nextSlot
        // multiplies them by 10.
        m_doc.landscape = h.orientation == 1;
        const int w = std::max(10, h.width), ht = std::max(10, h.height);
        m_doc.paper = m_doc.landscape ? QSize(std::max(w, ht), std::min(w, ht)) : QSize(w, ht);
        // 0 or less leaves that dimension whole
        m_slotColumns = (h.model == 1 && h.modelColCount > 0) ? h.modelColCount : 1;
        // Model 1 splits each page into a grid of modelColCount by modelRowCount slots, one record
        // per slot; for example, 2 by 3 gives six records a page.
        m_slotRows = (h.model == 1 && h.modelRowCount > 0) ? h.modelRowCount : 1;
    }

    TemplateDocument run()
    {
        const TemplateHeader &h = m_def.header;
        // Only models 0 and 1 are laid out; any other model returns an empty document.
        if (h.model != 0 && h.model != 1)
            return m_doc;
        const bool withData = h.dataSrc == 0;
        const int mainRows = (withData && m_main.isOpen) ? m_main.rowCount() : 0;
        // Without open main rows, or when the template has no data, one record is drawn with
        // m_mainRow -1, so objects fall back to variables and captions.
        if (mainRows == 0) {
            m_mainRow = -1;
            record();
        } else {
            for (m_mainRow = 0; m_mainRow < mainRows; ++m_mainRow)
                record();
        }
        return std::move(m_doc);
    }

private:
    // --- slots (a page in model 0, a cell of the page's matrix in model 1)
    QPoint nextSlot()
    {
        // A new page starts on the first call and whenever the slot index passes the last cell of
        // the matrix. Example: 210 mm wide with 2 slot columns gives cellW 1050, so slot 3 sits at
        // (1050, cellH).
        if (m_doc.pages.isEmpty() || ++m_slot >= m_slotColumns * m_slotRows) {
            m_doc.pages.append(TemplatePage());
            m_slot = 0;
        }
        const int cellW = m_doc.paper.width() * 10 / m_slotColumns;
        const int cellH = m_doc.paper.height() * 10 / m_slotRows;
        return {(m_slot % m_slotColumns) * cellW, (m_slot / m_slotColumns) * cellH};
    }
    TemplatePage &page() { return m_doc.pages.last(); }

    // Line ends are shifted by the current slot origin, so template coordinates stay relative to
    // the slot.
    void addLine(int x1, int y1, int x2, int y2, const QColor &color, int width)
    {
        PageOp op;
        op.kind = PageOp::Line;
        op.line = QLine(x1 + m_origin.x(), y1 + m_origin.y(), x2 + m_origin.x(), y2 + m_origin.y());
        op.color = color;
        op.penWidth = width;
        page().ops.push_back(std::move(op));
    }

    void addFill(const QRect &r, const QColor &color)
    {
        PageOp op;
        op.kind = PageOp::Fill;
        op.rect = r.translated(m_origin);
        op.color = color;
        page().ops.push_back(std::move(op));
    }

    void addFitted(const QRect &cell, const QString &text, const TemplateFont &font, int align)
    {
        // Empty text adds no op. The fitted size replaces the template size, overflowing text is
        // marked top-aligned, and vertical alignment 2 centres the rest.
        if (text.isEmpty())
            return;
        const FittedText fit = FitCellText(text, cell.width(), cell.height(), font);
        PageOp op = TextOp(cell.translated(m_origin), text, font, PageOp::Fitted, align, 2);
        op.fontSize = fit.fontSize;
        op.topAligned = fit.overflows;
        page().ops.push_back(std::move(op));
    }

    // --- object values
    QString labelValue(const TxxLabel &l)
    {
        // Sources are tried in order: a template variable named by the field, then the main row's
        // field with trailing blanks removed, then the label's own caption. A variable that
        // expands to empty falls through to the next source.
        QString v = ExpandTemplateVariable(l.field, m_context);
        if (!v.isEmpty())
            return v;
        if (m_mainRow >= 0 && !l.field.isEmpty()) {
            if (const int c = m_main.fieldIndex(l.field); c >= 0) {
                QString s = m_main.text(m_mainRow, c);
                while (!s.isEmpty() && s.back().isSpace())
                    s.chop(1);
                return s;
            }
        }
        return l.caption;
    }

    QString editValue(const TxxEdit &e)
    {
        if (e.field.isEmpty())
            return {};
        QString v = ExpandTemplateVariable(e.field, m_context);
        // A field that isn't a variable is evaluated as an expression over the current main row
        // and the caller values. Without a main row the result stays empty.
        if (v.isEmpty() && m_mainRow >= 0)
            v = EvaluateFieldExpression(m_main, m_mainRow, e.field, m_context.callerValues);
        return v;
    }

    QString cellValue(const TxxGridCol &c, int row)
    {
        if (c.field.isEmpty())
            return {};
        QString v = ExpandTemplateVariable(c.field, m_context);
        // The same as editValue, but over a grid row, and only while the grid is open.
        if (v.isEmpty() && row >= 0 && m_grid.isOpen)
            v = EvaluateFieldExpression(m_grid, row, c.field, m_context.callerValues);
        return v;
    }

    void drawObjects()
    {
        for (const TxxLine &l : m_def.lines) {
            if (!l.visual || !l.print)
                continue;
            // Direction 1 draws a horizontal line, anything else a vertical one, always with pen
            // width 2.
            if (l.direction == 1)
                addLine(l.left, l.top, l.left + l.length, l.top, TemplateColor(l.color), 2);
            else
                addLine(l.left, l.top, l.left, l.top + l.length, TemplateColor(l.color), 2);
        }
        for (const TxxLabel &l : m_def.labels) {
            if (l.visual && l.print)
                drawText(l, labelValue(l));
        }
        for (const TxxEdit &e : m_def.edits) {
            if (e.visual && e.print)
                drawText(e, editValue(e));
        }
        // Once the first slot's objects are drawn, later records add no export titles.
        m_titlesTaken = true;
    }

    // Adds the text op and, while titles are still being gathered, records each non-blank text as
    // an export title, keeping the titles sorted by their top.
    void drawText(const TxxLabel &o, const QString &text)
    {
        page().ops.push_back(TextOp(QRect(o.left, o.top, o.width, o.height).translated(m_origin),
                                    text, o.font, o.disperse ? PageOp::Dispersed : PageOp::OneLine,
                                    o.hAlign, o.vAlign));
        if (m_titlesTaken || text.trimmed().isEmpty())
            return;
        // a text less than 20 units below an earlier title joins it
        QList<ExportTitle> &titles = m_doc.exportSheet.titles;
        for (ExportTitle &t : titles) {
            // Example: texts at tops 100 and 112 become one title joined by four spaces; a text at
            // 130 starts a new title.
            if (std::abs(o.top - t.top) < 20) {
                t.text += QStringLiteral("    ") + text;
                return;
            }
        }
        const int gridTop = m_def.grids.isEmpty() ? 0 : m_def.grids.first().top;
        // aboveGrid is true when there is no grid or when the text starts above the first grid's
        // top.
        titles.append({text, o.font.size, o.font.bold, o.top, o.height,
                       m_def.grids.isEmpty() || o.top < gridTop});
        // A stable sort keeps titles with equal tops in the order they were drawn.
        std::stable_sort(titles.begin(), titles.end(),
                         [](const ExportTitle &a, const ExportTitle &b) { return a.top < b.top; });
    }

    // --- one record: the form, with its grid when it has one
    void record()
    {
        // Without a grid, each record is one slot of form objects. With a grid, a record whose
        // grid is closed or hidden, whose template has no data, or which has no linked rows
        // produces no slot, not even for its form objects.
        if (m_def.grids.isEmpty()) {
            m_origin = nextSlot();
            drawObjects();
            return;
        }
        const TxxGrid &g = m_def.grids.first();
        if (!m_grid.isOpen || !g.visual || m_def.header.dataSrc != 0)
            return;
        const QList<int> rows = gridRowsOfRecord(g);
        if (rows.isEmpty())
            return;
        gridPages(g, rows);
    }

    // Master link: the grid rows whose master field equals the main row's value.
    QList<int> gridRowsOfRecord(const TxxGrid &g) const
    {
        // All grid rows belong to the record when there is no master field, when either side lacks
        // that field, or when there is no main row. Otherwise rows match on trimmed text, so a
        // main value " 12" matches a grid value "12 ".
        QList<int> rows;
        const int gridField = g.masterField.isEmpty() ? -1 : m_grid.fieldIndex(g.masterField);
        const int mainField =
            (g.masterField.isEmpty() || m_mainRow < 0) ? -1 : m_main.fieldIndex(g.masterField);
        if (gridField < 0 || mainField < 0) {
            rows.reserve(m_grid.rowCount());
            for (int i = 0; i < m_grid.rowCount(); ++i)
                rows.append(i);
            return rows;
        }
        const QString key = m_main.text(m_mainRow, mainField).trimmed();
        for (int i = 0; i < m_grid.rowCount(); ++i) {
            if (m_grid.text(i, gridField).trimmed() == key)
                rows.append(i);
        }
        return rows;
    }

    static bool printable(const TxxGridCol &c) { return c.visual && c.print; }

    // Column pages: (first scrolling column, last column) pairs covering every column.
    QList<QPair<int, int>> columnPages(const TxxGrid &g) const
    {
        // Each column page repeats the printable fixed columns and adds scrolling columns from
        // first until the running width exceeds the grid width. Example: grid width 1000, a fixed
        // column of 200, then four columns of 400. The first page is (0,2), since 200+400+400
        // fits; the next starts at 3, holding 200+400+400, giving (3,4).
        QList<QPair<int, int>> pages;
        const int n = int(g.columns.size());
        int first = 0;
        while (first < n) {
            int last = 0;
            int sum = 0;
            bool cut = false;
            for (int i = 0; i < n; ++i) {
                last = std::max(last, i);
                const TxxGridCol &c = g.columns[i];
                if (printable(c) && (c.fixed || i >= first)) {
                    sum += c.width;
                    // The condition i > first guarantees a column page at least its first column,
                    // even when that column alone is wider than the grid.
                    if (sum > g.width && i > first) {
                        last = i - 1;
                        cut = true;
                        break;
                    }
                }
            }
            if (!cut)
                last = n - 1;
            pages.append({first, last});
            if (last >= n - 1)
                break;
            first = last + 1;
            // skip fixed or hidden columns as the start of a column page
            while (first < n && (g.columns[first].fixed || !printable(g.columns[first])))
                ++first;
        }
        // Only reached with no columns at all, which yields the single pair (0, -1).
        if (pages.isEmpty())
            pages.append({0, n - 1});
        return pages;
    }

    // A row grows beyond detailHeight when a printable cell's wrapped text, at the data font's
    // full size, needs more height; 4 units of padding are added. Example: lineHeight 40 and text
    // wrapping to 3 lines needs 120, so a detailHeight of 60 becomes 124.
    int rowHeight(const TxxGrid &g, int row)
    {
        int h = g.detailHeight;
        for (const TxxGridCol &c : g.columns) {
            if (!printable(c))
                continue;
            const QString text = cellValue(c, row);
            if (text.isEmpty())
                continue;
            // The 10 units taken off match the 5-unit insets on each side in drawRowCells.
            const int cellW = c.width - 10;
            const TemplateFontMetrics m =
                MeasureTemplateFont(g.dataFont.name, g.dataFont.size, g.dataFont.bold);
            const double width = halfWidthCount(text) * m.halfWidth;
            if (cellW > 0 && width > cellW) {
                const int lines = int(std::ceil(width / cellW));
                const int needed = int(std::ceil(lines * m.lineHeight));
                if (needed > g.detailHeight)
                    h = std::max(h, needed + 4);
            }
        }
        return h;
    }

    // Splits the record's grid rows into vertical pages. For each vertical page it draws one slot
    // per column page, each repeating the form objects and the header. Page sums and counts feed
    // the page footer, running totals feed the report total on the last page, and the export sheet
    // receives each row once, not once per column page.
    void gridPages(const TxxGrid &g, const QList<int> &rows)
    {
        const int levels = g.levelCount();
        // The header takes fixHeight for each header level, and no height when it isn't printed.
        const int headerHeight = g.printHeader ? g.fixHeight * levels : 0;
        const int rowsTop = g.top + headerHeight;
        const int bottom = g.top + g.height;
        const bool footer = g.hasPageFooter();
        const bool total = g.hasReportTotal();
        const QList<QPair<int, int>> colPages = columnPages(g);
        const int groupCol = g.groupColumn();

        // row texts and heights once, shared by every column page
        std::vector<QStringList> texts;
        std::vector<int> heights;
        texts.reserve(std::size_t(rows.size()));
        heights.reserve(std::size_t(rows.size()));
        for (const int r : rows) {
            QStringList t;
            t.reserve(g.columns.size());
            for (int c = 0; c < g.columns.size(); ++c)
                t.append(printable(g.columns[c]) || c == groupCol ? cellValue(g.columns[c], r)
                                                                  : QString());
            texts.push_back(t);
            heights.push_back(rowHeight(g, r));
        }
        QStringList groupValues;
        if (groupCol >= 0) {
            for (const QStringList &t : texts)
                groupValues.append(t.value(groupCol));
        }

        const int n = int(g.columns.size());
        std::vector<double> totalSums(std::size_t(n), 0.0);
        std::vector<int> totalCounts(std::size_t(n), 0);
        // The export header is built only once per document, from the first grid laid out.
        if (m_doc.exportSheet.header.isEmpty())
            exportHeader(g);

        int pos = 0;
        while (pos < rows.size()) {
            // the rows of this page
            int end = pos;
            int y = rowsTop;
            if (g.printDetail) {
                const int reserve = footer ? g.detailHeight : 0;
                // Rows are taken while they fit above the bottom less the footer's room. A page's
                // first row is always taken, so an oversized row can't stall the loop. Example:
                // rowsTop 300, bottom 1000, footer 60, rows 100 high: six rows end at y 900, since
                // a seventh would reach 1000 > 940.
                while (end < rows.size()) {
                    const int h = heights[std::size_t(end)];
                    if (end > pos && y + h > bottom - reserve)
                        break;
                    y += h;
                    ++end;
                }
                // the report total stays with the last rows: one row moves on when it has
                // no room
                if (end >= rows.size() && total && end - pos > 1 &&
                    y + g.detailHeight > bottom - reserve)
                    --end;
            } else {
                // Without printed detail, all remaining rows are consumed at once, for totals and
                // export only.
                end = int(rows.size());
            }
            const bool last = end >= rows.size();
            std::vector<double> pageSums(std::size_t(n), 0.0);
            std::vector<int> pageCounts(std::size_t(n), 0);
            for (int i = pos; i < end; ++i) {
                for (int c = 0; c < n; ++c) {
                    // dataType 1 columns count rows and dataType 2 columns sum their numeric
                    // texts; texts that don't parse, or parse to a non-finite value, add 0.
                    if (g.columns[c].dataType == 1)
                        ++pageCounts[std::size_t(c)];
                    else if (g.columns[c].dataType == 2) {
                        bool ok = false;
                        const double v = texts[std::size_t(i)].value(c).trimmed().toDouble(&ok);
                        pageSums[std::size_t(c)] += ok && std::isfinite(v) ? v : 0.0;
                    }
                }
            }
            for (int c = 0; c < n; ++c) {
                totalSums[std::size_t(c)] += pageSums[std::size_t(c)];
                totalCounts[std::size_t(c)] += pageCounts[std::size_t(c)];
            }
            const QStringList pageFooter =
                footer ? footerTexts(g, pageSums, pageCounts, false) : QStringList();
            const QStringList totalRow =
                (last && total) ? footerTexts(g, totalSums, totalCounts, true) : QStringList();

            // Each column page of this vertical page takes its own slot, so one record can run
            // over several pages across and down.
            for (const auto &[first, lastCol] : colPages) {
                m_origin = nextSlot();
                drawObjects();
                QList<int> printed;
                for (int c = 0; c < n; ++c) {
                    if (printable(g.columns[c]) &&
                        (g.columns[c].fixed || (c >= first && c <= lastCol)))
                        printed.append(c);
                }
                // The page remembers which grid columns it shows, and drawRows adds the grid rows
                // it shows.
                page().columns = printed;
                if (g.printHeader)
                    drawHeader(g, printed);
                if (g.printDetail) {
                    drawRows(g, printed, rows, texts, heights, groupValues, pos, end, pageFooter,
                             totalRow, headerHeight);
                }
            }
            for (int i = pos; i < end; ++i)
                exportRow(g, texts[std::size_t(i)], heights[std::size_t(end - 1)]);
            if (!pageFooter.isEmpty())
                exportRow(g, pageFooter, g.detailHeight);
            if (!totalRow.isEmpty())
                exportRow(g, totalRow, g.detailHeight);
            pos = end;
        }
    }

    // Builds one footer row. Columns with pageType 0 or 2 fill the page footer, and 1 or 2 the
    // report total. Counts print as integers, sums with two decimals, and other columns print
    // their page or total text. A text equal to the column's own field name is then evaluated as
    // an expression over the row's plain values.
    QStringList footerTexts(const TxxGrid &g, const std::vector<double> &sums,
                            const std::vector<int> &counts, bool isTotal)
    {
        QStringList out;
        const int n = int(g.columns.size());
        // the block's plain values first: expressions over them follow
        QStringList plain;
        for (int c = 0; c < n; ++c) {
            const TxxGridCol &col = g.columns[c];
            const bool fills = isTotal ? (col.pageType == 1 || col.pageType == 2)
                                       : (col.pageType == 0 || col.pageType == 2);
            QString v;
            if (fills) {
                if (col.dataType == 1)
                    v = QString::number(counts[std::size_t(c)]);
                else if (col.dataType == 2)
                    v = QString::number(sums[std::size_t(c)], 'f', 2);
                else
                    v = isTotal ? col.totalText : col.pageText;
            }
            plain.append(v);
        }
        for (int c = 0; c < n; ++c) {
            const TxxGridCol &col = g.columns[c];
            QString v = plain[c];
            if (col.dataType == 0 && !v.isEmpty() && v == col.field)
                v = footerExpression(g, v, plain);
            out.append(v);
        }
        return out;
    }

    // A footer text naming columns' fields: their block values joined by + - * / or ||.
    static QString footerExpression(const TxxGrid &g, const QString &expression,
                                    const QStringList &values)
    {
        const auto valueOf = [&](const QString &piece, bool *found) {
            for (int c = 0; c < g.columns.size(); ++c) {
                if (g.columns[c].field.compare(piece.trimmed(), Qt::CaseInsensitive) == 0) {
                    *found = true;
                    return values.value(c);
                }
            }
            *found = false;
            return QString();
        };
        const auto number = [](const QString &s) {
            bool ok = false;
            const double d = s.trimmed().toDouble(&ok);
            return ok && std::isfinite(d) ? d : 0.0;
        };
        const auto round2 = [](double v) { return std::round(v * 100.0) / 100.0; };
        for (const QChar op : {u'+', u'-', u'*', u'/'}) {
            if (!expression.contains(op))
                continue;
            const QStringList pieces = expression.split(op);
            bool found = false;
            double v = number(valueOf(pieces.first(), &found));
            for (int i = 1; i < pieces.size(); ++i) {
                const double x = number(valueOf(pieces[i], &found));
                if (op == u'+')
                    v += x;
                else if (op == u'-')
                    v -= x;
                else if (op == u'*')
                    v = round2(v * x);
                else if (x != 0)
                    v = round2(v / x);
            }
            return QString::number(round2(v), 'f', 2);
        }
        // || concatenates matched values and keeps unmatched pieces as literal text.
        if (expression.contains(QStringLiteral("||"))) {
            QString out;
            for (const QString &piece : expression.split(QStringLiteral("||"))) {
                bool found = false;
                const QString v = valueOf(piece, &found);
                out += found ? v : piece;
            }
            return out;
        }
        // A single field name gives that column's value with trailing blanks removed; no match
        // gives empty.
        bool found = false;
        QString v = valueOf(expression, &found);
        while (!v.isEmpty() && v.back().isSpace())
            v.chop(1);
        return v;
    }

    // Returns the x of a printed column: the grid's left plus the widths of the printed columns
    // before it.
    int columnX(const TxxGrid &g, const QList<int> &printed, int index) const
    {
        int x = g.left;
        for (int i = 0; i < index; ++i)
            x += g.columns[printed[i]].width;
        return x;
    }

    // Draws the multi-level header. A caption merges downwards over levels that repeat it, and
    // rightwards over neighbours whose captions agree on every level down to the merged bottom;
    // merged marks covered cells so each is drawn once. Example: "Amount" over "Qty" and "Price"
    // becomes one cell two columns wide above two separate cells.
    void drawHeader(const TxxGrid &g, const QList<int> &printed)
    {
        const int levels = g.levelCount();
        const int n = int(printed.size());
        const QColor lineColor = TemplateColor(g.lineColor);
        std::vector<std::vector<bool>> merged(std::size_t(n),
                                              std::vector<bool>(std::size_t(levels), false));
        const auto caption = [&](int k, int level) {
            return g.columns[printed[k]].heads.value(level).caption;
        };
        int width = 0;
        for (int k = 0; k < n; ++k)
            width += g.columns[printed[k]].width;
        for (int k = 0; k < n; ++k) {
            for (int level = 0; level < levels; ++level) {
                if (merged[std::size_t(k)][std::size_t(level)])
                    continue;
                int down = level;
                while (down + 1 < levels && caption(k, down + 1) == caption(k, level))
                    ++down;
                // a neighbour joins when its captions agree on these levels and above them
                int right = k;
                while (right + 1 < n && !merged[std::size_t(right + 1)][std::size_t(level)]) {
                    bool same = true;
                    for (int l = 0; l <= down && same; ++l)
                        same = caption(right + 1, l) == caption(k, l);
                    if (!same)
                        break;
                    ++right;
                }
                int cellW = 0;
                for (int i = k; i <= right; ++i) {
                    cellW += g.columns[printed[i]].width;
                    for (int l = level; l <= down; ++l)
                        merged[std::size_t(i)][std::size_t(l)] = true;
                }
                const QRect cell(columnX(g, printed, k), g.top + level * g.fixHeight, cellW,
                                 (down - level + 1) * g.fixHeight);
                // The fill is inset 4 at the top-left and 2 at the bottom-right, so it stays
                // inside the rules.
                addFill(cell.adjusted(4, 4, -2, -2), TemplateColor(g.fixColor));
                // With vertical rules captions are centred (align 2); otherwise they follow the
                // column's alignment.
                addFitted(cell.adjusted(5, 0, -5, 0), caption(k, level), g.headerFont,
                          g.printVLine ? 2 : g.columns[printed[k]].align);
                if (g.printVLine)
                    addLine(cell.left() + cell.width(), cell.top(), cell.left() + cell.width(),
                            cell.top() + cell.height(), lineColor, 1);
                if (g.printHLine)
                    addLine(cell.left(), cell.top() + cell.height(), cell.left() + cell.width(),
                            cell.top() + cell.height(), lineColor, 1);
            }
        }
        const int h = g.fixHeight * levels;
        const QColor border = TemplateColor(g.borderColor);
        // The border pen widens with borderStyle: style 0 gives 1, style 1 gives 4.
        const int pen = 3 * g.borderStyle + 1;
        if (g.printVLine) {
            addLine(g.left, g.top, g.left, g.top + h, border, pen);
            addLine(g.left + width, g.top, g.left + width, g.top + h, border, pen);
        }
        // A group column forces the top border even without horizontal rules.
        if (g.printHLine || g.groupColumn() >= 0)
            addLine(g.left, g.top, g.left + width, g.top, border, pen);
        if (g.groupColumn() >= 0)
            addLine(g.left, g.top + h, g.left + width, g.top + h, border, pen);
    }

    void drawRowCells(const TxxGrid &g, const QList<int> &printed, const QStringList &texts, int y,
                      int h)
    {
        const QColor lineColor = TemplateColor(g.lineColor);
        int x = g.left;
        for (const int c : printed) {
            const TxxGridCol &col = g.columns[c];
            // Texts are indexed by grid column, so a column with no entry gets an empty string and
            // draws nothing.
            addFitted(QRect(x + 5, y, col.width - 10, h), texts.value(c), g.dataFont, col.align);
            x += col.width;
            if (g.printVLine)
                addLine(x, y, x, y + h, lineColor, 1);
        }
    }

    void drawRows(const TxxGrid &g, const QList<int> &printed, const QList<int> &rows,
                  const std::vector<QStringList> &texts, const std::vector<int> &heights,
                  const QStringList &groupValues, int from, int to, const QStringList &pageFooter,
                  const QStringList &totalRow, int headerHeight)
    {
        const QColor lineColor = TemplateColor(g.lineColor);
        int width = 0;
        for (const int c : printed)
            width += g.columns[c].width;
        const int rowsTop = g.top + headerHeight;
        const int bottom = g.top + g.height;
        int y = rowsTop;
        int drawn = 0;
        const auto hline = [&](int at) { addLine(g.left, at, g.left + width, at, lineColor, 1); };
        // Rules go under every row when interval is 0, otherwise after every interval-th row,
        // counting data, filler and footer rows together. Example: interval 3 rules after rows 3,
        // 6 and 9.
        const auto ruleAfterRow = [&] {
            if (g.printHLine && (g.interval == 0 || drawn % g.interval == 0))
                hline(y);
        };
        int lastHeight = g.detailHeight;
        for (int i = from; i < to; ++i) {
            const int h = heights[std::size_t(i)];
            drawRowCells(g, printed, texts[std::size_t(i)], y, h);
            page().gridRows.append(rows[i]);
            y += h;
            ++drawn;
            lastHeight = h;
            // A group rule goes under a row whose non-empty group value differs from the next
            // row's. The next value is read from the whole record, so a group that ends at a page
            // break still gets its rule.
            if (!groupValues.isEmpty()) {
                const QString value = groupValues[i];
                const QString next = i + 1 < groupValues.size() ? groupValues[i + 1] : QString();
                if (!value.isEmpty() && value != next)
                    hline(y);
            }
            ruleAfterRow();
        }
        const bool lastPage = to >= rows.size();
        // On the last page with fillAll, empty rows of the last row's height pad down to the
        // bottom, leaving room for the footer and the total. Example: y 700, bottom 1000, footer
        // only (60), rows 100 high: (1000-60-700)/100 = 2 filler rows.
        if (lastPage && g.fillAll && lastHeight > 0) {
            const int reserve = (pageFooter.isEmpty() ? 0 : g.detailHeight) +
                                (totalRow.isEmpty() ? 0 : g.detailHeight);
            const int fill = std::max(0, (bottom - reserve - y) / lastHeight);
            for (int i = 0; i < fill; ++i) {
                drawRowCells(g, printed, QStringList(), y, lastHeight);
                y += lastHeight;
                ++drawn;
                ruleAfterRow();
            }
        }
        // The page footer, then the report total, each get one row of detailHeight.
        for (const QStringList *extra : {&pageFooter, &totalRow}) {
            if (extra->isEmpty())
                continue;
            drawRowCells(g, printed, *extra, y, g.detailHeight);
            y += g.detailHeight;
            ++drawn;
            ruleAfterRow();
        }
        const QColor border = TemplateColor(g.borderColor);
        const int pen = 3 * g.borderStyle + 1;
        if (g.printVLine) {
            addLine(g.left, rowsTop, g.left, y, border, pen);
            addLine(g.left + width, rowsTop, g.left + width, y, border, pen);
        }
        if (g.printHLine || g.groupColumn() >= 0)
            addLine(g.left, y, g.left + width, y, border, pen);
        // Without a printed header, the top border of the rows is drawn here instead.
        if (g.printHLine && headerHeight == 0)
            addLine(g.left, rowsTop, g.left + width, rowsTop, border, pen);
    }

    // --- export
    void exportHeader(const TxxGrid &g)
    {
        // Adds one header cell per printable column, captioned with its last header level, and
        // keeps the column widths in template units.
        TemplateExport &e = m_doc.exportSheet;
        e.headerFont = g.headerFont;
        e.dataFont = g.dataFont;
        e.headerHeight = g.fixHeight;
        for (const TxxGridCol &c : g.columns) {
            if (!printable(c))
                continue;
            e.header.append({c.heads.isEmpty() ? QString() : c.heads.last().caption, c.align});
            e.columnWidths.append(c.width);
        }
    }

    void exportRow(const TxxGrid &g, const QStringList &texts, int height)
    {
        // Keeps only printable columns, so each export row lines up with the header.
        QList<ExportCell> row;
        for (int c = 0; c < g.columns.size(); ++c) {
            if (printable(g.columns[c]))
                row.append({texts.value(c), g.columns[c].align});
        }
        m_doc.exportSheet.rows.append(row);
        m_doc.exportSheet.rowHeights.append(height);
    }

    const TemplateDefinition &m_def;
    const TemplateRows &m_main;
    const TemplateRows &m_grid;
    TemplateContext &m_context;
    TemplateDocument m_doc;
    int m_slotColumns = 1;
    int m_slotRows = 1;
    int m_slot = 0;
    QPoint m_origin;
    int m_mainRow = -1;
    bool m_titlesTaken = false;
};

// True when any label or edit field contains TOTALPAGE in any case; lines and grid columns are not
// examined.
bool usesTotalPage(const TemplateDefinition &d)
{
    const auto names = [](const QString &f) {
        return f.toUpper().contains(QStringLiteral("TOTALPAGE"));
    };
    for (const TxxLabel &l : d.labels)
        if (names(l.field))
            return true;
    for (const TxxEdit &e : d.edits)
        if (names(e.field))
            return true;
    return false;
}

} // namespace

TemplateDocument LayoutTemplate(const TemplateDefinition &definition, const TemplateRows &main,
                                const TemplateRows &grid, TemplateContext &context)
{
    context.rowsPerPage = definition.rowsPerPage;
    if (usesTotalPage(definition)) {
        // the page total is the document's own: a first pass counts the pages
        TemplateContext probe = context;
        const TemplateDocument counted = Layout(definition, main, grid, probe).run();
        context.rowsPerPage = 1;
        context.gridRowCount = int(counted.pages.size());
    }
    return Layout(definition, main, grid, context).run();
}

// --- painting

namespace {

// Breaks a text into lines no wider than `width`: at blanks where a line has one, else
// anywhere (Chinese text has no blanks). The last line that fits ends in an ellipsis when
// the text goes on beyond `maxLines`.
QStringList wrappedLines(const QString &text, const QFontMetricsF &fm, double width, int maxLines)
{
    QStringList lines;
    const QString ellipsis = QStringLiteral("…");
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        double w = 0;
        qsizetype end = start;
        qsizetype lastBlank = -1;
        while (end < n && text[end] != u'\n') {
            const double cw = fm.horizontalAdvance(text[end]);
            if (w + cw > width && end > start)
                break;
            if (text[end].isSpace())
                lastBlank = end;
            w += cw;
            ++end;
        }
        qsizetype next = end;
        // A line that stops inside the text falls back to its last blank after the line start,
        // unless the character before the break is already a space; that blank is dropped.
        // Example: "ab cd ef" with room for 7 characters stops inside "ef" and breaks into "ab cd"
        // and "ef". A newline ends a line and is consumed.
        if (end < n && text[end] != u'\n' && lastBlank > start && text[end - 1] != u' ') {
            end = lastBlank;
            next = lastBlank + 1;
        } else if (end < n && text[end] == u'\n') {
            next = end + 1;
        }
        if (int(lines.size()) + 1 == maxLines && next < n) {
            QString last = text.mid(start, end - start);
            while (!last.isEmpty() && fm.horizontalAdvance(last + ellipsis) > width)
                last.chop(1);
            lines << last + ellipsis;
            return lines;
        }
        lines << text.mid(start, end - start);
        start = next;
    }
    return lines;
}

// hAlign 1 is right, 2 centre, anything else left; vAlign 0 is top, 1 bottom, anything else
// centre.
int qtAlign(int hAlign, int vAlign)
{
    int flags = hAlign == 1 ? Qt::AlignRight : hAlign == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    flags |= vAlign == 0 ? Qt::AlignTop : vAlign == 1 ? Qt::AlignBottom : Qt::AlignVCenter;
    return flags;
}

} // namespace

// Replays the ops in recorded order, so later ops draw over earlier ones, and saves and restores
// the painter around the page. In sketch mode each text becomes a grey bar sized from its
// estimated width and 60% of the line height, darker for bold.
void PaintTemplatePage(QPainter &painter, const TemplatePage &page, bool sketch)
{
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    for (const PageOp &op : page.ops) {
        switch (op.kind) {
        case PageOp::Line:
            painter.setPen(QPen(op.color, op.penWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(op.line);
            break;
        case PageOp::Fill:
            painter.fillRect(op.rect, op.color);
            break;
        case PageOp::Text: {
            if (sketch) {
                const TemplateFontMetrics m =
                    MeasureTemplateFont(op.fontName, op.fontSize, op.bold);
                const int width =
                    std::min(op.rect.width(), int(halfWidthCount(op.text) * m.halfWidth));
                const int height = std::min(op.rect.height(), int(m.lineHeight * 0.6));
                const int left = op.hAlign == 1   ? op.rect.right() - width
                                 : op.hAlign == 2 ? op.rect.left() + (op.rect.width() - width) / 2
                                                  : op.rect.left();
                painter.fillRect(QRect(left, op.rect.center().y() - height / 2, width, height),
                                 op.bold ? QColor(110, 110, 110) : QColor(170, 170, 170));
                break;
            }
            const QFont font = pageFont(op.fontName, op.fontSize, op.bold, op.italic);
            painter.setFont(font);
            painter.setPen(op.color);
            if (op.mode == PageOp::Dispersed) {
                const int n = int(op.text.size());
                if (n == 0)
                    break;
                // Dispersed text gives each character an equal slot, centred; 4 characters in 400
                // units get 100 each.
                const double slot = double(op.rect.width()) / n;
                for (int i = 0; i < n; ++i) {
                    const QRectF r(op.rect.left() + i * slot, op.rect.top(), slot,
                                   op.rect.height());
                    painter.drawText(r, qtAlign(2, op.vAlign) | Qt::TextDontClip,
                                     op.text.mid(i, 1));
                }
            } else if (op.mode == PageOp::OneLine) {
                painter.drawText(
                    op.rect, qtAlign(op.hAlign, op.vAlign) | Qt::TextSingleLine | Qt::TextDontClip,
                    op.text);
            } else {
                const QFontMetricsF fm(font);
                const double lineHeight = fm.height();
                // Fitted text wraps to as many lines as the rect's height holds, at least one. The
                // block is centred vertically unless the layout marked it as overflowing, and
                // drawing is clipped to the rect.
                const int fitting = std::max(1, int(op.rect.height() / lineHeight));
                const QStringList lines = wrappedLines(op.text, fm, op.rect.width(), fitting);
                const double block = lines.size() * lineHeight;
                double y = op.rect.top();
                if (!op.topAligned && block < op.rect.height())
                    y += (op.rect.height() - block) / 2;
                painter.save();
                painter.setClipRect(op.rect);
                for (const QString &line : lines) {
                    painter.drawText(QRectF(op.rect.left(), y, op.rect.width(), lineHeight),
                                     qtAlign(op.hAlign, 0) | Qt::TextSingleLine | Qt::TextDontClip,
                                     line);
                    y += lineHeight;
                }
                painter.restore();
            }
            break;
        }
        }
    }
    painter.restore();
}

QImage RenderTemplatePage(const TemplateDocument &document, int page, double dotsPerMm)
{
    // The paper is in millimetres, so the image is the paper size times dotsPerMm; 210 mm at 4
    // dots/mm gives 840 pixels. The painter then scales by dotsPerMm/10, because ops are in tenths
    // of a millimetre.
    const QSize size(int(std::lround(document.paper.width() * dotsPerMm)),
                     int(std::lround(document.paper.height() * dotsPerMm)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A page outside the document gives a blank white image.
    if (page < 0 || page >= document.pages.size())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(dotsPerMm / 10.0, dotsPerMm / 10.0);
    PaintTemplatePage(painter, document.pages[page]);
    return image;
}

// Writes the titles above the grid, then the header row, the data rows and the remaining titles,
// one sheet row each, starting at row 1. Titles merge across all header columns. Heights are
// scaled by 5.63*15/20, so 60 gives 253, and widths by 13.83*256/100.
void FillExportSheet(const TemplateExport &data, Sheet &sheet, int *lastRow)
{
    sheet.clear();
    int row = 1;
    // At least one column is counted, so an export without a header merges nothing and reports one
    // column.
    const int columns = std::max(1, int(data.header.size()));
    const auto title = [&](const ExportTitle &t) {
        CellFormat f;
        f.fontName = QStringLiteral("宋体");
        f.fontSize = t.fontSize;
        f.bold = t.bold;
        // Bold titles are centred and the others left-aligned, all in one fixed font name.
        f.hAlign = t.bold ? HAlignCenter : HAlignLeft;
        sheet.setCell(row, 1, t.text, sheet.addFormat(f));
        if (columns > 1)
            sheet.merge(QRect(1, row, columns, 1));
        sheet.setRowHeight(row, int(t.height * 5.63 * 15 / 20));
        ++row;
    };
    for (const ExportTitle &t : data.titles) {
        if (t.aboveGrid)
            title(t);
    }
    const auto alignOf = [](int a) {
        return a == 1 ? HAlignRight : a == 2 ? HAlignCenter : HAlignLeft;
    };
    if (!data.header.isEmpty()) {
        for (int c = 0; c < data.header.size(); ++c) {
            CellFormat f;
            f.fontName = data.headerFont.name;
            f.fontSize = data.headerFont.size;
            f.bold = data.headerFont.bold;
            f.hAlign = HAlignCenter;
            f.borders = BorderAll;
            sheet.setCell(row, c + 1, data.header[c].text, sheet.addFormat(f));
            sheet.setColumnWidth(c + 1, int(data.columnWidths.value(c) * 13.83 * 256 / 100));
        }
        sheet.setRowHeight(row, int(data.headerHeight * 5.63 * 15 / 20));
        ++row;
    }
    for (int r = 0; r < data.rows.size(); ++r) {
        const QList<ExportCell> &cells = data.rows[r];
        for (int c = 0; c < cells.size(); ++c) {
            CellFormat f;
            f.fontName = data.dataFont.name;
            f.fontSize = data.dataFont.size;
            f.bold = data.dataFont.bold;
            f.hAlign = alignOf(cells[c].align);
            f.borders = BorderAll;
            sheet.setCell(row, c + 1, cells[c].text, sheet.addFormat(f));
        }
        sheet.setRowHeight(row, int(data.rowHeights.value(r) * 5.63 * 15 / 20));
        ++row;
    }
    for (const ExportTitle &t : data.titles) {
        if (!t.aboveGrid)
            title(t);
    }
    // maxRow is at least 1 even for an empty export, while lastRow receives the last written row,
    // which is 0 when nothing was written.
    sheet.maxRow = std::max(1, row - 1);
    sheet.maxColumn = columns;
    if (lastRow)
        *lastRow = row - 1;
}
