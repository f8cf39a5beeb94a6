/*
 * Shows the common message boxes along one route. A presenter set by SetMessagePresenter takes
 * every message first; otherwise a QMessageBox parented to the active window runs modally.
 * AskYesNoCancel consults the answer presenter before either of these. ShowMessageDetail prefers
 * the registered detail window, but only when no presenter is set. The hooks are plain function
 * pointers kept in function-local statics and are null until set. ReportError chooses by mode
 * among a warning box, an error file and a timed notice placed on the window given to
 * SetNoticeOwner.
 */
#include "app/ui/Messages.h"

#include "app/AppError.h"
#include "app/Gbk.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/TFrmMsgBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace {

MessagePresenter &presenter()
{
    static MessagePresenter p = nullptr;
    return p;
}

// Plain, and any value outside the listed kinds, gives a box without an icon.
QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Question:
        return QMessageBox::Question;
    case MessageKind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

// With a presenter set, its answer is returned and no box is built. Otherwise the result is true
// only when the box closes with Yes, so Ok-only boxes always return false.
bool present(const ShownMessage &m, QMessageBox::StandardButtons buttons, bool expandDetails)
{
    if (presenter())
        return presenter()(m);
    QMessageBox box(iconOf(m.kind), m.caption, m.text, buttons, QApplication::activeWindow());
    if (m.defaultNo)
        box.setDefaultButton(QMessageBox::No);
    if (!m.details.isEmpty()) {
        box.setDetailedText(m.details);
        // Clicks the first action-role button, which is the button QMessageBox adds for the
        // details pane, so the pane is open before exec starts.
        if (expandDetails) {
            for (QAbstractButton *b : box.buttons()) {
                if (box.buttonRole(b) == QMessageBox::ActionRole) {
                    b->click();
                    break;
                }
            }
        }
    }
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void SetMessagePresenter(MessagePresenter p) { presenter() = p; }

namespace {
AnswerPresenter &answerPresenter()
{
    static AnswerPresenter p = nullptr;
    return p;
}
} // namespace

void SetAnswerPresenter(AnswerPresenter p)
{
    answerPresenter() = p;
}

Answer AskYesNoCancel(const QString &text, const QString &caption)
{
    ShownMessage m{caption, text, {}, MessageKind::Question};
    m.withCancel = true;
    // The answer presenter comes first. The plain presenter can only answer Yes or No, so through
    // it Cancel never comes back.
    if (answerPresenter())
        return answerPresenter()(m);
    if (presenter())
        return presenter()(m) ? Answer::Yes : Answer::No;
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    // Escape and the close box return the Cancel button. Any result other than Yes or No maps to
    // Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

namespace {
MessageDetailWindow &detailWindow()
{
    static MessageDetailWindow window = nullptr;
    return window;
}
} // namespace

void SetMessageDetailWindow(MessageDetailWindow window) { detailWindow() = window; }

void ShowCaptionMessage(const QString &caption, const QString &text, MessageKind kind)
{
    present({caption, text, {}, kind}, QMessageBox::Ok, false);
}

void ShowAppMessage(const QString &text, MessageKind kind) { ShowCaptionMessage(ApplicationTitle, text, kind); }
void ShowWarning(const QString &text) { ShowAppMessage(text, MessageKind::Warning); }
void ShowError(const QString &text) { ShowAppMessage(text, MessageKind::Error); }
void ShowInfo(const QString &text) { ShowAppMessage(text, MessageKind::Information); }

bool AskYesNo(const QString &text, const QString &caption, DefaultAnswer defaultAnswer)
{
    ShownMessage m{caption, text, {}, MessageKind::Question};
    // Only DefaultAnswer::No sets a default button. For Yes, QMessageBox picks its own default.
    m.defaultNo = defaultAnswer == DefaultAnswer::No;
    return present(m, QMessageBox::Yes | QMessageBox::No, false);
}

bool AskYesNoWithoutIcon(const QString &text, const QString &caption)
{
    return present({caption, text, {}, MessageKind::Plain}, QMessageBox::Yes | QMessageBox::No, false);
}

QString ShortMessageOf(const QString &message)
{
    const qsizetype star = message.indexOf(QLatin1Char('*'));
    if (star < 0)
        return message;
    // From just after the first ":" for (star - colon - 1) characters; without a ":" the
    // text starts at the beginning, as the old routine's position 0 did.
    const qsizetype colon = message.indexOf(QLatin1Char(':'));
    // For "E1:bad key*x", star is 10 and colon is 2, so the length is 7 and the result is "bad
    // key". When the '*' comes before the ':', as in "*a:b", the length is negative and the result
    // is empty.
    const qsizetype length = star - colon - 1;
    return length > 0 ? message.mid(colon + 1, length) : QString();
}

QString DetailsTextOf(const QString &message, const QString &details)
{
    // Joins with CR LF. The full message, including its code and trailer, goes above the details.
    return message + QStringLiteral("\r\n") + details;
}

void ShowMessageDetail(const QString &caption, const QString &message, const QString &details,
                       int openDetails)
{
    const QString title = caption.isEmpty() ? ApplicationTitle : caption;
    // The detail window is used only when no presenter is set. Both paths get the short message
    // and the joined details. Any non-zero openDetails means open.
    if (!presenter() && detailWindow()) {
        detailWindow()(title, ShortMessageOf(message), DetailsTextOf(message, details),
                       openDetails != 0);
        return;
    }
    present({title, ShortMessageOf(message), DetailsTextOf(message, details), MessageKind::Error}, QMessageBox::Ok,
            openDetails != 0);
}

bool IsNumericText(const QString &text)
{
    for (QChar c : text) {
        // The '< 128' check limits digits to ASCII, since isDigit also accepts other scripts'
        // digits. The shape of the text is not checked, so "--1..2" passes.
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

namespace {
QPointer<QWidget> &noticeOwner()
{
    static QPointer<QWidget> owner;
    return owner;
}
} // namespace

void SetNoticeOwner(QWidget *owner) { noticeOwner() = owner; }

void ReportError(const QString &text, const QString &mode)
{
    // Modes are compared as exact text, so " 0" or "00" fall through and report nothing.
    if (mode == QLatin1String("0")) {
        ShowWarning(text);
    } else if (mode == QLatin1String("1")) {
        // The name has one-second resolution. A second report in the same second truncates and
        // overwrites the first file.
        const QString name = QStringLiteral("error_")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
                             + QStringLiteral(".txt");
        QFile file(QDir::current().filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(file.errorString());
        const QByteArray line = gbk::encode(text) + "\r\n";
        if (file.write(line) != line.size())
            throw AppError(file.errorString());
    } else if (mode == QLatin1String("2")) {
        bool ok = false;
        // A CWXSSJ that toInt cannot read gives 2 seconds. Placement "0" puts the notice in the
        // owner's lower right corner.
        const int seconds = LoginIni().ickCwxssj.toInt(&ok);
        // The QPointer turns null once the owner is destroyed, and the notice is then shown
        // without an owner or position.
        ShowTimedNotice(noticeOwner(), text, QStringLiteral("0"), ok ? seconds : 2);
    }
}
