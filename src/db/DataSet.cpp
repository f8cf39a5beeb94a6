/*
 * DataSet runs statements on the connection named by its alias and holds a query's rows in a
 * ColumnStore, with navigation, edits, display formats, a filter and a row order laid over that
 * store. open() and execute() close first, reopen a dropped connection, begin a waiting
 * transaction when the statement writes and run it inside a StatementScope; open() then installs
 * the rows ReadLoadedResult read. Edits stay apart from the store, keyed by row and column:
 * m_edits holds pending changes, m_saved accepted ones. A filter or order fills m_visible with the
 * shown rows in position order and, with an order, m_positions from row back to position.
 */
#include "db/DataSet.h"

#include "db/DbError.h"
#include "db/DisplayFormat.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Nulls match only nulls. When both values read as decimals they are compared by value, so one
// number held in two QVariant types still matches; otherwise QVariant equality decides.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    const auto da = DecimalFromVariant(a);
    const auto db = DecimalFromVariant(b);
    if (da && db)
        return *da == *db;
    return a == b;
}

enum class FieldKind
{
    Number,
    Date,
    DateTime,
    Time,
    Other
};

bool isIntegral(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Decimal is tested before the switch because its type id is assigned at registration and cannot
// be a case label.
FieldKind kindOf(QMetaType type)
{
    if (isIntegral(type) || type == QMetaType::fromType<Decimal>())
        return FieldKind::Number;
    switch (type.id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldKind::Number;
    case QMetaType::QDate:
        return FieldKind::Date;
    case QMetaType::QDateTime:
        return FieldKind::DateTime;
    case QMetaType::QTime:
        return FieldKind::Time;
    default:
        return FieldKind::Other;
    }
}

// The kind's name as it appears in a FieldValueError; Other has none.
QString kindText(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Number:
        return QStringLiteral("数值");
    case FieldKind::Date:
        return QStringLiteral("日期");
    case FieldKind::DateTime:
        return QStringLiteral("日期时间");
    case FieldKind::Time:
        return QStringLiteral("时间");
    case FieldKind::Other:
        break;
    }
    return QString();
}

// A value typed in for a field, in the kind of the field's loaded values (a text "7" for a
// money field becomes the decimal 7). Empty when a number, date or time field cannot hold
// it; other fields take any value.
std::optional<QVariant> coerced(const QVariant &value, QMetaType type)
{
    // A null or a value already of the field's type passes unchanged.
    if (value.isNull() || value.metaType() == type)
        return value;
    const FieldKind kind = kindOf(type);
    if (kind != FieldKind::Other && value.typeId() == QMetaType::QString &&
        value.toString().trimmed().isEmpty())
        return QVariant(type); // a blank for a typed field: no value
    // Trace: "3.0" for an int field parses to 3.0, rescales to 3, equals 3.0 and becomes the int
    // 3; "3.5" cannot rescale to an equal whole number and is refused.
    if (kind == FieldKind::Number) {
        // numbers through the exact decimal form, so that "3.0" suits an integer field and
        // "1e5" or "12abc" suit none
        const auto d = value.typeId() == QMetaType::QString ? Decimal::parse(value.toString())
                                                            : DecimalFromVariant(value);
        if (!d)
            return std::nullopt;
        if (type == QMetaType::fromType<Decimal>())
            return QVariant::fromValue(*d);
        if (isIntegral(type)) {
            const auto whole = d->rescaled(0);
            if (!whole || !(*whole == *d))
                return std::nullopt;
            QVariant converted = QVariant(whole->mantissa());
            return converted.convert(type) ? std::optional<QVariant>(converted) : std::nullopt;
        }
        // Double and float fields take the decimal's double value.
        QVariant converted = QVariant(d->toDouble());
        return converted.convert(type) ? std::optional<QVariant>(converted) : std::nullopt;
    }
    QVariant converted = value;
    // A field of no number, date or time kind keeps the typed value when conversion fails.
    if (!converted.convert(type))
        return kind == FieldKind::Other ? std::optional<QVariant>(value) : std::nullopt;
    if (kind != FieldKind::Other && !converted.isValid())
        return std::nullopt;
    // A value can convert and still hold an impossible date or time; such values are refused too.
    if ((kind == FieldKind::Date && !converted.toDate().isValid()) ||
        (kind == FieldKind::DateTime && !converted.toDateTime().isValid()) ||
        (kind == FieldKind::Time && !converted.toTime().isValid()))
        return std::nullopt;
    return converted;
}

QString bindName(const QString &name)
{
    // A leading colon is dropped, so ":ID" and "ID" name one parameter.
    return name.startsWith(u':') ? name.mid(1) : name;
}

// QODBC reports a boolean column (ODBC's SQL_BIT) as an unsigned integer 0 / 1.
constexpr int OdbcBitType = -7;

bool isOdbcBoolean(const QSqlDatabase &db, const QSqlField &field)
{
    return field.typeID() == OdbcBitType &&
           db.driverName().compare(u"QODBC", Qt::CaseInsensitive) == 0;
}

// The type of a field the same whichever driver reads it: QODBC reports SMALLINT and
// TINYINT columns as short and char types, where QPSQL and QOCI give an int, and booleans
// as unsigned integers.
QMetaType fieldTypeOf(const QSqlDatabase &db, const QSqlField &field)
{
    if (isOdbcBoolean(db, field))
        return QMetaType::fromType<bool>();
    switch (field.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QMetaType::fromType<int>();
    default:
        return field.metaType();
    }
}

} // namespace

FieldValueError::FieldValueError(const QString &fieldName, const QString &typedText,
                                 const QString &kindText)
    : AppError(QStringLiteral("%1：'%2' 不是有效的%3").arg(fieldName, typedText, kindText)),
      m_fieldName(fieldName), m_typedText(typedText), m_kindText(kindText)
{}

QString FieldValueError::textFor(const QString &fieldCaption) const
{
    // The same message as the constructor builds, with a caption in place of the field name.
    return QStringLiteral("%1：'%2' 不是有效的%3").arg(fieldCaption, m_typedText, m_kindText);
}

QVariant DataSetRecord::value(const QString &field) const
{
    const int column = m_dataSet.fieldIndex(field);
    if (column < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(field), m_dataSet.sql());
    // Goes through valueAt, so a filter sees pending and accepted edits, not only the loaded
    // values.
    return m_dataSet.valueAt(m_row, column);
}

QString DataSetRecord::text(const QString &field) const
{
    return value(field).toString();
}

DataSet::DataSet(QString connectionAlias, QObject *parent)
    : QObject(parent), m_alias(std::move(connectionAlias))
{
    // Registered before any value is stored or coerced as a Decimal.
    Decimal::registerMetaType();
}

DataSet::~DataSet() = default;

void DataSet::setConnectionAlias(const QString &alias)
{
    // Closing first keeps rows read on the old connection from staying open under the new alias.
    close();
    m_alias = alias;
}

QSqlDatabase DataSet::database() const
{
    return ConnectionOf(m_alias);
}

const SqlDialect &DataSet::dialect() const
{
    return DialectOf(database());
}

void DataSet::setSql(const QString &text)
{
    m_sql = text;
}

void DataSet::clearSql()
{
    m_sql.clear();
}

void DataSet::addSql(const QString &line)
{
    m_sql = m_sql.isEmpty() ? line : m_sql + u'\n' + line;
}

void DataSet::setStatement(const Statement &statement)
{
    m_sql = statement.text();
    // The statement's binds replace every parameter set before.
    m_parameters = statement.binds();
}

void DataSet::prepareFor(const Statement &statement)
{
    close();
    setStatement(statement);
}

void DataSet::open(const Statement &statement)
{
    prepareFor(statement);
    open();
}

void DataSet::execute(const Statement &statement)
{
    prepareFor(statement);
    execute();
}

Statement DataSet::statement() const
{
    return Statement(m_sql, m_parameters);
}

void DataSet::setParameter(const QString &name, const QVariant &value)
{
    const QString key = bindName(name);
    // Names match without regard to case; a new name is appended, so parameters keep the order
    // they were first set in.
    for (auto &p : m_parameters) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_parameters.append({key, value});
}

QVariant DataSet::parameter(const QString &name) const
{
    const QString key = bindName(name);
    for (const auto &p : m_parameters) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return QVariant();
}

void DataSet::clearParameters()
{
    m_parameters.clear();
}

LoadedResult ReadLoadedResult(const QSqlDatabase &db, QSqlQuery &query,
                              const QString &statementText, const ReadControl &control)
{
    // A statement without a result set is an error here; execute() is the path for those.
    if (!query.isSelect())
        throw DbError(QStringLiteral("The statement returned no rows"), statementText);

    const QSqlRecord record = query.record();
    const int columns = record.count();
    // Column indices stay below 1 << 16, and the edit keys read their row as the key shifted right
    // by 16.
    if (columns >= (1 << 16))
        throw DbError(QStringLiteral("Too many columns"), statementText);
    LoadedResult result;
    std::vector<bool> booleans(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        result.store.addColumn(record.fieldName(c), fieldTypeOf(db, record.field(c)));
        // Remembered per column so each row converts ODBC bits to bool without looking at the
        // field again.
        booleans[std::size_t(c)] = isOdbcBoolean(db, record.field(c));
    }
    for (int c = columns - 1; c >= 0; --c)
        result.index.insert(record.fieldName(c).toUpper(), c); // the first of equal names wins

    std::vector<QVariant> values(static_cast<std::size_t>(columns));
    auto nulls = std::make_unique<bool[]>(static_cast<std::size_t>(columns));
    qint64 rows = 0;
    while (query.next()) {
        for (int c = 0; c < columns; ++c) {
            // A null is stored as an empty QVariant with its flag set, whatever the column's type.
            nulls[std::size_t(c)] = query.isNull(c);
            values[std::size_t(c)] = nulls[std::size_t(c)]      ? QVariant()
                                     : booleans[std::size_t(c)] ? QVariant(query.value(c).toBool())
                                                                : query.value(c);
        }
        result.store.appendRow(values.data(), nulls.get());
        // Every 256 rows (256, 512, ...) the count is published and a stop request is checked; a
        // stop leaves the rest of the result unread and marks it incomplete.
        if ((++rows & 0xff) == 0) {
            if (control.rows)
                control.rows->store(rows, std::memory_order_relaxed);
            if (control.stop && control.stop->load(std::memory_order_relaxed)) {
                result.complete = false;
                break;
            }
        }
    }
    if (control.rows)
        control.rows->store(rows, std::memory_order_relaxed);
    // A stopped read broke off by itself, so only a complete one is checked for a driver error.
    if (result.complete && query.lastError().isValid())
        throw DbError(query.lastError(), statementText);
    result.store.shrink();
    return result;
}

void DataSet::open()
{
    close();
    QSqlDatabase db = usableConnection();
    try {
        load(db);
    } catch (const DbError &e) {
        // Marking the loss lets the next statement on this connection open it again through
        // EnsureConnection.
        if (e.isConnectionLost())
            NoteConnectionLost(db);
        throw;
    }
}

QSqlDatabase DataSet::usableConnection() const
{
    QSqlDatabase db = database();
    EnsureConnection(db); // a connection the server dropped is opened again first
    if (!db.isOpen())
        throw DbError(QStringLiteral("The connection %1 is not open").arg(m_alias), m_sql);
    return db;
}

void DataSet::load(QSqlDatabase db)
{
    const Statement st = statement();
    // Only a writing statement begins a transaction that waits for the first write, so a select
    // there holds no locks.
    BeginWorkBefore(db, StatementWrites(st.text()));
    // The query outlives the scope: after a failure the savepoint is rolled back first, so
    // the query's prepared statement can then be freed on a usable transaction.
    QSqlQuery query(db);
    StatementScope scope(db);
    query.setForwardOnly(true);
    // Numbers arrive as text so the stored columns can keep them as exact decimals.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    RunStatement(query, st);
    LoadedResult result = ReadLoadedResult(db, query, st.text());
    // The result is freed and the savepoint released before install, so a result is installed only
    // when the statement and the read both succeeded.
    query.finish();
    scope.release();
    install(std::move(result));
}

void DataSet::adoptResult(const Statement &statement, LoadedResult &&result)
{
    // Installs rows read elsewhere by ReadLoadedResult as if open() had loaded them here.
    close();
    setStatement(statement);
    install(std::move(result));
}

void DataSet::install(LoadedResult &&result)
{
    m_store = std::move(result.store);
    m_fieldIndex = std::move(result.index);
    m_open = true;
    // The filter survives close(); the order does not, so a new result is shown filtered but in
    // store order.
    applyFilter();
    placeAtFirst();
    emit opened();
    emit rowsReset();
    // afterMove is sent only when a row is current after filtering.
    if (!m_eof)
        emit afterMove(m_position);
}

void DataSet::execute()
{
    close();
    QSqlDatabase db = usableConnection();
    try {
        run(db);
    } catch (const DbError &e) {
        if (e.isConnectionLost())
            NoteConnectionLost(db);
        throw;
    }
}

void DataSet::run(QSqlDatabase db)
{
    // Commit and RollBack texts end the transaction instead of being sent, and report no rows
    // affected.
    switch (TransactionCommandOf(m_sql)) {
    case TransactionCommand::Commit:
        CommitWork(db);
        m_rowsAffected = 0;
        return;
    case TransactionCommand::Rollback:
        RollbackWork(db);
        m_rowsAffected = 0;
        return;
    case TransactionCommand::None:
        break;
    }
    // Only transaction texts are handled without being sent; everything else begins the waiting
    // transaction.
    BeginWorkBefore(db, true); // a statement without result is taken as a change
    QSqlQuery query(db);
    StatementScope scope(db);
    query.setForwardOnly(true);
    RunStatement(query, statement());
    // Stays -1 until a statement runs, since close() resets it.
    m_rowsAffected = query.numRowsAffected();
    query.finish();
    scope.release();
}

void DataSet::close()
{
    // The filter and display formats are kept for the next result; closed and rowsReset go out
    // only when rows were open.
    const bool wasOpen = m_open;
    m_open = false;
    m_store.clear();
    m_fieldIndex.clear();
    m_edits.clear();
    m_saved.clear();
    m_visible.clear();
    m_order.clear();
    m_positions.clear();
    m_mapped = false;
    m_position = -1;
    m_eof = m_bof = true;
    m_rowsAffected = -1;
    if (wasOpen) {
        emit closed();
        emit rowsReset();
    }
}

QString DataSet::fieldName(int column) const
{
    return m_store.column(column).name();
}

int DataSet::fieldIndex(const QString &name) const
{
    // Names are trimmed and uppercased to match the index keys built when the rows were read.
    return m_fieldIndex.value(name.trimmed().toUpper(), -1);
}

int DataSet::requireField(const QString &name) const
{
    const int column = fieldIndex(name);
    if (column < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name), m_sql);
    return column;
}

void DataSet::requireCurrentRow() const
{
    if (m_position < 0 || m_position >= recordCount())
        throw DbError(QStringLiteral("No current record"), m_sql);
}

int DataSet::positionOf(int row) const
{
    // With an order, m_positions maps each store row to its position or to -1 when filtered out.
    if (!m_order.empty())
        return row >= 0 && std::size_t(row) < m_positions.size() ? m_positions[std::size_t(row)]
                                                                 : -1;
    if (!m_filtered)
        return row >= 0 && row < m_store.rowCount() ? row : -1;
    // Without an order m_visible was filled in ascending row order, so a binary search finds the
    // position: visible {2, 5, 9} gives row 5 position 1 and row 4 -1.
    const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), row);
    return it != m_visible.end() && *it == row ? int(it - m_visible.begin()) : -1;
}

int DataSet::currentRow() const
{
    return m_position >= 0 && m_position < recordCount() ? rowAt(m_position) : -1;
}

QVariant DataSet::value(const QString &field) const
{
    return value(requireField(field));
}

QVariant DataSet::value(int column) const
{
    requireCurrentRow();
    return valueAt(currentRow(), column);
}

bool DataSet::isNull(const QString &field) const
{
    return value(field).isNull();
}

QString DataSet::text(const QString &field) const
{
    return value(field).toString();
}

QString DataSet::displayText(const QString &field) const
{
    requireCurrentRow();
    return displayTextAt(currentRow(), requireField(field));
}

QVariant DataSet::valueAt(int row, int column) const
{
    // Pending edits come first, then accepted ones, then the loaded value.
    const auto edit = m_edits.find(editKey(row, column));
    return edit != m_edits.end() ? edit->second : originalValueAt(row, column);
}

QVariant DataSet::originalValueAt(int row, int column) const
{
    const auto saved = m_saved.find(editKey(row, column));
    return saved != m_saved.end() ? saved->second : m_store.value(row, column);
}

QString DataSet::displayTextAt(int row, int column) const
{
    return FormatValue(valueAt(row, column), displayFormat(column));
}

// --- navigation -----------------------------------------------------------------------------

void DataSet::placeAtFirst()
{
    // An empty set has no current row and is at both ends.
    m_position = isEmpty() ? -1 : 0;
    m_eof = m_bof = isEmpty();
}

bool DataSet::moveTo(int position)
{
    if (position < 0 || position >= recordCount())
        return false;
    if (position != m_position) {
        // The move callback can refuse a change of row; moving to the current row asks nothing and
        // still sends afterMove.
        if (m_beforeMove && !m_beforeMove(m_position, position))
            return false;
        m_position = position;
    }
    // Both flags clear on any move; first() and last() set theirs again afterwards.
    m_eof = m_bof = false;
    emit afterMove(m_position);
    return true;
}

bool DataSet::first()
{
    if (isEmpty()) {
        m_eof = m_bof = true;
        return false;
    }
    const bool moved = moveTo(0);
    if (moved)
        m_bof = true;
    return moved;
}

bool DataSet::next()
{
    // At the last row the position stays and only the end flag is set; prior() does the same at
    // the first row.
    if (m_position + 1 >= recordCount()) {
        m_eof = true;
        return false;
    }
    return moveTo(m_position + 1);
}

bool DataSet::prior()
{
    if (m_position <= 0) {
        m_bof = true;
        return false;
    }
    return moveTo(m_position - 1);
}

bool DataSet::last()
{
    if (isEmpty()) {
        m_eof = m_bof = true;
        return false;
    }
    const bool moved = moveTo(recordCount() - 1);
    if (moved)
        m_eof = true;
    return moved;
}

// --- edits ----------------------------------------------------------------------------------

void DataSet::setValue(const QString &field, const QVariant &value)
{
    const int column = requireField(field);
    requireCurrentRow();
    setValueAt(currentRow(), column, value);
}

void DataSet::setValueAt(int row, int column, const QVariant &value)
{
    // row is a store row, not a visible position, so filtered-out rows can be set as well.
    if (row < 0 || row >= m_store.rowCount() || column < 0 || column >= fieldCount())
        throw DbError(QStringLiteral("No such record or field"), m_sql);
    const QMetaType type = m_store.column(column).valueType();
    const std::optional<QVariant> converted = coerced(value, type);
    if (!converted)
        throw FieldValueError(fieldName(column).toUpper(), value.toString(),
                              kindText(kindOf(type)));
    const QVariant &typed = *converted;
    // Setting a value back to its original removes the edit: loaded 7, typed "7" becomes the
    // decimal 7, matches and leaves the row unmodified.
    if (sameValue(typed, originalValueAt(row, column)))
        m_edits.erase(editKey(row, column));
    else
        m_edits[editKey(row, column)] = typed;
    emit valueChanged(row, column);
}

bool DataSet::isRowModified(int row) const
{
    // Edits are ordered by key, so the first key at or after (row, 0) belongs to this row only
    // when its row part equals row.
    const auto it = m_edits.lower_bound(editKey(row, 0));
    return it != m_edits.end() && (it->first >> 16) == row;
}

bool DataSet::isFieldModified(int row, int column) const
{
    return m_edits.count(editKey(row, column)) > 0;
}

QList<int> DataSet::modifiedRows() const
{
    QList<int> rows;
    // Keys come in ascending order, so each row's edits are adjacent and a row is appended only
    // when it differs from the last one.
    for (const auto &[key, value] : m_edits) {
        const int row = int(key >> 16);
        if (rows.isEmpty() || rows.last() != row)
            rows.append(row);
    }
    return rows;
}

void DataSet::cancelEdits()
{
    if (m_edits.empty())
        return;
    // Accepted edits in m_saved stay; only pending ones are dropped.
    m_edits.clear();
    emit rowsReset();
}

void DataSet::acceptEdits()
{
    // Accepted values become the originals that later edits are compared with; the store itself is
    // not changed.
    for (auto &[key, value] : m_edits)
        m_saved[key] = std::move(value);
    m_edits.clear();
}

// --- formats and filter ---------------------------------------------------------------------

void DataSet::setDisplayFormat(const QString &field, const QString &pattern)
{
    // Formats are kept by uppercased field name and outlive close(), so they apply to later
    // results with the same field names.
    m_formats.insert(field.trimmed().toUpper(), pattern);
    if (m_open)
        emit rowsReset();
}

QString DataSet::displayFormat(int column) const
{
    return m_formats.value(fieldName(column).toUpper());
}

void DataSet::setFilter(RecordFilter filter)
{
    if (!filter && !m_filter)
        return; // no filter to remove: the rows and the current row stay as they are
    m_filter = std::move(filter);
    if (!m_open) {
        // A closed set only notes whether a filter exists; install applies it to the next result.
        m_filtered = bool(m_filter);
        return;
    }
    applyFilter();
    placeAtFirst();
    emit rowsReset();
    if (!m_eof)
        emit afterMove(m_position);
}

void DataSet::applyFilter()
{
    m_visible.clear();
    m_positions.clear();
    m_filtered = bool(m_filter);
    // Without a filter and without an order positions equal store rows and no maps are built.
    m_mapped = m_filtered || !m_order.empty();
    if (!m_mapped)
        return;
    const int rows = m_store.rowCount();
    for (int i = 0; i < rows; ++i) {
        const int row = m_order.empty() ? i : m_order[std::size_t(i)];
        // The filter reads rows through DataSetRecord, so it judges edited values.
        if (!m_filtered || m_filter(DataSetRecord(*this, row)))
            m_visible.push_back(row);
    }
    if (!m_order.empty()) {
        // Rows the filter dropped keep position -1.
        m_positions.assign(std::size_t(rows), -1);
        for (std::size_t p = 0; p < m_visible.size(); ++p)
            m_positions[std::size_t(m_visible[p])] = int(p);
    }
}

void DataSet::setRowOrder(std::vector<int> rows)
{
    if (!rows.empty()) {
        // A non-empty order must be a permutation of the store rows: {2, 0, 1} suits three rows,
        // {0, 0, 1} fails on the repeated 0. An empty order returns to store order.
        if (rows.size() != std::size_t(m_store.rowCount()))
            throw DbError(QStringLiteral("The row order does not hold every row"), m_sql);
        std::vector<char> seen(rows.size(), 0);
        for (const int row : rows) {
            if (row < 0 || std::size_t(row) >= rows.size() || seen[std::size_t(row)])
                throw DbError(QStringLiteral("The row order does not hold every row once"), m_sql);
            seen[std::size_t(row)] = 1;
        }
    }
    const int current = currentRow();
    m_order = std::move(rows);
    applyFilter();
    // The current row keeps being current at its new position; when the filter hides it, the first
    // position becomes current.
    const int position = current >= 0 ? positionOf(current) : -1;
    if (position >= 0)
        m_position = position;
    else
        placeAtFirst();
    emit rowsReset();
    if (!m_eof && m_position >= 0)
        emit afterMove(m_position);
}
