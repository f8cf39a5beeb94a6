/*
 * A stay-on-top tool window that shows without taking focus and deletes itself when closed. Its
 * one-second timer calls tick, which writes the remaining count into the title and closes the
 * window once the count has reached zero. ShowTimedNotice builds the box, positions and fills it,
 * then shows it and starts the timer, in that order.
 */
#include "app/ui/TFrmMsgBox.h"

#include <QCloseEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
const QString Caption = QStringLiteral("友情提示 ");
}

TFrmMsgBox::TFrmMsgBox(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), m_memo(new QTextEdit(this))
{
    setObjectName(QStringLiteral("FrmMsgBox"));
    // With WA_DeleteOnClose, the pointer returned by ShowTimedNotice dangles once the countdown
    // closes the box.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(604, 220);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TFrmMsgBox::tick);
}

void TFrmMsgBox::tick()
{
    // The title shows the count before decrementing. With 3 seconds the titles read 3, 2, 1, 0,
    // and the fourth tick closes the box, about four seconds after start.
    setWindowTitle(Caption + QString::number(m_remaining) + QStringLiteral(" 秒"));
    if (m_remaining > 0)
        --m_remaining;
    else
        close();
}

void TFrmMsgBox::showEvent(QShowEvent *event)
{
    // Resets the title to the bare caption; the count appears from the first tick on.
    setWindowTitle(Caption);
    QWidget::showEvent(event);
}

void TFrmMsgBox::closeEvent(QCloseEvent *event)
{
    // Stops the timer so no tick reaches a window that is being deleted.
    m_timer.stop();
    QWidget::closeEvent(event);
}

TFrmMsgBox *ShowTimedNotice(QWidget *owner, const QString &text, const QString &placement,
                            int seconds)
{
    if (text.isEmpty())
        return nullptr;
    // Zero or negative durations become 1.
    seconds = std::max(seconds, 1);
    auto *box = new TFrmMsgBox(owner);
    if (owner) {
        const QRect o = owner->frameGeometry();
        // Positions use the owner's frame geometry. Without an owner, the window system places the
        // box.
        if (placement == QLatin1String("1"))
            box->move(o.left() + o.width() / 2 - box->width() / 2,
                      o.top() + o.height() / 2 - box->height() / 2);
        else
            box->move(o.left() + o.width() - box->width(), o.top() + o.height() - box->height());
    }
    box->memo()->setPlainText(text);
    // Selecting everything makes setAlignment centre every paragraph. Moving the cursor back to
    // the start then clears the selection.
    box->memo()->selectAll();
    box->memo()->setAlignment(Qt::AlignCenter);
    box->memo()->moveCursor(QTextCursor::Start);
    box->timer()->stop();
    box->show();
    // The count is set after show(), because the show event resets the title. The timer starts
    // last so the first tick sees the new count.
    box->setRemaining(seconds);
    box->timer()->start();
    return box;
}
