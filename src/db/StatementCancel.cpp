#include "db/StatementCancel.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <libpq-fe.h>

#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace {

// A pointer a driver hands out as a QVariant ("PGconn*", "SQLHANDLE", ...).
void *pointerIn(const QVariant &handle)
{
    if (!handle.isValid() || !handle.data())
        return nullptr;
    return *static_cast<void *const *>(handle.constData());
}

StatementCanceller postgresCanceller(const QSqlDatabase &db)
{
    auto *conn = static_cast<PGconn *>(pointerIn(db.driver()->handle()));
    if (!conn)
        return {};
    // PQcancel may be called from any thread; the cancel object carries its own copy of
    // the connection's address and key.
    std::shared_ptr<PGcancel> cancel(PQgetCancel(conn), PQfreeCancel);
    if (!cancel)
        return {};
    return [cancel]() {
        char error[256];
        return PQcancel(cancel.get(), error, int(sizeof error)) == 1;
    };
}

// SQLCancel on the statement handle, from the ODBC driver manager the QODBC plugin loaded.
StatementCanceller odbcCanceller(const QSqlQuery &query)
{
    if (!query.result())
        return {};
    void *statement = pointerIn(query.result()->handle());
    if (!statement)
        return {};
    void *manager = dlopen("libodbc.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!manager)
        return {};
    using SqlCancel = short (*)(void *);
    const auto sqlCancel = reinterpret_cast<SqlCancel>(dlsym(manager, "SQLCancel"));
    dlclose(manager); // still loaded by the plugin; only our reference goes
    if (!sqlCancel)
        return {};
    return [sqlCancel, statement]() {
        const short rc = sqlCancel(statement);
        return rc == 0 || rc == 1; // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
    };
}

} // namespace

StatementCanceller MakeStatementCanceller(const QSqlDatabase &db, const QSqlQuery &query)
{
    if (!db.isOpen() || !db.driver())
        return {};
    const QString driver = db.driverName().toUpper();
    if (driver == u"QPSQL")
        return postgresCanceller(db);
    if (driver == u"QODBC")
        return odbcCanceller(query);
    // QOCI hands out its environment and statement handles but not the service context
    // that OCIBreak needs: a reader on Oracle stops fetching at once, and a statement still
    // executing ends on the server by itself.
    return {};
}

void StatementStop::stop()
{
    std::lock_guard lock(m_mutex);
    m_stop = true;
    if (m_canceller)
        m_canceller();
}

bool StatementStop::arm(StatementCanceller canceller)
{
    std::lock_guard lock(m_mutex);
    if (m_stop)
        return false;
    m_canceller = std::move(canceller);
    return true;
}

void StatementStop::disarm()
{
    std::lock_guard lock(m_mutex);
    m_canceller = nullptr;
}

namespace {

struct StopScope
{
    QSqlDatabase db;
    StatementStop *stop = nullptr;
};

thread_local StopScope threadScope;

} // namespace

StatementStopScope::StatementStopScope(const QSqlDatabase &db, StatementStop &stop)
{
    threadScope = StopScope{db, &stop};
}

StatementStopScope::~StatementStopScope()
{
    threadScope = StopScope{};
}

StatementStop *StatementStopFor(const QSqlQuery &query)
{
    if (!threadScope.stop || !query.driver() || query.driver() != threadScope.db.driver())
        return nullptr;
    return threadScope.stop;
}

QSqlDatabase StatementStopConnection()
{
    return threadScope.db;
}
