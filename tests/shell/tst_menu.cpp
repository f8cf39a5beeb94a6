// The menu built from module rights: the statements' Oracle text and their runs on
// PostgreSQL, and the main window's menu for operators with different rights, print
// templates, integrated reports and public modules, with and without the library.
#include "app/ui/Messages.h"
#include "app/SessionContext.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbRoutines.h"
#include "shell/ChildWindows.h"
#include "shell/MenuRights.h"
#include "shell/PublicModules.h"
#include "shell/Tfrmmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>

using Builder = std::function<Statement(const SqlDialect &)>;
// Registers the std::function alias with Qt's meta-type system, so QTest::addColumn<Builder> and
// QFETCH can carry a statement builder in a data row.
Q_DECLARE_METATYPE(Builder)

namespace {

// A function-local static, so the list outlives each test and collects every message passed to the
// presenter; init() empties it so each test counts only its own messages.
QList<ShownMessage> &shown()
{
    static QList<ShownMessage> messages;
    return messages;
}

// Installed as the message presenter in initTestCase; it records the message and returns false
// whatever the message holds.
bool capture(const ShownMessage &m)
{
    shown() << m;
    return false;
}

// Returns the first top-level action whose text equals the caption exactly, or null; several tests
// call ->menu() or ->isVisible() on the result without checking it.
QAction *topMenu(QMenuBar *bar, const QString &caption)
{
    for (QAction *a : bar->actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

// Accepts a null action or one without a submenu and then returns null, so it can be chained
// directly on topMenu's result.
QAction *itemIn(QAction *menu, const QString &caption)
{
    if (!menu || !menu->menu())
        return nullptr;
    for (QAction *a : menu->menu()->actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

// Counts every entry with the caption rather than stopping at the first, so tests can show that
// building twice does not add an item again; a null menu gives 0.
int countOf(QAction *menu, const QString &caption)
{
    int n = 0;
    if (menu && menu->menu()) {
        for (QAction *a : menu->menu()->actions())
            n += a->text() == caption ? 1 : 0;
    }
    return n;
}

// "a|b|-|c": captions of a menu's visible entries, separators as "-".
QString visibleEntries(QAction *menu)
{
    QStringList parts;
    if (menu && menu->menu()) {
        for (QAction *a : menu->menu()->actions()) {
            // Only visibility is tested, so a visible but disabled entry still appears in the
            // string.
            if (a->isVisible())
                parts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
    }
    return parts.join(u'|');
}

// The menu-bar counterpart of visibleEntries, without separator handling; hidden top menus are
// left out, so the string shows which groups the rights left visible.
QString visibleTops(QMenuBar *bar)
{
    QStringList parts;
    for (QAction *a : bar->actions()) {
        if (a->isVisible())
            parts << a->text();
    }
    return parts.join(u'|');
}

// Object names in the order of the main window's action list, so a test comparing the whole list
// also checks that order.
QStringList enabledActions(const Tfrmmain &main)
{
    QStringList names;
    for (QAction *a : main.ActionListMenu()) {
        if (a->isEnabled())
            names << a->objectName();
    }
    return names;
}

} // namespace

// One test database serves every test; each test gets a new main window in init(), and the rows a
// test inserts are undone by the statements it queues in m_cleanup, which cleanup() runs
// afterwards.
class TestMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Both data functions call builders(), so the same five statements are compared as Oracle text
    // and also executed on PostgreSQL.
    void oracleText_data() { builders(); }
    void oracleText();
    void runsOnPostgres_data() { builders(); }
    void runsOnPostgres();
    void moduleNameOfAction_data();
    void moduleNameOfAction();

    void operatorZeroHoldsEveryAction();
    void restrictedOperatorGetsItsModules();
    void switchedOffModuleIsNotGranted();
    void actionNameWithParenthesisOrAmpersand();
    void hiddenEmptyGroupsAndSeparators();
    void rebuildForAnotherOperatorShowsItsMenus();
    void helpItemsAddedOnce();
    void printTemplatesUnderMenus();
    void printTemplatesIgnoredWithoutTemplateTables();
    void integratedReportEntry_data();
    void integratedReportEntry();
    void noPublicMenuWithoutPublicModules();
    void publicModules_data();
    void publicModules();
    void publicModuleCall();

private:
    void builders();
    void build(qint64 operatorId);
    void seed(const QStringList &statements);
    void usePlugin(bool present);

    // Created in initTestCase and dropped only in cleanupTestCase, after the window and the data
    // module are gone.
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    std::unique_ptr<Tfrmmain> m_main;
    // Its path is exported as RARIZIROVU_HOME, and usePlugin copies the library into it.
    QTemporaryDir m_home;
    // Statements run in the order queued, after the rollback in cleanup(), then the list is
    // cleared.
    QStringList m_cleanup;
};

// Columns are a builder taking a dialect, the exact Oracle text including spaces and newlines, and
// the bind count; in the rows with :ygbh that name occurs twice in the text but the expected count
// is 1.
void TestMenu::builders()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QString>("oracle");
    QTest::addColumn<int>("binds");

    // The system code passed in appears as a literal 'Q' in three places, while the operator 1002
    // stays a bind.
    QTest::newRow("granted modules")
        << Builder([](const SqlDialect &d) { return GrantedModulesStatement(d, QStringLiteral("Q"), 1002); })
        << " select MKDM00,MKNBMC,MKWBMC from XT_XTMK00 A where XTDM00='Q' and (( \n"
           ":ygbh= 0) or (BZ0000<>'0'\n"
           " and exists(select 1 from VW_XT_YHMKQX where MKDM00=A.MKDM00 and YGBH00=:ygbh and XTDM00='Q'))) "
        << 1;
    QTest::newRow("print templates")
        << Builder([](const SqlDialect &d) { return PrintTemplateStatement(d, QStringLiteral("Q")); })
        << "select MKDM00,MKWBMC,C.F_TYPENAME from XT_XTMK00 A,T_CTLTEMP B,T_TEMPTYPE C where A.MKDM00 like "
           "'Q$%' and A.XTDM00='Q' and trim(A.MKDM00)='Q$'||trim(B.F_TEMPID) AND TRIM(A.XTDM00)=TRIM(B.F_SYSID) "
           "AND B.F_TEMPTYPE=C.F_TYPEID AND B.F_SYSID=C.F_SYSID AND BZ0000<>'0'ORDER BY B.F_TEMPTYPE,A.MKDM00"
        << 0;
    // This builder takes only the operator; the text fixes system '0' and joins module codes of
    // the form '0@' followed by the report id.
    QTest::newRow("integrated report count")
        << Builder([](const SqlDialect &d) { return IntegratedReportCountStatement(d, 1002); })
        << "select count(*)  from XT_XTMK00 A,BB_FR3BB0 B,BB_MBLX00 C where  A.XTDM00='0' and "
           "trim(A.MKDM00)='0@'||trim(B.BBID00) AND B.ZT0000='0' AND B.MBLX00=C.MBLX00 AND ((:ygbh= 0) or "
           "(BZ0000<>'0' and exists(select 1 from VW_XT_YHMKQX where MKDM00=A.MKDM00 and YGBH00=:ygbh and "
           "XTDM00='0'))) "
        << 1;
    // No operator filter here, so the statement has no binds and returns every '+' module.
    QTest::newRow("public modules")
        << Builder([](const SqlDialect &d) { return PublicModulesStatement(d); })
        << " select MKDM00,MKNBMC,MKWBMC from XT_XTMK00 where XTDM00='+' " << 0;
    QTest::newRow("granted public modules")
        << Builder([](const SqlDialect &d) { return GrantedPublicModulesStatement(d, 1002); })
        << " select MKDM00,MKNBMC,MKWBMC from XT_XTMK00 A where XTDM00='+' and (( \n"
           ":ygbh= 0) or (BZ0000<>'0'\n"
           " and exists(select 1 from VW_XT_YHMKQX where MKDM00=A.MKDM00 and YGBH00=:ygbh and XTDM00='+'))) "
        << 1;
}

// Order matters: the home variable is set first, the database exists before the data module opens
// its main connection on it, and the presenter is installed so messages are recorded instead of
// displayed. SystemCode 'Q' matches the rows the tests seed.
void TestMenu::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("RARIZIROVU_HOME", m_home.path().toUtf8());
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    SetMessagePresenter(&capture);
    Session().SystemCode = QStringLiteral("Q");
}

// Reverse of initTestCase: the presenter is removed and the window and data module are destroyed
// before the database is dropped.
void TestMenu::cleanupTestCase()
{
    SetMessagePresenter(nullptr);
    m_main.reset();
    m_module.reset();
    m_database.drop();
}

// A new window per test, so menus and items built by an earlier test do not carry over.
void TestMenu::init()
{
    shown().clear();
    m_main = std::make_unique<Tfrmmain>();
}

// The window goes first, then a rollback through ExecSql, then this test's queued statements on
// the test database's own connection; the library copy is removed so the next test starts without
// it.
void TestMenu::cleanup()
{
    m_main.reset();
    ExecSql(QStringLiteral("RollBack"));
    QString error;
    QVERIFY2(m_database.exec(m_cleanup, &error), qPrintable(error));
    m_cleanup.clear();
    usePlugin(false);
}

// BuildPermittedMenu is given only the window and a query, so the operator reaches it through the
// session; tests call build twice to check that a rebuild reuses items.
void TestMenu::build(qint64 operatorId)
{
    Session().OperatorId = operatorId;
    BuildPermittedMenu(*m_main, frmDB().qryGeneral());
}

// Rows of this test only: removed again in cleanup().
void TestMenu::seed(const QStringList &statements)
{
    // A failing QVERIFY2 here returns from seed only; the calling test carries on.
    QString error;
    QVERIFY2(m_database.exec(statements, &error), qPrintable(error));
}

// The old copy is removed first because QFile::copy does not overwrite an existing file; with
// present false the home directory is left without the library.
void TestMenu::usePlugin(bool present)
{
    const QString target = QDir(m_home.path()).filePath(QStringLiteral("libpublicdll.so"));
    QFile::remove(target);
    if (present)
        QVERIFY(QFile::copy(QStringLiteral(PUBLICDLL_PATH), target));
}

// The builder always gets the Oracle dialect, whatever database the test uses; where a bind exists
// its value must be the 1002 handed to the builder.
void TestMenu::oracleText()
{
    QFETCH(Builder, build);
    QFETCH(QString, oracle);
    QFETCH(int, binds);
    const Statement st = build(OracleSql());
    QCOMPARE(st.text(), oracle);
    QCOMPARE(st.binds().size(), binds);
    if (binds)
        QCOMPARE(st.boundValue(QStringLiteral("ygbh")), QVariant(qint64(1002)));
}

// The dialect comes from the dataset on MainAlias, so the same builder yields the PostgreSQL form;
// only opening and at least one column are checked, not the rows.
void TestMenu::runsOnPostgres()
{
    QFETCH(Builder, build);
    DataSet query(MainAlias);
    query.setStatement(build(query.dialect()));
    query.open();
    QVERIFY(query.isOpen());
    QVERIFY(query.fieldCount() >= 1);
}

// The rows show the rule: with a '(' the name is cut there, as in "A&B(C)" giving "A&B"; otherwise
// it is cut at '&', as in "XT_A&B" giving "XT_A"; an empty name stays empty.
void TestMenu::moduleNameOfAction_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("module");
    QTest::newRow("plain") << "YB_ZYFYSH" << "YB_ZYFYSH";
    QTest::newRow("parenthesis") << "YB_TEST(2)" << "YB_TEST";
    QTest::newRow("ampersand") << "XT_A&B" << "XT_A";
    QTest::newRow("parenthesis before ampersand") << "A&B(C)" << "A&B";
    QTest::newRow("empty") << "" << "";
}

void TestMenu::moduleNameOfAction()
{
    QFETCH(QString, action);
    QFETCH(QString, module);
    QCOMPARE(ModuleNameOfAction(action), module);
}

// Operator 0 passes the ":ygbh= 0" branch of the statement, so all 25 list actions, all six top
// menus, every shortcut button and every toolbar button must be enabled or visible; adding an
// action changes the 25.
void TestMenu::operatorZeroHoldsEveryAction()
{
    build(0);
    QCOMPARE(enabledActions(*m_main).size(), 25);
    QCOMPARE(visibleTops(m_main->MMenu()), QStringLiteral("数据比对|医保数据分析|医保审核|报表|系统维护|帮助"));
    for (TRoundButton *b : m_main->shortcutButtons())
        QVERIFY2(b->isEnabled(), qPrintable(b->text()));
    QCOMPARE(visibleEntries(topMenu(m_main->MMenu(), QStringLiteral("数据比对"))),
             QStringLiteral("门诊医保结算数据比对|住院院内医保比对（已结算）"));
    for (QAction *button : m_main->ToolBar1()->actions())
        QVERIFY(button->isVisible());
}

// Only seven actions come out enabled; top menus with none of them are hidden, and just two
// shortcut buttons stay enabled.
void TestMenu::restrictedOperatorGetsItsModules()
{
    build(1002); // the demo auditor: Q02-Q06, Q13, Q14, Q18, Q20 (Q18-Q20 are rights, not menus)
    QCOMPARE(enabledActions(*m_main),
             (QStringList{"XT_XTWH", "XT_XTSD", "XT_XGKL", "XT_XTZX", "XT_XTTC", "YB_MZFYSH", "YB_ZYFYSH"}));
    QMenuBar *bar = m_main->MMenu();
    QCOMPARE(visibleTops(bar), QStringLiteral("医保审核|系统维护|帮助"));
    QCOMPARE(visibleEntries(topMenu(bar, QStringLiteral("系统维护"))),
             QStringLiteral("修改口令|系统锁定|注销|退出"));
    int enabledButtons = 0;
    for (TRoundButton *b : m_main->shortcutButtons())
        enabledButtons += b->isEnabled() ? 1 : 0;
    QCOMPARE(enabledButtons, 2);
}

// With BZ0000 set to '0', Q14 is refused to 1002 through the "BZ0000<>'0'" condition although the
// grant row remains; operator 0 still gets it because its branch skips that test.
void TestMenu::switchedOffModuleIsNotGranted()
{
    seed({QStringLiteral("update XT_XTMK00 set BZ0000='0' where XTDM00='Q' and MKDM00='Q14'")});
    m_cleanup << QStringLiteral("update XT_XTMK00 set BZ0000='1' where XTDM00='Q' and MKDM00='Q14'");
    build(1002);
    QVERIFY(!m_main->actionNamed(QStringLiteral("YB_ZYFYSH"))->isEnabled());
    build(0);
    QVERIFY(m_main->actionNamed(QStringLiteral("YB_ZYFYSH"))->isEnabled());
}

// Rights are matched by the cut name: "YB_KZ(旧)" and "YB_KZ" both map to YB_KZ, which Q90 grants
// to 1002; "YB_KY&1" maps to YB_KY from Q91, which has no grant row for 1002.
void TestMenu::actionNameWithParenthesisOrAmpersand()
{
    QAction *paren = m_main->addListAction(QStringLiteral("YB_KZ(旧)"), {}, QStringLiteral("扩展"));
    QAction *amp = m_main->addListAction(QStringLiteral("YB_KY&1"), {}, QStringLiteral("扩展二"));
    QAction *whole = m_main->addListAction(QStringLiteral("YB_KZ"), {}, QStringLiteral("扩展三"));
    seed({QStringLiteral("insert into XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000) values "
                         "('Q', 'Q90', 'YB_KZ', '扩展', '1'), ('Q', 'Q91', 'YB_KY', '扩展二', '1')"),
          QStringLiteral("insert into XT_YHMKQX (YGBH00, XTDM00, MKDM00) values (1002, 'Q', 'Q90')")});
    m_cleanup << QStringLiteral("delete from XT_YHMKQX where MKDM00 in ('Q90', 'Q91')")
              << QStringLiteral("delete from XT_XTMK00 where MKDM00 in ('Q90', 'Q91')");
    build(1002);
    QVERIFY(paren->isEnabled());
    QVERIFY(whole->isEnabled());
    QVERIFY(!amp->isEnabled()); // Q91 not granted to 1002
    build(0);
    QVERIFY(amp->isEnabled());
}

void TestMenu::hiddenEmptyGroupsAndSeparators()
{
    // Grant one analysis window: its group shows, the other group stays hidden.
    seed({QStringLiteral("insert into XT_YHMKQX (YGBH00, XTDM00, MKDM00) values (1002, 'Q', 'Q08')")});
    m_cleanup << QStringLiteral("delete from XT_YHMKQX where YGBH00=1002 and MKDM00='Q08'");
    // The extra entries are added before build, so the separator and hiding rules run over them
    // too.
    QMenu *audit = topMenu(m_main->MMenu(), QStringLiteral("医保审核"))->menu();
    audit->addSeparator();
    audit->addAction(m_main->actionNamed(QStringLiteral("ZY_YBFYFX_BQ"))); // disabled for 1002
    audit->addSeparator();
    QAction *last = m_main->actionNamed(QStringLiteral("XT_XTSD"));
    audit->addAction(last);
    build(1002);
    QMenuBar *bar = m_main->MMenu();
    QAction *analysis = topMenu(bar, QStringLiteral("医保数据分析"));
    QVERIFY(analysis->isVisible());
    QCOMPARE(visibleEntries(analysis), QStringLiteral("门诊医保费用分析"));
    // The unpermitted analysis window stays in the menu, disabled and not visible.
    QVERIFY(!itemIn(analysis, QStringLiteral("住院医保费用分析"))->isEnabled());
    QCOMPARE(visibleEntries(itemIn(analysis, QStringLiteral("门诊医保费用分析"))),
             QStringLiteral("门诊医保费用分析（按病人）"));
    // The separator after the hidden item disappears; the one before "系统锁定" stays.
    QCOMPARE(visibleEntries(topMenu(bar, QStringLiteral("医保审核"))),
             QStringLiteral("门诊医保审核|住院医保审核|-|系统锁定"));
    QVERIFY(last->isVisible());
    // Neither of these top menus has an entry enabled for 1002 here, so both are hidden.
    QVERIFY(!topMenu(bar, QStringLiteral("数据比对"))->isVisible());
    QVERIFY(!topMenu(bar, QStringLiteral("窗口"))->isVisible());
}

void TestMenu::rebuildForAnotherOperatorShowsItsMenus()
{
    build(1002);
    QVERIFY(!topMenu(m_main->MMenu(), QStringLiteral("报表"))->isVisible());
    build(0); // log-out and sign-in of another operator
    QCOMPARE(visibleTops(m_main->MMenu()), QStringLiteral("数据比对|医保数据分析|医保审核|报表|系统维护|帮助"));
    // Seven '|' mean eight visible entries, separators included, in the report menu for operator
    // 0.
    QCOMPARE(visibleEntries(topMenu(m_main->MMenu(), QStringLiteral("报表"))).count(u'|'), 7);
}

void TestMenu::helpItemsAddedOnce()
{
    // Built twice so that countOf can show each help item exists once.
    build(0);
    build(0);
    QAction *help = topMenu(m_main->MMenu(), QStringLiteral("帮助"));
    QVERIFY(help->isVisible());
    QCOMPARE(countOf(help, NoticesCaption), 1);
    QCOMPARE(countOf(help, SkinsCaption), 1);
    // A separator shows only behind an enabled item.
    QCOMPARE(visibleEntries(help), QStringLiteral("消息查询|-|系统换肤"));
    // The windows behind them are not built yet: the operator is told so.
    itemIn(help, NoticesCaption)->trigger();
    // Triggering the item produces exactly one message through capture.
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, QStringLiteral("FrmXT_Message没有注册,请在TfrmMain.FormShow中注册! "));
}

// Template 14 belongs to system Z and its module to Z, so the statement's F_SYSID and XTDM00
// conditions drop it; the doubled quote in the SQL yields the single quote in the caption, and
// each item's data is the number after "Q$".
void TestMenu::printTemplatesUnderMenus()
{
    seed({QStringLiteral("insert into T_TEMPTYPE (F_TYPEID, F_SYSID, F_TYPENAME) values "
                         "(1, 'Q', '报表'), (2, 'Q', '住院单据'), (3, 'Z', '报表')"),
          QStringLiteral("insert into T_CTLTEMP (F_TEMPID, F_SYSID, F_TEMPTYPE, F_TEMPNAME) values "
                         "('11', 'Q', 1, 'a'), ('12', 'Q', 2, 'b'), ('13', 'Q', 2, 'c'), ('14', 'Z', 3, 'd')"),
          QStringLiteral("insert into XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000) values "
                         "('Q', 'Q$11', 'REPORT', '病人费用清单', '1'), ('Q', 'Q$12', 'REPORT', '出院结算单', '1'), "
                         "('Q', 'Q$13', 'REPORT', '入院通知''单', '1'), ('Z', 'Z$14', 'REPORT', '别的系统', '1')"),
          QStringLiteral("insert into XT_YHMKQX (YGBH00, XTDM00, MKDM00) values (1002, 'Q', 'Q$11')")});
    // The '%$%' patterns remove every template module row inserted here.
    m_cleanup << QStringLiteral("delete from XT_YHMKQX where MKDM00 like '%$%'")
              << QStringLiteral("delete from XT_XTMK00 where MKDM00 like '%$%'")
              << QStringLiteral("delete from T_CTLTEMP") << QStringLiteral("delete from T_TEMPTYPE");

    build(0);
    QMenuBar *bar = m_main->MMenu();
    QAction *reports = topMenu(bar, QStringLiteral("报表"));
    // Type "报表" equals the report menu's caption: its template goes there directly.
    QAction *list = itemIn(reports, QStringLiteral("病人费用清单"));
    QVERIFY(list);
    QCOMPARE(list->data().toInt(), 11);
    QAction *group = itemIn(reports, QStringLiteral("住院单据"));
    QVERIFY(group && group->menu());
    QCOMPARE(group->menu()->actions().size(), 2);
    QCOMPARE(itemIn(group, QStringLiteral("入院通知'单"))->data().toInt(), 13);
    QVERIFY(!itemIn(reports, QStringLiteral("别的系统")));
    // Operator 0 holds the REPORT modules through the granted rows.
    QVERIFY(list->isEnabled());
    QVERIFY(group->isVisible());

    // 1002 holds only Q$11: its item is enabled and keeps the report menu visible, while the group
    // of templates 12 and 13 gets no granted item and is disabled and hidden.
    build(1002); // items reused, rights applied anew
    reports = topMenu(bar, QStringLiteral("报表"));
    QCOMPARE(countOf(reports, QStringLiteral("病人费用清单")), 1);
    QVERIFY(itemIn(reports, QStringLiteral("病人费用清单"))->isEnabled());
    QVERIFY(reports->isVisible());
    QVERIFY(!group->isEnabled());
    QVERIFY(!group->isVisible());
    // The second run appended another separator behind the templates.
    QCOMPARE(visibleEntries(reports), QStringLiteral("病人费用清单|-"));

    // A template item opens the preview for the program and the template id.
    QString previewed;
    // The hook receives the system code and template id, so "Q" and 11 give "Q11"; it is reset
    // right after the trigger so no later test calls a lambda holding a dead reference.
    ShellHooks().templatePreview = [&previewed](const QString &code, int id) {
        previewed = code + QString::number(id);
    };
    itemIn(reports, QStringLiteral("病人费用清单"))->trigger();
    ShellHooks().templatePreview = nullptr;
    QCOMPARE(previewed, QStringLiteral("Q11"));
}

// Without T_CTLTEMP the template statement cannot run; build still enables all 25 actions and the
// eight report entries, and no message is recorded.
void TestMenu::printTemplatesIgnoredWithoutTemplateTables()
{
    seed({QStringLiteral("alter table T_CTLTEMP rename to T_CTLTEMP_AWAY")});
    m_cleanup << QStringLiteral("alter table T_CTLTEMP_AWAY rename to T_CTLTEMP");
    build(0);
    QCOMPARE(enabledActions(*m_main).size(), 25);
    QCOMPARE(visibleEntries(topMenu(m_main->MMenu(), QStringLiteral("报表"))).count(u'|'), 7);
    QVERIFY(shown().isEmpty());
}

// Operator 0 gets the entry without a grant row; 1002 only when the grant row is seeded.
void TestMenu::integratedReportEntry_data()
{
    QTest::addColumn<qint64>("operatorId");
    QTest::addColumn<bool>("grant");
    QTest::addColumn<bool>("expected");
    QTest::newRow("operator 0") << qint64(0) << false << true;
    QTest::newRow("not granted") << qint64(1002) << false << false;
    QTest::newRow("granted") << qint64(1002) << true << true;
}

void TestMenu::integratedReportEntry()
{
    QFETCH(qint64, operatorId);
    QFETCH(bool, grant);
    QFETCH(bool, expected);
    seed({QStringLiteral("insert into BB_MBLX00 (MBLX00, MBLXMC) values ('T1', '统计')"),
          QStringLiteral("insert into BB_FR3BB0 (BBID00, BBMC00, MBLX00, ZT0000) values ('5', '科室工作量', 'T1', '0')"),
          QStringLiteral("insert into XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000) values "
                         "('0', '0@5', 'BB5', '科室工作量', '1')")});
    if (grant)
        seed({QStringLiteral("insert into XT_YHMKQX (YGBH00, XTDM00, MKDM00) values (1002, '0', '0@5')")});
    m_cleanup << QStringLiteral("delete from XT_YHMKQX where MKDM00='0@5'")
              << QStringLiteral("delete from XT_XTMK00 where MKDM00='0@5'")
              << QStringLiteral("delete from BB_FR3BB0") << QStringLiteral("delete from BB_MBLX00");
    // Built twice, so a count of 1 shows the entry is not added again.
    build(operatorId);
    build(operatorId);
    QAction *reports = topMenu(m_main->MMenu(), QStringLiteral("报表"));
    QCOMPARE(countOf(reports, IntegratedReportCaption), expected ? 1 : 0);
    // For operator 0 the report menu is visible through its other entries; for 1002 only the
    // integrated entry can make it visible.
    QCOMPARE(reports->isVisible(), expected || operatorId == 0);
}

void TestMenu::noPublicMenuWithoutPublicModules()
{
    // No '+' modules are seeded here, so no top menu with "公共" may appear.
    build(0);
    for (QAction *top : m_main->MMenu()->actions())
        QVERIFY2(!top->text().contains(QStringLiteral("公共")), qPrintable(top->text()));
}

void TestMenu::publicModules_data()
{
    QTest::addColumn<qint64>("operatorId");
    QTest::addColumn<bool>("plugin");
    QTest::addColumn<QString>("visible");
    // The second run appended a separator to the existing public menu.
    QTest::newRow("operator 0 with the library") << qint64(0) << true << "科室维护|人员维护|正式库与查询库相互切换|-";
    QTest::newRow("operator 0 without the library") << qint64(0) << false << "正式库与查询库相互切换|-";
    QTest::newRow("granted one, with the library") << qint64(1002) << true << "科室维护|-";
    QTest::newRow("granted one, without the library") << qint64(1002) << false << "";
}

void TestMenu::publicModules()
{
    QFETCH(qint64, operatorId);
    QFETCH(bool, plugin);
    QFETCH(QString, visible);
    usePlugin(plugin);
    QCOMPARE(PublicModuleLibraryAvailable(), plugin);
    seed({QStringLiteral("insert into XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000) values "
                         "('+', '+$1', 'GG_KSWH', '科室维护', '1'), ('+', '+$2', 'GG_RYWH', '人员维护', '1'), "
                         "('+', '+$3', 'GG_ZSKQH', '正式库与查询库相互切换', '1')"),
          QStringLiteral("insert into XT_YHMKQX (YGBH00, XTDM00, MKDM00) values (1002, '+', '+$1')")});
    m_cleanup << QStringLiteral("delete from XT_YHMKQX where XTDM00='+'")
              << QStringLiteral("delete from XT_XTMK00 where XTDM00='+'");
    build(operatorId);
    build(operatorId);
    QMenuBar *bar = m_main->MMenu();
    QAction *publicMenu = topMenu(bar, QStringLiteral("公共模块"));
    QVERIFY(publicMenu);
    // Inserted before the last two top-level items ("窗口", "帮助").
    const QList<QAction *> tops = bar->actions();
    // size - 3 means exactly two top-level items follow the public menu.
    QCOMPARE(tops.indexOf(publicMenu), tops.size() - 3);
    QCOMPARE(countOf(publicMenu, QStringLiteral("科室维护")), 1);
    QAction *item = itemIn(publicMenu, QStringLiteral("科室维护"));
    QCOMPARE(item->objectName(), QStringLiteral("GG_KSWH"));
    // The item data is the number after "+$", here 1.
    QCOMPARE(item->data().toInt(), 1);
    QCOMPARE(visibleEntries(publicMenu), visible);
    QCOMPARE(publicMenu->isVisible(), !visible.isEmpty());
}

// The library is present and operator 1002 is in the session; ReportContext supplies the operator
// name that the box text must contain.
void TestMenu::publicModuleCall()
{
    usePlugin(true);
    seed({QStringLiteral("insert into XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000) values "
                         "('+', '+$1', 'GG_KSWH', '科室维护', '1')")});
    m_cleanup << QStringLiteral("delete from XT_XTMK00 where XTDM00='+'");
    Session().OperatorId = 1002;
    ReportContext() = Tallvar{QStringLiteral("张敏"), QStringLiteral("C01"), 1002,
                              QStringLiteral("南湖一院"), QStringLiteral("医保办"), 101};
    QString boxText;
    // The modal box blocks CallPublicModule, so this timer fires inside its event loop, reads the
    // text and accepts the box so the call can return.
    QTimer::singleShot(50, this, [&boxText] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->accept();
        }
    });
    CallPublicModule(QStringLiteral("GG_KSWH"));
    QVERIFY2(boxText.contains(QStringLiteral("科室维护")), qPrintable(boxText));
    QVERIFY(boxText.contains(QStringLiteral("张敏")));
    QVERIFY(shown().isEmpty());

    // An unknown module name gives one recorded message instead of a box.
    CallPublicModule(QStringLiteral("NOT_A_MODULE"));
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().text, QStringLiteral("dll_public   Error!"));

    // Without the library the call records nothing new, so the count stays at the one message from
    // before.
    usePlugin(false);
    CallPublicModule(QStringLiteral("GG_KSWH"));
    QCOMPARE(shown().size(), 1);
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
