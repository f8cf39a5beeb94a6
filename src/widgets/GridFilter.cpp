/*
 * Turns a value range entered in a dialog into a row filter on a grid's data set. FilterByColumn
 * takes the current column, maps its field type to a FilterFieldKind and prefills
 * TFrmLookFor_GridEh with the current cell. On accept it appends a FilterEntry to the process-wide
 * list, keyed by window name and data set name. applyFilter gathers this grid's active entries,
 * prepares each one bound to a field index and installs a record test that every entry must pass.
 * ClearFilter drops the filter and this grid's entries; TGridFilterStatus shows row counts and a
 * button that calls ClearFilter.
 */
#include "widgets/GridFilter.h"

#include "app/ui/Messages.h"
#include "app/Startup.h"
#include "db/DataSet.h"
#include "db/SystemClock.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <vector>

// --- kinds ----------------------------------------------------------------------------------

FilterFieldKind FilterFieldKindOf(QMetaType type)
{
    // The kind decides both which inputs the dialog shows and how passes compares. Unsigned 8- to
    // 32-bit types become Word, while 64-bit types and ULong become LargeInt.
    switch (type.id()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        return FilterFieldKind::String;
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return FilterFieldKind::SmallInt;
    case QMetaType::Int:
    case QMetaType::Long:
        return FilterFieldKind::Integer;
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::UInt:
        return FilterFieldKind::Word;
    case QMetaType::Double:
    case QMetaType::Float:
        return FilterFieldKind::Float;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return FilterFieldKind::LargeInt;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return FilterFieldKind::DateTime;
    default:
        // Decimal is a custom registered type with no fixed id, so it is compared outside the
        // switch; any other type is None, and FilterByColumn refuses that kind.
        if (type == QMetaType::fromType<Decimal>())
            return FilterFieldKind::Currency;
        return FilterFieldKind::None;
    }
}

// FilterFieldKindOf never yields WideString, but the kind still has a name here; None has no name
// and gives an empty string.
QString FilterKindName(FilterFieldKind kind)
{
    switch (kind) {
    case FilterFieldKind::String: return QStringLiteral("string");
    case FilterFieldKind::SmallInt: return QStringLiteral("smallint");
    case FilterFieldKind::Integer: return QStringLiteral("int");
    case FilterFieldKind::Word: return QStringLiteral("word");
    case FilterFieldKind::Float: return QStringLiteral("float");
    case FilterFieldKind::Currency: return QStringLiteral("currency");
    case FilterFieldKind::DateTime: return QStringLiteral("date");
    case FilterFieldKind::WideString: return QStringLiteral("widestring");
    case FilterFieldKind::LargeInt: return QStringLiteral("Largeint");
    case FilterFieldKind::None: break;
    }
    return QString();
}

// String, WideString, DateTime and None are the non-numeric kinds; only numeric kinds get exact
// bounds in PreparedFilterEntry and the number check in btnOKClick.
bool IsNumericFilterKind(FilterFieldKind kind)
{
    switch (kind) {
    case FilterFieldKind::SmallInt:
    case FilterFieldKind::Integer:
    case FilterFieldKind::Word:
    case FilterFieldKind::Float:
    case FilterFieldKind::Currency:
    case FilterFieldKind::LargeInt:
        return true;
    default:
        return false;
    }
}

// A function-local static: one list for the whole process, created on first use and shared by
// every filter object. Each object picks out its own entries by windowName and dataSetName.
QList<FilterEntry> &GridFilterEntries()
{
    static QList<FilterEntry> entries;
    return entries;
}

namespace {

// A bound typed by the operator as a number: exact where it can be, else a double.
bool numberOfText(const QString &text, std::optional<Decimal> *exact, double *approx)
{
    const QString t = text.trimmed();
    // Decimal::parse is tried first so that the exact value is kept; the double is filled as well
    // for comparisons that cannot be exact.
    if (const auto d = Decimal::parse(t)) {
        if (exact)
            *exact = d;
        if (approx)
            *approx = d->toDouble();
        return true;
    }
    // Text that Decimal::parse rejects may still read as a double; exact is then left untouched
    // and only the approximate value is known.
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && approx)
        *approx = v;
    return ok;
}

// A bound as an exact number: a decimal of up to 18 digits, or any 64-bit integer (an
// integer of 19 digits is beyond Decimal's text form, and as a double it would merge with
// its neighbours).
std::optional<Decimal> exactNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (const auto d = Decimal::parse(t))
        return d;
    // The integer path catches values, such as 19-digit ones, that Decimal::parse rejects but that
    // fit in 64 bits.
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? std::optional(Decimal::fromInteger(n)) : std::nullopt;
}

QDate dateOfText(const QString &text)
{
    // Only the first ten characters are read, so a date-time text still yields its date. Anything
    // not in yyyy-MM-dd form gives an invalid QDate.
    return QDate::fromString(text.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

// A text field shown through a display format (a business date as "yyyy.MM.dd") is
// searched in the text the operator sees.
bool byDisplayText(const DataSet &dataSet, int field, FilterFieldKind kind)
{
    // Only the String kind switches to display text; every other kind compares stored values.
    return kind == FilterFieldKind::String && !dataSet.displayFormat(field).isEmpty();
}

} // namespace

PreparedFilterEntry::PreparedFilterEntry(const FilterEntry &entry, FilterFieldKind kind, int field)
    : m_kind(kind), m_field(field), m_low(entry.low), m_high(entry.high)
{
    // The bounds are converted once here, so passes, which runs for every record, does no parsing
    // on the exact path.
    if (IsNumericFilterKind(kind)) {
        m_lowNumber = exactNumber(entry.low);
        m_highNumber = exactNumber(entry.high);
    } else if (kind == FilterFieldKind::String) {
        // For text only the low bound is used, lowered once so that passes can match
        // case-insensitively by substring.
        m_low = entry.low.toLower();
    } else if (kind == FilterFieldKind::DateTime) {
        m_lowDate = dateOfText(entry.low);
        m_highDate = dateOfText(entry.high);
    }
}

bool PreparedFilterEntry::passes(const QVariant &value) const
{
    // A null value never passes, whatever the bounds.
    if (value.isNull())
        return false;
    switch (m_kind) {
    case FilterFieldKind::String:
        // A substring test; an empty low text would match every non-null value.
        return value.toString().trimmed().toLower().contains(m_low);
    case FilterFieldKind::WideString: {
        const QString text = value.toString().trimmed();
        // Compares by UTF-16 code units, inclusive at both ends, against the bounds as they were
        // entered.
        return m_low <= text && text <= m_high;
    }
    case FilterFieldKind::SmallInt:
    case FilterFieldKind::Integer:
    case FilterFieldKind::Word:
    case FilterFieldKind::Float:
    case FilterFieldKind::Currency:
    case FilterFieldKind::LargeInt: {
        const auto v = DecimalFromVariant(value);
        // The comparison is exact only when the value and both bounds are Decimals. Otherwise
        // everything falls back to doubles, and the bounds are parsed again on each call.
        if (v && m_lowNumber && m_highNumber)
            return *m_lowNumber <= *v && *v <= *m_highNumber;
        double low = 0, high = 0;
        bool ok = false;
        const double x = value.toDouble(&ok);
        // A value or bound that does not read as a number excludes the record.
        if (!ok || !numberOfText(m_low, nullptr, &low) || !numberOfText(m_high, nullptr, &high))
            return false;
        return low <= x && x <= high;
    }
    case FilterFieldKind::DateTime: {
        // With either bound date invalid, every record fails.
        if (!m_lowDate.isValid() || !m_highDate.isValid())
            return false;
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime t = value.toDateTime();
            // A date-time with a time part is compared against the span from midnight of the low
            // day to midnight after the high day. For example, with both bounds on the same day,
            // 14:30 that day passes. A value at exactly midnight takes the date comparison below.
            if (t.time() != QTime(0, 0)) // a time part: up to the end of the last day
                return QDateTime(m_lowDate, QTime(0, 0)) <= t
                    && t <= QDateTime(m_highDate.addDays(1), QTime(0, 0));
            return m_lowDate <= t.date() && t.date() <= m_highDate;
        }
        // A value that does not convert to a date is invalid and fails.
        const QDate d = value.toDate();
        return d.isValid() && m_lowDate <= d && d <= m_highDate;
    }
    case FilterFieldKind::None:
        break;
    }
    return false;
}

// --- the filter -------------------------------------------------------------------------------

TDbGridEhFilter::TDbGridEhFilter(QObject *parent) : QObject(parent) {}

QString TDbGridEhFilter::windowName() const
{
    // The window's object name is one half of the key that ties entries in the shared list to this
    // grid.
    return m_grid ? m_grid->window()->objectName() : QString();
}

QString TDbGridEhFilter::dataSetName() const
{
    DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    if (!ds)
        return QString();
    // an unnamed data set is told apart by its address
    return ds->objectName().isEmpty()
        ? QStringLiteral("DataSet@%1").arg(quintptr(ds), 0, 16)
        : ds->objectName();
}

void TDbGridEhFilter::FilterByColumn()
{
    if (!m_grid || m_grid->columnCount() == 0)
        return;
    DataSet *ds = m_grid->dataSet();
    if (!ds || !ds->isOpen())
        return;
    // With no current column (-1), the first column is used.
    const int column = std::max(0, m_grid->currentColumnIndex());
    const GridColumn &c = m_grid->column(column);
    const int field = ds->fieldIndex(c.fieldName);
    // A column without a matching field offers no filter, and neither does a field whose type has
    // no kind.
    if (field < 0)
        return;
    const FilterFieldKind kind = FilterFieldKindOf(ds->fieldType(field));
    if (kind == FilterFieldKind::None)
        return;
    QString value;
    const int row = ds->currentRow();
    // Dates and display-formatted text are prefilled with the text the grid shows, so the dialog
    // starts from what the operator sees; other kinds use the raw value's text. A null value or no
    // current row leaves the prefill empty.
    if (row >= 0) {
        const QVariant v = ds->valueAt(row, field);
        if (!v.isNull())
            value = kind == FilterFieldKind::DateTime || byDisplayText(*ds, field, kind)
                        ? ds->displayTextAt(row, field)
                        : v.toString();
    }
    // The dialog lives on the stack for just this call.
    TFrmLookFor_GridEh dialog(m_grid->window());
    dialog.prepare(kind, c.fieldName, c.title, value);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only the field name, title and bounds are set here; addEntry fills in the active flag and
    // the keys.
    FilterEntry entry;
    entry.fieldName = c.fieldName;
    entry.title = c.title;
    entry.low = dialog.low();
    entry.high = dialog.high();
    addEntry(entry);
}

void TDbGridEhFilter::addEntry(FilterEntry entry)
{
    // Entries accumulate, and every active one must pass, so each added condition narrows the rows
    // further.
    entry.active = true;
    entry.windowName = windowName();
    entry.dataSetName = dataSetName();
    GridFilterEntries().append(entry);
    // The filter is rebuilt from the whole list, including the entry just added.
    applyFilter();
}

void TDbGridEhFilter::applyFilter()
{
    // Without a grid or a data set, nothing is filtered; an entry just added still stays in the
    // list.
    DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    if (!ds)
        return;
    // the record test reads this grid's entries as they are now, bound to the fields of the
    // data set; when the data set is opened again with other fields they are bound anew
    struct Test
    {
        // The data set the entries are bound to; valueAt and displayTextAt are read from it for
        // each record.
        DataSet *dataSet;
        QList<FilterEntry> entries;
        // Index-aligned with entries: prepared[i], shown[i] and boundNames[i] all describe
        // entries[i].
        std::vector<PreparedFilterEntry> prepared;
        std::vector<char> shown; // per entry: tested on the text the grid shows
        QStringList boundNames; // the data set's field names the entries were bound to

        // Resolves each entry's field name to an index and a kind in the current data set. A
        // missing field gets index -1, kind None and an empty bound name.
        void bind()
        {
            prepared.clear();
            shown.clear();
            boundNames.clear();
            for (const FilterEntry &e : std::as_const(entries)) {
                const int field = dataSet->fieldIndex(e.fieldName);
                const FilterFieldKind kind = field >= 0 ? FilterFieldKindOf(dataSet->fieldType(field))
                                                        : FilterFieldKind::None;
                prepared.emplace_back(e, kind, field);
                shown.push_back(field >= 0 && byDisplayText(*dataSet, field, kind));
                boundNames << (field >= 0 ? dataSet->fieldName(field) : QString());
            }
        }
        // Returns false when a bound index is past the field count, when the field at that index
        // has a different name, or when a field that was missing now exists. Any of these makes
        // the record test bind again.
        bool stillBound() const
        {
            for (std::size_t i = 0; i < prepared.size(); ++i) {
                const int field = prepared[i].field();
                if (field >= dataSet->fieldCount()
                    || (field >= 0 && dataSet->fieldName(field) != boundNames[qsizetype(i)])
                    || (field < 0 && dataSet->fieldIndex(entries[qsizetype(i)].fieldName) >= 0))
                    return false;
            }
            return true;
        }
    };
    // The test is owned by a shared_ptr that the lambda captures by value, so it lives as long as
    // the data set keeps the filter. The lambda can also rebind it in place.
    auto test = std::make_shared<Test>();
    test->dataSet = ds;
    const QString window = windowName(), name = dataSetName();
    for (const FilterEntry &e : std::as_const(GridFilterEntries())) {
        // Only active entries of this window and data set are taken; other grids' entries are not
        // touched.
        if (e.active && e.windowName == window && e.dataSetName == name)
            test->entries.append(e);
    }
    // The old filter is always cleared first, so an empty entry set leaves the data set
    // unfiltered.
    ds->clearFilter();
    if (test->entries.isEmpty())
        return;
    test->bind();
    // Runs for every record; a record is kept only if every prepared entry passes.
    ds->setFilter([test](const DataSetRecord &record) {
        if (!test->stillBound())
            test->bind();
        for (std::size_t i = 0; i < test->prepared.size(); ++i) {
            const PreparedFilterEntry &p = test->prepared[i];
            // An entry whose field cannot be found hides every record rather than being skipped.
            if (p.field() < 0)
                return false;
            QVariant value = test->dataSet->valueAt(record.row(), p.field());
            // Display text replaces the stored value only when the value is not null, so nulls
            // still fail in passes.
            if (test->shown[i] && !value.isNull())
                value = test->dataSet->displayTextAt(record.row(), p.field());
            if (!p.passes(value))
                return false;
        }
        return true;
    });
}

void TDbGridEhFilter::ClearFilter()
{
    DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    if (ds)
        ds->clearFilter();
    // Every entry with this grid's window and data set names is removed, whether active or not.
    // Entries of other grids remain.
    const QString window = windowName(), name = dataSetName();
    GridFilterEntries().removeIf([&](const FilterEntry &e) {
        return e.windowName == window && e.dataSetName == name;
    });
}

// --- the status line ----------------------------------------------------------------------

TGridFilterStatus::TGridFilterStatus(TDbGridEhFilter *filter, QWidget *parent)
    : QWidget(parent), m_filter(filter)
{
    setObjectName(QStringLiteral("GridFilterStatus"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblRows"));
    m_clear = new QPushButton(QStringLiteral("取消过滤(&X)"), this);
    m_clear->setObjectName(QStringLiteral("btnClearFilter"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    layout->addWidget(m_clear);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // When m_beforeClear is set, it can stop the clear by returning false.
        if (m_beforeClear && !m_beforeClear())
            return;
        if (m_filter)
            m_filter->ClearFilter();
        refresh(); // also when the filter had nothing left to remove
    });
    // The data set is taken from the grid once, at construction; its opened, closed and rowsReset
    // signals keep the label current.
    if (TDBGridEh *grid = filter ? filter->DbGridEh() : nullptr)
        m_dataSet = grid->dataSet();
    if (m_dataSet) {
        connect(m_dataSet, &DataSet::opened, this, &TGridFilterStatus::refresh);
        connect(m_dataSet, &DataSet::closed, this, &TGridFilterStatus::refresh);
        connect(m_dataSet, &DataSet::rowsReset, this, &TGridFilterStatus::refresh);
    }
    refresh();
}

// Example: a closed data set gives empty text, and a filtered one with 8 of 120 rows gives the
// shown count 8 over the loaded count 120.
QString TGridFilterStatus::StatusText(bool open, bool filtered, int shown, int loaded)
{
    if (!open)
        return QString();
    if (filtered)
        return QStringLiteral("已过滤：%1/%2 行").arg(shown).arg(loaded);
    return QStringLiteral("共 %1 行").arg(loaded);
}

QString TGridFilterStatus::text() const
{
    return m_label->text();
}

void TGridFilterStatus::refresh()
{
    // recordCount is passed as the shown count and loadedRowCount as the loaded count. The clear
    // button is visible only while the data set is filtered.
    const bool open = m_dataSet && m_dataSet->isOpen();
    const bool filtered = open && m_dataSet->isFiltered();
    m_label->setText(StatusText(open, filtered, open ? m_dataSet->recordCount() : 0,
                                open ? m_dataSet->loadedRowCount() : 0));
    m_clear->setVisible(filtered);
}

// --- the condition dialog -------------------------------------------------------------------

TFrmLookFor_GridEh::TFrmLookFor_GridEh(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmLookFor_GridEh"));
    setWindowTitle(QStringLiteral("查询条件"));
    setFixedSize(360, 150);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("lblPrompt"));
    m_prompt->setGeometry(16, 12, 330, 24);
    m_from = new QLabel(QStringLiteral("自:"), this);
    m_from->setGeometry(16, 48, 24, 24);
    m_to = new QLabel(QStringLiteral("止:"), this);
    m_to->setGeometry(186, 48, 24, 24);
    m_edtLow = new QLineEdit(this);
    m_edtLow->setObjectName(QStringLiteral("edtLow"));
    m_edtHigh = new QLineEdit(this);
    m_edtHigh->setObjectName(QStringLiteral("edtHigh"));
    m_dtpLow = new QDateEdit(this);
    m_dtpLow->setObjectName(QStringLiteral("dtpLow"));
    m_dtpHigh = new QDateEdit(this);
    m_dtpHigh->setObjectName(QStringLiteral("dtpHigh"));
    for (QDateEdit *d : {m_dtpLow, m_dtpHigh}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(ShortDateFormat); // the program's date format
    }
    // The line edits and date edits share the same rectangles; prepare shows only the pair that
    // fits the kind.
    m_edtLow->setGeometry(42, 48, 130, 24);
    m_dtpLow->setGeometry(42, 48, 130, 24);
    m_edtHigh->setGeometry(212, 48, 130, 24);
    m_dtpHigh->setGeometry(212, 48, 130, 24);
    m_ok = new QPushButton(QStringLiteral("确定(&Q)"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setGeometry(96, 100, 80, 28);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setGeometry(196, 100, 80, 28);
    // Neither button acts as default, so QDialog's default-button handling does nothing for Enter
    // and eventFilter decides instead.
    for (QPushButton *b : {m_ok, m_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(m_ok, &QPushButton::clicked, this, &TFrmLookFor_GridEh::btnOKClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Key presses on the inputs and buttons are routed through eventFilter.
    for (QWidget *w : std::initializer_list<QWidget *>{m_edtLow, m_edtHigh, m_dtpLow, m_dtpHigh, m_ok, m_cancel})
        w->installEventFilter(this);
}

void TFrmLookFor_GridEh::prepare(FilterFieldKind kind, const QString &fieldName, const QString &title,
                                 const QString &value)
{
    m_kind = kind;
    m_fieldName = fieldName;
    const bool text = kind == FilterFieldKind::String;
    const bool date = kind == FilterFieldKind::DateTime;
    if (text)
        m_prompt->setText(QStringLiteral("输入在") + u'"' + title + u'"' + QStringLiteral("字段中查找的关键字符:"));
    else
        m_prompt->setText(QStringLiteral("请输入您要查找的  ") + title + QStringLiteral("  范围:"));
    // String shows one wide line edit without the from/to labels, DateTime shows the two date
    // edits, and any other kind shows both line edits.
    m_from->setVisible(!text);
    m_to->setVisible(!text);
    m_edtLow->setVisible(!date);
    m_edtHigh->setVisible(!text && !date);
    m_dtpLow->setVisible(date);
    m_dtpHigh->setVisible(date);
    if (text) {
        // For text the low edit is stretched over both columns, since the high edit is hidden.
        m_edtLow->setGeometry(16, 48, 326, 24);
        m_edtLow->setText(value.trimmed());
        m_edtLow->selectAll();
        m_edtLow->setFocus();
    } else if (date) {
        // A readable prefill date gives a one-day range. Otherwise the range runs from 30 days
        // before today to today, by the program's clock.
        QDate low = dateOfText(value), high = low;
        if (!low.isValid()) {
            const QDate today = ActiveSystemClock().now().date();
            low = today.addDays(-30);
            high = today;
        }
        m_dtpLow->setDate(low);
        m_dtpHigh->setDate(high);
        m_dtpLow->setFocus();
    } else {
        // Numeric and other kinds start with both bounds set to the current value, which is an
        // exact-match range.
        m_edtLow->setText(value);
        m_edtHigh->setText(value);
        m_edtLow->selectAll();
        m_edtLow->setFocus();
    }
}

void TFrmLookFor_GridEh::btnOKClick()
{
    switch (m_kind) {
    case FilterFieldKind::String:
        // A text search stores the same term in both bounds; an empty term rejects the dialog, so
        // FilterByColumn adds nothing.
        m_low = m_edtLow->text();
        m_high = m_low;
        if (m_low.isEmpty())
            reject();
        else
            accept();
        return;
    case FilterFieldKind::DateTime: {
        QDate low = m_dtpLow->date(), high = m_dtpHigh->date();
        // Reversed dates are swapped, so the low bound never comes after the high one.
        if (high < low)
            std::swap(low, high);
        // The bounds are stored as yyyy-MM-dd, the form that dateOfText reads back.
        m_low = low.toString(QStringLiteral("yyyy-MM-dd"));
        m_high = high.toString(QStringLiteral("yyyy-MM-dd"));
        accept();
        return;
    }
    default:
        break;
    }
    QString low = m_edtLow->text(), high = m_edtHigh->text();
    // An empty bound cancels the dialog, as in the text case.
    if (low.isEmpty() || high.isEmpty()) {
        reject();
        return;
    }
    if (IsNumericFilterKind(m_kind)) {
        std::optional<Decimal> lowExact, highExact;
        double lowValue = 0, highValue = 0;
        // If a bound is not a number, a warning is shown and the dialog stays open with focus on
        // the low edit; nothing is accepted.
        if (!numberOfText(low, &lowExact, &lowValue) || !numberOfText(high, &highExact, &highValue)) {
            ShowWarning(u'[' + low + u']' + QStringLiteral(" 或 ") + u'[' + high + u']'
                        + QStringLiteral("不符合 ") + m_fieldName + QStringLiteral(" 数据类型！"));
            m_edtLow->setFocus();
            return;
        }
        // The bounds are compared exactly when both parse as Decimals, and as doubles otherwise.
        // Example: low 10 and high 2 become low 2 and high 10. Equal bounds are swapped too, which
        // changes nothing.
        const bool greater = lowExact && highExact ? *lowExact >= *highExact : lowValue >= highValue;
        if (greater)
            std::swap(low, high);
    } else if (low >= high) {
        std::swap(low, high);
    }
    m_low = low;
    m_high = high;
    accept();
}

bool TFrmLookFor_GridEh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on a button clicks it. On the single text field, or on the high field of a range,
        // it submits. On the low field of a range it moves focus onward.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (auto *b = qobject_cast<QPushButton *>(watched))
                b->click();
            else if (watched == m_edtLow && m_kind == FilterFieldKind::String)
                btnOKClick();
            else if (watched == m_edtHigh || watched == m_dtpHigh)
                btnOKClick(); // the range is complete: Enter in "止" accepts it
            else
                focusNextChild();
            // The key event is consumed in every Enter case, so it never reaches the focused
            // widget or the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
