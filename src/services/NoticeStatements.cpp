/*
 * Builds the SQL statements of the notice features and turns two configuration values into display
 * settings. Each builder joins its condition lines with newlines into a Statement and binds its
 * values by name, so a placeholder and its bind must be added or left out together. The shared
 * pieces are the department test (deptLine with the value from DeptListMember) and the kind
 * condition (NoticeKindLine). The SqlDialect supplies the engine-specific parts: typed
 * placeholders, the empty-as-null test, the server's current date and time and the next sequence
 * value. ParseNoticeFont and ColourByName read the font text and colour name of the font
 * configuration row.
 */
#include "services/NoticeStatements.h"

#include <QStringList>

namespace {

// The separator between statement lines; each builder's pieces begin with a space or a keyword, so
// the newline only keeps the text readable.
const QString Nl = QStringLiteral("\n");

// ','||JSKSBH||',' holds the department: the list is empty (all departments) or names it.
QString deptLine(const SqlDialect &dialect)
{
    // emptyAsNull makes an empty JSKSBH count as null, which matches every department. Otherwise
    // the bound ",<id>," must appear in the list wrapped in commas: for department 12, the list
    // "3,12" becomes ",3,12," and matches, while "3,112" becomes ",3,112," and does not.
    return QStringLiteral(" and (%1 is null or instr( ','||JSKSBH||',' , %2 )>0 )")
        .arg(dialect.emptyAsNull(QStringLiteral("JSKSBH")),
             dialect.typed(QStringLiteral(":JSKSBH"), SqlType::Text));
}

QString noticesOfSystem(const QString &systemCode)
{
    // The system code is written into the text rather than bound; XTDM00 '-1' marks a notice
    // addressed to every system.
    return QStringLiteral("XXXZ00='1' and (XTDM00='-1' or XTDM00='%1')").arg(systemCode);
}

} // namespace

QString DeptListMember(qint64 deptId)
{
    // Example: 12 gives ",12,", the value the department tests look for.
    return u',' + QString::number(deptId) + u',';
}

QString NoticeKindLine(NoticeKind kind, const QString &systemCode)
{
    // Only the notice part of each case depends on the system code; a message (XXXZ00 '0') is
    // never filtered by system.
    switch (kind) {
    case NoticeKind::All:
        return QStringLiteral(
                   " and ((XXXZ00='1' and (xtdm00 = '-1' OR xtdm00 = '%1')) or XXXZ00='0')")
            .arg(systemCode);
    case NoticeKind::Notice:
        return QStringLiteral(" and XXXZ00='1' and (xtdm00 = '-1' OR xtdm00 = '%1')")
            .arg(systemCode);
    case NoticeKind::Message:
        return QStringLiteral(" and XXXZ00 = '0' ");
    }
    // Reached only for a value outside the three enumerators; the statement then has no kind
    // condition.
    return {};
}

Statement NoticeCountStatement(const SqlDialect &dialect, const QString &systemCode, qint64 deptId,
                               const QString &today, bool includeMessages)
{
    QStringList lines;
    // `today` is compared as text, so it must be 'YYYYMMDD' like YXQ000 for the >= test to order
    // dates correctly.
    lines << QStringLiteral("select count(*) from vw_ht_xttsxx where  YXQ000>=:YXQ000")
          << deptLine(dialect);
    // With messages, notices to this system and every message are counted in one parenthesised OR,
    // so the validity and department tests apply to both.
    if (includeMessages)
        lines << QStringLiteral(" and ((%1) or XXXZ00='0') ").arg(noticesOfSystem(systemCode));
    else
        lines << QStringLiteral(" and ") + noticesOfSystem(systemCode);
    // The department value is bound with the commas around it, as deptLine expects.
    return Statement(lines.join(Nl))
        .bind(QStringLiteral("YXQ000"), today)
        .bind(QStringLiteral("JSKSBH"), DeptListMember(deptId));
}

Statement NoticeDeptListStatement(const SqlDialect &dialect, qint64 deptId, NoticeKind kind,
                                  const QString &systemCode)
{
    // The distinct publishing departments, joined to BM_BMBM00 for their names, under the same
    // department and kind filters as the list itself.
    const QStringList lines = {
        QStringLiteral("select distinct a.CZYKS0,b.BMMC00 from vw_bm_SystemMessage a,BM_BMBM00 b "
                       "where a.CZYKS0=b.BMBH00  "),
        deptLine(dialect),
        NoticeKindLine(kind, systemCode),
    };
    return Statement(lines.join(Nl)).bind(QStringLiteral("JSKSBH"), DeptListMember(deptId));
}

Statement NoticeFontStatement(const SqlDialect &)
{
    // Reads every column of the dictionary row; the caller picks the font text and colour name
    // from it.
    return Statement(QStringLiteral("select * from BM_TYZD00 where ZDMC00='消息系统字体颜色配置'"));
}

Statement NoticeOrderStatement(const SqlDialect &)
{
    // The setting's value decides whether the list is ordered newest first (descending in
    // NoticeListConditions).
    return Statement(QStringLiteral("select * from xt_xtcs00 where name00 = 'XTXXSFJXPX'"));
}

Statement NoticeListStatement(const SqlDialect &dialect, const NoticeListConditions &c)
{
    QStringList lines;
    // The expired view is the exact complement of the valid one for the same `today`: YXQ000 <
    // today against YXQ000 >= today.
    lines << QStringLiteral(
                 "select * from vw_bm_SystemMessage where (XTDM00='-1' or XTDM00='%1') and ")
                     .arg(c.systemCode) +
                 (c.expired ? QStringLiteral("YXQ000<:YXQ000")
                            : QStringLiteral(" YXQ000>=:YXQ000"));
    lines << NoticeKindLine(c.kind, c.systemCode);
    // 0 means any publisher, so both the condition and its bind are left out.
    if (c.publisher != 0)
        lines << QStringLiteral(" and czyks0 = ") +
                     dialect.typed(QStringLiteral(":CZYKS0"), SqlType::Integer);
    // Both ends of the range are inclusive (between).
    if (c.byDate)
        lines << QStringLiteral(" and CZRQ00 between :CZRQ1 and :CZRQ2");
    lines << deptLine(dialect);
    lines << (c.descending ? QStringLiteral(" order by XH0000 desc")
                           : QStringLiteral(" order by XH0000 "));
    Statement s(lines.join(Nl));
    s.bind(QStringLiteral("YXQ000"), c.today);
    // Guarded by the same test as the condition, so the statement never has a bind without its
    // placeholder or the reverse.
    if (c.publisher != 0)
        s.bind(QStringLiteral("CZYKS0"), c.publisher);
    if (c.byDate) {
        // Dates go in as 'yyyyMMdd' text to compare with CZRQ00 in the same form.
        s.bind(QStringLiteral("CZRQ1"), c.from.toString(QStringLiteral("yyyyMMdd")));
        s.bind(QStringLiteral("CZRQ2"), c.to.toString(QStringLiteral("yyyyMMdd")));
    }
    s.bind(QStringLiteral("JSKSBH"), DeptListMember(c.deptId));
    return s;
}

Statement UnreadNoticesStatement(const SqlDialect &dialect, const QString &systemCode,
                                 qint64 deptId, qint64 operatorId, bool messagesOnly)
{
    // Validity is judged by the server's clock, not the workstation's, as the server's date
    // formatted 'YYYYMMDD'.
    const QString today = QStringLiteral("TO_CHAR (%1, 'YYYYMMDD')").arg(dialect.currentDateTime());
    QStringList lines;
    lines << QStringLiteral("SELECT XH0000,XTDM00,CZYKSM,CZRQ00,XXNR00,XXNR01 FROM vw_ht_xttsxx a ")
          << QStringLiteral("where yxq000 >= ") + today;
    if (messagesOnly)
        lines << QStringLiteral(" and XXXZ00='0'");
    else
        lines << NoticeKindLine(NoticeKind::All, systemCode);
    // The first test is the same department test as deptLine, bound with ",<id>,". The NOT EXISTS
    // leaves out notices already logged as read by this operator in this department, which are the
    // rows ReadLogStatement writes.
    lines << QStringLiteral(" and (%1 IS NULL OR INSTR(','||jsksbh ||',', %2)> 0)")
                 .arg(dialect.emptyAsNull(QStringLiteral("JSKSBH")),
                      dialect.typed(QStringLiteral(":JSKSBH"), SqlType::Text))
          << QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM xt_yhxxrz b WHERE ")
          << QStringLiteral("  b.xh0000 = a.xh0000 AND JSYGBH = ") +
                 dialect.typed(QStringLiteral(":JSYGBH"), SqlType::Integer)
          << QStringLiteral("  AND b.JSKSBH = :JSKSBHR)") << QStringLiteral(" order by a.XH0000");
    // JSKSBHR is the bare department number, matching the form ReadLogStatement stores in
    // XT_YHXXRZ.JSKSBH; JSKSBH keeps the comma-wrapped form for the list test.
    return Statement(lines.join(Nl))
        .bind(QStringLiteral("JSKSBH"), DeptListMember(deptId))
        .bind(QStringLiteral("JSYGBH"), operatorId)
        .bind(QStringLiteral("JSKSBHR"), QString::number(deptId));
}

Statement ReadLogStatement(const SqlDialect &dialect, const QVariant &noticeNo,
                           const QString &noticeSystem, qint64 deptId, qint64 operatorId)
{
    // The same date-time expression is inserted twice, once formatted as the date and once as the
    // time.
    const QString now = dialect.currentDateTime();
    const QStringList lines = {
        QStringLiteral("INSERT INTO XT_YHXXRZ(ID0000,XH0000,XTDM00,JSKSBH,JSYGBH,JSRQ00,JSSJ00)"),
        QStringLiteral(
            " VALUES(%1,%2,:XTDM00,:JSKSBH,%3,TO_CHAR(%4,'YYYYMMDD'),TO_CHAR(%4,'HH24:MI:SS'))")
            .arg(dialect.nextValue(QStringLiteral("SQ_XT_YHXXRZ_ID0000")),
                 dialect.typed(QStringLiteral(":XH0000"), SqlType::Integer),
                 dialect.typed(QStringLiteral(":JSYGBH"), SqlType::Integer), now),
    };
    // toLongLong gives 0 for a notice number that cannot be converted. The department is stored as
    // its bare number, the form the unread query compares with.
    return Statement(lines.join(Nl))
        .bind(QStringLiteral("XH0000"), noticeNo.toLongLong())
        .bind(QStringLiteral("XTDM00"), noticeSystem)
        .bind(QStringLiteral("JSKSBH"), QString::number(deptId))
        .bind(QStringLiteral("JSYGBH"), operatorId);
}

NoticeFont ParseNoticeFont(const QString &text)
{
    // Starts from the defaults; an empty or blank text returns them unchanged.
    NoticeFont font;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return font;
    QString rest = trimmed;
    // Without a comma the whole text is read as a size and the family keeps its default.
    const qsizetype comma = trimmed.indexOf(u',');
    if (comma >= 0) {
        font.family = trimmed.left(comma);
        rest = trimmed.mid(comma + 1).trimmed();
    }
    QString sizeText;
    // Example "宋体,12pt,Bold": the family is 宋体, `rest` is "12pt,Bold", the size text is "12pt" and
    // the style is "Bold".
    const qsizetype second = rest.indexOf(u',');
    if (second >= 0) {
        sizeText = rest.left(second);
        // Drops the two-character unit: "12pt" becomes "12". No check is made that the unit is
        // really "pt".
        sizeText.chop(2);
        const QString style = rest.mid(second + 1).trimmed();
        // Only these exact style spellings are recognised; any other style text leaves all four
        // flags off.
        if (style == QLatin1String("Bold")) {
            font.bold = true;
        } else if (style == QLatin1String("Italic")) {
            font.italic = true;
        } else if (style == QLatin1String("Underline")) {
            font.underline = true;
        } else if (style == QLatin1String("Strikeout")) {
            font.strikeOut = true;
        } else if (style == QLatin1String("Bold, Italic")) {
            font.bold = true;
            font.italic = true;
        }
    } else if (!rest.isEmpty()) {
        sizeText = rest;
        sizeText.chop(2);
    }
    // The size is taken only when every character is an ASCII digit, so "12.5" or "-3" keep the
    // default 11.
    bool digits = !sizeText.isEmpty();
    for (QChar c : std::as_const(sizeText))
        digits = digits && c >= u'0' && c <= u'9';
    if (digits) {
        const int size = sizeText.toInt();
        if (size > 0 && size <= 200) // a size no text area can show is left out
            font.pointSize = size;
    }
    return font;
}

QColor ColourByName(const QString &name)
{
    struct Named
    {
        const char *name;
        QRgb rgb;
    };
    static const Named colours[] = {
        {"clBlack", 0x000000}, {"clMaroon", 0x800000},     {"clGreen", 0x008000},
        {"clOlive", 0x808000}, {"clNavy", 0x000080},       {"clPurple", 0x800080},
        {"clTeal", 0x008080},  {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
        {"clRed", 0xFF0000},   {"clLime", 0x00FF00},       {"clYellow", 0xFFFF00},
        {"clBlue", 0x0000FF},  {"clFuchsia", 0xFF00FF},    {"clAqua", 0x00FFFF},
        {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0},
        {"clCream", 0xFFFBF0}, {"clMedGray", 0xA0A0A4},
    };
    // Names compare after trimming and without regard to case, and a name in the table is matched
    // before the "$" form is tried.
    const QString trimmed = name.trimmed();
    for (const Named &c : colours) {
        if (trimmed.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return QColor::fromRgb(c.rgb);
    }
    // "$00BBGGRR": blue, green and red bytes
    if (trimmed.startsWith(u'$')) {
        // The digits after "$" are read as hexadecimal; if they do not parse, the result falls
        // through to black.
        bool ok = false;
        const uint value = trimmed.mid(1).toUInt(&ok, 16);
        // The lowest byte is red: "$00FF0000" gives QColor(0, 0, 255).
        if (ok)
            return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    }
    return QColor(Qt::black);
}
