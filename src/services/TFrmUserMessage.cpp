#include "services/TFrmUserMessage.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "db/DataModule.h"
#include "db/DbRoutines.h"
#include "db/Parameters.h"
#include "services/NoticeLog.h"
#include "services/NoticeStatements.h"
#include "services/TFrmXT_Message.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int PopupWidth = 319;
constexpr int PopupHeight = 262;
constexpr int HeaderHeight = 30;
const QColor HeaderColour(0x2f, 0x6f, 0xb3);

// An envelope; `glow` 0..3 brightens it for the animation.
QIcon envelopeFrame(int glow)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = QColor(0xff, 0xc1, 0x07).lighter(100 + glow * 12);
    if (glow > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 235, 130, 40 + glow * 35));
        p.drawEllipse(QRectF(0, 0, 32, 32));
    }
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 1.5));
    p.setBrush(body);
    p.drawRect(QRectF(4.5, 8.5, 23, 16));
    QPainterPath flap;
    flap.moveTo(4.5, 8.5);
    flap.lineTo(16, 18);
    flap.lineTo(27.5, 8.5);
    p.drawPath(flap);
    return QIcon(pm);
}

// The image of the pop-up's buttons: an arrow (next) or a cross (close).
QIcon buttonImage(bool next)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(HeaderColour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (next) {
        p.drawLine(QPointF(4, 10), QPointF(15, 10));
        p.drawLine(QPointF(10, 5), QPointF(15, 10));
        p.drawLine(QPointF(10, 15), QPointF(15, 10));
    } else {
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
    }
    return QIcon(pm);
}

} // namespace

// ---------------------------------------------------------------- the pop-up

TFrmUserMessage::TFrmUserMessage(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_qryMsg(MainAlias), m_qryLog(MainAlias)
{
    setObjectName(QStringLiteral("FrmUserMessage"));
    setWindowTitle(NoticePopupCaption);
    setFixedSize(PopupWidth, PopupHeight);
    m_qryMsg.setObjectName(QStringLiteral("qryMsg"));
    m_qryLog.setObjectName(QStringLiteral("qryLog"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setSpacing(4);
    m_greeting = new QLabel(this);
    m_greeting->setObjectName(QStringLiteral("lblTitle"));
    m_greeting->setFixedHeight(HeaderHeight - 6);
    m_greeting->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    layout->addWidget(m_greeting);
    layout->addSpacing(4);
    m_content = new QTextEdit(this);
    m_content->setObjectName(QStringLiteral("reContent"));
    m_content->setReadOnly(true);
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Base, NoticeBackground);
    m_content->setPalette(pal);
    layout->addWidget(m_content, 1);
    m_publisher = new QLabel(this);
    m_publisher->setObjectName(QStringLiteral("lblPublisher"));
    m_publisher->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_publisher);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnNext = new QToolButton(this);
    m_btnNext->setObjectName(QStringLiteral("btnNext"));
    m_btnNext->setIcon(buttonImage(true));
    m_btnNext->setText(QStringLiteral("下一条"));
    m_btnNext->setToolTip(QStringLiteral("下一条"));
    m_btnNext->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_btnNext->setAutoRaise(true);
    buttons->addWidget(m_btnNext);
    m_btnClose = new QToolButton(this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setIcon(buttonImage(false));
    m_btnClose->setText(QStringLiteral("关闭"));
    m_btnClose->setToolTip(QStringLiteral("关闭"));
    m_btnClose->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_btnClose->setAutoRaise(true);
    buttons->addWidget(m_btnClose);
    layout->addLayout(buttons);

    connect(m_btnNext, &QToolButton::clicked, this, [this] { ShowNext(); });
    connect(m_btnClose, &QToolButton::clicked, this, &TFrmUserMessage::CloseList);
    setNextActive(false);
}

void TFrmUserMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xf4, 0xf8, 0xfc));
    QLinearGradient header(0, 0, 0, HeaderHeight);
    header.setColorAt(0, HeaderColour.lighter(125));
    header.setColorAt(1, HeaderColour);
    p.fillRect(QRect(0, 0, width(), HeaderHeight), header);
    p.setPen(HeaderColour.darker(130));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFrmUserMessage::mousePressEvent(QMouseEvent *event)
{
    // The header moves the window, as a title bar would.
    if (event->position().y() < HeaderHeight)
        m_dragFrom = event->globalPosition().toPoint() - pos();
    QWidget::mousePressEvent(event);
}

void TFrmUserMessage::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && !m_dragFrom.isNull())
        move(event->globalPosition().toPoint() - m_dragFrom);
    QWidget::mouseMoveEvent(event);
}

void TFrmUserMessage::setNextActive(bool active)
{
    // The greyed variant: the disabled button's image.
    m_btnNext->setEnabled(active);
}

void TFrmUserMessage::placeAndShow()
{
    const SessionContext &session = Session();
    m_greeting->setText(session.OperatorName + QStringLiteral("（") + session.OperatorCardNo +
                        QStringLiteral("），您好"));
    // Right edge on the screen's, bottom edge on the top of the taskbar: the working area.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width() + 1, area.bottom() - height() + 1);
    }
    show();
    raise();
}

bool TFrmUserMessage::ShowNext()
{
    if (m_remaining <= 0 || !m_qryMsg.isOpen() || m_qryMsg.eof()) {
        m_remaining = 0;
        setNextActive(false);
        emit exhausted();
        return false;
    }
    setNextActive(m_remaining > 1);
    if (m_remaining == 1)
        emit exhausted();

    const SessionContext &session = Session();
    try {
        m_publisher->setText(m_qryMsg.text(QStringLiteral("CZYKSM")) + QStringLiteral("    ") +
                             m_qryMsg.text(QStringLiteral("CZRQ00")));
        m_content->clear();
        m_content->setReadOnly(false);
        QTextCharFormat base;
        QFont font = m_content->font();
        font.setPointSize(9);
        base.setFont(font);
        base.setForeground(palette().color(QPalette::WindowText));
        QTextCursor cursor(m_content->document());
        AppendNoticeLines(cursor, m_qryMsg.text(QStringLiteral("XXNR00")), base);
        AppendFormattedContent(cursor, m_qryMsg.value(QStringLiteral("XXNR01")).toByteArray(), true,
                               base, base);
        m_content->moveCursor(QTextCursor::Start);
        m_content->verticalScrollBar()->setValue(0);
        m_content->setReadOnly(true);

        m_qryLog.execute(ReadLogStatement(
            m_qryLog.dialect(), m_qryMsg.value(QStringLiteral("XH0000")),
            m_qryMsg.text(QStringLiteral("XTDM00")).trimmed(), session.DeptId, session.OperatorId));
        ExecSql(QStringLiteral("Commit"));
        m_qryMsg.next();
        --m_remaining;
    } catch (const AppError &e) {
        m_content->setReadOnly(true);
        LogNoticeError(QStringLiteral("read log"), e);
        try {
            ExecSql(QStringLiteral("RollBack"));
        } catch (const AppError &rollback) {
            LogNoticeError(QStringLiteral("read log rollback"), rollback);
        }
        return false;
    }
    return true;
}

void TFrmUserMessage::CloseList()
{
    m_qryMsg.close();
    m_remaining = 0;
    hide();
}

// ---------------------------------------------------------------- the poll

NoticePoll &NoticePoll::instance()
{
    static NoticePoll *poll = new NoticePoll; // lives to the end of the process
    return *poll;
}

NoticePoll::NoticePoll() : m_read(QStringLiteral("notices"))
{
    for (int glow : {0, 1, 2, 3, 2, 1})
        m_frames << envelopeFrame(glow);
    m_animation.setInterval(400);
    connect(&m_animation, &QTimer::timeout, this, &NoticePoll::nextFrame);
    m_giveUp.setSingleShot(true);
    connect(&m_giveUp, &QTimer::timeout, this, [this] {
        if (m_read.isRunning()) {
            LogNoticeProblem(QStringLiteral("notice poll"),
                             QStringLiteral("no answer within %1 ms: given up").arg(m_timeoutMs));
            m_read.cancel();
        }
    });
}

TFrmUserMessage *NoticePoll::ensurePopup()
{
    if (!m_popup) {
        m_popup = new TFrmUserMessage;
        m_popup->setAttribute(Qt::WA_QuitOnClose, false);
        connect(m_popup, &TFrmUserMessage::exhausted, this, [this] { setIconOn(false); });
    }
    return m_popup;
}

void NoticePoll::Tick()
{
    if (m_read.isRunning())
        return; // the last tick still waits for its answer
    TFrmUserMessage *popup = ensurePopup();
    const SessionContext &session = Session();
    // Without a working main connection there is nothing to ask; a dropped one is opened
    // again by the program's next own statement, not by a tick that would wait for it.
    const QSqlDatabase main = ConnectionOf(MainAlias);
    if (!main.isValid() || !IsConnectionOpen(MainAlias) || IsConnectionLost(main))
        return;
    const bool messagesOnly =
        GetCS(QStringLiteral("XT_SFTPTSXXGN"), QStringLiteral("N")) == QLatin1String("Y");
    const Statement statement = UnreadNoticesStatement(
        MainDialect(), session.SystemCode, session.DeptId, session.OperatorId, messagesOnly);
    QPointer<TFrmUserMessage> guard(popup);
    m_giveUp.start(m_timeoutMs);
    try {
        const WorkerRead::Outcome outcome = m_read.run(popup->qryMsg(), statement);
        m_giveUp.stop();
        if (outcome == WorkerRead::Outcome::Cancelled || !guard)
            return;
    } catch (const AppError &e) {
        m_giveUp.stop();
        LogNoticeError(QStringLiteral("notice poll"), e);
        return;
    }
    setIconOn(!popup->qryMsg().isEmpty());
}

void NoticePoll::IconDoubleClick()
{
    TFrmUserMessage *popup = ensurePopup();
    popup->placeAndShow();
    if (popup->qryMsg().isOpen()) {
        popup->setRemaining(popup->qryMsg().recordCount());
        popup->ShowNext();
        setIconOn(false);
    }
}

QMainWindow *NoticePoll::mainWindow() const
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<QMainWindow *>(w);
            main && main->objectName() == QLatin1String("frmmain"))
            return main;
    }
    return nullptr;
}

bool NoticePoll::usesTray() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void NoticePoll::ensureIcon()
{
    if (usesTray()) {
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(m_frames.first(), this);
            m_tray->setToolTip(NoticePopupCaption);
            connect(m_tray, &QSystemTrayIcon::activated, this,
                    [this](QSystemTrayIcon::ActivationReason why) {
                        if (why == QSystemTrayIcon::DoubleClick || why == QSystemTrayIcon::Trigger)
                            IconDoubleClick();
                    });
        }
        return;
    }
    QMainWindow *main = mainWindow();
    if (!main || (m_indicator && m_indicator->window() == main))
        return;
    // No notification area: a small indicator at the right of the main window's menu bar.
    auto *button = new QToolButton(main->menuBar());
    button->setObjectName(QStringLiteral("NoticeIndicator"));
    button->setIcon(m_frames.first());
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setToolTip(NoticePopupCaption);
    button->setText(NoticePopupCaption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->hide();
    connect(button, &QToolButton::clicked, this, &NoticePoll::IconDoubleClick);
    main->menuBar()->setCornerWidget(button, Qt::TopRightCorner);
    m_indicator = button;
}

void NoticePoll::setIconOn(bool on)
{
    m_iconOn = on;
    ensureIcon();
    if (on) {
        if (!m_animation.isActive()) {
            m_frame = 0;
            m_animation.start();
        }
    } else {
        m_animation.stop();
        m_frame = 0;
    }
    if (m_tray)
        m_tray->setVisible(on);
    if (m_indicator) {
        m_indicator->setVisible(on);
        if (on)
            m_indicator->raise();
    }
    nextFrame();
}

void NoticePoll::nextFrame()
{
    const QIcon &icon = m_frames.at(m_frame % m_frames.size());
    if (m_tray)
        m_tray->setIcon(icon);
    if (m_indicator)
        m_indicator->setIcon(icon);
    if (m_animation.isActive())
        m_frame = (m_frame + 1) % m_frames.size();
}

void NoticePoll::Reset()
{
    m_giveUp.stop();
    m_read.cancel();
    if (m_popup)
        m_popup->CloseList();
    setIconOn(false);
}
