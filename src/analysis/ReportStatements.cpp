/*
 * Builds the SQL statements of the statistical reports: the centre lists limited by data rights,
 * the statistics-procedure calls, the statements that read and delete a run's rows in BM_YYSFTJ,
 * the same-period comparison and the re-sort by the grid's sort markers. Each builder writes a
 * placeholder and its bind under the same condition, so a Statement never carries a bind without
 * its placeholder. The same-period statement and the wrapped re-sort take a SqlDialect so that one
 * text serves both Oracle and PostgreSQL.
 */
#include "analysis/ReportStatements.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Converts the UTF-8 source literals that hold Chinese text into QString.
QString L(const char *text)
{
    return QString::fromUtf8(text);
}

// The rights line of the centre lists.
const QString CentreRightsLine = QStringLiteral(" and instr(','||:DZXQX0||',',','||ybzxlb||',')>0");

// A null QVariant of string type, so that a procedure argument or output is typed as text while
// carrying no value.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

} // namespace

// Lists the main centres, meaning rows whose YBLB00 equals their YBZXLB, in PXH000 order. With
// rights on, both sides of the instr are wrapped in commas, so the rights "1,3" become ",1,3,",
// which matches ",3," but not ",13,".
Statement ReportMainCentreListStatement(const ReportRights &rights)
{
    QStringList lines{QStringLiteral(" select * from  IC_YBBRLB where YBLB00=YBZXLB")};
    if (rights.on)
        lines << CentreRightsLine;
    lines << QStringLiteral("  order by PXH000");
    Statement s(lines.join(u'\n'));
    // The bind is added only when the rights line above was written.
    if (rights.on)
        s.bind(QStringLiteral("DZXQX0"), rights.centres);
    return s;
}

// The main-centre value chooses the filter: "-1" keeps YBZXLB='1' and SFXNH0='3', "-2" keeps every
// centre, and any other value, for example "2", becomes a bound YBZXLB.
Statement ReportSubCentreListStatement(const ReportRights &rights, const QString &mainCentre)
{
    QStringList lines{QStringLiteral(" select * from  IC_YBBRLB where 1=1 ")};
    if (rights.on)
        lines << CentreRightsLine;
    if (mainCentre == u"-1")
        lines << QStringLiteral(" and YBZXLB='1' and SFXNH0='3' ");
    else if (mainCentre != u"-2")
        lines << QStringLiteral(" and YBZXLB=:YBZXLB");
    lines << QStringLiteral("  order by YBZXLB");
    Statement s(lines.join(u'\n'));
    if (rights.on)
        s.bind(QStringLiteral("DZXQX0"), rights.centres);
    if (mainCentre != u"-1" && mainCentre != u"-2")
        s.bind(QStringLiteral("YBZXLB"), mainCentre);
    return s;
}

// --- statistics procedures

ProcedureArguments StatisticsProcedure::outputs()
{
    // AD_ID0000 comes back as a double run number, and the two messages come back as null-typed
    // text.
    return {{QStringLiteral("AD_ID0000"), QVariant(QMetaType::fromType<double>())},
            {QStringLiteral("AS_YHMSG0"), nullText()},
            {QStringLiteral("AS_SYSMSG"), nullText()}};
}

// Every report passes the two dates. The rural and insured-income reports use only these dates
// with their own procedures. The four average reports share one procedure and differ in the kind
// code passed as as_TJLB00. The centre report always sends "-2" as the sub-centre, whatever the
// list shows. With rights off, both rights arguments go as null text.
StatisticsProcedure ReportProcedure(StatisticsReport report, const QString &dateFrom,
                                    const QString &dateTo, const ReportCentres &centres,
                                    const ReportRights &rights)
{
    StatisticsProcedure p;
    p.inputs = {{QStringLiteral("AS_KSRQ00"), dateFrom}, {QStringLiteral("AS_JSRQ00"), dateTo}};
    QString kind;
    switch (report) {
    case StatisticsReport::OutpatientAverage:
        kind = QStringLiteral("1");
        break;
    case StatisticsReport::DoctorAverage:
        kind = QStringLiteral("2");
        break;
    case StatisticsReport::InpatientAverage:
        kind = QStringLiteral("3");
        break;
    case StatisticsReport::CentreAverage:
        kind = QStringLiteral("4");
        break;
    case StatisticsReport::RuralOffCatalogue:
        p.name = QStringLiteral("SP_YB_ZYXNH0_BB0000");
        return p;
    case StatisticsReport::InsuredIncomeShare:
        p.name = QStringLiteral("SP_YB_YBSR00_ZSRBL0");
        return p;
    }
    p.name = QStringLiteral("SP_YB_MZCJFY_BB0000");
    p.inputs << ProcedureArgument{QStringLiteral("AS_YBDZX0"), centres.main}
             << ProcedureArgument{QStringLiteral("AS_YBFZX0"),
                                  report == StatisticsReport::CentreAverage ? QStringLiteral("-2")
                                                                            : centres.sub}
             << ProcedureArgument{QStringLiteral("as_TJLB00"), kind}
             << ProcedureArgument{QStringLiteral("as_DZXQX0"),
                                  rights.on ? QVariant(rights.centres) : nullText()}
             << ProcedureArgument{QStringLiteral("as_KSQX00"),
                                  rights.on ? QVariant(rights.departments) : nullText()};
    return p;
}

// The dialect decides how the call is spelled, with the same inputs and the shared outputs.
Statement ReportProcedureStatement(const StatisticsProcedure &procedure, const SqlDialect &dialect)
{
    return dialect.procedureCall(procedure.name, procedure.inputs, StatisticsProcedure::outputs());
}

// Each report reads its own columns of the run from BM_YYSFTJ. The centre report orders by SJYSXM,
// and the rural and insured reports add XMHJ00 after BMBH00. The rural report appends '%' to
// SFXM09 but keeps the alias SFXM09, so SelectListAliases still finds that column when re-sorting.
Statement ReportResultStatement(StatisticsReport report, double run)
{
    // The shared tail ends in "order by ", and each case supplies its keys. ReorderedStatement
    // later cuts the statement at this ORDER.
    const QString where = QStringLiteral(" from BM_YYSFTJ where ID0000=:lvID0000 order by ");
    QString text;
    switch (report) {
    case StatisticsReport::InpatientAverage:
        text = QStringLiteral("select BMMC00,SJYSXM,XMHJ00,SFXM01,SFXM02,SFXM03,SFXM04,SFXM06,"
                              "SFXM07,SFXM08,SFXM09") +
               where + QStringLiteral("BMBH00");
        break;
    case StatisticsReport::CentreAverage:
        text = QStringLiteral("select BMMC00,SJYSXM,XMHJ00,SFXM01,SFXM02,SFXM03,SFXM04,SFXM06,"
                              "SFXM07,SFXM08,SFXM09") +
               where + QStringLiteral("SJYSXM");
        break;
    case StatisticsReport::OutpatientAverage:
        text = QStringLiteral("select BMMC00,XMHJ00,SFXM01,SFXM02,SFXM03,SFXM04,SFXM06,SFXM07,"
                              "SFXM08,SFXM09,SFXM05,SFXM10,SFXM11,SFXM12\n") +
               where + QStringLiteral("BMBH00");
        break;
    case StatisticsReport::DoctorAverage:
        text = QStringLiteral("select BMMC00,SJYSXM,XMHJ00,SFXM01,SFXM02,SFXM03,SFXM04,SFXM06,"
                              "SFXM07,SFXM08,SFXM09,SFXM05,SFXM10,SFXM11,SFXM12\n") +
               where + QStringLiteral("BMBH00");
        break;
    case StatisticsReport::RuralOffCatalogue:
        text = QStringLiteral("select BMMC00,SJYSXM,SFXM10,SFXM01,SFXM02,SFXM03,SFXM04,SFXM05,"
                              "SFXM06,SFXM07,SFXM08,SFXM09||'%' SFXM09") +
               where + QStringLiteral("BMBH00,XMHJ00");
        break;
    case StatisticsReport::InsuredIncomeShare:
        text = QStringLiteral("select BMMC00,XMHJ00,SFXM01,SFXM02,SFXM03,SFXM04,SFXM05,SFXM06,"
                              "SFXM07,SFXM08") +
               where + QStringLiteral("BMBH00,XMHJ00");
        break;
    }
    // The run number is bound as a double under lvID0000, as it is in the delete statement.
    return Statement(text).bind(QStringLiteral("lvID0000"), run);
}

// RunStatisticsReport sends this delete, with the same run number, only under
// ReportCleanup::Delete.
Statement ReportRunDeleteStatement(double run)
{
    return Statement(QStringLiteral("delete from BM_YYSFTJ where ID0000=:lvID0000"))
        .bind(QStringLiteral("lvID0000"), run);
}

// --- same-period comparison

namespace {

QDate yearEarlier(const QDate &date)
{
    // QDate::addYears clamps 29 February to 28 February
    return date.addYears(-1);
}

// By year the period is yyyy0101 to yyyy1231. By month it is yyyyMM01 to yyyyMM31, and because the
// bounds are compared as text, day 31 covers every month: 2024-02-10 gives "20240201" to
// "20240231".
ReportPeriod periodOf(const QDate &date, bool byYear)
{
    if (byYear)
        return {date.toString(QStringLiteral("yyyy")) + QStringLiteral("0101"),
                date.toString(QStringLiteral("yyyy")) + QStringLiteral("1231")};
    return {date.toString(QStringLiteral("yyyyMM")) + QStringLiteral("01"),
            date.toString(QStringLiteral("yyyyMM")) + QStringLiteral("31")};
}

// A number turned into text as Oracle writes it: no trailing zeros, no zero before the
// decimal point (0.5 is ".5"); Oracle does this itself when a number meets "||".
QString oracleNumberText(const QString &expression, const SqlDialect &d)
{
    // On other databases trim_scale drops trailing zeros and the regex drops the leading zero, so
    // 0.50 becomes ".5" and -0.25 becomes "-.25".
    if (d.family() == SqlFamily::Oracle)
        return expression;
    return QStringLiteral("regexp_replace(trim_scale(") + expression +
           QStringLiteral(")::text,'^(-?)0[.]','\\1.')");
}

} // namespace

// Inpatient comparisons always use the month period, even when byYear is set.
ReportPeriod SamePeriodThis(const SamePeriodConditions &c)
{
    return periodOf(c.date, c.byYear && !c.inpatient);
}

ReportPeriod SamePeriodLast(const SamePeriodConditions &c)
{
    return periodOf(yearEarlier(c.date), c.byYear && !c.inpatient);
}

// The statement is a union of four branches: this period by department (flag 1, kdks00), this
// period in total (flag 1, -1), and the same two for the year before (flag -1). The middle select
// pivots the flags into the …01 (this period) and …00 (year before) columns for each department
// name. The outer select adds growth percentages and labels a null bmmc00 as "  合计".
Statement SamePeriodStatement(const SamePeriodConditions &c, const SqlDialect &d)
{
    // decode's branches of mixed types: PostgreSQL needs the literals spelled as numbers
    const auto n = [&d](const char *literal) {
        return d.typed(QString::fromLatin1(literal), SqlType::Decimal);
    };
    const QString zero = n("0");
    const QString one = n("1");

    // Items whose xmbh00 is above the threshold go to ypfy00 (see drugs) and the others to zlfy00.
    // jcfy00 sums the items whose invoice-item name contains "检查", since decode gives 0 when instr
    // returns 0.
    const QString c2 = QStringLiteral("sum(decode(sign(xmbh00-9999999990),") + one +
                       QStringLiteral(",") + zero +
                       QStringLiteral(",d.HJJE00))zlfy00,sum(decode(instr(f.XMMC00,'") + L("检查") +
                       QStringLiteral("'),'0',") + zero + QStringLiteral(",d.HJJE00))jcfy00, ");
    // The inpatient and outpatient cases read different fee, patient-fee and patient tables, and
    // the join in c4 changes to match.
    const QString c3 = c.inpatient ? QStringLiteral("sum(decode(e.JSXM00,'2',d.HJJE00,") + zero +
                                         QStringLiteral("))hcfy00 from zy_fymx00 d,BM_YYSFXM e,"
                                                        "BM_FPXM00 f,zy_brfy00 g,zy_brxxb0 h ")
                                   : QStringLiteral("sum(decode(e.JSXM00,'2',d.HJJE00,") + zero +
                                         QStringLiteral("))hcfy00 from sf_fymx00 d,BM_YYSFXM e,"
                                                        "BM_FPXM00 f,sf_brfy00 g,bm_brxxb0 h ");
    const QString c4 = c.inpatient ? QStringLiteral("where d.djh000=g.djh000 and g.zyid00=h.zyid00 "
                                                    "and d.xmbh00=e.sfxmid and e.zyfpid=f.fpxmid ")
                                   : QStringLiteral("where d.djh000=g.djh000 and g.brid00=h.brid00 "
                                                    "and d.xmbh00=e.sfxmid and e.mzfpid=f.fpxmid ");
    const QString drugs =
        QStringLiteral("sum(d.HJJE00)hjje00,sum(decode(sign(xmbh00-9999999990),") + one +
        QStringLiteral(",d.HJJE00,") + zero + QStringLiteral("))ypfy00, ");

    // "-2" means no filter. The sub-centre filters yblb00. The main centre binds ybzxlb only when
    // it comes from the list, and "-1" adds the fixed YBZXLB/SFXNH0 filter instead.
    const bool subChosen = c.centres.sub != u"-2";
    const bool mainChosen = c.centres.main != u"-2";
    QString centre;
    if (mainChosen || subChosen) {
        centre = QStringLiteral(" and (h.yblb00,h.fbbh00) in (select yblb00,fbbh00 from ic_ybbrlb "
                                "where 1=1 ");
        if (subChosen)
            centre += QStringLiteral(" and yblb00=:YBLB00");
        if (mainChosen && c.mainFromList)
            centre += QStringLiteral(" and ybzxlb=:YBZXLB");
        else if (c.centres.main == u"-1")
            centre += QStringLiteral(" and YBZXLB='1' and SFXNH0='3' ");
        centre += u')';
    }
    // d.czrq00 is compared as text with the period bounds, for example between '20240201' and
    // '20240231'.
    const auto dateClause = [](const ReportPeriod &p) {
        return QStringLiteral(" and d.czrq00 between '") + p.first + QStringLiteral("' and '") +
               p.last + QStringLiteral("' ");
    };
    // Both forms restrict the ordering department kdks00 to KSQX00. The inpatient form checks the
    // patient's h.ybzxlb directly, while the outpatient form checks it through ic_ybbrlb.
    const QString rightsLine =
        !c.rights.on ? QString()
        : c.inpatient
            ? QStringLiteral(" and instr(','||:DZXQX0||',',','||h.ybzxlb||',')>0 and "
                             "instr(','||:KSQX00||',',','||d.kdks00||',')>0")
            : QStringLiteral(" and (h.yblb00,h.fbbh00) in (select yblb00,fbbh00 from ic_ybbrlb "
                             "where 1=1 and instr(','||:DZXQX0||',',','||ybzxlb||',')>0) and "
                             "instr(','||:KSQX00||',',','||d.kdks00||',')>0");
    const QString thisPeriod = dateClause(SamePeriodThis(c)) + centre;
    const QString lastPeriod = dateClause(SamePeriodLast(c)) + centre;

    // Growth is (now−last)/last, rounded to four places and multiplied by 100, then followed by
    // '%' under the alias stem+"zj". For example, last 200 and now 250 give 25, shown as "25%".
    // When last is 0 the value is sign(now−last)/1, which shows as 100%, -100% or 0%.
    const auto growth = [&](const char *stem, const char *tail) {
        const QString s = QString::fromLatin1(stem);
        const QString last = s + QStringLiteral("00");
        const QString now = s + QStringLiteral("01");
        const QString value = QStringLiteral("round(decode(") + last + u',' + zero +
                              QStringLiteral(",sign(") + now + u'-' + last + QStringLiteral("),") +
                              now + u'-' + last + QStringLiteral(")/decode(") + last + u',' + zero +
                              u',' + one + u',' + last + QStringLiteral("),4)*100");
        return oracleNumberText(value, d) + QStringLiteral("||'%' ") + s + QStringLiteral("zj") +
               QString::fromLatin1(tail);
    };
    // For example, pivot("1","hjje00","01") gives sum(decode(a.flag00,1,hjje00,0))hjje01.
    const QString flagDecode =
        QStringLiteral("sum(decode(a.flag00,%1,%2,") + zero + QStringLiteral("))%3");
    const auto pivot = [&](const char *flag, const char *column, const char *suffix) {
        return flagDecode.arg(QString::fromLatin1(flag), QString::fromLatin1(column),
                              QString::fromLatin1(column).left(4) + QString::fromLatin1(suffix));
    };

    QStringList lines;
    lines << QStringLiteral("select nvl(bmmc00,'") + L("  合计") +
                 QStringLiteral("')bmmc00,hjje01,ypfy01,zlfy01,jcfy01,hcfy01,hjje00,ypfy00,"
                                "zlfy00,jcfy00,hcfy00,")
          << growth("hjje", ", ") << growth("ypfy", ", ") << growth("zlfy", ", ")
          << growth("jcfy", ", ") << growth("hcfy", "  from ( ")
          << QStringLiteral("select b.bmmc00,") + pivot("1", "hjje00", "01") + u',' +
                 pivot("1", "ypfy00", "01") + QStringLiteral(", ")
          << pivot("1", "zlfy00", "01") + u',' + pivot("1", "jcfy00", "01") + u',' +
                 pivot("1", "hcfy00", "01") + QStringLiteral(", ")
          << pivot("-1", "hjje00", "00") + u',' + pivot("-1", "ypfy00", "00") + u',' +
                 pivot("-1", "zlfy00", "00") + QStringLiteral(", ")
          << pivot("-1", "jcfy00", "00") + u',' + pivot("-1", "hcfy00", "00") +
                 QStringLiteral(" from ( ");
    // A branch is the head with drug totals, c2, c3, c4 and the period, plus the rights line when
    // rights are on; its grouping is appended by the caller.
    const auto branch = [&](const QString &head, const QString &period) {
        lines << head + drugs << c2 << c3 << c4 << period;
        if (c.rights.on)
            lines << rightsLine;
    };
    branch(QStringLiteral("select 1 flag00,kdks00,"), thisPeriod);
    lines << QStringLiteral("group by kdks00 union all ");
    branch(QStringLiteral("select 1 flag00,-1,"), thisPeriod);
    lines << QStringLiteral("union all ");
    branch(QStringLiteral("select -1 flag00,kdks00,"), lastPeriod);
    lines << QStringLiteral("group by kdks00 ");
    branch(QStringLiteral("union all select -1 flag00,-1,"), lastPeriod);
    // Oracle uses its (+) outer join. Other databases use a left join and need the subquery alias
    // the dialect supplies.
    if (d.family() == SqlFamily::Oracle)
        lines << QStringLiteral(" ) a,bm_bmbm00 b where a.kdks00=b.bmbh00(+) group by b.bmmc00) ");
    else
        lines << QStringLiteral(" ) a left join bm_bmbm00 b on a.kdks00=b.bmbh00 group by "
                                "b.bmmc00)") +
                     d.unnamedSubqueryAlias(QStringLiteral("rz_dept")) + u' ';

    // The centre and rights placeholders appear in both periods under the same names, so one bind
    // each serves every occurrence.
    Statement s(lines.join(u'\n'));
    if (subChosen)
        s.bind(QStringLiteral("YBLB00"), c.centres.sub);
    if (mainChosen && c.mainFromList)
        s.bind(QStringLiteral("YBZXLB"), c.centres.main);
    if (c.rights.on) {
        s.bind(QStringLiteral("DZXQX0"), c.rights.centres);
        s.bind(QStringLiteral("KSQX00"), c.rights.departments);
    }
    return s;
}

// --- re-sorting

QStringList SelectListAliases(const QString &upperStatement)
{
    // Expects upper-cased text. The select list runs from index 7, just past "SELECT ", up to the
    // first FROM; with no FROM, or FROM before index 8, no aliases are found.
    const int from = upperStatement.indexOf(QStringLiteral("FROM"));
    if (from < 8)
        return {};
    QString list = upperStatement.mid(7, from - 1 - 7);
    // parenthesised groups go, so that commas inside calls no longer split items
    while (list.contains(u'(')) {
        const int open = list.indexOf(u'(');
        const int close = list.indexOf(u')');
        if (close < 0)
            list = list.left(open);
        else if (close < open)
            list.remove(close, 1);
        else
            list.replace(open, close - open + 1, QStringLiteral(" "));
    }
    // With '*' the columns are not known, so GridOrderClause falls back to the field names.
    if (list.contains(u'*'))
        return {};
    QStringList aliases;
    // An alias runs from a double quote to the end of the item, or is the last
    // whitespace-separated token, or is the whole item. "NVL BMMC00" gives BMMC00, and
    // "SFXM09||'%' SFXM09" gives SFXM09.
    for (QString item : list.split(u',')) {
        item = item.trimmed();
        const int quote = item.indexOf(u'"');
        if (quote >= 0)
            aliases << item.mid(quote);
        else if (item.contains(QRegularExpression(QStringLiteral("\\s"))))
            aliases << item.mid(item.lastIndexOf(QRegularExpression(QStringLiteral("\\s"))) + 1);
        else
            aliases << item;
    }
    return aliases;
}

// Unmarked columns are skipped. The key is the last alias that contains the field name, compared
// case-insensitively, and otherwise the field itself. Up sorts DESC and any other mark ascending,
// so BMMC00 Down and XMHJ00 Up give " ORDER BY BMMC00,XMHJ00 DESC".
QString GridOrderClause(const QList<GridSortColumn> &columns, const QStringList &aliases)
{
    QString order;
    for (const GridSortColumn &c : columns) {
        if (c.mark == SortMark::None)
            continue;
        QString key = c.field;
        for (const QString &alias : aliases)
            if (alias.contains(c.field, Qt::CaseInsensitive))
                key = alias;
        order += key + (c.mark == SortMark::Up ? QStringLiteral(" DESC,") : QStringLiteral(","));
    }
    // With no marks the result is empty, so the statement is left without an ORDER BY.
    if (order.isEmpty())
        return order;
    order.chop(1);
    return QStringLiteral(" ORDER BY ") + order;
}

namespace {

// The statement upper-cased and cut before its first "ORDER"; the parameters renamed as the
// upper-cased text names them, in their order.
Statement upperBase(const Statement &statement)
{
    // The whole text is upper-cased, literals included, and cut at the first "ORDER". The bind
    // names are upper-cased too, so they still match the upper-cased placeholders.
    QString text = statement.text().toUpper();
    const int order = text.indexOf(QStringLiteral("ORDER"));
    if (order >= 0)
        text.truncate(order);
    Statement base(text);
    for (const auto &[name, value] : statement.binds())
        base.bind(name.toUpper(), value);
    return base;
}

} // namespace

Statement ReorderedStatement(const Statement &statement, const QList<GridSortColumn> &columns)
{
    // Statements that do not start with select are returned unchanged, with their own text and
    // order.
    if (!statement.text().trimmed().startsWith(QStringLiteral("select"), Qt::CaseInsensitive))
        return statement;
    const Statement base = upperBase(statement);
    return Statement(base.text() + GridOrderClause(columns, SelectListAliases(base.text())),
                     base.binds());
}

// Wraps the cut statement as a subquery under the alias the dialect supplies and orders by the
// bare field names. No alias lookup is done here, since the outer query names the inner select
// list's columns directly.
Statement WrappedReorderedStatement(const Statement &statement,
                                    const QList<GridSortColumn> &columns, const SqlDialect &dialect)
{
    const Statement base = upperBase(statement);
    return Statement(QStringLiteral("select * from (") + base.text() + u')' +
                         dialect.unnamedSubqueryAlias(QStringLiteral("RZ_SORT")) +
                         GridOrderClause(columns, {}),
                     base.binds());
}
