#pragma once

#include "app/AppError.h"

#include <QSqlError>
#include <QString>

// What the operator is told when the server dropped the connection, and when it cannot be
// reached again.
inline const QString LostConnectionText = QStringLiteral("与数据库的连接已断开");
inline const QString ServerUnreachableText =
    QStringLiteral("与数据库的连接已断开，无法连接数据库服务器，请检查网络和数据库服务后再试！");

// A failed database request. Its text is the database's message, as the windows show it;
// the statement that failed and the driver's own text travel with it for the details pane
// and the logs. An error whose cause is a lost connection says so in plain words and keeps
// the driver's text for the details.
class DbError : public AppError
{
public:
    DbError(const QString &message, const QString &statement,
            const QString &driverMessage = QString(), const QString &nativeCode = QString());
    // From a driver error: the database's text (or the driver's, when the database gave none).
    DbError(const QSqlError &error, const QString &statement);
    // A connection that could not be opened again after the server dropped it.
    static DbError serverUnreachable(const QSqlError &error, const QString &statement);

    QString statement() const { return m_statement; }
    QString driverMessage() const { return m_driverMessage; }
    QString nativeCode() const { return m_nativeCode; }
    // The connection to the server is gone (the server rolled back what was open).
    bool isConnectionLost() const { return m_connectionLost; }
    // The user lacks the right for the statement (IsMissingRightError).
    bool isMissingRight() const { return m_missingRight; }
    // What the details pane shows: the driver's text and the statement.
    QString details() const;

private:
    QString m_statement;
    QString m_driverMessage;
    QString m_nativeCode;
    bool m_connectionLost = false;
    bool m_missingRight = false;
};

// True when a driver error says that the connection to the server is gone or the server
// cannot be reached: PostgreSQL's SQLSTATE class 08 and 57P01-57P03 and libpq's own texts
// for a closed connection; Oracle's ORA-03113, ORA-03114, ORA-03135, ORA-01012, ORA-12541
// and ORA-12514.
bool IsLostConnectionError(const QSqlError &error);
// True when a driver error says that the user lacks the right for the statement:
// PostgreSQL's 42501, Oracle's ORA-01031 and ORA-00942 (what Oracle answers for a table
// of another schema the user holds no right on at all).
bool IsMissingRightError(const QSqlError &error);
