/*
 * Loads a print template from its template tables into a TPrintTemplate and reads the data its
 * statements select. LoadTemplate resets every member, reads each table through RecordsOfDataSet
 * on one reused DataSet, and builds the definition. It then lets the caller's prompts fill the
 * parameters and expands template variables against context(). Finally it binds the parameters
 * into the main and grid SQL and keeps their rows through RowsOfDataSet. context() combines the
 * session with the loaded definition and grid, so its gridRowCount only says something once the
 * grid statement has been bound.
 */
#include "templates/TPrintTemplate.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "db/DataSet.h"
#include "templates/TemplateStatements.h"

// Copies the data set in presentation order: rowAt(p) maps position p to the underlying row index,
// so the rows come out in the order the data set presents them. Each field's type id is kept
// alongside its name.
TemplateRows RowsOfDataSet(const DataSet &dataSet)
{
    QStringList fields;
    QList<int> types;
    for (int c = 0; c < dataSet.fieldCount(); ++c) {
        fields.append(dataSet.fieldName(c));
        types.append(dataSet.fieldType(c).id());
    }
    TemplateRows rows(fields);
    rows.types = types;
    for (int p = 0; p < dataSet.recordCount(); ++p) {
        const int r = dataSet.rowAt(p);
        QVariantList row;
        row.reserve(fields.size());
        for (int c = 0; c < fields.size(); ++c)
            row.append(dataSet.valueAt(r, c));
        rows.appendRow(std::move(row));
    }
    return rows;
}

// Builds one record per row, keyed by upper-cased field name, so lookups into the template tables
// don't depend on the case the database reports.
QList<TemplateRecord> RecordsOfDataSet(const DataSet &dataSet)
{
    QList<TemplateRecord> records;
    for (int p = 0; p < dataSet.recordCount(); ++p) {
        const int r = dataSet.rowAt(p);
        TemplateRecord record;
        for (int c = 0; c < dataSet.fieldCount(); ++c)
            record.insert(dataSet.fieldName(c).toUpper(), dataSet.valueAt(r, c));
        records.append(record);
    }
    return records;
}

TemplateContext TPrintTemplate::context() const
{
    const SessionContext &s = Session();
    TemplateContext c;
    c.operatorName = s.OperatorName;
    c.deptName = s.DeptName;
    c.deptId = s.DeptId;
    c.operatorId = s.OperatorId;
    c.hospitalShortName = s.HospitalShortName;
    c.callerValues = m_callerValues;
    c.params = m_definition.params;
    c.rowsPerPage = m_definition.rowsPerPage;
    // -1 marks that no grid statement is bound (empty text), as distinct from a bound grid that
    // returned zero rows.
    c.gridRowCount = m_gridStatement.text().isEmpty() ? -1 : m_grid.rowCount();
    return c;
}

bool TPrintTemplate::LoadTemplate(const QStringList &callerValues, const QString &systemCode,
                                  int templateId, const TemplatePrompts &prompts)
{
    // Every member is reset before any read, so a failed or cancelled load leaves no rows or
    // statements from a previous template behind.
    m_definition = {};
    m_main = {};
    m_grid = {};
    m_mainStatement = {};
    m_gridStatement = {};
    m_callerValues = callerValues;
    m_error.clear();

    const SqlDialect &d = MainDialect();
    TemplateTables tables;
    DataSet query;
    try {
        // Each table read opens, copies and closes the same query. An AppError from any of them
        // aborts the whole load, with its text kept in m_error.
        const auto read = [&](const Statement &s) {
            query.open(s);
            QList<TemplateRecord> records = RecordsOfDataSet(query);
            query.close();
            return records;
        };
        tables.header =
            read(TemplateTableStatement(d, TemplateTable::Header, systemCode, templateId));
        read(TemplateTableStatement(d, TemplateTable::Temp1, systemCode, templateId));
        tables.labels =
            read(TemplateTableStatement(d, TemplateTable::Label, systemCode, templateId));
        tables.edits = read(TemplateTableStatement(d, TemplateTable::Edit, systemCode, templateId));
        tables.dates = read(TemplateTableStatement(d, TemplateTable::Date, systemCode, templateId));
        tables.lines = read(TemplateTableStatement(d, TemplateTable::Line, systemCode, templateId));
        tables.gridColumns =
            read(TemplateTableStatement(d, TemplateTable::GridCol, systemCode, templateId));
        tables.grids = read(TemplateTableStatement(d, TemplateTable::Grid, systemCode, templateId));
        tables.params = read(TemplateParamsStatement(d, systemCode, templateId));
        tables.sqlList = read(TemplateSqlListStatement(d, systemCode, templateId));
    } catch (const AppError &e) {
        m_error = e.text();
        return false;
    }
    // An empty header result means there is no template with this id for this system code.
    if (tables.header.isEmpty()) {
        m_error = QStringLiteral("打印模板%1不存在").arg(templateId);
        return false;
    }
    m_definition = BuildTemplateDefinition(tables);
    TemplateDefinition &t = m_definition;
    // dataSrc 0 means the template fetches its own rows. Any other value skips the parameter step
    // and both statements.
    const bool withData = t.header.dataSrc == 0;

    // parameters: asked when one of them is not a system value
    QString chosenSql;
    if (withData && !t.params.isEmpty()) {
        bool ask = false;
        for (const TSqlParam &p : t.params)
            ask = ask || !p.name.startsWith(QLatin1String("XT"));
        if (ask) {
            // A missing askParameters callback is treated like a cancel, so a template that needs
            // input fails instead of running with unfilled values.
            if (!prompts.askParameters || !prompts.askParameters(t.header.nameCn, t.params,
                                                                 t.sqlList, templateId, &chosenSql))
                return false;
        }
        // The context is taken after the dialog, so variables see what the user entered.
        // gridRowCount is -1 at this point because the grid statement was cleared above.
        TemplateContext c = context();
        for (TSqlParam &p : t.params) {
            if (IsTemplateVariable(p.name))
                p.value = ExpandTemplateVariable(p.name, c);
        }
    }

    // Bind values are computed once from the final parameters and shared by the main statement and
    // every grid statement.
    const QList<TemplateBindValue> values = TemplateBindValues(t.params);
    // Binds and runs one statement into rows. On an SQL error it clears the rows, shows the
    // unbound SQL through the message prompt if one is set, and returns false. The load as a whole
    // still succeeds.
    const auto open = [&](const QString &sql, Statement &statement, TemplateRows &rows) {
        statement = BindTemplateParameters(sql, values);
        try {
            query.open(statement);
            rows = RowsOfDataSet(query);
            query.close();
            return true;
        } catch (const AppError &) {
            query.close();
            rows = {};
            if (prompts.message)
                prompts.message(QStringLiteral("无效的SQL语句：") + sql, QStringLiteral("报表"));
            return false;
        }
    };
    if (withData && !t.header.sql.trimmed().isEmpty())
        open(t.header.sql, m_mainStatement, m_main);

    // Every grid gets the chosen alternative SQL, but only the first grid whose statement opens
    // fills m_grid. A failed open leaves m_grid closed, so the next grid gets a try, and stores an
    // empty statement, so context() reports -1.
    for (TxxGrid &g : t.grids) {
        if (!chosenSql.isEmpty())
            g.sql = chosenSql;
        if (withData && !g.sql.trimmed().isEmpty() && !m_grid.isOpen) {
            Statement s;
            if (!open(g.sql, s, m_grid))
                s = {};
            m_gridStatement = s;
        }
    }
    return true;
}
