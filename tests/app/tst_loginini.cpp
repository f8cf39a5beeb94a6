/*
 * Checks the reading of Login.INI into LoginSettings, the IniFile parser, and WriteIniKey, which
 * edits one key of such a file. Most tests write bytes into a temporary application folder. They
 * then call ReadLoginIniFrom with that folder and a second one that stands for the working folder,
 * or WriteIniKey on the file. Each test checks the settings, the raw bytes on disk or what IniFile
 * reads back. Settings cases carry their own Check function per data row, so each row asserts only
 * the fields it concerns. The later tests keep code page 936 text, odd section and key names, and
 * over-long values intact through reads and writes.
 */
#include "app/AppError.h"
#include "app/Gbk.h"
#include "app/IniFile.h"
#include "app/LoginIni.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using Check = std::function<void(const LoginSettings &)>;

// Opening with WriteOnly truncates an existing file. A failed open is recorded by QVERIFY, which
// returns from this helper only, and the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing or unreadable file reads as an empty array, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Lets a std::function be stored in a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(Check)

class TestLoginIni : public QObject
{
    Q_OBJECT

private slots:
    void settings_data();
    void settings();
    void nonNumericIntegerKeys_data();
    void nonNumericIntegerKeys();
    void longValuesAreCut();
    void testMarkerOnTwoStarts();
    void writeKeyKeepsTheRest_data();
    void writeKeyKeepsTheRest();
    void lastLineEndingInCarriageReturn_data();
    void lastLineEndingInCarriageReturn();
    void writeKeyRefusesLineBreaks();
    void firstLoginIni();

    // what fuzzing the reader and writer found
    void everyCodePage936CharacterRoundTrips();
    void euroSurvivesAWrite();
    void sectionNameEndingInBracketByte();
    void sectionNamesDifferingInATrailByteCase();
    void cutKeepsSurrogatePairsWhole();
    void keyInASecondBlockOfItsSection();
    void keyThatDoesNotDecodeIsFoundAgain();
};

void TestLoginIni::settings_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no Login.INI at all
    QTest::addColumn<Check>("check");

    // With no file, every setting takes its default; the values of the ; keys already end in ';',
    // and the DZQBJK folder ends with the platform separator.
    QTest::newRow("no file") << QByteArray() << Check([](const LoginSettings &s) {
        QCOMPARE(s.mainServerName, QStringLiteral("korin-hrp"));
        QCOMPARE(s.mainUserName, QStringLiteral("vm_Hospital"));
        QCOMPARE(s.mainLoginType, QStringLiteral("0"));
        QCOMPARE(s.loginAutoLogin, QStringLiteral("N"));
        QCOMPARE(s.ickCom, QStringLiteral("1;"));
        QCOMPARE(s.ickIckj, QStringLiteral("MW-RD-VM;"));
        QCOMPARE(s.ickBrkl, QStringLiteral("SLE4442;"));
        QCOMPARE(s.ickCwxssj, QStringLiteral("2"));
        QCOMPARE(s.ybjkExe, QStringLiteral("YYSFJK.EXE"));
        QCOMPARE(s.otherMzcflj, QStringLiteral("..\\MZCFFY"));
        QCOMPARE(s.databaseDriver, QStringLiteral("QOCI"));
        QVERIFY(s.dzqbjkDir.endsWith(QDir::separator()));
    });
    // A key with nothing after '=' gives an empty value, not the default; COM still gets its ';',
    // so it reads as ";".
    QTest::newRow("empty value is empty, not the default")
        << QByteArray("[MAIN]\r\nSERVERNAME=\r\nUSERNAME=\r\n[ICK]\r\nCOM=\r\n")
        << Check([](const LoginSettings &s) {
               QCOMPARE(s.mainServerName, QString());
               QCOMPARE(s.mainUserName, QString());
               QCOMPARE(s.ickCom, QStringLiteral(";"));
           });
    // Section and key names match in any case, and spaces around a value are trimmed, so " orcl "
    // becomes "orcl".
    QTest::newRow("case of sections and keys")
        << QByteArray("[main]\nservername = orcl \n[Other]\nsfdxtyx=Y\n[login]\nAutoLogin= Y\n"
                      "[voiceshow]\nVOICESHOW=Y\n")
        << Check([](const LoginSettings &s) {
               QCOMPARE(s.mainServerName, QStringLiteral("orcl"));
               QCOMPARE(s.otherSfdxtyx, QStringLiteral("Y"));
               QCOMPARE(s.loginAutoLogin, QStringLiteral("Y"));
               QCOMPARE(s.voiceShow, QStringLiteral("Y"));
           });
    // The file is GBK text. A line starting with ';' is a comment, and the first of two AUTOUSER
    // lines wins. A ';' inside a value is kept, while the spaces around the value are trimmed.
    QTest::newRow("GBK text, comments, first key wins")
        << gbk::encode(QStringLiteral("; 工作站配置\r\n[LOGIN]\r\nAUTOUSER=张三\r\nAUTOUSER=李四\r\n"
                                      "AUTOPASS=  口令;'x  \r\n"))
        << Check([](const LoginSettings &s) {
               QCOMPARE(s.loginAutoUser, QStringLiteral("张三"));
               QCOMPARE(s.loginAutoPass, QStringLiteral("口令;'x"));
           });
    // COM, ICKJ and BRKL get a ';' appended, even when the value already holds one ("A;B" becomes
    // "A;B;").
    QTest::newRow("+; keys") << QByteArray("[ICK]\nCOM=3\nICKJ=A;B\nBRKL=X\n")
                             << Check([](const LoginSettings &s) {
                                    QCOMPARE(s.ickCom, QStringLiteral("3;"));
                                    QCOMPARE(s.ickIckj, QStringLiteral("A;B;"));
                                    QCOMPARE(s.ickBrkl, QStringLiteral("X;"));
                                });
    // A CWXSSJ of 1 is raised to 2, while 10 is kept, and YB96 is read as an integer.
    QTest::newRow("CWXSSJ 1 becomes 2") << QByteArray("[ICK]\nCWXSSJ=1\n")
                                        << Check([](const LoginSettings &s) {
                                               QCOMPARE(s.ickCwxssj, QStringLiteral("2"));
                                           });
    QTest::newRow("CWXSSJ 10 stays") << QByteArray("[ICK]\nCWXSSJ=10\nYB96=96\n")
                                     << Check([](const LoginSettings &s) {
                                            QCOMPARE(s.ickCwxssj, QStringLiteral("10"));
                                            QCOMPARE(s.ickYb96, 96);
                                        });
    // YBJK's COMIN is absent here, so it takes ICK's value 5; TLJK keeps its own 7.
    QTest::newRow("COMIN falls back to ICK COMIN")
        << QByteArray("[ICK]\nCOMIN=5\n[TLJK]\nCOMIN=7\n") << Check([](const LoginSettings &s) {
               QCOMPARE(s.ickComIn, QStringLiteral("5"));
               QCOMPARE(s.ybjkComIn, QStringLiteral("5"));
               QCOMPARE(s.tljkComIn, QStringLiteral("7"));
           });
    QTest::newRow("NHJK DIR falls back to YBJK DIR")
        << QByteArray("[YBJK]\nDIR=/opt/yb\n") << Check([](const LoginSettings &s) {
               QCOMPARE(s.nhjkDir, QStringLiteral("/opt/yb"));
           });
    // A DIR without a trailing separator gets one.
    QTest::newRow("DZQBJK DIR gets its separator")
        << QByteArray("[DZQBJK]\nDIR=/opt/dzqb\n") << Check([](const LoginSettings &s) {
               QCOMPARE(s.dzqbjkDir, QStringLiteral("/opt/dzqb") + QDir::separator());
           });
    QTest::newRow("YBJKLB lower-cased") << QByteArray("[OTHER]\nYBJKLB=ABC\n")
                                        << Check([](const LoginSettings &s) {
                                               QCOMPARE(s.otherYbjklb, QStringLiteral("abc"));
                                           });
    // The driver name is upper-cased, and the port is read as an integer.
    QTest::newRow("database section")
        << QByteArray("[DATABASE]\nDRIVER=qpsql\nHOST=/tmp/pg\nPORT=55432\n")
        << Check([](const LoginSettings &s) {
               QCOMPARE(s.databaseDriver, QStringLiteral("QPSQL"));
               QCOMPARE(s.databaseHost, QStringLiteral("/tmp/pg"));
               QCOMPARE(s.databasePort, 55432);
           });
    // ODBCDRIVER is trimmed, and a missing PORT reads as 0.
    QTest::newRow("ODBC driver without a DSN")
        << QByteArray("[DATABASE]\nDRIVER=QODBC\nODBCDRIVER= PostgreSQL Unicode \nHOST=db1\n")
        << Check([](const LoginSettings &s) {
               QCOMPARE(s.databaseDriver, QStringLiteral("QODBC"));
               QCOMPARE(s.databaseOdbcDriver, QStringLiteral("PostgreSQL Unicode"));
               QCOMPARE(s.databaseHost, QStringLiteral("db1"));
               QCOMPARE(s.databasePort, 0);
           });
    // A key above the first section header belongs to no section, so SERVERNAME keeps its default.
    QTest::newRow("keys before any section are ignored")
        << QByteArray("SERVERNAME=x\n[MAIN]\nUSERNAME=u\n") << Check([](const LoginSettings &s) {
               QCOMPARE(s.mainServerName, QStringLiteral("korin-hrp"));
               QCOMPARE(s.mainUserName, QStringLiteral("u"));
           });
}

void TestLoginIni::settings()
{
    QFETCH(QByteArray, file);
    QFETCH(Check, check);
    // The second folder stands for the working folder, where the csbb.ini marker goes. A null file
    // leaves the application folder empty, while an empty but non-null array would write an empty
    // Login.INI.
    QTemporaryDir app, cwd;
    if (!file.isNull())
        writeFile(QDir(app.path()).filePath(QStringLiteral("Login.INI")), file);
    check(ReadLoginIniFrom(app.path(), cwd.path()));
}

void TestLoginIni::nonNumericIntegerKeys_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("YB96") << QByteArray("[ICK]\nYB96=abc\n")
                          << QStringLiteral("'abc' is not a valid integer value");
    QTest::newRow("CWXSSJ") << QByteArray("[ICK]\nCWXSSJ=5s\n")
                            << QStringLiteral("'5s' is not a valid integer value");
    QTest::newRow("CWXSSJ empty") << QByteArray("[ICK]\nCWXSSJ=\n")
                                  << QStringLiteral("'' is not a valid integer value");
}

void TestLoginIni::nonNumericIntegerKeys()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QTemporaryDir app, cwd;
    writeFile(QDir(app.path()).filePath(QStringLiteral("Login.INI")), file);
    // ReadLoginIniFrom must throw an AppError whose text quotes the raw value, and QFAIL is
    // reached only when nothing is thrown. An empty CWXSSJ is an error, even though empty text
    // keys are accepted.
    try {
        ReadLoginIniFrom(app.path(), cwd.path());
        QFAIL("no error raised");
    } catch (const AppError &e) {
        QCOMPARE(e.text(), error);
    }
}

void TestLoginIni::longValuesAreCut()
{
    // A 3000-character value reads back cut to 2047 characters.
    const QByteArray value(3000, 'x');
    const IniFile ini = IniFile::fromBytes("[OTHER]\nKPKH=" + value + "\n");
    QCOMPARE(ini.read(QStringLiteral("other"), QStringLiteral("kpkh")).size(), 2047);
}

void TestLoginIni::testMarkerOnTwoStarts()
{
    QTemporaryDir app, cwd;
    writeFile(QDir(app.path()).filePath(QStringLiteral("Login.INI")),
              QByteArray("[OTHER]\nCSBB=Y\n"));
    const QString marker = QDir(cwd.path()).filePath(QStringLiteral("csbb.ini"));

    // On the first start, CSBB=Y stays on, and the marker file is written into the working folder
    // as GBK text with CRLF line ends.
    QCOMPARE(ReadLoginIniFrom(app.path(), cwd.path()).otherCsbb, QStringLiteral("Y"));
    QCOMPARE(gbk::decode(readFile(marker)),
             QStringLiteral("测试版本，不可给用户正式使用！\r\n"
                            "否则，出现任何后果，Velmora科技概不负责！\r\n"));

    // The second start finds the file: the marker is off, the file stays as it was.
    writeFile(marker, "kept");
    QCOMPARE(ReadLoginIniFrom(app.path(), cwd.path()).otherCsbb, QStringLiteral("N"));
    QCOMPARE(readFile(marker), QByteArray("kept"));
}

void TestLoginIni::writeKeyKeepsTheRest_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after"); // null: the file is not expected byte for byte

    // The key in [Main] is matched in any case and as a whole name, so ZSKSERVERNAME is left
    // alone. The line keeps its indentation and spelling up to '=', while the old value and its
    // trailing comment are replaced.
    const QByteArray gbkFile = gbk::encode(QStringLiteral(
        "; 数据库配置\r\n[Main]\r\nZSKSERVERNAME=orcl\r\n  ServerName = orcl ; 正式库\r\n"
        "USERNAME=vm_Hospital\r\n\r\n[OTHER]\r\nSFDXTYX=N\r\n"));
    QTest::newRow("GBK file, key replaced in place")
        << gbkFile << QStringLiteral("查询库")
        << gbk::encode(QStringLiteral(
               "; 数据库配置\r\n[Main]\r\nZSKSERVERNAME=orcl\r\n  ServerName =查询库\r\n"
               "USERNAME=vm_Hospital\r\n\r\n[OTHER]\r\nSFDXTYX=N\r\n"));
    // A missing key goes right after the last key line of its section, before the blank line,
    // using the file's LF line ends.
    QTest::newRow("key missing in its section, unix line ends")
        << QByteArray("[MAIN]\nUSERNAME=u\n\n[ICK]\nCOM=1\n") << QStringLiteral("cxk")
        << QByteArray("[MAIN]\nUSERNAME=u\nSERVERNAME=cxk\n\n[ICK]\nCOM=1\n");
    // A missing section is added at the end with the file's CRLF, after the unterminated last line
    // first gets a line end; with no file at all, CRLF is used.
    QTest::newRow("section missing")
        << QByteArray("[ICK]\r\nCOM=1") << QStringLiteral("cxk")
        << QByteArray("[ICK]\r\nCOM=1\r\n[MAIN]\r\nSERVERNAME=cxk\r\n");
    QTest::newRow("no file") << QByteArray() << QStringLiteral("cxk")
                             << QByteArray("[MAIN]\r\nSERVERNAME=cxk\r\n");
    // A file starting with the UTF-8 mark keeps its mark and is written in UTF-8.
    QTest::newRow("UTF-8 file keeps UTF-8")
        << QByteArray("\xEF\xBB\xBF[MAIN]\nSERVERNAME=x\n") << QStringLiteral("查询")
        << QByteArray("\xEF\xBB\xBF[MAIN]\nSERVERNAME=") + QStringLiteral("查询").toUtf8() + "\n";
    // A last line without a line end stays without one after its value changes.
    QTest::newRow("last line without line end")
        << QByteArray("[MAIN]\r\nSERVERNAME=a") << QStringLiteral("b")
        << QByteArray("[MAIN]\r\nSERVERNAME=b");
}

// A key added after a last line that ends in a lone CR leaves that line's value as it was.
void TestLoginIni::lastLineEndingInCarriageReturn_data()
{
    QTest::addColumn<QByteArray>("before");
    // Only the first '=' splits the line, so X holds "y=z" plus the lone CR.
    QTest::newRow("section added") << QByteArray("[OTHER]\nX=y=z\r");
    QTest::newRow("key added to its section") << QByteArray("[MAIN]\nX=y=z\r");
    QTest::newRow("CRLF file") << QByteArray("[MAIN]\r\nUSERNAME=u\r\nX=y=z\r");
}

void TestLoginIni::lastLineEndingInCarriageReturn()
{
    QFETCH(QByteArray, before);
    QTemporaryDir app;
    const QString path = QDir(app.path()).filePath(QStringLiteral("Login.INI"));
    writeFile(path, before);
    const IniFile old = IniFile::fromBytes(before);
    const QString section =
        before.startsWith("[OTHER]") ? QStringLiteral("OTHER") : QStringLiteral("MAIN");
    // The lone CR is part of the value, not a line end.
    QCOMPARE(old.value(section, QStringLiteral("X")), std::optional(QStringLiteral("y=z\r")));
    QVERIFY(WriteIniKey(path, QStringLiteral("MAIN"), QStringLiteral("SERVERNAME"),
                        QStringLiteral("cxk")));
    const IniFile now = IniFile::load(path);
    QCOMPARE(now.value(section, QStringLiteral("X")), old.value(section, QStringLiteral("X")));
    QCOMPARE(now.read(QStringLiteral("MAIN"), QStringLiteral("SERVERNAME")), QStringLiteral("cxk"));
    // The writer only appends, so the file still begins with every original byte.
    QVERIFY(readFile(path).startsWith(before));
}

void TestLoginIni::writeKeyKeepsTheRest()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QTemporaryDir app;
    const QString path = QDir(app.path()).filePath(QStringLiteral("Login.INI"));
    // An empty before array, as in the no-file row, means no file is written.
    if (!before.isEmpty())
        writeFile(path, before);
    QString error;
    QVERIFY2(WriteIniKey(path, QStringLiteral("MAIN"), QStringLiteral("SERVERNAME"), value, &error),
             qPrintable(error));
    QCOMPARE(readFile(path), after);
    // Reading the key back through IniFile checks that the written bytes decode to the same text.
    QCOMPARE(IniFile::load(path).read(QStringLiteral("MAIN"), QStringLiteral("SERVERNAME")), value);
}

void TestLoginIni::writeKeyRefusesLineBreaks()
{
    QTemporaryDir app;
    const QString path = QDir(app.path()).filePath(QStringLiteral("Login.INI"));
    writeFile(path, "[MAIN]\nSERVERNAME=a\n");
    // A value holding line breaks would add lines of its own, here a new section, so the write is
    // refused and the file stays byte for byte the same.
    QVERIFY(!WriteIniKey(path, QStringLiteral("MAIN"), QStringLiteral("SERVERNAME"),
                         QStringLiteral("b\n[OTHER]\nSFDXTYX=Y")));
    QCOMPARE(readFile(path), QByteArray("[MAIN]\nSERVERNAME=a\n"));
}

void TestLoginIni::firstLoginIni()
{
    QTemporaryDir app;
    // Without FirstLogin.INI, neither key is reported present.
    FirstLoginKeys none = ReadFirstLoginIni(app.path());
    QVERIFY(!none.hasFirstName);
    QVERIFY(!none.hasFirstPass);
    writeFile(QDir(app.path()).filePath(QStringLiteral("FirstLogin.INI")),
              "[main]\nfirstname=AB====CD++++\n");
    FirstLoginKeys keys = ReadFirstLoginIni(app.path());
    QVERIFY(keys.hasFirstName);
    // The value keeps every '=' and '+' after the first '=', and a key absent from the file leaves
    // hasFirstPass false.
    QCOMPARE(keys.firstName, QStringLiteral("AB====CD++++"));
    QVERIFY(!keys.hasFirstPass);
}

// Every character of code page 936 (single bytes and the two-byte table) decodes to one
// character that encodes back to the same bytes: whatever the suite's programs write, this
// program writes back unchanged.
void TestLoginIni::everyCodePage936CharacterRoundTrips()
{
    int mapped = 0;
    QStringList broken;
    // A byte sequence that decodes to U+FFFD is no character of the code page and is skipped.
    // Every other sequence must encode back to the same bytes, and up to 20 failures are shown as
    // hex.
    const auto check = [&](const QByteArray &bytes) {
        const QString text = gbk::decode(bytes);
        if (text.contains(QChar(0xFFFD)))
            return; // not a character of the code page
        ++mapped;
        if (gbk::encode(text) != bytes)
            broken << QString::fromLatin1(bytes.toHex());
    };
    // Single bytes run up to 0x80, the euro sign in code page 936; two-byte sequences take leads
    // 0x81 to 0xFE and trails 0x40 to 0xFE, without 0x7F.
    for (int b = 0x01; b <= 0x80; ++b)
        check(QByteArray(1, char(b)));
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F)
                check(QByteArray{char(lead), char(trail)});
        }
    }
    QVERIFY2(broken.isEmpty(), qPrintable(broken.mid(0, 20).join(u' ')));
    QVERIFY2(mapped > 21000, qPrintable(QString::number(mapped))); // 128 + 21791 in CP936 + euro
}

void TestLoginIni::euroSurvivesAWrite()
{
    QTemporaryDir app;
    const QString path = QDir(app.path()).filePath(QStringLiteral("Login.INI"));
    writeFile(path, gbk::encode(QStringLiteral("[OTHER]\r\nBZ=旧\r\n")));
    QVERIFY(WriteIniKey(path, QStringLiteral("OTHER"), QStringLiteral("BZ"), QStringLiteral("€ 100")));
    QCOMPARE(IniFile::load(path).read(QStringLiteral("OTHER"), QStringLiteral("BZ")),
             QStringLiteral("€ 100"));
    // The euro is stored as the single byte 0x80, and the file keeps its CRLF lines.
    QCOMPARE(readFile(path), QByteArray("[OTHER]\r\nBZ=\x80 100\r\n"));
}

// "乚" is 81 5D in GBK: its second byte is "]". The section is still found, so a second
// write changes the key instead of adding another copy.
void TestLoginIni::sectionNameEndingInBracketByte()
{
    QTemporaryDir app;
    const QString path = QDir(app.path()).filePath(QStringLiteral("Login.INI"));
    const QString section = QStringLiteral("设置乚");
    // The first write creates the file with its section; the second must find that section,
    // although its last byte is ']', leaving one K line.
    QVERIFY(WriteIniKey(path, section, QStringLiteral("K"), QStringLiteral("1")));
    QVERIFY(WriteIniKey(path, section, QStringLiteral("K"), QStringLiteral("2")));
    QCOMPARE(readFile(path), gbk::encode(QStringLiteral("[设置乚]\r\nK=2\r\n")));
    QCOMPARE(IniFile::load(path).read(section, QStringLiteral("K")), QStringLiteral("2"));
}

// "乤" is 81 61 and "丄" 81 41 in GBK: the second bytes are "a" and "A". Found by fuzzing:
// the writer took the one section for the other, so the key written under "乤" landed in
// "丄" and read back as missing.
void TestLoginIni::sectionNamesDifferingInATrailByteCase()
{
    QTemporaryDir app;
    const QString path = QDir(app.path()).filePath(QStringLiteral("Login.INI"));
    writeFile(path, gbk::encode(QStringLiteral("[丄]\r\nK=旧\r\n")));
    // Section names are told apart by whole characters, so a new [乤] is appended and [丄] keeps its
    // old value.
    QVERIFY(WriteIniKey(path, QStringLiteral("乤"), QStringLiteral("K"), QStringLiteral("新")));
    const IniFile after = IniFile::load(path);
    QCOMPARE(after.read(QStringLiteral("乤"), QStringLiteral("K")), QStringLiteral("新"));
    QCOMPARE(after.read(QStringLiteral("丄"), QStringLiteral("K")), QStringLiteral("旧"));
    QCOMPARE(readFile(path), gbk::encode(QStringLiteral("[丄]\r\nK=旧\r\n[乤]\r\nK=新\r\n")));
}

void TestLoginIni::cutKeepsSurrogatePairsWhole()
{
    // 2046 characters, then a character outside the basic plane (two UTF-16 units)
    const QString value = QString(2046, u'x') + QStringLiteral("𠀀𠀀");
    const QByteArray file = QByteArray("\xEF\xBB\xBF[OTHER]\nK=") + value.toUtf8() + "\n";
    const QString read = IniFile::fromBytes(file).read(QStringLiteral("OTHER"), QStringLiteral("K"));
    // The limit is 2047 UTF-16 units. 2046 x's plus the first half of the pair would fill it, so
    // the whole pair is dropped and the value ends at 2046 units rather than on a lone high
    // surrogate.
    QCOMPARE(read.size(), 2046);
    QVERIFY(!read.back().isHighSurrogate());
}

// A section written twice: the key the reader sees is the one that changes, and no stale
// line is left behind.
void TestLoginIni::keyInASecondBlockOfItsSection()
{
    QTemporaryDir app;
    const QString path = QDir(app.path()).filePath(QStringLiteral("Login.INI"));
    writeFile(path, "[MAIN]\r\nUSERNAME=u\r\n[ICK]\r\nCOM=1\r\n[MAIN]\r\nSERVERNAME=old\r\n");
    // Of the two [MAIN] blocks, the second holds SERVERNAME; its line changes in place, and
    // nothing is added to the first block.
    QVERIFY(WriteIniKey(path, QStringLiteral("MAIN"), QStringLiteral("SERVERNAME"), QStringLiteral("new")));
    QCOMPARE(readFile(path),
             QByteArray("[MAIN]\r\nUSERNAME=u\r\n[ICK]\r\nCOM=1\r\n[MAIN]\r\nSERVERNAME=new\r\n"));
    QCOMPARE(IniFile::load(path).read(QStringLiteral("MAIN"), QStringLiteral("SERVERNAME")),
             QStringLiteral("new"));
    // A key in neither block goes to the first one.
    QVERIFY(WriteIniKey(path, QStringLiteral("MAIN"), QStringLiteral("LOGINTYPE"), QStringLiteral("1")));
    QCOMPARE(readFile(path), QByteArray("[MAIN]\r\nUSERNAME=u\r\nLOGINTYPE=1\r\n[ICK]\r\nCOM=1\r\n"
                                        "[MAIN]\r\nSERVERNAME=new\r\n"));
}

// A key name with a byte that is no GBK character reads as U+FFFD; writing that name again
// changes its line instead of adding a new one every time.
void TestLoginIni::keyThatDoesNotDecodeIsFoundAgain()
{
    QTemporaryDir app;
    const QString path = QDir(app.path()).filePath(QStringLiteral("Login.INI"));
    writeFile(path, "[OTHER]\r\nK\xFF=1\r\n");
    const QString keyAsRead = gbk::decode("K\xFF");
    QVERIFY(keyAsRead.contains(QChar(0xFFFD)));
    // The name is passed as it decodes, with U+FFFD; both writes must reach the one existing line,
    // leaving a single '='.
    QVERIFY(WriteIniKey(path, QStringLiteral("OTHER"), keyAsRead, QStringLiteral("2")));
    QVERIFY(WriteIniKey(path, QStringLiteral("OTHER"), keyAsRead, QStringLiteral("3")));
    QCOMPARE(readFile(path).count('='), 1);
    // A name the code page cannot hold is written as "?" and found again as such.
    QVERIFY(WriteIniKey(path, QStringLiteral("OTHER"), QStringLiteral("Ké"), QStringLiteral("4")));
    QVERIFY(WriteIniKey(path, QStringLiteral("OTHER"), QStringLiteral("Ké"), QStringLiteral("5")));
    // The two writes of "Ké" add one line between them, so the count goes from 1 to 2.
    QCOMPARE(readFile(path).count('='), 2);
}

// Generates main() without a GUI application; the moc include compiles the Q_OBJECT class declared
// in this file.
QTEST_GUILESS_MAIN(TestLoginIni)
#include "tst_loginini.moc"
