// The permission windows' part of the statement catalogue (see db/StatementCatalogue.h): the
// employee list, the grids of audit centres and report rights, and the locked changes.
#include "analysis/PermissionStatements.h"
#include "db/StatementCatalogue.h"

namespace {

// Adds named sample statements for the permission windows to the catalogue, each built from fixed
// arguments; the text after "/" names the case those arguments choose.
void addPermissionStatements(StatementCatalogue &c)
{
    const SqlDialect &d = c.dialect();

    // EmployeeFilter{} has department 0 and an empty name, so neither filter line is added.
    c.add(QStringLiteral("EmployeeListStatement/every employee"),
          EmployeeListStatement(EmployeeFilter{}, d));
    // Both filters are set here, with a name that holds a quote and a '%', both of which travel in
    // the bound value.
    c.add(QStringLiteral("EmployeeListStatement/department and name"),
          EmployeeListStatement(EmployeeFilter{201, QStringLiteral("O'Neil%")}, d));
    c.add(QStringLiteral("AuditCentreListStatement"), AuditCentreListStatement(1002));
    c.add(QStringLiteral("BigCentresStatement/granted"),
          BigCentresStatement(QStringLiteral("01,02"), true, d));
    // An empty list with the "not in it" test; on PostgreSQL the empty bind is read as '' by
    // coalesce.
    c.add(QStringLiteral("BigCentresStatement/not granted, no rights"),
          BigCentresStatement(QString(), false, d));
    c.add(QStringLiteral("GrantedDepartmentsStatement"),
          GrantedDepartmentsStatement(QStringLiteral("201,202"), d));
    c.add(QStringLiteral("DepartmentsToGrantStatement"),
          DepartmentsToGrantStatement(NoRightsMarker, d));
    c.add(QStringLiteral("ReportRightsStatement"), ReportRightsStatement(2, 1002));
    c.add(QStringLiteral("GrantableCentresStatement"),
          GrantableCentresStatement(QStringLiteral("02,0101"), d));
    c.add(QStringLiteral("GrantableDepartmentsStatement"),
          GrantableDepartmentsStatement(QStringLiteral("201,213,701"), d));

    c.add(QStringLiteral("LockEmployeeStatement"), LockEmployeeStatement(1002));
    c.add(QStringLiteral("AuditCentresUpdateStatement"),
          AuditCentresUpdateStatement(1002, QStringLiteral("01,02"), d));
    c.add(QStringLiteral("LockReportRightsStatement"), LockReportRightsStatement(2, 1002));
    c.add(QStringLiteral("ReportRightsInsertStatement/centres"),
          ReportRightsInsertStatement(ReportRightColumn::Centres, 2, 1002, QStringLiteral("02")));
    c.add(QStringLiteral("ReportRightsInsertStatement/departments"),
          ReportRightsInsertStatement(ReportRightColumn::Departments, 2, 1002,
                                      QStringLiteral("201,202")));
    c.add(QStringLiteral("ReportRightsUpdateStatement/centres"),
          ReportRightsUpdateStatement(ReportRightColumn::Centres, 2, 1002, QStringLiteral("01,02"),
                                      d));
    // Writing an empty list, which goes through the empty-as-NULL path.
    c.add(QStringLiteral("ReportRightsUpdateStatement/departments, last one revoked"),
          ReportRightsUpdateStatement(ReportRightColumn::Departments, 2, 1002, QString(), d));
}

// Initialising this namespace-scope constant is what adds the section under "analysis"; the value
// itself is not read here.
const bool registered = RegisterCatalogueSection("analysis", addPermissionStatements);

} // namespace
