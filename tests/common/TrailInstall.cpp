#include "common/TrailInstall.h"

#include <QProcess>
#include <QProcessEnvironment>

// Installs the optional audit trail into a test database with the install file itself,
// through psql as the superuser (the file uses psql's variables), for the template's schema
// owner vm_Hospital.
bool InstallTrail(const TestDatabase &database, QString *error)
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), qEnvironmentVariable("RZ_TEST_PGHOST"));
    env.insert(QStringLiteral("PGPORT"), qEnvironmentVariable("RZ_TEST_PGPORT"));
    env.insert(QStringLiteral("PGUSER"), qEnvironmentVariable("RZ_TEST_PGUSER"));
    env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("RZ_TEST_PGPASSWORD"));
    psql.setProcessEnvironment(env);
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-v"),
                QStringLiteral("owner=vm_Hospital"), QStringLiteral("-v"),
                QStringLiteral("schema=vm_hospital"), QStringLiteral("-d"), database.name(),
                QStringLiteral("-f"),
                QStringLiteral(RZ_SOURCE_DIR "/db/postgres/sql/90_audit_trail.sql")});
    if (!psql.waitForFinished(60000) || psql.exitStatus() != QProcess::NormalExit ||
        psql.exitCode() != 0) {
        *error = QString::fromUtf8(psql.readAllStandardError()) + psql.errorString();
        return false;
    }
    return true;
}

// Removes the trail again (as a site without it).
bool RemoveTrail(const TestDatabase &database, QString *error)
{
    return database.exec(
        QStringLiteral("drop table vm_hospital.YB_SHGJ00, vm_hospital.YB_SHGJ01; "
                       "drop function vm_hospital.YB_SHGJ_APPEND(), vm_hospital.YB_SHGJ_REFUSE(), "
                       "vm_hospital.YB_SHGJ_HASH(numeric, text, numeric, numeric, numeric, "
                       "numeric, numeric, numeric, text, text, text, numeric, numeric, text, "
                       "numeric, text, text, text, text, text, text)"),
        error);
}
