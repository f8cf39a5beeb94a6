#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QTextCharFormat;
class QTextCursor;

// A reader for the rich text the suite's other programs store in the formatted content of
// their notices (XT_XTTSXX.XXNR01): RTF as a Windows rich-edit control writes it, or as an
// office program saves it. It understands the subset such text uses — text in the
// document's or the font's code page (GBK "\'hh" bytes), "\uN" escapes with their "\ucN"
// fallbacks, the font and colour tables, font, size, colour, background, bold, italic,
// underline, strike-out, sub- and superscript, paragraphs with alignment, indents and
// spacing, line breaks and tabs — and passes over everything else (pictures, objects, style
// sheets, document information, ignorable destinations).
//
// The reader never fails: any byte sequence gives a document (broken or truncated RTF gives
// what could be read), and it keeps to bounded memory and time (group nesting, table sizes
// and numeric parameters are capped).
namespace rtf {

// What a run of text looks like; unset properties leave the surrounding style alone.
struct CharStyle
{
    std::optional<QString> family;
    std::optional<double> pointSize;
    std::optional<QColor> foreground; // unset for the automatic colour
    std::optional<QColor> background;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int verticalShift = 0; // -1 subscript, 1 superscript

    friend bool operator==(const CharStyle &, const CharStyle &) = default;
};

struct Run
{
    QString text;
    CharStyle style;
};

enum class Alignment
{
    Left,
    Centre,
    Right,
    Justify
};

struct Paragraph
{
    Alignment alignment = Alignment::Left;
    // In twips (1/1440 inch).
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    QList<Run> runs;

    QString text() const;
};

struct Document
{
    QList<Paragraph> paragraphs;

    // The text, paragraphs separated by "\n" (line breaks too); no trailing empty paragraph.
    QString plainText() const;
};

// True for data that starts (after blanks and a byte-order mark) with "{\rtf".
bool IsRtf(const QByteArray &data);

// Reads RTF. The last paragraph, when empty (rich-edit text ends with "\par"), is dropped.
Document Read(const QByteArray &data);

// Inserts a document at the cursor: each paragraph a block of its own, the runs in `base`
// changed by their style. The first paragraph continues the cursor's block when that block
// is empty, so that appending to an empty document leaves no empty first line.
void Insert(QTextCursor &cursor, const Document &document, const QTextCharFormat &base);

} // namespace rtf

// The formatted content of a notice, whatever it holds: RTF is read as RTF; anything else
// (plain text, HTML, an empty or damaged value) is text — UTF-8 when it is valid UTF-8, else
// GBK — and shown as it is.
rtf::Document ReadFormattedContent(const QByteArray &data);
// Its text, as the plain lines of a notice.
QString FormattedContentText(const QByteArray &data);
