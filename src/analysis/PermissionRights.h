#pragma once

#include "analysis/PermissionStatements.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// Changes of an employee's rights, each in one transaction on `db`. The employee's row is
// locked first (SELECT ... FOR UPDATE): two workstations changing the same employee's rights
// take turns. The list is then read as it stands under that lock, only the codes concerned
// are added or removed, and the list is written back in its clean form (no code twice, no
// empty item, no comma at either end). So a grant made from another workstation since a
// window read its grid is never dropped, and a revoke never undoes another one's grant.
//
// Each returns the list as committed. Failure rolls everything back and raises AppError (a
// DbError from the database; an employee who no longer exists, a code that cannot stand in
// a comma list; a grant of anything but big centres or departments in use, checked under the
// lock). `beforeStatement`, when set, runs before each statement with its number
// (tests interleave a second workstation there).
using RightsHook = std::function<void(int index)>;

// Audit centres: BM_YGBM00.YBSHQX, big-centre codes.
QString GrantAuditCentres(QSqlDatabase db, qint64 employeeId, const QStringList &codes,
                          const RightsHook &beforeStatement = {});
QString RevokeAuditCentre(QSqlDatabase db, qint64 employeeId, const QString &code,
                          const RightsHook &beforeStatement = {});

// Report rights: one list of the report's YB_DZXQX0 row of the employee. The first grant of
// a report inserts the row (with that list only); a revoke without a row changes nothing.
QString GrantReportRights(QSqlDatabase db, ReportRightColumn column, int report, qint64 employeeId,
                          const QStringList &codes, const RightsHook &beforeStatement = {});
QString RevokeReportRight(QSqlDatabase db, ReportRightColumn column, int report, qint64 employeeId,
                          const QString &code, const RightsHook &beforeStatement = {});
