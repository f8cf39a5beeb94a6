#include "db/WorkerRead.h"

#include "app/AppError.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/StatementCancel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

// One read, shared by the window's thread and the worker thread. The worker writes the
// result and the error before it sets `done`; the window's thread reads them only after.
struct ReadJob
{
    Statement statement; // of a plain read
    WorkerTask task;     // or the work to do instead
    QString sourceAlias;
    QString signature; // of the source connection when the read began
    QString alias;     // the worker connection

    std::atomic<qint64> rows{0};
    StatementStop stop;
    std::atomic<bool> done{false};
    std::atomic<qint64> elapsed{0};
    QElapsedTimer clock;

    std::optional<WorkerTaskRows> result;
    std::optional<DbError> error;

    QEventLoop *loop = nullptr; // the window's thread only
};

namespace {

// A worker thread and the connection it owns. Qt SQL connections belong to the thread that
// opened them, so the connection is opened, used and closed only in `thread`.
struct WorkerThread
{
    QThread thread;
    QObject *host = nullptr; // lives in `thread`
    // Worker thread only: the source connection's signature when the worker's was opened.
    std::optional<QString> openedWith;
    // The window's thread only: the read the thread is busy with, if any.
    std::weak_ptr<ReadJob> current;
};

// The worker threads by kind. Closed with the session, and at the latest when the application
// object goes (qAddPostRoutine); a thread still running at the very end of the process is left
// to the operating system rather than destroyed while it runs.
struct WorkerMap : std::map<QString, std::unique_ptr<WorkerThread>>
{
    ~WorkerMap()
    {
        for (auto &entry : *this) {
            if (entry.second && entry.second->thread.isRunning())
                (void)entry.second.release();
        }
    }
};

WorkerMap &workers()
{
    static WorkerMap map;
    return map;
}

void requestStop(ReadJob &job)
{
    job.stop.stop();
}

void closeWorkerConnection(WorkerThread &worker, const QString &alias)
{
    worker.openedWith.reset();
    RemoveConnection(alias);
}

void ensureOpen(WorkerThread &worker, const ReadJob &job)
{
    if (worker.openedWith && *worker.openedWith == job.signature && IsConnectionOpen(job.alias))
        return;
    closeWorkerConnection(worker, job.alias);
    OpenConnectionLike(job.alias, job.sourceAlias);
    worker.openedWith = job.signature;
}

// Runs the job's statement once on the open worker connection.
void readOnce(const std::shared_ptr<ReadJob> &job)
{
    QSqlDatabase db = ConnectionOf(job->alias);
    const QString &text = job->statement.text();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.prepare(text))
        throw DbError(query.lastError(), text);
    for (const auto &[name, value] : job->statement.binds())
        query.bindValue(u':' + name, value);
    const bool ran = job->stop.arm(MakeStatementCanceller(db, query)) && query.exec();
    job->stop.disarm();
    if (!ran && !job->stop.stopped())
        throw DbError(query.lastError(), text);
    if (ran)
        job->result = WorkerTaskRows{
            job->statement, ReadLoadedResult(db, query, text, {&job->rows, &job->stop.flag()})};
    query.finish();
}

// Does the job's work once on the open worker connection.
void workOnce(const std::shared_ptr<ReadJob> &job)
{
    if (!job->task) {
        readOnce(job);
        return;
    }
    QSqlDatabase db = ConnectionOf(job->alias);
    StatementStopScope scope(db, job->stop);
    WorkerTaskContext context{db, job->stop.flag(), job->rows};
    job->result = job->task(context);
}

// True when the connection still answers (after a failure: was it the statement or the
// connection that failed?).
bool answers(const QString &alias)
{
    QSqlQuery probe(ConnectionOf(alias));
    return probe.exec(QStringLiteral("select 1 from dual")) ||
           probe.exec(QStringLiteral("select 1"));
}

// Runs in the worker thread.
void runJob(WorkerThread &worker, const std::shared_ptr<ReadJob> &job)
{
    try {
        if (!job->stop.stopped()) {
            const bool wasOpen = worker.openedWith && IsConnectionOpen(job->alias);
            ensureOpen(worker, *job);
            try {
                workOnce(job);
            } catch (const DbError &) {
                // A connection that was lost while idle (server restarted, session killed)
                // is opened anew and the read, which changes nothing, runs once more. Work
                // that writes is not repeated: its failure is the caller's to report.
                if (job->task || job->stop.stopped() || !wasOpen || answers(job->alias))
                    throw;
                closeWorkerConnection(worker, job->alias);
                ensureOpen(worker, *job);
                job->rows = 0;
                job->result.reset();
                workOnce(job);
            }
        }
    } catch (const DbError &e) {
        if (!job->stop.stopped())
            job->error = e;
        // A connection that failed is opened anew for the next read.
        if (!answers(job->alias))
            closeWorkerConnection(worker, job->alias);
    }
    job->elapsed = job->clock.elapsed();
    job->done = true;
    QMetaObject::invokeMethod(
        qApp,
        [job]() {
            if (job->loop)
                job->loop->quit();
        },
        Qt::QueuedConnection);
}

WorkerThread &workerFor(const QString &kind)
{
    auto &map = workers();
    auto it = map.find(kind);
    if (it != map.end())
        return *it->second;
    auto worker = std::make_unique<WorkerThread>();
    worker->thread.setObjectName(QStringLiteral("read:") + kind);
    worker->host = new QObject;
    worker->host->moveToThread(&worker->thread);
    worker->thread.start();
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        qAddPostRoutine(&CloseWorkerConnections);
    }
    return *map.emplace(kind, std::move(worker)).first->second;
}

} // namespace

WorkerRead::WorkerRead(QString kind, QString sourceAlias, QObject *parent)
    : QObject(parent), m_kind(std::move(kind)), m_sourceAlias(std::move(sourceAlias))
{}

WorkerRead::~WorkerRead()
{
    cancel();
}

QString WorkerRead::connectionAliasOf(const QString &kind)
{
    return MainAlias + QStringLiteral("#") + kind;
}

bool WorkerRead::isRunning() const
{
    return m_job && m_job->loop;
}

qint64 WorkerRead::rowsRead() const
{
    return m_job ? m_job->rows.load() : 0;
}

qint64 WorkerRead::elapsedMs() const
{
    if (!m_job)
        return 0;
    return m_job->done ? m_job->elapsed.load() : m_job->clock.elapsed();
}

void WorkerRead::cancel()
{
    if (!isRunning())
        return;
    requestStop(*m_job);
    m_job->loop->quit();
}

WorkerRead::Outcome WorkerRead::run(DataSet &target, const Statement &statement)
{
    return start(target, statement, WorkerTask());
}

WorkerRead::Outcome WorkerRead::run(DataSet &target, WorkerTask task)
{
    return start(target, Statement(), std::move(task));
}

WorkerRead::Outcome WorkerRead::start(DataSet &target, const Statement &statement, WorkerTask task)
{
    if (isRunning())
        throw AppError(QStringLiteral("A read is already running"));
    QSqlDatabase source = ConnectionOf(m_sourceAlias);
    EnsureConnection(source); // a source the server dropped is opened again first
    if (!source.isOpen())
        throw DbError(QStringLiteral("The connection %1 is not open").arg(m_sourceAlias),
                      statement.text());

    auto job = std::make_shared<ReadJob>();
    job->statement = statement;
    job->task = std::move(task);
    job->sourceAlias = m_sourceAlias;
    job->signature = ConnectionSignature(source);
    job->alias = connectionAliasOf(m_kind);
    job->clock.start();
    m_job = job;

    WorkerThread &worker = workerFor(m_kind);
    worker.current = job;
    WorkerThread *workerPtr = &worker;
    QMetaObject::invokeMethod(
        worker.host, [workerPtr, job]() { runJob(*workerPtr, job); }, Qt::QueuedConnection);

    QPointer<WorkerRead> self(this);
    QPointer<DataSet> guardedTarget(&target);
    QEventLoop loop;
    job->loop = &loop;
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this,
            [this, job]() { emit progress(job->rows.load(), job->clock.elapsed()); });
    tick.start();
    emit started();
    if (!job->done)
        loop.exec();
    job->loop = nullptr;
    if (!self)
        return Outcome::Cancelled;
    tick.stop();
    emit progress(job->rows.load(), elapsedMs());

    if (job->stop.stopped() || !guardedTarget) {
        emit finished();
        return Outcome::Cancelled;
    }
    if (job->error) {
        emit finished();
        throw *job->error;
    }
    if (job->result)
        target.adoptResult(job->result->statement, std::move(job->result->rows));
    emit finished();
    return Outcome::Done;
}

void CloseWorkerConnections()
{
    auto &map = workers();
    for (auto &[kind, owned] : map) {
        WorkerThread *worker = owned.release();
        if (auto job = worker->current.lock()) {
            requestStop(*job);
            if (job->loop)
                job->loop->quit(); // its run() must not wait for a thread that ends
        }
        const QString alias = WorkerRead::connectionAliasOf(kind);
        QMetaObject::invokeMethod(
            worker->host,
            [worker, alias]() {
                closeWorkerConnection(*worker, alias);
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        // A statement the driver cannot interrupt ends on the server by itself; its thread
        // is then left to finish on its own rather than holding up the end of the session.
        if (!worker->thread.wait(3000))
            continue;
        delete worker->host;
        delete worker;
    }
    map.clear();
}
