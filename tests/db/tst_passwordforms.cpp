/*
 * Unit tests for the password forms. MD5 and DES are checked against published vectors. The salted
 * form is hex salt, "====", hex text, "++++", and the tests cover its trimming, its 8-character
 * blocks, the 24-character cut and the 8-character salt limit. They also cover the operator hash
 * built on that form and the reversible legacy form together with its settable keys. Each data
 * function fills rows that the slot of the same name QFETCHes by column name, and malformed input
 * is expected either to give empty results or to throw an AppError whose text is compared word for
 * word.
 */
#include "app/AppError.h"
#include "db/PasswordForms.h"

#include <QTest>

using namespace passwordforms;

// QTest runs every private slot as a test, and a slot named x_data supplies the rows for slot x.
class TestPasswordForms : public QObject
{
    Q_OBJECT

private slots:
    void md5_data();
    void md5();
    void desVectors_data();
    void desVectors();
    void desRefusesTrailingNul();
    void saltedFormIsPinned();
    void roundTrip_data();
    void roundTrip();
    void blockCount_data();
    void blockCount();
    void onlyFirst24Characters();
    void saltLongerThan8GivesEmpty();
    void operatorHashUsesNumberModulo100000000();
    void malformedSaltedForms_data();
    void malformedSaltedForms();
    void legacyDecodePinned();
    void legacyRoundTrip_data();
    void legacyRoundTrip();
    void legacyEmptyPasswordMarker();
    void malformedLegacyForms_data();
    void malformedLegacyForms();
    void keysAreSettings();
    void negativeOperatorNumbersAreRefused();
    void legacyEncodeNeedsTheWholeKey();
};

void TestPasswordForms::md5_data()
{
    // Rows are streamed into these columns in the order they are added, so input always comes
    // before digest.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("digest");
    // RFC 1321, appendix A.5
    QTest::newRow("empty") << QByteArray("") << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest")
        << QByteArray("message digest") << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
    // Eighty bytes exceed one 64-byte MD5 block, so this row takes the digest through more than
    // one block.
    QTest::newRow("80 digits")
        << QByteArray("1234567890123456789012345678901234567890"
                      "1234567890123456789012345678901234567890")
        << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
}

void TestPasswordForms::md5()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, digest);
    // md5Hex gives lower-case hex as a QByteArray, matching the lower-case vectors.
    QCOMPARE(md5Hex(input), digest);
}

void TestPasswordForms::desVectors_data()
{
    // Key and plain are raw bytes, while cipher is the expected hex text.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // FIPS 81 appendix B ("Now is the time for all "), and the classic worked example.
    QTest::newRow("FIPS 81 ECB") << QByteArray::fromHex("0123456789abcdef")
                                 << QByteArray("Now is the time for all ")
                                 << QByteArray("3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");
    // Here both key and plain are built from hex, so the plain block is eight raw bytes rather
    // than text.
    QTest::newRow("worked example") << QByteArray::fromHex("133457799bbcdff1")
                                    << QByteArray::fromHex("0123456789abcdef")
                                    << QByteArray("85e813540f0ab405");
}

void TestPasswordForms::desVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    // Encryption output is compared with lower-case hex, so desEncryptHex writes lower case.
    QCOMPARE(desEncryptHex(key, plain), cipher);
    QCOMPARE(desDecryptHex(key, cipher), plain);
    // Decryption also takes upper-case hex digits and gives the same plain bytes.
    QCOMPARE(desDecryptHex(key, cipher.toUpper()), plain);
}

void TestPasswordForms::desRefusesTrailingNul()
{
    try {
        // The three-byte input ends in a NUL byte, which is refused with an AppError, so QFAIL
        // runs only if nothing is thrown.
        desEncryptHex("key", QByteArray("ab\0", 3));
        QFAIL("no error raised");
    } catch (const AppError &e) {
        QCOMPARE(e.text(), QStringLiteral("Error: the last char is NULL char."));
    }
}

void TestPasswordForms::saltedFormIsPinned()
{
    // Checked against an independent DES: the salt under the built-in fixed key, the text
    // under the first 8 digits of MD5("abc") in upper case.
    const PasswordKeys keys = PasswordKeys::builtIn();
    // The built-in keys are passed explicitly so that the pinned text does not depend on the
    // default keys.
    QCOMPARE(EncryptWithSalt(QStringLiteral("abc"), QStringLiteral("secret"), keys),
             QStringLiteral("0AA045A312E1409E====C167C90A4F28E04F++++"));
    // Blanks around both salt and text are trimmed before encrypting, since the padded call gives
    // the identical form.
    QCOMPARE(EncryptWithSalt(QStringLiteral("  abc "), QStringLiteral(" secret  "), keys),
             QStringLiteral("0AA045A312E1409E====C167C90A4F28E04F++++"));
    // An empty text leaves nothing between the two markers.
    QCOMPARE(EncryptWithSalt(QStringLiteral("abc"), QString(), keys),
             QStringLiteral("0AA045A312E1409E====++++"));
}

void TestPasswordForms::roundTrip_data()
{
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("plain");
    // The salts run from empty to exactly eight characters, the longest length accepted, as
    // saltLongerThan8GivesEmpty shows.
    const QString salts[] = {QString(), QStringLiteral("1"), QStringLiteral("7"),
                             QStringLiteral("23456789"), QStringLiteral("vmHosp")};
    // The texts sit on both sides of the 8, 16 and 24 character block edges and include quotes, a
    // semicolon and non-Latin characters.
    const QString texts[] = {QString(),
                             QStringLiteral("a"),
                             QStringLiteral("12345678"),
                             QStringLiteral("123456789"),
                             QStringLiteral("pass word;'\"x"),
                             QStringLiteral("1234567890123456"),
                             QStringLiteral("12345678901234567"),
                             QStringLiteral("abcdefghijklmnopqrstuvwx"),
                             QStringLiteral("口令测试")};
    // This is the cross product of five salts and nine texts, 45 rows in all.
    for (const QString &s : salts)
        for (const QString &t : texts)
            QTest::addRow("salt '%s' text '%s'", qPrintable(s), qPrintable(t)) << s << t;
}

void TestPasswordForms::roundTrip()
{
    QFETCH(QString, salt);
    QFETCH(QString, plain);
    const QString form = EncryptWithSalt(salt, plain);
    // Every form holds both markers and only upper-case characters, whatever the salt or text.
    QVERIFY(form.contains(QStringLiteral("====")));
    QVERIFY(form.endsWith(QStringLiteral("++++")));
    QCOMPARE(form, form.toUpper());
    // Decrypting must give back the salt and the text separately and unchanged.
    const SaltedText back = DecryptWithSalt(form);
    QCOMPARE(back.salt, salt);
    QCOMPARE(back.plain, plain);
}

void TestPasswordForms::blockCount_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("digits");
    // Each started block of eight characters adds 16 hex digits. For example, 9 characters need 2
    // blocks and so 32 digits, and 17 characters need 3 blocks and so 48 digits.
    QTest::newRow("8 characters: one block") << QStringLiteral("abcdefgh") << 16;
    QTest::newRow("9 characters: two blocks") << QStringLiteral("abcdefghi") << 32;
    QTest::newRow("16 characters: two blocks") << QStringLiteral("abcdefghijklmnop") << 32;
    QTest::newRow("17 characters: three blocks") << QStringLiteral("abcdefghijklmnopq") << 48;
    QTest::newRow("empty: no block") << QString() << 0;
}

void TestPasswordForms::blockCount()
{
    QFETCH(QString, plain);
    QFETCH(int, digits);
    const QString form = EncryptWithSalt(QStringLiteral("s"), plain);
    // Counting starts just after the four characters of "====", so the difference is the number of
    // text digits alone.
    const qsizetype from = form.indexOf(QStringLiteral("====")) + 4;
    QCOMPARE(form.indexOf(QStringLiteral("++++")) - from, qsizetype(digits));
    // Even the one-character salt "s" fills a whole block of 16 digits before "====".
    QCOMPARE(form.indexOf(QStringLiteral("====")), qsizetype(16));
}

void TestPasswordForms::onlyFirst24Characters()
{
    const QString text24 = QStringLiteral("abcdefghijklmnopqrstuvwx");
    // The 25th character is dropped, so the form equals the one for the first 24 characters.
    const QString form = EncryptWithSalt(QStringLiteral("s"), text24 + QStringLiteral("y"));
    QCOMPARE(form, EncryptWithSalt(QStringLiteral("s"), text24));
    QCOMPARE(DecryptWithSalt(form).plain, text24);
    // Cut to 24, then trimmed again.
    const QString spaced = QStringLiteral("abcdefghijklmnopqrstuvw yz");
    // Cut to 24 characters, the text ends "w " with a trailing blank, and the trim removes it,
    // leaving 23 characters.
    QCOMPARE(DecryptWithSalt(EncryptWithSalt(QStringLiteral("s"), spaced)).plain,
             QStringLiteral("abcdefghijklmnopqrstuvw"));
}

void TestPasswordForms::saltLongerThan8GivesEmpty()
{
    // A nine-character salt gives an empty string rather than an error.
    QCOMPARE(EncryptWithSalt(QStringLiteral("123456789"), QStringLiteral("x")), QString());
    // The length test comes after trimming, so " 12345678 " counts as eight characters.
    QVERIFY(!EncryptWithSalt(QStringLiteral(" 12345678 "), QStringLiteral("x")).isEmpty());
}

void TestPasswordForms::operatorHashUsesNumberModulo100000000()
{
    const QString password = QStringLiteral("secret");
    // 123456789 modulo 100000000 is 23456789, and that becomes the salt, as the next comparison
    // spells out.
    const QString hash = OperatorPasswordHash(123456789, password);
    QCOMPARE(hash.size(), 32);
    QCOMPARE(hash, hash.toUpper());
    // The hash is the upper-case MD5 hex, 32 digits, of the salted form's Latin-1 bytes.
    QCOMPARE(hash, QString::fromLatin1(
                       md5Hex(EncryptWithSalt(QStringLiteral("23456789"), password).toLatin1())
                           .toUpper()));
    QCOMPARE(hash, OperatorPasswordHash(23456789, password));
    // 123456788 reduces to 23456788, which is a different salt and so a different hash.
    QVERIFY(hash != OperatorPasswordHash(123456788, password));
    // Passwords are case-sensitive.
    QVERIFY(hash != OperatorPasswordHash(123456789, QStringLiteral("secreT")));
}

void TestPasswordForms::malformedSaltedForms_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("error"); // empty: no error, empty results
    const QString notHex = QStringLiteral("Error: not a Hex String");
    // With a marker missing or the markers in the wrong order, decryption throws nothing and gives
    // empty salt and text.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("no markers") << QStringLiteral("0AA045A312E1409E") << QString();
    QTest::newRow("no end marker") << QStringLiteral("0AA045A312E1409E====C167") << QString();
    QTest::newRow("markers reversed") << QStringLiteral("++++0AA0====") << QString();
    // A non-hex digit in either part, or a character outside Latin-1, throws this exact text.
    QTest::newRow("salt not hex") << QStringLiteral("0AA045A312E1409G====++++") << notHex;
    QTest::newRow("text not hex") << QStringLiteral("0AA045A312E1409E====C167C9-A++++") << notHex;
    QTest::newRow("wide characters") << QStringLiteral("口令====++++") << notHex;
    // An odd digit count, a block shorter than 16 digits, or 60 digits (3.75 blocks) throw
    // nothing, and their results are left unchecked.
    QTest::newRow("odd digit count") << QStringLiteral("0AA045A312E1409E0====C167C++++") << QString();
    QTest::newRow("short block") << QStringLiteral("0AA0====C1++++") << QString();
    QTest::newRow("60 digits") << QStringLiteral("0AA045A312E1409E====") + QString(60, QLatin1Char('F'))
                                      + QStringLiteral("++++")
                               << QString();
}

void TestPasswordForms::malformedSaltedForms()
{
    QFETCH(QString, form);
    QFETCH(QString, error);
    try {
        const SaltedText t = DecryptWithSalt(form);
        // Reaching this line means nothing was thrown, which is right only for rows that expect no
        // error.
        QVERIFY2(error.isEmpty(), "expected an error");
        // Empty results are required only when a marker is missing; the other error-free rows are
        // checked only for not throwing.
        if (!form.contains(QStringLiteral("====")) || !form.contains(QStringLiteral("++++"))) {
            QCOMPARE(t.salt, QString());
            QCOMPARE(t.plain, QString());
        }
    } catch (const AppError &e) {
        // An unexpected throw fails here, because an empty expected text never equals an error
        // message.
        QCOMPARE(e.text(), error);
    }
}

void TestPasswordForms::legacyDecodePinned()
{
    // Worked out by hand from the built-in order and key: reorder "m4uS5" to "u5mS4" and
    // "gM" to "Mg", Base64 "u5mS4Mg" and subtract "S4&tY8h" byte by byte.
    const PasswordKeys keys = PasswordKeys::builtIn();
    // Decoding and encoding are pinned in both directions, so each is the inverse of the other for
    // this input.
    QCOMPARE(LegacyDecode(QStringLiteral("m4uS5gM"), keys), QStringLiteral("hello"));
    QCOMPARE(LegacyEncode(QStringLiteral("hello"), keys), QStringLiteral("m4uS5gM"));
}

void TestPasswordForms::legacyRoundTrip_data()
{
    QTest::addColumn<QString>("plain");
    for (int n = 1; n <= 13; ++n) // every length of the last block of five
        QTest::addRow("%d characters", n) << QStringLiteral("Abc;'9xyz#1-+").left(n);
    QTest::newRow("chinese") << QStringLiteral("旧口令");
}

void TestPasswordForms::legacyRoundTrip()
{
    QFETCH(QString, plain);
    // Both directions use the two-argument calls and so the same default keys.
    QCOMPARE(LegacyDecode(LegacyEncode(plain)), plain);
}

void TestPasswordForms::legacyEmptyPasswordMarker()
{
    // The marker encodes to a non-empty form that decodes to an empty string, so an empty password
    // still has a non-empty legacy form.
    const QString form = LegacyEncode(LegacyEmptyPasswordMarker);
    QVERIFY(!form.isEmpty());
    QCOMPARE(LegacyDecode(form), QString());
}

void TestPasswordForms::malformedLegacyForms_data()
{
    QTest::addColumn<QString>("form");
    // Every malformed legacy form decodes to an empty string instead of throwing.
    QTest::newRow("empty") << QString();
    QTest::newRow("one character") << QStringLiteral("m");
    QTest::newRow("not base64") << QStringLiteral("m4u!5gM");
    QTest::newRow("wide characters") << QStringLiteral("口令口令");
    // Five valid Base64 characters still make a length that the decoder rejects.
    QTest::newRow("five characters, impossible length") << QStringLiteral("AAAAA");
}

void TestPasswordForms::malformedLegacyForms()
{
    QFETCH(QString, form);
    QCOMPARE(LegacyDecode(form), QString());
}

void TestPasswordForms::keysAreSettings()
{
    PasswordKeys other = PasswordKeys::builtIn();
    // An empty validate() result means the keys are usable.
    QVERIFY(other.validate().isEmpty());
    other.fixedKey = QStringLiteral("Other-Key-1234");
    // The order holds one permutation per length of the last block, from five digits down to two,
    // separated by semicolons.
    other.legacyOrder = QStringLiteral("43210;0123;012;01");
    QVERIFY(other.validate().isEmpty());
    const QString form = EncryptWithSalt(QStringLiteral("abc"), QStringLiteral("secret"), other);
    // A different fixed key changes the salted form, yet the same keys decode it again.
    QVERIFY(form != EncryptWithSalt(QStringLiteral("abc"), QStringLiteral("secret")));
    QCOMPARE(DecryptWithSalt(form, other).plain, QStringLiteral("secret"));
    QCOMPARE(LegacyDecode(LegacyEncode(QStringLiteral("hello"), other), other),
             QStringLiteral("hello"));

    PasswordKeys bad = other;
    // Validation catches a missing permutation for one block length.
    bad.legacyOrder = QStringLiteral("24031;3102;201"); // the order of 2 is missing
    QVERIFY(!bad.validate().isEmpty());
    bad = other;
    // The 14-character key above passes validation while "short" fails it.
    bad.fixedKey = QStringLiteral("short");
    QVERIFY(!bad.validate().isEmpty());
}


// A negative number of eight digits would make a nine-character salt, an empty salted form
// and so one hash for every password.
void TestPasswordForms::negativeOperatorNumbersAreRefused()
{
    QVERIFY_THROWS_EXCEPTION(AppError, OperatorPasswordHash(-12345678, QStringLiteral("a")));
    QVERIFY_THROWS_EXCEPTION(AppError, OperatorPasswordHash(-1, QStringLiteral("a")));
    // Zero is accepted and still gives different hashes for different passwords.
    QVERIFY(OperatorPasswordHash(0, QStringLiteral("a")) != OperatorPasswordHash(0, QStringLiteral("b")));
}

void TestPasswordForms::legacyEncodeNeedsTheWholeKey()
{
    PasswordKeys keys = PasswordKeys::builtIn();
    // Too short a legacy key makes decoding return empty but makes encoding throw, so the two
    // behave differently.
    keys.legacyKey = QStringLiteral("short");
    QCOMPARE(LegacyDecode(QStringLiteral("abcd"), keys), QString());
    QVERIFY_THROWS_EXCEPTION(AppError, LegacyEncode(QStringLiteral("secret"), keys));
}

// The runner needs no GUI, and the moc include is required because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestPasswordForms)
#include "tst_passwordforms.moc"
