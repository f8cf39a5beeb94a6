/*
 * Turns a QSqlError into a DbError: a text for the operator, the driver's text for the details,
 * and two flags, connection lost and missing right. The flags come from IsLostConnectionError and
 * IsMissingRightError. These read PostgreSQL SQLSTATEs, Oracle ORA numbers found in the code or
 * texts by hasOracleCode, and fixed lower-case phrases. serverUnreachable builds the same object
 * with a fixed text and the lost flag forced on.
 */
#include "db/DbError.h"

#include <QRegularExpression>

namespace {

// Prefers the database's text and falls back to the driver's when the database gave none.
QString messageOf(const QSqlError &error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.driverText().trimmed() : database;
}

// The whole driver report: the database's text and the driver's, as far as they differ.
QString fullTextOf(const QSqlError &error)
{
    const QString database = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (database.isEmpty())
        return driver;
    // Example: database "X failed" and driver "X" gives just "X failed". Database "X failed" and
    // driver "Y" gives "Y", a newline, then "X failed".
    if (driver.isEmpty() || database.contains(driver))
        return database;
    return driver + u'\n' + database;
}

// The Oracle error number of a native code ("3113", "ORA-03113") or of the texts.
bool hasOracleCode(const QSqlError &error, std::initializer_list<int> codes)
{
    // The 0* drops leading zeros, so "ORA-03113" yields 3113 and matches the code list.
    static const QRegularExpression ora(QStringLiteral("ORA-0*(\\d+)"));
    QList<int> found;
    const QString native = error.nativeErrorCode().trimmed();
    bool isNumber = false;
    // A purely numeric native code such as "3113" counts directly; "ORA-03113" fails toInt and is
    // caught by the pattern below.
    const int number = native.toInt(&isNumber);
    if (isNumber)
        found << number;
    // The native code is scanned again with the texts, so every ORA number anywhere in the error
    // is collected.
    for (const QString &text : {native, error.databaseText(), error.driverText()}) {
        auto it = ora.globalMatch(text);
        while (it.hasNext())
            found << it.next().captured(1).toInt();
    }
    for (int code : codes)
        if (found.contains(code))
            return true;
    return false;
}

} // namespace

DbError::DbError(const QString &message, const QString &statement, const QString &driverMessage,
                 const QString &nativeCode)
    : AppError(message),
      m_statement(statement),
      m_driverMessage(driverMessage),
      m_nativeCode(nativeCode)
{
}

// The lost-connection test runs for both the message and the details text. A lost connection gets
// the fixed text and the full report, and any other error gets the database's text and the
// driver's raw text.
DbError::DbError(const QSqlError &error, const QString &statement)
    : DbError(IsLostConnectionError(error) ? LostConnectionText : messageOf(error), statement,
              IsLostConnectionError(error) ? fullTextOf(error) : error.driverText(),
              error.nativeErrorCode())
{
    // Set after delegation because the delegated constructor leaves both flags false.
    m_connectionLost = IsLostConnectionError(error);
    m_missingRight = IsMissingRightError(error);
}

DbError DbError::serverUnreachable(const QSqlError &error, const QString &statement)
{
    // The missing-right flag stays false here whatever the error says.
    DbError e(ServerUnreachableText, statement, fullTextOf(error), error.nativeErrorCode());
    e.m_connectionLost = true;
    return e;
}

QString DbError::details() const
{
    QStringList parts;
    // The driver text is skipped when it equals the message. That happens when the database gave
    // no text and messageOf already fell back to the driver's.
    if (!m_driverMessage.trimmed().isEmpty() && m_driverMessage.trimmed() != text())
        parts << m_driverMessage.trimmed();
    if (!m_statement.trimmed().isEmpty())
        parts << m_statement;
    return parts.join(u'\n');
}

bool IsLostConnectionError(const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return false;
    const QString code = error.nativeErrorCode().trimmed().toUpper();
    // Trimmed and upper-cased, so " 57p01" still matches. Any five-character code of class 08,
    // such as "08006", counts.
    if (code.size() == 5 && (code.startsWith(QLatin1String("08")) || code == u"57P01" ||
                             code == u"57P02" || code == u"57P03"))
        return true;
    // Oracle numbers are checked after the SQLSTATEs; the match in hasOracleCode covers both
    // native and text forms.
    if (hasOracleCode(error, {3113, 3114, 3135, 1012, 12541, 12514}))
        return true;
    // libpq's own words when the server went away (no SQLSTATE comes with them)
    static const char *const phrases[] = {
        "server closed the connection",       "no connection to the server",
        "terminating connection due to",      "connection to server was lost",
        "could not receive data from server", "could not send data to server",
        "could not connect to server",        "the database system is shutting down",
        "the database system is starting up", "ssl connection has been closed unexpectedly",
        // psqlODBC's, for a connection it found gone (the second when preparing a statement
        // with binds)
        "unable due to the connection lost", "the connection has been lost",
    };
    // Both texts are joined and lowered, so the lower-case phrases match whatever case the driver
    // used.
    const QString text = (error.databaseText() + u'\n' + error.driverText()).toLower();
    for (const char *phrase : phrases)
        if (text.contains(QLatin1String(phrase)))
            return true;
    // The text is lower-case here. Since "." does not cross a newline, "connection to server" and
    // "failed" must stand on the same line.
    static const QRegularExpression refused(QStringLiteral("connection to server .* failed"));
    return refused.match(text).hasMatch();
}

bool IsMissingRightError(const QSqlError &error)
{
    // Exact match after trimming; a PostgreSQL code anywhere else in the text is not looked for.
    if (error.nativeErrorCode().trimmed() == u"42501")
        return true;
    // through ODBC PostgreSQL's code does not come along, its words do
    if (error.databaseText().contains(QLatin1String("permission denied"), Qt::CaseInsensitive))
        return true;
    // Oracle's numbers are tried last, in native code and texts alike.
    return hasOracleCode(error, {1031, 942});
}
