/*
 * Checks the message helpers through a capturing presenter that records each request instead of
 * opening a dialog, so each test reads back caption, text, kind and details in call order. init
 * empties the record and reinstalls the presenter before every test. The global answer decides
 * what question helpers return. Other cases cover short-message extraction, the numeric-text
 * check, the error-report modes and the timed notice window, whose countdown is driven tick by
 * tick.
 */
#include "app/AppError.h"
#include "app/Gbk.h"
#include "app/ui/Messages.h"
#include "app/ui/TFrmMsgBox.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// Messages recorded by capture in call order; emptied by init, so indexes restart at zero in every
// test.
QList<ShownMessage> shown;
// What capture returns, which AskYesNo hands back as the choice made.
bool answer = false;

bool capture(const ShownMessage &m)
{
    shown.append(m);
    return answer;
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void boxesByKind_data();
    void boxesByKind();
    void askYesNo();
    void shortMessage_data();
    void shortMessage();
    void messageDetail();
    void isNumericText_data();
    void isNumericText();
    void reportErrorToFile();
    void reportErrorToUnwritableFolder();
    void reportErrorOtherModes();
    void timedNoticeCountsDown();
    void timedNoticePlacement_data();
    void timedNoticePlacement();
};

void TestMessages::init()
{
    shown.clear();
    // Reinstalled before each test so every helper call reaches capture, whatever an earlier test
    // left behind.
    SetMessagePresenter(capture);
}

void TestMessages::boxesByKind_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<MessageKind>("kind");
    QTest::newRow("warning") << 0 << MessageKind::Warning;
    QTest::newRow("error") << 1 << MessageKind::Error;
    QTest::newRow("information") << 2 << MessageKind::Information;
    QTest::newRow("question") << 3 << MessageKind::Question;
}

// Each row calls one helper, then ShowCaptionMessage with the same kind, so two messages are
// recorded. The first carries the helpers' default caption "rarizirovu" and the second carries the
// caption given.
void TestMessages::boxesByKind()
{
    QFETCH(int, which);
    QFETCH(MessageKind, kind);
    // The quote and semicolon show the text passes through unchanged.
    const QString text = QStringLiteral("文本 'x';");
    switch (which) {
    case 0: ShowWarning(text); break;
    case 1: ShowError(text); break;
    case 2: ShowInfo(text); break;
    default: ShowAppMessage(text, MessageKind::Question); break;
    }
    ShowCaptionMessage(QStringLiteral("注意"), text, kind);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].caption, QStringLiteral("rarizirovu"));
    QCOMPARE(shown[0].text, text);
    QCOMPARE(shown[0].kind, kind);
    QCOMPARE(shown[1].caption, QStringLiteral("注意"));
    QCOMPARE(shown[1].kind, kind);
}

void TestMessages::askYesNo()
{
    answer = true;
    // AskYesNo returns whatever capture answered, so both true and false round-trip, and the
    // question kind and given caption are recorded.
    QVERIFY(AskYesNo(QStringLiteral("确定？"), QStringLiteral("提示")));
    answer = false;
    QVERIFY(!AskYesNo(QStringLiteral("确定？"), QStringLiteral("提示")));
    QCOMPARE(shown.last().caption, QStringLiteral("提示"));
    QCOMPARE(shown.last().kind, MessageKind::Question);
}

void TestMessages::shortMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // The rows show the rule: take the text between the first colon and the first asterisk,
    // keeping the leading space. With no asterisk the text stays whole, and an asterisk without a
    // colon keeps what precedes it. A colon only after the asterisk gives an empty result.
    QTest::newRow("database error") << QStringLiteral("ORA-00942: table or view does not exist*SQL")
                                    << QStringLiteral(" table or view does not exist");
    QTest::newRow("no asterisk") << QStringLiteral("ORA-1: text") << QStringLiteral("ORA-1: text");
    QTest::newRow("asterisk without colon") << QStringLiteral("plain*tail")
                                            << QStringLiteral("plain");
    QTest::newRow("colon after asterisk") << QStringLiteral("a*b:c") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestMessages::shortMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(ShortMessageOf(message), expected);
}

void TestMessages::messageDetail()
{
    const QString message = QStringLiteral("ORA-01017: invalid username*trailer");
    // With an empty caption the default one is used. The text is shortened as ShortMessageOf does,
    // and the details join the whole message and the extra text with CRLF.
    ShowMessageDetail(QString(), message, QStringLiteral("更多"), 1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("rarizirovu"));
    QCOMPARE(shown[0].text, QStringLiteral(" invalid username"));
    QCOMPARE(shown[0].details, message + QStringLiteral("\r\n更多"));
    // A given caption replaces the default one.
    ShowMessageDetail(QStringLiteral("错误"), message, QString(), 0);
    QCOMPARE(shown[1].caption, QStringLiteral("错误"));
}

void TestMessages::isNumericText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    // The rows accept an empty text and a dot as decimal separator, and reject a comma, a blank
    // and a full-width digit.
    QTest::newRow("minus one and a half") << QStringLiteral("-1.5") << true;
    QTest::newRow("with a comma") << QStringLiteral("-1,5") << false;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("digits") << QStringLiteral("0123456789") << true;
    QTest::newRow("blank") << QStringLiteral("1 2") << false;
    QTest::newRow("full-width digit") << QStringLiteral("１") << false;
}

void TestMessages::isNumericText()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QCOMPARE(IsNumericText(text), numeric);
}

// In mode "1" the message is written to error_yyyyMMddHHmmss.txt in the current folder, GBK
// encoded with CRLF appended, and nothing is shown.
void TestMessages::reportErrorToFile()
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // Switching the current folder makes the report land in the temporary one; the old folder is
    // restored before any check runs.
    QDir::setCurrent(dir.path());
    const QDateTime before = QDateTime::currentDateTime();
    ReportError(QStringLiteral("读卡失败: 'x';"), QStringLiteral("1"));
    const QDateTime after = QDateTime::currentDateTime();
    QDir::setCurrent(old);

    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString name = files.first();
    QVERIFY2(name.startsWith(QStringLiteral("error_")) && name.endsWith(QStringLiteral(".txt")),
             qPrintable(name));
    // The fourteen characters after the six-character prefix hold the timestamp.
    const QDateTime stamp = QDateTime::fromString(name.mid(6, 14), QStringLiteral("yyyyMMddHHmmss"));
    QVERIFY(stamp.isValid());
    // One second of slack before the start, because the stamp drops milliseconds: a start at
    // 10:00:00.900 can give a stamp of 10:00:00, which is earlier than before.
    QVERIFY(stamp >= before.addSecs(-1) && stamp <= after);
    QFile f(QDir(dir.path()).filePath(name));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(gbk::decode(f.readAll()), QStringLiteral("读卡失败: 'x';\r\n"));
    QVERIFY(shown.isEmpty());
}

void TestMessages::reportErrorToUnwritableFolder()
{
    const QString old = QDir::currentPath();
    // New files cannot be created in /proc, so the write fails and ReportError throws AppError.
    QDir::setCurrent(QStringLiteral("/proc"));
    bool raised = false;
    try {
        ReportError(QStringLiteral("x"), QStringLiteral("1"));
    } catch (const AppError &) {
        raised = true;
    }
    QDir::setCurrent(old);
    QVERIFY(raised);
}

void TestMessages::reportErrorOtherModes()
{
    // Mode "0" shows the message as a warning; an unrecognised mode such as "9" records nothing.
    ReportError(QStringLiteral("警告"), QStringLiteral("0"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageKind::Warning);
    QCOMPARE(shown[0].text, QStringLiteral("警告"));
    ReportError(QStringLiteral("nothing"), QStringLiteral("9"));
    QCOMPARE(shown.size(), 1);
}

void TestMessages::timedNoticeCountsDown()
{
    QWidget owner;
    owner.setGeometry(100, 100, 1000, 800);
    owner.show();
    // A notice in mode "0" lasting 2 seconds; its title has no count yet and its timer fires every
    // 1000 ms.
    QPointer<TFrmMsgBox> box = ShowTimedNotice(&owner, QStringLiteral("请插卡"), QStringLiteral("0"), 2);
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("友情提示 "));
    QCOMPARE(box->memo()->toPlainText(), QStringLiteral("请插卡"));
    QVERIFY(box->timer()->isActive());
    QCOMPARE(box->timer()->interval(), 1000);
    box->timer()->stop(); // drive the ticks by hand
    // Each tick shows the remaining count and then lowers it, so with 2 seconds the titles read 2
    // and then 1, and the third tick ends the box, which turns the QPointer null.
    box->tick();
    QCOMPARE(box->windowTitle(), QStringLiteral("友情提示 2 秒"));
    box->tick();
    QCOMPARE(box->windowTitle(), QStringLiteral("友情提示 1 秒"));
    QVERIFY(box->isVisible());
    box->tick();
    QTRY_VERIFY(!box); // closed and deleted on the third tick
    // An empty text opens no notice and returns null.
    QVERIFY(!ShowTimedNotice(&owner, QString(), QStringLiteral("0"), 2));
}

void TestMessages::timedNoticePlacement_data()
{
    QTest::addColumn<QString>("placement");
    QTest::addColumn<int>("seconds");
    QTest::newRow("lower right") << QStringLiteral("0") << 0;
    QTest::newRow("centred") << QStringLiteral("1") << 5;
}

void TestMessages::timedNoticePlacement()
{
    QFETCH(QString, placement);
    QFETCH(int, seconds);
    QWidget owner;
    // The odd width and height exercise the integer halving in the centred position.
    owner.setGeometry(100, 100, 1001, 801);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const QRect o = owner.frameGeometry();
    TFrmMsgBox *box = ShowTimedNotice(&owner, QStringLiteral("x"), placement, seconds);
    QCOMPARE(box->size(), QSize(604, 220));
    // A count of 0 is raised to 1, so the notice still lasts one tick.
    QCOMPARE(box->remaining(), std::max(seconds, 1));
    // In placement "1" the 604x220 box is centred on the owner's frame. Otherwise its bottom-right
    // corner meets the owner's: a frame at 100,100 of size 1001x801 gives 497,681.
    const QPoint expected = placement == QLatin1String("1")
                                ? QPoint(o.left() + o.width() / 2 - 302, o.top() + o.height() / 2 - 110)
                                : QPoint(o.left() + o.width() - 604, o.top() + o.height() - 220);
    QCOMPARE(box->pos(), expected);
    box->close();
}

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
