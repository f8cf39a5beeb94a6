// Notices against the stand-in database: which notices reach a department and a system, the
// start-up count, the notice window's text and conditions, and the pop-up: the poll, paging
// through unread notices, the read log with its values, a failed log leaving the notice
// unread, and a server that does not answer.
#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/Parameters.h"
#include "services/NoticeStatements.h"
#include "services/TFrmUserMessage.h"
#include "services/TFrmXT_Message.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// A function-local static list lives for the whole run. init clears it before each test.
QList<ShownMessage> &shown()
{
    static QList<ShownMessage> messages;
    return messages;
}

bool capture(const ShownMessage &m)
{
    shown() << m;
    return true;
}

// Returns today shifted by offset days as yyyyMMdd, the text form stored in the date columns. For
// example, day(-1) is yesterday and day(3) is three days ahead.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyyMMdd"));
}

// A rich-edit notice body: a bold red title and a plain line.
const QByteArray RichBody =
    "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;}\\pard\\qc\\cf1\\b\\f0\\fs28 "
    "\\'d6\\'d8\\'d2\\'aa\\cf0\\b0\\par\\pard \\'d5\\'fd\\'ce\\'c4\\par}"; // 重要 / 正文

} // namespace

// One database serves every test. init empties the notice and read-log tables, restores the
// switches and session department 101, and resets the poll so no test sees another's state.
class TestNotices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void fontText_data();
    void fontText();
    void colourNames_data();
    void colourNames();

    void departmentMatching_data();
    void departmentMatching();
    void kindsAndSystems_data();
    void kindsAndSystems();
    void validUntilTodayIsValid();
    void startUpCountFailureIsIgnored();

    void noticeWindowText_data();
    void noticeWindowText();
    void noticeWindowConditions();

    void pollOffersUnreadNoticesAndLogsThem();
    void noticeReadInOneDepartmentIsOfferedInAnother();
    void expiredNoticesAreNeverOffered();
    void failedReadLogLeavesTheNoticeUnread();
    void pollErrorsAreLoggedNotShown();
    void pollGivesUpOnAServerThatDoesNotAnswer();
    void iconAnimates();
    void resetAfterLogOut();

private:
    // Inserts one notice row. A null departments value means no department list, and rich is the
    // optional formatted body.
    void publish(int number, const QString &system, const QString &kind, int validDays,
                 const QVariant &departments, const QString &title, const QString &text = QString(),
                 const QByteArray &rich = QByteArray());
    void setParameter(const QString &name, const QString &value);

    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
};

void TestNotices::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // Unlike the message window tests, the capturing presenter stays installed for the whole run.
    // Tests assert it stays empty where nothing should be shown.
    SetMessagePresenter(&capture);
    SessionContext &s = Session();
    s.SystemCode = QStringLiteral("Q");
    s.OperatorId = 1002;
    s.OperatorName = QStringLiteral("张敏");
    s.OperatorCardNo = QStringLiteral("SHY01");
    s.DeptId = 101;
    // Departments 12 and 112 have codes that share digits, which the department matching rows use.
    QVERIFY(m_database.exec(
        QStringLiteral(
            "insert into BM_BMBM00 (BMBH00, BH0000, BMMC00, BMXZ00, FLAG00) "
            "values (12, '0012', '十二科', 'A', '1'), (112, '0112', '一一二科', 'A', '1')"),
        &error));
}

void TestNotices::cleanupTestCase()
{
    // The poll is reset before the module and database go so that its pop-up and query are closed
    // first.
    NoticePoll::instance().Reset();
    SetMessagePresenter(nullptr);
    SetParameters(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestNotices::init()
{
    shown().clear();
    QString error;
    // Each test starts with no notices and no read log, the message switch at 'N', and display
    // mode '1' (formatted).
    QVERIFY2(m_database.exec(
                 {QStringLiteral("delete from XT_XTTSXX"), QStringLiteral("delete from XT_YHXXRZ"),
                  QStringLiteral("update XT_XTCS00 set VALUE0='N' where NAME00='XT_SFTPTSXXGN'"),
                  QStringLiteral("update XT_XTCS00 set VALUE0='1' where NAME00='XT_XXNRXSFS'")},
                 &error),
             qPrintable(error));
    // Parameters are reloaded after the table update so the code under test sees the restored
    // values.
    CreateParameters(QStringLiteral("Q"));
    Session().DeptId = 101;
    NoticePoll::instance().Reset();
    // Restores the 5000 ms statement timeout, which pollGivesUpOnAServerThatDoesNotAnswer lowers.
    NoticePoll::instance().setStatementTimeout(5000);
}

void TestNotices::publish(int number, const QString &system, const QString &kind, int validDays,
                          const QVariant &departments, const QString &title, const QString &text,
                          const QByteArray &rich)
{
    // A null list becomes SQL null, and any other value is quoted. For example, "101,102" becomes
    // '101,102'.
    const QString js =
        departments.isNull() ? QStringLiteral("null") : u'\'' + departments.toString() + u'\'';
    // The rich body is sent as hex and decoded by the server, so its bytes reach the column
    // without being read as quoted text. Without one, the column is null.
    const QString content =
        rich.isNull() ? QStringLiteral("null")
                      : QStringLiteral("decode('%1','hex')").arg(QString::fromLatin1(rich.toHex()));
    QString error;
    // Every notice is published yesterday from department 102 by operator 1001, with footer 信息科,
    // and is valid until day(validDays).
    QVERIFY2(
        m_database.exec(
            QStringLiteral("insert into XT_XTTSXX (XH0000, XTDM00, XXXZ00, YXQ000, JSKSBH, CZYKS0, "
                           "CZYGBH, CZRQ00, TITLE0, XXNR00, XXNR01, FOOTER) values "
                           "(%1, '%2', '%3', '%4', %5, 102, 1001, '%6', '%7', '%8', %9, '信息科')")
                .arg(number)
                .arg(system, kind, day(validDays), js, day(-1), title, text, content),
            &error),
        qPrintable(error));
}

// Updates one XT_XTCS00 row and reloads parameters so the change takes effect. Note that %1 is the
// name and %2 the value.
void TestNotices::setParameter(const QString &name, const QString &value)
{
    QString error;
    QVERIFY2(
        m_database.exec(
            QStringLiteral("update XT_XTCS00 set VALUE0='%2' where NAME00='%1'").arg(name, value),
            &error),
        qPrintable(error));
    CreateParameters(QStringLiteral("Q"));
}

// ---------------------------------------------------------------- font configuration

void TestNotices::fontText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    // The rows show ParseNoticeFont's rules. Parts are comma separated: family, size with a pt
    // suffix, then styles. An empty text gives 宋体 11. A missing family stays 宋体, and a size that
    // is not a number or is out of range falls back to 11. An unknown style is ignored, and a
    // style after a space (", Italic") is still recognised.
    QTest::newRow("empty") << ""
                           << "宋体" << 11 << false << false;
    QTest::newRow("name, size, bold") << "宋体,12pt,Bold"
                                      << "宋体" << 12 << true << false;
    QTest::newRow("size only") << "14pt"
                               << "宋体" << 14 << false << false;
    QTest::newRow("name and size") << "黑体,9pt"
                                   << "黑体" << 9 << false << false;
    QTest::newRow("bold and italic") << "楷体,16pt,Bold, Italic"
                                     << "楷体" << 16 << true << true;
    QTest::newRow("size that is no number") << "宋体,bigpt"
                                            << "宋体" << 11 << false << false;
    QTest::newRow("unknown style") << "宋体,10pt,Heavy"
                                   << "宋体" << 10 << false << false;
    QTest::newRow("absurd size") << "宋体,99999pt"
                                 << "宋体" << 11 << false << false;
}

void TestNotices::fontText()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    const NoticeFont font = ParseNoticeFont(text);
    QCOMPARE(font.family, family);
    QCOMPARE(font.pointSize, size);
    QCOMPARE(font.bold, bold);
    QCOMPARE(font.italic, italic);
}

void TestNotices::colourNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("clBlack") << "clBlack" << QColor(0, 0, 0);
    QTest::newRow("clMaroon") << "clMaroon" << QColor(128, 0, 0);
    QTest::newRow("any case") << "CLBLUE" << QColor(0, 0, 255);
    // $00BBGGRR is read byte by byte: "$000080FF" gives blue 00, green 80 and red FF, which is
    // QColor(255, 128, 0).
    QTest::newRow("$00BBGGRR") << "$000080FF" << QColor(255, 128, 0);
    // An unknown name gives black.
    QTest::newRow("unknown") << "purple-ish" << QColor(0, 0, 0);
}

void TestNotices::colourNames()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    QCOMPARE(ColourByName(name), colour);
}

// ---------------------------------------------------------------- who gets what

void TestNotices::departmentMatching_data()
{
    QTest::addColumn<qint64>("dept");
    QTest::addColumn<QVariant>("list");
    QTest::addColumn<bool>("reaches");
    // The list is matched item by item, not as text. So 12 is not found in "112" or "121", but is
    // found in "112,12" and "1,12,3". A null or empty list reaches every department.
    QTest::newRow("12 in 112") << qint64(12) << QVariant(QStringLiteral("112")) << false;
    QTest::newRow("12 in 121") << qint64(12) << QVariant(QStringLiteral("121")) << false;
    QTest::newRow("112 in 12") << qint64(112) << QVariant(QStringLiteral("12")) << false;
    QTest::newRow("12 alone") << qint64(12) << QVariant(QStringLiteral("12")) << true;
    QTest::newRow("12 after 112") << qint64(12) << QVariant(QStringLiteral("112,12")) << true;
    QTest::newRow("12 in the middle") << qint64(12) << QVariant(QStringLiteral("1,12,3")) << true;
    QTest::newRow("no list") << qint64(12) << QVariant() << true;
    QTest::newRow("empty list") << qint64(12) << QVariant(QString()) << true;
}

void TestNotices::departmentMatching()
{
    QFETCH(qint64, dept);
    QFETCH(QVariant, list);
    QFETCH(bool, reaches);
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), 3, list, QStringLiteral("通知"));
    Session().DeptId = dept;
    // CountNoticesAtStart returns how many notices are counted for the system, here 1 or 0.
    QCOMPARE(CountNoticesAtStart(QStringLiteral("Q")), reaches ? 1 : 0);

    // The notice window and the pop-up agree.
    DataSet &q = m_module->qryGeneral();
    NoticeListConditions c{QStringLiteral("Q"), dept, day(0)};
    q.open(NoticeListStatement(q.dialect(), c));
    QCOMPARE(q.recordCount(), reaches ? 1 : 0);
    q.open(UnreadNoticesStatement(q.dialect(), QStringLiteral("Q"), dept, 1002, false));
    QCOMPARE(q.recordCount(), reaches ? 1 : 0);
    // Closed so qryGeneral is not left open for the next test.
    q.close();
}

void TestNotices::kindsAndSystems_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("messagesSwitch"); // XT_SFTPTSXXGN
    QTest::addColumn<bool>("counted");
    QTest::addColumn<bool>("offered");
    QTest::newRow("notice to Q") << "Q"
                                 << "1"
                                 << "N" << true << true;
    // A notice for system -1 reaches every system, including Q.
    QTest::newRow("notice to every system") << "-1"
                                            << "1"
                                            << "N" << true << true;
    QTest::newRow("notice to another system") << "R"
                                              << "1"
                                              << "N" << false << false;
    // The rows show a kind '0' message for another system is offered by the pop-up either way. It
    // is only counted at start-up when XT_SFTPTSXXGN is 'Y'.
    QTest::newRow("message, switch off") << "R"
                                         << "0"
                                         << "N" << false << true;
    QTest::newRow("message, switch on") << "R"
                                        << "0"
                                        << "Y" << true << true;
    // With the switch on, the pop-up offers only messages, so a notice for Q is counted but not
    // offered.
    QTest::newRow("notice, switch on: pop-up offers messages only") << "Q"
                                                                    << "1"
                                                                    << "Y" << true << false;
}

void TestNotices::kindsAndSystems()
{
    QFETCH(QString, system);
    QFETCH(QString, kind);
    QFETCH(QString, messagesSwitch);
    QFETCH(bool, counted);
    QFETCH(bool, offered);
    setParameter(QStringLiteral("XT_SFTPTSXXGN"), messagesSwitch);
    publish(1, system, kind, 3, QVariant(), QStringLiteral("通知"));
    QCOMPARE(CountNoticesAtStart(QStringLiteral("Q")), counted ? 1 : 0);
    // One Tick polls once, and iconOn reports whether something unread was found.
    NoticePoll::instance().Tick();
    QCOMPARE(NoticePoll::instance().iconOn(), offered);
}

void TestNotices::validUntilTodayIsValid()
{
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), 0, QVariant(), QStringLiteral("今天到期"));
    publish(2, QStringLiteral("Q"), QStringLiteral("1"), -1, QVariant(),
            QStringLiteral("昨天到期"));
    // A notice valid until today (offset 0) still counts, while one that ended yesterday does not,
    // so the total is exactly 1.
    QCOMPARE(CountNoticesAtStart(QStringLiteral("Q")), 1);
}

void TestNotices::startUpCountFailureIsIgnored()
{
    QString error;
    // Renaming the view makes the start-up count fail. The expected warning is consumed, the
    // result is -1, and nothing is shown to the operator.
    QVERIFY(m_database.exec(QStringLiteral("alter view vw_ht_xttsxx rename to vw_ht_xttsxx_away"),
                            &error));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("start-up notice check")));
    QCOMPARE(CountNoticesAtStart(QStringLiteral("Q")), -1);
    QVERIFY(m_database.exec(QStringLiteral("alter view vw_ht_xttsxx_away rename to vw_ht_xttsxx"),
                            &error));
    QVERIFY(shown().isEmpty());
    // The main connection goes on working.
    QCOMPARE(CountNoticesAtStart(QStringLiteral("Q")), 0);
}

// ---------------------------------------------------------------- the notice window

void TestNotices::noticeWindowText_data()
{
    QTest::addColumn<QString>("display"); // XT_XXNRXSFS
    QTest::addColumn<bool>("formatted");
    QTest::newRow("with formatting") << "1" << true;
    QTest::newRow("as plain lines") << "0" << false;
}

void TestNotices::noticeWindowText()
{
    QFETCH(QString, display);
    QFETCH(bool, formatted);
    setParameter(QStringLiteral("XT_XXNRXSFS"), display);
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), 3, QVariant(), QStringLiteral("标题一"),
            QStringLiteral("内容一"), RichBody);
    TFrmXT_Message window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("系统消息提示"));
    QCOMPARE(window.size(), QSize(785, 539));
    QTextEdit *text = window.textArea();
    QVERIFY(text->isReadOnly());
    // The text is the title, the publisher line, the plain text, the two rich body lines, the
    // footer and a line of 73 dashes. Both display modes give the same plain text; only the
    // formatting differs.
    const QStringList lines = text->toPlainText().split(u'\n');
    QCOMPARE(lines,
             (QStringList{QStringLiteral("标题一"), QStringLiteral("发布科室:信息科"),
                          QStringLiteral("内容一"), QStringLiteral("重要"), QStringLiteral("正文"),
                          QStringLiteral("信息科"), QString(73, u'-')}));
    // The notice's own lines in blue, one point larger than the configured 宋体 11.
    const QTextCharFormat title = text->document()->firstBlock().begin().fragment().charFormat();
    QCOMPARE(title.foreground().color(), QColor(Qt::blue));
    QCOMPARE(title.fontPointSize(), 12.0);
    // Block 3 is the first line of the rich body, after the title, the publisher line and the
    // plain text.
    const QTextBlock rich = text->document()->findBlockByNumber(3);
    const QTextCharFormat richFormat = rich.begin().fragment().charFormat();
    QCOMPARE(richFormat.fontWeight() == QFont::Bold, formatted);
    QCOMPARE(richFormat.foreground().color() == QColor(255, 0, 0), formatted);
    QCOMPARE((rich.blockFormat().alignment() & Qt::AlignHCenter) != 0, formatted);
}

void TestNotices::noticeWindowConditions()
{
    // Four rows: a valid notice for Q, a valid notice for every system sent to department 101, an
    // expired notice and a kind '0' message.
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), 3, QVariant(), QStringLiteral("有效一"));
    publish(2, QStringLiteral("-1"), QStringLiteral("1"), 3, QStringLiteral("101"),
            QStringLiteral("有效二"));
    publish(3, QStringLiteral("Q"), QStringLiteral("1"), -2, QVariant(), QStringLiteral("过期"));
    publish(4, QStringLiteral("Q"), QStringLiteral("0"), 3, QVariant(), QStringLiteral("消息"));
    TFrmXT_Message window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Keeps only the lines that are these titles, so the order and filtering can be compared
    // without the rest of the text.
    const auto titles = [&window] {
        QStringList found;
        for (const QString &line : window.textArea()->toPlainText().split(u'\n')) {
            if (line.startsWith(QStringLiteral("有效")) || line == QStringLiteral("过期") ||
                line == QStringLiteral("消息"))
                found << line;
        }
        return found;
    };
    // XTXXSFJXPX 'Y': newest first; the kind list stays hidden on "通知".
    QVERIFY(window.descending());
    auto *kind = window.findChild<QComboBox *>(QStringLiteral("cmbKind"));
    QVERIFY(kind->isHidden());
    QCOMPARE(kind->currentText(), QStringLiteral("通知"));
    // 有效二 comes before 有效一, and the expired notice and the message are left out.
    QCOMPARE(titles(), (QStringList{QStringLiteral("有效二"), QStringLiteral("有效一")}));
    auto *dept = window.findChild<QComboBox *>(QStringLiteral("cmbDept"));
    // The department list starts with 全部 and then lists the publishing department of the shown
    // notices.
    QCOMPARE(dept->itemText(0), QStringLiteral("--全部--"));
    QCOMPARE(dept->itemText(1), QStringLiteral("信息科"));
    window.findChild<QCheckBox *>(QStringLiteral("chkExpired"))->setChecked(true);
    // Ticking chkExpired shows only the expired notice; it is unticked again before the date
    // filter is tried.
    QCOMPARE(titles(), QStringList{QStringLiteral("过期")});
    window.findChild<QCheckBox *>(QStringLiteral("chkExpired"))->setChecked(false);
    auto *byDate = window.findChild<QCheckBox *>(QStringLiteral("chkDate"));
    byDate->setChecked(true); // published yesterday: within the last seven days
    QCOMPARE(titles().size(), 2);

    // With messages switched on the kind list shows and starts on "全部".
    setParameter(QStringLiteral("XT_SFTPTSXXGN"), QStringLiteral("Y"));
    TFrmXT_Message all;
    all.show();
    QVERIFY(QTest::qWaitForWindowExposed(&all));
    auto *kinds = all.findChild<QComboBox *>(QStringLiteral("cmbKind"));
    QVERIFY(kinds->isVisible());
    QCOMPARE(kinds->currentText(), QStringLiteral("全部"));
    QVERIFY(all.textArea()->toPlainText().contains(QStringLiteral("消息")));
    kinds->setCurrentIndex(2); // 消息
    QVERIFY(!all.textArea()->toPlainText().contains(QStringLiteral("有效一")));
}

// ---------------------------------------------------------------- the pop-up

void TestNotices::pollOffersUnreadNoticesAndLogsThem()
{
    // Notice 7 is for Q and carries the rich body. Notice 8 is for every system and is sent to
    // departments 101 and 102.
    publish(7, QStringLiteral("Q"), QStringLiteral("1"), 3, QVariant(), QStringLiteral("甲"),
            QStringLiteral("第一条"), RichBody);
    publish(8, QStringLiteral("-1"), QStringLiteral("1"), 3, QStringLiteral("101,102"),
            QStringLiteral("乙"), QStringLiteral("第二条"));
    NoticePoll &poll = NoticePoll::instance();
    poll.Tick();
    QVERIFY(poll.iconOn());
    QVERIFY(poll.animation().isActive());
    // The icon animation runs every 400 ms while something is unread.
    QCOMPARE(poll.animation().interval(), 400);

    // Opening the pop-up shows the first unread notice, logs it as read, and turns the icon off.
    poll.IconDoubleClick();
    TFrmUserMessage *popup = poll.popup();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->size(), QSize(319, 262));
    QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(popup->greeting()->text(), QStringLiteral("张敏（SHY01），您好"));
    // The plain text is followed by the rich body's lines as plain text.
    QCOMPARE(popup->content()->toPlainText(), QStringLiteral("第一条\n重要\n正文"));
    // The publisher label ends in four spaces and the publication date, which is yesterday.
    QVERIFY(popup->publisher()->text().endsWith(QStringLiteral("    ") + day(-1)));
    QVERIFY(popup->nextButton()->isEnabled());
    QCOMPARE(popup->remaining(), 1);
    QVERIFY(!poll.iconOn());
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_YHXXRZ")).toInt(), 1);
    // The log row holds the notice number, its system, the session department and operator,
    // today's date, and a JSSJ00 value 8 characters long.
    QCOMPARE(m_database
                 .scalar(QStringLiteral(
                     "select XH0000||'/'||XTDM00||'/'||JSKSBH||'/'||JSYGBH||'/'||"
                     "(JSRQ00=to_char(now(),'YYYYMMDD'))||'/'||length(JSSJ00) from XT_YHXXRZ"))
                 .toString(),
             QStringLiteral("7/Q/101/1002/true/8"));

    QTest::mouseClick(popup->nextButton(), Qt::LeftButton);
    QCOMPARE(popup->content()->toPlainText(), QStringLiteral("第二条"));
    QVERIFY(!popup->nextButton()->isEnabled());
    QCOMPARE(popup->remaining(), 0);
    // Paging to notice 8 logs it with its own system code -1, not the session's Q.
    QCOMPARE(
        m_database
            .scalar(QStringLiteral("select string_agg(XH0000||'/'||XTDM00, ',' order by XH0000) "
                                   "from XT_YHXXRZ"))
            .toString(),
        QStringLiteral("7/Q,8/-1"));

    // Read: no longer offered.
    poll.Tick();
    QVERIFY(!poll.iconOn());
    QTest::mouseClick(popup->closeButton(), Qt::LeftButton);
    QVERIFY(!popup->isVisible());
    // Closing the pop-up also closes its query.
    QVERIFY(!popup->qryMsg().isOpen());
}

void TestNotices::noticeReadInOneDepartmentIsOfferedInAnother()
{
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), 3, QVariant(), QStringLiteral("甲"),
            QStringLiteral("内容"));
    NoticePoll &poll = NoticePoll::instance();
    poll.Tick();
    poll.IconDoubleClick();
    poll.Tick();
    QVERIFY(!poll.iconOn());
    // The read log records the department, so the same notice is unread again for department 102.
    Session().DeptId = 102;
    poll.Tick();
    QVERIFY(poll.iconOn());
}

void TestNotices::expiredNoticesAreNeverOffered()
{
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), -1, QVariant(), QStringLiteral("过期"));
    NoticePoll::instance().Tick();
    QVERIFY(!NoticePoll::instance().iconOn());
}

void TestNotices::failedReadLogLeavesTheNoticeUnread()
{
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), 3, QVariant(), QStringLiteral("甲"),
            QStringLiteral("内容"));
    QString error;
    // The trigger raises an exception for every insert into XT_YHXXRZ, so logging a read always
    // fails.
    QVERIFY2(m_database.exec(
                 {QStringLiteral(
                      "create function rz_test.refuse_read() returns trigger language plpgsql "
                      "as $$begin raise exception 'read log refused'; end$$"),
                  QStringLiteral("create trigger refuse_read before insert on XT_YHXXRZ "
                                 "for each row execute function rz_test.refuse_read()")},
                 &error),
             qPrintable(error));
    NoticePoll &poll = NoticePoll::instance();
    poll.Tick();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("read log refused")));
    poll.IconDoubleClick();
    TFrmUserMessage *popup = poll.popup();
    // The notice is not counted as shown and the query stays on its first row, so it can be
    // offered again.
    QCOMPARE(popup->remaining(), 1); // not counted as shown
    QCOMPARE(popup->qryMsg().currentPosition(), 0);
    QVERIFY(shown().isEmpty()); // nothing said to the operator
    // Either no transaction is left open on the main connection or no log row was written.
    QVERIFY(!IsInTransaction(m_module->mainConnection()) ||
            m_database.scalar(QStringLiteral("select count(*) from XT_YHXXRZ")).toInt() == 0);
    QVERIFY(m_database.exec({QStringLiteral("drop trigger refuse_read on XT_YHXXRZ"),
                             QStringLiteral("drop function rz_test.refuse_read()")},
                            &error));
    poll.Tick();
    QVERIFY(poll.iconOn()); // still unread
    // Once the trigger is gone, ShowNext logs the same notice, giving exactly one row.
    QVERIFY(popup->ShowNext());
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_YHXXRZ")).toInt(), 1);
    popup->CloseList();
}

void TestNotices::pollErrorsAreLoggedNotShown()
{
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), 3, QVariant(), QStringLiteral("甲"));
    NoticePoll &poll = NoticePoll::instance();
    poll.Tick();
    QVERIFY(poll.iconOn());
    QString error;
    // Renaming the read log makes the poll's statement fail. The failure is written as a warning
    // and nothing is presented.
    QVERIFY(
        m_database.exec(QStringLiteral("alter table XT_YHXXRZ rename to XT_YHXXRZ_AWAY"), &error));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("notice poll")));
    poll.Tick();
    QVERIFY(
        m_database.exec(QStringLiteral("alter table XT_YHXXRZ_AWAY rename to XT_YHXXRZ"), &error));
    // The icon stays on, as set by the first Tick, because a failed poll does not change it.
    QVERIFY(poll.iconOn()); // the icon keeps its state
    QVERIFY(shown().isEmpty());
}

void TestNotices::pollGivesUpOnAServerThatDoesNotAnswer()
{
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), 3, QVariant(), QStringLiteral("甲"));
    NoticePoll &poll = NoticePoll::instance();
    // A session that holds the read log locked: the poll's statement waits for it.
    const QString locker = QStringLiteral("NoticeLocker");
    // The separate connection keeps its transaction open, so the exclusive lock holds until
    // RollbackWork.
    OpenConnection(locker, m_database.superuser(), TransactionMode::KeepOpen);
    DataSet lock(locker);
    lock.execute(Statement(QStringLiteral("lock table XT_YHXXRZ in access exclusive mode")));

    // With a 300 ms limit the poll should give up on the blocked statement instead of waiting for
    // the lock.
    poll.setStatementTimeout(300);
    int ticksOfTheWindow = 0;
    QTimer window;
    // The 20 ms timer counts how often the event loop ran during Tick; at least 5 runs means at
    // least about 100 ms of events were handled while the poll waited.
    connect(&window, &QTimer::timeout, this, [&ticksOfTheWindow] { ++ticksOfTheWindow; });
    window.start(20);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("given up")));
    QElapsedTimer clock;
    clock.start();
    poll.Tick();
    const qint64 took = clock.elapsed();
    // Tick must return within 3000 ms, well under the time the lock is held.
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    QVERIFY(ticksOfTheWindow >= 5); // the window went on meanwhile
    QVERIFY(!poll.iconOn());        // no answer: the icon keeps its state

    RollbackWork(ConnectionOf(locker));
    lock.close();
    RemoveConnection(locker);
    poll.setStatementTimeout(5000);
    // After the lock is released and the 5000 ms limit restored, QTRY repeats Tick and the check
    // until the notice is offered or 10 s pass.
    QTRY_VERIFY_WITH_TIMEOUT((poll.Tick(), poll.iconOn()), 10000);
}

void TestNotices::iconAnimates()
{
    NoticePoll &poll = NoticePoll::instance();
    // Turning the icon on starts the animation, so the current frame must change within 2 s.
    poll.setIconOn(true);
    const int first = poll.frame();
    QTRY_VERIFY_WITH_TIMEOUT(poll.frame() != first, 2000);
    QVERIFY(poll.frames().size() > 1);
    if (!poll.usesTray()) {
        // No notification area here: the indicator stands in for it, with the same hint.
        QVERIFY(!poll.indicator() || poll.indicator()->toolTip() == QStringLiteral("系统消息"));
    }
    poll.setIconOn(false);
    // Turning the icon off stops the animation timer.
    QVERIFY(!poll.animation().isActive());
}

void TestNotices::resetAfterLogOut()
{
    publish(1, QStringLiteral("Q"), QStringLiteral("1"), 3, QVariant(), QStringLiteral("甲"),
            QStringLiteral("内容"));
    NoticePoll &poll = NoticePoll::instance();
    poll.Tick();
    poll.IconDoubleClick();
    QVERIFY(poll.popup()->isVisible());
    // Reset hides the pop-up, closes its query and turns the icon off. init and cleanupTestCase
    // rely on this to clear the poll.
    poll.Reset();
    QVERIFY(!poll.popup()->isVisible());
    QVERIFY(!poll.popup()->qryMsg().isOpen());
    QVERIFY(!poll.iconOn());
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
