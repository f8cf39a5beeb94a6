#pragma once

#include "db/DataSet.h"
#include "db/WorkerRead.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QMainWindow;
class QSystemTrayIcon;
class QTextEdit;
#include <QToolButton>

// The pop-up of unread notices: a small borderless window, always on top, at the bottom
// right of the screen. It shows the notices of its list one by one and writes a read-log row
// for each one shown; a notice whose row could not be written stays unread.
class TFrmUserMessage : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmUserMessage(QWidget *parent = nullptr);

    // The unread notices (fields XH0000, XTDM00, CZYKSM, CZRQ00, XXNR00, XXNR01).
    DataSet &qryMsg() { return m_qryMsg; }
    // The notices still to show in this showing.
    int remaining() const { return m_remaining; }
    void setRemaining(int count) { m_remaining = count; }

    // Shows the next notice of the list and logs it as read; false when none was shown.
    bool ShowNext();
    // Shows the window at the bottom right of the screen's working area.
    void placeAndShow();
    // The close button: closes the list and hides the window.
    void CloseList();

    QTextEdit *content() const { return m_content; }
    QLabel *publisher() const { return m_publisher; }
    QLabel *greeting() const { return m_greeting; }
    QToolButton *nextButton() const { return m_btnNext; }
    QToolButton *closeButton() const { return m_btnClose; }

signals:
    // There is nothing more to show: the icon goes off.
    void exhausted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setNextActive(bool active);

    DataSet m_qryMsg;
    DataSet m_qryLog; // the read-log insert, on the main connection
    int m_remaining = 0;
    QLabel *m_greeting;
    QTextEdit *m_content;
    QLabel *m_publisher;
    QToolButton *m_btnNext;
    QToolButton *m_btnClose;
    QPoint m_dragFrom;
};

// The notice poll: each tick reads the operator's unread notices on a worker connection and
// switches the notice icon on or off; the icon opens the pop-up. The icon lives in the
// desktop's notification area; a desktop without one gets a small indicator at the right of
// the main window's menu bar instead.
class NoticePoll : public QObject
{
    Q_OBJECT
public:
    static NoticePoll &instance();

    // One tick. Errors are logged and otherwise ignored (the icon keeps its state); a read
    // that takes longer than the statement timeout is given up, so that a slow or
    // unreachable server never holds the program.
    void Tick();
    // The icon's double-click: shows the pop-up and its first unread notice.
    void IconDoubleClick();
    // Switches the icon on (animated) or off.
    void setIconOn(bool on);
    bool iconOn() const { return m_iconOn; }
    // Where the icon is: the notification area, or the main window's indicator.
    bool usesTray() const;
    QToolButton *indicator() const { return m_indicator; }

    TFrmUserMessage *popup() const { return m_popup; }
    // How long a tick waits for the server (milliseconds).
    int statementTimeout() const { return m_timeoutMs; }
    void setStatementTimeout(int ms) { m_timeoutMs = ms; }
    bool isReading() const { return m_read.isRunning(); }

    // A new sign-in: the pop-up is hidden, its list closed and the icon switched off.
    void Reset();

    // The icon's frames (tests see that it animates).
    const QList<QIcon> &frames() const { return m_frames; }
    int frame() const { return m_frame; }
    QTimer &animation() { return m_animation; }

private:
    NoticePoll();
    TFrmUserMessage *ensurePopup();
    void ensureIcon();
    void nextFrame();
    QMainWindow *mainWindow() const;

    QPointer<TFrmUserMessage> m_popup;
    WorkerRead m_read;
    QTimer m_giveUp;
    int m_timeoutMs = 5000;
    bool m_iconOn = false;
    QSystemTrayIcon *m_tray = nullptr;
    QPointer<QToolButton> m_indicator;
    QList<QIcon> m_frames;
    int m_frame = 0;
    QTimer m_animation;
};

// The tray hint and the pop-up's caption.
inline const QString NoticePopupCaption = QStringLiteral("系统消息");
