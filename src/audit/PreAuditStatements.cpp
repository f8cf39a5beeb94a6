#include "audit/PreAuditStatements.h"

#include "db/SqlDialect.h"

#include <QStringList>

namespace {

// The rules (G) and the patients of the stays (Z), given the cost lines (F: ZYID00, XMBH00,
// XMBZ00, XMSL00, CZRQ00, DJH000 and XMLX00, 1 for a charge item and 0 for a drug).
const QString RulesAndPatients = QStringLiteral(
    " G as (select GZID00,GZLX00,GZMC00,XMBZ00,XMBH00,XESL00,XB0000,NLXX00,NLSX00,YBBRLB,SHJGYY,"
    "QYBZ00 from YB_SHGZ00),\n"
    " Z as (select S.ZYID00,S.YBBRLB,S.XB0000,S.RYRQ00,S.CYRQ00,S.CYSJ00,P.CSRQ00 from ZY_BRXXB0 S "
    "left join BM_BRXXB0 P on P.BRID00=S.BRID00 where S.ZYID00 in (select ZYID00 from F)),\n");
// The same for a visit: its registration stands for the stay (ZYID00 is the registration,
// the admission day the registration day).
const QString RulesAndVisitPatients = QStringLiteral(
    " G as (select GZID00,GZLX00,GZMC00,XMBZ00,XMBH00,XESL00,XB0000,NLXX00,NLSX00,YBBRLB,SHJGYY,"
    "QYBZ00 from YB_SHGZ00),\n"
    " Z as (select S.GHID00 ZYID00,S.YBBRLB,S.XB0000,S.GHRQ00 RYRQ00,P.CSRQ00 from SF_BRXXB0 S "
    "left join BM_BRXXB0 P on P.BRID00=S.BRID00 where S.GHID00 in (select ZYID00 from F)),\n");

// Every item a rule catches, one row per line or group of lines that breaks it: ZYID00,
// XMBH00, XMBZ00, GZID00. `inUse` adds the condition that the rule is switched on.
// `stays` adds the kinds that need a stay's admission and discharge (4 and 6).
QString hitsQuery(bool inUse, bool stays = true)
{
    const QString on = inUse ? QStringLiteral(" and G.QYBZ00='1'") : QString();
    const QString item = QStringLiteral(" and G.XMBH00=F.XMBH00 and G.XMBZ00=F.XMLX00");
    const QString anyItem =
        QStringLiteral(" and (G.XMBH00 is null or (G.XMBH00=F.XMBH00 and G.XMBZ00=F.XMLX00))");
    const QString hit = QStringLiteral("  select F.ZYID00,F.XMBH00,F.XMBZ00,G.GZID00 from F ");
    QStringList parts;
    // 1: above the daily limit on some day; 2: above the limit over the stay
    parts << hit + QStringLiteral("join G on G.GZLX00='1'") + item + on +
                 QStringLiteral(" group by F.ZYID00,F.XMBH00,F.XMBZ00,G.GZID00,G.XESL00,F.CZRQ00 "
                                "having sum(F.XMSL00)>G.XESL00");
    parts << hit + QStringLiteral("join G on G.GZLX00='2'") + item + on +
                 QStringLiteral(" group by F.ZYID00,F.XMBH00,F.XMBZ00,G.GZID00,G.XESL00 "
                                "having sum(F.XMSL00)>G.XESL00");
    // 3: another sex, or an age at admission outside the bounds
    parts << hit + QStringLiteral("join Z on Z.ZYID00=F.ZYID00 join G on G.GZLX00='3'") + item +
                 on +
                 QStringLiteral(
                     " where (G.XB0000 is not null and trim(G.XB0000)<>nvl(trim(Z.XB0000),'-')) or "
                     "(Z.CSRQ00 is not null and (trunc((cast(Z.RYRQ00 as integer)-cast(Z.CSRQ00 "
                     "as integer))/10000)<nvl(G.NLXX00,0) or trunc((cast(Z.RYRQ00 as "
                     "integer)-cast(Z.CSRQ00 as integer))/10000)>nvl(G.NLSX00,999)))");
    // 5: a drug outside the catalogue of the patient's category
    parts << hit + QStringLiteral("join Z on Z.ZYID00=F.ZYID00 join G on G.GZLX00='5'") + item +
                 on + QStringLiteral(" and G.YBBRLB=Z.YBBRLB");
    if (!stays)
        return parts.join(QStringLiteral("\n  union all\n"));
    // 4: dated before admission or after discharge
    parts << hit + QStringLiteral("join Z on Z.ZYID00=F.ZYID00 join G on G.GZLX00='4'") +
                 anyItem + on +
                 QStringLiteral(" where F.CZRQ00<Z.RYRQ00 or F.CZRQ00>Z.CYRQ00");
    // 6: on the discharge day, billed after the discharge time
    parts << hit +
                 QStringLiteral("join Z on Z.ZYID00=F.ZYID00 join ZY_BRFY00 B on "
                                "B.DJH000=F.DJH000 join G on G.GZLX00='6'") +
                 anyItem + on +
                 QStringLiteral(" where F.CZRQ00=Z.CYRQ00 and B.CZSJ00>Z.CYSJ00");
    return parts.join(QStringLiteral("\n  union all\n"));
}

// The columns of F from the cost line view, its name (with its dot) in `view`.
QString lineColumns(const QString &view = QString())
{
    QStringList columns;
    for (const char *c : {"ZYID00", "XMBH00", "XMBZ00", "XMSL00", "CZRQ00", "DJH000"})
        columns << view + QLatin1String(c);
    return columns.join(u',') + QStringLiteral(",case when ") + view +
           QStringLiteral("XMBZ00=1 then 1 else 0 end XMLX00");
}

QVariant numberOrNull(const QVariant &v)
{
    if (!v.isValid() || v.isNull() || v.toString().trimmed().isEmpty())
        return QVariant(QMetaType(QMetaType::Double));
    return AuditNumberValue(v);
}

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

Statement PreAuditFlagsStatement(const QVariant &stayId)
{
    const QString text =
        QStringLiteral("with F as (select ") + lineColumns() +
        QStringLiteral(" from vw_zy_ybfymx where ZYID00=:ZYID00),\n") + RulesAndPatients +
        QStringLiteral(" H as (\n") + hitsQuery(true) +
        QStringLiteral(
            ")\nselect distinct H.XMBH00,H.XMBZ00,H.GZID00,G.GZMC00,G.SHJGYY from H join G on "
            "G.GZID00=H.GZID00 order by H.XMBH00,H.XMBZ00,H.GZID00");
    return Statement(text).bind(QStringLiteral("ZYID00"), AuditNumberValue(stayId));
}

Statement VisitPreAuditFlagsStatement(const QVariant &registrationId)
{
    const QString text =
        QStringLiteral("with F as (select GHID00 ZYID00,XMBH00,XMBZ00,XMSL00,CZRQ00,DJH000,case "
                       "when XMBZ00=1 then 1 else 0 end XMLX00 from vw_mz_ghfymx where "
                       "GHID00=:GHID00),\n") +
        RulesAndVisitPatients + QStringLiteral(" H as (\n") + hitsQuery(true, false) +
        QStringLiteral(
            ")\nselect distinct H.XMBH00,H.XMBZ00,H.GZID00,G.GZMC00,G.SHJGYY from H join G on "
            "G.GZID00=H.GZID00 order by H.XMBH00,H.XMBZ00,H.GZID00");
    return Statement(text).bind(QStringLiteral("GHID00"), AuditNumberValue(registrationId));
}

Statement RuleListStatement()
{
    return Statement(QStringLiteral(
        "select G.GZID00,G.GZLX00,G.GZMC00,G.XMBZ00,G.XMBH00,case when G.XMBZ00=1 then (select "
        "XMMC00 from BM_YYSFXM where SFXMID=G.XMBH00) else (select YPMC00 from YF_YPZD00 where "
        "YPNM00=G.XMBH00) end XMMC00,G.XESL00,G.XB0000,G.NLXX00,G.NLSX00,G.YBBRLB,G.SHJGYY,"
        "G.QYBZ00 from YB_SHGZ00 G order by G.GZID00"));
}

Statement RulePrecisionStatement(const QString &dateFrom, const QString &dateTo)
{
    const QString text =
        QStringLiteral("with F as (select ") + lineColumns(QStringLiteral("V.")) +
        QStringLiteral(",V.SHJG00 from vw_zy_ybfymx V join ZY_BRXXB0 S on S.ZYID00=V.ZYID00 where "
                       "S.SHJG00 in ('正常','异常') and S.CYRQ00>=:QCZRQ0 and S.CYRQ00<=:ZCZRQ0),"
                       "\n") +
        RulesAndPatients + QStringLiteral(" H as (\n") + hitsQuery(false) +
        QStringLiteral(
            "),\n R as (select ZYID00,XMBH00,XMBZ00,max(trim(SHJG00)) SHJG00 from F group by "
            "ZYID00,XMBH00,XMBZ00),\n"
            " T as (select distinct ZYID00,XMBH00,XMBZ00,GZID00 from H)\n"
            "select G.GZID00,count(T.GZID00) TSCS00,sum(case when R.SHJG00=trim(G.SHJGYY) then 1 "
            "else 0 end) CNCS00 from G left join T on T.GZID00=G.GZID00 left join R on "
            "R.ZYID00=T.ZYID00 and R.XMBH00=T.XMBH00 and R.XMBZ00=T.XMBZ00 group by G.GZID00 "
            "order by G.GZID00");
    return Statement(text)
        .bind(QStringLiteral("QCZRQ0"), dateFrom)
        .bind(QStringLiteral("ZCZRQ0"), dateTo);
}

QList<Statement> RuleSaveStatements(const QList<AuditRuleRow> &rows)
{
    QList<Statement> out;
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
        st.bind(QStringLiteral("SHJGYY"), r.reason.trimmed());
        st.bind(QStringLiteral("QYBZ00"), r.inUse ? QStringLiteral("1") : QStringLiteral("0"));
        st.bind(QStringLiteral("GZID00"), AuditNumberValue(r.ruleId));
        out << st;
    }
    return out;
}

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
    if ((hasLimit && (limit < 0 || limit > 9999999999.0)) || (hasFrom && (from < 0 || from > 200)) ||
        (hasTo && (to < 0 || to > 200)))
        return QStringLiteral("限量和年龄须为不小于0的数");
    if (hasFrom && hasTo && from > to)
        return QStringLiteral("最低年龄不能大于最高年龄");
    return QString();
}

Statement RiskOrderStatement(const StayListConditions &c, const SqlDialect &dialect)
{
    const Statement list = StayListStatement(c, dialect);
    const QString text =
        QStringLiteral("with L as (\n") + list.text() +
        QStringLiteral(
            "),\n F as (select ") + lineColumns() +
        QStringLiteral(" from vw_zy_ybfymx where ZYID00 in (select ZYID00 from L)),\n") +
        RulesAndPatients + QStringLiteral(" H as (\n") + hitsQuery(true) +
        QStringLiteral(
            "),\n N as (select ZYID00,count(distinct to_char(XMBH00)||'/'||to_char(XMBZ00)) "
            "GZSL00 from H group by ZYID00),\n"
            " D as (select ZYID00,min(ZDM000) ZDM000 from ZY_BRZDXX where ZDLB00='3' and ZYID00 in "
            "(select ZYID00 from L) group by ZYID00),\n"
            " R as (select L.ZYID00,nvl(N.GZSL00,0) GZSL00,nvl(") +
        dialect.divide(QStringLiteral("L.HJJE00"),
                       QStringLiteral("nullif(avg(L.HJJE00) over (partition by L.DQBQ00,D.ZDM000),0)")) +
        QStringLiteral(",1) FYBZ00 from L left join N on N.ZYID00=L.ZYID00 left join D on "
                       "D.ZYID00=L.ZYID00)\n"
                       "select L.*,R.GZSL00,round(R.FYBZ00+R.GZSL00,2) RISK00 from L join R on "
                       "R.ZYID00=L.ZYID00 order by RISK00 desc,L.ZYID00");
    return Statement(text, list.binds());
}
