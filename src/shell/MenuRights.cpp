/*
 * Builds the main window's menu from the module rights in the database and composes the SQL it
 * needs. BuildPermittedMenu runs every statement on one DataSet. It reveals all entries, enables
 * granted actions and adds template, report, help and public module entries. It then enables
 * groups from their items and hides whatever stayed disabled. Entries are looked up by caption
 * before being appended, so running the build again does not duplicate them.
 */
#include "shell/MenuRights.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataSet.h"
#include "shell/ChildWindows.h"
#include "shell/PublicModules.h"
#include "shell/Tfrmmain.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

namespace {

// A program code as an SQL literal's content (quotes doubled).
QString literal(const QString &text)
{
    // The copy is needed because replace works in place; the code O'K becomes O''K, so the quote
    // cannot end the literal early.
    QString t = text;
    return t.replace(u'\'', QStringLiteral("''"));
}

QString operatorBind(const SqlDialect &dialect)
{
    // The bound operator number, typed as an Integer by the dialect, for the ":ygbh = 0" test; the
    // second :ygbh inside the exists subquery stays untyped, and both take the one bound value.
    return dialect.typed(QStringLiteral(":ygbh"), SqlType::Integer);
}

} // namespace

Statement GrantedModulesStatement(const SqlDialect &dialect, const QString &systemCode,
                                  qint64 operatorId)
{
    const QString code = literal(systemCode);
    // Operator 0 passes without conditions; any other operator needs a module with BZ0000 not '0'
    // and a grant row in VW_XT_YHMKQX for the same program.
    return Statement(
               QStringLiteral(" select MKDM00,MKNBMC,MKWBMC from XT_XTMK00 A where XTDM00='") +
               code + QStringLiteral("' and (( \n") + operatorBind(dialect) +
               QStringLiteral("= 0) or (BZ0000<>'0'\n and exists(select 1 from VW_XT_YHMKQX "
                              "where MKDM00=A.MKDM00 and YGBH00=:ygbh and XTDM00='") +
               code + QStringLiteral("'))) "))
        .bind(QStringLiteral("ygbh"), operatorId);
}

Statement PrintTemplateStatement(const SqlDialect &, const QString &systemCode)
{
    const QString code = literal(systemCode);
    // A template entry's module code is the program code, a dollar sign and the template id:
    // program 12 with template 7 is 12$7, matched by like '12$%' and by the concatenation with
    // F_TEMPID. Rows of one type come together through the ORDER BY.
    return Statement(
        QStringLiteral(
            "select MKDM00,MKWBMC,C.F_TYPENAME from XT_XTMK00 A,T_CTLTEMP B,T_TEMPTYPE C "
            "where A.MKDM00 like '%1$%' and A.XTDM00='%1' and "
            "trim(A.MKDM00)='%1$'||trim(B.F_TEMPID) AND TRIM(A.XTDM00)=TRIM(B.F_SYSID) "
            "AND B.F_TEMPTYPE=C.F_TYPEID AND B.F_SYSID=C.F_SYSID AND BZ0000<>'0'ORDER BY "
            "B.F_TEMPTYPE,A.MKDM00")
            .arg(code));
}

// The program code of integrated reports is compared as '0': VW_XT_YHMKQX.XTDM00 is a
// variable-length text, and '0 ' with a blank would never match it.
Statement IntegratedReportCountStatement(const SqlDialect &dialect, qint64 operatorId)
{
    // Integrated reports are program '0' modules coded '0@' plus the report id, so report 15 is
    // module 0@15, and only reports with ZT0000 '0' count.
    return Statement(
               QStringLiteral("select count(*)  from XT_XTMK00 A,BB_FR3BB0 B,BB_MBLX00 C where  "
                              "A.XTDM00='0' and trim(A.MKDM00)='0@'||trim(B.BBID00) AND "
                              "B.ZT0000='0' AND B.MBLX00=C.MBLX00 AND ((") +
               operatorBind(dialect) +
               QStringLiteral("= 0) or (BZ0000<>'0' and exists(select 1 from VW_XT_YHMKQX "
                              "where MKDM00=A.MKDM00 and YGBH00=:ygbh and XTDM00='0'))) "))
        .bind(QStringLiteral("ygbh"), operatorId);
}

Statement PublicModulesStatement(const SqlDialect &)
{
    // No rights filter: every public module gets an entry, and GrantedPublicModulesStatement later
    // decides which are enabled.
    return Statement(
        QStringLiteral(" select MKDM00,MKNBMC,MKWBMC from XT_XTMK00 where XTDM00='+' "));
}

// As above: the suite's code '+' without a trailing blank.
Statement GrantedPublicModulesStatement(const SqlDialect &dialect, qint64 operatorId)
{
    return Statement(
               QStringLiteral(
                   " select MKDM00,MKNBMC,MKWBMC from XT_XTMK00 A where XTDM00='+' and (( \n") +
               operatorBind(dialect) +
               QStringLiteral("= 0) or (BZ0000<>'0'\n and exists(select 1 from VW_XT_YHMKQX "
                              "where MKDM00=A.MKDM00 and YGBH00=:ygbh and XTDM00='+'))) "))
        .bind(QStringLiteral("ygbh"), operatorId);
}

QString ModuleNameOfAction(const QString &actionName)
{
    // A "(" anywhere wins over an earlier "&": XT_XGKL(&P) gives XT_XGKL, and A&B(C) gives A&B.
    qsizetype cut = actionName.indexOf(u'(');
    if (cut < 0)
        cut = actionName.indexOf(u'&');
    return cut < 0 ? actionName : actionName.left(cut);
}

QString BackgroundPictureFile()
{
    const QString exe = QCoreApplication::applicationFilePath();
    const QFileInfo info(exe);
    // suffix() is the text after the last dot, so shell.exe gives shell.jpg; any three-character
    // extension is replaced, not only exe.
    if (info.suffix().size() == 3)
        return exe.chopped(4) + QStringLiteral(".jpg");
    return exe + QStringLiteral(".jpg");
}

void OpenIntegratedReport()
{
    if (Tfrmmain *main = MainForm()) {
        if (QWidget *panel = main->TopBtn(); panel && panel->isVisible())
            panel->hide();
    }
    OpenChildWindow(QStringLiteral("FrmBB_FORM"));
}

namespace {

void openHook(const std::function<void()> &hook, const QString &windowName)
{
    if (hook)
        hook();
    else
        ShowError(NotRegisteredMessage(windowName));
}

int numberAfterDollar(const QString &code)
{
    const qsizetype dollar = code.indexOf(u'$');
    bool ok = false;
    // Examples: 12$7 and 12$ 7 give 7. No dollar sign, nothing after it, or a non-number gives 0,
    // which the template handler ignores.
    const int n = dollar < 0 ? 0 : code.mid(dollar + 1).trimmed().toInt(&ok);
    return ok ? n : 0;
}

QList<QAction *> itemsOf(const QAction *item)
{
    return item && item->menu() ? item->menu()->actions() : QList<QAction *>{};
}

QAction *firstTopContaining(QMenuBar *bar, const QString &text)
{
    for (QAction *top : bar->actions()) {
        if (top->text().contains(text))
            return top;
    }
    return nullptr;
}

bool hasItemContaining(const QAction *menuItem, const QString &text)
{
    // Checks only the direct entries, by substring; a repeated build uses it to avoid adding an
    // item twice.
    for (const QAction *item : itemsOf(menuItem)) {
        if (item->text().contains(text))
            return true;
    }
    return false;
}

// A new top-level submenu inserted before the last two top-level items.
QAction *insertTopMenu(QMenuBar *bar, QWidget *owner, const QString &caption)
{
    // With tops File, Edit, Window, Help, the new menu lands between Edit and Window. With one top
    // it goes before that top, and with none it is appended. The owner parents the menu.
    auto *menu = new QMenu(caption, owner);
    const QList<QAction *> tops = bar->actions();
    if (tops.size() >= 2)
        bar->insertMenu(tops.at(tops.size() - 2), menu);
    else if (!tops.isEmpty())
        bar->insertMenu(tops.first(), menu);
    else
        bar->addMenu(menu);
    return menu->menuAction();
}

QMenu *menuOf(QAction *item, QWidget *owner)
{
    // Turns a plain item into a submenu holder the first time something is appended to it, titled
    // with the item's text.
    if (!item->menu()) {
        auto *menu = new QMenu(item->text(), owner);
        item->setMenu(menu);
    }
    return item->menu();
}

QAction *appendItem(QAction *menuItem, QWidget *owner, const QString &caption)
{
    auto *item = new QAction(caption, owner);
    menuOf(menuItem, owner)->addAction(item);
    return item;
}

void appendSeparator(QAction *menuItem, QWidget *owner)
{
    menuOf(menuItem, owner)->addSeparator();
}

// The group of a template type: a top-level item whose caption contains the type name
// (the first one wins), else the last second-level item whose caption contains it.
QAction *templateGroup(QMenuBar *bar, const QString &typeName)
{
    QAction *found = nullptr;
    for (QAction *top : bar->actions()) {
        // A top-level hit returns at once, even after a second-level hit under an earlier top.
        if (top->text().contains(typeName))
            return top;
        for (QAction *item : itemsOf(top)) {
            if (!item->isSeparator() && item->text().contains(typeName))
                found = item;
        }
    }
    return found;
}

bool anyEnabled(const QList<QAction *> &items)
{
    for (const QAction *a : items) {
        if (!a->isSeparator() && a->isEnabled())
            return true;
    }
    return false;
}

// Items other than separators are shown exactly when enabled; a separator exactly when an
// enabled item stands between it and the previous separator (or the start of the menu).
void showEnabledItems(QMenu *menu)
{
    // Starts false, so a leading separator stays hidden. With enabled A, a separator, disabled B,
    // a separator and C, the first separator shows and the second is hidden.
    bool enabledSinceSeparator = false;
    for (QAction *item : menu->actions()) {
        if (item->isSeparator()) {
            item->setVisible(enabledSinceSeparator);
            enabledSinceSeparator = false;
            continue;
        }
        item->setVisible(item->isEnabled());
        if (item->isEnabled())
            enabledSinceSeparator = true;
        if (item->menu())
            showEnabledItems(item->menu());
    }
}

// Qt keeps a hidden entry disabled whatever it is told; every entry is shown again before
// the rights are applied, and hidden at the end by what they made of it.
void revealAll(QMenu *menu)
{
    for (QAction *item : menu->actions()) {
        item->setVisible(true);
        if (item->menu())
            revealAll(item->menu());
    }
}

} // namespace

void BuildPermittedMenu(Tfrmmain &main, DataSet &query)
{
    const SessionContext &session = Session();
    const QString systemCode = session.SystemCode;
    const qint64 operatorId = session.OperatorId;
    const SqlDialect &dialect = query.dialect();
    QMenuBar *bar = main.MMenu();
    QWidget *owner = &main;

    // Everything starts visible, so a repeated build works on the full menu rather than on what an
    // earlier run hid.
    for (QAction *top : bar->actions()) {
        top->setVisible(true);
        if (top->menu())
            revealAll(top->menu());
    }
    if (QToolBar *tools = main.ToolBar1()) {
        for (QAction *button : tools->actions())
            button->setVisible(true);
    }

    // 1. Background picture.
    main.loadBackgroundPicture();

    // 2. Granted modules.
    query.open(GrantedModulesStatement(dialect, systemCode, operatorId));
    QSet<QString> granted;
    for (query.first(); !query.eof(); query.next())
        granted.insert(query.text(QStringLiteral("MKNBMC")).trimmed());

    // 3. Actions.
    for (QAction *action : main.ActionListMenu())
        action->setEnabled(granted.contains(ModuleNameOfAction(action->objectName())));

    // 4. Report rights.
    QSet<QString> reportRights;
    // Rewinds the still-open result of step 2, so close comes only after this loop. In REPORT
    // rows, MKWBMC is a template caption the operator may use.
    for (query.first(); !query.eof(); query.next()) {
        if (query.text(QStringLiteral("MKNBMC")).trimmed() == QLatin1String("REPORT"))
            reportRights.insert(query.text(QStringLiteral("MKWBMC")).trimmed());
    }
    query.close();

    // 5. Print templates (the template tables may be missing: no template items then).
    bool reportMenuFound = false;
    // Only AppError is caught. The close makes the isOpen test skip the template step, while any
    // other exception still leaves the function.
    try {
        query.open(PrintTemplateStatement(dialect, systemCode));
    } catch (const AppError &) {
        query.close();
    }
    if (query.isOpen() && !query.isEmpty()) {
        QAction *reportMenu = firstTopContaining(bar, QStringLiteral("报表"));
        if (reportMenu)
            appendSeparator(reportMenu, owner);
        else
            reportMenu = insertTopMenu(bar, owner, QStringLiteral("报表"));
        // Tells step 7 that a report menu exists, which suppresses the fallback notices entry.
        reportMenuFound = true;

        QString previousType;
        QAction *group = nullptr;
        bool firstRow = true;
        for (query.first(); !query.eof(); query.next()) {
            const QString typeName = query.text(QStringLiteral("F_TYPENAME"));
            // The group is looked up once per run of equal type names. firstRow forces the lookup
            // even when the first name equals the empty previousType, and a type with no matching
            // entry gets a new item under the report menu.
            if (firstRow || typeName != previousType) {
                group = templateGroup(bar, typeName);
                if (!group)
                    group = appendItem(reportMenu, owner, typeName);
            }
            firstRow = false;
            previousType = typeName;

            const QString caption = query.text(QStringLiteral("MKWBMC"));
            const bool allowed = reportRights.contains(caption.trimmed());
            bool existing = false;
            // An entry that already holds this exact caption, from the static menu or an earlier
            // build, only gets its enabled state. Every such match is updated and nothing is
            // added.
            for (QAction *item : itemsOf(group)) {
                if (!item->isSeparator() && item->text() == caption) {
                    item->setEnabled(allowed);
                    existing = true;
                }
            }
            if (existing)
                continue;
            QAction *item = appendItem(group, owner, caption);
            item->setData(numberAfterDollar(query.text(QStringLiteral("MKDM00"))));
            item->setEnabled(allowed);
            // The template id comes from the item's data and the program code from the session,
            // both read at trigger time; an id of 0 or less does nothing.
            QObject::connect(item, &QAction::triggered, item, [item] {
                const int templateId = item->data().toInt();
                if (templateId <= 0)
                    return;
                if (ShellHooks().templatePreview)
                    ShellHooks().templatePreview(Session().SystemCode, templateId);
                else
                    ShowError(NotRegisteredMessage(QStringLiteral("Frm_Tpl_Preview")));
            });
        }
    }
    query.close();

    // 6. Integrated reports.
    query.open(IntegratedReportCountStatement(dialect, operatorId));
    // The count is in the first column; an empty result counts as 0 and adds nothing.
    const qint64 reportCount = query.isEmpty() ? 0 : query.value(0).toLongLong();
    query.close();
    if (reportCount > 0) {
        QAction *reportMenu = firstTopContaining(bar, QStringLiteral("报表"));
        QAction *item = nullptr;
        if (reportMenu) {
            // An existing integrated report entry is left as it is, and item stays null, so no
            // handler is connected.
            if (!hasItemContaining(reportMenu, IntegratedReportCaption)) {
                appendSeparator(reportMenu, owner);
                item = appendItem(reportMenu, owner, IntegratedReportCaption);
            }
        } else {
            reportMenu = insertTopMenu(bar, owner, QStringLiteral("报表"));
            item = appendItem(reportMenu, owner, IntegratedReportCaption);
        }
        reportMenuFound = true;
        if (item)
            QObject::connect(item, &QAction::triggered, item, &OpenIntegratedReport);
    }

    // 7. Help items.
    bool helpFound = false;
    // Every top-level item containing 帮助 gets both entries, not only the first.
    for (QAction *top : bar->actions()) {
        if (!top->text().contains(QStringLiteral("帮助")))
            continue;
        helpFound = true;
        if (!hasItemContaining(top, NoticesCaption)) {
            appendSeparator(top, owner);
            QAction *item = appendItem(top, owner, NoticesCaption);
            QObject::connect(item, &QAction::triggered, item, [] {
                openHook(ShellHooks().notices, QStringLiteral("FrmXT_Message"));
            });
        }
        if (!hasItemContaining(top, SkinsCaption)) {
            appendSeparator(top, owner);
            QAction *item = appendItem(top, owner, SkinsCaption);
            QObject::connect(item, &QAction::triggered, item,
                             [] { openHook(ShellHooks().skins, QStringLiteral("frmSetSkin")); });
        }
    }
    // With no help menu and no report menu from steps 5 and 6, the notices entry goes straight
    // onto the bar, unless an entry with that caption exists. A report menu that existed but
    // received nothing does not count.
    if (!helpFound && !reportMenuFound &&
        !firstTopContaining(bar, NoticesCaption + QStringLiteral("(&R)"))) {
        auto *item = new QAction(NoticesCaption + QStringLiteral("(&R)"), owner);
        bar->addAction(item);
        QObject::connect(item, &QAction::triggered, item,
                         [] { openHook(ShellHooks().notices, QStringLiteral("FrmXT_Message")); });
    }

    // 8. Public modules.
    query.open(PublicModulesStatement(dialect));
    if (!query.isEmpty()) {
        QAction *publicMenu = firstTopContaining(bar, QStringLiteral("公共"));
        if (publicMenu)
            appendSeparator(publicMenu, owner);
        else
            publicMenu = insertTopMenu(bar, owner, QStringLiteral("公共模块"));
        for (query.first(); !query.eof(); query.next()) {
            const QString caption = query.text(QStringLiteral("MKWBMC"));
            bool present = false;
            for (const QAction *item : itemsOf(publicMenu))
                present = present || (!item->isSeparator() && item->text() == caption);
            if (present)
                continue;
            QAction *item = appendItem(publicMenu, owner, caption);
            // Step 9 matches granted rows against this object name, the trimmed module name, and
            // the handler passes it to CallPublicModule.
            item->setObjectName(query.text(QStringLiteral("MKNBMC")).trimmed());
            item->setData(numberAfterDollar(query.text(QStringLiteral("MKDM00"))));
            // The database switch entry opens a hook window and lacks the publicModule mark, so
            // step 9 can enable it without the library.
            if (caption.trimmed() == DatabaseSwitchCaption) {
                QObject::connect(item, &QAction::triggered, item, [] {
                    openHook(ShellHooks().databaseSwitch, QStringLiteral("FrmZSKYCXKQH"));
                });
            } else {
                item->setProperty("publicModule", true);
                QObject::connect(item, &QAction::triggered, item,
                                 [item] { CallPublicModule(item->objectName()); });
            }
        }
    }
    query.close();

    // 9. Public module rights; the library's modules stay disabled without the library.
    QList<QAction *> publicMenus;
    // Every entry of every 公共 top starts disabled, including entries that were there before this
    // build; only granted names are enabled again.
    for (QAction *top : bar->actions()) {
        if (top->text().contains(QStringLiteral("公共"))) {
            publicMenus << top;
            for (QAction *item : itemsOf(top))
                item->setEnabled(false);
        }
    }
    const bool libraryPresent = PublicModuleLibraryAvailable();
    query.open(GrantedPublicModulesStatement(dialect, operatorId));
    // Each granted name is compared with every entry of every public menu, and a top-level item is
    // enabled once one of its entries is.
    for (query.first(); !query.eof(); query.next()) {
        const QString name = query.text(QStringLiteral("MKNBMC")).trimmed();
        for (QAction *top : std::as_const(publicMenus)) {
            bool any = false;
            for (QAction *item : itemsOf(top)) {
                if (item->isSeparator() || item->objectName() != name)
                    continue;
                if (item->property("publicModule").toBool() && !libraryPresent)
                    continue;
                item->setEnabled(true);
                any = true;
            }
            if (any)
                top->setEnabled(true);
        }
    }
    query.close();

    // 10. Groups follow their items: enabled exactly when one of their items is.
    for (QAction *top : bar->actions()) {
        // Second-level submenus are settled first so the top-level test sees their new state.
        // Deeper and empty submenus keep their state, and a top-level action without a menu keeps
        // its own.
        for (QAction *item : itemsOf(top)) {
            if (item->menu() && !item->menu()->actions().isEmpty())
                item->setEnabled(anyEnabled(item->menu()->actions()));
        }
        if (top->menu())
            top->setEnabled(anyEnabled(top->menu()->actions()));
    }

    // 11. Visibility.
    for (QAction *top : bar->actions()) {
        // A disabled top hides its whole menu; the entries inside are still sorted out by
        // showEnabledItems.
        top->setVisible(top->isEnabled());
        if (top->menu())
            showEnabledItems(top->menu());
    }

    // 12. The hidden tool bar's buttons.
    if (QToolBar *tools = main.ToolBar1()) {
        for (QAction *button : tools->actions())
            button->setVisible(button->isEnabled());
    }
}
