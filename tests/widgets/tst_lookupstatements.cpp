// Golden Oracle texts of the lookup list statements.
#include "db/SqlDialect.h"
#include "widgets/LookupStatements.h"

#include <QTest>

// Qt Test cases for the lookup statement builders. They cover the LIKE patterns from
// LookupPattern, the full Oracle list statement with its BM0000 bind, the direct statement without
// a row limit, and the limit forms under the Postgres dialect and dvSQL.
class TestLookupStatements : public QObject
{
    Q_OBJECT
private slots:
    void patterns_data();
    void patterns();
    void oracleText_data();
    void oracleText();
    void directResolutionLowersAndHasNoNearness();
    void postgresLimitsWithLimit();
};

// Builds the shared query on vw_yb_xmcx: three select fields in this order, the four input
// columns, a limit of 100 and svMC as the input field. Each test overrides only what it varies.
static LookupQuery itemQuery()
{
    LookupQuery q;
    q.option.TableName = QStringLiteral("vw_yb_xmcx");
    q.option.addField(QStringLiteral("BH0000"), QStringLiteral("项目编号"), 20, true);
    q.option.addField(QStringLiteral("XMMC00"), QStringLiteral("项目名称"), 50, true);
    // A field with an empty caption and a false flag still appears in every expected select list
    // as SFXMID.
    q.option.addField(QStringLiteral("SFXMID"), QString(), 10, false);
    q.option.InputFieldBM = QStringLiteral("BH0000");
    q.option.InputFieldMC = QStringLiteral("XMMC00");
    q.option.InputFieldPYM = QStringLiteral("PYSM00");
    q.option.InputFieldWBM = QStringLiteral("WBSM00");
    // The expected texts show this limit as "Rownum<=100" for Oracle, " limit 100" for Postgres
    // and "Top 100" under dvSQL.
    q.option.RecordNumber = 100;
    q.inputField = svMC;
    return q;
}

void TestLookupStatements::patterns_data()
{
    QTest::addColumn<int>("ppfx");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("向后") << int(pvXHPP) << "abc" << "abc%";
    QTest::newRow("前后") << int(pvQHPP) << "abc" << "%abc%";
    // Every character gets its own wildcard, so "abc" becomes "%a%b%c%" and other text may come
    // between the letters.
    QTest::newRow("完全") << int(pvWQPP) << "abc" << "%a%b%c%";
    QTest::newRow("完全, Chinese one each") << int(pvWQPP) << "青霉" << "%青%霉%";
    // An empty text under pvXHPP gives a lone "%", which matches every row.
    QTest::newRow("向后 empty lists all") << int(pvXHPP) << "" << "%";
}

void TestLookupStatements::patterns()
{
    QFETCH(int, ppfx);
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    // The enum travels through the data table as an int because QTest columns are typed, and it is
    // cast back here.
    QCOMPARE(LookupPattern(TPPFXValue(ppfx), text), pattern);
}

void TestLookupStatements::oracleText_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("ppfx");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    // The typed text is trimmed before the pattern is built, so " 青霉 " gives "青霉%".
    QTest::newRow("name, 向后")
        << int(svMC) << int(pvXHPP) << " 青霉 "
        << "Select * from (select BH0000,XMMC00,SFXMID from vw_yb_xmcx where (XMMC00 Like :BM0000) Order By XMMC00) where Rownum<=100"
        << "青霉%";
    // When only digits are typed into the name input, BH0000 is also matched against the same
    // bind, and BH0000 leads the sort.
    QTest::newRow("digits in name input also search and sort by the code")
        << int(svMC) << int(pvXHPP) << "0123"
        << "Select * from (select BH0000,XMMC00,SFXMID from vw_yb_xmcx where (XMMC00 Like :BM0000 or BH0000 Like :BM0000) Order By BH0000,XMMC00) where Rownum<=100"
        << "0123%";
    QTest::newRow("digits in code input: the code once")
        << int(svBM) << int(pvXHPP) << "0123"
        << "Select * from (select BH0000,XMMC00,SFXMID from vw_yb_xmcx where (BH0000 Like :BM0000) Order By BH0000) where Rownum<=100"
        << "0123%";
    // The pinyin "QM" is lowered to "%qm%". The ordering puts Instrb(PYSM00,:BM0001) ahead of the
    // column itself.
    QTest::newRow("pinyin lower-cased, 前后 nearness first")
        << int(svPYM) << int(pvQHPP) << "QM"
        << "Select * from (select BH0000,XMMC00,SFXMID from vw_yb_xmcx where (PYSM00 Like :BM0000) Order By Instrb(PYSM00,:BM0001),PYSM00) where Rownum<=100"
        << "%qm%";
    // svALL ORs the three code columns against a single bind, using lowercase like, and orders by
    // PYSM00 only.
    QTest::newRow("all three codes")
        << int(svALL) << int(pvWQPP) << "ab"
        << "Select * from (select BH0000,XMMC00,SFXMID from vw_yb_xmcx where (BH0000 like :BM0000 or PYSM00 like :BM0000 or WBSM00 like :BM0000 ) Order By PYSM00) where Rownum<=100"
        << "%a%b%";
    // An empty text under pvQHPP gives "%%" and no Instrb ordering term, so there is no BM0001
    // bind.
    QTest::newRow("前后 on an empty text has no nearness")
        << int(svMC) << int(pvQHPP) << ""
        << "Select * from (select BH0000,XMMC00,SFXMID from vw_yb_xmcx where (XMMC00 Like :BM0000) Order By XMMC00) where Rownum<=100"
        << "%%";
}

void TestLookupStatements::oracleText()
{
    QFETCH(int, input);
    QFETCH(int, ppfx);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    LookupQuery q = itemQuery();
    q.inputField = TSRMValue(input);
    q.ppfx = TPPFXValue(ppfx);
    // Each row's input field and ppfx replace those from itemQuery. Only the text and the BM0000
    // bind are checked.
    const Statement st = LookupListStatement(q, typed, OracleSql());
    QCOMPARE(st.text(), text);
    QCOMPARE(st.boundValue(QStringLiteral("BM0000")).toString(), pattern);
}

void TestLookupStatements::directResolutionLowersAndHasNoNearness()
{
    LookupQuery q = itemQuery();
    q.inputField = svBM;
    q.ppfx = pvQHPP;
    // The filter is expected to be appended as "and( ... )". orderField goes before the input
    // column, and orderField1 goes after it with DESC.
    q.option.FilterStr = QStringLiteral("XMLB00='1'");
    q.orderField = QStringLiteral("XMLB00");
    q.orderField1 = QStringLiteral("XMDJ00");
    q.dataBaseType = dvOther;
    // The direct statement has no Rownum wrapper. "AB1" is lowered and wrapped as "%ab1%" under
    // pvQHPP, and no BM0001 bind is made.
    const Statement st = LookupDirectStatement(q, QStringLiteral("AB1"), OracleSql());
    QCOMPARE(st.text(), QStringLiteral("select BH0000,XMMC00,SFXMID from vw_yb_xmcx where (BH0000 Like :BM0000) and( XMLB00='1' )  Order By XMLB00,BH0000,XMDJ00 DESC"));
    QCOMPARE(st.boundValue(QStringLiteral("BM0000")).toString(), QStringLiteral("%ab1%"));
    QVERIFY(!st.hasBind(QStringLiteral("BM0001")));
}

void TestLookupStatements::postgresLimitsWithLimit()
{
    LookupQuery q = itemQuery();
    const Statement st = LookupListStatement(q, QStringLiteral("x"), PostgresSql());
    QVERIFY2(st.text().endsWith(QStringLiteral(" limit 100")), qPrintable(st.text()));
    q.dataBaseType = dvSQL;
    // With dvSQL set on the query, the text starts with "Top 100" even though the Oracle dialect
    // is passed.
    QVERIFY(LookupListStatement(q, QStringLiteral("x"), OracleSql()).text().startsWith(QStringLiteral("select Top 100 BH0000,")));
}

QTEST_MAIN(TestLookupStatements)
#include "tst_lookupstatements.moc"
