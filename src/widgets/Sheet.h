#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include <map>
#include <vector>

class QPainter;
class QPrinter;

// Alignment codes of the sheet: horizontal 1 general, 2 left, 3 centre, 4 right; vertical
// 1 top, 2 centre, 3 bottom.
enum SheetHAlign { HAlignGeneral = 1, HAlignLeft = 2, HAlignCenter = 3, HAlignRight = 4 };
enum SheetVAlign { VAlignTop = 1, VAlignCenter = 2, VAlignBottom = 3 };
enum SheetBorder { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8, BorderAll = 15 };

// Number formats the print window offers.
inline const QString SheetGeneralFormat;                            // the text as it is
inline const QString SheetCurrencyFormat = QStringLiteral("¥#,##0.00");
inline const QString SheetPercentFormat = QStringLiteral("0.00%");
inline const QString SheetThousandsFormat = QStringLiteral("#,##0.00");

struct CellFormat
{
    QString fontName = QStringLiteral("宋体");
    int fontSize = 9; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int hAlign = HAlignGeneral;
    int vAlign = VAlignBottom;
    bool wrap = false;
    QString numberFormat; // empty: general
    int borders = 0;      // SheetBorder flags, thin lines
    bool operator==(const CellFormat &) const = default;
};

// The text of a cell under a number format: numbers are formatted, anything else is shown
// as it is.
QString FormatSheetText(const QString &text, const QString &numberFormat);

// A worksheet held in memory: cell texts with shared formats, column widths, row heights,
// merged areas and the sheet's view and print settings. Rows and columns count from 1.
// Units as the print layout uses them: column widths in 1/256 of a character (38 per screen
// pixel), row heights in twips (1/20 point; 15 per screen pixel).
class Sheet
{
public:
    static constexpr int DefaultColumnWidth = 2432; // 64 pixels
    static constexpr int DefaultRowHeight = 300;    // 20 pixels

    Sheet();
    void clear();

    // --- cells
    QString text(int row, int column) const;
    void setText(int row, int column, const QString &text);
    int formatId(int row, int column) const;
    const CellFormat &format(int row, int column) const { return m_formats[std::size_t(formatId(row, column))]; }
    void setFormatId(int row, int column, int id);
    void setCell(int row, int column, const QString &text, int formatId);
    // The shared format equal to `format` (added when new).
    int addFormat(const CellFormat &format);
    const CellFormat &formatAt(int id) const { return m_formats[std::size_t(id)]; }
    int formatCount() const { return int(m_formats.size()); }
    // Changes the formats of the cells of `area` (columns x, rows y) through `change`.
    template <typename F> void changeFormats(const QRect &area, F change)
    {
        std::map<int, int> done; // old id -> new id
        for (int r = area.top(); r <= area.bottom(); ++r) {
            for (int c = area.left(); c <= area.right(); ++c) {
                const int old = formatId(r, c);
                auto it = done.find(old);
                if (it == done.end()) {
                    CellFormat f = m_formats[std::size_t(old)];
                    change(f, r, c);
                    const int id = addFormat(f);
                    // a change that depends on the place is not shared
                    if (!m_placeDependent)
                        it = done.emplace(old, id).first;
                    setFormatId(r, c, id);
                    continue;
                }
                setFormatId(r, c, it->second);
            }
        }
        m_placeDependent = false;
    }
    // Marks the next changeFormats() as depending on the cell's place (borders).
    void placeDependent() { m_placeDependent = true; }
    // The text as the sheet shows it (number format applied).
    QString displayText(int row, int column) const;

    // Borders on an area: all edges, the outer edge, the inner edges, or none.
    void setBorders(const QRect &area, bool outer, bool inner);
    void clearBorders(const QRect &area);

    // --- sizes
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    int rowHeight(int row) const;
    void setRowHeight(int row, int height);
    void setRowHeights(int from, int to, int height);
    const std::map<int, int> &customRowHeights() const { return m_rowHeights; }
    int columnPixels(int column) const { return (columnWidth(column) + 19) / 38; }
    int rowPixels(int row) const { return (rowHeight(row) + 7) / 15; }

    // --- merged areas (columns x, rows y)
    void merge(const QRect &area);
    const QList<QRect> &merges() const { return m_merges; }
    // The merged area holding the cell, or a 1 x 1 area of the cell itself.
    QRect areaOf(int row, int column) const;

    // --- settings of the sheet
    int maxRow = 1;
    int maxColumn = 1;
    int fixedRow = 1;
    int fixedRows = 0;
    int topRow = 1;
    int leftColumn = 1;
    QRect selection{1, 1, 1, 1};
    QString defaultFontName = QStringLiteral("宋体");
    bool showTabs = true;
    bool showGridLines = true;
    bool allowInCellEditing = true;
    bool showEditBar = true;
    QString printHeader = QStringLiteral("&A");
    QString printFooter = QStringLiteral("Page &P");
    // Drops the rows past maxRow.
    void trimRows();

private:
    struct Cell
    {
        QString text;
        int format = 0;
    };
    Cell *cellAt(int row, int column);
    const Cell *cellAt(int row, int column) const;

    std::vector<CellFormat> m_formats;
    std::vector<std::vector<Cell>> m_rows;
    std::vector<int> m_columnWidths;
    std::map<int, int> m_rowHeights; // rows of other than the default height
    QList<QRect> m_merges;
    bool m_placeDependent = false;
};

// Paints one cell (or merged area, given as `area` of the sheet) into `rect`; sizes in
// screen pixels times `zoom`.
void PaintSheetCell(QPainter *painter, const QRectF &rect, const Sheet &sheet, const QRect &area,
                    double zoom);

// How a sheet goes on pages of `page` size (screen pixels): the whole width on every page,
// scaled down when the table is wider than the page, and the rows in bands of whole rows
// that fit a page at that scale. No row, title or column is split across pages.
struct SheetPages
{
    double scale = 1.0;
    QList<QPair<int, int>> rowBands; // first and last row of each page
};
SheetPages PlanSheetPages(const Sheet &sheet, const QSizeF &page);

// Prints the sheet up to its last row, page by page as PlanSheetPages lays it out, without
// grid lines. False when the printer could not be started.
bool PrintSheet(const Sheet &sheet, QPrinter *printer);

// Writes the sheet's rows 1 .. `lastRow` as an .xlsx workbook; numbers are written as numbers
// (keeping their decimals), other texts as texts. False with the reason on failure.
bool SaveSheetXlsx(const Sheet &sheet, int lastRow, const QString &fileName, QString *error = nullptr);
// Reads the first worksheet of an .xlsx workbook into the sheet (cleared first).
bool LoadSheetXlsx(Sheet &sheet, const QString &fileName, QString *error = nullptr);

// The table view of a sheet. Rows and columns of the view count from 0 (sheet row r is view
// row r - 1).
class SheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SheetModel(Sheet *sheet, QObject *parent = nullptr) : QAbstractTableModel(parent), m_sheet(sheet) {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void reload();
    void cellsChanged();

private:
    Sheet *m_sheet;
};

class TSheetView : public QTableView
{
    Q_OBJECT
public:
    explicit TSheetView(Sheet *sheet, QWidget *parent = nullptr);
    Sheet *sheet() const { return m_sheet; }
    SheetModel *sheetModel() const { return m_model; }

    // Shows the sheet as it is now (sizes, spans, settings).
    void reload();
    // Shows changed cell formats.
    void refreshCells();
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The selected cells as sheet areas (columns x, rows y); the current cell when nothing is
    // selected.
    QList<QRect> selectedAreas() const;
    // The sheet cell of the current index (row, column), from 1.
    QPoint currentCell() const;

private:
    void applySizes();
    Sheet *m_sheet;
    SheetModel *m_model;
    double m_zoom = 1.0;
};
