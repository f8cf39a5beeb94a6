#pragma once

#include "db/Statement.h"
#include "db/StatementCatalogue.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The site preflight: before the first auditor signs in, the hospital's own database parses
// every statement of the catalogue without running it (Oracle: DBMS_SQL.PARSE in a block;
// PostgreSQL: PREPARE / DEALLOCATE), and its data dictionary tells which CHAR columns the
// statements compare with a bound text (Oracle compares a CHAR column with a bound VARCHAR2
// without blank padding, where the original literal was padded: such a comparison may
// silently stop matching).

struct PreflightFinding
{
    enum Kind
    {
        MissingObject,
        Refused,
        CharComparison,
        MenuCode
    };
    Kind kind;
    QString subject; // the entry's name, or TABLE.COLUMN
    QString message;
};

struct PreflightReport
{
    QList<PreflightFinding> findings;
    QStringList notes;      // facts for the site's notes; never a fault by themselves
    int parsed = 0;         // statements the database parsed
    QStringList notChecked; // definitions (parsing them on Oracle would run them)

    bool clean() const { return findings.isEmpty(); }
    QList<PreflightFinding> findingsOf(PreflightFinding::Kind kind) const;
    // The report as the tool prints it.
    QString text() const;
};

// A column compared with a bound text in a statement's Oracle text.
struct TextComparison
{
    QString table;  // upper-case, without schema
    QString column; // upper-case
};
// The columns the Oracle text compares with a bind that holds a text (=, <>, <, >, like, in,
// also through upper()/lower(), which keep a CHAR a CHAR), each with the table it belongs
// to: the alias's table, or every table of the statement for an unqualified column.
QList<TextComparison> TextComparisonsOf(const Statement &oracleStatement);

// The statement that asks the database to parse `text` (its binds stay unbound). Oracle: an
// anonymous block with DBMS_SQL.PARSE and the text bound; PostgreSQL: PREPARE of the text
// with its named binds as $1, $2, ... under `name`.
Statement ParseStatement(const SqlDialect &dialect, const QString &text, const QString &name);
// PostgreSQL's DEALLOCATE of a prepared statement (empty for Oracle).
QString ReleaseParsedText(const SqlDialect &dialect, const QString &name);

// Runs the preflight on an open connection (the main connection, signed in as the program
// does). `settings` gives the schema user and program code the entries are built with.
PreflightReport RunPreflight(QSqlDatabase db, const CatalogueSettings &settings);
