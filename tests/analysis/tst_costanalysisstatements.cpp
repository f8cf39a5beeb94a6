// The cost analysis statements as the windows send them, without a database: the Oracle texts
// word for word (the per-period breakdown inlined where the windows used to read a shared
// view, the values bound), PostgreSQL's spelling where it differs, and the chart data.
#include "analysis/CostAnalysisChart.h"
#include "analysis/CostAnalysisStatements.h"
#include "app/AppError.h"
#include "common/StatementChecks.h"
#include "db/SqlDialect.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// Registering Statement as a metatype lets it serve as a QTest data column and be read back with
// QFETCH in noResultReadsASharedView.
Q_DECLARE_METATYPE(Statement)

namespace {

// The breakdown of the outpatient view "vw_sf_jzmx01" and the inpatient view
// "vw_zy_jzmx00_temp", as their definitions select it, with the period bound.
const QString OutpatientView = QStringLiteral(
    "select  a.jzdh00, sum(decode(xmbh00,1 ,xmje00,0)) xyf000, sum(decode(xmbh00,2 ,xmje00,0)) "
    "cyf000, sum(decode(xmbh00,3 ,xmje00,0)) zyf000, sum(decode(xmbh00,4 ,xmje00,0)) ghf000, "
    "sum(decode(xmbh00,5 ,xmje00,0)) cwf000, sum(decode(xmbh00,6 ,xmje00,0)) zcf000, "
    "sum(decode(xmbh00,8 ,xmje00,0)) jcf000, sum(decode(xmbh00,9 ,xmje00,0)) hyf000, "
    "sum(decode(xmbh00,10,xmje00,0)) zlf000, sum(decode(xmbh00,11,xmje00,0)) ssf000, "
    "sum(decode(xmbh00,12,xmje00,0)) jhf000, sum(decode(xmbh00,13,xmje00,0)) qtf000, "
    "sum(decode(xmbh00,14,xmje00,0)) MRI000, sum(decode(xmbh00,15,xmje00,0)) CT0000, "
    "sum(decode(xmbh00,16,xmje00,0)) ccf000, sum(decode(xmbh00,17,xmje00,0)) syf000, "
    "sum(decode(xmbh00,18,xmje00,0)) sxf000, sum(decode(xmbh00,19,xmje00,0)) mzf000, "
    "sum(decode(xmbh00,20,xmje00,0)) mzxgf0, sum(decode(xmbh00,21,xmje00,0)) qtylf0 from "
    "sf_jzmx00 a,sf_jzb000 b where a.jzdh00=b.jzdh00 and b.jzrq00>=:KSRQ00 and  "
    "b.jzrq00<=:JSRQ00 group by a.jzdh00 ");
// Same shape as the outpatient breakdown, but item 4 (ghf000) is absent and item 7 (hlf000) is
// present, so both lists still hold 20 decode columns.
const QString InpatientView = QStringLiteral(
    "select  a.jzdh00, sum(decode(xmbh00,1 ,xmje00,0)) xyf000, sum(decode(xmbh00,2 ,xmje00,0)) "
    "cyf000, sum(decode(xmbh00,3 ,xmje00,0)) zyf000, sum(decode(xmbh00,5 ,xmje00,0)) cwf000, "
    "sum(decode(xmbh00,6 ,xmje00,0)) zcf000, sum(decode(xmbh00,7 ,xmje00,0)) hlf000, "
    "sum(decode(xmbh00,8 ,xmje00,0)) jcf000, sum(decode(xmbh00,9 ,xmje00,0)) hyf000, "
    "sum(decode(xmbh00,10,xmje00,0)) zlf000, sum(decode(xmbh00,11,xmje00,0)) ssf000, "
    "sum(decode(xmbh00,12,xmje00,0)) jhf000, sum(decode(xmbh00,13,xmje00,0)) qtf000, "
    "sum(decode(xmbh00,14,xmje00,0)) MRI000, sum(decode(xmbh00,15,xmje00,0)) CT0000, "
    "sum(decode(xmbh00,16,xmje00,0)) ccf000, sum(decode(xmbh00,17,xmje00,0)) syf000, "
    "sum(decode(xmbh00,18,xmje00,0)) sxf000, sum(decode(xmbh00,19,xmje00,0)) mzf000, "
    "sum(decode(xmbh00,20,xmje00,0)) mzxgf0, sum(decode(xmbh00,21,xmje00,0)) qtylf0 from "
    "zy_jzmx00 a,zy_jzb000 b where a.jzdh00=b.jzdh00 and b.jzrq00>=:KSRQ00 and  "
    "b.jzrq00<=:JSRQ00 group by a.jzdh00 ");

// The first line of the outpatient-by-visit result, as it reads the view.
const QString OutpatientByPatientHead = QStringLiteral(
    "select d.jzysxm ,d.XM0000 brxm00, d.ghid00 ghid00, sum(c.xyf000) xyf000,sum(c.cyf000) "
    "cyf000,sum(c.zyf000) zyf000, sum(c.zcf000) zcf000,sum(ghf000) ghf000,sum(cwf000) cwf000, "
    "sum(c.jcf000) jcf000,sum(c.hyf000) hyf000,sum(c.zlf000) zlf000, sum(c.ssf000) "
    "ssf000,sum(c.jhf000) jhcf00,sum(c.qtf000) qtf000, sum(c.mri000) mrif00, sum(c.ct0000) "
    "ctf000,sum(c.ccf000) ccf000, sum(c.syf000) syf000, sum(c.sxf000) sxf000,sum(c.mzf000) "
    "mzf000, sum(c.mzxgf0) mzxgf0,sum(c.qtylf0) qtylf0,sum(a.hjje00) hjje00, "
    "sum(a.tcjjzf+a.grzhzf+SBGRZH+SBTCJJ) ybzfje,sum(a.zfje00) zfje00 from  sf_jzb000 "
    "a,vw_sf_jzmx01 c,sf_BRXXB0 d");
// Unlike the outpatient head, this has no doctor column, groups on the stay id zyid00, and sums
// hlf000 where the outpatient sums ghf000.
const QString InpatientByPatientHead = QStringLiteral(
    "select d.XM0000 brxm00, d.zyid00 zyid00, sum(c.xyf000) xyf000,sum(c.cyf000) "
    "cyf000,sum(c.zyf000) zyf000, sum(c.zcf000) zcf000,sum(hlf000) hlf000,sum(cwf000) cwf000, "
    "sum(c.jcf000) jcf000,sum(c.hyf000) hyf000,sum(c.zlf000) zlf000, sum(c.ssf000) "
    "ssf000,sum(c.jhf000) jhcf00,sum(c.qtf000) qtf000, sum(c.mri000) mrif00, sum(c.ct0000) "
    "ctf000,sum(c.ccf000) ccf000, sum(c.syf000) syf000, sum(c.sxf000) sxf000,sum(c.mzf000) "
    "mzf000, sum(c.mzxgf0) mzxgf0,sum(c.qtylf0) qtylf0,sum(a.hjje00) hjje00, "
    "sum(a.TCJJZF+a.GRZHZF+SBGRZH+SBTCJJ) ybzfje,sum(a.ZFJE00) zfje00 from  zy_jzb000 "
    "a,vw_zy_jzmx00_temp c,zy_BRXXB0 d");

// The result with the view's select in the view's place; inside a result the breakdown also
// keeps to the run's centre.
QString inlined(QString head, const QString &view, QString body)
{
    // head and body are taken by value, so these replaces change copies only. The centre filter
    // goes just before the grouping, so "...b.jzrq00<=:JSRQ00 group by a.jzdh00 " becomes
    // "...b.jzrq00<=:JSRQ00 and b.yblb00=:YBLB00 group by a.jzdh00 ".
    body.replace(QStringLiteral("group by a.jzdh00 "),
                 QStringLiteral("and b.yblb00=:YBLB00 group by a.jzdh00 "));
    // Matching the view name together with its alias " c" swaps only the from-list entry.
    // "vw_sf_jzmx01 c" becomes "(select ... group by a.jzdh00 ) c"; the space before the closing
    // parenthesis comes from the breakdown's trailing space.
    return head.replace(view + QStringLiteral(" c"), u'(' + body + QStringLiteral(") c"));
}

// Builds the conditions shared by the tests: centre 0101 and the period 20240301 to 20240331. With
// the default empty disease, the statements carry no xt_ybtsbz join and no TSBZBH bind, as the
// "centre and period" rows show.
CostAnalysisConditions march(const QString &disease = QString())
{
    CostAnalysisConditions c;
    c.centreCode = QStringLiteral("0101");
    c.specialDisease = disease;
    c.dateFrom = QStringLiteral("20240301");
    c.dateTo = QStringLiteral("20240331");
    return c;
}

// Lists one category's amount on each bar, in bar order, as text. QString::number prints whole
// values without a decimal part, so -2.0 reads "-2".
QStringList texts(const CostChartData &d, int category)
{
    QStringList out;
    for (double v : d.amounts.at(category))
        out << QString::number(v);
    return out;
}

} // namespace

// Each private slot is a test that QtTest runs in turn. A slot ending in _data supplies the rows
// that its namesake runs once each.
class TestCostAnalysisStatements : public QObject
{
    Q_OBJECT
private slots:
    void breakdownIsTheViewsSelect_data();
    void breakdownIsTheViewsSelect();
    void outpatientByPatient_data();
    void outpatientByPatient();
    void outpatientByDoctor_data();
    void outpatientByDoctor();
    void inpatientByPatient();
    void inpatientByWard();
    void wardNeedsACentre();
    void noResultReadsASharedView_data();
    void noResultReadsASharedView();
    void postgresSpelling();
    void lookups();
    void categoriesFollowTheViews();

    void chartKeepsTheOrderAndGathersTheRest();
    void chartLeavesOutEmptyCategories();
    void chartLabelsAreDistinct();
    void chartOfFewRowsHasNoOtherBar();
    void categoryColoursDiffer();
};

void TestCostAnalysisStatements::breakdownIsTheViewsSelect_data()
{
    QTest::addColumn<bool>("outpatient");
    QTest::addColumn<QString>("view");
    QTest::newRow("outpatient") << true << OutpatientView;
    QTest::newRow("inpatient") << false << InpatientView;
}

// Anchors the two view constants to SettlementBreakdownText. The expected by-visit and by-stay
// texts are built from these same constants, so a change to the breakdown shows up here first.
void TestCostAnalysisStatements::breakdownIsTheViewsSelect()
{
    QFETCH(bool, outpatient);
    QFETCH(QString, view);
    QCOMPARE(SettlementBreakdownText(outpatient), view);
}

void TestCostAnalysisStatements::outpatientByPatient_data()
{
    QTest::addColumn<QString>("disease");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("binds");
    const QString head =
        inlined(OutpatientByPatientHead, QStringLiteral("vw_sf_jzmx01"), OutpatientView);
    // Each bind list gives one value per placeholder name, in the order the name first appears.
    // The inlined breakdown brings KSRQ00, JSRQ00 and then YBLB00 ahead of the outer filters,
    // hence dates before centre.
    QTest::newRow("centre and period")
        << QString()
        << head + QStringLiteral(
                      "\n where  d.ghID00=a.mzID00 and a.jzdh00=c.jzdh00 and d.jzysxm is not "
                      "null \n and a.yblb00=:YBLB00\n and a.jzrq00>=:KSRQ00 and "
                      "a.jzrq00<=:JSRQ00 group by d.ghid00,d.xm0000,d.jzysxm ")
        << QVariantList{"20240301", "20240331", "0101"};
    // A special disease adds xt_ybtsbz under alias f to the from list. Its join and the TSBZBH
    // filter sit between the centre filter and the period, so "M04" is the fourth bind.
    QTest::newRow("special disease")
        << QStringLiteral("M04")
        << head + QStringLiteral(
                      "\n,xt_ybtsbz f \n where  d.ghID00=a.mzID00 and a.jzdh00=c.jzdh00 and "
                      "d.jzysxm is not null \n and a.yblb00=:YBLB00\n and f.ghid00=a.mzid00 "
                      "and a.jzdh00=f.jzdh00 and f.TSBZBH=:TSBZBH\n and a.jzrq00>=:KSRQ00 and "
                      "a.jzrq00<=:JSRQ00 group by d.ghid00,d.xm0000,d.jzysxm ")
        << QVariantList{"20240301", "20240331", "0101", "M04"};
}

void TestCostAnalysisStatements::outpatientByPatient()
{
    QFETCH(QString, disease);
    QFETCH(QString, text);
    QFETCH(QVariantList, binds);
    // The statement built for the row's disease is checked against the row's expected text and
    // bind values.
    CompareStatement(OutpatientCostByPatientStatement(march(disease), OracleSql()), text, binds);
}

void TestCostAnalysisStatements::outpatientByDoctor_data()
{
    QTest::addColumn<QString>("disease");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("binds");
    // Nothing is inlined here. The inner select groups visits per doctor, and the outer one
    // divides the total by the visit count, rounded to 2 places.
    const QString head = QStringLiteral(
        " select jzysxm,Hjje00,round(hjje00/jzrc00,2) rjfy00,ybzf00,grzf00,jzrc00 from  (select "
        "a.jzysxm,sum(b.HJJE00) Hjje00,count(a.ghid00) jzrc00,sum(b.tcjjzf+b.grzhzf) "
        "ybzf00,sum(b.zfje00) grzf00  from sf_brxxb0 a,sf_jzb000 b ");
    QTest::newRow("centre and period")
        << QString()
        << head + QStringLiteral("\n where a.ghid00=b.mzid00 \n and b.yblb00=:YBLB00\n and "
                                 "a.jzysxm is not null  \n and b.jzrq00>=:KSRQ00 and "
                                 "b.jzrq00<=:JSRQ00 group by a.jzysxm)")
        << QVariantList{"0101", "20240301", "20240331"};
    // This statement has no breakdown ahead of its filters, so YBLB00 appears first, then TSBZBH,
    // then the dates. That gives the bind order centre, disease, from, to.
    QTest::newRow("special disease")
        << QStringLiteral("M04")
        << head + QStringLiteral("\n ,xt_ybtsbz c \n where a.ghid00=b.mzid00 \n and "
                                 "b.yblb00=:YBLB00\n and a.jzysxm is not null  \n and  "
                                 "b.mzid00=c.ghid00 and b.jzdh00=c.jzdh00 and "
                                 "c.TSBZBH=:TSBZBH\n and b.jzrq00>=:KSRQ00 and "
                                 "b.jzrq00<=:JSRQ00 group by a.jzysxm)")
        << QVariantList{"0101", "M04", "20240301", "20240331"};
}

void TestCostAnalysisStatements::outpatientByDoctor()
{
    QFETCH(QString, disease);
    QFETCH(QString, text);
    QFETCH(QVariantList, binds);
    CompareStatement(OutpatientCostByDoctorStatement(march(disease), OracleSql()), text, binds);
}

void TestCostAnalysisStatements::inpatientByPatient()
{
    // Only the case without a special disease is checked here. The binds start with the dates,
    // because the inlined inpatient breakdown comes first.
    CompareStatement(
        InpatientCostByPatientStatement(march(), OracleSql()),
        inlined(InpatientByPatientHead, QStringLiteral("vw_zy_jzmx00_temp"), InpatientView) +
            QStringLiteral("\n where  d.zyid00=a.zyid00 and a.jzdh00=c.jzdh00 \n and "
                           "a.yblb00=:YBLB00\n and a.jzrq00>=:KSRQ00 and a.jzrq00<=:JSRQ00 "
                           "group by d.zyid00,d.xm0000 "),
        {"20240301", "20240331", "0101"});
}

// The centre code stands bound where the statement pasted it without quotes.
void TestCostAnalysisStatements::inpatientByWard()
{
    // The ward query has no per-item breakdown: it counts distinct stays per ward and skips rows
    // whose jzbqh0 is null.
    CompareStatement(
        InpatientCostByWardStatement(march(), OracleSql()),
        QStringLiteral(
            "select (select bmmc00 from bm_bmbm00 where bmbh00=a.bqh000) bmmc00, "
            "a.zyrc00,a.hjje00,a.ybzf00,a.zfje00,round(a.hjje00/a.zyrc00,2) rjfy00  from ( "
            "select a.jzbqh0 bqh000, count(distinct a.zyid00) zyrc00,        sum(a.hjje00) "
            "hjje00,sum(a.grzhzf+a.tcjjzf+a.sbgrzh+a.sbtcjj) ybzf00,        sum(a.zfje00) zfje00 "
            "from zy_jzb000 a,zy_brxxb0 b where a.zyid00=b.zyid00  and a.yblb00=:YBLB00 and  "
            "a.jzrq00>=:KSRQ00 and a.jzrq00<=:JSRQ00 and a.jzbqh0 is not null group by "
            "a.jzbqh0) a"),
        {"0101", "20240301", "20240331"});
}

// With the centre code cleared, both ward builders must throw AppError instead of returning a
// statement: the cost query under Oracle and the category query under PostgreSQL.
void TestCostAnalysisStatements::wardNeedsACentre()
{
    CostAnalysisConditions c = march();
    c.centreCode.clear();
    QVERIFY_THROWS_EXCEPTION(AppError, InpatientCostByWardStatement(c, OracleSql()));
    QVERIFY_THROWS_EXCEPTION(AppError, InpatientCategoriesByWardStatement(c, PostgresSql()));
}

void TestCostAnalysisStatements::noResultReadsASharedView_data()
{
    QTest::addColumn<Statement>("statement");
    // Six statements are built for each of the two dialects. The dialect pointer is compared with
    // &OracleSql() only to prefix the row names.
    for (const SqlDialect *d : {&OracleSql(), &PostgresSql()}) {
        const QString family = d == &OracleSql() ? "Oracle " : "PostgreSQL ";
        QTest::newRow(qPrintable(family + "by visit"))
            << OutpatientCostByPatientStatement(march("M04"), *d);
        QTest::newRow(qPrintable(family + "by doctor"))
            << OutpatientCostByDoctorStatement(march("M04"), *d);
        QTest::newRow(qPrintable(family + "by stay"))
            << InpatientCostByPatientStatement(march(), *d);
        QTest::newRow(qPrintable(family + "by ward")) << InpatientCostByWardStatement(march(), *d);
        QTest::newRow(qPrintable(family + "categories by doctor"))
            << OutpatientCategoriesByDoctorStatement(march(), *d);
        QTest::newRow(qPrintable(family + "categories by ward"))
            << InpatientCategoriesByWardStatement(march(), *d);
    }
}

void TestCostAnalysisStatements::noResultReadsASharedView()
{
    QFETCH(Statement, statement);
    // Checking for "vw_zy_jzmx00" also catches "vw_zy_jzmx00_temp", since the check looks for a
    // substring and ignores case. The failure message prints the whole text.
    for (const QString &view : {QStringLiteral("vw_sf_jzmx01"), QStringLiteral("vw_zy_jzmx00")})
        QVERIFY2(!statement.text().contains(view, Qt::CaseInsensitive),
                 qPrintable(statement.text()));
    // With no "create" allowed, no statement can build a view or table of its own before it runs.
    QVERIFY(!statement.text().contains(QStringLiteral("create"), Qt::CaseInsensitive));
    // the period is bound, never written into the text
    QCOMPARE(statement.boundValue(QStringLiteral("KSRQ00")), QVariant(QStringLiteral("20240301")));
    QVERIFY(!statement.text().contains(QStringLiteral("2024")));
}

// PostgreSQL names the unnamed subquery of the doctor analysis, takes decode's item number as
// a numeric and Oracle's empty centre code as NULL; nothing else differs.
void TestCostAnalysisStatements::postgresSpelling()
{
    // The doctor query must name its subquery "ys". Its average divides a cast to numeric, because
    // PostgreSQL's two-argument round takes numeric.
    const QString doctor = OutpatientCostByDoctorStatement(march(), PostgresSql()).text();
    QVERIFY2(doctor.endsWith(QStringLiteral("group by a.jzysxm) ys")), qPrintable(doctor));
    QVERIFY(doctor.contains(QStringLiteral("round(hjje00::numeric/jzrc00,2)")));
    QVERIFY(doctor.contains(QStringLiteral("b.yblb00=nullif(:YBLB00,'')")));
    const QString visit = OutpatientCostByPatientStatement(march(), PostgresSql()).text();
    QVERIFY(visit.contains(QStringLiteral("sum(decode(xmbh00,1::numeric,xmje00,0)) xyf000")));
    QVERIFY(visit.contains(QStringLiteral("sum(decode(xmbh00,21::numeric,xmje00,0)) qtylf0")));
    // Turning the PostgreSQL text back into Oracle spelling must give the Oracle text exactly,
    // which shows that no other difference exists.
    QString oracleSpelled = visit;
    // The one-digit pattern goes first and cannot match two digits, because it needs "::" right
    // after the digit. ",1::numeric," becomes ",1 ," and restores the view's padding space, while
    // ",21::numeric," becomes ",21,".
    oracleSpelled
        .replace(QRegularExpression(QStringLiteral(R"(,(\d)::numeric,)")), QStringLiteral(",\\1 ,"))
        .replace(QRegularExpression(QStringLiteral(R"(,(\d\d)::numeric,)")),
                 QStringLiteral(",\\1,"))
        .replace(QStringLiteral("nullif(:YBLB00,'')"), QStringLiteral(":YBLB00"));
    QCOMPARE(oracleSpelled, OutpatientCostByPatientStatement(march(), OracleSql()).text());
    // The ward statement refuses an empty centre, and it keeps the plain :YBLB00 placeholder
    // rather than the nullif form.
    const QString ward = InpatientCostByWardStatement(march(), PostgresSql()).text();
    QVERIFY(ward.contains(QStringLiteral("a.yblb00=:YBLB00")));
}

void TestCostAnalysisStatements::lookups()
{
    // The two fixed lists take no binds, so their expected bind lists are empty.
    CompareStatement(CostCentreListStatement(),
                     QStringLiteral("select YBMC00,YBLB00 from ic_ybbrlb where FBBH00='3'"), {});
    CompareStatement(CostSpecialDiseaseListStatement(),
                     QStringLiteral("select mc0000 from bm_tsbzb0"), {});
    // A name with a quote, and below one with ";--", must reach the query only as a bound value
    // while the text stays fixed.
    CompareStatement(CostCentreCodeStatement(QStringLiteral("市'职工")),
                     QStringLiteral("select YBLB00 from ic_ybbrlb where trim(ybmc00)=:YBMC00"),
                     {"市'职工"});
    CompareStatement(CostSpecialDiseaseCodeStatement(QStringLiteral("糖尿病;--")),
                     QStringLiteral("select bh0000 from bm_tsbzb0 where trim(mc0000)=:MC0000"),
                     {"糖尿病;--"});
}

// The item numbers must match, in order, the decode item numbers of the two views.
void TestCostAnalysisStatements::categoriesFollowTheViews()
{
    QCOMPARE(OutpatientCostCategories().size(), 20);
    QCOMPARE(InpatientCostCategories().size(), 20);
    QStringList outpatient, inpatient;
    for (const CostCategory &c : OutpatientCostCategories())
        outpatient << QString::number(c.item);
    for (const CostCategory &c : InpatientCostCategories())
        inpatient << QString::number(c.item);
    QCOMPARE(outpatient.join(u','), QStringLiteral("1,2,3,4,5,6,8,9,10,11,12,13,14,15,16,17,18,"
                                                   "19,20,21"));
    QCOMPARE(inpatient.join(u','), QStringLiteral("1,2,3,5,6,7,8,9,10,11,12,13,14,15,16,17,18,"
                                                  "19,20,21"));
    // Outpatient index 10 is item 12. Its result field is the jhcf00 alias that the by-visit head
    // gives sum(c.jhf000), not the view's own jhf000.
    QCOMPARE(OutpatientCostCategories().at(10).resultField, QStringLiteral("jhcf00"));
    QCOMPARE(OutpatientCostCategories().at(10).caption, QStringLiteral("救护车费"));
    // Inpatient index 5 is item 7, which only the inpatient view has (hlf000).
    QCOMPARE(InpatientCostCategories().at(5).caption, QStringLiteral("护理费"));
}

// Row ri has i in the first category and 1 in the second. With a limit of 20, rows r0 to r19 keep
// their own bars in input order, and r20 to r24 fold into one gathered bar labelled "其他", giving
// 21 bars in all.
void TestCostAnalysisStatements::chartKeepsTheOrderAndGathersTheRest()
{
    QList<CostChartRow> rows;
    for (int i = 0; i < 25; ++i)
        rows << CostChartRow{QStringLiteral("r%1").arg(i), {double(i), 1.0}};
    const CostChartData d = BuildCostChartData(rows, {"西药费", "检查费"}, 20);
    QCOMPARE(d.rows, 25);
    QCOMPARE(d.bars.size(), 21);
    QCOMPARE(d.bars.first(), QStringLiteral("r0"));
    QCOMPARE(d.bars.at(19), QStringLiteral("r19"));
    QCOMPARE(d.bars.last(), QStringLiteral("其他"));
    // r0 has no western medicine: the category still shows, with 0 on that bar
    QCOMPARE(d.categories, (QStringList{"西药费", "检查费"}));
    // Folding adds the folded rows' amounts, 20+21+22+23+24 = 110 in the first category and 5 × 1
    // = 5 in the second. The totals are 0+…+24 = 300 and 25, so the total is 325.
    QCOMPARE(d.amounts.at(0).at(3), 3.0);
    QCOMPARE(d.amounts.at(0).last(), 20.0 + 21 + 22 + 23 + 24);
    QCOMPARE(d.amounts.at(1).last(), 5.0);
    QCOMPARE(d.totals, (QList<double>{300.0, 25.0}));
    QCOMPARE(d.total, 325.0);
}

// c0 and c2 are zero on every row and drop out. categoryIndexes maps each kept category back to
// its input position, 1 and 3.
void TestCostAnalysisStatements::chartLeavesOutEmptyCategories()
{
    const QList<CostChartRow> rows = {{"a", {0, 5, 0, -2}}, {"b", {0, 1, 0, 2}}};
    const CostChartData d = BuildCostChartData(rows, {"c0", "c1", "c2", "c3"});
    QCOMPARE(d.categories, (QStringList{"c1", "c3"}));
    QCOMPARE(d.categoryIndexes, (QList<int>{1, 3}));
    QCOMPARE(texts(d, 0), (QStringList{"5", "1"}));
    // a category that nets to zero over the rows still has its bars
    QCOMPARE(texts(d, 1), (QStringList{"-2", "2"}));
    // c3's values -2 and 2 sum to 0 yet c3 stays. A category is dropped only when every row is
    // zero, not when its total is zero.
    QCOMPARE(d.totals.at(1), 0.0);
}

void TestCostAnalysisStatements::chartLabelsAreDistinct()
{
    const QList<CostChartRow> rows = {{"张三", {1}}, {"张三", {2}},     {"", {3}},
                                      {"其他", {4}}, {"张三 (2)", {5}}, {"x", {6}}};
    // With six rows and a limit of 5, "x" folds into the gathered bar, which takes the plain label
    // "其他". A row already named that way is renamed "其他 (2)".
    const CostChartData d = BuildCostChartData(rows, {"c"}, 5);
    // The second "张三" becomes "张三 (2)". The row really named "张三 (2)" then collides with that
    // label and becomes "张三 (2) (2)", and the empty label is shown as "（空）".
    QCOMPARE(d.bars,
             (QStringList{"张三", "张三 (2)", "（空）", "其他 (2)", "张三 (2) (2)", "其他"}));
}

void TestCostAnalysisStatements::chartOfFewRowsHasNoOtherBar()
{
    // With two rows and the default limit nothing is folded, so no gathered bar exists and a row
    // named "其他" keeps its name.
    const CostChartData d = BuildCostChartData({{"其他", {1}}, {"b", {2}}}, {"c"});
    QCOMPARE(d.bars, (QStringList{"其他", "b"}));
    // An empty row list gives no bars, no categories and a total of 0.
    const CostChartData none = BuildCostChartData({}, {"c"});
    QVERIFY(none.bars.isEmpty());
    QVERIFY(none.categories.isEmpty());
    QCOMPARE(none.total, 0.0);
}

void TestCostAnalysisStatements::categoryColoursDiffer()
{
    QSet<QRgb> colours;
    // Indexes 0 to 20 must give 21 distinct RGB values. Collecting them in a set shows a duplicate
    // as a smaller size.
    for (int i = 0; i < 21; ++i)
        colours.insert(CostCategoryColor(i).rgb());
    QCOMPARE(colours.size(), 21);
}

// QTEST_MAIN supplies main() for this test. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestCostAnalysisStatements)
#include "tst_costanalysisstatements.moc"
