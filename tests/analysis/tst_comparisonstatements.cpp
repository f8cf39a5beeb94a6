// The comparison statements' words per dialect and their binds; the whole Oracle texts are
// pinned in catalogue.golden.
#include "analysis/ComparisonStatements.h"
#include "db/SqlDialect.h"

#include <QtTest>

using Builder = Statement (*)(const SettlementComparison &, const SqlDialect &);
// Declaring the function-pointer type as a metatype lets QTest carry each statement builder as a
// value in a data column.
Q_DECLARE_METATYPE(Builder)

class TestComparisonStatements : public QObject
{
    Q_OBJECT
private slots:
    void comparisons_data();
    void comparisons();
    void importRows_data();
    void importRows();
};

void TestComparisonStatements::comparisons_data()
{
    // Each row pairs a builder with whether its statement is a set difference. Oracle spells that
    // " minus " and PostgreSQL " except ". The amounts-differ comparison is the only builder that
    // is not one.
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<bool>("setDifference");
    QTest::newRow("outpatient hospital only") << &OutpatientHospitalOnlyStatement << true;
    QTest::newRow("outpatient insurance only") << &OutpatientInsuranceOnlyStatement << true;
    QTest::newRow("inpatient hospital only") << &InpatientHospitalOnlyStatement << true;
    QTest::newRow("inpatient insurance only") << &InpatientInsuranceOnlyStatement << true;
    QTest::newRow("inpatient amounts differ") << &InpatientAmountsDifferStatement << false;
}

void TestComparisonStatements::comparisons()
{
    QFETCH(Builder, builder);
    QFETCH(bool, setDifference);
    // The centre and import names carry a quote, a statement terminator, a comment marker and a
    // dollar sign. If any of them showed up in the text, the value would have been written into
    // the SQL instead of being bound.
    const SettlementComparison c{QStringLiteral("O'Neil';--"), QStringLiteral("a'b$"),
                                 QStringLiteral("20261201"), QStringLiteral("20261231")};
    const Statement oracle = builder(c, OracleSql());
    const Statement postgres = builder(c, PostgresSql());
    // Both dialects must bind the same four named values, ybmc00, name00, ksrq00 and jsrq00, each
    // one unchanged from the comparison it was built from.
    for (const Statement *s : {&oracle, &postgres}) {
        // outside values never reach the text
        QVERIFY(!s->text().contains(QStringLiteral("O'Neil")));
        // Looking only for the prefix "a'b" also catches a copy of the import name that was cut
        // short or had its dollar sign dropped.
        QVERIFY(!s->text().contains(QStringLiteral("a'b")));
        QCOMPARE(s->boundValue(QStringLiteral("ybmc00")).toString(), c.centreName);
        QCOMPARE(s->boundValue(QStringLiteral("name00")).toString(), c.importName);
        QCOMPARE(s->boundValue(QStringLiteral("ksrq00")).toString(), c.dateFrom);
        QCOMPARE(s->boundValue(QStringLiteral("jsrq00")).toString(), c.dateTo);
    }
    // QCOMPARE against setDifference checks both directions: the keyword must be present for the
    // four one-sided comparisons and absent for the amounts comparison.
    QCOMPARE(oracle.text().contains(QStringLiteral(" minus ")), setDifference);
    QCOMPARE(postgres.text().contains(QStringLiteral(" except ")), setDifference);
    // The Oracle keyword must never leak into PostgreSQL text, not even for a builder that uses no
    // set difference.
    QVERIFY(!postgres.text().contains(QStringLiteral("minus")));
}

void TestComparisonStatements::importRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("cells");
    // An outpatient row has 27 cells and an inpatient row has 28. The cell columns are named
    // temp00 up to temp(cells-1), so the last outpatient column is temp26.
    QTest::newRow("outpatient") << int(SettlementKind::Outpatient) << 27;
    QTest::newRow("inpatient") << int(SettlementKind::Inpatient) << 28;
}

void TestComparisonStatements::importRows()
{
    QFETCH(int, kind);
    QFETCH(int, cells);
    const auto k = SettlementKind(kind);
    QCOMPARE(SettlementCellColumns(k).size(), cells);
    QCOMPARE(SettlementCellColumns(k).last(), QStringLiteral("temp%1").arg(cells - 1));
    // The row is given only one value. Each cell gets one ':' placeholder and the import name gets
    // one more, giving 27 + 1 = 28 for outpatient. Cells past the values given are bound as null,
    // so temp01 is null.
    const Statement one = ImportRowStatement(k, {QStringLiteral("1")}, QStringLiteral("n$"));
    QCOMPARE(one.text().count(u':'), cells + 1);
    QCOMPARE(one.binds().size(), cells + 1);
    QVERIFY(one.boundValue(QStringLiteral("temp01")).isNull());
    // Two rows: the first has a null middle cell and a quote in its third cell; the second is
    // empty, so every one of its cells counts as missing.
    const QList<QStringList> rows{{QStringLiteral("1"), QString(), QStringLiteral("x'y")}, {}};
    const Statement pg = ImportRowsStatement(k, QStringLiteral("n$"), rows, PostgresSql());
    // PostgreSQL binds one text array per column, so the bind count stays at cells + 1 however
    // many rows there are. The arrays run in row order: temp00 is {"1",NULL} because the second
    // row has no first cell.
    QCOMPARE(pg.binds().size(), cells + 1);
    QCOMPARE(pg.boundValue(QStringLiteral("temp00")).toString(), QStringLiteral("{\"1\",NULL}"));
    QCOMPARE(pg.boundValue(QStringLiteral("temp01")).toString(), QStringLiteral("{NULL,NULL}"));
    QCOMPARE(pg.boundValue(QStringLiteral("temp02")).toString(), QStringLiteral("{\"x'y\",NULL}"));
    QCOMPARE(pg.boundValue(QStringLiteral("name00")).toString(), QStringLiteral("n$"));
    QVERIFY(pg.text().contains(QStringLiteral(" from unnest(:temp00::text[],")));
    // Oracle gets one "into" clause per row, with binds named r<row>_<cell>. Two rows give 2 ×
    // cells binds plus the name. The quote in x'y arrives unchanged in r0_2, and the null cell
    // becomes a null bind.
    const Statement ora = ImportRowsStatement(k, QStringLiteral("n$"), rows, OracleSql());
    QVERIFY(ora.text().startsWith(QStringLiteral("insert all into ")));
    QCOMPARE(ora.text().count(QStringLiteral(" into ")), 2);
    QCOMPARE(ora.binds().size(), 2 * cells + 1);
    QVERIFY(ora.boundValue(QStringLiteral("r0_1")).isNull());
    QCOMPARE(ora.boundValue(QStringLiteral("r0_2")).toString(), QStringLiteral("x'y"));
    QVERIFY(ora.text().endsWith(QStringLiteral(" select * from dual")));
}

QTEST_GUILESS_MAIN(TestComparisonStatements)
#include "tst_comparisonstatements.moc"
