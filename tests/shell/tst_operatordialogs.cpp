// Lock, change password, password expiry and log-out against the stand-in database, driven
// through their widgets; and the main window's log-out: windows closed first, the menu of
// the new operator.
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/Parameters.h"
#include "db/PasswordForms.h"
#include "db/SessionLog.h"
#include "db/SignIn.h"
#include "shell/ChildWindows.h"
#include "shell/OperatorDialogs.h"
#include "shell/TFrmConfirmpasswd.h"
#include "shell/TfrmChangePasswd.h"
#include "shell/TfrmLock.h"
#include "shell/TfrmLogin.h"
#include "shell/TfrmLogout.h"
#include "shell/Tfrmmain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Message log shared by every test. capture appends to it and init empties it, so each test sees
// only the messages its own steps raised. The function-local static is built on the first call.
QList<ShownMessage> &shown()
{
    static QList<ShownMessage> messages;
    return messages;
}

// Installed as the message presenter in initTestCase. It records each message instead of showing
// it, so no modal box can stop an unattended run.
bool capture(const ShownMessage &m)
{
    shown() << m;
    return true;
}

// Keeps only the texts, in the order they were shown. A QCOMPARE against a QStringList therefore
// checks both which messages appeared and how many.
QStringList shownTexts()
{
    QStringList texts;
    for (const ShownMessage &m : shown())
        texts << m.text;
    return texts;
}

// Finds a control by object name anywhere below w. A missing control ends the whole run with
// qFatal, so a null pointer never reaches the clicks and texts that follow.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Focus is set first so the key events go where a user's would. Clearing stops earlier text from
// prefixing the input. Typing through QTest runs the edit's own input rules and the dialog's
// Return handling.
void typeAndEnter(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A business window whose operator keeps unsaved work: it refuses to close.
class KeepingWindow : public TfrmOperateModel
{
public:
    KeepingWindow() { setObjectName(QStringLiteral("FrmKeeping")); }
    // Setting caNone is how this window refuses to close; mainWindowLogOutStopsAtKeptWork depends
    // on that refusal.
    void FormClose(CloseAction &action) override { action = CloseAction::caNone; }
};

// Computed when first asked, not at static initialisation: the password forms' own
// constants live in another translation unit, whose initialisation order is not ours.
QString shy01Hash()
{
    // Hash of operator 1002's starting password. init writes it into YHKL00, and tests compare
    // against it to show that a refused or failed change left the row untouched.
    return OperatorPasswordHash(1002, QStringLiteral("shy123"));
}

} // namespace

// QtTest runs the slots in declaration order and calls init before each one. Every test therefore
// starts signed in as operator 1002, with the password settings and the message log reset.
class TestOperatorDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void lockOpensWithTheOperatorsPassword();
    void lockRefuses_data();
    void lockRefuses();
    void lockWaitsAfterFiveWrongTries();

    void changeLoginPassword();
    void changeRefused_data();
    void changeRefused();
    void changeSecondPassword();
    void newPasswordTakesOnlyLoginCharacters();
    void failedChangeIsRolledBack();

    void passwordStillValid_data();
    void passwordStillValid();
    void expiredPasswordIsRenewed();
    void validPasswordAsksNothing();
    void confirmDialogClosedByFrameEndsTheStart();
    void confirmDialogRefusals();

    void logOutSignsInAnotherOperator();
    void logOutCannotBeCancelled();
    void logOutWrongPassword();
    void mainWindowLogOutStopsAtKeptWork();
    void mainWindowLogOutRebuildsTheMenu();
    void eachSignInStartsThePollAnew();

private:
    void signInAs(qint64 id, const QString &name, const QString &card, qint64 dept);
    QString hashOf(qint64 id, const char *column);

    // Temporary program home that holds Login.INI; it is removed when the test object is
    // destroyed.
    QTemporaryDir m_home;
    TestDatabase m_database;
    // Data module opened as the database superuser; its qryCmd is the query VerifyOperator checks
    // sign-ins with.
    std::unique_ptr<TfrmDB> m_module;
};

void TestOperatorDialogs::initTestCase()
{
    QString error;
    // QVERIFY2 stops here with the database's own error text, because nothing later can run
    // without a database.
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    // The log-out dialog reads its department rules from Login.INI, as the login dialog does.
    QVERIFY(m_home.isValid());
    // RARIZIROVU_HOME must point at the temporary directory before ReadLoginIni runs, or the
    // program would read its configuration from elsewhere.
    qputenv("RARIZIROVU_HOME", m_home.path().toLocal8Bit());
    QFile ini(QDir(m_home.path()).filePath(QStringLiteral("Login.INI")));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file uses CRLF line endings: the test database's own section first, then a MAIN section
    // naming the server.
    ini.write((m_database.loginIniDatabaseSection(QStringLiteral("\r\n")) +
               QStringLiteral("[MAIN]\r\nSERVERNAME=%1\r\n").arg(m_database.name()))
                  .toUtf8());
    ini.close();
    // Runs only after close(), so the written bytes are on disk when the file is read.
    ReadLoginIni();
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // Sign-in failures are then shown as messages, which reach capture; logOutWrongPassword and
    // the lock tests check them there.
    UseMessageBoxesForSignIn();
    SetMessagePresenter(&capture);
}

void TestOperatorDialogs::cleanupTestCase()
{
    // Undoes the setup in reverse. The presenter and parameters are cleared first, and the
    // module's connection is released before the database is dropped.
    SetMessagePresenter(nullptr);
    SetParameters(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestOperatorDialogs::init()
{
    // Empties the message log and clears any program-end request, so nothing left from the
    // previous test is counted.
    shown().clear();
    ClearProgramEndRequest();
    QString error;
    // Restores operator 1002's row: YHKL00 goes back to the starting hash, and YHKL01 and MMQRRQ
    // are cleared. XT_SFQYDEGMM is set back to 'N' and DLXTMMXQ to '0', which the "no expiry" row
    // of passwordStillValid shows means no expiry.
    QVERIFY2(m_database.exec(
                 {QStringLiteral("update BM_YGBM00 set YHKL00='%1', YHKL01=null, MMQRRQ=null "
                                 "where YGBH00=1002")
                      .arg(shy01Hash()),
                  QStringLiteral("update XT_XTCS00 set VALUE0='N' where NAME00='XT_SFQYDEGMM'"),
                  QStringLiteral("update XT_XTCS00 set VALUE0='0' where NAME00='DLXTMMXQ'")},
                 &error),
             qPrintable(error));
    // Parameters are reloaded after the table updates, so the reset settings are the ones in
    // force. changeSecondPassword reloads again after it changes a setting.
    CreateParameters(QStringLiteral("Q"));
    signInAs(1002, QStringLiteral("张敏"), QStringLiteral("SHY01"), 101);
}

void TestOperatorDialogs::signInAs(qint64 id, const QString &name, const QString &card, qint64 dept)
{
    // Fills the session by hand, with no database query and no session-log row. Tests that need a
    // log row open one themselves through OpenSessionLog.
    SessionContext &s = Session();
    s.SystemCode = QStringLiteral("Q");
    s.LoginType = QStringLiteral("0");
    s.OperatorId = id;
    s.OperatorName = name;
    s.OperatorCardNo = card;
    s.LoginName = card;
    s.DeptId = dept;
    s.SignedIn = true;
}

QString TestOperatorDialogs::hashOf(qint64 id, const char *column)
{
    // Reads one column of an operator's row. The column name goes into the SQL unquoted, so it is
    // only ever called with fixed literal names.
    return m_database
        .scalar(QStringLiteral("select %1 from BM_YGBM00 where YGBH00=%2")
                    .arg(QLatin1String(column))
                    .arg(id))
        .toString();
}

// ---------------------------------------------------------------- lock

void TestOperatorDialogs::lockOpensWithTheOperatorsPassword()
{
    TfrmLock lock;
    lock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lock));
    QCOMPARE(lock.windowTitle(), QStringLiteral("锁定系统"));
    // edtUser shows the signed-in operator's name, the one signInAs stored.
    QCOMPARE(child<QLineEdit>(&lock, "edtUser")->text(), QStringLiteral("张敏"));
    QCOMPARE(child<QLineEdit>(&lock, "edtPasswd")->echoMode(), QLineEdit::Password);
    // Pressing Return in the password edit is what triggers the unlock check; there is no button
    // click.
    typeAndEnter(child<QLineEdit>(&lock, "edtPasswd"), QStringLiteral("shy123"));
    QVERIFY(lock.isUnlocked());
    QVERIFY(!lock.isVisible());
    QVERIFY(shown().isEmpty());
}

void TestOperatorDialogs::lockRefuses_data()
{
    QTest::addColumn<QString>("password");
    // Wrong text, another operator's valid password and an empty password must all be refused;
    // only the signed-in operator's own password opens the lock.
    QTest::newRow("wrong") << "shy124";
    QTest::newRow("another operator's") << "admin123";
    QTest::newRow("empty") << "";
}

void TestOperatorDialogs::lockRefuses()
{
    QFETCH(QString, password);
    TfrmLock lock;
    lock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lock));
    typeAndEnter(child<QLineEdit>(&lock, "edtPasswd"), password);
    QVERIFY(lock.isVisible());
    // Exactly one message, and it is of kind Error.
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("密码错误！")});
    QCOMPARE(shown().first().kind, MessageKind::Error);
    // Neither the frame's close nor Escape hides the lock. Each attempt adds a message, so one
    // wrong password plus these two attempts gives 3.
    lock.close();  // the frame's close box
    lock.reject(); // Escape
    QVERIFY(lock.isVisible());
    QCOMPARE(shown().size(), 3);
    QVERIFY(!lock.isUnlocked());
}

void TestOperatorDialogs::lockWaitsAfterFiveWrongTries()
{
    TfrmLock lock;
    // A short delay keeps the QTRY waits below fast and well inside their default timeout.
    lock.setRetryDelay(300);
    lock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lock));
    auto *password = child<QLineEdit>(&lock, "edtPasswd");
    // Each of the first FreeTries wrong passwords is checked at once, without any wait.
    for (int i = 1; i <= TfrmLock::FreeTries; ++i) {
        QVERIFY(!lock.isWaiting());
        typeAndEnter(password, QStringLiteral("bad%1").arg(i));
    }
    QVERIFY(lock.isWaiting());
    QVERIFY(!password->isEnabled());
    // A direct call during the wait returns false and leaves the counter at FreeTries.
    QVERIFY(!lock.edtPasswdEnter()); // a try while waiting does not count
    QCOMPARE(lock.wrongTries(), TfrmLock::FreeTries);
    // QTRY keeps polling until the delay has passed and the edit is enabled again.
    QTRY_VERIFY(password->isEnabled());
    typeAndEnter(password, QStringLiteral("bad6"));
    QVERIFY(lock.isWaiting()); // every further wrong try waits again
    QTRY_VERIFY(password->isEnabled());
    typeAndEnter(password, QStringLiteral("shy123"));
    QVERIFY(lock.isUnlocked());
}

// ---------------------------------------------------------------- change password

void TestOperatorDialogs::changeLoginPassword()
{
    TfrmChangePasswd dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // With XT_SFQYDEGMM set to 'N' by init, both radio buttons are hidden and the change applies
    // to the login password.
    QVERIFY(child<QRadioButton>(&dialog, "RBtnDLMM")->isHidden()); // XT_SFQYDEGMM "N"
    QVERIFY(child<QRadioButton>(&dialog, "RBtnPWD2")->isHidden());
    child<QLineEdit>(&dialog, "edtOldPasswd")->setText(QStringLiteral("shy123"));
    child<QLineEdit>(&dialog, "edtNewPasswd")->setText(QStringLiteral("New-pw9"));
    child<QLineEdit>(&dialog, "edtAgainPasswd")->setText(QStringLiteral("New-pw9"));
    // Clicked through the real button, so the button-to-handler connection is tested too.
    QTest::mouseClick(child<QPushButton>(&dialog, "btnYes"), Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("密码修改成功！")});
    QVERIFY(!dialog.isVisible());
    // The new hash is stored in YHKL00, and the session keeps the new plain-text password in
    // LoginPassword.
    QCOMPARE(hashOf(1002, "YHKL00"), OperatorPasswordHash(1002, QStringLiteral("New-pw9")));
    QCOMPARE(Session().LoginPassword, QStringLiteral("New-pw9"));
    // The next sign-in needs the new password.
    QCOMPARE(VerifyOperator(m_module->qryCmd(), QStringLiteral("Q"), QStringLiteral("SHY01"),
                            QString(), QStringLiteral("New-pw9")),
             1002);
    // VerifyOperator returns the operator id for a match and WrongPassword otherwise; after the
    // change, only the new password matches.
    QCOMPARE(VerifyOperator(m_module->qryCmd(), QStringLiteral("Q"), QStringLiteral("SHY01"),
                            QString(), QStringLiteral("shy123")),
             int(WrongPassword));
}

void TestOperatorDialogs::changeRefused_data()
{
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    // Each row is refused with its own message: a wrong old password, two different new entries,
    // or an empty new password.
    QTest::newRow("wrong old") << "shy124"
                               << "a1"
                               << "a1"
                               << "旧密码输入有误，修改失败！";
    QTest::newRow("typed differently") << "shy123"
                                       << "a1"
                                       << "a2"
                                       << "新密码两次输入不一致，修改失败！";
    QTest::newRow("empty") << "shy123"
                           << ""
                           << ""
                           << "新密码不能为空，修改失败！";
}

void TestOperatorDialogs::changeRefused()
{
    QFETCH(QString, old);
    QFETCH(QString, fresh);
    QFETCH(QString, again);
    QFETCH(QString, message);
    TfrmChangePasswd dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    child<QLineEdit>(&dialog, "edtOldPasswd")->setText(old);
    child<QLineEdit>(&dialog, "edtNewPasswd")->setText(fresh);
    child<QLineEdit>(&dialog, "edtAgainPasswd")->setText(again);
    // Calling btnYesClick directly returns false on a refusal. The dialog stays open and YHKL00
    // keeps its starting hash.
    QVERIFY(!dialog.btnYesClick());
    QCOMPARE(shownTexts(), QStringList{message});
    QVERIFY(dialog.isVisible());
    QCOMPARE(hashOf(1002, "YHKL00"), shy01Hash());
}

void TestOperatorDialogs::changeSecondPassword()
{
    QString error;
    // Turns the second password on and gives operator 1002 one; CreateParameters then reloads the
    // setting so the dialog sees it.
    QVERIFY(m_database.exec(
        {QStringLiteral("update XT_XTCS00 set VALUE0='Y' where NAME00='XT_SFQYDEGMM'"),
         QStringLiteral("update BM_YGBM00 set YHKL01='%1' where YGBH00=1002")
             .arg(OperatorPasswordHash(1002, QStringLiteral("two2")))},
        &error));
    CreateParameters(QStringLiteral("Q"));
    TfrmChangePasswd dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(child<QRadioButton>(&dialog, "RBtnPWD2")->isVisible());
    QCOMPARE(child<QRadioButton>(&dialog, "RBtnDLMM")->text(), QStringLiteral("登录密码"));
    child<QRadioButton>(&dialog, "RBtnPWD2")->setChecked(true);
    QCOMPARE(dialog.chosenKind(), PasswordKind::Second);
    child<QLineEdit>(&dialog, "edtOldPasswd")->setText(QStringLiteral("two2"));
    child<QLineEdit>(&dialog, "edtNewPasswd")->setText(QStringLiteral("three3"));
    child<QLineEdit>(&dialog, "edtAgainPasswd")->setText(QStringLiteral("three3"));
    // The change goes to YHKL01 only; the login password in YHKL00 keeps its starting hash.
    QVERIFY(dialog.btnYesClick());
    QCOMPARE(hashOf(1002, "YHKL01"), OperatorPasswordHash(1002, QStringLiteral("three3")));
    QCOMPARE(hashOf(1002, "YHKL00"), shy01Hash());
}

void TestOperatorDialogs::newPasswordTakesOnlyLoginCharacters()
{
    TfrmChangePasswd dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *fresh = child<QLineEdit>(&dialog, "edtNewPasswd");
    fresh->setFocus();
    // Spaces, both quote marks and the backslash are dropped as they are typed, while ~ and ! are
    // kept. For example, "a b'c\"d\\e~!" becomes "abcde~!".
    QTest::keyClicks(fresh, QStringLiteral("a b'c\"d\\e~!"));
    QCOMPARE(fresh->text(), QStringLiteral("abcde~!"));
}

void TestOperatorDialogs::failedChangeIsRolledBack()
{
    QString error;
    // A trigger that raises an error on any update of BM_YGBM00 makes the password update itself
    // fail inside the database.
    QVERIFY2(
        m_database.exec(
            {QStringLiteral("create function rz_test.refuse() returns trigger language plpgsql "
                            "as $$begin raise exception 'no password change'; end$$"),
             QStringLiteral("create trigger refuse before update on BM_YGBM00 "
                            "for each row execute function rz_test.refuse()")},
            &error),
        qPrintable(error));
    TfrmChangePasswd dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    child<QLineEdit>(&dialog, "edtOldPasswd")->setText(QStringLiteral("shy123"));
    child<QLineEdit>(&dialog, "edtNewPasswd")->setText(QStringLiteral("zz9"));
    child<QLineEdit>(&dialog, "edtAgainPasswd")->setText(QStringLiteral("zz9"));
    QVERIFY(!dialog.btnYesClick());
    // The trigger is dropped before any check, so a failing check cannot leave it behind to break
    // later tests.
    QVERIFY(m_database.exec({QStringLiteral("drop trigger refuse on BM_YGBM00"),
                             QStringLiteral("drop function rz_test.refuse()")},
                            &error));
    // One message, captioned 提示 and containing the failure text; its details must not contain the
    // new password's hash.
    QCOMPARE(shown().size(), 1);
    QCOMPARE(shown().first().caption, QStringLiteral("提示"));
    QVERIFY(shown().first().text.contains(QStringLiteral("修改密码失败！")));
    QVERIFY(!shown().first().details.contains(OperatorPasswordHash(1002, QStringLiteral("zz9"))));
    QVERIFY(dialog.isVisible());
    // The failed change leaves no partial write: YHKL00 still holds the starting hash.
    QCOMPARE(hashOf(1002, "YHKL00"), shy01Hash());
    // The connection goes on: the next change works.
    QVERIFY(dialog.btnYesClick());
}

// ---------------------------------------------------------------- password age

void TestOperatorDialogs::passwordStillValid_data()
{
    // Validity in days, the password's age in days, a raw date used only when age is negative, and
    // the expected result.
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("age");
    QTest::addColumn<QString>("confirmed"); // used when age < 0
    QTest::addColumn<bool>("valid");
    // A validity of 0 or below means no expiry. Otherwise the password is valid while its age is
    // below the validity: 89 of 90 passes, 90 of 90 fails. A missing date, or one that cannot be
    // read, also counts as expired.
    QTest::newRow("no expiry") << 0 << 400 << "" << true;
    QTest::newRow("89 days old of 90") << 90 << 89 << "" << true;
    QTest::newRow("90 days old of 90") << 90 << 90 << "" << false;
    QTest::newRow("never confirmed") << 90 << -1 << "" << false;
    QTest::newRow("unreadable date") << 90 << -1 << "2024133" << false;
    QTest::newRow("negative validity") << -5 << 400 << "" << true;
}

void TestOperatorDialogs::passwordStillValid()
{
    QFETCH(int, days);
    QFETCH(int, age);
    QFETCH(QString, confirmed);
    QFETCH(bool, valid);
    // A fixed today makes the results independent of the run date. For example, age 89 gives
    // 20241202 and age 90 gives 20241201.
    const QDate today(2025, 3, 1);
    const QString date =
        age >= 0 ? today.addDays(-age).toString(QStringLiteral("yyyyMMdd")) : confirmed;
    QCOMPARE(PasswordStillValid(days, date, today), valid);
}

void TestOperatorDialogs::expiredPasswordIsRenewed()
{
    QString error;
    QVERIFY(m_database.exec(
        {QStringLiteral("update XT_XTCS00 set VALUE0='90' where NAME00='DLXTMMXQ'"),
         QStringLiteral("update BM_YGBM00 set MMQRRQ=to_char(current_date-120,'YYYYMMDD') "
                        "where YGBH00=1002")},
        &error));
    bool asked = false;
    // The zero timer fires once CheckPasswordExpiry's modal dialog runs its event loop, and fills
    // in that dialog. If no dialog opened, asked stays false and the check below fails. A QCOMPARE
    // inside the lambda only returns from the lambda.
    QTimer::singleShot(0, this, [&asked] {
        auto *dialog = qobject_cast<TFrmConfirmpasswd *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        asked = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("密码确认"));
        child<QLineEdit>(dialog, "edtNewPasswd")->setText(QStringLiteral("Fresh-1"));
        child<QLineEdit>(dialog, "edtAgainPasswd")->setText(QStringLiteral("Fresh-1"));
        // Button1 confirms the new password.
        QTest::mouseClick(child<QPushButton>(dialog, "Button1"), Qt::LeftButton);
    });
    // The password is 120 days old against a validity of 90, so the confirmation dialog must
    // appear.
    QVERIFY(CheckPasswordExpiry());
    QVERIFY(asked);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("密码修改成功！")});
    QCOMPARE(hashOf(1002, "YHKL00"), OperatorPasswordHash(1002, QStringLiteral("Fresh-1")));
    // A renewal also sets MMQRRQ to today's date as yyyyMMdd, which restarts the password's age.
    QCOMPARE(hashOf(1002, "MMQRRQ"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // Renewed: the next start asks nothing.
    QVERIFY(CheckPasswordExpiry());
    QCOMPARE(shown().size(), 1);
}

void TestOperatorDialogs::validPasswordAsksNothing()
{
    QString error;
    QVERIFY(m_database.exec(
        {QStringLiteral("update XT_XTCS00 set VALUE0='90' where NAME00='DLXTMMXQ'"),
         QStringLiteral("update BM_YGBM00 set MMQRRQ=to_char(current_date-89,'YYYYMMDD') "
                        "where YGBH00=1002")},
        &error));
    bool asked = false;
    // Closes any modal dialog that does appear, so a wrong prompt fails the check instead of
    // blocking the run.
    QTimer::singleShot(0, this, [&asked] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            asked = true;
            w->close();
        }
    });
    QVERIFY(CheckPasswordExpiry());
    // Lets the zero timer run here if CheckPasswordExpiry returned without an event loop, so asked
    // reflects whether any dialog was open.
    QCoreApplication::processEvents();
    QVERIFY(!asked);
}

void TestOperatorDialogs::confirmDialogClosedByFrameEndsTheStart()
{
    QString error;
    // init left MMQRRQ null, so with a validity of 30 days the password counts as never confirmed
    // and the dialog opens.
    QVERIFY(m_database.exec(
        QStringLiteral("update XT_XTCS00 set VALUE0='30' where NAME00='DLXTMMXQ'"), &error));
    QTimer::singleShot(0, this, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    // Closing the dialog by its frame makes CheckPasswordExpiry return false, and the password
    // stays as it was.
    QVERIFY(!CheckPasswordExpiry()); // MMQRRQ empty: never confirmed
    QCOMPARE(hashOf(1002, "YHKL00"), shy01Hash());
}

void TestOperatorDialogs::confirmDialogRefusals()
{
    TFrmConfirmpasswd dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Button2 does not let the operator leave without a new password. The dialog stays open and
    // shows a Plain message.
    QTest::mouseClick(child<QPushButton>(&dialog, "Button2"), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("请先修改密码！")});
    QCOMPARE(shown().first().kind, MessageKind::Plain);
    // Direct calls return false for empty entries and for entries that differ. Each refusal adds
    // its own message and leaves the dialog unconfirmed.
    QVERIFY(!dialog.Button1Click()); // both empty
    QCOMPARE(shownTexts().last(), QStringLiteral("新密码不能为空，修改失败！"));
    child<QLineEdit>(&dialog, "edtNewPasswd")->setText(QStringLiteral("x1"));
    child<QLineEdit>(&dialog, "edtAgainPasswd")->setText(QStringLiteral("x2"));
    QVERIFY(!dialog.Button1Click());
    QCOMPARE(shownTexts().last(), QStringLiteral("新密码两次输入不一致，修改失败！"));
    QVERIFY(!dialog.confirmed());
    QCOMPARE(hashOf(1002, "YHKL00"), shy01Hash());
}

// ---------------------------------------------------------------- log out

void TestOperatorDialogs::logOutSignsInAnotherOperator()
{
    // Opens a session-log row for operator 1002, so the log-out has an old row to close.
    QVERIFY(OpenSessionLog());
    const qint64 oldSession = Session().SessionSerial;
    TfrmLogout dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("注销"));
    // Showing the dialog already ends the current sign-in.
    QVERIFY(!Session().SignedIn);
    // The user edit starts with the current login name, and btnExit is disabled.
    QCOMPARE(child<QLineEdit>(&dialog, "edtUser")->text(), QStringLiteral("SHY01"));
    QVERIFY(!child<QPushButton>(&dialog, "btnExit")->isEnabled());
    typeAndEnter(child<QLineEdit>(&dialog, "edtUser"), QStringLiteral("ADMIN"));
    // Return in the password edit verifies the operator, and only a successful check loads the
    // department list.
    typeAndEnter(child<QLineEdit>(&dialog, "edtPasswd"), QStringLiteral("admin123"));
    QVERIFY(dialog.isDeptListLoaded());
    auto *dept = child<QComboBox>(&dialog, "cmbDept");
    // The new operator is offered two departments, and the choice is made by visible text.
    QCOMPARE(dept->count(), 2);
    dept->setCurrentIndex(dept->findText(QStringLiteral("医保办")));
    QTest::mouseClick(child<QPushButton>(&dialog, "btnOK"), Qt::LeftButton);
    // On failure, every captured message text appears in the report, joined with "|".
    QVERIFY2(shown().isEmpty(), qPrintable(shownTexts().join(u'|')));
    QVERIFY(!dialog.isVisible());

    const SessionContext &s = Session();
    QVERIFY(s.SignedIn);
    QCOMPARE(s.OperatorId, 1001);
    QCOMPARE(s.OperatorName, QStringLiteral("系统管理员"));
    QCOMPARE(s.OperatorCardNo, QStringLiteral("ADMIN"));
    QCOMPARE(s.LoginName, QStringLiteral("ADMIN"));
    QCOMPARE(s.DeptId, 101);
    QCOMPARE(s.DeptName, QStringLiteral("医保办"));
    // The report context follows the new operator as well.
    QCOMPARE(ReportContext().OperatorId, 1001);
    QVERIFY(s.SessionSerial != oldSession);
    // The old log row gets its TCRQ00 filled, while the new row records operator 1001 and
    // department 101 with TCRQ00 still null.
    QCOMPARE(m_database
                 .scalar(QStringLiteral(
                             "select (TCRQ00 is not null)::text from XT_XTRZ00 where LSH000=%1")
                             .arg(oldSession))
                 .toString(),
             QStringLiteral("true"));
    QCOMPARE(
        m_database
            .scalar(QStringLiteral(
                        "select YGBH00||'/'||DLKS00||'/'||(TCRQ00 is null)::text from XT_XTRZ00 "
                        "where LSH000=%1")
                        .arg(s.SessionSerial))
            .toString(),
        QStringLiteral("1001/101/true"));
}

void TestOperatorDialogs::logOutCannotBeCancelled()
{
    TfrmLogout dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // reject, Escape and the frame's close all leave the dialog on screen, and none of them shows
    // a message.
    dialog.reject();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    QVERIFY(dialog.isVisible());
    QVERIFY(shown().isEmpty());
}

void TestOperatorDialogs::logOutWrongPassword()
{
    TfrmLogout dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A wrong password shows one message, leaves the department list unloaded and counts one
    // failed attempt.
    typeAndEnter(child<QLineEdit>(&dialog, "edtPasswd"), QStringLiteral("shy999"));
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("密码错误！")});
    QVERIFY(!dialog.isDeptListLoaded());
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.failedAttempts(), 1);
}

void TestOperatorDialogs::mainWindowLogOutStopsAtKeptWork()
{
    QVERIFY(CreateMainWindow());
    QPointer<Tfrmmain> main = MainForm();
    int dialogs = 0;
    // The hook stands in for the log-out dialog here and counts how often it is reached.
    ShellHooks().logOut = [&dialogs](int) { ++dialogs; };
    auto *keeping = new KeepingWindow;
    QVERIFY(ShowChildWindow(keeping));
    // LogOut closes the child windows before anything else. KeepingWindow refuses, so the log-out
    // stops: the hook is never reached and one window stays open.
    main->LogOut();
    QCOMPARE(dialogs, 0); // the window kept its work: no log-out
    QCOMPARE(main->childWindows().size(), 1);
    ShellHooks().logOut = nullptr;
    // The window that refused to close is removed by hand, and then the main window is deleted.
    keeping->setParent(nullptr);
    delete keeping;
    delete main.data();
}

void TestOperatorDialogs::mainWindowLogOutRebuildsTheMenu()
{
    QVERIFY(CreateMainWindow());
    QPointer<Tfrmmain> main = MainForm();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    // The action is looked up again on every call, because LogOut rebuilds the menu and a pointer
    // kept from before could refer to a deleted action.
    const auto rightsItem = [&main] {
        return main->findChild<QAction *>(QStringLiteral("mi_YB_DZXSHQXWH"));
    };
    QVERIFY(rightsItem());
    QVERIFY(!rightsItem()->isVisible()); // SHY01 maintains no rights
    // Signs in operator 1001 directly instead of through the dialog; LogOut then rebuilds the menu
    // for that operator.
    ShellHooks().logOut = [this](int) {
        signInAs(1001, QStringLiteral("系统管理员"), QStringLiteral("ADMIN"), 102);
    };
    main->LogOut();
    QVERIFY(rightsItem()->isVisible());
    // actionNamed takes the name without the mi_ prefix that the menu item's object name carries.
    QVERIFY(main->actionNamed(QStringLiteral("YB_DZXSHQXWH"))->isEnabled());
    ShellHooks().logOut = [this](int) {
        signInAs(1002, QStringLiteral("张敏"), QStringLiteral("SHY01"), 101);
    };
    // Signing operator 1002 back in hides the item again, so the rebuild also takes away as well
    // as adds.
    main->LogOut();
    QVERIFY(!rightsItem()->isVisible());
    // The hook is cleared so that later code reaches the real dialog again.
    ShellHooks().logOut = nullptr;
    delete main.data();
}

void TestOperatorDialogs::eachSignInStartsThePollAnew()
{
    // Writes the two poll settings: HT_SFQYXTXXTSGN turns the poll on or off, and HT_XTXXTSSJJG
    // gives its interval, which the checks below compare with the timer's interval in
    // milliseconds.
    const auto setPoll = [this](const char *enabled, const char *interval) {
        QString error;
        QVERIFY2(
            m_database.exec(
                {QStringLiteral("update XT_XTCS00 set VALUE0='%1' where NAME00='HT_SFQYXTXXTSGN'")
                     .arg(QLatin1String(enabled)),
                 QStringLiteral("update XT_XTCS00 set VALUE0='%1' where NAME00='HT_XTXXTSSJJG'")
                     .arg(QLatin1String(interval))},
                &error),
            qPrintable(error));
    };
    setPoll("Y", "7000");
    StartNoticeTimer();
    // QPointer becomes null when its timer is deleted, which is how the checks below tell a
    // deleted timer from a stopped one.
    QPointer<QTimer> first = NoticeTimer();
    QVERIFY(first);
    QVERIFY(first->isActive());
    QCOMPARE(first->interval(), 7000);

    // A new sign-in reads the settings of its moment: another interval, one timer.
    setPoll("Y", "9000");
    StartNoticeTimer();
    // The earlier sign-in's timer is deleted, not just stopped, and a single new timer runs with
    // 9000.
    QVERIFY(!first);
    QVERIFY(NoticeTimer());
    QCOMPARE(NoticeTimer()->interval(), 9000);

    // Switched off meanwhile: the earlier sign-in's poll does not go on.
    QPointer<QTimer> second = NoticeTimer();
    setPoll("N", "9000");
    // With the poll switched off, the running timer is deleted and none replaces it.
    StartNoticeTimer();
    QVERIFY(!second);
    QVERIFY(!NoticeTimer());
    // Only the settings are changed here; StartNoticeTimer is not called again, so no timer runs
    // after this test.
    setPoll("Y", "10000");
}

// QTEST_MAIN creates a QApplication, which the widget dialogs and modal event loops need.
QTEST_MAIN(TestOperatorDialogs)
#include "tst_operatordialogs.moc"
