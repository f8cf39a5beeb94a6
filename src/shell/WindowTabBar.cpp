/*
 * Keeps a strip of tabs at the bottom of the main window in step with its open child windows, and
 * drives those windows from it. A timer calls synchronise, which drops tabs whose window has
 * closed and appends one for each new window. Each tab's data holds the window's component name
 * plus TabNameSuffix, and every lookup strips the suffix and compares without regard to case.
 * Choosing a tab brings its window forward, and MDI activation moves the selection back to the
 * matching tab. The tab bar's event filter remembers which tab was pressed, so the popup's action
 * knows which window to close.
 */
#include "shell/WindowTabBar.h"

#include "app/LoginIni.h"
#include "shell/ChildWindows.h"
#include "shell/Tfrmmain.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

namespace {
// Function-local static shared by CreateWindowTabBar and MainWindowTabBar; as a QPointer it reads
// null once the registered bar has been destroyed.
QPointer<WindowTabBar> &mainTabBar()
{
    static QPointer<WindowTabBar> bar;
    return bar;
}
} // namespace

WindowTabBar::WindowTabBar(Tfrmmain *main) : QObject(main), m_main(main)
{
    setObjectName(QStringLiteral("WindowTabBar"));

    m_panel = new QFrame(main);
    m_panel->setObjectName(QStringLiteral("WindowTabPanel"));
    m_panel->setFixedHeight(23);
    m_panel->setFrameShape(QFrame::Panel);
    m_panel->setFrameShadow(QFrame::Sunken);
    m_panel->setAutoFillBackground(true);
    m_panel->setBackgroundRole(QPalette::Button);
    auto *layout = new QHBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);

    m_tabs = new QTabBar(m_panel);
    m_tabs->setObjectName(QStringLiteral("WindowTabs"));
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setDocumentMode(true);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setFixedHeight(23);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    m_tabs->setFont(f);
    layout->addWidget(m_tabs);
    main->addBottomPanel(m_panel);

    // The timer is parented to the main window and started at once, so tabs are reconciled about
    // five times a second whether or not any window opened or closed.
    m_timer = new QTimer(main);
    m_timer->setObjectName(QStringLiteral("WindowTabTimer"));
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &WindowTabBar::synchronise);
    m_timer->start();

    // If the BMP tab image is missing or fails to load, tabs get no icon and m_hasImage stays
    // false. The image is stored as a property of the tab bar so that synchronise can reuse it for
    // each new tab.
    const QString image = QDir(AppDirectory()).filePath(TabImageName);
    QPixmap picture;
    if (QFileInfo::exists(image) && picture.load(image, "BMP")) {
        m_tabs->setProperty("tabImage", picture);
        m_hasImage = true;
    }

    m_popup = new QMenu(main);
    m_popup->setObjectName(QStringLiteral("WindowTabPopup"));
    QAction *close = m_popup->addAction(QStringLiteral("关闭"));
    connect(close, &QAction::triggered, this, &WindowTabBar::closePressedWindow);

    // The filter sees presses before the tab bar does, which is how m_pressed knows the tab under
    // the cursor when the popup action fires.
    m_tabs->installEventFilter(this);
    connect(m_tabs, &QTabBar::currentChanged, this, &WindowTabBar::tabChanged);
    connect(main->mdiArea(), &QMdiArea::subWindowActivated, this, [this] { selectActiveTab(); });
}

QString WindowTabBar::tabName(int index) const
{
    return m_tabs->tabData(index).toString();
}

QString WindowTabBar::windowNameOfTab(const QString &tabName)
{
    QString name = tabName;
    // Strips every occurrence of the suffix, case-sensitively, from a copy; for example
    // "frmMain_XTBST" gives "frmMain".
    return name.remove(TabNameSuffix);
}

int WindowTabBar::tabOfWindow(const QString &windowName) const
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        // Returns the first match only.
        if (windowNameOfTab(tabName(i)).compare(windowName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void WindowTabBar::synchronise()
{
    // While this flag is set, tabChanged ignores currentChanged, so removing or adding tabs here
    // does not bring some other window forward.
    m_synchronising = true;
    const QList<QWidget *> children = OpenChildWindows();
    // Walks backwards so that removing tab i leaves the indices still to be visited unchanged.
    for (int i = m_tabs->count() - 1; i >= 0; --i) {
        const QString window = windowNameOfTab(tabName(i));
        bool open = false;
        for (const QWidget *child : children)
            open = open || ComponentNameOf(child).compare(window, Qt::CaseInsensitive) == 0;
        if (!open)
            m_tabs->removeTab(i);
    }
    for (QWidget *child : children) {
        const QString name = ComponentNameOf(child);
        // A window that already has a tab is skipped, so repeated ticks add each window once.
        if (tabOfWindow(name) >= 0)
            continue;
        const int index = m_tabs->addTab(child->windowTitle());
        m_tabs->setTabData(index, name + TabNameSuffix);
        if (m_hasImage)
            m_tabs->setTabIcon(index, QIcon(m_tabs->property("tabImage").value<QPixmap>()));
        // The flag is lowered only around this call, so if selecting the new tab changes the
        // current index, tabChanged brings the newly opened window forward.
        m_synchronising = false;
        m_tabs->setCurrentIndex(index);
        m_synchronising = true;
    }
    m_synchronising = false;
}

void WindowTabBar::selectActiveTab()
{
    QMdiSubWindow *active = m_main->mdiArea()->activeSubWindow();
    if (!active || !active->widget())
        return;
    const int index = tabOfWindow(ComponentNameOf(active->widget()));
    // Because setCurrentIndex emits currentChanged, tabChanged then calls BringChildToFront on the
    // window MDI has just activated.
    if (index >= 0 && index != m_tabs->currentIndex())
        m_tabs->setCurrentIndex(index);
}

void WindowTabBar::tabChanged(int index)
{
    // The index is -1 when the last tab goes away.
    if (m_synchronising || index < 0)
        return;
    BringChildToFront(FindOpenChildWindow(windowNameOfTab(tabName(index))));
}

void WindowTabBar::closePressedWindow()
{
    const QList<QWidget *> children = OpenChildWindows();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (ComponentNameOf(*it).compare(m_pressed, Qt::CaseInsensitive) == 0) {
            // A child hosted in an MDI sub-window is closed through that frame so the frame goes
            // with it; otherwise the widget itself is closed.
            if (auto *sub = qobject_cast<QMdiSubWindow *>((*it)->parentWidget()))
                sub->close();
            else
                (*it)->close();
            return;
        }
    }
}

bool WindowTabBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tabs) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            const int index = m_tabs->tabAt(press->position().toPoint());
            // A press that is off every tab clears m_pressed. Returning the base result below lets
            // the tab bar still handle the press.
            m_pressed = index >= 0 ? windowNameOfTab(tabName(index)) : QString();
        } else if (event->type() == QEvent::ContextMenu) {
            const auto *menu = static_cast<QContextMenuEvent *>(event);
            const int index = m_tabs->tabAt(menu->pos());
            m_pressed = index >= 0 ? windowNameOfTab(tabName(index)) : QString();
            if (index >= 0)
                m_popup->popup(menu->globalPos());
            // The context-menu event is consumed whether or not it was over a tab, but the popup
            // only appears over one.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

WindowTabBar *CreateWindowTabBar(Tfrmmain *main)
{
    const QString show = ReadLoginIniKey(QStringLiteral("other"), QStringLiteral("SFXSGJL"));
    // Any case of N disables the bar; an empty value or any other value creates it.
    if (show.toUpper() == QLatin1String("N"))
        return nullptr;
    auto *bar = new WindowTabBar(main);
    // Only the bar made for the main form is registered for MainWindowTabBar.
    if (main == MainForm())
        mainTabBar() = bar;
    return bar;
}

WindowTabBar *MainWindowTabBar()
{
    return mainTabBar().data();
}
