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

// A section header "[Name]" gives the name; anything else gives nullopt.
std::optional<QByteArray> sectionName(const QByteArray &content)
{
    const QByteArray t = trimmedBytes(content);
    if (!t.startsWith('['))
        return std::nullopt;
    qsizetype close = t.indexOf(']');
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
        if (auto name = sectionName(content)) {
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
        keys.insert(keyName, value.left(MaxValueLength));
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
    const QString wantedSection = section.toUpper();
    const QString wantedKey = key.toUpper();
    const QByteArray encodedValue = encodeText(value, utf8);

    QByteArray result;
    bool inWanted = false;
    bool done = false;
    qsizetype lastKeyLineNext = -1; // where a missing key goes in the wanted section
    for (const Line &line : lines) {
        const QByteArray content = bytes.mid(line.begin, line.end - line.begin);
        if (!done) {
            if (auto name = sectionName(content)) {
                if (inWanted) // leaving the wanted section without the key: add it here
                    break;
                inWanted = decodeText(*name, utf8).toUpper() == wantedSection;
                if (inWanted)
                    lastKeyLineNext = line.next;
            } else if (inWanted) {
                if (auto k = keyOf(content)) {
                    if (decodeText(k->first, utf8).toUpper() == wantedKey) {
                        // Replace the value, keep the key as written and what surrounds it.
                        result = bytes.left(line.begin);
                        result += content.left(k->second) + encodedValue;
                        result += bytes.mid(line.end);
                        done = true;
                        break;
                    }
                    lastKeyLineNext = line.next;
                } else if (!trimmedBytes(content).isEmpty()) {
                    lastKeyLineNext = line.next;
                }
            }
        }
    }
    if (!done) {
        const QByteArray newLine = encodeText(key, utf8) + '=' + encodedValue;
        if (lastKeyLineNext >= 0) {
            result = bytes.left(lastKeyLineNext);
            // The last line of the file may lack its line end.
            if (!result.endsWith('\n'))
                result += eol;
            result += newLine + eol + bytes.mid(lastKeyLineNext);
        } else {
            result = bytes;
            if (!result.isEmpty() && !result.endsWith('\n'))
                result += eol;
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
