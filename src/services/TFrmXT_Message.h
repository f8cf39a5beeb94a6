#pragma once

#include "services/NoticeStatements.h"

#include <QByteArray>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextCharFormat>

class DataSet;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTextCursor;
class QTextEdit;

// --- the parts of a notice in a text area

// Appends a line (a paragraph) at the end of the cursor's document in `format`; the first
// line of an empty document takes its empty first block.
void AppendNoticeLine(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);
// Appends the lines of a text (CR LF, LF or CR separated).
void AppendNoticeLines(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);
// Appends the formatted content XXNR01: with its formatting (RTF, over `base`) when
// `formatted`, else as its plain lines in `plain`. Nothing when the content has no text.
void AppendFormattedContent(QTextCursor &cursor, const QByteArray &content, bool formatted,
                            const QTextCharFormat &base, const QTextCharFormat &plain);

// The texts of the notice window.
inline const QString NoticeWindowCaption = QStringLiteral("系统消息提示");
inline const QString NoticeSeparator = QString(73, u'-');
// The background of the notice text areas.
inline const QColor NoticeBackground = QColor(204, 232, 204);

// The start-up check: the number of valid notices for the operator's department (messages
// too when XT_SFTPTSXXGN is "Y"), counted on the data module's general query. -1 when the
// count failed (the failure is logged and otherwise ignored).
int CountNoticesAtStart(const QString &systemCode);
// After every sign-in: opens the notice window modally when there are notices.
void CheckNoticesAtStart(const QString &systemCode);

// The notice window: valid (or expired) notices for the operator's department, filtered by
// publishing department, publishing date and kind, in a read-only text area.
class TFrmXT_Message : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmXT_Message(QWidget *parent = nullptr);

    // Sets the conditions up and loads the list (the window's show).
    void FormShow();
    // Loads the list with the conditions as they are; a change of the kind list loads with
    // "过期消息" taken as off.
    void LoadList(bool kindChanged = false);

    QTextEdit *textArea() const { return m_reMessage; }
    // The format of the notice text (font configuration), and the order read at the show.
    QTextCharFormat baseFormat() const { return m_base; }
    bool descending() const { return m_descending; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void loadDepartments();
    void loadFont();
    NoticeKind selectedKind() const;
    void appendNotice(QTextCursor &cursor, DataSet &row, bool formatted);

    QLabel *m_icon;
    QComboBox *m_cmbDept;
    QCheckBox *m_chkDate;
    QDateTimeEdit *m_dtpBegin;
    QDateTimeEdit *m_dtpEnd;
    QComboBox *m_cmbKind;
    QCheckBox *m_chkExpired;
    QPushButton *m_btnClose;
    QTextEdit *m_reMessage;

    QTextCharFormat m_base;
    bool m_descending = false;
    bool m_shown = false;
    bool m_loading = false; // conditions being set up: their signals load nothing
};

// Opens the notice window modally ("消息查询" and the start-up check).
void ShowNoticeWindow();
