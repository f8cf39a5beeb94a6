// Long reads on a worker connection: complete results, a live event loop, cancel on the server.
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/SqlExec.h"
#include "db/WorkerRead.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

// Qt Test cases for WorkerRead against a database that TestDatabase creates for the run and drops
// at the end. Each case passes a Statement or a task function to run(), then checks three things:
// the Outcome returned, the DataSet that was filled or left alone, and what pg_stat_activity shows
// of the worker's backend. cleanup() runs after every case, so no case inherits a worker
// connection from the one before.
class TestWorkerRead : public QObject
{
    Q_OBJECT
private slots:
    // Builds W_T with three rows before the main connection opens. The rows hold text beyond
    // ASCII, a quote followed by a semicolon and a comment marker, a negative and an eight-digit
    // numeric, and a null in each of XM and RQ. Later cases compare values, display texts and
    // bound text over exactly these cases.
    void initTestCase();
    void cleanupTestCase();
    // Closing the worker connections after every case means each case starts with none. Without
    // this, a connection kept open by one kind would shift the backend counts another case takes.
    void cleanup();

    void resultIsCompleteAndInOrder();
    void sameValuesAsAnOpenOnTheMainConnection();
    void bindsCarryAnyText();
    void eventLoopServesTimersWhileRowsArrive();
    void cancelStopsTheStatementOnTheServer();
    void cancelKeepsThePreviousResult();
    void failureRaisesAndKeepsThePreviousResult();
    void lostWorkerConnectionIsOpenedAgain();
    void oneConnectionPerKindClosedWithTheSession();
    void seesCommittedRowsOnly();
    void taskStatementsAreCancelledOnTheServer();
    void taskDecidesWhatTheTargetTakes();

private:
    int workerBackends(const QString &kind) const;
    // Backends of the test database sleeping in pg_sleep (a prepared statement shows as
    // "EXECUTE ..." in the activity view: the wait event tells).
    int sleepingBackends() const;

    // Owns the throwaway database; its own connection is the one the pg_stat_activity counts are
    // queried through.
    TestDatabase m_database;
    // Holds the main connection for the whole run, as superuser. It is reset in cleanupTestCase
    // before the database is dropped, so it no longer holds the database while the drop runs.
    std::unique_ptr<TfrmDB> m_module;
};

void TestWorkerRead::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(
        m_database.exec(
            {QStringLiteral(
                 "create table W_T (ID integer, XM varchar(20), JE numeric(12,2), RQ date)"),
             QStringLiteral(
                 "insert into W_T values (1, '张三', 1234.50, date '2026-01-02'), "
                 "(2, 'O''Neil; --', -0.01, null), (3, null, 99999999.99, date '2026-12-31')")},
            &error),
        qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
}

void TestWorkerRead::cleanupTestCase()
{
    // The worker connections are closed first, then the module's main connection, and only then is
    // the database dropped.
    CloseWorkerConnections();
    m_module.reset();
    m_database.drop();
}

void TestWorkerRead::cleanup()
{
    CloseWorkerConnections();
}

int TestWorkerRead::sleepingBackends() const
{
    // The datname filter keeps sleepers of other databases on the same server out of the count;
    // only the test database's pg_sleep backends count.
    return m_database
        .scalar(QStringLiteral("select count(*) from pg_stat_activity where wait_event = "
                               "'PgSleep' and datname = '%1'")
                    .arg(m_database.name()))
        .toInt();
}

// Backends of the worker connections of the test database still running a statement or idle.
int TestWorkerRead::workerBackends(const QString &kind) const
{
    Q_UNUSED(kind);
    // The pid <> pg_backend_pid() condition leaves out the session this query runs on. Only other
    // sessions carrying that application_name are counted.
    return m_database
        .scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = '%1' "
                               "and application_name = 'rarizirovu' and pid <> pg_backend_pid()")
                    .arg(m_database.name()))
        .toInt();
}

// 200000 ordered rows are enough that a result delivered in pieces would show any lost, doubled or
// reordered piece. The row count, rowsRead(), the stored SQL text and every ID are all checked.
void TestWorkerRead::resultIsCompleteAndInOrder()
{
    WorkerRead read(QStringLiteral("order"));
    DataSet target;
    const Statement st(QStringLiteral(
        "select g as ID, 'r' || g as TXT from generate_series(1, 200000) g order by g"));
    QCOMPARE(read.run(target, st), WorkerRead::Outcome::Done);
    QVERIFY(target.isOpen());
    QCOMPARE(target.recordCount(), 200000);
    QCOMPARE(read.rowsRead(), qint64(200000));
    QCOMPARE(target.sql(), st.text());
    // PostgreSQL folds the unquoted aliases to lower case. The lookup with "id" and the one with
    // "TXT" can only both find their column if the field lookup ignores case.
    const int id = target.fieldIndex(QStringLiteral("id"));
    const int txt = target.fieldIndex(QStringLiteral("TXT"));
    // Each row's ID must equal its index plus one. The first mismatch fails with its row number
    // and the value found there, e.g. "row 5 holds 7" for a skipped row.
    for (int row = 0; row < target.recordCount(); ++row) {
        if (target.valueAt(row, id).toInt() != row + 1)
            QFAIL(qPrintable(
                QStringLiteral("row %1 holds %2").arg(row).arg(target.valueAt(row, id).toInt())));
    }
    // Index 199999 is the last row, generated from g = 200000, so its TXT is 'r' || 200000.
    QCOMPARE(target.valueAt(199999, txt).toString(), QStringLiteral("r200000"));
    // After a completed run the target is positioned on its first row.
    QCOMPARE(target.currentPosition(), 0);
}

// The same statement is opened directly with DataSet::open and read again through the worker.
// Every cell's value and display text must match, including the null date and the Chinese name, so
// the worker path converts types the same way.
void TestWorkerRead::sameValuesAsAnOpenOnTheMainConnection()
{
    const Statement st(QStringLiteral("select ID, XM, JE, RQ from W_T order by ID"));
    DataSet direct;
    direct.open(st);
    WorkerRead read(QStringLiteral("values"));
    DataSet viaWorker;
    QCOMPARE(read.run(viaWorker, st), WorkerRead::Outcome::Done);
    QCOMPARE(viaWorker.recordCount(), direct.recordCount());
    QCOMPARE(viaWorker.fieldCount(), direct.fieldCount());
    for (int row = 0; row < direct.recordCount(); ++row) {
        for (int c = 0; c < direct.fieldCount(); ++c) {
            QCOMPARE(viaWorker.valueAt(row, c), direct.valueAt(row, c));
            QCOMPARE(viaWorker.displayTextAt(row, c), direct.displayTextAt(row, c));
        }
    }
}

// The bound name holds a quote, a semicolon and a comment marker. Only row 2 has that XM, and its
// JE of -0.01 is above -1, so exactly one row with ID 2 comes back. A name inlined into the SQL
// text unescaped would not give that row.
void TestWorkerRead::bindsCarryAnyText()
{
    WorkerRead read(QStringLiteral("binds"));
    DataSet target;
    Statement st(QStringLiteral("select ID from W_T where XM = :name and JE > :least"));
    st.bind(QStringLiteral("name"), QStringLiteral("O'Neil; --"));
    st.bind(QStringLiteral("least"), -1);
    QCOMPARE(read.run(target, st), WorkerRead::Outcome::Done);
    QCOMPARE(target.recordCount(), 1);
    QCOMPARE(target.value(QStringLiteral("ID")).toInt(), 2);
}

// A 20 ms timer runs through the read. Ten ticks need about 200 ms of event handling inside a read
// of roughly a second and a half, so only a read that blocks the loop for most of its time fails.
// The progress spy must see at least two signals, the last carrying the full count of 1500.
void TestWorkerRead::eventLoopServesTimersWhileRowsArrive()
{
    WorkerRead read(QStringLiteral("timers"));
    DataSet target;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    // The timer's lambda is connected with this as context and increments a local that outlives
    // the timer, which is stopped right after the read.
    connect(&timer, &QTimer::timeout, this, [&ticks]() { ++ticks; });
    timer.start();
    QSignalSpy progress(&read, &WorkerRead::progress);
    // About a second and a half on the server, rows produced one by one.
    const Statement st(QStringLiteral("select g, pg_sleep(0.001) from generate_series(1, 1500) g"));
    QCOMPARE(read.run(target, st), WorkerRead::Outcome::Done);
    timer.stop();
    QCOMPARE(target.recordCount(), 1500);
    QVERIFY2(ticks >= 10, qPrintable(QStringLiteral("%1 timer ticks during the read").arg(ticks)));
    QVERIFY(progress.count() >= 2);
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(1500));
}

// The single shot has read as its context, so it cannot fire after read is gone. It fires inside
// run()'s event loop at 500 ms, first counting the sleeping backends and then cancelling.
void TestWorkerRead::cancelStopsTheStatementOnTheServer()
{
    WorkerRead read(QStringLiteral("cancel"));
    DataSet target;
    int sleepingBeforeCancel = -1;
    QTimer::singleShot(500, &read, [&]() {
        sleepingBeforeCancel = sleepingBackends();
        read.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(read.run(target, Statement(QStringLiteral("select pg_sleep(60)"))),
             WorkerRead::Outcome::Cancelled);
    // The statement would sleep 60 s. Returning within 30 s shows that run() stopped waiting for
    // it rather than letting it finish.
    QVERIFY2(clock.elapsed() < 30000, "the read waited for the statement");
    // The target was never opened before this read, and the cancelled read must not open it.
    QVERIFY(!target.isOpen());
    // Exactly one sleeper before the cancel proves the statement was running on the server. The
    // later drop to zero is therefore the cancel's doing and not a statement that never started.
    QCOMPARE(sleepingBeforeCancel, 1);
    // The server gives up the statement: no backend keeps sleeping.
    QTRY_COMPARE_WITH_TIMEOUT(sleepingBackends(), 0, 5000);
    // And the worker connection serves the next read.
    QCOMPARE(read.run(target, Statement(QStringLiteral("select 1 as ONE"))),
             WorkerRead::Outcome::Done);
    QCOMPARE(target.value(QStringLiteral("ONE")).toInt(), 1);
}

// A first read fills three rows and moves to the third. The second read is cancelled after 200 ms
// while its 100000 rows at 10 ms each would take over 16 minutes. The rowsReset spy, the row
// count, the position and the SQL text must show that the first result was never touched.
void TestWorkerRead::cancelKeepsThePreviousResult()
{
    WorkerRead read(QStringLiteral("keep"));
    DataSet target;
    QCOMPARE(read.run(target, Statement(QStringLiteral("select ID from W_T order by ID"))),
             WorkerRead::Outcome::Done);
    target.moveTo(2);
    QSignalSpy resets(&target, &DataSet::rowsReset);
    // cancel is invoked from the event loop that run() keeps serving, the same way a button would
    // invoke it.
    QTimer::singleShot(200, &read, &WorkerRead::cancel);
    QCOMPARE(
        read.run(target, Statement(QStringLiteral(
                             "select g as ID, pg_sleep(0.01) from generate_series(1, 100000) g"))),
        WorkerRead::Outcome::Cancelled);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(target.recordCount(), 3);
    QCOMPARE(target.currentPosition(), 2);
    QCOMPARE(target.sql(), QStringLiteral("select ID from W_T order by ID"));
}

// A statement naming a missing column must raise DbError carrying the failing statement text. The
// message names the column in lower case because PostgreSQL folds the unquoted identifier.
// Afterwards the earlier three rows stay, and the same worker serves the next statement.
void TestWorkerRead::failureRaisesAndKeepsThePreviousResult()
{
    WorkerRead read(QStringLiteral("failure"));
    DataSet target;
    QCOMPARE(read.run(target, Statement(QStringLiteral("select ID from W_T order by ID"))),
             WorkerRead::Outcome::Done);
    const QString bad = QStringLiteral("select NO_SUCH_COLUMN from W_T");
    try {
        read.run(target, Statement(bad));
        QFAIL("a failing statement raised nothing");
    } catch (const DbError &e) {
        QCOMPARE(e.statement(), bad);
        QVERIFY(e.text().contains(QStringLiteral("no_such_column")));
    }
    QCOMPARE(target.recordCount(), 3);
    QCOMPARE(read.run(target, Statement(QStringLiteral("select 2 as TWO"))),
             WorkerRead::Outcome::Done);
    QCOMPARE(target.value(QStringLiteral("TWO")).toInt(), 2);
}

// The worker's backend is ended with pg_terminate_backend from the test's own connection, and the
// case waits until it has left pg_stat_activity. The next read must still succeed, and a different
// pid proves it ran on a newly opened connection.
void TestWorkerRead::lostWorkerConnectionIsOpenedAgain()
{
    WorkerRead read(QStringLiteral("lost"));
    DataSet target;
    QCOMPARE(read.run(target, Statement(QStringLiteral("select pg_backend_pid() as PID"))),
             WorkerRead::Outcome::Done);
    const int pid = target.value(QStringLiteral("PID")).toInt();
    QVERIFY(m_database.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid)));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_database
            .scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid))
            .toInt(),
        0, 5000);
    // A read-only statement is run again on a new connection when the old one was found dead.
    QCOMPARE(read.run(target, Statement(QStringLiteral("select pg_backend_pid() as PID"))),
             WorkerRead::Outcome::Done);
    QVERIFY(target.value(QStringLiteral("PID")).toInt() != pid);
}

// Two readers of kind "kindA" report the same backend pid, and "kindB" reports another. The count
// rises by two rather than three, and CloseWorkerConnections brings it back. The counts are taken
// relative to before, so sessions that were already there do not matter.
void TestWorkerRead::oneConnectionPerKindClosedWithTheSession()
{
    const int before = workerBackends(QString());
    WorkerRead a(QStringLiteral("kindA"));
    WorkerRead a2(QStringLiteral("kindA"));
    WorkerRead b(QStringLiteral("kindB"));
    DataSet t1, t2, t3;
    const Statement pid(QStringLiteral("select pg_backend_pid() as PID"));
    QCOMPARE(a.run(t1, pid), WorkerRead::Outcome::Done);
    QCOMPARE(a2.run(t2, pid), WorkerRead::Outcome::Done);
    QCOMPARE(b.run(t3, pid), WorkerRead::Outcome::Done);
    QCOMPARE(t1.value(QStringLiteral("PID")), t2.value(QStringLiteral("PID")));
    QVERIFY(t1.value(QStringLiteral("PID")) != t3.value(QStringLiteral("PID")));
    QCOMPARE(workerBackends(QString()), before + 2);
    CloseWorkerConnections();
    QTRY_COMPARE_WITH_TIMEOUT(workerBackends(QString()), before, 5000);
}

// The insert goes through a DataSet on the main connection and stays uncommitted until CommitWork.
// The worker's own session sees 0 rows before the commit and 1 after it. The row is deleted and
// committed again so later cases still find three rows in W_T.
void TestWorkerRead::seesCommittedRowsOnly()
{
    DataSet insert;
    insert.execute(Statement(QStringLiteral("insert into W_T values (99, 'pending', 0, null)")));
    WorkerRead read(QStringLiteral("committed"));
    DataSet target;
    const Statement count(QStringLiteral("select count(*) as N from W_T where ID = 99"));
    QCOMPARE(read.run(target, count), WorkerRead::Outcome::Done);
    QCOMPARE(target.value(QStringLiteral("N")).toInt(), 0);
    CommitWork(m_module->mainConnection());
    QCOMPARE(read.run(target, count), WorkerRead::Outcome::Done);
    QCOMPARE(target.value(QStringLiteral("N")).toInt(), 1);
    insert.execute(Statement(QStringLiteral("delete from W_T where ID = 99")));
    CommitWork(m_module->mainConnection());
}

// Work of several statements in the worker thread: a transaction of its own, each statement
// stopped on the server by cancel(), nothing of it left behind.
void TestWorkerRead::taskStatementsAreCancelledOnTheServer()
{
    // The task runs on the worker thread and may still be unwinding after run() has returned
    // Cancelled. The counter is therefore shared and atomic, and the lambda captures the shared
    // pointer by value so the counter lives as long as the task.
    WorkerRead read(QStringLiteral("task"));
    DataSet target;
    auto statementsRun = std::make_shared<std::atomic<int>>(0);
    int sleepingBeforeCancel = -1;
    QTimer::singleShot(500, &read, [&]() {
        sleepingBeforeCancel = sleepingBackends();
        read.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    const auto outcome = read.run(
        target, [statementsRun](WorkerTaskContext &context) -> std::optional<WorkerTaskRows> {
            QSqlQuery query(context.db);
            // The guard opens the task's own transaction on the worker connection. Its commit is
            // never reached, so the insert of ID 50 must not last.
            TransactionGuard guard(context.db);
            Statement insert(QStringLiteral("insert into W_T (ID, XM) values (:ID, :XM)"));
            insert.bind(QStringLiteral("ID"), 50);
            insert.bind(QStringLiteral("XM"), QStringLiteral("任务"));
            RunStatement(query, insert);
            ++*statementsRun;
            Statement sleep(QStringLiteral("select pg_sleep(:S)"));
            sleep.bind(QStringLiteral("S"), 60);
            RunStatement(query, sleep); // cancelled: raises
            ++*statementsRun;
            RunStatement(query, insert); // never reached
            ++*statementsRun;
            guard.commit();
            return std::nullopt;
        });
    QCOMPARE(outcome, WorkerRead::Outcome::Cancelled);
    QVERIFY2(clock.elapsed() < 30000, "the task was waited for");
    QCOMPARE(sleepingBeforeCancel, 1);
    // The pg_sleep is gone on the server within 5 s of the cancel, not after its 60 s.
    QTRY_COMPARE_WITH_TIMEOUT(sleepingBackends(), 0, 5000);
    // the task ended with the interrupted statement; its transaction went with it
    QTRY_COMPARE_WITH_TIMEOUT(statementsRun->load(), 1, 5000);
    // Counted over m_database's own connection, so only a committed row of ID 50 would show.
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from W_T where ID = 50")).toInt(),
             0);
    QVERIFY(!target.isOpen());
}

// A task decides what the target takes in three ways. An empty optional leaves the earlier three
// rows. An exception propagates as DbError and also leaves them. Returned WorkerTaskRows replace
// them with the task's rows and its bound statement.
void TestWorkerRead::taskDecidesWhatTheTargetTakes()
{
    WorkerRead read(QStringLiteral("task"));
    DataSet target;
    QCOMPARE(read.run(target, Statement(QStringLiteral("select ID from W_T order by ID"))),
             WorkerRead::Outcome::Done);
    // nothing handed over: the target stays
    QCOMPARE(read.run(target, [](WorkerTaskContext &) { return std::optional<WorkerTaskRows>(); }),
             WorkerRead::Outcome::Done);
    QCOMPARE(target.recordCount(), 3);
    // a failure raises and the target stays
    try {
        read.run(target, [](WorkerTaskContext &context) -> std::optional<WorkerTaskRows> {
            QSqlQuery query(context.db);
            RunStatement(query, Statement(QStringLiteral("select NO_SUCH_COLUMN from W_T")));
            return std::nullopt;
        });
        QFAIL("a failing task raised nothing");
    } catch (const DbError &e) {
        QVERIFY(e.text().contains(QStringLiteral("no_such_column")));
    }
    QCOMPARE(target.recordCount(), 3);
    // rows read by the task, with their statement
    const Statement last(QStringLiteral("select XM from W_T where ID = :ID"));
    QCOMPARE(read.run(target,
                      [last](WorkerTaskContext &context) -> std::optional<WorkerTaskRows> {
                          // last is captured by value into a lambda that is not mutable, so it is
                          // const inside; bind needs this non-const copy.
                          Statement st = last;
                          st.bind(QStringLiteral("ID"), 2);
                          QSqlQuery query(context.db);
                          // The query is set forward-only before it runs, so its rows are read
                          // once, front to back.
                          query.setForwardOnly(true);
                          // The context's rows and stop members go to ReadLoadedResult with the
                          // result; afterwards rowsRead() reports 1, the single row read.
                          RunStatement(query, st);
                          return WorkerTaskRows{st,
                                                ReadLoadedResult(context.db, query, st.text(),
                                                                 {&context.rows, &context.stop})};
                      }),
             WorkerRead::Outcome::Done);
    QCOMPARE(target.recordCount(), 1);
    // Row 2's XM comes back exactly as stored, quote and all, and the statement kept by the target
    // still carries ID bound to 2.
    QCOMPARE(target.text(QStringLiteral("XM")), QStringLiteral("O'Neil; --"));
    QCOMPARE(target.statement().boundValue(QStringLiteral("ID")).toInt(), 2);
    QCOMPARE(read.rowsRead(), qint64(1));
}

QTEST_MAIN(TestWorkerRead)
#include "tst_workerread.moc"
