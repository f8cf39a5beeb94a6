/*
 * Builds the SQL of the rule-assisted pre-audit as single WITH queries whose parts build on each
 * other. FY holds the cost lines to examine. GZ and BR, from the shared rule and patient
 * fragments, hold the rules and the stays or visits. TS is the union of rule hits that hitsQuery
 * produces. The final select turns TS into suggestions, precision counts or a risk order.
 * RuleRowProblem checks a typed rule and RuleSaveStatements turns rule rows into updates, binding
 * blank numbers and texts as typed nulls.
 */
#include "audit/PreAuditStatements.h"

#include "db/SqlDialect.h"

#include <QStringList>

namespace {

// The rules (GZ) and the patients of the stays (BR), given the cost lines (FY: ZYID00, XMBH00,
// XMBZ00, XMSL00, CZRQ00, DJH000 and XMLX00, 1 for a charge item and 0 for a drug).
const QString RulesAndPatients = QStringLiteral(
    " GZ as (select GZID00,GZLX00,GZMC00,XMBZ00,XMBH00,XESL00,XB0000,NLXX00,NLSX00,YBBRLB,SHJGYY,"
    "QYBZ00 from YB_SHGZ00),\n"
    " BR as (select S.ZYID00,S.YBBRLB,S.XB0000,S.RYRQ00,S.CYRQ00,S.CYSJ00,P.CSRQ00 from ZY_BRXXB0 "
    "S "
    "left join BM_BRXXB0 P on P.BRID00=S.BRID00 where S.ZYID00 in (select ZYID00 from FY FY)),\n");
// The same for a visit: its registration stands for the stay (ZYID00 is the registration,
// the admission day the registration day).
const QString RulesAndVisitPatients = QStringLiteral(
    " GZ as (select GZID00,GZLX00,GZMC00,XMBZ00,XMBH00,XESL00,XB0000,NLXX00,NLSX00,YBBRLB,SHJGYY,"
    "QYBZ00 from YB_SHGZ00),\n"
    " BR as (select S.GHID00 ZYID00,S.YBBRLB,S.XB0000,S.GHRQ00 RYRQ00,P.CSRQ00 from SF_BRXXB0 S "
    "left join BM_BRXXB0 P on P.BRID00=S.BRID00 where S.GHID00 in (select ZYID00 from FY FY)),\n");

// Every item a rule catches, one row per line or group of lines that breaks it: ZYID00,
// XMBH00, XMBZ00, GZID00. `inUse` adds the condition that the rule is switched on.
// `stays` adds the kinds that need a stay's admission and discharge (4 and 6).
QString hitsQuery(bool inUse, bool stays = true)
{
    // When false, as for the precision statement, rules that are switched off match too, so their
    // hits can be counted.
    const QString on = inUse ? QStringLiteral(" and GZ.QYBZ00='1'") : QString();
    // Kinds 1, 2, 3 and 5 need the rule's own item: the number must match, and the rule's XMBZ00
    // must equal the line's XMLX00, the 1/0 that lineColumns derives. A drug rule and a charge
    // item with the same number therefore do not pair.
    const QString item = QStringLiteral(" and GZ.XMBH00=FY.XMBH00 and GZ.XMBZ00=FY.XMLX00");
    // For kinds 4 and 6, a rule with no item (XMBH00 null) applies to every line of the stay, and
    // a rule with an item applies only to that item.
    const QString anyItem =
        QStringLiteral(" and (GZ.XMBH00 is null or (GZ.XMBH00=FY.XMBH00 and GZ.XMBZ00=FY.XMLX00))");
    // Every branch selects the same four columns in the same order, which union all needs; the
    // trailing space lets the join text follow directly.
    const QString hit =
        QStringLiteral("  select FY.ZYID00,FY.XMBH00,FY.XMBZ00,GZ.GZID00 from FY FY ");
    QStringList parts;
    // 1: above the daily limit on some day; 2: above the limit over the stay
    parts << hit + QStringLiteral("join GZ GZ on GZ.GZLX00='1'") + item + on +
                 QStringLiteral(
                     " group by FY.ZYID00,FY.XMBH00,FY.XMBZ00,GZ.GZID00,GZ.XESL00,FY.CZRQ00 "
                     "having sum(FY.XMSL00)>GZ.XESL00");
    // Kind 1 also groups by CZRQ00, so it sums per day; kind 2 sums over all dates. Example with
    // limit 3: two lines of 2 on one day hit kind 1 (4>3). On two different days they miss kind 1
    // but hit kind 2.
    parts << hit + QStringLiteral("join GZ GZ on GZ.GZLX00='2'") + item + on +
                 QStringLiteral(" group by FY.ZYID00,FY.XMBH00,FY.XMBZ00,GZ.GZID00,GZ.XESL00 "
                                "having sum(FY.XMSL00)>GZ.XESL00");
    // 3: another sex, or an age at admission outside the bounds
    parts << hit + QStringLiteral("join BR BR on BR.ZYID00=FY.ZYID00 join GZ GZ on GZ.GZLX00='3'") +
                 item + on +
                 QStringLiteral(
                     " where (GZ.XB0000 is not null and trim(GZ.XB0000)<>nvl(trim(BR.XB0000),'-')) "
                     "or "
                     "(BR.CSRQ00 is not null and (trunc((cast(BR.RYRQ00 as integer)-cast(BR.CSRQ00 "
                     "as integer))/10000)<nvl(GZ.NLXX00,0) or trunc((cast(BR.RYRQ00 as "
                     "integer)-cast(BR.CSRQ00 as integer))/10000)>nvl(GZ.NLSX00,999)))");
    // 5: a drug outside the catalogue of the patient's category
    parts << hit + QStringLiteral("join BR BR on BR.ZYID00=FY.ZYID00 join GZ GZ on GZ.GZLX00='5'") +
                 item + on + QStringLiteral(" and GZ.YBBRLB=BR.YBBRLB");
    // The visit's BR has no CYRQ00 or CYSJ00, which kinds 4 and 6 read, so the visit query stops
    // before adding them.
    if (!stays)
        return parts.join(QStringLiteral("\n  union all\n"));
    // 4: dated before admission or after discharge
    parts << hit + QStringLiteral("join BR BR on BR.ZYID00=FY.ZYID00 join GZ GZ on GZ.GZLX00='4'") +
                 anyItem + on + QStringLiteral(" where FY.CZRQ00<BR.RYRQ00 or FY.CZRQ00>BR.CYRQ00");
    // 6: on the discharge day, billed after the discharge time
    parts << hit +
                 QStringLiteral("join BR BR on BR.ZYID00=FY.ZYID00 join ZY_BRFY00 B on "
                                "B.DJH000=FY.DJH000 join GZ GZ on GZ.GZLX00='6'") +
                 anyItem + on + QStringLiteral(" where FY.CZRQ00=BR.CYRQ00 and B.CZSJ00>BR.CYSJ00");
    // union all keeps duplicates, for example one row per day over the limit, and the callers
    // apply distinct.
    return parts.join(QStringLiteral("\n  union all\n"));
}

// The columns of FY from the cost line view, its name (with its dot) in `view`.
QString lineColumns(const QString &view = QString())
{
    QStringList columns;
    for (const char *c : {"ZYID00", "XMBH00", "XMBZ00", "XMSL00", "CZRQ00", "DJH000"})
        columns << view + QLatin1String(c);
    // XMLX00 is 1 only where XMBZ00 is 1; any other value counts as 0. With view "V." the text
    // reads "V.ZYID00,…,V.DJH000,case when V.XMBZ00=1 then 1 else 0 end XMLX00".
    return columns.join(u',') + QStringLiteral(",case when ") + view +
           QStringLiteral("XMBZ00=1 then 1 else 0 end XMLX00");
}

// An invalid, null or blank (after trimming) value becomes a null typed as double, so the update
// writes null into the column; anything else goes through AuditNumberValue.
QVariant numberOrNull(const QVariant &v)
{
    if (!v.isValid() || v.isNull() || v.toString().trimmed().isEmpty())
        return QVariant(QMetaType(QMetaType::Double));
    return AuditNumberValue(v);
}

// Trims the text; an empty result becomes a null typed as string instead of an empty string.
QVariant textOrNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

} // namespace

Statement RuleTableStatement()
{
    return Statement(QStringLiteral("select count(*) GZSL00 from YB_SHGZ00"));
}

// FY is the stay's lines from vw_zy_ybfymx and only rules in use count. distinct folds the several
// hit rows of one item and rule (per day, per group) into one suggestion.
Statement PreAuditFlagsStatement(const QVariant &stayId)
{
    const QString text =
        QStringLiteral("with FY as (select ") + lineColumns() +
        QStringLiteral(" from vw_zy_ybfymx where ZYID00=:ZYID00),\n") + RulesAndPatients +
        QStringLiteral(" TS as (\n") + hitsQuery(true) +
        QStringLiteral(")\nselect distinct TS.XMBH00,TS.XMBZ00,TS.GZID00,GZ.GZMC00,GZ.SHJGYY from "
                       "TS TS join GZ GZ on "
                       "GZ.GZID00=TS.GZID00 order by TS.XMBH00,TS.XMBZ00,TS.GZID00");
    return Statement(text).bind(QStringLiteral("ZYID00"), AuditNumberValue(stayId));
}

Statement VisitPreAuditFlagsStatement(const QVariant &registrationId)
{
    // GHID00 is renamed ZYID00 so that hitsQuery and BR's join on ZYID00 work unchanged; the
    // XMLX00 case repeats lineColumns without a view prefix.
    const QString text =
        QStringLiteral("with FY as (select GHID00 ZYID00,XMBH00,XMBZ00,XMSL00,CZRQ00,DJH000,case "
                       "when XMBZ00=1 then 1 else 0 end XMLX00 from vw_mz_ghfymx where "
                       "GHID00=:GHID00),\n") +
        RulesAndVisitPatients + QStringLiteral(" TS as (\n") + hitsQuery(true, false) +
        QStringLiteral(")\nselect distinct TS.XMBH00,TS.XMBZ00,TS.GZID00,GZ.GZMC00,GZ.SHJGYY from "
                       "TS TS join GZ GZ on "
                       "GZ.GZID00=TS.GZID00 order by TS.XMBH00,TS.XMBZ00,TS.GZID00");
    return Statement(text).bind(QStringLiteral("GHID00"), AuditNumberValue(registrationId));
}

Statement RuleListStatement()
{
    // XMMC00 comes from the charge item table when XMBZ00 is 1 and from the drug dictionary
    // otherwise, the same 1/else split as XMLX00.
    return Statement(QStringLiteral(
        "select GZ.GZID00,GZ.GZLX00,GZ.GZMC00,GZ.XMBZ00,GZ.XMBH00,case when GZ.XMBZ00=1 then "
        "(select "
        "XMMC00 from BM_YYSFXM where SFXMID=GZ.XMBH00) else (select YPMC00 from YF_YPZD00 where "
        "YPNM00=GZ.XMBH00) end XMMC00,GZ.XESL00,GZ.XB0000,GZ.NLXX00,GZ.NLSX00,GZ.YBBRLB,GZ.SHJGYY,"
        "GZ.QYBZ00 from YB_SHGZ00 GZ order by GZ.GZID00"));
}

Statement RulePrecisionStatement(const QString &dateFrom, const QString &dateTo)
{
    // JG takes one result per item of a stay (the greatest trimmed line result) and TD the
    // distinct hits. The left joins from GZ keep every rule, so a rule without hits shows 0.
    // Example: a rule catches 3 items and 2 were saved with exactly its trimmed SHJGYY, giving
    // TSCS00 3 and CNCS00 2.
    const QString text =
        QStringLiteral("with FY as (select ") + lineColumns(QStringLiteral("V.")) +
        QStringLiteral(",V.SHJG00 from vw_zy_ybfymx V join ZY_BRXXB0 S on S.ZYID00=V.ZYID00 where "
                       "S.SHJG00 in ('正常','异常') and S.CYRQ00>=:QCZRQ0 and S.CYRQ00<=:ZCZRQ0),"
                       "\n") +
        RulesAndPatients + QStringLiteral(" TS as (\n") + hitsQuery(false) +
        QStringLiteral(
            "),\n JG as (select ZYID00,XMBH00,XMBZ00,max(trim(SHJG00)) SHJG00 from FY FY group by "
            "ZYID00,XMBH00,XMBZ00),\n"
            " TD as (select distinct ZYID00,XMBH00,XMBZ00,GZID00 from TS TS)\n"
            "select GZ.GZID00,count(TD.GZID00) TSCS00,sum(case when JG.SHJG00=trim(GZ.SHJGYY) then "
            "1 "
            "else 0 end) CNCS00 from GZ GZ left join TD TD on TD.GZID00=GZ.GZID00 left join JG JG "
            "on "
            "JG.ZYID00=TD.ZYID00 and JG.XMBH00=TD.XMBH00 and JG.XMBZ00=TD.XMBZ00 group by "
            "GZ.GZID00 "
            "order by GZ.GZID00");
    // Both dates are bound as text and compared with CYRQ00 inclusively, so they must have the
    // same form as that column.
    return Statement(text)
        .bind(QStringLiteral("QCZRQ0"), dateFrom)
        .bind(QStringLiteral("ZCZRQ0"), dateTo);
}

QList<Statement> RuleSaveStatements(const QList<AuditRuleRow> &rows)
{
    QList<Statement> out;
    // One update per row passed in, in the given order, keyed by GZID00; GZLX00, XMBZ00 and XMBH00
    // are not written.
    for (const AuditRuleRow &r : rows) {
        Statement st(QStringLiteral(
            "update YB_SHGZ00 set GZMC00=:GZMC00,XESL00=:XESL00,XB0000=:XB0000,NLXX00=:NLXX00,"
            "NLSX00=:NLSX00,YBBRLB=:YBBRLB,SHJGYY=:SHJGYY,QYBZ00=:QYBZ00 where GZID00=:GZID00"));
        st.bind(QStringLiteral("GZMC00"), textOrNull(r.name));
        st.bind(QStringLiteral("XESL00"), numberOrNull(r.limit));
        st.bind(QStringLiteral("XB0000"), textOrNull(r.sex));
        st.bind(QStringLiteral("NLXX00"), numberOrNull(r.ageFrom));
        st.bind(QStringLiteral("NLSX00"), numberOrNull(r.ageTo));
        st.bind(QStringLiteral("YBBRLB"), textOrNull(r.category));
        // SHJGYY is bound trimmed but never turned into null, unlike the other texts.
        st.bind(QStringLiteral("SHJGYY"), r.reason.trimmed());
        // The flag is stored as the text '1' or '0', the form that hitsQuery's QYBZ00='1' test
        // reads.
        st.bind(QStringLiteral("QYBZ00"), r.inUse ? QStringLiteral("1") : QStringLiteral("0"));
        st.bind(QStringLiteral("GZID00"), AuditNumberValue(r.ruleId));
        out << st;
    }
    return out;
}

// Returns the message of the first check that fails, in the order reason, lengths, sex, numbers
// and age order; an empty string means the row may be saved.
QString RuleRowProblem(const AuditRuleRow &r)
{
    const QString reason = r.reason.trimmed();
    if (!reason.contains(QStringLiteral("异常--")))
        return QStringLiteral("建议结果须为“异常--原因”");
    if (reason.size() > 200)
        return QStringLiteral("建议结果不能超过200个字");
    if (r.name.trimmed().size() > 100)
        return QStringLiteral("规则名称不能超过100个字");
    const QString sex = r.sex.trimmed();
    if (!sex.isEmpty() && sex != QStringLiteral("男") && sex != QStringLiteral("女"))
        return QStringLiteral("性别只能为“男”、“女”或空");
    if (r.category.trimmed().size() > 10)
        return QStringLiteral("人员类别不能超过10个字符");
    // given is true only for a valid, non-null, non-blank value. A blank value yields 0 and is not
    // checked. Text that does not parse yields -1, so the range test below rejects it: "abc" as a
    // limit gives the non-negative message.
    const auto number = [](const QVariant &v, bool *given) {
        const QString t = v.toString().trimmed();
        *given = v.isValid() && !v.isNull() && !t.isEmpty();
        bool ok = true;
        const double d = *given ? t.toDouble(&ok) : 0;
        return ok ? d : -1.0;
    };
    bool hasLimit = false, hasFrom = false, hasTo = false;
    const double limit = number(r.limit, &hasLimit);
    const double from = number(r.ageFrom, &hasFrom);
    const double to = number(r.ageTo, &hasTo);
    // Only given values are checked: the limit must lie between 0 and 9999999999, and the ages
    // between 0 and 200.
    if ((hasLimit && (limit < 0 || limit > 9999999999.0)) ||
        (hasFrom && (from < 0 || from > 200)) || (hasTo && (to < 0 || to > 200)))
        return QStringLiteral("限量和年龄须为不小于0的数");
    // Equal ages pass: from 18 to 18 is one allowed age.
    if (hasFrom && hasTo && from > to)
        return QStringLiteral("最低年龄不能大于最高年龄");
    return QString();
}

Statement RiskOrderStatement(const StayListConditions &c, const SqlDialect &dialect)
{
    // LB wraps the stay list. SL counts the distinct items per stay (XMBH00/XMBZ00), not rules or
    // rows. ZD takes the smallest ZDM000 of kind '3'. FYBZ00 is the total over the mean of the
    // listed stays with the same DQBQ00 and ZDM000; nullif and nvl make it 1 when that mean is 0.
    // Example: total 3000, mean 2000 and two items caught give RISK00 1.5+2=3.5.
    const Statement list = StayListStatement(c, dialect);
    const QString text =
        QStringLiteral("with LB as (\n") + list.text() + QStringLiteral("),\n FY as (select ") +
        lineColumns() +
        QStringLiteral(" from vw_zy_ybfymx where ZYID00 in (select ZYID00 from LB LB)),\n") +
        RulesAndPatients + QStringLiteral(" TS as (\n") + hitsQuery(true) +
        QStringLiteral(
            "),\n SL as (select ZYID00,count(distinct to_char(XMBH00)||'/'||to_char(XMBZ00)) "
            "GZSL00 from TS TS group by ZYID00),\n"
            " ZD as (select ZYID00,min(ZDM000) ZDM000 from ZY_BRZDXX where ZDLB00='3' and ZYID00 "
            "in "
            "(select ZYID00 from LB LB) group by ZYID00),\n"
            " JG as (select LB.ZYID00,nvl(SL.GZSL00,0) GZSL00,nvl(") +
        dialect.divide(
            QStringLiteral("LB.HJJE00"),
            QStringLiteral("nullif(avg(LB.HJJE00) over (partition by LB.DQBQ00,ZD.ZDM000),0)")) +
        QStringLiteral(
            ",1) FYBZ00 from LB LB left join SL SL on SL.ZYID00=LB.ZYID00 left join ZD ZD on "
            "ZD.ZYID00=LB.ZYID00)\n"
            "select LB.*,JG.GZSL00,round(JG.FYBZ00+JG.GZSL00,2) RISK00 from LB LB join JG JG on "
            "JG.ZYID00=LB.ZYID00 order by RISK00 desc,LB.ZYID00");
    // LB keeps the stay list's placeholders, so the list's own binds are passed on with the text.
    return Statement(text, list.binds());
}
