#pragma once

#include "db/DbError.h"

#include <QString>
#include <QStringList>

struct ConnectionSettings;

// The Qt SQL drivers a workstation has. Debian ships no QOCI (Qt's Oracle driver must be
// built against Oracle's client), so a workstation may well lack the driver its Login.INI
// names; that is reported as what it is, with what is there instead.

// A driver named in the settings that is not installed.
class MissingDriverError : public DbError
{
public:
    explicit MissingDriverError(const QString &driver);
    QString driver() const { return m_driver; }

private:
    QString m_driver;
};

// The drivers Qt can load here, and the folders it looks in for driver plugins.
QStringList AvailableSqlDrivers();
QStringList SqlDriverPluginFolders();
// What an administrator needs to mend a missing driver: the drivers available and the
// plugin folders, one item a line.
QString MissingDriverDetails(const QString &driver);

// The text of a QODBC connection without a DSN: the ODBC driver of the settings with their
// host, port, database (serverName), user and password. A value holding ";", "{", "}" or
// "=" is braced, so that it stays one value. PostgreSQL's driver (psqlODBC) also gets the program's
// name for the server's session view and no log files of its own.
QString OdbcConnectionString(const ConnectionSettings &settings);
