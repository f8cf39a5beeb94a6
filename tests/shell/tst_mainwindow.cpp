// The main window as the start sequence creates it for a signed-in operator: actions,
// shortcut buttons, opening business windows by name, the shortcut panel following the
// child windows, the window tab bar, and closing with confirmation.
#include "app/AppError.h"
#include "app/ui/Messages.h"
#include "app/SessionContext.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "shell/ChildWindows.h"
#include "shell/Tfrmmain.h"
#include "shell/WindowTabBar.h"
#include "widgets/DataGrid.h"
#include "widgets/GridAgent.h"
#include "widgets/GridFilter.h"
#include "widgets/HistoryDialog.h"
#include "widgets/InputEditBDE.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Returns one list that lives for the whole run and holds every message the presenter received;
// init clears it before each test, so counts such as shown().size() == 1 refer to the current test
// only.
QList<ShownMessage> &shown()
{
    static QList<ShownMessage> messages;
    return messages;
}

// The answer capture gives to any message, shared by all tests; init sets it back to false, so a
// question such as the exit confirmation is answered No unless a test sets it to true first.
bool &answerYes()
{
    static bool yes = false;
    return yes;
}

// Message presenter installed in initTestCase: it records the message and then returns the current
// answer, so a test can check both the text shown and what the code does with a Yes or a No.
bool capture(const ShownMessage &m)
{
    shown() << m;
    return answerYes();
}

// A business window for the tests.
class TestWindow : public TfrmOperateModel
{
public:
    // Each construction bumps created, which lets tests tell a new window from a reused one; for
    // example, opening the same name twice must leave the count at 1.
    explicit TestWindow(const QString &caption)
    {
        setWindowTitle(caption);
        ++created;
    }
    // An operator keeping unsaved work: the window refuses to close.
    void FormClose(CloseAction &action) override
    {
        // Setting the action to caNone makes the close fail, and the base FormClose is skipped;
        // childKeepingItsWorkKeepsTheProgram uses this to check that one refusing child stops the
        // main window from closing.
        if (keepOpen) {
            action = CloseAction::caNone;
            return;
        }
        TfrmOperateModel::FormClose(action);
    }
    // Counts TestWindow constructions for every name registered through registerTestWindow; only
    // init resets it.
    static int created;
    // Shared by every TestWindow; the test that sets it clears it again before returning, so later
    // tests and cleanup close their windows as usual.
    static bool keepOpen;
};
int TestWindow::created = 0;
bool TestWindow::keepOpen = false;

// A business window whose preparation fails (the database refused, say).
class FailingWindow : public TfrmOperateModel
{
public:
    // The constructor and destructor counts let failedFirstShowShowsNoWindow check that the window
    // built for a failed preparation is destroyed rather than kept: created 1, destroyed 1.
    FailingWindow() { ++created; }
    ~FailingWindow() override { ++destroyed; }
    // Unlike TestWindow::created, these are not reset by init; the one test that uses them zeroes
    // them itself.
    static int created, destroyed, prepared;

protected:
    // Counts every preparation attempt and throws while fail is set; the test expects the
    // AppError's own text as the one message shown.
    void FirstShow() override
    {
        ++prepared;
        if (fail)
            throw AppError(QStringLiteral("读取权限失败"));
    }

public:
    // Starts true, and the test sets it explicitly both before the failing open and before the
    // successful one.
    static bool fail;
};
int FailingWindow::created = 0;
int FailingWindow::destroyed = 0;
int FailingWindow::prepared = 0;
bool FailingWindow::fail = true;

// The caption is captured by value, because the factory runs later, at each OpenChildWindow, after
// this function's argument has gone.
void registerTestWindow(const QString &name, const QString &caption)
{
    RegisterChildWindow(name, [caption] { return new TestWindow(caption); });
}

} // namespace

// Qt Test runs the private slots in declaration order, and several tests rely on it:
// exitClosesAfterYes must come last because it destroys the shared main window.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void captionAndMenuBuiltOnShow();
    void actionList_data();
    void actionList();
    void buttonPositions_data();
    void buttonPositions();
    void shortcutPositionFormula_data();
    void shortcutPositionFormula();
    void registrarsRunWhenShown();
    void openByNameTwiceBringsFirstForward();
    void openByNameIgnoresCase();
    void unregisteredNameShowsMessage();
    void failingFactoryShowsItsOwnError();
    void failedFirstShowShowsNoWindow();
    void businessActionOpensItsWindow();
    void comparisonActionsCreateNewInstances();
    void comparisonActionWithoutWindowShowsMessage();
    void childWindowBaseSettings();
    void shortcutPanelHiddenWhileChildActive();
    void lastChildClosingShowsPanelAndRepaints();
    void closingOneOfTwoKeepsPanelHidden();
    void childClosingItselfLeavesTheFrame();
    void childOpenedOverAMaximisedOneFillsTheArea();
    void tabBarFollowsChildren();
    void tabChangeActivatesChild();
    void tabPopupOnlyOverTab();
    void tabBarSwitch_data();
    void tabBarSwitch();
    void tabImage();
    void escapeAsksAndNoKeepsRunning();
    void escapeClosingADialogAsksNothing_data();
    void escapeClosingADialogAsksNothing();
    void escapeInABusinessWindowAsksNothing();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterPressesAShortcutButton();
    void ctrlTabLeavesAGridInsideTheFrame();
    void childKeepingItsWorkKeepsTheProgram();
    void exitClosesAfterYes(); // last: the window is gone afterwards

private:
    // Writes Login.INI into the temporary home, truncating any earlier content.
    void writeLoginIni(const QString &content);
    // Polls the main window's tab bar until it shows count tabs, for up to one second.
    void waitForTabs(int count);

    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    // The temporary directory used as the program's home through the environment variable set in
    // initTestCase; Login.INI and the tab image are written here and removed again by the tests.
    QTemporaryDir m_home;
    // A QPointer, so it turns null once exitClosesAfterYes deletes the main window; cleanup checks
    // it, and cleanupTestCase deletes a null pointer, which does nothing.
    QPointer<Tfrmmain> m_main;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before CreateMainWindow, so every file the main window and its tab bars look for is
    // resolved inside the temporary directory.
    qputenv("RARIZIROVU_HOME", m_home.path().toUtf8());
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // Installed before the main window is created, so any message raised while it is created and
    // shown goes to capture instead of a real dialog.
    SetMessagePresenter(&capture);
    Session().SystemCode = QStringLiteral("Q");
    Session().OperatorId = 0;
    // Added before CreateMainWindow; registrarsRunWhenShown then checks that the name is
    // registered, which shows that registrars run while the main window is created and shown.
    AddChildWindowRegistrar([] { registerTestWindow(QStringLiteral("FrmYB_ZYFYSH"), QStringLiteral("住院医保审核")); });
    QVERIFY(CreateMainWindow());
    m_main = MainForm();
    QVERIFY(m_main);
    // Waiting for exposure means the show logic that builds the menu and starts the timers has run
    // before the first test.
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
}

// The presenter is removed first, and the data module is released before the test database is
// dropped.
void TestMainWindow::cleanupTestCase()
{
    SetMessagePresenter(nullptr);
    delete m_main.data();
    m_module.reset();
    m_database.drop();
}

// Resets the shared statics so each test counts only its own messages and windows and answers No
// by default.
void TestMainWindow::init()
{
    shown().clear();
    answerYes() = false;
    TestWindow::created = 0;
}

// Closing can finish after closeChildWindows returns, so the count is polled; once the main window
// is gone there is nothing left to close.
void TestMainWindow::cleanup()
{
    if (m_main) {
        m_main->closeChildWindows();
        QTRY_COMPARE(m_main->childWindows().size(), 0);
    }
}

void TestMainWindow::writeLoginIni(const QString &content)
{
    // The file name and location match what tabBarSwitch expects the tab bar to read from the home
    // directory.
    QFile file(QDir(m_home.path()).filePath(QStringLiteral("Login.INI")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // toLatin1 is enough here because the ini rows in tabBarSwitch_data are plain ASCII.
    file.write(content.toLatin1());
}

void TestMainWindow::waitForTabs(int count)
{
    // The tab bar refreshes on its own timer (200 ms, checked in tabBarFollowsChildren), so its
    // count lags behind the child windows and has to be polled.
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowTabBar()->tabs()->count(), count, 1000);
}

void TestMainWindow::captionAndMenuBuiltOnShow()
{
    QCOMPARE(m_main->windowTitle(), QStringLiteral("dazuride"));
    QVERIFY(m_main->isMaximized());
    QVERIFY(!m_main->ToolBar1()->isVisible());
    QCOMPARE(m_main->Timer1()->interval(), 10);
    QVERIFY(m_main->Timer1()->isActive());
    QVERIFY(shown().isEmpty());
    // Operator 0 after the show: every action enabled, but lock, password and log-out stay
    // disabled while their dialogs are not there.
    const QStringList dialogActions = {QStringLiteral("XT_XTSD"), QStringLiteral("XT_XGKL"),
                                       QStringLiteral("XT_XTZX")};
    // Checks, for each action, that it is enabled exactly when it is not one of the three dialog
    // actions: the != works as an exclusive-or.
    for (QAction *a : m_main->ActionListMenu())
        QVERIFY2(a->isEnabled() != dialogActions.contains(a->objectName()),
                 qPrintable(a->objectName()));
    QVERIFY(m_main->TopBtn()->isVisible());

    // With all three hooks present, rebuilding the menu enables the dialog actions; setting the
    // hooks back to nullptr and rebuilding again restores the disabled state, so later tests see
    // the menu as it was first shown.
    ShellHooks().lock = [] {};
    ShellHooks().changePassword = [] {};
    ShellHooks().logOut = [](int) {};
    m_main->BuildMenu();
    for (const QString &name : dialogActions)
        QVERIFY2(m_main->actionNamed(name)->isEnabled(), qPrintable(name));
    ShellHooks().lock = nullptr;
    ShellHooks().changePassword = nullptr;
    ShellHooks().logOut = nullptr;
    m_main->BuildMenu();
    for (const QString &name : dialogActions)
        QVERIFY2(!m_main->actionNamed(name)->isEnabled(), qPrintable(name));
}

void TestMainWindow::actionList_data()
{
    // Each row pins one action by its position: index runs 0 to 24 in row order, matching the 25
    // actions that actionList requires.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("caption");
    const char *rows[][3] = {
        {"YNYBBD", "SJBD", "门诊医保结算数据比对"},
        {"XT_XTWH", "", "系统维护"},
        {"XT_XTSD", "XTWH", "系统锁定"},
        {"XT_XGKL", "XTWH", "修改口令"},
        {"XT_XTZX", "XTWH", "注销"},
        {"XT_XTTC", "XTWH", "退出"},
        {"Action_Zy_YnYbSjBd", "", "住院院内医保数据比对"},
        {"MZ_YBFYFX_BR", "", "门诊医保费用分析（按病人）"},
        {"MZ_YBFYFX_YS", "", "门诊医保费用分析（按医生）"},
        {"ZY_YBFYFX_BR", "", "住院医保费用分析（按病人）"},
        {"ZY_YBFYFX_BQ", "", "住院医保费用分析（按病区）"},
        {"ZY_CYBRFYBB", "", "出院病人费用报表"},
        {"YB_MZFYSH", "", "门诊医保审核"},
        {"YB_ZYFYSH", "", "住院医保审核"},
        {"YB_DZXSHQXWH", "XTWH", "权限维护(对应医保中心)"},
        {"ACTION_BB_ZYXNHMLWYZBTJBB", "BBTJ", "住院新农合目录外药占比统计报表"},
        {"ACTION_BB_ZYKSSRTQDBB", "BBTJ", "住院科室收入同期对比表"},
        {"ACTION_BB_MZCJFYBB", "BBTJ", "门诊次均费用报表"},
        {"ACTION_BB_MZKSSRTQDBB", "BBTJ", "门诊科室收入同期对比"},
        {"ACTION_BB_ZYCJFYBB", "BBTJ", "住院次均费用报表"},
        {"ACTION_BB_MZYSCJFYBB", "BBTJ", "门诊医生次均费用报表"},
        {"ACTION_BB_YBSRZZSRBL", "BBTJ", "门诊/住院医保收入占总收入比例"},
        {"YB_BBYBDZXQXWH", "XTWH", "报表权限分配(医保大中心)"},
        {"ACTION_BB_GYBDZXCJFYBB", "BBTJ", "住院各医保大中心次均费用"},
        {"YB_SHGZWH", "XTWH", "审核规则维护"},
    };
    int i = 0;
    for (const auto &r : rows) {
        // The action name doubles as the row tag, so a failure names the action that differs.
        QTest::newRow(r[0]) << i++ << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1])
                            << QString::fromUtf8(r[2]);
    }
}

void TestMainWindow::actionList()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, caption);
    // Re-checked in every row, so an extra or missing action fails even when the compared position
    // still matches.
    QCOMPARE(m_main->ActionListMenu().size(), 25);
    const QAction *a = m_main->ActionListMenu().at(index);
    QCOMPARE(a->objectName(), name);
    QCOMPARE(a->property("category").toString(), category);
    QCOMPARE(a->text(), caption);
}

void TestMainWindow::buttonPositions_data()
{
    // Ten buttons in two columns (x 204 and 665) and five rows for a 1024x768 screen; every point
    // fits x = width × 0.2 or 0.65 and y = (height − 104) × 0.15 × (row + 1), truncated: 664 ×
    // 0.45 = 298.8 gives 298.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("1 left") << "YB_MZFYSH" << "门诊医保审核" << QPoint(204, 99);
    QTest::newRow("1 right") << "YB_ZYFYSH" << "住院医保审核" << QPoint(665, 99);
    QTest::newRow("2 left") << "ACTION_BB_MZCJFYBB" << "门诊次均费用报表" << QPoint(204, 199);
    QTest::newRow("2 right") << "ACTION_BB_ZYCJFYBB" << "住院次均费用报表" << QPoint(665, 199);
    QTest::newRow("3 left") << "ACTION_BB_MZKSSRTQDBB" << "门诊科室收入同期对比" << QPoint(204, 298);
    QTest::newRow("3 right") << "ACTION_BB_ZYKSSRTQDBB" << "住院科室收入同期对比表" << QPoint(665, 298);
    QTest::newRow("4 left") << "ACTION_BB_MZYSCJFYBB" << "门诊医生次均费用报表" << QPoint(204, 398);
    QTest::newRow("4 right") << "ACTION_BB_ZYXNHMLWYZBTJBB" << "住院新农合目录外药占比" << QPoint(665, 398);
    QTest::newRow("5 left") << "ACTION_BB_YBSRZZSRBL" << "门/住医保收入占总收入比" << QPoint(204, 498);
    QTest::newRow("5 right") << "ACTION_BB_GYBDZXCJFYBB" << "住院各医保大中心次均费用" << QPoint(665, 498);
}

void TestMainWindow::buttonPositions()
{
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QFETCH(QPoint, position);
    // A fixed size makes the positions independent of the screen the test runs on.
    m_main->placeShortcutButtons(QSize(1024, 768));
    QCOMPARE(m_main->shortcutButtons().size(), 10);
    TRoundButton *button = nullptr;
    // Finds the button by its action's object name; if two matched, the last one would win.
    for (TRoundButton *b : m_main->shortcutButtons()) {
        if (b->action()->objectName() == action)
            button = b;
    }
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->pos(), position);
    QCOMPARE(button->size(), QSize(201, 47));
    QCOMPARE(button->parentWidget(), m_main->TopBtn());
    // The button follows its action.
    button->action()->setEnabled(false);
    QVERIFY(!button->isEnabled());
    button->action()->setEnabled(true);
    QVERIFY(button->isEnabled());
}

void TestMainWindow::shortcutPositionFormula_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QPoint>("expected");
    // 1600 × 0.2 = 320 and (1000 − 104) × 0.15 = 134.4, truncated to 134; the last button is at
    // 1600 × 0.65 = 1040 and 896 × 0.75 = 672.
    QTest::newRow("1600x1000 first") << QSize(1600, 1000) << 0 << 0 << QPoint(320, 134);
    QTest::newRow("1600x1000 last") << QSize(1600, 1000) << 4 << 1 << QPoint(1040, 672);
    // Exact products stay exact: (124 - 104) x 0.45 = 9, 10 x 0.65 = 6.5 -> 6.
    QTest::newRow("exact product") << QSize(10, 124) << 2 << 1 << QPoint(6, 9);
    // (1080 − 104) × 0.45 = 439.2 gives 439, and 1920 × 0.2 = 384.
    QTest::newRow("1920x1080 row 3") << QSize(1920, 1080) << 2 << 0 << QPoint(384, 439);
}

void TestMainWindow::shortcutPositionFormula()
{
    QFETCH(QSize, screen);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QPoint, expected);
    // Tests the free position function directly, without placing any button.
    QCOMPARE(ShortcutButtonPosition(screen, row, column), expected);
}

void TestMainWindow::registrarsRunWhenShown()
{
    QVERIFY(IsChildWindowRegistered(QStringLiteral("FrmYB_ZYFYSH")));
}

// Opening an already open name returns the same widget and activates it instead of building a
// second one, so created stays at 2 and the first window becomes active again.
void TestMainWindow::openByNameTwiceBringsFirstForward()
{
    registerTestWindow(QStringLiteral("FrmYB_MZFYSH"), QStringLiteral("门诊医保审核"));
    QWidget *first = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QVERIFY(first);
    QWidget *other = OpenChildWindow(QStringLiteral("FrmYB_MZFYSH"));
    QCOMPARE(m_main->mdiArea()->activeSubWindow()->widget(), other);
    QWidget *again = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QCOMPARE(again, first);
    QCOMPARE(TestWindow::created, 2);
    QCOMPARE(m_main->childWindows().size(), 2);
    QCOMPARE(m_main->mdiArea()->activeSubWindow()->widget(), first);
    // The child's object name is the registered name, which the tab bar and the lookup by name
    // both use.
    QCOMPARE(first->objectName(), QStringLiteral("FrmYB_ZYFYSH"));
    // Removed again so that the registry holds only the registrar's name when the next test
    // starts.
    UnregisterChildWindow(QStringLiteral("FrmYB_MZFYSH"));
}

// Lookup ignores case both among open windows and in the registry; the new window keeps the
// registered spelling, not the requested one.
void TestMainWindow::openByNameIgnoresCase()
{
    QWidget *first = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QCOMPARE(OpenChildWindow(QStringLiteral("frmyb_zyfysh")), first);
    QCOMPARE(TestWindow::created, 1);
    m_main->closeChildWindows();
    QTRY_COMPARE(m_main->childWindows().size(), 0);
    // Registered names are found without regard to case too.
    QWidget *lower = OpenChildWindow(QStringLiteral("FRMYB_ZYFYSH"));
    QVERIFY(lower);
    QCOMPARE(lower->objectName(), QStringLiteral("FrmYB_ZYFYSH"));
}

void TestMainWindow::unregisteredNameShowsMessage()
{
    // An unknown name gives nullptr and one Error message made of the name followed by a fixed
    // text, and no frame is left behind.
    QCOMPARE(OpenChildWindow(QStringLiteral("frm_BB_NOTHING")), nullptr);
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, QStringLiteral("frm_BB_NOTHING没有注册,请在TfrmMain.FormShow中注册! "));
    QCOMPARE(shown().first().kind, MessageKind::Error);
    QCOMPARE(m_main->childWindows().size(), 0);
}

void TestMainWindow::failingFactoryShowsItsOwnError()
{
    // The factory throws instead of returning a window.
    RegisterChildWindow(QStringLiteral("frm_Throws"), []() -> QWidget * {
        throw AppError(QStringLiteral("窗口初始化失败：缺少参数"));
    });
    QCOMPARE(OpenChildWindow(QStringLiteral("frm_Throws")), nullptr);
    // Unregistered before the checks, because a failing QCOMPARE returns from the test and would
    // otherwise leave frm_Throws registered.
    UnregisterChildWindow(QStringLiteral("frm_Throws"));
    QCOMPARE(shown().size(), 1);
    // The message is the error's own text, not the message for an unregistered name.
    QCOMPARE(shown().first().text, QStringLiteral("窗口初始化失败：缺少参数"));
    QCOMPARE(m_main->childWindows().size(), 0);
}

void TestMainWindow::failedFirstShowShowsNoWindow()
{
    RegisterChildWindow(QStringLiteral("frm_Failing"), [] { return new FailingWindow; });
    FailingWindow::created = FailingWindow::destroyed = FailingWindow::prepared = 0;
    FailingWindow::fail = true;
    // OpenChildWindow runs FirstShow before returning, so the failure is reported and the window
    // removed synchronously: no child, no sub-window.
    QCOMPARE(OpenChildWindow(QStringLiteral("frm_Failing")), nullptr);
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, QStringLiteral("读取权限失败"));
    QCOMPARE(FailingWindow::created, 1);
    QCOMPARE(FailingWindow::destroyed, 1);
    QCOMPARE(m_main->childWindows().size(), 0);
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 0);
    // Once it can prepare, it opens, prepared once however often it is asked for.
    FailingWindow::fail = false;
    QWidget *w = OpenChildWindow(QStringLiteral("frm_Failing"));
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(OpenChildWindow(QStringLiteral("frm_Failing")), w);
    // Two preparations: one for the failed attempt and one for the success; asking for the open
    // window again reuses it without preparing it again.
    QCOMPARE(FailingWindow::prepared, 2);
    UnregisterChildWindow(QStringLiteral("frm_Failing"));
}

void TestMainWindow::businessActionOpensItsWindow()
{
    // Triggering the audit action opens the window registered as FrmYB_ZYFYSH.
    m_main->actionNamed(QStringLiteral("YB_ZYFYSH"))->trigger();
    QCOMPARE(m_main->childWindows().size(), 1);
    QCOMPARE(m_main->childWindows().first()->widget()->objectName(), QStringLiteral("FrmYB_ZYFYSH"));
    // This report action asks for frm_BB_MZCJFYBB, which is not registered, so the error message
    // is shown instead.
    m_main->actionNamed(QStringLiteral("ACTION_BB_MZCJFYBB"))->trigger();
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, QStringLiteral("frm_BB_MZCJFYBB没有注册,请在TfrmMain.FormShow中注册! "));
}

void TestMainWindow::comparisonActionsCreateNewInstances()
{
    registerTestWindow(QStringLiteral("frmYB_MZJSDB"), QStringLiteral("门诊医保结算数据比对"));
    QAction *compare = m_main->actionNamed(QStringLiteral("YNYBBD"));
    // Unlike opening by name, each trigger builds a new window: three triggers give three
    // instances, and from the second one on the object names get suffixes _1 and _2.
    compare->trigger();
    compare->trigger();
    compare->trigger();
    QCOMPARE(TestWindow::created, 3);
    QStringList names;
    for (QMdiSubWindow *sub : m_main->childWindows())
        names << sub->widget()->objectName();
    QCOMPARE(names, (QStringList{"frmYB_MZJSDB", "frmYB_MZJSDB_1", "frmYB_MZJSDB_2"}));
    UnregisterChildWindow(QStringLiteral("frmYB_MZJSDB"));
}

void TestMainWindow::comparisonActionWithoutWindowShowsMessage()
{
    // This action asks for a lower-case name that is not registered, so it ends in the message and
    // opens nothing.
    m_main->actionNamed(QStringLiteral("ZY_YBFYFX_BQ"))->trigger();
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, QStringLiteral("frm_zy_ybfyfx_bq没有注册,请在TfrmMain.FormShow中注册! "));
    QCOMPARE(m_main->childWindows().size(), 0);
}

void TestMainWindow::childWindowBaseSettings()
{
    // A root window made on the stack and never framed, used only for its defaults: caption, font
    // family and 15-pixel font.
    TfrmRootModel root;
    QCOMPARE(root.windowTitle(), QStringLiteral("frmRootModel"));
    QCOMPARE(root.font().family(), QStringLiteral("宋体"));
    QCOMPARE(root.font().pixelSize(), 15);
    // Made on the heap because ShowChildWindow puts it in a frame inside the main window's MDI
    // area; cleanup closes it with the other children.
    auto *operate = new TfrmOperateModel;
    QCOMPARE(operate->windowTitle(), QStringLiteral("子窗体模板--业务类"));
    QCOMPARE(operate->size(), QSize(695, 449));
    QVERIFY(!operate->subWindow()); // the frame takes it when it is shown
    QVERIFY(ShowChildWindow(operate));
    QVERIFY(operate->subWindow());
    QCOMPARE(operate->subWindow()->mdiArea(), m_main->mdiArea());
    // Framing keeps the window's own 695x449 size.
    QCOMPARE(operate->size(), QSize(695, 449));
    QVERIFY(operate->isVisible());
}

void TestMainWindow::shortcutPanelHiddenWhileChildActive()
{
    QVERIFY(m_main->TopBtn()->isVisible());
    // Activating a child hides the shortcut panel.
    OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QVERIFY(!m_main->TopBtn()->isVisible());
}

void TestMainWindow::lastChildClosingShowsPanelAndRepaints()
{
    QWidget *child = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QVERIFY(!m_main->TopBtn()->isVisible());
    // Timer1 fires every 10 ms and clears the repaint flag; stopping it keeps the flag set long
    // enough to be seen right after the last child closes.
    m_main->Timer1()->stop(); // see the flag before the timer clears it
    qobject_cast<QMdiSubWindow *>(child->parentWidget())->close();
    QVERIFY(m_main->TopBtn()->isVisible());
    QVERIFY(MainRepaintFlag());
    m_main->Timer1()->start();
    // Once the timer runs again, it clears the flag within 200 ms while the panel stays visible.
    QTRY_VERIFY_WITH_TIMEOUT(!MainRepaintFlag(), 200);
    QVERIFY(m_main->TopBtn()->isVisible());
}

void TestMainWindow::closingOneOfTwoKeepsPanelHidden()
{
    registerTestWindow(QStringLiteral("FrmYB_MZFYSH"), QStringLiteral("门诊医保审核"));
    QWidget *first = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QWidget *second = OpenChildWindow(QStringLiteral("FrmYB_MZFYSH"));
    // Cleared first, so that a close which set it would be noticed.
    SetMainRepaintFlag(false);
    // Closing one of two children leaves the panel hidden and the repaint flag unset; only closing
    // the last child shows the panel.
    qobject_cast<QMdiSubWindow *>(second->parentWidget())->close();
    QTRY_COMPARE(m_main->childWindows().size(), 1);
    QVERIFY(!m_main->TopBtn()->isVisible());
    QVERIFY(!MainRepaintFlag());
    BringChildToFront(first);
    QVERIFY(!m_main->TopBtn()->isVisible());
    UnregisterChildWindow(QStringLiteral("FrmYB_MZFYSH"));
}

void TestMainWindow::childClosingItselfLeavesTheFrame()
{
    QPointer<QWidget> child = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    // Closing the business window itself, not its frame, still removes the frame: the widget is
    // deleted (the QPointer turns null) and the panel reappears.
    child->close();
    QTRY_COMPARE(m_main->childWindows().size(), 0);
    QTRY_VERIFY(child.isNull());
    QTRY_COMPARE(m_main->mdiArea()->subWindowList().size(), 0);
    QVERIFY(m_main->TopBtn()->isVisible());
}

// The area maximises a frame opened while the active one is maximised: the new frame fills
// the area like the one before it, rather than keeping the state at the window's own size.
void TestMainWindow::childOpenedOverAMaximisedOneFillsTheArea()
{
    registerTestWindow(QStringLiteral("FrmYB_MZFYSH"), QStringLiteral("门诊医保审核"));
    QWidget *first = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    auto *firstFrame = qobject_cast<QMdiSubWindow *>(first->parentWidget());
    firstFrame->showMaximized();
    // The viewport rectangle is the area a maximised frame should cover; geometry is polled
    // because maximising can finish later.
    const QRect area = m_main->mdiArea()->viewport()->rect();
    QTRY_COMPARE(firstFrame->geometry(), area);
    QWidget *second = OpenChildWindow(QStringLiteral("FrmYB_MZFYSH"));
    auto *secondFrame = qobject_cast<QMdiSubWindow *>(second->parentWidget());
    QVERIFY(secondFrame->isMaximized());
    QTRY_COMPARE(secondFrame->geometry(), area);
    // The frames are closed here, since a maximised frame would otherwise stay maximised for the
    // windows of later tests.
    secondFrame->close();
    firstFrame->close();
    QTRY_COMPARE(m_main->childWindows().size(), 0);
    UnregisterChildWindow(QStringLiteral("FrmYB_MZFYSH"));
}

void TestMainWindow::tabBarFollowsChildren()
{
    WindowTabBar *bar = MainWindowTabBar();
    QVERIFY(bar);
    // The bar refreshes every 200 ms and sits on a 23-pixel panel.
    QCOMPARE(bar->timer()->interval(), 200);
    QVERIFY(bar->timer()->isActive());
    QCOMPARE(bar->panel()->height(), 23);
    QVERIFY(bar->panel()->isVisible());
    registerTestWindow(QStringLiteral("FrmYB_MZFYSH"), QStringLiteral("门诊医保审核"));
    OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QWidget *second = OpenChildWindow(QStringLiteral("FrmYB_MZFYSH"));
    waitForTabs(2);
    // Each tab is named after its window's object name with _XTBST added, shows the window's
    // title, and the newest child's tab becomes current.
    QCOMPARE(bar->tabName(0), QStringLiteral("FrmYB_ZYFYSH_XTBST"));
    QCOMPARE(bar->tabs()->tabText(0), QStringLiteral("住院医保审核"));
    QCOMPARE(bar->tabName(1), QStringLiteral("FrmYB_MZFYSH_XTBST"));
    QCOMPARE(bar->tabs()->currentIndex(), 1);
    second->close();
    // Closing a child drops its tab on the next refresh, leaving the other window's tab first.
    waitForTabs(1);
    QCOMPARE(bar->tabName(0), QStringLiteral("FrmYB_ZYFYSH_XTBST"));
    UnregisterChildWindow(QStringLiteral("FrmYB_MZFYSH"));
}

void TestMainWindow::tabChangeActivatesChild()
{
    WindowTabBar *bar = MainWindowTabBar();
    registerTestWindow(QStringLiteral("FrmYB_MZFYSH"), QStringLiteral("门诊医保审核"));
    QWidget *first = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QWidget *second = OpenChildWindow(QStringLiteral("FrmYB_MZFYSH"));
    waitForTabs(2);
    // Selecting a tab activates its child; BringChildToFront then shows the other direction, a
    // child becoming active selects its tab.
    bar->tabs()->setCurrentIndex(0);
    QCOMPARE(m_main->mdiArea()->activeSubWindow()->widget(), first);
    // Activating a child selects its tab.
    BringChildToFront(second);
    QCOMPARE(bar->tabs()->currentIndex(), 1);
    UnregisterChildWindow(QStringLiteral("FrmYB_MZFYSH"));
}

void TestMainWindow::tabPopupOnlyOverTab()
{
    WindowTabBar *bar = MainWindowTabBar();
    OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    waitForTabs(1);
    QTabBar *tabs = bar->tabs();
    // A right press over a tab records that tab's window name, and a press over empty bar space
    // clears it.
    QTest::mousePress(tabs, Qt::RightButton, {}, tabs->tabRect(0).center());
    QCOMPARE(bar->pressedWindowName(), QStringLiteral("FrmYB_ZYFYSH"));
    // A point near the right edge of the bar, confirmed by tabAt to lie outside every tab.
    const QPoint empty(tabs->width() - 2, tabs->height() / 2);
    QCOMPARE(tabs->tabAt(empty), -1);
    QTest::mousePress(tabs, Qt::RightButton, {}, empty);
    QCOMPARE(bar->pressedWindowName(), QString());
    // A context-menu request over no tab leaves the popup hidden; the popup holds a single action
    // with the close caption.
    QContextMenuEvent overNothing(QContextMenuEvent::Mouse, empty, tabs->mapToGlobal(empty));
    QApplication::sendEvent(tabs, &overNothing);
    QVERIFY(!bar->popup()->isVisible());
    QCOMPARE(bar->popup()->actions().size(), 1);
    QCOMPARE(bar->popup()->actions().first()->text(), QStringLiteral("关闭"));

    // Pressing on the tab first sets the name the close action acts on; triggering it closes that
    // window, and its tab goes on the next refresh.
    QTest::mousePress(tabs, Qt::RightButton, {}, tabs->tabRect(0).center());
    bar->popup()->actions().first()->trigger();
    QTRY_COMPARE(m_main->childWindows().size(), 0);
    waitForTabs(0);
}

void TestMainWindow::tabBarSwitch_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("made");
    // A value of N or n turns the bar off, and the section name's case does not matter; Y, a
    // missing key or a missing file all leave it on.
    QTest::newRow("N") << "[other]\r\nSFXSGJL=N\r\n" << false;
    QTest::newRow("n") << "[OTHER]\r\nSFXSGJL=n\r\n" << false;
    QTest::newRow("Y") << "[other]\r\nSFXSGJL=Y\r\n" << true;
    QTest::newRow("no key") << "[other]\r\nSFDXTYX=Y\r\n" << true;
    QTest::newRow("no file") << "" << true;
}

void TestMainWindow::tabBarSwitch()
{
    QFETCH(QString, ini);
    QFETCH(bool, made);
    // The no-file row writes nothing, so the bar is created with no Login.INI present.
    if (!ini.isEmpty())
        writeLoginIni(ini);
    // A separate main window, so each row creates a fresh bar without touching the shared one.
    Tfrmmain other;
    WindowTabBar *bar = CreateWindowTabBar(&other);
    // Removed right after the bar is built, so the next row and test start without a Login.INI.
    QFile::remove(QDir(m_home.path()).filePath(QStringLiteral("Login.INI")));
    QCOMPARE(bar != nullptr, made);
    // No image file exists here, so any bar that is made has no image.
    QVERIFY(!bar || !bar->hasImage());
}

void TestMainWindow::tabImage()
{
    // A 16x16 BMP saved under TabImageName in the home directory before the bar is made; it is
    // removed once the bar has read it.
    const QString path = QDir(m_home.path()).filePath(TabImageName);
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QVERIFY(image.save(path, "BMP"));
    Tfrmmain other;
    WindowTabBar *bar = CreateWindowTabBar(&other);
    QFile::remove(path);
    QVERIFY(bar);
    QVERIFY(bar->hasImage());
    // Every tab shows the image; the main window's own bar, made without it, shows none.
    OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    // Synchronised directly instead of waiting for this bar's timer, so its tab count and icon can
    // be checked at once.
    bar->synchronise();
    QCOMPARE(bar->tabs()->count(), 1);
    QVERIFY(!bar->tabs()->tabIcon(0).isNull());
    waitForTabs(1);
    // The shared bar was created in initTestCase when no image file existed, so its tab has no
    // icon.
    QVERIFY(MainWindowTabBar()->tabs()->tabIcon(0).isNull());
}

void TestMainWindow::escapeAsksAndNoKeepsRunning()
{
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    answerYes() = false;
    // With the answer No, Esc shows one question whose default button is No, and the main window
    // stays open.
    QTest::keyClick(m_main, Qt::Key_Escape);
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().caption, QStringLiteral("询问"));
    QCOMPARE(shown().first().text, QStringLiteral("要退出系统吗？"));
    QCOMPARE(shown().first().kind, MessageKind::Question);
    QVERIFY(shown().first().defaultNo);
    QVERIFY(m_main->isVisible());
}

void TestMainWindow::escapeClosingADialogAsksNothing_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("item history") << "history";
    QTest::newRow("filter condition") << "filter";
    QTest::newRow("column options") << "columns";
    QTest::newRow("lookup list") << "lookup";
}

// Esc closes a dialog or popup on its press; its release then comes to the main window,
// which was not the one pressed and asks nothing.
void TestMainWindow::escapeClosingADialogAsksNothing()
{
    QFETCH(QString, dialog);
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    answerYes() = false;
    // The press is queued with a zero timer, so it runs inside exec's event loop after the dialog
    // has become modal; it goes to the focused widget inside the modal, or to the modal itself.
    const auto pressEscInModal = [] {
        QTimer::singleShot(0, [] {
            QWidget *modal = QApplication::activeModalWidget();
            QVERIFY(modal);
            QWidget *focus = QApplication::focusWidget();
            QTest::keyPress(focus && modal->isAncestorOf(focus) ? focus : modal, Qt::Key_Escape);
        });
    };
    if (dialog == QStringLiteral("history")) {
        TfrmYB_FY_OLD history(m_main);
        pressEscInModal();
        QCOMPARE(history.exec(), int(QDialog::Rejected));
    } else if (dialog == QStringLiteral("filter")) {
        TFrmLookFor_GridEh condition(m_main);
        condition.prepare(FilterFieldKind::String, QStringLiteral("XM0000"), QStringLiteral("姓名"),
                          QStringLiteral("张三"));
        pressEscInModal();
        QCOMPARE(condition.exec(), int(QDialog::Rejected));
    } else if (dialog == QStringLiteral("columns")) {
        TDBGridEh grid(m_main);
        grid.addColumn(QStringLiteral("A"), QStringLiteral("甲"));
        grid.addColumn(QStringLiteral("B"), QStringLiteral("乙"));
        // The column dialog's agent is set up on a two-column grid; ShowColumnDialog returns once
        // Esc has closed the dialog, and no modal window is left.
        TDBgridEhAgent agent;
        agent.setSource(&grid);
        agent.AgentCreate();
        pressEscInModal();
        agent.ShowColumnDialog();
        QVERIFY(!QApplication::activeModalWidget());
    } else {
        // The lookup popup is not run through exec, so Esc is pressed directly on its search edit.
        auto *edit = new TInputEditBDE(m_main->TopBtn());
        edit->show();
        edit->popup()->showForEdit();
        QVERIFY(edit->popup()->isVisible());
        QTest::keyPress(edit->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch")),
                        Qt::Key_Escape);
        QVERIFY(!edit->popup()->isVisible());
        QCoreApplication::processEvents(); // the Enter the list hands to its edit
        delete edit;
    }
    // Only the release reaches the main window; since the matching press went to the dialog, no
    // exit question may follow.
    QTest::keyRelease(m_main, Qt::Key_Escape);
    // On failure, the text of the unexpected message is printed.
    QVERIFY2(shown().isEmpty(), qPrintable(shown().isEmpty() ? QString() : shown().first().text));
    QVERIFY(m_main->isVisible());
}

// Escape that a business window leaves alone still belongs to that window.
void TestMainWindow::escapeInABusinessWindowAsksNothing()
{
    QWidget *child = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    auto *field = new QLineEdit(child);
    field->show();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // The click sends press and release to the edit inside the child; the extra release at the
    // main window must not ask anything either.
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyRelease(m_main, Qt::Key_Escape);
    QVERIFY(shown().isEmpty());
}

void TestMainWindow::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0;
    // Keypad Enter arrives as Key_Enter with KeypadModifier, which is the case this row covers.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << 0;
}

// In a business window Enter presses the focused button as Space does.
void TestMainWindow::enterPressesTheFocusedButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QWidget *child = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    // Two buttons with mnemonics, placed apart; the spies show that only the focused one is
    // clicked.
    auto *button = new QPushButton(QStringLiteral("查询(&C)"), child);
    auto *other = new QPushButton(QStringLiteral("退出(&T)"), child);
    other->move(0, 40);
    button->show();
    other->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy otherClicked(other, &QPushButton::clicked);
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(otherClicked.size(), 0);
    // with Shift or Ctrl held nothing is pressed
    if (key == Qt::Key_Return) {
        // Enter with Ctrl held must not click, so the count stays at 1.
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicked.size(), 1);
    }
}

void TestMainWindow::enterPressesAShortcutButton()
{
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    TRoundButton *audit = nullptr;
    for (TRoundButton *b : m_main->shortcutButtons()) {
        if (b->action() == m_main->actionNamed(QStringLiteral("YB_ZYFYSH")))
            audit = b;
    }
    QVERIFY(audit);
    // Enabled explicitly, because a button whose action is disabled would ignore the key.
    audit->action()->setEnabled(true);
    audit->setFocus();
    QTRY_VERIFY(audit->hasFocus());
    // Enter on a focused shortcut button triggers its action, which opens exactly one audit
    // window.
    QTest::keyClick(audit, Qt::Key_Return);
    QCOMPARE(TestWindow::created, 1);
    QTRY_COMPARE(m_main->childWindows().size(), 1);
}

// The frame switches its windows by Ctrl+Tab; in a grid of a business window the keys leave
// the grid for the next control of that window instead.
void TestMainWindow::ctrlTabLeavesAGridInsideTheFrame()
{
    registerTestWindow(QStringLiteral("FrmYB_MZFYSH"), QStringLiteral("门诊医保审核"));
    // A second child is opened so that the MDI area has another window it could switch to.
    OpenChildWindow(QStringLiteral("FrmYB_MZFYSH"));
    QWidget *child = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    auto *before = new QLineEdit(child);
    auto *grid = new TDBGridEh(child);
    auto *after = new QLineEdit(child);
    auto *layout = new QVBoxLayout(child);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    grid->addColumn(QStringLiteral("A"), QStringLiteral("甲"));
    for (QWidget *w : std::initializer_list<QWidget *>{before, grid, after})
        w->show();
    QMdiSubWindow *active = m_main->mdiArea()->activeSubWindow();
    QCOMPARE(active->widget(), child);
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    // Ctrl+Tab in the grid moves focus to the next control, Shift+Backtab from there returns to
    // the grid, and Ctrl+Shift+Backtab goes to the control before it.
    QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(before->hasFocus());
    // Control is released as well, so the active frame is checked after the whole key sequence; it
    // must still be the same one.
    QTest::keyRelease(before, Qt::Key_Control);
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), active);
    UnregisterChildWindow(QStringLiteral("FrmYB_MZFYSH"));
}

void TestMainWindow::childKeepingItsWorkKeepsTheProgram()
{
    QWidget *child = OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    QVERIFY(child);
    // The child refuses to close while the exit question is answered Yes, so close() fails, the
    // main window stays and the child remains.
    TestWindow::keepOpen = true;
    answerYes() = true;
    QVERIFY(!m_main->close());
    QVERIFY(m_main->isVisible());
    QCOMPARE(m_main->childWindows().size(), 1);
    // Cleared so that cleanup can close the child.
    TestWindow::keepOpen = false;
}

void TestMainWindow::exitClosesAfterYes()
{
    OpenChildWindow(QStringLiteral("FrmYB_ZYFYSH"));
    answerYes() = true;
    // With Yes, close succeeds after one question and the main window is deleted later, which the
    // QPointer shows by turning null; cleanup and cleanupTestCase both allow for this.
    QVERIFY(m_main->close());
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, QStringLiteral("要退出系统吗？"));
    QTRY_VERIFY(m_main.isNull());
}

// QTEST_MAIN creates the application object and runs the slots; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
