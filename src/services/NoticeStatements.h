#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QVariant>

// Notices and messages the suite publishes to its programs (views vw_ht_xttsxx and
// vw_bm_SystemMessage) and the read log of the pop-up (XT_YHXXRZ).
//
// A notice addresses a list of departments in JSKSBH (comma-separated, empty for all); the
// operator's department is found in it as ",<number>," inside ","||JSKSBH||",", so that
// department 12 never matches a list holding 112.

// The kinds a list may show: the values of the kind list of the notice window.
enum class NoticeKind
{
    All = -1,    // "全部": notices to this system and messages
    Notice = 1,  // "通知": notices to this system (or to every system)
    Message = 0, // "消息": messages
};

// The kind condition of the notice window's statements.
QString NoticeKindLine(NoticeKind kind, const QString &systemCode);
// The department test value: "," + number + ",".
QString DeptListMember(qint64 deptId);

// The start-up check: the number of valid notices for the department. With
// `includeMessages` (XT_SFTPTSXXGN "Y") messages count too. `today` is 'YYYYMMDD'.
Statement NoticeCountStatement(const SqlDialect &dialect, const QString &systemCode, qint64 deptId,
                               const QString &today, bool includeMessages);

// The notice window's publishing departments (CZYKS0, BMMC00).
Statement NoticeDeptListStatement(const SqlDialect &dialect, qint64 deptId, NoticeKind kind,
                                  const QString &systemCode);
// The font configuration of the notice text (BZ0000 font text, MC0000 colour name).
Statement NoticeFontStatement(const SqlDialect &dialect);
// The order setting XTXXSFJXPX ("Y" newest first).
Statement NoticeOrderStatement(const SqlDialect &dialect);

struct NoticeListConditions
{
    QString systemCode;
    qint64 deptId = 0;
    QString today;        // 'YYYYMMDD'
    bool expired = false; // "过期消息": notices whose validity ended before today
    NoticeKind kind = NoticeKind::Notice;
    qint64 publisher = 0; // publishing department, 0 for all
    bool byDate = false;  // "分布日期"
    QDate from;
    QDate to;
    bool descending = false;
};
// The notices of the notice window.
Statement NoticeListStatement(const SqlDialect &dialect, const NoticeListConditions &conditions);

// The pop-up's unread notices of the operator in the department, valid by the server's date.
// With `messagesOnly` (XT_SFTPTSXXGN "Y") only messages are offered; otherwise notices to
// this system and messages. Oldest first.
Statement UnreadNoticesStatement(const SqlDialect &dialect, const QString &systemCode,
                                 qint64 deptId, qint64 operatorId, bool messagesOnly);
// One row of the read log: the notice, as read by the operator in the department, at the
// server's date and time.
Statement ReadLogStatement(const SqlDialect &dialect, const QVariant &noticeNo,
                           const QString &noticeSystem, qint64 deptId, qint64 operatorId);

// The font of the notice text: 宋体 11 unless the configuration's font text says otherwise.
struct NoticeFont
{
    QString family = QStringLiteral("宋体");
    int pointSize = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    friend bool operator==(const NoticeFont &, const NoticeFont &) = default;
};
// Reads a font text "name,12pt,Bold": the name before the first ",", then the size (its last
// two characters, the unit, dropped) and the style after the next ",".
NoticeFont ParseNoticeFont(const QString &text);
// A colour by the suite's name for it ("clBlack", "clRed", ..., or "$00BBGGRR"); black for a
// name it does not know.
QColor ColourByName(const QString &name);
