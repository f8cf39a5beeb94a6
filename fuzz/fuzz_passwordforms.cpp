// The scrambled password forms. Under the built-in keys or any keys that validate():
// - a salted form gives back its salt and its text (as GBK keeps them, control characters
//   at the ends trimmed) whenever the text fits the form (24 bytes, no NUL inside); a salt
//   over 8 bytes gives the empty form; a NUL that ends a block is refused, never mis-stored;
// - decoding any text as a salted form raises at most AppError;
// - the legacy form gives back every text GBK keeps, and decoding any text never fails;
// - the operator hash is 32 upper-case hexadecimal digits, negative numbers refused.
#include "FuzzInput.h"

#include "app/AppError.h"
#include "app/Gbk.h"
#include "db/PasswordForms.h"

#include <QStringList>

#include <utility>

namespace {

const QString TextAlphabet = QStringLiteral("aZ09 \t\n#;'\"口令错的€😀\x01");

QByteArray trimControl(const QByteArray &b)
{
    qsizetype s = 0, e = b.size();
    while (s < e && uchar(b.at(s)) <= ' ')
        ++s;
    while (e > s && uchar(b.at(e - 1)) <= ' ')
        --e;
    return b.mid(s, e - s);
}

QByteArray cutAtNul(const QByteArray &b)
{
    const qsizetype nul = b.indexOf('\0');
    return nul < 0 ? b : b.left(nul);
}

bool upperHex(const QString &s)
{
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

QString printable(FuzzInput &input, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out.append(QChar(char16_t(0x21 + input.below(0x7f - 0x21))));
    return out;
}

// The built-in keys, or keys of the right shape made from the input.
PasswordKeys keysFrom(FuzzInput &input)
{
    if (!input.flag())
        return PasswordKeys::builtIn();
    PasswordKeys keys{printable(input, 14), printable(input, 8), QString()};
    QStringList orders;
    for (int n = 5; n >= 2; --n) {
        QString order;
        for (int i = 0; i < n; ++i)
            order.append(QChar(char16_t(u'0' + i)));
        for (int i = n - 1; i > 0; --i)
            std::swap(order[i], order[qsizetype(input.below(uint32_t(i) + 1))]);
        orders << order;
    }
    keys.legacyOrder = orders.join(u';');
    FUZZ_CHECK(keys.validate().isEmpty());
    return keys;
}

void checkSalted(const QString &salt, QString plain, const PasswordKeys &keys)
{
    if (plain.contains(u'\x01'))
        plain.replace(u'\x01', QChar(0)); // a NUL somewhere inside
    const QByteArray saltBytes = trimControl(gbk::encode(salt));
    const QByteArray textBytes = trimControl(gbk::encode(plain));
    QString form;
    try {
        form = EncryptWithSalt(salt, plain, keys);
    } catch (const AppError &) {
        FUZZ_CHECK(textBytes.contains('\0') || saltBytes.contains('\0'));
        return;
    }
    if (saltBytes.size() > 8) {
        FUZZ_CHECK(form.isEmpty());
        return;
    }
    FUZZ_CHECK(form.endsWith(QStringLiteral("++++")));
    const SaltedText back = DecryptWithSalt(form, keys);
    FUZZ_CHECK(back.salt == gbk::decode(cutAtNul(saltBytes)));
    if (textBytes.size() <= 24 && !textBytes.contains('\0'))
        FUZZ_CHECK(back.plain == gbk::decode(textBytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const PasswordKeys keys = keysFrom(input);
    switch (input.below(4)) {
    case 0: {
        const QString salt = input.from(TextAlphabet, 12);
        checkSalted(salt, input.from(TextAlphabet, 30), keys);
        break;
    }
    case 1:
        try {
            (void)DecryptWithSalt(QString::fromLatin1(input.rest()), keys);
        } catch (const AppError &) {
        }
        break;
    case 2: {
        if (input.flag()) {
            (void)LegacyDecode(QString::fromLatin1(input.rest()), keys);
            break;
        }
        const QString plain = input.from(TextAlphabet, 30);
        const QString kept = gbk::decode(gbk::encode(plain));
        const QString back = LegacyDecode(LegacyEncode(plain, keys), keys);
        FUZZ_CHECK(back == (kept == LegacyEmptyPasswordMarker ? QString() : kept));
        break;
    }
    default: {
        const qint64 id = input.int64();
        const QString password = input.from(TextAlphabet, 30);
        try {
            const QString hash = OperatorPasswordHash(id, password, keys);
            FUZZ_CHECK(id >= 0 && hash.size() == 32 && upperHex(hash));
        } catch (const AppError &) {
            FUZZ_CHECK(id < 0);
        }
        break;
    }
    }
    return 0;
}
