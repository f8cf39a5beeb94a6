/*
 * Gives business windows their common look and their close, activate and Enter-key behaviour, and
 * opens them by component name through a case-insensitive registry of factories. OpenChildWindow
 * or CreateChildWindow looks a name up. create calls the factory and names the window, and
 * ShowChildWindow runs prepareFirstShow before putting the window into the main window's
 * multiple-document area and bringing it forward. Closing runs FormClose to choose a CloseAction.
 * An event filter on the frame's sub-window tells a close begun by the frame from one begun by the
 * window, and only the second closes the frame as well. The registry and the shell hooks are
 * function-local statics.
 */
#include "shell/ChildWindows.h"

#include "app/AppError.h"
#include "app/ui/Messages.h"
#include "shell/ErrorDisplay.h"
#include "shell/Tfrmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <exception>
#include <map>
#include <utility>

// --- bases

TfrmRootModel::TfrmRootModel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmRootModel"));
    setWindowTitle(QStringLiteral("frmRootModel"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(15);
    setFont(f);
    // Centres using the size the widget has while this base constructor runs; a derived
    // constructor's later resize does not centre it again.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void TfrmRootModel::FormActivate() {}

Tfrmmain *TfrmRootModel::mainWindow() const
{
    return qobject_cast<Tfrmmain *>(window());
}

// Only a successful FirstShow sets the flag, so after a failure another call runs FirstShow again.
// Only AppError is caught here; other exceptions leave this call.
bool TfrmRootModel::prepareFirstShow()
{
    if (m_prepared)
        return true;
    try {
        FirstShow();
    } catch (const AppError &e) {
        ShowUnhandledError(e);
        return false;
    }
    m_prepared = true;
    return true;
}

void TfrmRootModel::refreshNow()
{
    try {
        Refresh();
    } catch (const AppError &e) {
        ShowUnhandledError(e);
    }
}

void TfrmRootModel::ShowShortcutsIfLastChild()
{
    Tfrmmain *main = MainForm();
    // Runs from FormClose, before the close is accepted, so a count of exactly 1 is taken to mean
    // this window is the last child.
    if (!main || main->childWindows().size() != 1)
        return;
    if (QWidget *panel = main->TopBtn())
        panel->show();
    SetMainRepaintFlag(true);
}

void TfrmRootModel::FormClose(CloseAction &action)
{
    ShowShortcutsIfLastChild();
    action = CloseAction::caFree;
}

void TfrmRootModel::closeEvent(QCloseEvent *event)
{
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    // Read and reset at once: a flag set by the frame's close applies to this close only.
    const bool byFrame = std::exchange(m_frameClosing, false);
    // Once freed, later close requests (such as the queued frame close below) are accepted without
    // running FormClose again.
    if (m_freed) {
        event->accept();
        return;
    }
    // caHide is the value FormClose overrides start from; each may change it.
    CloseAction action = CloseAction::caHide;
    FormClose(action);
    switch (action) {
    case CloseAction::caNone:
        event->ignore();
        return;
    case CloseAction::caMinimize:
        event->ignore();
        if (sub)
            sub->showMinimized();
        else
            showMinimized();
        return;
    case CloseAction::caHide:
        // A hidden window must survive its close, so delete-on-close is turned off.
        setAttribute(Qt::WA_DeleteOnClose, false);
        break;
    case CloseAction::caFree:
        m_freed = true;
        setAttribute(Qt::WA_DeleteOnClose, true);
        break;
    }
    event->accept();
    // A window that closes itself takes its frame's sub-window with it.
    if (sub && !byFrame && action == CloseAction::caFree)
        QMetaObject::invokeMethod(sub, &QWidget::close, Qt::QueuedConnection);
}

bool TfrmRootModel::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange) {
        // Watching the frame lets eventFilter see its Close event and set the flag before the
        // frame goes on to close this window.
        if (QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->installEventFilter(this);
    }
    return QWidget::event(e);
}

bool TfrmRootModel::eventFilter(QObject *watched, QEvent *e)
{
    // The base result is returned, so the frame still handles its own close.
    if (e->type() == QEvent::Close && watched == parentWidget())
        m_frameClosing = true;
    return QWidget::eventFilter(watched, e);
}

void TfrmRootModel::keyPressEvent(QKeyEvent *event)
{
    if (PressFocusedButton(this, event))
        return;
    QWidget::keyPressEvent(event);
}

bool PressFocusedButton(QWidget *window, QKeyEvent *event)
{
    // Only Return or Enter, with no modifier other than the keypad flag and not auto-repeated;
    // Shift+Enter, for example, returns false.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier) || event->isAutoRepeat())
        return false;
    QWidget *focus = QApplication::focusWidget();
    auto *button = qobject_cast<QAbstractButton *>(focus);
    // The focused widget must be a push or tool button inside `window`, enabled and visible;
    // otherwise the key goes on to normal handling.
    if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)) ||
        !window->isAncestorOf(button) || !button->isEnabled() || !button->isVisible())
        return false;
    // Accepted so that the key travels no further once the button has been clicked.
    event->accept();
    button->click();
    return true;
}

TfrmOperateModel::TfrmOperateModel(QWidget *parent) : TfrmRootModel(parent)
{
    setObjectName(QStringLiteral("frmOperateModel"));
    setWindowTitle(QStringLiteral("子窗体模板--业务类"));
    resize(695, 449);
}

QMdiSubWindow *TfrmOperateModel::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void TfrmOperateModel::maximiseOnFirstShow()
{
    if (m_maximisedOnce)
        return;
    // Set before the timer, so repeated shows schedule a single maximise; the zero-delay timer
    // runs after the current show has finished, and its context object `this` drops it if the
    // window is destroyed first.
    m_maximisedOnce = true;
    QTimer::singleShot(0, this, [this] {
        if (QMdiSubWindow *frame = subWindow())
            frame->showMaximized();
    });
}

void TfrmOperateModel::FormActivate()
{
    TfrmRootModel::FormActivate();
    if (Tfrmmain *main = mainWindow()) {
        if (QWidget *panel = main->TopBtn())
            panel->hide();
    }
}

void TfrmOperateModel::FormClose(CloseAction &action)
{
    TfrmRootModel::FormClose(action);
    ShowShortcutsIfLastChild();
    // Whatever the base chose, this window ends as caFree.
    action = CloseAction::caFree;
}

// --- registry

namespace {

// Keys are upper-cased names, so lookups ignore case and iteration runs in upper-case key order.
struct Registry
{
    // upper-case name -> (name as registered, factory)
    std::map<QString, std::pair<QString, ChildWindowFactory>> factories;
    QList<std::function<void()>> registrars;
};

Registry &registry()
{
    // Created on first use, so it exists whenever any registration call reaches it.
    static Registry r;
    return r;
}

const std::pair<QString, ChildWindowFactory> *factoryOf(const QString &name)
{
    const auto it = registry().factories.find(name.toUpper());
    return it == registry().factories.end() ? nullptr : &it->second;
}

QString uniqueComponentName(const QString &name)
{
    // For example, with "FrmA" open this returns "FrmA_1", or "FrmA_2" when "FrmA_1" is open too.
    // Only open windows are checked, so a suffix freed by a closed window is used again.
    if (!FindOpenChildWindow(name))
        return name;
    for (int n = 1;; ++n) {
        const QString candidate = name + u'_' + QString::number(n);
        if (!FindOpenChildWindow(candidate))
            return candidate;
    }
}

QWidget *create(const QString &name, bool newInstance)
{
    const auto *entry = factoryOf(name);
    if (!entry) {
        ShowError(NotRegisteredMessage(name));
        return nullptr;
    }
    QWidget *window = nullptr;
    try {
        window = entry->second();
    } catch (const std::exception &e) {
        // the window is registered, its set-up failed: that is what the operator hears
        ShowUnhandledError(e);
        return nullptr;
    }
    if (!window) {
        ShowError(NotRegisteredMessage(name));
        return nullptr;
    }
    // The registered spelling is used, not the caller's: opening "frmabc" registered as "FrmAbc"
    // names the window "FrmAbc".
    window->setObjectName(newInstance ? uniqueComponentName(entry->first) : entry->first);
    return ShowChildWindow(window) ? window : nullptr;
}

} // namespace

void DiscardChildWindow(QWidget *window)
{
    if (!window)
        return;
    // Deleting the sub-window also deletes the child widget it owns.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        delete sub; // and the window with it
    else
        delete window;
}

void RegisterChildWindow(const QString &name, ChildWindowFactory factory)
{
    // A second registration replaces the factory and the stored spelling.
    registry().factories[name.toUpper()] = {name, std::move(factory)};
}

void UnregisterChildWindow(const QString &name)
{
    registry().factories.erase(name.toUpper());
}

bool IsChildWindowRegistered(const QString &name)
{
    return factoryOf(name) != nullptr;
}

QStringList RegisteredChildWindows()
{
    QStringList names;
    for (const auto &[key, entry] : registry().factories)
        names << entry.first;
    return names;
}

void AddChildWindowRegistrar(std::function<void()> registrar)
{
    registry().registrars.append(std::move(registrar));
}

void RegisterChildWindowClasses()
{
    // Registrars run in the order they were added; running them again re-registers their names,
    // replacing the earlier factories.
    for (const auto &registrar : std::as_const(registry().registrars))
        registrar();
}

QString NotRegisteredMessage(const QString &name)
{
    return name + QStringLiteral("没有注册,请在TfrmMain.FormShow中注册! ");
}

QList<QWidget *> OpenChildWindows()
{
    QList<QWidget *> children;
    Tfrmmain *main = MainForm();
    if (!main)
        return children;
    for (QMdiSubWindow *sub : main->childWindows()) {
        if (QWidget *w = sub->widget())
            children << w;
    }
    return children;
}

QString ComponentNameOf(const QWidget *child)
{
    return child ? child->objectName() : QString();
}

QWidget *FindOpenChildWindow(const QString &name)
{
    for (QWidget *w : OpenChildWindows()) {
        // Exact name match without regard to case, so "Frm" does not find "Frm_1"; the first match
        // in frame order wins.
        if (ComponentNameOf(w).compare(name, Qt::CaseInsensitive) == 0)
            return w;
    }
    return nullptr;
}

void BringChildToFront(QWidget *child)
{
    if (!child)
        return;
    // Inside a frame the sub-window is shown, made the area's active sub-window and raised; a
    // window of its own is raised and activated instead.
    if (QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget())) {
        sub->show();
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        sub->raise();
    } else {
        child->show();
        child->raise();
        child->activateWindow();
    }
}

bool ShowChildWindow(QWidget *window)
{
    if (!window)
        return false;
    if (auto *business = qobject_cast<TfrmRootModel *>(window);
        business && !business->prepareFirstShow()) {
        // The window is deleted here, so callers must not use it after false.
        delete window;
        return false;
    }
    Tfrmmain *main = MainForm();
    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    // The window's own size is kept so that the frame can be sized around it afterwards.
    const QSize wanted = window->size();
    if (main && !sub) {
        // Without a main window the window is shown as a window of its own.
        sub = main->mdiArea()->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose, true);
    }
    window->show();
    if (sub) {
        // The frame takes the window's own size plus its title bar and borders; over a
        // maximised window the area maximises the new frame too, and a frame resized then
        // would keep that state but not fill the area.
        sub->show();
        // The frame's extra over the window is kept: a 700×480 frame holding a 690×450 window,
        // with 695×449 wanted, becomes 705×479.
        if (!sub->isMaximized())
            sub->resize(sub->size() - window->size() + wanted);
    }
    BringChildToFront(window);
    return true;
}

QWidget *OpenChildWindow(const QString &name)
{
    // An open window of that name is reused, so the factory runs only when none is open.
    if (QWidget *open = FindOpenChildWindow(name)) {
        BringChildToFront(open);
        return open;
    }
    return create(name, false);
}

QWidget *CreateChildWindow(const QString &name)
{
    return create(name, true);
}

ShellDialogs &ShellHooks()
{
    // Hooks start unset; each library sets its own entries.
    static ShellDialogs hooks;
    return hooks;
}
