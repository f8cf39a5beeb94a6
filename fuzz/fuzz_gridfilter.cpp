// The grid filter's conditions as the operator types them. Any bounds and values are safe;
// beyond that:
// - a number bound that parses is exact: a value passes exactly when low <= value <= high
//   in decimal arithmetic, a 64-bit integer passes between bounds of its own text, and a
//   parsed number prints back to itself;
// - a date range [low, high] holds every value on those days, with or without a time of
//   day (midnight on the last day included), and nothing on the days around it;
// - a text condition holds exactly the values that contain it, case aside.
#include "FuzzInput.h"

#include "db/Decimal.h"
#include "widgets/DataGrid.h"
#include "widgets/GridFilter.h"

#include <QDateTime>

#include <tuple>

namespace {

const QString NumberAlphabet = QStringLiteral("0123456789.-+ e9");
const QString TextAlphabet = QStringLiteral("aAbZ \t中文ÄäİıßǅŉΣς");

const FilterFieldKind NumberKinds[] = {FilterFieldKind::SmallInt, FilterFieldKind::Integer,
                                       FilterFieldKind::Word,     FilterFieldKind::Float,
                                       FilterFieldKind::Currency, FilterFieldKind::LargeInt};

// The order of two decimals worked out on their digits, as a reference.
int referenceCompare(const Decimal &a, const Decimal &b)
{
    const auto parts = [](const Decimal &d) {
        QString t = d.toString();
        const bool negative = t.startsWith(u'-');
        if (negative)
            t.remove(0, 1);
        QString whole = t.section(u'.', 0, 0), fraction = t.section(u'.', 1);
        while (whole.size() > 1 && whole.front() == u'0')
            whole.remove(0, 1);
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        const bool zero = whole == u"0" && fraction.isEmpty();
        return std::tuple{negative && !zero, whole, fraction};
    };
    const auto [na, wa, fa] = parts(a);
    const auto [nb, wb, fb] = parts(b);
    if (na != nb)
        return na ? -1 : 1;
    int magnitude = 0;
    if (wa.size() != wb.size())
        magnitude = wa.size() < wb.size() ? -1 : 1;
    else if (wa != wb)
        magnitude = wa < wb ? -1 : 1;
    else if (fa != fb)
        magnitude = fa < fb ? -1 : 1; // digit strings without trailing zeros
    return na ? -magnitude : magnitude;
}

int sign(std::strong_ordering o)
{
    return o < 0 ? -1 : (o > 0 ? 1 : 0);
}

bool passes(FilterFieldKind kind, const QString &low, const QString &high, const QVariant &v)
{
    FilterEntry e;
    e.low = low;
    e.high = high;
    return PreparedFilterEntry(e, kind, 0).passes(v);
}

void numbers(FuzzInput &input)
{
    const FilterFieldKind kind = NumberKinds[input.below(6)];
    const QString lowText = input.from(NumberAlphabet, 24);
    const QString highText = input.from(NumberAlphabet, 24);
    const QString valueText = input.from(NumberAlphabet, 24);
    const auto low = Decimal::parse(lowText.trimmed());
    const auto high = Decimal::parse(highText.trimmed());
    const auto value = Decimal::parse(valueText.trimmed());
    for (const auto &d : {low, high, value}) {
        if (d) {
            FUZZ_CHECK(Decimal::parse(d->toString()) == *d);
            FUZZ_CHECK((*d <=> *d) == std::strong_ordering::equal);
        }
    }
    if (low && value) {
        FUZZ_CHECK(sign(*low <=> *value) == referenceCompare(*low, *value));
        FUZZ_CHECK((*low < *value) == (*value > *low));
        FUZZ_CHECK((*low == *value) == (*value == *low));
    }
    if (value) {
        const bool in = passes(kind, lowText, highText, QVariant::fromValue(*value));
        if (low && high)
            FUZZ_CHECK(in == (*low <= *value && *value <= *high));
        FUZZ_CHECK(passes(kind, valueText, valueText, QVariant::fromValue(*value)));
        FUZZ_CHECK(passes(kind, valueText, valueText, valueText));
    }
    const qint64 n = input.int64();
    const QString t = QString::number(n);
    FUZZ_CHECK(passes(FilterFieldKind::LargeInt, t, t, QVariant::fromValue(n)));
    if (n != std::numeric_limits<qint64>::max())
        FUZZ_CHECK(
            !passes(FilterFieldKind::LargeInt, QString::number(n + 1), t, QVariant::fromValue(n)));
}

void dates(FuzzInput &input)
{
    const QDate day = QDate(1900, 1, 1).addDays(input.below(100000) % 73000);
    const int lowShift = int(input.below(5)) - 2;
    const int highShift = int(input.below(5)) - 2;
    const auto text = [&](int shift) {
        QString s = day.addDays(shift).toString(QStringLiteral("yyyy-MM-dd"));
        if (input.flag())
            s += QStringLiteral(" 00:00:00");
        return s;
    };
    const QString low = text(lowShift);
    const QString high = text(highShift);
    const bool inside = lowShift <= 0 && highShift >= 0;
    const int second = int(input.below(86400 + 1)) % 86400;
    QVariant value;
    switch (input.below(3)) {
    case 0:
        value = day;
        break;
    case 1:
        value = QDateTime(day, QTime(0, 0));
        break;
    default:
        value = QDateTime(day, QTime(0, 0).addSecs(second));
        break;
    }
    FUZZ_CHECK(passes(FilterFieldKind::DateTime, low, high, value) == inside);
}

void texts(FuzzInput &input)
{
    const QString low = input.from(TextAlphabet, 6);
    const QString value = input.from(TextAlphabet, 20);
    FUZZ_CHECK(passes(FilterFieldKind::String, low, QString(), value) ==
               value.trimmed().toLower().contains(low.toLower()));
    FUZZ_CHECK(passes(FilterFieldKind::String, QString(), QString(), value));
    const QString high = input.from(TextAlphabet, 6);
    const QString t = value.trimmed();
    FUZZ_CHECK(passes(FilterFieldKind::WideString, low, high, value) == (low <= t && t <= high));
    // whatever the operator types as bounds is safe for every kind
    const FilterFieldKind any = FilterFieldKind(input.below(10));
    const QString a = QString::fromUtf8(input.bytes(40));
    const QString b = QString::fromUtf8(input.rest());
    (void)passes(any, a, b, value);
    (void)passes(any, a, b, QVariant::fromValue(Decimal(input.int64(), 3)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    switch (input.below(3)) {
    case 0:
        numbers(input);
        break;
    case 1:
        dates(input);
        break;
    default:
        texts(input);
        break;
    }
    return 0;
}
