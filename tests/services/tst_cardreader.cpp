// The staff card read through the card reader library (the simulator built in the tree)
// and its look-up in the card register of the real database.
#include "app/LoginIni.h"
#include "app/ui/Messages.h"
#include "app/SessionContext.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/SystemClock.h"
#include "services/CardReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QList<ShownMessage> shown;
bool capture(const ShownMessage &m)
{
    shown.append(m);
    return false;
}

class StillClock : public SystemClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    bool set(const QDateTime &) override { return true; }
};

} // namespace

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

private:
    void writeIni(const QString &ick);
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    QTemporaryDir m_home;
    StillClock m_clock;
};

void TestCardReader::writeIni(const QString &ick)
{
    QFile ini(QDir(m_home.path()).filePath(QStringLiteral("Login.INI")));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(QStringLiteral("[ICK]\r\nDLL=%1\r\n%2").arg(QStringLiteral(ICK_SIMULATOR_PATH), ick).toLatin1());
    ini.close();
    ReadLoginIni();
    PrepareCardSettings();
    ResetCardReader();
}

void TestCardReader::initTestCase()
{
    qputenv("RARIZIROVU_HOME", m_home.path().toLocal8Bit());
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // The card tables as the card functions read them, in the test's own schema.
    QVERIFY2(m_database.exec({
                 QStringLiteral("create table rz_test.IC_KLDM00 (KLDH00 varchar(20), KLLB00 varchar(1), "
                                "KHQZBH varchar(10), SYBZ00 varchar(2))"),
                 QStringLiteral("insert into rz_test.IC_KLDM00 values ('SLE4442','0','', '1'), "
                                "('YB-CARD','1','YB','2'), ('OLDKIND','0','','0')"),
                 QStringLiteral("create table rz_test.IC_YYID00 (YYID00 varchar(20))"),
                 QStringLiteral("create table rz_test.IC_YHXX00 (ICKH00 varchar(40), ICKNBH varchar(40), "
                                "YGBH00 numeric, BRID00 numeric, KMH000 varchar(20), ZT0000 varchar(1))"),
                 QStringLiteral("insert into rz_test.IC_YHXX00 values "
                                "('1350211000000123','1350211000000123',1002,null,' K123 ','1'), "
                                "('1350211000000456','1350211000000456',1001,null,'K456','2'), "
                                "('YBA00000000000789','YBA00000000000789',1004,null,'K789','1')"),
                 QStringLiteral("create table rz_test.XT_XTCS00 (NAME00 varchar(40), VALUE0 varchar(200))"),
             },
                             &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    SetSystemClock(&m_clock);
    Session().HospitalId = QStringLiteral("350211");
}

void TestCardReader::cleanupTestCase()
{
    SetSystemClock(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestCardReader::init()
{
    shown.clear();
    SetMessagePresenter(capture);
    for (const char *name : {"ICK_SIM_CARD", "ICK_SIM_CARD_1", "ICK_SIM_CARD_2", "ICK_SIM_KIND", "ICK_SIM_VERSION"})
        qunsetenv(name);
    m_database.exec(QStringLiteral("delete from rz_test.XT_XTCS00"));
    writeIni(QStringLiteral("COM=1\r\n"));
}

void TestCardReader::settingsAreParsed_data()
{
    QTest::addColumn<QString>("ick");
    QTest::addColumn<QString>("readers");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("defaults") << QString() << QStringLiteral("1 MW-RD-VM SLE4442")
                              << QStringList{QStringLiteral("SLE4442"), QStringLiteral("END")};
    QTest::newRow("two readers, a bad port, second kind")
        << QStringLiteral("COM=3;x\r\nICKJ=MW-RD-VM;MW-CPU\r\nBRKL=YB-ALL,SLE4442;ALL\r\nYGKL2=YB-CARD\r\n")
        << QStringLiteral("3 MW-RD-VM YB-ALL|1 MW-CPU ALL")
        << QStringList{QStringLiteral("SLE4442"), QStringLiteral("YB-CARD"), QStringLiteral("END")};
    QTest::newRow("VELM-750 first of two")
        << QStringLiteral("COM=1;2\r\nICKJ=VELM-750;MW-RD-VM\r\n")
        << QStringLiteral("1 MW-CPU SLE4442|2 MW-RD-VM ") << QStringList{QStringLiteral("SLE4442"), QStringLiteral("END")};
    QTest::newRow("at most four") << QStringLiteral("COM=1;2;3;4;5\r\nICKJ=A;B;C;D;E\r\n")
                                  << QStringLiteral("1 A SLE4442|2 B |3 C |4 D ")
                                  << QStringList{QStringLiteral("SLE4442"), QStringLiteral("END")};
}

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

void TestCardReader::simulatorIsLoaded()
{
    QVERIFY(CardReaderInstalled());
    QCOMPARE(ActiveCardReader()->version(), 20);
}

void TestCardReader::readStaffCard_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("operatorId");
    QTest::addColumn<QString>("message");
    QTest::newRow("valid card") << QStringLiteral("1350211000000123") << true << qint64(1002) << QString();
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
    QTest::newRow("numbers differ") << QStringLiteral("1350211000000123,1350212000000123") << false
                                    << qint64(0)
                                    << QStringLiteral("该卡不是合法卡片！:1350211000000123:1350212000000123");
    QTest::newRow("other hospital") << QStringLiteral("1999999000000123") << false << qint64(0)
                                    << QStringLiteral("该卡不是本院合法使用卡片！");
}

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
    QCOMPARE(m_database.scalar(QStringLiteral("select VALUE0 from rz_test.XT_XTCS00 where NAME00='IC_BBH'")).toString(),
             QStringLiteral("20"));
}

void TestCardReader::secondReaderIsTriedBeforeAnyMessage()
{
    writeIni(QStringLiteral("COM=1;2\r\nICKJ=MW-RD-VM;MW-RD-VM\r\n"));
    qputenv("ICK_SIM_CARD_2", "1350211000000123");
    StaffCard read;
    QVERIFY(ReadStaffCard(read));
    QCOMPARE(read.operatorId, qint64(1002));
    QVERIFY(shown.isEmpty());
}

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

void TestCardReader::olderLibraryIsRefused()
{
    QVERIFY(m_database.exec(QStringLiteral("insert into rz_test.XT_XTCS00 values ('IC_BBH','21')")));
    qputenv("ICK_SIM_CARD", "1350211000000123");
    StaffCard read;
    QVERIFY(!ReadStaffCard(read));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("ICK_DLL.dll动态连接库版本太低，请更新动态连接库ICK_DLL.dll"));
}

QTEST_MAIN(TestCardReader)
#include "tst_cardreader.moc"
