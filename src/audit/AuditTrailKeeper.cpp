/*
 * Wraps a window's save so that it also appends trail rows and detects another save committed
 * since the window loaded. start learns whether the trail is installed, loaded records the subject
 * and its current trail mark, and save runs the caller's statements followed by the trail appends
 * in one transaction. When the trail is off or nothing is loaded, save runs the statements alone.
 * TrailChangesOf turns a data set's edited lines into the changes save expects.
 */
#include "audit/AuditTrailKeeper.h"

#include "audit/InpatientAuditStatements.h"
#include "db/DataSet.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"

void AuditTrailKeeper::start(QSqlDatabase db)
{
    m_on = TrailInstalled(db);
    // Clearing after start keeps a mark taken on an earlier connection from being used.
    clear();
}

void AuditTrailKeeper::loaded(QSqlDatabase db, const TrailSubject &subject)
{
    m_subject = subject;
    m_loaded = m_on;
    // With the trail off the mark stays 0 and m_loaded false, so save skips all trail work.
    m_seen = m_on ? TrailMark(db, subject) : 0;
}

void AuditTrailKeeper::clear()
{
    m_loaded = false;
    m_seen = 0;
}

AuditTrailKeeper::Outcome
AuditTrailKeeper::save(QSqlDatabase db, const QList<Statement> &statements,
                       const QList<TrailChange> &changes,
                       const std::function<void(int)> &beforeStatement,
                       const std::function<bool(const QString &)> &askOverwrite)
{
    if (!m_on || !m_loaded) {
        RunInTransaction(db, statements, beforeStatement);
        return Outcome::Saved;
    }
    // A copy, because a conflict rewrites its old values before the retry.
    QList<TrailChange> rows = changes;
    for (;;) {
        QList<Statement> all = statements;
        all << TrailAppendStatements(m_subject, SessionTrailAuthor(), rows, DialectOf(db));
        // The first statement locks the stay's or visit's row: a save of the same stay that
        // committed before it is in the trail by the time the second statement runs.
        const auto hook = [&](int index) {
            // The conflict check runs just before statement 1, once statement 0 holds the lock;
            // the caller's own hook still runs for every index.
            if (index == 1)
                RequireNoLaterSave(db, m_subject, m_seen);
            if (beforeStatement)
                beforeStatement(index);
        };
        try {
            RunInTransaction(db, all, hook);
        } catch (const SaveConflict &conflict) {
            // Declining returns with m_seen unchanged, so a later save of the same window asks
            // again.
            if (!askOverwrite(conflict.text()))
                return Outcome::Declined;
            // Accepting moves the mark to the newest row, so the retry's check passes unless yet
            // another save has committed by then, in which case the loop asks again.
            m_seen = conflict.lastRow();
            // what the other save left is what this one overwrites
            for (TrailChange &row : rows)
                for (const TrailChange &theirs : conflict.saved())
                    if (AuditNumberValue(theirs.itemId) == AuditNumberValue(row.itemId) &&
                        AuditNumberValue(theirs.kind) == AuditNumberValue(row.kind) &&
                        AuditNumberValue(theirs.lineId) == AuditNumberValue(row.lineId)) {
                        row.oldResult = theirs.newResult;
                        row.oldDeducted = theirs.newDeducted;
                    }
            continue;
        }
        break;
    }
    // The mark is read again after the commit so that it takes in this save's own trail rows.
    m_seen = TrailMark(db, m_subject);
    return Outcome::Saved;
}

QList<TrailChange> TrailChangesOf(const DataSet &lines)
{
    QList<TrailChange> out;
    const int item = lines.fieldIndex(QStringLiteral("XMBH00"));
    const int kind = lines.fieldIndex(QStringLiteral("XMBZ00"));
    const int line = lines.fieldIndex(QStringLiteral("MXID00"));
    const int name = lines.fieldIndex(QStringLiteral("XMMC00"));
    const int result = lines.fieldIndex(QStringLiteral("SHJG00"));
    const int deducted = lines.fieldIndex(QStringLiteral("TCJE00"));
    for (int p = 0; p < lines.recordCount(); ++p) {
        const int row = lines.rowAt(p);
        TrailChange c;
        c.itemId = lines.valueAt(row, item);
        c.kind = lines.valueAt(row, kind);
        // Only line sets that have an MXID00 field fill lineId; for the others it stays null, as
        // for a stay's items.
        if (line >= 0)
            c.lineId = lines.valueAt(row, line);
        c.itemName = lines.valueAt(row, name).toString();
        // The old values come from the record's original values and the new ones from its current
        // values, so only edited items pass IsTrailChange.
        c.oldResult = lines.originalValueAt(row, result).toString();
        c.newResult = lines.valueAt(row, result).toString();
        c.oldDeducted = lines.originalValueAt(row, deducted);
        c.newDeducted = lines.valueAt(row, deducted);
        if (IsTrailChange(c))
            out << c;
    }
    return out;
}
