/*
 * Drives a private PostgreSQL cluster through the shell functions of scripts/lib/pgcluster.sh.
 * Each operation is one "bash -c" that sets -e, sources the library, sets dir to the temporary
 * folder and runs a pgcluster_* command. create() must come first: it makes the folder, generates
 * the password, initializes the cluster, launches a detached watcher and starts the server. run()
 * and superuser() read m_dir, which only create() sets. The destructor stops the cluster when a
 * folder exists.
 */
#include "common/ScratchServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

namespace {

QString quoted(const QString &text)
{
    // Shell-quotes for bash: each ' becomes '\'', so a'b turns into 'a'\''b'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString library()
{
    // RZ_SOURCE_DIR is a string-literal macro joined to the path at compile time.
    return QStringLiteral(RZ_SOURCE_DIR "/scripts/lib/pgcluster.sh");
}

} // namespace

ScratchServer::~ScratchServer()
{
    if (m_dir)
        run(QStringLiteral("pgcluster_stop \"$dir/cluster\""), nullptr);
}

bool ScratchServer::run(const QString &script, QString *error) const
{
    QProcess bash;
    bash.setProcessChannelMode(QProcess::MergedChannels);
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"), QStringLiteral("set -e; . %1; dir=%2; %3")
                                          .arg(quoted(library()), quoted(m_dir->path()), script)});
    // Output is merged into one channel for the error text. A wait over 120000 ms (two minutes), a
    // crash or a nonzero exit all count as failure.
    if (!bash.waitForFinished(120000) || bash.exitStatus() != QProcess::NormalExit ||
        bash.exitCode() != 0) {
        if (error)
            *error =
                QStringLiteral("%1 failed: %2").arg(script, QString::fromLocal8Bit(bash.readAll()));
        return false;
    }
    return true;
}

bool ScratchServer::create(QString *error)
{
    // QTemporaryDir fills in the XXXXXX. The folder goes away when m_dir is destroyed.
    m_dir =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("rz-scratch-XXXXXX")));
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // the server's user walks down to its socket through this folder
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther);
    m_password = QUuid::createUuid().toString(QUuid::Id128);
    m_port = 54321;
    if (!run(QStringLiteral("pgcluster_init \"$dir/cluster\" %1").arg(quoted(m_password)), error))
        return false;
    // a watcher of its own session: once this test's process is gone, the server goes too
    const QString watcher =
        QStringLiteral(". %1; while kill -0 %2 2>/dev/null; do sleep 1; done; "
                       "pgcluster_stop %3/cluster; rm -rf %3")
            .arg(quoted(library()), QString::number(QCoreApplication::applicationPid()),
                 quoted(m_dir->path()));
    // setsid detaches the watcher into a new session, so it outlives the test. Its kill -0 loop
    // checks once a second whether the test's pid still exists.
    QProcess::startDetached(QStringLiteral("setsid"),
                            {QStringLiteral("bash"), QStringLiteral("-c"), watcher});
    return start(error);
}

bool ScratchServer::start(QString *error)
{
    return run(QStringLiteral("pgcluster_start \"$dir/cluster\" %1").arg(m_port), error);
}

bool ScratchServer::stop(QString *error)
{
    // Succeeds only if postmaster.pid is gone afterwards, not merely when pgcluster_stop returns.
    return run(QStringLiteral("pgcluster_stop \"$dir/cluster\"; "
                              "! [ -f \"$dir/cluster/data/postmaster.pid\" ]"),
               error);
}

ConnectionSettings ScratchServer::superuser() const
{
    ConnectionSettings s;
    s.driver = QStringLiteral("QPSQL");
    // The host is the cluster folder itself. libpq reads a host that starts with "/" as the folder
    // holding the unix socket.
    s.host = m_dir->path() + QStringLiteral("/cluster");
    s.port = m_port;
    s.serverName = QStringLiteral("postgres");
    s.user = QStringLiteral("postgres");
    s.password = m_password;
    return s;
}
