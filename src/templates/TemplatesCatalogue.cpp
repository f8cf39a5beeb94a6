// The print templates' part of the statement catalogue (see db/StatementCatalogue.h): the
// template tables, the parameters, the alternative grid statements and the page count.
#include "db/StatementCatalogue.h"
#include "templates/TFrmBB_FORM.h"
#include "templates/TemplateStatements.h"

namespace {

// Fills the "templates" section of the catalogue, adding each statement under its own name. Names
// with a slash group several variants of one statement kind. All statements but the
// parameter-binding and report-building ones are built against the catalogue's SQL dialect.
void addTemplateStatements(StatementCatalogue &c)
{
    const SqlDialect &d = c.dialect();
    // The settings' system code is passed to each template table statement, to the parameter
    // statement and to the SQL-list statement.
    const QString q = c.settings().systemCode;
    // One name for each template table. The loop below turns each into a
    // "TemplateTableStatement/<name>" entry, so adding a row here adds its entry.
    const struct
    {
        const char *name;
        TemplateTable table;
    } tables[] = {{"header", TemplateTable::Header},        {"temp1", TemplateTable::Temp1},
                  {"labels", TemplateTable::Label},         {"edits", TemplateTable::Edit},
                  {"dates", TemplateTable::Date},           {"lines", TemplateTable::Line},
                  {"grid columns", TemplateTable::GridCol}, {"grids", TemplateTable::Grid}};
    for (const auto &t : tables)
        c.add(QStringLiteral("TemplateTableStatement/") + QLatin1String(t.name),
              TemplateTableStatement(d, t.table, q, 1));
    c.add(QStringLiteral("TemplateParamsStatement"), TemplateParamsStatement(d, q, 1));
    c.add(QStringLiteral("TemplateSqlListStatement"), TemplateSqlListStatement(d, q, 1));
    // The row-count statement wraps a finished Statement whose single parameter tp1 is bound to a
    // text containing an apostrophe.
    c.add(QStringLiteral("TemplateRowCountStatement"),
          TemplateRowCountStatement(
              d, Statement(QStringLiteral("select ZYID00 from ZY_BRXXB0 where XM0000=:tp1"),
                           {{QStringLiteral("tp1"), QStringLiteral("O'Brien")}})));

    // a hospital's statement with its parameters bound
    c.add(QStringLiteral("BindTemplateParameters/text, number and a name that begins another"),
          BindTemplateParameters(
              QStringLiteral("select ZYID00 from ZY_BRXXB0 where XM0000=:name and ZYID00>:n "
                             "and CYRQ00 between :d and :dend"),
              {{QStringLiteral("name"), QStringLiteral("O'Brien; --"), true},
               {QStringLiteral("n"), QStringLiteral("120000"), false},
               {QStringLiteral("d"), QStringLiteral("20260101"), true},
               {QStringLiteral("dend"), QStringLiteral("20260131"), true}}));

    // integrated reports
    c.add(QStringLiteral("ReportTreeStatement/operator"), ReportTreeStatement(d, 1002));
    // Operator 0 gets its own entry beside a non-zero operator, so both cases are catalogued.
    c.add(QStringLiteral("ReportTreeStatement/operator 0"), ReportTreeStatement(d, 0));
    c.add(QStringLiteral("ReportRowStatement"), ReportRowStatement(d, QStringLiteral("R01")));
    c.add(QStringLiteral("ReportParamsStatement"), ReportParamsStatement(d, QStringLiteral("R01")));
    c.add(QStringLiteral("ReportSqlStatement"), ReportSqlStatement(d, QStringLiteral("R01")));
    // Builds a TReportParam from a name, a value kind and a source. The kinds used below, 1, 2 and
    // 3, are passed as plain numbers.
    const auto param = [](const char *name, int valueKind, const char *source) {
        TReportParam p;
        p.name = QString::fromLatin1(name);
        p.valueKind = valueKind;
        p.source = QString::fromLatin1(source);
        return p;
    };
    const TReportParam name = param("xm", 1, "0");
    const TReportParam batch = param("pch", 2, "2");
    // The arguments are the SQL text, the parameters in order, one pair of texts for each
    // parameter and a last text. Here the second pair is empty, and the SQL ends in two spaces.
    c.add(QStringLiteral("BuildReportStatement"),
          BuildReportStatement(
              QStringLiteral("select XM0000 from BM_BRXXB0 where XM0000=:xm and BRID00<>:pch  "),
              {name, batch}, {{QStringLiteral("O'Neil"), QStringLiteral("O'Neil")}, {}},
              QStringLiteral("7")));
    // Four parameters with four pairs of values in the same order. In the two date pairs the
    // members differ; each of the other pairs repeats one text. The last argument is an empty
    // QString.
    c.add(QStringLiteral("ReportProcedureStatement"),
          ReportProcedureStatement(d, QStringLiteral("SP_BB_KSFYTJ"),
                                   {param("ksrq", 3, "0"), param("jsrq", 3, "0"),
                                    param("ks", 2, "0"), param("ybzx", 1, "0")},
                                   {{QStringLiteral("20261201"), QStringLiteral("2026.12.01")},
                                    {QStringLiteral("20261231"), QStringLiteral("2026.12.31")},
                                    {QStringLiteral("3"), QStringLiteral("3")},
                                    {QStringLiteral("O'Neil"), QStringLiteral("O'Neil")}},
                                   QString()));
    c.add(QStringLiteral("ReportPreprocessStatement"),
          ReportPreprocessStatement(d, QStringLiteral("R02")));
}

// This runs during static initialisation and hands addTemplateStatements to the catalogue under
// "templates".
const bool registered = RegisterCatalogueSection("templates", addTemplateStatements);

} // namespace
