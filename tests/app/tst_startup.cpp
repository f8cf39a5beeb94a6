/*
 * Tests startup preparation, the cross-process single-instance lock, date formatting and the
 * forced locale. The lock tests run a separate probe program that prints "held" or "busy" on its
 * first line. Holding probes are ended here by closing their input or by killing them. This test
 * process also contends for the same lock through a SingleInstance of its own.
 */
#include "app/SessionContext.h"
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void prepareRemovesLeftoversAndMakesFolders();
    void singleInstanceAcrossProcesses();
    void lockOfADeadProcessIsTakenOver();
    void dateFormats();
    void operatorsLocaleWhateverTheWorkstations();

private:
    static QByteArray startProbe(QProcess &p, const QString &dir);
};

void TestStartup::prepareRemovesLeftoversAndMakesFolders()
{
    QTemporaryDir app, home;
    QDir dir(app.path());
    // Database and memo leftovers are matched by extension in either case. Names that only
    // resemble them, such as a.dbx or a file called db, are kept.
    const QStringList leftovers = {QStringLiteral("PARADOX.DB"), QStringLiteral("a.db"),
                                   QStringLiteral("memo.MB"), QStringLiteral("b.mb")};
    const QStringList kept = {QStringLiteral("Login.INI"), QStringLiteral("a.dbx"),
                              QStringLiteral("db"), QStringLiteral("notes.txt")};
    for (const QString &name : leftovers + kept) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The work folder lies outside the application folder, so it must be created on its own path.
    const QString work = QDir(home.path()).filePath(QStringLiteral("Templet"));

    for (int run = 0; run < 2; ++run) { // every step can be repeated
        StartupPrepareIn(app.path(), work);
        // Preparation also sets the session's system code.
        QCOMPARE(Session().SystemCode, QStringLiteral("Q"));
        for (const QString &name : leftovers)
            QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
        QVERIFY(QDir(dir.filePath(QStringLiteral("Templet"))).exists());
        QVERIFY(QDir(dir.filePath(QStringLiteral("OperRecord"))).exists());
        QVERIFY(QDir(work).exists());
    }
    // A work folder that cannot be made is not an error.
    StartupPrepareIn(app.path(), QStringLiteral("/proc/no/such/folder"));
}

// Starts the probe on dir and returns its first output line trimmed, or "no answer" if it fails to
// start or prints nothing within 10 s.
QByteArray TestStartup::startProbe(QProcess &p, const QString &dir)
{
    p.start(QStringLiteral(PROBE_PATH), {dir});
    if (!p.waitForStarted() || !p.waitForReadyRead(10000))
        return "no answer";
    return p.readLine().trimmed();
}

void TestStartup::singleInstanceAcrossProcesses()
{
    QTemporaryDir locks;
    QProcess first, second, third;
    // The first probe takes the lock; a second one started while it runs reports busy and exits.
    QCOMPARE(startProbe(first, locks.path()), QByteArray("held"));
    QCOMPARE(startProbe(second, locks.path()), QByteArray("busy"));
    QVERIFY(second.waitForFinished());

    // This process is a third party too.
    SingleInstance here(QStringLiteral("rarizirovu"), locks.path());
    // Same lock name and folder, so this process is refused while a probe holds the lock.
    QVERIFY(!here.acquire());

    // Closing its input ends the holder, after which a new probe can take the lock.
    first.closeWriteChannel();
    QVERIFY(first.waitForFinished());
    QCOMPARE(startProbe(third, locks.path()), QByteArray("held"));
    third.closeWriteChannel();
    QVERIFY(third.waitForFinished());

    // Only once every probe has exited does this process get the lock.
    QVERIFY(here.acquire());
    here.release();
}

void TestStartup::lockOfADeadProcessIsTakenOver()
{
    QTemporaryDir locks;
    QProcess holder;
    QCOMPARE(startProbe(holder, locks.path()), QByteArray("held"));
    // A killed holder never releases, yet the next probe still reports held.
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QProcess next;
    QCOMPARE(startProbe(next, locks.path()), QByteArray("held"));
    next.closeWriteChannel();
    QVERIFY(next.waitForFinished());
}

void TestStartup::dateFormats()
{
    // Dates use dots and zero padding; ParseDate trims blanks and rejects dashes.
    QCOMPARE(FormatDate(QDate(2026, 3, 7)), QStringLiteral("2026.03.07"));
    QCOMPARE(ParseDate(QStringLiteral(" 2026.12.31 ")), QDate(2026, 12, 31));
    QVERIFY(!ParseDate(QStringLiteral("2026-12-31")).isValid());
    // ShortTimeFormat pads hours, minutes and seconds to two digits.
    QCOMPARE(QTime(7, 5, 9).toString(ShortTimeFormat), QStringLiteral("07:05:09"));
}

// Tests run under LC_ALL=C.UTF-8, an English workstation as far as Qt is concerned.
void TestStartup::operatorsLocaleWhateverTheWorkstations()
{
    QTemporaryDir app;
    // An empty work folder is passed; preparation still sets the default locale to zh_CN.
    StartupPrepareIn(app.path(), QString());
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    QCOMPARE(QLocale().monthName(3), QStringLiteral("三月"));
    QCOMPARE(QLocale().toString(3.5, 'f', 2), QStringLiteral("3.50")); // the decimal point stays
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
