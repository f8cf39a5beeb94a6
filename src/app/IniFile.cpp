#include "IniFile.h"

#include "Gbk.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

struct Line
{
    qsizetype begin = 0; // offset of the first byte
    qsizetype end = 0;   // offset just past the content (before "\r\n" or "\n")
    qsizetype next = 0;  // offset of the next line
};

QList<Line> splitLines(const QByteArray &bytes, qsizetype start)
{
    QList<Line> lines;
    qsizetype pos = start;
    while (pos < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', pos);
        Line line;
        line.begin = pos;
        if (nl < 0) {
            line.end = bytes.size();
            line.next = bytes.size();
        } else {
            line.end = (nl > pos && bytes.at(nl - 1) == '\r') ? nl - 1 : nl;
            line.next = nl + 1;
        }
        lines.append(line);
        pos = line.next;
    }
    return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimmedBytes(const QByteArray &b)
{
    qsizetype s = 0, e = b.size();
    while (s < e && isBlank(b.at(s)))
        ++s;
    while (e > s && isBlank(b.at(e - 1)))
        --e;
    return b.mid(s, e - s);
}

// The first "]" of a header that is a character of its own: in GBK the second byte of a
// two-byte character may be 0x5D ("乚" is 81 5D), in UTF-8 it never is.
qsizetype closingBracket(const QByteArray &t, bool utf8)
{
    for (qsizetype i = 1; i < t.size(); ++i) {
        const uchar c = uchar(t.at(i));
        if (c == ']')
            return i;
        if (!utf8 && c >= 0x81 && c <= 0xFE)
            ++i; // a lead byte: its trail byte is no bracket
    }
    return -1;
}

// A section header "[Name]" gives the name; anything else gives nullopt.
std::optional<QByteArray> sectionName(const QByteArray &content, bool utf8)
{
    const QByteArray t = trimmedBytes(content);
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = closingBracket(t, utf8);
    if (close < 0)
        return std::nullopt;
    return trimmedBytes(t.mid(1, close - 1));
}

// A key line "Key=Value" gives the key and the offset of the value within `content`.
std::optional<std::pair<QByteArray, qsizetype>> keyOf(const QByteArray &content)
{
    const QByteArray t = trimmedBytes(content);
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('['))
        return std::nullopt;
    qsizetype eq = content.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    QByteArray key = trimmedBytes(content.left(eq));
    if (key.isEmpty())
        return std::nullopt;
    return std::make_pair(key, eq + 1);
}

QString decodeText(const QByteArray &bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : gbk::decode(bytes);
}

QByteArray encodeText(const QString &text, bool utf8)
{
    return utf8 ? text.toUtf8() : gbk::encode(text);
}

// A name in the file (`bytes`) is the wanted one when its text matches without regard to
// case, or when it is exactly what writing the wanted name produces: a name with bytes that
// do not decode (or characters that do not encode) is still found again, not added at every
// write. The bytes are not case-folded: a GBK trail byte may be an ASCII letter, and "乤"
// (81 61) folded is "丄" (81 41).
bool sameName(const QByteArray &bytes, const QString &wanted, bool utf8)
{
    if (decodeText(bytes, utf8).toUpper() == wanted.toUpper())
        return true;
    return bytes == encodeText(wanted, utf8);
}

// Ends the last line of `bytes` before a line is added after it. A last line that ends in a
// lone CR keeps it: a "\n" alone would turn that CR into part of a CRLF line end and take it
// from the line's value.
void endLastLine(QByteArray &bytes, const QByteArray &eol)
{
    if (bytes.isEmpty() || bytes.endsWith('\n'))
        return;
    bytes += bytes.endsWith('\r') ? QByteArray("\r\n") : eol;
}

// The first `length` characters, one fewer where the cut would split a surrogate pair.
QString leftWhole(const QString &text, qsizetype length)
{
    if (text.size() > length && length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

} // namespace

IniFile IniFile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromBytes(file.readAll());
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile ini;
    const bool utf8 = bytes.startsWith(Utf8Bom);
    const qsizetype start = utf8 ? Utf8Bom.size() : 0;
    QString section;
    bool inSection = false;
    for (const Line &line : splitLines(bytes, start)) {
        const QByteArray content = bytes.mid(line.begin, line.end - line.begin);
        if (auto name = sectionName(content, utf8)) {
            section = decodeText(*name, utf8).toUpper();
            inSection = true;
            continue;
        }
        if (!inSection)
            continue;
        auto key = keyOf(content);
        if (!key)
            continue;
        const QString keyName = decodeText(key->first, utf8).toUpper();
        auto &keys = ini.m_sections[section];
        if (keys.contains(keyName))
            continue;
        QString value = decodeText(trimmedBytes(content.mid(key->second)), utf8);
        keys.insert(keyName, leftWhole(value, MaxValueLength));
    }
    return ini;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    auto s = m_sections.constFind(section.toUpper());
    if (s == m_sections.constEnd())
        return std::nullopt;
    auto k = s->constFind(key.toUpper());
    if (k == s->constEnd())
        return std::nullopt;
    return *k;
}

QString IniFile::read(const QString &section, const QString &key,
                      const QString &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

bool WriteIniKey(const QString &path, const QString &section, const QString &key,
                 const QString &value, QString *error)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        if (error)
            *error = QStringLiteral("a value cannot span lines");
        return false;
    }
    QByteArray bytes;
    {
        QFile in(path);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly)) {
                if (error)
                    *error = in.errorString();
                return false;
            }
            bytes = in.readAll();
        }
    }
    const bool utf8 = bytes.startsWith(Utf8Bom);
    const QList<Line> lines = splitLines(bytes, utf8 ? Utf8Bom.size() : 0);
    const QByteArray eol = bytes.contains("\r\n") || bytes.isEmpty() ? "\r\n" : "\n";
    const QByteArray encodedValue = encodeText(value, utf8);

    // The key may live in any block of the section (a section can appear more than once):
    // the reader takes its first occurrence, so that is the line to change. Only when no
    // block holds it is it added, at the end of the section's first block.
    QByteArray result;
    bool done = false;
    bool inWanted = false;
    int wantedBlocks = 0;
    qsizetype lastKeyLineNext = -1; // where a missing key goes: after the first block's last line
    for (const Line &line : lines) {
        const QByteArray content = bytes.mid(line.begin, line.end - line.begin);
        if (auto name = sectionName(content, utf8)) {
            inWanted = sameName(*name, section, utf8);
            if (inWanted && ++wantedBlocks == 1)
                lastKeyLineNext = line.next;
            continue;
        }
        if (!inWanted)
            continue;
        if (auto k = keyOf(content); k && sameName(k->first, key, utf8)) {
            // Replace the value, keep the key as written and what surrounds it.
            result = bytes.left(line.begin);
            result += content.left(k->second) + encodedValue;
            result += bytes.mid(line.end);
            done = true;
            break;
        }
        if (wantedBlocks == 1 && !trimmedBytes(content).isEmpty())
            lastKeyLineNext = line.next;
    }
    if (!done) {
        const QByteArray newLine = encodeText(key, utf8) + '=' + encodedValue;
        if (lastKeyLineNext >= 0) {
            result = bytes.left(lastKeyLineNext);
            // The last line of the file may lack its line end.
            endLastLine(result, eol);
            result += newLine + eol + bytes.mid(lastKeyLineNext);
        } else {
            result = bytes;
            endLastLine(result, eol);
            result += '[' + encodeText(section, utf8) + ']' + eol + newLine + eol;
        }
    }

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(result) != result.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}
