// The settlement comparison windows' part of the statement catalogue (see
// db/StatementCatalogue.h): the centre list, the import and the five comparisons.
#include "analysis/ComparisonStatements.h"
#include "db/StatementCatalogue.h"

namespace {

// A December comparison for one centre, with the imported sheet named as SettlementImportName
// names one, ending in "$", and dates as eight-digit text.
SettlementComparison aMonth()
{
    SettlementComparison c;
    c.centreName = QStringLiteral("市职工医保");
    c.importName = QStringLiteral("门诊结算202612$");
    c.dateFrom = QStringLiteral("20261201");
    c.dateTo = QStringLiteral("20261231");
    return c;
}

// Before any import in the window, with a name holding a quote.
SettlementComparison noImport()
{
    SettlementComparison c = aMonth();
    // A quote and a semicolon in the centre name, so the catalogue keeps what the statements make
    // of such text.
    c.centreName = QStringLiteral("O'Neil医保; drop");
    c.importName.clear();
    return c;
}

void addComparisonStatements(StatementCatalogue &c)
{
    // Statements that take a dialect get the catalogue's own.
    const SqlDialect &d = c.dialect();
    c.add(QStringLiteral("SettlementCentreListStatement"), SettlementCentreListStatement());
    // Each per-kind statement is added once for each kind, its name suffixed "/outpatient" or
    // "/inpatient" so the entries stay distinct.
    for (const auto kind : {SettlementKind::Outpatient, SettlementKind::Inpatient}) {
        const QString which = kind == SettlementKind::Outpatient ? QStringLiteral("outpatient")
                                                                 : QStringLiteral("inpatient");
        // This import name also holds a quote and ends in "$".
        c.add(QStringLiteral("ImportedRowCountStatement/") + which,
              ImportedRowCountStatement(kind, QStringLiteral("结算'表$")));
        c.add(QStringLiteral("DeleteImportStatement/") + which,
              DeleteImportStatement(kind, QStringLiteral("结算'表$")));
        // The row mixes a filled cell, an empty one and one holding a quote.
        c.add(QStringLiteral("ImportRowStatement/") + which,
              ImportRowStatement(kind, {QStringLiteral("1"), QString(), QStringLiteral("O'Neil")},
                                 QStringLiteral("结算'表$")));
        // Two rows of different lengths, three cells and one, in a single statement.
        c.add(QStringLiteral("ImportRowsStatement/") + which + QStringLiteral(" two rows"),
              ImportRowsStatement(kind, QStringLiteral("结算'表$"),
                                  {{QStringLiteral("1"), QString(), QStringLiteral("O'Neil")},
                                   {QStringLiteral("2")}},
                                  d));
    }
    c.add(QStringLiteral("OutpatientHospitalOnlyStatement/a month"),
          OutpatientHospitalOnlyStatement(aMonth(), d));
    // Only this comparison and the inpatient amounts-differ one also get a no-import entry.
    c.add(QStringLiteral("OutpatientHospitalOnlyStatement/no import"),
          OutpatientHospitalOnlyStatement(noImport(), d));
    c.add(QStringLiteral("OutpatientInsuranceOnlyStatement/a month"),
          OutpatientInsuranceOnlyStatement(aMonth(), d));
    c.add(QStringLiteral("InpatientHospitalOnlyStatement/a month"),
          InpatientHospitalOnlyStatement(aMonth(), d));
    c.add(QStringLiteral("InpatientInsuranceOnlyStatement/a month"),
          InpatientInsuranceOnlyStatement(aMonth(), d));
    c.add(QStringLiteral("InpatientAmountsDifferStatement/a month"),
          InpatientAmountsDifferStatement(aMonth(), d));
    c.add(QStringLiteral("InpatientAmountsDifferStatement/no import"),
          InpatientAmountsDifferStatement(noImport(), d));
}

// Runs during static initialisation, when this object file's globals are set up.
const bool registered = RegisterCatalogueSection("analysis", addComparisonStatements);

} // namespace
