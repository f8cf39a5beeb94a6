#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

// A print template as the template tables define it (t_ctltemp and its object tables):
// positions and sizes in tenths of a millimetre, paper in millimetres, colours as integers
// with red in the low byte. Flags are on exactly when their text is "1".

struct TemplateFont
{
    QString name = QStringLiteral("宋体");
    int size = 9; // points
    bool bold = false;
    bool italic = false;
    int color = 0; // red in the low byte
};

struct TxxLabel
{
    QString name; // object name + "Design"
    QString caption;
    QString field;
    bool print = true;
    bool visual = true;
    TemplateFont font;
    int hAlign = 0; // 0 left, 1 right, 2 centred
    int vAlign = 2; // 0 top, 1 bottom, other centred
    bool disperse = false;
    int left = 0, top = 0, width = 0, height = 0;
};

// An edit has no fixed caption; its text always comes from its field.
using TxxEdit = TxxLabel;
using TxxDate = TxxLabel;

struct TxxLine
{
    QString name;
    int color = 0;
    bool print = true;
    bool visual = true;
    int left = 0, top = 0, length = 0;
    int direction = 1; // 1 horizontal, other vertical
};

struct TGridHead
{
    QString caption;
    bool merged = false;
};

struct TxxGridCol
{
    int colId = 0;
    QList<TGridHead> heads; // top level first
    QString field;
    int align = 0; // 0 left, 1 right, 2 centred
    int width = 0;
    int pageType = 0; // 0 page footer, 1 report total, 2 both
    int dataType = 0; // 0 text, 1 count, 2 sum
    QString pageText;
    QString totalText;
    bool visual = true;
    bool print = true;
    bool fixed = false;
};

struct TxxGrid
{
    int sequence = 0;
    QString name;
    QString sql;
    QString masterField;
    int fixRows = 1;
    int left = 0, top = 0, width = 0, height = 0;
    int fixHeight = 60;
    int detailHeight = 60;
    TemplateFont headerFont;
    TemplateFont dataFont;
    int fixColor = 0xFFFFFF;
    int lineColor = 0;
    int borderStyle = 0;
    int borderColor = 0;
    bool printHeader = true, printDetail = true, printVLine = true, printHLine = true;
    int interval = 0;
    bool fillAll = false;
    bool visual = true;
    QList<TxxGridCol> columns;

    int levelCount() const { return columns.isEmpty() ? 0 : int(columns.first().heads.size()); }
    // The hidden column whose top caption holds "打印横线": its value changes draw lines.
    int groupColumn() const;
    bool hasPageFooter() const;
    bool hasReportTotal() const;
};

// A template parameter (t_sqlparams).
struct TSqlParam
{
    int sequence = 0;
    int paramId = 0;
    QString name;
    int editKind = 0;  // 0 text .. 6 lookup
    int valueKind = 0; // 0 and 2: a text value
    QString choiceText;
    QString display;
    QString value; // as entered (never quoted: values are bound)
    bool isText() const { return valueKind == 0 || valueKind == 2; }
};

struct TemplateSqlChoice
{
    QString caption;
    QString sql;
};

struct TemplateHeader
{
    QString sysId;
    int tempId = 0;
    QString nameCn;
    QString sql;
    int width = 210;  // mm
    int height = 297; // mm
    int orientation = 0;
    int dataSrc = 0;
    int model = 0;
    int modelColCount = 1;
    int modelRowCount = 1;
    bool menuShow = false;
};

struct TemplateDefinition
{
    TemplateHeader header;
    QList<TxxLabel> labels;
    QList<TxxEdit> edits;
    QList<TxxDate> dates;
    QList<TxxLine> lines;
    QList<TxxGrid> grids;
    QList<TSqlParam> params;
    QList<TemplateSqlChoice> sqlList;
    int rowsPerPage = 20;
};

// One record of a template table: field name (upper case) -> value.
using TemplateRecord = QHash<QString, QVariant>;

// The rows of the template tables of one template, as read.
struct TemplateTables
{
    QList<TemplateRecord> header; // t_ctltemp (first row used)
    QList<TemplateRecord> labels, edits, dates, lines, grids, gridColumns, params, sqlList;
};

// Builds the template from its table rows: flags, alignments, fonts, grid columns placed by
// F_ColID with every column given the same number of header levels, footer texts split at
// "|", rows per page. Pure: no database, no widgets. Columns whose F_ColID lies outside
// 0..n-1 are dropped (their place is kept empty rather than crashing).
TemplateDefinition BuildTemplateDefinition(const TemplateTables &tables);

// Rows of a result held for rendering: field names and values, fields found without regard
// to case.
class TemplateRows
{
public:
    TemplateRows() = default;
    TemplateRows(QStringList fields, QList<QVariantList> rows = {});
    const QStringList &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    int rowCount() const { return int(m_rows.size()); }
    QVariant value(int row, int column) const;
    QString text(int row, int column) const;
    // Field types (QMetaType ids) where known; text fields when unknown.
    QList<int> types;
    void appendRow(QVariantList row) { m_rows.append(std::move(row)); }
    bool isOpen = false;

private:
    QStringList m_fields;
    QHash<QString, int> m_index;
    QList<QVariantList> m_rows;
};

// What the variables of a template read: the operator context, the parameters, the caller
// values and the clock.
struct TemplateContext
{
    QString operatorName;
    QString deptName;
    qint64 deptId = 0;
    qint64 operatorId = 0;
    QString hospitalShortName;
    QDateTime now = QDateTime::currentDateTime();
    QStringList callerValues;
    QList<TSqlParam> params;
    // Rows of the grid statement (for "TOTALPAGE"); negative when the statement is empty.
    int gridRowCount = -1;
    int rowsPerPage = 20;
    int pageCounter = 0; // raised by every "PAGE" expansion
};

// A name of at least four characters beginning with "XT_", "CS_" or "DY_" (any case).
bool IsTemplateVariable(const QString &name);
// The variable's text; empty when the name is no variable.
QString ExpandTemplateVariable(const QString &name, TemplateContext &context);
// A field expression over row `row` of `rows` (+, -, *, /, || or a plain field name).
QString EvaluateFieldExpression(const TemplateRows &rows, int row, const QString &expression,
                                const QStringList &callerValues = {});
// The long date "yyyy年MM月dd日".
QString LongDateText(const QDate &date);
