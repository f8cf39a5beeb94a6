#include "analysis/PermissionRights.h"

#include "app/AppError.h"
#include "db/Connections.h"
#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"

#include <QSet>
#include <QSqlQuery>

#include <optional>

namespace {

// One rights change: a transaction on the connection and the statements run in it.
class RightsTransaction
{
public:
    RightsTransaction(QSqlDatabase db, const RightsHook &hook)
        : m_db(db), m_guard(db), m_query(db), m_hook(hook)
    {}
    // A change that did not commit is rolled back before its statement is let go: PostgreSQL
    // refuses to free a prepared statement inside a failed transaction.
    ~RightsTransaction()
    {
        if (!m_committed) {
            try {
                m_guard.rollback();
            } catch (const DbError &e) {
                if (e.isConnectionLost())
                    NoteConnectionLost(m_db);
            }
        }
        m_query = QSqlQuery();
    }
    RightsTransaction(const RightsTransaction &) = delete;
    RightsTransaction &operator=(const RightsTransaction &) = delete;

    const SqlDialect &dialect() const { return DialectOf(m_db); }

    QSqlQuery &run(const Statement &statement)
    {
        if (m_hook)
            m_hook(m_index);
        ++m_index;
        m_query.finish();
        RunStatement(m_query, statement);
        return m_query;
    }

    // Locks the employee's row; AppError when there is none.
    QString lockEmployee(qint64 employeeId)
    {
        QSqlQuery &q = run(LockEmployeeStatement(employeeId));
        if (!q.next())
            throw AppError(QStringLiteral("职工%1不存在").arg(employeeId));
        return q.value(0).toString();
    }

    void commit()
    {
        m_query.finish();
        m_committed = true;
        m_guard.commit();
    }

private:
    QSqlDatabase m_db;
    TransactionGuard m_guard;
    QSqlQuery m_query;
    const RightsHook &m_hook;
    int m_index = 0;
    bool m_committed = false;
};

void requireListable(const QStringList &codes)
{
    for (const QString &code : codes) {
        if (!IsListableCode(code))
            throw AppError(QStringLiteral("代码“%1”不能写入权限列表").arg(code));
    }
}

// What may be granted: big centres, and departments in use. The grids offer nothing else, but
// a centre or department may have gone since they were read, and a caller may name anything:
// a code that is not grantable now refuses the whole grant.
void requireGrantable(RightsTransaction &t, ReportRightColumn kind, const QStringList &codes)
{
    const QString list = codes.join(u',');
    QSqlQuery &q = t.run(kind == ReportRightColumn::Centres
                             ? GrantableCentresStatement(list, t.dialect())
                             : GrantableDepartmentsStatement(list, t.dialect()));
    QSet<QString> grantable;
    while (q.next())
        grantable.insert(q.value(0).toString().trimmed());
    for (const QString &code : codes) {
        if (!grantable.contains(code.trimmed()))
            throw AppError(kind == ReportRightColumn::Centres
                               ? QStringLiteral("“%1”不是医保大中心，不能分配").arg(code)
                               : QStringLiteral("科室“%1”不在使用中，不能分配").arg(code));
    }
}

// Runs a change; a connection lost on the way is noted, so that the next statement opens it
// again (as the saves do).
template <typename F> QString change(QSqlDatabase db, F body)
{
    try {
        return body();
    } catch (const DbError &e) {
        if (e.isConnectionLost())
            NoteConnectionLost(db);
        throw;
    }
}

// `granted`: the codes a grant adds, checked under the lock (none for a revoke).
QString changeAuditCentres(QSqlDatabase db, qint64 employeeId, const RightsHook &hook,
                           const QStringList &granted,
                           const std::function<QString(const QString &)> &newList)
{
    return change(db, [&] {
        RightsTransaction t(db, hook);
        const QString current = t.lockEmployee(employeeId);
        if (!granted.isEmpty())
            requireGrantable(t, ReportRightColumn::Centres, granted);
        const QString list = newList(current);
        t.run(AuditCentresUpdateStatement(employeeId, list, t.dialect()));
        t.commit();
        return list;
    });
}

// `newList` gets the current list, or nothing when the employee has no row for the report;
// it returns the list to write, or nothing to leave the rights as they are.
QString changeReportRights(
    QSqlDatabase db, ReportRightColumn column, int report, qint64 employeeId,
    const RightsHook &hook, const QStringList &granted,
    const std::function<std::optional<QString>(const std::optional<QString> &)> &newList)
{
    return change(db, [&] {
        RightsTransaction t(db, hook);
        // The employee's row is the lock for the first grant as well, when no rights row
        // exists to lock yet: two first grants never insert two rows.
        t.lockEmployee(employeeId);
        QSqlQuery &q = t.run(LockReportRightsStatement(report, employeeId));
        std::optional<QString> current;
        if (q.next())
            current = q.value(column == ReportRightColumn::Centres ? 0 : 1).toString();
        if (!granted.isEmpty())
            requireGrantable(t, column, granted);
        const std::optional<QString> list = newList(current);
        if (!list) {
            t.commit();
            return current.value_or(QString());
        }
        if (current)
            t.run(ReportRightsUpdateStatement(column, report, employeeId, *list, t.dialect()));
        else
            t.run(ReportRightsInsertStatement(column, report, employeeId, *list));
        t.commit();
        return *list;
    });
}

} // namespace

QString GrantAuditCentres(QSqlDatabase db, qint64 employeeId, const QStringList &codes,
                          const RightsHook &beforeStatement)
{
    requireListable(codes);
    return changeAuditCentres(db, employeeId, beforeStatement, codes, [&](const QString &current) {
        return ListWithCodes(current, codes);
    });
}

QString RevokeAuditCentre(QSqlDatabase db, qint64 employeeId, const QString &code,
                          const RightsHook &beforeStatement)
{
    requireListable({code});
    return changeAuditCentres(db, employeeId, beforeStatement, {}, [&](const QString &current) {
        return ListWithoutCode(current, code);
    });
}

QString GrantReportRights(QSqlDatabase db, ReportRightColumn column, int report, qint64 employeeId,
                          const QStringList &codes, const RightsHook &beforeStatement)
{
    requireListable(codes);
    return changeReportRights(db, column, report, employeeId, beforeStatement, codes,
                              [&](const std::optional<QString> &current) {
                                  return std::optional<QString>(
                                      ListWithCodes(current.value_or(QString()), codes));
                              });
}

QString RevokeReportRight(QSqlDatabase db, ReportRightColumn column, int report, qint64 employeeId,
                          const QString &code, const RightsHook &beforeStatement)
{
    requireListable({code});
    return changeReportRights(db, column, report, employeeId, beforeStatement, {},
                              [&](const std::optional<QString> &current) -> std::optional<QString> {
                                  if (!current)
                                      return std::nullopt;
                                  return ListWithoutCode(*current, code);
                              });
}
