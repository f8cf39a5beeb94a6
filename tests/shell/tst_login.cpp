// The login dialog driven by key presses against the stand-in hospital database, and the
// statements it runs (Oracle text pinned, run for real on PostgreSQL).
#include "app/LoginIni.h"
#include "app/ui/Messages.h"
#include "app/SessionContext.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/PasswordForms.h"
#include "db/SignIn.h"
#include "db/SystemClock.h"
#include "services/CardReader.h"
#include "shell/TfrmLogin.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Messages shown in one test and the answer every question gets; init clears shown and sets answer
// to false, while escapeAsks and exitButtonAsks set it per row.
QList<ShownMessage> shown;
bool answer = false;
bool capture(const ShownMessage &m)
{
    shown.append(m);
    return answer;
}

// The workstation clock is never touched.
class StillClock : public SystemClock
{
public:
    // Reads the real time, while set() changes nothing and reports success, so any clock update by
    // the dialog never reaches the workstation.
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    bool set(const QDateTime &) override { return true; }
};

// Looks a control up by object name and ends the whole run with qFatal when it is missing, instead
// of failing later on a null pointer.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Collects one field of every row from the first on; an empty result gives an empty list, and the
// eof check stops the loop even if next() keeps reporting more.
QStringList column(DataSet &q, const QString &field)
{
    QStringList values;
    for (bool more = q.first(); more && !q.eof(); more = q.next())
        values << q.text(field);
    return values;
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Statements.
    void deptListOracleText_data();
    void deptListOracleText();
    void deptListRuns_data();
    void deptListRuns();
    void rightStatementOracleText();
    void rightStatementRuns_data();
    void rightStatementRuns();
    void smallStatementsOracleText();

    // The dialog.
    void layoutAndCaptions();
    void queryDatabaseWarning_data();
    void queryDatabaseWarning();
    void backgroundPicture();
    void titleColourCycle();
    void inputFilters_data();
    void inputFilters();
    void enterMovesFocus();
    void tabMovesFocusAsEnterDoes();
    void loginNameTakesAsMuchAsItsColumn();
    void statusLineClearsWhenTypingAgain();
    void escapeAsks_data();
    void escapeAsks();
    void exitButtonAsks_data();
    void exitButtonAsks();
    void superIsRefusedInAnyCase_data();
    void superIsRefusedInAnyCase();
    void failedCheckTexts_data();
    void failedCheckTexts();
    void sixPasswordAttemptsEndTheProgram();
    void autoLoginWithOneDepartmentSignsIn();
    void twoDepartmentsWaitForTheChoice();
    void emptyLoginNameOnConfirm();
    void confirmButtonRightAfterThePassword();
    void operatorWithoutRightIsRefused();
    void unknownHospitalEndsAfterTheSessionRow();
    void cardModeWithoutReaderFallsBackToPassword();
    void cardModePollsEveryTwoSecondsWithoutCard();

private:
    void writeIni(const QString &extra = QString(), bool withServer = true);
    std::unique_ptr<TfrmLogin> showDialog();
    void typeInto(QWidget *widget, const QString &text);
    void signInKeys(TfrmLogin &dialog, const QString &user, const QString &password);

    TestDatabase m_database;
    QTemporaryDir m_home;
    StillClock m_clock;
    // Created in initTestCase without a connection; tests that run statements open the main
    // connection, and cleanup closes it and the bootstrap one after each test.
    std::unique_ptr<TfrmDB> m_module;
};

void TestLogin::writeIni(const QString &extra, bool withServer)
{
    // The database section comes from TestDatabase with CRLF line ends; [MAIN] SERVERNAME is the
    // test database's name unless withServer is false.
    QString text = m_database.loginIniDatabaseSection(QStringLiteral("\r\n"));
    if (withServer)
        text += QStringLiteral("[MAIN]\r\nSERVERNAME=%1\r\n").arg(m_database.name());
    // extra lands after SERVERNAME, so keys at its start such as LoginType=1 belong to [MAIN]
    // until extra opens a section of its own.
    text += extra;
    QFile ini(QDir(m_home.path()).filePath(QStringLiteral("Login.INI")));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate replaces any earlier Login.INI whole, and ReadLoginIni then reloads it.
    ini.write(text.toUtf8());
    ini.close();
    ReadLoginIni();
}

void TestLogin::initTestCase()
{
    // The tests write Login.INI, FirstLogin.INI and dlzmbj.jpg under m_home; this variable is what
    // points the code under test at that folder.
    qputenv("RARIZIROVU_HOME", m_home.path().toLocal8Bit());
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // The operators, departments and rights the tests rely on come from the hospital schema
    // template; without it the run stops here.
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    // The bootstrap password comes from the environment, and the run stops if it is unset.
    const QString bootPassword = qEnvironmentVariable("RZ_TEST_BOOT_PASSWORD");
    QVERIFY2(!bootPassword.isEmpty(), "RZ_TEST_BOOT_PASSWORD (scripts/test) is not set");
    // FirstLogin.INI holds the bootstrap name and password, each encrypted with EncryptWithSalt
    // under its own fixed salt.
    QFile first(QDir(m_home.path()).filePath(QStringLiteral("FirstLogin.INI")));
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.write(QStringLiteral("[MAIN]\r\nFirstName=%1\r\nFirstPass=%2\r\n")
                    .arg(EncryptWithSalt(QStringLiteral("bootusr"), QStringLiteral("rz_boot")),
                         EncryptWithSalt(QStringLiteral("bootpwd"), bootPassword))
                    .toLatin1());
    first.close();

    // Two more operators: one without any right, one whose department's hospital is unknown.
    QVERIFY2(m_database.exec({
                 QStringLiteral("insert into BM_YGBM00 (YGBH00, XKH000, ZWXM00, BMBH00, CZBZ00, YHKL00) values "
                                "(1005, 'NORIGHT', '赵六', 103, '1', '%1'), (1006, 'WAIYUAN', '钱七', 501, '1', '%2')")
                     .arg(OperatorPasswordHash(1005, QStringLiteral("nr123")),
                          OperatorPasswordHash(1006, QStringLiteral("wy123"))),
                 QStringLiteral("insert into XT_YHBMQX (XTDM00, YGBH00, BMBH00, PLXH00) values "
                                "('Q', 1005, 103, 1), ('Q', 1006, 103, 1)"),
                 QStringLiteral("insert into XT_YHMKQX (YGBH00, XTDM00, MKDM00) values (1006, 'Q', 'Q14')"),
                 QStringLiteral("update BM_BMBM00 set YYID00 = '888888' where BMBH00 = 103"),
             },
                             &error),
             qPrintable(error));
    // Installed for the whole run so any clock setting by the dialog goes to StillClock.
    SetSystemClock(&m_clock);
    UseMessageBoxesForSignIn();
    m_module = std::make_unique<TfrmDB>();
}

void TestLogin::cleanupTestCase()
{
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestLogin::init()
{
    shown.clear();
    answer = false;
    SetMessagePresenter(capture);
    // Several tests request the program end; clearing the request keeps one test's request from
    // showing up in the next.
    ClearProgramEndRequest();
    // backgroundPicture leaves its own picture behind; removing it gives each dialog the default
    // background.
    QFile::remove(QDir(m_home.path()).filePath(QStringLiteral("dlzmbj.jpg")));
    writeIni();
    SessionContext &s = Session();
    // The session is reset after writeIni, which wipes what its ReadLoginIni loaded, so
    // ReadLoginIni runs again below with SystemCode set.
    s = SessionContext();
    s.SystemCode = QStringLiteral("Q");
    ReadLoginIni();
    ResetCardReader();
}

void TestLogin::cleanup()
{
    // Both connections are closed so each test begins unconnected; superIsRefusedInAnyCase relies
    // on the main one being closed.
    m_module->closeMain();
    m_module->closeBootstrap();
}

std::unique_ptr<TfrmLogin> TestLogin::showDialog()
{
    auto dialog = std::make_unique<TfrmLogin>();
    dialog->show();
    dialog->activateWindow();
    // An inactive window only warns here; the key presses that follow may then fail on focus.
    if (!QTest::qWaitForWindowActive(dialog.get()))
        qWarning("the dialog did not become active");
    return dialog;
}

void TestLogin::typeInto(QWidget *widget, const QString &text)
{
    widget->setFocus();
    for (QChar c : text) {
        // ASCII goes through QTest::keyClick, which needs a Latin-1 key code.
        if (c.unicode() < 128) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            // A character typed through an input method: a key event carrying only text.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            // For a character such as 中 the widget receives a press and then a release, both with
            // key 0 and the character as text, sent straight to it without going through focus.
            QCoreApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(widget, &release);
        }
    }
}

void TestLogin::signInKeys(TfrmLogin &dialog, const QString &user, const QString &password)
{
    auto *edtUser = child<QLineEdit>(&dialog, "edtUser");
    auto *edtPasswd = child<QLineEdit>(&dialog, "edtPasswd");
    // Focus on the login name so the Return below goes through its handler, which moves focus to
    // the password field as enterMovesFocus shows.
    edtUser->setFocus();
    edtUser->clear();
    QTest::keyClicks(edtUser, user);
    QTest::keyClick(edtUser, Qt::Key_Return);
    // Clearing drops anything left in the password field from an earlier attempt; the Return after
    // typing runs the check.
    edtPasswd->clear();
    QTest::keyClicks(edtPasswd, password);
    QTest::keyClick(edtPasswd, Qt::Key_Return);
}

// ---------------------------------------------------------------- statements

void TestLogin::deptListOracleText_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("xzdlbm");
    QTest::addColumn<QString>("deptOnly");
    QTest::addColumn<QString>("hospital");
    QTest::addColumn<QString>("text");
    // Each character of kinds becomes one bind, "A0" giving :BMXZ0 = A and :BMXZ1 = 0; an empty
    // xzdlbm, deptOnly "0" and an empty hospital leave their clauses out.
    QTest::newRow("kinds") << "SHY01" << "A0" << "" << "0" << ""
                           << " Select a.BMMC00,a.BMBH00 from BM_BMBM00 a  \n"
                              ",(Select BMBH00,PLXH00 from VW_XT_YHBMQX where XTDM00='Q'\n"
                              " and YGBH00=(select YGBH00 from BM_YGBM00 where CZBZ00='1' and Upper(XKH000)=:XKH000)) b\n"
                              " where a.FLAG00='1'  \n"
                              " and a.BMBH00=b.BMBH00 \n"
                              " and  a.BMXZ00 in (:BMXZ0,:BMXZ1)\n"
                              " and a.BMBH00 in (Select BMBH00 from VW_XT_YHBMQX where XTDM00='Q'\n"
                              " and YGBH00=(select YGBH00 from BM_YGBM00 where CZBZ00='1' and Upper(XKH000)=:XKH000))\n"
                              " order by b.PLXH00,a.BH0000";
    // All filters set: xzdlbm " 102 " adds a.BMBH00=:XZDLBM, deptOnly 102 adds :DEPTONLY and the
    // hospital adds :YYID00, in that order around the rights subquery.
    QTest::newRow("kinds, XZDLBM, DeptOnly, YYID00")
        << "ADMIN" << "A" << " 102 " << "102" << "350211"
        << " Select a.BMMC00,a.BMBH00 from BM_BMBM00 a  \n"
           ",(Select BMBH00,PLXH00 from VW_XT_YHBMQX where XTDM00='Q'\n"
           " and YGBH00=(select YGBH00 from BM_YGBM00 where CZBZ00='1' and Upper(XKH000)=:XKH000)) b\n"
           " where a.FLAG00='1'  \n"
           " and a.BMBH00=b.BMBH00 \n"
           " and  a.BMXZ00 in (:BMXZ0)\n"
           " and a.BMBH00=:XZDLBM\n"
           " and a.BMBH00 in (Select BMBH00 from VW_XT_YHBMQX where XTDM00='Q'\n"
           " and YGBH00=(select YGBH00 from BM_YGBM00 where CZBZ00='1' and Upper(XKH000)=:XKH000))\n"
           " and a.BMBH00 =:DEPTONLY\n"
           " AND a.YYID00=:YYID00 \n"
           " order by b.PLXH00,a.BH0000";
    // With no kinds the rights view is not used, and the list is the operator's own department
    // from BM_YGBM00.
    QTest::newRow("no kinds") << "SHY01" << "" << "102" << "102" << "350211"
                              << " Select a.BMMC00,a.BMBH00 from BM_BMBM00 a  \n"
                                 " where a.FLAG00='1'  \n"
                                 " and a.BMBH00=(select BMBH00 from BM_YGBM00 where CZBZ00='1' and Upper(XKH000)=:XKH000)\n"
                                 " AND a.YYID00=:YYID00 \n"
                                 " order by a.BH0000";
    // SUPER gets neither rights subquery nor the XZDLBM, DEPTONLY and YYID00 filters, though the
    // row gives values for them.
    QTest::newRow("SUPER") << "SUPER" << "A0" << "102" << "102" << ""
                           << " Select a.BMMC00,a.BMBH00 from BM_BMBM00 a  \n"
                              " where a.FLAG00='1'  \n"
                              " and  a.BMXZ00 in (:BMXZ0,:BMXZ1)\n"
                              " order by a.BH0000";
}

void TestLogin::deptListOracleText()
{
    QFETCH(QString, user);
    QFETCH(QString, kinds);
    QFETCH(QString, xzdlbm);
    QFETCH(QString, deptOnly);
    QFETCH(QString, hospital);
    QFETCH(QString, text);
    // Built for the Oracle dialect and compared character for character, spaces and line ends
    // included.
    const Statement s = DeptListStatement(OracleSql(), {user, QStringLiteral("Q"), kinds, xzdlbm, deptOnly, hospital});
    QCOMPARE(s.text(), text);
    // XKH000 is bound exactly when the text uses it, which the SUPER row shows is not always.
    QCOMPARE(s.hasBind(QStringLiteral("XKH000")), text.contains(QLatin1String(":XKH000")));
    if (s.hasBind(QStringLiteral("XKH000")))
        QCOMPARE(s.boundValue(QStringLiteral("XKH000")).toString(), user);
    // Kind i is bound as BMXZi, one character each.
    for (qsizetype i = 0; i < kinds.size(); ++i)
        QCOMPARE(s.boundValue(QStringLiteral("BMXZ%1").arg(i)).toString(), QString(kinds[i]));
    if (s.hasBind(QStringLiteral("XZDLBM")))
        QCOMPARE(s.boundValue(QStringLiteral("XZDLBM")).toString(), xzdlbm.trimmed());
}

void TestLogin::deptListRuns_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("xzdlbm");
    QTest::addColumn<QString>("deptOnly");
    QTest::addColumn<QString>("hospital");
    QTest::addColumn<QStringList>("departments");
    const QString ybb = QStringLiteral("医保办");
    const QString xxk = QStringLiteral("信息科");
    // Expected department names in list order, from the statement run on the test database.
    QTest::newRow("one department") << "SHY01" << "A0" << "" << "0" << "" << QStringList{ybb};
    // ADMIN has both departments; PLXH00 in the rights view sets the order, here xxk before ybb.
    QTest::newRow("list order") << "ADMIN" << "A0" << "" << "0" << "" << QStringList{xxk, ybb};
    QTest::newRow("XZDLBM") << "ADMIN" << "A0" << "101" << "0" << "" << QStringList{ybb};
    QTest::newRow("DeptOnly") << "ADMIN" << "A0" << "" << "102" << "" << QStringList{xxk};
    QTest::newRow("YYID00 of the hospital") << "ADMIN" << "A0" << "" << "0" << "350211" << QStringList{xxk, ybb};
    // A hospital id holding a quote is bound as a value, so it matches nothing and raises no
    // error.
    QTest::newRow("YYID00 of another") << "ADMIN" << "A0" << "" << "0" << "x'1" << QStringList{};
    // Kinds "0" alone match no department ADMIN may use.
    QTest::newRow("kind not allowed") << "ADMIN" << "0" << "" << "0" << "" << QStringList{};
    QTest::newRow("no kinds: own department") << "ADMIN" << "" << "" << "0" << "" << QStringList{xxk};
    // The quote in the login name is bound as well and finds no operator.
    QTest::newRow("quote in the name") << "O'BRIEN" << "A0" << "" << "0" << "" << QStringList{};
    // SUPER sees every department of kind A in BH0000 order, with no rights check.
    QTest::newRow("SUPER: every department of the kinds")
        << "SUPER" << "A" << "" << "0" << ""
        << QStringList{ybb, xxk, QStringLiteral("院办")};
}

void TestLogin::deptListRuns()
{
    QFETCH(QString, user);
    QFETCH(QString, kinds);
    QFETCH(QString, xzdlbm);
    QFETCH(QString, deptOnly);
    QFETCH(QString, hospital);
    QFETCH(QStringList, departments);
    // The statement is built for q.dialect(), the open connection's own dialect, not Oracle.
    m_module->openMain(m_database.superuser());
    DataSet &q = m_module->qryCmd();
    // qryCmd is shared; closing it and clearing text and parameters keeps a previous statement's
    // binds out of this one.
    q.close();
    q.clearSql();
    q.clearParameters();
    q.setStatement(DeptListStatement(q.dialect(), {user, QStringLiteral("Q"), kinds, xzdlbm, deptOnly, hospital}));
    q.open();
    QCOMPARE(column(q, QStringLiteral("BMMC00")), departments);
    q.close();
}

void TestLogin::rightStatementOracleText()
{
    // The name goes to :NAME as typed and upper-cased to :XKH000: "shy01" binds NAME=shy01 and
    // XKH000=SHY01.
    const Statement s = SystemRightStatement(OracleSql(), QStringLiteral("Q"), QStringLiteral("shy01"));
    QCOMPARE(s.text(),
             QStringLiteral(" Select '0' as XTDM00 from dual where \n"
                            ":NAME='super' union \n"
                            " Select XTDM00 from XT_ZBQX00 where XTDM00=\n"
                            "'Q' and ZBDM00 in (\n"
                            " Select ZBDM00 from VW_XT_YHZB00 where YGBH00=(select YGBH00 \n"
                            " from BM_YGBM00 where CZBZ00='1' and Upper(XKH000)=:XKH000))\n"
                            " union \n"
                            " select XTDM00 from VW_XT_YHMKQX A where XTDM00='Q' and \n"
                            " YGBH00=(select YGBH00 from BM_YGBM00 where CZBZ00='1' and Upper(XKH000)=:XKH000) "));
    QCOMPARE(s.boundValue(QStringLiteral("NAME")).toString(), QStringLiteral("shy01"));
    QCOMPARE(s.boundValue(QStringLiteral("XKH000")).toString(), QStringLiteral("SHY01"));
}

void TestLogin::rightStatementRuns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own modules") << "shy01" << true;
    QTest::newRow("group modules") << "ADMIN" << true;
    QTest::newRow("inactive operator") << "TY01" << false;
    QTest::newRow("no right") << "NORIGHT" << false;
    // Lower-case super passes through the :NAME='super' branch of the union, which needs no
    // operator row.
    QTest::newRow("super in lower case") << "super" << true;
    // Bound as a value, this name matches no operator and adds no condition.
    QTest::newRow("quote") << "x' or '1'='1" << false;
}

void TestLogin::rightStatementRuns()
{
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    m_module->openMain(m_database.superuser());
    DataSet &q = m_module->qryCmd();
    q.close();
    q.clearSql();
    q.clearParameters();
    q.setStatement(SystemRightStatement(q.dialect(), QStringLiteral("Q"), name));
    q.open();
    // Any row at all means the right exists.
    QCOMPARE(!q.isEmpty(), allowed);
    q.close();
}

void TestLogin::smallStatementsOracleText()
{
    // Oracle text only; the loop below runs each statement in the connection's own dialect, whose
    // text may differ.
    QCOMPARE(DeptHospitalCountStatement(OracleSql(), QStringLiteral("350211")).text(),
             QStringLiteral("SELECT COUNT(1) FROM XT_YYXX00 WHERE YYID00 IN (:YYID00) "));
    QCOMPARE(CardHolderStatement(OracleSql(), 1002).text(),
             QStringLiteral(" Select XKH000 from BM_YGBM00 where YGBH00=:ygbh"));
    QCOMPARE(InstanceStatement(OracleSql()).text(),
             QStringLiteral(" Select INSTANCE_NAME,HOST_NAME from V$INSTANCE"));
    QCOMPARE(SystemRowStatement(OracleSql(), QStringLiteral("Q")).text(),
             QStringLiteral(" Select XTBB00,BBXH00,BMXZ00 from XT_YYXT00 where XTDM00='Q'"));
    // The same run here.
    m_module->openMain(m_database.superuser());
    DataSet &q = m_module->qryCmd();
    // Each must return exactly one row: the count for hospital 350211, operator 1002's XKH000, the
    // instance row and system Q's row.
    for (const Statement &s : {DeptHospitalCountStatement(q.dialect(), QStringLiteral("350211")),
                               CardHolderStatement(q.dialect(), 1002), InstanceStatement(q.dialect()),
                               SystemRowStatement(q.dialect(), QStringLiteral("Q"))}) {
        q.close();
        q.clearSql();
        q.clearParameters();
        q.setStatement(s);
        q.open();
        QCOMPARE(q.recordCount(), 1);
    }
    // After the loop q still holds system Q's row; its BMXZ00 "A0" is the kinds string the
    // department-list rows use.
    QCOMPARE(q.text(QStringLiteral("BMXZ00")), QStringLiteral("A0"));
    q.close();
}

// ---------------------------------------------------------------- the dialog

void TestLogin::layoutAndCaptions()
{
    auto d = showDialog();
    QCOMPARE(d->windowTitle(), QStringLiteral("系统友好登陆"));
    // Fixed 400 by 300 and frameless.
    QCOMPARE(d->size(), QSize(400, 300));
    QVERIFY(d->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(child<QLabel>(d.get(), "Label5")->text(), QStringLiteral("rarizirovu"));
    QCOMPARE(child<QLabel>(d.get(), "Label6")->text(), QStringLiteral("rarizirovu"));
    QCOMPARE(child<QLabel>(d.get(), "Label1")->text(), QStringLiteral("请输入有效的用户名与口令"));
    QCOMPARE(child<QLabel>(d.get(), "Label2")->text(), QStringLiteral("用户名"));
    QCOMPARE(child<QLabel>(d.get(), "Label3")->text(), QStringLiteral("口  令"));
    QCOMPARE(child<QLabel>(d.get(), "Label4")->text(), QStringLiteral("部  门"));
    QCOMPARE(child<QPushButton>(d.get(), "btnOK")->text(), QStringLiteral("确定(&Y)"));
    QCOMPARE(child<QPushButton>(d.get(), "btnExit")->text(), QStringLiteral("退出(&X)"));
    QCOMPARE(child<QLineEdit>(d.get(), "edtPasswd")->echoMode(), QLineEdit::Password);
    // Label8 is the status line, empty until a check fails.
    QVERIFY(child<QLabel>(d.get(), "Label8")->text().isEmpty());
    // TimerCheckIC stays off with the default Login.INI, which sets no LoginType.
    QVERIFY(!child<QTimer>(d.get(), "TimerCheckIC")->isActive());
    QVERIFY(child<QLabel>(d.get(), "Image2"));
    // The workstation name is filled by the time the dialog is shown.
    QCOMPARE(Session().WorkstationName.isEmpty(), false);
}

void TestLogin::queryDatabaseWarning_data()
{
    QTest::addColumn<QString>("main");
    QTest::addColumn<bool>("warned");
    // The warning shows when CXKSERVERNAME equals SERVERNAME, so both absent counts as equal;
    // SERVERNAME alone or two different names give no warning.
    QTest::newRow("both absent") << QString() << true;
    QTest::newRow("only SERVERNAME") << QStringLiteral("SERVERNAME=ORCL\r\n") << false;
    QTest::newRow("equal") << QStringLiteral("SERVERNAME=CXK\r\nCXKSERVERNAME=CXK\r\n") << true;
    QTest::newRow("different") << QStringLiteral("SERVERNAME=ORCL\r\nCXKSERVERNAME=CXK\r\n") << false;
}

void TestLogin::queryDatabaseWarning()
{
    QFETCH(QString, main);
    QFETCH(bool, warned);
    // withServer is false, so the [MAIN] section comes only from this row.
    writeIni(QStringLiteral("[MAIN]\r\n") + main, false);
    auto d = showDialog();
    QCOMPARE(child<QLabel>(d.get(), "Label7")->text(),
             warned ? QStringLiteral("请注意：您当前登录的是查询库!") : QString());
}

void TestLogin::backgroundPicture()
{
    {
        // This dialog is destroyed before the picture exists, so it shows the default 400 by 300
        // background.
        auto d = showDialog();
        QCOMPARE(child<QLabel>(d.get(), "Image2")->pixmap().size(), QSize(400, 300));
    }
    QImage own(40, 30, QImage::Format_RGB32);
    own.fill(Qt::darkGreen);
    // A dlzmbj.jpg in the home folder replaces the default and is shown at its own size of 40 by
    // 30.
    QVERIFY(own.save(QDir(m_home.path()).filePath(QStringLiteral("dlzmbj.jpg")), "JPG"));
    auto d = showDialog();
    QCOMPARE(child<QLabel>(d.get(), "Image2")->pixmap().size(), QSize(40, 30));
}

void TestLogin::titleColourCycle()
{
    auto d = showDialog();
    auto *timer1 = child<QTimer>(d.get(), "Timer1");
    QVERIFY(timer1->isActive());
    // Timer1 ticks every 500 ms; calling Timer1Timer directly avoids waiting on it.
    QCOMPARE(timer1->interval(), 500);
    QStringList colours;
    for (int i = 0; i < 4; ++i) {
        d->Timer1Timer();
        colours << child<QLabel>(d.get(), "Label6")->styleSheet();
    }
    // Three colours in turn; the fourth tick is back at the first.
    QCOMPARE(colours, (QStringList{QStringLiteral("color: #0000ff;"), QStringLiteral("color: #008080;"),
                                   QStringLiteral("color: #ff0000;"), QStringLiteral("color: #0000ff;")}));
}

void TestLogin::inputFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // The login name keeps ASCII letters and digits only: space, minus, underscore, both quotes,
    // the CJK character and the dot are dropped.
    QTest::newRow("login name") << "edtUser" << QStringLiteral("aZ09 -_'\"中.x") << QStringLiteral("aZ09x");
    // The password drops spaces, both quotes, the backslash and the CJK character, but keeps other
    // punctuation such as !, ~ and #.
    QTest::newRow("password") << "edtPasswd" << QStringLiteral("a b'c\"d\\e!~#中") << QStringLiteral("abcde!~#");
}

void TestLogin::inputFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    auto d = showDialog();
    auto *edit = child<QLineEdit>(d.get(), field.toLatin1().constData());
    typeInto(edit, typed);
    QCOMPARE(edit->text(), kept);
    // Backspace still works under the filter and removes the last kept character.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), kept.chopped(1));
}

void TestLogin::enterMovesFocus()
{
    auto d = showDialog();
    auto *edtUser = child<QLineEdit>(d.get(), "edtUser");
    auto *edtPasswd = child<QLineEdit>(d.get(), "edtPasswd");
    edtUser->setFocus();
    // Return on an empty login name only moves on; no check runs yet.
    QTest::keyClick(edtUser, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), edtPasswd);
    QVERIFY(edtUser->text().isEmpty());
    // An empty login name sends the focus back to it.
    QTest::keyClick(edtPasswd, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), edtUser);
    // The empty name raises no message box either.
    QVERIFY(shown.isEmpty());
}

void TestLogin::tabMovesFocusAsEnterDoes()
{
    auto d = showDialog();
    auto *edtUser = child<QLineEdit>(d.get(), "edtUser");
    auto *edtPasswd = child<QLineEdit>(d.get(), "edtPasswd");
    edtUser->setFocus();
    QTest::keyClicks(edtUser, QStringLiteral("NOBODY"));
    // Tab moves focus without putting a tab character into the field.
    QTest::keyClick(edtUser, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edtPasswd);
    QCOMPARE(edtUser->text(), QStringLiteral("NOBODY")); // no tab character typed
    // Tab out of the password runs its check, as Enter does
    QTest::keyClicks(edtPasswd, QStringLiteral("x"));
    QTest::keyClick(edtPasswd, Qt::Key_Tab);
    // An unknown login name gets the combined name-or-password text, and focus goes back to the
    // login name.
    QCOMPARE(child<QLabel>(d.get(), "Label8")->text(), QStringLiteral("用户名或密码错误！"));
    QCOMPARE(QApplication::focusWidget(), edtUser);
}

void TestLogin::loginNameTakesAsMuchAsItsColumn()
{
    auto d = showDialog();
    auto *edtUser = child<QLineEdit>(d.get(), "edtUser");
    // Thirty characters typed, LoginNameMaxLength of them kept.
    typeInto(edtUser, QString(30, u'A'));
    QCOMPARE(edtUser->text(), QString(LoginNameMaxLength, u'A'));
    QCOMPARE(LoginNameMaxLength, 20);
}

void TestLogin::statusLineClearsWhenTypingAgain()
{
    auto d = showDialog();
    signInKeys(*d, QStringLiteral("SHY01"), QStringLiteral("bad"));
    auto *status = child<QLabel>(d.get(), "Label8");
    QCOMPARE(status->text(), QStringLiteral("密码错误！"));
    // Typing in either field clears the status line; a second failure sets it again.
    typeInto(child<QLineEdit>(d.get(), "edtUser"), QStringLiteral("X"));
    QVERIFY(status->text().isEmpty());
    signInKeys(*d, QStringLiteral("SHY01"), QStringLiteral("bad"));
    QCOMPARE(status->text(), QStringLiteral("密码错误！"));
    typeInto(child<QLineEdit>(d.get(), "edtPasswd"), QStringLiteral("y"));
    QVERIFY(status->text().isEmpty());
    // Password failures use only the status line, never a message box.
    QVERIFY(shown.isEmpty());
}

void TestLogin::escapeAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void TestLogin::escapeAsks()
{
    QFETCH(bool, yes);
    answer = yes;
    auto d = showDialog();
    QTest::keyClick(child<QLineEdit>(d.get(), "edtUser"), Qt::Key_Escape);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("真得要退出该系统吗?"));
    QCOMPARE(shown[0].caption, QStringLiteral("退出系统"));
    // Yes hides the dialog and requests the program end; No leaves it open with nothing requested.
    QCOMPARE(d->isVisible(), !yes);
    QCOMPARE(ProgramEndRequested(), yes);
    // Escape never signs in, whichever the answer.
    QVERIFY(!Session().SignedIn);
}

void TestLogin::exitButtonAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void TestLogin::exitButtonAsks()
{
    QFETCH(bool, yes);
    answer = yes;
    auto d = showDialog();
    // Text is typed first so the No case can find it selected again.
    typeInto(child<QLineEdit>(d.get(), "edtUser"), QStringLiteral("ABC"));
    QTest::mouseClick(child<QPushButton>(d.get(), "btnExit"), Qt::LeftButton);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("    要退出该系统吗?   "));
    QCOMPARE(shown[0].caption, QStringLiteral("确认"));
    QCOMPARE(shown[0].kind, MessageKind::Plain);
    QCOMPARE(d->isVisible(), !yes);
    QCOMPARE(ProgramEndRequested(), yes);
    if (!yes) {
        // On No, focus goes back to the login name with its whole text selected.
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(d.get(), "edtUser"));
        QCOMPARE(child<QLineEdit>(d.get(), "edtUser")->selectedText(), QStringLiteral("ABC"));
    }
}

void TestLogin::superIsRefusedInAnyCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("lower") << QStringLiteral("super");
    QTest::newRow("mixed") << QStringLiteral("SuPeR");
}

void TestLogin::superIsRefusedInAnyCase()
{
    QFETCH(QString, name);
    auto d = showDialog();
    // The password does not matter; the name is refused before any connection is made.
    signInKeys(*d, name, QStringLiteral("x"));
    QCOMPARE(child<QLabel>(d.get(), "Label8")->text(),
             QStringLiteral("该系统不能以\"超级用户\"的身份登录！"));
    // The name is upper-cased before the check, so both rows store SUPER.
    QCOMPARE(Session().LoginName, QStringLiteral("SUPER"));
    QVERIFY(!d->isConnected());
    QVERIFY(!m_module->isMainOpen());
    // Even this refusal counts as an attempt.
    QCOMPARE(d->failedAttempts(), 1);
}

void TestLogin::failedCheckTexts_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("status");
    // A wrong password for a known operator has its own text; an unknown or inactive operator gets
    // the combined text, which does not tell the two apart.
    QTest::newRow("wrong password") << "SHY01" << "bad" << QStringLiteral("密码错误！");
    QTest::newRow("unknown user") << "NOBODY" << "x" << QStringLiteral("用户名或密码错误！");
    QTest::newRow("inactive user") << "TY01" << "ty123" << QStringLiteral("用户名或密码错误！");
}

void TestLogin::failedCheckTexts()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, status);
    auto d = showDialog();
    signInKeys(*d, user, password);
    QCOMPARE(child<QLabel>(d.get(), "Label8")->text(), status);
    QVERIFY(d->isVisible());
    QVERIFY(!Session().SignedIn);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(d.get(), "edtUser"));
    // The department list stays empty after a failed check.
    QCOMPARE(child<QComboBox>(d.get(), "cmbDept")->count(), 0);
    QVERIFY2(shown.isEmpty(), shown.isEmpty() ? "" : qPrintable(shown[0].text));
}

void TestLogin::sixPasswordAttemptsEndTheProgram()
{
    auto d = showDialog();
    auto *edtPasswd = child<QLineEdit>(d.get(), "edtPasswd");
    for (int i = 1; i <= 5; ++i) {
        // Five wrong passwords, each one counted.
        signInKeys(*d, QStringLiteral("SHY01"), QStringLiteral("bad%1").arg(i));
        QCOMPARE(d->failedAttempts(), i);
        // An empty password does not count.
        signInKeys(*d, QStringLiteral("SHY01"), QString());
        QCOMPARE(d->failedAttempts(), i);
    }
    // The first five failures use only the status line.
    QVERIFY(shown.isEmpty());
    // The sixth ends the program even with the right password.
    edtPasswd->setFocus();
    // This right password is the sixth counted attempt, and the dialog ends the program with an
    // error box instead of signing in.
    signInKeys(*d, QStringLiteral("SHY01"), QStringLiteral("shy123"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("五次登录不成功,退出系统!"));
    QCOMPARE(shown[0].kind, MessageKind::Error);
    QVERIFY(ProgramEndRequested());
    QVERIFY(!d->isVisible());
    QVERIFY(!Session().SignedIn);
}

void TestLogin::autoLoginWithOneDepartmentSignsIn()
{
    // AUTOLOGIN=Y with a user and password lets the dialog sign in without any key press.
    writeIni(QStringLiteral("[LOGIN]\r\nAUTOLOGIN=Y\r\nAUTOUSER=SHY01\r\nAUTOPASS=shy123\r\n"));
    // Counted beforehand to prove exactly one new session row.
    const qint64 sessions =
        m_database.scalar(QStringLiteral("select count(*) from XT_XTRZ00 where YGBH00 = 1002")).toLongLong();
    TfrmLogin d;
    // Rejects after 20 seconds so exec cannot hang; the timer belongs to d and goes with it.
    QTimer::singleShot(20000, &d, [&d] { d.done(QDialog::Rejected); }); // never hang
    // exec returns once the automatic sign-in closes the dialog.
    d.exec();
    QVERIFY2(shown.isEmpty(), shown.isEmpty() ? "" : qPrintable(shown[0].text));
    QVERIFY(Session().SignedIn);
    QVERIFY(!ProgramEndRequested());
    const SessionContext &s = Session();
    QCOMPARE(s.OperatorId, qint64(1002));
    QCOMPARE(s.LoginName, QStringLiteral("SHY01"));
    // SHY01 has only department 101, so it is taken without a choice, and the same id is stored in
    // the session row's DLKS00.
    QCOMPARE(s.DeptId, qint64(101));
    QCOMPARE(s.DeptName, QStringLiteral("医保办"));
    QCOMPARE(s.DeptHospitalId, QStringLiteral("350211"));
    // The same value as system Q's BMXZ00 in smallStatementsOracleText.
    QCOMPARE(d.deptKinds(), QStringLiteral("A0"));
    QCOMPARE(s.DbInstanceName, m_database.name());
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_XTRZ00 where YGBH00 = 1002")).toLongLong(),
             sessions + 1);
    QCOMPARE(m_database.scalar(QStringLiteral("select DLKS00 from XT_XTRZ00 where LSH000 = %1").arg(s.SessionSerial))
                 .toLongLong(),
             qint64(101));
}

void TestLogin::twoDepartmentsWaitForTheChoice()
{
    auto d = showDialog();
    // The lower-case name signs in as ADMIN.
    signInKeys(*d, QStringLiteral("admin"), QStringLiteral("admin123"));
    auto *cmbDept = child<QComboBox>(d.get(), "cmbDept");
    // A short wait lets the department list load.
    QTest::qWait(50);
    QVERIFY(d->isVisible());
    QVERIFY(d->isDeptListLoaded());
    QCOMPARE(cmbDept->count(), 2);
    QCOMPARE(cmbDept->itemText(0), QStringLiteral("信息科"));
    // deptIds runs parallel to the combo items: index 0 is 102, index 1 is 101.
    QCOMPARE(d->deptIds(), (QList<qint64>{102, 101}));
    QCOMPARE(QApplication::focusWidget(), cmbDept);
    // Index 1 is chosen and confirmed with Return, so the session gets department 101.
    cmbDept->setCurrentIndex(1);
    QTest::keyClick(cmbDept, Qt::Key_Return);
    QVERIFY2(shown.isEmpty(), shown.isEmpty() ? "" : qPrintable(shown[0].text));
    QVERIFY(Session().SignedIn);
    QVERIFY(!d->isVisible());
    QCOMPARE(Session().OperatorId, qint64(1001));
    QCOMPARE(Session().DeptId, qint64(101));
}

void TestLogin::emptyLoginNameOnConfirm()
{
    auto d = showDialog();
    // Confirm with an empty login name only sets the prompt in the status line.
    QTest::mouseClick(child<QPushButton>(d.get(), "btnOK"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(d.get(), "Label8")->text(), QStringLiteral("请输入用户名（胸卡号）！"));
    QVERIFY(d->isVisible());
}

void TestLogin::confirmButtonRightAfterThePassword()
{
    auto d = showDialog();
    auto *edtUser = child<QLineEdit>(d.get(), "edtUser");
    typeInto(edtUser, QStringLiteral("shy01"));
    // Tab runs the login-name step; the password is then typed and the button clicked without
    // Enter in the password field.
    QTest::keyClick(edtUser, Qt::Key_Tab);
    typeInto(child<QLineEdit>(d.get(), "edtPasswd"), QStringLiteral("shy123"));
    QTest::mouseClick(child<QPushButton>(d.get(), "btnOK"), Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY2(shown.isEmpty(), shown.isEmpty() ? "" : qPrintable(shown[0].text));
    QVERIFY(Session().SignedIn);
    QVERIFY(!d->isVisible());
    // One password exit, one check, one session row.
    QCOMPARE(d->failedAttempts(), 1);
    QCOMPARE(Session().LoginName, QStringLiteral("SHY01"));
    // Exactly one row for this session serial: the click did not sign in twice.
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_XTRZ00 where LSH000 = %1")
                                   .arg(Session().SessionSerial))
                 .toLongLong(),
             qint64(1));
}

void TestLogin::operatorWithoutRightIsRefused()
{
    auto d = showDialog();
    // NORIGHT has a department right but no system right, so it is refused after the password
    // check and the dialog stays open.
    signInKeys(*d, QStringLiteral("NORIGHT"), QStringLiteral("nr123"));
    QTest::qWait(50);
    QCOMPARE(child<QLabel>(d.get(), "Label8")->text(), QStringLiteral("该员工无权操作该系统！"));
    QVERIFY(d->isVisible());
    QVERIFY(!Session().SignedIn);
}

void TestLogin::unknownHospitalEndsAfterTheSessionRow()
{
    auto d = showDialog();
    // WAIYUAN has a module right, but its department 103 was given hospital id 888888, which
    // XT_YYXX00 does not list.
    signInKeys(*d, QStringLiteral("WAIYUAN"), QStringLiteral("wy123"));
    // The dialog closes on its own; up to five seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 5000);
    QVERIFY(ProgramEndRequested());
    QVERIFY(!Session().SignedIn);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("警告"));
    QCOMPARE(shown[0].kind, MessageKind::Error);
    QCOMPARE(shown[0].text, QStringLiteral("您所登录科室的医院ID：(888888)不在系统中\n"
                                           "请联系管理员检查科室是否维护错误！"));
    // One session row for operator 1006: it was written before the unknown hospital ended the
    // program.
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_XTRZ00 where YGBH00 = 1006")).toLongLong(),
             qint64(1));
}

void TestLogin::cardModeWithoutReaderFallsBackToPassword()
{
    // DLFS00 '1' together with LoginType=1 asks for card sign-in, while the reader library named
    // in [ICK] does not exist.
    QVERIFY(m_database.exec(QStringLiteral("update XT_YYXT00 set DLFS00 = '1' where XTDM00 = 'Q'")));
    writeIni(QStringLiteral("LoginType=1\r\n[ICK]\r\nDLL=no-such-reader\r\n"));
    auto d = showDialog();
    auto *timer = child<QTimer>(d.get(), "TimerCheckIC");
    QVERIFY(timer->isActive());
    // Card polling starts at 300 ms.
    QCOMPARE(timer->interval(), 300);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(d.get(), "Label8")->text(), NoCardReaderText, 5000);
    // Restored at once so the following tests run in password mode even if a check below fails.
    QVERIFY(m_database.exec(QStringLiteral("update XT_YYXT00 set DLFS00 = '0' where XTDM00 = 'Q'")));
    // The fallback sets LoginType to "0", stops polling, and frees the name field and the confirm
    // button.
    QCOMPARE(Session().LoginType, QStringLiteral("0"));
    QVERIFY(!timer->isActive());
    QVERIFY(!child<QLineEdit>(d.get(), "edtUser")->isReadOnly());
    QVERIFY(child<QPushButton>(d.get(), "btnOK")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(d.get(), "edtUser"));
    QVERIFY(shown.isEmpty());
    // The password way works from here.
    signInKeys(*d, QStringLiteral("SHY01"), QStringLiteral("bad"));
    QCOMPARE(child<QLabel>(d.get(), "Label8")->text(), QStringLiteral("密码错误！"));
}

void TestLogin::cardModePollsEveryTwoSecondsWithoutCard()
{
    QVERIFY(m_database.exec(QStringLiteral("update XT_YYXT00 set DLFS00 = '1' where XTDM00 = 'Q'")));
    // The reader simulator is loaded; with ICK_SIM_CARD unset it has no card to read.
    writeIni(QStringLiteral("LoginType=1\r\n[ICK]\r\nDLL=%1\r\n").arg(QStringLiteral(ICK_SIMULATOR_PATH)));
    qunsetenv("ICK_SIM_CARD");
    auto d = showDialog();
    auto *timer = child<QTimer>(d.get(), "TimerCheckIC");
    // After a failed read the poll slows from 300 ms to 2000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(timer->interval(), 2000, 5000);
    QVERIFY(m_database.exec(QStringLiteral("update XT_YYXT00 set DLFS00 = '0' where XTDM00 = 'Q'")));
    QVERIFY(timer->isActive());
    QCOMPARE(Session().LoginType, QStringLiteral("1"));
    // Card mode stays: the name field is read-only and confirm disabled.
    QVERIFY(child<QLineEdit>(d.get(), "edtUser")->isReadOnly());
    QVERIFY(!child<QPushButton>(d.get(), "btnOK")->isEnabled());
    // The failed read told the operator once (the card display mode "0": a warning).
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].kind, MessageKind::Warning);
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
