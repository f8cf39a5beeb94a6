#include "analysis/ReportRun.h"

#include "db/Connections.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/Procedures.h"
#include "db/SqlExec.h"

#include <QSqlQuery>

void EnsureReportConnection()
{
    {
        // the handles go before the connection may be removed
        const QSqlDatabase main = ConnectionOf(MainAlias);
        const QSqlDatabase report = ConnectionOf(ReportAlias);
        if (report.isValid() && ConnectionSignature(report) == ConnectionSignature(main) &&
            (report.isOpen() || IsConnectionLost(report)))
            return; // a dropped session is opened again by the run's transaction
    }
    OpenConnectionLike(ReportAlias, MainAlias);
}

ReportRunOutcome RunStatisticsReport(DataSet &target, const StatisticsProcedure &procedure,
                                     const std::function<Statement(double run)> &resultOf,
                                     ReportCleanup cleanup)
{
    EnsureReportConnection();
    QSqlDatabase db = ConnectionOf(ReportAlias);
    ReportRunOutcome outcome;
    try {
        TransactionGuard guard(db);
        const QVariantMap out =
            CallProcedure(db, procedure.name, procedure.inputs, StatisticsProcedure::outputs());
        outcome.userMessage = out.value(QStringLiteral("AS_YHMSG0")).toString();
        outcome.systemMessage = out.value(QStringLiteral("AS_SYSMSG")).toString();
        if (!outcome.userMessage.trimmed().isEmpty())
            return outcome; // the guard rolls back whatever the procedure left
        outcome.run = out.value(QStringLiteral("AD_ID0000")).toString().toDouble();
        outcome.result = resultOf(outcome.run);
        // read aside first: a failure leaves the target as it was
        LoadedResult rows;
        {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.setNumericalPrecisionPolicy(QSql::HighPrecision);
            RunStatement(query, outcome.result);
            rows = ReadLoadedResult(db, query, outcome.result.text());
        }
        if (cleanup == ReportCleanup::Delete) {
            QSqlQuery query(db);
            RunStatement(query, ReportRunDeleteStatement(outcome.run));
            guard.commit();
        } else {
            guard.rollback();
        }
        target.setConnectionAlias(ReportAlias);
        target.adoptResult(outcome.result, std::move(rows));
        outcome.ok = true;
        return outcome;
    } catch (const DbError &e) {
        if (e.isConnectionLost())
            NoteConnectionLost(db);
        throw;
    }
}
