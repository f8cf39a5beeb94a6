/*
 * Runs a stored procedure on a Qt SQL connection and returns its outputs by name. The dialect
 * builds the call, binding outputs after the inputs. The call starts work on the connection first,
 * then reads the outputs either as columns of one result row or as bound output values, as the
 * dialect says. Numbers that high precision delivers as text are turned back into Decimal when the
 * output is floating point.
 */
#include "db/Procedures.h"

#include "db/Connections.h"
#include "db/DbError.h"
#include "db/Decimal.h"
#include "db/SqlExec.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Numbers read in high precision arrive as text; give them back as exact decimals.
QVariant exactValue(const QVariant &value, QMetaType fieldType)
{
    // Only string values whose field type is Double or Float are converted; text that
    // Decimal::parse rejects is passed on unchanged.
    if (value.isNull() || value.typeId() != QMetaType::QString ||
        (fieldType.id() != QMetaType::Double && fieldType.id() != QMetaType::Float))
        return value;
    const auto d = Decimal::parse(value.toString());
    return d ? QVariant::fromValue(*d) : value;
}

// The binds of the outputs: they follow the inputs in the call.
QStringList outputBinds(const ProcedureArguments &inputs, const ProcedureArguments &outputs)
{
    QStringList names;
    for (int i = 0; i < outputs.size(); ++i)
        names << ProcedureBindName(int(inputs.size()) + i);
    return names;
}

} // namespace

QVariantMap CallProcedure(QSqlDatabase db, const QString &name, const ProcedureArguments &inputs,
                          const ProcedureArguments &outputs)
{
    // Registered before any Decimal is put into a QVariant for the result map.
    Decimal::registerMetaType();
    const SqlDialect &dialect = DialectOf(db);
    const Statement call = dialect.procedureCall(name, inputs, outputs);
    if (!db.isOpen())
        throw DbError(QStringLiteral("The connection is not open"), call.text());

    BeginWorkBefore(db, true); // procedures change data
    QSqlQuery query(db);       // outlives the scope, see DataSet::open
    StatementScope scope(db);
    query.setForwardOnly(true);
    // High precision makes the driver hand numbers over as text, which exactValue then parses.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    const QStringList outputNames = outputBinds(inputs, outputs);
    RunStatement(query, call, outputNames);

    QVariantMap result;
    if (dialect.procedureOutputsAsRow()) {
        // One row is expected; a driver error raised while fetching it is reported before any
        // column is looked at.
        const bool hasRow = query.next();
        if (query.lastError().isValid())
            throw DbError(query.lastError(), call.text());
        const QSqlRecord record = query.record();
        for (const auto &[output, prototype] : outputs) {
            const int column = record.indexOf(output); // QSqlRecord matches without case
            // Every requested output must be in that row; a missing one throws, so no partial map
            // is returned.
            if (!hasRow || column < 0)
                throw DbError(QStringLiteral("%1 returned no output %2").arg(name, output),
                              call.text());
            result.insert(output, exactValue(query.value(column), record.field(column).metaType()));
        }
    } else {
        for (int i = 0; i < outputs.size(); ++i) {
            const QVariant v = query.boundValue(u':' + outputNames[i]);
            result.insert(outputs[i].first, exactValue(v, outputs[i].second.metaType()));
        }
    }
    // Finishing and releasing happen only on success; when an exception is thrown, both are left
    // to the destructors.
    query.finish();
    scope.release();
    return result;
}
