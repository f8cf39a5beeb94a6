/*
 * A busy bar that follows one WorkerRead at a time. watch() wires the worker's started, progress
 * and finished signals to this widget. started() sets m_running, installs an application-wide
 * event filter and arms a delayed show. progressed() rewrites the label, and finished() removes
 * the filter and hides the bar. While m_running is set, eventFilter() swallows input aimed at the
 * window and turns an Esc press into a cancel. The same flag also gates the delayed show and the
 * cleanup in the destructor.
 */
#include "widgets/ReadProgress.h"

#include "db/WorkerRead.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// The delayed show checks m_running when it fires, so a read that finishes within this many
// milliseconds never shows the bar.
constexpr int ShowAfterMs = 250;

} // namespace

TReadProgress::TReadProgress(QWidget *window) : QWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("ReadProgress"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0); // busy: the number of rows is not known in advance
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(14);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("ReadProgressText"));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancelRead"));
    m_cancel->setToolTip(QStringLiteral("Esc"));
    row->addWidget(m_bar, 1);
    row->addWidget(m_text);
    row->addWidget(m_cancel);
    // m_read is a QPointer, so it reads as null once the worker is destroyed; the check keeps the
    // button harmless then.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_read)
            m_read->cancel();
    });
    hide();
}

TReadProgress::~TReadProgress()
{
    // The filter sits on qApp only while a read runs; removing it here stops the application from
    // calling into a destroyed object.
    if (m_running)
        qApp->removeEventFilter(this);
}

void TReadProgress::watch(WorkerRead *read)
{
    // Cuts every connection from the previous worker to this widget, so only the newly watched
    // worker can drive the bar.
    if (m_read)
        disconnect(m_read, nullptr, this, nullptr);
    m_read = read;
    if (!read)
        return;
    connect(read, &WorkerRead::started, this, &TReadProgress::started);
    connect(read, &WorkerRead::progress, this, &TReadProgress::progressed);
    connect(read, &WorkerRead::finished, this, &TReadProgress::finished);
}

QString TReadProgress::statusText() const
{
    return m_text->text();
}

void TReadProgress::started()
{
    m_running = true;
    m_text->setText(QStringLiteral("正在读取…"));
    // The filter is installed on the application because events go to the child widget under the
    // mouse or focus, not to the window; insideWindow() narrows it down afterwards.
    qApp->installEventFilter(this);
    QTimer::singleShot(ShowAfterMs, this, [this] {
        if (m_running)
            show();
    });
}

void TReadProgress::progressed(qint64 rows, qint64 elapsedMs)
{
    // For example, 12345 rows and 3456 ms give the row count with Chinese-locale digit grouping
    // and seconds to one decimal, 3.5.
    m_text->setText(QStringLiteral("已读取 %1 行，%2 秒")
                        .arg(QLocale(QLocale::Chinese, QLocale::China).toString(rows))
                        .arg(elapsedMs / 1000.0, 0, 'f', 1));
}

void TReadProgress::finished()
{
    // Stops a finished() without a matching started() from hiding the bar or removing a filter
    // that was never installed.
    if (!m_running)
        return;
    m_running = false;
    qApp->removeEventFilter(this);
    hide();
}

bool TReadProgress::insideWindow(QObject *object) const
{
    // Walks up the parent chain, so the window itself and every descendant match; an object that
    // is not a widget casts to null and gives false.
    for (auto *w = qobject_cast<QWidget *>(object); w; w = w->parentWidget()) {
        if (w == m_window)
            return true;
    }
    return false;
}

// Keys with no widget of the window focused reach the top-level window holding it (the main
// window, its frame): while the read runs they are the window's too.
bool TReadProgress::aboveWindow(QObject *object) const
{
    auto *w = qobject_cast<QWidget *>(object);
    return w && w->isAncestorOf(m_window);
}

bool TReadProgress::eventFilter(QObject *watched, QEvent *event)
{
    // When no read runs, every event passes untouched.
    if (!m_running)
        return false;
    // Only input events are considered; paint, timer and other events pass, so the window keeps
    // repainting during the read.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                     event->type() == QEvent::ShortcutOverride;
    // Input for other windows passes. Key events sent to an ancestor of the window are taken as
    // well, because they arrive there when nothing in the window has focus.
    if (!insideWindow(watched) && !(key && aboveWindow(watched)))
        return false;
    // Mouse events and key releases on the cancel button pass so it can still be clicked; its key
    // presses fall through to the Esc check below.
    if (watched == m_cancel && event->type() != QEvent::KeyPress &&
        event->type() != QEvent::ShortcutOverride)
        return false; // the button takes its clicks
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (m_read)
            m_read->cancel();
    }
    // Consumes the event, so no widget of the window sees it while the read runs.
    return true;
}
