// The cost analysis windows' part of the statement catalogue (see db/StatementCatalogue.h):
// the centre and special-disease lists and codes, the four results and the categories of the
// charts per doctor and per ward.
#include "analysis/CostAnalysisStatements.h"
#include "db/StatementCatalogue.h"

namespace {

// The conditions shared by the catalogue entries: one centre code and a one-month period as texts,
// with no special disease, so hasDisease() is false for them.
CostAnalysisConditions aMonth()
{
    CostAnalysisConditions c;
    c.centreCode = QStringLiteral("0101");
    c.dateFrom = QStringLiteral("20240301");
    c.dateTo = QStringLiteral("20240331");
    return c;
}

// The same month and centre with a special-disease code; the outpatient statements then add the
// xt_ybtsbz table and bind TSBZBH.
CostAnalysisConditions withDisease()
{
    CostAnalysisConditions c = aMonth();
    c.specialDisease = QStringLiteral("M04");
    return c;
}

// A centre name that is not in the list: no code, nothing found.
CostAnalysisConditions unknownCentre()
{
    // An empty code is bound through centre(), which makes it NULL, so the statement matches no
    // rows. The ward statements get no such case, because they throw AppError on an empty centre
    // code.
    CostAnalysisConditions c = aMonth();
    c.centreCode.clear();
    return c;
}

// Each entry is stored under "statement/case". The result statements are built with the
// catalogue's own dialect `d`, and the list and code statements take none.
void addCostAnalysisStatements(StatementCatalogue &c)
{
    const SqlDialect &d = c.dialect();
    c.add(QStringLiteral("CostCentreListStatement"), CostCentreListStatement());
    c.add(QStringLiteral("CostSpecialDiseaseListStatement"), CostSpecialDiseaseListStatement());
    c.add(QStringLiteral("CostCentreCodeStatement"),
          CostCentreCodeStatement(QStringLiteral("市职工医保")));
    c.add(QStringLiteral("CostSpecialDiseaseCodeStatement"),
          CostSpecialDiseaseCodeStatement(QStringLiteral("糖尿病")));

    c.add(QStringLiteral("OutpatientCostByPatientStatement/a month of a centre"),
          OutpatientCostByPatientStatement(aMonth(), d));
    c.add(QStringLiteral("OutpatientCostByPatientStatement/special disease"),
          OutpatientCostByPatientStatement(withDisease(), d));
    c.add(QStringLiteral("OutpatientCostByPatientStatement/unknown centre"),
          OutpatientCostByPatientStatement(unknownCentre(), d));
    c.add(QStringLiteral("OutpatientCostByDoctorStatement/a month of a centre"),
          OutpatientCostByDoctorStatement(aMonth(), d));
    c.add(QStringLiteral("OutpatientCostByDoctorStatement/special disease"),
          OutpatientCostByDoctorStatement(withDisease(), d));
    c.add(QStringLiteral("InpatientCostByPatientStatement/a month of a centre"),
          InpatientCostByPatientStatement(aMonth(), d));
    c.add(QStringLiteral("InpatientCostByPatientStatement/unknown centre"),
          InpatientCostByPatientStatement(unknownCentre(), d));
    c.add(QStringLiteral("InpatientCostByWardStatement/a month of a centre"),
          InpatientCostByWardStatement(aMonth(), d));

    c.add(QStringLiteral("OutpatientCategoriesByDoctorStatement/a month of a centre"),
          OutpatientCategoriesByDoctorStatement(aMonth(), d));
    c.add(QStringLiteral("OutpatientCategoriesByDoctorStatement/special disease"),
          OutpatientCategoriesByDoctorStatement(withDisease(), d));
    c.add(QStringLiteral("InpatientCategoriesByWardStatement/a month of a centre"),
          InpatientCategoriesByWardStatement(aMonth(), d));
}

// The section is handed to RegisterCatalogueSection when this file's statics are initialised; the
// bool exists only so that the call runs.
const bool registered = RegisterCatalogueSection("analysis", addCostAnalysisStatements);

} // namespace
