#pragma once

#include "analysis/ReportStatements.h"

#include <QString>
#include <QVariant>

#include <functional>

class DataSet;

// The connection the statistics-procedure reports run on: a copy of the main connection
// (same server, schema and user) that commits nothing by itself here, because each run is
// one transaction of its own. The run's rows are written, read and removed inside it, so
// no other session ever sees them and nothing pending on the main connection is touched by
// the report's clean-up.
inline const QString ReportAlias = QStringLiteral("His_Report");

// Opens the report connection as a copy of the main connection when it is not open or the
// main connection has been opened anew since. Failure raises DbError.
void EnsureReportConnection();

// How a report removes its run's rows after reading them.
enum class ReportCleanup
{
    Delete,  // "delete from BM_YYSFTJ where ID0000=..." and commit
    Rollback // roll the run's transaction back (no delete statement is sent)
};

// What a run of a statistics procedure came to.
struct ReportRunOutcome
{
    bool ok = false;       // false: the procedure reported a problem, the target is unchanged
    double run = 0;        // the run number
    QString userMessage;   // AS_YHMSG0
    QString systemMessage; // AS_SYSMSG
    Statement result;      // the statement the rows were read with
};

// Runs a statistics procedure on the report connection and, when it reports no problem
// (AS_YHMSG0 empty), opens `target` (a data set on ReportAlias) on the run's rows through
// `resultOf(run)`, then removes the rows as `cleanup` says; everything inside one
// transaction, which a failure rolls back (DbError raised, the target unchanged).
ReportRunOutcome RunStatisticsReport(DataSet &target, const StatisticsProcedure &procedure,
                                     const std::function<Statement(double run)> &resultOf,
                                     ReportCleanup cleanup);
