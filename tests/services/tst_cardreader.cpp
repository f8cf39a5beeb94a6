// The staff card read through the card reader library (the simulator built in the tree)
// and its look-up in the card register of the real database.
#include "InterfaceSimulator.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/SystemClock.h"
#include "services/CardReader.h"
#include "services/InterfaceFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Every message handed to the presenter during a test, in the order shown; init clears it, so each
// row's count and text checks see only that row's messages.
QList<ShownMessage> shown;
// Installed by init as the message presenter, so messages are recorded here instead of shown, and
// false is returned for every one.
bool capture(const ShownMessage &m)
{
    shown.append(m);
    return false;
}

// A clock that reports the machine's current time and accepts every set without doing anything.
// initTestCase installs it and cleanupTestCase removes it, so a set made by the code under test
// changes nothing.
class StillClock : public SystemClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    bool set(const QDateTime &) override { return true; }
};

} // namespace

// Covers the Login.INI card settings, the card number and state checks, staff card reads through
// the simulator library, and the hand-over of the reader with the simulated interface program.
// Each test starts from init, which rewrites Login.INI with one reader on port 1 and clears every
// simulator variable.
class TestCardReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void settingsAreParsed_data();
    void settingsAreParsed();
    void cardNumberChecks_data();
    void cardNumberChecks();
    void cardStateTexts_data();
    void cardStateTexts();
    void missingLibraryMeansNoReader();
    void simulatorIsLoaded();
    void readStaffCard_data();
    void readStaffCard();
    void secondReaderIsTriedBeforeAnyMessage();
    void secondKindIsTriedOnWrongKind();
    void olderLibraryIsRefused();

    void patientKindsAreExpanded_data();
    void patientKindsAreExpanded();
    void unknownPatientKindsAreReported();
    void unknownStaffKindIsReported();
    void libraryFailureInsideTheCall_data();
    void libraryFailureInsideTheCall();
    void readerIsHandedOverBeforeTheLibraryRead();
    void pollDuringTheWaitDoesNothing();
    void withoutInterfaceProgramTheReaderIsOurs();
    void autoCKeepsTheInterfaceProgramOut();
    void cpuCardReadByTheInterfaceProgram();
    void insuranceCardReadByTheInterfaceProgram_data();
    void insuranceCardReadByTheInterfaceProgram();
    void identityCardReadByTheInterfaceProgram_data();
    void identityCardReadByTheInterfaceProgram();

private:
    // Rewrites Login.INI, then reloads it and rebuilds the card settings and reader. ReadLoginIni
    // must come before the settings are prepared, and ResetCardReader last, so the next read uses
    // the new file. writeIni("COM=1\r\n") writes "[ICK]\r\nDLL=<simulator>\r\nCOM=1\r\n"; `more`
    // follows the ICK lines, so a second section such as [YBJK] can be appended.
    void writeIni(const QString &ick, const QString &more = QString());
    // The interface program's folder and the Login.INI lines naming it.
    QString interfaceSection(const SimulatedInterface &sim,
                             const QString &comIn = QStringLiteral("1"));
    // Holds the rz_test schema with the card tables built in initTestCase; dropped in
    // cleanupTestCase.
    TestDatabase m_database;
    // Opened on the superuser connection once the tables exist, and released before the database
    // is dropped.
    std::unique_ptr<TfrmDB> m_module;
    // Set as RARIZIROVU_HOME; Login.INI, the ybjk folder, the reads.log file and the simulated
    // interface programs all live here.
    QTemporaryDir m_home;
    StillClock m_clock;
};

void TestCardReader::writeIni(const QString &ick, const QString &more)
{
    QFile ini(QDir(m_home.path()).filePath(QStringLiteral("Login.INI")));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(QStringLiteral("[ICK]\r\nDLL=%1\r\n%2%3")
                  .arg(QStringLiteral(ICK_SIMULATOR_PATH), ick, more)
                  .toUtf8());
    ini.close();
    ReadLoginIni();
    ResetCardSettings();
    PrepareCardSettings();
    ResetCardReader();
}

// Empties and recreates ybjk on each call, so a requests.log left by an earlier test can't reach
// the next one's checks. Returns e.g.
// "[YBJK]\r\nDIR=<home>/ybjk\r\nEXE=YB1A2B3C4D.EXE\r\nCOMIN=1\r\n", meant to be passed to writeIni
// as `more`.
QString TestCardReader::interfaceSection(const SimulatedInterface &sim, const QString &comIn)
{
    const QString dir = QDir(m_home.path()).filePath(QStringLiteral("ybjk"));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return QStringLiteral("[YBJK]\r\nDIR=%1\r\nEXE=%2\r\nCOMIN=%3\r\n")
        .arg(dir, sim.exeName(), comIn);
}

// The home variable is set first, before any Login.INI is written or read.
void TestCardReader::initTestCase()
{
    qputenv("RARIZIROVU_HOME", m_home.path().toLocal8Bit());
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // The card tables as the card functions read them, in the test's own schema.
    QVERIFY2(
        m_database.exec(
            {
                QStringLiteral(
                    "create table rz_test.IC_KLDM00 (KLDH00 varchar(20), KLLB00 varchar(1), "
                    "KHQZBH varchar(10), SYBZ00 varchar(2))"),
                QStringLiteral(
                    "insert into rz_test.IC_KLDM00 values ('SLE4442','0','', '1'), "
                    "('YB-CARD','1','YB','2'), ('OLDKIND','0','','0'), ('YB-CPUK','0','','3'), "
                    "('YB-FZYB','1','FZ','4'), ('YB-SFZH','1','SF','5'), ('ALL','0','','6')"),
                QStringLiteral(
                    "create table rz_test.BM_BRXXB0 (BRID00 numeric, YBID00 varchar(30))"),
                QStringLiteral("insert into rz_test.BM_BRXXB0 values (77, '44052419800101001X')"),
                QStringLiteral("create table rz_test.IC_YYID00 (YYID00 varchar(20))"),
                QStringLiteral(
                    "create table rz_test.IC_YHXX00 (ICKH00 varchar(40), ICKNBH varchar(40), "
                    "YGBH00 numeric, BRID00 numeric, KMH000 varchar(20), ZT0000 varchar(1))"),
                QStringLiteral(
                    "insert into rz_test.IC_YHXX00 values "
                    "('1350211000000123','1350211000000123',1002,null,' K123 ','1'), "
                    "('1350211000000456','1350211000000456',1001,null,'K456','2'), "
                    "('YBA00000000000789','YBA00000000000789',1004,null,'K789','1'), "
                    "('CPUK1234567890ABCDEF00000000','CPUK1234567890ABCDEF00000000',1003,null,'C1',"
                    "'1'), "
                    "('FZFZ0012345678','FZFZ0012345678',1005,null,'F1','1'), "
                    "('SF11010519491231002X','SF11010519491231002X',1006,null,'S1','1'), "
                    "('CARD123456789012345678',null,null,77,'P1','1'), "
                    "('SF123456789012345678','SF123456789012345678',1007,null,'S2','1')"),
                QStringLiteral(
                    "create table rz_test.XT_XTCS00 (NAME00 varchar(40), VALUE0 varchar(200))"),
            },
            &error),
        qPrintable(error));
    // The module opens only after the fixture above has succeeded, so it sees the card tables.
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // The valid card numbers in the fixture hold this hospital id after their first digit; the
    // "other hospital" row's number does not.
    SetSystemClock(&m_clock);
    Session().HospitalId = QStringLiteral("350211");
}

// Undoes initTestCase in reverse order: the clock, then the module, then the database it used.
void TestCardReader::cleanupTestCase()
{
    SetSystemClock(nullptr);
    m_module.reset();
    m_database.drop();
}

// Runs before every test row. Unsetting the simulator variables keeps a card from an earlier row
// out of this one; emptying XT_XTCS00 removes the recorded library version, so each read records
// it anew.
void TestCardReader::init()
{
    shown.clear();
    SetMessagePresenter(capture);
    for (const char *name : {"ICK_SIM_CARD", "ICK_SIM_CARD_1", "ICK_SIM_CARD_2", "ICK_SIM_KIND",
                             "ICK_SIM_VERSION", "ICK_SIM_LOG"})
        qunsetenv(name);
    m_database.exec(QStringLiteral("delete from rz_test.XT_XTCS00"));
    writeIni(QStringLiteral("COM=1\r\n"));
}

// Each reader is written as "port readerKind firstPatientKind", joined with "|". The rows expect a
// bad port ("x") to give port 1, BRKL to be split per reader by ";", YGKL2 to add its kind before
// END, VELM-750 to turn the first reader into MW-CPU, and a fifth port and kind to be dropped.
void TestCardReader::settingsAreParsed_data()
{
    QTest::addColumn<QString>("ick");
    QTest::addColumn<QString>("readers");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("defaults") << QString() << QStringLiteral("1 MW-RD-VM SLE4442")
                              << QStringList{QStringLiteral("SLE4442"), QStringLiteral("END")};
    QTest::newRow("two readers, a bad port, second kind")
        << QStringLiteral(
               "COM=3;x\r\nICKJ=MW-RD-VM;MW-CPU\r\nBRKL=YB-ALL,SLE4442;ALL\r\nYGKL2=YB-CARD\r\n")
        << QStringLiteral("3 MW-RD-VM YB-ALL|1 MW-CPU ALL")
        << QStringList{QStringLiteral("SLE4442"), QStringLiteral("YB-CARD"), QStringLiteral("END")};
    QTest::newRow("VELM-750 first of two")
        << QStringLiteral("COM=1;2\r\nICKJ=VELM-750;MW-RD-VM\r\n")
        << QStringLiteral("1 MW-CPU SLE4442|2 MW-RD-VM ")
        << QStringList{QStringLiteral("SLE4442"), QStringLiteral("END")};
    QTest::newRow("at most four") << QStringLiteral("COM=1;2;3;4;5\r\nICKJ=A;B;C;D;E\r\n")
                                  << QStringLiteral("1 A SLE4442|2 B |3 C |4 D ")
                                  << QStringList{QStringLiteral("SLE4442"), QStringLiteral("END")};
}

// Only the first patient kind of each reader is compared here; the full lists are checked in
// patientKindsAreExpanded.
void TestCardReader::settingsAreParsed()
{
    QFETCH(QString, ick);
    QFETCH(QString, readers);
    QFETCH(QStringList, kinds);
    writeIni(ick);
    const CardSettings s = ActiveCardSettings();
    QStringList got;
    for (const CardReaderEntry &r : s.readers)
        got << QStringLiteral("%1 %2 %3").arg(r.port).arg(r.readerKind, r.firstPatientKind);
    QCOMPARE(got.join(u'|'), readers);
    QCOMPARE(s.staffKinds, kinds);
}

// 0 means the number is accepted; 24 is the code the "blank card" read reports after "CARD NOT
// WRITTEN" in readStaffCard. The last two rows differ only in whether the long number's middle is
// all F.
void TestCardReader::cardNumberChecks_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("code");
    QTest::newRow("ordinary") << QStringLiteral("1350211000000123") << 0;
    QTest::newRow("all F") << QStringLiteral("FFFFFFFFFFFFFFF") << 24;
    QTest::newRow("all 0") << QStringLiteral("0000000000000000000") << 24;
    QTest::newRow("9D01 unwritten") << QStringLiteral("9D01123456789A0000000000") << 24;
    QTest::newRow("long, middle all F") << QStringLiteral("12345678901234FFFFFFFFFFFFFFF99") << 24;
    QTest::newRow("long, written") << QStringLiteral("FFFFFFFFFFFFFF123456789012345FF") << 0;
}

void TestCardReader::cardNumberChecks()
{
    QFETCH(QString, number);
    QFETCH(int, code);
    QCOMPARE(CheckReadCardNumber(number), code);
}

// States 0 to 4 each have their own text; any other state, such as 9, gets the last one.
void TestCardReader::cardStateTexts_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("此卡为空白卡");
    QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("此卡为有效卡");
    QTest::newRow("2") << QStringLiteral("2") << QStringLiteral("此卡为暂停使用卡");
    QTest::newRow("3") << QStringLiteral("3") << QStringLiteral("此卡为作废卡");
    QTest::newRow("4") << QStringLiteral("4") << QStringLiteral("此卡为无效卡");
    QTest::newRow("9") << QStringLiteral("9") << QStringLiteral("请找管理员求助");
}

void TestCardReader::cardStateTexts()
{
    QFETCH(QString, state);
    QFETCH(QString, text);
    QCOMPARE(CardStateText(state), text);
}

// Login.INI is written with no DLL key, so no reader is installed and the library path expected is
// ICK_DLL in the home folder.
void TestCardReader::missingLibraryMeansNoReader()
{
    QFile ini(QDir(m_home.path()).filePath(QStringLiteral("Login.INI")));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[ICK]\r\nCOM=1\r\n");
    ini.close();
    ResetCardReader();
    QVERIFY(!CardReaderInstalled());
    QCOMPARE(CardReaderLibraryPath(), QDir(m_home.path()).filePath(QStringLiteral("ICK_DLL")));
}

// The simulator reports version 20; readStaffCard expects that value recorded as IC_BBH.
void TestCardReader::simulatorIsLoaded()
{
    QVERIFY(CardReaderInstalled());
    QCOMPARE(ActiveCardReader()->version(), 20);
}

// A row with an empty card leaves ICK_SIM_CARD unset, as init left it, so the simulator finds no
// card. The "numbers differ" row gives two numbers joined by a comma, and the expected message
// quotes both.
void TestCardReader::readStaffCard_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("operatorId");
    QTest::addColumn<QString>("message");
    QTest::newRow("valid card") << QStringLiteral("1350211000000123") << true << qint64(1002)
                                << QString();
    QTest::newRow("suspended card") << QStringLiteral("1350211000000456") << false << qint64(1001)
                                    << QStringLiteral("此卡为暂停使用卡");
    QTest::newRow("card not registered") << QStringLiteral("1350211000000999") << false << qint64(0)
                                         << QStringLiteral("在数据库中不存在此IC卡,请入库登记！");
    QTest::newRow("no card") << QString() << false << qint64(0)
                             << QStringLiteral("NO CARD:MW-RD-VM:SLE4442:2");
    QTest::newRow("blank card") << QStringLiteral("FFFFFFFFFFFFFFFF") << false << qint64(0)
                                << QStringLiteral("CARD NOT WRITTEN:MW-RD-VM:SLE4442:24");
    QTest::newRow("invalid character") << QStringLiteral("1350211abc") << false << qint64(0)
                                       << QStringLiteral("读卡号失败，该卡不是合法卡片！:7");
    QTest::newRow("numbers differ")
        << QStringLiteral("1350211000000123,1350212000000123") << false << qint64(0)
        << QStringLiteral("该卡不是合法卡片！:1350211000000123:1350212000000123");
    QTest::newRow("other hospital") << QStringLiteral("1999999000000123") << false << qint64(0)
                                    << QStringLiteral("该卡不是本院合法使用卡片！");
}

// The stored card face ' K123 ' is expected back as "K123", trimmed. The suspended row still
// expects operator 1001 though the read fails. The version check holds on every row, failures
// included, so the version is recorded before the card is judged.
void TestCardReader::readStaffCard()
{
    QFETCH(QString, card);
    QFETCH(bool, ok);
    QFETCH(qint64, operatorId);
    QFETCH(QString, message);
    if (!card.isEmpty())
        qputenv("ICK_SIM_CARD", card.toLatin1());
    StaffCard read;
    QCOMPARE(ReadStaffCard(read), ok);
    QCOMPARE(read.operatorId, operatorId);
    if (ok) {
        QCOMPARE(read.cardNo, QStringLiteral("1350211000000123"));
        QCOMPARE(read.faceNo, QStringLiteral("K123"));
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].kind, MessageKind::Warning);
    }
    // The first read recorded the library's version.
    QCOMPARE(
        m_database
            .scalar(QStringLiteral("select VALUE0 from rz_test.XT_XTCS00 where NAME00='IC_BBH'"))
            .toString(),
        QStringLiteral("20"));
}

// Only the second reader has a card; success with no message shows the first reader's "no card"
// warning is never shown once another reader can still be tried.
void TestCardReader::secondReaderIsTriedBeforeAnyMessage()
{
    writeIni(QStringLiteral("COM=1;2\r\nICKJ=MW-RD-VM;MW-RD-VM\r\n"));
    qputenv("ICK_SIM_CARD_2", "1350211000000123");
    StaffCard read;
    QVERIFY(ReadStaffCard(read));
    QCOMPARE(read.operatorId, qint64(1002));
    QVERIFY(shown.isEmpty());
}

// The simulator reports kind YB-CARD, the second staff kind. Its prefix in IC_KLDM00 is "YB", so
// "A00000000000789" becomes "YBA00000000000789", the fixture row for operator 1004.
void TestCardReader::secondKindIsTriedOnWrongKind()
{
    writeIni(QStringLiteral("COM=1\r\nYGKL2=YB-CARD\r\n"));
    qputenv("ICK_SIM_KIND", "YB-CARD");
    qputenv("ICK_SIM_CARD", "A00000000000789");
    StaffCard read;
    QVERIFY(ReadStaffCard(read));
    // An insurance kind puts its prefix in front of both numbers.
    QCOMPARE(read.cardNo, QStringLiteral("YBA00000000000789"));
    QCOMPARE(read.operatorId, qint64(1004));
}

// The stored version 21 is above the simulator's 20, so the read fails with this one message.
void TestCardReader::olderLibraryIsRefused()
{
    QVERIFY(
        m_database.exec(QStringLiteral("insert into rz_test.XT_XTCS00 values ('IC_BBH','21')")));
    qputenv("ICK_SIM_CARD", "1350211000000123");
    StaffCard read;
    QVERIFY(!ReadStaffCard(read));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text,
             QStringLiteral("ICK_DLL.dll动态连接库版本太低，请更新动态连接库ICK_DLL.dll"));
}

// SYBZ00 orders the kinds: SLE4442 1, YB-CARD 2, YB-CPUK 3, YB-FZYB 4, YB-SFZH 5. ALL (6) and
// OLDKIND (0) never appear. YY-ALL keeps the KLLB00 '0' kinds and YB-ALL the '1' kinds; NOSUCH is
// not in the table at all.
void TestCardReader::patientKindsAreExpanded_data()
{
    QTest::addColumn<QString>("ick");
    QTest::addColumn<QStringList>("kinds");
    const QString end = QStringLiteral("END");
    QTest::newRow("ALL: every kind in use, in its order")
        << "BRKL=ALL" << QStringList{"SLE4442", "YB-CARD", "YB-CPUK", "YB-FZYB", "YB-SFZH", end};
    QTest::newRow("YY-ALL: hospital cards")
        << "BRKL=YY-ALL" << QStringList{"SLE4442", "YB-CPUK", end};
    QTest::newRow("YB-ALL: insurance cards")
        << "BRKL=YB-ALL" << QStringList{"YB-CARD", "YB-FZYB", "YB-SFZH", end};
    QTest::newRow("unknown kinds left out")
        << "BRKL=NOSUCH,YB-FZYB,OLDKIND" << QStringList{"YB-FZYB", end};
    QTest::newRow("VELM-750 reads YB-CPUK")
        << "ICKJ=VELM-750\r\nBRKL=SLE4442" << QStringList{"YB-CPUK", end};
    QTest::newRow("VELM-750 keeps YB-FZYB")
        << "ICKJ=VELM-750\r\nBRKL=YB-FZYB,SLE4442" << QStringList{"YB-FZYB", end};
}

// The kinds are set on the only reader, and expanding them must show nothing.
void TestCardReader::patientKindsAreExpanded()
{
    QFETCH(QString, ick);
    QFETCH(QStringList, kinds);
    writeIni(QStringLiteral("COM=1\r\n") + ick + QStringLiteral("\r\n"));
    QCOMPARE(ActiveCardSettings().readers.size(), 1);
    QCOMPARE(ActiveCardSettings().readers[0].patientKinds, kinds);
    QVERIFY(shown.isEmpty());
}

// Both readers list only kinds that are unknown or out of use, yet a single message is expected.
void TestCardReader::unknownPatientKindsAreReported()
{
    writeIni(QStringLiteral("COM=1;2\r\nBRKL=NOSUCH;OLDKIND\r\n"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("该ICKL卡类型在数据库中不存在"));
}

// Both staff kinds are unusable, so the read fails before any card is judged, with one message.
void TestCardReader::unknownStaffKindIsReported()
{
    writeIni(QStringLiteral("COM=1;2\r\nYGKL=NOSUCH\r\nYGKL2=OLDKIND\r\n"));
    qputenv("ICK_SIM_CARD", "1350211000000123");
    StaffCard read;
    QVERIFY(!ReadStaffCard(read));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("卡类型不正确,不是此类病人的卡类型!"));
}

// ICK_SIM_CARD "!" makes the library call itself fail. With two readers the read ends with no
// message, and the log's one line shows the second reader was never asked.
void TestCardReader::libraryFailureInsideTheCall_data()
{
    QTest::addColumn<QString>("ick");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("calls");
    QTest::newRow("last reader") << "COM=1\r\n" << QStringList{"读卡号失败"} << 1;
    // The read ends at once: the second reader is not tried, and nothing is said.
    QTest::newRow("first of two readers") << "COM=1;2\r\n" << QStringList{} << 1;
}

// The second reader holds a valid card, so any call to it would make the read succeed and add a
// second line to reads.log.
void TestCardReader::libraryFailureInsideTheCall()
{
    QFETCH(QString, ick);
    QFETCH(QStringList, messages);
    QFETCH(int, calls);
    writeIni(ick);
    const QString log = QDir(m_home.path()).filePath(QStringLiteral("reads.log"));
    QFile::remove(log);
    qputenv("ICK_SIM_LOG", log.toLocal8Bit());
    qputenv("ICK_SIM_CARD", "!");
    qputenv("ICK_SIM_CARD_2", "1350211000000123");
    StaffCard read;
    QVERIFY(!ReadStaffCard(read));
    QStringList texts;
    for (const ShownMessage &m : std::as_const(shown))
        texts << m.text;
    QCOMPARE(texts, messages);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(int(f.readAll().count('\n')), calls);
}

// With COMIN=1 the first read asks the running interface program for the reader (one [control]
// request) and then reads through the library. Afterwards comIn is false, so a second read writes
// no new request.
void TestCardReader::readerIsHandedOverBeforeTheLibraryRead()
{
    SimulatedInterface sim(m_home.path());
    writeIni(QStringLiteral("COM=1\r\nCOMIN=1\r\n"), interfaceSection(sim));
    const QString dir = QDir(m_home.path()).filePath(QStringLiteral("ybjk"));
    QVERIFY(sim.start(dir));
    qputenv("ICK_SIM_CARD", "1350211000000123");
    StaffCard read;
    QVERIFY(ReadStaffCard(read));
    QCOMPARE(read.operatorId, qint64(1002));
    QCOMPARE(sim.requests(dir), QByteArray("[control]\r\nRequest=true\r\n"));
    // The reader is this program's now: the next read asks nobody.
    QVERIFY(!CardInterface().comIn);
    QVERIFY(ReadStaffCard(read));
    QCOMPARE(sim.requests(dir), QByteArray("[control]\r\nRequest=true\r\n"));
    QVERIFY(shown.isEmpty());
}

// In "late" mode the simulator answers after 1500 ms. The timer fires at 800 ms while the first
// read waits, so the wait must keep processing events; the nested read must fail and write no
// second request.
void TestCardReader::pollDuringTheWaitDoesNothing()
{
    SimulatedInterface sim(m_home.path());
    writeIni(QStringLiteral("COM=1\r\nCOMIN=1\r\n"), interfaceSection(sim));
    const QString dir = QDir(m_home.path()).filePath(QStringLiteral("ybjk"));
    QVERIFY(sim.start(dir, {QStringLiteral("--mode"), QStringLiteral("late"),
                            QStringLiteral("--delay"), QStringLiteral("1500")}));
    qputenv("ICK_SIM_CARD", "1350211000000123");
    // A dialog's card timer ticks while the first read waits for the hand-over.
    int polls = 0;
    bool polled = true;
    QTimer::singleShot(800, this, [&] {
        StaffCard second;
        polled = ReadStaffCard(second);
        ++polls;
    });
    StaffCard read;
    QVERIFY(ReadStaffCard(read));
    QCOMPARE(polls, 1);
    QVERIFY(!polled);
    QCOMPARE(read.operatorId, qint64(1002));
    QCOMPARE(sim.requests(dir), QByteArray("[control]\r\nRequest=true\r\n"));
    QVERIFY(shown.isEmpty());
}

// With no interface program running, the read still succeeds and takes the reader over. An empty
// ybjk folder shows no request file is left behind.
void TestCardReader::withoutInterfaceProgramTheReaderIsOurs()
{
    SimulatedInterface sim(m_home.path()); // never started
    writeIni(QStringLiteral("COM=1\r\nCOMIN=1\r\n"), interfaceSection(sim));
    qputenv("ICK_SIM_CARD", "1350211000000123");
    StaffCard read;
    QVERIFY(ReadStaffCard(read));
    QVERIFY(!CardInterface().comIn);
    QVERIFY(QDir(QDir(m_home.path()).filePath(QStringLiteral("ybjk"))).isEmpty());
}

// AUTOC=1 keeps the read from writing any request to the running interface program.
void TestCardReader::autoCKeepsTheInterfaceProgramOut()
{
    SimulatedInterface sim(m_home.path());
    writeIni(QStringLiteral("COM=1\r\nCOMIN=1\r\nAUTOC=1\r\n"), interfaceSection(sim));
    const QString dir = QDir(m_home.path()).filePath(QStringLiteral("ybjk"));
    QVERIFY(sim.start(dir));
    qputenv("ICK_SIM_CARD", "1350211000000123");
    StaffCard read;
    QVERIFY(ReadStaffCard(read));
    QCOMPARE(sim.requests(dir), QByteArray());
}

// The read goes entirely through the interface program: a [reset] request, no reads.log because
// the library is never called, and comIn still true. The simulator's value is expected to become
// the registered CPUK number of operator 1003.
void TestCardReader::cpuCardReadByTheInterfaceProgram()
{
    SimulatedInterface sim(m_home.path());
    // The reader kind VM-NH-YKT gives the reader to the interface program.
    writeIni(QStringLiteral("COM=1\r\nICKJ=VM-NH-YKT\r\nBRKL=YB-CPUK\r\n"),
             interfaceSection(sim, QStringLiteral("0")));
    const QString dir = QDir(m_home.path()).filePath(QStringLiteral("ybjk"));
    QVERIFY(sim.start(dir, {QStringLiteral("--value"), QStringLiteral("AB081234567890ABCDEF")}));
    const QString log = QDir(m_home.path()).filePath(QStringLiteral("reads.log"));
    QFile::remove(log);
    qputenv("ICK_SIM_LOG", log.toLocal8Bit());
    StaffCard read;
    QVERIFY(ReadStaffCard(read));
    QCOMPARE(read.cardNo, QStringLiteral("CPUK1234567890ABCDEF00000000"));
    QCOMPARE(read.operatorId, qint64(1003));
    QCOMPARE(sim.requests(dir), QByteArray("[reset]\r\nrequest=true\r\n"));
    QVERIFY(!QFile::exists(log)); // the library was not asked
    QVERIFY(CardInterface().comIn);
}

// The "invalid card" row expects only the reader's own message; whatever follows it stays silent.
void TestCardReader::insuranceCardReadByTheInterfaceProgram_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("operatorId");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("read") << QStringList{"--cardno", "FZ0012345678"} << qint64(1005)
                          << QStringList{};
    // One message: the reader's own reason (code 21 follows it silently).
    QTest::newRow("invalid card") << QStringList{"--mode", "invalid"} << qint64(0)
                                  << QStringList{"医保读卡失败,valid0=FALSE"};
}

// A read counts as successful exactly when the row expects an operator. Kind YB-FZYB has prefix
// "FZ", so card "FZ0012345678" becomes "FZFZ0012345678", the fixture row for operator 1005.
void TestCardReader::insuranceCardReadByTheInterfaceProgram()
{
    QFETCH(QStringList, options);
    QFETCH(qint64, operatorId);
    QFETCH(QStringList, messages);
    SimulatedInterface sim(m_home.path());
    writeIni(QStringLiteral("COM=1\r\nICKJ=YKT-1\r\nYGKL=YB-FZYB\r\n"),
             interfaceSection(sim, QStringLiteral("0")));
    const QString dir = QDir(m_home.path()).filePath(QStringLiteral("ybjk"));
    QVERIFY(sim.start(dir, options));
    StaffCard read;
    QCOMPARE(ReadStaffCard(read), operatorId != 0);
    QCOMPARE(read.operatorId, operatorId);
    QCOMPARE(sim.requests(dir), QByteArray("[mzghsk]\r\nrequest=true\r\n"));
    QStringList texts;
    for (const ShownMessage &m : std::as_const(shown))
        texts << m.text;
    QCOMPARE(texts, messages);
}

// The expected operators come from the SF rows of IC_YHXX00. The second row's id is the one
// BM_BRXXB0 holds for patient 77. The unregistered rows expect a different message for 15 and 18
// characters.
void TestCardReader::identityCardReadByTheInterfaceProgram_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("operatorId");
    QTest::addColumn<QString>("message");
    QTest::newRow("registered under its 18-digit number")
        << "X110105491231002" << qint64(1006) << "";
    QTest::newRow("found through the patient's card") << "44052419800101001X" << qint64(1007) << "";
    QTest::newRow("15 digits, not registered")
        << "999999999999999" << qint64(0)
        << "请先在院内卡具上将该医保卡入库！如果入库不成功，那该卡可能是作废卡！";
    QTest::newRow("18 digits, not registered")
        << "99999999999999999X" << qint64(0) << "请先在院内卡具上将该医保卡入库！";
}

// With AUTOO=1 the interface program returns card NB0001 and the row's id. An empty expected
// message means no message may be shown at all.
void TestCardReader::identityCardReadByTheInterfaceProgram()
{
    QFETCH(QString, id);
    QFETCH(qint64, operatorId);
    QFETCH(QString, message);
    SimulatedInterface sim(m_home.path());
    writeIni(QStringLiteral("COM=1\r\nYGKL=YB-SFZH\r\nAUTOO=1\r\n"),
             interfaceSection(sim, QStringLiteral("0")));
    const QString dir = QDir(m_home.path()).filePath(QStringLiteral("ybjk"));
    QVERIFY(sim.start(
        dir, {QStringLiteral("--cardno"), QStringLiteral("NB0001"), QStringLiteral("--id"), id}));
    StaffCard read;
    QCOMPARE(ReadStaffCard(read), operatorId != 0);
    QCOMPARE(read.operatorId, operatorId);
    if (message.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
    }
}

// QTEST_MAIN runs the private slots in declaration order, calling init before each test and each
// data row.
QTEST_MAIN(TestCardReader)
#include "tst_cardreader.moc"
