/*
 * Builds the parameterised statements that read print templates and integrated reports. Each
 * template statement is keyed by system code and template id through bound values.
 * BindTemplateParameters rewrites a free SQL text so that its ":name" references become generated
 * binds. TemplateBindValues decides which values are bound as text. TemplateRowCountStatement
 * wraps an already bound grid statement and keeps its binds.
 */
#include "templates/TemplateStatements.h"

#include <cmath>

namespace {

// Every template statement filters on these two bind names, so the text passed in must use
// ":f_sysid" and ":f_tempid".
Statement keyed(QString text, const QString &systemCode, int templateId)
{
    Statement s(std::move(text));
    s.bind(QStringLiteral("f_sysid"), systemCode);
    s.bind(QStringLiteral("f_tempid"), QString::number(templateId));
    return s;
}

// For example, "t_CtlLabel" has 10 characters and gets 3 blanks. Those blanks give the space
// before "where", because the shared tail starts without one. "t_CtlGridCol" has 12 characters and
// still gets one blank.
QString paddedTable(const char *name)
{
    // the table name followed by blanks up to 13 characters
    return QString::fromLatin1(name).leftJustified(13, u' ');
}

// Characters that may follow ':' in a reference, so ":d_1" and ":a$b" are read as whole names.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

} // namespace

Statement TemplateTableStatement(const SqlDialect &, TemplateTable table, const QString &systemCode,
                                 int templateId)
{
    const QString tail = QStringLiteral("where f_sysid=:f_sysid and f_tempid=:f_tempid");
    const QString ordered = tail + QStringLiteral(" order by F_Sequence");
    switch (table) {
    case TemplateTable::Header:
        return keyed(QStringLiteral("select * from t_ctltemp    ") + tail, systemCode, templateId);
    case TemplateTable::Temp1:
        return keyed(QStringLiteral("select * from ") + paddedTable("t_CtlTemp1") + ordered,
                     systemCode, templateId);
    case TemplateTable::Label:
        return keyed(QStringLiteral("select * from ") + paddedTable("t_CtlLabel") + ordered,
                     systemCode, templateId);
    case TemplateTable::Edit:
        return keyed(QStringLiteral("select * from ") + paddedTable("t_CtlEdit") + ordered,
                     systemCode, templateId);
    case TemplateTable::Date:
        return keyed(QStringLiteral("select * from ") + paddedTable("t_CtlDate") + ordered,
                     systemCode, templateId);
    case TemplateTable::Line:
        return keyed(QStringLiteral("select * from ") + paddedTable("t_CtlLine") + ordered,
                     systemCode, templateId);
    case TemplateTable::GridCol:
        return keyed(QStringLiteral("select * from ") + paddedTable("t_CtlGridCol") + ordered,
                     systemCode, templateId);
    case TemplateTable::Grid:
        return keyed(QStringLiteral("select * from ") + paddedTable("t_CtlGrid") + ordered,
                     systemCode, templateId);
    }
    // Reached only for a value outside the listed tables; the statement is empty.
    return {};
}

Statement TemplateParamsStatement(const SqlDialect &, const QString &systemCode, int templateId)
{
    // The subquery takes, per parameter name, the smallest sequence and the smallest id. The join
    // keeps the rows whose sequence and id both equal those minimums.
    return keyed(
        QStringLiteral(
            "select a.* from t_sqlparams a ,(select f_paramname,min(f_sequence) f_sequence,"
            "min(f_paramid) f_paramid from t_sqlparams where f_sysid=:f_sysid and "
            "f_tempid=:f_tempid group by f_paramname) b where a.f_sysid=:f_sysid and "
            "a.f_tempid=:f_tempid and a.f_sequence=b.f_sequence and a.f_paramid=b.f_paramid "
            "order by a.F_Sequence,a.F_ParamID"),
        systemCode, templateId);
}

Statement TemplateSqlListStatement(const SqlDialect &, const QString &systemCode, int templateId)
{
    return keyed(
        QStringLiteral("select * from t_SQLlist    where f_sysid=:f_sysid and f_tempid=:f_tempid "
                       "order by F_Sequence"),
        systemCode, templateId);
}

Statement TemplateRowCountStatement(const SqlDialect &dialect, const Statement &grid)
{
    // A dialect that needs a name for a subquery gets " t" appended, for example "(...) t". An
    // empty alias leaves the closing parenthesis as the last character.
    QString alias = dialect.unnamedSubqueryAlias(QStringLiteral("t"));
    if (!alias.isEmpty())
        alias.prepend(u' ');
    // The grid's binds are carried over, so its parameters still apply inside the count.
    return Statement(QStringLiteral("select Count(*) Result from (") + grid.text() + u')' + alias,
                     grid.binds());
}

QList<TemplateBindValue> TemplateBindValues(const QList<TSqlParam> &params)
{
    QList<TemplateBindValue> values;
    for (const TSqlParam &p : params)
        values.append({p.name, p.value, p.isText() && !IsTemplateVariable(p.name)});
    return values;
}

Statement BindTemplateParameters(const QString &sql, const QList<TemplateBindValue> &values)
{
    QString out;
    out.reserve(sql.size());
    QList<Statement::Bind> binds;
    // One bind per matched value. A parameter referenced twice reuses the same bind, so it appears
    // once in binds.
    QHash<int, QString> bindOfValue; // value index -> bind name
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // a quoted text or name: copied as it stands
            qsizetype j = i + 1;
            // A doubled quote is an escaped quote, so 'it''s' is copied whole. An unclosed quote
            // copies to the end, and i passes n, which ends the loop.
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A "--" comment is copied up to its newline, so quotes or colons inside it are never
            // rewritten. The newline itself is copied on the next pass.
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out += sql.mid(i, stop - i);
            i = stop;
            continue;
        }
        // Copying "::" as a pair keeps "x::int" a cast. Without this, ":int" would be looked up as
        // a parameter.
        if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            out += QStringLiteral("::");
            i += 2;
            continue;
        }
        if (c == u':' && i + 1 < n && isNameChar(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int found = -1;
            // An exact name wins over a case-insensitive match. Among duplicates, the first value
            // in the list is used.
            for (int k = 0; k < values.size() && found < 0; ++k) {
                if (values[k].name == name)
                    found = k;
            }
            for (int k = 0; k < values.size() && found < 0; ++k) {
                if (values[k].name.compare(name, Qt::CaseInsensitive) == 0)
                    found = k;
            }
            // An unknown reference is written back unchanged and left for the database to resolve.
            if (found < 0) {
                out += sql.mid(i, j - i);
                i = j;
                continue;
            }
            QString bind = bindOfValue.value(found);
            if (bind.isEmpty()) {
                // The name is derived from the value's position, so the third value becomes
                // ":tp3".
                bind = QStringLiteral("tp%1").arg(found + 1);
                bindOfValue.insert(found, bind);
                const TemplateBindValue &v = values[found];
                QVariant value;
                if (v.text) {
                    value = v.value;
                } else {
                    bool ok = false;
                    // For a non-text value, "42" binds as the integer 42 and "3.5" as a double.
                    // Blank input binds as a null string. Anything else, such as "abc", binds as
                    // its original untrimmed text. isfinite keeps "inf" and "nan" out of the
                    // double branch.
                    const QString t = v.value.trimmed();
                    const qlonglong whole = t.toLongLong(&ok);
                    if (ok)
                        value = whole;
                    else if (const double d = t.toDouble(&ok); ok && std::isfinite(d))
                        value = d;
                    else if (t.isEmpty())
                        value = QVariant(QMetaType::fromType<QString>());
                    else
                        value = v.value;
                }
                binds.append({bind, value});
            }
            out += u':' + bind;
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return Statement(out, binds);
}

// --- integrated reports

Statement ReportTreeStatement(const SqlDialect &, qint64 operatorId)
{
    // ":ygbh" appears twice but is bound once. With operator 0 the first condition holds, and the
    // module filter is bypassed.
    Statement s(QStringLiteral("select B.MBLX00,C.MBMC00,B.BBID00,B.BBNAME from XT_XTMK00 "
                               "A,BB_FR3BB0 B,BB_MBLX00 C where  "
                               "A.XTDM00='0' and trim(A.MKDM00)='0@'||trim(B.BBID00) AND "
                               "B.ZT0000='0' AND B.MBLX00=C.MBLX00 AND "
                               "((:ygbh= 0) or (BZ0000<>'0'  and  MKDM00 in (select MKDM00 from "
                               "XT_ZBQX00  where XTDM00='0' and "
                               "ZBDM00 in ( select ZBDM00 from VW_XT_YHZB00 where YGBH00=:ygbh)))) "
                               "order by C.MBBH00,B.BBBH00 "));
    s.bind(QStringLiteral("ygbh"), operatorId);
    return s;
}

namespace {

// Report statements are all keyed by the report id under the bind name "bbid".
Statement byReport(const QString &text, const QString &reportId)
{
    Statement s(text);
    s.bind(QStringLiteral("bbid"), reportId);
    return s;
}

} // namespace

Statement ReportRowStatement(const SqlDialect &, const QString &reportId)
{
    return byReport(QStringLiteral("select * from BB_FR3BB0 WHERE BBID00=:bbid"), reportId);
}

Statement ReportParamsStatement(const SqlDialect &, const QString &reportId)
{
    return byReport(
        QStringLiteral("select * from BB_CSMX00 where BBID00=:bbid order by WBXH00,XH0000"),
        reportId);
}

Statement ReportSqlStatement(const SqlDialect &, const QString &reportId)
{
    return byReport(QStringLiteral("select * from BB_SQL000 where BBID00=:bbid order by XH0000"),
                    reportId);
}

Statement ReportPreprocessStatement(const SqlDialect &, const QString &reportId)
{
    return byReport(QStringLiteral("select * from BB_YCLPCS WHERE BBID00=:bbid order by XH0000"),
                    reportId);
}
