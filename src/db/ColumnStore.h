#pragma once

#include "db/Decimal.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

// Integers kept in 32 bits until one needs 64.
class IntVector
{
public:
    void push(qint64 value);
    void set(std::size_t index, qint64 value);
    qint64 at(std::size_t index) const { return m_wide ? m_long[index] : m_short[index]; }
    std::size_t size() const { return m_wide ? m_long.size() : m_short.size(); }
    std::size_t bytes() const;
    void shrink();

private:
    void widen();
    bool m_wide = false;
    std::vector<qint32> m_short;
    std::vector<qint64> m_long;
};

// Texts as UTF-8 in one buffer. While a column holds few distinct values each row keeps a
// 16-bit number of its value; past that each row keeps the end of its own text.
class TextVector
{
public:
    void push(const QByteArray &utf8);
    QByteArray at(std::size_t index) const;
    std::size_t size() const { return m_dictionary ? m_ids.size() : m_ends.size(); }
    // No fewer than the bytes of one value in the GBK code page (exact for ASCII and the
    // common ideographs), read from its UTF-8 bytes without copying them.
    int gbkBytesBound(std::size_t index) const;
    // While the values are held in a dictionary: the first row of each distinct value.
    bool firstRowOfEachValue(std::vector<int> &rows) const;
    std::size_t bytes() const;
    void shrink();

private:
    void leaveDictionary();
    QByteArrayView entry(std::size_t entryIndex) const;

    bool m_dictionary = true;
    QByteArray m_pool;
    std::vector<quint32> m_ends;          // end of each entry in m_pool
    std::vector<quint16> m_ids;           // per row, while m_dictionary
    QHash<QByteArray, quint16> m_lookup;  // while m_dictionary
};

// One result column, stored by the kind of its values. Numbers read as text (high precision)
// become exact decimals; a column whose values do not fit its kind falls back to a more
// general one (decimal -> text -> QVariant).
class StoredColumn
{
public:
    enum class Kind { Undecided, Integer, Decimal, Double, Text, Date, DateTime, Time, Bool,
                      Bytes, Variant };

    StoredColumn(QString name, QMetaType fieldType);

    const QString &name() const { return m_name; }
    QMetaType fieldType() const { return m_fieldType; }
    Kind kind() const { return m_kind; }
    std::size_t size() const { return m_nulls.size(); }

    void append(const QVariant &value, bool isNull);
    QVariant value(std::size_t row) const;
    bool isNull(std::size_t row) const { return m_nulls[row]; }
    // The type of the values value() returns.
    QMetaType valueType() const;
    // Rows whose values, printed, include the longest text the column can print, when the
    // column can tell without reading every row: the smallest and the largest value of a
    // number, date or time (the longest text belongs to one of them), one row per distinct
    // value of a text held in a dictionary, nothing when every value is null. False when
    // every row has to be read (other texts, bytes, mixed values).
    bool rowsOfLongestPrint(std::vector<int> &rows) const;
    // No fewer than the GBK bytes of a text value (see TextVector); -1 for a null or a column
    // not held as text.
    int textGbkBound(std::size_t row) const;
    std::size_t bytes() const;
    void shrink();

private:
    static Kind kindOf(const QVariant &value, QMetaType fieldType);
    void start(Kind kind);
    bool appendAs(const QVariant &value);
    void pushDefault();
    void degrade(Kind to);
    bool rescaleDecimals(int scale);

    QString m_name;
    QMetaType m_fieldType;
    Kind m_kind = Kind::Undecided;
    std::vector<bool> m_nulls;
    IntVector m_ints;           // Integer, Decimal mantissa, Date, DateTime, Time, Bool
    int m_scale = 0;            // Decimal
    std::vector<double> m_doubles;
    TextVector m_texts;         // Text, Bytes
    std::vector<QVariant> m_variants;
};

// A result set held in memory, column by column.
class ColumnStore
{
public:
    void clear() { m_columns.clear(); m_rows = 0; }
    void addColumn(const QString &name, QMetaType fieldType);
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_rows; }
    const StoredColumn &column(int index) const { return m_columns[std::size_t(index)]; }

    // Appends one row; `values` and `nulls` hold one entry per column.
    void appendRow(const QVariant *values, const bool *nulls);
    QVariant value(int row, int column) const { return m_columns[std::size_t(column)].value(std::size_t(row)); }
    bool isNull(int row, int column) const { return m_columns[std::size_t(column)].isNull(std::size_t(row)); }
    // Bytes held by the stored values (not counting the column names).
    std::size_t bytes() const;
    void shrink();

private:
    std::vector<StoredColumn> m_columns;
    int m_rows = 0;
};
