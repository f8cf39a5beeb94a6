#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

// The simulated insurance interface program (src/services/icksim), run under a file name of
// the test's own so that tests running side by side never find one another's program.
class SimulatedInterface
{
public:
    // Copies the simulator into `folder` as `exeName` (a fresh name when empty).
    explicit SimulatedInterface(const QString &folder, QString exeName = QString())
        : m_folder(folder)
    {
        if (exeName.isEmpty())
            exeName = QStringLiteral("YB%1.EXE")
                          .arg(QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper());
        m_exe = QDir(folder).filePath(exeName);
        QFile::copy(QStringLiteral(INTERFACE_SIMULATOR_PATH), m_exe);
        QFile::setPermissions(m_exe, QFile::permissions(QStringLiteral(INTERFACE_SIMULATOR_PATH)));
    }
    ~SimulatedInterface() { stop(); }

    QString exePath() const { return m_exe; }
    QString exeName() const { return QFileInfo(m_exe).fileName(); }

    // Starts the program answering in `dir` with the given options (see the simulator).
    bool start(const QString &dir, const QStringList &options = {})
    {
        stop();
        m_process.start(m_exe, QStringList{QStringLiteral("--dir"), dir} + options);
        if (!m_process.waitForStarted())
            return false;
        QThread::msleep(100); // until its name is set
        return true;
    }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // What the program was asked, as the files were written.
    QByteArray requests(const QString &dir) const
    {
        QFile log(QDir(dir).filePath(QStringLiteral("requests.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

private:
    QString m_folder;
    QString m_exe;
    QProcess m_process;
};
