#pragma once

#include "db/Connections.h"

#include <QString>
#include <QStringList>

// A fresh PostgreSQL database for one test executable, on the throwaway server that
// scripts/test starts. The server's address comes from the environment:
//   RZ_TEST_PGHOST (unix socket folder), RZ_TEST_PGPORT, RZ_TEST_PGUSER, RZ_TEST_PGPASSWORD,
//   RZ_TEST_TEMPLATE (a database holding the hospital schema; optional)
// The database is a copy of the template when one is given and usable, else an empty
// database with orafce. Either way the search path is: the test's own schema "rz_test"
// (where tests create their objects), then the template's search path (or "$user",
// public, oracle for an empty database).
// A missing variable is a failure, never a reason to skip: create() says what is missing.
//
// The program reaches the database through the Qt driver RZ_TEST_DRIVER names: QPSQL (the
// default) or QODBC with PostgreSQL's ODBC driver and a connection text without a DSN, so
// that the same test bodies prove both routes (scripts/test runs every database test once
// per driver). The set-up and checks of the tests themselves always use QPSQL.
class TestDatabase
{
public:
    TestDatabase() = default;
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // False with the reason in `error` when the database could not be made.
    bool create(QString *error);
    void drop();

    QString name() const { return m_name; }
    bool fromTemplate() const { return m_fromTemplate; }

    // Connection settings for the database as the superuser, or as another role, through
    // the driver under test.
    ConnectionSettings superuser() const;
    ConnectionSettings as(const QString &user, const QString &password) const;
    // The driver under test: "QPSQL" or "QODBC".
    static QString driverUnderTest();
    // Login.INI's [DATABASE] section that points a workstation at this database's server
    // through the driver under test; lines end with `lineEnd`.
    QString loginIniDatabaseSection(const QString &lineEnd = QStringLiteral("\n")) const;

    // Runs statements as the superuser on the test database (setup and checks).
    // False with the reason in `error` on the first failure.
    bool exec(const QStringList &statements, QString *error = nullptr) const;
    bool exec(const QString &statement, QString *error = nullptr) const
    {
        return exec(QStringList{statement}, error);
    }
    // The first column of the first row of a query run as the superuser.
    QVariant scalar(const QString &query) const;

    // Ends, as the superuser, the server session behind one of the program's connections
    // (as a restart or an administrator would); the program learns of it at its next
    // statement.
    bool terminateSessionOf(const QString &alias, QString *error = nullptr) const;

    // A login role that lives as long as the database (dropped with it).
    bool createRole(const QString &role, const QString &password, QString *error);

private:
    bool adminExec(const QString &database, const QString &sql, QString *error) const;

    QString m_host;
    int m_port = 0;
    QString m_user;
    QString m_password;
    QString m_name;
    bool m_fromTemplate = false;
    QStringList m_roles;
};
