/*
 * Reads RTF bytes into a Document of paragraphs and styled runs, and inserts such a Document at a
 * QTextCursor. Reader walks the bytes once: each "{" pushes a copy of State and each "}" restores
 * it, and the group's destination decides whether text bytes feed the font table, the colour
 * table, the shown text or nothing. Shown bytes wait in a buffer tagged with their code page and
 * are decoded when the code page, the formatting or the group changes; each decoded piece joins
 * the last run when its style is equal. ReadFormattedContent falls back to plain UTF-8 or GBK text
 * when the data is not RTF.
 */
#include "services/RtfReader.h"

#include "app/Gbk.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace rtf {
namespace {

// Bounds that keep hostile or damaged input cheap.
constexpr int MaxDepth = 200;         // deeper groups share the state of this depth
// Font indices from \fN are clamped below this, so the font list never grows past it.
constexpr int MaxTableEntries = 4096; // fonts, colours
constexpr int MaxFontNameBytes = 256;
constexpr int MaxUnicodeSkip = 8;      // \ucN
// Digits past the tenth are still consumed, so a long number ends the parameter rather than
// turning into text.
constexpr int MaxParameterDigits = 10; // longer numbers are read but clamped

// ---------------------------------------------------------------- code pages

// The code page of a font character set (\fcharsetN); 0 for "the document's".
int codePageOfCharset(int charset)
{
    // Charsets not listed give 0, and codePageNow then falls back to the document's \ansicpg.
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return 1252; // symbol fonts: the bytes are shown as they are
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

// Windows-1252 for 0x80..0x9F; the rest of it is Latin-1.
const char16_t Cp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Converts through iconv to UTF-8. When the converter cannot be opened, each byte becomes the
// character of the same value (Latin-1).
QString decodeIconv(const char *from, const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    QByteArray out;
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char buffer[1024];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // The converted output is kept before any error handling, so text decoded before a bad
        // byte is not lost.
        out.append(buffer, qsizetype(sizeof buffer - outLeft));
        // E2BIG only means the output buffer is full, and the loop goes round again. Any other
        // error puts U+FFFD in place of one input byte and carries on from the next one.
        if (rc == size_t(-1) && errno != E2BIG) {
            out.append("\xEF\xBF\xBD");
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

// Code pages 0 and 936 use gbk::decode; 1252 is decoded by table; 65001 is UTF-8; any other page
// goes to iconv by name, so 1251 asks for "CP1251".
QString decode(const QByteArray &bytes, int codePage)
{
    if (bytes.isEmpty())
        return {};
    switch (codePage) {
    case 936:
    case 0: // no code page given: the suite's own
        return gbk::decode(bytes);
    case 1252: {
        QString text;
        text.reserve(bytes.size());
        for (char c : bytes) {
            const uchar b = uchar(c);
            // Bytes 0x80 to 0x9F come from Cp1252High; every other byte becomes the character of
            // the same value.
            text += (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
        }
        return text;
    }
    case 65001:
        return QString::fromUtf8(bytes);
    case 10000:
        return decodeIconv("MACINTOSH", bytes);
    default: {
        const QByteArray name = "CP" + QByteArray::number(codePage);
        return decodeIconv(name.constData(), bytes);
    }
    }
}

// ---------------------------------------------------------------- reader state

enum class Destination
{
    Text,        // shown
    FontTable,   // \fonttbl
    ColourTable, // \colortbl
    Skip         // not shown
};

struct Font
{
    QString name;
    int codePage = 0;
};

struct State
{
    Destination destination = Destination::Text;
    // character formatting
    int font = -1;
    int halfPoints = -1; // -1 unset
    int foreground = -1; // colour table index, -1 unset
    int background = -1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int verticalShift = 0;
    bool hidden = false; // \v: not shown
    // The associated properties of double-byte text (\dbch): office programs give East
    // Asian runs their font, size and weight this way.
    bool doubleByte = false;
    int associatedFont = -1;
    int associatedHalfPoints = -1;
    int associatedBold = -1; // -1 unset, 0 off, 1 on
    int associatedItalic = -1;
    int unicodeSkip = 1;
    // paragraph formatting
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    // font table entry being read
    int fontEntry = -1;
};

// Keeps a reference to the input, so the bytes must outlive the Reader; Read builds one and uses
// it within a single expression.
class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    Document read();

private:
    void controlWord(const QByteArray &word, bool hasParameter, long long parameter);
    void controlSymbol(char symbol);
    void openGroup();
    void closeGroup();
    void textByte(char byte);
    void hexByte(uchar byte);
    void unicode(long long value);
    void flushBytes();
    void appendText(const QString &text);
    void endParagraph();
    void resetCharacter();
    void resetParagraph();
    int codePageNow() const;
    CharStyle styleNow() const;
    Paragraph &paragraph() { return m_document.paragraphs.last(); }
    void applyParagraphFormat();
    // Skips what follows \uN: `m_skip` characters (bytes, \'hh or control words).
    bool consumeSkip();

    const QByteArray &m_data;
    qsizetype m_pos = 0;
    Document m_document;
    std::vector<State> m_stack;
    State m_state;
    // Groups opened past MaxDepth push nothing; their closing braces only count this back down
    // before any real pop happens.
    int m_overflow = 0;           // groups opened beyond MaxDepth, not yet closed
    bool m_ignorableNext = false; // "\*" seen: the next control word's group is skipped
    int m_skip = 0;

    QList<Font> m_fonts;
    int m_defaultFont = -1;
    int m_documentCodePage = 0;
    // An entry read with no colour components is nullopt, meaning the automatic colour, so a run
    // using it keeps the surrounding text's colour.
    QList<std::optional<QColor>> m_colours;
    // -1 means the component was not given in the entry being read.
    int m_red = -1, m_green = -1, m_blue = -1;

    QByteArray m_bytes; // text bytes not yet decoded
    // The code page the bytes in m_bytes were collected under; bytes of different code pages are
    // never decoded together.
    int m_bytesCodePage = 0;
    QByteArray m_fontName;
};

int clampInt(long long v, int low, int high)
{
    return int(std::clamp<long long>(v, low, high));
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Destinations whose text is never shown.
bool isSkippedDestination(const QByteArray &word)
{
    // Searched linearly for each destination-opening word; a word found here makes its group's
    // text hidden even without a "\*" before it.
    static const char *const names[] = {
        "info",
        "stylesheet",
        "pict",
        "object",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "annotation",
        "atnid",
        "atnauthor",
        "fldinst",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "generator",
        "xmlnstbl",
        "filetbl",
        "datastore",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "pntxta",
        "pntxtb",
        "private",
        "nonshppict",
        "bkmkstart",
        "bkmkend",
        "template",
        "userprops",
        "docvar",
        "mmathPr",
        "pgdsctbl",
        "listpicture",
        "falt",
        "panose",
        "objdata",
        "blipuid",
        "author",
        "operator",
        "title",
        "subject",
        "keywords",
        "comment",
        "doccomm",
        "company",
        "category",
        "creatim",
        "revtim",
        "printim",
        "buptim",
        "hl",
        "xe",
        "tc",
        "rxe",
        "txe",
        "bxe",
        "shppict",
        "sp",
        "sn",
        "sv",
        "shpinst",
    };
    for (const char *name : names) {
        if (word == name)
            return true;
    }
    return false;
}

Document Reader::read()
{
    // The document always holds at least one paragraph while reading, so paragraph() can take the
    // last one without a check.
    m_document.paragraphs.append(Paragraph());
    const qsizetype size = m_data.size();
    while (m_pos < size) {
        const char c = m_data[m_pos];
        if (c == '{') {
            ++m_pos;
            m_skip = 0;
            openGroup();
            continue;
        }
        if (c == '}') {
            ++m_pos;
            m_skip = 0;
            closeGroup();
            continue;
        }
        if (c == '\\') {
            ++m_pos;
            if (m_pos >= size)
                break;
            const char n = m_data[m_pos];
            if (isLetter(n)) {
                const qsizetype start = m_pos;
                // Control words stop after 32 letters; any further letters begin the next word.
                while (m_pos < size && isLetter(m_data[m_pos]) && m_pos - start < 32)
                    ++m_pos;
                const QByteArray word = m_data.mid(start, m_pos - start);
                bool negative = false;
                bool hasParameter = false;
                long long parameter = 0;
                // A "-" is a sign only when a digit follows it; otherwise the word has no
                // parameter and the "-" is read as text.
                if (m_pos < size && m_data[m_pos] == '-' && m_pos + 1 < size &&
                    isDigit(m_data[m_pos + 1])) {
                    negative = true;
                    ++m_pos;
                }
                int digits = 0;
                while (m_pos < size && isDigit(m_data[m_pos])) {
                    if (digits < MaxParameterDigits)
                        parameter = parameter * 10 + (m_data[m_pos] - '0');
                    ++digits;
                    ++m_pos;
                }
                hasParameter = digits > 0;
                if (negative)
                    parameter = -parameter;
                if (m_pos < size && m_data[m_pos] == ' ')
                    ++m_pos; // the delimiter belongs to the control word
                if (consumeSkip())
                    continue;
                if (word == "bin" && hasParameter) {
                    // binary data of the given length follows
                    const qsizetype skip = std::clamp<long long>(parameter, 0, size - m_pos);
                    m_pos += skip;
                    continue;
                }
                controlWord(word, hasParameter, parameter);
                continue;
            }
            if (n == '\'') {
                ++m_pos;
                int value = -1;
                // When two hex digits do not follow, nothing is taken after the "'" and the
                // characters that follow are read as ordinary bytes.
                if (m_pos + 1 < size) {
                    const int hi = hexValue(m_data[m_pos]);
                    const int lo = hexValue(m_data[m_pos + 1]);
                    if (hi >= 0 && lo >= 0) {
                        value = hi * 16 + lo;
                        m_pos += 2;
                    }
                }
                if (consumeSkip())
                    continue;
                if (value >= 0)
                    hexByte(uchar(value));
                continue;
            }
            ++m_pos;
            if (n == '\r' || n == '\n') {
                // "\" before a line end is a paragraph mark
                if (consumeSkip())
                    continue;
                controlWord("par", false, 0);
                continue;
            }
            if (consumeSkip())
                continue;
            controlSymbol(n);
            continue;
        }
        ++m_pos;
        // Raw line ends and NUL bytes in RTF are not text; only \par and its equivalents end
        // paragraphs.
        if (c == '\r' || c == '\n' || c == '\0')
            continue;
        if (consumeSkip())
            continue;
        textByte(c);
    }
    flushBytes();
    // Text that was never closed by its groups still counts; a trailing empty paragraph
    // (rich-edit text ends with \par) does not.
    while (m_document.paragraphs.size() > 1 && m_document.paragraphs.last().text().isEmpty())
        m_document.paragraphs.removeLast();
    // A document without any text comes back with no paragraphs at all. Example: "{\rtf1 abc\par}"
    // gives "abc" and an empty paragraph, and the empty one is dropped.
    if (m_document.paragraphs.size() == 1 && m_document.paragraphs.last().text().isEmpty())
        m_document.paragraphs.clear();
    return m_document;
}

bool Reader::consumeSkip()
{
    if (m_skip <= 0)
        return false;
    --m_skip;
    return true;
}

void Reader::openGroup()
{
    // Bytes are decoded before the state changes, under the formatting they were written with.
    flushBytes();
    if (m_stack.size() >= MaxDepth) {
        ++m_overflow;
        return;
    }
    m_stack.push_back(m_state);
    // A "\*" counts only when it comes right after the "{" of its group.
    m_ignorableNext = false;
}

void Reader::closeGroup()
{
    flushBytes();
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_stack.empty())
        return; // an unmatched "}" closes nothing
    // A font entry closed by "}" without its ";", as in "{\f0\fnil Arial}", gets its name here; a
    // name already set by ";" is not replaced.
    if (m_state.destination == Destination::FontTable && m_state.fontEntry >= 0 &&
        !m_fontName.isEmpty()) {
        // a font entry without its ";"
        const int index = m_state.fontEntry;
        if (index < m_fonts.size() && m_fonts[index].name.isEmpty())
            m_fonts[index].name = decode(m_fontName, m_fonts[index].codePage).trimmed();
    }
    if (m_state.destination == Destination::FontTable)
        m_fontName.clear();
    const Destination leaving = m_state.destination;
    m_state = m_stack.back();
    m_stack.pop_back();
    // Back in shown text, a stray "\*" flag left from a hidden group is cleared.
    if (leaving != Destination::Text && m_state.destination == Destination::Text)
        m_ignorableNext = false;
}

int Reader::codePageNow() const
{
    // The current font's code page, else the \deff font's, else \ansicpg, which is 0 and so GBK
    // when never given.
    int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
    if (font >= 0 && font < m_fonts.size() && m_fonts[font].codePage != 0)
        return m_fonts[font].codePage;
    return m_documentCodePage;
}

void Reader::textByte(char byte)
{
    switch (m_state.destination) {
    case Destination::Skip:
        return;
    case Destination::ColourTable:
        // A ";" ends a colour entry; a component left out of an entry with others becomes 0, so
        // "\red255;" gives red 255, green 0 and blue 0.
        if (byte == ';') {
            if (m_colours.size() < MaxTableEntries) {
                if (m_red < 0 && m_green < 0 && m_blue < 0)
                    m_colours.append(std::nullopt);
                else
                    m_colours.append(
                        QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
            }
            m_red = m_green = m_blue = -1;
        }
        return;
    case Destination::FontTable:
        // A ";" ends a font name. The name is decoded with that font's own code page, which
        // \fcharset or \cpg set earlier in the entry.
        if (byte == ';') {
            const int index = m_state.fontEntry;
            if (index >= 0 && index < m_fonts.size())
                m_fonts[index].name = decode(m_fontName, m_fonts[index].codePage).trimmed();
            m_fontName.clear();
        } else if (m_fontName.size() < MaxFontNameBytes) {
            m_fontName.append(byte);
        }
        return;
    case Destination::Text:
        if (byte == '\t') {
            flushBytes();
            appendText(QStringLiteral("\t"));
            return;
        }
        // A double-byte character written as two \'hh escapes reaches decode as one pair because
        // bytes gather here and are flushed only when the code page changes.
        if (!m_bytes.isEmpty() && m_bytesCodePage != codePageNow())
            flushBytes();
        m_bytesCodePage = codePageNow();
        m_bytes.append(byte);
        return;
    }
}

void Reader::hexByte(uchar byte)
{
    // Escaped bytes in a font name are collected like literal ones and decoded at the ";".
    if (m_state.destination == Destination::FontTable) {
        if (m_fontName.size() < MaxFontNameBytes)
            m_fontName.append(char(byte));
        return;
    }
    if (m_state.destination != Destination::Text)
        return;
    if (!m_bytes.isEmpty() && m_bytesCodePage != codePageNow())
        flushBytes();
    m_bytesCodePage = codePageNow();
    m_bytes.append(char(byte));
}

void Reader::unicode(long long value)
{
    if (value < 0)
        value += 65536;
    value = std::clamp<long long>(value, 0, 0xFFFF);
    const QChar ch{char16_t(value)};
    if (m_state.destination == Destination::FontTable) {
        // a font name written in \u escapes: kept as UTF-8 bytes of the name
        if (m_fontName.size() < MaxFontNameBytes)
            m_fontName.append(QString(ch).toUtf8());
        return;
    }
    if (m_state.destination != Destination::Text)
        return;
    // Pending bytes are decoded first so the text keeps its order.
    flushBytes();
    appendText(QString(ch));
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    // The buffer is emptied before decoding, so a later flush never decodes the same bytes again.
    const QByteArray bytes = std::exchange(m_bytes, QByteArray());
    appendText(decode(bytes, m_bytesCodePage));
}

CharStyle Reader::styleNow() const
{
    CharStyle style;
    const bool db = m_state.doubleByte;
    // In double-byte text the associated font, size, bold and italic win when set; otherwise the
    // plain values apply.
    const int font = db && m_state.associatedFont >= 0 ? m_state.associatedFont : m_state.font;
    if (font >= 0 && font < m_fonts.size() && !m_fonts[font].name.isEmpty())
        style.family = m_fonts[font].name;
    const int halfPoints =
        db && m_state.associatedHalfPoints > 0 ? m_state.associatedHalfPoints : m_state.halfPoints;
    // Half-points to points: \fs24 gives 12.0.
    if (halfPoints > 0)
        style.pointSize = halfPoints / 2.0;
    // An entry without components is the automatic colour: the surrounding style's.
    if (m_state.foreground >= 0 && m_state.foreground < m_colours.size())
        style.foreground = m_colours[m_state.foreground];
    if (m_state.background >= 0 && m_state.background < m_colours.size())
        style.background = m_colours[m_state.background];
    style.bold = db && m_state.associatedBold >= 0 ? m_state.associatedBold == 1 : m_state.bold;
    style.italic =
        db && m_state.associatedItalic >= 0 ? m_state.associatedItalic == 1 : m_state.italic;
    style.underline = m_state.underline;
    style.strikeOut = m_state.strikeOut;
    style.verticalShift = m_state.verticalShift;
    return style;
}

void Reader::appendText(const QString &text)
{
    // Hidden text (\v) and text outside the shown destination are dropped here, after decoding.
    if (text.isEmpty() || m_state.destination != Destination::Text || m_state.hidden)
        return;
    applyParagraphFormat();
    QList<Run> &runs = paragraph().runs;
    const CharStyle style = styleNow();
    // Consecutive text with an equal style grows the last run instead of starting a new one.
    if (!runs.isEmpty() && runs.last().style == style)
        runs.last().text += text;
    else
        runs.append(Run{text, style});
}

void Reader::applyParagraphFormat()
{
    // A paragraph takes the formatting in force at its text (and at its end).
    Paragraph &p = paragraph();
    // Called for every piece of text and again at the paragraph's end, so the formatting in force
    // last wins for the whole paragraph.
    p.alignment = m_state.alignment;
    p.leftIndent = m_state.leftIndent;
    p.rightIndent = m_state.rightIndent;
    p.firstIndent = m_state.firstIndent;
    p.spaceBefore = m_state.spaceBefore;
    p.spaceAfter = m_state.spaceAfter;
}

void Reader::endParagraph()
{
    // \par inside a table or skipped group does not start a paragraph.
    if (m_state.destination != Destination::Text)
        return;
    flushBytes();
    applyParagraphFormat();
    m_document.paragraphs.append(Paragraph());
}

void Reader::resetCharacter()
{
    m_state.font = -1;
    m_state.halfPoints = -1;
    m_state.foreground = -1;
    m_state.background = -1;
    m_state.bold = m_state.italic = m_state.underline = m_state.strikeOut = false;
    m_state.verticalShift = 0;
    m_state.hidden = false;
    m_state.doubleByte = false;
    // The double-byte mode and the associated properties are cleared too, as \plain resets all
    // character formatting.
    m_state.associatedFont = m_state.associatedHalfPoints = -1;
    m_state.associatedBold = m_state.associatedItalic = -1;
}

void Reader::resetParagraph()
{
    m_state.alignment = Alignment::Left;
    m_state.leftIndent = m_state.rightIndent = m_state.firstIndent = 0;
    m_state.spaceBefore = m_state.spaceAfter = 0;
}

void Reader::controlSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // Escaped "\\", "{" and "}" are literal characters: part of a font name in the font table,
        // text everywhere else.
        if (m_state.destination == Destination::FontTable) {
            if (m_fontName.size() < MaxFontNameBytes)
                m_fontName.append(symbol);
            return;
        }
        textByte(symbol);
        return;
    case '~':
        flushBytes();
        // "\~" is a non-breaking space and "\_" a non-breaking hyphen.
        appendText(QString(QChar(0x00A0)));
        return;
    case '_':
        flushBytes();
        appendText(QString(QChar(0x2011)));
        return;
    case '*':
        m_ignorableNext = true;
        return;
    // The optional hyphen is dropped along with every unknown symbol.
    case '-': // optional hyphen
    default:
        return;
    }
}

void Reader::controlWord(const QByteArray &word, bool hasParameter, long long parameter)
{
    // The "\*" flag is taken and cleared at once, so it applies only to the word right after it.
    const bool ignorable = std::exchange(m_ignorableNext, false);
    // A bare word or a non-zero parameter turns a toggle on: \b and \b1 set bold, \b0 clears it.
    const bool on = !hasParameter || parameter != 0;

    // Destinations: the word opens its group.
    if (word == "fonttbl") {
        // A destination word changes only the current group's state, so the group's "}" returns to
        // the enclosing destination.
        flushBytes();
        m_state.destination = Destination::FontTable;
        m_fontName.clear();
        return;
    }
    if (word == "colortbl") {
        flushBytes();
        m_state.destination = Destination::ColourTable;
        m_red = m_green = m_blue = -1;
        return;
    }
    if (isSkippedDestination(word)) {
        flushBytes();
        m_state.destination = Destination::Skip;
        return;
    }
    // Known destinations are tested first, so \*\fldinst is skipped as a known word; only unknown
    // words after "\*" land here.
    if (ignorable) {
        // an unknown "\*\word" destination
        flushBytes();
        m_state.destination = Destination::Skip;
        return;
    }
    if (m_state.destination == Destination::Skip)
        return;

    if (m_state.destination == Destination::ColourTable) {
        // Colour components are clamped to 0..255; a word without a parameter gives 0.
        const int value = clampInt(parameter, 0, 255);
        if (word == "red")
            m_red = value;
        else if (word == "green")
            m_green = value;
        else if (word == "blue")
            m_blue = value;
        return;
    }
    if (m_state.destination == Destination::FontTable) {
        // \fN starts an entry: the list grows to hold the index and the slot is reset, so a
        // repeated index replaces the earlier font.
        if (word == "f" && hasParameter) {
            m_fontName.clear();
            const int index = clampInt(parameter, 0, MaxTableEntries - 1);
            while (m_fonts.size() <= index)
                m_fonts.append(Font());
            m_fonts[index] = Font();
            m_state.fontEntry = index;
        } else if (word == "fcharset" && m_state.fontEntry >= 0 &&
                   m_state.fontEntry < m_fonts.size()) {
            m_fonts[m_state.fontEntry].codePage = codePageOfCharset(clampInt(parameter, 0, 255));
        } else if (word == "cpg" && m_state.fontEntry >= 0 && m_state.fontEntry < m_fonts.size()) {
            m_fonts[m_state.fontEntry].codePage = clampInt(parameter, 0, 65001);
        } else if (word == "u" && hasParameter) {
            unicode(parameter);
            m_skip = m_state.unicodeSkip;
        }
        return;
    }

    // Document
    if (word == "ansicpg") {
        m_documentCodePage = clampInt(parameter, 0, 65001);
        return;
    }
    if (word == "deff") {
        m_defaultFont = clampInt(parameter, -1, MaxTableEntries - 1);
        return;
    }
    if (word == "uc") {
        m_state.unicodeSkip = clampInt(parameter, 0, MaxUnicodeSkip);
        return;
    }
    if (word == "u" && hasParameter) {
        unicode(parameter);
        m_skip = m_state.unicodeSkip;
        return;
    }

    // Text and breaks
    if (word == "par" || word == "row") {
        // \row ends a paragraph and \cell adds a tab, so a table becomes one tab-separated line
        // per row.
        endParagraph();
        return;
    }
    if (word == "line") {
        flushBytes();
        appendText(QString(QChar(QChar::LineSeparator)));
        return;
    }
    if (word == "tab" || word == "cell") {
        flushBytes();
        appendText(QStringLiteral("\t"));
        return;
    }
    struct Symbol
    {
        const char *word;
        char16_t ch;
    };
    static const Symbol symbols[] = {
        {"emdash", 0x2014},    {"endash", 0x2013},    {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"bullet", 0x2022}, {"emspace", 0x2003},
        {"enspace", 0x2002},   {"qmspace", 0x2005},   {"zwj", 0x200D},    {"zwnj", 0x200C},
    };
    // Each symbol word adds one fixed character after flushing the pending bytes.
    for (const Symbol &s : symbols) {
        if (word == s.word) {
            flushBytes();
            appendText(QString(QChar(s.ch)));
            return;
        }
    }

    // Character formatting changes what follows: the text so far keeps its own.
    flushBytes();
    if (word == "plain") {
        resetCharacter();
    } else if (word == "f") {
        m_state.font = clampInt(parameter, -1, MaxTableEntries - 1);
    } else if (word == "fs") {
        // \fs with no parameter means 24 half-points, 12 pt.
        m_state.halfPoints = hasParameter ? clampInt(parameter, 1, 3276) : 24;
    } else if (word == "cf") {
        // The upper bound is one past the last possible entry, so a huge index stays out of range
        // and leaves the colour unset.
        m_state.foreground = clampInt(parameter, 0, MaxTableEntries);
    } else if (word == "cb" || word == "highlight" || word == "chcbpat") {
        m_state.background = clampInt(parameter, 0, MaxTableEntries);
    } else if (word == "b") {
        m_state.bold = on;
    } else if (word == "i") {
        m_state.italic = on;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
               word == "uldash" || word == "ulth" || word == "ulwave") {
        m_state.underline = on;
    } else if (word == "ulnone") {
        m_state.underline = false;
    } else if (word == "strike" || word == "striked") {
        m_state.strikeOut = on;
    } else if (word == "sub") {
        m_state.verticalShift = on ? -1 : 0;
    } else if (word == "super") {
        m_state.verticalShift = on ? 1 : 0;
    } else if (word == "nosupersub") {
        m_state.verticalShift = 0;
    } else if (word == "up") {
        m_state.verticalShift = on ? 1 : 0;
    } else if (word == "dn") {
        m_state.verticalShift = on ? -1 : 0;
    } else if (word == "v") {
        m_state.hidden = on;
    } else if (word == "dbch") {
        m_state.doubleByte = true;
    } else if (word == "loch" || word == "hich") {
        m_state.doubleByte = false;
    } else if (word == "af") {
        m_state.associatedFont = clampInt(parameter, -1, MaxTableEntries - 1);
    } else if (word == "afs") {
        m_state.associatedHalfPoints = hasParameter ? clampInt(parameter, 1, 3276) : 24;
    } else if (word == "ab") {
        m_state.associatedBold = on ? 1 : 0;
    } else if (word == "ai") {
        m_state.associatedItalic = on ? 1 : 0;
    }
    // Paragraph formatting
    else if (word == "pard") {
        resetParagraph();
    } else if (word == "ql") {
        m_state.alignment = Alignment::Left;
    } else if (word == "qc") {
        m_state.alignment = Alignment::Centre;
    } else if (word == "qr") {
        m_state.alignment = Alignment::Right;
    } else if (word == "qj" || word == "qd") {
        m_state.alignment = Alignment::Justify;
    } else if (word == "li") {
        // Indents and spacing are in twips, clamped to plus or minus 31680 (22 inches); spacing
        // cannot be negative.
        m_state.leftIndent = clampInt(parameter, -31680, 31680);
    } else if (word == "ri") {
        m_state.rightIndent = clampInt(parameter, -31680, 31680);
    } else if (word == "fi") {
        m_state.firstIndent = clampInt(parameter, -31680, 31680);
    } else if (word == "sb") {
        m_state.spaceBefore = clampInt(parameter, 0, 31680);
    } else if (word == "sa") {
        m_state.spaceAfter = clampInt(parameter, 0, 31680);
    }
}

// Twips to the document's pixels (96 per inch).
qreal pixels(int twips)
{
    // 1440 twips per inch over 96 pixels per inch is 15: \li720 gives 48 pixels.
    return twips / 15.0;
}

QTextBlockFormat blockFormatOf(const Paragraph &p, const QTextBlockFormat &base)
{
    QTextBlockFormat format = base;
    switch (p.alignment) {
    case Alignment::Left:
        // AlignAbsolute keeps left and right from being mirrored in a right-to-left layout.
        format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case Alignment::Centre:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case Alignment::Right:
        format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case Alignment::Justify:
        format.setAlignment(Qt::AlignJustify);
        break;
    }
    // Margins cannot be negative, so negative indents become 0; the first-line indent keeps its
    // sign, which allows a hanging indent.
    format.setLeftMargin(std::max<qreal>(0, pixels(p.leftIndent)));
    format.setRightMargin(std::max<qreal>(0, pixels(p.rightIndent)));
    format.setTextIndent(pixels(p.firstIndent));
    format.setTopMargin(pixels(p.spaceBefore));
    format.setBottomMargin(pixels(p.spaceAfter));
    return format;
}

QTextCharFormat charFormatOf(const CharStyle &style, const QTextCharFormat &base)
{
    // Only attributes the run sets are laid over `base`: a run that is not bold leaves the base's
    // weight as it was.
    QTextCharFormat format = base;
    if (style.family)
        format.setFontFamilies({*style.family});
    if (style.pointSize)
        format.setFontPointSize(*style.pointSize);
    if (style.foreground)
        format.setForeground(*style.foreground);
    if (style.background)
        format.setBackground(*style.background);
    if (style.bold)
        format.setFontWeight(QFont::Bold);
    if (style.italic)
        format.setFontItalic(true);
    if (style.underline)
        format.setFontUnderline(true);
    if (style.strikeOut)
        format.setFontStrikeOut(true);
    if (style.verticalShift < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    else if (style.verticalShift > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    return format;
}

} // namespace

QString Paragraph::text() const
{
    QString text;
    for (const Run &r : runs)
        text += r.text;
    return text;
}

QString Document::plainText() const
{
    QStringList lines;
    for (const Paragraph &p : paragraphs)
        lines << p.text().replace(QChar(QChar::LineSeparator), u'\n');
    return lines.join(u'\n');
}

bool IsRtf(const QByteArray &data)
{
    qsizetype i = 0;
    // A UTF-8 byte order mark and leading whitespace are allowed before "{\rtf".
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < data.size() &&
           (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}

Document Read(const QByteArray &data)
{
    return Reader(data).read();
}

void Insert(QTextCursor &cursor, const Document &document, const QTextCharFormat &base)
{
    const QTextBlockFormat baseBlock = cursor.blockFormat();
    // A block whose length is at most 1 holds only its separator, so the first paragraph reuses
    // that empty block instead of adding one.
    bool first = cursor.block().length() <= 1;
    for (const Paragraph &p : document.paragraphs) {
        // Every paragraph's block format starts from the block the cursor was in, so its other
        // settings carry over.
        const QTextBlockFormat block = blockFormatOf(p, baseBlock);
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block, base);
        first = false;
        for (const Run &r : p.runs)
            cursor.insertText(r.text, charFormatOf(r.style, base));
    }
}

} // namespace rtf

namespace {

QString textOf(const QByteArray &data)
{
    // Strict UTF-8 first; any invalid sequence sends the whole text to GBK instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = gbk::decode(data);
    // A leading byte order mark is dropped and NULs removed; CRLF and lone CR become LF.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(QChar(0));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

rtf::Document ReadFormattedContent(const QByteArray &data)
{
    if (rtf::IsRtf(data))
        return rtf::Read(data);
    rtf::Document document;
    const QString text = textOf(data);
    // Blank or whitespace-only data gives an empty document, like RTF without text.
    if (text.trimmed().isEmpty())
        return document;
    for (const QString &line : text.split(u'\n')) {
        rtf::Paragraph p;
        // Each line becomes a paragraph, an empty line a paragraph without runs; runs use the
        // default style.
        if (!line.isEmpty())
            p.runs.append(rtf::Run{line, {}});
        document.paragraphs.append(p);
    }
    // Trailing empty lines are dropped while empty lines inside the text are kept.
    while (!document.paragraphs.isEmpty() && document.paragraphs.last().runs.isEmpty())
        document.paragraphs.removeLast();
    return document;
}

QString FormattedContentText(const QByteArray &data)
{
    // Reads the data as RTF or plain text and returns its text without the formatting.
    return ReadFormattedContent(data).plainText();
}
