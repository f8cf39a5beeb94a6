/*
 * Creates a uniquely named database on the server named by the RZ_TEST_PG* variables, and drops
 * it, together with any roles made for it, on destruction. create() clones RZ_TEST_TEMPLATE when
 * that works and carries over its database-level settings; otherwise it starts from template0.
 * Either way it then adds orafce, an rz_test schema and a search_path with rz_test first. Two
 * helpers each open a connection per call: runScripts over libpq backs exec() for fixture scripts,
 * and runOn over Qt's driver backs admin statements and scalar(). as() and superuser() give the
 * program under test settings for this database, with the driver chosen by RZ_TEST_DRIVER.
 */
#include "common/TestDatabase.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtGlobal>

#include <libpq-fe.h>

namespace {

const QString SetupConnection = QStringLiteral("rz_test_setup");

QString quoted(const QString &identifier)
{
    // Doubles embedded double quotes, so a"b becomes "a""b".
    return u'"' + QString(identifier).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString literal(const QString &text)
{
    // Doubles embedded single quotes, so it's becomes 'it''s'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Runs each text of `statements` on a short-lived libpq connection. A text may hold several
// statements (a fixture joined with ";"): libpq's simple query stops at the first that fails
// and reports it, where Qt's driver reports only how the first statement went.
bool runScripts(const QString &host, int port, const QString &user, const QString &password,
                const QString &database, const QStringList &statements, QString *error)
{
    // The byte arrays stay in locals because values points into them until PQconnectdbParams
    // returns.
    const QByteArray h = host.toUtf8(), p = QByteArray::number(port), u = user.toUtf8(),
                     w = password.toUtf8(), d = database.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char *values[] = {h.constData(), p.constData(), u.constData(),
                            w.constData(), d.constData(), nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (!ok && error)
        *error = QStringLiteral("cannot connect to %1: %2")
                     .arg(database, QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    // NOTICEs ("already exists, skipping") are no news to a test.
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    // Once a text fails, the remaining texts are skipped. PGRES_EMPTY_QUERY, from an empty or
    // comment-only text, counts as success.
    for (const QString &sql : statements) {
        if (!ok)
            break;
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
            status != PGRES_EMPTY_QUERY) {
            if (error)
                *error = QStringLiteral("%1\n  in: %2")
                             .arg(QString::fromUtf8(PQresultErrorMessage(result)).trimmed(), sql);
            ok = false;
        }
        PQclear(result);
    }
    // PQfinish runs even after a failed connect, since PQconnectdbParams returns a PGconn in both
    // cases.
    PQfinish(conn);
    return ok;
}

// Runs `sql` on its own short-lived connection.
bool runOn(const QString &host, int port, const QString &user, const QString &password,
           const QString &database, const QStringList &statements, QString *error,
           QVariant *firstValue = nullptr)
{
    // A UUID name keeps concurrent calls apart in Qt's connection registry.
    const QString name =
        QStringLiteral("rz_test_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(user);
        db.setPassword(password);
        db.setDatabaseName(database);
        if (!db.open()) {
            if (error)
                *error =
                    QStringLiteral("cannot connect to %1: %2").arg(database, db.lastError().text());
            ok = false;
        }
        for (const QString &sql : statements) {
            if (!ok)
                break;
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                if (error)
                    *error = QStringLiteral("%1\n  in: %2").arg(q.lastError().text(), sql);
                ok = false;
            } else if (firstValue && q.next()) {
                *firstValue = q.value(0);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

TestDatabase::~TestDatabase()
{
    drop();
}

bool TestDatabase::create(QString *error)
{
    QStringList missing;
    // Collects every variable that is missing, so the message names all of them at once.
    const auto env = [&](const char *name) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            missing << QString::fromLatin1(name);
        return value;
    };
    m_host = env("RZ_TEST_PGHOST");
    const QString port = env("RZ_TEST_PGPORT");
    m_user = env("RZ_TEST_PGUSER");
    m_password = env("RZ_TEST_PGPASSWORD");
    if (!missing.isEmpty()) {
        *error = QStringLiteral("The database tests need the throwaway server of scripts/test; "
                                "not set: %1. Run them through scripts/test.")
                     .arg(missing.join(QStringLiteral(", ")));
        return false;
    }
    m_port = port.toInt();

    // For example, app "rz-tests", pid 4242 and random draw 17 give "rz_t_rztests_4242_17".
    // bounded(1000000) draws from 0 to 999999, which keeps two runs with a reused pid apart.
    m_name = QStringLiteral("rz_t_%1_%2_%3")
                 .arg(QCoreApplication::applicationName().toLower().remove(QLatin1Char('-')))
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->bounded(1000000));
    const QString templateName = qEnvironmentVariable("RZ_TEST_TEMPLATE");
    QString templateError;
    QString searchPath = QStringLiteral("\"$user\", public, oracle");
    // If the clone fails, the code warns and falls back to template0 instead of failing.
    if (!templateName.isEmpty() && adminExec(QStringLiteral("postgres"),
                                             QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                                                 .arg(quoted(m_name), quoted(templateName)),
                                             &templateError)) {
        m_fromTemplate = true;
        // Settings made with ALTER DATABASE stay with the template; carry them over.
        QVariant settings;
        // setrole = 0 selects the template's settings that apply to all roles. Each setconfig
        // entry reads "name=value", one per line here.
        runOn(m_host, m_port, m_user, m_password, QStringLiteral("postgres"),
              {QStringLiteral("select array_to_string(setconfig, E'\\n') from pg_db_role_setting s "
                              "join pg_database d on d.oid = s.setdatabase "
                              "where s.setrole = 0 and d.datname = %1")
                   .arg(literal(templateName))},
              nullptr, &settings);
        // search_path is kept to be extended later rather than copied. The other settings are
        // copied with ALTER DATABASE, and their failures are ignored.
        for (const QString &setting : settings.toString().split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype eq = setting.indexOf(u'=');
            if (eq > 0 && setting.left(eq) == u"search_path")
                searchPath = setting.mid(eq + 1);
            else if (eq > 0)
                adminExec(QStringLiteral("postgres"),
                          QStringLiteral("ALTER DATABASE %1 SET %2 = %3")
                              .arg(quoted(m_name), setting.left(eq), literal(setting.mid(eq + 1))),
                          nullptr);
        }
    } else {
        if (!templateName.isEmpty())
            qWarning("RZ_TEST_TEMPLATE %s is not usable (%s); using an empty database with orafce",
                     qPrintable(templateName), qPrintable(templateError));
        if (!adminExec(QStringLiteral("postgres"),
                       QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(quoted(m_name)),
                       error))
            return false;
    }
    // With no template search_path this yields rz_test, "$user", public, oracle. The GRANT lets
    // every role create objects in rz_test.
    return runOn(m_host, m_port, m_user, m_password, m_name,
                 {QStringLiteral("CREATE EXTENSION IF NOT EXISTS orafce"),
                  QStringLiteral("CREATE SCHEMA rz_test"),
                  QStringLiteral("GRANT USAGE, CREATE ON SCHEMA rz_test TO PUBLIC"),
                  QStringLiteral("ALTER DATABASE %1 SET search_path = rz_test, %2")
                      .arg(quoted(m_name), searchPath)},
                 error);
}

void TestDatabase::drop()
{
    // Returns at once when no name is set, so a second call, or the destructor after drop(), does
    // nothing.
    if (m_name.isEmpty())
        return;
    QString error;
    // WITH (FORCE) ends any sessions still connected before dropping. Roles are dropped afterwards
    // and their errors are ignored.
    if (!adminExec(QStringLiteral("postgres"),
                   QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoted(m_name)),
                   &error))
        qWarning("could not drop the test database %s: %s", qPrintable(m_name), qPrintable(error));
    for (const QString &role : std::as_const(m_roles))
        adminExec(QStringLiteral("postgres"),
                  QStringLiteral("DROP ROLE IF EXISTS %1").arg(quoted(role)), nullptr);
    m_roles.clear();
    m_name.clear();
}

ConnectionSettings TestDatabase::superuser() const
{
    return as(m_user, m_password);
}

namespace {
const QString PostgresOdbcDriver = QStringLiteral("PostgreSQL Unicode");
} // namespace

QString TestDatabase::driverUnderTest()
{
    // Trimmed and upper-cased, so " qodbc " gives "QODBC". An empty value selects QPSQL.
    const QString driver = qEnvironmentVariable("RZ_TEST_DRIVER").trimmed().toUpper();
    return driver.isEmpty() ? QStringLiteral("QPSQL") : driver;
}

QString TestDatabase::loginIniDatabaseSection(const QString &lineEnd) const
{
    // lineEnd is used after every line, including the last. The ODBCDRIVER line is added only for
    // QODBC.
    QString section = QStringLiteral("[DATABASE]") + lineEnd + QStringLiteral("DRIVER=") +
                      driverUnderTest() + lineEnd + QStringLiteral("HOST=") + m_host + lineEnd +
                      QStringLiteral("PORT=") + QString::number(m_port) + lineEnd;
    if (driverUnderTest() == u"QODBC")
        section += QStringLiteral("ODBCDRIVER=") + PostgresOdbcDriver + lineEnd;
    return section;
}

ConnectionSettings TestDatabase::as(const QString &user, const QString &password) const
{
    ConnectionSettings s;
    s.driver = driverUnderTest();
    if (s.driver == u"QODBC")
        s.odbcDriver = PostgresOdbcDriver;
    s.host = m_host;
    s.port = m_port;
    // serverName carries the test database's name.
    s.serverName = m_name;
    s.user = user;
    s.password = password;
    return s;
}

bool TestDatabase::exec(const QStringList &statements, QString *error) const
{
    // Runs as the superuser on the test database. Each text may hold several statements, and
    // execution stops at the first failure.
    return runScripts(m_host, m_port, m_user, m_password, m_name, statements, error);
}

QVariant TestDatabase::scalar(const QString &query) const
{
    QVariant value;
    QString error;
    // A connect or query failure only warns. The caller then gets an invalid QVariant, which is
    // also what a query with no rows gives.
    if (!runOn(m_host, m_port, m_user, m_password, m_name, {query}, &error, &value))
        qWarning("%s", qPrintable(error));
    return value;
}

bool TestDatabase::createRole(const QString &role, const QString &password, QString *error)
{
    if (!adminExec(
            QStringLiteral("postgres"),
            QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2").arg(quoted(role), literal(password)),
            error))
        return false;
    // The role is recorded as soon as it exists, so drop() removes it even if the GRANT below
    // fails.
    m_roles << role;
    return exec({QStringLiteral("GRANT ALL ON SCHEMA rz_test TO %1").arg(quoted(role))}, error);
}

bool TestDatabase::adminExec(const QString &database, const QString &sql, QString *error) const
{
    return runOn(m_host, m_port, m_user, m_password, database, {sql}, error);
}

bool TestDatabase::terminateSessionOf(const QString &alias, QString *error) const
{
    // Asks the alias's own connection for its backend pid, then ends that backend from a separate
    // connection. finish() first releases the query's result on the connection about to be
    // terminated.
    QSqlQuery pid(ConnectionOf(alias));
    if (!pid.exec(QStringLiteral("select pg_backend_pid()")) || !pid.next()) {
        if (error)
            *error = pid.lastError().text();
        return false;
    }
    const QString backend = pid.value(0).toString();
    pid.finish();
    return exec(QStringLiteral("select pg_terminate_backend(%1)").arg(backend), error);
}
