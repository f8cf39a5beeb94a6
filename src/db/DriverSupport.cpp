#include "db/DriverSupport.h"

#include "db/Connections.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSqlDatabase>

namespace {

// An ODBC attribute value; in braces (a closing brace inside doubled) where it holds what
// would end or split it. Drivers take braced values, but not every one unbraces every key
// (psqlODBC keeps the braces of SERVER), so plain values stay plain.
QString braced(const QString &value)
{
    static const QRegularExpression special(QStringLiteral(R"([;{}=]|^\s|\s$)"));
    if (!value.contains(special))
        return value;
    return u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}';
}

} // namespace

MissingDriverError::MissingDriverError(const QString &driver)
    : DbError(QStringLiteral("The database driver %1 is not installed on this workstation "
                             "(available: %2)")
                  .arg(driver, AvailableSqlDrivers().join(QStringLiteral(", "))),
              QString()),
      m_driver(driver)
{}

QStringList AvailableSqlDrivers()
{
    return QSqlDatabase::drivers();
}

QStringList SqlDriverPluginFolders()
{
    QStringList folders;
    for (const QString &path : QCoreApplication::libraryPaths())
        folders << QDir(path).filePath(QStringLiteral("sqldrivers"));
    const QString builtIn =
        QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).filePath(QStringLiteral("sqldrivers"));
    if (!folders.contains(builtIn))
        folders << builtIn;
    return folders;
}

QString MissingDriverDetails(const QString &driver)
{
    const QStringList available = AvailableSqlDrivers();
    return QStringLiteral("Login.INI [DATABASE] DRIVER=%1\n").arg(driver) +
           QStringLiteral("可用的数据库驱动：%1\n")
               .arg(available.isEmpty() ? QStringLiteral("无")
                                        : available.join(QStringLiteral(", "))) +
           QStringLiteral("驱动插件目录：%1")
               .arg(SqlDriverPluginFolders().join(QStringLiteral("; ")));
}

QString OdbcConnectionString(const ConnectionSettings &s)
{
    QStringList parts{QStringLiteral("DRIVER={") + s.odbcDriver.trimmed() + u'}'};
    if (!s.host.isEmpty())
        parts << QStringLiteral("SERVER=") + braced(s.host);
    if (s.port > 0)
        parts << QStringLiteral("PORT=") + QString::number(s.port);
    parts << QStringLiteral("DATABASE=") + braced(s.serverName)
          << QStringLiteral("UID=") + braced(s.user) << QStringLiteral("PWD=") + braced(s.password);
    // psqlODBC: the program's name for the session view; no roll-back of its own after a
    // failed statement (Protocol 7.4, level 0): the program keeps a failure from spoiling
    // the open transaction itself (StatementScope), as Oracle does, where the driver's own
    // choice rolls back the whole transaction and loses the pending work; booleans as
    // booleans, not as texts; no log files.
    if (s.odbcDriver.contains(QStringLiteral("postgres"), Qt::CaseInsensitive))
        parts << QStringLiteral("pqopt={application_name=rarizirovu connect_timeout=30}")
              << QStringLiteral("Protocol=7.4-0") << QStringLiteral("BoolsAsChar=0")
              << QStringLiteral("CommLog=0") << QStringLiteral("Debug=0");
    return parts.join(u';');
}
