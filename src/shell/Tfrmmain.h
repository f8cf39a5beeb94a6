#pragma once

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QSize>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;
class QVBoxLayout;

// A large rounded shortcut button (201 by 47 pixels, corner radius 10, font 16 pixels) bound
// to an action: a click runs the action, and the button follows its enabled state.
class TRoundButton : public QPushButton
{
    Q_OBJECT
public:
    TRoundButton(QAction *action, const QString &caption, QWidget *parent);
    QAction *action() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAction *m_action;
};

// The application's main window: the maximised multiple-document frame with the main menu,
// the action list every business window is opened through, and the panel of shortcut
// buttons shown while no business window is active.
class Tfrmmain : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tfrmmain(QWidget *parent = nullptr);
    ~Tfrmmain() override;

    QMdiArea *mdiArea() const { return m_mdi; }
    QWidget *TopBtn() const { return m_topBtn; }
    QMenuBar *MMenu() const;
    // The action list (ActionListMenu), in its order.
    const QList<QAction *> &ActionListMenu() const { return m_actions; }
    QAction *actionNamed(const QString &name) const;
    // Appends an action to the action list.
    QAction *addListAction(const QString &name, const QString &category, const QString &caption);
    QToolBar *ToolBar1() const { return m_toolBar; }
    QTimer *Timer1() const { return m_timer1; }
    QList<TRoundButton *> shortcutButtons() const { return m_buttons; }
    // The open child windows of the frame, in their order (MDIChildren).
    QList<QMdiSubWindow *> childWindows() const;

    // The background picture (img_bk) and the frame's background brush made from it.
    const QPixmap &img_bk() const { return m_background; }
    void setBackgroundPicture(const QPixmap &picture);
    // Reads the picture file named after the executable when it exists; the brush is
    // renewed in every case.
    void loadBackgroundPicture();

    // Places the ten shortcut buttons for a screen of the given size.
    void placeShortcutButtons(const QSize &screen);

    // The main window's show: parameters, registered windows, start preparation, menu,
    // buttons. Runs once, when the window is first shown.
    void FormShow();
    // Builds the menu from the operator's module rights.
    void BuildMenu();
    // Log out: close every child, the log-out dialog, operator parameters, menu.
    void LogOut();
    // Closes the child windows, last first; false when one of them stays open (it holds
    // work its operator chose to keep).
    bool closeChildWindows();

    // A panel docked at the bottom of the client area (the window tab bar).
    void addBottomPanel(QWidget *panel);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addBoundItem(QMenu *menu, const QString &actionName,
                          const QString &caption = QString());
    void createActions();
    void createMenu();
    void createShortcutButtons();
    void createToolBar();
    void timer1Timer();
    void subWindowActivated(QMdiSubWindow *window);
    bool FormCloseQuery();
    void FormClose();
    // Escape is the main window's own: no dialog, popup or business window has it.
    bool escapeIsOwn() const;

    QMdiArea *m_mdi = nullptr;
    QVBoxLayout *m_clientLayout = nullptr;
    QWidget *m_topBtn = nullptr;
    QToolBar *m_toolBar = nullptr;
    QTimer *m_timer1 = nullptr;
    QList<QAction *> m_actions;
    QList<TRoundButton *> m_buttons;
    QPixmap m_background;
    bool m_shown = false;
    bool m_closing = false;
    bool m_escapePressed = false; // the press of the Escape being released came here
};

// The main window while it exists.
Tfrmmain *MainForm();

// Creates the main window and its window tab bar, starts the timers and shows it maximised.
// False when it could not be created (the reason has been shown).
bool CreateMainWindow();

// The repaint request of the shortcut panel: set by the last closing child window, cleared
// by the main window's 10 ms timer.
void SetMainRepaintFlag(bool on);
bool MainRepaintFlag();

// The top-left corner of a shortcut button on a screen of the given size: row 0..4, column
// 0 (left, 20 % of the width) or 1 (right, 65 %); rows at (height - 104) x 0.15 .. 0.75.
QPoint ShortcutButtonPosition(const QSize &screen, int row, int column);

// The notice poll: reads the switch and interval from the system parameters and, when the
// switch is "Y", starts a timer owned by the main window (or, before the main window
// exists, adopted by it when it is created) whose ticks run ShellHooks().noticePoll.
void StartNoticeTimer();
QTimer *NoticeTimer(); // nullptr when the poll is off
