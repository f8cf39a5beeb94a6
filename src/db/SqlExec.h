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
// Failure raises DbError with the statement's text.
void RunStatement(QSqlQuery &query, const Statement &statement,
                  const QStringList &outputs = QStringList());

// Runs `statements` in one explicit transaction on `db`: all or nothing (a save). The hook,
// when set, runs before each statement (tests break the connection from there). Failure rolls
// back and raises DbError; a lost connection is noted, so that the next statement opens it
// again.
void RunInTransaction(QSqlDatabase db, const QList<Statement> &statements,
                      const std::function<void(int index)> &beforeStatement = {});
