/*
 * Turns the dialect-neutral requests of the statement builders into SQL text: Oracle text in the
 * SqlDialect base methods and PostgreSQL text in the PostgresDialect overrides. It also picks the
 * dialect for a connection. The two dialect objects are function-local statics handed out by
 * reference, and their methods only build text or Statements. Sequence, table and procedure names
 * that get pasted into SQL must pass IsSqlIdentifier, and named procedure arguments must pass
 * IsBindName; otherwise AppError is raised. Procedure argument values go in as binds named P1, P2
 * and so on, by place.
 */
#include "db/SqlDialect.h"

#include "db/Connections.h"

#include "app/AppError.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>

namespace {

void requireIdentifier(const QString &name, const char *what)
{
    if (!IsSqlIdentifier(name))
        throw AppError(QStringLiteral("Invalid %1 name: '%2'").arg(QLatin1String(what), name));
}

// Argument names are pasted as "name=>:P1", so each must be a plain bind name; the first bad name
// stops the build.
void requireBindNames(const ProcedureArguments &arguments)
{
    for (const auto &a : arguments) {
        if (!IsBindName(a.first))
            throw AppError(QStringLiteral("Invalid parameter name: '%1'").arg(a.first));
    }
}

// Oracle's dictionary views and what the stand-in schema offers in their place. The one
// place to adjust when the stand-in names them differently.
const QHash<QString, QString> &postgresSystemObjects()
{
    // Keys are lower case because systemObject lowers its argument before the lookup. An unlisted
    // name passes through unchanged: "V$session" gives "v_session", while "dual" stays "dual".
    static const QHash<QString, QString> objects{
        {QStringLiteral("v$session"), QStringLiteral("v_session")},
        {QStringLiteral("v$instance"), QStringLiteral("v_instance")},
        {QStringLiteral("serial#"), QStringLiteral("serial")}, // a column of v$session
    };
    return objects;
}

QString postgresTypeName(SqlType type)
{
    switch (type) {
    case SqlType::Text:
        return QStringLiteral("text");
    case SqlType::Integer:
        return QStringLiteral("bigint");
    case SqlType::Decimal:
        return QStringLiteral("numeric");
    case SqlType::DateTime:
        return QStringLiteral("timestamp");
    }
    // Reached only for a value that matches none of the cases above, and falls back to text.
    return QStringLiteral("text");
}

// A bind, a name, a number or a quoted literal: may take "::type" right behind it.
bool isPrimary(const QString &expression)
{
    // The pattern is anchored, so the whole expression must be one bind, dotted name, optionally
    // signed number, or quoted literal with '' escapes. ":sid" and "12.5" match; "nullif(:sid,'')"
    // does not.
    static const QRegularExpression primary(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(:?[A-Za-z_][A-Za-z0-9_$#.]*|-?[0-9]+(\.[0-9]+)?|'([^']|'')*')")));
    return primary.match(expression).hasMatch();
}

} // namespace

QString SqlDialect::nextValue(const QString &sequence) const
{
    requireIdentifier(sequence, "sequence");
    // For example, "SQ_A" gives "SQ_A.NextVal".
    return sequence + QStringLiteral(".NextVal");
}

QString SqlDialect::limitRows(const QString &sql, int count) const
{
    // Wraps the query so that Rownum is applied to its finished result. For example, count 10
    // gives "Select * from (...) where Rownum<=10".
    return QStringLiteral("Select * from (") + sql + QStringLiteral(") where Rownum<=") +
           QString::number(count);
}

QString SqlDialect::firstRowsWhere(const QString &select, bool hasWhere, int count) const
{
    // hasWhere says whether select already has a where clause, which chooses " and " or " where ".
    // Count 1 gives "rownum=1" and count 5 gives "rownum<=5". The condition is appended at the
    // very end of select.
    return select + (hasWhere ? QStringLiteral(" and ") : QStringLiteral(" where ")) +
           (count == 1 ? QStringLiteral("rownum=1")
                       : QStringLiteral("rownum<=") + QString::number(count));
}

QString SqlDialect::deleteFirstRows(const QString &table, const QString &condition, int count) const
{
    requireIdentifier(table, "table");
    // On Oracle, rownum in the delete's own where clause caps the rows, so no subquery is needed.
    return QStringLiteral("delete ") + table + QStringLiteral(" where ") + condition +
           QStringLiteral(" and rownum<=") + QString::number(count);
}

QString SqlDialect::typed(const QString &expression, SqlType) const
{
    // The Oracle text carries no casts, so the type is ignored.
    return expression;
}

QString SqlDialect::divide(const QString &a, const QString &b) const
{
    return a + u'/' + b;
}

QString SqlDialect::anonymousBlock(const QString &body) const
{
    return QStringLiteral("begin ") + body + QStringLiteral(" end;");
}

QString ProcedureBindName(int place)
{
    // Places count from 0 and names from 1, so place 0 is P1.
    return QStringLiteral("P%1").arg(place + 1);
}

Statement SqlDialect::procedureCall(const QString &name, const ProcedureArguments &inputs,
                                    const ProcedureArguments &outputs) const
{
    requireIdentifier(name, "procedure");
    requireBindNames(inputs);
    requireBindNames(outputs);
    QStringList arguments;
    Statement statement;
    int place = 0;
    // Inputs and then outputs share one numbering, so with two inputs the first output is P3. Each
    // argument is passed by name as "arg=>:Pn", and its value is bound under Pn.
    for (const auto &a : inputs + outputs) {
        const QString bind = ProcedureBindName(place++);
        arguments << a.first + QStringLiteral("=>:") + bind;
        statement.bind(bind, a.second);
    }
    // The scratch Statement only collects the binds in the loop; its bind list goes into the
    // returned statement along with the final text.
    return Statement(QStringLiteral("begin ") + name + u'(' + arguments.join(QStringLiteral(", ")) +
                         QStringLiteral("); end;"),
                     statement.binds());
}

namespace {

// The inputs of a procedure passed by place, each through its bind.
Statement placedArguments(const QString &name, const ProcedureArguments &inputs,
                          QStringList &arguments)
{
    requireIdentifier(name, "procedure");
    Statement statement;
    int place = 0;
    // Appends ":P1", ":P2" and so on in input order. Argument names are not used here, so only the
    // order of the values matters.
    for (const auto &a : inputs) {
        const QString bind = ProcedureBindName(place++);
        arguments << u':' + bind;
        statement.bind(bind, a.second);
    }
    return statement;
}

} // namespace

Statement SqlDialect::procedureRows(const QString &name, const ProcedureArguments &inputs) const
{
    QStringList arguments;
    Statement binds = placedArguments(name, inputs, arguments);
    // The cursor bind follows the inputs and is bound with an empty QVariant. With two inputs the
    // call reads "begin name(:P1, :P2, :P3); end;".
    const QString cursor = procedureRowsCursor(inputs);
    arguments << u':' + cursor;
    binds.bind(cursor, QVariant());
    return Statement(QStringLiteral("begin ") + name + u'(' + arguments.join(QStringLiteral(", ")) +
                         QStringLiteral("); end;"),
                     binds.binds());
}

QString SqlDialect::procedureRowsCursor(const ProcedureArguments &inputs) const
{
    // The cursor takes the next place after the inputs.
    return ProcedureBindName(int(inputs.size()));
}

Statement PostgresDialect::procedureRows(const QString &name,
                                         const ProcedureArguments &inputs) const
{
    QStringList arguments;
    const Statement binds = placedArguments(name, inputs, arguments);
    // The rows come from selecting the function's result, so no cursor bind is added.
    return Statement(QStringLiteral("select * from ") + name + u'(' +
                         arguments.join(QStringLiteral(", ")) + u')',
                     binds.binds());
}

QString PostgresDialect::currentDateTime() const
{
    return QStringLiteral("sysdate()");
}

QString PostgresDialect::nextValue(const QString &sequence) const
{
    requireIdentifier(sequence, "sequence");
    // For example, "SQ_A" gives "nextval('SQ_A')"; the identifier check also keeps a quote out of
    // the pasted name.
    return QStringLiteral("nextval('") + sequence + QStringLiteral("')");
}

QString PostgresDialect::limitRows(const QString &sql, int count) const
{
    // The subquery is given the alias rz_rows for its place in the from clause.
    return QStringLiteral("Select * from (") + sql + QStringLiteral(") rz_rows limit ") +
           QString::number(count);
}

QString PostgresDialect::firstRowsWhere(const QString &select, bool, int count) const
{
    // hasWhere is ignored because limit goes after the whole query, whether or not it has a where
    // clause.
    return select + QStringLiteral(" limit ") + QString::number(count);
}

QString PostgresDialect::deleteFirstRows(const QString &table, const QString &condition,
                                         int count) const
{
    requireIdentifier(table, "table");
    // The rows are picked by ctid in a limited subselect. For example, count 500 gives "delete
    // from T where ctid in (select ctid from T where cond limit 500)".
    return QStringLiteral("delete from ") + table +
           QStringLiteral(" where ctid in (select ctid from ") + table + QStringLiteral(" where ") +
           condition + QStringLiteral(" limit ") + QString::number(count) + u')';
}

QString PostgresDialect::systemObject(const QString &oracleName) const
{
    return postgresSystemObjects().value(oracleName.toLower(), oracleName);
}

QString PostgresDialect::typed(const QString &expression, SqlType type) const
{
    // Simple expressions take the short form, such as ":sid::numeric". Anything else is wrapped as
    // "cast(expr as numeric)", so "::" cannot attach to only its last part.
    if (isPrimary(expression))
        return expression + QStringLiteral("::") + postgresTypeName(type);
    return QStringLiteral("cast(") + expression + QStringLiteral(" as ") + postgresTypeName(type) +
           u')';
}

QString PostgresDialect::divide(const QString &a, const QString &b) const
{
    // The dividend is cast to numeric, so integer operands such as 7/2 give 3.5 instead of the
    // truncated 3.
    return typed(a, SqlType::Decimal) + u'/' + b;
}

QString PostgresDialect::emptyAsNull(const QString &expression) const
{
    // nullif(x,'') turns an empty text into NULL, the way Oracle treats ''.
    return QStringLiteral("nullif(") + expression + QStringLiteral(",'')");
}

QString PostgresDialect::anonymousBlock(const QString &body) const
{
    // Dollar quoting with the tag $rz$ lets the body contain single quotes without escaping.
    return QStringLiteral("do $rz$begin ") + body + QStringLiteral(" end$rz$");
}

Statement PostgresDialect::procedureCall(const QString &name, const ProcedureArguments &inputs,
                                         const ProcedureArguments &outputs) const
{
    requireIdentifier(name, "procedure");
    requireBindNames(inputs);
    requireBindNames(outputs);
    QStringList arguments;
    Statement statement;
    int place = 0;
    // Only inputs are passed, as "arg => :Pn". Outputs are checked for valid names above but get
    // no bind here.
    for (const auto &a : inputs) {
        const QString bind = ProcedureBindName(place++);
        arguments << a.first + QStringLiteral(" => :") + bind;
        statement.bind(bind, a.second);
    }
    return Statement(QStringLiteral("select * from ") + name + u'(' +
                         arguments.join(QStringLiteral(", ")) + u')',
                     statement.binds());
}

const SqlDialect &OracleSql()
{
    // A function-local static: it is built once on first use, with initialisation the language
    // makes thread-safe, and shared by every caller.
    static const OracleDialect dialect;
    return dialect;
}

const SqlDialect &PostgresSql()
{
    static const PostgresDialect dialect;
    return dialect;
}

const SqlDialect &DialectForDriver(const QString &driverName)
{
    // Blanks and case are ignored, and QODBC counts as Oracle here. Any other driver raises
    // AppError.
    const QString driver = driverName.trimmed().toUpper();
    if (driver == u"QOCI" || driver == u"QODBC")
        return OracleSql();
    if (driver == u"QPSQL")
        return PostgresSql();
    throw AppError(QStringLiteral("Unsupported database driver: '%1'").arg(driverName));
}

const SqlDialect &DialectOf(const QSqlDatabase &db)
{
    // QODBC speaks whatever database its ODBC driver reaches; Qt learns which on opening.
    if (db.driverName().compare(u"QODBC", Qt::CaseInsensitive) == 0 && db.driver() &&
        db.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        return PostgresSql();
    return DialectForDriver(db.driverName());
}

bool IsSqlIdentifier(const QString &name)
{
    // Allows one optional prefix before a dot: "XT_XTLJ00" and "rz.XT_XTLJ00" pass, while "a.b.c",
    // "1abc" and names with blanks or quotes do not.
    static const QRegularExpression identifier(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(([A-Za-z_][A-Za-z0-9_$#]*\.)?[A-Za-z_][A-Za-z0-9_$#]*)")));
    return identifier.match(name).hasMatch();
}

bool IsBindName(const QString &name)
{
    // Narrower than an identifier: no '$', '#' or dot.
    static const QRegularExpression bind(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Za-z_][A-Za-z0-9_]*)")));
    return bind.match(name).hasMatch();
}

const SqlDialect &MainDialect()
{
    // Looks the dialect up again on each call, from the driver of the connection under MainAlias.
    return DialectOf(ConnectionOf(MainAlias));
}
