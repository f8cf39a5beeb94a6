// The busy bar of a long read: shown with rows and time, Esc and "取消" cancel, the window
// takes no other input meanwhile.
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/WorkerRead.h"
#include "widgets/ReadProgress.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// A Qt Test class: QTEST_MAIN runs each private slot as a test, with initTestCase once before the
// first test and cleanupTestCase once after the last.
class TestReadProgress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void showsRowsAndTimeWhileReading();
    void escapeCancels();
    void escapeReachingTheTopLevelCancels();
    void cancelButtonCancels();
    void otherInputIsHeldBack();
    void quickReadShowsNothing();

private:
    // A shown window holding a button and the bar, with the bar watching its own read. Each test
    // builds one, so the bar's hold on input never outlives a test.
    struct Window
    {
        QWidget window;
        QPushButton *other;
        TReadProgress *bar;
        WorkerRead read{QStringLiteral("progress")};
        Window()
        {
            auto *layout = new QVBoxLayout(&window);
            // The button that must stay deaf to clicks and keys while a read runs.
            other = new QPushButton(QStringLiteral("查询(&C)"), &window);
            layout->addWidget(other);
            bar = new TReadProgress(&window);
            layout->addWidget(bar);
            // watch() comes before any run(), so the bar follows the read from its start.
            bar->watch(&read);
            window.resize(400, 120);
            // The window must be shown, or isVisible() would be false for the bar whatever it did.
            window.show();
        }
    };

    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    // 100000 rows at 0.002 s each takes about 200 s, so no test lets it finish; each one cancels
    // it.
    const Statement m_slow{
        QStringLiteral("select g, pg_sleep(0.002) from generate_series(1, 100000) g")};
};

void TestReadProgress::initTestCase()
{
    QString error;
    // On failure the test case stops here and no test runs against a missing database.
    QVERIFY2(m_database.create(&error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
}

void TestReadProgress::cleanupTestCase()
{
    // Worker connections are closed first, then the module with the main connection goes, and the
    // database is dropped last.
    CloseWorkerConnections();
    m_module.reset();
    m_database.drop();
}

void TestReadProgress::showsRowsAndTimeWhileReading()
{
    Window w;
    DataSet target;
    bool shown = false;
    QString text;
    // run() blocks but keeps processing events, so this timer fires mid-read. The state is sampled
    // here because the bar is hidden again once the read ends.
    QTimer::singleShot(1200, &w.window, [&] {
        shown = w.bar->isVisible();
        text = w.bar->statusText();
        w.read.cancel();
    });
    QCOMPARE(w.read.run(target, m_slow), WorkerRead::Outcome::Cancelled);
    QVERIFY(shown);
    // Only the frame of the text is checked, since the row count and the seconds vary from run to
    // run.
    QVERIFY2(text.startsWith(QStringLiteral("已读取 ")) && text.endsWith(QStringLiteral(" 秒")),
             qPrintable(text));
    QVERIFY(!w.bar->isVisible());
}

void TestReadProgress::escapeCancels()
{
    Window w;
    DataSet target;
    // Escape goes to the other button, not to the bar, so the bar must take the key wherever focus
    // is.
    QTimer::singleShot(300, &w.window, [&] { QTest::keyClick(w.other, Qt::Key_Escape); });
    QCOMPARE(w.read.run(target, m_slow), WorkerRead::Outcome::Cancelled);
    // A cancelled read leaves the target closed.
    QVERIFY(!target.isOpen());
}

// With no widget of the window focused, keys reach the top-level window holding it (the main
// window of the frame): Escape there is the read's, not the main window's exit question.
void TestReadProgress::escapeReachingTheTopLevelCancels()
{
    QWidget top;
    int topKeys = 0;
    struct KeyCounter : QObject
    {
        int &count;
        explicit KeyCounter(int &c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++count;
            // Returns false so the key goes on, and counts only keys that reach top.
            return false;
        }
    } counter(topKeys);
    auto *window = new QWidget(&top);
    auto *layout = new QVBoxLayout(window);
    auto *bar = new TReadProgress(window);
    layout->addWidget(bar);
    WorkerRead read(QStringLiteral("progress"));
    bar->watch(&read);
    top.resize(400, 200);
    top.show();
    DataSet target;
    QTimer::singleShot(300, &top, [&] {
        top.installEventFilter(&counter); // behind the bar's filter: sees what gets through
        QTest::keyClick(&top, Qt::Key_Escape);
    });
    QCOMPARE(read.run(target, m_slow), WorkerRead::Outcome::Cancelled);
    // Zero means the Escape never got to top itself.
    QCOMPARE(topKeys, 0);
}

void TestReadProgress::cancelButtonCancels()
{
    Window w;
    DataSet target;
    QTimer::singleShot(500, &w.window, [&] {
        // The cancel button is found by object name anywhere below the window.
        QTest::mouseClick(w.window.findChild<QPushButton *>(QStringLiteral("btnCancelRead")),
                          Qt::LeftButton);
    });
    QCOMPARE(w.read.run(target, m_slow), WorkerRead::Outcome::Cancelled);
}

void TestReadProgress::otherInputIsHeldBack()
{
    Window w;
    DataSet target;
    QSignalSpy clicks(w.other, &QPushButton::clicked);
    QTimer::singleShot(300, &w.window, [&] {
        // Both a mouse click and Space on the focused button are tried, since either would click
        // it.
        QTest::mouseClick(w.other, Qt::LeftButton);
        w.other->setFocus();
        QTest::keyClick(w.other, Qt::Key_Space);
        // Cancelling ends run(), so the count below is read after the hold has ended.
        w.read.cancel();
    });
    QCOMPARE(w.read.run(target, m_slow), WorkerRead::Outcome::Cancelled);
    QCOMPARE(clicks.count(), 0);
    // After the read the window takes its input again.
    QTest::mouseClick(w.other, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
}

void TestReadProgress::quickReadShowsNothing()
{
    Window w;
    DataSet target;
    bool everShown = false;
    // Records whether the bar was visible at any progress report.
    connect(&w.read, &WorkerRead::progress, &w.window, [&] { everShown |= w.bar->isVisible(); });
    QCOMPARE(w.read.run(target, Statement(QStringLiteral("select 1 as ONE"))),
             WorkerRead::Outcome::Done);
    // Gives a late show of the bar time to happen before the checks.
    QTest::qWait(400);
    QVERIFY(!everShown);
    QVERIFY(!w.bar->isVisible());
    // The row arrives under the column name given in the select.
    QCOMPARE(target.value(QStringLiteral("ONE")).toInt(), 1);
}

QTEST_MAIN(TestReadProgress)
#include "tst_readprogress.moc"
