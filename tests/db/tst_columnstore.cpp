// The compact store behind DataSet: kinds, NULLs, fall-backs and its size.
#include "app/Gbk.h"
#include "db/ColumnStore.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

#include <algorithm>
#include <cmath>

// Exercises ColumnStore and StoredColumn without a database: each slot builds a column or a store,
// appends values with explicit null flags, and checks what comes back, which kind the column
// settled on, and the size figures it reports.
class TestColumnStore : public QObject
{
    Q_OBJECT
private slots:
    void valuesComeBackAsStored_data();
    void valuesComeBackAsStored();
    void nullsBeforeTheFirstValue();
    void decimalScaleGrowsExactly();
    void decimalFallsBackToText();
    void integersWiden();
    void manyDistinctTexts();
    void rowsOfLongestPrint_data();
    void rowsOfLongestPrint();
    void textGbkBoundIsNeverBelow();
    void millionRowsStayCompact();
};

// Each row gives a value, the field type it is stored under, and the variant value() must return,
// which need not have the input's type.
void TestColumnStore::valuesComeBackAsStored_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QMetaType>("fieldType");
    QTest::addColumn<QVariant>("expected");
    const QMetaType text = QMetaType::fromType<QString>();
    const QMetaType number = QMetaType::fromType<double>();
    // An int stored under an int field comes back as qlonglong 42, so QCOMPARE needs the widened
    // type here.
    QTest::newRow("integer") << QVariant(42) << QMetaType::fromType<int>() << QVariant(qlonglong(42));
    QTest::newRow("text") << QVariant(QStringLiteral("医保'; --")) << text << QVariant(QStringLiteral("医保'; --"));
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << text << QVariant(QString(QLatin1String("")));
    // Numeric text under a double field comes back as a Decimal parsed from the same text, not as
    // a double.
    QTest::newRow("high precision number") << QVariant(QStringLiteral("12.34")) << number
                                           << QVariant::fromValue(*Decimal::parse(u"12.34"));
    QTest::newRow("double") << QVariant(0.5) << number << QVariant(0.5);
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << QMetaType::fromType<QDate>()
                          << QVariant(QDate(2024, 2, 29));
    QTest::newRow("date time") << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 7)))
                               << QMetaType::fromType<QDateTime>()
                               << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 7)));
    QTest::newRow("bool") << QVariant(true) << QMetaType::fromType<bool>() << QVariant(true);
    // The length 3 is passed so that the leading zero byte is kept rather than ending the array.
    QTest::newRow("bytes") << QVariant(QByteArray("\0\1x", 3)) << QMetaType::fromType<QByteArray>()
                           << QVariant(QByteArray("\0\1x", 3));
}

void TestColumnStore::valuesComeBackAsStored()
{
    QFETCH(QVariant, value);
    QFETCH(QMetaType, fieldType);
    QFETCH(QVariant, expected);
    // Decimal is registered with Qt's type system before any Decimal variant is stored or
    // compared.
    Decimal::registerMetaType();
    ColumnStore store;
    store.addColumn(QStringLiteral("F"), fieldType);
    // appendRow reads one value and one null flag per column from the two pointers; with one
    // column each pointer addresses a single element.
    const bool notNull = false;
    const bool null = true;
    store.appendRow(&value, &notNull);
    const QVariant none;
    store.appendRow(&none, &null);
    QCOMPARE(store.value(0, 0), expected);
    QVERIFY(store.isNull(1, 0));
    QVERIFY(store.value(1, 0).isNull());
}

// A column whose first rows are null must still take a later value of its declared type, and
// size() counts the null rows too: three appends give 3.
void TestColumnStore::nullsBeforeTheFirstValue()
{
    StoredColumn column(QStringLiteral("F"), QMetaType::fromType<QString>());
    column.append(QVariant(), true);
    column.append(QVariant(), true);
    column.append(QStringLiteral("x"), false);
    QCOMPARE(column.size(), std::size_t(3));
    QVERIFY(column.isNull(0));
    QVERIFY(column.value(1).isNull());
    QCOMPARE(column.value(2).toString(), QStringLiteral("x"));
}

// Each value is numeric text, so the column ends as Decimal; row 0 reads back as "1.000" because
// the column's scale is the largest seen, 3 from "-0.125", not the 0 of "1".
void TestColumnStore::decimalScaleGrowsExactly()
{
    StoredColumn column(QStringLiteral("JE"), QMetaType::fromType<double>());
    for (const char *v : {"1", "2.5", "-0.125", "100000000.01"})
        column.append(QString::fromLatin1(v), false);
    QCOMPARE(column.kind(), StoredColumn::Kind::Decimal);
    QCOMPARE(column.value(0).value<Decimal>().toString(), QStringLiteral("1.000"));
    QCOMPARE(column.value(2).value<Decimal>(), *Decimal::parse(u"-0.125"));
    QCOMPARE(column.value(3).value<Decimal>(), *Decimal::parse(u"100000000.01"));
}

// A single value that is not a plain decimal, such as "NaN" or a 24-digit integer, turns the whole
// column into text, and earlier rows keep their original text "1.5".
void TestColumnStore::decimalFallsBackToText()
{
    StoredColumn column(QStringLiteral("N"), QMetaType::fromType<double>());
    column.append(QStringLiteral("1.5"), false);
    column.append(QStringLiteral("NaN"), false);
    column.append(QStringLiteral("123456789012345678901234"), false);
    QCOMPARE(column.kind(), StoredColumn::Kind::Text);
    QCOMPARE(column.value(0).toString(), QStringLiteral("1.5"));
    QCOMPARE(column.value(1).toString(), QStringLiteral("NaN"));
    QCOMPARE(column.value(2).toString(), QStringLiteral("123456789012345678901234"));
}

void TestColumnStore::integersWiden()
{
    StoredColumn column(QStringLiteral("ID"), QMetaType::fromType<qlonglong>());
    column.append(qlonglong(7), false);
    // 1 << 40 does not fit in 32 bits; both rows must still read back exact after it arrives.
    column.append(qlonglong(1) << 40, false);
    QCOMPARE(column.value(0), QVariant(qlonglong(7)));
    QCOMPARE(column.value(1), QVariant(qlonglong(1) << 40));
}

void TestColumnStore::manyDistinctTexts()
{
    StoredColumn column(QStringLiteral("T"), QMetaType::fromType<QString>());
    const int rows = 70000; // beyond what 16-bit value numbers can tell apart
    for (int i = 0; i < rows; ++i)
        column.append(QStringLiteral("t%1").arg(i % 66000), false);
    QCOMPARE(column.value(0).toString(), QStringLiteral("t0"));
    QCOMPARE(column.value(65535).toString(), QStringLiteral("t65535"));
    QCOMPARE(column.value(rows - 1).toString(), QStringLiteral("t%1").arg((rows - 1) % 66000));
}

// When known is false the column cannot name the rows that print longest and the caller must scan
// every row; rows is then not checked.
void TestColumnStore::rowsOfLongestPrint_data()
{
    QTest::addColumn<QMetaType>("fieldType");
    QTest::addColumn<QVariantList>("values"); // an invalid QVariant stands for null
    QTest::addColumn<bool>("known");
    QTest::addColumn<QList<int>>("rows");
    const QMetaType integer = QMetaType::fromType<qlonglong>();
    const QMetaType real = QMetaType::fromType<double>();
    const QMetaType text = QMetaType::fromType<QString>();
    // Expected rows are the first smallest (-300 at row 1) and the largest (42 at row 3); the
    // repeated -300 at row 4 and the null are not listed.
    QTest::newRow("integers: smallest and largest") << integer
        << QVariantList{qlonglong(5), qlonglong(-300), QVariant(), qlonglong(42), qlonglong(-300)}
        << true << QList<int>{1, 3};
    QTest::newRow("decimals of growing scale") << real
        << QVariantList{QStringLiteral("2.5"), QStringLiteral("-0.125"), QStringLiteral("100.01")}
        << true << QList<int>{1, 2};
    QTest::newRow("one value") << integer << QVariantList{QVariant(), qlonglong(9)} << true
                               << QList<int>{1};
    // A column of nulls is still known, with no candidate rows.
    QTest::newRow("only nulls") << integer << QVariantList{QVariant(), QVariant()} << true
                                << QList<int>{};
    QTest::newRow("dates") << QMetaType::fromType<QDate>()
        << QVariantList{QDate(2024, 5, 1), QDate(1999, 12, 31), QDate(2030, 1, 1)} << true
        << QList<int>{1, 2};
    // For text, the first row of each distinct value: row 2 repeats row 0 and row 3 is null.
    QTest::newRow("texts: one row per distinct value") << text
        << QVariantList{QStringLiteral("内科"), QStringLiteral("ICU"), QStringLiteral("内科"),
                        QVariant(), QStringLiteral("O'Neil")}
        << true << QList<int>{0, 1, 4};
    // A NaN among doubles makes the answer unknown.
    QTest::newRow("double with NaN: read every row") << real
        << QVariantList{1.5, std::nan("")} << false << QList<int>{};
}

void TestColumnStore::rowsOfLongestPrint()
{
    QFETCH(QMetaType, fieldType);
    QFETCH(QVariantList, values);
    QFETCH(bool, known);
    QFETCH(QList<int>, rows);
    StoredColumn column(QStringLiteral("F"), fieldType);
    for (const QVariant &v : values)
        column.append(v, !v.isValid());
    // found starts with a stale 99, so a result that appended instead of replacing the contents
    // would fail the comparison.
    std::vector<int> found{99};
    QCOMPARE(column.rowsOfLongestPrint(found), known);
    if (known) {
        // Sorted because only the set of rows is checked, not their order.
        std::sort(found.begin(), found.end());
        QCOMPARE(QList<int>(found.begin(), found.end()), rows);
    }
}

// textGbkBound must never be below the exact GBK byte length of the row's text, whatever
// characters it holds.
void TestColumnStore::textGbkBoundIsNeverBelow()
{
    StoredColumn column(QStringLiteral("T"), QMetaType::fromType<QString>());
    const QStringList texts{QStringLiteral("abc"), QStringLiteral("阿莫西林"), QStringLiteral("Ω é"),
                            QStringLiteral("😀x"), QStringLiteral("O'Neil; 胶囊")};
    for (const QString &t : texts)
        column.append(t, false);
    column.append(QVariant(), true);
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(column.textGbkBound(std::size_t(i)) >= gbk::byteLength(texts[i]), qPrintable(texts[i]));
    QCOMPARE(column.textGbkBound(0), 3);
    QCOMPARE(column.textGbkBound(1), 8); // exact for ASCII and ideographs
    // A null row, and below any row of a non-text column, gives -1.
    QCOMPARE(column.textGbkBound(std::size_t(texts.size())), -1);
    StoredColumn numbers(QStringLiteral("N"), QMetaType::fromType<qlonglong>());
    numbers.append(qlonglong(12), false);
    QCOMPARE(numbers.textGbkBound(0), -1);
}

void TestColumnStore::millionRowsStayCompact()
{
    ColumnStore store;
    store.addColumn(QStringLiteral("ID"), QMetaType::fromType<qlonglong>());
    store.addColumn(QStringLiteral("JE"), QMetaType::fromType<double>());
    store.addColumn(QStringLiteral("KS"), QMetaType::fromType<QString>());
    const bool nulls[3] = {false, false, false};
    QVariant row[3];
    for (int i = 0; i < 1000000; ++i) {
        row[0] = qlonglong(i);
        // Amounts such as "9999.25" are numeric text, so the JE column is stored as Decimal.
        row[1] = QString::number(i % 10000) + QStringLiteral(".25");
        // i % 50 keeps only 50 distinct department texts.
        row[2] = QStringLiteral("科室%1").arg(i % 50);
        store.appendRow(row, nulls);
    }
    // shrink() comes before bytes() so the figure checked is the compacted size.
    store.shrink();
    QCOMPARE(store.rowCount(), 1000000);
    // Row 999999 holds 999999 % 10000 = 9999, so 9999.25.
    QCOMPARE(store.value(999999, 1).value<Decimal>(), *Decimal::parse(u"9999.25"));
    // Row 123456 holds 123456 % 50 = 6, so "科室6".
    QCOMPARE(store.value(123456, 2).toString(), QStringLiteral("科室6"));
    // 4 bytes per id, 4 per amount, 2 per department code, and the null marks.
    QVERIFY2(store.bytes() < 11 * 1000 * 1000, qPrintable(QString::number(store.bytes())));
}

QTEST_GUILESS_MAIN(TestColumnStore)
#include "tst_columnstore.moc"
