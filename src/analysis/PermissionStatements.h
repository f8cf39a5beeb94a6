#pragma once

#include "db/Statement.h"

#include <QString>
#include <QStringList>

class SqlDialect;

// The statements of the two rights windows: audit centres per employee (BM_YGBM00.YBSHQX)
// and report rights per report and employee (YB_DZXQX0). Every code, employee id and list
// is bound; membership in a comma list is tested as instr(','||list||',', ','||code||',').

// The employee list with its department name. `deptId` 0: every department; an empty
// `name`: every name (else the employees whose name contains it).
struct EmployeeFilter
{
    qint64 deptId = 0;
    QString name;
};
Statement EmployeeListStatement(const EmployeeFilter &filter, const SqlDialect &dialect);

// The current audit centre list of one employee.
Statement AuditCentreListStatement(qint64 employeeId);

// The big centres of IC_YBBRLB in a list (`granted`) or not in it. The list may be empty or
// the marker "无": then nothing is granted.
Statement BigCentresStatement(const QString &list, bool granted, const SqlDialect &dialect);
// The departments in a list, and the departments in use (FLAG00 '1', CZBZ00 '0' or '1') not
// in it, with the check column CHECK0 'N'.
Statement GrantedDepartmentsStatement(const QString &list, const SqlDialect &dialect);
Statement DepartmentsToGrantStatement(const QString &list, const SqlDialect &dialect);

// Which of the codes of a list may be granted: big centres of IC_YBBRLB (their YBZXLB), and
// departments in use (FLAG00 '1', CZBZ00 '0' or '1') as text (CODE0).
Statement GrantableCentresStatement(const QString &list, const SqlDialect &dialect);
Statement GrantableDepartmentsStatement(const QString &list, const SqlDialect &dialect);

// The rights row of a report and employee, as the window reads it.
Statement ReportRightsStatement(int report, qint64 employeeId);

// --- writing, inside one transaction (see PermissionRights.h)

// Locks the employee's row and reads its audit centres: every change of the employee's
// rights takes this lock first, so that two workstations changing them wait for each other.
Statement LockEmployeeStatement(qint64 employeeId);
// Writes the audit centre list (an empty list is written as NULL, as Oracle stores '').
Statement AuditCentresUpdateStatement(qint64 employeeId, const QString &list,
                                      const SqlDialect &dialect);

// The columns of YB_DZXQX0 a report right lives in.
enum class ReportRightColumn
{
    Centres,     // DZXQX0: big-centre codes
    Departments, // KSQX00: department numbers
};
QString ReportRightColumnName(ReportRightColumn column);

// The report's rights row of the employee, locked.
Statement LockReportRightsStatement(int report, qint64 employeeId);
// The first rights row of a report and employee, with one of its lists.
Statement ReportRightsInsertStatement(ReportRightColumn column, int report, qint64 employeeId,
                                      const QString &list);
// One list of the report's rights row(s) of the employee.
Statement ReportRightsUpdateStatement(ReportRightColumn column, int report, qint64 employeeId,
                                      const QString &list, const SqlDialect &dialect);

// --- comma lists

// The marker the windows hold for an employee without a rights row for a report.
inline const QString NoRightsMarker = QStringLiteral("无");

// The codes of a stored list: items trimmed, empty items and repeated codes dropped, in
// their order.
QStringList RightsListCodes(const QString &list);
// The list with `codes` added after the codes it holds (codes already in it stay where they
// are); the result holds no code twice, no empty item and no comma at either end.
QString ListWithCodes(const QString &list, const QStringList &codes);
// The list without every occurrence of `code`, in the same clean form.
QString ListWithoutCode(const QString &list, const QString &code);
// True for a code that can stand in a comma list: not empty, no comma, no blank.
bool IsListableCode(const QString &code);
