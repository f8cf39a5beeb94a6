// Every entry of the statement catalogue in PostgreSQL's words, run for real on the
// stand-in hospital database as the schema owner. Each statement runs in a savepoint that
// is rolled back, inside a transaction that is never committed: the run changes nothing.
#include "common/TestDatabase.h"
#include "common/TrailInstall.h"
#include "db/DataModule.h"
#include "db/DbError.h"
#include "db/SqlExec.h"
#include "db/StatementCatalogue.h"

#include <QSqlQuery>
#include <QTest>

Q_DECLARE_METATYPE(CatalogueEntry)

class TestCatalogueLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void runsOnTheStandIn_data();
    void runsOnTheStandIn();

private:
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    std::unique_ptr<TransactionGuard> m_transaction;
};

void TestCatalogueLive::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    // The catalogue holds the optional audit trail's statements too.
    QVERIFY2(InstallTrail(m_database, &error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.as(QStringLiteral("vm_Hospital"),
                                     qEnvironmentVariable("RZ_TEST_SCHEMA_PASSWORD")));
    m_transaction = std::make_unique<TransactionGuard>(m_module->mainConnection());
}

void TestCatalogueLive::cleanupTestCase()
{
    m_transaction.reset();
    m_module.reset();
    m_database.drop();
}

void TestCatalogueLive::runsOnTheStandIn_data()
{
    QTest::addColumn<CatalogueEntry>("entry");
    const StatementCatalogue catalogue =
        BuildStatementCatalogue(DialectOf(ConnectionOf(MainAlias)));
    QVERIFY(catalogue.dialect().family() == SqlFamily::PostgreSQL);
    for (const CatalogueEntry &e : catalogue.entries())
        QTest::newRow(qPrintable(e.section + u'/' + e.name)) << e;
}

void TestCatalogueLive::runsOnTheStandIn()
{
    QFETCH(CatalogueEntry, entry);
    QSqlDatabase db = m_module->mainConnection();
    QSqlQuery query(db);
    StatementScope scope(db); // never released: rolled back to its savepoint
    try {
        RunStatement(query, entry.statement);
        while (query.next()) {
        }
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.text() + QStringLiteral("\n  in: ") + entry.statement.text()));
    }
    query.finish();
}

QTEST_GUILESS_MAIN(TestCatalogueLive)
#include "tst_cataloguelive.moc"
