#pragma once

#include <QString>

// The workstation's Login.INI, read once at start. Fields are named after their section
// and key; the values are as stored (defaults applied, "+;" keys with their semicolon).
struct LoginSettings
{
    // [MAIN]
    QString mainZskServerName;
    QString mainCxkServerName;
    QString mainServerName; // ServerName
    QString mainUserName;   // SchemaUser
    QString mainLoginType;  // LoginType
    // [ICK]
    QString ickCom;
    QString ickIckj;
    QString ickYgkl;
    QString ickYgkl2;
    QString ickBrkl;
    QString ickYbkl;
    int ickYb96 = 0;
    QString ickComIn;
    QString ickAutoC;
    QString ickCwxsfs;
    QString ickCwxssj;
    QString ickAutoO;
    QString ickDldk;
    // [LOGIN]
    QString loginAutoLogin;
    QString loginAutoUser;
    QString loginAutoPass;
    // [YBJK], [TLJK], [NHJK]
    QString ybjkDir;
    QString ybjkExe;
    QString ybjkComIn;
    QString tljkDir;
    QString tljkExe;
    QString tljkComIn;
    QString nhjkDir;
    // [VoiceShow]
    QString voiceShow;
    // [OTHER]
    QString otherSfdxtyx;
    QString otherXzdlbm;
    QString otherMrckbh;
    QString otherCktcxg;
    QString otherFyrysfyxpy;
    QString otherCsbb;
    QString otherKpkh;
    QString otherFpny;
    QString otherYbjklb;
    QString otherDeptOnly;
    QString otherYndkwjml;
    QString otherHszt;
    QString otherMzcflj;
    QString otherBqyzcflj;
    QString otherYyid00;
    QString otherJhermjk;
    QString otherQpxemr;
    // [DZQBJK]
    QString dzqbjkDir;
    // [Printer]
    QString printerGhdPrint;
    QString printerFpPrint;
    QString printerQtPrint;

    // [DATABASE]: how this workstation reaches the hospital database.
    QString databaseDriver; // QOCI, QODBC or QPSQL
    QString databaseHost;   // QPSQL only: host name or unix socket folder
    int databasePort = 0;   // QPSQL only
    QString databaseOdbcDriver; // QODBC without a DSN: the ODBC driver (HOST and PORT then count)

    // [LOCAL]: the local work folder for fetched documents.
    QString localTempletDir;
};

inline const QString LoginIniName = QStringLiteral("Login.INI");
inline const QString FirstLoginIniName = QStringLiteral("FirstLogin.INI");
inline const QString TestMarkerName = QStringLiteral("csbb.ini");

// The directory of the executable; RARIZIROVU_HOME overrides it (tests, packaged installs).
QString AppDirectory();
QString LoginIniPath();

// Reads `appDir`/Login.INI; the test marker is looked for (and written) in `currentDir`.
// A non-numeric YB96 or CWXSSJ raises the integer conversion error.
LoginSettings ReadLoginIniFrom(const QString &appDir, const QString &currentDir);

// Reads Login.INI of the application directory into the process-wide settings and
// copies ServerName, SchemaUser, LoginType and the LOGIN keys into the session.
void ReadLoginIni();
const LoginSettings &LoginIni();

// A single key read anew from Login.INI at the moment it is needed.
QString ReadLoginIniKey(const QString &section, const QString &key,
                        const QString &defaultValue = QString());

// Writes SERVERNAME of [MAIN], leaving the rest of the file as it was.
bool WriteServerName(const QString &serverName, QString *error = nullptr);

// FirstLogin.INI: the scrambled bootstrap credentials; empty when a key is missing.
struct FirstLoginKeys
{
    QString firstName;
    QString firstPass;
    bool hasFirstName = false;
    bool hasFirstPass = false;
};
FirstLoginKeys ReadFirstLoginIni(const QString &appDir = AppDirectory());
