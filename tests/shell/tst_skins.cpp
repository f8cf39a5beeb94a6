// Skins: the skin file format, the shipped skins, the engine on every open window, the skin
// dialog with the operator's choice kept in XT_YHCS00, and ApplyUserSkin after the sign-in.
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "shell/Skins.h"
#include "shell/TfrmSetSkin.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// shown is emptied in init(). Each test therefore counts only the messages it caused itself.
QList<ShownMessage> shown;
bool capture(const ShownMessage &m)
{
    shown.append(m);
    return false;
}

// A failed QVERIFY here returns from this helper only, not from the calling test. Truncate makes
// each rewrite of test.skn leave nothing from an earlier, longer row.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// These are two of the shipped skin names, non-ASCII on purpose. They are used as file names,
// combo items and stored values.
const QString HighContrast = QStringLiteral("高对比度.skn");
const QString Celadon = QStringLiteral("青瓷.skn");

} // namespace

class TestSkins : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void skinFile_data();
    void skinFile();
    void shippedSkins();
    void skinNames();
    void skinPutOnEveryOpenWindowAndTakenOff();
    void brokenSkinLeavesTheDefaultLookAndSaysSoOnce();

    void dialogShowsTheOperatorsSkin_data();
    void dialogShowsTheOperatorsSkin();
    void dialogAppliesAtOnceAndStoresOnOk();
    void dialogCancelKeepsTheStoredChoice();
    void dialogStoreFailureKeepsTheDialogAndTheOldChoice();
    void applyUserSkinAfterSignIn_data();
    void applyUserSkinAfterSignIn();

private:
    QString storedSkin() const;
    void store(const QString &name);
    QTemporaryDir m_home;
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    // This is the application palette taken before any skin is applied. Deactivating a skin must
    // bring windows back to it.
    QPalette m_defaultPalette;
};

void TestSkins::initTestCase()
{
    qputenv("RARIZIROVU_HOME", m_home.path().toUtf8());
    // The shipped skins in the program folder.
    QDir().mkpath(QDir(m_home.path()).filePath(QStringLiteral("skins")));
    // A skins folder is made under the temporary home. Each shipped .skn file is copied into
    // SkinDirectory(), so the tests work on copies.
    for (const QString &name : QDir(QStringLiteral(SKINS_DIR)).entryList({QStringLiteral("*.skn")}, QDir::Files))
        QVERIFY(QFile::copy(QDir(QStringLiteral(SKINS_DIR)).filePath(name), QDir(SkinDirectory()).filePath(name)));
    m_defaultPalette = QApplication::palette();
    TSkinEngine::instance(); // made before any skin: it keeps the default look
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    // Session().OperatorId is set to 1002, the operator whose XT_YHCS00 rows storedSkin() and
    // store() read and write.
    m_module->openMain(m_database.superuser());
    Session().SystemCode = QStringLiteral("Q");
    Session().OperatorId = 1002;
    SetMessagePresenter(capture);
}

void TestSkins::cleanupTestCase()
{
    SetMessagePresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

// Each test starts with no active skin, no stored skin choice and no refusing trigger. The trigger
// is left by dialogStoreFailureKeepsTheDialogAndTheOldChoice.
void TestSkins::init()
{
    shown.clear();
    TSkinEngine::instance()->deactivate();
    m_database.exec(QStringLiteral("delete from XT_YHCS00 where NAME00='SYSTEMSKIN'"));
    m_database.exec(QStringLiteral("drop trigger if exists refuse_skin on XT_YHCS00"));
}

QString TestSkins::storedSkin() const
{
    // string_agg joins every matching row. A duplicate store shows as "a.skn/系统皮肤,b.skn/系统皮肤"
    // instead of one value, and no row gives an empty string.
    return m_database.scalar(QStringLiteral("select string_agg(VALUE0 || '/' || BZ0000, ',') from XT_YHCS00 "
                                            "where YGBH00=1002 and NAME00='SYSTEMSKIN'"))
        .toString();
}

void TestSkins::store(const QString &name)
{
    // The insert fills the columns by position: operator, NAME00, VALUE0, then BZ0000.
    QVERIFY(m_database.exec(QStringLiteral("insert into XT_YHCS00 values (1002, 'SYSTEMSKIN', '%1', '系统皮肤')").arg(name)));
}

void TestSkins::skinFile_data()
{
    // window holds the expected palette Window colour. Rows that set no Window use base, the
    // colour of the unchanged application palette.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("window"); // the palette's Window colour
    QTest::addColumn<QString>("error");
    const QString base = QApplication::palette().color(QPalette::Window).name();
    // A ';' comment after a value is ignored, and the sheet loses its trailing newline. For
    // example, "Window=#102030 ; dark" gives #102030.
    QTest::newRow("palette and sheet") << QByteArray("; a skin\n[Palette]\nWindow=#102030 ; dark\nText=white\n"
                                                     "[StyleSheet]\nQLabel { color: red; }\n")
                                       << true << "QLabel { color: red; }" << "#102030" << "";
    QTest::newRow("sheet only") << QByteArray("QPushButton { font-weight: bold; }\n/* } */\nQLabel { content: \"}\"; }\n")
                                << true << "QPushButton { font-weight: bold; }\n/* } */\nQLabel { content: \"}\"; }"
                                << base << "";
    QTest::newRow("palette only") << QByteArray("[Palette]\r\nWindow=#00ff00\r\n") << true << "" << "#00ff00" << "";
    QTest::newRow("unknown role") << QByteArray("[Palette]\nWindowColour=#000000\n") << false << "" << base
                                  << "皮肤文件已损坏（第 2 行）：";
    QTest::newRow("no colour") << QByteArray("[Palette]\nWindow=#12345z\n") << false << "" << base
                               << "皮肤文件已损坏（第 2 行）：";
    QTest::newRow("text before the sections") << QByteArray("Window=#000000\n[Palette]\n") << false << "" << base
                                              << "皮肤文件已损坏（第 1 行）：";
    QTest::newRow("unbalanced braces") << QByteArray("QLabel { color: red;\n") << false << "" << base
                                       << "皮肤文件已损坏（样式表括号不配对）：";
    // These bytes are not valid UTF-8, so the file is rejected before any parsing.
    QTest::newRow("not UTF-8") << QByteArray("QLabel { font-family: \"\xcb\xce\xcc\xe5\"; }") << false << "" << base
                               << "皮肤文件已损坏（不是 UTF-8 文本）：";
    // Blank lines, a comment and an empty [StyleSheet] section count as no content at all.
    QTest::newRow("empty") << QByteArray("\n; nothing\n[StyleSheet]\n") << false << "" << base
                           << "皮肤文件已损坏（没有内容）：";
}

void TestSkins::skinFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QString, sheet);
    QFETCH(QString, window);
    QFETCH(QString, error);
    const QString path = QDir(m_home.path()).filePath(QStringLiteral("test.skn"));
    writeBytes(path, content);
    SkinFile skin;
    QString why;
    QCOMPARE(ReadSkinFile(path, QApplication::palette(), &skin, &why), ok);
    // The expected error ends in a colon, and ReadSkinFile appends the file's path to it.
    QCOMPARE(why, error.isEmpty() ? QString() : error + path);
    if (ok) {
        QCOMPARE(skin.styleSheet, sheet);
        QCOMPARE(skin.palette.color(QPalette::Window).name(), window);
    }
}

void TestSkins::shippedSkins()
{
    const QStringList names = QDir(QStringLiteral(SKINS_DIR)).entryList({QStringLiteral("*.skn")}, QDir::Files, QDir::Name);
    // Exactly three skins ship, and each must parse with a palette section.
    QCOMPARE(names.size(), 3);
    for (const QString &name : names) {
        SkinFile skin;
        QString error;
        QVERIFY2(ReadSkinFile(QDir(QStringLiteral(SKINS_DIR)).filePath(name), QApplication::palette(), &skin, &error),
                 qPrintable(error));
        QVERIFY(skin.hasPalette);
    }
    // The high-contrast skin: light text on a dark ground.
    SkinFile high;
    QString error;
    QVERIFY(ReadSkinFile(QDir(SkinDirectory()).filePath(HighContrast), QApplication::palette(), &high, &error));
    // The high-contrast skin must have a dark window (lightness under 40) and light window text
    // (lightness over 220).
    QVERIFY(high.palette.color(QPalette::Window).lightness() < 40);
    QVERIFY(high.palette.color(QPalette::WindowText).lightness() > 220);
}

void TestSkins::skinNames()
{
    QTemporaryDir dir;
    // A folder that does not exist still yields the "no skin" entry, so the dialog always has at
    // least one item.
    QCOMPARE(SkinNames(QDir(dir.path()).filePath(QStringLiteral("missing"))), QStringList{NoSkinName});
    for (const char *name : {"b.skn", "a.skn", "notes.txt", "c.SKN.bak"})
        writeBytes(QDir(dir.path()).filePath(QLatin1String(name)), "QLabel {}");
    QDir().mkpath(QDir(dir.path()).filePath(QStringLiteral("folder.skn")));
    // Only files ending in lower-case .skn count. notes.txt, c.SKN.bak and the folder named
    // folder.skn are left out, and the files come sorted after the no-skin entry.
    QCOMPARE(SkinNames(dir.path()), (QStringList{NoSkinName, QStringLiteral("a.skn"), QStringLiteral("b.skn")}));
    QCOMPARE(SkinNames(SkinDirectory()), (QStringList{NoSkinName, QStringLiteral("标准.skn"), Celadon, HighContrast}));
}

void TestSkins::skinPutOnEveryOpenWindowAndTakenOff()
{
    QWidget first;
    auto *button = new QPushButton(QStringLiteral("审核"), &first);
    first.show();
    QWidget second;
    second.show();
    TSkinEngine *engine = TSkinEngine::instance();
    // Both windows are opened before activation, so this checks the skin reaches windows that
    // already exist.
    engine->setSkinFile(QDir(SkinDirectory()).filePath(HighContrast));
    QVERIFY(engine->activate());
    QVERIFY(engine->isActive());
    SkinFile skin;
    QString error;
    // The expected sheet is read from the same file against the default palette and compared with
    // the application-wide style sheet.
    ReadSkinFile(engine->skinFile(), m_defaultPalette, &skin, &error);
    QCOMPARE(qApp->styleSheet(), skin.styleSheet);
    for (QWidget *w : {&first, &second})
        QCOMPARE(w->palette().color(QPalette::Window), QColor(QStringLiteral("#101010")));
    QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(QStringLiteral("#ffffff")));
    // Another skin replaces it on the same windows.
    engine->setSkinFile(QDir(SkinDirectory()).filePath(Celadon));
    QCOMPARE(second.palette().color(QPalette::Window), QColor(QStringLiteral("#e1ede7")));
    engine->deactivate();
    QVERIFY(!engine->isActive());
    QCOMPARE(qApp->styleSheet(), QString());
    QCOMPARE(first.palette().color(QPalette::Window), m_defaultPalette.color(QPalette::Window));
    QVERIFY(shown.isEmpty());
}

// The first activation succeeds so there is an active skin for the broken file to replace.
void TestSkins::brokenSkinLeavesTheDefaultLookAndSaysSoOnce()
{
    const QString broken = QDir(m_home.path()).filePath(QStringLiteral("broken.skn"));
    writeBytes(broken, "QLabel { color: red;");
    TSkinEngine *engine = TSkinEngine::instance();
    engine->setSkinFile(QDir(SkinDirectory()).filePath(HighContrast));
    QVERIFY(engine->activate());
    // The same broken file is tried three times. Each attempt fails, yet only one warning is
    // shown, and the default look is restored.
    for (int i = 0; i < 3; ++i) {
        engine->setSkinFile(broken);
        QVERIFY(!engine->activate());
    }
    QVERIFY(!engine->isActive());
    QCOMPARE(qApp->styleSheet(), QString());
    QCOMPARE(QApplication::palette().color(QPalette::Window), m_defaultPalette.color(QPalette::Window));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageKind::Warning);
    QCOMPARE(shown[0].text, QStringLiteral("皮肤文件已损坏（样式表括号不配对）：") + broken + QStringLiteral("\n将使用默认外观。"));
    // A missing file: its own single message.
    engine->setSkinFile(QDir(SkinDirectory()).filePath(QStringLiteral("deleted.skn")));
    QVERIFY(!engine->activate());
    QVERIFY(!engine->activate());
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[1].text.startsWith(QStringLiteral("皮肤文件不存在：")));
}

void TestSkins::dialogShowsTheOperatorsSkin_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("selected");
    // A null value means no row is stored, while "" is a stored empty VALUE0; both select the
    // no-skin entry. A stored name whose file is gone falls back to the no-skin entry too.
    QTest::newRow("none stored") << QString() << NoSkinName;
    QTest::newRow("empty value") << "" << NoSkinName;
    QTest::newRow("stored skin") << Celadon << Celadon;
    QTest::newRow("deleted skin file") << "deleted.skn" << NoSkinName;
}

void TestSkins::dialogShowsTheOperatorsSkin()
{
    QFETCH(QString, stored);
    QFETCH(QString, selected);
    if (!stored.isNull())
        store(stored);
    TfrmSetSkin dialog;
    dialog.FormCreate();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("皮肤设置"));
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    QVERIFY(combo);
    // The combo is not editable, so only the listed skin names can be chosen.
    QVERIFY(!combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, SkinNames(SkinDirectory()));
    QCOMPARE(combo->currentText(), selected);
    QVERIFY(!TSkinEngine::instance()->isActive()); // showing the choice changes nothing
}

void TestSkins::dialogAppliesAtOnceAndStoresOnOk()
{
    store(Celadon);
    QWidget open; // a window already open
    open.show();
    TfrmSetSkin dialog;
    dialog.FormCreate();
    dialog.show();
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    // Changing the selection applies the skin at once, even to a window opened before the dialog.
    combo->setCurrentText(HighContrast);
    QVERIFY(TSkinEngine::instance()->isActive());
    QCOMPARE(open.palette().color(QPalette::Window), QColor(QStringLiteral("#101010")));
    combo->setCurrentText(NoSkinName);
    QVERIFY(!TSkinEngine::instance()->isActive());
    QCOMPARE(open.palette().color(QPalette::Window), m_defaultPalette.color(QPalette::Window));
    combo->setCurrentText(HighContrast);
    // BitBtn2 accepts the dialog and stores the choice. storedSkin() then shows exactly one row
    // with the fixed BZ0000 label.
    dialog.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(storedSkin(), HighContrast + QStringLiteral("/系统皮肤"));
    QVERIFY(shown.isEmpty());
}

void TestSkins::dialogCancelKeepsTheStoredChoice()
{
    store(Celadon);
    TfrmSetSkin dialog;
    dialog.FormCreate();
    dialog.show();
    dialog.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentText(HighContrast);
    // BitBtn1 rejects the dialog. The stored choice stays, but the skin picked before cancelling
    // stays applied.
    dialog.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(storedSkin(), Celadon + QStringLiteral("/系统皮肤"));
    // The skin picked stays on until the program ends.
    QVERIFY(TSkinEngine::instance()->isActive());
    QCOMPARE(QFileInfo(TSkinEngine::instance()->skinFile()).fileName(), HighContrast);
}

void TestSkins::dialogStoreFailureKeepsTheDialogAndTheOldChoice()
{
    store(Celadon);
    // The trigger makes every insert into XT_YHCS00 fail. init() drops it again before the next
    // test.
    QVERIFY(m_database.exec({QStringLiteral("create or replace function rz_test.refuse_skin() returns trigger language plpgsql as "
                                            "$$ begin raise exception 'skin refused'; end $$"),
                             QStringLiteral("create trigger refuse_skin before insert on XT_YHCS00 for each row "
                                            "execute function rz_test.refuse_skin()")}));
    TfrmSetSkin dialog;
    dialog.FormCreate();
    dialog.show();
    dialog.findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentText(HighContrast);
    dialog.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
    // After the failed store the dialog stays open with no result set, and one error message with
    // the caption 出错 carries the server's text in its text or details.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("出错"));
    QVERIFY2(shown[0].text.contains(QStringLiteral("skin refused")) || shown[0].details.contains(QStringLiteral("skin refused")),
             qPrintable(shown[0].text + shown[0].details));
    // The delete went back with the failed insert: the old choice is still there.
    QCOMPARE(storedSkin(), Celadon + QStringLiteral("/系统皮肤"));
    QVERIFY(TSkinEngine::instance()->isActive());
}

void TestSkins::applyUserSkinAfterSignIn_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("messages");
    // A stored skin is activated with no message. No row or the no-skin name leaves the default
    // look. A missing file leaves it too and shows one message.
    QTest::newRow("stored skin") << HighContrast << true << 0;
    QTest::newRow("none") << QString() << false << 0;
    QTest::newRow("无") << NoSkinName << false << 0;
    QTest::newRow("deleted file") << "gone.skn" << false << 1;
}

void TestSkins::applyUserSkinAfterSignIn()
{
    QFETCH(QString, stored);
    QFETCH(bool, active);
    QFETCH(int, messages);
    if (!stored.isNull())
        store(stored);
    ApplyUserSkin();
    QCOMPARE(TSkinEngine::instance()->isActive(), active);
    // With no stored row the engine reports the no-skin name as its file name. Otherwise it
    // reports the stored name, even when that file is missing.
    QCOMPARE(QFileInfo(TSkinEngine::instance()->skinFile()).fileName(), stored.isNull() ? NoSkinName : stored);
    QCOMPARE(shown.size(), messages);
    // The application style sheet is empty exactly when no skin is active.
    QCOMPARE(qApp->styleSheet().isEmpty(), !active);
}

QTEST_MAIN(TestSkins)
#include "tst_skins.moc"
