/*
 * Provides a table view over a DataSet with its own column list, two-level titles, a footer of
 * sums or fixed texts, and pick-list editors. TDBGridEh keeps GridColumn records; bindFields maps
 * each one to a field index of the open data set and resets DataGridModel only when that mapping
 * changes, while widths and visibility go straight to the view. The view's current row and the
 * data set's cursor follow each other through afterMove and currentRowChanged, with m_applying
 * stopping each side from echoing the other. Footer sums are added exactly and cached until the
 * columns or data change, and sorting reorders the data set's loaded rows through SortedRowOrder.
 */
#include "widgets/DataGrid.h"

#include "app/ui/Messages.h"
#include "db/DataSet.h"
#include "db/DisplayFormat.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Integer and floating types count as numbers, and so does the Decimal type registered with the
// meta-type system. The result decides right alignment and numeric sorting.
bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return typeId == QMetaType::fromType<Decimal>().id();
    }
}

// a + b, exact; empty when the result does not fit.
std::optional<Decimal> addExact(const Decimal &a, const Decimal &b)
{
    // Both values are rescaled to the larger of the two scales so their mantissas can be added
    // directly. A failed rescale, an overflow of the 64-bit sum, or a sum beyond eighteen nines
    // gives no result.
    const int scale = std::max(a.scale(), b.scale());
    const auto ra = a.rescaled(scale);
    const auto rb = b.rescaled(scale);
    if (!ra || !rb)
        return std::nullopt;
    qint64 sum = 0;
    if (__builtin_add_overflow(ra->mantissa(), rb->mantissa(), &sum))
        return std::nullopt;
    if (sum > 999999999999999999LL || sum < -999999999999999999LL)
        return std::nullopt;
    return Decimal(sum, scale);
}

// Pick lists: an editable drop-down with the column's entries.
class GridDelegate : public QStyledItemDelegate
{
public:
    // The delegate is a child of the grid, so it is deleted with it.
    GridDelegate(TDBGridEh *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // A column without a pick list edits in a frameless line edit. A column with one gets an
    // editable combo box named PickList, so text that is not in the list can still be typed.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const GridColumn &c = m_grid->column(index.column());
        if (c.pickList.isEmpty()) {
            auto *edit = new QLineEdit(parent);
            edit->setFrame(false);
            return edit;
        }
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(c.pickList);
        box->setObjectName(QStringLiteral("PickList"));
        // the list opens as wide as its longest entry, however narrow the cell
        box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) +
                                     2 * box->view()->frameWidth() +
                                     box->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        Q_UNUSED(option);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            box->setEditText(text);
            if (box->lineEdit()) // typing replaces the value, as in a plain cell
                box->lineEdit()->selectAll();
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->setText(text);
    }
    // An empty editor writes a null variant, so clearing a cell stores no value rather than an
    // empty string. A FieldValueError from the model is caught here and reported once the editor
    // has closed.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        QString text;
        if (auto *box = qobject_cast<QComboBox *>(editor))
            text = box->currentText();
        else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            text = edit->text();
        try {
            model->setData(index, text.isEmpty() ? QVariant() : QVariant(text), Qt::EditRole);
        } catch (const FieldValueError &e) {
            refuse(index, e);
        }
    }

protected:
    // Enter in a cell's editor (and any key the grid names) keeps what the editor shows, a
    // pick list's completion included, ends the edit and reaches the grid as that key on the
    // grid itself, so the grid's key handling acts the same while editing. (Left to the
    // editor, a completion being accepted would swallow Enter and the grid never see it.)
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (m_grid->editorKeyGoesToGrid(*key)) {
                if (auto *box = qobject_cast<QComboBox *>(editor); box && box->view()->isVisible())
                    return QStyledItemDelegate::eventFilter(object, event); // choosing from the list
                // m_refused is cleared before the commit, so only a refusal from this commit keeps
                // the key from reaching the grid.
                m_refused = false;
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (m_refused) // the cursor stays on the cell whose text was refused
                    return true;
                // A new event is sent to the grid because the original one was addressed to the
                // editor, which closeEditor has just closed.
                QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(m_grid, &again);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // A text the cell's field cannot hold: the cell keeps its value, and once the editor is
    // gone (a message box while it closes would commit it again) the operator is told what
    // was refused and the cursor is back on the cell.
    void refuse(const QModelIndex &index, const FieldValueError &error) const
    {
        // This is the flag the event filter reads right after commitData returns.
        m_refused = true;
        QString title = m_grid->column(index.column()).title;
        // Only the part after the last '|' of a two-level title names the field: "Costs|Drug"
        // gives "Drug", and a title without '|' is used whole. An empty result falls back to the
        // error's own field name.
        title = title.mid(title.lastIndexOf(u'|') + 1);
        const QString text = error.textFor(title.isEmpty() ? error.fieldName() : title);
        const QPersistentModelIndex cell(index);
        QPointer<TDBGridEh> grid(m_grid);
        // The warning is queued so that it appears only after the editor is gone. The guarded
        // pointer and the persistent index let the lambda skip restoring the cell if the grid or
        // the row has gone in the meantime.
        QMetaObject::invokeMethod(
            m_grid,
            [grid, cell, text] {
                ShowWarning(text);
                if (grid && cell.isValid()) {
                    grid->setFocus();
                    grid->setCurrentIndex(cell);
                }
            },
            Qt::QueuedConnection);
    }

    TDBGridEh *m_grid;
    mutable bool m_refused = false; // the last commit was refused
};

} // namespace

// --- footer -----------------------------------------------------------------------------

class DataGridFooter : public QWidget
{
public:
    // The footer is a child of the grid and hidden until footer rows are set; updateGeometries
    // places it under the viewport.
    explicit DataGridFooter(TDBGridEh *grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("GridFooter"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        const QHeaderView *h = m_grid->horizontalHeader();
        // The footer height is split evenly among its rows, but cells are painted in the first row
        // only. The max keeps a row count of zero from dividing by zero.
        const int rowHeight = m_grid->footerHeight() / std::max(1, m_grid->footerRowCount());
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            // Cells follow the header's viewport positions, so the footer scrolls sideways with
            // the table and skips columns that are wholly out of view.
            const int x = h->sectionViewportPosition(c);
            const QRect cell(x, 0, h->sectionSize(c), rowHeight);
            if (cell.right() < 0 || cell.left() > width())
                continue;
            const GridColumn &col = m_grid->column(c);
            if (col.footerColor.isValid())
                p.fillRect(cell, col.footerColor);
            p.setPen(palette().mid().color());
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(palette().text().color());
            const QString text = m_grid->footerDisplayText(c);
            // Sums are right-aligned like numbers, and fixed texts are left-aligned.
            const Qt::Alignment align = col.footerKind == FooterKind::Sum
                ? Qt::AlignRight | Qt::AlignVCenter
                : Qt::AlignLeft | Qt::AlignVCenter;
            p.drawText(cell.adjusted(3, 0, -3, 0), int(align), text);
        }
    }

private:
    TDBGridEh *m_grid;
};

// --- model --------------------------------------------------------------------------------

DataGridModel::DataGridModel(DataSet *dataSet, TDBGridEh *grid)
    : DataSetModel(dataSet, grid), m_grid(grid)
{
}

// A column with a cells callback supplies its own value for each row and role. For display and
// edit its answer is final even when empty; for other roles an invalid answer falls through to the
// standard handling below.
QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_grid->columnCount())
        return QVariant();
    const GridColumn &c = m_grid->column(index.column());
    if (c.cells) {
        if (!dataSet() || index.row() >= dataSet()->recordCount())
            return QVariant();
        const QVariant v = c.cells(dataSet()->rowAt(index.row()), role);
        if (v.isValid() || role == Qt::DisplayRole || role == Qt::EditRole)
            return v;
    }
    switch (role) {
    case Qt::DisplayRole:
        // With a display format, the raw edit value is formatted, so the stored value and the
        // shown text can differ.
        if (!c.displayFormat.isEmpty()) {
            const QVariant v = DataSetModel::data(index, Qt::EditRole);
            return FormatValue(v, c.displayFormat);
        }
        return DataSetModel::data(index, role);
    // An explicit column alignment wins. Otherwise numbers go right and everything else goes left.
    case Qt::TextAlignmentRole: {
        if (c.alignment)
            return QVariant::fromValue(*c.alignment);
        const QVariant v = DataSetModel::data(index, Qt::EditRole);
        return QVariant::fromValue(isNumberType(v.typeId()) ? Qt::AlignRight | Qt::AlignVCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::ToolTipRole: {
        // a text cut off by its column is shown whole under the mouse
        const QString text = data(index, Qt::DisplayRole).toString();
        // The tooltip appears only when the text is wider than the column minus a small margin.
        const int room = m_grid->horizontalHeader()->sectionSize(index.column()) - 6;
        return m_grid->fontMetrics().horizontalAdvance(text) > room ? QVariant(text) : QVariant();
    }
    case Qt::BackgroundRole:
        return c.color.isValid() ? QVariant(c.color) : QVariant();
    case Qt::FontRole:
        if (index.column() == 0 && m_grid->boldFirstColumn()) {
            QFont f = m_grid->font();
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::ForegroundRole: {
        // The minus test uses the data set model's display text, not the column's formatted text.
        if (m_grid->negativeRed() && dataSet()) {
            const QVariant v = DataSetModel::data(index, Qt::DisplayRole);
            if (v.toString().startsWith(u'-'))
                return QColor(Qt::red);
        }
        // Otherwise a row-colour field may hold a colour as an integer, read by
        // ColorFromWindowsValue. Empty text, "0" and text that is not an integer all keep the
        // default colour, so pure black cannot be set this way. The field index is looked up again
        // for every cell.
        if (m_grid->rowColorField().isEmpty() || !dataSet())
            return QVariant();
        const int field = dataSet()->fieldIndex(m_grid->rowColorField());
        if (field < 0)
            return QVariant();
        const QString text = dataSet()->valueAt(dataSet()->rowAt(index.row()), field).toString().trimmed();
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (text.isEmpty() || text == QStringLiteral("0") || !ok)
            return QVariant();
        return ColorFromWindowsValue(value);
    }
    default:
        return DataSetModel::data(index, role);
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_grid->columnCount())
        return m_grid->column(section).title;
    // Row numbers start at rowNumberBase: with a base of 1, row 0 shows 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + m_grid->rowNumberBase();
    return DataSetModel::headerData(section, orientation, role);
}

// A cell is editable only when the grid and the column both allow it and the column is bound to a
// field.
Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = DataSetModel::flags(index);
    if (index.isValid() && (m_grid->isReadOnly() || m_grid->column(index.column()).readOnly
                            || fieldOfColumn(index.column()) < 0))
        f &= ~Qt::ItemIsEditable;
    return f;
}

// --- header -------------------------------------------------------------------------------

DataGridHeader::DataGridHeader(TDBGridEh *grid)
    : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

// A '|' in any title switches the whole header to two levels, which doubles its height.
bool DataGridHeader::twoLevels() const
{
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        if (m_grid->column(c).title.contains(u'|'))
            return true;
    }
    return false;
}

QSize DataGridHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    const int line = QFontMetrics(font()).height() + 6;
    s.setHeight(twoLevels() ? 2 * line : line);
    return s;
}

// Each section draws its lower cell in its own rect. For a two-level title it also draws the upper
// cell across the whole run of neighbouring sections that share the upper text. Every section in
// the run paints that same span with clipping off, so the shared cell is drawn whole whichever
// sections are repainted.
void DataGridHeader::paintSection(QPainter *painter, const QRect &rect, int section) const
{
    const int logicalIndex_ = section;
    if (logicalIndex_ >= m_grid->columnCount())
        return;
    const GridColumn &col = m_grid->column(logicalIndex_);
    const int sep = col.title.indexOf(u'|');
    const QString upper = sep >= 0 ? col.title.left(sep) : QString();
    const QString lower = sep >= 0 ? col.title.mid(sep + 1) : col.title;

    auto drawCell = [&](const QRect &r, const QString &text, bool sortMark) {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        opt.section = logicalIndex_;
        opt.text = text;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        // Ascending order shows the style's SortDown arrow, and descending shows SortUp.
        if (sortMark && m_grid->sortColumn() == logicalIndex_)
            opt.sortIndicator = m_grid->sortOrder() == Qt::AscendingOrder
                ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
        if (col.titleColor.isValid())
            opt.palette.setColor(QPalette::Button, col.titleColor);
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        if (col.titleColor.isValid())
            painter->fillRect(r.adjusted(1, 1, -1, -1), col.titleColor);
        QStyleOptionHeader label = opt;
        // Space is kept on the right for the arrow when one is drawn.
        label.rect = r.adjusted(2, 0, opt.sortIndicator != QStyleOptionHeader::None ? -14 : -2, 0);
        style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
        if (opt.sortIndicator != QStyleOptionHeader::None) {
            QStyleOptionHeader arrow = opt;
            arrow.rect = QRect(r.right() - 13, r.top() + (r.height() - 8) / 2, 10, 8);
            style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
        }
    };

    // A section without '|' in a two-level header draws its single title over the full height.
    if (!twoLevels() || sep < 0) {
        drawCell(rect, lower, true);
        return;
    }
    // The upper cell spans the neighbouring shown columns with the same upper text.
    auto upperOf = [this](int c) {
        const QString &t = m_grid->column(c).title;
        const int s = t.indexOf(u'|');
        return s >= 0 ? t.left(s) : QString();
    };
    // Walks left and right in visual order, stepping over hidden sections and stopping at the
    // first shown section with a different upper text. Example: titles A|x, A|y and B|z give one A
    // cell over the first two columns.
    int first = visualIndex(logicalIndex_);
    int last = first;
    while (first > 0) {
        const int l = logicalIndex(first - 1);
        if (isSectionHidden(l))
            { --first; continue; }
        if (upperOf(l) != upper)
            break;
        --first;
    }
    while (last + 1 < count()) {
        const int l = logicalIndex(last + 1);
        if (isSectionHidden(l))
            { ++last; continue; }
        if (upperOf(l) != upper)
            break;
        ++last;
    }
    const int left = sectionViewportPosition(logicalIndex(first));
    const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
    const int half = rect.height() / 2;
    painter->save();
    painter->setClipping(false);
    drawCell(QRect(left, rect.top(), right - left, half), upper, false);
    painter->restore();
    drawCell(QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half), lower, true);
}

// --- grid ---------------------------------------------------------------------------------

namespace {

// The multiple-document area takes Ctrl+Tab and Ctrl+Shift+Tab from every widget inside it,
// through a filter on the application, to switch between its windows. This filter, put in
// front of it whenever a grid is made, gives them to the grid that has the focus (or whose
// cell is being edited), which leaves by them.
class GridLeavingKeys : public QObject
{
public:
    // Only the grid-leaving keys matter. The walk goes up from the widget that got the key to its
    // window, so a cell editor inside a grid's viewport also finds the grid. When no grid encloses
    // the widget, the key is passed on to the area's filter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        bool forward = true;
        if (!TDBGridEh::KeyLeavesGrid(*static_cast<QKeyEvent *>(event), &forward))
            return false;
        for (QWidget *w = static_cast<QWidget *>(watched); w && !w->isWindow();
             w = w->parentWidget()) {
            if (auto *grid = qobject_cast<TDBGridEh *>(w)) {
                event->accept();
                grid->leaveByKey(forward);
                return true;
            }
        }
        return false;
    }
};

void putGridKeysFirst()
{
    // One filter serves the whole application and is created on first use.
    static GridLeavingKeys *keys = nullptr;
    if (!keys)
        keys = new GridLeavingKeys;
    // the last filter installed is asked first
    QCoreApplication::instance()->removeEventFilter(keys);
    QCoreApplication::instance()->installEventFilter(keys);
}

} // namespace

TDBGridEh::TDBGridEh(QWidget *parent) : QTableView(parent)
{
    putGridKeysFirst();
    m_header = new DataGridHeader(this);
    setHorizontalHeader(m_header);
    m_footer = new DataGridFooter(this);
    m_footer->hide();
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key starts an edit, so typing over a cell replaces its value. Read-only grids lose
    // editability through the model's flags instead.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height taken from the font. setFooterScrollRange and alignRowOffset both read
    // this default section size.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    setWordWrap(false);
    m_titleFont = font();
    connect(m_header, &QHeaderView::sectionClicked, this, &TDBGridEh::titleClicked);
    connect(m_header, &QHeaderView::sectionResized, this, &TDBGridEh::sectionResizedByUser);
    // Horizontal scrolling repaints the footer so its cells stay under their columns.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
}

TDBGridEh::~TDBGridEh() = default;

// Replaces the model as well as the data set. The old model and its selection model are deleted
// only after setModel has installed the new ones, and the sort marker is cleared because the new
// rows carry no order from this grid. Passing null detaches the grid and leaves it without a
// model.
void TDBGridEh::setDataSet(DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    QItemSelectionModel *oldSelection = selectionModel();
    DataGridModel *old = m_model;
    m_dataSet = dataSet;
    m_model = dataSet ? new DataGridModel(dataSet, this) : nullptr;
    setModel(m_model);
    delete oldSelection;
    delete old;
    m_sortColumn = -1;
    if (!dataSet)
        return;
    m_model->setEditable(!m_readOnly);
    // On each open, a grid with no columns builds them from the fields, while a grid that has
    // columns keeps them and binds them again by field name.
    connect(dataSet, &DataSet::opened, this, [this] {
        m_sortColumn = -1;
        if (m_columns.empty())
            setColumnsFromFields();
        else
            bindFields();
        if (m_readOnly) {
            // a new result starts at its beginning: the cursor's first row goes to the
            // first column, and an empty result shows the left edge all the same
            m_lastColumn = std::max(0, firstVisibleColumn());
            m_homeOnReset = true;
        }
    });
    connect(dataSet, &DataSet::closed, this, [this] { m_sortColumn = -1; invalidateSums(); });
    connect(dataSet, &DataSet::rowsReset, this, [this] {
        invalidateSums();
        if (std::exchange(m_homeOnReset, false))
            horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    });
    connect(dataSet, &DataSet::valueChanged, this, &TDBGridEh::invalidateSums);
    // The cursor moved in the data set: the view follows unless the grid made that move itself. It
    // keeps its column, or uses the last column when there is no current index, clamped into
    // range.
    connect(dataSet, &DataSet::afterMove, this, [this](int position) {
        if (m_applying || !m_model)
            return;
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.row() == position)
            return;
        // after the rows were reset (filter, sort) the cursor keeps its column
        const int column = current.isValid() ? current.column() : m_lastColumn;
        m_applying = true;
        setCurrentIndex(m_model->index(position, std::clamp(column, 0, std::max(0, columnCount() - 1))));
        m_applying = false;
    });
    // The view moved to another row, so the data set is asked to follow. If it refuses, the view
    // is put back on the data set's row, queued rather than done inside the current-change signal.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_applying || !m_dataSet || !current.isValid())
                    return;
                if (m_dataSet->currentPosition() == current.row())
                    return;
                m_applying = true;
                const bool moved = m_dataSet->moveTo(current.row());
                m_applying = false;
                if (!moved && m_dataSet->currentPosition() >= 0) {
                    // the data set refused to move: the cursor goes back
                    QMetaObject::invokeMethod(this, [this] {
                        if (m_dataSet && m_model && m_dataSet->currentPosition() >= 0) {
                            m_applying = true;
                            setCurrentIndex(m_model->index(m_dataSet->currentPosition(),
                                                           std::max(0, currentIndex().column())));
                            m_applying = false;
                        }
                    }, Qt::QueuedConnection);
                }
            });
    // An open data set with no columns gets columns built now; in every other case the existing
    // columns are bound.
    if (dataSet->isOpen() && m_columns.empty())
        setColumnsFromFields();
    else
        bindFields();
}

// A null title means the field name is used, while an empty but non-null title stays empty.
// Returns the new column's index.
int TDBGridEh::addColumn(const QString &fieldName, const QString &title, int width)
{
    GridColumn c;
    c.fieldName = fieldName;
    c.title = title.isNull() ? fieldName : title;
    c.width = width;
    m_columns.push_back(c);
    columnsChanged();
    return int(m_columns.size()) - 1;
}

void TDBGridEh::clearColumns()
{
    m_columns.clear();
    m_sortColumn = -1;
    columnsChanged();
}

void TDBGridEh::setColumnTitle(int index, const QString &title)
{
    changeColumn(index, [&](GridColumn &c) { c.title = title; });
}

void TDBGridEh::setColumnFieldName(int index, const QString &fieldName)
{
    changeColumn(index, [&](GridColumn &c) { c.fieldName = fieldName; });
}

void TDBGridEh::setColumnVisible(int index, bool visible)
{
    changeColumn(index, [&](GridColumn &c) { c.visible = visible; });
}

void TDBGridEh::setColumnWidth(int index, int width)
{
    changeColumn(index, [&](GridColumn &c) { c.width = std::max(0, width); });
}

// Keeps the sort marker on the same column. With columns 0 to 4 sorted on 2, moving 0 to 3 puts
// the marker on 1, and moving 4 to 1 puts it on 3.
void TDBGridEh::moveColumn(int from, int to)
{
    const int n = columnCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    GridColumn moved = m_columns[std::size_t(from)];
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, moved);
    if (m_sortColumn == from)
        m_sortColumn = to;
    else if (m_sortColumn >= 0) {
        if (from < m_sortColumn && to >= m_sortColumn)
            --m_sortColumn;
        else if (from > m_sortColumn && to <= m_sortColumn)
            ++m_sortColumn;
    }
    columnsChanged();
}

void TDBGridEh::setFooterSum(int index)
{
    changeColumn(index, [](GridColumn &c) { c.footerKind = FooterKind::Sum; });
}

void TDBGridEh::setFooterText(int index, const QString &text)
{
    changeColumn(index, [&](GridColumn &c) {
        c.footerKind = FooterKind::Text;
        c.footerText = text;
    });
}

// Matches ignore case and surrounding spaces, and the first matching column wins. Returns -1 when
// there is none.
int TDBGridEh::columnOfField(const QString &fieldName) const
{
    const QString wanted = fieldName.trimmed().toUpper();
    for (int c = 0; c < columnCount(); ++c) {
        if (column(c).fieldName.trimmed().toUpper() == wanted)
            return c;
    }
    return -1;
}

// -1 means either an index out of range or a column bound to no field.
int TDBGridEh::fieldOfColumn(int index) const
{
    return index >= 0 && std::size_t(index) < m_fields.size() ? m_fields[std::size_t(index)] : -1;
}

// Each field becomes a column titled with its field name, and a closed data set gives no columns.
void TDBGridEh::setColumnsFromFields()
{
    m_columns.clear();
    if (m_dataSet && m_dataSet->isOpen()) {
        for (int f = 0; f < m_dataSet->fieldCount(); ++f) {
            GridColumn c;
            c.fieldName = m_dataSet->fieldName(f);
            c.title = c.fieldName;
            m_columns.push_back(c);
        }
    }
    columnsChanged();
}

void TDBGridEh::bindFields()
{
    // A field name not found in the data set binds to -1, and flags makes such a column
    // uneditable.
    std::vector<int> fields(m_columns.size(), -1);
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        fields[c] = m_dataSet && m_dataSet->isOpen() ? m_dataSet->fieldIndex(m_columns[c].fieldName) : -1;
    // the model is reset only when the columns' fields changed; widths, visibility, titles
    // and colours are applied to the view as they are
    if (m_model && (fields != m_fields || m_model->columnCount() != int(fields.size()))) {
        m_fields = fields;
        QList<int> list(fields.begin(), fields.end());
        if (list.isEmpty() && !m_columns.empty())
            list.append(-1);
        m_model->setFieldColumns(list);
        invalidateSums();
    }
    m_fields = fields;
    // m_applying keeps sectionResizedByUser from writing these widths back while they are applied.
    m_applying = true;
    for (int c = 0; c < columnCount(); ++c) {
        const GridColumn &col = m_columns[std::size_t(c)];
        setColumnHidden(c, !col.visible);
        // Hidden columns keep their stored width untouched.
        if (col.visible && QTableView::columnWidth(c) != col.width)
            QTableView::setColumnWidth(c, col.width);
    }
    m_applying = false;
    m_header->updateGeometry();
    updateGeometries();
    m_header->viewport()->update();
    viewport()->update();
    if (m_footer)
        m_footer->update();
}

void TDBGridEh::columnsChanged()
{
    // Any column change drops the cached sums, binds the fields again and tells listeners.
    m_sumsValid = false;
    bindFields();
    emit columnsRearranged();
}

void TDBGridEh::invalidateSums()
{
    m_sumsValid = false;
    if (m_footer)
        m_footer->update();
    emit footerChanged();
}

void TDBGridEh::setFooterRowCount(int rows)
{
    // A negative count becomes 0, which hides the footer.
    m_footerRows = std::max(0, rows);
    m_footer->setVisible(m_footerRows > 0);
    updateGeometries();
}

int TDBGridEh::footerHeight() const
{
    // Each footer row is the font height plus 8 pixels.
    return m_footerRows * (fontMetrics().height() + 8);
}

bool TDBGridEh::hasFooterSums() const
{
    return std::any_of(m_columns.begin(), m_columns.end(),
                       [](const GridColumn &c) { return c.footerKind == FooterKind::Sum; });
}

Decimal TDBGridEh::SumOfField(const DataSet &dataSet, int field)
{
    // Values that do not convert to a Decimal are skipped, and so are additions that would not
    // fit, so the total stays exact but may leave some values out. A closed data set or an unbound
    // field gives a default Decimal.
    Decimal sum;
    if (!dataSet.isOpen() || field < 0)
        return sum;
    const int n = dataSet.recordCount();
    for (int p = 0; p < n; ++p) {
        const auto d = DecimalFromVariant(dataSet.valueAt(dataSet.rowAt(p), field));
        if (!d)
            continue;
        if (const auto s = addExact(sum, *d))
            sum = *s;
    }
    return sum;
}

Decimal TDBGridEh::footerSum(int index) const
{
    // The cache is rebuilt lazily with one empty slot per column on the first call after an
    // invalidation.
    if (!m_sumsValid) {
        m_sums.assign(m_columns.size(), std::nullopt);
        m_sumsValid = true;
    }
    if (index < 0 || index >= columnCount() || column(index).footerKind != FooterKind::Sum)
        return Decimal();
    auto &cached = m_sums[std::size_t(index)];
    // A column whose field is shared by an already summed column copies that total instead of
    // walking the rows again.
    if (!cached) {
        // columns on the same field share one pass
        const int field = fieldOfColumn(index);
        for (int c = 0; c < columnCount(); ++c) {
            if (c != index && m_sums[std::size_t(c)] && fieldOfColumn(c) == field) {
                cached = m_sums[std::size_t(c)];
                return *cached;
            }
        }
        cached = m_dataSet ? SumOfField(*m_dataSet, field) : Decimal();
    }
    return *cached;
}

QString TDBGridEh::footerDisplayText(int index) const
{
    const GridColumn &c = column(index);
    switch (c.footerKind) {
    case FooterKind::Text:
        return c.footerText;
    case FooterKind::Sum: {
        if (!m_dataSet || !m_dataSet->isOpen()) // nothing queried yet: no sum to show
            return QString();
        const Decimal sum = footerSum(index);
        QString pattern = c.displayFormat;
        const int field = fieldOfColumn(index);
        // The pattern is the column's format first, then the field's format, then a default that
        // shows up to ten decimals.
        if (pattern.isEmpty() && m_dataSet && field >= 0)
            pattern = m_dataSet->displayFormat(field);
        return pattern.isEmpty() ? FormatValue(QVariant::fromValue(sum), QStringLiteral("0.##########"))
                                 : FormatNumber(sum, pattern);
    }
    case FooterKind::None:
        break;
    }
    return QString();
}

void TDBGridEh::titleClicked(int section)
{
    if (!m_titleButtons || section < 0 || section >= columnCount())
        return;
    // Clicking the column already sorted ascending turns it descending, and any other click sorts
    // ascending.
    const Qt::SortOrder order = m_sortColumn == section && m_sortOrder == Qt::AscendingOrder
        ? Qt::DescendingOrder : Qt::AscendingOrder;
    // When sorting is done by the query, the grid only moves the marker and signals, so the window
    // can run the query again.
    if (m_sortByQuery) {
        setSortMarker(section, order);
        emit sortMarkingChanged();
        return;
    }
    sortByColumn(section, order);
}

void TDBGridEh::setSortMarker(int index, Qt::SortOrder order)
{
    m_sortColumn = index >= 0 && index < columnCount() ? index : -1;
    m_sortOrder = order;
    m_header->viewport()->update();
}

// Sorts the loaded rows in memory on the column's field. The cursor keeps its column and lands on
// the data set's current row in its new place.
void TDBGridEh::sortByColumn(int index, Qt::SortOrder order)
{
    if (!m_dataSet || !m_dataSet->isOpen() || index < 0 || index >= columnCount())
        return;
    const int field = fieldOfColumn(index);
    if (field < 0)
        return;
    const int keepColumn = std::max(0, currentIndex().column());
    m_dataSet->setRowOrder(SortedRowOrder(*m_dataSet, field, order));
    m_sortColumn = index;
    m_sortOrder = order;
    m_header->viewport()->update();
    if (m_dataSet->currentPosition() >= 0) {
        m_applying = true;
        setCurrentIndex(m_model->index(m_dataSet->currentPosition(), keepColumn));
        m_applying = false;
        scrollTo(currentIndex());
    }
}

void TDBGridEh::clearSort()
{
    // The data set's row order is dropped only when it has one, while the marker is cleared in
    // every case.
    if (m_dataSet && m_dataSet->isOpen() && m_dataSet->isOrdered())
        m_dataSet->setRowOrder({});
    m_sortColumn = -1;
    m_header->viewport()->update();
}

QFont TDBGridEh::titleFont() const
{
    return m_titleFont;
}

void TDBGridEh::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    m_header->setFont(font);
}

// Ctrl+Tab goes forward. Ctrl+Shift+Tab, which may arrive as Backtab, and Ctrl+Backtab go back.
// Any other modifiers apart from the keypad flag mean the key is not a leaving key. forward may be
// null.
bool TDBGridEh::KeyLeavesGrid(const QKeyEvent &key, bool *forward)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    bool next = false;
    if (key.key() == Qt::Key_Tab && mods == Qt::ControlModifier)
        next = true;
    else if ((key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab) &&
             mods == (Qt::ControlModifier | Qt::ShiftModifier))
        next = false;
    else if (key.key() == Qt::Key_Backtab && mods == Qt::ControlModifier)
        next = false;
    else
        return false;
    if (forward)
        *forward = next;
    return true;
}

int TDBGridEh::firstVisibleColumn() const
{
    for (int c = 0; c < columnCount(); ++c) {
        if (isColumnVisible(c))
            return c;
    }
    return -1;
}

void TDBGridEh::keyPressEvent(QKeyEvent *event)
{
    bool forward = true;
    if (KeyLeavesGrid(*event, &forward)) {
        event->accept();
        leaveByKey(forward);
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGridEh::leaveByKey(bool forward)
{
    // an edit under way is kept, as Enter keeps it
    QWidget *editor = QApplication::focusWidget();
    // Only an editor inside this grid's viewport is committed, so a focus widget elsewhere is left
    // alone.
    if (state() == QAbstractItemView::EditingState && editor && viewport()->isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // past the view's own Tab handling, which moves between cells
    QWidget::focusNextPrevChild(forward);
}

bool TDBGridEh::editorKeyGoesToGrid(const QKeyEvent &key) const
{
    // Plain Enter (keypad allowed), the leaving keys, and whatever the installed predicate accepts
    // are all handed to the grid.
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
        !(key.modifiers() & ~Qt::KeypadModifier))
        return true;
    if (KeyLeavesGrid(key))
        return true;
    return m_editorKeysToGrid && m_editorKeysToGrid(key);
}

void TDBGridEh::setReadOnly(bool readOnly)
{
    // The model's editable flag follows the grid's setting, and flags also checks it for each
    // cell.
    m_readOnly = readOnly;
    if (m_model)
        m_model->setEditable(!readOnly);
}

int TDBGridEh::currentColumnIndex() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void TDBGridEh::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The last column is remembered for a reopened result and for cursor moves when there is no
    // current index.
    if (current.isValid())
        m_lastColumn = current.column();
}

void TDBGridEh::setCurrentColumnIndex(int index)
{
    if (!m_model || index < 0 || index >= columnCount())
        return;
    // Uses the current row, or else the data set's position (at least 0), or else row 0.
    const int row = currentIndex().isValid() ? currentIndex().row()
                                             : (m_dataSet ? std::max(0, m_dataSet->currentPosition()) : 0);
    setCurrentIndex(m_model->index(row, index));
}

void TDBGridEh::sectionResizedByUser(int section, int, int newSize)
{
    // Only user resizes are stored: m_applying filters out those made by bindFields, and a width
    // of zero does not overwrite the stored width.
    if (m_applying || section < 0 || section >= columnCount() || newSize <= 0)
        return;
    m_columns[std::size_t(section)].width = newSize;
    m_footer->update();
}

void TDBGridEh::updateGeometries()
{
    // This guard stops nested calls while the margins and geometries below are being changed.
    if (m_inGeometry)
        return;
    m_inGeometry = true;
    QTableView::updateGeometries(); // header margins (it clears the bottom one)
    // The footer height becomes the viewport's bottom margin: two footer rows with a 13-pixel font
    // take 2 × (13 + 8) = 42 pixels.
    const int fh = m_footerRows > 0 ? footerHeight() : 0;
    const QMargins m = viewportMargins();
    if (fh > 0) {
        // The table view sized the scroll range for the viewport without the footer. The
        // range for the shorter viewport is set before the footer's margin, which lays the
        // scroll bars out again: they then see the final range, and a scroll bar shown or
        // hidden for a passing range does not start the layout over and over.
        const int height = std::max(1, viewport()->height() + m.bottom() - fh);
        setFooterScrollRange(height);
    }
    if (m.bottom() != fh)
        setViewportMargins(m.left(), m.top(), m.right(), fh);
    const QRect vp = viewport()->geometry();
    if (fh > 0) {
        // the row header follows the shorter viewport (rows are all of one height)
        QHeaderView *rowHeader = verticalHeader();
        if (rowHeader->height() != vp.height()) {
            const QRect g = rowHeader->geometry();
            rowHeader->setGeometry(g.left(), vp.top(), g.width(), vp.height());
        }
        setFooterScrollRange(std::max(1, vp.height()));
    }
    alignRowOffset();
    if (m_footer && fh > 0) {
        m_footer->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), fh);
        m_footer->raise();
        m_footer->update();
    }
    m_inGeometry = false;
}

// When scrolling by rows, the range counts the rows beyond those that fit whole: 100 rows of 19
// pixels in 200 pixels fit 10, giving a range of 0 to 90 and a page of 10. When scrolling by
// pixels, the range is the total height minus the viewport height.
void TDBGridEh::setFooterScrollRange(int height)
{
    QScrollBar *bar = verticalScrollBar();
    const int rows = model() ? model()->rowCount() : 0;
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        const int fit = std::max(1, height / rowHeight);
        bar->setRange(0, std::max(0, rows - fit));
        bar->setPageStep(fit);
    } else {
        bar->setRange(0, std::max(0, rows * rowHeight - height));
        bar->setPageStep(height);
    }
}

void TDBGridEh::alignRowOffset()
{
    // Scrolling by rows: the scroll value is the first row shown, at the top. (The table
    // view puts the last row at the bottom of the row header's height when the value is at
    // its maximum, which leaves a part row under the titles and, with a footer, hides the
    // last rows behind it.)
    if (verticalScrollMode() != QAbstractItemView::ScrollPerItem)
        return;
    QHeaderView *rowHeader = verticalHeader();
    if (rowHeader->count() == 0)
        return;
    // The scroll value is taken as a visual row index and clamped to the last row.
    const int value = std::clamp(verticalScrollBar()->value(), 0, rowHeader->count() - 1);
    const int wanted = rowHeader->sectionPosition(rowHeader->logicalIndex(value));
    if (wanted >= 0 && rowHeader->offset() != wanted) {
        rowHeader->setOffset(wanted);
        viewport()->update();
    }
}

void TDBGridEh::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Vertical scrolling puts the rows back in line, and horizontal scrolling repaints the footer.
    if (dy != 0)
        alignRowOffset();
    if (dx != 0 && m_footer)
        m_footer->update();
}

QColor ColorFromWindowsValue(qint64 value)
{
    // Red comes from the low byte, green from the next and blue from the third: 0x0000FF gives red
    // and 0xFF0000 gives blue. Any higher bits are ignored.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

qint64 WindowsValueOfColor(const QColor &color)
{
    // This is the inverse of ColorFromWindowsValue, and it drops alpha.
    return qint64(color.red()) | (qint64(color.green()) << 8) | (qint64(color.blue()) << 16);
}

// --- sorting ------------------------------------------------------------------------------

std::vector<int> SortedRowOrder(const DataSet &dataSet, int field, Qt::SortOrder order)
{
    // Only loaded rows are sorted. The result lists row indices in their new order and stays the
    // identity for no rows or an unbound field.
    const int rows = dataSet.loadedRowCount();
    std::vector<int> result(static_cast<std::size_t>(rows));
    std::iota(result.begin(), result.end(), 0);
    if (rows == 0 || field < 0)
        return result;

    // Keys once per row; the kind is taken from the values.
    enum class KeyKind { Number, Time, Text };
    // A column that is all numbers or all null sorts as numbers. Any date or time value makes it
    // Time, and any other value makes it Text and ends the scan.
    KeyKind kind = KeyKind::Number;
    for (int r = 0; r < rows; ++r) {
        const QVariant v = dataSet.valueAt(r, field);
        if (v.isNull())
            continue;
        const int t = v.typeId();
        if (isNumberType(t))
            continue;
        if (t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime)
            kind = kind == KeyKind::Number ? KeyKind::Time : kind;
        else
            kind = KeyKind::Text;
        if (kind == KeyKind::Text)
            break;
    }
    std::vector<char> nulls(std::size_t(rows), 0);
    // The descending order swaps the comparison rather than reversing the result, so stable_sort
    // keeps equal keys in data order both ways.
    auto finish = [&](auto less) {
        const bool desc = order == Qt::DescendingOrder;
        std::stable_sort(result.begin(), result.end(), [&](int a, int b) {
            const bool na = nulls[std::size_t(a)], nb = nulls[std::size_t(b)];
            if (na || nb) {
                if (na == nb)
                    return false;
                return desc ? nb : na; // NULLs first going up, last going down
            }
            return desc ? less(b, a) : less(a, b);
        });
    };
    switch (kind) {
    case KeyKind::Number: {
        std::vector<Decimal> keys(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            // A value that DecimalFromVariant cannot convert is treated as null and sorted with
            // the nulls.
            const auto d = DecimalFromVariant(dataSet.valueAt(r, field));
            if (d)
                keys[std::size_t(r)] = *d;
            else
                nulls[std::size_t(r)] = 1;
        }
        finish([&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
        break;
    }
    case KeyKind::Time: {
        std::vector<qint64> keys(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            const QVariant v = dataSet.valueAt(r, field);
            if (v.isNull()) {
                nulls[std::size_t(r)] = 1;
                continue;
            }
            if (v.typeId() == QMetaType::QTime)
                keys[std::size_t(r)] = v.toTime().msecsSinceStartOfDay();
            else if (v.typeId() == QMetaType::QDate)
                keys[std::size_t(r)] = v.toDate().startOfDay(Qt::UTC).toMSecsSinceEpoch();
            else
                keys[std::size_t(r)] = v.toDateTime().toMSecsSinceEpoch();
        }
        finish([&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
        break;
    }
    case KeyKind::Text: {
        std::vector<QString> keys(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            const QVariant v = dataSet.valueAt(r, field);
            if (v.isNull())
                nulls[std::size_t(r)] = 1;
            else
                keys[std::size_t(r)] = v.toString();
        }
        // Texts compare by QString's operator<, which compares UTF-16 code units and ignores the
        // locale.
        finish([&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
        break;
    }
    }
    return result;
}
