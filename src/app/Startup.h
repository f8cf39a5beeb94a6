#pragma once

#include <QDate>
#include <QLockFile>
#include <QString>

#include <memory>

// The workstation's preparation before anything else runs: application title, system
// code, leftover local table files removed, work folders made. Every step is repeatable.
void StartupPrepare();
// The same against a given application folder and local work folder (for the tests).
void StartupPrepareIn(const QString &appDir, const QString &localWorkDir);

// Dates are shown and parsed as "YYYY.MM.DD", times as "HH24:MI:SS".
inline const QString ShortDateFormat = QStringLiteral("yyyy.MM.dd");
inline const QString LongDateFormat = QStringLiteral("yyyy.MM.dd");
inline const QString ShortTimeFormat = QStringLiteral("HH:mm:ss");
inline const QChar DateSeparator = QLatin1Char('.');
inline const QChar TimeSeparator = QLatin1Char(':');
QString FormatDate(const QDate &date);
QDate ParseDate(const QString &text); // invalid date when the text is not a date
// The local folder that stands in for the fixed Word work folder (Login.INI [LOCAL]).
QString LocalWorkDirectory();

// One running instance per user and title. The lock is a file in the runtime folder, held
// for the life of the object; a lock left by a process that died is taken over.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &name, const QString &folder = QString());
    // True when this process now holds the lock; false when another running process does.
    bool acquire();
    void release();
    bool held() const { return m_held; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
