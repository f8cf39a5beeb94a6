/*
 * Builds the database layer's own statements. One looks up a schema password bound by upper-cased
 * user name. Two single-row selects take their text from the dialect's pieces.
 */
#include "db/DbStatements.h"

Statement SchemaPasswordStatement(const SqlDialect &, const QString &userName)
{
    return Statement(
        QStringLiteral("Select SJKKL0 from XT_DBMS00 where SYZT00='1' and Upper(SJKYH0)=:sjkyh"))
        .bind(QStringLiteral("sjkyh"), userName.toUpper());
}

Statement NextSequenceStatement(const SqlDialect &dialect, const QString &sequenceName)
{
    // Example: " S1 " is trimmed to "S1" before the dialect wraps it.
    return Statement(QStringLiteral("Select ") + dialect.nextValue(sequenceName.trimmed())
                     + QStringLiteral(" Val ") + dialect.fromDual());
}

Statement ServerTimeStatement(const SqlDialect &dialect)
{
    return Statement(QStringLiteral("Select ") + dialect.currentDateTime() + u' '
                     + dialect.fromDual());
}
