/*
 * Builds the salted and legacy password forms on nettle's DES and MD5 over GBK bytes. md5Hex,
 * desEncryptHex and desDecryptHex are the building blocks. EncryptWithSalt and DecryptWithSalt
 * combine them with the fixed key and a key derived from the salt, and OperatorPasswordHash hashes
 * a salted form once more. The keys in force live in a function-local static that starts from the
 * built-in values and is replaced by LoadPasswordKeys or SetActivePasswordKeys. The legacy codec
 * shifts bytes by the legacy key and reorders Base64 blocks by the permutations parsed from
 * legacyOrder.
 */
#include "PasswordForms.h"

#include "app/AppError.h"
#include "app/Gbk.h"
#include "app/IniFile.h"

#include <QStringList>

#include <nettle/des.h>
#include <nettle/md5.h>

#include <array>

namespace passwordforms {

QByteArray md5Hex(const QByteArray &data)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, size_t(data.size()), reinterpret_cast<const uint8_t *>(data.constData()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    // toHex gives 32 lower-case digits; callers upper-case them where a form needs it.
    return QByteArray(reinterpret_cast<const char *>(digest), MD5_DIGEST_SIZE).toHex();
}

namespace {

des_ctx keySchedule(const QByteArray &keyText)
{
    // The first 8 bytes of the key text, filled up with code 0. Parity bits are ignored;
    // weak keys are used as they are.
    std::array<uint8_t, DES_KEY_SIZE> key{};
    for (int i = 0; i < DES_KEY_SIZE && i < keyText.size(); ++i)
        key[size_t(i)] = uint8_t(keyText.at(i));
    des_ctx ctx;
    des_set_key(&ctx, key.data());
    return ctx;
}

} // namespace

QByteArray desEncryptHex(const QByteArray &key, const QByteArray &plain)
{
    // Decryption strips trailing NULs as padding, so a plaintext ending in NUL could not come back
    // intact and is refused; an empty plaintext is allowed and gives the empty text.
    if (!plain.isEmpty() && plain.endsWith('\0'))
        throw AppError(QStringLiteral("Error: the last char is NULL char."));
    QByteArray data = plain;
    // Zero padding to whole 8-byte blocks, e.g. 5 bytes get 3 NULs and encrypt to 16 hex digits.
    if (data.size() % DES_BLOCK_SIZE)
        data.append(DES_BLOCK_SIZE - data.size() % DES_BLOCK_SIZE, '\0');
    QByteArray out(data.size(), '\0');
    const des_ctx ctx = keySchedule(key);
    // Each 8-byte block is encrypted on its own, so equal blocks give equal ciphertext.
    des_encrypt(&ctx, size_t(data.size()), reinterpret_cast<uint8_t *>(out.data()),
                reinterpret_cast<const uint8_t *>(data.constData()));
    return out.toHex();
}

QByteArray desDecryptHex(const QByteArray &key, const QByteArray &hex)
{
    QByteArray data;
    data.reserve(hex.size() / 2 + DES_BLOCK_SIZE);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Digits are decoded in pairs; a final unpaired digit is dropped (e.g. "a1b" yields one byte)
    // but must still be a hex digit.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = digit(hex.at(i)), lo = digit(hex.at(i + 1));
        if (hi < 0 || lo < 0)
            throw AppError(QStringLiteral("Error: not a Hex String"));
        data.append(char(hi << 4 | lo));
    }
    if (hex.size() % 2 && digit(hex.back()) < 0) // an odd last digit is ignored, not junk
        throw AppError(QStringLiteral("Error: not a Hex String"));
    // Decoded input that is not a multiple of 8 bytes is zero-padded so DES can run, e.g. 3 bytes
    // become one block.
    if (data.size() % DES_BLOCK_SIZE)
        data.append(DES_BLOCK_SIZE - data.size() % DES_BLOCK_SIZE, '\0');
    QByteArray out(data.size(), '\0');
    const des_ctx ctx = keySchedule(key);
    des_decrypt(&ctx, size_t(data.size()), reinterpret_cast<uint8_t *>(out.data()),
                reinterpret_cast<const uint8_t *>(data.constData()));
    // Strips the encryption padding, and with it any NULs the plaintext itself ended with.
    while (out.endsWith('\0'))
        out.chop(1);
    return out;
}

} // namespace passwordforms

using namespace passwordforms;

namespace {

const QByteArray SaltMarker("====");
const QByteArray EndMarker("++++");

// The platform's trim: spaces and control characters at both ends.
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
    // Salt and text are cut at their first NUL, which also drops padding NULs left inside a
    // decrypted block.
    const qsizetype nul = b.indexOf('\0');
    return nul < 0 ? b : b.left(nul);
}

PasswordKeys &activeKeys()
{
    static PasswordKeys keys = PasswordKeys::builtIn();
    return keys;
}

// "24031" → {2,4,0,3,1}; empty when it is not a permutation of 0..n-1.
QList<int> parsePermutation(const QString &text, int n)
{
    if (text.size() != n)
        return {};
    QList<int> perm;
    QList<bool> seen(n, false);
    for (QChar c : text) {
        const int v = c.digitValue();
        if (v < 0 || v >= n || seen[v])
            return {};
        seen[v] = true;
        perm.append(v);
    }
    return perm;
}

// The reorderings for blocks of 5, 4, 3 and 2 characters, indexed by block length.
std::array<QList<int>, 6> permutations(const PasswordKeys &keys)
{
    std::array<QList<int>, 6> perms;
    // Parts beyond the first four are ignored. A missing or bad part leaves that length empty,
    // which validate reports and the codecs treat as no reordering.
    const QStringList parts = keys.legacyOrder.split(QLatin1Char(';'));
    for (int n = 5; n >= 2; --n) {
        // Part 0 serves length 5 and part 3 serves length 2; entries 0 and 1 of the array stay
        // empty.
        const int index = 5 - n;
        if (index < parts.size())
            perms[size_t(n)] = parsePermutation(parts.at(index).trimmed(), n);
    }
    return perms;
}

} // namespace

PasswordKeys PasswordKeys::builtIn()
{
    return {QStringLiteral("Vk7#pQ2m!Rz9Lw"), QStringLiteral("hS4&tY8e"),
            QStringLiteral("24031;3102;201;10")};
}

QString PasswordKeys::validate() const
{
    auto printable = [](const QString &s) {
        for (QChar c : s)
            if (c.unicode() < 0x21 || c.unicode() > 0x7e)
                return false;
        return true;
    };
    if (fixedKey.size() != 14 || !printable(fixedKey))
        return QStringLiteral("FIXEDKEY must be 14 printable characters");
    if (legacyKey.size() != 8 || !printable(legacyKey))
        return QStringLiteral("LEGACYKEY must be 8 printable characters");
    const auto perms = permutations(*this);
    for (int n = 2; n <= 5; ++n)
        if (perms[size_t(n)].isEmpty())
            return QStringLiteral("LEGACYORDER must be orders of 5, 4, 3 and 2 characters, "
                                  "such as 24031;3102;201;10");
    return {};
}

const PasswordKeys &ActivePasswordKeys() { return activeKeys(); }

void SetActivePasswordKeys(const PasswordKeys &keys) { activeKeys() = keys; }

void LoadPasswordKeys(const QString &loginIniPath)
{
    const IniFile ini = IniFile::load(loginIniPath);
    const PasswordKeys defaults = PasswordKeys::builtIn();
    const QString section = QStringLiteral("SECURITY");
    PasswordKeys keys;
    // Each key falls back to its built-in value on its own, so a Login.INI may set just one of
    // them.
    keys.fixedKey = ini.read(section, QStringLiteral("FIXEDKEY"), defaults.fixedKey);
    keys.legacyKey = ini.read(section, QStringLiteral("LEGACYKEY"), defaults.legacyKey);
    keys.legacyOrder = ini.read(section, QStringLiteral("LEGACYORDER"), defaults.legacyOrder);
    // The active keys are replaced only after all three values pass, so a failed load leaves the
    // earlier keys in force.
    const QString problem = keys.validate();
    if (!problem.isEmpty())
        throw AppError(QStringLiteral("Login.INI [SECURITY]: ") + problem);
    activeKeys() = keys;
}

QString EncryptWithSalt(const QString &salt, const QString &plain, const PasswordKeys &keys)
{
    // Both texts are GBK-encoded and trimmed first, so " abc " and "abc" give the same form.
    const QByteArray saltBytes = trimControl(gbk::encode(salt));
    QByteArray text = trimControl(gbk::encode(plain));
    // The length check comes after trimming, so a 9-byte salt yields the empty text instead of
    // throwing.
    if (saltBytes.size() > 8)
        return {};
    // Only the first 8 GBK bytes of the fixed key serve as the DES key.
    const QByteArray fixedKey = gbk::encode(keys.fixedKey).left(8);
    QByteArray form = desEncryptHex(fixedKey, saltBytes).toUpper() + SaltMarker;
    // Text beyond 24 bytes is cut off and trimmed again, so a space at the cut does not end it; at
    // most three pieces follow the salt.
    if (text.size() > 24)
        text = trimControl(text.left(24));
    // The salt key is the first 8 characters of the upper-case hexadecimal MD5 of the trimmed
    // salt, used as key bytes.
    const QByteArray saltKey = md5Hex(saltBytes).toUpper().left(8);
    for (qsizetype pos = 0; pos < text.size(); pos += 8)
        form += desEncryptHex(saltKey, text.mid(pos, 8)).toUpper();
    form += EndMarker;
    return QString::fromLatin1(form);
}

SaltedText DecryptWithSalt(const QString &form, const PasswordKeys &keys)
{
    const QByteArray bytes = form.toLatin1();
    const qsizetype saltEnd = bytes.indexOf(SaltMarker);
    const qsizetype end = bytes.indexOf(EndMarker);
    // The end marker must come after the salt marker; a form lacking either yields an empty salt
    // and text.
    if (saltEnd < 0 || end < 0 || end < saltEnd + SaltMarker.size())
        return {};
    const QByteArray saltBlock = bytes.left(saltEnd);
    const QByteArray middle = bytes.mid(saltEnd + SaltMarker.size(),
                                        end - saltEnd - SaltMarker.size());
    const QByteArray fixedKey = gbk::encode(keys.fixedKey).left(8);
    const QByteArray salt = cutAtNul(desDecryptHex(fixedKey, saltBlock));
    const QByteArray saltKey = md5Hex(salt).toUpper().left(8);
    QByteArray plain;
    // One part up to 16 digits, then 16 and the rest, then 16, 16 and the rest.
    QList<QByteArray> parts;
    // Each part holds at most 16 hex digits, one DES block, matching the up to three pieces that
    // EncryptWithSalt writes.
    if (middle.size() <= 16)
        parts = {middle};
    else if (middle.size() <= 32)
        parts = {middle.left(16), middle.mid(16)};
    else
        parts = {middle.left(16), middle.mid(16, 16), middle.mid(32)};
    for (const QByteArray &part : parts)
        plain += desDecryptHex(saltKey, part);
    return {gbk::decode(salt), gbk::decode(cutAtNul(plain))};
}

QString OperatorPasswordHash(qint64 operatorId, const QString &password, const PasswordKeys &keys)
{
    // A negative number of eight digits makes a salt of nine characters, whose salted form
    // is empty: every password would hash alike.
    if (operatorId < 0)
        throw AppError(QStringLiteral("The operator number %1 cannot carry a password")
                           .arg(operatorId));
    // Only the last eight decimal digits serve as salt, e.g. 1234567890 gives "34567890", so the
    // salt never exceeds the 8 that EncryptWithSalt accepts.
    const QString salt = QString::number(operatorId % 100000000);
    // The salted form is hashed again, so the stored value always has 32 digits whatever the
    // password length.
    return QString::fromLatin1(md5Hex(EncryptWithSalt(salt, password, keys).toLatin1()).toUpper());
}

QString LegacyDecode(const QString &form, const PasswordKeys &keys)
{
    const auto perms = permutations(keys);
    const QByteArray in = form.toLatin1();
    QByteArray reordered;
    reordered.reserve(in.size());
    // In each block of 5, output position i takes input character perm[i]. A shorter final block
    // uses the permutation for its own length, and a block of 1 is kept as it is.
    for (qsizetype pos = 0; pos < in.size(); pos += 5) {
        const QByteArray block = in.mid(pos, 5);
        const QList<int> &perm = perms[size_t(block.size())];
        if (block.size() == 1 || perm.isEmpty()) {
            reordered += block;
            continue;
        }
        for (int i : perm)
            reordered += block.at(i);
    }
    // The encoder omits trailing '=', so padding is restored here, e.g. 6 characters get two.
    while (reordered.size() % 4)
        reordered += '=';
    const auto decoded = QByteArray::fromBase64Encoding(reordered,
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Malformed Base64 gives an empty optional and so the empty text.
    if (!decoded)
        return {};
    QByteArray plain = *decoded;
    const QByteArray key = gbk::encode(keys.legacyKey).left(7);
    // A legacy key shorter than 7 GBK bytes yields the empty text here, whereas LegacyEncode
    // throws.
    if (key.size() < 7)
        return {};
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char(uchar(plain.at(i)) - uchar(key.at((i + 1) % 7)));
    const QString text = gbk::decode(plain);
    return text == LegacyEmptyPasswordMarker ? QString() : text;
}

QString LegacyEncode(const QString &plain, const PasswordKeys &keys)
{
    QByteArray bytes = gbk::encode(plain);
    const QByteArray key = gbk::encode(keys.legacyKey).left(7);
    if (key.size() < 7) // as LegacyDecode: a short key cannot scramble
        throw AppError(QStringLiteral("The legacy key needs 7 characters"));
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(uchar(bytes.at(i)) + uchar(key.at((i + 1) % 7)));
    QByteArray b64 = bytes.toBase64(QByteArray::OmitTrailingEquals);
    const auto perms = permutations(keys);
    QByteArray out;
    for (qsizetype pos = 0; pos < b64.size(); pos += 5) {
        const QByteArray block = b64.mid(pos, 5);
        const QList<int> &perm = perms[size_t(block.size())];
        if (block.size() == 1 || perm.isEmpty()) {
            out += block;
            continue;
        }
        // Decoding takes position perm[i] to position i; encoding undoes that.
        QByteArray placed(block.size(), ' ');
        // For example, with perm {2,0,1}, "abc" is placed as "bca", which decoding reads back as
        // positions 2, 0, 1, giving "abc".
        for (int i = 0; i < perm.size(); ++i)
            placed[perm[i]] = block.at(i);
        out += placed;
    }
    return QString::fromLatin1(out);
}
