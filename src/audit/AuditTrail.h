#pragma once

#include "app/AppError.h"
#include "db/Statement.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>

class SqlDialect;

// The audit trail: one row per saved change of a cost item's audit result or deducted
// amount, in YB_SHGJ00 (its install script is optional per site; without it the trail is
// off and the saves write what they always wrote). The database numbers each row, stamps
// the server's time and chains it to the row before by a hash (the trigger of the install
// script); the program appends in the save's own transaction and reads.

// Whose cost items a save covers: a stay (inpatient) or a visit's registration
// (outpatient).
struct TrailSubject
{
    enum class Kind
    {
        Stay,
        Visit
    };
    Kind kind = Kind::Stay;
    QVariant id;        // ZYID00 or GHID00
    QVariant patientId; // BRID00
};

// Who saves: the operator and the workstation of the session.
struct TrailAuthor
{
    QVariant operatorId;
    QString operatorName;
    QString workstation;
    QString address;
};
TrailAuthor SessionTrailAuthor();

// One item as the save writes it, with what it held before.
struct TrailChange
{
    QVariant itemId;   // XMBH00
    QVariant kind;     // XMBZ00
    QVariant lineId;   // MXID00 of an outpatient line; none for a stay's item
    QString itemName;  // XMMC00
    QString oldResult; // SHJG00 before and as saved (blanks kept)
    QString newResult;
    QVariant oldDeducted; // TCJE00 before and as saved
    QVariant newDeducted;
};

// True when the save changes the item: another result text (blanks count, they are
// written), or another deducted amount (no amount and 0 are the same: the save writes 0).
bool IsTrailChange(const TrailChange &change);
// The reason of an abnormal result: the text after "异常--", trimmed; empty otherwise.
QString TrailReason(const QString &result);

// Answers whether the trail is installed: a read of the chain head that fails when it
// is not there.
Statement TrailPresenceStatement();
// The appends of a save's changes, a few hundred rows per statement. Runs last in the
// save, so that the chain head is the last row a save takes.
QList<Statement> TrailAppendStatements(const TrailSubject &subject, const TrailAuthor &author,
                                       const QList<TrailChange> &changes,
                                       const SqlDialect &dialect);
// The last trail row of a stay or visit (0 when it has none): what this window has seen.
Statement TrailMarkStatement(const TrailSubject &subject, const SqlDialect &dialect);
// The trail rows of a stay or visit after `seen`, newest last.
Statement TrailSinceStatement(const TrailSubject &subject, const QVariant &seen,
                              const SqlDialect &dialect);
// The trail rows of one item of a patient, over every stay or visit, oldest first: what the
// item history shows.
Statement TrailOfItemStatement(TrailSubject::Kind kind, const QVariant &patientId,
                               const QVariant &itemId, const SqlDialect &dialect);
// Every trail row in chain order with the hash the database computes over its stored
// content, and the chain head.
Statement TrailChainStatement();
Statement TrailHeadStatement();

// Whether the trail is installed on the connection. A failure other than a missing table
// (a lost connection) is raised.
bool TrailInstalled(QSqlDatabase db);
// The last trail row of the stay or visit, 0 when there is none.
qint64 TrailMark(QSqlDatabase db, const TrailSubject &subject);

// Raised inside a save when another save of the same stay or visit committed after this
// window loaded it. The save is rolled back; the window asks whether to overwrite.
class SaveConflict : public AppError
{
public:
    SaveConflict(const QString &text, qint64 lastRow, QList<TrailChange> saved)
        : AppError(text), m_lastRow(lastRow), m_saved(std::move(saved))
    {}
    // The newest trail row of the stay or visit.
    qint64 lastRow() const { return m_lastRow; }
    // What the other saves left per item (item, kind, line, result, deducted): the values
    // the save overwrites.
    const QList<TrailChange> &saved() const { return m_saved; }

private:
    qint64 m_lastRow;
    QList<TrailChange> m_saved;
};

// Reads, inside the save's transaction and after the save has locked the stay's or visit's
// row, the trail rows after `seen`; raises SaveConflict naming who saved and when.
void RequireNoLaterSave(QSqlDatabase db, const TrailSubject &subject, qint64 seen);

// The question asked on a conflict.
QString SaveConflictQuestion(const QStringList &operators, const QString &lastDate,
                             const QString &lastTime);

// The outcome of the chain check.
struct TrailCheck
{
    bool intact = true;
    qint64 rows = 0;
    qint64 brokenAt = 0; // the place of the first broken row (0: intact)
    QString reason;
};
// Walks the chain in order: every row numbered one after the row before, holding that row's
// hash, its own hash matching its content; the head naming the last row.
TrailCheck CheckTrailChain(QSqlDatabase db);
// What the office is told.
QString TrailCheckText(const TrailCheck &check);
