#pragma once

#include "db/Statement.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSplitter;
class SqlDialect;
struct SessionContext;

// The message window of ShowMessageDetail: a short message on top and, expanded, the
// details with a note the operator may add before printing or storing them.
class TfrmMessage : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CollapsedWidth = 336;
    static constexpr int CollapsedHeight = 143;
    static constexpr int ExpandedHeight = 286;
    // The sizes the window takes: at least the ones above, wider where the buttons need it
    // (none is clipped, whatever the font) and, expanded, with room for the details and
    // the note.
    QSize collapsedSize() const;
    QSize expandedSize() const;

    explicit TfrmMessage(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    void setDetails(const QString &details);
    // When set before the window is shown, it opens with its details expanded.
    void setOpenDetails(bool open) { m_openDetails = open; }

    QString message() const;
    QString details() const;
    QString note() const;
    bool isExpanded() const;

    // The button handlers.
    void btnDetailClick();
    void btnOKClick();
    void btnPrintClick();
    // Stores the details (with the note) in XT_ERROR0 and commits; errors are rolled back
    // and shown. The window stays open either way. True when the row was stored.
    bool btnSaveClick();

    // Prints the lines of the details on `printer` (its paper set beforehand). False with
    // the reason in `error` when the job could not be run.
    static bool PrintLines(QPrinter &printer, const QStringList &lines, QString *error);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_icon;
    QPlainTextEdit *m_message;
    QPushButton *m_btnSave;
    QPushButton *m_btnPrint;
    QPushButton *m_btnDetail;
    QPushButton *m_btnOK;
    QSplitter *m_splitter;
    QPlainTextEdit *m_details;
    QPlainTextEdit *m_note;
    QString m_detailsText;
    bool m_openDetails = false;
};

inline const QString DetailButtonCollapsed = QStringLiteral("详细情况>>>");
inline const QString DetailButtonExpanded = QStringLiteral("<<<详细情况");

// The text stored for a message: the note, a line feed, a carriage return and the details
// when the trimmed note is not empty; the details alone otherwise.
QString ErrorMessageText(const QString &note, const QString &details);
// The row of XT_ERROR0 for a stored message; every value bound.
Statement ErrorRowStatement(const SqlDialect &dialect, const SessionContext &session,
                            const QString &messageText);

// Sets the paper of `printer` to a custom size given in tenths of a millimetre. False when
// the printer offers no device settings (the message "获取打印设备时出错!" has been shown).
bool SetPrinterPaper(QPrinter &printer, int widthTenthMm, int lengthTenthMm);

// Shows the message window modally (what ShowMessageDetail hands over).
void ShowMessageWindow(const QString &caption, const QString &message, const QString &details,
                       bool openDetails);
// Makes ShowMessageDetail use TfrmMessage; called once at start.
void RegisterMessageWindow();
