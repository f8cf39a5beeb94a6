/*
 * Installs trigger functions and triggers on the given tables so a test can make a save fail, or
 * lose its server session, at a chosen step or at COMMIT, and then reads back what happened.
 * install() creates the two functions, the rz_fault_fired sequence and three triggers per table.
 * arm() and armAtCommit() put session settings on the program's own connection, and the trigger
 * functions read those settings on each statement and row. stepsSeen() asks that session for its
 * count. digest() and fired() query through a separate observer connection that is opened lazily
 * and reused. remove() drops the triggers but leaves the functions and the sequence.
 */
#include "common/FaultInjection.h"

#include "db/Connections.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// A negative rz.fault_at skips counting. Otherwise each call adds one to rz.fault_seen. With at =
// 0 the check seen = at cannot hold, because seen starts at 1, so steps are only counted. With at
// = 3, the first statement trigger counts 1, its first row counts 2, and the next trigger call
// counts 3 and raises. The sequence is bumped before the raise, so fired() sees the fault. In kill
// mode, pg_sleep holds the function until the termination takes effect.
const QString TriggerFunction = QStringLiteral(R"(
create or replace function rz_test.rz_fault() returns trigger language plpgsql as $$
declare
  at integer := coalesce(nullif(current_setting('rz.fault_at', true), ''), '0')::integer;
  seen integer;
begin
  if at < 0 then
    return null;
  end if;
  seen := coalesce(nullif(current_setting('rz.fault_seen', true), ''), '0')::integer + 1;
  perform set_config('rz.fault_seen', seen::text, false);
  if seen = at then
    perform nextval('rz_test.rz_fault_fired');
    if current_setting('rz.fault_mode', true) = 'kill' then
      perform pg_terminate_backend(pg_backend_pid());
      perform pg_sleep(30);
    end if;
    raise exception 'injected fault at step %', at;
  end if;
  return null;
end $$)");

// Fires at COMMIT: deferred constraint triggers queue an event for every row written and run
// them when the transaction commits, so the first of them fails (or ends) the commit itself.
const QString CommitTriggerFunction = QStringLiteral(R"(
create or replace function rz_test.rz_fault_commit() returns trigger language plpgsql as $$
begin
  if coalesce(current_setting('rz.fault_commit', true), '') not in ('fail', 'kill') then
    return null;
  end if;
  perform nextval('rz_test.rz_fault_fired');
  if current_setting('rz.fault_commit', true) = 'kill' then
    perform pg_terminate_backend(pg_backend_pid());
    perform pg_sleep(30);
  end if;
  raise exception 'injected fault at commit';
end $$)");

// Builds a trigger name from the kind and the table, with dots turned into underscores and
// lower-cased. For example, "rz_test.Orders" with kind "s" gives "rz_fault_s_rz_test_orders". The
// kind keeps a table's three triggers apart.
QString triggerName(const QString &table, const char *kind)
{
    QString t = table;
    t.replace(u'.', u'_');
    return QStringLiteral("rz_fault_%1_%2").arg(QLatin1String(kind), t.toLower());
}

} // namespace

// The observer's Qt connection name includes this object's address in hex, so two instances alive
// at once do not share one registered connection.
FaultInjection::FaultInjection(const TestDatabase &database, const QStringList &tables)
    : m_database(database), m_tables(tables),
      m_observer(QStringLiteral("rz_fault_observer_%1").arg(quintptr(this), 0, 16))
{}

// Fetches the handle with open=false, so a connection that was closed is not reopened just to be
// closed again.
FaultInjection::~FaultInjection()
{
    if (QSqlDatabase::contains(m_observer)) {
        QSqlDatabase::database(m_observer, false).close();
        QSqlDatabase::removeDatabase(m_observer);
    }
}

// Returns the observer if it is already open. Otherwise, on the first call or after it closed, it
// configures the connection from the RZ_TEST_PG* variables and m_database's name. A failed open
// only warns and returns the closed handle, so the query in observed() then fails.
QSqlDatabase FaultInjection::observer() const
{
    if (QSqlDatabase::contains(m_observer)) {
        QSqlDatabase db = QSqlDatabase::database(m_observer, false);
        if (db.isOpen())
            return db;
    }
    QSqlDatabase db = QSqlDatabase::contains(m_observer)
                          ? QSqlDatabase::database(m_observer, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_observer);
    db.setHostName(qEnvironmentVariable("RZ_TEST_PGHOST"));
    db.setPort(qEnvironmentVariableIntValue("RZ_TEST_PGPORT"));
    db.setUserName(qEnvironmentVariable("RZ_TEST_PGUSER"));
    db.setPassword(qEnvironmentVariable("RZ_TEST_PGPASSWORD"));
    db.setDatabaseName(m_database.name());
    if (!db.open())
        qWarning("fault observer: %s", qPrintable(db.lastError().text()));
    return db;
}

// Returns the first column of the first row. An exec error or an empty result gives a warning and
// an invalid QVariant, which digest() turns into an empty string and fired() into 0.
QVariant FaultInjection::observed(const QString &query) const
{
    QSqlQuery q(observer());
    if (!q.exec(query) || !q.next()) {
        qWarning("fault observer: %s", qPrintable(q.lastError().text()));
        return {};
    }
    return q.value(0);
}

// The functions and the sequence come first, because the triggers and rz_fault() name them. The
// whole list goes through TestDatabase::exec, which stops at the first statement that fails.
bool FaultInjection::install(QString *error) const
{
    QStringList sql{TriggerFunction, CommitTriggerFunction,
                    QStringLiteral("create sequence if not exists rz_test.rz_fault_fired")};
    for (const QString &table : m_tables) {
        // a constraint trigger cannot be replaced in place
        sql << QStringLiteral("drop trigger if exists %1 on %2").arg(triggerName(table, "c"), table)
            << QStringLiteral("create constraint trigger %1 after insert or update or delete on "
                              "%2 deferrable initially deferred for each row execute function "
                              "rz_test.rz_fault_commit()")
                   .arg(triggerName(table, "c"), table);
        // Both the BEFORE statement trigger and the AFTER row trigger call rz_fault(). For
        // example, one insert of two rows counts three steps: one for the statement and one for
        // each row.
        sql << QStringLiteral("create or replace trigger %1 before insert or update or delete on "
                              "%2 for each statement execute function rz_test.rz_fault()")
                   .arg(triggerName(table, "s"), table)
            << QStringLiteral("create or replace trigger %1 after insert or update or delete on "
                              "%2 for each row execute function rz_test.rz_fault()")
                   .arg(triggerName(table, "r"), table);
    }
    return m_database.exec(sql, error);
}

// Every drop uses IF EXISTS, so removing from tables that never had the triggers still succeeds.
bool FaultInjection::remove(QString *error) const
{
    QStringList sql;
    for (const QString &table : m_tables)
        sql << QStringLiteral("drop trigger if exists %1 on %2").arg(triggerName(table, "s"), table)
            << QStringLiteral("drop trigger if exists %1 on %2").arg(triggerName(table, "r"), table)
            << QStringLiteral("drop trigger if exists %1 on %2")
                   .arg(triggerName(table, "c"), table);
    return m_database.exec(sql, error);
}

// For each table i, a subquery yields n = i and the MD5 of the table's rows as text, sorted and
// joined by newlines; an empty table hashes the empty string. The outer query hashes those digests
// in m_tables order. Physical row order therefore does not matter, but the order of the tables
// does.
QString FaultInjection::digest() const
{
    QStringList parts;
    for (int i = 0; i < m_tables.size(); ++i)
        parts << QStringLiteral("select %1 n, md5(coalesce(string_agg(t::text, E'\\n' order by "
                                "t::text), '')) d from %2 t")
                     .arg(i)
                     .arg(m_tables[i]);
    return observed(QStringLiteral("select md5(string_agg(d, ',' order by n)) from (%1) x")
                        .arg(parts.join(QStringLiteral(" union all "))))
        .toString();
}

// Before the first nextval, is_called is false and last_value still holds the start value, so the
// CASE reports 0 until a fault has fired. Sequence values are not rolled back, so faults inside
// aborted transactions are counted too.
qint64 FaultInjection::fired() const
{
    return observed(QStringLiteral("select case when is_called then last_value else 0 end from "
                                   "rz_test.rz_fault_fired"))
        .toLongLong();
}

namespace {

// Any exception from EnsureConnection is swallowed, so the set_config query still runs and reports
// a failure through error. All four settings are set session-wide (is_local false) in one
// statement, and rz.fault_seen restarts at 0 each time. An empty atCommit is neither 'fail' nor
// 'kill', which leaves the commit trigger inert.
bool armSession(QSqlDatabase db, int at, const QString &mode, const QString &atCommit,
                QString *error)
{
    try {
        EnsureConnection(db);
    } catch (const std::exception &) {
    }
    QSqlQuery q(db);
    const QString sql = QStringLiteral("select set_config('rz.fault_at', '%1', false), "
                                       "set_config('rz.fault_mode', '%2', false), "
                                       "set_config('rz.fault_seen', '0', false), "
                                       "set_config('rz.fault_commit', '%3', false)")
                            .arg(at)
                            .arg(mode, atCommit);
    if (!q.exec(sql)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

QString modeName(FaultInjection::Mode mode)
{
    return mode == FaultInjection::Mode::Kill ? QStringLiteral("kill") : QStringLiteral("fail");
}

} // namespace

bool FaultInjection::arm(QSqlDatabase db, int at, Mode mode, QString *error)
{
    // An empty commit setting keeps the COMMIT fault off, so only the step trigger can fire.
    return armSession(db, at, modeName(mode), QString(), error);
}

bool FaultInjection::armAtCommit(QSqlDatabase db, Mode mode, QString *error)
{
    // With at = 0 the step trigger counts but never fires. The mode goes into both rz.fault_mode
    // and rz.fault_commit, so only the commit trigger acts.
    return armSession(db, 0, modeName(mode), modeName(mode), error);
}

// Returns -1 when the query cannot run, for example after a kill ended the session. A session that
// was never armed yields 0 through the coalesce/nullif.
int FaultInjection::stepsSeen(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select coalesce(nullif(current_setting('rz.fault_seen', true), "
                               "''), '0')")) ||
        !q.next())
        return -1;
    return q.value(0).toInt();
}
