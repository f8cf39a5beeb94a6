#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCloseEvent;
class QKeyEvent;
class QMdiSubWindow;

// --- business window bases

// What a window does when it is closed.
enum class CloseAction
{
    caNone,
    caHide,
    caFree,
    caMinimize
};

// The common look and close behaviour of every business window: "宋体" 15 pixels, centred,
// destroyed on close. Derived windows override FormActivate / FormClose and call the
// inherited handler.
//
// Life of a window: the factory constructs it (widgets only: no database work, no global
// lookups); FirstShow reads what it needs before it is first shown; Refresh reads again what
// it shows; FormActivate / FormClose follow the frame.
class TfrmRootModel : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmRootModel(QWidget *parent = nullptr);

    // Run by the main window when the window becomes the active child.
    virtual void FormActivate();
    // Run when the window is closed; `action` decides what becomes of it.
    virtual void FormClose(CloseAction &action);

    // Runs FirstShow once. False when it failed: the error has been shown and the window must
    // not be shown (ShowChildWindow then destroys it).
    bool prepareFirstShow();
    bool isPrepared() const { return m_prepared; }
    // Reads again what the window shows; errors are shown. The default does nothing.
    void refreshNow();

protected:
    // Reads rights, lists and settings the window needs, before it is first shown. An
    // AppError (a database error among them) leaves the window unshown.
    virtual void FirstShow() {}
    virtual void Refresh() {}
    // The main window this window lives in (nullptr outside of one).
    class Tfrmmain *mainWindow() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter on a focused push button presses it (PressFocusedButton).
    void keyPressEvent(QKeyEvent *event) override;

    // When the closing window is the main window's only child: show the shortcut panel and
    // ask for its repaint.
    static void ShowShortcutsIfLastChild();

private:
    bool m_frameClosing = false; // the frame's sub-window is closing and closes this window
    bool m_freed = false;        // closed for good; later close requests just pass
    bool m_prepared = false;     // FirstShow has run and succeeded
};

// A business window inside the main window's multiple-document frame (695 by 449 pixels).
// While it is active the main window's shortcut panel stays hidden.
class TfrmOperateModel : public TfrmRootModel
{
    Q_OBJECT
public:
    explicit TfrmOperateModel(QWidget *parent = nullptr);

    void FormActivate() override;
    void FormClose(CloseAction &action) override;

    // The frame's sub-window holding this window (nullptr without a main window).
    QMdiSubWindow *subWindow() const;

protected:
    // Maximises the window's frame the first time it is shown, once the frame has taken the
    // window's size (call from showEvent).
    void maximiseOnFirstShow();

private:
    bool m_maximisedOnce = false;
};

// Enter (or keypad Enter) that no control of `window` took, while a push button or tool
// button of `window` has the focus: the button is pressed, as Space presses it. True when
// it was. (Outside dialogs Qt's buttons leave Enter alone.)
bool PressFocusedButton(QWidget *window, QKeyEvent *event);

// --- opening business windows by name

// A factory makes a new business window; the window's objectName is its component name.
// A factory whose window could not be set up raises the error (the window is not shown, the
// error is reported as what it is).
using ChildWindowFactory = std::function<QWidget *()>;
// Destroys a window made but not shown, with the frame's sub-window it was put in.
void DiscardChildWindow(QWidget *window);

// Registers a factory under a component name (the class name without its leading "T").
// Names are matched without regard to case; a second registration replaces the first.
void RegisterChildWindow(const QString &name, ChildWindowFactory factory);
void UnregisterChildWindow(const QString &name);
bool IsChildWindowRegistered(const QString &name);
QStringList RegisteredChildWindows();

// Functions that register a library's windows; the main window runs them all when shown,
// after which every window they register can be opened by name.
void AddChildWindowRegistrar(std::function<void()> registrar);
void RegisterChildWindowClasses();

// Opens the business window with the given component name, or brings the open one to the
// front. An unregistered name shows "<name>没有注册,请在TfrmMain.FormShow中注册! " and opens
// nothing; a factory or a first show that fails shows its own error. Returns the window, or
// nullptr.
QWidget *OpenChildWindow(const QString &name);
// Creates a new instance on every call (comparison and analysis windows); a second
// instance gets the name with "_1", "_2", ... appended. Unregistered: the same message.
QWidget *CreateChildWindow(const QString &name);

// The message shown for a name without a registered window.
QString NotRegisteredMessage(const QString &name);

// Shows a window made by a factory: as a child of the main window's frame when there is
// one, else as a window of its own. A business window's FirstShow runs first; when it fails
// (its error shown) the window is destroyed unshown and false is returned.
bool ShowChildWindow(QWidget *window);

// The open child windows of the main window's frame, in their order, and their component
// names (the window's objectName).
QList<QWidget *> OpenChildWindows();
QString ComponentNameOf(const QWidget *child);
QWidget *FindOpenChildWindow(const QString &name); // case-insensitive; nullptr when none
// Brings an open child window to the front and activates it.
void BringChildToFront(QWidget *child);

// --- dialogs of other parts reached from the shell

// The shell opens these windows through hooks their own libraries set. A hook that is not
// set answers with the "没有注册" message of the window's component name.
struct ShellDialogs
{
    std::function<void()> lock;           // TfrmLock (系统锁定)
    std::function<void()> changePassword; // change-password dialog (修改口令)
    std::function<void(int mode)> logOut; // log-out dialog (注销)
    std::function<void()> notices;        // TFrmXT_Message "系统消息提示"
    std::function<void()> skins;          // TfrmSetSkin "皮肤设置"
    std::function<void()> databaseSwitch; // TFrmZSKYCXKQH "正式库与查询库切换"
    std::function<void(const QString &systemCode, int templateId)> templatePreview; // "打印预览"
    std::function<void()> noticePoll; // one tick of the notice poll
};
ShellDialogs &ShellHooks();
