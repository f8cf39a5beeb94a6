#pragma once

#include "db/Connections.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL server of a test's own, for what the shared test server must not suffer
// (being stopped and started again). It lives in a fresh temporary folder, listens on a unix
// socket there only, runs as the postgres OS user when the test runs as root (as the shared
// server does, through scripts/lib/pgcluster.sh), and stops and disappears with the test —
// also when the test dies: a watcher stops it once the test's process is gone.
class ScratchServer
{
public:
    ScratchServer() = default;
    ~ScratchServer();
    ScratchServer(const ScratchServer &) = delete;
    ScratchServer &operator=(const ScratchServer &) = delete;

    // Creates and starts the server; false with the reason in `error`.
    bool create(QString *error);
    bool stop(QString *error = nullptr);
    bool start(QString *error = nullptr);

    // The superuser on the database "postgres".
    ConnectionSettings superuser() const;

private:
    bool run(const QString &script, QString *error) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_password;
    int m_port = 0;
};
