/*
 * A modal lock dialog shows the signed-in operator's name and a password field. Every way out
 * (Enter, Escape or a close from the window system) goes through check. check accepts only when
 * the verified id equals the session's operator id. Wrong tries are counted. From the FreeTries-th
 * wrong try in a row, the field is disabled until a single-shot wait timer fires and re-enables
 * it. A small painted animation circles while the dialog is shown.
 */
#include "shell/TfrmLock.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/SignIn.h"
#include "shell/OperatorDialogs.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The searching animation: a magnifier circling a small path.
class SearchingAnimation : public QWidget
{
public:
    explicit SearchingAnimation(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Animate1"));
        setFixedSize(48, 48);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Twenty-four steps of 15 degrees make one full turn; at 80 ms per step the lens
            // circles once in about 1.9 s.
            m_step = (m_step + 1) % 24;
            update();
        });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(24, 24);
        const double angle = m_step * 15.0 * M_PI / 180.0;
        // The lens sits 8 px from the centre at the current angle, and its handle runs diagonally
        // from the lower right.
        const QPointF lens = centre + QPointF(std::cos(angle) * 8, std::sin(angle) * 8);
        p.setPen(QPen(QColor(0x3d, 0x6f, 0xa8), 3));
        p.setBrush(QColor(0xd8, 0xe6, 0xf3));
        p.drawEllipse(lens, 8, 8);
        p.drawLine(lens + QPointF(6, 6), lens + QPointF(13, 13));
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace

TfrmLock::TfrmLock(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLock"));
    setWindowTitle(QStringLiteral("锁定系统"));
    // No close-button hint is set, so the title bar offers no close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_animation = new SearchingAnimation(this);
    row->addWidget(m_animation, 0, Qt::AlignTop);
    auto *form = new QFormLayout;
    m_edtUser = new QLineEdit(this);
    m_edtUser->setObjectName(QStringLiteral("edtUser"));
    m_edtUser->setReadOnly(true);
    // The user field only displays the operator's name and takes no focus, so Tab never stops on
    // it.
    m_edtUser->setFocusPolicy(Qt::NoFocus);
    form->addRow(QStringLiteral("当前用户："), m_edtUser);
    m_edtPasswd = new QLineEdit(this);
    m_edtPasswd->setObjectName(QStringLiteral("edtPasswd"));
    m_edtPasswd->setEchoMode(QLineEdit::Password);
    m_edtPasswd->installEventFilter(this);
    form->addRow(QStringLiteral("用户口令："), m_edtPasswd);
    row->addLayout(form);
    layout->addLayout(row);
    setMinimumWidth(320);

    m_wait = new QTimer(this);
    // The timer is single-shot and started once per wrong try beyond the free ones; its timeout
    // re-enables the field and selects the text for the next try.
    m_wait->setSingleShot(true);
    connect(m_wait, &QTimer::timeout, this, [this] {
        m_edtPasswd->setEnabled(true);
        m_edtPasswd->setFocus();
        m_edtPasswd->selectAll();
    });
}

void TfrmLock::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
    FormShow();
}

void TfrmLock::FormShow()
{
    m_edtUser->setText(Session().OperatorName);
    static_cast<SearchingAnimation *>(m_animation)->start();
    m_edtPasswd->setFocus();
}

bool TfrmLock::isWaiting() const
{
    return m_wait->isActive();
}

bool TfrmLock::check()
{
    // While a check is running or the wait is active, every attempt fails quietly without being
    // counted, so repeated Enter presses add no tries.
    if (m_checking || isWaiting())
        return false;
    m_checking = true;
    // Done clears m_checking on every return path, including the early return after an error.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_checking};

    const SessionContext &session = Session();
    int result = 0;
    try {
        result = VerifyOperator(frmDB().qryCmd(), session.SystemCode, session.OperatorCardNo,
                                QString(), m_edtPasswd->text().trimmed());
    } catch (const AppError &e) {
        // An error from verification is shown, but it neither counts as a wrong try nor starts the
        // wait.
        ShowError(e.text());
        return false;
    }
    // The result must be a positive id equal to the session's operator id, so a valid password of
    // another operator still fails.
    if (result > 0 && result == session.OperatorId) {
        m_wrongTries = 0;
        return true;
    }
    ++m_wrongTries;
    ShowError(WrongPasswordText);
    m_edtPasswd->setFocus();
    m_edtPasswd->selectAll();
    // With FreeTries at 5, the fifth wrong try in a row disables the field. Every later wrong try
    // waits too, because only a correct password resets the counter.
    if (m_wrongTries >= FreeTries) {
        m_edtPasswd->setEnabled(false);
        m_wait->start(m_retryDelayMs);
    }
    return false;
}

bool TfrmLock::edtPasswdEnter()
{
    if (!check())
        return false;
    m_unlocked = true;
    static_cast<SearchingAnimation *>(m_animation)->stop();
    accept();
    return true;
}

// Escape in a locked dialog runs the password check instead of closing; only an unlocked dialog
// really rejects.
void TfrmLock::reject()
{
    // Escape and every other way out are the same check.
    if (m_unlocked)
        QDialog::reject();
    else
        edtPasswdEnter();
}

void TfrmLock::closeEvent(QCloseEvent *event)
{
    // Closing also needs the password. m_unlocked is set so that a later close does not check
    // again.
    if (m_unlocked || check()) {
        m_unlocked = true;
        event->accept();
        return;
    }
    event->ignore();
}

// Shift+Ctrl+Delete is swallowed here. All other keys, Escape included, go on to QDialog, whose
// Escape handling calls the overridden reject.
void TfrmLock::keyPressEvent(QKeyEvent *event)
{
    // Shift+Ctrl+Delete stays in the dialog.
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ShiftModifier) &&
        (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmLock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edtPasswd && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            edtPasswdEnter(); // a wrong password swallows the key
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
