/*
 * Reads the workstation's Login.INI into one process-wide LoginSettings, applying a default to
 * each missing key, and copies the sign-in keys into the session. ReadLoginIniFrom does all the
 * reading against folders it is given, so tests can point it anywhere. ReadLoginIni runs it
 * against AppDirectory and the current folder, stores the result in the static settings() and then
 * fills SessionContext. Until that call, LoginIni() returns empty strings and zero integers.
 * ReadLoginIniKey and WriteServerName open the file anew on each call and never touch the cached
 * settings. ReadFirstLoginIni reads FirstLogin.INI on its own and records whether each key was
 * present.
 */
#include "LoginIni.h"

#include "AppError.h"
#include "Gbk.h"
#include "IniFile.h"
#include "SessionContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// A function-local static is built on first use. ReadLoginIni replaces it whole by assignment, so
// references from LoginIni() stay valid and see the newest read.
LoginSettings &settings()
{
    static LoginSettings s;
    return s;
}

// Appends one ';' to the stored value, so COM=1 gives "1;". A missing key gets the semicolon on
// its default too.
QString withSemicolon(const QString &value) { return value + QLatin1Char(';'); }

} // namespace

// The order is: a non-empty RARIZIROVU_HOME, then the executable's folder (applicationDirPath
// needs an application object), then the working directory for code that runs before one exists.
QString AppDirectory()
{
    const QString override = qEnvironmentVariable("RARIZIROVU_HOME");
    if (!override.isEmpty())
        return override;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString LoginIniPath() { return QDir(AppDirectory()).filePath(LoginIniName); }

// A missing or unreadable Login.INI reads as empty, so every field takes its default.
LoginSettings ReadLoginIniFrom(const QString &appDir, const QString &currentDir)
{
    const IniFile ini = IniFile::load(QDir(appDir).filePath(LoginIniName));
    // A key that is present but empty gives the empty text, not `def`. For example, "USERNAME="
    // leaves mainUserName empty instead of using its default.
    auto r = [&ini](const char *section, const char *key, const QString &def = QString()) {
        return ini.read(QLatin1String(section), QLatin1String(key), def);
    };
    const QString N = QStringLiteral("N");
    const QString zero = QStringLiteral("0");

    LoginSettings s;
    s.mainZskServerName = r("MAIN", "ZSKSERVERNAME", N);
    s.mainCxkServerName = r("MAIN", "CXKSERVERNAME", N);
    s.mainServerName = r("MAIN", "SERVERNAME", QStringLiteral("korin-hrp"));
    s.mainUserName = r("MAIN", "USERNAME", QStringLiteral("vm_Hospital"));
    s.mainLoginType = r("MAIN", "LoginType", zero);

    s.ickCom = withSemicolon(r("ICK", "COM", QStringLiteral("1")));
    s.ickIckj = withSemicolon(r("ICK", "ICKJ", QStringLiteral("MW-RD-VM")));
    s.ickYgkl = r("ICK", "YGKL", QStringLiteral("SLE4442"));
    s.ickYgkl2 = r("ICK", "YGKL2");
    s.ickBrkl = withSemicolon(r("ICK", "BRKL", QStringLiteral("SLE4442")));
    s.ickYbkl = r("ICK", "YBKL", QStringLiteral("SLE4442"));
    // A missing YB96 gives "0" and so 0. Non-numeric text raises through StrToInt.
    s.ickYb96 = StrToInt(r("ICK", "YB96", zero));
    s.ickComIn = r("ICK", "COMIN", zero);
    s.ickAutoC = r("ICK", "AUTOC", zero);
    s.ickCwxsfs = r("ICK", "CWXSFS", zero);
    s.ickCwxssj = r("ICK", "CWXSSJ", QStringLiteral("2"));
    // Raises the stored value to at least "2": "0" or "1" become "2", while "5" stays.
    // ReportError's mode "2" later uses this value as seconds.
    if (StrToInt(s.ickCwxssj) < 2)
        s.ickCwxssj = QStringLiteral("2");
    s.ickAutoO = r("ICK", "AUTOO", zero);
    s.ickDldk = r("ICK", "DLDK", zero);

    s.loginAutoLogin = r("LOGIN", "AUTOLOGIN", N).trimmed();
    s.loginAutoUser = r("LOGIN", "AUTOUSER").trimmed();
    s.loginAutoPass = r("LOGIN", "AUTOPASS").trimmed();

    s.ybjkDir = r("YBJK", "DIR");
    s.ybjkExe = r("YBJK", "EXE", QStringLiteral("YYSFJK.EXE"));
    // The default is the ICK COMIN value read above, which itself defaults to "0". ICK must
    // therefore be read first. NHJK DIR below depends on YBJK DIR in the same way.
    s.ybjkComIn = r("YBJK", "COMIN", s.ickComIn);
    s.tljkDir = r("TLJK", "DIR");
    s.tljkExe = r("TLJK", "EXE", QStringLiteral("MTYYJK.EXE"));
    s.tljkComIn = r("TLJK", "COMIN", s.ickComIn);
    s.nhjkDir = r("NHJK", "DIR", s.ybjkDir);

    s.voiceShow = r("VoiceShow", "VoiceShow", N);

    s.otherSfdxtyx = r("OTHER", "SFDXTYX", N);
    s.otherXzdlbm = r("OTHER", "XZDLBM");
    s.otherMrckbh = r("OTHER", "MRCKBH", zero);
    s.otherCktcxg = r("OTHER", "CKTCXG", zero);
    s.otherFyrysfyxpy = r("OTHER", "FYRYSFYXPY", N);
    s.otherCsbb = r("OTHER", "CSBB", N);
    s.otherKpkh = r("OTHER", "KPKH");
    s.otherFpny = r("OTHER", "FPNY");
    // Stored lower-cased, so "ABC" in the file becomes "abc".
    s.otherYbjklb = r("OTHER", "YBJKLB").toLower();
    s.otherDeptOnly = r("OTHER", "DeptOnly", zero);
    s.otherYndkwjml = r("OTHER", "YNDKWJML");
    s.otherHszt = r("OTHER", "HSZT", N);
    s.otherMzcflj = r("OTHER", "MZCFLJ", QStringLiteral("..\\MZCFFY"));
    s.otherBqyzcflj = r("OTHER", "BQYZCFLJ", QStringLiteral("..\\BQYZCFFY"));
    s.otherYyid00 = r("OTHER", "YYID00");
    s.otherJhermjk = r("OTHER", "JHERMJK", zero);
    s.otherQpxemr = r("OTHER", "QPXEMR", zero);

    s.dzqbjkDir = r("DZQBJK", "DIR", appDir);
    // Makes sure the folder ends in a separator. With appDir "/opt/app" and no DIR key, the result
    // is "/opt/app" plus QDir::separator().
    if (!s.dzqbjkDir.endsWith(QLatin1Char('/')) && !s.dzqbjkDir.endsWith(QLatin1Char('\\')))
        s.dzqbjkDir += QDir::separator();

    s.printerGhdPrint = r("Printer", "GHDPrint");
    s.printerFpPrint = r("Printer", "FPPrint");
    s.printerQtPrint = r("Printer", "QTPrint");

    // Upper-casing lets the QPSQL comparison below match "qpsql" as written in the file.
    s.databaseDriver = r("DATABASE", "DRIVER", QStringLiteral("QOCI")).trimmed().toUpper();
    s.databaseHost = r("DATABASE", "HOST", QStringLiteral("localhost")).trimmed();
    const QString port = r("DATABASE", "PORT").trimmed();
    // An empty PORT gives 5432 for QPSQL and 0 for any other driver. Otherwise the text goes
    // through StrToInt, which raises on non-numeric text.
    s.databasePort = port.isEmpty() ? (s.databaseDriver == QLatin1String("QPSQL") ? 5432 : 0)
                                    : StrToInt(port);
    s.databaseOdbcDriver = r("DATABASE", "ODBCDRIVER").trimmed();

    s.localTempletDir = r("LOCAL", "TEMPLETDIR", QDir::home().filePath(QStringLiteral("Templet")));

    // The test-installation marker: its file switches the marker off for good.
    const QString markerPath = QDir(currentDir).filePath(TestMarkerName);
    // Once the marker exists, CSBB reads as N whatever the file says, so the block below never
    // rewrites it.
    if (QFile::exists(markerPath))
        s.otherCsbb = N;
    // Only an exact "Y" writes the marker. The settings returned by this call still carry "Y";
    // only later reads see N.
    if (s.otherCsbb == QLatin1String("Y")) {
        // Written in the suite's code page, as its other text files are.
        QFile marker(markerPath);
        // If the file cannot be opened, nothing is written and nothing is reported.
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            marker.write(gbk::encode(QStringLiteral("测试版本，不可给用户正式使用！\r\n"
                                                    "否则，出现任何后果，Velmora科技概不负责！\r\n")));
        }
    }
    return s;
}

void ReadLoginIni()
{
    // The settings are assigned first because the session fields are copied from them. The session
    // keeps these copies and does not follow later changes to the settings.
    settings() = ReadLoginIniFrom(AppDirectory(), QDir::currentPath());
    SessionContext &session = Session();
    session.ServerName = settings().mainServerName;
    session.SchemaUser = settings().mainUserName;
    session.LoginType = settings().mainLoginType;
    session.AutoLogin = settings().loginAutoLogin;
    session.AutoUser = settings().loginAutoUser;
    session.AutoPass = settings().loginAutoPass;
}

const LoginSettings &LoginIni() { return settings(); }

// Loads and parses the whole file on every call, so it sees edits made since start and never the
// cached settings.
QString ReadLoginIniKey(const QString &section, const QString &key, const QString &defaultValue)
{
    return IniFile::load(LoginIniPath()).read(section, key, defaultValue);
}

bool WriteServerName(const QString &serverName, QString *error)
{
    // Only the file changes. Both settings().mainServerName and Session().ServerName keep the old
    // name until ReadLoginIni runs again.
    return WriteIniKey(LoginIniPath(), QStringLiteral("MAIN"), QStringLiteral("SERVERNAME"),
                       serverName, error);
}

FirstLoginKeys ReadFirstLoginIni(const QString &appDir)
{
    const IniFile ini = IniFile::load(QDir(appDir).filePath(FirstLoginIniName));
    FirstLoginKeys keys;
    // value() tells a missing key from an empty one, so "FirstName=" sets hasFirstName with an
    // empty firstName.
    if (auto name = ini.value(QStringLiteral("MAIN"), QStringLiteral("FirstName"))) {
        keys.firstName = *name;
        keys.hasFirstName = true;
    }
    if (auto pass = ini.value(QStringLiteral("MAIN"), QStringLiteral("FirstPass"))) {
        keys.firstPass = *pass;
        keys.hasFirstPass = true;
    }
    return keys;
}
