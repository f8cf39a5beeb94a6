/*
 * Builds the SQL that appends, reads and verifies audit trail rows, and runs the reads that need a
 * live connection. A save's changed items become one insert per batch of up to RowsPerAppend rows,
 * each insert taking its per-row values from a union of one-row selects. A window takes the trail
 * mark of its stay or visit when it loads. Inside the save, RequireNoLaterSave reads every row
 * after that mark and raises SaveConflict with who saved, when, and the newest value per item.
 * CheckTrailChain reads the head row, then walks all rows by number, checking each row's link to
 * the row before and its stored hash against the hash the database recomputes.
 */
#include "audit/AuditTrail.h"

#include "app/SessionContext.h"
#include "audit/InpatientAuditStatements.h"
#include "db/DbError.h"
#include "db/Decimal.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"

#include <QSqlQuery>

namespace {

// Rows per append statement: ten binds a row stay far below what a server takes in one
// statement (PostgreSQL 65535).
constexpr int RowsPerAppend = 500;

// TrailReason searches for this marker; the reason is everything after its first occurrence.
const QString AbnormalMark = QStringLiteral("异常--");

// SHLB00 holds this code, and TrailOfItemStatement filters by it; a stay gets one code and every
// other kind gets the other.
QString kindCode(TrailSubject::Kind kind)
{
    return kind == TrailSubject::Kind::Stay ? QStringLiteral("ZY") : QStringLiteral("MZ");
}

// The column that holds the subject's id: rows of a stay are matched on ZYID00, rows of a visit on
// GHID00.
QString subjectColumn(TrailSubject::Kind kind)
{
    return kind == TrailSubject::Kind::Stay ? QStringLiteral("ZYID00") : QStringLiteral("GHID00");
}

QVariant textValue(const QString &text)
{
    // A null text is bound as a typed null string, not as an invalid QVariant, so the driver still
    // sees a string parameter. An empty but non-null text stays an empty string.
    return text.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// No amount counts as 0: the save passes 0 for it.
QVariant deductedValue(const QVariant &v)
{
    return AuditNumberValue(v.isNull() || !v.isValid() ? QVariant(0) : v);
}

} // namespace

// Takes every author field from the current session; the operator id is wrapped in a QVariant so
// it binds like the other numeric ids.
TrailAuthor SessionTrailAuthor()
{
    const SessionContext &s = Session();
    return {QVariant(s.OperatorId), s.OperatorName, s.WorkstationName, s.WorkstationIp};
}

// Result texts are compared exactly, blanks included. Two empty texts count as equal whether they
// are null or "". For example, old "A " and new "A" is a change.
bool IsTrailChange(const TrailChange &change)
{
    // no result and an empty one are the same
    if (!(change.oldResult.isEmpty() && change.newResult.isEmpty()) &&
        change.oldResult != change.newResult)
        return true;
    const auto amount = [](const QVariant &v) {
        // Amounts are compared as parsed Decimal values, not as text, and an amount that does not
        // parse counts as 0. So an old null and a new 0 is no change, while an old 0 and a new 0.5
        // is one.
        return Decimal::parse(deductedValue(v).toString()).value_or(Decimal::fromInteger(0));
    };
    return amount(change.oldDeducted) != amount(change.newDeducted);
}

QString TrailReason(const QString &result)
{
    // For example, "X异常--  over limit " gives "over limit". A result without the marker gives a
    // null QString, which textValue then binds as a null.
    const int at = result.indexOf(AbnormalMark);
    return at < 0 ? QString() : result.mid(at + AbnormalMark.size()).trimmed();
}

Statement TrailPresenceStatement()
{
    // This read fails when YB_SHGJ01 does not exist; TrailInstalled turns that failure into false.
    return Statement(QStringLiteral("select GJID00 from YB_SHGJ01"));
}

QList<Statement> TrailAppendStatements(const TrailSubject &subject, const TrailAuthor &author,
                                       const QList<TrailChange> &changes, const SqlDialect &dialect)
{
    QList<Statement> out;
    const auto num = [&](const QString &bind) { return dialect.typed(bind, SqlType::Decimal); };
    const auto text = [&](const QString &bind) { return dialect.typed(bind, SqlType::Text); };
    const bool stay = subject.kind == TrailSubject::Kind::Stay;
    // Changes are split into batches of RowsPerAppend. For example, 1200 changes give three
    // statements, covering 0–499, 500–999 and 1000–1199. An empty list gives no statements at all.
    for (int from = 0; from < changes.size(); from += RowsPerAppend) {
        Statement st;
        // Subject and author values are the same for every row of a batch, so they are bound once
        // per statement. Exactly one of ZYID and GHID carries the id; the other is bound as a null
        // number.
        st.bind(QStringLiteral("SHLB"), kindCode(subject.kind));
        st.bind(QStringLiteral("ZYID"), stay ? AuditNumberValue(subject.id) : AuditNumberValue({}));
        st.bind(QStringLiteral("GHID"), stay ? AuditNumberValue({}) : AuditNumberValue(subject.id));
        st.bind(QStringLiteral("BRID"), AuditNumberValue(subject.patientId));
        st.bind(QStringLiteral("CZYBH"), AuditNumberValue(author.operatorId));
        st.bind(QStringLiteral("CZYXM"), textValue(author.operatorName));
        st.bind(QStringLiteral("GZZMC"), textValue(author.workstation));
        st.bind(QStringLiteral("GZZIP"), textValue(author.address));
        QStringList rows;
        const int to = std::min<int>(changes.size(), from + RowsPerAppend);
        for (int i = from; i < to; ++i) {
            const TrailChange &c = changes[i];
            // Bind names restart at 0 in every batch, so the second batch binds X0, B0 and so on
            // again. The same number is the K column that the insert orders by.
            const QString n = QString::number(i - from);
            st.bind(u'X' + n, AuditNumberValue(c.itemId));
            st.bind(u'B' + n, AuditNumberValue(c.kind));
            st.bind(u'M' + n, AuditNumberValue(c.lineId));
            st.bind(u'N' + n, textValue(c.itemName));
            st.bind(u'O' + n, textValue(c.oldResult));
            st.bind(u'R' + n, textValue(c.newResult));
            // The old amount is written as it is, so a null stays null. The new amount goes
            // through deductedValue, so a null new amount is stored as 0, the value the save
            // writes.
            st.bind(u'P' + n, AuditNumberValue(c.oldDeducted));
            st.bind(u'T' + n, deductedValue(c.newDeducted));
            // The reason comes from the trimmed new result.
            st.bind(u'Y' + n, textValue(TrailReason(c.newResult.trimmed())));
            // Each change becomes a table-less one-row select of its binds, with every bind typed
            // through the dialect; dialect.fromDual() completes the select for that database.
            rows << QStringLiteral("select ") + QString::number(i - from) + QStringLiteral(" K,") +
                        num(QStringLiteral(":X") + n) + QStringLiteral(" X,") +
                        num(QStringLiteral(":B") + n) + QStringLiteral(" B,") +
                        num(QStringLiteral(":M") + n) + QStringLiteral(" M,") +
                        text(QStringLiteral(":N") + n) + QStringLiteral(" N,") +
                        text(QStringLiteral(":O") + n) + QStringLiteral(" O,") +
                        text(QStringLiteral(":R") + n) + QStringLiteral(" R,") +
                        num(QStringLiteral(":P") + n) + QStringLiteral(" P,") +
                        num(QStringLiteral(":T") + n) + QStringLiteral(" T,") +
                        text(QStringLiteral(":Y") + n) + QStringLiteral(" Y ") + dialect.fromDual();
        }
        // Subject and author come from the statement-wide binds and the per-row values from the
        // union v, selected in order of K. The insert does not list GJID00, the date and time, or
        // the hash columns, so the database fills them.
        out << Statement(
            QStringLiteral("insert into YB_SHGJ00 (SHLB00,ZYID00,GHID00,BRID00,XMBH00,XMBZ00,"
                           "MXID00,XMMC00,YSHJG0,XSHJG0,YTCJE0,XTCJE0,SHYY00,CZYBH0,CZYXM0,"
                           "GZZMC0,GZZIP0)\n select ") +
                text(QStringLiteral(":SHLB")) + u',' + num(QStringLiteral(":ZYID")) + u',' +
                num(QStringLiteral(":GHID")) + u',' + num(QStringLiteral(":BRID")) +
                QStringLiteral(",v.X,v.B,v.M,v.N,v.O,v.R,v.P,v.T,v.Y,") +
                num(QStringLiteral(":CZYBH")) + u',' + text(QStringLiteral(":CZYXM")) + u',' +
                text(QStringLiteral(":GZZMC")) + u',' + text(QStringLiteral(":GZZIP")) +
                QStringLiteral("\n from (") + rows.join(QStringLiteral("\n union all ")) +
                QStringLiteral(") v order by v.K"),
            st.binds());
    }
    return out;
}

Statement TrailMarkStatement(const TrailSubject &subject, const SqlDialect &dialect)
{
    // nvl turns the null max of a subject with no trail rows into 0, so TrailMark reads 0.
    return Statement(QStringLiteral("select nvl(max(GJID00),0) as GJID00 from YB_SHGJ00 where ") +
                     subjectColumn(subject.kind) + u'=' +
                     dialect.typed(QStringLiteral(":VJZID0"), SqlType::Decimal))
        .bind(QStringLiteral("VJZID0"), AuditNumberValue(subject.id));
}

Statement TrailSinceStatement(const TrailSubject &subject, const QVariant &seen,
                              const SqlDialect &dialect)
{
    // Only rows with GJID00 above seen, in ascending order, so RequireNoLaterSave meets each
    // item's newest save last. It reads these columns by position 0 to 8, so their order here
    // matters.
    return Statement(
               QStringLiteral("select GJID00,CZYXM0,CZRQ00,CZSJ00,XMBH00,XMBZ00,MXID00,XSHJG0,"
                              "XTCJE0 from YB_SHGJ00 where ") +
               subjectColumn(subject.kind) + u'=' +
               dialect.typed(QStringLiteral(":VJZID0"), SqlType::Decimal) +
               QStringLiteral(" and GJID00>") +
               dialect.typed(QStringLiteral(":VGJID0"), SqlType::Decimal) +
               QStringLiteral(" order by GJID00"))
        .bind(QStringLiteral("VJZID0"), AuditNumberValue(subject.id))
        .bind(QStringLiteral("VGJID0"), AuditNumberValue(seen));
}

Statement TrailOfItemStatement(TrailSubject::Kind kind, const QVariant &patientId,
                               const QVariant &itemId, const SqlDialect &dialect)
{
    // Filters by kind code and patient rather than by one subject, so the history spans all the
    // patient's stays or visits. The subject id column is returned so each row shows which stay or
    // visit it belongs to.
    return Statement(
               QStringLiteral("select CZRQ00,CZSJ00,CZYXM0,GZZMC0,YSHJG0,XSHJG0,YTCJE0,XTCJE0,") +
               subjectColumn(kind) +
               QStringLiteral(",GJID00 from YB_SHGJ00 where SHLB00=:VSHLB0 and BRID00=") +
               dialect.typed(QStringLiteral(":VBRID0"), SqlType::Decimal) +
               QStringLiteral(" and XMBH00=") +
               dialect.typed(QStringLiteral(":VXMBH0"), SqlType::Decimal) +
               QStringLiteral(" order by GJID00"))
        .bind(QStringLiteral("VSHLB0"), kindCode(kind))
        .bind(QStringLiteral("VBRID0"), AuditNumberValue(patientId))
        .bind(QStringLiteral("VXMBH0"), AuditNumberValue(itemId));
}

Statement TrailChainStatement()
{
    // YB_SHGJ_HASH recomputes a row's hash in the database from its stored columns and its link
    // QHASH0; CheckTrailChain compares the result, JSHASH, with the stored HASH00.
    return Statement(QStringLiteral(
        "select GJID00,QHASH0,HASH00,YB_SHGJ_HASH(GJID00,SHLB00,ZYID00,GHID00,BRID00,XMBH00,"
        "XMBZ00,MXID00,XMMC00,YSHJG0,XSHJG0,YTCJE0,XTCJE0,SHYY00,CZYBH0,CZYXM0,GZZMC0,GZZIP0,"
        "CZRQ00,CZSJ00,QHASH0) as JSHASH from YB_SHGJ00 order by GJID00"));
}

Statement TrailHeadStatement()
{
    return Statement(QStringLiteral("select GJID00,HASH00 from YB_SHGJ01"));
}

bool TrailInstalled(QSqlDatabase db)
{
    StatementScope scope(db);
    QSqlQuery q(db);
    try {
        RunStatement(q, TrailPresenceStatement());
    } catch (const DbError &e) {
        if (e.isConnectionLost())
            throw;
        return false;
    }
    // The scope is released only after the read succeeded.
    scope.release();
    return true;
}

qint64 TrailMark(QSqlDatabase db, const TrailSubject &subject)
{
    QSqlQuery q(db);
    RunStatement(q, TrailMarkStatement(subject, DialectOf(db)));
    // With no result row the mark is 0, the same as a subject with no trail rows.
    return q.next() ? q.value(0).toLongLong() : 0;
}

void RequireNoLaterSave(QSqlDatabase db, const TrailSubject &subject, qint64 seen)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    RunStatement(q, TrailSinceStatement(subject, seen, DialectOf(db)));
    QStringList operators;
    QString date, time;
    // last stays 0 only when no row follows seen, and that is the one case without a conflict.
    qint64 last = 0;
    QList<TrailChange> saved;
    while (q.next()) {
        last = q.value(0).toLongLong();
        const QString who = q.value(1).toString();
        // Each operator is listed once, in order of first appearance. date and time are
        // overwritten on every row, so they end as those of the newest row.
        if (!operators.contains(who))
            operators << who;
        date = q.value(2).toString();
        time = q.value(3).toString();
        TrailChange c;
        c.itemId = q.value(4);
        c.kind = q.value(5);
        c.lineId = q.value(6);
        c.newResult = q.value(7).toString();
        c.newDeducted = q.value(8);
        // the newest save of an item counts
        for (int i = 0; i < saved.size(); ++i)
            if (AuditNumberValue(saved[i].itemId) == AuditNumberValue(c.itemId) &&
                AuditNumberValue(saved[i].kind) == AuditNumberValue(c.kind) &&
                AuditNumberValue(saved[i].lineId) == AuditNumberValue(c.lineId)) {
                // Items match on item id, kind and line id, each normalised by AuditNumberValue.
                // Removing the older entry and appending the newer one keeps one entry per item:
                // rows for items 7, 9 and 7 leave [9, 7 newest].
                saved.removeAt(i);
                break;
            }
        saved << c;
    }
    if (last > 0)
        throw SaveConflict(SaveConflictQuestion(operators, date, time), last, saved);
}

QString SaveConflictQuestion(const QStringList &operators, const QString &lastDate,
                             const QString &lastTime)
{
    // A date of exactly eight characters is taken as YYYYMMDD and shown as YYYY-MM-DD; a date of
    // any other length is shown unchanged.
    QString when = lastDate;
    if (lastDate.size() == 8)
        when = lastDate.left(4) + u'-' + lastDate.mid(4, 2) + u'-' + lastDate.right(2);
    return QStringLiteral("%1 已于 %2 %3 保存过这些费用的审核结果（在本窗口读入之后）。\n"
                          "是否用本次的审核结果覆盖？")
        .arg(operators.join(QStringLiteral("、")), when, lastTime);
}

TrailCheck CheckTrailChain(QSqlDatabase db)
{
    TrailCheck check;
    QSqlQuery head(db);
    RunStatement(head, TrailHeadStatement());
    // Without a head row the trail is not intact, and brokenAt stays 0.
    if (!head.next()) {
        check.intact = false;
        check.reason = QStringLiteral("链头记录缺失");
        return check;
    }
    const qint64 headId = head.value(0).toLongLong();
    const QString headHash = head.value(1).toString();
    // Finishing the head read releases it before the chain query runs on the same connection.
    head.finish();

    QSqlQuery q(db);
    q.setForwardOnly(true);
    RunStatement(q, TrailChainStatement());
    // previousId 0 and an empty previousHash stand for the place before the first row. The first
    // row must therefore be number 1, with a QHASH0 that reads as empty.
    qint64 previousId = 0;
    QString previousHash;
    const auto broken = [&](qint64 at, const QString &reason) {
        check.intact = false;
        check.brokenAt = at;
        check.reason = reason;
    };
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QString chained = q.value(1).toString();
        const QString stored = q.value(2).toString();
        const QString computed = q.value(3).toString();
        ++check.rows;
        // After row 4, an id of 6 reports row 5 missing. An id of 4 or 3 reports a duplicate or
        // disorder at that id. Both cases set brokenAt to 5.
        if (id != previousId + 1) {
            broken(previousId + 1, id > previousId + 1
                                       ? QStringLiteral("第 %1 条缺失").arg(previousId + 1)
                                       : QStringLiteral("第 %1 条编号重复或错乱").arg(id));
            return check;
        }
        if (chained != previousHash) {
            broken(
                id,
                QStringLiteral("第 %1 条与前一条不相接（前一条被改动、删除或在此插入）").arg(id));
            return check;
        }
        // The stored and computed hashes are compared without regard to letter case.
        if (stored.compare(computed, Qt::CaseInsensitive) != 0) {
            broken(id, QStringLiteral("第 %1 条的内容被改动").arg(id));
            return check;
        }
        previousId = id;
        previousHash = stored;
    }
    // The head must name the last row and hold its hash. A head of 10 with a last row of 8 means
    // rows after 8 were deleted (brokenAt 9). A head of 8 with a last row of 10 means there are
    // unregistered rows after it (brokenAt 9). Equal ids with different hashes point at that row.
    // An empty table with a head above 0 counts as deletion.
    if (headId > previousId)
        broken(previousId + 1, QStringLiteral("第 %1 条之后的记录被删除").arg(previousId));
    else if (headId < previousId)
        broken(headId + 1, QStringLiteral("第 %1 条之后有未经登记的记录").arg(headId));
    else if (headHash != previousHash)
        broken(previousId, QStringLiteral("第 %1 条的校验值被改动").arg(previousId));
    return check;
}

QString TrailCheckText(const TrailCheck &check)
{
    if (check.intact)
        return QStringLiteral("审核轨迹完整：共 %1 条记录，校验全部通过。").arg(check.rows);
    // The reason fills %1 first and brokenAt then fills %2. brokenAt is 0 when the head row is
    // missing.
    return QStringLiteral(
               "审核轨迹校验未通过：%1。\n自第 %2 条起的记录不可信，请保留数据库现状并报告信息科。")
        .arg(check.reason)
        .arg(check.brokenAt);
}
