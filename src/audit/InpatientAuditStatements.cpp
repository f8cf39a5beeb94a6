/*
 * Builds the parameterised SQL of the inpatient insurance audit. This covers the filtered stay
 * list, lookups for operators, module rights, centres and categories, the cost summaries and
 * details, and the ordered set of statements that saves an audit. Each function returns a
 * Statement whose text holds named placeholders and whose binds carry the values; the text itself
 * is built only from fixed table, column and placeholder names. The SqlDialect decides the points
 * where Oracle and PostgreSQL differ: typed placeholders, outer-join syntax, derived-table aliases
 * and the form of stored-procedure calls. Values arriving as QVariant pass through numberValue so
 * that they bind as integers or doubles. A few helpers check deduction amounts and audit results
 * and combine the row results into the stay's result.
 */
#include "audit/InpatientAuditStatements.h"

#include "db/Connections.h"
#include "db/DbError.h"
#include "db/Decimal.h"
#include "db/DisplayFormat.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"

#include <QSqlQuery>

#include <algorithm>

#include <QMap>
#include <QStringList>

#include <cmath>

namespace {

// Passes only the placeholder text and its type. How the type is written into the SQL is up to the
// dialect.
QString num(SqlType type, const QString &bind, const SqlDialect &dialect)
{
    return dialect.typed(bind, type);
}

// A number read back from the database as a bindable value: integral values as integers.
QVariant numberValue(const QVariant &value)
{
    // A missing or null value becomes a null of type double, so the bind still carries a numeric
    // type instead of an untyped null.
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType(QMetaType::Double));
    bool ok = false;
    const QString text = value.toString().trimmed();
    // The text is tried as a whole number first: " 12 " binds as 12, "12.5" and "12.0" as doubles,
    // and text that is neither is bound unchanged.
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = text.toDouble(&ok);
    return ok ? QVariant(real) : value;
}

} // namespace

// The statement grows line by line. Each optional condition adds its text and its bind together,
// so a placeholder is bound only when its line is present.
Statement StayListStatement(const StayListConditions &c, const SqlDialect &dialect)
{
    const auto dec = [&](const QString &bind) { return num(SqlType::Decimal, bind, dialect); };
    const auto txt = [&](const QString &bind) { return num(SqlType::Text, bind, dialect); };
    QStringList lines;
    Statement st;
    // Two views are chosen by inHospital. Only the second gets a date range.
    const QString view =
        c.inHospital ? QStringLiteral("vw_yb_zyfyd1") : QStringLiteral("vw_yb_zyfyd0");
    lines << QStringLiteral(" select * from ") + view + QStringLiteral(" A where BRFB00= ") +
                 dec(QStringLiteral(":BRFB00"));
    st.bind(QStringLiteral("BRFB00"), numberValue(c.feeCategory));
    if (!c.inHospital) {
        // Both ends of the range are inclusive. byDischargeDate chooses CYRQ00 over RYRQ00.
        lines << (c.byDischargeDate ? QStringLiteral(" and CYRQ00>=:QCZRQ0 AND CYRQ00<=:ZCZRQ0 ")
                                    : QStringLiteral(" and RYRQ00>=:QCZRQ0 AND RYRQ00<=:ZCZRQ0 "));
        st.bind(QStringLiteral("QCZRQ0"), c.dateFrom);
        st.bind(QStringLiteral("ZCZRQ0"), c.dateTo);
    }
    // Ids of 0 or less and amounts of exactly 0 mean no filter. A fee bound of 0 is therefore
    // never applied, while a negative one is.
    if (c.stayId > 0) {
        lines << QStringLiteral(" and ZYID00= :ZYID00");
        st.bind(QStringLiteral("ZYID00"), c.stayId);
    }
    if (c.feeFrom != 0) {
        lines << QStringLiteral(" and HJJE00>= ") + dec(QStringLiteral(":FYE000"));
        st.bind(QStringLiteral("FYE000"), c.feeFrom);
    }
    if (c.feeTo != 0) {
        lines << QStringLiteral(" and HJJE00<= ") + dec(QStringLiteral(":FYE001"));
        st.bind(QStringLiteral("FYE001"), c.feeTo);
    }
    // The item and drug filters keep a stay only when one of its fee lines has that XMBH00: XMBZ00
    // 1 for an item, 0 or 2 for a drug.
    if (c.itemId > 0) {
        lines << QStringLiteral(" and exists(select 1 from  vw_zy_ybfymx where ZYID00=A.ZYID00 and "
                                "XMBZ00=1 AND XMBH00=") +
                     dec(QStringLiteral(":XMBH00")) + u')';
        st.bind(QStringLiteral("XMBH00"), c.itemId);
    }
    if (c.drugId > 0) {
        lines << QStringLiteral("  and exists(select 1 from  vw_zy_ybfymx where ZYID00=A.ZYID00 "
                                "and (XMBZ00=0 or XMBZ00=2) AND XMBH00=") +
                     dec(QStringLiteral(":YPNM00")) + u')';
        st.bind(QStringLiteral("YPNM00"), c.drugId);
    }
    if (!c.auditState.isEmpty()) {
        lines << QStringLiteral(" and SHJG00=:SHJG00");
        st.bind(QStringLiteral("SHJG00"), c.auditState);
    }
    if (!c.bigCentre.isEmpty()) {
        lines << QStringLiteral(
            " and exists(select 1 from ic_ybbrlb where yblb00=a.yblb00 and ybzxlb=:YBZXLB)");
        st.bind(QStringLiteral("YBZXLB"), c.bigCentre);
    }
    if (!c.centre.isEmpty()) {
        lines << QStringLiteral(" and YBLB00=:YBLB00");
        st.bind(QStringLiteral("YBLB00"), c.centre);
    }
    if (!c.category.isEmpty()) {
        lines << QStringLiteral(" and YBBRLB=:YBBRLB");
        st.bind(QStringLiteral("YBBRLB"), c.category);
    }
    // Each id filter binds under its own column name, so the placeholder and the column always
    // agree. An id of 0 or less adds nothing.
    const auto idLine = [&](qint64 id, const QString &column) {
        if (id > 0) {
            lines << QStringLiteral(" and ") + column + QStringLiteral("=:") + column;
            st.bind(column, id);
        }
    };
    idLine(c.admissionDept, QStringLiteral("RZKS00"));
    idLine(c.doctorId, QStringLiteral("ZZYS00"));
    idLine(c.admissionWard, QStringLiteral("RYBQ00"));
    idLine(c.dischargeWard, QStringLiteral("DQBQ00"));
    idLine(c.dischargeDept, QStringLiteral("DQKS00"));
    // Rights narrow the list in two steps. Without all-rights, the list is limited either to the
    // operator's department (bound twice, matched against RZKS00 or RYbq00) or to stays whose
    // ZZYS00 is the operator. Then, whenever rightControl is on, it is limited to the audit centre
    // list.
    if (c.rightControl) {
        if (!c.allRight) {
            if (c.deptRight) {
                lines << QStringLiteral(" and (RZKS00=:CZYKS0 OR RYbq00=:CZYBQ0)");
                st.bind(QStringLiteral("CZYKS0"), c.operatorDeptId);
                st.bind(QStringLiteral("CZYBQ0"), c.operatorDeptId);
            } else {
                lines << QStringLiteral(" and ZZYS00=:CZY000");
                st.bind(QStringLiteral("CZY000"), c.operatorId);
            }
        }
        // The list holds big-centre codes (as the audit permission window grants them): a
        // stay is the operator's when the big centre of its category is in the list.
        lines << QStringLiteral(" and exists(select 1 from ic_ybbrlb where yblb00=a.yblb00 and "
                                "instr(','||") +
                     txt(QStringLiteral(":YBSHQX")) + QStringLiteral("||',',','||ybzxlb||',')>0) ");
        // The list is wrapped in commas and searched for ",code,", so only whole entries match.
        // With "A,B", the text ",A,B," contains ",A," but not ",AB,".
        st.bind(QStringLiteral("YBSHQX"), c.auditCentreList);
    }
    if (!c.patientName.isEmpty()) {
        lines << QStringLiteral(" and xm0000=:XM0000");
        st.bind(QStringLiteral("XM0000"), c.patientName);
    }
    // Sorted by CYRQ00, then ZYH000.
    lines << QStringLiteral(" order by CYRQ00,ZYH000 ");
    // Rebuilt from the joined lines, with the binds gathered on st. The text of st itself is never
    // used.
    return Statement(lines.join(u'\n'), st.binds());
}

Statement OperatorRowStatement(qint64 operatorId)
{
    return Statement(QStringLiteral("SELECT * FROM bm_ygbm00 where ygbh00=:YGBH00"))
        .bind(QStringLiteral("YGBH00"), operatorId);
}

// Operator 0 gets every module of system 'Q'. Any other operator gets the named module only when
// its BZ0000 is not '0' and VW_XT_YHMKQX lists it for them. The operator id is bound twice, as
// CZY000 and YGBH00.
Statement ModuleRightStatement(qint64 operatorId, const QString &module)
{
    QStringList lines;
    lines << QStringLiteral(" select MKDM00,MKNBMC,MKWBMC from XT_XTMK00 A where XTDM00='Q' and ((")
          << QStringLiteral(":CZY000= 0) or (BZ0000<>'0' and MKDM00=:MKDM00")
          << QStringLiteral(" and exists(select 1 from VW_XT_YHMKQX where MKDM00=A.MKDM00 and "
                            "YGBH00=:YGBH00 and XTDM00='Q'))) ");
    return Statement(lines.join(u'\n'))
        .bind(QStringLiteral("CZY000"), operatorId)
        .bind(QStringLiteral("MKDM00"), module)
        .bind(QStringLiteral("YGBH00"), operatorId);
}

// The LIKE pattern is fixed in the text, not bound.
Statement FeeCategoryStatement()
{
    return Statement(QStringLiteral("select FBBH00 from BM_BRFBB0 WHERE FBMC00 LIKE '%医保%' "));
}

// bigCentres keeps only rows that are their own big centre (ybzxlb equal to yblb00). rightControl
// applies the same whole-entry list match as the stay list. The fee category text goes through
// numberValue, so "3" binds as the integer 3.
Statement CentreListStatement(const QString &feeCategory, bool bigCentres, bool rightControl,
                              const QString &auditCentreList, const SqlDialect &dialect)
{
    QString text = QStringLiteral("select YBLB00,YBMC00 from IC_YBBRLB where FBBH00=:FBBH00");
    if (bigCentres)
        text += QStringLiteral(" and ybzxlb=yblb00");
    if (rightControl)
        text += QStringLiteral(" and instr(','||") +
                dialect.typed(QStringLiteral(":YBSHQX"), SqlType::Text) +
                QStringLiteral("||',',','||ybzxlb||',')>0");
    text += QStringLiteral(" order by  YBLB00");
    Statement st(text);
    st.bind(QStringLiteral("FBBH00"), numberValue(feeCategory));
    if (rightControl)
        st.bind(QStringLiteral("YBSHQX"), auditCentreList);
    return st;
}

Statement CentresOfBigCentreStatement(const QString &bigCentre)
{
    return Statement(
               QStringLiteral(
                   "SELECT YBLB00,YBMC00 from IC_YBBRLB where  ybzxlb=:YBZXLB order by  YBLB00"))
        .bind(QStringLiteral("YBZXLB"), bigCentre);
}

// FBBH00 '3' is fixed in the text. The result is the categories sharing the big centre of the
// given centre.
Statement CategoriesOfCentreStatement(const QString &centre)
{
    return Statement(
               QStringLiteral(
                   "SELECT A.YBBRLB,A.BRLBMC FROM BM_YBBRLB A,IC_YBBRLB B WHERE B.FBBH00='3' and "
                   "B.YBLB00=:YBLB00 AND A.YBZXLB=B.YBZXLB AND A.FBBH00=B.FBBH00 ORDER BY  "
                   "A.YBZXLB,A.YBBRLB "))
        .bind(QStringLiteral("YBLB00"), centre);
}

Statement StayByNumberStatement(const QString &inpatientNumber)
{
    return Statement(QStringLiteral("select * from ZY_BRXXB0 WHERE ZYH000=:ZYH000"))
        .bind(QStringLiteral("ZYH000"), inpatientNumber);
}

// Lines are summed per item together with its unit price, SHJG00 and ZFBL00, so an item charged at
// two prices or with two audit states gives two rows. TCJE00 counts null as 0.
Statement CostSummaryStatement(const QVariant &stayId)
{
    return Statement(
               QStringLiteral(
                   "select B.ZYID00,B.BRID00,B.XMBH00,B.XMMC00,B.XMGG00,B.XMDW00,sum(B.XMSL00)  "
                   "XMSL00,"
                   "sum(B.HJJE00)  HJJE00,XMBZ00, SHJG00, ZFBL00,Sum(nvl(TCJE00,0)) AS TCJE00  "
                   "from vw_zy_ybfymx B "
                   "where ZYID00=:ZYID00 group by "
                   "B.ZYID00,B.BRID00,B.XMBH00,B.XMMC00,B.XMGG00,B.XMDW00,B.XMDJ00,"
                   "XMBZ00,SHJG00,ZFBL00 ORDER BY XMBZ00 "))
        .bind(QStringLiteral("ZYID00"), numberValue(stayId));
}

Statement DrugCostStatement(const QVariant &stayId, const SqlDialect &dialect)
{
    // The four parts share one bound stay id per part.
    const QString zero = dialect.typed(QStringLiteral("0"), SqlType::Decimal);
    // Placeholders :ZYID01 to :ZYID04, one per union branch, are all bound to the same stay. The
    // zero is typed by the dialect, so each branch's constant columns have the same type as its
    // amount.
    const auto part = [&](int n) { return QStringLiteral(":ZYID0") + QString::number(n); };
    // Each branch fills one column and leaves zeros in the others. The fourth branch takes all
    // three fee names, so zyf000 sums to their total. PostgreSQL needs an alias on each derived
    // table, hence " ) p) s"; the other text closes both without.
    QString text =
        QStringLiteral(
            "select xyf000,cyf000,caoyf0,zyf000 from (select nvl(round(sum(xyf000),2),0) xyf000,"
            "nvl(round(sum(cyf000),2),0) cyf000,nvl(round(sum(caoyf0),2),0) caoyf0,"
            "nvl(round(sum(zyf000),2),0) zyf000 from(  select nvl(b.hjje00,0) xyf000,%1 cyf000,%1 "
            "caoyf0,"
            "%1 zyf000 from zy_brfy00 a,zy_fymx00 b where a.djh000=b.djh000 and b.xmmc00='西药费' "
            "and a.zyid00=")
            .arg(zero) +
        part(1) +
        QStringLiteral(
            " union select %1 xyf000,nvl(b.hjje00,0) cyf000,%1 caoyf0,%1 zyf000 from zy_brfy00 a,"
            "zy_fymx00 b where a.djh000=b.djh000 and b.xmmc00='成药费' and a.zyid00=")
            .arg(zero) +
        part(2) +
        QStringLiteral(
            " union select %1 xyf000,%1 cyf000,nvl(b.hjje00,0) caoyf0,%1 zyf000 from zy_brfy00 a,"
            "zy_fymx00 b where a.djh000=b.djh000 and b.xmmc00='草药费' and a.zyid00=")
            .arg(zero) +
        part(3) +
        QStringLiteral(
            " union select %1 xyf000,%1 cyf000,%1 caoyf0,nvl(b.hjje00,0) zyf000 from zy_brfy00 a,"
            "zy_fymx00 b where a.djh000=b.djh000 and b.xmmc00 in('西药费','成药费','草药费') and "
            "a.zyid00=")
            .arg(zero) +
        part(4) +
        (dialect.family() == SqlFamily::PostgreSQL ? QStringLiteral(" ) p) s")
                                                   : QStringLiteral(" ))"));
    Statement st(text);
    for (int n = 1; n <= 4; ++n)
        st.bind(QStringLiteral("ZYID0") + QString::number(n), numberValue(stayId));
    return st;
}

// The outer join keeps fee lines with no matching bm_yysfxm row, with bh0000 null. Oracle uses its
// (+) form; other dialects use an ANSI left join.
Statement CostDetailStatement(const QVariant &stayId, const QVariant &itemId,
                              const SqlDialect &dialect)
{
    QString text;
    if (dialect.family() == SqlFamily::Oracle)
        text = QStringLiteral(
            " select a.XMMC00,a.XMSL00,a.HJJE00,a.CZRQ00,b.bh0000 from vw_zy_ybfymx A,bm_yysfxm B "
            "where a.xmbh00=b.sfxmid(+) and a.ZYID00= :ZYID00 AND a.XMBH00=:XMBH00");
    else
        text = QStringLiteral(
            " select a.XMMC00,a.XMSL00,a.HJJE00,a.CZRQ00,b.bh0000 from vw_zy_ybfymx A left join "
            "bm_yysfxm B on a.xmbh00=b.sfxmid where a.ZYID00= :ZYID00 AND a.XMBH00=:XMBH00");
    return Statement(text)
        .bind(QStringLiteral("ZYID00"), numberValue(stayId))
        .bind(QStringLiteral("XMBH00"), numberValue(itemId));
}

// Earlier fees of the patient for one item. Scalar subqueries add each line's ZYH000, and RYRQ00
// from ZY_BRXXB0 stands under the name CZRQ00.
Statement ItemHistoryStatement(const QVariant &patientId, const QVariant &itemId)
{
    return Statement(QStringLiteral(" select (SELECT ZYH000 from ZY_BRXXB0 where ZYID00=A.ZYID00) "
                                    "AS ZYH000,XMMC00,XMSL00,HJJE00,"
                                    "(select RYRQ00 FROM ZY_BRXXB0 WHERE ZYID00=A.ZYID00) CZRQ00 "
                                    "from vw_yb_oldfyqk A where "
                                    "BRID00= :BRID00 AND XMBH00=:XMBH00"))
        .bind(QStringLiteral("BRID00"), numberValue(patientId))
        .bind(QStringLiteral("XMBH00"), numberValue(itemId));
}

// A whole of 0 gives empty text instead of a division. Part 1 of 8 is 12.5, which rounds to 12 and
// gives "12%"; part 3 of 8 is 37.5, which gives "38%".
QString DrugRatioText(double part, double whole)
{
    if (whole == 0)
        return QString();
    // nearbyint rounds halves to the even neighbour in the default rounding mode
    const double ratio = std::nearbyint(part / whole * 100.0);
    return QString::number(qint64(ratio)) + u'%';
}

// A null deduction is valid; one that does not read as a decimal is not. Otherwise the rule is 0 ≤
// deducted ≤ max(amount, 0), with an unreadable amount taken as 0. Amount 50 allows 0 to 50;
// amount -20 allows only 0.
bool IsValidDeduction(const QVariant &deducted, const QVariant &amount)
{
    if (deducted.isNull())
        return true;
    const auto value = DecimalFromVariant(deducted);
    if (!value)
        return false;
    const Decimal charged = DecimalFromVariant(amount).value_or(Decimal());
    const Decimal ceiling = charged < Decimal() ? Decimal() : charged;
    return !(*value < Decimal()) && !(ceiling < *value);
}

// A null amount is shown as 0. Both amounts use the money format.
QString DeductionOutOfRangeText(const QString &itemName, const QVariant &deducted,
                                const QVariant &amount)
{
    return QStringLiteral("%1：剔除金额%2不能小于0，也不能大于合计金额%3！")
        .arg(itemName.trimmed(), FormatNumber(deducted, MoneyFormat),
             FormatNumber(amount.isNull() ? QVariant(0) : amount, MoneyFormat));
}

// "正常" must match exactly after trimming. The other form only has to contain "异常--" somewhere in
// the text.
bool IsValidAuditResult(const QString &result)
{
    return result.contains(QStringLiteral("异常--")) || result.trimmed() == QStringLiteral("正常");
}

// One row containing "异常" makes the stay "异常". An empty list gives "正常".
QString StayAuditResult(const QStringList &results)
{
    for (const QString &r : results)
        if (r.trimmed().contains(QStringLiteral("异常")))
            return QStringLiteral("异常");
    return QStringLiteral("正常");
}

namespace {

constexpr qsizetype MaxInListValues = 1000;

// "set SHJG00=case <key> when :K0 then :R0 ... end" and "<key> in (:I0, ...)" for the items
// of one table, the last row of an item deciding its result.
struct CaseUpdate
{
    QString setClause;
    QString inList;
};

// Returns texts only; the binds go onto the caller's st. The prefix keeps placeholder names of
// separate updates apart. Prefix "F" with items 7 and 9 gives "SHJG00=case XMBH00 when :FK0 then
// :FR0 when :FK1 then :FR1 end" and "XMBH00 in (:FI0,:FI1)", with each placeholder wrapped by the
// dialect's typing. Each id is bound twice, as K and I.
CaseUpdate caseUpdate(Statement &st, const QString &prefix, const QString &key,
                      const QList<std::pair<QVariant, QString>> &items, const SqlDialect &dialect)
{
    QString when;
    QStringList in;
    for (int i = 0; i < items.size(); ++i) {
        const QString k = prefix + QStringLiteral("K") + QString::number(i);
        const QString r = prefix + QStringLiteral("R") + QString::number(i);
        const QString n = prefix + QStringLiteral("I") + QString::number(i);
        when += QStringLiteral(" when ") + dialect.typed(u':' + k, SqlType::Decimal) +
                QStringLiteral(" then ") + dialect.typed(u':' + r, SqlType::Text);
        in << dialect.typed(u':' + n, SqlType::Decimal);
        st.bind(k, items[i].first);
        st.bind(r, items[i].second);
        st.bind(n, items[i].first);
    }
    // Oracle takes at most 1000 values in one IN list: a stay with more items gets several
    QStringList lists;
    // For example, 2500 items give lists of 1000, 1000 and 500, joined with "or" inside
    // parentheses. Up to 1000 items give one list with no parentheses. The callers pass at least
    // one item.
    for (qsizetype from = 0; from < in.size(); from += MaxInListValues)
        lists << key + QStringLiteral(" in (") + in.mid(from, MaxInListValues).join(u',') + u')';
    return {QStringLiteral("SHJG00=case ") + key + when + QStringLiteral(" end"),
            lists.size() == 1 ? lists.first() : u'(' + lists.join(QStringLiteral(" or ")) + u')'};
}

} // namespace

// Returns the statements in the order they are meant to run: lock the stay row, update charge
// lines, update drug lines in two tables, call the deduction and reason procedures, then set the
// stay's result.
QList<Statement> AuditSaveStatements(const QVariant &stayId, const QList<AuditSaveRow> &rows,
                                     const SqlDialect &dialect)
{
    const QVariant stay = numberValue(stayId);
    // Items in the order first met, each with the result of its last row.
    QList<std::pair<QVariant, QString>> charges, drugs;
    // A linear search keeps first-met order, and a repeated id overwrites the earlier result, so
    // the last row wins. Rows 7→A, 9→B, 7→C give [(7,C),(9,B)]. Ids are compared after
    // numberValue, so "7" and 7 are the same item.
    const auto put = [](QList<std::pair<QVariant, QString>> &list, const QVariant &id,
                        const QString &r) {
        for (auto &e : list)
            if (e.first == id) {
                e.second = r;
                return;
            }
        list.append({id, r});
    };
    for (const AuditSaveRow &row : rows) {
        const QVariant id = numberValue(row.itemId);
        // Kind 1 goes to ZY_FYMX00 by XMBH00. Any other kind, including a missing one (read as 0),
        // is treated as a drug.
        if (numberValue(row.kind).toLongLong() == 1)
            put(charges, id, row.result);
        else
            put(drugs, id, row.result);
    }

    // With no rows, the list still holds the lock and the final stay update, which then sets "正常".
    QList<Statement> out;
    // Two auditors saving the same stay at once update the same lines, and the server may
    // reach them in a different order each time: the save takes the stay's own row first, so
    // that the second waits for the first instead of deadlocking with it.
    out << Statement(QStringLiteral("select ZYID00 from ZY_BRXXB0 where ZYID00=:ZYID00 for update"))
               .bind(QStringLiteral("ZYID00"), stay);
    // Each update is limited to the stay's own documents through ZYID00, as well as to the item
    // list.
    const QString stayBind = QStringLiteral(":ZYID00");
    if (!charges.isEmpty()) {
        Statement st;
        const CaseUpdate u =
            caseUpdate(st, QStringLiteral("F"), QStringLiteral("XMBH00"), charges, dialect);
        st.bind(QStringLiteral("ZYID00"), stay);
        out << Statement(
            QStringLiteral(" Update ZY_FYMX00 set ") + u.setClause +
                QStringLiteral(" WHERE DJH000 IN( select DJH000 FROM ZY_BRFY00 WHERE ZYID00=") +
                stayBind + QStringLiteral(") and ") + u.inList,
            st.binds());
    }
    // Drug results go to two tables. Each gets its own Statement and prefix (C and Q), so their
    // binds are independent.
    if (!drugs.isEmpty()) {
        Statement st;
        const CaseUpdate u =
            caseUpdate(st, QStringLiteral("C"), QStringLiteral("YPNM00"), drugs, dialect);
        st.bind(QStringLiteral("ZYID00"), stay);
        out << Statement(
            QStringLiteral(" Update YF_ZYCFMX set ") + u.setClause +
                QStringLiteral(" WHERE CFLSH0 IN(select CFLSH0 from YF_ZYCF00 where ZYID00=") +
                stayBind + QStringLiteral(") AND ") + u.inList,
            st.binds());
        Statement sq;
        const CaseUpdate v =
            caseUpdate(sq, QStringLiteral("Q"), QStringLiteral("YPNM00"), drugs, dialect);
        sq.bind(QStringLiteral("ZYID00"), stay);
        out << Statement(QStringLiteral(" Update YF_YZYPSQ set ") + v.setClause +
                             QStringLiteral(" WHERE ZYID00=") + stayBind + QStringLiteral(" AND ") +
                             v.inList,
                         sq.binds());
    }

    // Deducted amounts, every row in order, and the abnormal reasons: one call statement each.
    const bool pg = dialect.family() == SqlFamily::PostgreSQL;
    // Every row is passed in row order, duplicates included, with a null deduction sent as 0.
    if (!rows.isEmpty()) {
        Statement st;
        QStringList parts;
        for (int i = 0; i < rows.size(); ++i) {
            const QString n = QString::number(i);
            const AuditSaveRow &row = rows[i];
            st.bind(QStringLiteral("Z") + n, numberValue(row.stayId));
            st.bind(QStringLiteral("X") + n, numberValue(row.itemId));
            st.bind(QStringLiteral("B") + n, numberValue(row.kind));
            st.bind(QStringLiteral("T") + n,
                    numberValue(row.deducted.isNull() ? QVariant(0) : row.deducted));
            if (pg)
                parts << QStringLiteral(
                             "(%1,:Z%1::numeric,:X%1::numeric,:B%1::numeric,:T%1::numeric)")
                             .arg(n);
            else
                parts << QStringLiteral("SP_YB_UPDATETCJE(VZYID00=>:Z%1,VXMBH00=>:X%1,VXMBZ00=>:B%"
                                        "1,VTCJE00=>:T%1);")
                             .arg(n);
        }
        // On PostgreSQL the rows become a VALUES list, ordered by its row number N and counted, so
        // the function runs once per row. Elsewhere a begin…end block calls the procedure once per
        // row.
        out << Statement(
            pg ? QStringLiteral("select count(SP_YB_UPDATETCJE(VZYID00 => v.Z, VXMBH00 => v.X, "
                                "VXMBZ00 => v.B, VTCJE00 => v.T)) from (values ") +
                     parts.join(u',') + QStringLiteral(" order by 1) v(N,Z,X,B,T)")
               : QStringLiteral("begin ") + parts.join(u' ') + QStringLiteral(" end;"),
            st.binds());
    }
    {
        // The reasons are counted in the order of their texts, not of the rows: every save
        // then takes the reasons' rows in one order, so that two saves naming the same
        // reasons wait for each other instead of deadlocking.
        QStringList reasons;
        for (const AuditSaveRow &row : rows) {
            const QString t = row.result.trimmed();
            if (t.contains(QStringLiteral("异常")))
                reasons << t;
        }
        // Equal texts keep their row order, and duplicates are kept, so a reason named by two rows
        // is passed twice.
        std::stable_sort(reasons.begin(), reasons.end(),
                         [](const QString &a, const QString &b) { return a.compare(b) < 0; });
        Statement st;
        QStringList parts;
        int n = 0;
        for (const QString &t : std::as_const(reasons)) {
            const QString k = QString::number(n++);
            st.bind(QStringLiteral("Y") + k, t);
            parts << (pg ? QStringLiteral("(%1,:Y%1::text)").arg(k)
                         : QStringLiteral("SP_YB_SHJGYY(VSHJGYY=>:Y%1);").arg(k));
        }
        // When no row holds "异常", no reason statement is added.
        if (!parts.isEmpty())
            out << Statement(
                pg ? QStringLiteral("select count(SP_YB_SHJGYY(VSHJGYY => v.Y)) from (values ") +
                         parts.join(u',') + QStringLiteral(" order by 1) v(N,Y)")
                   : QStringLiteral("begin ") + parts.join(u' ') + QStringLiteral(" end;"),
                st.binds());
    }
    // The stay's result is taken from every row, not from the last result per item, so any row
    // containing "异常" marks the stay.
    QStringList results;
    for (const AuditSaveRow &row : rows)
        results << row.result;
    out << Statement(QStringLiteral(" Update ZY_BRXXB0 set SHJG00=:SHJG00 Where ZYID00=:ZYID00"))
               .bind(QStringLiteral("SHJG00"), StayAuditResult(results))
               .bind(QStringLiteral("ZYID00"), stay);
    return out;
}
