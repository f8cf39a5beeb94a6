#pragma once

#include "db/Statement.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

class SqlDialect;

// SQL family used to limit the number of listed rows.
enum TDBTValue
{
    dvOracle,
    dvSQL,
    dvOther
};
// Match direction: "向后" the text followed by anything, "前后" the text anywhere, "完全" the
// characters of the text in order with anything between them.
enum TPPFXValue
{
    pvXHPP,
    pvQHPP,
    pvWQPP
};
// Searched field: code, name, pinyin initials, wubi code, all three codes.
enum TSRMValue
{
    svBM,
    svMC,
    svPYM,
    svWBM,
    svALL
};

// What a lookup edit lists: the table or view, the list fields and the searched fields.
struct TQueryOption
{
    int RecordNumber = 30;
    QString TableName;
    int FieldNumber = 0;
    // Four entries per list field: field name, column title, column width, "是" when shown.
    QStringList FieldList;
    // A fixed condition written by the program (never outside text), and conditions
    // field = value whose values are bound: a window narrows a list only through these.
    QString FilterStr;
    QList<std::pair<QString, QVariant>> FilterValues;
    QString InputFieldBM;
    QString InputFieldMC;
    QString InputFieldPYM;
    QString InputFieldWBM;
    QString MemoFieldName;
    QString ColorFieldName;
    bool DisplayMemo = false;
    bool ShowAllFields = false;

    // Adds one list field (FieldNumber grows with it).
    void addField(const QString &name, const QString &title, int width, bool shown);
    // Adds a condition `field` = `value` (`field` must be an identifier).
    void addFilterValue(const QString &field, const QVariant &value);
    QString fieldName(int index) const { return FieldList.value(index * 4); }
    QString fieldTitle(int index) const { return FieldList.value(index * 4 + 1); }
    int fieldWidth(int index) const { return FieldList.value(index * 4 + 2).toInt(); }
    bool fieldShown(int index) const
    {
        return FieldList.value(index * 4 + 3) == QStringLiteral("是");
    }
};

// The settings of one list query besides the typed text.
struct LookupQuery
{
    TQueryOption option;
    TDBTValue dataBaseType = dvOracle;
    TPPFXValue ppfx = pvXHPP;
    TSRMValue inputField = svBM;
    QString orderField;
    QString orderField1;
};

// The field searched in a mode (pinyin for "all").
QString LookupSearchField(const TQueryOption &option, TSRMValue inputField);
// The search text as it is matched: trimmed, lower-cased for pinyin and wubi input (for
// every mode when `lowerAlways`).
QString LookupSearchText(const QString &typed, TSRMValue inputField, bool lowerAlways = false);
// The like pattern of a search text: "向后" S%, "前后" %S%, "完全" %a%b%c%.
QString LookupPattern(TPPFXValue ppfx, const QString &searchText);
// True for a non-empty text of digits only.
bool IsAllDigits(const QString &text);
// The selected fields: the list fields, then the memo field (when shown) and the colour field.
QStringList LookupSelectFields(const TQueryOption &option);

// The popup's list statement for the typed text. The pattern is bound as :BM0000, the text
// of the "前后" ordering as :BM0001 and the filter values as :LF0, :LF1, ...
Statement LookupListStatement(const LookupQuery &query, const QString &typed,
                              const SqlDialect &dialect);
// The statement of the direct resolution of a typed code (no nearness ordering; the text
// lower-cased in every mode).
Statement LookupDirectStatement(const LookupQuery &query, const QString &typed,
                                const SqlDialect &dialect);

// The system parameter that makes the first list column bold.
Statement BoldFirstColumnStatement();
