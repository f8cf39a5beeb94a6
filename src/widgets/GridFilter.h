#pragma once

#include "db/Decimal.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class DataSet;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBGridEh;

// The kinds of fields the grid filter offers, by the type the driver reports.
enum class FilterFieldKind { None, String, SmallInt, Integer, Word, Float, Currency, DateTime,
                             WideString, LargeInt };

// Qt texts are all Unicode, so every text field comes out as String; WideString stays for
// callers that name it. Decimal values count as currency, QTime and booleans are not offered.
FilterFieldKind FilterFieldKindOf(QMetaType type);
// "string", "smallint", "int", "word", "float", "currency", "date", "widestring", "Largeint";
// empty for None.
QString FilterKindName(FilterFieldKind kind);
bool IsNumericFilterKind(FilterFieldKind kind);

// One accepted condition of a grid filter.
struct FilterEntry
{
    bool active = true;
    QString fieldName;
    QString windowName;  // the window that owns the data set
    QString dataSetName;
    QString low;
    QString high;
    QString title;       // the column's title
};

// The entries of every grid filter of the program, in the order they were accepted.
QList<FilterEntry> &GridFilterEntries();

// An entry ready to test the values of one field: bounds converted once.
//   string: the low text, lower-cased, occurs in the trimmed, lower-cased value;
//   the number kinds (smallint, int, word, float, currency, Largeint): low <= value <= high,
//   exactly (decimals, 64-bit integers);
//   date: the value's day lies in [low, high] (a time of day on the last day is inside);
//   widestring: low <= trimmed text <= high, by character codes;
//   NULL values, unknown kinds and bounds that are not numbers fail.
class PreparedFilterEntry
{
public:
    PreparedFilterEntry(const FilterEntry &entry, FilterFieldKind kind, int field);
    int field() const { return m_field; }
    bool passes(const QVariant &value) const;

private:
    FilterFieldKind m_kind;
    int m_field;
    QString m_low;
    QString m_high;
    std::optional<Decimal> m_lowNumber, m_highNumber;
    QDate m_lowDate, m_highDate;
};

// The filter of one grid: conditions on the current column narrow the rows of the grid's
// data set through its record filter (the loaded rows are tested again, nothing is queried).
// Entries belong to the window and the data set (by their object names) of the grid.
class TDbGridEhFilter : public QObject
{
    Q_OBJECT
public:
    explicit TDbGridEhFilter(QObject *parent = nullptr);

    TDBGridEh *DbGridEh() const { return m_grid; }
    void setDbGridEh(TDBGridEh *grid) { m_grid = grid; }

    // Asks for a condition on the grid's current column and applies it; nothing when the
    // data set is not open or the field is of a kind not offered.
    void FilterByColumn();
    // Removes this grid's conditions and shows every row again.
    void ClearFilter();

    // The names the grid's entries carry.
    QString windowName() const;
    QString dataSetName() const;
    // Adds an accepted entry (names filled in here) and re-applies the record filter.
    void addEntry(FilterEntry entry);
    // Sets the record test on the data set again over the current entries.
    void applyFilter();

private:
    QPointer<TDBGridEh> m_grid;
};

// The status line of a filtered grid: how many rows it shows and whether a filter hides
// some. "共 N 行" while every loaded row is shown, "已过滤：N/M 行" and the button
// "取消过滤(&X)" (ClearFilter) while the filter is in force, nothing while the data set is
// closed. It follows the grid's data set by itself.
class TGridFilterStatus : public QWidget
{
    Q_OBJECT
public:
    TGridFilterStatus(TDbGridEhFilter *filter, QWidget *parent = nullptr);

    QString text() const;
    QPushButton *clearButton() const { return m_clear; }
    // Asked before "取消过滤" clears the filter (the list starts again at its first row);
    // false keeps the filter.
    void setBeforeClear(std::function<bool()> check) { m_beforeClear = std::move(check); }
    // The text for a data set that is open or not, filtered or not, with `shown` of `loaded`
    // rows in view.
    static QString StatusText(bool open, bool filtered, int shown, int loaded);

private:
    void refresh();

    TDbGridEhFilter *m_filter;
    QPointer<DataSet> m_dataSet;
    QLabel *m_label;
    QPushButton *m_clear;
    std::function<bool()> m_beforeClear;
};

// The condition dialog "查询条件". The caller fills it with prepare() and reads low() and
// high() after an accepted exec(); Enter moves from box to box and accepts in the last one.
class TFrmLookFor_GridEh : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmLookFor_GridEh(QWidget *parent = nullptr);

    // `value`: the pre-filled text (the current value; empty for NULL).
    void prepare(FilterFieldKind kind, const QString &fieldName, const QString &title,
                 const QString &value);
    QString low() const { return m_low; }
    QString high() const { return m_high; }

    void btnOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FilterFieldKind m_kind = FilterFieldKind::None;
    QString m_fieldName;
    QString m_low, m_high;
    QLabel *m_prompt;
    QLineEdit *m_edtLow, *m_edtHigh;
    QDateEdit *m_dtpLow, *m_dtpHigh;
    QLabel *m_from, *m_to;
    QPushButton *m_ok, *m_cancel;
};
