#pragma once

#include "db/Statement.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

// Keeps one statement's failure from spoiling the open transaction: where the dialect needs
// it (PostgreSQL) and a transaction is open, a savepoint is set before the statement and
// released after it; leaving the scope without release() rolls back to it. Oracle does the
// same by itself for every statement.
class StatementScope
{
public:
    explicit StatementScope(QSqlDatabase db);
    ~StatementScope();
    StatementScope(const StatementScope &) = delete;
    StatementScope &operator=(const StatementScope &) = delete;

    void release();

private:
    QSqlDatabase m_db;
    bool m_active = false;
};

// Runs `statement` on `query`: straight when it has no binds, prepared and bound otherwise
// (a failed prepare is never followed by exec). Binds named in `outputs` are output binds.
// Failure raises DbError with the statement's text. Inside a StatementStopScope
// (StatementCancel.h) a statement with binds can be interrupted from another thread; one
// without binds is only kept from starting.
void RunStatement(QSqlQuery &query, const Statement &statement,
                  const QStringList &outputs = QStringList());

// Oracle's statement-level rollback on any server: while switched on, every statement of a
// save runs inside a savepoint of its own, so that a failed statement undoes only itself and
// the transaction stays usable, as on Oracle. PostgreSQL otherwise refuses every later
// statement and turns a COMMIT into a rollback, which would hide a save that commits after a
// failure; the tests of the saves switch it on. Off by default.
void SetStatementLevelRollback(bool on);
bool StatementLevelRollback();

// Runs one statement of a save in the open transaction of `db` on `query` (RunStatement),
// inside a savepoint of its own while statement-level rollback is on.
void RunSaveStatement(QSqlDatabase db, QSqlQuery &query, const Statement &statement);

// Runs `statements` in one explicit transaction on `db`: all or nothing (a save). The hook,
// when set, runs before each statement (tests break the connection from there). Failure rolls
// back and raises DbError; a lost connection is noted, so that the next statement opens it
// again.
void RunInTransaction(QSqlDatabase db, const QList<Statement> &statements,
                      const std::function<void(int index)> &beforeStatement = {});
