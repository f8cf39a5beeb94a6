#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QDate>
#include <QList>
#include <QString>

// The statements of the eight statistical report windows, built from plain inputs; every
// value the operator chose or the program read back (centre codes, rights lists, run
// numbers, operator number) is bound.

// The data rights of an operator for one report: with the switch on, the big-centre and
// department lists of YB_DZXQX0 ("无" when the row or the value is missing).
struct ReportRights
{
    bool on = false;
    QString centres;
    QString departments;

    // The marker of a missing list.
    static QString none() { return QStringLiteral("无"); }
    // True when the rights forbid the report (a list is "无").
    bool missing() const { return on && (centres == none() || departments == none()); }
};

// The centre chosen in the two lists: "-2" all, "-1" provincial off-site (main list only),
// else the code (YBLB00) of an entry read from IC_YBBRLB.
struct ReportCentres
{
    QString main = QStringLiteral("-2");
    QString sub = QStringLiteral("-2");
};

// The big-centre list (" select * from  IC_YBBRLB where YBLB00=YBZXLB ..."), and the
// sub-centre list for a chosen big centre ("-2": every centre).
Statement ReportMainCentreListStatement(const ReportRights &rights);
Statement ReportSubCentreListStatement(const ReportRights &rights, const QString &mainCentre);

// --- statistics-procedure reports

// The reports that run a statistics procedure and read its rows from BM_YYSFTJ.
enum class StatisticsReport
{
    InpatientAverage,   // 住院次均费用报表
    OutpatientAverage,  // 门诊次均费用报表
    DoctorAverage,      // 门诊医生次均费用报表
    CentreAverage,      // 住院各医保大中心次均费用
    RuralOffCatalogue,  // 住院新农合目录外药占比统计报表
    InsuredIncomeShare, // 门诊/住院医保收入占总收入比例
};

// A statistics procedure with its inputs, in the order they are set.
struct StatisticsProcedure
{
    QString name;
    ProcedureArguments inputs;
    // The outputs every statistics procedure returns: AD_ID0000, AS_YHMSG0, AS_SYSMSG.
    static ProcedureArguments outputs();
};

// The procedure and inputs of a report over a period (dates YYYYMMDD); the centres and
// rights only for the four average-cost reports (rights lists are null with the switch off).
StatisticsProcedure ReportProcedure(StatisticsReport report, const QString &dateFrom,
                                    const QString &dateTo, const ReportCentres &centres = {},
                                    const ReportRights &rights = {});
// The procedure call as the dialect writes it (for the catalogue: the program calls
// CallProcedure with the same arguments).
Statement ReportProcedureStatement(const StatisticsProcedure &procedure, const SqlDialect &dialect);
// The rows of a run ("... from BM_YYSFTJ where ID0000=:lvID0000 order by ...").
Statement ReportResultStatement(StatisticsReport report, double run);
// Removes the rows of a run.
Statement ReportRunDeleteStatement(double run);

// --- same-period comparison reports

struct SamePeriodConditions
{
    bool inpatient = true;
    bool byYear = false; // outpatient "按年"
    QDate date;          // any day of the month (or year) to report
    ReportCentres centres;
    bool mainFromList = false; // the big centre is an entry read from IC_YBBRLB
    ReportRights rights;
};

// The bounds of a period: "YYYYMM01".."YYYYMM31" (or "YYYY0101".."YYYY1231" by year), and of
// the comparison period one year earlier (29 February becomes 28 February).
struct ReportPeriod
{
    QString first;
    QString last;
};
ReportPeriod SamePeriodThis(const SamePeriodConditions &c);
ReportPeriod SamePeriodLast(const SamePeriodConditions &c);

// The department income of a period against the same period a year earlier.
Statement SamePeriodStatement(const SamePeriodConditions &c, const SqlDialect &dialect);

// --- re-sorting by the grid's sort markers

enum class SortMark
{
    None,
    Up,  // descending
    Down // ascending
};
struct GridSortColumn
{
    QString field;
    SortMark mark = SortMark::None;
};

// The output names of a select list as the re-sort finds them: parenthesised groups
// removed, then per comma-separated item its quoted alias, the text after its last blank, or
// the item itself; empty when the list holds "*".
QStringList SelectListAliases(const QString &upperStatement);
// " ORDER BY K1 DESC,K2" from the grid's columns in column order (keys replaced by the last
// alias that contains the field name); empty when no column is marked.
QString GridOrderClause(const QList<GridSortColumn> &columns, const QStringList &aliases);
// A statement re-sorted by the grid: upper-cased, cut before its first "ORDER", the order
// clause appended; the parameters keep their values by position. Text that does not begin
// with SELECT comes back unchanged.
Statement ReorderedStatement(const Statement &statement, const QList<GridSortColumn> &columns);
// The direct-statement variant: upper-cased, cut before "ORDER", wrapped as
// "select * from (" + text + ")" and ordered by the grid's field names.
Statement WrappedReorderedStatement(const Statement &statement,
                                    const QList<GridSortColumn> &columns,
                                    const SqlDialect &dialect);
