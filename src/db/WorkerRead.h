#pragma once

#include "db/Connections.h"
#include "db/DataSet.h"
#include "db/Statement.h"

#include <QObject>
#include <QString>

#include <memory>

#include <atomic>
#include <functional>
#include <optional>

struct ReadJob;

// What a piece of work (WorkerRead::run with a task) may use in the worker thread.
struct WorkerTaskContext
{
    QSqlDatabase db;               // the worker connection, owned by this thread
    const std::atomic<bool> &stop; // set once the read is cancelled
    std::atomic<qint64> &rows;     // rows fetched so far, for the progress
};

// The rows a task hands to the target: what DataSet::adoptResult takes.
struct WorkerTaskRows
{
    Statement statement;
    LoadedResult rows;
};

// Runs in the worker thread, on the worker connection. Every statement it runs through
// RunStatement (SqlExec.h) - a procedure's call included - is interrupted on the server by
// cancel(). Returns the target's rows, or nothing to leave the target as it was; a failure
// raises DbError. What else it finds out it keeps in state it shares with the caller (a
// cancelled run() returns before the task has ended).
using WorkerTask = std::function<std::optional<WorkerTaskRows>(WorkerTaskContext &context)>;

// A read-only statement that may take long (a list, an analysis, a report), run on a worker
// connection in a thread of its own so that the window keeps painting, serving its timers and
// answering Esc while the server works and the rows arrive.
//
// Each kind of window has one worker connection at most, opened on first use with the
// settings of the source connection (the main connection: same server, schema and user) and
// closed with the session (CloseWorkerConnections). The worker connection commits every
// statement by itself: it sees what others have committed, never the main connection's
// pending changes — statements inside a save stay on the main connection.
//
// run() waits for the result in a local event loop. The target data set changes only when a
// read completes: it then holds every row in the statement's order, as DataSet::open()
// would have loaded it. A cancelled or failed read leaves the target as it was.
class WorkerRead : public QObject
{
    Q_OBJECT
public:
    explicit WorkerRead(QString kind, QString sourceAlias = MainAlias, QObject *parent = nullptr);
    ~WorkerRead() override;

    enum class Outcome
    {
        Done,
        Cancelled
    };

    // Runs `statement` and waits for it; the target takes the rows when it completes.
    // Failure raises DbError (on the server's refusal, a lost connection, ...). A call
    // while a read is running is refused with AppError: one read per object at a time.
    Outcome run(DataSet &target, const Statement &statement);
    // Runs `task` in the worker thread and waits for it, as a read. Work that writes brings
    // its own transaction (the worker connection commits every statement by itself) and
    // ends it before it returns; a failed or cancelled task must leave nothing behind.
    Outcome run(DataSet &target, WorkerTask task);
    // Asks the server to stop the running statement and stops fetching rows; run() returns
    // Cancelled at once. Nothing happens when no read is running.
    void cancel();

    bool isRunning() const;
    // Rows fetched so far by the running (or the last) read, and its time in milliseconds.
    qint64 rowsRead() const;
    qint64 elapsedMs() const;

    QString kind() const { return m_kind; }
    // The Qt connection name of the worker connection of a kind.
    static QString connectionAliasOf(const QString &kind);

signals:
    void started();
    // About every 100 ms while a read runs.
    void progress(qint64 rows, qint64 elapsedMs);
    void finished();

private:
    Outcome start(DataSet &target, const Statement &statement, WorkerTask task);

    QString m_kind;
    QString m_sourceAlias;
    std::shared_ptr<ReadJob> m_job;
};

// Closes every worker connection and ends their threads (end of the session, log-out).
void CloseWorkerConnections();
