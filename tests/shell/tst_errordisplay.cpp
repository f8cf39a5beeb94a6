// Errors that no window catches are shown by the application object and the program goes on.
#include "app/AppError.h"
#include "app/ui/Messages.h"
#include "common/RecordedMessages.h"
#include "db/DbError.h"
#include "shell/ErrorDisplay.h"

#include <QEvent>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

// Runs its action on every event posted to it, as a window's handler would.
class Handler : public QObject
{
public:
    // Run once per User event; the test sets it to throw so the exception leaves event().
    std::function<void()> action;
    int handled = 0;

protected:
    // Other event types go to QObject; handled is counted before the action runs, so events whose
    // action throws are counted too.
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        if (action)
            action();
        return true;
    }
};

} // namespace

class TestErrorDisplay : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        shownMessages().clear();
        SetMessagePresenter(recordMessage);
    }
    void cleanup() { SetMessagePresenter(nullptr); }
    void shownAndTheProgramGoesOn_data();
    void shownAndTheProgramGoesOn();
};

void TestErrorDisplay::shownAndTheProgramGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");
    // kind picks the thrown type: 0 DbError, 1 AppError, 2 std::runtime_error. For a DbError the
    // expected details are its message, CRLF, then the statement it carries.
    QTest::newRow("database error: its message, the statement in the details")
        << 0 << "relation \"vw_zy_ybfymx\" does not exist"
        << "relation \"vw_zy_ybfymx\" does not exist\r\nselect * from vw_zy_ybfymx where ZYID00=:ZYID00";
    QTest::newRow("program error: its text") << 1 << "文件不能写入" << "";
    QTest::newRow("any other error: its text") << 2 << "bad_alloc" << "";
}

void TestErrorDisplay::shownAndTheProgramGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, details);
    Handler handler;
    handler.action = [&] {
        if (kind == 0)
            throw DbError(text, QStringLiteral("select * from vw_zy_ybfymx where ZYID00=:ZYID00"));
        if (kind == 1)
            throw AppError(text);
        throw std::runtime_error(text.toStdString());
    };
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    // The posted event is delivered here, and its exception has to be caught by TApplication
    // during the delivery.
    QCoreApplication::processEvents();
    QCOMPARE(handler.handled, 1);
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().kind, MessageKind::Error); // an error box
    QCOMPARE(shownMessages().first().text, text);
    if (!details.isEmpty())
        QCOMPARE(shownMessages().first().details, details);
    // the next event is handled as usual
    handler.action = nullptr;
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(handler.handled, 2);
    QCOMPARE(shownMessages().size(), 1);
}

int main(int argc, char **argv)
{
    // TApplication instead of QTEST_MAIN, because it is the object expected to catch and show the
    // error.
    TApplication app(argc, argv);
    TestErrorDisplay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errordisplay.moc"
