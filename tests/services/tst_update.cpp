// The start-time update check against a local "server" folder, and the updater
// rarizirovu-update run as the real program it is (with the real program handing over to it).
#include "common/RecordedMessages.h"
#include "services/AutoUpdate.h"
#include "services/UpdateCore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tests the start-time update check and the separate updater against folders made under a
// temporary root, with a local folder standing in for the update server. The check is driven
// through UpdateCheckHooks: recordingHooks counts how often a server is opened and records the
// updater call without running it. The updater and the real program run as child processes, and
// fakeProgram scripts stand in for the program they restart. init gives each test and data row
// fresh program and server folders, and writeAutoUpdate plus writeSameFiles then build a state in
// which nothing differs, so each test changes only what it checks. Stamp is the time stamp both
// copies of an unchanged file share, so matching stamps mean nothing differs.
const QDateTime Stamp(QDate(2026, 1, 5), QTime(9, 30, 0));
// A later stamp set on a changed file on either side, so that its time no longer matches Stamp;
// the local file list must take over this exact value after a refresh.
const QDateTime Newer(QDate(2026, 2, 7), QTime(16, 45, 12));

// Creates missing parent folders, replaces the whole content and then sets the modification time,
// because any later write would move the stamp again.
void writeFile(const QString &path, const QByteArray &bytes, const QDateTime &stamp = Stamp)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
    f.flush(); // the time stamp is set after the last write
    QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
}

// Returns "<missing>" instead of an empty array when the file cannot be opened, so a missing file
// never compares equal to an empty expected content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The program's own section last: the tests add entries to it at the end.
const QByteArray FileList = "[ExeIDList]\r\n"
                            "X=OTHER\r\n"
                            "Q=RARIZIROVU\r\n"
                            "[OTHER]\r\n"
                            "o1=other.txt\r\n"
                            "[PublicFile]\r\n"
                            "p1=c.txt\r\n"
                            "[RARIZIROVU]\r\n"
                            "f1=a.txt\r\n"
                            "f2=sub\\b.dat\r\n";

// A server whose reads break off half-way (a share that goes away during a copy).
class BrokenServer : public UpdateServer
{
public:
    // Wraps a real folder server and passes connect, disconnect, time stamps and the shown folder
    // through to it unchanged; only read is broken.
    explicit BrokenServer(QString dir) : m_inner(OpenUpdateServer(dir)) {}
    bool connect(const QString &u, const QString &p) override { return m_inner->connect(u, p); }
    void disconnect() override { m_inner->disconnect(); }
    std::optional<QDateTime> modified(const QString &path) override
    {
        return m_inner->modified(path);
    }
    // Reads the whole file from the inner server, hands the sink only the first half (7 of 15
    // bytes, for example) and then reports failure, as a copy does when the share goes away
    // half-way.
    bool read(const QString &path, const std::function<bool(const char *, qint64)> &sink) override
    {
        QByteArray all;
        m_inner->read(path, [&](const char *d, qint64 n) {
            all.append(d, n);
            return true;
        });
        sink(all.constData(), all.size() / 2);
        return false;
    }
    QString shownDirectory() const override { return m_inner->shownDirectory(); }

private:
    std::unique_ptr<UpdateServer> m_inner;
};

} // namespace

// Each test builds its own program and server folders under m_root; the fields below carry what
// the hooks recorded back to the test body.
class TestUpdate : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so no recorded message, hook record or
    // environment mark carries over from one case to the next.
    void init();

    void serverEntry_data();
    void serverEntry();
    void safeRelativePath_data();
    void safeRelativePath();
    void parameterLine_data();
    void parameterLine();

    void switchedOffTouchesNothing_data();
    void switchedOffTouchesNothing();
    void nothingChangedStartGoesOn();
    void changedFileStartsTheUpdater_data();
    void changedFileStartsTheUpdater();
    void fileListIsRefreshedWhole();
    void fileListCopyBrokenOffLeavesTheOldList();
    void unreachableServerOneBox_data();
    void unreachableServerOneBox();
    void serverWithoutFileList();
    void missingUpdater();
    void startAfterAnUpdateGoesOn();

    void updaterCopiesChangedFilesAndRestarts();
    void updaterChecksDigests_data();
    void updaterChecksDigests();
    void updaterRefusesPathsOutsideTheProgramFolder();
    void updaterRefusesLinksOutOfTheProgramFolder_data();
    void updaterRefusesLinksOutOfTheProgramFolder();
    void updaterStartsOnlyAProgramOfTheFolder_data();
    void updaterStartsOnlyAProgramOfTheFolder();
    void updaterWaitsForTheProgramToEnd();
    void programHandsOverToTheUpdater();

private:
    // Writes AutoUpdate.ini with "main" as the default server, set to entry, and a second
    // "/nowhere" server that the check must not use.
    void writeAutoUpdate(const QString &entry, const QString &mode = QStringLiteral("1"));
    void writeSameFiles();
    QString fakeProgram(const QString &name);
    // Returns the updater's exit code, or -1 if it has not ended within 60 seconds.
    int runUpdater(const QStringList &args, QByteArray *errors = nullptr, qint64 waitPid = 0);
    UpdateCheckHooks recordingHooks();

    // Root of every per-test folder; it is removed, with everything under it, when the test object
    // is destroyed.
    QTemporaryDir m_root;
    // Program folder that the check and the updater work on; the updater and the fake programs get
    // it through RARIZIROVU_HOME.
    QString m_program;
    QString m_server;
    // Program path followed by its arguments for each updater start the hooks were asked for;
    // empty means none was asked for.
    QStringList m_started;
    // Number of times the check opened a server; zero shows that it stopped before any server
    // access.
    int m_opened = 0;
    // Value the startUpdater hook returns; false makes the updater look missing.
    bool m_startResult = true;
};

void TestUpdate::init()
{
    shownMessages().clear();
    SetMessagePresenter(recordMessage);
    qunsetenv(UpdateDoneVariable);
    // The folder name joins the test function and the data tag, with spaces made into underscores,
    // so data rows never share files.
    const QString base =
        QDir(m_root.path())
            .filePath(QString::fromLatin1(QTest::currentTestFunction()) +
                      QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    // Removes what an earlier run of the same case may have left behind.
    QDir(base).removeRecursively();
    // The program and the server sit three levels down, so a "../../x" path from either of them
    // still lands inside this test's own folder (p1/x or s1/x).
    m_program = QDir(base).filePath(QStringLiteral("p1/p2/program"));
    m_server = QDir(base).filePath(QStringLiteral("s1/s2/server"));
    QDir().mkpath(m_program);
    QDir().mkpath(m_server);
    m_started.clear();
    m_opened = 0;
    m_startResult = true;
}

void TestUpdate::writeAutoUpdate(const QString &entry, const QString &mode)
{
    // Gets the current time rather than Stamp, because the check compares only the listed files,
    // not AutoUpdate.ini.
    writeFile(
        QDir(m_program).filePath(AutoUpdateIniName),
        QStringLiteral("[Option]\r\nAutoUpdateMode=%1\r\nDefaultServer=main\r\n[ServerList]\r\n"
                       "main=%2\r\nother=/nowhere\r\n")
            .arg(mode, entry)
            .toUtf8(),
        QDateTime::currentDateTime());
}

void TestUpdate::writeSameFiles()
{
    // Each file gets the same content and the same Stamp on both sides, so no listed file counts
    // as changed; sub/b.dat also creates the sub folder.
    const QDir p(m_program), s(m_server);
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("sub/b.dat"),
                                QStringLiteral("c.txt"), QStringLiteral("other.txt")}) {
        writeFile(s.filePath(name), "same " + name.toUtf8());
        writeFile(p.filePath(name), "same " + name.toUtf8());
    }
    writeFile(s.filePath(UpdateFileListName), FileList);
    writeFile(p.filePath(UpdateFileListName), FileList);
}

UpdateCheckHooks TestUpdate::recordingHooks()
{
    UpdateCheckHooks hooks;
    // Counts each open and then opens the real folder server, so tests can tell whether the check
    // reached the server at all.
    hooks.openServer = [this](const QString &dir) {
        ++m_opened;
        return OpenUpdateServer(dir);
    };
    // Records the call instead of starting a process, so the check can be tested without the
    // updater binary.
    hooks.startUpdater = [this](const QString &program, const QStringList &args) {
        m_started << program << args;
        return m_startResult;
    };
    return hooks;
}

QString TestUpdate::fakeProgram(const QString &name)
{
    // Says it was started, with the updater's mark, into started.txt of the program folder.
    const QString path = QDir(m_program).filePath(name);
    // The script writes the two environment marks it was given; "started 1 \n" means the done mark
    // was 1 and no process id was passed on.
    writeFile(path, "#!/bin/sh\necho \"started $RARIZIROVU_UPDATE_DONE $RARIZIROVU_UPDATE_PID\" > "
                    "\"$RARIZIROVU_HOME/started.txt\"\n");
    // Without the execute bit the updater could not start the script.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

int TestUpdate::runUpdater(const QStringList &args, QByteArray *errors, qint64 waitPid)
{
    // RARIZIROVU_HOME points the updater at this test's program folder, and the offscreen platform
    // lets it run without a display.
    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RARIZIROVU_HOME"), m_program);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A zero waitPid leaves UpdatePidVariable unset, so the updater has no process to wait for.
    if (waitPid)
        env.insert(QString::fromLatin1(UpdatePidVariable), QString::number(waitPid));
    updater.setProcessEnvironment(env);
    updater.start(QStringLiteral(UPDATER_PATH), args);
    if (!updater.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = updater.readAllStandardError();
    return updater.exitCode();
}

// ---------------------------------------------------------------- pieces

void TestUpdate::serverEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("masked");
    QTest::newRow("folder only") << "/mnt/update"
                                 << "/mnt/update"
                                 << ""
                                 << ""
                                 << "/mnt/update";
    QTest::newRow("user") << "/mnt/update@upd"
                          << "/mnt/update"
                          << "upd"
                          << ""
                          << "/mnt/update@upd";
    // The password is everything after the first slash that follows the '@', so "s3cr/et" keeps
    // its slash; the masked form always shows six asterisks, whatever the length.
    QTest::newRow("user and password") << "\\\\srv\\upd@upd/s3cr/et"
                                       << "\\\\srv\\upd"
                                       << "upd"
                                       << "s3cr/et"
                                       << "\\\\srv\\upd@upd/******";
    // In a share URL the slashes before the '@' belong to the folder, so the user is "dom;upd" and
    // the password "pw".
    QTest::newRow("share URL") << "smb://srv/upd/rz@dom;upd/pw"
                               << "smb://srv/upd/rz"
                               << "dom;upd"
                               << "pw"
                               << "smb://srv/upd/rz@dom;upd/******";
}

void TestUpdate::serverEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, directory);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, masked);
    const ServerEntry e = ParseServerEntry(entry);
    QCOMPARE(e.directory, directory);
    QCOMPARE(e.user, user);
    QCOMPARE(e.password, password);
    QCOMPARE(MaskedServerEntry(entry), masked);
}

void TestUpdate::safeRelativePath_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("safe");
    QTest::newRow("file") << "a.txt"
                          << "a.txt";
    // Backslashes become slashes and a leading "." part is dropped; any result that would climb
    // above the program folder, start at a root or drive, or be empty comes back as an empty
    // string.
    QTest::newRow("Windows separators") << "skins\\高对比度.skn"
                                        << "skins/高对比度.skn";
    QTest::newRow("dot") << ".\\a.txt"
                         << "a.txt";
    QTest::newRow("up and out") << "../../x"
                                << "";
    QTest::newRow("down, then out") << "sub/../../x"
                                    << "";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "";
    QTest::newRow("Windows absolute") << "\\Windows\\x.dll"
                                      << "";
    QTest::newRow("drive") << "C:\\x.dll"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestUpdate::safeRelativePath()
{
    QFETCH(QString, listed);
    QFETCH(QString, safe);
    QCOMPARE(SafeRelativePath(listed), safe);
}

void TestUpdate::parameterLine_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("line");
    // Expected lines by case: code Q with mode 1 gives "Q a", mode 0 gives "Q " with a trailing
    // space, an empty code becomes "ALL a", and mode 2 gives just "Q".
    QTest::newRow("start-time check") << "Q" << 1 << "Q a";
    QTest::newRow("mode 0") << "Q" << 0 << "Q ";
    QTest::newRow("no code") << "" << 1 << "ALL a";
    QTest::newRow("other mode") << "Q" << 2 << "Q";
}

void TestUpdate::parameterLine()
{
    QFETCH(QString, code);
    QFETCH(int, mode);
    QFETCH(QString, line);
    QCOMPARE(UpdaterParameterLine(code, mode), line);
}

// ---------------------------------------------------------------- the check

void TestUpdate::switchedOffTouchesNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("entry");
    QTest::newRow("mode 0") << "0"
                            << "/srv";
    // "false" must count as switched off just like "0".
    QTest::newRow("mode false") << "false"
                                << "/srv";
    // A blank server entry switches the check off even though the mode is 1.
    QTest::newRow("no server entry") << "1"
                                     << " ";
}

void TestUpdate::switchedOffTouchesNothing()
{
    QFETCH(QString, mode);
    QFETCH(QString, entry);
    writeAutoUpdate(entry, mode);
    // A false result means the program goes on starting; with no server opened and no message
    // shown, the check stopped at reading the settings.
    QVERIFY(!CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()));
    QCOMPARE(m_opened, 0);
    QVERIFY(shownMessages().isEmpty());
    // No AutoUpdate.ini at all: the same.
    QFile::remove(QDir(m_program).filePath(AutoUpdateIniName));
    QVERIFY(!CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()));
    QCOMPARE(m_opened, 0);
}

void TestUpdate::nothingChangedStartGoesOn()
{
    writeAutoUpdate(m_server);
    writeSameFiles();
    QVERIFY(!CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()));
    QCOMPARE(m_opened, 1);
    QCOMPARE(m_started, QStringList());
    QVERIFY(shownMessages().isEmpty());
    // The program name is written into AutoUpdate.ini only when the updater is to be started, so
    // it stays empty here.
    QVERIFY(ReadAutoUpdateIni(m_program).exeName.isEmpty());
}

void TestUpdate::changedFileStartsTheUpdater_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("started");
    // A file counts as changed when its time differs in either direction, as the local row shows,
    // or when the local copy is missing.
    QTest::newRow("program file newer on the server") << "server a.txt" << true;
    QTest::newRow("program file newer here") << "local a.txt" << true;
    QTest::newRow("program file missing here") << "remove sub/b.dat" << true;
    QTest::newRow("public file changed") << "server c.txt" << true;
    // other.txt is listed only in the OTHER section, which the code Q does not select, so its
    // change is ignored.
    QTest::newRow("another program's file changed") << "server other.txt" << false;
    // The list rows make the server's file list itself newer, yet the result must stay false: a
    // refreshed list alone does not start the updater.
    QTest::newRow("listed, not on the server") << "list missing.txt" << false;
    QTest::newRow("hostile entry never counts") << "list ../../x" << false;
}

void TestUpdate::changedFileStartsTheUpdater()
{
    QFETCH(QString, change);
    QFETCH(bool, started);
    // The entry carries an account; the check must still read the local server folder.
    writeAutoUpdate(m_server + QStringLiteral("@upd/pw"));
    writeSameFiles();
    const QString what = change.section(u' ', 0, 0);
    const QString file = change.section(u' ', 1);
    if (what == QLatin1String("server"))
        writeFile(QDir(m_server).filePath(file), "new", Newer);
    else if (what == QLatin1String("local"))
        writeFile(QDir(m_program).filePath(file), "mine", Newer);
    else if (what == QLatin1String("remove"))
        QFile::remove(QDir(m_program).filePath(file));
    else {
        // Adds one entry to the end of the program's section and places a real file at s1/x, so
        // the "../../x" row fails only because the path is refused.
        writeFile(QDir(m_server).filePath(UpdateFileListName),
                  FileList + "f9=" + file.toUtf8() + "\r\n", Newer);
        writeFile(QDir(m_server).filePath(QStringLiteral("../../x")), "outside", Newer);
    }
    QCOMPARE(CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()), started);
    QVERIFY(shownMessages().isEmpty());
    if (started) {
        // The program path plus the two arguments "Q" and "a" built from code Q and mode 1.
        QCOMPARE(m_started.size(), 3);
        QCOMPARE(QFileInfo(m_started[0]).fileName(), UpdaterName);
        QCOMPARE(m_started.mid(1), (QStringList{QStringLiteral("Q"), QStringLiteral("a")}));
        // The check records the name of the running executable, here the test binary, so that the
        // updater can start it again.
        QCOMPARE(ReadAutoUpdateIni(m_program).exeName, QStringLiteral("tst_update"));
    } else {
        QCOMPARE(m_started, QStringList());
    }
}

void TestUpdate::fileListIsRefreshedWhole()
{
    writeAutoUpdate(m_server);
    writeSameFiles();
    const QByteArray changed = FileList + "f3=new.txt\r\n";
    writeFile(QDir(m_server).filePath(UpdateFileListName), changed, Newer);
    writeFile(QDir(m_server).filePath(QStringLiteral("new.txt")), "new", Newer);
    // The only change is a new listed file, which is missing locally, so the updater is to be
    // started.
    QVERIFY(CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()));
    const QString local = QDir(m_program).filePath(UpdateFileListName);
    QCOMPARE(readFile(local), changed);
    QCOMPARE(QFileInfo(local).lastModified(), Newer); // the server's time stamp
    // After the list is replaced, no temporary copy of the list is left beside it.
    QCOMPARE(QDir(m_program).entryList({QStringLiteral("UpdateFileList.ini.*")},
                                       QDir::Files | QDir::Hidden),
             QStringList());
}

void TestUpdate::fileListCopyBrokenOffLeavesTheOldList()
{
    writeAutoUpdate(m_server);
    writeSameFiles();
    writeFile(QDir(m_server).filePath(UpdateFileListName), FileList + "f3=new.txt\r\n", Newer);
    UpdateCheckHooks hooks = recordingHooks();
    // Every read through this server breaks off half-way, so the new list can never be copied
    // whole.
    hooks.openServer = [](const QString &dir) { return std::make_unique<BrokenServer>(dir); };
    QVERIFY(!CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, hooks));
    // The old local list must survive byte for byte when the copy fails.
    QCOMPARE(readFile(QDir(m_program).filePath(UpdateFileListName)), FileList);
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(m_program).entryList(QDir::Files | QDir::Hidden).size(),
             5); // three files, the list, AutoUpdate.ini
    // With the list unchanged, the check found nothing else to do, so no updater was asked for.
    QCOMPARE(m_started, QStringList());
}

void TestUpdate::unreachableServerOneBox_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shown");
    QTest::newRow("folder that is not there") << "/no/such/update@upd/s3cret"
                                              << "/no/such/update@upd/******";
    QTest::newRow("without an account") << "/no/such/update"
                                        << "/no/such/update";
    QTest::newRow("share that does not answer") << "smb://127.0.0.1/update@upd/s3cret"
                                                << "smb://127.0.0.1/update@upd/******";
}

void TestUpdate::unreachableServerOneBox()
{
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    writeAutoUpdate(entry);
    // Listens on a free loopback port and closes it again, so a connection to that port is refused
    // at once instead of waiting for a timeout.
    QTcpServer probe; // a loopback port nobody listens on
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    UpdateCheckHooks hooks = recordingHooks();
    // Hands that closed port to OpenUpdateServer, so the share entry fails quickly on the loopback
    // address.
    hooks.openServer = [port](const QString &dir) { return OpenUpdateServer(dir, port); };
    QVERIFY(!CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, hooks));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages()[0].caption, QStringLiteral("错误提示"));
    // The message shows the masked entry, followed by a fixed error text.
    QCOMPARE(shownMessages()[0].text,
             shown + QStringLiteral("无法连接;无效的连接字符串；或者用户名/口令不正确！！！!!!"));
    // The password must never reach the message box.
    QVERIFY(!shownMessages()[0].text.contains(QStringLiteral("s3cret")));
    QCOMPARE(shownMessages()[0].kind, MessageKind::Error);
    QCOMPARE(m_started, QStringList());
}

void TestUpdate::serverWithoutFileList()
{
    writeAutoUpdate(m_server);
    QVERIFY(!CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()));
    QCOMPARE(shownMessages().size(), 1);
    // The server folder is shown with a trailing slash, both before the list name and in the
    // second sentence.
    const QString dir = m_server + QLatin1Char('/');
    QCOMPARE(shownMessages()[0].caption, QStringLiteral("错误提示"));
    QCOMPARE(shownMessages()[0].text,
             QStringLiteral("服务器连接失败，无法完成") + dir +
                 QStringLiteral("UpdateFileList.ini的更新！！\n无法从服务器:") + dir +
                 QStringLiteral(";取得升级信息!!!"));
}

void TestUpdate::missingUpdater()
{
    writeAutoUpdate(m_server);
    writeSameFiles();
    writeFile(QDir(m_server).filePath(QStringLiteral("a.txt")), "new", Newer);
    // A failed start stands for a missing updater; the expected message names the updater path in
    // the program folder.
    m_startResult = false;
    QVERIFY(!CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages()[0].caption, QStringLiteral("错误更新"));
    QCOMPARE(shownMessages()[0].text, QStringLiteral("更新文件：") +
                                          QDir(m_program).filePath(UpdaterName) +
                                          QStringLiteral("不存在！！！"));
}

void TestUpdate::startAfterAnUpdateGoesOn()
{
    writeAutoUpdate(m_server);
    writeSameFiles();
    writeFile(QDir(m_server).filePath(QStringLiteral("a.txt")), "new", Newer);
    // Marks this start as the one the updater made after an update.
    qputenv(UpdateDoneVariable, "1");
    QVERIFY(!CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()));
    // With the mark set, the check opens no server even though a.txt changed, and it clears the
    // mark, so that the next start, below, checks again and finds the change.
    QCOMPARE(m_opened, 0);
    QVERIFY(!qEnvironmentVariableIsSet(UpdateDoneVariable));
    // The next start checks again.
    QVERIFY(CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()));
}

// ---------------------------------------------------------------- the updater

void TestUpdate::updaterCopiesChangedFilesAndRestarts()
{
    writeAutoUpdate(m_server);
    writeSameFiles();
    fakeProgram(QStringLiteral("fakeprog"));
    WriteAutoUpdateExeName(m_program, QStringLiteral("fakeprog"));
    writeFile(QDir(m_server).filePath(QStringLiteral("a.txt")), "new a", Newer);
    // A new file in a new subfolder, listed with Windows separators, must be created with its
    // folders.
    writeFile(QDir(m_server).filePath(QStringLiteral("sub/new/d.txt")), "new d", Newer);
    writeFile(QDir(m_server).filePath(UpdateFileListName), FileList + "f3=sub\\new\\d.txt\r\n",
              Newer);
    // other.txt belongs to OTHER, so the updater run with code Q must leave the local copy as it
    // is.
    writeFile(QDir(m_server).filePath(QStringLiteral("other.txt")), "not ours", Newer);
    QByteArray errors;
    // Exit code 0 means every selected file was copied; stderr must not mention a.txt.
    QCOMPARE(runUpdater({QStringLiteral("Q"), QStringLiteral("a")}, &errors), 0);
    QVERIFY2(!errors.contains("a.txt"), errors.constData());
    const QDir p(m_program);
    QCOMPARE(readFile(p.filePath(QStringLiteral("a.txt"))), QByteArray("new a"));
    // The copy takes over the server's time stamp, which is what lets the check below find nothing
    // changed.
    QCOMPARE(QFileInfo(p.filePath(QStringLiteral("a.txt"))).lastModified(), Newer);
    QCOMPARE(readFile(p.filePath(QStringLiteral("sub/new/d.txt"))), QByteArray("new d"));
    QCOMPARE(readFile(p.filePath(QStringLiteral("other.txt"))), QByteArray("same other.txt"));
    QCOMPARE(readFile(p.filePath(UpdateFileListName)), FileList + "f3=sub\\new\\d.txt\r\n");
    // The program was started again, marked as updated.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(p.filePath(QStringLiteral("started.txt"))),
                              QByteArray("started 1 \n"), 10000);
    // Now the check finds nothing to do.
    shownMessages().clear();
    QVERIFY(!CheckForUpdateIn(m_program, QStringLiteral("Q"), 1, recordingHooks()));
}

void TestUpdate::updaterChecksDigests_data()
{
    QTest::addColumn<bool>("rightDigest");
    QTest::newRow("right digest") << true;
    QTest::newRow("wrong digest") << false;
}

void TestUpdate::updaterChecksDigests()
{
    QFETCH(bool, rightDigest);
    writeAutoUpdate(m_server);
    writeSameFiles();
    fakeProgram(QStringLiteral("fakeprog"));
    WriteAutoUpdateExeName(m_program, QStringLiteral("fakeprog"));
    const QByteArray content = "new a, checked";
    writeFile(QDir(m_server).filePath(QStringLiteral("a.txt")), content, Newer);
    // The right digest is the upper-case hex SHA-256 of the server copy; the wrong one is 64 'a'
    // characters, valid hex of the same length.
    const QByteArray digest =
        rightDigest
            ? QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().toUpper()
            : QByteArray(64, 'a');
    // The digest sits in an [SHA256] section, keyed by the listed path.
    writeFile(QDir(m_server).filePath(UpdateFileListName),
              FileList + "[SHA256]\r\na.txt=" + digest + "\r\n", Newer);
    QByteArray errors;
    // A digest mismatch makes the updater end with 1 and keep the old a.txt.
    QCOMPARE(runUpdater({QStringLiteral("Q"), QStringLiteral("a")}, &errors), rightDigest ? 0 : 1);
    const QString a = QDir(m_program).filePath(QStringLiteral("a.txt"));
    QCOMPARE(readFile(a), rightDigest ? content : QByteArray("same a.txt"));
    if (!rightDigest)
        QVERIFY2(errors.contains("a.txt") && errors.contains("SHA-256"), errors.constData());
    // Whether or not the digest matched, no temporary copy starting with "a.txt" is left beside
    // the file.
    QCOMPARE(QDir(m_program).entryList({QStringLiteral("a.txt*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("a.txt")});
    // The program is started again even after the refused copy.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(m_program).filePath(QStringLiteral("started.txt"))),
                             10000);
}

void TestUpdate::updaterRefusesPathsOutsideTheProgramFolder()
{
    writeAutoUpdate(m_server);
    writeSameFiles();
    fakeProgram(QStringLiteral("fakeprog"));
    WriteAutoUpdateExeName(m_program, QStringLiteral("fakeprog"));
    // On the server "../../x" is a file; from the program folder it would be p1/x.
    writeFile(QDir(m_server).filePath(QStringLiteral("../../x")), "hostile", Newer);
    writeFile(QDir(m_server).filePath(QStringLiteral("a.txt")), "new a", Newer);
    writeFile(QDir(m_server).filePath(UpdateFileListName),
              FileList + "f9=../../x\r\np9=/tmp/rz-update-hostile\r\n", Newer);
    const QString outside = QDir(m_program).filePath(QStringLiteral("../../x"));
    QByteArray errors;
    // Exit code 1 reports the refused entries while the rest of the update still runs.
    QCOMPARE(runUpdater({QStringLiteral("Q"), QStringLiteral("a")}, &errors), 1);
    QVERIFY(!QFile::exists(outside));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/rz-update-hostile")));
    QVERIFY2(errors.contains("../../x"), errors.constData());
    // The rest of the update happened, and the program runs again.
    QCOMPARE(readFile(QDir(m_program).filePath(QStringLiteral("a.txt"))), QByteArray("new a"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(m_program).filePath(QStringLiteral("started.txt"))),
                             10000);
}

void TestUpdate::updaterRefusesLinksOutOfTheProgramFolder_data()
{
    QTest::addColumn<QString>("link");   // made in the program folder, pointing outside
    QTest::addColumn<QString>("listed"); // the list entry that would write through it
    // Each row makes a symbolic link in the program folder, pointing outside it, and lists a path
    // that would write through that link.
    QTest::newRow("folder link") << "sub"
                                 << "sub/evil.txt";
    QTest::newRow("file link") << "evil.txt"
                               << "evil.txt";
    // The link points to a name that does not exist yet, so writing through it would create that
    // file outside.
    QTest::newRow("link to nowhere") << "ghost.txt"
                                     << "ghost.txt";
}

void TestUpdate::updaterRefusesLinksOutOfTheProgramFolder()
{
    QFETCH(QString, link);
    QFETCH(QString, listed);
    writeAutoUpdate(m_server);
    writeSameFiles();
    fakeProgram(QStringLiteral("fakeprog"));
    WriteAutoUpdateExeName(m_program, QStringLiteral("fakeprog"));
    const QDir p(m_program);
    // Outside the program folder: a folder, a file in it, a name that does not exist yet.
    const QString outside = QDir(m_program).filePath(QStringLiteral("../../outside"));
    QDir().mkpath(outside);
    writeFile(QDir(outside).filePath(QStringLiteral("evil.txt")), "untouched");
    const QString target = link == u"sub" ? outside
                           : link == u"ghost.txt"
                               ? QDir(outside).filePath(QStringLiteral("ghost"))
                               : QDir(outside).filePath(QStringLiteral("evil.txt"));
    // Both removals are needed because "sub" is a folder that writeSameFiles made, while the other
    // names are files or nothing.
    QFile::remove(p.filePath(link));
    QDir(p.filePath(link)).removeRecursively();
    // QFile::link creates a symbolic link here; the assertion stops the test if the link cannot be
    // made.
    QVERIFY(QFile::link(target, p.filePath(link)));
    writeFile(QDir(m_server).filePath(listed), "hostile", Newer);
    writeFile(QDir(m_server).filePath(QStringLiteral("a.txt")), "new a", Newer);
    writeFile(QDir(m_server).filePath(UpdateFileListName),
              FileList + "f9=" + listed.toUtf8() + "\r\n", Newer);
    QByteArray errors;
    // Exit code 1 and the listed path on stderr show the entry was refused.
    QCOMPARE(runUpdater({QStringLiteral("Q"), QStringLiteral("a")}, &errors), 1);
    QVERIFY2(errors.contains(listed.toUtf8()), errors.constData());
    QCOMPARE(readFile(QDir(outside).filePath(QStringLiteral("evil.txt"))), QByteArray("untouched"));
    QVERIFY(!QFileInfo::exists(QDir(outside).filePath(QStringLiteral("ghost"))));
    // Nothing new may appear beside evil.txt, including the ghost file the dangling link points
    // to.
    QCOMPARE(QDir(outside).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("evil.txt")});
    // The rest of the update happened.
    QCOMPARE(readFile(p.filePath(QStringLiteral("a.txt"))), QByteArray("new a"));
}

void TestUpdate::updaterStartsOnlyAProgramOfTheFolder_data()
{
    QTest::addColumn<QString>("exeName");
    // The stored program name climbs out of the folder in one row and is an absolute path to the
    // same outside script in the other; neither may be started.
    QTest::newRow("up and out") << "../elsewhere/fakeprog";
    QTest::newRow("absolute") << "ABSOLUTE";
}

void TestUpdate::updaterStartsOnlyAProgramOfTheFolder()
{
    QFETCH(QString, exeName);
    writeAutoUpdate(m_server);
    writeSameFiles();
    // A program outside the folder that would say it was started.
    const QString elsewhere = QDir(m_program).filePath(QStringLiteral("../elsewhere"));
    QDir().mkpath(elsewhere);
    const QString outsider = QDir(elsewhere).filePath(QStringLiteral("fakeprog"));
    writeFile(outsider, "#!/bin/sh\necho started > \"$RARIZIROVU_HOME/started.txt\"\n");
    QFile::setPermissions(outsider,
                          QFile::permissions(outsider) | QFile::ExeOwner | QFile::ExeUser);
    if (exeName == u"ABSOLUTE")
        exeName = QFileInfo(outsider).absoluteFilePath();
    WriteAutoUpdateExeName(m_program, exeName);
    writeFile(QDir(m_server).filePath(QStringLiteral("a.txt")), "new a", Newer);
    // Exit code 3 is expected when the program name is refused, even though a.txt was copied.
    QCOMPARE(runUpdater({QStringLiteral("Q"), QStringLiteral("a")}), 3);
    QCOMPARE(readFile(QDir(m_program).filePath(QStringLiteral("a.txt"))), QByteArray("new a"));
    // Gives a program that was wrongly started time to write started.txt before the check below.
    QTest::qWait(500);
    QVERIFY(!QFile::exists(QDir(m_program).filePath(QStringLiteral("started.txt"))));
}

void TestUpdate::updaterWaitsForTheProgramToEnd()
{
    writeAutoUpdate(m_server);
    writeSameFiles();
    fakeProgram(QStringLiteral("fakeprog"));
    WriteAutoUpdateExeName(m_program, QStringLiteral("fakeprog"));
    writeFile(QDir(m_server).filePath(QStringLiteral("a.txt")), "new a", Newer);
    QProcess ending; // the program that handed over, still ending
    // A sleeping process stands in for the program that handed over and is still ending; its
    // process id is passed to the updater.
    ending.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(ending.waitForStarted());
    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RARIZIROVU_HOME"), m_program);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(UpdatePidVariable), QString::number(ending.processId()));
    updater.setProcessEnvironment(env);
    updater.start(QStringLiteral(UPDATER_PATH), {QStringLiteral("Q"), QStringLiteral("a")});
    QVERIFY(updater.waitForStarted());
    // The updater must still be running after 1.5 seconds, and a.txt must still be untouched,
    // while that process lives.
    QVERIFY(!updater.waitForFinished(1500));
    QCOMPARE(readFile(QDir(m_program).filePath(QStringLiteral("a.txt"))), QByteArray("same a.txt"));
    // Once the process is gone, the updater copies a.txt and ends with 0 within 30 seconds.
    ending.kill();
    ending.waitForFinished();
    QVERIFY(updater.waitForFinished(30000));
    QCOMPARE(updater.exitCode(), 0);
    QCOMPARE(readFile(QDir(m_program).filePath(QStringLiteral("a.txt"))), QByteArray("new a"));
}

void TestUpdate::programHandsOverToTheUpdater()
{
    // The real program: it finds a changed file, starts the updater and ends before its
    // sign-in; the updater copies the file and starts "the program" again (here a stand-in
    // named like it in the program folder, so that no sign-in follows).
    writeAutoUpdate(m_server);
    // The script is given the program's own name, so the updater starts it instead of the real
    // program.
    writeSameFiles();
    fakeProgram(QStringLiteral("rarizirovu"));
    // A changed public file is enough to make the real program hand over.
    writeFile(QDir(m_server).filePath(QStringLiteral("c.txt")), "new public file", Newer);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RARIZIROVU_HOME"), m_program);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Removes the done mark the test environment might carry, since with it set the program would
    // skip the check.
    env.remove(QString::fromLatin1(UpdateDoneVariable));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROGRAM_PATH), QStringList());
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // The program must end normally with code 0 after starting the updater.
    QCOMPARE(program.exitCode(), 0);
    // The program records its own name, which the updater then uses to start the script in the
    // program folder.
    QCOMPARE(ReadAutoUpdateIni(m_program).exeName, QStringLiteral("rarizirovu"));
    // The script's "started 1 \n" shows the updater started it with the done mark set, so it would
    // not check again.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(QDir(m_program).filePath(QStringLiteral("started.txt"))),
                              QByteArray("started 1 \n"), 30000);
    QCOMPARE(readFile(QDir(m_program).filePath(QStringLiteral("c.txt"))),
             QByteArray("new public file"));
}

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
