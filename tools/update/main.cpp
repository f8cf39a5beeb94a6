// rarizirovu-update: the updater the start-time update check hands over to.
//
//   rarizirovu-update CODE [a]
//
// CODE is the program code whose files are updated ("ALL": every program of the list), "a"
// marks the start by a program's check. It waits for the program that started it to end
// (RARIZIROVU_UPDATE_PID), copies every changed listed file from the server of
// AutoUpdate.ini into the program folder (RARIZIROVU_HOME, else its own folder) — each to a
// temporary file, checked against its SHA-256 when the list gives one, then renamed; paths
// that leave the program folder are refused — and starts the program named by ExeName again.
// Exit status 0 when every changed file was copied, 1 otherwise, 2 when there was no server.
#include "services/UpdateCore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

QString programFolder()
{
    const QString home = qEnvironmentVariable("RARIZIROVU_HOME");
    return home.isEmpty() ? QCoreApplication::applicationDirPath() : home;
}

// Waits (at most 60 s) until the program that handed over has ended.
void waitForProgramEnd()
{
    bool ok = false;
    const qint64 pid = qEnvironmentVariable(UpdatePidVariable).toLongLong(&ok);
    if (!ok || pid <= 0)
        return;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
        QThread::msleep(100);
}

bool restartProgram(const QString &dir, const QString &exeName)
{
    // ExeName names a program of the folder, never a path: AutoUpdate.ini is a plain file
    // anybody at the workstation may edit.
    if (exeName.isEmpty() || exeName.contains(QLatin1Char('/')) ||
        exeName.contains(QLatin1Char('\\')) || exeName == QLatin1String("..") ||
        exeName == QLatin1String("."))
        return false;
    QString program = QDir(dir).filePath(exeName);
    if (!QFileInfo(program).isExecutable())
        program = QDir(QCoreApplication::applicationDirPath()).filePath(exeName);
    if (!QFileInfo(program).isExecutable())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(UpdatePidVariable));
    env.insert(QString::fromLatin1(UpdateDoneVariable), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    return process.startDetached();
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display the updater still works; it only shows nothing.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(UpdaterName);
    const QStringList args = QApplication::arguments().mid(1);
    const QString code = args.value(0, QStringLiteral("ALL"));
    const QString dir = programFolder();
    const bool onScreen = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                          QGuiApplication::platformName() != QLatin1String("minimal");

    QWidget window;
    window.setObjectName(QStringLiteral("frmUpdate"));
    window.setWindowTitle(QStringLiteral("rarizirovu 自动更新"));
    auto *layout = new QVBoxLayout(&window);
    auto *title = new QLabel(QStringLiteral("正在从服务器更新程序文件，请稍候…"), &window);
    auto *current = new QLabel(&window);
    current->setObjectName(QStringLiteral("lblCurrentFile"));
    layout->addWidget(title);
    layout->addWidget(current);
    window.resize(420, 90);
    // Centred: a workstation without a window manager would put it in the corner.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    QCoreApplication::processEvents();

    waitForProgramEnd();

    const AutoUpdateSettings settings = ReadAutoUpdateIni(dir);
    const ServerEntry entry = ParseServerEntry(settings.serverEntry);
    std::unique_ptr<UpdateServer> server = OpenUpdateServer(entry.directory);
    QStringList problems;
    QStringList copied;
    int status = 0;
    if (settings.serverEntry.isEmpty() ||
        (!server->connect(entry.user, entry.password) && !server->connect(QString(), QString()))) {
        problems << MaskedServerEntry(settings.serverEntry) + QStringLiteral("无法连接");
        status = 2;
    } else {
        problems = UpdateProgramFiles(*server, dir, code, &copied, [&](const QString &file) {
            current->setText(QStringLiteral("正在更新：") + file);
            QCoreApplication::processEvents();
        });
        server->disconnect();
        status = problems.isEmpty() ? 0 : 1;
    }
    for (const QString &file : std::as_const(copied))
        std::fprintf(stdout, "updated %s\n", qPrintable(file));
    for (const QString &problem : std::as_const(problems))
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
    std::fflush(stdout);
    current->setText(QStringLiteral("已更新 %1 个文件，正在重新启动程序…").arg(copied.size()));
    QCoreApplication::processEvents();
    if (!problems.isEmpty() && onScreen)
        QMessageBox::warning(&window, QStringLiteral("自动更新"),
                             QStringLiteral("以下文件没有更新：\n") +
                                 problems.join(QLatin1Char('\n')));
    if (!restartProgram(dir, settings.exeName)) {
        std::fprintf(stderr, "cannot start the program %s again\n", qPrintable(settings.exeName));
        if (onScreen)
            QMessageBox::warning(&window, QStringLiteral("自动更新"),
                                 QStringLiteral("无法重新启动程序 ") + settings.exeName);
        return status ? status : 3;
    }
    return status;
}
