// ExecSql, NextSequenceValue and SyncClockWithServer on the data module's query.
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/SystemClock.h"

#include <QTest>

namespace {

// A clock that only records what it was told.
class RecordingClock : public SystemClock
{
public:
    // Returned by now(); tests set it to 2001-01-01 so it is far from the server's time and a sync
    // has to act.
    QDateTime current;
    QList<QDateTime> sets;
    // When true, set() still records the time but reports failure, so a refused set can be told
    // apart from no attempt at all.
    bool refuse = false;
    QDateTime now() const override { return current; }
    bool set(const QDateTime &localTime) override
    {
        // Recorded before the refusal is decided, so sets counts every attempt, refused or not.
        sets << localTime;
        return !refuse;
    }
};

} // namespace

class TestDbRoutines : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void execSqlWritesWithBinds();
    void execSqlErrorsReachTheCaller();
    void nextSequenceValueCounts();
    void nextSequenceValueTrimsAndTakesSchema();
    void nextSequenceValueOfMissingSequenceRaises();
    void nextSequenceValueRefusesNonIdentifiers_data();
    void nextSequenceValueRefusesNonIdentifiers();
    void clockIsSetToServerTime();
    void clockWithinASecondIsLeftAlone();
    void clockRefusalIsIgnored();

private:
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    RecordingClock m_clock;
};

void TestDbRoutines::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // One table for the ExecSql tests, a sequence in the default schema, and a second schema whose
    // sequence starts at 100 so that a schema-qualified first draw has a known result.
    QVERIFY2(m_database.exec({QStringLiteral("create table XT_T (ID integer, TXT text)"),
                              QStringLiteral("create sequence SQ_XT_RZTEST_ID0000"),
                              QStringLiteral("create schema rz_other"),
                              QStringLiteral("create sequence rz_other.SQ_OTHER start 100")},
                             &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // Installed after the module opens and before any test runs, so the set calls made by
    // SyncClockWithServer land in m_clock.
    SetSystemClock(&m_clock);
}

void TestDbRoutines::cleanupTestCase()
{
    // Unhooked before m_clock goes away with the test object.
    SetSystemClock(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestDbRoutines::cleanup()
{
    // Runs after every test: RollBack ends whatever the test left open on the main connection, and
    // the clock's record and refusal flag are reset for the next test.
    ExecSql(QStringLiteral("RollBack"));
    m_clock.sets.clear();
    m_clock.refuse = false;
}

void TestDbRoutines::execSqlWritesWithBinds()
{
    DataSet &q = frmDB().qryGeneral();
    q.setSql(QStringLiteral("insert into XT_T values (:id, :txt)"));
    q.setParameter(QStringLiteral("id"), 1);
    // Text holding a quote and a Commit keyword; bound as a parameter it must be stored exactly as
    // written, which the read-back below checks.
    q.setParameter(QStringLiteral("txt"), QStringLiteral("'; Commit; --"));
    q.execute();
    QCOMPARE(q.rowsAffected(), 1);
    // Committed so the check through m_database reads a finished row rather than one inside the
    // main connection's open transaction.
    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(m_database.scalar(QStringLiteral("select TXT from XT_T where ID = 1")).toString(),
             QStringLiteral("'; Commit; --"));
    // ExecSql starts from a clean query: the parameters above are gone.
    ExecSql(QStringLiteral("delete from XT_T"));
    ExecSql(QStringLiteral("Commit"));
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_T")).toInt(), 0);
}

void TestDbRoutines::execSqlErrorsReachTheCaller()
{
    // A missing table must reach the caller as DbError, not be swallowed by the routine.
    QVERIFY_THROWS_EXCEPTION(DbError, ExecSql(QStringLiteral("update XT_MISSING set A = 1")));
}

void TestDbRoutines::nextSequenceValueCounts()
{
    // The first value is not assumed, since other tests may have drawn from this sequence; the
    // lower-case name must reach the same unquoted sequence, so the next draw is first + 1.
    const qint64 first = NextSequenceValue(QStringLiteral("SQ_XT_RZTEST_ID0000"));
    QCOMPARE(NextSequenceValue(QStringLiteral("sq_xt_rztest_id0000")), first + 1);
}

void TestDbRoutines::nextSequenceValueTrimsAndTakesSchema()
{
    // Blanks around the name are trimmed and the schema prefix is kept; a sequence created with
    // start 100 gives 100 on this, its only draw.
    QCOMPARE(NextSequenceValue(QStringLiteral("  rz_other.SQ_OTHER ")), 100);
}

void TestDbRoutines::nextSequenceValueOfMissingSequenceRaises()
{
    QVERIFY_THROWS_EXCEPTION(DbError, NextSequenceValue(QStringLiteral("SQ_NOT_THERE")));
    // The error left the main connection usable.
    QVERIFY(NextSequenceValue(QStringLiteral("SQ_XT_RZTEST_ID0000")) > 0);
}

void TestDbRoutines::nextSequenceValueRefusesNonIdentifiers_data()
{
    QTest::addColumn<QString>("name");
    // Each row must be refused with AppError before any SQL runs: one would close a quote and
    // append a drop, one holds a blank, one is empty.
    QTest::newRow("quote") << "SQ_A') from dual; drop table XT_T; --";
    QTest::newRow("blank") << "SQ A";
    QTest::newRow("empty") << "";
}

void TestDbRoutines::nextSequenceValueRefusesNonIdentifiers()
{
    QFETCH(QString, name);
    QVERIFY_THROWS_EXCEPTION(AppError, NextSequenceValue(name));
    // The table still exists, so nothing in the refused name was run; pg_tables holds the folded
    // lower-case name.
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from pg_tables where tablename = 'xt_t'")).toInt(), 1);
}

void TestDbRoutines::clockIsSetToServerTime()
{
    m_clock.current = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    // The set time must be the server's; this check assumes the server's clock and this machine's
    // agree to within five seconds either way.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    SyncClockWithServer();
    QCOMPARE(m_clock.sets.size(), 1);
    QVERIFY(m_clock.sets.first() >= before);
    QVERIFY(m_clock.sets.first() <= QDateTime::currentDateTime().addSecs(5));
}

void TestDbRoutines::clockWithinASecondIsLeftAlone()
{
    // Read the server's time through the same routine, then pretend the clock shows it.
    m_clock.current = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    SyncClockWithServer();
    QCOMPARE(m_clock.sets.size(), 1);
    // Feeding back the time just set makes the clock match the server, so the second sync sees
    // less than a second of difference, provided both calls run within that second.
    m_clock.current = m_clock.sets.first();
    m_clock.sets.clear();
    SyncClockWithServer();
    QVERIFY2(m_clock.sets.isEmpty(), "a clock within a second of the server was set again");
}

void TestDbRoutines::clockRefusalIsIgnored()
{
    m_clock.current = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    // The refused set must neither throw nor be retried: exactly one attempt is recorded.
    m_clock.refuse = true;
    SyncClockWithServer();
    QCOMPARE(m_clock.sets.size(), 1);
}

QTEST_GUILESS_MAIN(TestDbRoutines)
#include "tst_dbroutines.moc"
