/*
 * Holds query rows column by column in compact typed storage. ColumnStore::appendRow passes each
 * value to its StoredColumn, which picks a storage kind from its first non-null value and the
 * field type. Integers, decimals (mantissas at one scale for the whole column), dates, times and
 * bools go into an IntVector that keeps 32-bit values until one does not fit. Text goes into a
 * TextVector that stores each repeated string once, up to 65535 distinct strings. A value that
 * does not fit the chosen kind turns the column into Text or Variant and stores the earlier rows
 * again. Nulls are flagged separately, with a placeholder in the value storage so that row indexes
 * stay aligned.
 */
#include "db/ColumnStore.h"

#include <cmath>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <limits>

namespace {

// A DateTime is packed as Julian day times this (86,400,000) plus the milliseconds since midnight.
constexpr qint64 MsecsPerDay = 24 * 60 * 60 * 1000;
// Dictionary ids are quint16, so the dictionary stops at this many distinct strings and the column
// falls back to one pool entry per row.
constexpr std::size_t MaxDictionaryEntries = std::numeric_limits<quint16>::max();

// Counts capacity, not size, so the estimate includes the spare room that shrink() would release.
template<typename T>
std::size_t vectorBytes(const std::vector<T> &v)
{
    return v.capacity() * sizeof(T);
}

// Only these value types are packed as Kind::Integer; any other non-floating type is placed by the
// switch in kindOf.
bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatingType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

} // namespace

// --- IntVector ----------------------------------------------------------------------------

void IntVector::push(qint64 value)
{
    // The first value outside the qint32 range widens the whole vector to 64 bits; for example,
    // pushing 3,000,000,000 after [1, 2] gives m_long = [1, 2, 3000000000]. It never narrows back.
    if (!m_wide && (value < std::numeric_limits<qint32>::min()
                    || value > std::numeric_limits<qint32>::max()))
        widen();
    if (m_wide)
        m_long.push_back(value);
    else
        m_short.push_back(qint32(value));
}

// Same widening as push; index must already exist.
void IntVector::set(std::size_t index, qint64 value)
{
    if (!m_wide && (value < std::numeric_limits<qint32>::min()
                    || value > std::numeric_limits<qint32>::max()))
        widen();
    if (m_wide)
        m_long[index] = value;
    else
        m_short[index] = qint32(value);
}

// Assigning a fresh vector, unlike clear(), also frees the 32-bit storage's capacity.
void IntVector::widen()
{
    m_long.assign(m_short.begin(), m_short.end());
    m_short = std::vector<qint32>();
    m_wide = true;
}

// After widening one of the two vectors is empty, so the sum is the live storage.
std::size_t IntVector::bytes() const
{
    return vectorBytes(m_short) + vectorBytes(m_long);
}

void IntVector::shrink()
{
    m_short.shrink_to_fit();
    m_long.shrink_to_fit();
}

// --- TextVector ---------------------------------------------------------------------------

void TextVector::push(const QByteArray &utf8)
{
    // In dictionary mode m_pool holds each distinct string once, m_ends the end offset of each
    // entry and m_ids the entry of each row: pushing "a", "b", "a" gives pool "ab", ends [1, 2],
    // ids [0, 1, 0].
    if (m_dictionary) {
        const auto found = m_lookup.constFind(utf8);
        if (found != m_lookup.constEnd()) {
            m_ids.push_back(*found);
            return;
        }
        // The new id is the number of entries before it, so ids follow first appearance.
        if (m_ends.size() < MaxDictionaryEntries) {
            const auto id = quint16(m_ends.size());
            m_pool.append(utf8);
            m_ends.push_back(quint32(m_pool.size()));
            m_lookup.insert(utf8, id);
            m_ids.push_back(id);
            return;
        }
        // The string that would exceed the limit first turns the stored rows into the plain
        // layout, then falls through to be appended as one more plain row.
        leaveDictionary();
    }
    m_pool.append(utf8);
    m_ends.push_back(quint32(m_pool.size()));
}

// An entry runs from the previous entry's end (0 for the first) to its own; with ends [1, 2],
// entry 1 is begin 1, length 1.
QByteArrayView TextVector::entry(std::size_t entryIndex) const
{
    const quint32 begin = entryIndex == 0 ? 0 : m_ends[entryIndex - 1];
    return QByteArrayView(m_pool.constData() + begin, qsizetype(m_ends[entryIndex] - begin));
}

// In dictionary mode the row index goes through m_ids to the entry; in plain mode row and entry
// are the same.
QByteArray TextVector::at(std::size_t index) const
{
    return entry(m_dictionary ? m_ids[index] : index).toByteArray();
}

// Counted from lead bytes only; continuation bytes (0x80 to 0xBF) add nothing. For "a中": 'a' gives
// 1, the lead byte 0xE4 gives 2, total 3.
int TextVector::gbkBytesBound(std::size_t index) const
{
    // GBK takes one byte for ASCII and at most two for any other character it has; one
    // ("?") for a character it lacks
    int bytes = 0;
    for (const char c : entry(m_dictionary ? m_ids[index] : index)) {
        const auto b = uchar(c);
        if (b < 0x80)
            bytes += 1;
        else if (b >= 0xF0)
            bytes += 1; // four-byte UTF-8: outside the code page
        else if (b >= 0xC0)
            bytes += 2; // the lead byte of a two- or three-byte character
    }
    return bytes;
}

// Appends to rows without clearing them. The scan stops once every entry has been seen, and the
// rows come out in id order, which is the order of first appearance. Returns false in the plain
// layout.
bool TextVector::firstRowOfEachValue(std::vector<int> &rows) const
{
    if (!m_dictionary)
        return false;
    std::vector<int> first(m_ends.size(), -1);
    std::size_t found = 0;
    for (std::size_t row = 0; row < m_ids.size() && found < first.size(); ++row) {
        int &f = first[m_ids[row]];
        if (f < 0) {
            f = int(row);
            ++found;
        }
    }
    for (int row : first)
        if (row >= 0)
            rows.push_back(row);
    return true;
}

// Copies each row's string in row order into a new pool, so repeated values are stored once per
// row from here on; the lookup table is dropped.
void TextVector::leaveDictionary()
{
    QByteArray pool;
    std::vector<quint32> ends;
    ends.reserve(m_ids.capacity());
    for (quint16 id : m_ids) {
        pool.append(entry(id));
        ends.push_back(quint32(pool.size()));
    }
    m_pool = std::move(pool);
    m_ends = std::move(ends);
    m_ids = std::vector<quint16>();
    m_lookup = QHash<QByteArray, quint16>();
    m_dictionary = false;
}

std::size_t TextVector::bytes() const
{
    // The lookup table lives only while loading a column of few distinct values; counted
    // by its entries' text and a node each.
    return std::size_t(m_pool.capacity()) + vectorBytes(m_ends) + vectorBytes(m_ids)
           + std::size_t(m_lookup.size()) * (sizeof(QByteArray) + 16);
}

void TextVector::shrink()
{
    // m_lookup keeps its nodes; only the pool and the two vectors are trimmed.
    m_pool.squeeze();
    m_ends.shrink_to_fit();
    m_ids.shrink_to_fit();
}

// --- StoredColumn ---------------------------------------------------------------------------

StoredColumn::StoredColumn(QString name, QMetaType fieldType)
    : m_name(std::move(name)), m_fieldType(fieldType)
{
}

// A string in a floating-point field becomes Decimal, so "12.50" is kept exactly rather than as a
// double; a string in any other field is Text.
StoredColumn::Kind StoredColumn::kindOf(const QVariant &value, QMetaType fieldType)
{
    const int type = value.typeId();
    if (isIntegerType(type))
        return Kind::Integer;
    if (isFloatingType(type))
        return Kind::Double;
    switch (type) {
    case QMetaType::QString:
        return isFloatingType(fieldType.id()) ? Kind::Decimal : Kind::Text;
    case QMetaType::QDate:
        return Kind::Date;
    case QMetaType::QDateTime:
        return Kind::DateTime;
    case QMetaType::QTime:
        return Kind::Time;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::QByteArray:
        return Kind::Bytes;
    default:
        return Kind::Variant;
    }
}

// Nulls pushed while the kind was undecided stored nothing, so one placeholder per earlier row is
// added here to line storage up with m_nulls.
void StoredColumn::start(Kind kind)
{
    const std::size_t earlier = m_nulls.size();
    m_kind = kind;
    for (std::size_t i = 0; i < earlier; ++i)
        pushDefault();
}

// The placeholder under a null row. Undecided stores nothing, and start() fills those rows later.
void StoredColumn::pushDefault()
{
    switch (m_kind) {
    case Kind::Undecided:
        break;
    case Kind::Integer:
    case Kind::Decimal:
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time:
    case Kind::Bool:
        m_ints.push(0);
        break;
    case Kind::Double:
        m_doubles.push_back(0);
        break;
    case Kind::Text:
    case Kind::Bytes:
        m_texts.push(QByteArray());
        break;
    case Kind::Variant:
        m_variants.emplace_back();
        break;
    }
}

// Rebuilds every mantissa at the new scale, e.g. 12.5 stored as 125 at scale 1 becomes 1250 at
// scale 2. If any value cannot be rescaled, the column is left unchanged and false is returned.
bool StoredColumn::rescaleDecimals(int scale)
{
    IntVector rescaled;
    for (std::size_t i = 0; i < m_ints.size(); ++i) {
        const auto d = Decimal(m_ints.at(i), m_scale).rescaled(scale);
        if (!d)
            return false;
        rescaled.push(d->mantissa());
    }
    m_ints = std::move(rescaled);
    m_scale = scale;
    return true;
}

// Returns false without storing anything when the value's type does not match the column's kind;
// append() then changes the kind.
bool StoredColumn::appendAs(const QVariant &value)
{
    const int type = value.typeId();
    switch (m_kind) {
    case Kind::Undecided:
        return false;
    case Kind::Integer:
        if (!isIntegerType(type))
            return false;
        m_ints.push(value.toLongLong());
        return true;
    case Kind::Decimal: {
        if (type != QMetaType::QString)
            return false;
        const auto d = Decimal::parse(value.toString());
        if (!d)
            return false;
        // The column's scale only grows: "3.125" in a scale-2 column rescales the earlier values
        // to 3 and stores 3125, while "4.5" is stored as 450.
        if (d->scale() > m_scale && !rescaleDecimals(d->scale()))
            return false;
        const auto stored = d->rescaled(m_scale);
        if (!stored)
            return false;
        m_ints.push(stored->mantissa());
        return true;
    }
    case Kind::Double:
        if (!isFloatingType(type))
            return false;
        m_doubles.push_back(value.toDouble());
        return true;
    case Kind::Text:
        if (type != QMetaType::QString)
            return false;
        m_texts.push(value.toString().toUtf8());
        return true;
    case Kind::Bytes:
        if (type != QMetaType::QByteArray)
            return false;
        m_texts.push(value.toByteArray());
        return true;
    case Kind::Date:
        if (type != QMetaType::QDate)
            return false;
        m_ints.push(value.toDate().toJulianDay());
        return true;
    case Kind::DateTime: {
        if (type != QMetaType::QDateTime)
            return false;
        const QDateTime dt = value.toDateTime();
        // Only local-time values are packed, since the packed form keeps no time spec; any other
        // spec fails and the column changes kind.
        if (dt.timeSpec() != Qt::LocalTime)
            return false;
        // For example 2000-01-01 12:00 gives 2451545 * 86,400,000 + 43,200,000.
        m_ints.push(dt.date().toJulianDay() * MsecsPerDay + dt.time().msecsSinceStartOfDay());
        return true;
    }
    case Kind::Time:
        if (type != QMetaType::QTime)
            return false;
        m_ints.push(value.toTime().msecsSinceStartOfDay());
        return true;
    case Kind::Bool:
        if (type != QMetaType::Bool)
            return false;
        m_ints.push(value.toBool() ? 1 : 0);
        return true;
    case Kind::Variant:
        m_variants.push_back(value);
        return true;
    }
    return false;
}

// Reads each row as a QVariant under the old kind, empties the storage and appends the rows again
// under the new kind. For Text, non-null values become strings, and a row that is refused, null
// rows included, gets a placeholder. m_nulls is untouched.
void StoredColumn::degrade(Kind to)
{
    std::vector<QVariant> values;
    values.reserve(m_nulls.size());
    for (std::size_t i = 0; i < m_nulls.size(); ++i) {
        const QVariant v = value(i);
        values.push_back(to == Kind::Text && !m_nulls[i] ? QVariant(v.toString()) : v);
    }
    m_ints = IntVector();
    m_doubles = std::vector<double>();
    m_texts = TextVector();
    m_variants = std::vector<QVariant>();
    m_scale = 0;
    m_kind = to;
    for (const QVariant &v : values) {
        if (!appendAs(v))
            pushDefault();
    }
}

// A null only adds a placeholder and a flag; it does not decide the kind, so a column of leading
// nulls stays Undecided.
void StoredColumn::append(const QVariant &value, bool isNull)
{
    if (isNull) {
        pushDefault();
        m_nulls.push_back(true);
        return;
    }
    if (m_kind == Kind::Undecided)
        start(kindOf(value, m_fieldType));
    if (!appendAs(value)) {
        // A decimal column given a string it cannot hold turns into text. Any other mismatch goes
        // to Variant.
        degrade(m_kind == Kind::Decimal && value.typeId() == QMetaType::QString ? Kind::Text
                                                                                : Kind::Variant);
        // If the first change still refuses the value, Variant accepts any value.
        if (!appendAs(value)) {
            degrade(Kind::Variant);
            appendAs(value);
        }
    }
    m_nulls.push_back(false);
}

// Undecided and Variant columns report the declared field type; the others report the type that
// value() returns.
QMetaType StoredColumn::valueType() const
{
    switch (m_kind) {
    case Kind::Undecided:
    case Kind::Variant:
        return m_fieldType;
    case Kind::Integer:
        return QMetaType::fromType<qlonglong>();
    case Kind::Decimal:
        return QMetaType::fromType<Decimal>();
    case Kind::Double:
        return QMetaType::fromType<double>();
    case Kind::Text:
        return QMetaType::fromType<QString>();
    case Kind::Bytes:
        return QMetaType::fromType<QByteArray>();
    case Kind::Date:
        return QMetaType::fromType<QDate>();
    case Kind::DateTime:
        return QMetaType::fromType<QDateTime>();
    case Kind::Time:
        return QMetaType::fromType<QTime>();
    case Kind::Bool:
        return QMetaType::fromType<bool>();
    }
    return m_fieldType;
}

// Collects the candidate rows for the longest printed value: the lowest and highest value for
// ordered kinds, and the first row of each distinct string for dictionary text. Returns false when
// no such short list is available: NaN doubles, plain-layout text, bytes or variants.
bool StoredColumn::rowsOfLongestPrint(std::vector<int> &rows) const
{
    rows.clear();
    // the non-null rows holding the smallest and the largest of `values`
    auto extremes = [&](auto at) {
        int low = -1;
        int high = -1;
        for (std::size_t row = 0; row < m_nulls.size(); ++row) {
            if (m_nulls[row])
                continue;
            if (low < 0 || at(row) < at(std::size_t(low)))
                low = int(row);
            if (high < 0 || at(std::size_t(high)) < at(row))
                high = int(row);
        }
        if (low >= 0)
            rows.push_back(low);
        if (high >= 0 && high != low)
            rows.push_back(high);
        return true;
    };
    switch (m_kind) {
    case Kind::Undecided:
        return true;
    case Kind::Integer:
    case Kind::Decimal: // one scale for the whole column
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time:
    case Kind::Bool:
        // Bool, stored as 0 and 1, gives at most one row for each.
        return extremes([this](std::size_t row) { return m_ints.at(row); });
    case Kind::Double:
        // Comparisons with NaN are always false, so a lowest and highest value could not be found
        // reliably.
        for (std::size_t row = 0; row < m_doubles.size(); ++row)
            if (!m_nulls[row] && std::isnan(m_doubles[row]))
                return false;
        return extremes([this](std::size_t row) { return m_doubles[row]; });
    case Kind::Text:
        if (!m_texts.firstRowOfEachValue(rows))
            return false;
        // A null row's placeholder is an empty string that may be the first of that value, so null
        // rows are removed.
        std::erase_if(rows, [this](int row) { return m_nulls[std::size_t(row)]; });
        return true;
    case Kind::Bytes:
    case Kind::Variant:
        return false;
    }
    return false;
}

// Returns -1 for a non-text column or a null row.
int StoredColumn::textGbkBound(std::size_t row) const
{
    if (m_kind != Kind::Text || m_nulls[row])
        return -1;
    return m_texts.gbkBytesBound(row);
}

QVariant StoredColumn::value(std::size_t row) const
{
    // A null row returns a null QVariant of the column's value type.
    if (m_nulls[row])
        return QVariant(valueType());
    switch (m_kind) {
    case Kind::Undecided:
        return QVariant(m_fieldType);
    case Kind::Integer:
        return QVariant(qlonglong(m_ints.at(row)));
    case Kind::Decimal:
        return QVariant::fromValue(Decimal(m_ints.at(row), m_scale));
    case Kind::Double:
        return QVariant(m_doubles[row]);
    case Kind::Text:
        return QVariant(QString::fromUtf8(m_texts.at(row)));
    case Kind::Bytes:
        return QVariant(m_texts.at(row));
    case Kind::Date:
        return QVariant(QDate::fromJulianDay(m_ints.at(row)));
    case Kind::DateTime: {
        const qint64 stamp = m_ints.at(row);
        // Floor division so negative stamps land on the previous day: -1 gives day -1 and
        // 86,399,999 ms.
        const qint64 day = stamp >= 0 ? stamp / MsecsPerDay : (stamp - MsecsPerDay + 1) / MsecsPerDay;
        return QVariant(QDateTime(QDate::fromJulianDay(day),
                                  QTime::fromMSecsSinceStartOfDay(int(stamp - day * MsecsPerDay))));
    }
    case Kind::Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(m_ints.at(row))));
    case Kind::Bool:
        return QVariant(m_ints.at(row) != 0);
    case Kind::Variant:
        return m_variants[row];
    }
    return QVariant();
}

std::size_t StoredColumn::bytes() const
{
    // The null flags are counted as bits, one eighth of a byte each.
    return m_nulls.capacity() / 8 + m_ints.bytes() + vectorBytes(m_doubles) + m_texts.bytes()
           + vectorBytes(m_variants);
}

void StoredColumn::shrink()
{
    m_nulls.shrink_to_fit();
    m_ints.shrink();
    m_doubles.shrink_to_fit();
    m_texts.shrink();
    m_variants.shrink_to_fit();
}

// --- ColumnStore ----------------------------------------------------------------------------

void ColumnStore::addColumn(const QString &name, QMetaType fieldType)
{
    m_columns.emplace_back(name, fieldType);
}

// values and nulls need one entry per column, in addColumn order.
void ColumnStore::appendRow(const QVariant *values, const bool *nulls)
{
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        m_columns[c].append(values[c], nulls[c]);
    ++m_rows;
}

std::size_t ColumnStore::bytes() const
{
    std::size_t total = 0;
    for (const StoredColumn &c : m_columns)
        total += c.bytes();
    return total;
}

void ColumnStore::shrink()
{
    // Only trims spare capacity; the stored values and kinds stay as they are.
    for (StoredColumn &c : m_columns)
        c.shrink();
}
