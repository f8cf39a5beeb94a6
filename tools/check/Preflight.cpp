/*
 * Checks a statement catalogue against a live database. RunPreflight first probes the tables of
 * the optional features, then has the database parse every catalogue entry in a savepoint of its
 * own: through dbms_sql on Oracle, otherwise through PREPARE and DEALLOCATE with named binds
 * renumbered. Each refusal becomes a finding, sorted into missing objects and other refusals. It
 * then scans the Oracle wording of each entry for columns compared with a bound text, crosses them
 * with the CHAR columns of the data dictionary, and notes how the menu code column is typed. All
 * results gather in one PreflightReport, which text() turns into lines.
 */
#include "check/Preflight.h"

#include "db/DbError.h"
#include "db/SqlExec.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// The text with every quoted literal emptied, so that nothing inside one counts.
QString withoutLiterals(const QString &text)
{
    // A literal is a quote, any run of non-quotes or doubled quotes, then a quote: 'it''s' becomes
    // ''. Otherwise a word such as "from" inside a literal would count as a clause.
    static const QRegularExpression literal(QStringLiteral("'(?:[^']|'')*'"));
    return QString(text).replace(literal, QStringLiteral("''"));
}

QString bareName(const QString &name)
{
    // Drops everything up to the last dot and upper-cases the rest: "app.xt_xtmk00" gives
    // "XT_XTMK00". A name without a dot is kept whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.mid(dot + 1)).toUpper();
}

// Tables and views of a statement with their aliases (alias -> table; a table is its own
// alias as well).
QMultiHash<QString, QString> tablesOf(const QString &text)
{
    // Group 2 is a comma list of names, each optionally followed by one more word. "from A x, B
    // where" captures "A x, B where"; the keyword check below then keeps WHERE from being taken as
    // B's alias.
    static const QRegularExpression clause(
        QStringLiteral(
            R"(\b(from|join|update|into|delete)\s+((?:[\w$#.]+(?:\s+\w+)?\s*,\s*)*[\w$#.]+(?:\s+\w+)?))"),
        QRegularExpression::CaseInsensitiveOption);
    // Words that, after a clause word, are no table, and that after a table are no alias.
    static const QSet<QString> keywords{
        QStringLiteral("WHERE"),  QStringLiteral("SET"),    QStringLiteral("ON"),
        QStringLiteral("ORDER"),  QStringLiteral("GROUP"),  QStringLiteral("UNION"),
        QStringLiteral("VALUES"), QStringLiteral("SELECT"), QStringLiteral("LEFT"),
        QStringLiteral("JOIN"),   QStringLiteral("MINUS"),  QStringLiteral("HAVING"),
        QStringLiteral("INNER"),  QStringLiteral("FROM")};
    QMultiHash<QString, QString> tables;
    for (auto m = clause.globalMatch(text); m.hasNext();) {
        for (const QString &item : m.next().captured(2).split(u',')) {
            const QStringList words = item.simplified().split(u' ');
            // Items that are empty or start with a keyword are skipped.
            if (words.isEmpty() || words.first().isEmpty() ||
                keywords.contains(words.first().toUpper()))
                continue;
            const QString table = bareName(words.first());
            // The table is its own alias, so a qualifier naming the table itself also resolves.
            tables.insert(table, table);
            if (words.size() > 1 && !keywords.contains(words.at(1).toUpper()))
                tables.insert(words.at(1).toUpper(), table);
        }
    }
    return tables;
}

// Compares names without regard to case and looks only at the first bind with the name. An unbound
// name, or a bind holding a number, gives false, so such comparisons are left out.
bool isTextBind(const Statement &statement, const QString &name)
{
    for (const auto &[bound, value] : statement.binds()) {
        if (bound.compare(name, Qt::CaseInsensitive) == 0)
            return value.typeId() == QMetaType::QString;
    }
    return false;
}

// Named binds as $1, $2, ... (one number per name), outside literals and "::" casts.
QString positionalText(const QString &text)
{
    QString out;
    QHash<QString, int> numbers;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A literal is copied unchanged up to its closing quote, or to the end if it has none, so
        // no colon inside one is renumbered.
        if (c == u'\'') {
            const qsizetype end = text.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? n - 1 : end;
            out += text.mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        // A colon starts a bind only when a letter or underscore follows and no colon comes before
        // it, so "x::text" is kept as it is.
        if (c == u':' && i + 1 < n && (text.at(i + 1).isLetter() || text.at(i + 1) == u'_') &&
            (i == 0 || text.at(i - 1) != u':')) {
            qsizetype j = i + 1;
            while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == u'_'))
                ++j;
            const QString name = text.mid(i + 1, j - i - 1).toUpper();
            if (!numbers.contains(name))
                numbers.insert(name, int(numbers.size()) + 1);
            out += u'$' + QString::number(numbers.value(name));
            // Leaves i on the last character of the name; the loop's ++i then moves past it.
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

bool isMissingObject(const DbError &e)
{
    // Oracle and PostgreSQL codes, plus the phrase "does not exist". Callers count any other error
    // as a refusal.
    static const QRegularExpression missing(
        QStringLiteral(
            R"(ORA-00942|ORA-00904|ORA-04043|PLS-00201|PLS-00302|does not exist|42P01|42703|42883)"),
        QRegularExpression::CaseInsensitiveOption);
    // The text, native code and driver message are joined, so a code found in any one of them
    // counts.
    return missing.match(e.text() + u' ' + e.nativeCode() + u' ' + e.driverMessage()).hasMatch();
}

// CHAR columns of the schema: upper-case TABLE.COLUMN -> "char(4)".
QHash<QString, QString> charColumns(QSqlDatabase db, const SqlDialect &dialect,
                                    const QString &schemaUser)
{
    // Oracle reads the CHAR and NCHAR columns of the schema user. The other branch reads
    // 'character' columns of the schemas on the search path, so its values come out as
    // "character(4)".
    const Statement st =
        dialect.family() == SqlFamily::Oracle
            ? Statement(QStringLiteral("select TABLE_NAME,COLUMN_NAME,DATA_TYPE,DATA_LENGTH from "
                                       "ALL_TAB_COLUMNS where OWNER=upper(:OWNER) and DATA_TYPE in "
                                       "('CHAR','NCHAR')"))
                  .bind(QStringLiteral("OWNER"), schemaUser)
            : Statement(
                  QStringLiteral("select upper(table_name),upper(column_name),data_type,"
                                 "character_maximum_length from information_schema.columns "
                                 "where table_schema::text = any(current_schemas(false)::text[]) "
                                 "and data_type = 'character'"));
    QHash<QString, QString> columns;
    QSqlQuery query(db);
    StatementScope scope(db);
    RunStatement(query, st);
    // Keys are upper-cased on both sides, so they match the TABLE.COLUMN keys built from
    // TextComparisonsOf.
    while (query.next())
        columns.insert(query.value(0).toString().toUpper() + u'.' +
                           query.value(1).toString().toUpper(),
                       QStringLiteral("%1(%2)").arg(query.value(2).toString().toLower(),
                                                    query.value(3).toString()));
    query.finish();
    // A DbError from RunStatement leaves this function before release() and reaches the caller.
    scope.release();
    return columns;
}

// The type of XTDM00 in the module tables, and rows whose program code the menu statements,
// which compare '0' and '+' without the original trailing blank, would no longer match.
void menuCodeNotes(QSqlDatabase db, const SqlDialect &dialect, const QString &schemaUser,
                   PreflightReport &report)
{
    const bool oracle = dialect.family() == SqlFamily::Oracle;
    for (const QString &table : {QStringLiteral("XT_XTMK00"), QStringLiteral("VW_XT_YHMKQX")}) {
        const Statement type =
            oracle ? Statement(
                         QStringLiteral("select DATA_TYPE,DATA_LENGTH from ALL_TAB_COLUMNS where "
                                        "OWNER=upper(:OWNER) and TABLE_NAME=:TABNAME and "
                                        "COLUMN_NAME='XTDM00'"))
                         .bind(QStringLiteral("OWNER"), schemaUser)
                         .bind(QStringLiteral("TABNAME"), table)
                   : Statement(
                         QStringLiteral(
                             "select data_type,character_maximum_length from "
                             "information_schema.columns where table_schema::text = "
                             "any(current_schemas(false)::text[]) and upper(table_name)=:TABNAME "
                             "and upper(column_name)='XTDM00'"))
                         .bind(QStringLiteral("TABNAME"), table);
        // The table name comes from the fixed list above. The count finds program codes stored
        // with one trailing blank.
        const Statement blanks(QStringLiteral("select count(*) from ") + table +
                               QStringLiteral(" where XTDM00 in ('0 ','+ ')"));
        try {
            QSqlQuery query(db);
            StatementScope scope(db);
            RunStatement(query, type);
            const QString dataType =
                query.next() ? QStringLiteral("%1(%2)").arg(query.value(0).toString().toLower(),
                                                            query.value(1).toString())
                             : QStringLiteral("not found");
            query.finish();
            // Blank-padded types compare '0' and '0 ' as equal, so the count runs only for other
            // types, and only when the column was found.
            const bool padded = dataType.startsWith(u"char(") || dataType.startsWith(u"nchar(") ||
                                dataType.startsWith(u"character(");
            qlonglong withBlank = 0;
            if (!padded && dataType != u"not found") {
                RunStatement(query, blanks);
                withBlank = query.next() ? query.value(0).toLongLong() : 0;
                query.finish();
            }
            scope.release();
            // For example, varchar(2) with 3 such rows gives the note "…, 3 rows hold '0 ' or '+
            // '" and one MENU finding below.
            report.notes
                << QStringLiteral("%1.XTDM00: %2").arg(table, dataType) +
                       (padded ? QStringLiteral(" (blank-padded: '0' and '0 ' are the same)")
                               : QStringLiteral(", %1 rows hold '0 ' or '+ '").arg(withBlank));
            if (withBlank > 0)
                report.findings.append(
                    {PreflightFinding::MenuCode, table + QStringLiteral(".XTDM00"),
                     QStringLiteral(
                         "%1 rows hold the program code '0 ' or '+ ' with a trailing blank; "
                         "the menu statements compare '0' and '+' and miss them")
                         .arg(withBlank)});
        } catch (const DbError &e) {
            // A failure on one table becomes a note, and the loop goes on to the next table.
            report.notes << QStringLiteral("%1.XTDM00: not readable (%2)").arg(table, e.text());
        }
    }
}

// The label each finding gets in text(). A value outside the enum gives an empty label.
QString kindName(PreflightFinding::Kind kind)
{
    switch (kind) {
    case PreflightFinding::MissingObject:
        return QStringLiteral("MISSING");
    case PreflightFinding::Refused:
        return QStringLiteral("REFUSED");
    case PreflightFinding::CharComparison:
        return QStringLiteral("CHAR");
    case PreflightFinding::MenuCode:
        return QStringLiteral("MENU");
    }
    return QString();
}

// The features a site installs or not with scripts of their own: the program asks for their
// table before it uses them and leaves them off where it is absent, so their statements are
// checked only where the table is there.
struct OptionalFeature
{
    QString table;
    QString name;
    // "Rule*" matches "Rule" and every name starting with it; a name without a star must match
    // exactly.
    QStringList builders; // whole builder names, or prefixes ending in "*"
};

const QList<OptionalFeature> &optionalFeatures()
{
    // Each feature links its table to the builders whose statements need that table.
    static const QList<OptionalFeature> features = {
        {QStringLiteral("YB_SHGJ01"), QStringLiteral("audit trail"), {QStringLiteral("Trail*")}},
        {QStringLiteral("YB_SHGZ00"),
         QStringLiteral("audit rules"),
         {QStringLiteral("Rule*"), QStringLiteral("PreAuditFlagsStatement"),
          QStringLiteral("VisitPreAuditFlagsStatement"), QStringLiteral("RiskOrderStatement")}},
    };
    return features;
}

bool belongsTo(const OptionalFeature &feature, const QString &builder)
{
    for (const QString &b : feature.builders) {
        // chopped(1) removes the star before the prefix test.
        if (b.endsWith(u'*') ? builder.startsWith(b.chopped(1)) : builder == b)
            return true;
    }
    return false;
}

} // namespace

QList<PreflightFinding> PreflightReport::findingsOf(PreflightFinding::Kind kind) const
{
    QList<PreflightFinding> found;
    // Keeps the findings in report order.
    for (const PreflightFinding &f : findings) {
        if (f.kind == kind)
            found.append(f);
    }
    return found;
}

// Lines come in this order: the parsed count, the entries not checked, the findings, the notes,
// and a closing verdict.
QString PreflightReport::text() const
{
    QStringList lines;
    lines << QStringLiteral("Statements parsed: %1").arg(parsed);
    for (const QString &name : notChecked)
        lines << QStringLiteral("NOT CHECKED  %1 (a definition: parsing would run it)").arg(name);
    for (const PreflightFinding &f : findings)
        lines << QStringLiteral("%1  %2: %3").arg(kindName(f.kind), f.subject, f.message);
    for (const QString &note : notes)
        lines << QStringLiteral("NOTE  ") + note;
    lines << (clean() ? QStringLiteral("Clean: every statement fits this database.")
                      : QStringLiteral("Findings: %1.").arg(findings.size()));
    return lines.join(u'\n');
}

// Literals are emptied first, so neither tables nor comparisons are taken from text inside them.
// Only comparisons whose bind holds a QString are kept, each paired with the tables it may belong
// to.
QList<TextComparison> TextComparisonsOf(const Statement &statement)
{
    const QString text = withoutLiterals(statement.text());
    const QMultiHash<QString, QString> tables = tablesOf(text);
    // An optional qualifier with a dot, then the column name.
    static const QString column = QStringLiteral(R"((?:([A-Za-z_]\w*)\.)?([A-Za-z_][\w$#]*))");
    // Besides the plain operators, like and "in (" are accepted, but only in the column-first
    // form.
    static const QString op = QStringLiteral(R"(\s*(?:=|<>|!=|<=|>=|<|>|\blike\b|\bin\s*\()\s*)");
    // Because %1 appears twice, the column groups are 1 and 2 in the upper()/lower() form and 3
    // and 4 in the bare form, and the bind is group 5. "upper(t.NAME) = :NAME" gives t, NAME and
    // NAME.
    static const QRegularExpression columnFirst(
        QStringLiteral(R"((?:\b(?:upper|lower)\(\s*%1\s*\)|\b%1))").arg(column) + op +
            QStringLiteral(R"(:(\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Here the bind is group 1, the wrapped column is groups 2 and 3, and the bare one is groups 4
    // and 5.
    static const QRegularExpression bindFirst(
        QStringLiteral(R"(:(\w+)\s*(?:=|<>|!=|<=|>=|<|>)\s*(?:\b(?:upper|lower)\(\s*%1\s*\)|\b%1))")
            .arg(column),
        QRegularExpression::CaseInsensitiveOption);

    QList<TextComparison> found;
    QSet<QString> seen;
    // A known qualifier narrows the column to its table. With no qualifier, or an unknown one,
    // every table of the statement is a candidate: "from A x, B" with "NAME = :N" adds A.NAME and
    // B.NAME.
    const auto add = [&](const QString &qualifier, const QString &name) {
        const QString col = name.toUpper();
        QStringList candidates =
            qualifier.isEmpty() ? QStringList(tables.values()) : tables.values(qualifier.toUpper());
        if (candidates.isEmpty())
            candidates = tables.values();
        // values() lists a table once for each of its aliases, so repeats are dropped here.
        candidates.removeDuplicates();
        for (const QString &table : std::as_const(candidates)) {
            // seen keeps a table and column pair found by several matches from being added twice.
            if (!seen.contains(table + u'.' + col)) {
                seen.insert(table + u'.' + col);
                found.append({table, col});
            }
        }
    };
    for (auto m = columnFirst.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        // groups: 1,2 inside upper()/lower(); 3,4 bare; 5 the bind
        const bool wrapped = !match.captured(2).isEmpty();
        if (isTextBind(statement, match.captured(5)))
            add(wrapped ? match.captured(1) : match.captured(3),
                wrapped ? match.captured(2) : match.captured(4));
    }
    for (auto m = bindFirst.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        const bool wrapped = !match.captured(3).isEmpty();
        if (isTextBind(statement, match.captured(1)))
            add(wrapped ? match.captured(2) : match.captured(4),
                wrapped ? match.captured(3) : match.captured(5));
    }
    return found;
}

// On Oracle an anonymous block parses the text, bound as rz_text, and closes the cursor on success
// and on error, raising the error again. dbms_sql.parse runs DDL at once, which is why definitions
// are never passed here. Elsewhere the statement is PREPAREd under the name, with its binds
// renumbered.
Statement ParseStatement(const SqlDialect &dialect, const QString &text, const QString &name)
{
    if (dialect.family() == SqlFamily::Oracle)
        return Statement(QStringLiteral("declare c integer := dbms_sql.open_cursor; begin "
                                        "dbms_sql.parse(c, :rz_text, dbms_sql.native); "
                                        "dbms_sql.close_cursor(c); exception when others then "
                                        "dbms_sql.close_cursor(c); raise; end;"))
            .bind(QStringLiteral("rz_text"), text);
    return Statement(QStringLiteral("PREPARE ") + name + QStringLiteral(" AS ") +
                     positionalText(text));
}

QString ReleaseParsedText(const SqlDialect &dialect, const QString &name)
{
    // Oracle needs no release, since its block has already closed the cursor.
    return dialect.family() == SqlFamily::Oracle ? QString() : QStringLiteral("DEALLOCATE ") + name;
}

namespace {

// Has the database parse `text` under `name` and forget it again, in a savepoint of its own:
// a refusal leaves the connection as it was and comes back as the DbError.
void parseAndRelease(QSqlDatabase db, const SqlDialect &dialect, const QString &text,
                     const QString &name)
{
    QSqlQuery query(db);
    StatementScope scope(db);
    RunStatement(query, ParseStatement(dialect, text, name));
    query.finish();
    const QString release = ReleaseParsedText(dialect, name);
    // An empty release text means nothing is left to free.
    if (!release.isEmpty())
        RunStatement(query, Statement(release));
    query.finish();
    scope.release();
}

} // namespace

PreflightReport RunPreflight(QSqlDatabase db, const CatalogueSettings &settings)
{
    PreflightReport report;
    const SqlDialect &dialect = DialectOf(db);
    const StatementCatalogue catalogue = BuildStatementCatalogue(dialect, settings);
    int number = 0;
    QList<const OptionalFeature *> absent;
    // A probe that fails because the table is missing marks the feature absent. Any other failure
    // is recorded as Refused, and the feature's statements are still checked.
    for (const OptionalFeature &feature : optionalFeatures()) {
        try {
            // number rises across both loops, so every prepared name is new within the session.
            parseAndRelease(db, dialect, QStringLiteral("select 1 from ") + feature.table,
                            QStringLiteral("rz_check_%1").arg(++number));
        } catch (const DbError &e) {
            if (!isMissingObject(e)) {
                report.findings.append(
                    {PreflightFinding::Refused, feature.table, e.text().simplified()});
                continue;
            }
            absent << &feature;
            report.notes << QStringLiteral("%1 (%2) not installed: its statements not checked")
                                .arg(feature.name, feature.table);
        }
    }
    for (const CatalogueEntry &entry : catalogue.entries()) {
        // Definitions and the entries of absent features are listed as not checked, not parsed.
        if (entry.isDefinition()) {
            report.notChecked << entry.name;
            continue;
        }
        if (std::any_of(absent.cbegin(), absent.cend(),
                        [&](const OptionalFeature *f) { return belongsTo(*f, entry.builder()); })) {
            report.notChecked << entry.name;
            continue;
        }
        try {
            parseAndRelease(db, dialect, entry.statement.text(),
                            QStringLiteral("rz_check_%1").arg(++number));
            // Only statements the database accepted are counted.
            ++report.parsed;
        } catch (const DbError &e) {
            report.findings.append(
                {isMissingObject(e) ? PreflightFinding::MissingObject : PreflightFinding::Refused,
                 entry.name, e.text().simplified()});
        }
    }

    // CHAR columns compared with a bound text, from the Oracle words of the same entries.
    QMap<QString, QStringList> comparedIn; // TABLE.COLUMN -> entries
    // The entry names in the CHAR findings come from this Oracle catalogue, whatever the connected
    // dialect is.
    const StatementCatalogue oracle = BuildStatementCatalogue(OracleSql(), settings);
    for (const CatalogueEntry &entry : oracle.entries()) {
        for (const TextComparison &c : TextComparisonsOf(entry.statement)) {
            QStringList &entries = comparedIn[c.table + u'.' + c.column];
            // An entry is listed once per column, even if it compares that column several times.
            if (!entries.contains(entry.name))
                entries << entry.name;
        }
    }
    try {
        const QHash<QString, QString> chars = charColumns(db, dialect, settings.schemaUser);
        // comparedIn is a QMap, so CHAR findings come in TABLE.COLUMN order.
        for (auto it = comparedIn.cbegin(); it != comparedIn.cend(); ++it) {
            if (chars.contains(it.key()))
                report.findings.append(
                    {PreflightFinding::CharComparison, it.key(),
                     QStringLiteral("%1, compared with a bound text (no blank padding) in: %2")
                         .arg(chars.value(it.key()), it.value().join(QStringLiteral(", ")))});
        }
    } catch (const DbError &e) {
        // When the dictionary can't be read, one Refused finding stands in for every CHAR finding.
        report.findings.append(
            {PreflightFinding::Refused, QStringLiteral("data dictionary"), e.text().simplified()});
    }
    // Runs last; it turns its own database errors into notes and throws none.
    menuCodeNotes(db, dialect, settings.schemaUser, report);
    return report;
}
