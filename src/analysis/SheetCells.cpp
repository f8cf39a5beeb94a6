// What both workbook readers share: the kind of a file, numbers, dates and times as text.
#include "analysis/SheetCells.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>

SheetFileKind SheetFileKindOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SheetFileKind::Unknown;
    const QByteArray head = file.read(8);
    if (head.startsWith("PK\x03\x04"))
        return SheetFileKind::Xlsx;
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1")) {
        // An encrypted .xlsx is an OLE compound file holding an "EncryptedPackage" stream;
        // its directory names the stream in UTF-16.
        file.seek(0);
        const QByteArray all = file.read(1 << 20);
        static const QByteArray encrypted =
            QByteArray::fromRawData(reinterpret_cast<const char *>(u"EncryptedPackage"), 32);
        return all.contains(encrypted) ? SheetFileKind::EncryptedOffice : SheetFileKind::Xls;
    }
    return SheetFileKind::Unknown;
}

bool ReadSheetCells(const QString &path, const QString &wantedSheet, SheetCells *cells,
                    QString *error, const SheetRowSink &sink)
{
    *cells = SheetCells();
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        *error = QStringLiteral("无法打开文件：%1").arg(path);
        return false;
    }
    bool read = false;
    switch (SheetFileKindOf(path)) {
    case SheetFileKind::Xls:
        read = ReadXlsCells(path, wantedSheet, cells, error, sink);
        break;
    case SheetFileKind::Xlsx:
        read = ReadXlsxCells(path, wantedSheet, cells, error, sink);
        break;
    case SheetFileKind::EncryptedOffice:
        *error = QStringLiteral("工作簿有密码保护，请在Excel中取消密码后再导入：%1").arg(path);
        return false;
    case SheetFileKind::Unknown:
        *error = QStringLiteral("不是Excel工作簿（.xls或.xlsx）：%1").arg(path);
        return false;
    }
    if (!read) {
        *cells = SheetCells();
        return false;
    }
    // rows left empty at the end (formatted, never filled) are no data
    while (!cells->rows.isEmpty() &&
           std::all_of(cells->rows.last().cbegin(), cells->rows.last().cend(),
                       [](const QString &t) { return t.isEmpty(); }))
        cells->rows.removeLast();
    cells->columnCount = 0;
    for (QStringList &row : cells->rows) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
        cells->columnCount = std::max(cells->columnCount, int(row.size()));
    }
    return true;
}

QString SheetNumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    // most cells are whole numbers or short decimals: written at once
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    const QString shortest = QString::number(value, 'f', QLocale::FloatingPointShortest);
    int significant = 0;
    bool leading = true;
    for (const QChar c : shortest) {
        if (!c.isDigit() || (leading && c == u'0'))
            continue;
        leading = false;
        ++significant;
    }
    if (significant <= 15)
        return shortest;
    // a spreadsheet keeps 15 significant digits; the rest is binary noise
    const double rounded = QString::number(value, 'g', 15).toDouble();
    if (rounded == 0)
        return QStringLiteral("0");
    return QString::number(rounded, 'f', QLocale::FloatingPointShortest);
}

QString SheetSerialDate(double serial, bool system1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465) // up to 9999-12-31
        return SheetNumberText(serial);
    const qint64 days = qint64(std::floor(serial));
    QDate date;
    if (system1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 60) // before the 29 February 1900 that the 1900 system counts
        date = QDate(1899, 12, 31).addDays(days);
    else
        date = QDate(1899, 12, 30).addDays(days);
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QString SheetSerialTime(double serial)
{
    if (!std::isfinite(serial))
        return QString();
    const double fraction = serial - std::floor(serial);
    const int seconds = int(std::lround(fraction * 86400)) % 86400;
    return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
}

namespace {

// The format code without what shows no date or time part: quoted texts, escaped and
// padding characters, bracketed colours and locales, lower case.
QString formatLetters(const QString &code)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            // elapsed hours, minutes or seconds ([h], [mm], [ss]) are times
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"));
            if (elapsed.match(inside).hasMatch())
                out += inside;
            if (end < 0)
                break;
            i = end;
        } else {
            out += c.toLower();
        }
    }
    return out;
}

} // namespace

bool IsDateFormatCode(const QString &code)
{
    // only the first section (positive numbers) decides
    const QString letters = formatLetters(code).section(u';', 0, 0);
    if (letters == u"general")
        return false;
    if (letters.contains(u'y') || letters.contains(u'd'))
        return true;
    return letters.contains(u'm') && !letters.contains(u'h') && !letters.contains(u's');
}

bool IsTimeFormatCode(const QString &code)
{
    const QString letters = formatLetters(code).section(u';', 0, 0);
    if (letters == u"general" || IsDateFormatCode(code))
        return false;
    return letters.contains(u'h') || letters.contains(u's');
}
