/*
 * Turns the rows of the template tables into a TemplateDefinition, holds query results in
 * TemplateRows for rendering, and expands the template's variables and field expressions into
 * text. BuildTemplateDefinition reads every value through the helpers in the anonymous namespace,
 * so a missing or malformed field falls back to a default instead of failing. The variable
 * expander takes its TemplateContext by reference because each "PAGE" expansion advances the
 * context's page counter, so the order of the calls decides the page numbers. Field expressions
 * read their operands through TemplateRows::text, so numbers, texts and caller values are all
 * treated as text first.
 */
#include "templates/PrintTemplate.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace {

// Field names are upper-cased because records are keyed in upper case; a missing field gives an
// invalid QVariant, whose text is empty.
QString textOf(const TemplateRecord &record, const char *field)
{
    return record.value(QString::fromLatin1(field).toUpper()).toString();
}

// Texts read as whole numbers; a text that is no number counts as `fallback`.
int numberOf(const TemplateRecord &record, const char *field, int fallback = 0)
{
    const QVariant v = record.value(QString::fromLatin1(field).toUpper());
    bool ok = false;
    // The value is parsed as text into a double and then truncated toward zero, so "12.7" gives 12
    // and "-3.9" gives -3. The finiteness and 1e9 checks keep the int conversion in range; "inf"
    // or "5e12" yield `fallback`.
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::abs(d) > 1e9)
        return fallback;
    return int(d);
}

bool flagOf(const TemplateRecord &record, const char *field)
{
    // The text is trimmed first, so " 1 " turns the flag on, while "Y", "true" or "2" leave it
    // off.
    return textOf(record, field).trimmed() == QLatin1String("1");
}

TemplateFont fontOf(const TemplateRecord &record, const char *name, const char *size,
                    const char *style, const char *color)
{
    TemplateFont font;
    const QString fontName = textOf(record, name).trimmed();
    if (!fontName.isEmpty())
        font.name = fontName;
    // The default size is 9, and any result is clamped to 1..400, so a size of 0 becomes 1 and
    // 1000 becomes 400.
    font.size = std::clamp(numberOf(record, size, 9), 1, 400);
    const QString styleText = textOf(record, style);
    // The style text is read position by position: the first character marks bold and the second
    // italic. "10" gives bold but not italic, and "1" alone gives bold only.
    font.bold = styleText.size() > 0 && styleText.at(0) == u'1';
    font.italic = styleText.size() > 1 && styleText.at(1) == u'1';
    font.color = numberOf(record, color, 0);
    return font;
}

// Labels, edits and dates share this reader because all three use the same TxxLabel fields.
TxxLabel textObjectOf(const TemplateRecord &r)
{
    TxxLabel o;
    o.name = textOf(r, "F_NameEG") + QStringLiteral("Design");
    o.caption = textOf(r, "F_Caption");
    o.field = textOf(r, "F_Field").trimmed();
    o.print = flagOf(r, "F_Print");
    o.visual = flagOf(r, "F_Visual");
    o.font = fontOf(r, "F_FontName", "F_FontSize", "F_FontStyle", "F_FontColor");
    o.hAlign = numberOf(r, "F_HAlign");
    o.vAlign = numberOf(r, "F_VAlign");
    o.disperse = flagOf(r, "F_Disperse");
    o.left = numberOf(r, "F_Left");
    o.top = numberOf(r, "F_Top");
    // Negative widths and heights are raised to 0. Left and top keep their sign.
    o.width = std::max(0, numberOf(r, "F_Width"));
    o.height = std::max(0, numberOf(r, "F_Height"));
    return o;
}

} // namespace

int TxxGrid::groupColumn() const
{
    // Returns the index of the first hidden column whose top header caption contains the marker,
    // or -1 when there is none. Only the top level is checked.
    for (int i = 0; i < columns.size(); ++i) {
        const TxxGridCol &c = columns[i];
        if (!c.visual && !c.heads.isEmpty() &&
            c.heads.first().caption.contains(QStringLiteral("打印横线")))
            return i;
    }
    return -1;
}

bool TxxGrid::hasPageFooter() const
{
    // A column counts toward the page footer when its page type is 0 or 2 and it has either a
    // footer text or a count or sum data type. A plain text column with an empty footer text adds
    // nothing.
    return std::any_of(columns.begin(), columns.end(), [](const TxxGridCol &c) {
        return (c.pageType == 0 || c.pageType == 2) &&
               (!c.pageText.isEmpty() || c.dataType == 1 || c.dataType == 2);
    });
}

bool TxxGrid::hasReportTotal() const
{
    // Mirrors hasPageFooter for the report total, using page types 1 or 2 and the text after "|".
    return std::any_of(columns.begin(), columns.end(), [](const TxxGridCol &c) {
        return (c.pageType == 1 || c.pageType == 2) &&
               (!c.totalText.isEmpty() || c.dataType == 1 || c.dataType == 2);
    });
}

TemplateDefinition BuildTemplateDefinition(const TemplateTables &tables)
{
    TemplateDefinition t;
    // rows per page from the first grid row; a zero row height keeps 20
    if (!tables.grids.isEmpty()) {
        const TemplateRecord &g = tables.grids.first();
        const int detail = numberOf(g, "F_DetailHeight");
        // Worked example: F_Height 1000, F_FixRows 1, F_FixHeight 60 and F_DetailHeight 60 give
        // (1000 - 60) / 60 = 15 under integer division. A result can be zero or negative when the
        // fixed rows are taller than the grid.
        if (detail > 0)
            t.rowsPerPage =
                (numberOf(g, "F_Height") - numberOf(g, "F_FixRows") * numberOf(g, "F_FixHeight")) /
                detail;
    }
    // Only the first header record is used. The paper defaults to 210 by 297 when those fields are
    // missing or are not numbers.
    if (!tables.header.isEmpty()) {
        const TemplateRecord &h = tables.header.first();
        TemplateHeader &th = t.header;
        th.sysId = textOf(h, "F_SysId").trimmed();
        th.tempId = numberOf(h, "F_TempId");
        th.nameCn = textOf(h, "F_NameCn");
        th.sql = textOf(h, "F_Sql");
        th.width = numberOf(h, "F_Width", 210);
        th.height = numberOf(h, "F_Height", 297);
        th.orientation = numberOf(h, "F_Orientation");
        th.dataSrc = numberOf(h, "F_DataSrc");
        th.model = numberOf(h, "F_Model");
        th.modelColCount = numberOf(h, "F_ModelColCount", 1);
        th.modelRowCount = numberOf(h, "F_ModelRowCount", 1);
        th.menuShow = flagOf(h, "F_MENUSHOW");
    }
    for (const TemplateRecord &r : tables.params) {
        TSqlParam p;
        p.sequence = numberOf(r, "F_Sequence");
        p.paramId = numberOf(r, "F_ParamID");
        p.name = textOf(r, "F_ParamName").trimmed();
        p.editKind = numberOf(r, "F_EditType");
        p.valueKind = numberOf(r, "F_ValueType");
        p.choiceText = textOf(r, "F_ComboStr");
        t.params.append(p);
    }
    for (const TemplateRecord &r : tables.sqlList)
        t.sqlList.append({textOf(r, "F_NAMECN"), textOf(r, "F_SQL")});
    for (const TemplateRecord &r : tables.labels)
        t.labels.append(textObjectOf(r));
    // An edit is read like a label, but its caption is cleared so that its text can come only from
    // its field.
    for (const TemplateRecord &r : tables.edits) {
        TxxEdit e = textObjectOf(r);
        e.caption.clear();
        t.edits.append(e);
    }
    for (const TemplateRecord &r : tables.dates)
        t.dates.append(textObjectOf(r));
    for (const TemplateRecord &r : tables.lines) {
        TxxLine l;
        l.name = textOf(r, "F_NameEG") + QStringLiteral("Design");
        l.color = numberOf(r, "F_Color");
        l.print = flagOf(r, "F_Print");
        l.visual = flagOf(r, "F_Visual");
        l.left = numberOf(r, "F_Left");
        l.top = numberOf(r, "F_Top");
        l.length = numberOf(r, "F_Length");
        l.direction = numberOf(r, "F_Direction");
        t.lines.append(l);
    }
    for (const TemplateRecord &r : tables.grids) {
        TxxGrid g;
        g.sequence = numberOf(r, "F_Sequence");
        g.name = textOf(r, "F_NameEG") + QStringLiteral("Design");
        g.sql = textOf(r, "F_Sql");
        g.masterField = textOf(r, "F_MasterField").trimmed();
        g.fixRows = numberOf(r, "F_FixRows", 1);
        g.left = numberOf(r, "F_Left");
        g.top = numberOf(r, "F_Top");
        g.width = std::max(0, numberOf(r, "F_Width"));
        g.height = std::max(0, numberOf(r, "F_Height"));
        // Fixed and detail row heights are at least 1. Note that the rows-per-page calculation
        // above uses the raw F_DetailHeight value and skips the division when it is 0.
        g.fixHeight = std::max(1, numberOf(r, "F_FixHeight", 60));
        g.detailHeight = std::max(1, numberOf(r, "F_DetailHeight", 60));
        g.headerFont = fontOf(r, "F_FontName1", "F_FontSize1", "F_FontStyle1", "F_FontColor1");
        g.dataFont = fontOf(r, "F_FontName2", "F_FontSize2", "F_FontStyle2", "F_FontColor2");
        g.fixColor = numberOf(r, "F_FixColor", 0xFFFFFF);
        g.lineColor = numberOf(r, "F_LineColor");
        g.borderStyle = std::clamp(numberOf(r, "F_BorderStyle"), 0, 10);
        g.borderColor = numberOf(r, "F_BorderColor");
        g.printHeader = flagOf(r, "F_PrintHeader");
        g.printDetail = flagOf(r, "F_PrintDetail");
        g.printVLine = flagOf(r, "F_PrintVLine");
        g.printHLine = flagOf(r, "F_PrintHLine");
        g.interval = std::max(0, numberOf(r, "F_Interval"));
        g.fillAll = flagOf(r, "F_FillAll");
        g.visual = flagOf(r, "F_Visual");

        QList<TemplateRecord> cols;
        // Columns belong to a grid when their F_Sequence matches the grid's sequence. All column
        // records are scanned once for each grid.
        for (const TemplateRecord &c : tables.gridColumns) {
            if (numberOf(c, "F_Sequence") == g.sequence)
                cols.append(c);
        }
        // The slots are indexed by F_ColID, and `filled` records which ids have been taken. This
        // lets the columns come in any order in the table.
        QList<TxxGridCol> placed(cols.size());
        QList<bool> filled(cols.size(), false);
        for (const TemplateRecord &c : cols) {
            const int id = numberOf(c, "F_ColID", -1);
            // An id outside 0..n-1 is skipped, as is a repeated id, where the first record wins.
            // For three records with ids 0, 2 and 5, id 5 is dropped, slot 1 stays empty, and the
            // grid receives the columns with ids 0 and 2.
            if (id < 0 || id >= cols.size() || filled[id])
                continue;
            TxxGridCol col;
            col.colId = id;
            // A caption "A|B" gives two header levels, top level first. split always returns at
            // least one piece, so `heads` is never empty. The padding loop below relies on this.
            for (const QString &caption : textOf(c, "F_ColCaption").split(u'|'))
                col.heads.append({caption, false});
            col.field = textOf(c, "F_ColField").trimmed();
            col.align = numberOf(c, "F_ColAlign");
            col.width = std::max(0, numberOf(c, "F_ColWidth"));
            col.pageType = numberOf(c, "F_ColPageType");
            col.dataType = numberOf(c, "F_ColDataType");
            const QString dataName = textOf(c, "F_ColDataName");
            // Text before the first "|" is the page-footer text, and text after it is the
            // report-total text. Without a "|", both parts get the whole text.
            const qsizetype bar = dataName.indexOf(u'|');
            col.pageText = bar >= 0 ? dataName.left(bar) : dataName;
            col.totalText = bar >= 0 ? dataName.mid(bar + 1) : dataName;
            col.visual = flagOf(c, "F_ColVisual");
            col.print = flagOf(c, "F_ColPrint");
            col.fixed = flagOf(c, "F_ColFixed");
            placed[id] = col;
            filled[id] = true;
        }
        // Empty slots are squeezed out, so the final column list stays in id order with no gaps.
        for (int i = 0; i < placed.size(); ++i) {
            if (filled[i])
                g.columns.append(placed[i]);
        }
        int levels = 0;
        for (const TxxGridCol &c : g.columns)
            levels = std::max(levels, int(c.heads.size()));
        for (TxxGridCol &c : g.columns) {
            // Shorter columns are padded by repeating their last caption. With "A|B" and "C", the
            // second column ends up with "C", "C", and every column has as many levels as the
            // deepest one.
            while (c.heads.size() < levels)
                c.heads.append({c.heads.last().caption, false});
        }
        t.grids.append(g);
    }
    return t;
}

// --- rows

TemplateRows::TemplateRows(QStringList fields, QList<QVariantList> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows))
{
    // The index is keyed in upper case so that lookups ignore case. If two fields share a name,
    // the later one replaces the earlier in the index.
    for (int i = 0; i < m_fields.size(); ++i)
        m_index.insert(m_fields[i].toUpper(), i);
    // Only this constructor marks the rows as open; a default-constructed object stays closed.
    isOpen = true;
}

int TemplateRows::fieldIndex(const QString &name) const
{
    // The name is trimmed and upper-cased to match the index. Unknown names give -1, which value()
    // turns into an invalid QVariant.
    return m_index.value(name.trimmed().toUpper(), -1);
}

QVariant TemplateRows::value(int row, int column) const
{
    // A row or column out of range, including a row shorter than the field list, gives an invalid
    // QVariant, whose text is empty.
    if (row < 0 || row >= m_rows.size() || column < 0)
        return {};
    const QVariantList &r = m_rows[row];
    return column < r.size() ? r[column] : QVariant();
}

QString TemplateRows::text(int row, int column) const
{
    const QVariant v = value(row, column);
    // Doubles are written with up to 15 significant digits in 'g' form, so 0.1 reads as "0.1" and
    // large values switch to exponent form.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// --- variables

bool IsTemplateVariable(const QString &name)
{
    // At least four characters are required, so a bare "XT_" is no variable; the prefix is
    // compared without regard to case.
    if (name.size() < 4)
        return false;
    const QString head = name.left(3).toUpper();
    return head == QLatin1String("XT_") || head == QLatin1String("CS_") ||
           head == QLatin1String("DY_");
}

QString LongDateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

QString ExpandTemplateVariable(const QString &name, TemplateContext &context)
{
    if (!IsTemplateVariable(name))
        return {};
    const QString head = name.left(3).toUpper();
    QString rest = name.mid(3).toUpper();
    // Matches the parameter name without regard to case and returns its display text, not its
    // entered value. An unknown name gives empty text.
    if (head == QLatin1String("CS_")) {
        for (const TSqlParam &p : context.params) {
            if (p.name.toUpper() == rest)
                return p.display;
        }
        return {};
    }
    // The number is 1-based: "DY_2" gives the second caller value with its trailing whitespace
    // removed. 0, numbers past the end, or non-numbers give empty text.
    if (head == QLatin1String("DY_")) {
        bool ok = false;
        const int n = rest.toInt(&ok);
        if (!ok || n < 1 || n > context.callerValues.size())
            return {};
        QString v = context.callerValues[n - 1];
        while (!v.isEmpty() && v.back().isSpace())
            v.chop(1);
        return v;
    }
    // "XT_": an offset in days after "+" (else "-"); cut off only when it is a number other
    // than 0
    int days = 0;
    // Worked examples: "DATE+3" splits at index 4, and "+3" gives 3, leaving "DATE". "DATE-1"
    // gives -1. "DATE+0" is not cut, so "DATE+0" matches no name and expands to empty text.
    qsizetype sign = rest.indexOf(u'+');
    if (sign < 0)
        sign = rest.indexOf(u'-');
    if (sign >= 0) {
        bool ok = false;
        const int n = rest.mid(sign).toInt(&ok);
        if (ok && n != 0) {
            days = n;
            rest = rest.left(sign);
        }
    }
    const QDateTime now = context.now;
    if (rest == QLatin1String("DAY"))
        return LongDateText(now.date().addDays(days));
    if (rest == QLatin1String("DATE"))
        return now.date().addDays(days).toString(QStringLiteral("yyyy.MM.dd"));
    // The time ignores any day offset; "TIME+2" is cut to "TIME" and shows the current time.
    if (rest == QLatin1String("TIME"))
        return now.time().toString(QStringLiteral("HH:mm:ss"));
    if (rest == QLatin1String("NOW"))
        return LongDateText(now.date().addDays(days)) + u' ' +
               now.time().toString(QStringLiteral("HH:mm:ss"));
    if (rest == QLatin1String("YGMC") || rest == QLatin1String("YGXM"))
        return context.operatorName;
    if (rest == QLatin1String("BMMC"))
        return context.deptName;
    if (rest == QLatin1String("BMBM"))
        return QString::number(context.deptId);
    if (rest == QLatin1String("HOSNAME"))
        return context.hospitalShortName;
    if (rest == QLatin1String("YGBM"))
        return QString::number(context.operatorId);
    // The counter is raised before formatting, so the first expansion reads 第1页 and each later one
    // counts up.
    if (rest == QLatin1String("PAGE"))
        return QStringLiteral("第%1页").arg(++context.pageCounter);
    if (rest == QLatin1String("TOTALPAGE")) {
        int pages = 0;
        // Rounds up: 45 rows at 20 per page give (45 + 19) / 20 = 3. An unknown row count or a
        // non-positive page size gives 0 pages.
        if (context.gridRowCount >= 0 && context.rowsPerPage > 0)
            pages = (context.gridRowCount + context.rowsPerPage - 1) / context.rowsPerPage;
        return QStringLiteral("共%1页").arg(pages);
    }
    return {};
}

// --- field expressions

namespace {

// Anything that is not a finite number counts as 0, so an empty or text cell adds nothing to a
// sum.
double numberIn(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

QString rightTrimmed(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

QString generalNumber(double v)
{
    // Returns "0" for both +0 and -0, so a difference that comes out as -0 does not print a sign.
    if (v == 0)
        return QStringLiteral("0");
    return QString::number(v, 'g', 15);
}

} // namespace

// The operator is chosen by the first match in this order: "+", "-", "*", "/", "||". A field name
// that contains one of these characters is split as an expression. Plain names and caller-value
// numbers are tried only when none occurs.
QString EvaluateFieldExpression(const TemplateRows &rows, int row, const QString &expression,
                                const QStringList &callerValues)
{
    const auto field = [&](const QString &piece) { return rows.fieldIndex(piece.trimmed()); };
    const auto valueOf = [&](int column) { return numberIn(rows.text(row, column)); };

    if (expression.contains(u'+')) {
        double sum = 0;
        for (const QString &piece : expression.split(u'+')) {
            // Pieces that name no field are skipped, so "A+X" with no field X gives A's value.
            if (const int c = field(piece); c >= 0)
                sum += valueOf(c);
        }
        return generalNumber(sum);
    }
    if (expression.contains(u'-')) {
        const QStringList pieces = expression.split(u'-');
        double v = 0;
        // The first piece is the starting value, and each later field is subtracted. If the first
        // piece is unknown, subtraction starts from 0.
        if (const int c = field(pieces.first()); c >= 0)
            v = valueOf(c);
        for (int i = 1; i < pieces.size(); ++i) {
            if (const int c = field(pieces[i]); c >= 0)
                v -= valueOf(c);
        }
        return generalNumber(v);
    }
    if (expression.contains(u'*')) {
        // Unknown pieces are skipped, so the product starts at 1; if no piece names a field, the
        // result is "1".
        double v = 1;
        for (const QString &piece : expression.split(u'*')) {
            if (const int c = field(piece); c >= 0)
                v *= valueOf(c);
        }
        return generalNumber(v);
    }
    if (expression.contains(u'/')) {
        const QStringList pieces = expression.split(u'/');
        double v = 1;
        if (const int c = field(pieces.first()); c >= 0)
            v = valueOf(c);
        for (int i = 1; i < pieces.size(); ++i) {
            const int c = field(pieces[i]);
            if (c < 0)
                continue;
            const double d = valueOf(c);
            if (d != 0)
                v = std::round(v / d * 100.0) / 100.0;
        }
        return generalNumber(v);
    }
    if (expression.contains(QStringLiteral("||"))) {
        QString out;
        for (const QString &piece : expression.split(QStringLiteral("||"))) {
            // Known fields contribute their trimmed text. Unknown pieces are kept literally,
            // untrimmed, which lets the expression join fixed text with field values.
            if (const int c = field(piece); c >= 0)
                out += rows.text(row, c).trimmed();
            else
                out += piece;
        }
        return out;
    }
    if (const int c = field(expression); c >= 0)
        return rightTrimmed(rows.text(row, c));
    bool ok = false;
    // When the whole expression is a number n between 1 and the number of caller values, it yields
    // the nth caller value as it stands, without trimming.
    const int n = expression.trimmed().toInt(&ok);
    if (ok && n >= 1 && n <= callerValues.size())
        return callerValues[n - 1];
    return {};
}
