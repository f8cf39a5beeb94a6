/*
 * Checks the exact Oracle SQL text that the inpatient audit statement builders produce, that
 * user-typed values travel only as bind values and never in the text, and the pure rules behind
 * audit results: the drug ratio text, which result strings are valid and how a stay's overall
 * result follows from its items. Each data-driven slot has a _data partner that QtTest runs first
 * to build named rows, which the slot then reads back with QFETCH. The save tests build lists of
 * AuditSaveRow and inspect the statement list that AuditSaveStatements returns: its length, the
 * position of each statement, text prefixes and bound values. QTEST_APPLESS_MAIN runs the slots
 * without creating an application object, and no slot opens a window or a connection.
 */
#include "audit/InpatientAuditStatements.h"
#include "db/SqlDialect.h"

#include <QtTest>

#include <algorithm>

// Oracle texts of the inpatient audit statements and the pure rules of the audit results.
class TestAuditStatements : public QObject
{
    Q_OBJECT
private slots:
    void stayListText_data();
    void stayListText();
    void stayListBindsTypedValues();
    void rightControlFragments_data();
    void rightControlFragments();
    void moduleRightText();
    void centreListText_data();
    void centreListText();
    void costTexts_data();
    void costTexts();
    void ratioRoundsHalvesToEven_data();
    void ratioRoundsHalvesToEven();
    void validResults_data();
    void validResults();
    void stayResult_data();
    void stayResult();
    void saveStatementsOneStatementPerTable();
    void saveStatementsSplitLongInLists();
    void saveStatementsLastRowOfAnItemCounts();
    void saveStatementsCountReasonsInTextOrder();
};

// Rows start from base conditions (discharge period, one audit state) and then switch fragments
// off. The last row sets every optional condition, so the expected text fixes both each fragment
// and the order in which the builder appends them.
void TestAuditStatements::stayListText_data()
{
    QTest::addColumn<StayListConditions>("conditions");
    QTest::addColumn<QString>("text");
    StayListConditions base;
    base.feeCategory = QStringLiteral("3");
    base.dateFrom = QStringLiteral("20240301");
    base.dateTo = QStringLiteral("20240331");
    // A non-empty audit state adds the SHJG00 condition; the later rows clear it and the condition
    // disappears.
    base.auditState = QStringLiteral("未审");
    QTest::newRow("discharged, unaudited")
        << base
        << QStringLiteral(" select * from vw_yb_zyfyd0 A where BRFB00= :BRFB00\n"
                          " and CYRQ00>=:QCZRQ0 AND CYRQ00<=:ZCZRQ0 \n"
                          " and SHJG00=:SHJG00\n"
                          " order by CYRQ00,ZYH000 ");
    // With byDischargeDate false the period filters on RYRQ00 instead of CYRQ00, while the order
    // by stays on CYRQ00,ZYH000.
    StayListConditions adm = base;
    adm.byDischargeDate = false;
    adm.auditState.clear();
    QTest::newRow("admission period, all states")
        << adm
        << QStringLiteral(" select * from vw_yb_zyfyd0 A where BRFB00= :BRFB00\n"
                          " and RYRQ00>=:QCZRQ0 AND RYRQ00<=:ZCZRQ0 \n"
                          " order by CYRQ00,ZYH000 ");
    // inHospital switches the view to vw_yb_zyfyd1 and drops the period fragment, even though
    // dateFrom and dateTo are still set.
    StayListConditions in = base;
    in.inHospital = true;
    in.auditState.clear();
    QTest::newRow("in hospital, no period")
        << in
        << QStringLiteral(
               " select * from vw_yb_zyfyd1 A where BRFB00= :BRFB00\n order by CYRQ00,ZYH000 ");
    // The expected text below shows the fixed order of the fragments: stay id, fee bounds, item,
    // drug, audit state, big centre, centre, category, then departments and wards, with the
    // patient name last.
    StayListConditions all = base;
    all.stayId = 7;
    // A negative lower fee bound still adds its fragment; only a bound of 0 is left out, as
    // stayListBindsTypedValues shows.
    all.feeFrom = -5;
    all.feeTo = 1000.5;
    all.itemId = 5001;
    all.drugId = 8001;
    all.bigCentre = QStringLiteral("01");
    all.centre = QStringLiteral("0101");
    all.category = QStringLiteral("11");
    all.admissionDept = 201;
    all.doctorId = 1001;
    all.admissionWard = 301;
    all.dischargeWard = 302;
    all.dischargeDept = 202;
    // A name with a quote and non-ASCII characters, which must appear in the text only as :XM0000.
    all.patientName = QStringLiteral("O'Neil 张");
    QTest::newRow("every fragment in its order")
        << all
        << QStringLiteral(
               " select * from vw_yb_zyfyd0 A where BRFB00= :BRFB00\n"
               " and CYRQ00>=:QCZRQ0 AND CYRQ00<=:ZCZRQ0 \n"
               " and ZYID00= :ZYID00\n"
               " and HJJE00>= :FYE000\n"
               " and HJJE00<= :FYE001\n"
               " and exists(select 1 from  vw_zy_ybfymx where ZYID00=A.ZYID00 and XMBZ00=1 AND "
               "XMBH00=:XMBH00)\n"
               "  and exists(select 1 from  vw_zy_ybfymx where ZYID00=A.ZYID00 and (XMBZ00=0 or "
               "XMBZ00=2) AND XMBH00=:YPNM00)\n"
               " and SHJG00=:SHJG00\n"
               " and exists(select 1 from ic_ybbrlb where yblb00=a.yblb00 and ybzxlb=:YBZXLB)\n"
               " and YBLB00=:YBLB00\n"
               " and YBBRLB=:YBBRLB\n"
               " and RZKS00=:RZKS00\n"
               " and ZZYS00=:ZZYS00\n"
               " and RYBQ00=:RYBQ00\n"
               " and DQBQ00=:DQBQ00\n"
               " and DQKS00=:DQKS00\n"
               " and xm0000=:XM0000\n"
               " order by CYRQ00,ZYH000 ");
}

// The whole text is compared, so any change in the builder's spacing or line breaks fails this
// slot, not only changes to the conditions.
void TestAuditStatements::stayListText()
{
    QFETCH(StayListConditions, conditions);
    QFETCH(QString, text);
    QCOMPARE(StayListStatement(conditions, OracleSql()).text(), text);
}

// Checks that the builder binds values with their own types (string, double) and leaves a zero fee
// bound out altogether.
void TestAuditStatements::stayListBindsTypedValues()
{
    StayListConditions c;
    c.feeCategory = QStringLiteral("3");
    c.dateFrom = QStringLiteral("20240301");
    c.dateTo = QStringLiteral("20240331");
    c.feeFrom = 0;
    c.feeTo = 12.5;
    // A name that would change the statement if it were pasted into the text; the last check
    // proves it went only into the bind.
    c.patientName = QStringLiteral("a'; drop table x;--");
    const Statement st = StayListStatement(c, OracleSql());
    QCOMPARE(st.boundValue(QStringLiteral("XM0000")).toString(), c.patientName);
    QCOMPARE(st.boundValue(QStringLiteral("FYE001")).toDouble(), 12.5);
    QVERIFY(!st.hasBind(QStringLiteral("FYE000"))); // a bound of 0 adds nothing
    QCOMPARE(st.boundValue(QStringLiteral("QCZRQ0")).toString(), QStringLiteral("20240301"));
    QVERIFY(!st.text().contains(c.patientName));
}

// The three rows cover the two right flags. Every row ends with the centre fragment, which wraps
// both the bound list and ybzxlb in commas so that a code matches only as a whole entry. For
// example, the list 01,02 becomes ,01,02, and big centre 01 becomes ,01, which instr finds at a
// position above 0, while a code 010 would not match.
void TestAuditStatements::rightControlFragments_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("dept");
    QTest::addColumn<QString>("fragment");
    // the list holds big centres: the stay's big centre is that of its category
    const QString centres =
        QStringLiteral("\n and exists(select 1 from ic_ybbrlb where yblb00=a.yblb00 and "
                       "instr(','||:YBSHQX||',',','||ybzxlb||',')>0) \n");
    // With neither flag set, the stays are limited to those whose ZZYS00 equals the operator bind
    // :CZY000.
    QTest::newRow("doctor only") << false << false
                                 << QStringLiteral("\n and ZZYS00=:CZY000") + centres;
    // deptRight replaces the doctor condition with a test on the operator's department or ward.
    QTest::newRow("department") << false << true
                                << QStringLiteral("\n and (RZKS00=:CZYKS0 OR RYbq00=:CZYBQ0)") +
                                       centres;
    // allRight drops the operator condition but keeps the centre-list restriction.
    QTest::newRow("all") << true << false << centres;
}

// inHospital is set so that no period fragment sits between the BRFB00 condition and the
// right-control fragment.
void TestAuditStatements::rightControlFragments()
{
    QFETCH(bool, all);
    QFETCH(bool, dept);
    QFETCH(QString, fragment);
    StayListConditions c;
    c.feeCategory = QStringLiteral("3");
    c.inHospital = true;
    c.rightControl = true;
    c.allRight = all;
    c.deptRight = dept;
    c.auditCentreList = QStringLiteral("01,02");
    QCOMPARE(StayListStatement(c, OracleSql()).text(),
             QStringLiteral(" select * from vw_yb_zyfyd1 A where BRFB00= :BRFB00") + fragment +
                 QStringLiteral(" order by CYRQ00,ZYH000 "));
}

// The system code 'Q' is a literal in the text, while the operator and module code are binds; only
// the module code's value is checked.
void TestAuditStatements::moduleRightText()
{
    const Statement st = ModuleRightStatement(1002, QStringLiteral("Q19"));
    QCOMPARE(
        st.text(),
        QStringLiteral(
            " select MKDM00,MKNBMC,MKWBMC from XT_XTMK00 A where XTDM00='Q' and ((\n"
            ":CZY000= 0) or (BZ0000<>'0' and MKDM00=:MKDM00\n"
            " and exists(select 1 from VW_XT_YHMKQX where MKDM00=A.MKDM00 and YGBH00=:YGBH00 and "
            "XTDM00='Q'))) "));
    QCOMPARE(st.boundValue(QStringLiteral("MKDM00")).toString(), QStringLiteral("Q19"));
}

// big restricts to rows whose ybzxlb equals yblb00, and control adds the same instr list test as
// the stay list; the four rows cover every combination, with the big filter always placed before
// the list test.
void TestAuditStatements::centreListText_data()
{
    QTest::addColumn<bool>("big");
    QTest::addColumn<bool>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("centres")
        << false << false
        << QStringLiteral(
               "select YBLB00,YBMC00 from IC_YBBRLB where FBBH00=:FBBH00 order by  YBLB00");
    QTest::newRow("centres, right control")
        << false << true
        << QStringLiteral("select YBLB00,YBMC00 from IC_YBBRLB where FBBH00=:FBBH00 and "
                          "instr(','||:YBSHQX||',',','||ybzxlb||',')>0 order by  YBLB00");
    QTest::newRow("big centres")
        << true << false
        << QStringLiteral("select YBLB00,YBMC00 from IC_YBBRLB where FBBH00=:FBBH00 and "
                          "ybzxlb=yblb00 order by  YBLB00");
    QTest::newRow("big centres, right control")
        << true << true
        << QStringLiteral(
               "select YBLB00,YBMC00 from IC_YBBRLB where FBBH00=:FBBH00 and ybzxlb=yblb00 and "
               "instr(','||:YBSHQX||',',','||ybzxlb||',')>0 order by  YBLB00");
}

void TestAuditStatements::centreListText()
{
    QFETCH(bool, big);
    QFETCH(bool, control);
    QFETCH(QString, text);
    // The fee category and centre list stay fixed, so the rows differ only by the two flags.
    QCOMPARE(
        CentreListStatement(QStringLiteral("3"), big, control, QStringLiteral("01"), OracleSql())
            .text(),
        text);
}

// Each row holds a ready-built Statement, so the slot compares texts without knowing which builder
// made them.
void TestAuditStatements::costTexts_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<QString>("text");
    QTest::newRow("cost summary")
        << CostSummaryStatement(7)
        << QStringLiteral(
               "select B.ZYID00,B.BRID00,B.XMBH00,B.XMMC00,B.XMGG00,B.XMDW00,sum(B.XMSL00)  XMSL00,"
               "sum(B.HJJE00)  HJJE00,XMBZ00, SHJG00, ZFBL00,Sum(nvl(TCJE00,0)) AS TCJE00  from "
               "vw_zy_ybfymx B "
               "where ZYID00=:ZYID00 group by "
               "B.ZYID00,B.BRID00,B.XMBH00,B.XMMC00,B.XMGG00,B.XMDW00,B.XMDJ00,"
               "XMBZ00,SHJG00,ZFBL00 ORDER BY XMBZ00 ");
    // The stay id goes under four bind names, ZYID01 to ZYID04, one for each branch of the union;
    // the fourth branch sums the three fee kinds together.
    QTest::newRow("drug costs")
        << DrugCostStatement(7, OracleSql())
        << QStringLiteral("select xyf000,cyf000,caoyf0,zyf000 from (select "
                          "nvl(round(sum(xyf000),2),0) xyf000,nvl(round(sum(cyf000),2),0) "
                          "cyf000,nvl(round(sum(caoyf0),2),0) caoyf0,nvl(round(sum(zyf000),2),0) "
                          "zyf000 from(  select nvl(b.hjje00,0) "
                          "xyf000,0 cyf000,0 caoyf0,0 zyf000 from zy_brfy00 a,zy_fymx00 b where "
                          "a.djh000=b.djh000 and b.xmmc00='西药费' "
                          "and a.zyid00=:ZYID01 union select 0 xyf000,nvl(b.hjje00,0) cyf000,0 "
                          "caoyf0,0 zyf000 from zy_brfy00 a,zy_fymx00 "
                          "b where a.djh000=b.djh000 and b.xmmc00='成药费' and a.zyid00=:ZYID02 "
                          "union select 0 xyf000,0 cyf000,"
                          "nvl(b.hjje00,0) caoyf0,0 zyf000 from zy_brfy00 a,zy_fymx00 b where "
                          "a.djh000=b.djh000 and b.xmmc00='草药费' and "
                          "a.zyid00=:ZYID03 union select 0 xyf000,0 cyf000,0 "
                          "caoyf0,nvl(b.hjje00,0) zyf000 from zy_brfy00 a,zy_fymx00 b "
                          "where a.djh000=b.djh000 and b.xmmc00 in('西药费','成药费','草药费') and "
                          "a.zyid00=:ZYID04 ))");
    // The (+) marks an Oracle outer join, so cost rows without a match in bm_yysfxm are still
    // listed.
    QTest::newRow("cost rows of an item")
        << CostDetailStatement(7, 5001, OracleSql())
        << QStringLiteral(" select a.XMMC00,a.XMSL00,a.HJJE00,a.CZRQ00,b.bh0000 from vw_zy_ybfymx "
                          "A,bm_yysfxm B where "
                          "a.xmbh00=b.sfxmid(+) and a.ZYID00= :ZYID00 AND a.XMBH00=:XMBH00");
    QTest::newRow("item history") << ItemHistoryStatement(1, 5001)
                                  << QStringLiteral(
                                         " select (SELECT ZYH000 from ZY_BRXXB0 where "
                                         "ZYID00=A.ZYID00) AS ZYH000,XMMC00,XMSL00,HJJE00,"
                                         "(select RYRQ00 FROM ZY_BRXXB0 WHERE ZYID00=A.ZYID00) "
                                         "CZRQ00 from vw_yb_oldfyqk A where "
                                         "BRID00= :BRID00 AND XMBH00=:XMBH00");
    // An inpatient number with a quote still appears only as the :ZYH000 bind.
    QTest::newRow("inpatient number")
        << StayByNumberStatement(QStringLiteral("Z'1"))
        << QStringLiteral("select * from ZY_BRXXB0 WHERE ZYH000=:ZYH000");
    QTest::newRow("centres of a big centre")
        << CentresOfBigCentreStatement(QStringLiteral("01"))
        << QStringLiteral(
               "SELECT YBLB00,YBMC00 from IC_YBBRLB where  ybzxlb=:YBZXLB order by  YBLB00");
    // Here the fee category '3' is a literal in the text, unlike the stay and centre lists where
    // it is bound.
    QTest::newRow("categories of a centre")
        << CategoriesOfCentreStatement(QStringLiteral("0101"))
        << QStringLiteral(
               "SELECT A.YBBRLB,A.BRLBMC FROM BM_YBBRLB A,IC_YBBRLB B WHERE B.FBBH00='3' and "
               "B.YBLB00=:YBLB00 "
               "AND A.YBZXLB=B.YBZXLB AND A.FBBH00=B.FBBH00 ORDER BY  A.YBZXLB,A.YBBRLB ");
}

void TestAuditStatements::costTexts()
{
    QFETCH(Statement, statement);
    QFETCH(QString, text);
    QCOMPARE(statement.text(), text);
}

// Percentages round half to even: 25 of 200 is 12.5% and shows 12%, 27 of 200 is 13.5% and shows
// 14%, 1 of 200 is 0.5% and shows 0%, and 60 of 225 is 26.67% and shows 27%. A whole of 0 gives an
// empty text instead of a division.
void TestAuditStatements::ratioRoundsHalvesToEven_data()
{
    QTest::addColumn<double>("part");
    QTest::addColumn<double>("whole");
    QTest::addColumn<QString>("text");
    QTest::newRow("12.5 -> 12") << 25.0 << 200.0 << QStringLiteral("12%");
    QTest::newRow("13.5 -> 14") << 27.0 << 200.0 << QStringLiteral("14%");
    QTest::newRow("0.5 -> 0") << 1.0 << 200.0 << QStringLiteral("0%");
    QTest::newRow("26.67 -> 27") << 60.0 << 225.0 << QStringLiteral("27%");
    QTest::newRow("whole") << 50.0 << 50.0 << QStringLiteral("100%");
    QTest::newRow("total 0 shows nothing") << 50.0 << 0.0 << QString();
}

void TestAuditStatements::ratioRoundsHalvesToEven()
{
    QFETCH(double, part);
    QFETCH(double, whole);
    QFETCH(QString, text);
    QCOMPARE(DrugRatioText(part, whole), text);
}

// A result is valid when, after trimming, it is exactly the normal marker, or when it contains the
// abnormal marker followed by two dashes anywhere in the text. The abnormal marker without dashes,
// an empty result and a near miss on the normal marker are all rejected.
void TestAuditStatements::validResults_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("valid");
    QTest::newRow("normal") << QStringLiteral("正常") << true;
    QTest::newRow("normal with blanks") << QStringLiteral(" 正常  ") << true;
    QTest::newRow("abnormal alone") << QStringLiteral("异常--") << true;
    QTest::newRow("abnormal with reason") << QStringLiteral("异常--重复收费") << true;
    QTest::newRow("reason in front") << QStringLiteral("x异常--y") << true;
    QTest::newRow("abnormal without dashes") << QStringLiteral("异常") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("other") << QStringLiteral("正常常") << false;
}

void TestAuditStatements::validResults()
{
    QFETCH(QString, result);
    QFETCH(bool, valid);
    QCOMPARE(IsValidAuditResult(result), valid);
}

// One abnormal item makes the stay abnormal, and the stay result drops the dashes and reason; a
// normal item with a trailing blank still counts as normal.
void TestAuditStatements::stayResult_data()
{
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("stay");
    QTest::newRow("all normal") << QStringList{"正常", "正常 "} << QStringLiteral("正常");
    QTest::newRow("one abnormal") << QStringList{"正常", "异常--"} << QStringLiteral("异常");
}

void TestAuditStatements::stayResult()
{
    QFETCH(QStringList, results);
    QFETCH(QString, stay);
    QCOMPARE(StayAuditResult(results), stay);
}

// The save is always seven statements in a fixed order: lock the stay row, update the charge rows,
// update the prescriptions, update the drug requests, call the deducted-amount procedure, call the
// reason procedure, and finally set the stay result.
void TestAuditStatements::saveStatementsOneStatementPerTable()
{
    QList<AuditSaveRow> rows;
    for (int i = 0; i < 200; ++i)
        rows << AuditSaveRow{7, 1000 + i, i % 2 ? 1 : 0,
                             i % 3 ? QStringLiteral("正常") : QStringLiteral("异常--O'Neil"), 0};
    const QList<Statement> ora = AuditSaveStatements(7, rows, OracleSql());
    QCOMPARE(ora.size(), 7);
    QCOMPARE(ora[0].text(),
             QStringLiteral("select ZYID00 from ZY_BRXXB0 where ZYID00=:ZYID00 for update"));
    QVERIFY(ora[1].text().startsWith(
        QStringLiteral(" Update ZY_FYMX00 set SHJG00=case XMBH00 when :FK0 then :FR0")));
    QVERIFY(ora[2].text().contains(
        QStringLiteral("WHERE CFLSH0 IN(select CFLSH0 from YF_ZYCF00 where ZYID00=:ZYID00)")));
    QVERIFY(ora[3].text().startsWith(QStringLiteral(" Update YF_YZYPSQ set SHJG00=case YPNM00")));
    QVERIFY(ora[4].text().startsWith(QStringLiteral(
        "begin SP_YB_UPDATETCJE(VZYID00=>:Z0,VXMBH00=>:X0,VXMBZ00=>:B0,VTCJE00=>:T0);")));
    QVERIFY(ora[5].text().startsWith(QStringLiteral("begin SP_YB_SHJGYY(VSHJGYY=>:Y0);")));
    QCOMPARE(ora[6].text(),
             QStringLiteral(" Update ZY_BRXXB0 set SHJG00=:SHJG00 Where ZYID00=:ZYID00"));
    // The stay result is the abnormal marker without dashes, as StayAuditResult gives it.
    QCOMPARE(ora[6].boundValue(QStringLiteral("SHJG00")).toString(), QStringLiteral("异常"));
    // The quoted reason is bound in every statement and is never spliced into any text.
    for (const Statement &s : ora)
        QVERIFY(!s.text().contains(QStringLiteral("O'Neil")));
    // PostgreSQL builds the same number of statements; its texts are not checked here.
    QCOMPARE(AuditSaveStatements(7, rows, PostgresSql()).size(), 7);
}

// Oracle refuses more than 1000 values in one IN list: a stay with 2500 charge items selects
// its rows through three lists.
void TestAuditStatements::saveStatementsSplitLongInLists()
{
    QList<AuditSaveRow> rows;
    for (int i = 0; i < 2500; ++i)
        rows << AuditSaveRow{7, 1000 + i, 1, QStringLiteral("正常"), 0};
    // Statement 1 is the charge-row update, whose where part holds the item list.
    const QString text = AuditSaveStatements(7, rows, OracleSql()).at(1).text();
    // indexOf finds the closing parenthesis before " and "; adding 6 skips those six characters,
    // so where starts at the parenthesis that opens the item lists.
    const QString where = text.mid(text.indexOf(QStringLiteral(") and ")) + 6);
    QVERIFY2(where.startsWith(QStringLiteral("(XMBH00 in (:FI0,:FI1,")),
             qPrintable(where.left(60)));
    // 2500 ids split into lists of 1000, 1000 and 500 (FI0–FI999, FI1000–FI1999, FI2000–FI2499),
    // joined by two ors inside one pair of parentheses.
    QCOMPARE(where.count(QStringLiteral("XMBH00 in (")), 3);
    QCOMPARE(where.count(QStringLiteral(" or ")), 2);
    QVERIFY(where.contains(QStringLiteral(":FI999) or XMBH00 in (:FI1000,")));
    QVERIFY(where.contains(QStringLiteral(":FI1999) or XMBH00 in (:FI2000,")));
    QVERIFY(where.endsWith(QStringLiteral(":FI2499))")));
}

void TestAuditStatements::saveStatementsLastRowOfAnItemCounts()
{
    // Two rows for item 5001: the second row's result is the one bound as FR0, and there is no
    // FK1, so each item gets one branch and the last row for that item wins.
    const QList<AuditSaveRow> rows = {{7, 5001, 1, QStringLiteral("正常"), 0},
                                      {7, 5001, 1, QStringLiteral("异常--重复收费"), 2}};
    const QList<Statement> st = AuditSaveStatements(7, rows, OracleSql());
    QCOMPARE(st[1].boundValue(QStringLiteral("FR0")).toString(), QStringLiteral("异常--重复收费"));
    QVERIFY(!st[1].hasBind(QStringLiteral("FK1")));
    // no drug rows: no prescription or request statement
    QVERIFY(!st[2].text().contains(QStringLiteral("YF_")));
}

// Saves naming the same reasons take their rows in one order, whatever the order of the
// items (two saves counting them in opposite orders deadlock).
void TestAuditStatements::saveStatementsCountReasonsInTextOrder()
{
    // Two rows share one reason, so the bound list keeps duplicates. Their item order differs from
    // the sorted text order, so the test shows the binds follow the text.
    const QList<AuditSaveRow> rows = {{7, 5001, 1, QStringLiteral("异常--重复收费"), 0},
                                      {7, 5002, 1, QStringLiteral("正常"), 0},
                                      {7, 5003, 1, QStringLiteral("异常--超限用药"), 0},
                                      {7, 5004, 1, QStringLiteral("异常--重复收费"), 0}};
    QStringList expected{QStringLiteral("异常--重复收费"), QStringLiteral("异常--超限用药"),
                         QStringLiteral("异常--重复收费")};
    // The expected order is QString's operator<, which compares UTF-16 code units.
    std::sort(expected.begin(), expected.end());
    // Both dialects must bind the reasons in the same order, since saves on either server lock
    // rows in the order they are counted.
    for (const SqlDialect *dialect : {&OracleSql(), &PostgresSql()}) {
        const QList<Statement> st = AuditSaveStatements(7, rows, *dialect);
        const auto counted = std::find_if(st.begin(), st.end(), [](const Statement &s) {
            return s.text().contains(QStringLiteral("SP_YB_SHJGYY"));
        });
        QVERIFY(counted != st.end());
        QStringList bound;
        // Reads Y0, Y1 and so on until the first missing bind, so any extra or missing reason
        // changes the list.
        for (int i = 0; counted->hasBind(QStringLiteral("Y%1").arg(i)); ++i)
            bound << counted->boundValue(QStringLiteral("Y%1").arg(i)).toString();
        QCOMPARE(bound, expected);
    }
}

QTEST_APPLESS_MAIN(TestAuditStatements)
#include "tst_auditstatements.moc"
