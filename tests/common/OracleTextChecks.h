#pragma once

#include "db/Statement.h"

#include <QList>
#include <QString>

// What Oracle refuses and the PostgreSQL stand-in lets through, found in an Oracle text
// itself: binds named like reserved words (ORA-01745), PostgreSQL-only syntax, IN lists over
// 1000 values (ORA-01795), identifiers over 30 characters (ORA-00972 before Oracle 12.2),
// and placeholders without a bound value or values without a placeholder (ORA-01008). Quoted
// literals and comments are not looked into.
struct OracleTextProblem
{
    QString rule;   // one of the names below
    QString detail; // what was found
};

namespace OracleRule {
inline const QString ReservedBindName = QStringLiteral("reserved bind name");
inline const QString PostgresCast = QStringLiteral("PostgreSQL cast ::");
inline const QString Limit = QStringLiteral("LIMIT");
inline const QString Ilike = QStringLiteral("ILIKE");
inline const QString PositionalParameter = QStringLiteral("$n parameter");
inline const QString BooleanLiteral = QStringLiteral("boolean literal");
inline const QString AsBeforeTableAlias = QStringLiteral("AS before a table alias");
inline const QString Nextval = QStringLiteral("nextval(");
inline const QString LongInList = QStringLiteral("IN list over 1000 values");
inline const QString LongIdentifier = QStringLiteral("identifier over 30 characters");
inline const QString UnboundPlaceholder = QStringLiteral("placeholder without a value");
inline const QString UnusedBind = QStringLiteral("bound value without a placeholder");
} // namespace OracleRule

QList<OracleTextProblem> CheckOracleText(const Statement &statement);
// The problems as lines "rule: detail", for a failure message.
QString DescribeProblems(const QList<OracleTextProblem> &problems);

// Oracle's reserved words that no identifier and no bind may be named (V$RESERVED_WORDS:
// the SQL words reserved always or in DML, and PL/SQL's reserved words, which blocks meet).
bool IsOracleReservedWord(const QString &word);
