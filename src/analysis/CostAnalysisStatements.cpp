/*
 * Builds the SQL texts of the cost analysis windows. A per-settlement breakdown subquery turns
 * detail rows into one summed column per cost category. The per-patient, per-doctor and per-ward
 * statements join that breakdown to the settlement and patient tables, filter by centre and period
 * (and optionally a special disease), then group. Dialect differences (typed literals, division,
 * empty text as NULL, subquery aliases) go through SqlDialect. withBinds then attaches the
 * condition values in the order their names first appear in the text.
 */
#include "analysis/CostAnalysisStatements.h"

#include "app/AppError.h"
#include "db/SqlDialect.h"

#include <QStringList>

#include <algorithm>

namespace {

// Bind names as written after ':' in the texts; withBinds searches the text for them.
const QString CentreBind = QStringLiteral("YBLB00");
const QString DiseaseBind = QStringLiteral("TSBZBH");
const QString FromBind = QStringLiteral("KSRQ00");
const QString ToBind = QStringLiteral("JSRQ00");

// Column names are ASCII and read as Latin-1; the caption is Chinese and read as UTF-8.
CostCategory category(int item, const char *breakdown, const char *result, const char *caption)
{
    return {item, QString::fromLatin1(breakdown), QString::fromLatin1(result),
            QString::fromUtf8(caption)};
}

// One category's sum in the breakdown: "sum(decode(xmbh00,1 ,xmje00,0)) xyf000". PostgreSQL
// takes decode's arguments as one type, so its item number is spelled as a numeric.
QString breakdownSum(const CostCategory &c, const SqlDialect &dialect)
{
    // Other dialects pad a one-digit item with a space, so item 1 becomes "1 ," as in the example
    // above and item 12 becomes "12,".
    QString item = QString::number(c.item);
    if (dialect.family() == SqlFamily::PostgreSQL)
        item = dialect.typed(item, SqlType::Decimal);
    else if (c.item < 10)
        item += u' ';
    return QStringLiteral("sum(decode(xmbh00,%1,xmje00,0)) %2").arg(item, c.breakdownColumn);
}

// The centre code as the statements compare it: Oracle takes an empty text for NULL, so an
// unknown centre finds nothing there, and here too.
QString centre(const SqlDialect &dialect)
{
    // Gives the dialect's form of ":YBLB00" that turns an empty text into NULL.
    return dialect.emptyAsNull(u':' + CentreBind);
}

// The per-settlement breakdown of the period. `centreCondition` (the breakdown inside a
// result) also keeps to the run's centre: the result joins the breakdown to its settlements
// by their number, so the settlements of other centres never count, and leaving them out lets
// the database read the details of the centre's settlements only (a month of one centre at
// demo scale 100: 0.8 s instead of 6 s, where the whole period's details were read).
QString breakdown(bool outpatient, const SqlDialect &dialect, bool centreCondition = true)
{
    // One sum per category in list order, so the breakdown's columns follow the category list.
    QStringList sums;
    for (const CostCategory &c :
         outpatient ? OutpatientCostCategories() : InpatientCostCategories())
        sums << breakdownSum(c, dialect);
    const QString side = outpatient ? QStringLiteral("sf") : QStringLiteral("zy");
    return QStringLiteral("select  a.jzdh00, ") + sums.join(QStringLiteral(", ")) +
           QStringLiteral(" from %1_jzmx00 a,%1_jzb000 b where a.jzdh00=b.jzdh00 and "
                          "b.jzrq00>=:KSRQ00 and  b.jzrq00<=:JSRQ00 ")
               .arg(side) +
           (centreCondition ? QStringLiteral("and b.yblb00=") + centre(dialect) + u' '
                            : QString()) +
           QStringLiteral("group by a.jzdh00 ");
}

// Binds in the order of their first place in the text.
Statement withBinds(const QString &text, const CostAnalysisConditions &c, bool withDisease)
{
    // Pairs each name's first position with its value; names missing from the text are skipped, so
    // the inpatient texts get no TSBZBH bind.
    QList<std::pair<qsizetype, std::pair<QString, QString>>> places;
    const auto add = [&](const QString &name, const QString &value) {
        const qsizetype at = text.indexOf(u':' + name);
        if (at >= 0)
            places.append({at, {name, value}});
    };
    add(CentreBind, c.centreCode);
    if (withDisease)
        add(DiseaseBind, c.specialDisease);
    add(FromBind, c.dateFrom);
    add(ToBind, c.dateTo);
    // Each name is bound once, at its first place. In the per-patient texts that place is inside
    // the breakdown, so KSRQ00 and JSRQ00 come before YBLB00.
    std::sort(places.begin(), places.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    Statement st(text);
    for (const auto &[at, bind] : places)
        st.bind(bind.first, bind.second);
    return st;
}

bool hasDisease(const CostAnalysisConditions &c)
{
    // An empty disease means no xt_ybtsbz join and no TSBZBH bind.
    return !c.specialDisease.isEmpty();
}

// The sums of the categories as the per-patient results name them:
// "sum(c.xyf000) xyf000,...". `columns` lists breakdown column and result field pairs in the
// order of the result.
QString categorySums(const QList<std::pair<QString, QString>> &columns)
{
    QStringList sums;
    for (const auto &[from, to] : columns)
        sums << QStringLiteral("sum(c.%1) %2").arg(from, to);
    return sums.join(u',');
}

QList<std::pair<QString, QString>> categoryColumns(const QList<CostCategory> &categories)
{
    QList<std::pair<QString, QString>> columns;
    for (const CostCategory &c : categories)
        columns.append({c.breakdownColumn.toLower(), c.resultField});
    return columns;
}

} // namespace

const QList<CostCategory> &OutpatientCostCategories()
{
    // Item 7 is absent here; the inpatient list inserts it.
    static const QList<CostCategory> categories = {
        category(1, "xyf000", "xyf000", "西药费"),
        category(2, "cyf000", "cyf000", "成药费"),
        category(3, "zyf000", "zyf000", "中药费"),
        category(4, "ghf000", "ghf000", "挂号费"),
        category(5, "cwf000", "cwf000", "床位费"),
        category(6, "zcf000", "zcf000", "诊查费"),
        category(8, "jcf000", "jcf000", "检查费"),
        category(9, "hyf000", "hyf000", "化验费"),
        category(10, "zlf000", "zlf000", "治疗费"),
        category(11, "ssf000", "ssf000", "手术费"),
        category(12, "jhf000", "jhcf00", "救护车费"),
        category(13, "qtf000", "qtf000", "其他费"),
        category(14, "MRI000", "mrif00", "MRI费"),
        category(15, "CT0000", "ctf000", "CT费"),
        category(16, "ccf000", "ccf000", "彩超费"),
        category(17, "syf000", "syf000", "输氧费"),
        category(18, "sxf000", "sxf000", "输血费"),
        category(19, "mzf000", "mzf000", "麻醉费"),
        category(20, "mzxgf0", "mzxgf0", "麻醉相关费"),
        category(21, "qtylf0", "qtylf0", "其他医疗费"),
    };
    return categories;
}

const QList<CostCategory> &InpatientCostCategories()
{
    // A copy of the outpatient list without item 4, with item 7 inserted just before item 8, so
    // the items stay in ascending order. Built once on first use.
    static const QList<CostCategory> categories = [] {
        QList<CostCategory> list;
        for (const CostCategory &c : OutpatientCostCategories()) {
            if (c.item == 4)
                continue;
            if (c.item == 8)
                list.append(category(7, "hlf000", "hlf000", "护理费"));
            list.append(c);
        }
        return list;
    }();
    return categories;
}

QString SettlementBreakdownText(bool outpatient)
{
    // Oracle form, all centres; the KSRQ00 and JSRQ00 binds are left in the text.
    return breakdown(outpatient, OracleSql(), false);
}

Statement CostCentreListStatement()
{
    return Statement(QStringLiteral("select YBMC00,YBLB00 from ic_ybbrlb where FBBH00='3'"));
}

Statement CostSpecialDiseaseListStatement()
{
    return Statement(QStringLiteral("select mc0000 from bm_tsbzb0"));
}

Statement CostCentreCodeStatement(const QString &centreName)
{
    // The list shows the names trimmed, and the suite's literal matched a blank-padded CHAR
    // name where a bound text would not: the stored name is compared trimmed.
    return Statement(QStringLiteral("select YBLB00 from ic_ybbrlb where trim(ybmc00)=:YBMC00"))
        .bind(QStringLiteral("YBMC00"), centreName);
}

Statement CostSpecialDiseaseCodeStatement(const QString &diseaseName)
{
    return Statement(QStringLiteral("select bh0000 from bm_tsbzb0 where trim(mc0000)=:MC0000"))
        .bind(QStringLiteral("MC0000"), diseaseName);
}

Statement OutpatientCostByPatientStatement(const CostAnalysisConditions &c,
                                           const SqlDialect &dialect)
{
    QStringList lines;
    // The per-category fields are written out by hand here, one per category, and the rows are
    // grouped by d.ghid00, d.xm0000 and d.jzysxm.
    lines << QStringLiteral(
                 "select d.jzysxm ,d.XM0000 brxm00, d.ghid00 ghid00, sum(c.xyf000) "
                 "xyf000,sum(c.cyf000) cyf000,sum(c.zyf000) zyf000, sum(c.zcf000) "
                 "zcf000,sum(ghf000) ghf000,sum(cwf000) cwf000, sum(c.jcf000) jcf000,sum(c.hyf000) "
                 "hyf000,sum(c.zlf000) zlf000, sum(c.ssf000) ssf000,sum(c.jhf000) "
                 "jhcf00,sum(c.qtf000) qtf000, sum(c.mri000) mrif00, sum(c.ct0000) "
                 "ctf000,sum(c.ccf000) ccf000, sum(c.syf000) syf000, sum(c.sxf000) "
                 "sxf000,sum(c.mzf000) mzf000, sum(c.mzxgf0) mzxgf0,sum(c.qtylf0) "
                 "qtylf0,sum(a.hjje00) hjje00, sum(a.tcjjzf+a.grzhzf+SBGRZH+SBTCJJ) "
                 "ybzfje,sum(a.zfje00) zfje00 from  sf_jzb000 a,(") +
                 breakdown(true, dialect) + QStringLiteral(") c,sf_BRXXB0 d");
    if (hasDisease(c))
        lines << QStringLiteral(",xt_ybtsbz f ");
    lines << QStringLiteral(" where  d.ghID00=a.mzID00 and a.jzdh00=c.jzdh00 and d.jzysxm is "
                            "not null ");
    lines << QStringLiteral(" and a.yblb00=") + centre(dialect);
    if (hasDisease(c))
        lines << QStringLiteral(" and f.ghid00=a.mzid00 and a.jzdh00=f.jzdh00 and "
                                "f.TSBZBH=:TSBZBH");
    lines << QStringLiteral(" and a.jzrq00>=:KSRQ00 and a.jzrq00<=:JSRQ00 group by "
                            "d.ghid00,d.xm0000,d.jzysxm ");
    return withBinds(lines.join(u'\n'), c, hasDisease(c));
}

Statement OutpatientCostByDoctorStatement(const CostAnalysisConditions &c,
                                          const SqlDialect &dialect)
{
    QStringList lines;
    // rjfy00 is Hjje00 / jzrc00 rounded to two places through the dialect. jzrc00 counts the
    // joined ghid00 rows of each jzysxm.
    lines << QStringLiteral(" select jzysxm,Hjje00,round(") +
                 dialect.divide(QStringLiteral("hjje00"), QStringLiteral("jzrc00")) +
                 QStringLiteral(
                     ",2) rjfy00,ybzf00,grzf00,jzrc00 from  (select a.jzysxm,sum(b.HJJE00) "
                     "Hjje00,count(a.ghid00) jzrc00,sum(b.tcjjzf+b.grzhzf) ybzf00,sum(b.zfje00) "
                     "grzf00  from sf_brxxb0 a,sf_jzb000 b ");
    if (hasDisease(c))
        lines << QStringLiteral(" ,xt_ybtsbz c ");
    lines << QStringLiteral(" where a.ghid00=b.mzid00 ");
    lines << QStringLiteral(" and b.yblb00=") + centre(dialect);
    lines << QStringLiteral(" and a.jzysxm is not null  ");
    if (hasDisease(c))
        lines << QStringLiteral(" and  b.mzid00=c.ghid00 and b.jzdh00=c.jzdh00 and "
                                "c.TSBZBH=:TSBZBH");
    lines << QStringLiteral(" and b.jzrq00>=:KSRQ00 and b.jzrq00<=:JSRQ00 group by a.jzysxm)") +
                 dialect.unnamedSubqueryAlias(QStringLiteral("ys")); // Oracle needs no name
    return withBinds(lines.join(u'\n'), c, hasDisease(c));
}

Statement InpatientCostByPatientStatement(const CostAnalysisConditions &c,
                                          const SqlDialect &dialect)
{
    QStringList lines;
    lines << QStringLiteral(
                 "select d.XM0000 brxm00, d.zyid00 zyid00, sum(c.xyf000) xyf000,sum(c.cyf000) "
                 "cyf000,sum(c.zyf000) zyf000, sum(c.zcf000) zcf000,sum(hlf000) "
                 "hlf000,sum(cwf000) cwf000, sum(c.jcf000) jcf000,sum(c.hyf000) "
                 "hyf000,sum(c.zlf000) zlf000, sum(c.ssf000) ssf000,sum(c.jhf000) "
                 "jhcf00,sum(c.qtf000) qtf000, sum(c.mri000) mrif00, sum(c.ct0000) "
                 "ctf000,sum(c.ccf000) ccf000, sum(c.syf000) syf000, sum(c.sxf000) "
                 "sxf000,sum(c.mzf000) mzf000, sum(c.mzxgf0) mzxgf0,sum(c.qtylf0) "
                 "qtylf0,sum(a.hjje00) hjje00, sum(a.TCJJZF+a.GRZHZF+SBGRZH+SBTCJJ) "
                 "ybzfje,sum(a.ZFJE00) zfje00 from  zy_jzb000 a,(") +
                 breakdown(false, dialect) + QStringLiteral(") c,zy_BRXXB0 d");
    lines << QStringLiteral(" where  d.zyid00=a.zyid00 and a.jzdh00=c.jzdh00 ");
    lines << QStringLiteral(" and a.yblb00=") + centre(dialect);
    lines << QStringLiteral(" and a.jzrq00>=:KSRQ00 and a.jzrq00<=:JSRQ00 group by "
                            "d.zyid00,d.xm0000 ");
    return withBinds(lines.join(u'\n'), c, false);
}

Statement InpatientCostByWardStatement(const CostAnalysisConditions &c, const SqlDialect &dialect)
{
    // The ward texts compare a.yblb00 with the bind directly rather than through centre(), so an
    // empty code is refused here instead.
    if (c.centreCode.isEmpty())
        throw AppError(QStringLiteral("The ward analysis needs a centre code"));
    // The ward name comes from a scalar subquery per row. zyrc00 counts distinct zyid00 per ward,
    // and rjfy00 is hjje00 / zyrc00 rounded to two places.
    const QString text =
        QStringLiteral("select (select bmmc00 from bm_bmbm00 where bmbh00=a.bqh000) bmmc00, "
                       "a.zyrc00,a.hjje00,a.ybzf00,a.zfje00,round(") +
        dialect.divide(QStringLiteral("a.hjje00"), QStringLiteral("a.zyrc00")) +
        QStringLiteral(",2) rjfy00  from ( select a.jzbqh0 bqh000, count(distinct a.zyid00) "
                       "zyrc00,        sum(a.hjje00) hjje00,sum(a.grzhzf+a.tcjjzf+a.sbgrzh+a."
                       "sbtcjj) ybzf00,        sum(a.zfje00) zfje00 from zy_jzb000 a,zy_brxxb0 b "
                       "where a.zyid00=b.zyid00  and a.yblb00=:YBLB00 and  a.jzrq00>=:KSRQ00 and "
                       "a.jzrq00<=:JSRQ00 and a.jzbqh0 is not null group by a.jzbqh0) a");
    return withBinds(text, c, false);
}

Statement OutpatientCategoriesByDoctorStatement(const CostAnalysisConditions &c,
                                                const SqlDialect &dialect)
{
    QStringList lines;
    lines << QStringLiteral("select d.jzysxm, ") +
                 categorySums(categoryColumns(OutpatientCostCategories())) +
                 QStringLiteral(" from sf_jzb000 a,(") + breakdown(true, dialect) +
                 QStringLiteral(") c,sf_BRXXB0 d");
    if (hasDisease(c))
        lines << QStringLiteral(",xt_ybtsbz f ");
    lines << QStringLiteral(" where d.ghID00=a.mzID00 and a.jzdh00=c.jzdh00 and d.jzysxm is not "
                            "null ");
    lines << QStringLiteral(" and a.yblb00=") + centre(dialect);
    if (hasDisease(c))
        lines << QStringLiteral(" and f.ghid00=a.mzid00 and a.jzdh00=f.jzdh00 and "
                                "f.TSBZBH=:TSBZBH");
    lines << QStringLiteral(" and a.jzrq00>=:KSRQ00 and a.jzrq00<=:JSRQ00 group by d.jzysxm ");
    return withBinds(lines.join(u'\n'), c, hasDisease(c));
}

Statement InpatientCategoriesByWardStatement(const CostAnalysisConditions &c,
                                             const SqlDialect &dialect)
{
    // Refused for the same reason as the ward totals: YBLB00 is compared without centre().
    if (c.centreCode.isEmpty())
        throw AppError(QStringLiteral("The ward analysis needs a centre code"));
    QStringList lines;
    lines << QStringLiteral("select (select bmmc00 from bm_bmbm00 where bmbh00=a.jzbqh0) "
                            "bmmc00, ") +
                 categorySums(categoryColumns(InpatientCostCategories())) +
                 QStringLiteral(" from zy_jzb000 a,(") + breakdown(false, dialect) +
                 QStringLiteral(") c,zy_brxxb0 b");
    lines << QStringLiteral(" where a.zyid00=b.zyid00 and a.jzdh00=c.jzdh00 and "
                            "a.yblb00=:YBLB00 ");
    // Rows without a ward are left out, and the category sums are grouped per a.jzbqh0.
    lines << QStringLiteral(" and a.jzrq00>=:KSRQ00 and a.jzrq00<=:JSRQ00 and a.jzbqh0 is not "
                            "null group by a.jzbqh0 ");
    return withBinds(lines.join(u'\n'), c, false);
}
