#include "db/Connections.h"

#include "app/LoginIni.h"
#include "db/DbError.h"
#include "db/DriverSupport.h"
#include "db/SqlDialect.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

namespace {

// The connection's transaction state lives on its driver object, so it goes with the
// connection and needs no registry of its own.
constexpr const char *ModeProperty = "rzTransactionMode";
constexpr const char *OpenProperty = "rzInTransaction";
constexpr const char *OpenedProperty = "rzOpenedByProgram"; // open until the program closes it
constexpr const char *LostProperty = "rzLost";
constexpr const char *OdbcDriverProperty = "rzOdbcDriver";

// The ODBC driver each connection was opened with, by connection name. A worker thread that
// opens a copy of a connection may not touch that connection (it belongs to another thread),
// so the copy takes the driver from here.
// Never destroyed: a worker thread may still open or close a copy while the process exits.
QMutex &odbcDriversLock()
{
    static QMutex *lock = new QMutex;
    return *lock;
}

QHash<QString, QString> &odbcDrivers()
{
    static auto *drivers = new QHash<QString, QString>;
    return *drivers;
}

void noteOdbcDriver(const QString &name, const QString &driver)
{
    const QMutexLocker hold(&odbcDriversLock());
    odbcDrivers().insert(name, driver);
}

QString odbcDriverOf(const QString &name)
{
    const QMutexLocker hold(&odbcDriversLock());
    return odbcDrivers().value(name);
}

void setInTransaction(const QSqlDatabase &db, bool open)
{
    if (db.driver())
        db.driver()->setProperty(OpenProperty, open);
}

void beginTransaction(QSqlDatabase &db)
{
    if (!db.transaction())
        throw DbError(db.lastError(), QStringLiteral("begin transaction"));
    setInTransaction(db, true);
}

bool dialectBeginsAtFirstWrite(const QSqlDatabase &db)
{
    try {
        return DialectOf(db).beginsWorkAtFirstWrite();
    } catch (const AppError &) {
        return false; // a driver without a dialect keeps the plain rule
    }
}

// A KeepOpen connection whose transaction is begun by the first statement that writes.
bool waitsForFirstWrite(const QSqlDatabase &db)
{
    return TransactionModeOf(db) == TransactionMode::KeepOpen && dialectBeginsAtFirstWrite(db);
}

// A KeepOpen connection that keeps a transaction open at all times.
bool keepsTransactionOpen(const QSqlDatabase &db)
{
    return TransactionModeOf(db) == TransactionMode::KeepOpen && !dialectBeginsAtFirstWrite(db);
}

enum class Ending
{
    Commit,
    Rollback
};

// Ends the open transaction; a connection that keeps one open at all times begins the next
// one even when the end itself failed, so that it never runs without a transaction.
void endTransaction(QSqlDatabase db, Ending ending)
{
    if (!IsInTransaction(db) && waitsForFirstWrite(db))
        return; // nothing written since the last end: nothing to end
    const bool ok = ending == Ending::Commit ? db.commit() : db.rollback();
    const QSqlError error = db.lastError();
    setInTransaction(db, false);
    if (!ok && IsLostConnectionError(error)) {
        // The session went with its transaction. A driver that still calls it open (ODBC)
        // would fail the next statement as well; noted, the next statement opens it again.
        NoteConnectionLost(db);
        throw DbError(error, ending == Ending::Commit ? QStringLiteral("Commit")
                                                      : QStringLiteral("RollBack"));
    }
    if (db.isOpen() && keepsTransactionOpen(db))
        beginTransaction(db);
    if (!ok)
        throw DbError(error, ending == Ending::Commit ? QStringLiteral("Commit")
                                                      : QStringLiteral("RollBack"));
}

} // namespace

ConnectionSettings ConnectionSettings::fromLoginIni(const LoginSettings &ini,
                                                    const QString &serverName, const QString &user,
                                                    const QString &password)
{
    ConnectionSettings s;
    s.driver = ini.databaseDriver;
    s.host = ini.databaseHost;
    s.port = ini.databasePort;
    s.odbcDriver = ini.databaseOdbcDriver;
    s.serverName = serverName;
    s.user = user;
    s.password = password;
    return s;
}

ConnectionSettings ConnectionSettings::sameServerAs(const QSqlDatabase &db,
                                                    const QString &serverName, const QString &user,
                                                    const QString &password)
{
    ConnectionSettings s;
    s.driver = db.driverName();
    s.host = db.hostName();
    s.port = db.port();
    if (db.driver())
        s.odbcDriver = db.driver()->property(OdbcDriverProperty).toString();
    s.serverName = serverName;
    s.user = user;
    s.password = password;
    return s;
}

QString ConnectionNameOf(const QString &alias)
{
    return alias.trimmed().toUpper();
}

QSqlDatabase ConnectionOf(const QString &alias)
{
    return QSqlDatabase::database(ConnectionNameOf(alias), false);
}

bool IsConnectionOpen(const QString &alias)
{
    return ConnectionOf(alias).isOpen();
}

void OpenConnection(const QString &alias, const ConnectionSettings &settings, TransactionMode mode)
{
    const QString name = ConnectionNameOf(alias);
    const QString driver = settings.driver.trimmed().toUpper();
    if (QSqlDatabase::contains(name)) {
        CloseConnection(alias);
        if (QSqlDatabase::database(name, false).driverName() != driver)
            QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(driver, name);
    if (!db.isValid())
        throw MissingDriverError(driver);
    db.setDatabaseName(settings.serverName);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    const bool odbcWithoutDsn = driver == u"QODBC" && !settings.odbcDriver.trimmed().isEmpty();
    if (odbcWithoutDsn) {
        db.setDatabaseName(OdbcConnectionString(settings));
        db.setUserName(QString());
        db.setPassword(QString());
        db.setHostName(settings.host);
        db.setPort(settings.port > 0 ? settings.port : -1);
        db.setConnectOptions(QString());
    } else if (driver == u"QPSQL") {
        db.setHostName(settings.host);
        db.setPort(settings.port > 0 ? settings.port : -1);
        // The program's name is what the server's session view reports as PROGRAM.
        db.setConnectOptions(QStringLiteral("connect_timeout=30;application_name=rarizirovu"));
    } else {
        db.setHostName(QString());
        db.setPort(-1);
        db.setConnectOptions(QString());
    }
    if (!db.open())
        throw DbError(db.lastError(), QStringLiteral("connect %1").arg(alias));
    db.driver()->setProperty(ModeProperty, int(mode));
    db.driver()->setProperty(OpenedProperty, true);
    db.driver()->setProperty(LostProperty, false);
    db.driver()->setProperty(OdbcDriverProperty, odbcWithoutDsn ? settings.odbcDriver : QString());
    noteOdbcDriver(ConnectionNameOf(alias), odbcWithoutDsn ? settings.odbcDriver : QString());
    setInTransaction(db, false);
    if (keepsTransactionOpen(db))
        beginTransaction(db);
}

void OpenConnectionLike(const QString &alias, const QString &sourceAlias)
{
    const QString name = ConnectionNameOf(alias);
    if (QSqlDatabase::contains(name))
        RemoveConnection(alias);
    QSqlDatabase db = QSqlDatabase::cloneDatabase(ConnectionNameOf(sourceAlias), name);
    if (!db.isValid())
        throw DbError(QStringLiteral("The connection %1 is not open").arg(sourceAlias),
                      QStringLiteral("connect %1").arg(alias));
    if (!db.open())
        throw DbError(db.lastError(), QStringLiteral("connect %1").arg(alias));
    db.driver()->setProperty(ModeProperty, int(TransactionMode::AutoCommit));
    db.driver()->setProperty(OpenedProperty, true);
    db.driver()->setProperty(LostProperty, false);
    const QString odbcDriver = odbcDriverOf(ConnectionNameOf(sourceAlias));
    db.driver()->setProperty(OdbcDriverProperty, odbcDriver);
    noteOdbcDriver(name, odbcDriver);
    setInTransaction(db, false);
}

QString ConnectionSignature(const QSqlDatabase &db)
{
    return QStringList{db.driverName(),    db.hostName(), QString::number(db.port()),
                       db.databaseName(),  db.userName(), db.password(),
                       db.connectOptions()}
        .join(QChar(0));
}

void CloseConnection(const QString &alias)
{
    QSqlDatabase db = ConnectionOf(alias);
    if (db.driver())
        db.driver()->setProperty(OpenedProperty, false); // not to be opened again by itself
    if (!db.isOpen())
        return;
    if (IsInTransaction(db))
        db.rollback();
    setInTransaction(db, false);
    db.close();
}

void RemoveConnection(const QString &alias)
{
    const QString name = ConnectionNameOf(alias);
    if (!QSqlDatabase::contains(name))
        return;
    CloseConnection(alias);
    QSqlDatabase::removeDatabase(name);
}

bool EnsureConnection(QSqlDatabase db)
{
    QSqlDriver *driver = db.driver();
    if (!driver || !driver->property(OpenedProperty).toBool())
        return false; // never opened, or closed by the program
    if (db.isOpen() && !driver->property(LostProperty).toBool())
        return false;
    // The same settings as before (a QSqlDatabase keeps them over close and open); the
    // driver object and with it the transaction mode stay.
    setInTransaction(db, false);
    db.close();
    driver->setProperty(OpenedProperty, true); // still wanted open
    if (!db.open())
        throw DbError::serverUnreachable(db.lastError(),
                                         QStringLiteral("connect %1").arg(db.connectionName()));
    driver->setProperty(LostProperty, false);
    if (keepsTransactionOpen(db))
        beginTransaction(db);
    return true;
}

void NoteConnectionLost(const QSqlDatabase &db)
{
    if (QSqlDriver *driver = db.driver())
        driver->setProperty(LostProperty, true);
}

bool IsConnectionLost(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    return driver && driver->property(OpenedProperty).toBool() &&
           (!db.isOpen() || driver->property(LostProperty).toBool());
}

TransactionMode TransactionModeOf(const QSqlDatabase &db)
{
    if (!db.driver())
        return TransactionMode::AutoCommit;
    return TransactionMode(db.driver()->property(ModeProperty).toInt());
}

bool IsInTransaction(const QSqlDatabase &db)
{
    return db.driver() && db.driver()->property(OpenProperty).toBool();
}

void CommitWork(QSqlDatabase db)
{
    endTransaction(db, Ending::Commit);
}

void RollbackWork(QSqlDatabase db)
{
    endTransaction(db, Ending::Rollback);
}

void BeginWorkBefore(QSqlDatabase db, bool writes)
{
    if (writes && db.isOpen() && !IsInTransaction(db) && waitsForFirstWrite(db))
        beginTransaction(db);
}

bool StatementWrites(const QString &sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace() || c == u'(') {
            ++i;
        } else if (sql.mid(i, 2) == u"--") {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (sql.mid(i, 2) == u"/*") {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && sql.at(j).isLetter())
        ++j;
    const QString word = sql.mid(i, j - i);
    return word.compare(u"select", Qt::CaseInsensitive) != 0 &&
           word.compare(u"with", Qt::CaseInsensitive) != 0;
}

TransactionCommand TransactionCommandOf(const QString &sql)
{
    QString text = sql.trimmed();
    if (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    if (text.compare(u"commit", Qt::CaseInsensitive) == 0)
        return TransactionCommand::Commit;
    if (text.compare(u"rollback", Qt::CaseInsensitive) == 0)
        return TransactionCommand::Rollback;
    return TransactionCommand::None;
}

TransactionGuard::TransactionGuard(QSqlDatabase db) : m_db(std::move(db))
{
    EnsureConnection(m_db);
    if (!m_db.isOpen())
        throw DbError(QStringLiteral("The connection is not open"),
                      QStringLiteral("begin transaction"));
    if (!IsInTransaction(m_db))
        beginTransaction(m_db);
}

TransactionGuard::~TransactionGuard()
{
    if (m_done)
        return;
    try {
        rollback();
    } catch (const DbError &e) {
        // Nothing more can be done here; the connection reports the failure on next use.
        if (e.isConnectionLost())
            NoteConnectionLost(m_db);
    }
}

void TransactionGuard::commit()
{
    m_done = true;
    CommitWork(m_db);
}

void TransactionGuard::rollback()
{
    m_done = true;
    RollbackWork(m_db);
}
