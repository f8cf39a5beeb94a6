#pragma once

#include <QSqlDatabase>

#include <functional>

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
