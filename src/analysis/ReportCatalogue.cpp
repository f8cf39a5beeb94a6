// The statistical reports' part of the statement catalogue (see db/StatementCatalogue.h):
// the centre lists, the statistics procedures and their results, the same-period
// statements and the re-sorted statements.
#include "analysis/ReportStatements.h"
#include "db/StatementCatalogue.h"

namespace {

// Rights switched on with two short comma lists, so the statements built with it take their rights
// branch.
ReportRights rightsOn()
{
    return {true, QStringLiteral("01,02"), QStringLiteral("201,202")};
}

// A fixed date keeps the catalogued statement text the same on whatever day the catalogue is
// built.
SamePeriodConditions samePeriod(bool inpatient)
{
    SamePeriodConditions c;
    c.inpatient = inpatient;
    c.date = QDate(2024, 3, 15);
    return c;
}

// Registers each statement under "Builder/case"; the builders that take a dialect get the
// catalogue's own, so the texts follow the dialect being catalogued.
void addReportStatements(StatementCatalogue &c)
{
    const SqlDialect &d = c.dialect();
    c.add(QStringLiteral("ReportMainCentreListStatement/rights off"),
          ReportMainCentreListStatement({}));
    c.add(QStringLiteral("ReportMainCentreListStatement/rights on"),
          ReportMainCentreListStatement(rightsOn()));
    // The main-centre values "-2" and "-1" are those the report window's combo gives for 全部 and
    // 省保（异地）, so both special cases are catalogued beside one big centre.
    c.add(QStringLiteral("ReportSubCentreListStatement/all"),
          ReportSubCentreListStatement({}, QStringLiteral("-2")));
    c.add(QStringLiteral("ReportSubCentreListStatement/a big centre under rights"),
          ReportSubCentreListStatement(rightsOn(), QStringLiteral("01")));
    c.add(QStringLiteral("ReportSubCentreListStatement/provincial off-site"),
          ReportSubCentreListStatement({}, QStringLiteral("-1")));

    c.add(QStringLiteral("ReportProcedureStatement/average costs, rights off"),
          ReportProcedureStatement(ReportProcedure(StatisticsReport::OutpatientAverage,
                                                   QStringLiteral("20240301"),
                                                   QStringLiteral("20240331")),
                                   d));
    c.add(QStringLiteral("ReportProcedureStatement/average costs per centre, rights on"),
          ReportProcedureStatement(
              ReportProcedure(StatisticsReport::CentreAverage, QStringLiteral("20240301"),
                              QStringLiteral("20240331"),
                              {QStringLiteral("01"), QStringLiteral("0101")}, rightsOn()),
              d));
    // As in the window's query, only the averaging reports get centres and rights; the
    // rural-scheme and insured-income procedures are built from the two dates alone.
    c.add(QStringLiteral("ReportProcedureStatement/rural scheme"),
          ReportProcedureStatement(ReportProcedure(StatisticsReport::RuralOffCatalogue,
                                                   QStringLiteral("20240301"),
                                                   QStringLiteral("20240331")),
                                   d));
    c.add(QStringLiteral("ReportProcedureStatement/insured income"),
          ReportProcedureStatement(ReportProcedure(StatisticsReport::InsuredIncomeShare,
                                                   QStringLiteral("20240301"),
                                                   QStringLiteral("20240331")),
                                   d));
    // One result statement per report, all for run number 17, so each report's result text is
    // catalogued.
    const QList<std::pair<const char *, StatisticsReport>> reports{
        {"inpatient average", StatisticsReport::InpatientAverage},
        {"outpatient average", StatisticsReport::OutpatientAverage},
        {"doctor average", StatisticsReport::DoctorAverage},
        {"centre average", StatisticsReport::CentreAverage},
        {"rural scheme", StatisticsReport::RuralOffCatalogue},
        {"insured income", StatisticsReport::InsuredIncomeShare}};
    for (const auto &[name, report] : reports)
        c.add(QStringLiteral("ReportResultStatement/") + QString::fromLatin1(name),
              ReportResultStatement(report, 17));
    c.add(QStringLiteral("ReportRunDeleteStatement"), ReportRunDeleteStatement(17));

    c.add(QStringLiteral("SamePeriodStatement/inpatient"),
          SamePeriodStatement(samePeriod(true), d));
    // Three same-period cases: plain inpatient, inpatient with two centres taken from the list and
    // with rights, and outpatient by year for main centre "-1" with rights.
    SamePeriodConditions centres = samePeriod(true);
    centres.centres = {QStringLiteral("01"), QStringLiteral("0101")};
    centres.mainFromList = true;
    centres.rights = rightsOn();
    c.add(QStringLiteral("SamePeriodStatement/inpatient, centres and rights"),
          SamePeriodStatement(centres, d));
    SamePeriodConditions year = samePeriod(false);
    year.byYear = true;
    year.centres.main = QStringLiteral("-1");
    year.rights = rightsOn();
    c.add(QStringLiteral("SamePeriodStatement/outpatient by year, off-site, rights"),
          SamePeriodStatement(year, d));

    // The field-and-mark pairs have the form the window's sortColumns gives; None leaves a column
    // unmarked.
    c.add(QStringLiteral("ReorderedStatement/doctor average by visits"),
          ReorderedStatement(ReportResultStatement(StatisticsReport::DoctorAverage, 17),
                             {{QStringLiteral("BMMC00"), SortMark::None},
                              {QStringLiteral("XMHJ00"), SortMark::Up}}));
    c.add(QStringLiteral("ReorderedStatement/rural scheme by share"),
          ReorderedStatement(ReportResultStatement(StatisticsReport::RuralOffCatalogue, 17),
                             {{QStringLiteral("SFXM09"), SortMark::Down}}));
    // The wrapped form is the one the window uses for statements not made by a procedure; here it
    // wraps the same-period statement with centres.
    c.add(QStringLiteral("WrappedReorderedStatement/same period by growth"),
          WrappedReorderedStatement(SamePeriodStatement(centres, d),
                                    {{QStringLiteral("HJJEZJ"), SortMark::Up}}, d));
}

// The section is registered while this file's statics are initialised; the bool only gives the
// call a place to run.
const bool registered = RegisterCatalogueSection("analysis", addReportStatements);

} // namespace
