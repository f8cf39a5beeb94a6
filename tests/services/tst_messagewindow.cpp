// The message window of ShowMessageDetail: its sizes and buttons, storing a message in
// XT_ERROR0 on the real database, and printing the details.
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DbRoutines.h"
#include "db/SqlDialect.h"
#include "services/TfrmMessage.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QList<ShownMessage> shown;
bool capture(const ShownMessage &m)
{
    shown.append(m);
    return false;
}

// Looks up a child push button by object name. The tests call members on the result without a
// check, so each name they pass must exist in the window.
QPushButton *button(QWidget *w, const char *name)
{
    return w->findChild<QPushButton *>(QLatin1String(name));
}

// Every button of the row shows its whole caption.
bool buttonsFit(QWidget *w)
{
    // Pending events are processed first so that layout changes from show() or a click have
    // settled and the widths and geometry read below are current.
    QCoreApplication::processEvents();
    for (const char *name : {"btnSave", "btnPrint", "btnDetail", "btnOK"}) {
        QPushButton *b = button(w, name);
        // A button fails if it is narrower than its size hint, which would clip its caption. It
        // also fails if its right edge is not inside the window: right() is the last pixel column,
        // so a window 336 wide allows right() up to 335.
        if (b->width() < b->sizeHint().width() || b->geometry().right() >= w->width())
            return false;
    }
    return true;
}

} // namespace

// All tests share one database, built from the schema template in initTestCase, and the session
// values set there. init and cleanup install and remove the global hooks around each test.
class TestMessageWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensCollapsed();
    void detailsToggleSizeAndCaption();
    void existingNoteIsKept();
    void openDetailsFlagExpandsOnShow();
    void okAndEscapeClose_data();
    void okAndEscapeClose();
    void showMessageDetailUsesTheWindow();
    void storedText_data();
    void storedText();
    void errorRowStatementOracleText();
    void saveStoresTheRow_data();
    void saveStoresTheRow();
    void saveErrorRollsBackAndStaysOpen();
    void printWritesOnePageOfTheGivenPaper();
    void printErrorIsReported();

private:
    TestDatabase m_database;
    // Reset before the database is dropped so that the module's main connection is gone first.
    std::unique_ptr<TfrmDB> m_module;
};

void TestMessageWindow::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    SessionContext &s = Session();
    // These session values are bound into every XT_ERROR0 row. The workstation name holds a single
    // quote, a double quote and a semicolon, so later comparisons show that they arrive unchanged.
    s.OperatorId = 1002;
    s.OperatorName = QStringLiteral("张敏");
    s.WorkstationName = QStringLiteral("ws-'01\";");
    s.SystemCode = QStringLiteral("Q");
}

void TestMessageWindow::cleanupTestCase()
{
    m_module.reset();
    m_database.drop();
}

void TestMessageWindow::init()
{
    shown.clear();
    // Messages the code under test presents go to capture instead of a dialog, so a test can count
    // and inspect them.
    SetMessagePresenter(capture);
}

void TestMessageWindow::cleanup()
{
    // Both global hooks are cleared so that a window registered by one test does not carry over
    // into the next.
    SetMessagePresenter(nullptr);
    SetMessageDetailWindow(nullptr);
}

void TestMessageWindow::opensCollapsed()
{
    TfrmMessage w;
    w.setMessage(QStringLiteral("出错了"));
    w.show();
    // 336 x 143, wider where the font needs it so that no button is clipped
    QCOMPARE(w.size(), w.collapsedSize());
    // The height is fixed at 143 while the width may grow, so only the height is compared exactly.
    QCOMPARE(w.height(), 143);
    QVERIFY(w.width() >= 336);
    QVERIFY(buttonsFit(&w));
    QCOMPARE(button(&w, "btnDetail")->text(), QStringLiteral("详细情况>>>"));
    // Being the default button, OK is the one that Enter activates.
    QVERIFY(button(&w, "btnOK")->isDefault());
    QVERIFY(!w.findChild<QPlainTextEdit *>(QStringLiteral("memDetail"))->isVisible());
}

void TestMessageWindow::detailsToggleSizeAndCaption()
{
    TfrmMessage w;
    w.show();
    QPushButton *details = button(&w, "btnDetail");
    QTest::mouseClick(details, Qt::LeftButton);
    QCOMPARE(w.size(), w.expandedSize());
    QVERIFY(w.height() >= 286);
    QCOMPARE(details->text(), QStringLiteral("<<<详细情况"));
    // Expanding with an empty note fills the note with the prefix 建议：, which existingNoteIsKept
    // checks is not written over again.
    QCOMPARE(w.note(), QStringLiteral("建议："));
    auto *detail = w.findChild<QPlainTextEdit *>(QStringLiteral("memDetail"));
    QVERIFY(detail->isVisible());
    QVERIFY(buttonsFit(&w));
    // room for a database error's text and statement: five lines at least
    QVERIFY2(detail->viewport()->height() >= 5 * detail->fontMetrics().lineSpacing(),
             qPrintable(QString::number(detail->viewport()->height())));
    // A second click collapses the window back to exactly 143 high and restores the caption.
    QTest::mouseClick(details, Qt::LeftButton);
    QCOMPARE(w.size(), w.collapsedSize());
    QCOMPARE(w.height(), 143);
    QCOMPARE(details->text(), QStringLiteral("详细情况>>>"));
}

void TestMessageWindow::existingNoteIsKept()
{
    TfrmMessage w;
    w.show();
    QTest::mouseClick(button(&w, "btnDetail"), Qt::LeftButton);
    auto *note = w.findChild<QPlainTextEdit *>(QStringLiteral("memNote"));
    note->setPlainText(QStringLiteral("我的意见"));
    // Three clicks in total leave the window expanded, collapsed, then expanded again. A note the
    // user typed survives the round trip and is not replaced by the prefix.
    QTest::mouseClick(button(&w, "btnDetail"), Qt::LeftButton);
    QTest::mouseClick(button(&w, "btnDetail"), Qt::LeftButton);
    QCOMPARE(w.note(), QStringLiteral("我的意见"));
    QCOMPARE(w.size(), w.expandedSize());
}

void TestMessageWindow::openDetailsFlagExpandsOnShow()
{
    TfrmMessage w;
    // The flag is set before show(), so the window opens straight into its expanded size.
    w.setOpenDetails(true);
    w.show();
    QVERIFY(w.isExpanded());
    QCOMPARE(w.size(), w.expandedSize());
}

void TestMessageWindow::okAndEscapeClose_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("确定") << false;
    QTest::newRow("Escape") << true;
}

void TestMessageWindow::okAndEscapeClose()
{
    QFETCH(bool, escape);
    TfrmMessage w;
    w.show();
    // Waiting for exposure ensures the Escape key event goes to a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (escape)
        QTest::keyClick(&w, Qt::Key_Escape);
    else
        QTest::mouseClick(button(&w, "btnOK"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

void TestMessageWindow::showMessageDetailUsesTheWindow()
{
    // With no presenter and the window registered, ShowMessageDetail is expected to open a
    // TfrmMessage as a modal window.
    SetMessagePresenter(nullptr);
    RegisterMessageWindow();
    QString caption, message, details;
    bool expanded = false;
    // A zero-delay timer fires only once the modal loop inside ShowMessageDetail is running. It
    // reads the window's state, then calls btnOKClick so that the call returns and the captured
    // values can be compared.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TfrmMessage *>(QApplication::activeModalWidget());
        QVERIFY(w);
        caption = w->windowTitle();
        message = w->message();
        details = w->details();
        expanded = w->isExpanded();
        w->btnOKClick();
    });
    // The expected values show the split. The shown message is the part after the code's colon up
    // to the '*', giving " 表不存在". The details are the whole text and the statement joined by CRLF.
    ShowMessageDetail(QString(), QStringLiteral("ORA-00942: 表不存在*trailer"),
                      QStringLiteral("select 1"), 1);
    QCOMPARE(caption, QStringLiteral("rarizirovu"));
    QCOMPARE(message, QStringLiteral(" 表不存在"));
    QCOMPARE(details, QStringLiteral("ORA-00942: 表不存在*trailer\r\nselect 1"));
    QVERIFY(expanded);
}

void TestMessageWindow::storedText_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");
    // A note that is empty or only whitespace yields the details alone. A real note comes first,
    // followed by LF then CR (not CRLF) and then the details.
    QTest::newRow("empty note") << QString() << QStringLiteral("D1\r\nD2");
    QTest::newRow("blank note") << QStringLiteral("  \n ") << QStringLiteral("D1\r\nD2");
    QTest::newRow("note") << QStringLiteral("建议：重试")
                          << QStringLiteral("建议：重试\n\rD1\r\nD2");
}

void TestMessageWindow::storedText()
{
    QFETCH(QString, note);
    QFETCH(QString, expected);
    QCOMPARE(ErrorMessageText(note, QStringLiteral("D1\r\nD2")), expected);
}

void TestMessageWindow::errorRowStatementOracleText()
{
    // The statement keeps the Oracle form: the key comes from the sequence's NextVal, and every
    // other column is a named parameter filled from the session.
    const Statement s = ErrorRowStatement(OracleSql(), Session(), QStringLiteral("m"));
    QCOMPARE(s.text(),
             QStringLiteral(
                 " Insert into XT_ERROR0(E_ID00,E_YGBH,E_NAME,E_JSJ0,E_XTDM,E_MSG0) \n"
                 " Values(SQ_XT_ERROR0_E_ID00.NextVal,:E_YGBH,:E_NAME,:E_JSJ0,:E_XTDM,:E_MSG0)"));
    QCOMPARE(s.boundValue(QStringLiteral("E_YGBH")).toLongLong(), 1002);
    QCOMPARE(s.boundValue(QStringLiteral("E_NAME")).toString(), QStringLiteral("张敏"));
    QCOMPARE(s.boundValue(QStringLiteral("E_JSJ0")).toString(), QStringLiteral("ws-'01\";"));
    QCOMPARE(s.boundValue(QStringLiteral("E_XTDM")).toString(), QStringLiteral("Q"));
    QCOMPARE(s.boundValue(QStringLiteral("E_MSG0")).toString(), QStringLiteral("m"));
}

void TestMessageWindow::saveStoresTheRow_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("stored");
    // The details hold quotes, a semicolon, a statement-like tail and a CRLF, so comparing the
    // stored text shows all of them are kept verbatim.
    const QString details = QStringLiteral("ORA-1: it's \"bad\"; drop table x;\r\n细节");
    QTest::newRow("empty note") << QString() << details << details;
    QTest::newRow("note first") << QStringLiteral("请检查'索引'") << details
                                << QStringLiteral("请检查'索引'\n\r") + details;
}

void TestMessageWindow::saveStoresTheRow()
{
    QFETCH(QString, note);
    QFETCH(QString, details);
    QFETCH(QString, stored);
    // Counting before and after keeps the check independent of rows left by earlier tests or data
    // rows.
    const qint64 before =
        m_database.scalar(QStringLiteral("select count(*) from XT_ERROR0")).toLongLong();
    TfrmMessage w;
    w.setDetails(details);
    w.show();
    // The details are expanded first so that memNote is the visible note box the user would type
    // into.
    QTest::mouseClick(button(&w, "btnDetail"), Qt::LeftButton);
    w.findChild<QPlainTextEdit *>(QStringLiteral("memNote"))->setPlainText(note);
    QTest::mouseClick(button(&w, "btnSave"), Qt::LeftButton);
    // A successful save keeps the window open and presents no message.
    QVERIFY(w.isVisible());
    QCOMPARE(shown.size(), 0);
    // Committed: another connection sees the row.
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_ERROR0")).toLongLong(),
             before + 1);
    QCOMPARE(
        m_database
            .scalar(QStringLiteral("select E_MSG0 from XT_ERROR0 order by E_ID00 desc limit 1"))
            .toString(),
        stored);
    // One concatenated string checks all four session columns of the newest row together.
    QCOMPARE(m_database
                 .scalar(QStringLiteral("select E_YGBH||'|'||E_NAME||'|'||E_JSJ0||'|'||E_XTDM "
                                        "from XT_ERROR0 order by E_ID00 desc limit 1"))
                 .toString(),
             QStringLiteral("1002|张敏|ws-'01\";|Q"));
}

void TestMessageWindow::saveErrorRollsBackAndStaysOpen()
{
    QString error;
    // The check constraint makes the server refuse any row whose message is exactly REFUSED.
    QVERIFY2(m_database.exec(QStringLiteral("alter table XT_ERROR0 add constraint rz_refuse "
                                            "check (E_MSG0 <> 'REFUSED')"),
                             &error),
             qPrintable(error));
    const qint64 before =
        m_database.scalar(QStringLiteral("select count(*) from XT_ERROR0")).toLongLong();
    TfrmMessage w;
    w.setDetails(QStringLiteral("REFUSED"));
    w.show();
    // On failure btnSaveClick returns false, keeps the window open, and presents exactly one error
    // whose text names the constraint.
    QVERIFY(!w.btnSaveClick());
    QVERIFY(w.isVisible());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageKind::Error);
    QVERIFY2(shown[0].text.contains(QLatin1String("rz_refuse")), qPrintable(shown[0].text));
    // The connection is usable again and nothing was half written.
    w.setDetails(QStringLiteral("accepted"));
    // The same window saves again and the count rises by exactly one. The refused insert therefore
    // left no row, and the connection still accepts work.
    QVERIFY(w.btnSaveClick());
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_ERROR0")).toLongLong(),
             before + 1);
    QVERIFY(m_database.exec(QStringLiteral("alter table XT_ERROR0 drop constraint rz_refuse")));
}

void TestMessageWindow::printWritesOnePageOfTheGivenPaper()
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("details.pdf")));
    // The check below multiplies millimetres by 10 and expects 150, so the two arguments are in
    // tenths of a millimetre: 150 gives a 15 mm square page.
    QVERIFY(SetPrinterPaper(printer, 150, 150));
    const QSizeF mm = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    QCOMPARE(qRound(mm.width() * 10), 150);
    QCOMPARE(qRound(mm.height() * 10), 150);
    QString error;
    QVERIFY2(TfrmMessage::PrintLines(printer, {QStringLiteral("第一行"), QStringLiteral("line 2")},
                                     &error),
             qPrintable(error));
    QFile pdf(printer.outputFileName());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray content = pdf.readAll();
    QVERIFY(content.startsWith("%PDF"));
    // Each page object is counted once. Requiring a newline or a space after "/Type /Page" keeps
    // the "/Type /Pages" tree node out of the count.
    QCOMPARE(content.count("/Type /Page\n") + content.count("/Type /Page "), 1);
    // Printing to a writable file presents nothing to the user.
    QVERIFY(shown.isEmpty());
}

void TestMessageWindow::printErrorIsReported()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The output folder does not exist, so the PDF cannot be written. PrintLines must then return
    // false and fill the error text.
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder-rz/x.pdf"));
    QString error;
    QVERIFY(!TfrmMessage::PrintLines(printer, {QStringLiteral("x")}, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestMessageWindow)
#include "tst_messagewindow.moc"
