#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"
#include "templates/PrintTemplate.h"

// Statements of the print templates and the integrated reports. Every outside value is
// bound; parameter values of the hospitals' own statements are bound too (see
// BindTemplateParameters), never pasted into the text.

// The template tables of one template, in the order they are read: t_ctltemp, t_CtlTemp1,
// t_CtlLabel, t_CtlEdit, t_CtlDate, t_CtlLine, t_CtlGridCol, t_CtlGrid.
enum class TemplateTable
{
    Header,
    Temp1,
    Label,
    Edit,
    Date,
    Line,
    GridCol,
    Grid
};
Statement TemplateTableStatement(const SqlDialect &dialect, TemplateTable table,
                                 const QString &systemCode, int templateId);
// One row per parameter name (the first by sequence and id).
Statement TemplateParamsStatement(const SqlDialect &dialect, const QString &systemCode,
                                  int templateId);
// The alternative grid statements.
Statement TemplateSqlListStatement(const SqlDialect &dialect, const QString &systemCode,
                                   int templateId);
// The number of rows of a grid statement (the "TOTALPAGE" variable).
Statement TemplateRowCountStatement(const SqlDialect &dialect, const Statement &grid);

// A hospital's statement with its ":name" references bound to the parameters' values.
// References are whole names (":d" does not touch ":dend"), found outside quoted texts and
// PostgreSQL casts ("::"); names are matched as written, then without regard to case. Text
// values are bound as texts; other values as numbers when they read as one, else as texts
// (an empty one as null). References to no parameter stay as they are.
struct TemplateBindValue
{
    QString name;
    QString value;
    bool text = true;
};
Statement BindTemplateParameters(const QString &sql, const QList<TemplateBindValue> &values);
QList<TemplateBindValue> TemplateBindValues(const QList<TSqlParam> &params);

// --- integrated reports

// The reports the operator may use, by type (operator 0: every report in use).
Statement ReportTreeStatement(const SqlDialect &dialect, qint64 operatorId);
// One report's row, its parameters, its SQL pieces and its pre-processing parameters.
Statement ReportRowStatement(const SqlDialect &dialect, const QString &reportId);
Statement ReportParamsStatement(const SqlDialect &dialect, const QString &reportId);
Statement ReportSqlStatement(const SqlDialect &dialect, const QString &reportId);
Statement ReportPreprocessStatement(const SqlDialect &dialect, const QString &reportId);
