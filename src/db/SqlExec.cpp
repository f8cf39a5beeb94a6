/*
 * Runs statements on Qt connections and keeps a failed one from spoiling an open transaction.
 * RunStatement either executes the text straight or prepares it and binds every value, and asks
 * the calling thread's stop switch before the statement starts. StatementScope sets a savepoint
 * only when the connection is in a transaction and its dialect says a failure aborts it.
 * RunSaveStatement wraps one statement in such a scope only while the process-wide switch is on,
 * and RunInTransaction feeds a list through it inside a TransactionGuard whose commit is reached
 * only after the last statement ran.
 */
#include "db/SqlExec.h"

#include "db/Connections.h"
#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/StatementCancel.h"

#include <QSqlError>

namespace {

// Every scope sets and releases this one name, so scopes on one connection are meant to follow
// each other, not overlap.
const QString SavepointName = QStringLiteral("rz_statement");

// One switch for the whole process, not per thread or per connection; only RunSaveStatement reads
// it.
bool statementLevelRollback = false;

// For savepoint commands, which carry no binds; a failure raises DbError with the command's text.
void runControl(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError(), sql);
}

} // namespace

StatementScope::StatementScope(QSqlDatabase db) : m_db(std::move(db))
{
    // Outside a transaction, or on a dialect whose transaction survives a failed statement,
    // m_active stays false, so neither the destructor nor release() sends anything.
    if (!m_db.isOpen() || !IsInTransaction(m_db)
        || !DialectOf(m_db).failedStatementAbortsTransaction())
        return;
    runControl(m_db, QStringLiteral("savepoint ") + SavepointName);
    m_active = true;
}

StatementScope::~StatementScope()
{
    if (!m_active)
        return;
    try {
        // Rolling back to a savepoint keeps it defined, so it is released afterwards as well.
        runControl(m_db, QStringLiteral("rollback to savepoint ") + SavepointName);
        runControl(m_db, QStringLiteral("release savepoint ") + SavepointName);
    } catch (const DbError &) {
        // The connection itself is gone; the next statement reports it.
    }
}

void StatementScope::release()
{
    if (!m_active)
        return;
    // Cleared before the release is sent: if that release throws, the destructor does not roll
    // back as well.
    m_active = false;
    runControl(m_db, QStringLiteral("release savepoint ") + SavepointName);
}

void RunStatement(QSqlQuery &query, const Statement &statement, const QStringList &outputs)
{
    // Without binds there is no prepared handle to cancel, so the stop switch is only asked before
    // the statement starts.
    if (statement.binds().isEmpty()) {
        if (const StatementStop *stop = StatementStopFor(query); stop && stop->stopped())
            throw DbError(QStringLiteral("The statement was cancelled"), statement.text());
        if (!query.exec(statement.text()))
            throw DbError(query.lastError(), statement.text());
        return;
    }
    if (!query.prepare(statement.text()))
        throw DbError(query.lastError(), statement.text());
    for (const auto &[name, value] : statement.binds()) {
        // Output names match the bind names in any case: "Result" in `outputs` makes ":result" an
        // output bind.
        const QSql::ParamType type = outputs.contains(name, Qt::CaseInsensitive) ? QSql::Out
                                                                                 : QSql::In;
        query.bindValue(u':' + name, value, type);
    }
    // work done for another thread can be stopped from there (the handles exist only now)
    StatementStop *stop = StatementStopFor(query);
    // The canceller needs the prepared statement's handles, so it is made only after prepare; arm
    // refuses once stop was asked, and the statement then never runs.
    if (stop && !stop->arm(MakeStatementCanceller(StatementStopConnection(), query)))
        throw DbError(QStringLiteral("The statement was cancelled"), statement.text());
    const bool ran = query.exec();
    // Disarmed whether or not exec succeeded, so a later stop() cannot cancel whatever this query
    // runs next.
    if (stop)
        stop->disarm();
    if (!ran)
        throw DbError(query.lastError(), statement.text());
}

void SetStatementLevelRollback(bool on)
{
    statementLevelRollback = on;
}

bool StatementLevelRollback()
{
    return statementLevelRollback;
}

void RunSaveStatement(QSqlDatabase db, QSqlQuery &query, const Statement &statement)
{
    if (!statementLevelRollback) {
        RunStatement(query, statement);
        // finish() frees the result so that the same query can run the next statement of the save.
        query.finish();
        return;
    }
    StatementScope scope(db);
    RunStatement(query, statement);
    query.finish();
    // Reached only on success; an exception leaves the scope active and its destructor rolls back
    // to the savepoint.
    scope.release();
}

void RunInTransaction(QSqlDatabase db, const QList<Statement> &statements,
                      const std::function<void(int index)> &beforeStatement)
{
    TransactionGuard guard(db);
    QSqlQuery query(db);
    try {
        for (int i = 0; i < statements.size(); ++i) {
            if (beforeStatement)
                beforeStatement(i);
            // One query serves every statement of the list, each finished before the next.
            RunSaveStatement(db, query, statements[i]);
        }
    } catch (const DbError &e) {
        // a driver that still calls the dropped connection open (ODBC) is told, so that the
        // next statement opens it again
        if (e.isConnectionLost())
            NoteConnectionLost(db);
        // Rethrown unchanged; the guard is left without commit.
        throw;
    }
    guard.commit();
}
