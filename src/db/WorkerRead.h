#pragma once

#include "db/Connections.h"
#include "db/Statement.h"

#include <QObject>
#include <QString>

#include <memory>

class DataSet;
struct ReadJob;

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
    QString m_kind;
    QString m_sourceAlias;
    std::shared_ptr<ReadJob> m_job;
};

// Closes every worker connection and ends their threads (end of the session, log-out).
void CloseWorkerConnections();
