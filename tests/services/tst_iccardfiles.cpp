// The card exchanges with the interface programs through Request.txt / reply.txt (driven
// through the simulated interface program), the process look-up, the identity numbers and
// the caller display files.
#include "InterfaceSimulator.h"

#include "app/Gbk.h"
#include "app/LoginIni.h"
#include "app/ui/Messages.h"
#include "services/InterfaceFiles.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

namespace {

// Every message the code under test tries to present is collected here by capture, so tests can
// check how many there were, their text and their kind; init clears it before each test.
QList<ShownMessage> shown;
// Installed as the message presenter in init; it only records the message, so each test checks
// what would have been shown by reading shown.
bool capture(const ShownMessage &m)
{
    shown.append(m);
    return false;
}

// A file that cannot be opened yields the marker "<missing>", so a QCOMPARE against expected bytes
// fails with a readable value instead of matching an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY inside a void helper returns from the helper only: a failed open marks the test failed,
// but the caller goes on to its own checks.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Each test function and data row gets its own fresh folder under one temporary directory and a
// new simulated interface program; init builds both, and cleanup destroys the simulator before the
// next init.
class TestIcCardFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requestFileIsWrittenAsGiven_data();
    void requestFileIsWrittenAsGiven();
    void handOver_data();
    void handOver();
    void handOverAsksTheSecondProgramOnlyWhenItHoldsTheReader();
    void nobodyToAskGivesTheReaderToThisProgram();
    void cpuCardNumber_data();
    void cpuCardNumber();
    void cpuCardRead_data();
    void cpuCardRead();
    void insuranceCardRead_data();
    void insuranceCardRead();
    void identityCardRead_data();
    void identityCardRead();
    void waitShowsItsBoxServesTheWindowAndCancels();

    void processFoundByNameOrPath_data();
    void processFoundByNameOrPath();
    void runningProgramUnderItsWindowsName();
    void windowClassOnTheDisplay();

    void identityNumber18_data();
    void identityNumber18();
    void checkCharacterOfWhatIsNoNumber_data();
    void checkCharacterOfWhatIsNoNumber();

    void callerDisplayOff();
    void callerDisplayWritesItsFiles_data();
    void callerDisplayWritesItsFiles();
    void callerDisplayWaitsForItsReply();

private:
    // Rebuilds the card interface state from login settings that point the insurance interface at
    // m_dir and at the simulator's program name; comIn fills ybjkComIn, and the tests treat "1" as
    // the insurance program holding the reader.
    void configure(const QString &comIn = QStringLiteral("1"));
    // Lives as long as the test object, so the folders of every test function stay under it until
    // the object is destroyed.
    QTemporaryDir m_tmp;
    QString m_dir;
    // Recreated in each init and destroyed in cleanup, so no simulated program carries over from
    // one test to the next.
    std::unique_ptr<SimulatedInterface> m_sim;
};

void TestIcCardFiles::init()
{
    shown.clear();
    SetMessagePresenter(capture);
    // Folder name is "yb" plus the test function, plus the data tag with spaces made underscores;
    // e.g. handOver row "answers late" gives "ybhandOveranswers_late", so each row works in its
    // own folder.
    m_dir = QDir(m_tmp.path()).filePath(QStringLiteral("yb%1").arg(QTest::currentTestFunction()));
    if (QTest::currentDataTag())
        m_dir += QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    // Removing before creating ensures files such as Request.txt left by an earlier run cannot be
    // taken for this test's output.
    QDir(m_dir).removeRecursively();
    QDir().mkpath(m_dir);
    // The simulator gets the shared temporary path; the folder it serves is given later, at start.
    m_sim = std::make_unique<SimulatedInterface>(m_tmp.path());
    // Timings go back to their defaults before scaling, so a test that changed them
    // (waitShowsItsBoxServesTheWindowAndCancels sets the real waits) cannot affect later tests.
    CardExchangeTimings() = ExchangeTimings();
    CardExchangeTimings().scale = 10; // 60 ms, then rounds of 20 ms: at most about 2 s
    // Must come after the simulator is made, because configure asks it for its program name.
    configure();
}

void TestIcCardFiles::cleanup()
{
    m_sim.reset();
}

void TestIcCardFiles::configure(const QString &comIn)
{
    LoginSettings ini;
    ini.ickComIn = QStringLiteral("1");
    ini.ybjkDir = m_dir;
    ini.ybjkExe = m_sim->exeName();
    ini.ybjkComIn = comIn;
    ini.tljkExe = QStringLiteral("MTYYJK.EXE");
    // insuranceRunning is forced true after the reset, so the exchange tests do not depend on
    // detecting a real running process.
    ResetCardInterface(ini);
    CardInterface().insuranceRunning = true;
}

void TestIcCardFiles::requestFileIsWrittenAsGiven_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QByteArray>("bytes");
    // Each request code with the exact bytes the simulator records; codes 2 and 3 write the same
    // section and differ only in how the reply is read.
    QTest::newRow("0 hand over") << "0" << QByteArray("[control]\r\nRequest=true\r\n");
    QTest::newRow("1 CPU card") << "1" << QByteArray("[reset]\r\nrequest=true\r\n");
    QTest::newRow("2 insurance card") << "2" << QByteArray("[mzghsk]\r\nrequest=true\r\n");
    QTest::newRow("3 identity card") << "3" << QByteArray("[mzghsk]\r\nrequest=true\r\n");
}

void TestIcCardFiles::requestFileIsWrittenAsGiven()
{
    QFETCH(QString, request);
    QFETCH(QByteArray, bytes);
    // The simulator has to be running before RequestCard, since the request file is only taken and
    // answered by it.
    QVERIFY(m_sim->start(m_dir));
    QString card, inner;
    RequestCard(request, &card, &inner);
    // requests returns the bytes the simulator took from Request.txt.
    QCOMPARE(m_sim->requests(m_dir), bytes);
    // The request was taken: no request file is left behind.
    QVERIFY(!QFile::exists(QDir(m_dir).filePath(QStringLiteral("Request.txt"))));
}

void TestIcCardFiles::handOver_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("comIn");
    QTest::addColumn<bool>("requestLeft");
    // Columns: simulator options, RequestCard's result, comIn afterwards, and whether Request.txt
    // stays. Where the program refuses or answers garbage, the result is false and comIn stays
    // true: the reader remains with the interface program.
    QTest::newRow("answers") << QStringList{} << true << false << false;
    QTest::newRow("answers late") << QStringList{"--mode", "late", "--delay", "500"} << true
                                  << false << false;
    QTest::newRow("refuses") << QStringList{"--mode", "fail"} << false << true << false;
    QTest::newRow("answers garbage") << QStringList{"--mode", "garbage"} << false << true << false;
    // No answer in time: the reader is taken as handed over, the request withdrawn.
    QTest::newRow("never answers") << QStringList{"--mode", "never"} << true << false << false;
}

void TestIcCardFiles::handOver()
{
    QFETCH(QStringList, options);
    QFETCH(bool, result);
    QFETCH(bool, comIn);
    QFETCH(bool, requestLeft);
    QVERIFY(m_sim->start(m_dir, options));
    // card and inner start non-empty to show that a hand-over clears both outputs whatever its
    // result.
    QString card = QStringLiteral("x"), inner = QStringLiteral("y");
    QCOMPARE(RequestCard(QStringLiteral("0"), &card, &inner), result);
    // comIn false means the reader now belongs to this program; true means the interface program
    // still holds it.
    QCOMPARE(CardInterface().comIn, comIn);
    QCOMPARE(QFile::exists(QDir(m_dir).filePath(QStringLiteral("Request.txt"))), requestLeft);
    QCOMPARE(card, QString());
    QCOMPARE(inner, QString());
    QVERIFY(shown.isEmpty()); // the hand-over shows nothing
}

void TestIcCardFiles::handOverAsksTheSecondProgramOnlyWhenItHoldsTheReader()
{
    // A second interface folder, "tl", separate from m_dir, so the requests of each program can be
    // told apart.
    const QString second = QDir(m_tmp.path()).filePath(QStringLiteral("tl"));
    QDir(second).removeRecursively();
    QDir().mkpath(second);
    SimulatedInterface secondSim(m_tmp.path());
    QVERIFY(secondSim.start(second));
    CardInterfaceState &s = CardInterface();
    // Only the second program runs, so any hand-over request can only go to its folder.
    s.insuranceRunning = false;
    s.secondRunning = true;
    // The second program starts out with comIn "0", i.e. not holding the reader.
    s.second = {second, secondSim.exeName(), QStringLiteral("0")};
    QString card, inner;
    // It does not hold the reader: nobody is asked, the reader is this program's.
    QVERIFY(RequestCard(QStringLiteral("0"), &card, &inner));
    QCOMPARE(secondSim.requests(second), QByteArray());
    QVERIFY(!s.comIn);

    // Now both this program's state and the second program's own comIn say it holds the reader,
    // which is the case in which it is asked.
    s.comIn = true;
    s.second.comIn = QStringLiteral("1");
    QVERIFY(RequestCard(QStringLiteral("0"), &card, &inner));
    QCOMPARE(secondSim.requests(second), QByteArray("[control]\r\nRequest=true\r\n"));
    QVERIFY(!s.comIn);
    // A card read is never asked of the second program.
    s.comIn = true;
    // A read with code 2 still succeeds, but the recorded requests stay exactly the one control
    // request from before.
    QVERIFY(RequestCard(QStringLiteral("2"), &card, &inner));
    QCOMPARE(secondSim.requests(second), QByteArray("[control]\r\nRequest=true\r\n"));
}

void TestIcCardFiles::nobodyToAskGivesTheReaderToThisProgram()
{
    // No interface program running: code 1 returns true at once, the reader is this program's, and
    // nothing is written in the folder.
    CardInterface().insuranceRunning = false;
    QString card, inner;
    QVERIFY(RequestCard(QStringLiteral("1"), &card, &inner));
    QVERIFY(!CardInterface().comIn);
    QVERIFY(QDir(m_dir).isEmpty());
    // The insurance program that does not hold the reader is not asked to hand it over.
    configure(QStringLiteral("0"));
    QVERIFY(RequestCard(QStringLiteral("0"), &card, &inner));
    QVERIFY(!CardInterface().comIn);
    QVERIFY(!QFile::exists(QDir(m_dir).filePath(QStringLiteral("Request.txt"))));
}

void TestIcCardFiles::cpuCardNumber_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("number");
    // Third character: where the number starts; fourth: half its length, in hexadecimal.
    QTest::newRow("0, 8: 16 from 5, eight 0") << "AB08"
                                                 "1234567890ABCDEF"
                                                 "ZZ"
                                              << "1234567890ABCDEF00000000";
    // Start character '1' puts the number at position 7 (after "AB19XY"); '9' gives 9×2 = 18
    // digits, padded with six zeros to 24.
    QTest::newRow("1, 9: 18 from 7") << "AB19XY"
                                        "123456789012345678"
                                     << "123456789012345678000000";
    // Length character 'C' is 12, so 24 digits, which need no padding; start '3' is position 9.
    QTest::newRow("3, C: 24 from 9") << "AB3CXYZW"
                                        "123456789012345678901234"
                                     << "123456789012345678901234";
    // Start '7' is position 11, and length 7 gives 14 digits, padded with ten zeros.
    QTest::newRow("7, 7: 14 from 11") << "AB77XXXXXX"
                                         "12345678901234"
                                      << "123456789012340000000000";
    // The hexadecimal length is read regardless of case: 'c' counts as 12 just like 'C'.
    QTest::newRow("lower-case length") << "AB0c"
                                          "123456789012345678901234"
                                       << "123456789012345678901234";
    // '8' is not one of the start characters 0, 1, 3 and 7 accepted above, so the result is empty.
    QTest::newRow("unknown start") << "AB88"
                                      "1234"
                                   << "";
    // A half-length of 6 (12 digits) is refused although 7 is accepted; 'G' is no hexadecimal
    // digit.
    QTest::newRow("length 6 refused") << "AB06"
                                         "1234567890"
                                      << "";
    QTest::newRow("length G refused") << "AB0G"
                                         "1234567890"
                                      << "";
    // Fewer than four characters leave no start or length to read, so the result is empty.
    QTest::newRow("too short") << "AB0"
                               << "";
}

void TestIcCardFiles::cpuCardNumber()
{
    QFETCH(QString, value);
    QFETCH(QString, number);
    QCOMPARE(CpuCardNumber(value), number);
}

void TestIcCardFiles::cpuCardRead_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("message");
    // The message column is the warning text expected on failure; it is empty where the read
    // succeeds.
    QTest::newRow("answers") << QStringList{"--value", "AB08"
                                                       "1234567890ABCDEF"}
                             << true << "1234567890ABCDEF00000000"
                             << "";
    QTest::newRow("refuses") << QStringList{"--mode", "fail"} << false << ""
                             << "医保读卡失败,error=读卡器未就绪";
    // Start character '9' is not accepted, so the read fails with a message quoting the whole card
    // value.
    QTest::newRow("unknown card kind") << QStringList{"--value", "AB98XX"} << false << ""
                                       << "医保读卡失败,非法卡类型！cardinfo=AB98XX";
    QTest::newRow("never answers") << QStringList{"--mode", "never"} << false << ""
                                   << "医保读卡失败,请重试";
    // Garbage gives the failure prefix with nothing after the comma.
    QTest::newRow("garbage") << QStringList{"--mode", "garbage"} << false << ""
                             << "医保读卡失败,";
}

void TestIcCardFiles::cpuCardRead()
{
    QFETCH(QStringList, options);
    QFETCH(bool, result);
    QFETCH(QString, card);
    QFETCH(QString, message);
    QVERIFY(m_sim->start(m_dir, options));
    // comIn starts false so the test can see the read leave it true.
    CardInterface().comIn = false;
    QString number, inner;
    QCOMPARE(RequestCard(QStringLiteral("1"), &number, &inner), result);
    QCOMPARE(number, card);
    // For a CPU card, inner receives the same number as card, on failure too (both empty).
    QCOMPARE(inner, card);
    if (result) {
        QVERIFY(shown.isEmpty());
        QVERIFY(CardInterface().comIn); // the reader stays with the interface program
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        // Each failure presents exactly one message, of kind Warning.
        QCOMPARE(shown[0].kind, MessageKind::Warning);
    }
}

void TestIcCardFiles::insuranceCardRead_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("message");
    QTest::newRow("answers") << QStringList{"--cardno", "FZ0012345678"} << true << "FZ0012345678"
                             << "";
    // A 40-character card number is cut to its first 30 characters.
    QTest::newRow("at most 30 characters")
        << QStringList{"--cardno", QString(40, u'7')} << true << QString(30, u'7') << "";
    // On failure the number output carries the reason text, e.g. "valid0=FALSE", and the warning
    // is the failure prefix plus that same text.
    QTest::newRow("invalid card") << QStringList{"--mode", "invalid"} << false << "valid0=FALSE"
                                  << "医保读卡失败,valid0=FALSE";
    QTest::newRow("refuses") << QStringList{"--mode", "fail"} << false << "error=读卡器未就绪"
                             << "医保读卡失败,error=读卡器未就绪";
    // No answer leaves the number empty, and the message asks to retry.
    QTest::newRow("never answers") << QStringList{"--mode", "never"} << false << ""
                                   << "医保读卡失败,请重试";
}

void TestIcCardFiles::insuranceCardRead()
{
    QFETCH(QStringList, options);
    QFETCH(bool, result);
    QFETCH(QString, card);
    QFETCH(QString, message);
    QVERIFY(m_sim->start(m_dir, options));
    QString number, inner;
    QCOMPARE(RequestCard(QStringLiteral("2"), &number, &inner), result);
    QCOMPARE(number, card);
    if (result) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
    }
}

void TestIcCardFiles::identityCardRead_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("card");
    // Rows: 15 digits kept, a leading letter dropped, 18 characters kept, and 16 digits cut to 15.
    QTest::newRow("15 digits") << "110105491231002"
                               << "110105491231002";
    QTest::newRow("letter in front dropped") << "X110105491231002"
                                             << "110105491231002";
    QTest::newRow("18 kept") << "11010519491231002X"
                             << "11010519491231002X";
    QTest::newRow("16 cut to 15") << "1101054912310021"
                                  << "110105491231002";
}

void TestIcCardFiles::identityCardRead()
{
    QFETCH(QString, id);
    QFETCH(QString, card);
    // The card number option ends up in inner and the identity number in number, as the checks
    // below show.
    QVERIFY(m_sim->start(
        m_dir, {QStringLiteral("--cardno"), QStringLiteral("NB0001"), QStringLiteral("--id"), id}));
    QString number, inner;
    QVERIFY(RequestCard(QStringLiteral("3"), &number, &inner));
    QCOMPARE(number, card);
    QCOMPARE(inner, QStringLiteral("NB0001"));
    QVERIFY(shown.isEmpty());
}

void TestIcCardFiles::waitShowsItsBoxServesTheWindowAndCancels()
{
    // Only here the real waits are used, so cancelling, not a time-out, has to end the exchange
    // well before about 20 s.
    CardExchangeTimings() = ExchangeTimings(); // the real waits: about 20 s without an answer
    // In "never" mode the simulator does not answer, so only the box's cancel button can end the
    // wait.
    QVERIFY(m_sim->start(m_dir, {QStringLiteral("--mode"), QStringLiteral("never")}));
    QWidget window;
    window.show();
    int ticks = 0;
    // Ticks every 50 ms on the window's thread; the ticks only advance if the wait keeps handling
    // events.
    QTimer served;
    QObject::connect(&served, &QTimer::timeout, &window, [&] { ++ticks; });
    served.start(50);
    QString boxText;
    bool boxVisible = false;
    // Fires 700 ms into the wait: it finds the wait box by object name among the top-level
    // widgets, records its visibility and label, then clicks cancel. It can only run if
    // RequestCard handles events while waiting.
    QTimer::singleShot(700, &window, [&] {
        auto *box = qobject_cast<QDialog *>([] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == CardReadWaitName)
                    return w;
            return static_cast<QWidget *>(nullptr);
        }());
        // Without a box nothing is clicked; boxVisible stays false and the check below fails after
        // the full wait.
        if (!box)
            return;
        boxVisible = box->isVisible();
        boxText = box->findChild<QLabel *>(QStringLiteral("lblCardReadWait"))->text();
        box->findChild<QPushButton *>(QStringLiteral("btnCancelRead"))->click();
    });
    QElapsedTimer clock;
    clock.start();
    QString number, inner;
    QVERIFY(!RequestCard(QStringLiteral("1"), &number, &inner));
    QVERIFY(boxVisible);
    QCOMPARE(boxText, QStringLiteral("正在读卡…"));
    // Far below the roughly 20 s of an unanswered exchange, which shows the click ended it.
    QVERIFY2(clock.elapsed() < 10000, "cancelling ends the wait");
    // At least 5 ticks of 50 ms, i.e. about 250 ms of events handled during the wait.
    QVERIFY(ticks >= 5); // the window's timers ran during the wait
    // Cancelled: the exchange ends as after a time-out.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("医保读卡失败,请重试"));
}

void TestIcCardFiles::processFoundByNameOrPath_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<bool>("found");
    // Names compared without regard to case, and either a bare name or a full Windows or Unix path
    // may be given.
    QTest::newRow("Windows program's name, other case") << "yysfjk.exe" << true;
    QTest::newRow("Windows program's full path") << "C:\\YBJK\\YYSFJK.EXE" << true;
    QTest::newRow("program file's name") << "mtyyjk" << true;
    QTest::newRow("program file's full path") << "/opt/tl/MTYYJK" << true;
    // Process 303 has neither an exe link nor a command line, only its kernel name in comm.
    QTest::newRow("name shown by the kernel only") << "HIDDENPROG.EXE" << true;
    // comm holds only 15 characters, "AVERYLONGPROGRA", yet the full name is found, so a name cut
    // to that length still matches.
    QTest::newRow("long name cut by the kernel") << "AVERYLONGPROGRAMNAME.EXE" << true;
    // OTHER.EXE is only under "self", which is no number, so that entry is not taken as a process.
    QTest::newRow("another program") << "OTHER.EXE" << false;
    // Only whole names match: "YYSFJK" does not find YYSFJK.EXE.
    QTest::newRow("part of a name") << "YYSFJK" << false;
    QTest::newRow("empty") << "" << false;
}

void TestIcCardFiles::processFoundByNameOrPath()
{
    QFETCH(QString, exe);
    QFETCH(bool, found);
    // A process table as /proc shows it.
    QTemporaryDir proc;
    // Builds one /proc-like entry: an exe link (only when a target is given), a cmdline with
    // NUL-separated arguments and a comm line.
    auto process = [&](const QString &pid, const QString &exeTarget, const QByteArray &cmdline,
                       const QByteArray &comm) {
        const QDir dir(proc.filePath(pid));
        QDir().mkpath(dir.path());
        if (!exeTarget.isEmpty())
            QFile::link(exeTarget, dir.filePath(QStringLiteral("exe")));
        writeBytes(dir.filePath(QStringLiteral("cmdline")), cmdline);
        writeBytes(dir.filePath(QStringLiteral("comm")), comm);
    };
    // A Windows program under Wine, a native program, one whose files cannot be read but its
    // name, one with a long name, and a folder that is no process.
    process(QStringLiteral("101"), QStringLiteral("/usr/lib/wine/wine64-preloader"),
            QByteArray("C:\\YBJK\\YYSFJK.EXE\0-x\0", 20), "YYSFJK.EXE\n");
    // Explicit lengths keep the NUL separators that a plain C string would end at.
    process(QStringLiteral("202"), QStringLiteral("/opt/tl/MTYYJK"), QByteArray("mtyyjk\0", 7),
            "MTYYJK\n");
    process(QStringLiteral("303"), QString(), QByteArray(), "HIDDENPROG.EXE\n");
    process(QStringLiteral("404"), QString(), QByteArray(), "AVERYLONGPROGRA\n");
    process(QStringLiteral("self"), QStringLiteral("/usr/bin/OTHER.EXE"),
            QByteArray("OTHER.EXE\0", 10), "OTHER.EXE\n");
    // The second argument makes ProcessRunning read this fake table instead of the system's.
    QCOMPARE(ProcessRunning(exe, proc.path()), found);
}

void TestIcCardFiles::runningProgramUnderItsWindowsName()
{
    // The simulator shows the name Wine gives a Windows program; its file is called otherwise.
    QVERIFY(!ProcessRunning(QStringLiteral("ZZTESTJK.EXE")));
    // --comm makes the simulator's kernel name differ from its file name, as under Wine.
    QVERIFY(m_sim->start(m_dir, {QStringLiteral("--comm"), QStringLiteral("ZZTESTJK.EXE")}));
    QVERIFY(ProcessRunning(QStringLiteral("zztestjk.exe")));
    QVERIFY(ProcessRunning(m_sim->exePath())); // and by its full path
    LoginSettings ini;
    ini.ybjkExe = QStringLiteral("ZZTESTJK.EXE");
    ini.tljkExe = QStringLiteral("NOTRUNNING.EXE");
    ResetCardInterface(ini);
    // With an empty class, detection succeeds here because the insurance program is found running
    // while the second one is not.
    QVERIFY(DetectInterfacePrograms(QString()));
    QVERIFY(CardInterface().insuranceRunning);
    QVERIFY(!CardInterface().secondRunning);
    m_sim->stop();
    // After stop neither the name is found nor does detection succeed.
    QVERIFY(!ProcessRunning(QStringLiteral("ZZTESTJK.EXE")));
    QVERIFY(!DetectInterfacePrograms(QString()));
}

void TestIcCardFiles::windowClassOnTheDisplay()
{
    // A display of the test's own with one top-level window of the interface program's class.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    QProcess server;
    int display = 0;
    // The search starts at 150 plus the process id modulo 200, so parallel runs are likely to try
    // different numbers; a number with a socket or lock file already present is skipped.
    for (int n = 150 + int(QCoreApplication::applicationPid() % 200); n < 500 && !display; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
            QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        server.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        QVERIFY(server.waitForStarted());
        // Waits up to 50 × 100 ms = 5 s for the server's socket to appear.
        for (int i = 0; i < 50 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
            QThread::msleep(100);
        // A server whose socket never appeared is killed and the next number is tried.
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            display = n;
        else
            server.kill();
    }
    QVERIFY(display);
    const QByteArray saved = qgetenv("DISPLAY");
    // DISPLAY points at the new server, so both xcb_connect(nullptr, ...) and the code under test
    // use it.
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(c));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // WM_CLASS holds the instance and the class name, each ended by NUL; sizeof counts the final
    // NUL, 10 + 1 + 8 + 1 = 20 bytes.
    const char wmClass[] = "yysfjk.exe\0FNWND360";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof wmClass, wmClass);
    // Flushing sends the window and its property to the server before the lookup, which uses its
    // own connection.
    xcb_flush(c);

    QVERIFY(TopLevelWindowOfClass(QStringLiteral("FNWND360")));
    // The class is matched regardless of case.
    QVERIFY(TopLevelWindowOfClass(QStringLiteral("fnwnd360")));
    QVERIFY(!TopLevelWindowOfClass(QStringLiteral("OTHERCLASS")));
    LoginSettings ini;
    // The insurance program is not running, so detection can succeed only through the window.
    ini.ybjkExe = QStringLiteral("NOTRUNNING.EXE");
    ResetCardInterface(ini);
    // The empty class gives the same result as "FNWND360", and another class finds nothing.
    QVERIFY(DetectInterfacePrograms(QString())); // the empty class is "FNWND360"
    QVERIFY(!DetectInterfacePrograms(QStringLiteral("OTHERCLASS")));

    xcb_disconnect(c);
    // DISPLAY goes back first, then the server is stopped and DISPLAY is unset to test the case of
    // no display at all.
    qputenv("DISPLAY", saved);
    server.kill();
    server.waitForFinished();
    qunsetenv("DISPLAY");
    QVERIFY(!TopLevelWindowOfClass(QStringLiteral("FNWND360"))); // no display: no window
    // Restored only if it was set before, so a run without a display stays without one.
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
}

void TestIcCardFiles::identityNumber18_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("converted");
    // A 15-digit number gets "19" after its first six digits and a check character at the end,
    // e.g. 440524800101001 becomes 44052419800101001 plus 3.
    QTest::newRow("check X") << "110105491231002"
                             << "11010519491231002X";
    QTest::newRow("check 3") << "440524800101001"
                             << "440524198001010013";
    QTest::newRow("check 0") << "130503670401001"
                             << "130503196704010016";
    QTest::newRow("18 kept") << "11010519491231002X"
                             << "11010519491231002X";
    // A 15-character number containing a non-digit is returned unchanged.
    QTest::newRow("not digits kept") << "11010549123100A"
                                     << "11010549123100A";
}

void TestIcCardFiles::identityNumber18()
{
    QFETCH(QString, number);
    QFETCH(QString, converted);
    QCOMPARE(IdentityNumber18(number), converted);
    // For each 18-character result, the check character computed from the first 17 must equal the
    // last one.
    if (converted.size() == 18)
        QCOMPARE(IdentityCheckCharacter(converted.left(17)), converted.at(17));
}

void TestIcCardFiles::checkCharacterOfWhatIsNoNumber_data()
{
    QTest::addColumn<QString>("first17");
    // Each row is rejected with a null QChar: letters, a sign, fewer than 17 characters, nothing,
    // or non-ASCII characters.
    QTest::newRow("letters") << "ABCDEFGHIJKLMNOPQ";
    QTest::newRow("a sign inside") << "1101051949123100-";
    QTest::newRow("short") << "1101051949";
    QTest::newRow("empty") << "";
    QTest::newRow("Chinese") << "一二三四五六七八九十一二三四五六七";
}

void TestIcCardFiles::checkCharacterOfWhatIsNoNumber()
{
    QFETCH(QString, first17);
    QCOMPARE(IdentityCheckCharacter(first17), QChar());
}

void TestIcCardFiles::callerDisplayOff()
{
    LoginSettings ini;
    ini.voiceShow = QStringLiteral("N");
    // With voiceShow "N" the call returns 0 and writes nothing, as the empty folder check shows.
    QCOMPARE(ShowOnCallerDisplayIn(m_dir, ini, QStringLiteral("演示医院"), QStringLiteral("SHY01"),
                                   QStringLiteral("0"), QString()),
             0);
    QVERIFY(QDir(m_dir).isEmpty());
}

void TestIcCardFiles::callerDisplayWritesItsFiles_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("oldSettings");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("request");
    // Columns: the action, VoiceShow.ini before the call (empty means no file), the expected
    // settings file and the expected request file. Text with Chinese characters is compared in its
    // GBK bytes.
    QTest::newRow("sign-in, no settings yet")
        << "0" << QByteArray()
        << gbk::encode(
               QStringLiteral("[MAIN]\r\ncomport=\r\nHOSPITAL=演示医院\r\nUserNo=SHY01\r\n"))
        << QByteArray("[Request]\r\nAct=0\r\nOutString=\r\n");
    // Sign-in rewrites the settings with the trimmed hospital and user but keeps the comport
    // already present.
    QTest::newRow("sign-in keeps the port")
        << "0" << QByteArray("[MAIN]\r\ncomport=3\r\nHOSPITAL=x\r\n")
        << gbk::encode(
               QStringLiteral("[MAIN]\r\ncomport=3\r\nHOSPITAL=演示医院\r\nUserNo=SHY01\r\n"))
        << QByteArray("[Request]\r\nAct=0\r\nOutString=\r\n");
    // The action is trimmed to "Z"; this settings file gets comport=1 and the hospital but no user
    // line.
    QTest::newRow("Z without the user")
        << " Z " << QByteArray("[MAIN]\r\nHOSPITAL=x\r\n")
        << gbk::encode(QStringLiteral("[MAIN]\r\ncomport=1\r\nHOSPITAL=演示医院\r\n"))
        << gbk::encode(QStringLiteral("[Request]\r\nAct=Z\r\nOutString=请 3 号\r\n"));
    // Any other action leaves VoiceShow.ini exactly as it was and only writes the request.
    QTest::newRow("other action leaves the settings")
        << "1" << QByteArray("[MAIN]\r\ncomport=2\r\n") << QByteArray("[MAIN]\r\ncomport=2\r\n")
        << gbk::encode(QStringLiteral("[Request]\r\nAct=1\r\nOutString=请 3 号\r\n"));
}

void TestIcCardFiles::callerDisplayWritesItsFiles()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, oldSettings);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, request);
    const QDir dir(m_dir);
    if (!oldSettings.isEmpty())
        writeBytes(dir.filePath(QStringLiteral("VoiceShow.ini")), oldSettings);
    LoginSettings ini;
    ini.voiceShow = QStringLiteral("Y");
    // Hospital and user are passed with spaces around them and come out trimmed. The text " 请 3 号
    // " has 7 characters, so left(7) keeps it whole; sign-in gets it cut to nothing and writes an
    // empty OutString.
    QCOMPARE(ShowOnCallerDisplayIn(
                 m_dir, ini, QStringLiteral(" 演示医院 "), QStringLiteral("SHY01 "), action,
                 QStringLiteral(" 请 3 号 ").left(action == QLatin1String("0") ? 0 : 7)),
             1);
    // None of the rows has an empty settings column; this branch covers a row that expects no
    // settings file.
    if (settings.isEmpty())
        QVERIFY(!dir.exists(QStringLiteral("VoiceShow.ini")));
    else
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("VoiceShow.ini"))), settings);
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("VoiceShowRequest.ini"))), request);
}

void TestIcCardFiles::callerDisplayWaitsForItsReply()
{
    const QDir dir(m_dir);
    LoginSettings ini;
    ini.voiceShow = QStringLiteral("Y");
    auto show = [&](const QString &text) {
        return ShowOnCallerDisplayIn(m_dir, ini, QStringLiteral("H"), QStringLiteral("U"),
                                     QStringLiteral("1"), text);
    };
    // The first request is written and returns 1.
    QCOMPARE(show(QStringLiteral("first")), 1);
    // The display has not answered: every further request waits.
    QCOMPARE(show(QStringLiteral("second")), 0);
    QCOMPARE(show(QStringLiteral("third")), 0);
    // The request file still holds the first text, so a waiting call writes nothing.
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("VoiceShowRequest.ini"))),
             QByteArray("[Request]\r\nAct=1\r\nOutString=first\r\n"));
    // Its reply frees the way; both files are replaced.
    writeBytes(dir.filePath(QStringLiteral("VoiceShowReply.ini")), "[Reply]\r\n");
    QCOMPARE(show(QStringLiteral("fourth")), 1);
    // The reply is removed when it is taken, so the next request will again wait for a new one.
    QVERIFY(!dir.exists(QStringLiteral("VoiceShowReply.ini")));
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("VoiceShowRequest.ini"))),
             QByteArray("[Request]\r\nAct=1\r\nOutString=fourth\r\n"));
}

QTEST_MAIN(TestIcCardFiles)
#include "tst_iccardfiles.moc"
