#pragma once

#include "app/AppError.h"

#include <QSqlError>
#include <QString>

// A failed database request. Its text is the database's message, as the windows show it;
// the statement that failed and the driver's own text travel with it for the details pane
// and the logs.
class DbError : public AppError
{
public:
    DbError(const QString &message, const QString &statement,
            const QString &driverMessage = QString(), const QString &nativeCode = QString());
    // From a driver error: the database's text (or the driver's, when the database gave none).
    DbError(const QSqlError &error, const QString &statement);

    QString statement() const { return m_statement; }
    QString driverMessage() const { return m_driverMessage; }
    QString nativeCode() const { return m_nativeCode; }

private:
    QString m_statement;
    QString m_driverMessage;
    QString m_nativeCode;
};
