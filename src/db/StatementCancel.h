#pragma once

#include <QSqlDatabase>

#include <atomic>
#include <functional>
#include <mutex>

class QSqlQuery;

// How to interrupt a statement that is running on a connection, from another thread.
//
// Each driver has its own way: libpq's cancel request (QPSQL), SQLCancel on the statement
// handle (QODBC), OCIBreak on the service context (QOCI). The handles are taken in the thread
// that owns the connection, after the statement is prepared and before it runs; the returned
// function may then be called from any thread, as often as wanted, until the statement has
// finished. It returns false when the request could not be sent.
//
// An empty function means the driver offers no way (the statement then runs to its end; a
// reader still stops fetching rows).
using StatementCanceller = std::function<bool()>;

StatementCanceller MakeStatementCanceller(const QSqlDatabase &db, const QSqlQuery &query);

// The stop switch of work that one thread does on a connection for another thread: stop()
// may be called from any thread, at any time; the working thread arms the switch with the
// canceller of each statement while that statement runs, so that stop() interrupts it on the
// server, and asks stopped() between statements.
class StatementStop
{
public:
    void stop();
    bool stopped() const { return m_stop; }
    const std::atomic<bool> &flag() const { return m_stop; }

    // The working thread: `canceller` interrupts the statement about to run. False (and
    // nothing armed) once stop was asked: the statement is not to run.
    bool arm(StatementCanceller canceller);
    void disarm();

private:
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    StatementCanceller m_canceller;
};

// While a scope lives, every statement that RunStatement (SqlExec.h) runs on `db` in the
// calling thread - a procedure's call included - answers the stop switch: none starts once
// stop was asked, and a running one is interrupted on the server. Scopes do not nest.
class StatementStopScope
{
public:
    StatementStopScope(const QSqlDatabase &db, StatementStop &stop);
    ~StatementStopScope();
    StatementStopScope(const StatementStopScope &) = delete;
    StatementStopScope &operator=(const StatementStopScope &) = delete;
};

// The stop switch in scope for statements of `query` in the calling thread, or null.
StatementStop *StatementStopFor(const QSqlQuery &query);
// The connection of the scope in the calling thread (invalid without one).
QSqlDatabase StatementStopConnection();
