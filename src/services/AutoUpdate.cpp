/*
 * Decides at start-up whether the update server holds changed files and, if it does, hands over to
 * a detached updater process. CheckForUpdateIn keeps a fixed order: skip once right after an
 * update, read the settings, connect, require the server's file list, refresh the local copy of
 * that list, compare the program's files and then the public ones, and finally record this
 * executable's name and start the updater. Hooks can replace opening the server and starting the
 * updater. A failing step shows at most one error box and returns false; true means the caller
 * should end.
 */
#include "services/AutoUpdate.h"

#include "app/LoginIni.h"
#include "app/ui/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

QString UpdaterParameterLine(const QString &programCode, int mode)
{
    // An empty code becomes ALL. Mode 1 appends " a" and mode 0 a trailing blank, which the later
    // split drops, so "X" gives ["X", "a"] or ["X"]; any other mode adds nothing.
    QString line = programCode.isEmpty() ? QStringLiteral("ALL") : programCode;
    if (mode == 1)
        line += QStringLiteral(" a");
    else if (mode == 0)
        line += QLatin1Char(' ');
    return line;
}

QString UpdaterPath(const QString &programDir)
{
    // Prefers an executable updater in the program folder, then one beside this executable; when
    // neither is executable, the program-folder path is returned and the later start fails on it.
    const QString beside = QDir(programDir).filePath(UpdaterName);
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString withProgram = QDir(QCoreApplication::applicationDirPath()).filePath(UpdaterName);
    return QFileInfo(withProgram).isExecutable() ? withProgram : beside;
}

namespace {

bool startDetached(const QString &program, const QStringList &arguments)
{
    QProcess updater;
    updater.setProgram(program);
    updater.setArguments(arguments);
    // The updater gets the full environment plus this process's id under UpdatePidVariable,
    // without UpdateDoneVariable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(UpdatePidVariable),
               QString::number(QCoreApplication::applicationPid()));
    env.remove(QString::fromLatin1(UpdateDoneVariable));
    updater.setProcessEnvironment(env);
    // The executable check comes first, so a missing updater returns false without an attempt to
    // start it.
    return QFileInfo(program).isExecutable() && updater.startDetached();
}

void errorBox(const QString &caption, const QString &text)
{
    ShowCaptionMessage(caption, text, MessageKind::Error);
}

bool anyChanged(UpdateServer &server, const QString &programDir,
                const QList<UpdateFileEntry> &files)
{
    for (const UpdateFileEntry &file : files) {
        // A path that leaves the program folder is never updated, so it never counts.
        const QString relative = SafeRelativePath(file.path);
        if (!relative.isEmpty() && FileChanged(server, programDir, relative))
            return true;
    }
    return false;
}

} // namespace

bool CheckForUpdateIn(const QString &programDir, const QString &programCode, int mode,
                      const UpdateCheckHooks &hooks)
{
    // The start right after an update goes on without a second check: a file that could not
    // be updated must not send the workstation round in circles.
    if (qEnvironmentVariableIsSet(UpdateDoneVariable)) {
        // Cleared here so that processes started from now on, and any later check in this process,
        // are not skipped.
        qunsetenv(UpdateDoneVariable);
        return false;
    }
    // 1. Settings.
    const AutoUpdateSettings settings = ReadAutoUpdateIni(programDir);
    if (!settings.autoUpdateMode || settings.serverEntry.isEmpty())
        return false;

    // 2. The server, with the entry's account, else without one. The box never shows the
    // password.
    const ServerEntry entry = ParseServerEntry(settings.serverEntry);
    std::unique_ptr<UpdateServer> server =
        hooks.openServer ? hooks.openServer(entry.directory) : OpenUpdateServer(entry.directory);
    // The box is shown only when both the entry's account and the connection without one fail.
    if (!server->connect(entry.user, entry.password) && !server->connect(QString(), QString())) {
        errorBox(QStringLiteral("错误提示"),
                 MaskedServerEntry(settings.serverEntry) +
                     QStringLiteral("无法连接;无效的连接字符串；或者用户名/口令不正确！！！!!!"));
        return false;
    }
    // Disconnects on every return below, the early ones included, because the guard is destroyed
    // when the function leaves.
    struct Disconnect
    {
        UpdateServer &s;
        ~Disconnect() { s.disconnect(); }
    } disconnect{*server};

    // 3. The server's file list.
    const QString shown = server->shownDirectory();
    if (!server->modified(UpdateFileListName)) {
        errorBox(QStringLiteral("错误提示"),
                 QStringLiteral("服务器连接失败，无法完成") + shown + UpdateFileListName +
                     QStringLiteral("的更新！！") + QLatin1Char('\n') +
                     QStringLiteral("无法从服务器:") + shown + QStringLiteral(";取得升级信息!!!"));
        return false;
    }

    // 4. The local copy of the list, replaced whole or not at all.
    const QDir dir(programDir);
    QString error;
    // The list is copied only when it differs from the local one; a failed copy returns false
    // without a box shown here.
    if (FileChanged(*server, programDir, UpdateFileListName) &&
        !CopyFromServer(*server, UpdateFileListName, dir.filePath(UpdateFileListName), QString(),
                        &error))
        return false;

    // 5. The program's files, else the public ones.
    const UpdateFileList list = ReadUpdateFileList(dir.filePath(UpdateFileListName), programCode);
    // Public files are compared only when no program file changed; one changed file is enough to
    // start the updater.
    if (!anyChanged(*server, programDir, list.programFiles) &&
        !anyChanged(*server, programDir, list.publicFiles))
        return false;

    // 6. The updater takes over. It reads ExeName once this program has ended.
    const QString updater = UpdaterPath(programDir);
    WriteAutoUpdateExeName(programDir,
                           QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    const QStringList arguments =
        UpdaterParameterLine(programCode, mode).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool started = hooks.startUpdater ? hooks.startUpdater(updater, arguments)
                                            : startDetached(updater, arguments);
    // The box names the program-folder path even when UpdaterPath chose the updater beside the
    // executable.
    if (!started) {
        errorBox(QStringLiteral("错误更新"), QStringLiteral("更新文件：") +
                                                 QDir(programDir).filePath(UpdaterName) +
                                                 QStringLiteral("不存在！！！"));
        return false;
    }
    return true;
}

bool CheckForUpdate(const QString &programCode, int mode)
{
    return CheckForUpdateIn(AppDirectory(), programCode, mode);
}
