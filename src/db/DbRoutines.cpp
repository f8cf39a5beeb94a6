/*
 * Runs single statements through the data module's qryGeneral, or a given DataSet. It reads a
 * sequence value or the server's time, and closes the query after reading. The server time is then
 * written to ActiveSystemClock when the two differ by at least a second.
 */
#include "db/DbRoutines.h"

#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbStatements.h"
#include "db/SystemClock.h"

#include <cmath>

namespace {


} // namespace

void ExecSql(const QString &sql)
{
    ExecSqlOn(frmDB().qryGeneral(), sql);
}

void ExecSqlOn(DataSet &query, const QString &sql)
{
    query.execute(Statement(sql));
}

qint64 NextSequenceValue(const QString &sequenceName)
{
    return NextSequenceValueOn(frmDB().qryGeneral(), sequenceName);
}

qint64 NextSequenceValueOn(DataSet &query, const QString &sequenceName)
{
    query.open(NextSequenceStatement(query.dialect(), sequenceName));
    const QVariant value = query.isEmpty() ? QVariant() : query.value(QStringLiteral("Val"));
    const auto exact = DecimalFromVariant(value);
    // The exact path truncates: a double 41.9 becomes text "41.9", then 41. The double fallback is
    // used only when DecimalFromVariant cannot convert.
    const qint64 next = exact ? exact->toInteger() : qint64(std::trunc(value.toDouble()));
    query.close();
    return next;
}

void SyncClockWithServer()
{
    SyncClockWithServerOn(frmDB().qryGeneral());
}

void SyncClockWithServerOn(DataSet &query)
{
    query.open(ServerTimeStatement(query.dialect()));
    const QDateTime server = query.isEmpty() ? QDateTime()
                                             : query.value(QStringLiteral("SYSDATE")).toDateTime();
    query.close();
    // No row or an unreadable value leaves the clock untouched.
    if (!server.isValid())
        return;
    SystemClock &clock = ActiveSystemClock();
    // Example: a 999 ms gap is left alone; a 1000 ms gap in either direction sets the clock.
    if (std::llabs(clock.now().msecsTo(server)) < 1000)
        return;
    clock.set(server); // a refusal by the system is ignored
}
