/*
 * Turns an XML band-report definition into laid-out pages. ReadBandReport walks the XML once and
 * tracks element depth, so that children of a report page become bands and children of a band
 * become objects. It clamps every number and collects problems instead of failing. EvaluateMemo
 * expands bracketed expressions in memo text against a BandContext of data rows, page numbers and
 * time. BandLayout lays out the first page's bands over the main data rows, breaks pages above the
 * page footer and emits line and text operations in tenths of a millimetre; LayoutBandReport runs
 * it twice so that the total page count is known.
 */
#include "templates/BandReport.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace {

// Pixels (96 per inch) to page units (tenths of a millimetre).
int units(double pixels)
{
    // Non-finite input maps to 0. Clamping to ±1e5 pixels keeps the result within about ±264583,
    // inside int. Example: 96 pixels, one inch, gives 96 × 254 / 96 = 254.
    if (!std::isfinite(pixels))
        return 0;
    return int(std::lround(std::clamp(pixels, -1e5, 1e5) * 254.0 / 96.0));
}

double number(const QXmlStreamAttributes &a, const char *name, double fallback = 0)
{
    bool ok = false;
    const double d = a.value(QLatin1String(name)).toDouble(&ok);
    // A missing or non-numeric attribute and a non-finite value all give the fallback; any other
    // value is clamped to ±1e5.
    return ok && std::isfinite(d) ? std::clamp(d, -1e5, 1e5) : fallback;
}

Band::Kind bandKind(QStringView type)
{
    // Matching is exact and case-sensitive, and any other element name gives Band::Other.
    static const QList<std::pair<QString, Band::Kind>> kinds = {
        {QStringLiteral("TfrxReportTitle"), Band::ReportTitle},
        {QStringLiteral("TfrxPageHeader"), Band::PageHeader},
        {QStringLiteral("TfrxColumnHeader"), Band::ColumnHeader},
        {QStringLiteral("TfrxGroupHeader"), Band::GroupHeader},
        {QStringLiteral("TfrxMasterData"), Band::MasterData},
        {QStringLiteral("TfrxGroupFooter"), Band::GroupFooter},
        {QStringLiteral("TfrxReportSummary"), Band::ReportSummary},
        {QStringLiteral("TfrxPageFooter"), Band::PageFooter},
    };
    for (const auto &[name, kind] : kinds) {
        if (type == name)
            return kind;
    }
    return Band::Other;
}

BandObject objectOf(QStringView type, const QXmlStreamAttributes &a)
{
    BandObject o;
    o.type = type.toString();
    o.name = a.value(QLatin1String("Name")).toString();
    o.left = number(a, "Left");
    o.top = number(a, "Top");
    o.width = number(a, "Width");
    o.height = number(a, "Height");
    if (type == QLatin1String("TfrxMemoView") || type == QLatin1String("TfrxSysMemoView"))
        o.kind = BandObject::Memo;
    else if (type == QLatin1String("TfrxLineView"))
        o.kind = BandObject::Line;
    else if (type == QLatin1String("TfrxShapeView"))
        o.kind = BandObject::Shape;
    else if (type == QLatin1String("TfrxPictureView"))
        o.kind = BandObject::Picture;
    else
        o.kind = BandObject::Unknown;
    // The text is the first non-empty one of Memo.UTF8, Memo.Text and Text.
    QString text = a.value(QLatin1String("Memo.UTF8")).toString();
    if (text.isEmpty())
        text = a.value(QLatin1String("Memo.Text")).toString();
    if (text.isEmpty())
        text = a.value(QLatin1String("Text")).toString();
    o.text = text;
    const QStringView h = a.value(QLatin1String("HAlign"));
    // Alignment codes are 0 for left or top (also when the attribute is missing), 1 for right or
    // bottom and 2 for centre.
    o.hAlign = h == QLatin1String("haRight") ? 1 : h == QLatin1String("haCenter") ? 2 : 0;
    const QStringView v = a.value(QLatin1String("VAlign"));
    o.vAlign = v == QLatin1String("vaBottom") ? 1 : v == QLatin1String("vaCenter") ? 2 : 0;
    o.frame = int(number(a, "Frame.Typ"));
    o.frameWidth = std::clamp(number(a, "Frame.Width", 1), 0.1, 20.0);
    const QString fontName = a.value(QLatin1String("Font.Name")).toString();
    if (!fontName.isEmpty())
        o.font.name = fontName;
    // Font.Height: negative pixels at 96 per inch
    const double fh = std::abs(number(a, "Font.Height", -13));
    // Example: the default -13 gives 13 × 72 / 96 = 9.75, rounded to 10 points. Sizes are held
    // between 1 and 200.
    o.font.size = std::clamp(int(std::lround(fh * 72.0 / 96.0)), 1, 200);
    const int style = int(number(a, "Font.Style"));
    // Bit 1 of Font.Style is bold and bit 2 is italic.
    o.font.bold = style & 1;
    o.font.italic = style & 2;
    // colours as the engine writes them: red in the low byte, negative for system colours
    const double color = number(a, "Font.Color");
    o.font.color = color >= 0 ? int(color) : 0;
    o.format = a.value(QLatin1String("DisplayFormat.FormatStr")).toString();
    o.numeric = a.value(QLatin1String("DisplayFormat.Kind")) == QLatin1String("fkNumeric");
    return o;
}

} // namespace

BandReportDefinition ReadBandReport(const QByteArray &xml)
{
    BandReportDefinition report;
    QXmlStreamReader reader(xml);
    BandPage *page = nullptr;
    Band *band = nullptr;
    // depth counts open elements. pageDepth and bandDepth hold the depth of the open page and
    // band, or -1 when none is open, so only direct children are taken and deeper elements are
    // skipped.
    int depth = 0, bandDepth = -1, pageDepth = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Past 64 levels reading stops, and whatever was read so far is kept.
            if (depth > 64) {
                report.problems << QStringLiteral("嵌套过深");
                break;
            }
            const QStringView name = reader.name();
            const QXmlStreamAttributes a = reader.attributes();
            if (name == QLatin1String("TfrxReportPage")) {
                report.pages.append(BandPage());
                // page is taken only after the append and band is reset, so neither pointer refers
                // into an earlier page.
                page = &report.pages.last();
                band = nullptr;
                pageDepth = depth;
                // Paper size is in millimetres, 210 × 297 by default and held between 10 and 2000.
                // Margins default to 10 and are held between 0 and 200.
                page->paperWidth = std::clamp(number(a, "PaperWidth", 210), 10.0, 2000.0);
                page->paperHeight = std::clamp(number(a, "PaperHeight", 297), 10.0, 2000.0);
                page->landscape =
                    a.value(QLatin1String("Orientation")) == QLatin1String("poLandscape");
                page->leftMargin = std::clamp(number(a, "LeftMargin", 10), 0.0, 200.0);
                page->topMargin = std::clamp(number(a, "TopMargin", 10), 0.0, 200.0);
                page->rightMargin = std::clamp(number(a, "RightMargin", 10), 0.0, 200.0);
                page->bottomMargin = std::clamp(number(a, "BottomMargin", 10), 0.0, 200.0);
                // A landscape page given in portrait order is turned, so 210 × 297 becomes 297 ×
                // 210.
                if (page->landscape && page->paperWidth < page->paperHeight)
                    std::swap(page->paperWidth, page->paperHeight);
            } else if (page && depth == pageDepth + 1) {
                Band b;
                b.type = name.toString();
                b.kind = bandKind(name);
                b.name = a.value(QLatin1String("Name")).toString();
                b.height = std::clamp(number(a, "Height"), 0.0, 5000.0);
                b.condition = a.value(QLatin1String("Condition")).toString();
                // Only names without the Tfrx prefix are reported; unlisted Tfrx kinds become
                // Band::Other silently.
                if (b.kind == Band::Other && !name.startsWith(QLatin1String("Tfrx")))
                    report.problems << QStringLiteral("未知的区域：") + b.type;
                page->bands.append(b);
                band = &page->bands.last();
                bandDepth = depth;
                // The element is kept as a zero-height band holding one Unknown object at its top,
                // so it takes no vertical space. Because bandDepth is set, its own children also
                // become objects of this band.
                if (b.kind == Band::Other) {
                    // an object straight on the page: kept as an unknown object in its own band
                    band->objects.append(objectOf(name, a));
                    band->objects.last().kind = BandObject::Unknown;
                    band->height = 0;
                    band->objects.last().top = 0;
                }
            } else if (band && depth == bandDepth + 1) {
                band->objects.append(objectOf(name, a));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // This is checked before depth is lowered, so the element ending is the band or page
            // itself; ending a page also closes its band.
            if (depth == bandDepth)
                band = nullptr, bandDepth = -1;
            if (depth == pageDepth)
                page = nullptr, pageDepth = -1, band = nullptr;
            --depth;
        }
    }
    // A cut-off document gets its own message, and any other parse error is reported with the
    // reader's text. Either way, what was read before the error is kept.
    if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        report.problems << QStringLiteral("报表格式错误：") + reader.errorString();
    else if (reader.hasError())
        report.problems << QStringLiteral("报表格式不完整");
    if (report.pages.isEmpty())
        report.problems << QStringLiteral("报表没有页");
    return report;
}

// --- expressions

namespace {

// Capture 1 is the dataset, capture 2 a quoted field and capture 3 an unquoted one, with optional
// angle brackets and spaces around them. Example: <ds."name"> gives ds and name. Capture 1 may
// keep trailing spaces, which datasetOf trims.
const QRegularExpression &fieldPattern()
{
    // dataset."field" or dataset.field, the dataset name any text without quotes or dots
    static const QRegularExpression re(
        QStringLiteral(R"re(^\s*<?\s*([^."<>\[\]]+)\s*\.\s*(?:"([^"]*)"|([^\s>\]]+))\s*>?\s*$)re"));
    return re;
}

const TemplateRows *datasetOf(const BandContext &c, const QString &name)
{
    // Only two dataset names are known, compared without case; any other name, or no data, gives
    // nullptr.
    if (!c.data)
        return nullptr;
    const QString n = name.trimmed();
    if (n.compare(QStringLiteral("参数dataset"), Qt::CaseInsensitive) == 0)
        return &c.data->params;
    if (n.compare(QStringLiteral("主数据Dataset"), Qt::CaseInsensitive) == 0)
        return &c.data->main;
    return nullptr;
}

// found is set only when both the dataset and the column exist, so callers can tell an empty value
// from an unresolved expression.
QString fieldValue(const BandContext &c, const QString &expression, bool *found)
{
    *found = false;
    const QRegularExpressionMatch m = fieldPattern().match(expression);
    if (!m.hasMatch())
        return {};
    const TemplateRows *rows = datasetOf(c, m.captured(1));
    if (!rows)
        return {};
    // The quoted form wins; the unquoted capture is used when no quoted field was given.
    const QString field = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    const int column = rows->fieldIndex(field);
    if (column < 0)
        return {};
    *found = true;
    // The parameter dataset is always read from its first row, and the main dataset from the
    // context's row.
    const int row = rows == &c.data->params ? 0 : c.row;
    return rows->text(row, column);
}

QString formatted(const QString &value, const BandObject &o)
{
    // Empty formats and values that are not numbers pass through unchanged.
    if (o.format.isEmpty())
        return value;
    bool ok = false;
    const double d = value.trimmed().toDouble(&ok);
    if (!ok)
        return value;
    static const QRegularExpression printf(QStringLiteral(R"(%\d*\.(\d+)[fn])"));
    const QRegularExpressionMatch m = printf.match(o.format);
    // For printf-style formats the digits after the dot set the decimals, from 0 to 10. Example:
    // 1234.5 gives 1,234.50 with %.2n (English grouping whenever the format contains n) and
    // 1234.50 with %.2f.
    if (m.hasMatch()) {
        const int decimals = std::clamp(m.captured(1).toInt(), 0, 10);
        if (o.format.contains(QLatin1String("n")))
            return QLocale(QLocale::English).toString(d, 'f', decimals);
        return QString::number(d, 'f', decimals);
    }
    if (o.format.contains(u'#') || o.format.contains(u'0')) {
        const qsizetype dot = o.format.indexOf(u'.');
        // For picture formats the decimals are the characters after the first dot, and a comma
        // turns on grouping. Example: #,##0.00 has 2 decimals, so 1234.5 gives 1,234.50.
        const int decimals = dot < 0 ? 0 : int(o.format.size() - dot - 1);
        const QString text =
            o.format.contains(u',')
                ? QLocale(QLocale::English).toString(d, 'f', std::min(decimals, 10))
                : QString::number(d, 'f', std::min(decimals, 10));
        return text;
    }
    return value;
}

} // namespace

QString EvaluateMemo(const QString &text, const BandContext &c, const BandObject &object)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Text outside brackets is copied as it is, and each [expression] is replaced by its value.
    while (i < n) {
        const qsizetype open = text.indexOf(u'[', i);
        if (open < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, open - i);
        // the matching bracket (expressions may hold "<...>" but no nested brackets)
        const qsizetype close = text.indexOf(u']', open + 1);
        if (close < 0) {
            out += text.mid(open);
            break;
        }
        const QString expression = text.mid(open + 1, close - open - 1).trimmed();
        const QString upper = expression.toUpper();
        QString value;
        bool handled = true;
        // Names are compared in upper case, so [Page#] and [page] both give the current page.
        if (upper == QLatin1String("PAGE#") || upper == QLatin1String("PAGE"))
            value = QString::number(c.page);
        else if (upper == QLatin1String("TOTALPAGES#") || upper == QLatin1String("TOTALPAGES"))
            value = QString::number(c.totalPages);
        else if (upper == QLatin1String("DATE"))
            value = c.now.date().toString(QStringLiteral("yyyy-MM-dd"));
        else if (upper == QLatin1String("TIME"))
            value = c.now.time().toString(QStringLiteral("HH:mm:ss"));
        else if (upper.startsWith(QLatin1String("SUM(")) ||
                 upper.startsWith(QLatin1String("COUNT(")) ||
                 upper.startsWith(QLatin1String("AVG("))) {
            const qsizetype paren = expression.indexOf(u'(');
            QString inner = expression.mid(paren + 1);
            if (inner.endsWith(u')'))
                inner.chop(1);
            // "SUM(<ds."f">,MasterData1)": the band name after the comma is not needed
            const qsizetype comma = inner.lastIndexOf(u',');
            // The band argument is dropped only when the last comma lies after the last >; for
            // example, SUM(<ds."f">,MasterData1) keeps <ds."f">.
            if (comma > inner.lastIndexOf(u'>') && comma >= 0)
                inner = inner.left(comma);
            double sum = 0;
            int count = 0;
            // Rows run from sumFrom up to sumTo, capped at the main dataset's row count. With no
            // data the loop does not run and every result is 0.
            for (int r = std::max(0, c.sumFrom);
                 c.data && r < std::min(c.sumTo, c.data->main.rowCount()); ++r) {
                BandContext at = c;
                at.row = r;
                bool found = false;
                const QString v =
                    inner.trimmed().isEmpty() ? QString() : fieldValue(at, inner, &found);
                bool ok = false;
                const double d = v.trimmed().toDouble(&ok);
                // Values that are not numbers add 0 but are still counted. Example: rows holding
                // 1, 2 and x give SUM 3.00, COUNT 3 and AVG 1.00.
                sum += ok && std::isfinite(d) ? d : 0;
                ++count;
            }
            if (upper.startsWith(QLatin1String("COUNT(")))
                value = QString::number(count);
            else if (upper.startsWith(QLatin1String("AVG(")))
                value = QString::number(count ? sum / count : 0, 'f', 2);
            else
                value = QString::number(sum, 'f', 2);
        } else {
            bool found = false;
            value = fieldValue(c, expression, &found);
            // An expression that names no known dataset or field is left in the output with its
            // brackets.
            handled = found;
        }
        // Every resolved value, page numbers included, goes through the object's format.
        out += handled ? formatted(value, object) : text.mid(open, close - open + 1);
        i = close + 1;
    }
    return out;
}

// --- layout

namespace {

// Lays out a report in a single call of run, keeping the vertical position m_y on the last page of
// m_doc. place starts a new page when a band would reach the footer area, and draw turns a band's
// objects into operations at m_y and then advances it.
class BandLayout
{
public:
    BandLayout(const BandReportDefinition &r, const BandReportData &d, QStringList *unknown,
               const QDateTime &now)
        : m_report(r), m_data(d), m_unknown(unknown), m_now(now)
    {}

    TemplateDocument run(int totalPages)
    {
        m_totalPages = totalPages;
        if (m_report.pages.isEmpty())
            return std::move(m_doc);
        const BandPage &p = m_report.pages.first();
        m_page = &p;
        m_doc.landscape = p.landscape;
        m_doc.paper = QSize(int(std::lround(p.paperWidth)), int(std::lround(p.paperHeight)));
        // Example: a 297 mm page with a 10 mm bottom margin has m_bottom 2870.
        m_left = int(p.leftMargin * 10);
        m_bottom = int((p.paperHeight - p.bottomMargin) * 10);
        const Band *pageFooter = find(Band::PageFooter);
        m_footerHeight = pageFooter ? units(pageFooter->height) : 0;

        // the report title opens the first page, above its page header
        const int rows = m_data.main.rowCount();
        m_doc.pages.append(TemplatePage());
        m_y = int(p.topMargin * 10);
        // The title is drawn once and without a page-break check, so later pages start with the
        // page and column headers.
        if (const Band *title = find(Band::ReportTitle))
            draw(*title, -1, 0, rows);
        pageHeaders();
        const Band *groupHeader = find(Band::GroupHeader);
        const Band *groupFooter = find(Band::GroupFooter);
        const Band *master = find(Band::MasterData);
        int groupStart = 0;
        QString groupValue;
        // Without a MasterData band no data rows are laid out, group headers included.
        for (int r = 0; r < rows && master; ++r) {
            if (groupHeader) {
                const QString v = conditionValue(*groupHeader, r);
                // A group starts on the first row and whenever the condition value differs from
                // the previous row's; the finished group's footer is placed first, with sums over
                // groupStart to r. Example: values A, A, B place header 0, data 0, data 1, footer
                // with sums over rows 0–1, header 2, data 2.
                if (r == 0 || v != groupValue) {
                    if (r > 0 && groupFooter)
                        place(*groupFooter, r - 1, groupStart, r);
                    groupStart = r;
                    groupValue = v;
                    place(*groupHeader, r, r, r + 1);
                }
            }
            place(*master, r, r, r + 1);
        }
        if (groupHeader && groupFooter && rows > 0 && master)
            place(*groupFooter, rows - 1, groupStart, rows);
        if (const Band *summary = find(Band::ReportSummary))
            place(*summary, rows > 0 ? rows - 1 : -1, 0, rows);
        finishPage();
        // bands of kinds this renderer does not know, and objects straight on the page
        for (const Band &b : p.bands) {
            if (b.kind == Band::Other)
                noteUnknown(b.type + (b.name.isEmpty() ? QString() : u' ' + b.name));
        }
        return std::move(m_doc);
    }

private:
    const Band *find(Band::Kind kind) const
    {
        for (const Band &b : m_page->bands) {
            if (b.kind == kind)
                return &b;
        }
        return nullptr;
    }

    QString conditionValue(const Band &b, int row) const
    {
        // Page numbers are fixed at 1 and the plain object has no format, so the condition is
        // compared as raw text.
        BandContext c{&m_data, row, row, row + 1, 1, 1, m_now};
        BandObject plain;
        QString cond = b.condition;
        // A bare condition such as ds."dept" is wrapped as [ds."dept"]. One that resolves to
        // nothing stays literal, so every row gives the same value.
        if (!cond.startsWith(u'['))
            cond = u'[' + cond + u']';
        return EvaluateMemo(cond, c, plain);
    }

    void newPage()
    {
        m_doc.pages.append(TemplatePage());
        // A new page starts at the top margin and repeats the page and column headers.
        m_y = int(m_page->topMargin * 10);
        pageHeaders();
    }

    void pageHeaders()
    {
        if (const Band *header = find(Band::PageHeader))
            draw(*header, -1, 0, 0);
        if (const Band *column = find(Band::ColumnHeader))
            draw(*column, -1, 0, 0);
    }

    void finishPage()
    {
        if (const Band *footer = find(Band::PageFooter)) {
            // The footer goes at a fixed place, its own height above the bottom limit, wherever
            // the last band ended.
            m_y = m_bottom - m_footerHeight;
            draw(*footer, -1, 0, 0);
        }
    }

    void place(const Band &b, int row, int sumFrom, int sumTo)
    {
        const int h = units(b.height);
        const int firstY = int(m_page->topMargin * 10);
        // A band that does not fit above the footer starts a new page, unless m_y is still at the
        // top; a band taller than the page then overflows instead of breaking again and again.
        // Example: m_bottom 2870 with a 53-unit footer leaves 2817, so a 53-unit band at 2800
        // moves on.
        if (m_y + h > m_bottom - m_footerHeight && m_y > firstY) {
            finishPage();
            newPage();
        }
        draw(b, row, sumFrom, sumTo);
    }

    void draw(const Band &b, int row, int sumFrom, int sumTo)
    {
        TemplatePage &page = m_doc.pages.last();
        // Title, header and footer bands pass -1, so only data rows are recorded in gridRows.
        if (row >= 0)
            page.gridRows.append(row);
        // The page number is the count of pages so far, so pages are numbered from 1.
        BandContext c{&m_data, row, sumFrom, sumTo, int(m_doc.pages.size()), m_totalPages, m_now};
        for (const BandObject &o : b.objects) {
            const QRect r(m_left + units(o.left), m_y + units(o.top), units(o.width),
                          units(o.height));
            switch (o.kind) {
            case BandObject::Memo: {
                const QString text = EvaluateMemo(o.text, c, o);
                // Empty text adds no text operation, but the frame is still drawn.
                if (!text.isEmpty()) {
                    PageOp op = TextOp(r.adjusted(4, 0, -4, 0), text, o.font, PageOp::Fitted,
                                       o.hAlign, o.vAlign);
                    op.topAligned = o.vAlign == 0;
                    page.ops.push_back(op);
                }
                frame(page, r, o.frame, o.frameWidth);
                break;
            }
            case BandObject::Line:
                // The line runs from the top-left corner across the width and height, so a nonzero
                // width and height together give a diagonal.
                line(page, QLine(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()),
                     o.frameWidth);
                break;
            case BandObject::Shape:
                // Frame type 15 sets all four side bits.
                frame(page, r, 15, o.frameWidth);
                break;
            case BandObject::Picture:
            case BandObject::Unknown: {
                // an outlined box with the object's name: what is there is visible, nothing
                // is invented
                PageOp box;
                box.kind = PageOp::Line;
                box.color = QColor(160, 160, 160);
                box.penWidth = 2;
                for (const QLine &l :
                     {QLine(r.topLeft(), r.topRight()), QLine(r.topRight(), r.bottomRight()),
                      QLine(r.bottomRight(), r.bottomLeft()), QLine(r.bottomLeft(), r.topLeft())}) {
                    box.line = l;
                    page.ops.push_back(box);
                }
                PageOp label;
                label.kind = PageOp::Text;
                label.mode = PageOp::Fitted;
                label.rect = r.adjusted(4, 0, -4, 0);
                label.text = o.name.isEmpty() ? o.type : o.name;
                label.fontName = QStringLiteral("宋体");
                label.fontSize = 8;
                label.color = QColor(128, 128, 128);
                label.hAlign = 2;
                page.ops.push_back(label);
                // Pictures are only outlined; only unknown objects are added to the unknown list.
                if (o.kind == BandObject::Unknown)
                    noteUnknown(o.type + (o.name.isEmpty() ? QString() : u' ' + o.name));
                break;
            }
            }
        }
        // m_y advances by the band's own height, however far its objects reach.
        m_y += units(b.height);
    }

    void line(TemplatePage &page, const QLine &l, double width)
    {
        PageOp op;
        op.kind = PageOp::Line;
        op.line = l;
        op.color = Qt::black;
        // Example: the default width of 1 pixel gives 2.65, rounded to 3; the width is never less
        // than 1.
        op.penWidth = std::max(1, int(std::lround(width * 254.0 / 96.0)));
        page.ops.push_back(op);
    }

    void frame(TemplatePage &page, const QRect &r, int typ, double width)
    {
        const int x2 = r.left() + r.width(), y2 = r.top() + r.height();
        // Frame bits are 1 for left, 2 for right, 4 for top and 8 for bottom.
        if (typ & 1)
            line(page, QLine(r.left(), r.top(), r.left(), y2), width);
        if (typ & 2)
            line(page, QLine(x2, r.top(), x2, y2), width);
        if (typ & 4)
            line(page, QLine(r.left(), r.top(), x2, r.top()), width);
        if (typ & 8)
            line(page, QLine(r.left(), y2, x2, y2), width);
    }

    void noteUnknown(const QString &what)
    {
        // Duplicates are dropped. With no list, as in the counting pass, nothing is recorded.
        if (m_unknown && !m_unknown->contains(what))
            m_unknown->append(what);
    }

    const BandReportDefinition &m_report;
    const BandReportData &m_data;
    QStringList *m_unknown;
    QDateTime m_now;
    const BandPage *m_page = nullptr;
    TemplateDocument m_doc;
    int m_totalPages = 1;
    int m_left = 0;
    int m_y = 0;
    int m_bottom = 0;
    int m_footerHeight = 0;
};

} // namespace

TemplateDocument LayoutBandReport(const BandReportDefinition &report, const BandReportData &data,
                                  QStringList *unknown, const QDateTime &now)
{
    // the first pass counts the pages for "[TotalPages#]"
    const int pages = int(BandLayout(report, data, nullptr, now).run(1).pages.size());
    return BandLayout(report, data, unknown, now).run(std::max(1, pages));
}
