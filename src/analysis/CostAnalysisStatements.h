#pragma once

#include "db/Statement.h"

#include <QList>
#include <QString>

class SqlDialect;

// The statements of the four cost analysis windows (outpatient costs by visit and by doctor,
// inpatient costs by stay and by ward), built from plain inputs; every value the operator
// chose or the program read back is bound.
//
// The analysis by visit and by stay needs the settlement details of the period turned into
// one column per cost category. That breakdown is part of the result statement itself (a
// subquery over the period), so a run depends on no shared database object: two workstations
// analysing different periods at the same time each get their own period's figures, and no
// definition statement ever commits the main connection's transaction.

// The conditions of one run.
struct CostAnalysisConditions
{
    QString centreCode;     // YBLB00 of the chosen centre; empty when the name was not found
    QString specialDisease; // TSBZBH (outpatient windows); empty: no special-disease condition
    QString dateFrom;       // YYYYMMDD, not after dateTo
    QString dateTo;
};

// A cost category of the settlement details: its invoice item number (XMBH00), the column of
// the per-settlement breakdown, the column of the result and its caption.
struct CostCategory
{
    int item;
    QString breakdownColumn;
    QString resultField;
    QString caption;
};

// The categories of the outpatient breakdown (no nursing) and of the inpatient breakdown (no
// registration fee), in item order.
const QList<CostCategory> &OutpatientCostCategories();
const QList<CostCategory> &InpatientCostCategories();

// The text of the per-settlement breakdown of a period: one row per settlement number of the
// period with one sum per category; ":KSRQ00" and ":JSRQ00" stand for the period.
QString SettlementBreakdownText(bool outpatient);

// The centre list (names and codes of the insured fee category) and the special diseases.
Statement CostCentreListStatement();
Statement CostSpecialDiseaseListStatement();
// The code of a centre or special disease by its name (first row; none when unknown).
Statement CostCentreCodeStatement(const QString &centreName);
Statement CostSpecialDiseaseCodeStatement(const QString &diseaseName);

// The results of the four windows.
Statement OutpatientCostByPatientStatement(const CostAnalysisConditions &c,
                                           const SqlDialect &dialect);
Statement OutpatientCostByDoctorStatement(const CostAnalysisConditions &c,
                                          const SqlDialect &dialect);
Statement InpatientCostByPatientStatement(const CostAnalysisConditions &c,
                                          const SqlDialect &dialect);
// The ward analysis needs a centre code: an empty one is refused with AppError (the window
// asks for a centre first).
Statement InpatientCostByWardStatement(const CostAnalysisConditions &c, const SqlDialect &dialect);

// The cost categories per doctor and per ward for the charts of the two windows whose results
// carry totals only: the same settlements as the result (centre, special disease, period,
// doctor known / ward given), one row per doctor (JZYSXM) or ward (BMMC00) with the
// categories' result fields.
Statement OutpatientCategoriesByDoctorStatement(const CostAnalysisConditions &c,
                                                const SqlDialect &dialect);
Statement InpatientCategoriesByWardStatement(const CostAnalysisConditions &c,
                                             const SqlDialect &dialect);
