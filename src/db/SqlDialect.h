#pragma once

#include "db/Statement.h"

#include <QString>

class QSqlDatabase;

// The two database families the program speaks to.
enum class SqlFamily
{
    Oracle,
    PostgreSQL
};

// Value types a dialect may have to spell out (PostgreSQL cannot always infer the type of a
// bind or of a literal argument of decode/nvl).
enum class SqlType
{
    Text,
    Integer,
    Decimal,
    DateTime
};

// A named procedure argument: for inputs the value, for outputs a value of the expected type
// (Oracle sizes its output buffers from it; NULL of that type is fine).
using ProcedureArgument = std::pair<QString, QVariant>;
using ProcedureArguments = QList<ProcedureArgument>;

// What differs between Oracle and PostgreSQL text. Statements are written in Oracle's words;
// each hook returns the Oracle spelling here and PostgresDialect overrides where PostgreSQL
// cannot run it. Dialects have no state; one shared instance per family.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    virtual SqlFamily family() const = 0;

    // The server's current date and time.
    virtual QString currentDateTime() const { return QStringLiteral("SYSDATE"); }
    // The next value of a sequence; `sequence` must be an identifier (see IsSqlIdentifier).
    virtual QString nextValue(const QString &sequence) const;
    // The one-row table of expression selects.
    virtual QString fromDual() const { return QStringLiteral("from Dual"); }
    // The first `count` rows of a query.
    virtual QString limitRows(const QString &sql, int count) const;
    // The same written as Oracle's text writes it, with the row-number condition closing
    // the select's where clause: " where rownum=1" when `hasWhere` is false, else
    // " and rownum=1" ("rownum<=N" for more than one row). PostgreSQL puts a limit behind.
    virtual QString firstRowsWhere(const QString &select, bool hasWhere, int count) const;
    // Deletes at most `count` rows of `table` that meet `condition`: Oracle
    // "delete T where cond and rownum<=N"; PostgreSQL picks the rows by ctid.
    virtual QString deleteFirstRows(const QString &table, const QString &condition,
                                    int count) const;
    // The session number of the connection (Oracle's audit session id).
    virtual QString sessionIdExpr() const { return QStringLiteral("userenv('SESSIONID')"); }
    // A dictionary view, or one of its columns, by its Oracle name ("v$session",
    // "V$INSTANCE", "SERIAL#").
    virtual QString systemObject(const QString &oracleName) const { return oracleName; }
    // An expression or bind spelled with its type, where the database needs it.
    virtual QString typed(const QString &expression, SqlType type) const;
    // a / b as Oracle computes it (never integer division).
    virtual QString divide(const QString &a, const QString &b) const;
    // A text expression whose empty value must count as NULL, as it does in Oracle.
    virtual QString emptyAsNull(const QString &expression) const { return expression; }
    // What follows a subquery in a from clause that Oracle's text leaves unnamed: nothing
    // for Oracle, " " + `alias` where the database requires every such subquery to be named.
    virtual QString unnamedSubqueryAlias(const QString &alias) const { return QString(); }
    // The keyword of the set difference of two queries (Oracle "minus").
    virtual QString setDifference() const { return QStringLiteral("minus"); }
    // A block of procedural statements without binds, run as one statement.
    virtual QString anonymousBlock(const QString &body) const;
    // The call of a stored procedure with named inputs and outputs. Oracle: an anonymous
    // block with the outputs as output binds; PostgreSQL: a select from the function that
    // returns the outputs as its row. The arguments are passed by name, each through a bind
    // named by its place (ProcedureBindName): argument names come from the sites' own
    // procedures, and one named like a reserved word (DATE, USER) is refused by Oracle as a
    // bind name at parse.
    virtual Statement procedureCall(const QString &name, const ProcedureArguments &inputs,
                                    const ProcedureArguments &outputs) const;
    // True when the outputs of procedureCall come back as the result row, false when they
    // come back in the output binds.
    virtual bool procedureOutputsAsRow() const { return false; }
    // The call of a stored procedure that hands back rows, read as the statement's result
    // set. The inputs are passed by place, in the order given, each through a bind named by
    // its place (their names are the sites' own). Oracle: a block calling the procedure whose
    // last argument, after the inputs, is a SYS_REFCURSOR opened on the rows, bound as the
    // last output (procedureRowsCursor); PostgreSQL: a select from the set-returning function,
    // whose rows are the statement's own result set.
    virtual Statement procedureRows(const QString &name, const ProcedureArguments &inputs) const;
    // The output bind of procedureRows that carries the cursor; empty when the rows are the
    // statement's own result set.
    virtual QString procedureRowsCursor(const ProcedureArguments &inputs) const;
    // True when one failed statement spoils the whole open transaction (PostgreSQL); the
    // execution layer then guards each statement with a savepoint, as Oracle does itself.
    virtual bool failedStatementAbortsTransaction() const { return false; }
    // True when an open transaction keeps the locks of the reads made in it until it ends
    // (PostgreSQL): the main connection then begins its transaction at the first statement
    // that writes, as Oracle does by itself, so that an idle window holds no locks.
    virtual bool beginsWorkAtFirstWrite() const { return false; }

protected:
    SqlDialect() = default;
};

class OracleDialect : public SqlDialect
{
public:
    SqlFamily family() const override { return SqlFamily::Oracle; }
};

class PostgresDialect : public SqlDialect
{
public:
    SqlFamily family() const override { return SqlFamily::PostgreSQL; }

    QString currentDateTime() const override;
    QString nextValue(const QString &sequence) const override;
    QString limitRows(const QString &sql, int count) const override;
    QString firstRowsWhere(const QString &select, bool hasWhere, int count) const override;
    QString deleteFirstRows(const QString &table, const QString &condition,
                            int count) const override;
    QString systemObject(const QString &oracleName) const override;
    QString typed(const QString &expression, SqlType type) const override;
    QString divide(const QString &a, const QString &b) const override;
    QString emptyAsNull(const QString &expression) const override;
    QString unnamedSubqueryAlias(const QString &alias) const override { return u' ' + alias; }
    QString setDifference() const override { return QStringLiteral("except"); }
    QString anonymousBlock(const QString &body) const override;
    Statement procedureCall(const QString &name, const ProcedureArguments &inputs,
                            const ProcedureArguments &outputs) const override;
    bool procedureOutputsAsRow() const override { return true; }
    Statement procedureRows(const QString &name, const ProcedureArguments &inputs) const override;
    QString procedureRowsCursor(const ProcedureArguments &) const override { return {}; }
    bool failedStatementAbortsTransaction() const override { return true; }
    bool beginsWorkAtFirstWrite() const override { return true; }
};

// The dialect of a Qt driver: QOCI and QODBC speak Oracle, QPSQL PostgreSQL (any case).
// Another driver raises AppError.
const SqlDialect &DialectForDriver(const QString &driverName);
// The dialect of a connection: that of its driver, except that an open QODBC connection
// to PostgreSQL (its ODBC driver says so) speaks PostgreSQL.
const SqlDialect &DialectOf(const QSqlDatabase &db);
// The dialect of the main connection His_DB, in which the windows build their statements.
const SqlDialect &MainDialect();
// The bind of the argument at `place` (from 0: the inputs, then the outputs) of a procedure call.
QString ProcedureBindName(int place);

const SqlDialect &OracleSql();
const SqlDialect &PostgresSql();

// True for a name that may be pasted into SQL text: letters, digits, "_", "$", "#", starting
// with a letter or "_", optionally behind a schema name and a point.
bool IsSqlIdentifier(const QString &name);
// The same for bind names (":name"): letters, digits and "_", not starting with a digit.
bool IsBindName(const QString &name);
