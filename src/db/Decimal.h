#pragma once

#include <QMetaType>
#include <QString>

#include <compare>
#include <optional>

// An exact decimal number: an integer mantissa and the count of digits after the point.
// Money and quantities read from the database are kept in this form so that sums and
// comparisons never pick up binary rounding. Up to 18 significant digits.
class Decimal
{
public:
    constexpr Decimal() = default;
    constexpr Decimal(qint64 mantissa, int scale) : m_mantissa(mantissa), m_scale(scale) {}

    // "-12.50", "3", ".5", "+7." (blanks around are allowed); nothing else.
    static std::optional<Decimal> parse(QStringView text);
    static Decimal fromInteger(qint64 value) { return Decimal(value, 0); }

    qint64 mantissa() const { return m_mantissa; }
    int scale() const { return m_scale; }

    // The same value with exactly `scale` digits after the point; rounding half away
    // from zero when digits are dropped. Empty when the result would not fit.
    std::optional<Decimal> rescaled(int scale) const;
    // Truncated toward zero.
    qint64 toInteger() const;
    double toDouble() const;
    // Plain decimal form with `scale()` digits after the point ("-0.50").
    QString toString() const;

    friend bool operator==(const Decimal &a, const Decimal &b) { return a.compare(b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
    {
        return a.compare(b) <=> 0;
    }

    // Registers the conversions to text, double and integers with QVariant.
    static void registerMetaType();

private:
    int compare(const Decimal &other) const;

    qint64 m_mantissa = 0;
    int m_scale = 0;
};

Q_DECLARE_METATYPE(Decimal)

// A number from a QVariant as an exact decimal: Decimal, integers, decimal texts; doubles
// through their shortest exact text. Empty for anything else and for NULL.
std::optional<Decimal> DecimalFromVariant(const QVariant &value);
