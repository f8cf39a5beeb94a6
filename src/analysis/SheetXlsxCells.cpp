// .xlsx workbooks read with the project's zip reader: the named worksheet's cell values as
// text, dates by their cell's number format.
#include "analysis/SheetCells.h"

#include "widgets/XlsxPackage.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

enum class ValueKind
{
    Number,
    Date,
    Time
};

struct Workbook
{
    struct SheetRef
    {
        QString name;
        QString relationId;
    };
    QList<SheetRef> sheets;
    bool system1904 = false;
};

Workbook readWorkbook(const QByteArray &xml)
{
    Workbook book;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = x.attributes();
        if (x.name() == u"workbookPr") {
            const auto v = a.value(QLatin1String("date1904"));
            book.system1904 = v == u"1" || v == u"true";
        } else if (x.name() == u"sheet") {
            Workbook::SheetRef s;
            s.name = a.value(QLatin1String("name")).toString();
            for (const auto &attribute : a) {
                if (attribute.name() == u"id") // r:id, whatever the prefix
                    s.relationId = attribute.value().toString();
            }
            book.sheets.append(s);
        }
    }
    return book;
}

QString sheetPath(const ZipPackage &zip, const QString &relationId)
{
    QByteArray rels;
    if (zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels)) {
        QXmlStreamReader r(rels);
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship" &&
                r.attributes().value(QLatin1String("Id")) == relationId) {
                const QString target = r.attributes().value(QLatin1String("Target")).toString();
                return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
            }
        }
    }
    return QString();
}

// What the number of each cell style shows: a date, a time or a plain number.
QList<ValueKind> readStyleKinds(const QByteArray &xml)
{
    QHash<int, QString> custom;
    QList<int> formatIds;
    QXmlStreamReader x(xml);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement && x.name() == u"cellXfs")
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto a = x.attributes();
        if (x.name() == u"numFmt")
            custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                          a.value(QLatin1String("formatCode")).toString());
        else if (x.name() == u"cellXfs")
            inCellXfs = true;
        else if (inCellXfs && x.name() == u"xf")
            formatIds.append(a.value(QLatin1String("numFmtId")).toInt());
    }
    QList<ValueKind> kinds;
    for (const int id : formatIds) {
        ValueKind kind = ValueKind::Number;
        if (custom.contains(id)) {
            if (IsDateFormatCode(custom.value(id)))
                kind = ValueKind::Date;
            else if (IsTimeFormatCode(custom.value(id)))
                kind = ValueKind::Time;
        } else if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) ||
                   (id >= 50 && id <= 58)) {
            kind = ValueKind::Date; // built-in date formats (27-36, 50-58: East Asian ones)
        } else if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
            kind = ValueKind::Time;
        }
        kinds.append(kind);
    }
    return kinds;
}

} // namespace

bool ReadXlsxCells(const QString &path, const QString &wantedSheet, SheetCells *cells,
                   QString *error)
{
    ZipPackage zip;
    QByteArray workbookXml;
    if (!zip.open(path) || !zip.read(QStringLiteral("xl/workbook.xml"), &workbookXml)) {
        *error = QStringLiteral("工作簿已损坏或不是Excel工作簿：%1").arg(path);
        return false;
    }
    const Workbook book = readWorkbook(workbookXml);
    if (book.sheets.isEmpty()) {
        *error = QStringLiteral("工作簿中没有工作表：%1").arg(path);
        return false;
    }
    int chosen = -1;
    for (int i = 0; i < book.sheets.size(); ++i) {
        cells->sheetNames.append(book.sheets[i].name);
        if (chosen < 0 && book.sheets[i].name == wantedSheet)
            chosen = i;
    }
    if (chosen < 0) {
        chosen = 0;
        cells->fellBackToFirst = true;
    }
    cells->sheetName = book.sheets[chosen].name;
    QByteArray sheetXml, stylesXml, stringsXml;
    const QString part = sheetPath(zip, book.sheets[chosen].relationId);
    if (part.isEmpty() || !zip.read(part, &sheetXml)) {
        *error = QStringLiteral("工作表“%1”无法读取：%2").arg(cells->sheetName, path);
        return false;
    }
    zip.read(QStringLiteral("xl/styles.xml"), &stylesXml);
    zip.read(QStringLiteral("xl/sharedStrings.xml"), &stringsXml);
    const QList<ValueKind> kinds = readStyleKinds(stylesXml);
    const QStringList strings = ReadXlsxSharedStrings(stringsXml);

    // a bound on what a damaged or hostile file can make the reader hold
    constexpr int maxRows = 1048576, maxColumns = 16384;
    QXmlStreamReader x(sheetXml);
    int row = 0, column = 0, style = 0;
    QString type, value;
    bool inCell = false, hasFormula = false, hasValue = false, inInline = false;
    int phonetic = 0;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = x.name();
            const auto a = x.attributes();
            if (name == u"row") {
                const int r = a.value(QLatin1String("r")).toInt();
                row = r > 0 ? r : row + 1;
                column = 0;
            } else if (name == u"c") {
                int r = row, c = 0;
                if (XlsxCellReference(a.value(QLatin1String("r")), &r, &c)) {
                    row = r;
                    column = c;
                } else {
                    ++column;
                }
                style = a.value(QLatin1String("s")).toInt();
                type = a.value(QLatin1String("t")).toString();
                value.clear();
                inCell = true;
                hasFormula = hasValue = inInline = false;
            } else if (inCell && name == u"f") {
                hasFormula = true;
            } else if (inCell && name == u"v") {
                value = x.readElementText();
                hasValue = true;
            } else if (inCell && name == u"is") {
                inInline = true;
            } else if (inInline && name == u"rPh") {
                ++phonetic;
            } else if (inInline && name == u"t" && phonetic == 0) {
                value += x.readElementText();
                hasValue = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (x.name() == u"rPh" && phonetic > 0)
                --phonetic;
            if (x.name() != u"c" || !inCell)
                continue;
            inCell = false;
            if (row < 1 || row > maxRows || column < 1 || column > maxColumns)
                continue;
            QString text;
            if (hasFormula && (!hasValue || value.isEmpty())) {
                ++cells->uncachedFormulas;
            } else if (type == u"s") {
                text = strings.value(value.toInt());
            } else if (type == u"inlineStr" || type == u"str" || type == u"e") {
                text = value;
            } else if (type == u"b") {
                text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == u"d") {
                text = value.left(10).remove(u'-'); // ISO 8601 date
            } else if (!value.isEmpty()) {
                bool ok = false;
                const double number = value.toDouble(&ok);
                const ValueKind kind = kinds.value(style, ValueKind::Number);
                if (!ok)
                    text = value;
                else if (kind == ValueKind::Date)
                    text = SheetSerialDate(number, book.system1904);
                else if (kind == ValueKind::Time)
                    text = SheetSerialTime(number);
                else
                    text = SheetNumberText(number);
            }
            if (text.isEmpty())
                continue;
            while (cells->rows.size() < row)
                cells->rows.append(QStringList());
            QStringList &cellsOfRow = cells->rows[row - 1];
            while (cellsOfRow.size() < column)
                cellsOfRow.append(QString());
            cellsOfRow[column - 1] = text;
        }
    }
    if (x.hasError()) {
        *error = QStringLiteral("工作表“%1”已损坏（%2）：%3")
                     .arg(cells->sheetName, x.errorString(), path);
        return false;
    }
    return true;
}
