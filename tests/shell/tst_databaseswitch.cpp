// The switch between the production and the query database: the checks, SERVERNAME
// rewritten in place, the workstation released, the program started anew — and the new
// instance clear of the single-instance lock of the one that is ending (real processes).
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "shell/TFrmZSKYCXKQH.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every message shown during one test, in order; init empties it so each test counts only its own.
QList<ShownMessage> shown;
// Installed as the message presenter in initTestCase; it records each message and gives false as
// the answer to every one of them.
bool capture(const ShownMessage &m)
{
    shown.append(m);
    return false;
}

// A file that cannot be opened reads as an empty array, so a missing or unreadable Login.INI fails
// the byte comparisons on content instead of stopping the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Login.INI as a workstation has it: comments, other keys, CRLF.
QByteArray loginIni(const QByteArray &zsk, const QByteArray &cxk)
{
    // zsk and cxk are whole lines with their CRLF, or empty to leave the key out; for example
    // loginIni("ZSKSERVERNAME=HIS\r\n", "") gives a [MAIN] section of SERVERNAME=HIS,
    // ZSKSERVERNAME=HIS, USERNAME=vm_Hospital. The [OTHER] section after it lets the byte
    // comparisons show that the rewrite touches nothing outside SERVERNAME.
    return "; workstation 12\r\n[MAIN]\r\nSERVERNAME=HIS\r\n" + zsk + cxk + "USERNAME=vm_Hospital\r\n\r\n[OTHER]\r\nSFDXTYX=N\r\n";
}

} // namespace

class TestDatabaseSwitch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void nothingToSwitchTo_data();
    void nothingToSwitchTo();
    void switchRewritesServerNameAndStartsAnew_data();
    void switchRewritesServerNameAndStartsAnew();
    void programThatCannotBeStarted();
    void unwritableLoginIniEndsTheProgram();
    void newInstanceIsClearOfTheEndingOnesLock_data();
    void newInstanceIsClearOfTheEndingOnesLock();

private:
    void press(const char *button);
    // Login.INI lives in m_home, the folder initTestCase exports as RARIZIROVU_HOME.
    QString iniPath() const { return QDir(m_home.path()).filePath(QStringLiteral("Login.INI")); }
    QTemporaryDir m_home;
    TestDatabase m_database;
    // Main connection opened once in initTestCase and kept for the whole run.
    std::unique_ptr<TfrmDB> m_module;
    // Records what the dialog's startProgram and endProgram hooks did during one press; init
    // resets all three, and m_startResult is what the start hook reports back.
    QStringList m_started;
    int m_ended = 0;
    bool m_startResult = true;
};

void TestDatabaseSwitch::initTestCase()
{
    // Set before ReadLoginIni or any dialog runs, so every Login.INI read and write goes to the
    // temporary folder.
    qputenv("RARIZIROVU_HOME", m_home.path().toUtf8());
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    SetMessagePresenter(capture);
}

void TestDatabaseSwitch::cleanupTestCase()
{
    // The presenter is detached before the connection and the database go away.
    SetMessagePresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestDatabaseSwitch::init()
{
    shown.clear();
    m_started.clear();
    m_ended = 0;
    m_startResult = true;
    // Both removals are needed because unwritableLoginIniEndsTheProgram leaves a folder at this
    // path: QFile::remove only takes a file, removeRecursively only a folder.
    QFile::remove(iniPath());
    QDir(iniPath()).removeRecursively();
    SessionContext &s = Session();
    s.SystemCode = QStringLiteral("Q");
    s.OperatorId = 1002;
    s.SessionSerial = 424242;
    s.MachineNo.clear();
    // Recreates session row 424242 for operator 1002 with no exit time, so each test can tell from
    // TCRQ00 whether the workstation was released.
    m_database.exec({QStringLiteral("delete from XT_XTRZ00 where LSH000=424242"),
                     QStringLiteral("insert into XT_XTRZ00 (LSH000, YGBH00, XTDM00) values (424242, 1002, 'Q')")});
}

void TestDatabaseSwitch::press(const char *button)
{
    // A fresh dialog for each press, destroyed on return; the hooks set below apply to it alone.
    TFrmZSKYCXKQH dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("正式库与查询库切换"));
    // No real process is started: the hook records the program path and reports m_startResult.
    dialog.startProgram = [this](const QString &program) {
        m_started << program;
        return m_startResult;
    };
    dialog.endProgram = [this] { ++m_ended; };
    dialog.show();
    // Buttons are found by object name; the data rows pair BitBtn1 with production and BitBtn2
    // with the query database.
    dialog.findChild<QPushButton *>(QLatin1String(button))->click();
}

void TestDatabaseSwitch::nothingToSwitchTo_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("no production name") << loginIni("", "CXKSERVERNAME=HISCX\r\n") << QByteArray("BitBtn1")
                                        << "您没有定义正式库，无法切换!";
    QTest::newRow("production name N") << loginIni("ZSKSERVERNAME=N\r\n", "") << QByteArray("BitBtn1")
                                       << "您没有定义正式库，无法切换!";
    QTest::newRow("no query name") << loginIni("ZSKSERVERNAME=HIS\r\n", "") << QByteArray("BitBtn2")
                                   << "您没有定义查询库，无法切换!";
    // SERVERNAME=HIS equals ZSKSERVERNAME, so asking for production is refused as already in use.
    QTest::newRow("production in use") << loginIni("ZSKSERVERNAME=HIS\r\n", "CXKSERVERNAME=HISCX\r\n")
                                       << QByteArray("BitBtn1") << "您当前使用的已经是正式库，无需切换!";
}

void TestDatabaseSwitch::nothingToSwitchTo()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, button);
    QFETCH(QString, message);
    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    ReadLoginIni();
    press(button.constData());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, message);
    QCOMPARE(shown[0].kind, MessageKind::Warning);
    // A refusal leaves Login.INI byte for byte as written, starts and ends nothing, and keeps the
    // session row open.
    QCOMPARE(readFile(iniPath()), ini);
    QCOMPARE(m_started, QStringList());
    QCOMPARE(m_ended, 0);
    QVERIFY(m_database.scalar(QStringLiteral("select TCRQ00 from XT_XTRZ00 where LSH000=424242")).isNull());
}

void TestDatabaseSwitch::switchRewritesServerNameAndStartsAnew_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("serverName");
    QTest::addColumn<QByteArray>("inUse");
    // inUse is SERVERNAME before the press and serverName the value expected after it; BitBtn2
    // with HIS in use must write HISCX.
    QTest::newRow("to the query database") << QByteArray("BitBtn2") << QByteArray("HISCX") << QByteArray("HIS");
    QTest::newRow("back to production") << QByteArray("BitBtn1") << QByteArray("HIS") << QByteArray("HISCX");
}

void TestDatabaseSwitch::switchRewritesServerNameAndStartsAnew()
{
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, serverName);
    QFETCH(QByteArray, inUse);
    QByteArray ini = loginIni("ZSKSERVERNAME=HIS\r\n", "CXKSERVERNAME=HISCX\r\n");
    // Anchoring on the following "\r\nZSK" picks the plain SERVERNAME line alone;
    // "SERVERNAME=HIS\r\n" by itself would also match inside ZSKSERVERNAME=HIS.
    ini.replace("SERVERNAME=HIS\r\nZSK", "SERVERNAME=" + inUse + "\r\nZSK");
    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    ReadLoginIni();
    // Confirms ReadLoginIni took the edited SERVERNAME before the switch.
    QCOMPARE(Session().ServerName, QString::fromLatin1(inUse));
    press(button.constData());
    // The first message's text, if any, becomes the failure description.
    QVERIFY2(shown.isEmpty(), shown.isEmpty() ? "" : qPrintable(shown[0].text));
    // Only SERVERNAME changed; every other byte of the file is as it was.
    QByteArray expected = ini;
    expected.replace("SERVERNAME=" + inUse + "\r\nZSK", "SERVERNAME=" + serverName + "\r\nZSK");
    QCOMPARE(readFile(iniPath()), expected);
    QCOMPARE(m_ended, 1);
    // The program started anew is this test binary's own path, exactly once.
    QCOMPARE(m_started, QStringList{QCoreApplication::applicationFilePath()});
    // The workstation was released: the session row has its exit time.
    QVERIFY(!m_database.scalar(QStringLiteral("select TCRQ00 from XT_XTRZ00 where LSH000=424242")).isNull());
}

void TestDatabaseSwitch::programThatCannotBeStarted()
{
    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(loginIni("ZSKSERVERNAME=HIS\r\n", "CXKSERVERNAME=HISCX\r\n"));
    f.close();
    ReadLoginIni();
    // The start hook fails; the message names the program path and the program is still ended
    // once.
    m_startResult = false;
    press("BitBtn2");
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("缺少") + QCoreApplication::applicationFilePath()
                                + QStringLiteral("文件,请拷贝该文件到应用程序目录下！"));
    QCOMPARE(m_ended, 1);
}

void TestDatabaseSwitch::unwritableLoginIniEndsTheProgram()
{
    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(loginIni("ZSKSERVERNAME=HIS\r\n", "CXKSERVERNAME=HISCX\r\n"));
    f.close();
    ReadLoginIni();
    // Login.INI turned into a folder: it cannot be written.
    QFile::remove(iniPath());
    // mkpath makes a folder where Login.INI was, so opening it for writing fails.
    QVERIFY(QDir().mkpath(iniPath()));
    press("BitBtn2");
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("错误"));
    QCOMPARE(m_started, QStringList()); // no new program against an unchanged file
    // At least one end request is all that is required here.
    QVERIFY(m_ended >= 1);
}

void TestDatabaseSwitch::newInstanceIsClearOfTheEndingOnesLock_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("newInstance");
    // "first" hands its lock over with HoldProgramInstance before StartProgramAnew, so the
    // "second" instance it starts writes held.
    QTest::newRow("lock released before the start") << "first" << QByteArray("held");
    // Without the release the new instance meets the old one's lock: what the release prevents.
    QTest::newRow("lock kept while ending") << "keeper" << QByteArray("busy");
}

void TestDatabaseSwitch::newInstanceIsClearOfTheEndingOnesLock()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, newInstance);
    // A private lock folder keeps the probes' single-instance lock apart from any other run; the
    // marker file lives in it too.
    QTemporaryDir locks;
    const QString marker = QDir(locks.path()).filePath(QStringLiteral("marker"));
    QProcess ending;
    // SWITCH_PROBE_PATH is given at build time; the probe started here plays the instance that is
    // ending and starts the second one itself.
    ending.start(QStringLiteral(SWITCH_PROBE_PATH), {mode, locks.path(), marker});
    QVERIFY(ending.waitForStarted());
    // The second probe writes the marker once it has tried the lock; the wait allows 10 seconds,
    // well past the two seconds the first one stays alive.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && !readFile(marker).isEmpty(), 10000);
    // The new instance answered while the old one was still ending.
    QCOMPARE(ending.state(), QProcess::Running);
    QCOMPARE(readFile(marker), newInstance);
    QVERIFY(ending.waitForFinished(10000));
    // The probe returns 2 for missing arguments, 4 when it could not take the lock and 5 when the
    // start failed, so 0 means all of its steps went through.
    QCOMPARE(ending.exitCode(), 0);
}

QTEST_MAIN(TestDatabaseSwitch)
#include "tst_databaseswitch.moc"
