#pragma once

#include <QSqlDatabase>
#include <QString>

struct LoginSettings;

// The connections of the program, known by alias. Aliases are matched without regard to
// case: "His_DB", "HIS_DB" and "his_db" name the same connection.
inline const QString MainAlias = QStringLiteral("His_DB");      // the main connection
inline const QString BootstrapAlias = QStringLiteral("Login");  // the bootstrap connection
inline const QString SecondAlias = QStringLiteral("ADOHIS");    // second route to the schema

// How a connection treats transactions.
enum class TransactionMode {
    AutoCommit, // every statement commits by itself (bootstrap, second connection)
    KeepOpen,   // nothing is committed until "Commit" (the main connection): a transaction
                // is open at all times and "Commit"/"RollBack" end it and open the next one;
                // where the dialect begins work at the first write (PostgreSQL) it is opened
                // by the first statement that writes and "Commit"/"RollBack" leave the
                // connection without one, so that reads in between hold no locks
};

// Where and as whom to connect.
struct ConnectionSettings
{
    QString driver;     // QOCI, QODBC or QPSQL
    QString host;       // QPSQL: host name or unix socket folder
    int port = 0;       // QPSQL
    QString serverName; // QOCI: TNS name; QODBC: DSN; QPSQL: database name
    QString user;
    QString password;
    // QODBC without a DSN: the ODBC driver's name ("PostgreSQL Unicode"); host, port and
    // serverName (the database) then address the server.
    QString odbcDriver;

    // Driver and address from Login.INI's [DATABASE] section.
    static ConnectionSettings fromLoginIni(const LoginSettings &ini, const QString &serverName,
                                           const QString &user, const QString &password);
    // The driver and address of an open connection, for another user or database.
    static ConnectionSettings sameServerAs(const QSqlDatabase &db, const QString &serverName,
                                           const QString &user, const QString &password);
};

// The Qt connection name behind an alias.
QString ConnectionNameOf(const QString &alias);
// The connection of an alias (an invalid QSqlDatabase when it was never opened).
QSqlDatabase ConnectionOf(const QString &alias);
bool IsConnectionOpen(const QString &alias);

// Opens (or reopens with new settings) the connection of `alias`. In KeepOpen mode the first
// transaction is begun at once, unless the dialect begins work at the first write. Failure
// raises DbError with the driver's message; a driver that is not installed raises
// MissingDriverError (DriverSupport.h).
void OpenConnection(const QString &alias, const ConnectionSettings &settings,
                    TransactionMode mode);
// Opens `alias` as a copy of the connection `sourceAlias` (the same driver, server, user and
// options), committing every statement by itself. May be called from another thread than the
// source's: the new connection belongs to the calling thread. Failure raises DbError.
void OpenConnectionLike(const QString &alias, const QString &sourceAlias);
// What tells a connection's copies apart: driver, server, database, user, password, options.
QString ConnectionSignature(const QSqlDatabase &db);

// Rolls back what is pending and closes; nothing happens for a closed connection.
void CloseConnection(const QString &alias);
// Closes and forgets the connection (its QSqlDatabase handles must be gone).
void RemoveConnection(const QString &alias);

// A connection the program opened and the server dropped (the server stopped or ended the
// session, the network failed) is opened again by the next statement that needs it, with
// the settings it was opened with, and starts like a new one (a KeepOpen connection as
// OpenConnection starts it). What was open on the dropped session was rolled back by the server.
// Nothing is retried: the statement that met the loss has failed already. A connection the
// program closed itself stays closed. Failure to reopen raises DbError (server unreachable).
// True when the connection was opened again.
bool EnsureConnection(QSqlDatabase db);
// Marks a connection as dropped, for drivers that still call a dead connection open.
void NoteConnectionLost(const QSqlDatabase &db);
// True for a connection marked as dropped and not opened again yet: the next statement on it
// opens it anew (and waits for the server while it does).
bool IsConnectionLost(const QSqlDatabase &db);

TransactionMode TransactionModeOf(const QSqlDatabase &db);
// True while a transaction is open on the connection (always, for KeepOpen connections
// that do not wait for the first write).
bool IsInTransaction(const QSqlDatabase &db);

// Ends the open transaction of the connection: commits or rolls back, then, on a KeepOpen
// connection that does not wait for the first write, begins the next one. Without an open
// transaction there is nothing to end. Failure raises DbError.
void CommitWork(QSqlDatabase db);
void RollbackWork(QSqlDatabase db);

// Called before a statement runs on the connection: a KeepOpen connection waiting for its
// first write begins its transaction when the statement writes (see StatementWrites).
void BeginWorkBefore(QSqlDatabase db, bool writes);
// False for a query that only reads: text that starts, after blanks, comments and opening
// brackets, with "select" or "with". Everything else counts as a write (DML, blocks, calls).
bool StatementWrites(const QString &sql);

// True for the statement texts that end a transaction instead of being sent: "Commit" and
// "RollBack" in any case, with blanks around and an optional ";".
enum class TransactionCommand { None, Commit, Rollback };
TransactionCommand TransactionCommandOf(const QString &sql);

// An explicit transaction (the audit saves): commit() makes the work permanent; leaving the
// scope without commit() - by an exception or an early return - rolls everything back.
// On a KeepOpen connection the always-open transaction resumes afterwards.
class TransactionGuard
{
public:
    explicit TransactionGuard(QSqlDatabase db);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    void commit();
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_done = false;
};
