/*
 * Formats field values for display. Number patterns are read into a NumberPattern, then the exact
 * Decimal is rounded to the pattern's maximum decimals and its text rebuilt. That rebuild trims
 * zeros, pads, groups and restores the sign. FormatValue picks the path by the value's type. Texts
 * with a date pattern go through FormatBusinessDate, and date types through Qt's date formats.
 */
#include "db/DisplayFormat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

namespace {

// Counts read from one pattern.
struct NumberPattern
{
    bool grouping = false;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
};

// Example: "#,##0.00" gives grouping on, one minimum integer digit and exactly two decimals.
// "0.##" gives no grouping, one integer digit and zero to two decimals.
NumberPattern parsePattern(const QString &pattern)
{
    NumberPattern p;
    const qsizetype point = pattern.indexOf(u'.');
    const QStringView integerPart = point < 0 ? QStringView(pattern)
                                              : QStringView(pattern).first(point);
    for (QChar c : integerPart) {
        if (c == u',')
            p.grouping = true;
        else if (c == u'0')
            ++p.minIntegerDigits;
    }
    if (point >= 0) {
        for (QChar c : QStringView(pattern).sliced(point + 1)) {
            if (c == u'0') {
                ++p.minDecimals;
                ++p.maxDecimals;
            } else if (c == u'#') {
                ++p.maxDecimals;
            } else {
                // Decimal reading stops at the first character other than 0 or #.
                break;
            }
        }
    }
    return p;
}

bool isNumeric(const QVariant &value)
{
    // Strings are not in this list, so a numeric text under a number pattern is shown unformatted
    // by FormatValue.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return value.metaType() == QMetaType::fromType<Decimal>();
    }
}

} // namespace

QString FormatNumber(const Decimal &value, const QString &pattern)
{
    const NumberPattern p = parsePattern(pattern);
    // When the rounded value would not fit, the value is kept at its own scale.
    const Decimal rounded = value.rescaled(p.maxDecimals).value_or(value);
    const QString plain = rounded.toString();
    const bool negative = plain.startsWith(u'-');
    const QStringView unsignedText = QStringView(plain).sliced(negative ? 1 : 0);
    const qsizetype point = unsignedText.indexOf(u'.');
    QString integerDigits = (point < 0 ? unsignedText : unsignedText.first(point)).toString();
    QString decimals = point < 0 ? QString() : unsignedText.sliced(point + 1).toString();

    // Example: 2.50 under "0.##" loses its zero and gives "2.5". Under "0.00" it keeps both.
    while (decimals.size() > p.minDecimals && decimals.endsWith(u'0'))
        decimals.chop(1);
    while (integerDigits.size() > 1 && integerDigits.startsWith(u'0'))
        integerDigits.remove(0, 1);
    // With no "0" before the point, 0.5 under "#.##" shows as ".5".
    if (integerDigits == u"0" && p.minIntegerDigits == 0 && !decimals.isEmpty())
        integerDigits.clear();
    if (integerDigits.size() < p.minIntegerDigits)
        integerDigits.prepend(QString(p.minIntegerDigits - integerDigits.size(), u'0'));
    if (p.grouping) {
        // Example: "1234567" gets a comma at 4, then at 1, giving "1,234,567".
        for (qsizetype i = integerDigits.size() - 3; i > 0; i -= 3)
            integerDigits.insert(i, u',');
    }

    QString text = integerDigits;
    if (!decimals.isEmpty())
        text += u'.' + decimals;
    // A zero under "#.##" leaves both parts empty, so "0" is shown.
    if (text.isEmpty())
        text = QStringLiteral("0");
    const bool isZero = rounded.mantissa() == 0;
    return negative && !isZero ? u'-' + text : text;
}

QString FormatNumber(const QVariant &value, const QString &pattern)
{
    // NULL gives the empty text.
    if (value.isNull())
        return QString();
    if (const auto d = DecimalFromVariant(value))
        return FormatNumber(*d, pattern);
    return value.toString();
}

QString FormatMoney(const QVariant &value)
{
    return FormatNumber(value, MoneyFormat);
}

QString FormatMoney(const Decimal &value)
{
    return FormatNumber(value, MoneyFormat);
}

bool IsDatePattern(const QString &pattern)
{
    // number patterns are written with 0 # , . only
    return pattern.contains(u'y') || pattern.contains(u'M') || pattern.contains(u'd');
}

QString FormatBusinessDate(const QString &text, const QString &pattern)
{
    // Eight digits at the start, optionally followed by whitespace and anything else.
    static const QRegularExpression businessDate(QStringLiteral(R"(^\s*(\d{8})(\s.*)?$)"));
    const QRegularExpressionMatch m = businessDate.match(text);
    if (!m.hasMatch())
        return text;
    const QDate date = QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd"));
    // Eight digits that are not a calendar date, such as month 13, leave the text unchanged.
    if (!date.isValid())
        return text;
    const QString rest = m.captured(2).trimmed();
    return rest.isEmpty() ? date.toString(pattern) : date.toString(pattern) + u' ' + rest;
}

QString FormatValue(const QVariant &value, const QString &pattern)
{
    if (value.isNull())
        return QString();
    if (pattern.isEmpty())
        return value.toString();
    // A text under a date pattern is tried as a business date before the type switch.
    if (value.typeId() == QMetaType::QString && IsDatePattern(pattern))
        return FormatBusinessDate(value.toString(), pattern);
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(pattern);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(pattern);
    case QMetaType::QTime:
        return value.toTime().toString(pattern);
    default:
        break;
    }
    // Numbers are formatted only after the date types were tried; anything else falls back to its
    // plain text.
    if (isNumeric(value))
        return FormatNumber(value, pattern);
    return value.toString();
}
