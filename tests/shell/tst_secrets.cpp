// No password is left behind: an operator signs in (after a wrong attempt), saves, changes
// the password, meets a failed statement that has a password bound and a dropped
// connection, logs out and in again and ends the session. Then every base table of the
// database, every file of the program's home folder, every message shown, everything Qt's
// message handler received and everything written to stderr is searched for the passwords
// typed, the schema and bootstrap passwords, and their scrambled forms. The only places a
// scrambled form may be are the ones that keep it by design: the schema password's forms in
// XT_DBMS00, the current password's hash in BM_YGBM00, the bootstrap forms in FirstLogin.INI
// (which the program reads and never writes).
#include "app/Gbk.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DbError.h"
#include "db/PasswordForms.h"
#include "db/SessionLog.h"
#include "db/SqlExec.h"
#include "db/SystemClock.h"
#include "shell/Skins.h"
#include "shell/TfrmChangePasswd.h"
#include "shell/TfrmLogin.h"
#include "shell/TfrmLogout.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Passwords the login fields take as typed.
const QString RightPassword = QStringLiteral("Kq9#Lm;x!");
// Each of the three typed passwords becomes three needles: plain, its hash and its salted form.
// needles() builds them and the search reports them under separate names.
const QString WrongPassword = QStringLiteral("Zx8$Cw~d");
const QString NewPassword = QStringLiteral("Nw7!pq#Zr");
// The operator row inserted in initTestCase takes this id. needles() also uses it as the key for
// every typed password's hash and salted form, so those needles match what the program would
// compute for this operator.
const qint64 OperatorId = 1008;
const QString LoginName = QStringLiteral("MIMA01");
// HospitalId is used only as the salt of the schema password's salted needle. That form is the
// only place the schema password may legitimately sit, in XT_DBMS00.
const QString HospitalId = QStringLiteral("350211");

// shown gathers every message handed to the presenter installed in initTestCase. search() checks
// each message's caption, text and details against every needle.
QList<ShownMessage> shown;
bool capture(const ShownMessage &m)
{
    shown.append(m);
    return true;
}

// Qt calls the message handler on whichever thread logs, so the handled list is only touched under
// this lock. search() takes a copy under the same lock before scanning it.
QMutex handledLock;
QStringList handled;
void handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&handledLock);
    handled << message;
}

// The program under test gets the real current time. Any attempt to set the clock reports success
// and changes nothing.
class StillClock : public SystemClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    bool set(const QDateTime &) override { return true; }
};

// The control is looked up by object name. A missing control stops the whole test run through
// qFatal rather than failing a single check.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// The edit is cleared first so earlier text cannot prefix the new text. keyClicks sends real key
// events one character at a time, and the final Return submits the form just as an operator would.
void typeAndEnter(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// name is the label written into each finding. text is the exact string searched for, in whatever
// encoding each place is searched.
struct Needle
{
    QString name;
    QString text;
};

} // namespace

class TestSecrets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void noSecretLeftAfterAWorkingSession();
    void searchFindsWhatIsPlanted();

private:
    // needles() returns 14 needles: 5 plain passwords, 3 stored forms of the schema and boot
    // passwords, and a hash plus a salted form for each of the 3 typed passwords.
    QList<Needle> needles() const;
    // Every place a needle was found, as "where: needle".
    QStringList search(const QList<Needle> &needles);
    // Each table finding reads "table <schema.table>: <needle name>". A query that fails to run is
    // itself reported, so the search cannot pass silently.
    QStringList searchTables(const QList<Needle> &needles);
    // Every file under the home folder is read whole. FirstLogin.INI is the one exception: it is
    // compared byte for byte instead of being searched.
    QStringList searchHome(const QList<Needle> &needles);

    TestDatabase m_database;
    QTemporaryDir m_home;
    // From initTestCase on, file descriptor 2 points at this file. search() rereads it from the
    // start, so it holds everything written to stderr since then.
    QTemporaryFile m_stderr;
    // This holds a duplicate of the original stderr so cleanupTestCase can put it back. The value
    // -1 means it was never saved and nothing is restored.
    int m_savedStderr = -1;
    // These are the exact bytes written to FirstLogin.INI. searchHome compares against them to
    // prove the program never wrote to that file.
    QByteArray m_firstLogin;
    StillClock m_clock;
    std::unique_ptr<TfrmDB> m_module;
};

void TestSecrets::initTestCase()
{
    // stderr goes to a file from here on; Qt's messages go to the handler.
    QVERIFY(m_stderr.open());
    // Buffered stderr output is flushed before the swap so it goes to the real stderr and not into
    // the captured file. The handler is installed right after, so Qt messages from the rest of the
    // setup are captured too.
    fflush(stderr);
    m_savedStderr = dup(STDERR_FILENO);
    QVERIFY(dup2(m_stderr.handle(), STDERR_FILENO) >= 0);
    qInstallMessageHandler(handler);

    // The home variable points at the temporary folder before anything reads it. The INI files
    // written below, and whatever the program writes under its home, then land where searchHome
    // looks.
    qputenv("RARIZIROVU_HOME", m_home.path().toLocal8Bit());
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    // Both bootstrap and schema passwords come from the environment and the test refuses to run
    // without them. needles() reads the same variables again, so the set passwords are what is
    // searched for.
    const QString boot = qEnvironmentVariable("RZ_TEST_BOOT_PASSWORD");
    QVERIFY2(!boot.isEmpty(), "RZ_TEST_BOOT_PASSWORD (scripts/test) is not set");
    QVERIFY2(!qEnvironmentVariable("RZ_TEST_SCHEMA_PASSWORD").isEmpty(),
             "RZ_TEST_SCHEMA_PASSWORD (scripts/test) is not set");

    // The file uses CRLF line ends and holds the salted forms under the keys "bootusr" and
    // "bootpwd". EncryptWithSalt("bootpwd", boot) is also the "boot password, salted form" needle,
    // which is allowed only in this file.
    m_firstLogin = QStringLiteral("[MAIN]\r\nFirstName=%1\r\nFirstPass=%2\r\n")
                       .arg(EncryptWithSalt(QStringLiteral("bootusr"), QStringLiteral("rz_boot")),
                            EncryptWithSalt(QStringLiteral("bootpwd"), boot))
                       .toLatin1();
    QFile first(QDir(m_home.path()).filePath(QStringLiteral("FirstLogin.INI")));
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.write(m_firstLogin);
    first.close();
    // Login.INI gets the test database's section plus the server name. ReadLoginIni must run after
    // the file is closed so it reads the finished file.
    QFile ini(QDir(m_home.path()).filePath(QStringLiteral("Login.INI")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write((m_database.loginIniDatabaseSection(QStringLiteral("\r\n")) +
               QStringLiteral("[MAIN]\r\nSERVERNAME=%1\r\n").arg(m_database.name()))
                  .toUtf8());
    ini.close();
    ReadLoginIni();

    // The operator row stores the hash of RightPassword in YHKL00, which is what the sign-in has
    // to match. The other two rows tie operator 1008 to system code Q, the same code the session
    // gets below.
    QVERIFY2(m_database.exec({QStringLiteral("insert into BM_YGBM00 (YGBH00, XKH000, ZWXM00, "
                                             "BMBH00, CZBZ00, YHKL00) values (%1, '%2', '孙八', "
                                             "101, '1', '%3')")
                                  .arg(OperatorId)
                                  .arg(LoginName, OperatorPasswordHash(OperatorId, RightPassword)),
                              QStringLiteral("insert into XT_YHBMQX (XTDM00, YGBH00, BMBH00, "
                                             "PLXH00) values ('Q', %1, 101, 1)")
                                  .arg(OperatorId),
                              QStringLiteral("insert into XT_YHMKQX (YGBH00, XTDM00, MKDM00) "
                                             "values (%1, 'Q', 'Q14')")
                                  .arg(OperatorId)},
                             &error),
             qPrintable(error));
    // The clock, the sign-in message boxes and the presenter are installed before the module is
    // created. The session is then reset, so the test starts signed out with system code Q.
    SetSystemClock(&m_clock);
    UseMessageBoxesForSignIn();
    SetMessagePresenter(capture);
    m_module = std::make_unique<TfrmDB>();
    Session() = SessionContext();
    Session().SystemCode = QStringLiteral("Q");
}

// The presenter and clock are removed and connections closed before the database is dropped.
// stderr is flushed into the capture file before the original descriptor is restored.
void TestSecrets::cleanupTestCase()
{
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    if (m_module) {
        m_module->closeMain();
        m_module->closeBootstrap();
    }
    m_module.reset();
    m_database.drop();
    qInstallMessageHandler(nullptr);
    fflush(stderr);
    if (m_savedStderr >= 0)
        dup2(m_savedStderr, STDERR_FILENO);
}

// The schema password has two stored forms, salted with HospitalId and the legacy encoding. Plain
// "schema password" has no comma after "password", so searchTables does not excuse it even in
// XT_DBMS00.
QList<Needle> TestSecrets::needles() const
{
    const QString schema = qEnvironmentVariable("RZ_TEST_SCHEMA_PASSWORD");
    const QString boot = qEnvironmentVariable("RZ_TEST_BOOT_PASSWORD");
    QList<Needle> out{
        {QStringLiteral("right password"), RightPassword},
        {QStringLiteral("wrong password"), WrongPassword},
        {QStringLiteral("new password"), NewPassword},
        {QStringLiteral("schema password"), schema},
        {QStringLiteral("boot password"), boot},
        {QStringLiteral("schema password, salted form"), EncryptWithSalt(HospitalId, schema)},
        {QStringLiteral("schema password, legacy form"), LegacyEncode(schema)},
        {QStringLiteral("boot password, salted form"),
         EncryptWithSalt(QStringLiteral("bootpwd"), boot)},
    };
    // For example, "new" yields "new password, hash" and "new password, salted form". The first is
    // the one needle BM_YGBM00 may hold after the password change.
    for (const auto &[name, password] : {std::pair{QStringLiteral("right"), RightPassword},
                                         std::pair{QStringLiteral("wrong"), WrongPassword},
                                         std::pair{QStringLiteral("new"), NewPassword}}) {
        out << Needle{name + QStringLiteral(" password, hash"),
                      OperatorPasswordHash(OperatorId, password)}
            << Needle{name + QStringLiteral(" password, salted form"),
                      EncryptWithSalt(QString::number(OperatorId), password)};
    }
    return out;
}

// Each non-system base table is searched whole: t::text renders a row as one string and strpos
// finds the needle anywhere in it. Table names are upper-cased so the two allowed exceptions match
// however the template cased them.
QStringList TestSecrets::searchTables(const QList<Needle> &needles)
{
    // Searched through QPSQL whatever the driver under test: the rows are what they are.
    ConnectionSettings s = m_database.superuser();
    s.driver = QStringLiteral("QPSQL");
    s.odbcDriver.clear();
    const QString alias = QStringLiteral("secret_search");
    // The search uses its own autocommit connection as superuser, so it sees every row and does
    // not depend on the connection under test.
    OpenConnection(alias, s, TransactionMode::AutoCommit);
    QStringList found;
    {
        QSqlDatabase db = ConnectionOf(alias);
        QSqlQuery tables(db);
        if (!tables.exec(QStringLiteral(
                "select quote_ident(table_schema)||'.'||quote_ident(table_name), table_name "
                "from information_schema.tables where table_type='BASE TABLE' and "
                "table_schema not in ('pg_catalog','information_schema') order by 1"))) {
            // The query lists schema-qualified names through quote_ident. The bare name in column
            // 1 is what the exceptions compare.
            found << QStringLiteral("cannot list the tables");
        }
        int count = 0;
        while (tables.next()) {
            ++count;
            const QString table = tables.value(0).toString();
            const QString bare = tables.value(1).toString().toUpper();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select count(*) from %1 t where strpos(t::text, ?) > 0")
                          .arg(table));
            for (const Needle &n : needles) {
                // A needle is skipped only where it is kept by design. In XT_DBMS00 that is a
                // needle named "schema password," plus a suffix. In BM_YGBM00 it is only the hash
                // of the new password; the right password's hash must be gone from there.
                const bool kept =
                    (bare == u"XT_DBMS00" && n.name.startsWith(u"schema password,")) ||
                    (bare == u"BM_YGBM00" && n.name == u"new password, hash");
                if (kept)
                    continue;
                q.bindValue(0, n.text);
                // A failed exec or an empty result is reported instead of passing over the table.
                // finish() releases the result before the same prepared query runs with the next
                // needle.
                if (!q.exec() || !q.next())
                    found << QStringLiteral("%1: cannot search").arg(table);
                else if (q.value(0).toInt() > 0)
                    found << QStringLiteral("table %1: %2").arg(table, n.name);
                q.finish();
            }
        }
        // A database with fewer than 20 tables means the search covered too little, for example a
        // missing template, and that is reported as a finding.
        if (count < 20)
            found << QStringLiteral("only %1 tables to search").arg(count);
    }
    // The inner block has already ended the QSqlDatabase and query handles, so none of them
    // outlives the connection's removal.
    RemoveConnection(alias);
    return found;
}

QStringList TestSecrets::searchHome(const QList<Needle> &needles)
{
    QStringList found;
    // The walk is recursive and includes hidden files, so logs in subfolders and dot-files are
    // searched too.
    QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            found << QStringLiteral("%1: unreadable").arg(path);
            continue;
        }
        const QByteArray bytes = f.readAll();
        // FirstLogin.INI is recognised by file name at any depth. It is never searched, because
        // the bootstrap forms belong there; any difference from m_firstLogin is the finding
        // instead.
        if (it.fileName() == u"FirstLogin.INI") {
            // the bootstrap forms belong there; the program must leave the file alone
            if (bytes != m_firstLogin)
                found << QStringLiteral("FirstLogin.INI was changed");
            continue;
        }
        for (const Needle &n : needles) {
            // The raw UTF-16 bytes are in native order, two per character. "Kq9#Lm;x!" has 9
            // characters and gives 18 bytes. Each needle is checked as UTF-8, GBK and UTF-16, and
            // a file adds at most one finding per needle.
            const QByteArray utf16(reinterpret_cast<const char *>(n.text.utf16()),
                                   n.text.size() * 2);
            if (bytes.contains(n.text.toUtf8()) || bytes.contains(gbk::encode(n.text)) ||
                bytes.contains(utf16))
                found << QStringLiteral("file %1: %2").arg(it.fileName(), n.name);
        }
    }
    return found;
}

QStringList TestSecrets::search(const QList<Needle> &needles)
{
    // Table and file findings come first, so a table hit is always the first entry.
    QStringList found = searchTables(needles) + searchHome(needles);
    // The flush and rewind make the capture file hold every byte written to stderr since
    // initTestCase before it is read.
    fflush(stderr);
    m_stderr.seek(0);
    const QByteArray err = m_stderr.readAll();
    QStringList texts;
    {
        QMutexLocker lock(&handledLock);
        texts = handled;
    }
    for (const Needle &n : needles) {
        for (const ShownMessage &m : std::as_const(shown))
            if ((m.caption + m.text + m.details).contains(n.text))
                found << QStringLiteral("message \"%1\": %2").arg(m.text.left(40), n.name);
        // Qt messages are searched only as QString text. stderr bytes are searched as UTF-8 and
        // GBK.
        for (const QString &t : std::as_const(texts))
            if (t.contains(n.text))
                found << QStringLiteral("Qt message \"%1\": %2").arg(t.left(40), n.name);
        if (err.contains(n.text.toUtf8()) || err.contains(gbk::encode(n.text)))
            found << QStringLiteral("stderr: %1").arg(n.name);
    }
    return found;
}

void TestSecrets::noSecretLeftAfterAWorkingSession()
{
    // Sign in, the first attempt wrong.
    {
        TfrmLogin d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto *user = child<QLineEdit>(&d, "edtUser");
        auto *password = child<QLineEdit>(&d, "edtPasswd");
        typeAndEnter(user, LoginName);
        password->setFocus();
        password->clear();
        QTest::keyClicks(password, WrongPassword);
        // The comparison proves every character, punctuation included, reached the field as typed
        // before it is submitted.
        QCOMPARE(password->text(), WrongPassword); // typed as it stands
        QTest::keyClick(password, Qt::Key_Return);
        // The wrong password must count exactly one failed attempt and leave the session signed
        // out.
        QCOMPARE(d.failedAttempts(), 1);
        QVERIFY(!Session().SignedIn);
        typeAndEnter(user, LoginName);
        password->setFocus();
        password->clear();
        QTest::keyClicks(password, RightPassword);
        QCOMPARE(password->text(), RightPassword);
        QTest::keyClick(password, Qt::Key_Return);
        // The sign-in gets up to 10 seconds to complete.
        QTRY_VERIFY_WITH_TIMEOUT(Session().SignedIn, 10000);
    }
    QCOMPARE(Session().OperatorId, OperatorId);
    QSqlDatabase db = ConnectionOf(MainAlias);
    QVERIFY(db.isOpen());

    // A save.
    RunInTransaction(
        db, {DeleteSkinChoiceStatement(MainDialect(), OperatorId),
             StoreSkinChoiceStatement(MainDialect(), OperatorId, QStringLiteral("blue.skn"))});

    // A password change.
    {
        TfrmChangePasswd dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The text is set directly and btnYesClick is called, so the change runs without clicking
        // through the dialog. Its success is checked again later by reading YHKL00.
        child<QLineEdit>(&dialog, "edtOldPasswd")->setText(RightPassword);
        child<QLineEdit>(&dialog, "edtNewPasswd")->setText(NewPassword);
        child<QLineEdit>(&dialog, "edtAgainPasswd")->setText(NewPassword);
        QVERIFY(dialog.btnYesClick());
    }

    // A failed statement with a password bound, shown as the windows show failures.
    try {
        // 1/0 makes the server reject the statement while NewPassword is bound to :value0. The
        // error is then shown and logged the way the windows do, so its text, details and what()
        // all end up in the searched places.
        RunInTransaction(db,
                         {Statement(QStringLiteral("insert into XT_YHCS00 (YGBH00,NAME00,VALUE0) "
                                                   "values (1/0,'RZSECRET',:value0)"))
                              .bind(QStringLiteral("value0"), NewPassword)});
        QFAIL("the statement went through");
    } catch (const DbError &e) {
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
        qWarning("%s", e.what());
    }

    // The server drops the session; the next save meets it, the one after opens it again.
    QString error;
    // The server ends the main connection's session. The save right after is expected to fail as a
    // lost connection. If it does not throw, the test carries on without a check.
    QVERIFY2(m_database.terminateSessionOf(MainAlias, &error), qPrintable(error));
    try {
        RunInTransaction(
            db, {StoreSkinChoiceStatement(MainDialect(), OperatorId, QStringLiteral("green.skn"))});
    } catch (const DbError &e) {
        // If the error is of another kind, the failure message prints its native code, driver
        // message, text and statement.
        QVERIFY2(e.isConnectionLost(), qPrintable(e.nativeCode() + u' ' + e.driverMessage() + u' ' +
                                                  e.text() + u' ' + e.statement()));
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
    }
    // This delete runs on the same handle after the loss and must succeed; it also leaves no skin
    // choice behind.
    RunInTransaction(db, {DeleteSkinChoiceStatement(MainDialect(), OperatorId)});

    // Log out: a new sign-in with the new password, then the end of the session.
    {
        TfrmLogout dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        typeAndEnter(child<QLineEdit>(&dialog, "edtUser"), LoginName);
        // Return in the password field may already close the dialog. OK is clicked only while the
        // dialog is still visible, so the sign-in is submitted exactly once.
        typeAndEnter(child<QLineEdit>(&dialog, "edtPasswd"), NewPassword);
        if (dialog.isVisible())
            QTest::mouseClick(child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Session().SignedIn, 10000);
    }
    // The session log and both connections are closed before the search, so anything written while
    // closing is already on record.
    CloseSessionLog();
    m_module->closeMain();
    m_module->closeBootstrap();

    // The steps really ran: the change and the log-out are in the database.
    QCOMPARE(
        m_database
            .scalar(QStringLiteral("select YHKL00 from BM_YGBM00 where YGBH00=%1").arg(OperatorId))
            .toString(),
        OperatorPasswordHash(OperatorId, NewPassword));
    QVERIFY(
        m_database
            .scalar(
                QStringLiteral("select count(*) from XT_XTRZ00 where YGBH00=%1").arg(OperatorId))
            .toInt() >= 2);
    // At least the failed statement's message must have been shown, so the message search has
    // something real to look at.
    QVERIFY(!shown.isEmpty()); // the failures were shown

    const QStringList found = search(needles());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TestSecrets::searchFindsWhatIsPlanted()
{
    // The search itself finds a password in each kind of place.
    const QList<Needle> planted{{QStringLiteral("planted"), QStringLiteral("Pl4nt#ed;")}};
    // One row in a new table holds the planted text between other characters, so a match inside a
    // longer value counts.
    QVERIFY(m_database.exec(QStringLiteral("create table rz_test.planted (note text); insert "
                                           "into rz_test.planted values ('x Pl4nt#ed; y')")));
    QFile file(QDir(m_home.path()).filePath(QStringLiteral("sub/planted.log")));
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("sub")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The planted needle is ASCII, so its GBK and UTF-8 bytes are the same. searchHome still
    // reports this file once, because its encodings are joined with ||.
    file.write(gbk::encode(QStringLiteral("密码 Pl4nt#ed;")));
    file.close();
    // The text sits in the details field, so this checks the details are searched and not only the
    // message text.
    shown.append(ShownMessage{QString(), QStringLiteral("m"), QStringLiteral("d Pl4nt#ed;")});
    // qDebug goes to the installed handler, not to stderr, while fprintf goes to the captured
    // file. That gives exactly one finding each.
    qDebug("debug Pl4nt#ed;");
    fprintf(stderr, "err Pl4nt#ed;\n");
    const QStringList found = search(planted);
    // Five findings means one each for table, file, message, Qt message and stderr. An extra "only
    // n tables" entry or a failed search would raise the count.
    QCOMPARE(found.size(), 5);
    // Table findings come first in search(), so the planted table must lead the list.
    QVERIFY(found[0].startsWith(QStringLiteral("table rz_test.planted")));
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
