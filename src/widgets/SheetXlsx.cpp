// The sheet as an .xlsx workbook: written with libxlsxwriter, read with zlib and
// QXmlStreamReader (first worksheet: texts, numbers, fonts, alignment, borders, number
// formats, column widths, row heights, merged areas, frozen rows, grid lines).
//
// The package is unpacked here rather than through QuaZip: QuaZip carries its own copy of
// minizip and exports the same zip/unz symbols as the minizip that libxlsxwriter uses, so in
// one program one of the two ends up calling the other's functions and crashes.
#include "widgets/Sheet.h"
#include "widgets/XlsxPackage.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <QFile>
#include <QtEndian>

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <map>

namespace {

// A plain decimal number that a spreadsheet keeps exactly as a number: no leading zeros
// (codes such as "0101" stay texts), at most 15 significant digits.
bool isSheetNumber(const QString &text, int *decimals)
{
    // Accepts an optional minus, an integer part that is "0" or has no leading zero, and an
    // optional fraction. For example, "-0.50" matches with fraction "50", while "0101", "1.",
    // ".5", "+1" and "1e5" do not.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.([0-9]+))?$"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return false;
    const QString integer = m.captured(1), fraction = m.captured(3);
    // Digits are counted as integer length plus fraction length, and a lone "0" integer counts as
    // none. "0.000123" counts 6 and passes; "123456789012.3456" counts 12 + 4 = 16 and is
    // rejected.
    if ((integer == u"0" ? 0 : integer.size()) + fraction.size() > 15)
        return false;
    *decimals = int(fraction.size());
    return true;
}

// Builds a fixed-decimals code: 3 gives "0.000". The caller uses it only for decimals above 0.
QString decimalsFormat(int decimals)
{
    return QStringLiteral("0.") + QString(decimals, u'0');
}

} // namespace

// Writes rows 1 to lastRow and columns 1 to maxColumn of the sheet to one worksheet. Sheet
// positions are 1-based and libxlsxwriter's are 0-based, hence every "- 1". On failure it returns
// false and, if error is given, sets it to a message.
bool SaveSheetXlsx(const Sheet &sheet, int lastRow, const QString &fileName, QString *error)
{
    const QByteArray path = fileName.toLocal8Bit();
    // A null workbook ends the save before anything is written.
    lxw_workbook *workbook = workbook_new(path.constData());
    if (!workbook) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(fileName);
        return false;
    }
    // A null name gives libxlsxwriter's default worksheet name.
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook, nullptr);
    std::map<std::pair<int, int>, lxw_format *> formats; // (format id, number decimals or -1)
    std::vector<QByteArray> keep;                        // texts the formats point at
    // Returns one lxw_format per (format id, decimals) pair, creating it on first use, so all
    // cells with the same pair share it. Blank cells, texts and merges pass -1. A number cell
    // "3.14" with id 5 uses key (5, 2).
    const auto formatOf = [&](int id, int decimals) -> lxw_format * {
        const auto key = std::make_pair(id, decimals);
        if (const auto it = formats.find(key); it != formats.end())
            return it->second;
        const CellFormat &f = sheet.formatAt(id);
        // The new format belongs to the workbook and is released with it by workbook_close.
        lxw_format *x = workbook_add_format(workbook);
        keep.push_back(f.fontName.toUtf8());
        format_set_font_name(x, keep.back().constData());
        format_set_font_size(x, f.fontSize);
        if (f.bold)
            format_set_bold(x);
        if (f.italic)
            format_set_italic(x);
        if (f.underline)
            format_set_underline(x, LXW_UNDERLINE_SINGLE);
        if (f.strikeOut)
            format_set_font_strikeout(x);
        // HAlignGeneral and any other value add no horizontal alignment, leaving the spreadsheet's
        // general alignment.
        switch (f.hAlign) {
        case HAlignLeft: format_set_align(x, LXW_ALIGN_LEFT); break;
        case HAlignCenter: format_set_align(x, LXW_ALIGN_CENTER); break;
        case HAlignRight: format_set_align(x, LXW_ALIGN_RIGHT); break;
        default: break;
        }
        // A vertical alignment is always set; anything but top or center becomes bottom.
        switch (f.vAlign) {
        case VAlignTop: format_set_align(x, LXW_ALIGN_VERTICAL_TOP); break;
        case VAlignCenter: format_set_align(x, LXW_ALIGN_VERTICAL_CENTER); break;
        default: format_set_align(x, LXW_ALIGN_VERTICAL_BOTTOM); break;
        }
        if (f.wrap)
            format_set_text_wrap(x);
        // The cell format's own number format wins. Otherwise a number with decimals gets a
        // fixed-decimals code so its trailing zeros survive: "2.50" with no format is written with
        // "0.00". Otherwise the format has no number format.
        const QString numberFormat = !f.numberFormat.isEmpty() ? f.numberFormat
                                     : decimals > 0          ? decimalsFormat(decimals)
                                                             : QString();
        if (!numberFormat.isEmpty()) {
            keep.push_back(numberFormat.toUtf8());
            format_set_num_format(x, keep.back().constData());
        }
        // Each border flag becomes a thin line on that side; no other border style is written.
        if (f.borders & BorderLeft)
            format_set_left(x, LXW_BORDER_THIN);
        if (f.borders & BorderRight)
            format_set_right(x, LXW_BORDER_THIN);
        if (f.borders & BorderTop)
            format_set_top(x, LXW_BORDER_THIN);
        if (f.borders & BorderBottom)
            format_set_bottom(x, LXW_BORDER_THIN);
        formats.emplace(key, x);
        return x;
    };

    // Widths are stored in 1/256 of a character, so 2560 becomes 10.0. A width of 0 marks a hidden
    // column, which is given the default width.
    for (int c = 1; c <= sheet.maxColumn; ++c) {
        const int width = sheet.columnWidth(c);
        lxw_row_col_options options{};
        options.hidden = width == 0;
        worksheet_set_column_opt(worksheet, lxw_col_t(c - 1), lxw_col_t(c - 1),
                                 width == 0 ? LXW_DEF_COL_WIDTH : width / 256.0, nullptr, &options);
    }
    // Merges starting below lastRow are skipped. The others take the format of the sheet cell at
    // their top-left corner.
    for (const QRect &m : sheet.merges()) {
        if (m.top() > lastRow)
            continue;
        // QRect(1, 1, maxColumn, lastRow) spans columns 1 to maxColumn and rows 1 to lastRow. A
        // merge over rows 5 to 9 with lastRow 7 is cut to rows 5 to 7.
        const QRect area = m.intersected(QRect(1, 1, sheet.maxColumn, lastRow));
        // A merge cut down to a single cell is not written.
        if (area.width() * area.height() > 1)
            worksheet_merge_range(worksheet, lxw_row_t(area.top() - 1), lxw_col_t(area.left() - 1),
                                  lxw_row_t(area.bottom() - 1), lxw_col_t(area.right() - 1), "",
                                  formatOf(sheet.formatId(area.top(), area.left()), -1));
    }
    for (int r = 1; r <= lastRow; ++r) {
        // Heights are in twentieths of a point, so 300 is written as 15 points. Rows of the
        // default height are left to the spreadsheet's default.
        const int height = sheet.rowHeight(r);
        if (height != Sheet::DefaultRowHeight)
            worksheet_set_row(worksheet, lxw_row_t(r - 1), height / 20.0, nullptr);
        for (int c = 1; c <= sheet.maxColumn; ++c) {
            const int id = sheet.formatId(r, c);
            const QString text = sheet.text(r, c);
            // An empty cell is written as a blank only when it carries a format other than 0, so
            // its borders and font remain. Otherwise nothing is written for it.
            if (text.isEmpty()) {
                if (id != 0)
                    worksheet_write_blank(worksheet, lxw_row_t(r - 1), lxw_col_t(c - 1), formatOf(id, -1));
                continue;
            }
            int decimals = 0;
            // Only texts isSheetNumber accepts become numbers; everything else, such as "0101",
            // stays a string with its exact characters.
            if (isSheetNumber(text, &decimals)) {
                worksheet_write_number(worksheet, lxw_row_t(r - 1), lxw_col_t(c - 1), text.toDouble(),
                                       formatOf(id, decimals));
            } else {
                // utf8 must live until worksheet_write_string returns, since it is passed by
                // pointer.
                const QByteArray utf8 = text.toUtf8();
                worksheet_write_string(worksheet, lxw_row_t(r - 1), lxw_col_t(c - 1), utf8.constData(),
                                       formatOf(id, -1));
            }
        }
    }
    if (!sheet.showGridLines)
        worksheet_gridlines(worksheet, LXW_HIDE_ALL_GRIDLINES);
    // Freezes the rows above row index fixedRows, so rows 1 to fixedRows stay in view; no columns
    // are frozen.
    if (sheet.fixedRows > 0)
        worksheet_freeze_panes(worksheet, lxw_row_t(sheet.fixedRows), 0);
    // workbook_close writes the file and frees the workbook together with its formats. After it,
    // none of them may be used, whatever the result.
    const lxw_error result = workbook_close(workbook);
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return true;
}

// --- reading ----------------------------------------------------------------------------------

namespace {

// A missing attribute reads as empty and so counts as false.
bool attributeTrue(const QXmlStreamAttributes &a, const QString &name)
{
    const auto v = a.value(name);
    return v == u"1" || v == u"true";
}

// The parts of styles.xml this reader uses. cellFormats is in cellXfs order, which is the index a
// cell's "s" attribute refers to.
struct StyleTable
{
    QHash<int, QString> numberFormats;
    QList<CellFormat> fonts;   // only the font fields used
    // One bit mask of Border flags per border entry, in file order, indexed by an xf's borderId.
    QList<int> borders;
    QList<CellFormat> cellFormats;
};

// Reads styles.xml in one pass. depth counts open elements: depth 2 are the root's children, whose
// name becomes the current section, and depth 3 are the entries in them. Empty or missing XML
// yields a table holding one default cell format.
StyleTable readStyles(const QByteArray &xml)
{
    StyleTable t;
    // Built-in number format ids do not appear in numFmts, so a few are seeded. A numFmt entry in
    // the file with the same id replaces the seeded code.
    t.numberFormats = {{1, QStringLiteral("0")}, {2, QStringLiteral("0.00")}, {3, QStringLiteral("#,##0")},
                       {4, QStringLiteral("#,##0.00")}, {9, QStringLiteral("0%")}, {10, QStringLiteral("0.00%")}};
    QXmlStreamReader x(xml);
    QString section; // the top-level list being read
    // Each pointer is set right after appending to its list and refers to that last entry. Only
    // the entry's own child elements change it.
    CellFormat *font = nullptr;
    int *border = nullptr;
    CellFormat *xf = nullptr;
    int depth = 0;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            // Closing a section element brings depth back to 1 and ends the section.
            if (depth == 1)
                section.clear();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView name = x.name();
        const QXmlStreamAttributes a = x.attributes();
        // Sections other than numFmts, fonts, borders and cellXfs are skipped. This includes
        // cellStyleXfs, whose xf entries must not be taken for cell formats.
        if (depth == 2) {
            section = name.toString();
            continue;
        }
        if (section == u"numFmts" && name == u"numFmt") {
            t.numberFormats.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
        } else if (section == u"fonts") {
            // A depth-3 font opens a new entry, and its child elements fill it. For b, i and
            // strike, an element without val means on, and val "0" or "false" means off. For u,
            // any val but "none" means underlined. sz is rounded (10.5 gives 11).
            if (name == u"font" && depth == 3) {
                t.fonts.append(CellFormat());
                font = &t.fonts.last();
            } else if (font) {
                if (name == u"b")
                    font->bold = !a.hasAttribute(QLatin1String("val")) || attributeTrue(a, QStringLiteral("val"));
                else if (name == u"i")
                    font->italic = !a.hasAttribute(QLatin1String("val")) || attributeTrue(a, QStringLiteral("val"));
                else if (name == u"u")
                    font->underline = a.value(QLatin1String("val")) != u"none";
                else if (name == u"strike")
                    font->strikeOut = !a.hasAttribute(QLatin1String("val")) || attributeTrue(a, QStringLiteral("val"));
                else if (name == u"sz")
                    font->fontSize = int(std::lround(a.value(QLatin1String("val")).toDouble()));
                else if (name == u"name")
                    font->fontName = a.value(QLatin1String("val")).toString();
            }
        } else if (section == u"borders") {
            // A depth-3 border opens a new mask. A depth-4 side with a style other than "none"
            // sets its bit: <left style="thin"/> sets BorderLeft, while a <right/> without style
            // leaves it off. Diagonal and other sides are ignored.
            if (name == u"border" && depth == 3) {
                t.borders.append(0);
                border = &t.borders.last();
            } else if (border && depth == 4 && !a.value(QLatin1String("style")).isEmpty() && a.value(QLatin1String("style")) != u"none") {
                if (name == u"left")
                    *border |= BorderLeft;
                else if (name == u"right")
                    *border |= BorderRight;
                else if (name == u"top")
                    *border |= BorderTop;
                else if (name == u"bottom")
                    *border |= BorderBottom;
            }
        } else if (section == u"cellXfs") {
            // Each cellXfs entry copies the font fields of fonts[fontId], the mask of
            // borders[borderId] and the code of numFmtId. A missing id reads as 0, and an id out
            // of range leaves the CellFormat default.
            if (name == u"xf" && depth == 3) {
                CellFormat f;
                const int fontId = a.value(QLatin1String("fontId")).toInt();
                if (fontId >= 0 && fontId < t.fonts.size()) {
                    const CellFormat &ff = t.fonts[fontId];
                    f.fontName = ff.fontName;
                    f.fontSize = ff.fontSize;
                    f.bold = ff.bold;
                    f.italic = ff.italic;
                    f.underline = ff.underline;
                    f.strikeOut = ff.strikeOut;
                }
                const int borderId = a.value(QLatin1String("borderId")).toInt();
                if (borderId >= 0 && borderId < t.borders.size())
                    f.borders = t.borders[borderId];
                // An id with no known code, such as a built-in date format, gives an empty number
                // format.
                f.numberFormat = t.numberFormats.value(a.value(QLatin1String("numFmtId")).toInt());
                t.cellFormats.append(f);
                xf = &t.cellFormats.last();
            } else if (xf && name == u"alignment") {
                const auto h = a.value(QLatin1String("horizontal"));
                xf->hAlign = h == u"left" ? HAlignLeft : h == u"center" ? HAlignCenter : h == u"right" ? HAlignRight : HAlignGeneral;
                const auto v = a.value(QLatin1String("vertical"));
                xf->vAlign = v == u"top" ? VAlignTop : v == u"center" ? VAlignCenter : VAlignBottom;
                xf->wrap = attributeTrue(a, QStringLiteral("wrapText"));
            }
        }
    }
    // Keeps index 0 valid, which LoadSheetXlsx falls back to for cells whose style is out of
    // range.
    if (t.cellFormats.isEmpty())
        t.cellFormats.append(CellFormat());
    return t;
}

// The path of the first worksheet inside the package.
QString firstSheetPath(const ZipPackage &zip)
{
    QByteArray workbook, rels;
    // Without workbook.xml the result is empty, and the caller's read of that path fails.
    if (!zip.read(QStringLiteral("xl/workbook.xml"), &workbook))
        return QString();
    QString id;
    QXmlStreamReader x(workbook);
    // Takes the id of the first sheet element that has one. Attribute names are compared without
    // prefix, so r:id matches "id".
    while (!x.atEnd() && id.isEmpty()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet") {
            for (const auto &a : x.attributes()) {
                if (a.name() == u"id")
                    id = a.value().toString();
            }
        }
    }
    if (!id.isEmpty() && zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels)) {
        QXmlStreamReader r(rels);
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship"
                && r.attributes().value(QLatin1String("Id")) == id) {
                const QString target = r.attributes().value(QLatin1String("Target")).toString();
                // A target starting with '/' is taken from the package root; any other target is
                // relative to xl/, so "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
                return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
            }
        }
    }
    // Used when there is no sheet id, no rels file or no matching relationship.
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

} // namespace

// "AB12" -> (row 12, column 28). A reference outside the largest sheet a spreadsheet holds
// (1048576 rows, columns A to XFD) is no reference: the caller places the cell by its order.
bool XlsxCellReference(QStringView ref, int *row, int *column)
{
    // Letters count in base 26 without a zero digit, in either case: "AB" gives 1 × 26 + 2 = 28
    // and "XFD" gives 16384. The check inside the loop rejects "XFE" and stops long letter runs
    // before they overflow.
    constexpr int maxRows = 1048576, maxColumns = 16384;
    int c = 0, i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t u = QChar::toUpper(ref[i].unicode());
        if (u < u'A' || u > u'Z')
            break;
        c = c * 26 + (u - u'A' + 1);
        if (c > maxColumns)
            return false;
    }
    bool ok = false;
    // Everything after the letters must parse as a row number. "A" alone, "12" without letters,
    // "A0" and "A1048577" are all rejected.
    const int r = ref.sliced(i).toInt(&ok);
    if (!ok || c == 0 || r <= 0 || r > maxRows)
        return false;
    *row = r;
    *column = c;
    return true;
}


// Each si item gives one entry in file order, since a cell's shared string index counts these
// items. The t runs of rich text are joined. Text inside rPh (phonetic) elements is left out, and
// an item with no text gives an empty entry.
QStringList ReadXlsxSharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader x(xml);
    QString current;
    bool inItem = false, inPhonetic = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (x.name() == u"si") {
                inItem = true;
                current.clear();
            } else if (x.name() == u"rPh") {
                inPhonetic = true;
            } else if (x.name() == u"t" && inItem && !inPhonetic) {
                // readElementText consumes the t element up to its end, so its end tag never
                // reaches the EndElement branch.
                current += x.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (x.name() == u"si") {
                strings.append(current);
                inItem = false;
            } else if (x.name() == u"rPh") {
                inPhonetic = false;
            }
        }
    }
    return strings;
}

// Builds the whole sheet into a local Sheet and assigns it only at the end. On any failure the
// caller's sheet keeps its old content.
bool LoadSheetXlsx(Sheet &sheet, const QString &fileName, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    ZipPackage zip;
    if (!zip.open(fileName))
        return fail(QStringLiteral("%1 is not a readable workbook").arg(fileName));
    const QString sheetPath = firstSheetPath(zip);
    QByteArray sheetXml, stylesXml, stringsXml;
    if (!zip.read(sheetPath, &sheetXml))
        return fail(QStringLiteral("%1 holds no worksheet").arg(fileName));
    // Styles and shared strings are optional; missing parts leave the byte arrays empty.
    zip.read(QStringLiteral("xl/styles.xml"), &stylesXml);
    zip.read(QStringLiteral("xl/sharedStrings.xml"), &stringsXml);
    const StyleTable styles = readStyles(stylesXml);
    const QStringList strings = ReadXlsxSharedStrings(stringsXml);

    Sheet loaded;
    QList<int> formatIds;
    // formatIds maps each cellXfs index to the format id the new sheet gave it.
    for (const CellFormat &f : styles.cellFormats)
        formatIds.append(loaded.addFormat(f));
    static const QRegularExpression decimalsCode(QStringLiteral("^0\\.(0+)$"));

    QXmlStreamReader x(sheetXml);
    int lastRow = 0, lastColumn = 0;
    // row, column, style and type carry across elements. A cell without a usable reference takes
    // the column after the previous cell, on the current row.
    int row = 0, column = 0, style = 0;
    QString type, value;
    bool inCell = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = x.name();
            const QXmlStreamAttributes a = x.attributes();
            if (name == u"sheetView") {
                // Grid lines are hidden only for "0" or "false"; a missing attribute keeps them.
                loaded.showGridLines = a.value(QLatin1String("showGridLines")) != u"0" && a.value(QLatin1String("showGridLines")) != u"false";
            } else if (name == u"pane") {
                if (a.value(QLatin1String("state")) == u"frozen")
                    loaded.fixedRows = a.value(QLatin1String("ySplit")).toInt();
            } else if (name == u"col") {
                const int first = a.value(QLatin1String("min")).toInt(), last = a.value(QLatin1String("max")).toInt();
                double width = a.value(QLatin1String("width")).toDouble();
                // the writer adds the cell padding (5 pixels of a 7-pixel digit) to the width
                if (width >= 1)
                    width -= 5.0 / 7.0;
                // The adjustment restores the width the writer was given: 10 written as about
                // 10.714 reads back as 10, then 2560 units. A hidden column is stored as width 0,
                // which the writer turns back into a hidden column. Only columns 1 to 1024 get a
                // width.
                const int units = attributeTrue(a, QStringLiteral("hidden")) ? 0 : int(std::lround(width * 256));
                for (int c = first; c <= std::min(last, 16384) && c <= 1024; ++c)
                    loaded.setColumnWidth(c, units);
            } else if (name == u"row") {
                row = a.value(QLatin1String("r")).toInt();
                // Only heights marked custom are kept, in twentieths of a point: 15 gives 300. A
                // row counts toward the extent even if it holds no cells.
                if (a.hasAttribute(QLatin1String("ht")) && attributeTrue(a, QStringLiteral("customHeight")))
                    loaded.setRowHeight(row, int(std::lround(a.value(QLatin1String("ht")).toDouble() * 20)));
                lastRow = std::max(lastRow, row);
            } else if (name == u"c") {
                if (!XlsxCellReference(a.value(QLatin1String("r")), &row, &column))
                    ++column;
                style = a.value(QLatin1String("s")).toInt();
                type = a.value(QLatin1String("t")).toString();
                value.clear();
                inCell = true;
            } else if (inCell && (name == u"v" || name == u"t")) {
                value += x.readElementText();
            } else if (name == u"mergeCell") {
                const auto parts = a.value(QLatin1String("ref")).split(u':');
                int r1, c1, r2, c2;
                // "A1:C2" becomes a QRect whose x is the column and whose y is the row, from (1,
                // 1) to (3, 2), the same orientation the writer reads back.
                if (parts.size() == 2 && XlsxCellReference(parts[0], &r1, &c1) && XlsxCellReference(parts[1], &r2, &c2))
                    loaded.merge(QRect(QPoint(c1, r1), QPoint(c2, r2)));
            }
        } else if (token == QXmlStreamReader::EndElement && x.name() == u"c" && inCell) {
            inCell = false;
            // A style out of range, or a missing s attribute, gives format 0.
            int id = style >= 0 && style < formatIds.size() ? formatIds[style] : 0;
            QString text = value;
            // "s" cells hold a shared string index, and an index out of range gives an empty text.
            // "b" cells become TRUE or FALSE. Other types, such as "str" and "inlineStr", keep the
            // raw value.
            if (type == u"s") {
                const int index = value.toInt();
                text = index >= 0 && index < strings.size() ? strings[index] : QString();
            } else if (type == u"b") {
                text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type.isEmpty() || type == u"n") {
                const CellFormat &f = loaded.formatAt(id);
                const auto m = decimalsCode.match(f.numberFormat);
                // Value 2.5 with format "0.00" becomes the text "2.50" with a copy of the format
                // that has no number format. Saving it again passes "2.50" to isSheetNumber, which
                // gives back "0.00".
                if (m.hasMatch()) {
                    // decimals kept by the format: the text carries them, the format is general
                    text = QString::number(value.toDouble(), 'f', int(m.captured(1).size()));
                    CellFormat general = f;
                    general.numberFormat.clear();
                    id = loaded.addFormat(general);
                } else if (!value.isEmpty()) {
                    int decimals = 0;
                    if (!isSheetNumber(value, &decimals))
                        text = QString::number(value.toDouble(), 'g', 15);
                }
            }
            loaded.setCell(row, column, text, id);
            lastRow = std::max(lastRow, row);
            lastColumn = std::max(lastColumn, column);
        }
    }
    // A malformed worksheet fails the load and discards everything read so far.
    if (x.hasError())
        return fail(x.errorString());
    // Merged areas can reach past the last written cell, so they widen the extent as well.
    for (const QRect &m : loaded.merges()) {
        lastRow = std::max(lastRow, m.bottom());
        lastColumn = std::max(lastColumn, m.right());
    }
    // An empty worksheet still gives a 1 × 1 sheet.
    loaded.maxRow = std::max(1, lastRow);
    loaded.maxColumn = std::max(1, lastColumn);
    sheet = std::move(loaded);
    return true;
}
