#pragma once

#include <QString>

class DataSet;

// The shared single-statement routines. Errors raised inside are not caught here: a caller
// that sends a write catches them and sends "RollBack".

// Runs `sql` without result on the data module's qryGeneral. "Commit" and "RollBack" (any
// case, optional ";") end the main connection's open transaction and begin the next one.
void ExecSql(const QString &sql);
// The same on a given query object.
void ExecSqlOn(DataSet &query, const QString &sql);
// The next value of a sequence (the name trimmed; it must be an identifier, optionally
// behind a schema name), read on qryGeneral.
qint64 NextSequenceValue(const QString &sequenceName);
qint64 NextSequenceValueOn(DataSet &query, const QString &sequenceName);
// Sets the workstation's clock (ActiveSystemClock) to the database server's time, read on
// qryGeneral. Differences under a second are left alone; a refusal is ignored.
void SyncClockWithServer();
void SyncClockWithServerOn(DataSet &query);
