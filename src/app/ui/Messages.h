#pragma once

#include <QString>

class QWidget;

// The kinds of the common message boxes, numbered as the suite numbers them.
enum class MessageKind { Warning = 0, Error = 1, Information = 2, Question = 3, Plain = 4 };

// The common message boxes. All are modal and carry the application title as caption
// unless a caption is given.
void ShowAppMessage(const QString &text, MessageKind kind);
void ShowWarning(const QString &text);
void ShowError(const QString &text);
void ShowInfo(const QString &text);
enum class DefaultAnswer { Yes, No };
bool AskYesNo(const QString &text, const QString &caption,
              DefaultAnswer defaultAnswer = DefaultAnswer::Yes);
// A question that may also be withdrawn: Yes, No and Cancel (Escape and the close box are
// Cancel). The message presenter of the tests answers Yes for true and No for false, unless
// an answer presenter is set.
enum class Answer
{
    Yes,
    No,
    Cancel
};
Answer AskYesNoCancel(const QString &text, const QString &caption);
// The same question without an icon (the presenter sees MessageKind::Plain).
bool AskYesNoWithoutIcon(const QString &text, const QString &caption);
void ShowCaptionMessage(const QString &caption, const QString &text, MessageKind kind);

// The message window with a details pane. The short message drops the error code in front
// of the first ":" and the trailer from the first "*" of database error texts.
void ShowMessageDetail(const QString &caption, const QString &message, const QString &details,
                       int openDetails);
QString ShortMessageOf(const QString &message);
// The message window ShowMessageDetail opens (TfrmMessage of the services library, which
// registers it at start); without one a plain message box with a details pane is shown.
// A test presenter (SetMessagePresenter) takes precedence over both.
using MessageDetailWindow = void (*)(const QString &caption, const QString &shortMessage,
                                     const QString &details, bool openDetails);
void SetMessageDetailWindow(MessageDetailWindow window);
QString DetailsTextOf(const QString &message, const QString &details);

// Reports an error by the display mode of the card functions: "0" a warning box, "1" a
// file error_<yyyyMMddhhmmss>.txt in the current folder (a file that cannot be written
// raises AppError), "2" a timed notice on the main window for CWXSSJ seconds, other: nothing.
void ReportError(const QString &text, const QString &mode);
// The window ReportError's timed notices are placed on (the main window, once it exists).
void SetNoticeOwner(QWidget *owner);

// True when every character is a digit, "." or "-" (the empty text too).
bool IsNumericText(const QString &text);

// The window that shows the message boxes; tests replace it to see what would be shown.
struct ShownMessage
{
    QString caption;
    QString text;
    QString details;
    MessageKind kind = MessageKind::Plain;
    bool defaultNo = false; // a question whose default button is No
    bool withCancel = false; // a question with Yes, No and Cancel
};
using MessagePresenter = bool (*)(const ShownMessage &message); // returns the Yes answer
void SetMessagePresenter(MessagePresenter presenter);
// Answers the questions with a Cancel button (AskYesNoCancel) in place of the presenter.
using AnswerPresenter = Answer (*)(const ShownMessage &message);
void SetAnswerPresenter(AnswerPresenter presenter);
