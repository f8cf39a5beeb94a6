/*
 * Builds the SQL of the outpatient audit window: the visit filter, the grouped visit list, lookups
 * by number, a visit's cost lines, an item's history and the batch a save runs. VisitFilter is the
 * hub. Its text and binds go unchanged into VisitListStatement, and through markedRegistrations
 * into MarkedRegistrationsStatement and into the lock and visit-level update of
 * VisitSaveStatements, so a count or a save reaches the registrations the list showed.
 * Placeholders that must be numbers or text pass through SqlDialect::typed. Bind names carry
 * suffixes or per-line numbers so that none is bound twice within one statement.
 */
#include "audit/OutpatientAuditStatements.h"

#include "audit/InpatientAuditStatements.h"
#include "db/SqlDialect.h"

#include <QStringList>

#include <algorithm>

namespace {

// Oracle takes at most 1000 values in one IN list.
constexpr qsizetype MaxInListValues = 1000;

// The dates of the period, bound once per place they are used (a name is bound once).
void bindPeriod(Statement &st, const VisitListConditions &c, const QString &suffix)
{
    // The suffix gives each place its own names: suffix "1" binds QCZRQ1 and ZCZRQ1 for the item
    // subquery, so the same dates can be bound again under a different name for each use.
    st.bind(QStringLiteral("QCZRQ") + suffix, c.dateFrom);
    st.bind(QStringLiteral("ZCZRQ") + suffix, c.dateTo);
}

} // namespace

StatementPart VisitFilter(const VisitListConditions &c, const SqlDialect &dialect)
{
    // dec and txt wrap a placeholder in the dialect's typed form, so the comparison gets a decimal
    // or a text whatever type the QVariant carries.
    const auto dec = [&](const QString &bind) { return dialect.typed(bind, SqlType::Decimal); };
    const auto txt = [&](const QString &bind) { return dialect.typed(bind, SqlType::Text); };
    Statement st;
    // the conditions: one line, as the save's visit-level update reuses it
    QString line = QStringLiteral("    BRFB00= ") + dec(QStringLiteral(":BRFB00")) +
                   QStringLiteral(" and CZRQ00>=:QCZRQ0 and CZRQ00<=:ZCZRQ0");
    // The fee category goes through AuditNumberValue because its placeholder is typed decimal.
    st.bind(QStringLiteral("BRFB00"), AuditNumberValue(c.feeCategory));
    bindPeriod(st, c, QStringLiteral("0"));
    // A condition is added only for a positive id, so 0 means no condition. For example,
    // registrationId 42 appends " and GHID00= " with a typed :GHID00 and binds GHID00 to 42. The
    // separator only changes spacing.
    const auto idFragment = [&](qint64 id, const QString &column, const QString &sep) {
        if (id > 0) {
            line += QStringLiteral(" and ") + column + sep + dec(u':' + column);
            st.bind(column, id);
        }
    };
    idFragment(c.registrationId, QStringLiteral("GHID00"), QStringLiteral("= "));
    idFragment(c.patientId, QStringLiteral("BRID00"), QStringLiteral("= "));
    // A bound of 0 means no bound, so an amount of exactly 0 cannot be asked for as a limit.
    if (c.feeFrom != 0) {
        line += QStringLiteral(" and HJJE00>= ") + dec(QStringLiteral(":FYE000"));
        st.bind(QStringLiteral("FYE000"), c.feeFrom);
    }
    if (c.feeTo != 0) {
        line += QStringLiteral(" and HJJE00<= ") + dec(QStringLiteral(":FYE001"));
        st.bind(QStringLiteral("FYE001"), c.feeTo);
    }
    if (!c.namePrefix.isEmpty()) {
        line += QStringLiteral(" and XM0000 like ") + txt(QStringLiteral(":XM0000"));
        // The trailing % turns the typed text into a prefix match: "AB" binds "AB%".
        st.bind(QStringLiteral("XM0000"), c.namePrefix + u'%');
    }
    // The subquery is correlated on A.BRID00. A document row qualifies when any charge line
    // (XMBZ00=1) of the same patient in the period has the item. Its own date binds use suffix 1.
    if (c.itemId > 0) {
        line += QStringLiteral(" and exists(select 1 from vw_mz_ghfymx where CZRQ00>=:QCZRQ1 AND "
                               "CZRQ00<=:ZCZRQ1 AND XMBZ00=1 AND  BRID00=A.BRID00 AND XMBH00=") +
                dec(QStringLiteral(":XMBH00")) + u')';
        bindPeriod(st, c, QStringLiteral("1"));
        st.bind(QStringLiteral("XMBH00"), c.itemId);
    }
    // The same test for drugs matches lines with XMBZ00 greater than 1 and uses suffix 2 for its
    // dates.
    if (c.drugId > 0) {
        line += QStringLiteral("  and exists(select 1 from vw_mz_ghfymx where CZRQ00>=:QCZRQ2 AND "
                               "CZRQ00<=:ZCZRQ2 AND XMBZ00>1  and BRID00=A.BRID00  AND XMBH00=") +
                dec(QStringLiteral(":YPNM00")) + u')';
        bindPeriod(st, c, QStringLiteral("2"));
        st.bind(QStringLiteral("YPNM00"), c.drugId);
    }
    if (!c.auditState.isEmpty()) {
        line += QStringLiteral(" and SHJG00=:SHJG00");
        st.bind(QStringLiteral("SHJG00"), c.auditState);
    }
    // With both chosen, the centre must also belong to the big centre through ic_ybbrlb. With only
    // the big centre, any of its centres passes. With only the centre, the column is compared
    // directly.
    if (!c.bigCentre.isEmpty() && !c.centre.isEmpty()) {
        line += QStringLiteral(" and exists(select 1 from ic_ybbrlb where yblb00=a.yblb00 and "
                               "ybzxlb=:YBZXLB and YBLB00=:YBLB00)");
        st.bind(QStringLiteral("YBZXLB"), c.bigCentre);
        st.bind(QStringLiteral("YBLB00"), c.centre);
    } else if (!c.bigCentre.isEmpty()) {
        line += QStringLiteral(
            " and exists(select 1 from ic_ybbrlb where yblb00=a.yblb00 and ybzxlb=:YBZXLB)");
        st.bind(QStringLiteral("YBZXLB"), c.bigCentre);
    } else if (!c.centre.isEmpty()) {
        line += QStringLiteral(" and YBLB00=:YBLB00");
        st.bind(QStringLiteral("YBLB00"), c.centre);
    }
    if (!c.category.isEmpty()) {
        line += QStringLiteral(" and YBBRLB=:YBBRLB");
        st.bind(QStringLiteral("YBBRLB"), c.category);
    }
    idFragment(c.deptId, QStringLiteral("GHKS00"), QStringLiteral("="));
    idFragment(c.doctorId, QStringLiteral("JZYS00"), QStringLiteral("="));

    // The condition line stays first and whole. Right fragments and the identity card go on lines
    // of their own, joined with newlines at the end.
    QStringList lines{line};
    if (c.rightControl) {
        // Without allRight, the operator sees only visits of their department (deptRight) or
        // visits where they were the doctor. The centre-list check below applies whether or not
        // allRight is set.
        if (!c.allRight) {
            if (c.deptRight) {
                lines << QStringLiteral(" and GHKS00=") + dec(QStringLiteral(":CZYKS0"));
                st.bind(QStringLiteral("CZYKS0"), c.operatorDeptId);
            } else {
                lines << QStringLiteral(" and JZYS00=") + dec(QStringLiteral(":CZY000"));
                st.bind(QStringLiteral("CZY000"), c.operatorId);
            }
        }
        // The list holds big-centre codes (as the audit permission window grants them): a
        // visit is the operator's when the big centre of its centre is in the list.
        lines << QStringLiteral(" and exists(select 1 from ic_ybbrlb where yblb00=a.yblb00 and "
                                "instr(','||") +
                     txt(QStringLiteral(":YBSHQX")) + QStringLiteral("||',',','||ybzxlb||',')>0) ");
        // Commas wrap both sides of instr so only whole codes match: the list "01,02" contains
        // ",02," but not ",0,".
        st.bind(QStringLiteral("YBSHQX"), c.auditCentreList);
    }
    if (!c.idCardNo.isEmpty()) {
        lines << QStringLiteral(" and BRZJBH=:BRZJBH ");
        st.bind(QStringLiteral("BRZJBH"), c.idCardNo);
    }
    // st served only to collect binds. The statement is rebuilt from the joined lines with those
    // binds.
    return Statement(lines.join(u'\n'), st.binds());
}

Statement VisitListStatement(const VisitListConditions &c, const SqlDialect &dialect)
{
    const Statement filter = VisitFilter(c, dialect);
    // The visit list sums the amounts of each visit's documents and keeps MIN(SHJG00). The
    // filter's binds are passed on unchanged.
    QStringList lines;
    lines << QStringLiteral(
        " select A.BRBLH0, GHID00,'' ,A.BRID00,A.XM0000,A.XB0000,A.YBKH00 ,MIN(A.SHJG00) AS SHJG00 "
        ",SUM(A.HJJE00) AS HJJE00 ,SUM(A.ZFJE00) AS ZFJE00 ,SUM(A.JZJE00) AS JZJE00 "
        ",A.BRFB00,A.YBLB00,A.YBMC00 ,YBBRLB,BRLBMC,TSBZMC,BRZJBH  from vw_yb_mzidfy A Where ");
    lines << filter.text();
    lines << QStringLiteral("   group by BRBLH0,GHID00,BRID00,XM0000,XB0000,YBKH00,YBKH00,BRFB00,"
                            "YBLB00,YBMC00,YBBRLB,BRLBMC,TSBZMC,BRZJBH  ");
    return Statement(lines.join(u'\n'), filter.binds());
}

Statement PatientByRecordNumberStatement(const QString &recordNumber)
{
    return Statement(QStringLiteral("select * from BM_BRXXB0 WHERE BRBLH0=:BRBLH0"))
        .bind(QStringLiteral("BRBLH0"), recordNumber);
}

Statement RegistrationByNumberStatement(const QString &registrationNumber)
{
    return Statement(QStringLiteral("select * from SF_BRXXB0 WHERE GHH000=:GHH000"))
        .bind(QStringLiteral("GHH000"), registrationNumber);
}

// Both ids pass through AuditNumberValue. Ordering by XMBZ00 first puts charge lines (1) before
// drug lines.
Statement VisitCostLinesStatement(const QVariant &patientId, const QVariant &registrationId)
{
    return Statement(
               QStringLiteral(
                   "select DJH000,XMBH00,XMMC00,XMGG00,XMDW00,XMDJ00,XMSL00,HJJE00,CZRQ00,SHJG00,"
                   "MXID00,XMBZ00 , (select ZWXM00 FROM BM_YGBM00 WHERE YGBH00=A.KDYS00) AS "
                   "KDYSXM , (SELECT BMMC00 FROM BM_BMBM00 WHERE BMBH00=A.KDKS00) AS KKS000 , "
                   "ZFBL00,TCJE00   from vw_mz_ghfymx A where BRID00=:BRID00 and GHID00=:GHID00  "
                   "order by XMBZ00,XMBH00,CZRQ00 "))
        .bind(QStringLiteral("BRID00"), AuditNumberValue(patientId))
        .bind(QStringLiteral("GHID00"), AuditNumberValue(registrationId));
}

// The EXISTS ties each row's item to the requested one. The result is every cost line of that item
// across all visits of the patient, with the registration number looked up per row.
Statement VisitItemHistoryStatement(const QVariant &patientId, const QVariant &itemId)
{
    return Statement(QStringLiteral(
                         " select (select GHH000 FROM SF_BRXXB0 WHERE GHID00=A.GHID00) AS "
                         "GHH000,XMMC00,XMSL00,HJJE00,CZRQ00 from vw_mz_ghfymx A where BRID00= "
                         ":BRID00  AND Exists(select 1 from vw_mz_ghfymx where BRID00=A.BRID00 AND "
                         "XMBH00=:XMBH00 and XMBH00=A.XMBH00)"))
        .bind(QStringLiteral("BRID00"), AuditNumberValue(patientId))
        .bind(QStringLiteral("XMBH00"), AuditNumberValue(itemId));
}

namespace {

// The registrations of the patient meeting the filter, as a subquery over the view under
// the alias the filter's fragments name.
QString markedRegistrations(const StatementPart &filter, const SqlDialect &dialect)
{
    // The alias A is needed because the filter's fragments name A.BRID00 and a.yblb00. Callers
    // must bind the filter's binds plus VBRID0, which limits the subquery to one patient.
    return QStringLiteral("select GHID00 from vw_yb_mzidfy A where ") + filter.text() +
           QStringLiteral("\n and BRID00=") +
           dialect.typed(QStringLiteral(":VBRID0"), SqlType::Decimal) + QStringLiteral(" ");
}

} // namespace

Statement MarkedRegistrationsStatement(const StatementPart &filter, const QVariant &patientId,
                                       const SqlDialect &dialect)
{
    // The count uses the same subquery as the save, so it counts exactly the registrations a save
    // with this filter and patient would mark.
    Statement st(QStringLiteral("select count(*) AS GHS000 from SF_BRXXB0 where GHID00 in(") +
                     markedRegistrations(filter, dialect) + u')',
                 filter.binds());
    return st.bind(QStringLiteral("VBRID0"), AuditNumberValue(patientId));
}

namespace {

// One update of a line table for all its lines: "SHJG00=case <key> when ... end,
// TCJE00=case <key> when ... end WHERE <key> in (...)", the IN list split where Oracle needs.
Statement lineTableUpdate(const QString &table, const QString &key, const QString &prefix,
                          const QList<const VisitSaveLine *> &lines, const SqlDialect &dialect)
{
    // Each line binds its id three times (K, L, I) because each name is bound once. With prefix F
    // and two lines the names are FK0, FR0, FL0, FT0, FI0, FK1 and so on.
    Statement st;
    QString results, amounts;
    QStringList in;
    for (int i = 0; i < lines.size(); ++i) {
        const QString n = QString::number(i);
        const QVariant id = AuditNumberValue(lines[i]->lineId);
        // A null or invalid deducted amount writes 0 into TCJE00.
        const QVariant deducted = lines[i]->deducted.isNull() || !lines[i]->deducted.isValid()
                                      ? QVariant(0)
                                      : AuditNumberValue(lines[i]->deducted);
        const auto bind = [&](const QString &kind, const QVariant &value, SqlType type) {
            const QString name = prefix + kind + n;
            st.bind(name, value);
            return dialect.typed(u':' + name, type);
        };
        results += QStringLiteral(" when ") + bind(QStringLiteral("K"), id, SqlType::Decimal) +
                   QStringLiteral(" then ") +
                   bind(QStringLiteral("R"), lines[i]->result, SqlType::Text);
        amounts += QStringLiteral(" when ") + bind(QStringLiteral("L"), id, SqlType::Decimal) +
                   QStringLiteral(" then ") + bind(QStringLiteral("T"), deducted, SqlType::Decimal);
        in << bind(QStringLiteral("I"), id, SqlType::Decimal);
    }
    QStringList lists;
    // The IN list is cut into chunks of MaxInListValues. 2500 lines give lists of 1000, 1000 and
    // 500 joined by "or" inside parentheses; a single list is not wrapped.
    for (qsizetype from = 0; from < in.size(); from += MaxInListValues)
        lists << key + QStringLiteral(" in (") + in.mid(from, MaxInListValues).join(u',') + u')';
    const QString where =
        lists.size() == 1 ? lists.first() : u'(' + lists.join(QStringLiteral(" or ")) + u')';
    return Statement(QStringLiteral(" Update ") + table + QStringLiteral(" set SHJG00=case ") +
                         key + results + QStringLiteral(" end,TCJE00=case ") + key + amounts +
                         QStringLiteral(" end WHERE ") + where,
                     st.binds());
}

} // namespace

QList<Statement> VisitSaveStatements(const QList<VisitSaveLine> &lines, const VisitMark &mark,
                                     const SqlDialect &dialect)
{
    // Only a kind whose number is 1 counts as a charge. Every other kind, including a null one,
    // goes to the prescription table.
    QList<const VisitSaveLine *> charges, drugs;
    for (const VisitSaveLine &line : lines)
        (AuditNumberValue(line.kind).toLongLong() == 1 ? charges : drugs) << &line;
    // A set registrationId switches every later step to that single registration, ignoring the
    // filter.
    const bool visitOnly = mark.registrationId.isValid() && !mark.registrationId.isNull();
    QList<Statement> out;
    // Two auditors saving the same visit, or visits of one patient marking the same
    // registrations, would reach the same rows in any order: the save takes the registrations
    // it marks first, in the order of their ids, so that the second waits for the first
    // instead of deadlocking with it.
    if (visitOnly) {
        out << Statement(QStringLiteral("select GHID00 from SF_BRXXB0 where GHID00=") +
                         dialect.typed(QStringLiteral(":VGHID0"), SqlType::Decimal) +
                         QStringLiteral(" for update"))
                   .bind(QStringLiteral("VGHID0"), AuditNumberValue(mark.registrationId));
    } else {
        // Lock rows in ascending GHID00 so that two saves touching overlapping registrations wait
        // rather than deadlock.
        Statement st(QStringLiteral("select GHID00 from SF_BRXXB0 where GHID00 in(") +
                         markedRegistrations(mark.filter, dialect) +
                         QStringLiteral(") order by GHID00 for update"),
                     mark.filter.binds());
        out << st.bind(QStringLiteral("VBRID0"), AuditNumberValue(mark.patientId));
    }
    // Each table gets one update keyed by its own id column. The prefixes F and C keep bind names
    // apart.
    if (!charges.isEmpty())
        out << lineTableUpdate(QStringLiteral("SF_FYMX00"), QStringLiteral("MXID00"),
                               QStringLiteral("F"), charges, dialect);
    if (!drugs.isEmpty())
        out << lineTableUpdate(QStringLiteral("YF_MZCFMX"), QStringLiteral("CFID00"),
                               QStringLiteral("C"), drugs, dialect);

    // the abnormal reasons, one for each line, in one call statement; in the order of their
    // texts, so that saves naming the same reasons take their rows in one order
    const bool pg = dialect.family() == SqlFamily::PostgreSQL;
    // results keeps every line's result as typed for the visit result. abnormal keeps the trimmed
    // results containing 异常, one per line, so duplicates stay.
    QStringList results, abnormal;
    for (const VisitSaveLine &line : lines) {
        results << line.result;
        if (line.result.trimmed().contains(QStringLiteral("异常")))
            abnormal << line.result.trimmed();
    }
    // The comparison is QString::compare, which is case-sensitive and ordinal. Being stable, it
    // leaves equal texts in line order.
    std::stable_sort(abnormal.begin(), abnormal.end(),
                     [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    Statement reasons;
    QStringList parts;
    for (const QString &t : std::as_const(abnormal)) {
        const QString k = QString::number(parts.size());
        reasons.bind(QStringLiteral("Y") + k, t);
        // On PostgreSQL each reason becomes a VALUES row (k, :Yk::text); otherwise it becomes a
        // call in a PL/SQL block. Two reasons give "begin SP_YB_SHJGYY(VSHJGYY=>:Y0);
        // SP_YB_SHJGYY(VSHJGYY=>:Y1); end;".
        parts << (pg ? QStringLiteral("(%1,:Y%1::text)").arg(k)
                     : QStringLiteral("SP_YB_SHJGYY(VSHJGYY=>:Y%1);").arg(k));
    }
    // When no line is abnormal, no reasons statement is added, so the list may hold three or four
    // statements.
    if (!parts.isEmpty())
        out << Statement(pg ? QStringLiteral("select count(SP_YB_SHJGYY(VSHJGYY => v.Y)) from "
                                             "(values ") +
                                  parts.join(u',') + QStringLiteral(" order by 1) v(N,Y)")
                            : QStringLiteral("begin ") + parts.join(u' ') + QStringLiteral(" end;"),
                         reasons.binds());

    // StayAuditResult derives the visit's result from every line's result, abnormal or not.
    const QString visitResult = StayAuditResult(results);
    if (visitOnly) {
        out << Statement(QStringLiteral(" Update SF_BRXXB0 set SHJG00=:VSHJG0 Where GHID00=") +
                         dialect.typed(QStringLiteral(":VGHID0"), SqlType::Decimal))
                   .bind(QStringLiteral("VSHJG0"), visitResult)
                   .bind(QStringLiteral("VGHID0"), AuditNumberValue(mark.registrationId));
    } else {
        // This update is built without binds, so the filter's binds are copied in one by one, then
        // VBRID0 is added.
        Statement st(QStringLiteral(" Update SF_BRXXB0 set SHJG00=:VSHJG0 Where GHID00 in(") +
                     markedRegistrations(mark.filter, dialect) + u')');
        st.bind(QStringLiteral("VSHJG0"), visitResult);
        for (const Statement::Bind &b : mark.filter.binds())
            st.bind(b.first, b.second);
        st.bind(QStringLiteral("VBRID0"), AuditNumberValue(mark.patientId));
        out << st;
    }
    return out;
}
