#pragma once

#include <QString>

// The scrambled password forms kept in the database and in FirstLogin.INI.
//
// Salted form: DES (ECB) of the salt under the fixed key, "====", DES of the text in
// pieces of 8 under the upper-case MD5 of the salt, "++++", all in upper-case hexadecimal.
// Legacy form: an older scrambling that is only ever decoded (and encoded for test data).
//
// Texts are handled as their GBK bytes, as the rest of the suite stores them.

struct PasswordKeys
{
    QString fixedKey;    // 14 characters; DES takes the first 8
    QString legacyKey;   // 8 characters; the legacy decoding takes the first 7
    QString legacyOrder; // the reordering of blocks of 5, 4, 3 and 2: "24031;3102;201;10"

    // The values built into the program.
    static PasswordKeys builtIn();
    // Empty when the keys are usable, else what is wrong with them.
    QString validate() const;
};

// The keys in force: the built-in values unless Login.INI [SECURITY] sets FIXEDKEY,
// LEGACYKEY or LEGACYORDER (see LoadPasswordKeys).
const PasswordKeys &ActivePasswordKeys();
// Reads [SECURITY] of the given Login.INI; unusable values raise AppError.
void LoadPasswordKeys(const QString &loginIniPath);
void SetActivePasswordKeys(const PasswordKeys &keys);

struct SaltedText
{
    QString salt;
    QString plain;
};

// The salted form of `plain`; the empty text when the trimmed salt is longer than 8.
QString EncryptWithSalt(const QString &salt, const QString &plain,
                        const PasswordKeys &keys = ActivePasswordKeys());
// Salt and text of a salted form. A block that is not hexadecimal raises
// "Error: not a Hex String"; a form without both markers gives empty texts.
SaltedText DecryptWithSalt(const QString &form, const PasswordKeys &keys = ActivePasswordKeys());
// 32 upper-case hexadecimal digits: MD5 of the salted form of the password under the
// operator number modulo 100000000.
QString OperatorPasswordHash(qint64 operatorId, const QString &password,
                             const PasswordKeys &keys = ActivePasswordKeys());
// The text of a legacy form; the empty text for the empty-password marker and for a form
// that is not Base64 after reordering.
QString LegacyDecode(const QString &form, const PasswordKeys &keys = ActivePasswordKeys());
// The legacy form of a text: what LegacyDecode turns back into it. The program never
// stores this form; the administrator tool and the demo and test data use it. A legacy key
// shorter than 7 characters raises AppError.
QString LegacyEncode(const QString &plain, const PasswordKeys &keys = ActivePasswordKeys());

inline const QString LegacyEmptyPasswordMarker = QStringLiteral("7810954317");

// The building blocks, exposed for their tests.
namespace passwordforms {
QByteArray md5Hex(const QByteArray &data);                    // lower-case digits
QByteArray desEncryptHex(const QByteArray &key, const QByteArray &plain); // lower-case
QByteArray desDecryptHex(const QByteArray &key, const QByteArray &hex);
} // namespace passwordforms
