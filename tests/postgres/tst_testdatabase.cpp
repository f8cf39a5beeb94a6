// The tests' own set-up: a fixture joined into one text must fail as a whole when any of its
// statements fails (else a test runs on a fixture that is silently half there).
#include "common/TestDatabase.h"

#include <QTest>

class TestTestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void joinedFixture_data();
    void joinedFixture();

private:
    TestDatabase m_database;
};

void TestTestDatabase::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
}

void TestTestDatabase::joinedFixture_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rows");
    QTest::newRow("all good") << QStringLiteral("insert into rz_test.t values (1);\n"
                                                "insert into rz_test.t values (2)")
                              << true << 2;
    QTest::newRow("the second of three fails")
        << QStringLiteral("insert into rz_test.t values (1);\n"
                          "insert into rz_test.t values ('not a number');\n"
                          "insert into rz_test.t values (3)")
        << false << 0;
    QTest::newRow("the last fails") << QStringLiteral("insert into rz_test.t values (1);\n"
                                                      "insert into rz_test.nowhere values (2)")
                                    << false << 0;
}

void TestTestDatabase::joinedFixture()
{
    QFETCH(QString, fixture);
    QFETCH(bool, ok);
    QFETCH(int, rows);
    QString error;
    QVERIFY2(m_database.exec(QStringLiteral("drop table if exists rz_test.t; "
                                            "create table rz_test.t (n integer)"),
                             &error),
             qPrintable(error));
    error.clear();
    QCOMPARE(m_database.exec(fixture, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (!ok)
        QVERIFY2(error.contains(QStringLiteral(" in: ")), qPrintable(error));
    // A joined text runs as one transaction: a failure leaves none of it.
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from rz_test.t")).toInt(), rows);
}

QTEST_GUILESS_MAIN(TestTestDatabase)
#include "tst_testdatabase.moc"
