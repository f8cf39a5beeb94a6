/*
 * Runs a statistics procedure and reads the rows it leaves, all inside one transaction on the
 * worker connection of a WorkerRead. RunStatisticsReport passes a task to WorkerRead::run. The
 * task calls the procedure and stops early on a user message or a stop request. Otherwise it reads
 * the run's rows with the statement that resultOf builds from the run number, then either deletes
 * those rows and commits or rolls back. The task and the calling thread share the outcome through
 * a shared pointer, which the caller reads back once run has returned.
 */
#include "analysis/ReportRun.h"

#include "db/Connections.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/Procedures.h"
#include "db/SqlExec.h"
#include "db/WorkerRead.h"

#include <QSqlQuery>

#include <memory>

ReportRunOutcome RunStatisticsReport(WorkerRead &read, DataSet &target,
                                     const StatisticsProcedure &procedure,
                                     const std::function<Statement(double run)> &resultOf,
                                     ReportCleanup cleanup)
{
    // the worker thread writes it; this thread reads it only when the task has ended
    auto outcome = std::make_shared<ReportRunOutcome>();
    const WorkerRead::Outcome how = read.run(
        target,
        [outcome, procedure, resultOf,
         cleanup](WorkerTaskContext &context) -> std::optional<WorkerTaskRows> {
            *outcome = ReportRunOutcome();
            QSqlDatabase &db = context.db;
            // the statements outlive the transaction: a failed one is let go after the
            // roll-back, not inside the failed transaction
            QSqlQuery read(db);
            QSqlQuery remove(db);
            TransactionGuard guard(db); // left without commit: everything is rolled back
            const QVariantMap out =
                CallProcedure(db, procedure.name, procedure.inputs, StatisticsProcedure::outputs());
            outcome->userMessage = out.value(QStringLiteral("AS_YHMSG0")).toString();
            outcome->systemMessage = out.value(QStringLiteral("AS_SYSMSG")).toString();
            // Returning nullopt here leaves the guard uncommitted, so the procedure's rows are
            // rolled back and ok stays false; the two messages are still reported.
            if (!outcome->userMessage.trimmed().isEmpty() || context.stop)
                return std::nullopt;
            outcome->run = out.value(QStringLiteral("AD_ID0000")).toString().toDouble();
            outcome->result = resultOf(outcome->run);
            WorkerTaskRows rows{outcome->result, {}};
            // Forward-only reading streams the rows once; HighPrecision keeps numeric columns from
            // being converted to double.
            read.setForwardOnly(true);
            read.setNumericalPrecisionPolicy(QSql::HighPrecision);
            RunStatement(read, outcome->result);
            rows.rows =
                ReadLoadedResult(db, read, outcome->result.text(), {&context.rows, &context.stop});
            read.finish();
            // A stop during the read returns before the delete, so the guard rolls the run back.
            if (context.stop)
                return std::nullopt;
            if (cleanup == ReportCleanup::Delete) {
                RunStatement(remove, ReportRunDeleteStatement(outcome->run));
                remove.finish();
                guard.commit();
            } else {
                guard.rollback();
            }
            outcome->ok = true;
            return rows;
        });
    // A cancelled run returns a fresh outcome, which drops any messages the worker had set.
    if (how == WorkerRead::Outcome::Cancelled) {
        ReportRunOutcome cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    return *outcome;
}
