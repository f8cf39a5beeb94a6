/*
 * Builds the parameterised SQL that a lookup edit runs for typed text. TQueryOption holds the
 * table, the list fields and the searched fields. LookupSearchField, LookupSearchText and
 * LookupPattern turn a LookupQuery and the typed text into a searched column and a like pattern.
 * buildLookup then assembles the select list, where clause, filters, ordering and row limit into
 * one Statement with its values bound. LookupListStatement and LookupDirectStatement differ only
 * in lower-casing and in whether nearness ordering is added.
 */
#include "widgets/LookupStatements.h"

#include "app/AppError.h"
#include "db/SqlDialect.h"

void TQueryOption::addField(const QString &name, const QString &title, int width, bool shown)
{
    // FieldList is flat, four strings per field, so the accessors read it at index * 4 + k.
    // FieldNumber is recomputed from its size: after two calls the list holds 8 entries and
    // FieldNumber is 2.
    FieldList << name << title << QString::number(width)
              << (shown ? QStringLiteral("是") : QString());
    FieldNumber = int(FieldList.size() / 4);
}

void TQueryOption::addFilterValue(const QString &field, const QVariant &value)
{
    // The field name is spliced into the SQL text while only the value is bound, so any name that
    // is not an identifier is refused with AppError before it is stored.
    if (!IsSqlIdentifier(field))
        throw AppError(QStringLiteral("Not a field name: %1").arg(field));
    FilterValues.append({field, value});
}

QString LookupSearchField(const TQueryOption &option, TSRMValue inputField)
{
    switch (inputField) {
    case svBM:
        return option.InputFieldBM;
    case svMC:
        return option.InputFieldMC;
    case svPYM:
    // svALL reports the pinyin field as its search and ordering field, although its where clause
    // also tests the code and wubi fields.
    case svALL:
        return option.InputFieldPYM;
    case svWBM:
        return option.InputFieldWBM;
    }
    // Reached only for a value outside the enum, which falls back to the code field.
    return option.InputFieldBM;
}

QString LookupSearchText(const QString &typed, TSRMValue inputField, bool lowerAlways)
{
    const QString s = typed.trimmed();
    // For example, " ZS " in pinyin mode gives "zs", while in code mode it stays "ZS" unless
    // lowerAlways is set.
    return lowerAlways || inputField == svPYM || inputField == svWBM ? s.toLower() : s;
}

QString LookupPattern(TPPFXValue ppfx, const QString &searchText)
{
    switch (ppfx) {
    case pvXHPP:
        return searchText + u'%';
    case pvQHPP:
        return u'%' + searchText + u'%';
    // For example, "ab" gives "%a%b%", and an empty text gives "%".
    case pvWQPP: {
        QString p = QStringLiteral("%");
        for (const QChar c : searchText) // one character each, Chinese ones included
            p += c + u'%';
        return p;
    }
    }
    return searchText + u'%';
}

bool IsAllDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QStringList LookupSelectFields(const TQueryOption &option)
{
    QStringList fields;
    for (int i = 0; i < option.FieldNumber; ++i)
        fields << option.fieldName(i);
    if (option.DisplayMemo && !option.MemoFieldName.isEmpty())
        fields << option.MemoFieldName;
    if (!option.ColorFieldName.isEmpty())
        fields << option.ColorFieldName;
    return fields;
}

namespace {

Statement buildLookup(const LookupQuery &query, const QString &s, bool nearness,
                      const SqlDialect &dialect)
{
    const TQueryOption &o = query.option;
    const QString f = LookupSearchField(o, query.inputField);
    const QString b = o.InputFieldBM;
    const QString pattern = LookupPattern(query.ppfx, s);
    // Digits typed in a mode whose field is not the code field also match, and sort by, the code
    // field. For example, "123" in pinyin mode adds "or <code field> Like :BM0000" and places the
    // code field in the ordering ahead of the search field.
    const bool digits = IsAllDigits(s) && b.compare(f, Qt::CaseInsensitive) != 0;
    const QString fields = LookupSelectFields(o).join(u',');

    // SQL-family databases are limited with Top here. Oracle is limited afterwards by the dialect,
    // and dvOther gets no row limit.
    QString q = query.dataBaseType == dvSQL
                    ? QStringLiteral("select Top ") + QString::number(o.RecordNumber) + u' ' +
                          fields + QStringLiteral(" from ") + o.TableName
                    : QStringLiteral("select ") + fields + QStringLiteral(" from ") + o.TableName;
    if (query.inputField == svALL) {
        q += QStringLiteral(" where (") + b + QStringLiteral(" like :BM0000 or ") +
             o.InputFieldPYM + QStringLiteral(" like :BM0000 or ") + o.InputFieldWBM +
             QStringLiteral(" like :BM0000 )");
    } else {
        q += QStringLiteral(" where (") + f + QStringLiteral(" Like :BM0000");
        if (digits)
            q += QStringLiteral(" or ") + b + QStringLiteral(" Like :BM0000");
        q += u')';
    }
    if (!o.FilterStr.trimmed().isEmpty())
        q += QStringLiteral(" and( ") + o.FilterStr + QStringLiteral(" ) ");
    // Filter values become :LF0, :LF1, ... in list order, the same order the bind loop below uses.
    for (int i = 0; i < o.FilterValues.size(); ++i)
        q += QStringLiteral(" and ") + o.FilterValues[i].first + QStringLiteral("=:LF") +
             QString::number(i);
    q += QStringLiteral(" Order By ");
    if (!query.orderField.isEmpty())
        q += query.orderField + u',';
    if (digits)
        q += b + u',';
    // Nearness ordering applies only to "前后" list queries with a non-empty text, since an empty
    // text gives the pattern "%%". Rows then sort first by the Instrb position of the text within
    // the field.
    const bool near = nearness && query.ppfx == pvQHPP && pattern != QStringLiteral("%%");
    if (near)
        q += QStringLiteral("Instrb(") + f + u',' +
             dialect.typed(QStringLiteral(":BM0001"), SqlType::Text) + QStringLiteral("),");
    q += f;
    if (!query.orderField1.isEmpty())
        q += u',' + query.orderField1 + QStringLiteral(" DESC");
    // This is done last so the dialect wraps the complete, ordered statement.
    if (query.dataBaseType == dvOracle)
        q = dialect.limitRows(q, o.RecordNumber);

    Statement st(q);
    st.bind(QStringLiteral("BM0000"), pattern);
    if (near)
        st.bind(QStringLiteral("BM0001"), s);
    for (int i = 0; i < o.FilterValues.size(); ++i)
        st.bind(QStringLiteral("LF") + QString::number(i), o.FilterValues[i].second);
    return st;
}

} // namespace

Statement LookupListStatement(const LookupQuery &query, const QString &typed,
                              const SqlDialect &dialect)
{
    return buildLookup(query, LookupSearchText(typed, query.inputField), true, dialect);
}

Statement LookupDirectStatement(const LookupQuery &query, const QString &typed,
                                const SqlDialect &dialect)
{
    // The text is lower-cased in every mode and no nearness ordering is added, so only the where
    // clause and the ordering fields decide the rows and their order.
    return buildLookup(query, LookupSearchText(typed, query.inputField, true), false, dialect);
}

Statement BoldFirstColumnStatement()
{
    return Statement(
        QStringLiteral("select substrb(value0,1,1) from xt_xtcs00 where name00='XT_SRFSLXSCT'"));
}
