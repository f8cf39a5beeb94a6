// Login.INI's reader and writer. Any file reads without harm; setting one key in it:
// - succeeds, and the key then reads back as the value written (as the file's encoding
//   keeps it: blanks at the ends go, the 2047-character cut, "?" for what GBK lacks);
// - changes no other key of the file that the reader saw before;
// - writing the same key and value again leaves the file byte for byte as it was.
// Names are drawn from an alphabet with the awkward GBK cases: trail bytes that are "]",
// ASCII letters (whose case a byte-wise comparison would change), "€" (0x80).
#include "FuzzInput.h"

#include "app/Gbk.h"
#include "app/IniFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString NameAlphabet = QStringLiteral("aAkK01_. 乚丄乤亇€中昞");
const QString ValueAlphabet = QStringLiteral("aZ9 \t=;[]乚€中文ä😀\"'");

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.mid(b, e - b);
}

bool usableName(const QString &name, bool section)
{
    if (name.isEmpty() || trimBlanks(name) != name)
        return false;
    if (!section && (name.startsWith(u';') || name.startsWith(u'[') || name.contains(u'=')))
        return false;
    return true;
}

// The (section, key) pairs a plain reading of the text offers; the reader decides whether
// they exist.
QList<std::pair<QString, QString>> candidates(const QByteArray &bytes)
{
    const bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    const QString text = utf8 ? QString::fromUtf8(bytes.mid(3)) : gbk::decode(bytes);
    QList<std::pair<QString, QString>> out;
    QString section;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString t = trimBlanks(line);
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            if (close > 0)
                section = trimBlanks(t.mid(1, close - 1));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            out.append({section, trimBlanks(line.left(eq))});
    }
    return out;
}

QString expectedValue(const QString &value, bool utf8)
{
    const QByteArray encoded = utf8 ? value.toUtf8() : gbk::encode(value);
    QString back = trimBlanks(utf8 ? QString::fromUtf8(encoded) : gbk::decode(encoded));
    qsizetype length = IniFile::MaxValueLength;
    if (back.size() > length && back.at(length - 1).isHighSurrogate())
        --length;
    return back.left(length);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // in memory where there is such a folder: the writer replaces the file at every input
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/rz-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/rz-fuzz-XXXXXX"));
    FuzzInput input(data, size);
    const QString section = input.from(NameAlphabet, 6);
    const QString key = input.from(NameAlphabet, 6);
    QString value = input.from(ValueAlphabet, 40);
    const uint8_t repeat = input.byte();
    if (repeat > 250)
        value = value.repeated(60); // past the 2047-character cut
    const bool bom = input.flag();
    QByteArray file = input.rest();
    if (bom)
        file.prepend("\xEF\xBB\xBF");

    const IniFile before = IniFile::fromBytes(file);
    if (!usableName(section, true) || !usableName(key, false))
        return 0;

    const QString path = QDir(dir.path()).filePath(QStringLiteral("Login.INI"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
    }
    QString error;
    FUZZ_CHECK(WriteIniKey(path, section, key, value, &error));
    const QByteArray written = readAll(path);
    const IniFile after = IniFile::fromBytes(written);
    const bool utf8 = file.startsWith("\xEF\xBB\xBF");
    FUZZ_CHECK(after.value(section, key) == expectedValue(value, utf8));

    for (const auto &[s, k] : candidates(file)) {
        if (s.toUpper() == section.toUpper() && k.toUpper() == key.toUpper())
            continue;
        FUZZ_CHECK(after.value(s, k) == before.value(s, k));
    }

    FUZZ_CHECK(WriteIniKey(path, section, key, value, &error));
    FUZZ_CHECK(readAll(path) == written);
    return 0;
}
