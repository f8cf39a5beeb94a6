#pragma once

#include "db/SqlDialect.h"

#include <QSqlDatabase>
#include <QVariantMap>

// Calls a stored procedure with named inputs and outputs and returns the outputs by the
// names given in `outputs` (numbers as exact Decimal where the database gives them so).
// Oracle: "begin NAME(A=>:A, B=>:B); end;" with output binds. PostgreSQL: the procedure is a
// function returning its OUT parameters, called as "select * from NAME(A => :A, ...)".
// Failure raises DbError; a call without the named output raises DbError as well.
QVariantMap CallProcedure(QSqlDatabase db, const QString &name, const ProcedureArguments &inputs,
                          const ProcedureArguments &outputs = ProcedureArguments());
