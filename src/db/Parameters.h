#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QList>
#include <QString>

#include <memory>

class DataSet;

// System parameters (XT_XTCS00) and user parameters (XT_YHCS00).

// One parameter: name and value, both trimmed.
struct TCS
{
    QString name;
    QString value;
};

// The system parameters of one program: every row marked for all programs ("999") or
// listing the program in the comma-separated SYXT00, loaded at once when created.
class Tparameter
{
public:
    // Loads through the data module's qryGeneral.
    explicit Tparameter(const QString &systemCode);
    // Loads through a given query object.
    Tparameter(DataSet &query, const QString &systemCode);

    void LoadParameter(const QString &systemCode);
    void LoadParameterOn(DataSet &query, const QString &systemCode);

    // The value of the first parameter whose name equals `name` (trimmed) without regard
    // to case; the default when there is none or its value is empty.
    QString GetCS(const QString &name, const QString &defaultValue) const;

    const QList<TCS> &pairs() const { return m_pairs; }

private:
    QList<TCS> m_pairs;
};

Statement SystemParametersStatement(const SqlDialect &dialect, const QString &systemCode);

// The process's parameter object: created at the first sign-in and kept for the rest of the
// process. CreateParameters loads it (errors reach the caller) and replaces any earlier one.
Tparameter &CreateParameters(const QString &systemCode);
void SetParameters(std::unique_ptr<Tparameter> parameters);
Tparameter *Parameters(); // nullptr before the first sign-in
// A parameter of the process's object; the default when there is no object yet.
QString GetCS(const QString &name, const QString &defaultValue);

// The two settings of the notice poll. Read on a query object of its own; any database
// failure yields the switch "N" and 10000 ms.
struct NoticePollSettings
{
    QString enabled = QStringLiteral("N"); // "Y" switches the poll on
    int intervalMs = 10000;
};
Statement NoticeSwitchStatement();
Statement NoticeIntervalStatement();
NoticePollSettings ReadNoticePollSettings(DataSet &query);
NoticePollSettings ReadNoticePollSettings(); // on a query object of the main connection

// The suite-wide loaders run when the main window is shown: their values serve the other
// programs of the suite and are not kept. Errors reach the caller.
QList<Statement> SystemParameterLoaderStatements(const SqlDialect &dialect);
QList<Statement> UserParameterLoaderStatements(const SqlDialect &dialect, qint64 operatorId,
                                               qint64 deptId);
void LoadSystemParameters();
void LoadUserParameters();
void LoadParameters(); // LoadSystemParameters, then LoadUserParameters
