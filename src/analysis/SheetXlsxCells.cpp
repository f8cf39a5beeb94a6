// .xlsx workbooks read with the project's zip reader: the named worksheet's cell values as
// text, dates by their cell's number format.
#include "analysis/SheetCells.h"

#include "widgets/XlsxPackage.h"

#include <QHash>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <charconv>
#include <cstring>

namespace {

// Same numeric values as the SheetXlsxContext kinds, so int(kind) can be stored straight into
// context.styleKinds.
enum class ValueKind
{
    Number = SheetXlsxContext::Number,
    Date = SheetXlsxContext::Date,
    Time = SheetXlsxContext::Time
};

// What the workbook part tells: its sheets in workbook order, each with the relationship id that
// locates its part, and whether serial dates count from 1904.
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

// Reads every start element of the workbook part. workbookPr sets system1904 when date1904 is "1"
// or "true", and each sheet element adds its name and its id attribute. A malformed document ends
// the loop early and yields the sheets read so far.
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

// Finds the Target of the Relationship with this Id and turns it into a path inside the package:
// "/xl/worksheets/sheet1.xml" loses its slash, and a relative "worksheets/sheet1.xml" becomes
// "xl/worksheets/sheet1.xml". Empty when the relationships part is missing or has no such Id.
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
    // Custom number formats by numFmtId, and one format id per xf of cellXfs in document order, so
    // a cell's s attribute indexes formatIds and the returned list alike.
    QHash<int, QString> custom;
    QList<int> formatIds;
    QXmlStreamReader x(xml);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        // The end is handled before the start-element filter; xf elements of cellStyleXfs and
        // elsewhere fall outside the flag and are not counted.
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
        // A custom format overrides a built-in id: id 14 is a date unless numFmts redefines 14
        // with a code that is neither date nor time, which then reads as Number.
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

// Opens the package and picks the sheet by name, falling back to the first with fellBackToFirst
// set. It locates the sheet's part through the relationships, loads shared strings and style
// kinds, and leaves cell parsing and the sink calls to ReadXlsxSheetXml.
bool ReadXlsxCells(const QString &path, const QString &wantedSheet, SheetCells *cells,
                   QString *error, const SheetRowSink &sink)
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
        // On duplicate names the first sheet wins.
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
    // Styles and shared strings are optional: their results are not checked, so a workbook without
    // either part is still read.
    zip.read(QStringLiteral("xl/styles.xml"), &stylesXml);
    zip.read(QStringLiteral("xl/sharedStrings.xml"), &stringsXml);

    SheetXlsxContext context;
    context.sharedStrings = ReadXlsxSharedStrings(stringsXml);
    for (const ValueKind kind : readStyleKinds(stylesXml))
        context.styleKinds.append(int(kind));
    context.system1904 = book.system1904;
    QString why;
    // why carries the reader's own reason, wrapped here with the sheet and path; a cancel from
    // sink also arrives this way.
    if (!ReadXlsxSheetXml(sheetXml, context, cells, &why, sink)) {
        *error = QStringLiteral("工作表“%1”已损坏（%2）：%3").arg(cells->sheetName, why, path);
        return false;
    }
    return true;
}

namespace {

// A forward reader of the XML of a worksheet part, over its UTF-8 bytes. A sheet of 10^5
// rows holds millions of elements; QXmlStreamReader makes a token and a string for each,
// this keeps to byte ranges and decodes only the texts of the values. It knows what a
// worksheet may hold: elements with or without a namespace prefix (the local name counts,
// as for QXmlStreamReader), attributes in any order and either quoting, the five named
// entities and character references, CDATA, comments, processing instructions and a
// document type. A self-closing element gives its start and then its end, as a pair.
class SheetXmlReader
{
public:
    // Finished comes only once the root element has been closed; Failed leaves the reason in
    // errorString().
    enum Token
    {
        StartElement,
        EndElement,
        Finished,
        Failed
    };

    SheetXmlReader(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    // Returns the next element boundary, skipping text, comments, processing instructions and
    // declarations between tags; a pending end from a self-closing tag is given first. Text read
    // outside readText is never decoded.
    Token next()
    {
        if (m_pendingEnd) {
            m_pendingEnd = false;
            return EndElement;
        }
        for (;;) {
            const char *lt = find('<');
            if (!lt) {
                m_p = m_end;
                // Input ending with an element still open, or before any element, is an error, not
                // a finish.
                if (m_depth != 0 || !m_seenRoot)
                    return fail(QStringLiteral("文件在元素结束前中断"));
                return Finished;
            }
            m_p = lt + 1;
            if (m_p >= m_end)
                return fail(QStringLiteral("文件在标记中中断"));
            if (*m_p == '?') {
                if (!skipPast("?>"))
                    return Failed;
            } else if (*m_p == '!') {
                if (!skipDeclaration())
                    return Failed;
            } else if (*m_p == '/') {
                ++m_p;
                return endTag() ? EndElement : Failed;
            } else {
                return startTag() ? StartElement : Failed;
            }
        }
    }

    // The local name of the element of the last StartElement or EndElement.
    QByteArrayView name() const { return m_name; }

    // The value of the last start element's attribute of that qualified name, entities
    // decoded; empty when it has none. Valid until the next start element.
    QByteArrayView attribute(QByteArrayView qualifiedName)
    {
        // Matched on the full qualified name, prefix included, unlike element names. Values
        // without '&' are returned as views into the XML itself. Others are decoded into the
        // attribute's own buffer, and a bad entity there gives an empty view without setting
        // errorString().
        for (Attribute &a : m_attributes) {
            if (a.name != qualifiedName)
                continue;
            if (!a.value.contains('&'))
                return a.value;
            a.decoded.clear();
            if (!decode(a.value.data(), a.value.data() + a.value.size(), &a.decoded, nullptr))
                return QByteArrayView();
            return a.decoded;
        }
        return QByteArrayView();
    }

    // Appends the character data of the element just started and reads past its end, as
    // QXmlStreamReader::readElementText. An element inside it is an error.
    bool readText(QByteArray *out)
    {
        if (m_pendingEnd) { // self-closing: no text
            m_pendingEnd = false;
            return true;
        }
        for (;;) {
            const char *lt = find('<');
            if (!lt)
                return fail(QStringLiteral("文件在元素结束前中断")) != Failed;
            // Text up to each markup is decoded and appended; CDATA goes in raw, while comments
            // and processing instructions add nothing, so "a<![CDATA[<b>]]>c" reads as "a<b>c".
            if (!decode(m_p, lt, out, &m_error))
                return false;
            m_p = lt + 1;
            if (m_p >= m_end)
                return fail(QStringLiteral("文件在标记中中断")) != Failed;
            if (startsWith("![CDATA[")) {
                const char *from = m_p + 8;
                m_p = from;
                if (!skipPast("]]>"))
                    return false;
                // m_p now stands after "]]>", so the section's content ends three bytes before it.
                out->append(from, m_p - 3 - from);
            } else if (*m_p == '!') {
                if (!skipDeclaration())
                    return false;
            } else if (*m_p == '?') {
                if (!skipPast("?>"))
                    return false;
            } else if (*m_p == '/') {
                ++m_p;
                // The end tag's name is not compared with the start tag's; it becomes name() as
                // usual.
                return endTag();
            } else {
                return fail(QStringLiteral("文本中出现了元素")) != Failed;
            }
        }
    }

    QString errorString() const { return m_error; }

private:
    // name and value point into the XML buffer, which must outlive the reader; decoded owns the
    // entity-decoded copy returned by attribute().
    struct Attribute
    {
        QByteArrayView name;
        QByteArrayView value;
        QByteArray decoded;
    };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    const char *find(char c) const
    {
        return static_cast<const char *>(std::memchr(m_p, c, size_t(m_end - m_p)));
    }
    bool startsWith(const char *text) const
    {
        const size_t n = std::strlen(text);
        return size_t(m_end - m_p) >= n && std::memcmp(m_p, text, n) == 0;
    }
    // Keeps the first reason and moves to the end so no more markup is read. It always returns
    // Failed, so the bool helpers write fail(...) != Failed to return false.
    Token fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        m_p = m_end;
        return Failed;
    }
    // Moves past the first occurrence of terminator at or after m_p, or fails with the cursor at
    // the end.
    bool skipPast(const char *terminator)
    {
        const size_t n = std::strlen(terminator);
        for (const char *at = m_p;
             (at = static_cast<const char *>(std::memchr(at, terminator[0], size_t(m_end - at))));
             ++at) {
            if (size_t(m_end - at) >= n && std::memcmp(at, terminator, n) == 0) {
                m_p = at + n;
                return true;
            }
        }
        return fail(QStringLiteral("文件在标记中中断")) != Failed;
    }
    // After "<!": a comment, a CDATA section outside any value, or a document type (its
    // internal subset in brackets).
    bool skipDeclaration()
    {
        // Called with m_p on the '!'. A document type without brackets ends at its first '>'; with
        // an internal subset, as in "<!DOCTYPE w [ ... ]>", it skips to the first ']' and then to
        // the next '>'.
        if (startsWith("!--"))
            return skipPast("-->");
        if (startsWith("![CDATA["))
            return skipPast("]]>");
        for (const char *at = m_p; at < m_end; ++at) {
            if (*at == '[') {
                m_p = at;
                return skipPast("]") && skipPast(">");
            }
            if (*at == '>') {
                m_p = at + 1;
                return true;
            }
        }
        return fail(QStringLiteral("文件在标记中中断")) != Failed;
    }
    // A name up to a space, '/', '>' or '='; the local part of an element's name.
    bool readName(QByteArrayView *name, bool local)
    {
        // For a prefixed element name such as "x:row", only "row" is kept; attribute names keep
        // their prefix. A name that reaches the end of input is an error, since markup must follow
        // it.
        const char *from = m_p, *colon = nullptr;
        while (m_p < m_end && !isSpace(*m_p) && *m_p != '/' && *m_p != '>' && *m_p != '=') {
            if (*m_p == ':')
                colon = m_p;
            ++m_p;
        }
        if (m_p == from || m_p >= m_end)
            return fail(QStringLiteral("标记不完整")) != Failed;
        if (local && colon)
            from = colon + 1;
        *name = QByteArrayView(from, m_p - from);
        return true;
    }
    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }
    // Decrements the depth and fails below zero; the name read becomes name() for the caller.
    bool endTag()
    {
        if (!readName(&m_name, true))
            return false;
        skipSpace();
        if (m_p >= m_end || *m_p != '>')
            return fail(QStringLiteral("结束标记不完整")) != Failed;
        ++m_p;
        if (--m_depth < 0)
            return fail(QStringLiteral("结束标记多于开始标记")) != Failed;
        return true;
    }
    // Reads the name and attributes up to '>' or "/>". An open tag raises the depth. A
    // self-closing one leaves the depth and sets m_pendingEnd, so its EndElement comes from the
    // next next() or is consumed by readText. Attribute values run to the next matching quote.
    bool startTag()
    {
        m_attributes.clear();
        if (!readName(&m_name, true))
            return false;
        for (;;) {
            skipSpace();
            if (m_p >= m_end)
                return fail(QStringLiteral("标记不完整")) != Failed;
            if (*m_p == '>') {
                ++m_p;
                ++m_depth;
                m_seenRoot = true;
                return true;
            }
            if (*m_p == '/') {
                if (m_p + 1 >= m_end || m_p[1] != '>')
                    return fail(QStringLiteral("标记不完整")) != Failed;
                m_p += 2;
                m_seenRoot = true;
                m_pendingEnd = true;
                return true;
            }
            // Attributes are appended in place; the inline capacity of 8 holds a typical cell's r,
            // s and t without a heap allocation.
            m_attributes.resize(m_attributes.size() + 1);
            Attribute &a = m_attributes.back();
            if (!readName(&a.name, false))
                return false;
            skipSpace();
            if (m_p >= m_end || *m_p != '=')
                return fail(QStringLiteral("属性没有值")) != Failed;
            ++m_p;
            skipSpace();
            if (m_p >= m_end || (*m_p != '"' && *m_p != '\''))
                return fail(QStringLiteral("属性值没有引号")) != Failed;
            const char quote = *m_p++;
            const char *close = find(quote);
            if (!close)
                return fail(QStringLiteral("属性值不完整")) != Failed;
            a.value = QByteArrayView(m_p, close - m_p);
            m_p = close + 1;
        }
    }

    // Character data as the document means it: entities and character references
    // decoded, line ends (CR LF, lone CR) as LF.
    static bool decode(const char *from, const char *to, QByteArray *out, QString *error)
    {
        // Runs between '&' and CR are copied unchanged: a&amp;b followed by CR LF and c becomes
        // a&b, LF, c. Entity names must be under 10 bytes to count as numeric references; error
        // may be null when the caller only wants the result.
        const char *run = from;
        for (const char *at = from; at < to; ++at) {
            if (*at != '&' && *at != '\r')
                continue;
            out->append(run, at - run);
            if (*at == '\r') {
                out->append('\n');
                if (at + 1 < to && at[1] == '\n')
                    ++at;
                run = at + 1;
                continue;
            }
            // Without a ';' the entity is empty and falls to the unknown branch, so every branch
            // that carries on has a semi.
            const char *semi = static_cast<const char *>(std::memchr(at, ';', size_t(to - at)));
            const QByteArrayView entity =
                semi ? QByteArrayView(at + 1, semi - at - 1) : QByteArrayView();
            if (entity == "lt")
                out->append('<');
            else if (entity == "gt")
                out->append('>');
            else if (entity == "amp")
                out->append('&');
            else if (entity == "quot")
                out->append('"');
            else if (entity == "apos")
                out->append('\'');
            else if (entity.size() > 1 && entity.size() < 10 && entity[0] == '#') {
                // "#x41" is read as hex 41 and "#65" as decimal; zero, values above U+10FFFF,
                // surrogates and trailing non-digits are refused, and the code point is appended
                // as UTF-8.
                const bool hex = entity[1] == 'x';
                const QByteArrayView digits = entity.sliced(hex ? 2 : 1);
                uint code = 0;
                const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                                       code, hex ? 16 : 10);
                if (digits.isEmpty() || ec != std::errc() || end != digits.data() + digits.size() ||
                    code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                    if (error)
                        *error = QStringLiteral("字符引用无效：&%1;")
                                     .arg(QString::fromUtf8(entity.toByteArray()));
                    return false;
                }
                const char32_t ucs4 = code;
                out->append(QString::fromUcs4(&ucs4, 1).toUtf8());
            } else {
                if (error)
                    *error =
                        QStringLiteral("未知的实体：&%1")
                            .arg(QString::fromUtf8(
                                QByteArrayView(at + 1, (semi ? semi : to) - at - 1)
                                    .first(std::min<qsizetype>(20, (semi ? semi : to) - at - 1))
                                    .toByteArray()));
                return false;
            }
            at = semi;
            run = semi + 1;
        }
        out->append(run, to - run);
        return true;
    }

    // Cursor into the XML; everything before it has been consumed.
    const char *m_p;
    const char *m_end;
    // A view of the last tag's local name inside the XML buffer.
    QByteArrayView m_name;
    QVarLengthArray<Attribute, 8> m_attributes;
    // Open elements; 0 with m_seenRoot set lets the end of input count as Finished.
    int m_depth = 0;
    bool m_seenRoot = false;
    // Set by a self-closing tag: the next next() or readText() answers its end without reading.
    bool m_pendingEnd = false;
    QString m_error;
};

// "AB12" -> (row 12, column 28); false for anything else, or beyond any sheet's size.
bool cellReference(QByteArrayView ref, int *row, int *column)
{
    // Letters are read in either case, at most four, in base 26 with A as 1, so "AB12" gives
    // 1*26+2 = 28. The rest must be a positive decimal row reaching exactly to the end. "$A$1",
    // "A" or "12" fail, and a row too big for int fails in from_chars.
    int c = 0;
    qsizetype i = 0;
    for (; i < ref.size() && i < 4; ++i) {
        const char l = ref[i];
        if (l >= 'a' && l <= 'z')
            c = c * 26 + (l - 'a' + 1);
        else if (l >= 'A' && l <= 'Z')
            c = c * 26 + (l - 'A' + 1);
        else
            break;
    }
    int r = 0;
    const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    if (c == 0 || ec != std::errc() || end != ref.data() + ref.size() || r <= 0 || i == 0)
        return false;
    *row = r;
    *column = c;
    return true;
}

// True when the text of a number already is the form SheetNumberText gives its value: an
// optional minus, no needless zeros, no exponent, at most 15 significant digits (which a
// double always gives back as written). Most numeric cells are, and need no conversion.
bool isPlainNumberText(QByteArrayView v)
{
    // One pass over the text: "10.5" is plain (3 significant digits), but "12.50", "007", "1E3",
    // "-0" and ".5" are not. In a fraction, zeros before the first non-zero digit are not counted,
    // so "0.00012" has 2.
    qsizetype i = 0;
    const bool negative = !v.isEmpty() && v[0] == '-';
    if (negative)
        ++i;
    if (i >= v.size() || v[i] < '0' || v[i] > '9')
        return false;
    const bool leadingZero = v[i] == '0';
    int significant = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        if (!leadingZero)
            ++significant;
    }
    if (leadingZero && significant == 0 && i - (negative ? 1 : 0) > 1)
        return false; // "00", "01"
    if (i == v.size())
        return significant <= 15 && !(leadingZero && negative); // "-0" is 0
    if (v[i] != '.' || i + 1 == v.size() || v.back() == '0')
        return false;
    bool seenNonZero = !leadingZero;
    for (++i; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9')
            return false;
        seenNonZero = seenNonZero || v[i] != '0';
        if (seenNonZero)
            ++significant;
    }
    return significant <= 15;
}

// Trims spaces, tabs and LF around a shared-string index, which from_chars would otherwise reject.
QByteArrayView trimmedView(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n'))
        v.chop(1);
    return v;
}

} // namespace

// Streams the sheet's cells into cells->rows, row r at index r-1 and column c at index c-1. Each
// value becomes text by its t attribute and, for numbers, by its style's kind. Cells without text
// are not stored, so gaps stay empty strings. Rows are handed to sink as their row elements end.
bool ReadXlsxSheetXml(const QByteArray &xmlIn, const SheetXlsxContext &context, SheetCells *cells,
                      QString *error, const SheetRowSink &sink)
{
    QByteArray xml = xmlIn;
    // A UTF-16 part with a byte-order mark is converted to UTF-8 first, since the reader works on
    // UTF-8 bytes.
    if (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF")) { // UTF-16 with its mark
        auto decoder = QStringDecoder(QStringDecoder::Utf16);
        xml = QString(decoder(xml)).toUtf8();
    }
    // a bound on what a damaged or hostile file can make the reader hold
    constexpr int maxRows = 1048576, maxColumns = 16384;
    SheetXmlReader x(xml.constData(), xml.constData() + xml.size());
    enum class CellType
    {
        Number, // "n" or none
        Shared, // "s"
        Text,   // "inlineStr", "str", "e"
        Boolean,
        Date // "d", ISO 8601
    };
    // row and column carry over between elements, so a row or cell without an r attribute takes
    // the next number; width is the widest row stored so far.
    int row = 0, column = 0, style = 0, width = 0;
    int handedOver = 0; // the last row handed to the sink
    CellType type = CellType::Number;
    QByteArray value;
    bool inCell = false, hasFormula = false, hasValue = false, inInline = false;
    // Depth of rPh elements inside an inline string: their t elements are phonetic runs and are
    // left out of the value.
    int phonetic = 0;
    for (;;) {
        const auto token = x.next();
        if (token == SheetXmlReader::Finished)
            break;
        if (token == SheetXmlReader::Failed) {
            *error = x.errorString();
            return false;
        }
        const QByteArrayView name = x.name();
        if (token == SheetXmlReader::StartElement) {
            if (name == "row") {
                int r = 0;
                const QByteArrayView n = x.attribute("r");
                // An absent or unparsable r leaves r at 0, so the row follows the previous one.
                std::from_chars(n.data(), n.data() + n.size(), r);
                row = r > 0 ? r : row + 1;
                column = 0;
            } else if (name == "c") {
                int r = row, c = 0;
                if (cellReference(x.attribute("r"), &r, &c)) {
                    row = r;
                    column = c;
                } else {
                    // A cell without a usable reference takes the next column of the current row.
                    ++column;
                }
                const QByteArrayView s = x.attribute("s");
                style = 0;
                // A missing s leaves style 0.
                std::from_chars(s.data(), s.data() + s.size(), style);
                const QByteArrayView t = x.attribute("t");
                // "n", none or a kind no writer uses: read as a number
                type = t == "s"                                     ? CellType::Shared
                       : t == "inlineStr" || t == "str" || t == "e" ? CellType::Text
                       : t == "b"                                   ? CellType::Boolean
                       : t == "d"                                   ? CellType::Date
                                                                    : CellType::Number;
                value.resize(0);
                inCell = true;
                hasFormula = hasValue = inInline = false;
            } else if (inCell && name == "f") {
                hasFormula = true;
            } else if (inCell && name == "v") {
                // Each v replaces whatever value the cell had so far.
                value.resize(0);
                if (!x.readText(&value)) {
                    *error = x.errorString();
                    return false;
                }
                hasValue = true;
            } else if (inCell && name == "is") {
                inInline = true;
            } else if (inInline && name == "rPh") {
                ++phonetic;
            } else if (inInline && name == "t" && phonetic == 0) {
                // Appends, so the runs of a rich inline string join into one text.
                if (!x.readText(&value)) {
                    *error = x.errorString();
                    return false;
                }
                hasValue = true;
            }
            continue;
        }
        // an end element
        if (name == "rPh" && phonetic > 0)
            --phonetic;
        // a row element ends: every row up to the last cell's is handed over (a cell may
        // name a row ahead of its row element); a later cell for one of them is noted
        if (name == "row" && sink && row > handedOver) {
            // Rows past the last stored one are not handed over, but handedOver still moves to
            // row. With handedOver 3, row 5 ending and 5 stored rows, rows 4 and 5 go to sink, row
            // 4 as an empty list if it had no text.
            for (int r = handedOver + 1; r <= std::min(row, int(cells->rows.size())); ++r) {
                if (!sink(r, cells->rows[r - 1])) {
                    *error = QStringLiteral("读取已取消");
                    return false;
                }
            }
            handedOver = row;
        }
        if (name != "c" || !inCell)
            continue;
        inCell = false;
        // Cells before row or column 1, or beyond maxRows or maxColumns, are dropped without
        // error.
        if (row < 1 || row > maxRows || column < 1 || column > maxColumns)
            continue;
        QString text;
        // A formula without a cached result has no text to give; it is only counted.
        if (hasFormula && (!hasValue || value.isEmpty())) {
            ++cells->uncachedFormulas;
        } else if (type == CellType::Shared) {
            int index = -1;
            const QByteArrayView v = trimmedView(value);
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
            // Only a whole number counts; an index outside the shared strings gives an empty text,
            // and the cell is skipped.
            if (ec == std::errc() && end == v.data() + v.size())
                text = context.sharedStrings.value(index);
        } else if (type == CellType::Text) {
            text = QString::fromUtf8(value);
        } else if (type == CellType::Boolean) {
            // Only "1" is TRUE; any other value reads as FALSE.
            text = value == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == CellType::Date) {
            text = QString::fromUtf8(value.left(10)).remove(u'-'); // ISO 8601 date
        } else if (!value.isEmpty()) {
            // A style index with no entry in styleKinds reads as a plain number.
            const int kind = context.styleKinds.value(style, SheetXlsxContext::Number);
            // Plain number text is kept as written, skipping the round trip through double.
            if (kind == SheetXlsxContext::Number && isPlainNumberText(value)) {
                text = QString::fromLatin1(value);
            } else {
                bool ok = false;
                // A value that is not a number is kept as written. Otherwise dates and times go by
                // serial, and other numbers go through SheetNumberText, so "1E3" reaches it as
                // 1000.
                const double number = QString::fromUtf8(value).toDouble(&ok);
                if (!ok)
                    text = QString::fromUtf8(value);
                else if (kind == SheetXlsxContext::Date)
                    text = SheetSerialDate(number, context.system1904);
                else if (kind == SheetXlsxContext::Time)
                    text = SheetSerialTime(number);
                else
                    text = SheetNumberText(number);
            }
        }
        // Empty texts are never stored, so a row holding none exists only if a later row made the
        // list grow past it.
        if (text.isEmpty())
            continue;
        if (row <= handedOver)
            cells->rowsChangedAfterHandOver = true;
        // Missing rows in between are filled with empty lists.
        if (cells->rows.size() < row)
            cells->rows.resize(row);
        QStringList &cellsOfRow = cells->rows[row - 1];
        if (cellsOfRow.size() < column) {
            // rows are about as wide as the one before: one allocation per row, not per cell
            if (cellsOfRow.isEmpty())
                cellsOfRow.reserve(std::max(column, width));
            cellsOfRow.resize(column);
            width = std::max(width, column);
        }
        cellsOfRow[column - 1] = std::move(text);
    }
    return true;
}
