#pragma once

#include "services/UpdateCore.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The start-time update check: when changed program files wait on the update server, the
// updater rarizirovu-update is started and the program ends.

// What the check needs from outside; the defaults do the real thing.
struct UpdateCheckHooks
{
    // Opens the server folder of a server entry's directory.
    std::function<std::unique_ptr<UpdateServer>(const QString &directory)> openServer;
    // Starts the updater with its arguments; false when it cannot be started.
    std::function<bool(const QString &program, const QStringList &arguments)> startUpdater;
};

// CheckForUpdate of the program folder; true when the updater was started and the program
// must end now. Every failure shows at most one box and gives false.
bool CheckForUpdate(const QString &programCode, int mode);
bool CheckForUpdateIn(const QString &programDir, const QString &programCode, int mode,
                      const UpdateCheckHooks &hooks = {});

// The updater's parameter line: the program code ("ALL" when empty), then " a" for mode 1
// or a single blank for mode 0.
QString UpdaterParameterLine(const QString &programCode, int mode);
// Where the updater is: the program folder, else beside the program's executable.
QString UpdaterPath(const QString &programDir);
