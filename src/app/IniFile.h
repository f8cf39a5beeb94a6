#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// A file of sections and keys as the suite writes them: "[Section]" lines, "Key=Value"
// lines, ";" comments. Sections and keys are matched without regard to case; the first
// occurrence of a key in its section wins. Values are GBK text (UTF-8 when the file starts
// with a UTF-8 byte order mark), blanks around them removed as the platform's reader does,
// and cut at 2047 characters.
class IniFile
{
public:
    static constexpr int MaxValueLength = 2047;

    // A missing or unreadable file reads as an empty one.
    static IniFile load(const QString &path);
    static IniFile fromBytes(const QByteArray &bytes);

    std::optional<QString> value(const QString &section, const QString &key) const;
    // The value, or `defaultValue` when the key is missing. A key present with an empty
    // value gives the empty text.
    QString read(const QString &section, const QString &key,
                 const QString &defaultValue = QString()) const;

private:
    QHash<QString, QHash<QString, QString>> m_sections; // upper-cased names
};

// Sets one key, leaving every other byte of the file as it was: the other keys, their
// order, comments, blank lines, line endings and the file's encoding. A missing key is
// added at the end of its section, a missing section at the end of the file, a missing
// file is created. The file is replaced atomically. Returns false with `error` set when
// the file cannot be written.
bool WriteIniKey(const QString &path, const QString &section, const QString &key,
                 const QString &value, QString *error = nullptr);
