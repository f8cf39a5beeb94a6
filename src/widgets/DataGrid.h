#pragma once

#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "db/Decimal.h"

#include <QColor>
#include <QKeyEvent>
#include <QHeaderView>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <optional>
#include <vector>

class DataSet;
class TDBGridEh;

// What a column shows in the footer row.
enum class FooterKind { None, Sum, Text };

// One column of a data grid, bound to a field by name. A title "上|下" is drawn on two
// levels: neighbouring columns with the same upper text share one upper cell.
struct GridColumn
{
    QString fieldName;
    QString title;
    int width = 64;
    bool visible = true;
    // Empty: numbers right, anything else left.
    std::optional<Qt::Alignment> alignment;
    // Over the field's own display format when not empty.
    QString displayFormat;
    QColor titleColor; // invalid: the style's colour
    QColor color;      // cell background
    QColor footerColor;
    FooterKind footerKind = FooterKind::None;
    QString footerText;
    bool readOnly = false;
    QStringList pickList; // offered in an editable drop-down while the cell is edited
    bool wordWrap = false; // long texts wrap in the column's width, which fitting keeps
    // A column that shows what this answers for a row of the data set (its stored row) and a
    // role, instead of a field; an invalid answer leaves the role to the grid. Such a column
    // binds no field and is never edited.
    std::function<QVariant(int row, int role)> cells;
};

// The grid's model: the data set's model with the grid's columns (field order, formats,
// alignment and colours).
class DataGridModel : public DataSetModel
{
    Q_OBJECT
public:
    DataGridModel(DataSet *dataSet, TDBGridEh *grid);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    TDBGridEh *m_grid;
};

// Titles on one or two levels, title colours and the sort marker.
class DataGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit DataGridHeader(TDBGridEh *grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int section) const override;

private:
    bool twoLevels() const;
    TDBGridEh *m_grid;
};

// The extended data grid: a table view on a DataSet whose columns are bound to fields by
// name, with a footer row (sums or fixed texts), sort markers on clickable titles (the data
// set's rows are reordered locally), two-level titles, and editable columns with pick lists.
// The view asks only for the cells it shows and the footer sums are computed once after
// each change of the data, so a million rows scroll like ten.
//
// Keyboard: Tab moves between cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid for the
// next / previous control (Qt's convention for widgets that use Tab), also while a cell is
// edited. A read-only grid whose data set opens anew starts at its first column, scrolled
// to the left edge; an editable grid keeps the column of its cursor, where entries are
// made row after row.
class TDBGridEh : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget *parent = nullptr);
    ~TDBGridEh() override;

    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }
    DataGridModel *gridModel() const { return m_model; }

    // --- columns (a grid without columns shows every field of the data set when it opens)
    int addColumn(const QString &fieldName, const QString &title = QString(), int width = 64);
    void clearColumns();
    int columnCount() const { return int(m_columns.size()); }
    const GridColumn &column(int index) const { return m_columns[std::size_t(index)]; }
    // Changes a column through `change`, then shows the result.
    template <typename F> void changeColumn(int index, F change)
    {
        change(m_columns[std::size_t(index)]);
        columnsChanged();
    }
    void setColumnTitle(int index, const QString &title);
    void setColumnFieldName(int index, const QString &fieldName);
    void setColumnVisible(int index, bool visible);
    bool isColumnVisible(int index) const { return column(index).visible; }
    // Pixel width; kept while the column is hidden.
    void setColumnWidth(int index, int width);
    int columnWidth(int index) const { return column(index).width; }
    void moveColumn(int from, int to);
    void setFooterSum(int index);
    void setFooterText(int index, const QString &text);
    // The column bound to `fieldName` (first of equal names, case ignored); -1 if none.
    int columnOfField(const QString &fieldName) const;
    // The data set field of a column; -1 when the data set lacks it.
    int fieldOfColumn(int index) const;
    // Builds one column per field of the open data set, titled with the field name.
    void setColumnsFromFields();

    // --- footer
    void setFooterRowCount(int rows);
    int footerRowCount() const { return m_footerRows; }
    // True when some column shows a sum.
    bool hasFooterSums() const;
    // The exact sum of a Sum column over the records in view (0 for an empty data set);
    // computed once after each change of the data.
    Decimal footerSum(int index) const;
    // The text the footer cell shows: the sum in the column's display format, or the text.
    QString footerDisplayText(int index) const;

    // --- titles and sorting
    // Titles act as buttons: a click sorts by the column, a second click reverses.
    void setTitleButtons(bool on) { m_titleButtons = on; }
    bool titleButtons() const { return m_titleButtons; }
    void sortByColumn(int index, Qt::SortOrder order);
    void clearSort();
    // Title clicks only move the sort marker and raise sortMarkingChanged; whoever listens
    // brings the rows in that order (a report asks the database again).
    void setSortByQuery(bool on) { m_sortByQuery = on; }
    bool sortByQuery() const { return m_sortByQuery; }
    // Sets the marker without touching the rows (-1: no marker).
    void setSortMarker(int index, Qt::SortOrder order);
    // Cells whose value as text starts with "-" are drawn in red.
    void setNegativeRed(bool on) { m_negativeRed = on; }
    bool negativeRed() const { return m_negativeRed; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    QFont titleFont() const;
    void setTitleFont(const QFont &font);

    // --- editing (read-only unless switched on; columns may stay read-only)
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // Keys that, typed into a cell's editor, end the edit (keeping its text) and reach the
    // grid itself, where the window's key handling sees them as it sees keys on the grid.
    // Enter, Ctrl+Tab and Ctrl+Shift+Tab always do; `keys` names more (e.g. Space in a column
    // with a look-up).
    using EditorKeyTest = std::function<bool(const QKeyEvent &)>;
    void setEditorKeysToGrid(EditorKeyTest keys) { m_editorKeysToGrid = std::move(keys); }
    bool editorKeyGoesToGrid(const QKeyEvent &key) const;

    // Row numbers in the row indicator start at this number (shown when the vertical header is).
    void setRowNumberBase(int base) { m_rowNumberBase = base; }
    int rowNumberBase() const { return m_rowNumberBase; }
    // A field whose value, when neither empty nor "0", is the font colour of its row (a
    // Windows colour number, 0x00BBGGRR); values that are not integers are ignored.
    void setRowColorField(const QString &field) { m_rowColorField = field; }
    void setBoldFirstColumn(bool bold) { m_boldFirstColumn = bold; }
    bool boldFirstColumn() const { return m_boldFirstColumn; }
    QString rowColorField() const { return m_rowColorField; }

    // The column of the current cell (-1 when none).
    int currentColumnIndex() const;
    void setCurrentColumnIndex(int index);

    // Sum of a field over the records in view; exact. Plain function, used by the footer.
    static Decimal SumOfField(const DataSet &dataSet, int field);

    // True for Ctrl+Tab (`forward` true) and Ctrl+Shift+Tab (false), the keys that leave
    // the grid.
    static bool KeyLeavesGrid(const QKeyEvent &key, bool *forward = nullptr);
    // The first column shown (-1 when none).
    int firstVisibleColumn() const;
    // Leaves the grid for the next / previous control, keeping an edit under way.
    void leaveByKey(bool forward);

signals:
    void columnsRearranged();
    void footerChanged();
    // A title click changed the sort marker (setSortByQuery).
    void sortMarkingChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class DataGridModel;
    friend class DataGridHeader;
    friend class DataGridFooter;

    void columnsChanged();
    void bindFields();
    void invalidateSums();
    void titleClicked(int section);
    void sectionResizedByUser(int section, int oldSize, int newSize);
    int footerHeight() const;
    // The vertical scroll range for a viewport of `height` pixels above the footer.
    void setFooterScrollRange(int height);
    void alignRowOffset();

    QPointer<DataSet> m_dataSet;
    DataGridModel *m_model = nullptr;
    DataGridHeader *m_header = nullptr;
    QWidget *m_footer = nullptr;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fields; // per column: the data set field, -1 when missing
    int m_footerRows = 0;
    mutable std::vector<std::optional<Decimal>> m_sums;
    mutable bool m_sumsValid = false;
    bool m_titleButtons = false;
    bool m_sortByQuery = false;
    bool m_negativeRed = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_readOnly = true;
    EditorKeyTest m_editorKeysToGrid;
    bool m_applying = false;
    bool m_inGeometry = false;
    QFont m_titleFont;
    int m_rowNumberBase = 1;
    QString m_rowColorField;
    bool m_boldFirstColumn = false;
    int m_lastColumn = 0; // the column of the last valid current cell
    bool m_homeOnReset = false; // opened anew: back to the left edge once the rows are in
};

// A Windows colour number (0x00BBGGRR) as a colour.
QColor ColorFromWindowsValue(qint64 value);
// And back.
qint64 WindowsValueOfColor(const QColor &color);

// The row order that sorts a data set's loaded rows by one field (NULLs first, numbers by
// value, dates by time, texts by character codes; equal values keep their order).
std::vector<int> SortedRowOrder(const DataSet &dataSet, int field, Qt::SortOrder order);
