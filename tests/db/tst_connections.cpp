// Connections by alias, the two transaction modes, the transaction guard and the second
// connection opened with the password kept in XT_DBMS00.
#include "common/ScratchServer.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/DriverSupport.h"
#include "db/PasswordForms.h"
#include "db/SqlDialect.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QTest>

#include <thread>

// Qt Test fixture whose private slots QTest runs one after another as test functions. initTestCase
// builds one database, role and pair of tables for the whole run; init reopens the main connection
// and empties both tables before every test, so each test starts with zero committed rows and a
// fresh m_mainPid. What is committed is always checked through m_database, a session of its own,
// never through the main connection.
class TestConnections : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void aliasesIgnoreCase_data();
    void aliasesIgnoreCase();
    void mainKeepsTransactionOpen();
    void commitTexts_data();
    void commitTexts();
    void rollbackTexts_data();
    void rollbackTexts();
    void bootstrapCommitsEachStatement();
    void guardCommits();
    void guardRollsBackOnException();
    void guardRollsBackEarlierPendingWork();
    void failedStatementKeepsTransactionUsable();
    void statementWrites_data();
    void statementWrites();
    void idleMainConnectionHoldsNoLocks();
    void endingWithoutWorkStaysIdle();
    void wrongPasswordRaises();
    void secondConnectionOpensForActiveRow();
    void secondConnectionComparesUserUpperCased();
    void secondConnectionWithoutActiveRowFails();
    void secondConnectionQueryFailureRaises();
    void dialectFollowsTheDatabase();
    void missingDriverRaises();
    void odbcConnectionText();
    void copyInAWorkerThreadKeepsTheOdbcDriver();

    void lostConnectionErrors_data();
    void lostConnectionErrors();
    void terminatedSessionIsReportedThenReopened();
    void connectionClosedByTheProgramStaysClosed();
    void saveCutByTheLossWritesNothing();
    void sessionLostAtCommitOpensAgain();
    void stoppedServerIsReachedAgainOnceBack();

private:
    // Counts RZ_T rows from m_database's own session, so a row the main connection wrote but has
    // not committed is not counted. The default "true" makes the where clause match every row; the
    // text is appended to the statement as given.
    int committedRows(const QString &where = QStringLiteral("true")) const;
    // The locks the main connection's server session holds and its state, as another
    // session sees them.
    int mainLocks() const;
    // Reads pg_stat_activity for m_mainPid: "idle" means no transaction is open on the main
    // session, "idle in transaction" means one is open and waiting for its end.
    QString mainState() const;
    // Backend process id of the main session, read in init right after openMain. Tests that end
    // the session and let it reopen do not read it again, so afterwards it names the ended
    // session.
    qint64 m_mainPid = 0;
    // Ends the main connection's session on the server, as a restart or an administrator
    // would.
    void terminateMainSession();

    TestDatabase m_database;
    // Holds the main and bootstrap connections the tests open and close; created once in
    // initTestCase and released in cleanupTestCase.
    std::unique_ptr<TfrmDB> m_module;
    QString m_role;
    // Plain password of m_role; the second-connection tests store it only in scrambled form in
    // XT_DBMS00.
    QString m_rolePassword;
};

void TestConnections::initTestCase()
{
    QString error;
    // A failure here aborts the whole test case, since every later test needs this database.
    QVERIFY2(m_database.create(&error), qPrintable(error));
    m_role = m_database.name() + QStringLiteral("_Ado"); // mixed case on purpose
    // The password mixes quotes, a semicolon and a non-ASCII character, so the role can only log
    // in if every step that passes the password on keeps it intact.
    m_rolePassword = QStringLiteral("pw'; \"它\"");
    QVERIFY2(m_database.createRole(m_role, m_rolePassword, &error), qPrintable(error));
    // The second-connection tests fill XT_DBMS00 in column order: user name, scrambled password,
    // then '1' for a row OpenAdoConnection accepts or '0' for one it refuses.
    QVERIFY2(m_database.exec({QStringLiteral("create table RZ_T (ID integer, NAME text)"),
                              QStringLiteral("create table XT_DBMS00 (SJKYH0 varchar(80), SJKKL0 "
                                             "varchar(400), SYZT00 char(1))")},
                             &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
}

// Runs before every test, including those that closed the main connection or pointed it at another
// server, so each starts from the main connection on m_database.
void TestConnections::init()
{
    m_module->openMain(m_database.superuser());
    // A plain select; a read on the main connection opens no transaction, so the main session is
    // idle again when the truncate below runs on the other session.
    DataSet pid(MainAlias);
    pid.setSql(QStringLiteral("select pg_backend_pid() as PID"));
    pid.open();
    m_mainPid = pid.value(QStringLiteral("PID")).toLongLong();
    QString error;
    // Truncate takes an exclusive lock on each table, so it would wait on any lock the main
    // session still held on them.
    QVERIFY2(m_database.exec(
                 {QStringLiteral("truncate RZ_T"), QStringLiteral("truncate XT_DBMS00")}, &error),
             qPrintable(error));
}

void TestConnections::cleanupTestCase()
{
    // The module is released before the drop: PostgreSQL refuses to drop a database while other
    // sessions are still connected to it.
    m_module.reset();
    m_database.drop();
}

int TestConnections::committedRows(const QString &where) const
{
    return m_database.scalar(QStringLiteral("select count(*) from RZ_T where ") + where).toInt();
}

// Counts the rows pg_locks shows for the main session. An open transaction holds at least its own
// virtual transaction id lock, so 0 means none is open.
int TestConnections::mainLocks() const
{
    return m_database
        .scalar(QStringLiteral("select count(*) from pg_locks where pid=%1").arg(m_mainPid))
        .toInt();
}

QString TestConnections::mainState() const
{
    return m_database
        .scalar(QStringLiteral("select state from pg_stat_activity where pid=%1").arg(m_mainPid))
        .toString();
}

// Three spellings of one alias; each must reach the same open connection.
void TestConnections::aliasesIgnoreCase_data()
{
    QTest::addColumn<QString>("alias");
    QTest::newRow("as written") << "His_DB";
    QTest::newRow("upper") << "HIS_DB";
    QTest::newRow("lower") << "his_db";
}

void TestConnections::aliasesIgnoreCase()
{
    QFETCH(QString, alias);
    QVERIFY(IsConnectionOpen(alias));
    DataSet query(alias);
    query.setSql(QStringLiteral("select current_database() DB"));
    query.open();
    // The column alias DB is unquoted, so the server reports it as db; the lookup still finds it,
    // and the database name proves which connection answered.
    QCOMPARE(query.text(QStringLiteral("db")), m_database.name());
}

// The main connection keeps its transaction open: the insert starts it and only a commit, a
// rollback or closing the connection ends it.
void TestConnections::mainKeepsTransactionOpen()
{
    ExecSql(QStringLiteral("insert into RZ_T values (1, 'a')"));
    QVERIFY(IsInTransaction(frmDB().mainConnection()));
    QCOMPARE(committedRows(), 0); // another session does not see it yet
    m_module->closeMain();        // closing rolls back what was not committed
    QCOMPARE(committedRows(), 0);
}

// Each text must be taken as a commit whatever its case, a trailing semicolon or surrounding
// blanks.
void TestConnections::commitTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Commit") << "Commit";
    QTest::newRow("COMMIT;") << "COMMIT;";
    QTest::newRow("blanks") << "  commit  ";
}

void TestConnections::commitTexts()
{
    QFETCH(QString, text);
    ExecSql(QStringLiteral("insert into RZ_T values (1, 'a')"));
    ExecSql(text);
    QCOMPARE(committedRows(), 1);
    // The next transaction is open again: this one is not seen until its own commit.
    ExecSql(QStringLiteral("insert into RZ_T values (2, 'b')"));
    // Trace: row 1 was committed by the text above and row 2 waits in the new transaction, so the
    // other session still counts 1; after RollBack row 2 is gone and the count stays 1.
    QCOMPARE(committedRows(), 1);
    ExecSql(QStringLiteral("RollBack"));
    QCOMPARE(committedRows(), 1);
}

void TestConnections::rollbackTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("RollBack") << "RollBack";
    QTest::newRow("rollback;") << "rollback;";
}

// Row 1 is discarded by the rollback text, so the Commit that follows has nothing to commit and
// the count stays 0.
void TestConnections::rollbackTexts()
{
    QFETCH(QString, text);
    ExecSql(QStringLiteral("insert into RZ_T values (1, 'a')"));
    ExecSql(text);
    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(committedRows(), 0);
}

// The bootstrap connection, under the alias LOGIN, runs in autocommit: each statement is committed
// as it runs, so the other session sees the row without any Commit.
void TestConnections::bootstrapCommitsEachStatement()
{
    m_module->openBootstrap(m_database.superuser());
    QVERIFY(!IsInTransaction(ConnectionOf(QStringLiteral("LOGIN"))));
    // Lowercase on purpose: the alias lookup ignores case here as it does for the main connection.
    DataSet query(QStringLiteral("login"));
    ExecSqlOn(query, QStringLiteral("insert into RZ_T values (5, 'boot')"));
    QCOMPARE(committedRows(), 1);
    m_module->closeBootstrap();
    QVERIFY(!m_module->isBootstrapOpen());
}

// The guard's commit ends the transaction and starts no new one; the server's "idle" state shows
// that no empty transaction stays open after the save.
void TestConnections::guardCommits()
{
    {
        TransactionGuard guard(frmDB().mainConnection());
        ExecSql(QStringLiteral("insert into RZ_T values (1, 'a')"));
        ExecSql(QStringLiteral("insert into RZ_T values (2, 'b')"));
        guard.commit();
    }
    QCOMPARE(committedRows(), 2);
    // nothing is left open behind the save: the next transaction waits for the next write
    QVERIFY(!IsInTransaction(frmDB().mainConnection()));
    QCOMPARE(mainState(), QStringLiteral("idle"));
}

// The second insert names a table that does not exist, so ExecSql throws and guard.commit is never
// reached; leaving the try block destroys the guard during the unwind, which rolls back the first
// insert.
void TestConnections::guardRollsBackOnException()
{
    bool raised = false;
    try {
        TransactionGuard guard(frmDB().mainConnection());
        ExecSql(QStringLiteral("insert into RZ_T values (1, 'first half')"));
        ExecSql(QStringLiteral("insert into RZ_MISSING values (2)"));
        guard.commit();
    } catch (const DbError &e) {
        raised = true;
        QVERIFY(e.statement().contains(QStringLiteral("RZ_MISSING")));
        QVERIFY(!e.text().isEmpty());
    }
    QVERIFY(raised);
    // Trace: after the rollback nothing is pending, so this Commit keeps 0 rows; the insert below
    // opens a fresh transaction and its Commit makes the count 1.
    ExecSql(QStringLiteral("Commit")); // nothing of the failed save is left to commit
    QCOMPARE(committedRows(), 0);
    // And the always-open transaction works again.
    ExecSql(QStringLiteral("insert into RZ_T values (3, 'after')"));
    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(committedRows(), 1);
}

// The pending insert and the guarded one share the main connection's single transaction, so the
// guard's rollback on leaving without commit discards both, and the Commit after it keeps 0 rows.
void TestConnections::guardRollsBackEarlierPendingWork()
{
    ExecSql(QStringLiteral("insert into RZ_T values (1, 'pending')"));
    {
        TransactionGuard guard(frmDB().mainConnection());
        ExecSql(QStringLiteral("insert into RZ_T values (2, 'in guard')"));
    } // left without commit
    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(committedRows(), 0);
}

// On PostgreSQL an error normally leaves the whole transaction refusing further statements; here
// the rows inserted before and after the failed statement must both commit, giving 2.
void TestConnections::failedStatementKeepsTransactionUsable()
{
    ExecSql(QStringLiteral("insert into RZ_T values (1, 'kept')"));
    QVERIFY_THROWS_EXCEPTION(
        DbError, ExecSql(QStringLiteral("insert into RZ_T values ('not a number', 'x')")));
    ExecSql(QStringLiteral("insert into RZ_T values (2, 'kept too')"));
    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(committedRows(), 2);
}

// StatementWrites decides whether a statement counts as a write. Leading blanks, new lines,
// brackets and comments are passed over; text starting with select or with counts as a read;
// everything else counts as a write, including "selected", which only begins with select, and
// empty text.
void TestConnections::statementWrites_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("writes");
    QTest::newRow("select") << "select * from RZ_T" << false;
    QTest::newRow("upper, blanks, lines") << "\n   SELECT 1 from dual" << false;
    QTest::newRow("bracketed") << "(select 1) union (select 2)" << false;
    QTest::newRow("with") << "with a as (select 1) select * from a" << false;
    QTest::newRow("comments first") << "-- list\n/* rows */ select 1" << false;
    QTest::newRow("insert") << "insert into RZ_T values (1, 'a')" << true;
    QTest::newRow("update") << " Update ZY_FYMX00 set SHJG00=:R" << true;
    QTest::newRow("delete") << "delete from RZ_T" << true;
    QTest::newRow("block") << "begin\n null;\nend;" << true;
    QTest::newRow("selected is not select") << "selected" << true;
    QTest::newRow("empty") << "" << true;
}

void TestConnections::statementWrites()
{
    QFETCH(QString, sql);
    QFETCH(bool, writes);
    QCOMPARE(StatementWrites(sql), writes);
}

// Reads on the main connection run outside a transaction and hold nothing; the first write
// opens the transaction, which holds its locks until "Commit" or "RollBack".
void TestConnections::idleMainConnectionHoldsNoLocks()
{
    // Proves init read a real pid; with 0 the lock and state queries would match no session and
    // pass without checking anything.
    QVERIFY(m_mainPid > 0);
    DataSet read(MainAlias);
    read.setSql(QStringLiteral("select * from RZ_T"));
    read.open();
    read.close();
    QVERIFY(!IsInTransaction(frmDB().mainConnection()));
    // Zero locks right after a read shows the read left no transaction open on the server.
    QCOMPARE(mainLocks(), 0);
    QCOMPARE(mainState(), QStringLiteral("idle"));

    ExecSql(QStringLiteral("insert into RZ_T values (1, 'a')"));
    QVERIFY(IsInTransaction(frmDB().mainConnection()));
    // The insert's transaction holds locks on RZ_T until it ends.
    QVERIFY(mainLocks() > 0);
    QCOMPARE(mainState(), QStringLiteral("idle in transaction"));
    read.open(); // a read after the write belongs to the transaction: it sees the row
    QCOMPARE(read.recordCount(), 1);
    read.close();

    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(committedRows(), 1);
    QCOMPARE(mainLocks(), 0);
    QCOMPARE(mainState(), QStringLiteral("idle"));
    read.open();
    // Reopening the read after the commit takes no lock, since no write has started a new
    // transaction.
    QCOMPARE(mainLocks(), 0);
}

// A Commit or RollBack with nothing open must not start a transaction of its own, which would
// leave the session "idle in transaction".
void TestConnections::endingWithoutWorkStaysIdle()
{
    ExecSql(QStringLiteral("Commit"));
    ExecSql(QStringLiteral("RollBack"));
    QVERIFY(!IsInTransaction(frmDB().mainConnection()));
    QCOMPARE(mainState(), QStringLiteral("idle"));
    // and the next write is still held back until its own commit
    ExecSql(QStringLiteral("insert into RZ_T values (2, 'b')"));
    QCOMPARE(committedRows(), 0);
    ExecSql(QStringLiteral("RollBack"));
    QCOMPARE(committedRows(), 0);
    // After the rollback no lock is left; the rolled-back insert was the only write.
    QCOMPARE(mainLocks(), 0);
}

// A wrong password must raise DbError rather than leave an open connection under the alias.
void TestConnections::wrongPasswordRaises()
{
    ConnectionSettings settings = m_database.superuser();
    settings.password += QStringLiteral("x");
    QVERIFY_THROWS_EXCEPTION(
        DbError, OpenConnection(QStringLiteral("RZ_WRONG"), settings, TransactionMode::AutoCommit));
    QVERIFY(!IsConnectionOpen(QStringLiteral("RZ_WRONG")));
    // Called after the failed open as well, so the alias is not left behind for later tests.
    RemoveConnection(QStringLiteral("RZ_WRONG"));
}

// OpenAdoConnection reads XT_DBMS00 through the main connection's qryCmd, takes the row for m_role
// marked '1', recovers its password and opens SecondAlias as that role; current_user shows which
// role the new session logged in as.
void TestConnections::secondConnectionOpensForActiveRow()
{
    QString error;
    // The password is scrambled with a salt before it is stored.
    const QString scrambled = EncryptWithSalt(QStringLiteral("salt1"), m_rolePassword);
    QVERIFY2(
        m_database.exec(
            QStringLiteral("insert into XT_DBMS00 values ('%1', '%2', '1')").arg(m_role, scrambled),
            &error),
        qPrintable(error));
    QVERIFY(OpenAdoConnection(SecondAlias, frmDB().qryCmd(), m_database.name(), m_role));
    // The alias text "adohis" must reach the connection just opened as SecondAlias.
    DataSet query(QStringLiteral("adohis"));
    query.setSql(QStringLiteral("select current_user U"));
    query.open();
    QCOMPARE(query.text(QStringLiteral("U")), m_role);
    CloseConnection(SecondAlias);
}

// The lookup uses m_role as written, so the match must ignore case; the salt differs from the test
// above, and the same password must still come back.
void TestConnections::secondConnectionComparesUserUpperCased()
{
    QString error;
    const QString scrambled = EncryptWithSalt(QStringLiteral("s"), m_rolePassword);
    // The stored name differs from the connecting one only in case.
    QVERIFY2(m_database.exec(QStringLiteral("insert into XT_DBMS00 values ('%1', '%2', '1')")
                                 .arg(m_role.toLower(), scrambled),
                             &error),
             qPrintable(error));
    QVERIFY(OpenAdoConnection(SecondAlias, frmDB().qryCmd(), m_database.name(), m_role));
    CloseConnection(SecondAlias);
}

// The only row is marked '0', so OpenAdoConnection returns false and no connection is left open
// under SecondAlias.
void TestConnections::secondConnectionWithoutActiveRowFails()
{
    QString error;
    const QString scrambled = EncryptWithSalt(QStringLiteral("s"), m_rolePassword);
    QVERIFY2(
        m_database.exec(
            QStringLiteral("insert into XT_DBMS00 values ('%1', '%2', '0')").arg(m_role, scrambled),
            &error),
        qPrintable(error));
    QVERIFY(!OpenAdoConnection(SecondAlias, frmDB().qryCmd(), m_database.name(), m_role));
    QVERIFY(!IsConnectionOpen(SecondAlias));
}

// Two failures must surface as exceptions instead of false: a DataSet on an alias that was never
// opened gives AppError, and a query the connected role may not run gives DbError.
void TestConnections::secondConnectionQueryFailureRaises()
{
    DataSet unbound(QStringLiteral("RZ_NEVER_OPENED"));
    QVERIFY_THROWS_EXCEPTION(AppError,
                             OpenAdoConnection(SecondAlias, unbound, m_database.name(), m_role));
    // A role that may not read XT_DBMS00: the query fails, and that failure is not swallowed.
    const QString alias = QStringLiteral("RZ_PLAIN");
    OpenConnection(alias, m_database.as(m_role, m_rolePassword), TransactionMode::AutoCommit);
    {
        DataSet restricted(alias);
        QVERIFY_THROWS_EXCEPTION(
            DbError, OpenAdoConnection(SecondAlias, restricted, m_database.name(), m_role));
    }
    RemoveConnection(alias);
}

// --- lost connections ---------------------------------------------------------------------

void TestConnections::terminateMainSession()
{
    QString error;
    // Ends the main session from m_database's session; the main connection does not learn of it
    // until its next statement.
    QVERIFY2(m_database.terminateSessionOf(MainAlias, &error), qPrintable(error));
}

// Each row is one driver error and whether IsLostConnectionError must take it as a lost
// connection. Several rows have no code at all, and the "class 08" row pairs a plain text with
// code 08006, so either the text or the code must be enough on its own; the last three rows are
// ordinary statement errors that must not count as losses.
void TestConnections::lostConnectionErrors_data()
{
    QTest::addColumn<QString>("databaseText");
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("lost");
    QTest::newRow("administrator ended the session")
        << "FATAL:  terminating connection due to administrator command"
        << "QPSQL: Unable to create query"
        << "57P01" << true;
    QTest::newRow("server closed the connection")
        << "server closed the connection unexpectedly\n\tThis probably means the server terminated "
           "abnormally"
        << "QPSQL: Unable to create query"
        << "" << true;
    QTest::newRow("no connection") << "no connection to the server"
                                   << ""
                                   << "" << true;
    QTest::newRow("class 08") << "could not receive"
                              << ""
                              << "08006" << true;
    QTest::newRow("server down at connect")
        << "connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: No such file or "
           "directory"
        << "QPSQL: Unable to connect"
        << "" << true;
    QTest::newRow("ODBC, preparing binds")
        << "The connection has been lost;\nError while preparing parameters"
        << "QODBC: Unable to execute statement"
        << "1" << true;
    QTest::newRow("Oracle end-of-file") << "ORA-03113: end-of-file on communication channel"
                                        << ""
                                        << "3113" << true;
    QTest::newRow("Oracle not connected") << "ORA-03114: not connected to ORACLE"
                                          << ""
                                          << "" << true;
    QTest::newRow("Oracle no listener") << "ORA-12541: TNS:no listener"
                                        << ""
                                        << "12541" << true;
    QTest::newRow("Oracle unknown service")
        << "ORA-12514: TNS:listener does not currently know of service"
        << ""
        << "" << true;
    QTest::newRow("Oracle not logged on") << "ORA-01012: not logged on"
                                          << ""
                                          << "" << true;
    QTest::newRow("syntax error") << "syntax error at or near \"form\""
                                  << ""
                                  << "42601" << false;
    QTest::newRow("no right") << "permission denied for table xt_xtlj00"
                              << ""
                              << "42501" << false;
    QTest::newRow("Oracle value too large") << "ORA-12899: value too large for column"
                                            << ""
                                            << "12899" << false;
}

void TestConnections::lostConnectionErrors()
{
    QFETCH(QString, databaseText);
    QFETCH(QString, driverText);
    QFETCH(QString, code);
    QFETCH(bool, lost);
    // QSqlError takes the driver text first, then the database text, the error type and the native
    // code.
    const QSqlError error(driverText, databaseText, QSqlError::StatementError, code);
    QCOMPARE(IsLostConnectionError(error), lost);
    const DbError e(error, QStringLiteral("select 1"));
    QCOMPARE(e.isConnectionLost(), lost);
    // A loss replaces the database text with one fixed message and keeps the driver's words and
    // the statement in the details; any other error shows the database text as it came.
    if (lost) {
        QCOMPARE(e.text(), QStringLiteral("与数据库的连接已断开"));
        QVERIFY2(e.details().contains(databaseText), qPrintable(e.details())); // the driver's words
        QVERIFY(e.details().contains(QStringLiteral("select 1")));
    } else {
        QCOMPARE(e.text(), databaseText);
    }
}

// The session ended under the program: the next statement fails with the plain message and
// the driver's text in the details; the one after it runs on a new session that, like every
// session of the main connection, keeps what it writes until "Commit".
void TestConnections::terminatedSessionIsReportedThenReopened()
{
    // From here on m_mainPid names the ended session.
    terminateMainSession();
    DataSet query(MainAlias);
    query.setSql(QStringLiteral("select count(*) N from RZ_T"));
    try {
        query.open();
        QFAIL("the statement ran on a session the server had ended");
    } catch (const DbError &e) {
        QVERIFY(e.isConnectionLost());
        QCOMPARE(e.text(), QStringLiteral("与数据库的连接已断开"));
        QVERIFY2(e.details().contains(QStringLiteral("terminating connection")) ||
                     e.details().contains(QStringLiteral("server closed the connection")),
                 qPrintable(e.details()));
    }
    // The same open, repeated, must run on a new session and succeed.
    query.open();
    QCOMPARE(query.value(QStringLiteral("N")).toInt(), 0);
    QVERIFY(!IsInTransaction(frmDB().mainConnection())); // a read opens none
    ExecSql(QStringLiteral("insert into RZ_T values (1, 'after')"));
    QCOMPARE(committedRows(), 0); // the new session's transaction is open
    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(committedRows(), 1);
}

void TestConnections::connectionClosedByTheProgramStaysClosed()
{
    // Closed by the program, not lost: the next statement raises and the connection stays closed
    // instead of opening again.
    m_module->closeMain();
    DataSet query(MainAlias);
    query.setSql(QStringLiteral("select 1 N"));
    QVERIFY_THROWS_EXCEPTION(DbError, query.open());
    QVERIFY(!m_module->isMainOpen());
}

// The server ends the session in the middle of a save: nothing of the save is kept, the
// failure says the connection is gone, and the next save runs.
void TestConnections::saveCutByTheLossWritesNothing()
{
    bool lost = false;
    try {
        // The first insert goes into the session's transaction, then the session is ended; the
        // server discards that transaction with the session, and the second insert fails as a lost
        // connection.
        TransactionGuard guard(frmDB().mainConnection());
        ExecSql(QStringLiteral("insert into RZ_T values (1, 'first half')"));
        terminateMainSession();
        ExecSql(QStringLiteral("insert into RZ_T values (2, 'second half')"));
        guard.commit();
    } catch (const DbError &e) {
        lost = e.isConnectionLost();
    }
    QVERIFY(lost);
    QCOMPARE(committedRows(), 0);
    {
        // A fresh guard on the same connection reaches a new session, and its single row is the
        // only one committed.
        TransactionGuard guard(frmDB().mainConnection());
        ExecSql(QStringLiteral("insert into RZ_T values (3, 'again')"));
        guard.commit();
    }
    QCOMPARE(committedRows(), 1);
}

// The session ends just before a save's COMMIT: the commit fails as a lost connection, nothing
// is kept, and the very next statement runs on a new session.
void TestConnections::sessionLostAtCommitOpensAgain()
{
    {
        TransactionGuard guard(frmDB().mainConnection());
        ExecSql(QStringLiteral("insert into RZ_T values (1, 'lost at commit')"));
        // Ended after the insert and before the commit, so only the commit meets the ended
        // session; it must throw, never report success.
        terminateMainSession();
        try {
            guard.commit();
            QFAIL("a commit on an ended session was taken for success");
        } catch (const DbError &e) {
            QVERIFY2(e.isConnectionLost(), qPrintable(e.details()));
        }
    }
    QCOMPARE(committedRows(), 0);
    // The first statement after the failed commit opens a new session and sees no row.
    DataSet query(MainAlias);
    query.setSql(QStringLiteral("select count(*) N from RZ_T"));
    query.open();
    QCOMPARE(query.value(QStringLiteral("N")).toInt(), 0);
}

// The server stopped: the loss is reported, then, while it is down, that it cannot be
// reached; started again, the next statement works and the program never had to restart.
void TestConnections::stoppedServerIsReachedAgainOnceBack()
{
    // A server of its own that the test can stop and start; openMain moves the main connection
    // onto it, and init moves it back to m_database before the next test.
    ScratchServer server;
    QString error;
    QVERIFY2(server.create(&error), qPrintable(error));
    m_module->openMain(server.superuser());
    DataSet query(MainAlias);
    query.setSql(QStringLiteral("select 7 N"));
    query.open();
    QCOMPARE(query.value(QStringLiteral("N")).toInt(), 7);

    QVERIFY2(server.stop(&error), qPrintable(error));
    QStringList texts;
    // Two attempts while the server is down: the first meets the ended session and reports the
    // loss, the second tries to reconnect and cannot reach the server; both count as lost
    // connections, and only their texts differ.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            query.open();
            QFAIL("a statement ran while the server was stopped");
        } catch (const DbError &e) {
            QVERIFY(e.isConnectionLost());
            texts << e.text();
        }
    }
    QCOMPARE(texts.first(), QStringLiteral("与数据库的连接已断开"));
    QCOMPARE(texts.last(), ServerUnreachableText);

    QVERIFY2(server.start(&error), qPrintable(error));
    // The server is back, so this open reconnects and runs, and the reopened main connection keeps
    // its transaction mode.
    query.open();
    QCOMPARE(query.value(QStringLiteral("N")).toInt(), 7);
    QCOMPARE(TransactionModeOf(frmDB().mainConnection()), TransactionMode::KeepOpen);
    // Closed before the ScratchServer goes out of scope.
    m_module->closeMain();
}

// Whichever driver reaches the stand-in (QPSQL, or QODBC with PostgreSQL's ODBC driver),
// the statements are spoken in PostgreSQL's words; QODBC without an open connection speaks
// Oracle's.
void TestConnections::dialectFollowsTheDatabase()
{
    // The main connection is open, so its dialect is taken from the database it reached.
    QCOMPARE(int(DialectOf(m_module->mainConnection()).family()), int(SqlFamily::PostgreSQL));
    // Without a connection only the driver name is known, and QODBC alone selects the other
    // family.
    QCOMPARE(int(DialectForDriver(QStringLiteral("QODBC")).family()), int(SqlFamily::Oracle));
}

// A driver Qt cannot load must raise MissingDriverError naming that driver; its message must also
// name QPSQL.
void TestConnections::missingDriverRaises()
{
    ConnectionSettings settings = m_database.superuser();
    settings.driver = QStringLiteral("QNOSUCH");
    try {
        OpenConnection(QStringLiteral("rz_missing"), settings, TransactionMode::AutoCommit);
        QFAIL("a connection through a missing driver opened");
    } catch (const MissingDriverError &e) {
        QCOMPARE(e.driver(), QStringLiteral("QNOSUCH"));
        QVERIFY2(e.text().contains(QStringLiteral("QPSQL")), qPrintable(e.text()));
    }
    // Called after the failed open so the alias is not left registered.
    RemoveConnection(QStringLiteral("rz_missing"));
}

// OdbcConnectionString braces the driver name and the password, doubling each closing brace in the
// password: "a;b}c" becomes "{a;b}}c}", so the semicolon and brace do not end the value. The
// trailing options appear for the first driver and not for the second, and a port of 0 leaves PORT
// out.
void TestConnections::odbcConnectionText()
{
    ConnectionSettings s;
    s.odbcDriver = QStringLiteral("PostgreSQL Unicode");
    s.host = QStringLiteral("/tmp/pg");
    s.port = 5433;
    s.serverName = QStringLiteral("hospital");
    s.user = QStringLiteral("vm_Hospital");
    s.password = QStringLiteral("a;b}c");
    QCOMPARE(OdbcConnectionString(s),
             QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=/tmp/pg;PORT=5433;"
                            "DATABASE=hospital;UID=vm_Hospital;PWD={a;b}}c};"
                            "pqopt={application_name=rarizirovu connect_timeout=30};Protocol=7.4-0;"
                            "BoolsAsChar=0;CommLog=0;Debug=0"));
    s.odbcDriver = QStringLiteral("Oracle 19 ODBC driver");
    s.port = 0;
    QCOMPARE(OdbcConnectionString(s),
             QStringLiteral("DRIVER={Oracle 19 ODBC driver};SERVER=/tmp/pg;DATABASE=hospital;"
                            "UID=vm_Hospital;PWD={a;b}}c}"));
}

// A worker thread opens its copy of a connection that belongs to another thread: the copy
// still knows the ODBC driver it was opened with (a connection to another database on the
// same server needs it), without touching the other thread's connection.
void TestConnections::copyInAWorkerThreadKeepsTheOdbcDriver()
{
    // Qt prints that warning when a connection is used from a thread other than its own;
    // failOnWarning turns it into a test failure.
    QTest::failOnWarning(
        QRegularExpression(QStringLiteral("does not belong to the calling thread")));
    const ConnectionSettings settings = m_database.superuser();
    OpenConnection(QStringLiteral("rz_source"), settings, TransactionMode::AutoCommit);
    QString copied, error;
    // The copy is opened, used and removed inside the worker, the thread that owns it.
    std::thread worker([&] {
        try {
            OpenConnectionLike(QStringLiteral("rz_copy"), QStringLiteral("rz_source"));
            copied = ConnectionSettings::sameServerAs(ConnectionOf(QStringLiteral("rz_copy")),
                                                      QStringLiteral("other"), QStringLiteral("u"),
                                                      QStringLiteral("p"))
                         .odbcDriver;
        } catch (const DbError &e) {
            // Caught inside the thread because an exception leaving a std::thread function calls
            // std::terminate; the text is checked after join.
            error = e.text();
        }
        RemoveConnection(QStringLiteral("rz_copy"));
    });
    // join comes before copied and error are read, so the worker has finished writing them.
    worker.join();
    RemoveConnection(QStringLiteral("rz_source"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Only a QODBC source has an ODBC driver name to keep; for any other driver the copy must
    // report an empty one.
    QCOMPARE(copied, settings.driver == u"QODBC" ? settings.odbcDriver : QString());
}

QTEST_GUILESS_MAIN(TestConnections)
#include "tst_connections.moc"
