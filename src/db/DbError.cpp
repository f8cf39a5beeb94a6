#include "db/DbError.h"

namespace {

QString messageOf(const QSqlError &error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.driverText().trimmed() : database;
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

DbError::DbError(const QSqlError &error, const QString &statement)
    : DbError(messageOf(error), statement, error.driverText(), error.nativeErrorCode())
{
}
