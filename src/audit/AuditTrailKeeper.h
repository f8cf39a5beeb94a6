#pragma once

#include "audit/AuditTrail.h"

#include <QList>
#include <QSqlDatabase>

#include <functional>

class DataSet;

// An audit window's side of the trail: whether the trail is installed, what of the current
// stay's or visit's trail the window has seen, and the save with its trail rows and its
// question about later saves by others.
class AuditTrailKeeper
{
public:
    // Finds out once whether the trail is installed (the window's set-up).
    void start(QSqlDatabase db);
    bool on() const { return m_on; }

    // The cost items of `subject` were loaded: what the trail holds of it now is seen.
    void loaded(QSqlDatabase db, const TrailSubject &subject);
    // No stay or visit is loaded.
    void clear();

    enum class Outcome
    {
        Saved,
        Declined
    };
    // Runs `statements` in one transaction with the trail rows of `changes` appended after
    // them. Where another save of the stay or visit committed since it was loaded, the save
    // is rolled back and `askOverwrite` is asked (the question names who saved and when):
    // false leaves everything as it was (Declined), true saves again over it. Database
    // failures are raised as from RunInTransaction. With the trail off this is
    // RunInTransaction itself.
    Outcome save(QSqlDatabase db, const QList<Statement> &statements,
                 const QList<TrailChange> &changes, const std::function<void(int)> &beforeStatement,
                 const std::function<bool(const QString &question)> &askOverwrite);

private:
    bool m_on = false;
    bool m_loaded = false;
    TrailSubject m_subject;
    qint64 m_seen = 0;
};

// The items of `lines` whose result or deducted amount differ from what was loaded (fields
// XMBH00, XMBZ00, XMMC00, SHJG00, TCJE00 and, where the lines have it, MXID00).
QList<TrailChange> TrailChangesOf(const DataSet &lines);
