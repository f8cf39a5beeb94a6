#pragma once

#include "common/TestDatabase.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// Faults injected into a save on the PostgreSQL test database. Row and statement triggers on
// the tables the save touches count the save's steps (every statement and every row it
// writes, procedures' statements included) in the session setting rz.fault_seen; at step
// rz.fault_at the step fails (rz.fault_mode "fail": an error is raised) or the server session
// ends under it ("kill": the backend terminates itself and the client sees the connection
// drop). A fault may also be put on the COMMIT that ends the save. Every fault that fired is
// counted in the sequence rz_test.rz_fault_fired, which no rollback undoes. The digest of the
// tables (an MD5 over their ordered rows) shows whether a save left them byte for byte as before.
class FaultInjection
{
public:
    enum class Mode
    {
        Fail,
        Kill
    };

    // `tables`: the tables the save touches, schema-qualified.
    FaultInjection(const TestDatabase &database, const QStringList &tables);
    ~FaultInjection();
    FaultInjection(const FaultInjection &) = delete;
    FaultInjection &operator=(const FaultInjection &) = delete;

    // Creates the trigger function, the sequence and the triggers; false with `error` set.
    bool install(QString *error) const;
    // Drops the triggers again.
    bool remove(QString *error) const;

    QString digest() const;
    // Faults that fired so far (all sessions).
    qint64 fired() const;

    // Arms the program's connection: step `at` fails in `mode` (0 disarms; steps are then
    // counted only). Opens the connection again first when the server dropped it. Must run
    // outside a transaction, as the settings are kept by the session.
    static bool arm(QSqlDatabase db, int at, Mode mode, QString *error);
    // Arms the connection's next COMMIT after a write to one of the tables instead: it fails
    // in `mode` (steps are counted only).
    static bool armAtCommit(QSqlDatabase db, Mode mode, QString *error);
    // The steps counted on the connection since it was armed.
    static int stepsSeen(QSqlDatabase db);

private:
    // A session of its own that reads the digest and the count after every run (thousands
    // of them: a new session each time would cost more than most saves).
    QSqlDatabase observer() const;
    QVariant observed(const QString &query) const;

    const TestDatabase &m_database;
    QStringList m_tables;
    QString m_observer;
};
