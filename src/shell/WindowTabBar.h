#pragma once

#include <QObject>
#include <QString>

class QFrame;
class QMenu;
class QTabBar;
class QTimer;
class Tfrmmain;

// The strip of tabs at the bottom of the main window, one tab per open child window.
// Each tab's name is the child's component name followed by "_XTBST" (kept as the tab's
// data), its text the child's caption. Every 200 ms the tabs follow the open windows;
// choosing a tab brings its window forward; "关闭" on a tab closes its window.
class WindowTabBar : public QObject
{
    Q_OBJECT
public:
    explicit WindowTabBar(Tfrmmain *main);

    QFrame *panel() const { return m_panel; }
    QTabBar *tabs() const { return m_tabs; }
    QTimer *timer() const { return m_timer; }
    QMenu *popup() const { return m_popup; }
    bool hasImage() const { return m_hasImage; }

    // The tab names and the window name of a tab ("_XTBST" removed).
    QString tabName(int index) const;
    static QString windowNameOfTab(const QString &tabName);
    int tabOfWindow(const QString &windowName) const; // -1 when there is none
    // The window name remembered by the last mouse press (empty: not over a tab).
    QString pressedWindowName() const { return m_pressed; }

    // One synchronisation with the open child windows.
    void synchronise();
    // Selects the tab of the active child window, if any.
    void selectActiveTab();
    // Closes the window of the tab last pressed ("关闭").
    void closePressedWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tabChanged(int index);

    Tfrmmain *m_main;
    QFrame *m_panel = nullptr;
    QTabBar *m_tabs = nullptr;
    QTimer *m_timer = nullptr;
    QMenu *m_popup = nullptr;
    bool m_hasImage = false;
    QString m_pressed;
    bool m_synchronising = false;
};

// Makes the window tab bar of the main window unless Login.INI [other] SFXSGJL is "N" (any
// case); returns it, or nullptr when none was made.
WindowTabBar *CreateWindowTabBar(Tfrmmain *main);
// The main window's tab bar (nullptr when it has none).
WindowTabBar *MainWindowTabBar();

inline const QString TabNameSuffix = QStringLiteral("_XTBST");
inline const QString TabImageName = QStringLiteral("任务栏图标.bmp");
