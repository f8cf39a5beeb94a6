#pragma once

#include "db/Statement.h"
#include "templates/PrintTemplate.h"

#include <functional>

class DataSet;

// What loading a template asks of the window that loads it (the loader itself shows
// nothing).
struct TemplatePrompts
{
    // The parameter dialog: fills display and value of the entered parameters and the
    // chosen alternative grid statement; false when cancelled.
    std::function<bool(const QString &templateName, QList<TSqlParam> &params,
                       const QList<TemplateSqlChoice> &sqlList, int templateId, QString *chosenSql)>
        askParameters;
    // A message box (text, caption).
    std::function<void(const QString &text, const QString &caption)> message;
};

// A print template loaded from the template tables, with its parameters filled in and the
// rows of its main and grid statements read.
class TPrintTemplate
{
public:
    // Reads the template `templateId` of `systemCode` on the main connection, asks its
    // parameters and reads its rows. False when a table could not be read (errorText()
    // says why) or the parameter dialog was cancelled.
    bool LoadTemplate(const QStringList &callerValues, const QString &systemCode, int templateId,
                      const TemplatePrompts &prompts);

    const TemplateDefinition &definition() const { return m_definition; }
    const TemplateRows &mainRows() const { return m_main; }
    const TemplateRows &gridRows() const { return m_grid; }
    const Statement &mainStatement() const { return m_mainStatement; }
    const Statement &gridStatement() const { return m_gridStatement; }
    QString errorText() const { return m_error; }
    // The variables' context: the signed-in operator, the parameters, the caller values.
    TemplateContext context() const;

private:
    TemplateDefinition m_definition;
    TemplateRows m_main;
    TemplateRows m_grid;
    Statement m_mainStatement;
    Statement m_gridStatement;
    QStringList m_callerValues;
    QString m_error;
};

// The rows of an open data set, for the layout.
TemplateRows RowsOfDataSet(const DataSet &dataSet);
// The records of an open data set (field names upper case).
QList<TemplateRecord> RecordsOfDataSet(const DataSet &dataSet);
