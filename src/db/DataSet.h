#pragma once

#include "app/AppError.h"
#include "db/ColumnStore.h"
#include "db/Connections.h"
#include "db/Statement.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <map>

class DataSet;
class QSqlQuery;
class SqlDialect;

// The rows of a query read into memory, not yet handed to a data set (a worker thread reads
// them, the data set takes them over on its own thread).
struct LoadedResult
{
    ColumnStore store;
    QHash<QString, int> index; // upper-case field name -> column
    bool complete = true;      // false when the reading was stopped before the last row
};

// What a reader shares with the thread that waits for it: rows read so far, and a request
// to stop reading (the rows read until then are kept, `complete` turns false).
struct ReadControl
{
    std::atomic<qint64> *rows = nullptr;
    const std::atomic<bool> *stop = nullptr;
};

// Reads every row of an executed query. Failure raises DbError with `statementText`.
LoadedResult ReadLoadedResult(const QSqlDatabase &db, QSqlQuery &query,
                              const QString &statementText, const ReadControl &control = {});

// A value a typed field cannot hold (a text that is no number for a number field, no date
// for a date field): refused when it is assigned, the field keeps its value.
class FieldValueError : public AppError
{
public:
    FieldValueError(const QString &fieldName, const QString &typedText, const QString &kindText);
    QString fieldName() const { return m_fieldName; }
    QString typedText() const { return m_typedText; }
    // "'abc' 不是有效的数值" after the name the operator knows the field by.
    QString textFor(const QString &fieldCaption) const;

private:
    QString m_fieldName;
    QString m_typedText;
    QString m_kindText;
};

// One row of a data set as the record filter sees it.
class DataSetRecord
{
public:
    DataSetRecord(const DataSet &dataSet, int row) : m_dataSet(dataSet), m_row(row) {}
    QVariant value(const QString &field) const;
    QString text(const QString &field) const;
    int row() const { return m_row; }

private:
    const DataSet &m_dataSet;
    int m_row;
};

// A query on one of the program's connections and its result, held in memory.
//
// The statement is SQL text with ":name" parameters; open() runs it and loads every row
// (forward-only, into a column store), execute() runs a statement without result. Fields
// are found by name without regard to case (Oracle reports names upper-case, PostgreSQL
// lower-case). Failures raise DbError carrying the statement and the database's message.
//
// Two kinds of row numbers appear below: a *row* is the number of a loaded row (stable while
// the data set is open), a *position* its place among the rows the record filter lets
// through (0 .. recordCount()-1). Navigation works on positions; values, edits and formats
// on rows. Without a filter both are the same.
//
// Edits are kept locally: setValue() changes the current row in memory and marks it; the
// window writes the marked rows itself and then calls acceptEdits() (or cancelEdits()).
class DataSet : public QObject
{
    Q_OBJECT
public:
    using BeforeMove = std::function<bool(int fromPosition, int toPosition)>;
    using RecordFilter = std::function<bool(const DataSetRecord &)>;

    explicit DataSet(QString connectionAlias = MainAlias, QObject *parent = nullptr);
    ~DataSet() override;

    // --- connection and statement
    QString connectionAlias() const { return m_alias; }
    void setConnectionAlias(const QString &alias);
    QSqlDatabase database() const;
    const SqlDialect &dialect() const;

    QString sql() const { return m_sql; }
    void setSql(const QString &text);
    void clearSql();
    // Appends a line (lines are joined with line breaks).
    void addSql(const QString &line);
    // Text and parameters at once.
    void setStatement(const Statement &statement);
    // Closes the data set and gives it a new statement (text and parameters): how a shared
    // query object is taken up for the next statement.
    void prepareFor(const Statement &statement);
    Statement statement() const;

    // Named parameters (":name" in the text; the name is given without its colon).
    void setParameter(const QString &name, const QVariant &value);
    QVariant parameter(const QString &name) const;
    void clearParameters();

    // --- running
    void open();
    void execute();
    // The same for a new statement: prepareFor(statement), then open / execute.
    void open(const Statement &statement);
    void execute(const Statement &statement);
    void close();
    // Opens the data set on rows read elsewhere for `statement` (see WorkerRead).
    void adoptResult(const Statement &statement, LoadedResult &&result);
    bool isOpen() const { return m_open; }
    // Rows changed by the last execute().
    int rowsAffected() const { return m_rowsAffected; }

    // --- fields
    int fieldCount() const { return m_store.columnCount(); }
    QString fieldName(int column) const;
    int fieldIndex(const QString &name) const; // -1 when there is no such field
    // The type the driver reports for a field.
    QMetaType fieldType(int column) const { return m_store.column(column).fieldType(); }
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Values of the current row (edits included). An unknown field raises DbError.
    QVariant value(const QString &field) const;
    QVariant value(int column) const;
    bool isNull(const QString &field) const;
    QString text(const QString &field) const;
    QString displayText(const QString &field) const;

    // Values of any loaded row (edits included).
    QVariant valueAt(int row, int column) const;
    QVariant originalValueAt(int row, int column) const;
    QString displayTextAt(int row, int column) const;

    // For finding a column's longest printed value without reading every row (see
    // StoredColumn): only the loaded values count, so the caller must look at edited rows
    // itself. False when every row has to be read.
    bool rowsOfLongestPrint(int column, std::vector<int> &rows) const
    {
        return m_store.column(column).rowsOfLongestPrint(rows);
    }
    // No fewer than the GBK bytes of a loaded text value; -1 for a null or a field not held
    // as text.
    int storedTextGbkBound(int row, int column) const
    {
        return m_store.column(column).textGbkBound(std::size_t(row));
    }

    // --- navigation
    int recordCount() const { return int(m_mapped ? m_visible.size() : m_store.rowCount()); }
    bool isEmpty() const { return recordCount() == 0; }
    int loadedRowCount() const { return m_store.rowCount(); }
    int rowAt(int position) const { return m_mapped ? m_visible[std::size_t(position)] : position; }
    // The position of a row; -1 when the filter hides it.
    int positionOf(int row) const;
    int currentPosition() const { return m_position; }
    int currentRow() const;
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // Each returns false when the move was vetoed or there was nowhere to go.
    bool first();
    bool next();
    bool prior();
    bool last();
    bool moveTo(int position);
    // Asked before the current row changes; returning false keeps it where it is.
    void setBeforeMove(BeforeMove check) { m_beforeMove = std::move(check); }

    // --- local edits
    // A value for a number, date or time field is taken in the field's kind ("7" for a money
    // field becomes 7); one it cannot hold raises FieldValueError and changes nothing. A
    // blank text for such a field is NULL.
    void setValue(const QString &field, const QVariant &value);
    void setValueAt(int row, int column, const QVariant &value);
    bool isModified() const { return !m_edits.empty(); }
    bool isRowModified(int row) const;
    bool isFieldModified(int row, int column) const;
    QList<int> modifiedRows() const;
    // Drops the edits not yet accepted / makes them the row's values (after the window saved
    // them), so that the rows count as unmodified again.
    void cancelEdits();
    void acceptEdits();

    // --- display formats ("#,##0.00" etc., see DisplayFormat.h)
    void setDisplayFormat(const QString &field, const QString &pattern);
    QString displayFormat(int column) const;

    // --- record filter: only rows it accepts are visited and counted
    void setFilter(RecordFilter filter);
    void clearFilter() { setFilter(nullptr); }
    bool isFiltered() const { return m_filtered; }

    // --- local order: the loaded rows visited in another order (a grid sorted by a title
    // click), without querying again. `rows` holds every loaded row once; an empty list
    // restores the load order. The filter still applies; the current row stays current.
    void setRowOrder(std::vector<int> rows);
    bool isOrdered() const { return !m_order.empty(); }

    // Memory held by the loaded values.
    std::size_t storedBytes() const { return m_store.bytes(); }

signals:
    void afterMove(int position);
    void opened();
    void closed();
    // The rows in view changed as a whole (filter set or cleared, edits dropped).
    void rowsReset();
    void valueChanged(int row, int column);

private:
    // The connection, opened again when the server had dropped it.
    QSqlDatabase usableConnection() const;
    void load(QSqlDatabase db);
    void run(QSqlDatabase db);
    int requireField(const QString &name) const;
    void requireCurrentRow() const;
    void install(LoadedResult &&result);
    void applyFilter();
    void placeAtFirst();
    static qint64 editKey(int row, int column) { return (qint64(row) << 16) | column; }

    QString m_alias;
    QString m_sql;
    QList<Statement::Bind> m_parameters;

    ColumnStore m_store;
    QHash<QString, int> m_fieldIndex; // upper-case name -> column
    bool m_open = false;
    int m_rowsAffected = -1;

    int m_position = -1;
    bool m_eof = true;
    bool m_bof = true;
    BeforeMove m_beforeMove;

    std::map<qint64, QVariant> m_edits; // editKey -> value not yet accepted
    std::map<qint64, QVariant> m_saved; // editKey -> accepted value (over the loaded one)
    QHash<QString, QString> m_formats;  // upper-case name -> pattern

    RecordFilter m_filter;
    bool m_filtered = false;
    std::vector<int> m_order;     // rows in visiting order, empty for the load order
    bool m_mapped = false;        // m_visible in use (filtered or ordered)
    std::vector<int> m_visible;   // position -> row
    std::vector<int> m_positions; // row -> position (-1 hidden), while ordered
};
