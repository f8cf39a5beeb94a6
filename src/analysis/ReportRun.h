#pragma once

#include "analysis/ReportStatements.h"

#include <QString>
#include <QVariant>

#include <functional>

class DataSet;
class WorkerRead;

// How a report removes its run's rows after reading them.
enum class ReportCleanup
{
    Delete,  // "delete from BM_YYSFTJ where ID0000=..." and commit
    Rollback // roll the run's transaction back (no delete statement is sent)
};

// What a run of a statistics procedure came to.
struct ReportRunOutcome
{
    bool ok = false;        // false: cancelled or a procedure problem, the target is unchanged
    bool cancelled = false; // stopped by the operator
    double run = 0;         // the run number
    QString userMessage;    // AS_YHMSG0
    QString systemMessage;  // AS_SYSMSG
    Statement result;       // the statement the rows were read with
};

// Runs a statistics procedure in the worker thread of `read`, on its connection, while the
// window shows the read's progress and may cancel it (the running statement is stopped on
// the server). When the procedure reports no problem (AS_YHMSG0 empty) the run's rows are
// read through `resultOf(run)` (called in the worker thread) and removed as `cleanup` says,
// and `target` takes them. Everything is one transaction of the worker connection: a
// cancel, a problem reported by the procedure or a failure (DbError raised) rolls it back,
// so that no row of the run remains and the target stays as it was. The run's rows are
// never seen by another session, nor is anything pending on the main connection touched.
ReportRunOutcome RunStatisticsReport(WorkerRead &read, DataSet &target,
                                     const StatisticsProcedure &procedure,
                                     const std::function<Statement(double run)> &resultOf,
                                     ReportCleanup cleanup);
