/*
 * Implements an exact decimal held as a qint64 mantissa and a scale. parse builds it from text and
 * DecimalFromVariant from driver values. Values are compared at a common scale through rescaled,
 * which also rounds. Text output peels off the last digit before negating, and registerMetaType
 * hooks the conversions into QVariant once.
 */
#include "db/Decimal.h"

#include <QLocale>
#include <QVariant>

#include <limits>

namespace {

// 10^18 is the largest power of ten a qint64 holds.
constexpr int MaxDigits = 18;

qint64 powerOfTen(int exponent)
{
    qint64 p = 1;
    for (int i = 0; i < exponent; ++i)
        p *= 10;
    return p;
}

} // namespace

std::optional<Decimal> Decimal::parse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'-' || text.front() == u'+') {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    qint64 mantissa = 0;
    int digits = 0;
    int scale = 0;
    bool seenPoint = false;
    bool seenDigit = false;
    // Only the first point is taken; a second one fails the digit test and rejects the text.
    for (QChar c : text) {
        if (c == u'.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        seenDigit = true;
        // Leading zeros are not counted: "0.000123" gives digits 3, scale 6 and mantissa 123.
        if (mantissa != 0 || c != u'0')
            ++digits;
        // Rejecting a nineteenth significant digit before multiplying keeps the mantissa within
        // qint64.
        if (digits > MaxDigits)
            return std::nullopt;
        mantissa = mantissa * 10 + (c.unicode() - u'0');
        if (seenPoint)
            ++scale;
    }
    // "." or "-" alone has no digit. "0.0000000000000000001" has one digit but scale 19, and is
    // rejected too.
    if (!seenDigit || scale > MaxDigits)
        return std::nullopt;
    // "-0" keeps no sign, since the mantissa is 0.
    return Decimal(negative ? -mantissa : mantissa, scale);
}

std::optional<Decimal> Decimal::rescaled(int scale) const
{
    if (scale < 0 || scale > MaxDigits)
        return std::nullopt;
    if (scale == m_scale)
        return *this;
    if (scale > m_scale) {
        const qint64 factor = powerOfTen(scale - m_scale);
        qint64 result = 0;
        // Example: (15,1) to scale 3 multiplies by 100 giving (1500,3). A product beyond qint64
        // gives nothing.
        if (__builtin_mul_overflow(m_mantissa, factor, &result))
            return std::nullopt;
        return Decimal(result, scale);
    }
    const qint64 factor = powerOfTen(m_scale - scale);
    qint64 quotient = m_mantissa / factor;
    const qint64 remainder = m_mantissa % factor;
    // Half away from zero: (125,2) to scale 1 has quotient 12, remainder 5, 10>=10, so 13.
    // (-125,2) has -12, -5, -10<=-10, so -13.
    if (remainder * 2 >= factor)
        ++quotient;
    else if (remainder * 2 <= -factor)
        --quotient;
    return Decimal(quotient, scale);
}

qint64 Decimal::toInteger() const
{
    // Integer division truncates toward zero: (-159,2) gives -1.
    return m_mantissa / powerOfTen(m_scale);
}

double Decimal::toDouble() const
{
    return toString().toDouble();
}

QString Decimal::toString() const
{
    // Negating mantissa/10 and the last digit apart avoids negating the whole qint64 minimum.
    // Example: -1250 gives "125" plus "0".
    QString digits = QString::number(m_mantissa < 0 ? -(m_mantissa / 10) : m_mantissa / 10);
    digits += QChar(u'0' + int(m_mantissa < 0 ? -(m_mantissa % 10) : m_mantissa % 10));
    // For one digit, m/10 is 0, so 5 gives "05", trimmed to "5".
    if (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (m_scale > 0) {
        if (digits.size() <= m_scale)
            digits.prepend(QString(m_scale - digits.size() + 1, u'0'));
        digits.insert(digits.size() - m_scale, u'.');
    }
    return m_mantissa < 0 ? u'-' + digits : digits;
}

int Decimal::compare(const Decimal &other) const
{
    const int scale = std::max(m_scale, other.m_scale);
    // Compared exactly at the larger scale; the double comparison is used only when a rescale
    // would not fit.
    const auto a = rescaled(scale);
    const auto b = other.rescaled(scale);
    if (a && b)
        return a->m_mantissa < b->m_mantissa ? -1 : (a->m_mantissa > b->m_mantissa ? 1 : 0);
    const double x = toDouble();
    const double y = other.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

void Decimal::registerMetaType()
{
    // The static local runs the lambda once, however often registerMetaType is called.
    static const bool registered = [] {
        QMetaType::registerConverter<Decimal, QString>(&Decimal::toString);
        QMetaType::registerConverter<Decimal, double>(&Decimal::toDouble);
        QMetaType::registerConverter<Decimal, qlonglong>(&Decimal::toInteger);
        QMetaType::registerConverter<Decimal, int>(
            [](const Decimal &d) { return int(d.toInteger()); });
        return true;
    }();
    Q_UNUSED(registered);
}

std::optional<Decimal> DecimalFromVariant(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return Decimal::fromInteger(value.toLongLong());
    case QMetaType::ULongLong: // counts come so from some drivers
        // Values above the qint64 maximum give nothing rather than wrapping.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return Decimal::fromInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Shortest text keeps 0.1 as "0.1" rather than its binary expansion, and 'f' avoids
        // exponents. A double of 1e20 gives 21 digits, which parse rejects.
        return Decimal::parse(QString::number(value.toDouble(), 'f',
                                              QLocale::FloatingPointShortest));
    case QMetaType::QString:
        return Decimal::parse(value.toString());
    default:
        if (value.metaType() == QMetaType::fromType<Decimal>())
            return value.value<Decimal>();
        return std::nullopt;
    }
}
