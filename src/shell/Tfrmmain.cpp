/*
 * Builds and runs the application's multiple-document main window. Actions come from ModuleTable,
 * and the menu items and shortcut buttons are separate objects that forward to those actions and
 * copy their enabled state. The first show loads parameters, registers child window classes and
 * builds the menu by the operator's rights. Log-out and closing both close child windows
 * last-first and stop when one refuses. File-level statics hold the registered main window, the
 * shortcut panel's repaint flag and the notice poll timer. CreateMainWindow is the entry point
 * that creates the window and shows it.
 */
#include "shell/Tfrmmain.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/Startup.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/DbRoutines.h"
#include "db/Parameters.h"
#include "db/SessionLog.h"
#include "shell/ChildWindows.h"
#include "shell/MenuRights.h"
#include "shell/ModuleTable.h"
#include "shell/PublicModules.h"
#include "shell/WindowTabBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace {

// A QPointer becomes null by itself when the window is deleted, so MainForm never returns a
// dangling pointer.
QPointer<Tfrmmain> &mainForm()
{
    static QPointer<Tfrmmain> form;
    return form;
}

bool &repaintFlag()
{
    static bool flag = false;
    return flag;
}

// It becomes null when the timer is deleted, whether by StartNoticeTimer or together with its
// parent window.
QPointer<QTimer> &noticeTimer()
{
    static QPointer<QTimer> timer;
    return timer;
}

// The built-in background: a calm blue gradient with the program's name.
QPixmap builtInBackground()
{
    // The picture is a fixed 1600 by 1000; setBackgroundPicture stretches it to the viewport.
    QPixmap picture(1600, 1000);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0.0, QColor(0x1f, 0x4e, 0x8c));
    sky.setColorAt(0.55, QColor(0x5b, 0x8f, 0xc7));
    sky.setColorAt(1.0, QColor(0xd8, 0xe6, 0xf3));
    p.fillRect(picture.rect(), sky);
    QRadialGradient glow(QPointF(1250, 180), 520);
    glow.setColorAt(0.0, QColor(255, 255, 255, 90));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(picture.rect(), glow);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        QPainterPath wave;
        // Each of the four waves starts 70 px lower, and its alpha rises by 10 (28 to 58). The
        // lowest band is covered by all four translucent layers and comes out the lightest.
        const int base = 700 + i * 70;
        wave.moveTo(0, base);
        wave.cubicTo(400, base - 90, 1000, base + 90, 1600, base - 30);
        wave.lineTo(1600, 1000);
        wave.lineTo(0, 1000);
        wave.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 28 + i * 10));
        p.drawPath(wave);
    }
    QFont title(QStringLiteral("宋体"));
    title.setPixelSize(64);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(255, 255, 255, 210));
    // The right edge at 1560 leaves a 40 px margin inside the 1600 px picture.
    p.drawText(QRect(0, 860, 1560, 110), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("医保费用监控系统"));
    return picture;
}

// An icon of the hidden tool bar's image list: a rounded tile with a letter.
QIcon toolIcon(const QColor &colour, const QString &letter)
{
    QPixmap pm(32, 32);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before the tile is
    // drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, letter);
    return QIcon(pm);
}

// The shortcut panel: a translucent rounded sheet over the background.
class TopBtnPanel : public QWidget
{
public:
    explicit TopBtnPanel(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("TopBtn"));
        QFont f(QStringLiteral("宋体"));
        f.setPixelSize(15);
        setFont(f);
        // Nothing but the rounded sheet drawn in paintEvent covers the MDI background behind the
        // panel.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(255, 255, 255, 120));
        p.setBrush(QColor(255, 255, 255, 40));
        // The half-pixel offsets put the 1 px pen on pixel centres and leave an 8 px margin all
        // round.
        p.drawRoundedRect(QRectF(rect()).adjusted(8.5, 8.5, -8.5, -8.5), 18, 18);
    }
};

void runHook(const std::function<void()> &hook, const QString &windowName)
{
    // A dialog hook that is not registered gives a message naming the window instead of a call.
    if (hook)
        hook();
    else
        ShowError(NotRegisteredMessage(windowName));
}

} // namespace

// --- shortcut button

TRoundButton::TRoundButton(QAction *action, const QString &caption, QWidget *parent)
    : QPushButton(caption.isEmpty() ? action->text() : caption, parent), m_action(action)
{
    // The name is derived from the action's name, so each button can be found by it.
    setObjectName(QStringLiteral("btn_") + action->objectName());
    setFixedSize(201, 47);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(16);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    // The enabled state is copied once here, because QAction::changed only reports later changes.
    setEnabled(action->isEnabled());
    connect(action, &QAction::changed, this, [this] { setEnabled(m_action->isEnabled()); });
    // A click goes through QAction::trigger, so the button, the menu item and any other caller
    // reach the same handlers.
    connect(this, &QPushButton::clicked, action, &QAction::trigger);
}

void TRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The body is inset 1.5 px at the top left and 3.5 px at the bottom right. That leaves room
    // for the shadow drawn 2 px lower and to the right: on 201 by 47 the shadow ends at
    // (199.5,45.5).
    const QRectF body = QRectF(rect()).adjusted(1.5, 1.5, -3.5, -3.5);
    // shadow
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(body.translated(2, 2), 10, 10);
    QLinearGradient face(body.topLeft(), body.bottomLeft());
    // Disabled is tested first, so a disabled button never shows the pressed or hover face, and
    // pressed wins over hover.
    if (!isEnabled()) {
        face.setColorAt(0, QColor(0xe4, 0xe4, 0xe4));
        face.setColorAt(1, QColor(0xc8, 0xc8, 0xc8));
    } else if (isDown()) {
        face.setColorAt(0, QColor(0xc9, 0xdc, 0xf2));
        face.setColorAt(1, QColor(0xf4, 0xf8, 0xfd));
    } else if (underMouse()) {
        face.setColorAt(0, QColor(0xff, 0xff, 0xff));
        face.setColorAt(1, QColor(0xd6, 0xe6, 0xf8));
    } else {
        face.setColorAt(0, QColor(0xfb, 0xfd, 0xff));
        face.setColorAt(1, QColor(0xc9, 0xdc, 0xf2));
    }
    p.setBrush(face);
    p.setPen(QPen(QColor(0x3d, 0x6f, 0xa8), 1));
    p.drawRoundedRect(body, 10, 10);
    p.setPen(isEnabled() ? QColor(0x12, 0x32, 0x5c) : QColor(0x88, 0x88, 0x88));
    p.setFont(font());
    p.drawText(body, Qt::AlignCenter, text());
}

// --- positions and flags

QPoint ShortcutButtonPosition(const QSize &screen, int row, int column)
{
    // Whole pixels, truncated: integer arithmetic keeps exact products exact.
    const int left = column == 0 ? screen.width() * 20 / 100 : screen.width() * 65 / 100;
    // On a 1920 by 1080 screen column 0 starts at 384 and column 1 at 1248. Row 0 sits at 976 * 15
    // / 100 = 146 and row 4 at 976 * 75 / 100 = 732.
    const int top = (screen.height() - 104) * (15 * (row + 1)) / 100;
    return {left, top};
}

void SetMainRepaintFlag(bool on)
{
    repaintFlag() = on;
}

bool MainRepaintFlag()
{
    return repaintFlag();
}

Tfrmmain *MainForm()
{
    return mainForm().data();
}

// --- the window

Tfrmmain::Tfrmmain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(QStringLiteral("dazuride"));
    // Only the first main window constructed is registered; a later one leaves the registration as
    // it is.
    if (!mainForm())
        mainForm() = this;

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    m_clientLayout = new QVBoxLayout(client);
    m_clientLayout->setContentsMargins(0, 0, 0, 0);
    m_clientLayout->setSpacing(0);
    m_mdi = new QMdiArea(client);
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_clientLayout->addWidget(m_mdi);
    setCentralWidget(client);

    // The panel lives in the viewport, behind the subwindows. The event filter keeps it the
    // viewport's size and rescales the background whenever the viewport is resized.
    m_topBtn = new TopBtnPanel(m_mdi->viewport());
    m_mdi->viewport()->installEventFilter(this);

    createActions();
    createMenu();
    createShortcutButtons();
    createToolBar();

    // Create: the built-in picture becomes the frame's background brush.
    setBackgroundPicture(builtInBackground());

    // This 10 ms tick is what serves the repaint flag set by closing child windows.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(10);
    connect(m_timer1, &QTimer::timeout, this, &Tfrmmain::timer1Timer);
    m_timer1->start();

    connect(m_mdi, &QMdiArea::subWindowActivated, this, &Tfrmmain::subWindowActivated);

    // These are the first positions, by the primary screen; FormShow places the buttons again by
    // the window's own screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        placeShortcutButtons(screen->size());
}

Tfrmmain::~Tfrmmain()
{
    // Only the registered window clears the registration.
    if (mainForm() == this)
        mainForm() = nullptr;
}

QMenuBar *Tfrmmain::MMenu() const
{
    return menuBar();
}

QAction *Tfrmmain::actionNamed(const QString &name) const
{
    for (QAction *a : m_actions) {
        // The match ignores case and the first match wins. The result is nullptr when no action
        // has the name.
        if (a->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return a;
    }
    return nullptr;
}

QList<QMdiSubWindow *> Tfrmmain::childWindows() const
{
    QList<QMdiSubWindow *> children;
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        // Only subwindows that have a widget and are not hidden count, in creation order.
        if (sub->widget() && !sub->isHidden())
            children << sub;
    }
    return children;
}

QAction *Tfrmmain::addListAction(const QString &name, const QString &category,
                                 const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setProperty("category", category);
    m_actions << a;
    return a;
}

void Tfrmmain::createActions()
{
    for (const ModuleEntry &m : ModuleTable()) {
        QAction *action = addListAction(m.action, m.category, m.caption);
        // Entries without a window get an action with no handler here; some of them are wired by
        // name below.
        if (m.window.isEmpty())
            continue;
        const QString window = m.window;
        // The window name is captured by value. A new-instance entry calls CreateChildWindow on
        // every trigger, the others call OpenChildWindow.
        if (m.newInstance)
            connect(action, &QAction::triggered, this, [window] { CreateChildWindow(window); });
        else
            connect(action, &QAction::triggered, this, [window] { OpenChildWindow(window); });
    }
    connect(actionNamed(QStringLiteral("XT_XTSD")), &QAction::triggered, this,
            [] { runHook(ShellHooks().lock, QStringLiteral("frmLock")); });
    connect(actionNamed(QStringLiteral("XT_XGKL")), &QAction::triggered, this,
            [] { runHook(ShellHooks().changePassword, QStringLiteral("frmChangePasswd")); });
    connect(actionNamed(QStringLiteral("XT_XTZX")), &QAction::triggered, this, &Tfrmmain::LogOut);
    // The exit action rolls back the main connection first. If that fails the error is shown and
    // the window stays open; otherwise close() leads to closeEvent and its question.
    connect(actionNamed(QStringLiteral("XT_XTTC")), &QAction::triggered, this, [this] {
        try {
            ExecSql(QStringLiteral("Rollback"));
        } catch (const AppError &e) {
            ShowError(e.text());
            return;
        }
        close();
    });
}

QAction *Tfrmmain::addBoundItem(QMenu *menu, const QString &actionName, const QString &caption)
{
    QAction *action = actionNamed(actionName);
    // The menu item is its own QAction owned by the menu. Its caption falls back to the action's
    // text, it mirrors the action's enabled state and it forwards triggers; boundAction records
    // which action it stands for.
    auto *item = new QAction(caption.isEmpty() ? action->text() : caption, menu);
    item->setObjectName(QStringLiteral("mi_") + actionName);
    item->setProperty("boundAction", actionName);
    item->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, item,
            [item, action] { item->setEnabled(action->isEnabled()); });
    connect(item, &QAction::triggered, action, &QAction::trigger);
    menu->addAction(item);
    return item;
}

void Tfrmmain::createMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MMenu"));

    std::map<QString, QMenu *> menus;
    for (const MenuEntry &m : MainMenus()) {
        // std::map::at throws when the parent has not been created yet, so MainMenus must list
        // every parent before its children.
        QMenu *parent = m.parent.isEmpty() ? nullptr : menus.at(m.parent);
        QMenu *menu = parent ? parent->addMenu(m.caption) : bar->addMenu(m.caption);
        menu->setObjectName(m.name);
        menu->menuAction()->setVisible(m.visible);
        menus[m.name] = menu;
        // A menu's entries in their order, before the menus that follow it.
        QList<const ModuleEntry *> entries;
        for (const ModuleEntry &e : ModuleTable()) {
            if (e.menu == m.name)
                entries << &e;
        }
        // stable_sort keeps ModuleTable order among entries that have the same menuOrder.
        std::stable_sort(
            entries.begin(), entries.end(),
            [](const ModuleEntry *x, const ModuleEntry *y) { return x->menuOrder < y->menuOrder; });
        for (const ModuleEntry *e : entries)
            addBoundItem(menu, e->action, e->menuCaption);
    }

    // The system menu N_XTWH must exist, or at throws; the exit item is added after all of its
    // module entries.
    QMenu *system = menus.at(QStringLiteral("N_XTWH"));
    QAction *exit = system->addAction(QStringLiteral("退出"));
    exit->setObjectName(QStringLiteral("mi_Exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void Tfrmmain::createShortcutButtons()
{
    QList<const ModuleEntry *> buttons;
    for (const ModuleEntry &e : ModuleTable()) {
        // A negative buttonRow means the entry has no shortcut button.
        if (e.buttonRow >= 0)
            buttons << &e;
    }
    // The buttons are created row by row, left column first.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const ModuleEntry *x, const ModuleEntry *y) {
                         return std::pair(x->buttonRow, x->buttonColumn) <
                                std::pair(y->buttonRow, y->buttonColumn);
                     });
    for (const ModuleEntry *e : buttons) {
        // An empty buttonCaption makes TRoundButton use the action's text.
        auto *button = new TRoundButton(actionNamed(e->action), e->buttonCaption, m_topBtn);
        button->setProperty("row", e->buttonRow);
        button->setProperty("column", e->buttonColumn);
        m_buttons << button;
    }
}

void Tfrmmain::createToolBar()
{
    m_toolBar = new QToolBar(QStringLiteral("ToolBar1"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    const QColor colours[] = {QColor(0x2e, 0x7d, 0x32), QColor(0x15, 0x65, 0xc0),
                              QColor(0xef, 0x6c, 0x00), QColor(0x6a, 0x1b, 0x9a),
                              QColor(0x00, 0x83, 0x8f), QColor(0xc6, 0x28, 0x28)};
    for (int i = 0; i < 6; ++i) {
        // The six icon-only buttons are numbered 1 to 6 in their tiles; the tool bar is hidden
        // right after it is added.
        QAction *b = m_toolBar->addAction(toolIcon(colours[i], QString::number(i + 1)), QString());
        b->setObjectName(QStringLiteral("ToolButton%1").arg(i + 1));
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_toolBar->hide();
}

void Tfrmmain::setBackgroundPicture(const QPixmap &picture)
{
    m_background = picture;
    // expandedTo(1,1) keeps the scale from being asked for an empty size before the viewport has
    // been laid out.
    const QSize size = m_mdi->viewport()->size().expandedTo(QSize(1, 1));
    m_mdi->setBackground(
        QBrush(m_background.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void Tfrmmain::loadBackgroundPicture()
{
    const QString picture = BackgroundPictureFile();
    QPixmap loaded;
    // A missing or unloadable file keeps the current picture; the brush is rebuilt from whichever
    // picture remains.
    if (QFileInfo::exists(picture) && loaded.load(picture))
        m_background = loaded;
    setBackgroundPicture(m_background);
}

void Tfrmmain::placeShortcutButtons(const QSize &screen)
{
    for (TRoundButton *b : m_buttons)
        b->move(ShortcutButtonPosition(screen, b->property("row").toInt(),
                                       b->property("column").toInt()));
}

void Tfrmmain::addBottomPanel(QWidget *panel)
{
    // The panel is reparented into the central widget and stacked below the MDI area by the
    // vertical layout.
    panel->setParent(centralWidget());
    m_clientLayout->addWidget(panel);
}

bool Tfrmmain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mdi->viewport() && event->type() == QEvent::Resize) {
        // lower() keeps the panel under the subwindows after each resize.
        m_topBtn->setGeometry(m_mdi->viewport()->rect());
        m_topBtn->lower();
        setBackgroundPicture(m_background);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmmain::timer1Timer()
{
    // Hiding and showing the panel forces it to repaint. The flag is cleared on every tick,
    // whether or not the panel was visible.
    if (MainRepaintFlag() && m_topBtn->isVisible()) {
        m_topBtn->hide();
        m_topBtn->show();
    }
    SetMainRepaintFlag(false);
}

void Tfrmmain::subWindowActivated(QMdiSubWindow *window)
{
    // A null window arrives when no subwindow is active any more.
    if (!window)
        return;
    // Only TfrmRootModel windows are told of their activation.
    if (auto *child = qobject_cast<TfrmRootModel *>(window->widget()))
        child->FormActivate();
}

void Tfrmmain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_shown makes FormShow run on the first show only. Its errors are shown here rather than
    // left to the event loop.
    if (m_shown)
        return;
    m_shown = true;
    try {
        FormShow();
    } catch (const AppError &e) {
        ShowError(e.text());
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

void Tfrmmain::FormShow()
{
    SetMainRepaintFlag(false);
    LoadParameters();
    RegisterChildWindowClasses();
    StartupPrepare();
    BuildMenu();
    // The window's own screen is known once it is shown, so the buttons are placed again by it.
    if (const QScreen *s = screen())
        placeShortcutButtons(s->size());
}

void Tfrmmain::BuildMenu()
{
    // The rights decide first; the dialog check below can only disable an action, never enable
    // one.
    BuildPermittedMenu(*this, frmDB().qryGeneral());
    // Lock, password and log-out need their dialogs: without one the action stays disabled
    // whatever the rights say.
    const std::pair<const char *, bool> dialogs[] = {
        {"XT_XTSD", bool(ShellHooks().lock)},
        {"XT_XGKL", bool(ShellHooks().changePassword)},
        {"XT_XTZX", bool(ShellHooks().logOut)},
    };
    for (const auto &[name, present] : dialogs) {
        if (!present)
            actionNamed(QString::fromLatin1(name))->setEnabled(false);
    }
}

bool Tfrmmain::closeChildWindows()
{
    bool all = true;
    const QList<QMdiSubWindow *> children = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        all = (*it)->close() && all;
    return all;
}

void Tfrmmain::LogOut()
{
    if (!ShellHooks().logOut)
        return; // the action is disabled until the log-out dialog is there
    // A window whose operator keeps unsaved work open (取消) keeps the session too.
    if (!closeChildWindows())
        return;
    // The log-out dialog runs here, after every child window has closed.
    ShellHooks().logOut(1);
    if (ProgramEndRequested()) {
        // The log-out ended the program (six password entries, a failed session row).
        m_closing = true;
        FormClose();
        close();
        return;
    }
    try {
        // The new operator's parameters and rights are loaded, and the menu is rebuilt for them.
        LoadUserParameters();
        BuildMenu();
    } catch (const AppError &e) {
        ShowError(e.text());
    }
}

bool Tfrmmain::FormCloseQuery()
{
    // The default answer is No.
    if (!AskYesNo(QStringLiteral("要退出系统吗？"), QStringLiteral("询问"), DefaultAnswer::No))
        return false;
    try {
        ExecSql(QStringLiteral("rollback"));
    } catch (...) {
        // A failed rollback does not stop the close; it asks for the program to end.
        RequestProgramEnd();
    }
    return true;
}

void Tfrmmain::FormClose()
{
    // Every other window of the application, from the last to the first.
    closeChildWindows();
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    // Top-level windows are closed in reverse order. The main window and anything that contains it
    // are skipped, and only visible windows are closed.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget *w = *it;
        if (w != this && w->isVisible() && !w->isAncestorOf(this))
            w->close();
    }
    try {
        ReleaseWorkstation();
    } catch (...) {
        // A failure to release the workstation also asks for the program to end.
        RequestProgramEnd();
    }
    if (NoticeTimer())
        NoticeTimer()->stop();
    m_background = QPixmap();
}

void Tfrmmain::closeEvent(QCloseEvent *event)
{
    // Set by LogOut or by an earlier accepted close: nothing is asked again.
    if (m_closing) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // a window whose operator keeps unsaved work open (取消) keeps the program running
    if (!closeChildWindows()) {
        event->ignore();
        return;
    }
    // Marked before FormClose, so any closeEvent that comes later is accepted at once.
    m_closing = true;
    FormClose();
    event->accept();
}

bool Tfrmmain::escapeIsOwn() const
{
    // Escape belongs to the main window only while it is the active window and no modal dialog or
    // popup is open.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        QApplication::activeWindow() != this)
        return false;
    // Escape of a business window stays with it.
    for (const QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        // Any QMdiSubWindow among the focus widget's ancestors means a business window has the
        // focus.
        if (qobject_cast<const QMdiSubWindow *>(w))
            return false;
    }
    return true;
}

void Tfrmmain::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // reached here: no control took it
        if (!event->isAutoRepeat())
            m_escapePressed = escapeIsOwn();
        event->accept();
        return;
    }
    // A key that PressFocusedButton handles goes no further.
    if (PressFocusedButton(this, event))
        return;
    QMainWindow::keyPressEvent(event);
}

void Tfrmmain::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        // The window acts on the release, so the press must have been its own too: the
        // press that closed a dialog or a popup leaves its release to the window that is
        // active afterwards, and that release asks nothing.
        const bool own = std::exchange(m_escapePressed, false) && escapeIsOwn();
        event->accept();
        if (own)
            close();
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

// --- creation from the start sequence

bool CreateMainWindow()
{
    try {
        auto *main = new Tfrmmain;
        // The window is deleted when it closes, which nulls MainForm.
        main->setAttribute(Qt::WA_DeleteOnClose);
        if (noticeTimer())
            noticeTimer()->setParent(main);
        CreateWindowTabBar(main);
        SetNoticeOwner(main);
        // Maximised; the screen's working area also where no window manager maximises.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            main->setGeometry(screen->availableGeometry());
        main->showMaximized();
        return true;
    } catch (const AppError &e) {
        ShowError(e.text());
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    // Reached only after an error has been shown.
    return false;
}

// --- notice poll

void StartNoticeTimer()
{
    const NoticePollSettings settings = ReadNoticePollSettings();
    // The poll of an earlier sign-in ends here, also when this one has it switched off.
    if (noticeTimer())
        delete noticeTimer().data();
    // Only exactly "Y" switches the poll on.
    if (settings.enabled != QLatin1String("Y"))
        return;
    // With no main window yet the parent is null, and CreateMainWindow adopts the timer.
    auto *timer = new QTimer(MainForm());
    timer->setObjectName(QStringLiteral("NoticeTimer"));
    timer->setInterval(settings.intervalMs);
    // The hook is looked up on every tick, so a hook registered after the start is still used. The
    // timer as context ends the connection together with it.
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        if (ShellHooks().noticePoll)
            ShellHooks().noticePoll();
    });
    timer->start();
    noticeTimer() = timer;
}

QTimer *NoticeTimer()
{
    return noticeTimer().data();
}
