/*
 * Holds the program's module rows and main menus in two static lists, each built once on first
 * use. Rows are composed by chaining helpers. row fills the action, category, captions and menu
 * placement. opens adds the target window and whether each request gets a new instance, and button
 * adds the shortcut grid position. ModuleOfAction searches the module list by action name.
 */
#include "shell/ModuleTable.h"

namespace {

// ASCII names are read as Latin-1 and captions from char16_t literals as UTF-16. Empty menu means
// no menu entry, and an empty menuCaption means the action's caption is used.
ModuleEntry row(const char *action, const char *category, const char16_t *caption,
                const char *menu = "", int menuOrder = 0, const char16_t *menuCaption = u"")
{
    ModuleEntry e;
    e.action = QString::fromLatin1(action);
    e.category = QString::fromLatin1(category);
    e.caption = QString::fromUtf16(caption);
    e.menu = QString::fromLatin1(menu);
    e.menuOrder = menuOrder;
    e.menuCaption = QString::fromUtf16(menuCaption);
    return e;
}

// Takes the entry by value and returns the changed copy, so opens and button nest around row in
// any order.
ModuleEntry opens(ModuleEntry e, const char *window, bool newInstance)
{
    e.window = QString::fromLatin1(window);
    e.newInstance = newInstance;
    return e;
}

ModuleEntry button(ModuleEntry e, int row, int column, const char16_t *caption = u"")
{
    e.buttonRow = row;
    e.buttonColumn = column;
    e.buttonCaption = QString::fromUtf16(caption);
    return e;
}

QList<ModuleEntry> makeTable()
{
    // NewEach and One only name the newInstance flag. Rows without opens have no window, and rows
    // without button keep -1 as their button position.
    constexpr bool NewEach = true, One = false;
    return {
        opens(row("YNYBBD", "SJBD", u"门诊医保结算数据比对", "N_SJBD", 0), "frmYB_MZJSDB", NewEach),
        row("XT_XTWH", "", u"系统维护"),
        row("XT_XTSD", "XTWH", u"系统锁定", "N_XTWH", 3),
        row("XT_XGKL", "XTWH", u"修改口令", "N_XTWH", 2),
        row("XT_XTZX", "XTWH", u"注销", "N_XTWH", 4),
        row("XT_XTTC", "XTWH", u"退出"),
        opens(row("Action_Zy_YnYbSjBd", "", u"住院院内医保数据比对", "N_SJBD", 1,
                  u"住院院内医保比对（已结算）"),
              "Form_Zy_YnYbBd", NewEach),
        opens(row("MZ_YBFYFX_BR", "", u"门诊医保费用分析（按病人）", "N_MZYBFYFX", 0),
              "frm_mz_ybfyfx_br", NewEach),
        opens(row("MZ_YBFYFX_YS", "", u"门诊医保费用分析（按医生）", "N_MZYBFYFX", 1),
              "frm_mz_ybfyfx_YS", NewEach),
        opens(row("ZY_YBFYFX_BR", "", u"住院医保费用分析（按病人）", "N_ZYYBFYFX", 0),
              "Frm_Zy_YbFyFx_Br", NewEach),
        opens(row("ZY_YBFYFX_BQ", "", u"住院医保费用分析（按病区）", "N_ZYYBFYFX", 1),
              "frm_zy_ybfyfx_bq", NewEach),
        row("ZY_CYBRFYBB", "", u"出院病人费用报表"),
        button(opens(row("YB_MZFYSH", "", u"门诊医保审核", "N_YBSH", 0), "FrmYB_MZFYSH", One), 0,
               0),
        button(opens(row("YB_ZYFYSH", "", u"住院医保审核", "N_YBSH", 1), "FrmYB_ZYFYSH", One), 0,
               1),
        opens(row("YB_DZXSHQXWH", "XTWH", u"权限维护(对应医保中心)", "N_XTWH", 0),
              "frm_YB_DZXSHQXWH", One),
        button(opens(row("ACTION_BB_ZYXNHMLWYZBTJBB", "BBTJ", u"住院新农合目录外药占比统计报表",
                         "N_BB", 0),
                     "frm_BB_XNHMLWYZBTJBB", One),
               3, 1, u"住院新农合目录外药占比"),
        button(opens(row("ACTION_BB_ZYKSSRTQDBB", "BBTJ", u"住院科室收入同期对比表", "N_BB", 1),
                     "frm_BB_ZYKSSRTQDBB", One),
               2, 1),
        button(opens(row("ACTION_BB_MZCJFYBB", "BBTJ", u"门诊次均费用报表", "N_BB", 2),
                     "frm_BB_MZCJFYBB", One),
               1, 0),
        button(opens(row("ACTION_BB_MZKSSRTQDBB", "BBTJ", u"门诊科室收入同期对比", "N_BB", 3),
                     "frm_BB_MZKSSRTQDBB", One),
               2, 0),
        button(opens(row("ACTION_BB_ZYCJFYBB", "BBTJ", u"住院次均费用报表", "N_BB", 4),
                     "frm_BB_ZYCJFYBB", One),
               1, 1),
        button(opens(row("ACTION_BB_MZYSCJFYBB", "BBTJ", u"门诊医生次均费用报表", "N_BB", 5),
                     "frm_BB_MZYSCJFYBB", One),
               3, 0),
        button(
            opens(row("ACTION_BB_YBSRZZSRBL", "BBTJ", u"门诊/住院医保收入占总收入比例", "N_BB", 6),
                  "frm_BB_YBSRZZSRBL", One),
            4, 0, u"门/住医保收入占总收入比"),
        opens(row("YB_BBYBDZXQXWH", "XTWH", u"报表权限分配(医保大中心)", "N_XTWH", 1),
              "frm_YB_BBYBDZXQXWH", One),
        button(opens(row("ACTION_BB_GYBDZXCJFYBB", "BBTJ", u"住院各医保大中心次均费用", "N_BB", 7),
                     "frm_BB_GYBDZXCJFYBB", One),
               4, 1),
        // the pre-audit rules, where a site has installed them (module Q28)
        opens(row("YB_SHGZWH", "XTWH", u"审核规则维护", "N_XTWH", 1), "FrmYB_SHGZWH", One),
    };
}

QList<MenuEntry> makeMenus()
{
    // Each entry is {object name, caption, parent, visible}. The two fee-analysis menus hang under
    // N_YBSJFX, and the window and help menus are listed with visible false.
    return {
        {QStringLiteral("N_SJBD"), QStringLiteral("数据比对"), QString(), true},
        {QStringLiteral("N_YBSJFX"), QStringLiteral("医保数据分析"), QString(), true},
        {QStringLiteral("N_MZYBFYFX"), QStringLiteral("门诊医保费用分析"),
         QStringLiteral("N_YBSJFX"), true},
        {QStringLiteral("N_ZYYBFYFX"), QStringLiteral("住院医保费用分析"),
         QStringLiteral("N_YBSJFX"), true},
        {QStringLiteral("N_YBSH"), QStringLiteral("医保审核"), QString(), true},
        {QStringLiteral("N_BB"), QStringLiteral("报表"), QString(), true},
        {QStringLiteral("N_XTWH"), QStringLiteral("系统维护"), QString(), true},
        {QStringLiteral("N_CK"), QStringLiteral("窗口"), QString(), false},
        {QStringLiteral("N_BZ"), QStringLiteral("帮助"), QString(), false},
    };
}

} // namespace

const QList<ModuleEntry> &ModuleTable()
{
    // A function-local static, so the list is built on first call, initialised once even across
    // threads, and never changed afterwards.
    static const QList<ModuleEntry> table = makeTable();
    return table;
}

const QList<MenuEntry> &MainMenus()
{
    static const QList<MenuEntry> menus = makeMenus();
    return menus;
}

const ModuleEntry *ModuleOfAction(const QString &action)
{
    // Case-insensitive linear search where the first match wins. The returned pointer points into
    // the static list, so it stays valid for the program's lifetime.
    for (const ModuleEntry &e : ModuleTable()) {
        if (e.action.compare(action, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}
