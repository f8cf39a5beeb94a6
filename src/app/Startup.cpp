#include "Startup.h"

#include "LoginIni.h"
#include "SessionContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

void StartupPrepareIn(const QString &appDir, const QString &localWorkDir)
{
    QCoreApplication::setApplicationName(ApplicationTitle);
    Session().SystemCode = ThisSystemCode;
    // The operators' locale whatever the workstation's: Chinese month and day names in the
    // date pickers, Chinese dates in the file dialogs.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    // Leftover local table files of the old data access layer; failures are ignored.
    QDir dir(appDir);
    const QStringList leftovers =
        dir.entryList({QStringLiteral("*.db"), QStringLiteral("*.mb")}, QDir::Files);
    for (const QString &name : leftovers)
        QFile::remove(dir.filePath(name));

    // Work folders; a folder that cannot be made is not reported.
    if (!localWorkDir.isEmpty())
        QDir().mkdir(localWorkDir);
    dir.mkdir(QStringLiteral("Templet"));
    dir.mkdir(QStringLiteral("OperRecord"));
}

void StartupPrepare() { StartupPrepareIn(AppDirectory(), LocalWorkDirectory()); }

QString LocalWorkDirectory()
{
    // Read at the moment of use: the start prepares before Login.INI is read.
    const QString fallback = QDir::home().filePath(QStringLiteral("Templet"));
    const QString configured =
        ReadLoginIniKey(QStringLiteral("LOCAL"), QStringLiteral("TEMPLETDIR"), fallback).trimmed();
    return configured.isEmpty() ? fallback : configured;
}

QString FormatDate(const QDate &date) { return date.toString(ShortDateFormat); }

QDate ParseDate(const QString &text) { return QDate::fromString(text.trimmed(), ShortDateFormat); }

SingleInstance::SingleInstance(const QString &name, const QString &folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    m_lock = std::make_unique<QLockFile>(QDir(dir).filePath(name + QStringLiteral(".lock")));
    // A lock is never considered stale by age: only a dead owner frees it.
    m_lock->setStaleLockTime(0);
}

bool SingleInstance::acquire()
{
    if (!m_held)
        m_held = m_lock->tryLock(0);
    return m_held;
}

void SingleInstance::release()
{
    if (m_held)
        m_lock->unlock();
    m_held = false;
}
