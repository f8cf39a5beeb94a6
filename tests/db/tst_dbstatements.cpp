// The database layer's own statements: their Oracle text pinned word for word, and the same
// builders run for real on PostgreSQL.
#include "common/StatementChecks.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DbError.h"
#include "db/DataSet.h"
#include "db/DbStatements.h"
#include "db/Decimal.h"
#include "db/Procedures.h"

#include <QTest>

#include <functional>

using Builder = std::function<Statement(const SqlDialect &)>;
// Lets the builder function be stored in a QTest data column.
Q_DECLARE_METATYPE(Builder)

class TestDbStatements : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // All three data functions share builders(), so each statement is checked as Oracle text, as
    // PostgreSQL text and by running it.
    void oracleText_data() { builders(); }
    void oracleText();
    void postgresText_data() { builders(); }
    void postgresText();
    void runsOnPostgres_data() { builders(); }
    void runsOnPostgres();
    void procedureWithOutputsRunsOnPostgres();
    void procedureFailureRaises();

private:
    void builders();

    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
};

// One row per builder: the statement, its Oracle and PostgreSQL text, its binds, and what
// the first row of its result holds on PostgreSQL (an invalid value: anything not NULL).
void TestDbStatements::builders()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QString>("oracle");
    QTest::addColumn<QString>("postgres");
    QTest::addColumn<QVariantList>("binds");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // The user name is upper-cased into the :sjkyh bind; of the two seeded rows only 'vm_HOSPITAL'
    // has SYZT00 '1', so the result is SCRAMBLED and the row with status '0' is left out.
    QTest::newRow("schema password")
        << Builder([](const SqlDialect &d) { return SchemaPasswordStatement(d, QStringLiteral("vm_Hospital")); })
        << "Select SJKKL0 from XT_DBMS00 where SYZT00='1' and Upper(SJKYH0)=:sjkyh"
        << "Select SJKKL0 from XT_DBMS00 where SYZT00='1' and Upper(SJKYH0)=:sjkyh"
        << QVariantList{QStringLiteral("VM_HOSPITAL")} << "SJKKL0" << QVariant(QStringLiteral("SCRAMBLED"));
    // The blanks around the sequence name are trimmed in both texts; the column is looked up as
    // VAL though the alias is written Val, and any non-null value passes.
    QTest::newRow("next sequence value")
        << Builder([](const SqlDialect &d) { return NextSequenceStatement(d, QStringLiteral(" SQ_RZ_TEST ")); })
        << "Select SQ_RZ_TEST.NextVal Val from Dual"
        << "Select nextval('SQ_RZ_TEST') Val from Dual" << QVariantList{} << "VAL" << QVariant();
    // Only the dialect's time function differs; the current time can't be predicted, so any
    // non-null value passes.
    QTest::newRow("server time")
        << Builder([](const SqlDialect &d) { return ServerTimeStatement(d); })
        << "Select SYSDATE from Dual" << "Select sysdate() from Dual" << QVariantList{}
        << "SYSDATE" << QVariant();
}

void TestDbStatements::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // Seeds two XT_DBMS00 rows that differ in case and status, the sequence for the next-value
    // row, and a function with two OUT parameters: C is A doubled and D is B with '!' appended.
    QVERIFY2(m_database.exec({QStringLiteral("create table XT_DBMS00 (SJKYH0 varchar(30), SJKKL0 varchar(200), SYZT00 char(1))"),
                              QStringLiteral("insert into XT_DBMS00 values ('vm_HOSPITAL', 'SCRAMBLED', '1'), ('vm_hospital', 'OLD', '0')"),
                              QStringLiteral("create sequence SQ_RZ_TEST"),
                              QStringLiteral("create function SP_RZ_TEST(A numeric, B text, OUT C numeric, OUT D text) "
                                             "language plpgsql as $$ begin C := A * 2; D := B || '!'; end $$")},
                             &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
}

void TestDbStatements::cleanupTestCase()
{
    m_module.reset();
    m_database.drop();
}

void TestDbStatements::oracleText()
{
    QFETCH(Builder, build);
    QFETCH(QString, oracle);
    QFETCH(QVariantList, binds);
    // Only the Oracle case checks the binds as well as the text, through CompareStatement.
    CompareStatement(build(OracleSql()), oracle, binds);
}

void TestDbStatements::postgresText()
{
    QFETCH(Builder, build);
    QFETCH(QString, postgres);
    // PostgreSQL is checked by its text alone.
    QCOMPARE(build(PostgresSql()).text(), postgres);
}

void TestDbStatements::runsOnPostgres()
{
    QFETCH(Builder, build);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    DataSet query(MainAlias);
    // The builder gets the query's own dialect, so the PostgreSQL text is what runs.
    query.setStatement(build(query.dialect()));
    query.open();
    QCOMPARE(query.recordCount(), 1);
    const QVariant value = query.value(field);
    QVERIFY(!value.isNull());
    // An invalid expected value means only the non-null check above applies.
    if (expected.isValid())
        QCOMPARE(value, expected);
}

void TestDbStatements::procedureWithOutputsRunsOnPostgres()
{
    // A goes in as the string '10.25' and B carries a quote, a semicolon and CJK text, so the call
    // has to bind them; C is requested as a double.
    const QVariantMap outputs = CallProcedure(
        frmDB().mainConnection(), QStringLiteral("SP_RZ_TEST"),
        {{QStringLiteral("A"), QStringLiteral("10.25")}, {QStringLiteral("B"), QStringLiteral("它's;")}},
        {{QStringLiteral("C"), QVariant(QMetaType::fromType<double>())},
         {QStringLiteral("D"), QVariant(QMetaType::fromType<QString>())}});
    // Compared as Decimal: 10.25 doubled is exactly 20.50, the value parse reads from the text.
    QCOMPARE(outputs.value(QStringLiteral("C")).value<Decimal>(), *Decimal::parse(u"20.50"));
    QCOMPARE(outputs.value(QStringLiteral("D")).toString(), QStringLiteral("它's;!"));
}

void TestDbStatements::procedureFailureRaises()
{
    // Calling a function that doesn't exist must raise DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, CallProcedure(frmDB().mainConnection(), QStringLiteral("SP_RZ_MISSING"),
                                                    {{QStringLiteral("A"), 1}}));
    // The failed call left the main connection's transaction usable.
    QCOMPARE(CallProcedure(frmDB().mainConnection(), QStringLiteral("SP_RZ_TEST"),
                           {{QStringLiteral("A"), 1}, {QStringLiteral("B"), QStringLiteral("b")}},
                           {{QStringLiteral("D"), QVariant()}})
                 .value(QStringLiteral("D")),
             QVariant(QStringLiteral("b!")));
}

QTEST_GUILESS_MAIN(TestDbStatements)
#include "tst_dbstatements.moc"
