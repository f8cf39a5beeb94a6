/*
 * The file holds the sign-in dialog and the SQL statements it runs. The statement builders
 * assemble text line by line with named binds. In card mode the dialog polls the reader on a
 * timer, and a first connection's negative result code chooses between name and card entry.
 * Leaving the password field signs in or verifies, then loads the departments the operator may
 * choose. Confirming checks the department and system right, loads the operator context, opens the
 * session log and accepts. Every exit goes through finish, which stops the timers and sets
 * m_finishing so that later focus and queued handlers do nothing.
 */
#include "shell/TfrmLogin.h"

#include "app/AppError.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/DbRoutines.h"
#include "db/SessionLog.h"
#include "db/SignIn.h"
#include "services/CardReader.h"
#include "services/InterfaceFiles.h"
#include "shell/CardSignIn.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#if __has_include("db/Parameters.h")
#include "db/Parameters.h"
// This is defined only when the parameters header exists, and then confirm calls CreateParameters
// before accepting.
#define RZ_HAVE_PARAMETERS 1
#endif

namespace {

const QString Nl = QStringLiteral("\n");

QString joinLines(const QStringList &lines)
{
    return lines.join(Nl);
}

// Upper(XKH000) = the login name: the statement's operator look-up.
QString operatorByBadge()
{
    return QStringLiteral("Upper(XKH000)=:XKH000");
}

} // namespace

// ---------------------------------------------------------------- statements

Statement DeptListStatement(const SqlDialect &dialect, const DeptListConditions &c)
{
    // SUPER gets no rights join and no rights sub-select, so every active department is listed,
    // narrowed only by kind and hospital.
    const bool super = c.loginName == QLatin1String("SUPER");
    const bool kinds = !c.deptKinds.isEmpty();
    const QString code = c.systemCode;
    Statement s;
    QStringList lines;
    lines << QStringLiteral(" Select a.BMMC00,a.BMBH00 from BM_BMBM00 a  ");
    // For an ordinary operator with department kinds, the rights view is joined in as b so the
    // list can be ordered by its PLXH00.
    if (!super && kinds) {
        lines << QStringLiteral(",(Select BMBH00,PLXH00 from VW_XT_YHBMQX where XTDM00='%1'")
                     .arg(code)
              << QStringLiteral(
                     " and YGBH00=(select YGBH00 from BM_YGBM00 where CZBZ00='1' and %1)) b")
                     .arg(operatorByBadge());
    }
    lines << QStringLiteral(" where a.FLAG00='1'  ");
    if (!super && kinds)
        lines << QStringLiteral(" and a.BMBH00=b.BMBH00 ");
    QList<Statement::Bind> binds;
    // Each character of deptKinds becomes one bound value in the IN list; for example "12" gives
    // BMXZ0 = "1" and BMXZ1 = "2".
    if (kinds) {
        QStringList names;
        for (qsizetype i = 0; i < c.deptKinds.size(); ++i) {
            const QString name = QStringLiteral("BMXZ%1").arg(i);
            names << dialect.typed(u':' + name, SqlType::Text);
            binds << Statement::Bind{name, QString(c.deptKinds[i])};
        }
        lines << QStringLiteral(" and  a.BMXZ00 in (") + names.join(u',') + u')';
        if (!super) {
            // The XZDLBM, rights and DEPTONLY filters narrow only a non-SUPER list. A deptOnly of
            // "0" turns the last one off.
            if (!c.xzdlbm.isEmpty()) {
                lines << QStringLiteral(" and a.BMBH00=:XZDLBM");
                binds << Statement::Bind{QStringLiteral("XZDLBM"), c.xzdlbm.trimmed()};
            }
            lines << QStringLiteral(
                         " and a.BMBH00 in (Select BMBH00 from VW_XT_YHBMQX where XTDM00='%1'")
                         .arg(code)
                  << QStringLiteral(
                         " and YGBH00=(select YGBH00 from BM_YGBM00 where CZBZ00='1' and %1))")
                         .arg(operatorByBadge());
            if (c.deptOnly != QLatin1String("0")) {
                lines << QStringLiteral(" and a.BMBH00 =:DEPTONLY");
                binds << Statement::Bind{QStringLiteral("DEPTONLY"), c.deptOnly};
            }
        }
    } else {
        // Without department kinds, the list holds only the operator's own department.
        lines << QStringLiteral(
                     " and a.BMBH00=(select BMBH00 from BM_YGBM00 where CZBZ00='1' and %1)")
                     .arg(operatorByBadge());
    }
    // A non-empty hospital id narrows every case, SUPER included.
    if (!c.hospitalId.isEmpty()) {
        lines << QStringLiteral(" AND a.YYID00=:YYID00 ");
        binds << Statement::Bind{QStringLiteral("YYID00"), c.hospitalId};
    }
    lines << (!super && kinds ? QStringLiteral(" order by b.PLXH00,a.BH0000")
                              : QStringLiteral(" order by a.BH0000"));
    const QString text = joinLines(lines);
    Statement result(text);
    // XKH000 is bound only when some branch used it. SUPER with department kinds has no operator
    // look-up in its text.
    if (text.contains(QLatin1String(":XKH000")))
        result.bind(QStringLiteral("XKH000"), c.loginName);
    for (const auto &[name, value] : std::as_const(binds))
        result.bind(name, value);
    return result;
}

Statement SystemRightStatement(const SqlDialect &dialect, const QString &systemCode,
                               const QString &loginName, const QString &superCode)
{
    // The first branch compares the name as given with lowercase 'super'. The other branches find
    // the operator through XKH000, bound to the upper-cased name.
    const QString text = joinLines({
        QStringLiteral(" Select '%1' as XTDM00 from dual where ").arg(superCode),
        dialect.typed(QStringLiteral(":NAME"), SqlType::Text) + QStringLiteral("='super' union "),
        QStringLiteral(" Select XTDM00 from XT_ZBQX00 where XTDM00="),
        QStringLiteral("'%1' and ZBDM00 in (").arg(systemCode),
        QStringLiteral(" Select ZBDM00 from VW_XT_YHZB00 where YGBH00=(select YGBH00 "),
        QStringLiteral(" from BM_YGBM00 where CZBZ00='1' and %1))").arg(operatorByBadge()),
        QStringLiteral(" union "),
        QStringLiteral(" select XTDM00 from VW_XT_YHMKQX A where XTDM00='%1' and ").arg(systemCode),
        QStringLiteral(" YGBH00=(select YGBH00 from BM_YGBM00 where CZBZ00='1' and %1) ")
            .arg(operatorByBadge()),
    });
    return Statement(text)
        .bind(QStringLiteral("NAME"), loginName)
        .bind(QStringLiteral("XKH000"), loginName.toUpper());
}

Statement DeptHospitalCountStatement(const SqlDialect &dialect, const QString &hospitalId)
{
    // confirm treats a count of exactly 0 as a hospital id that is not in the system.
    return Statement(QStringLiteral("SELECT COUNT(1) FROM XT_YYXX00 WHERE YYID00 IN (%1) ")
                         .arg(dialect.typed(QStringLiteral(":YYID00"), SqlType::Text)))
        .bind(QStringLiteral("YYID00"), hospitalId);
}

Statement CardHolderStatement(const SqlDialect &, qint64 operatorId)
{
    return Statement(QStringLiteral(" Select XKH000 from BM_YGBM00 where YGBH00=:ygbh"))
        .bind(QStringLiteral("ygbh"), operatorId);
}

Statement InstanceStatement(const SqlDialect &dialect)
{
    return Statement(QStringLiteral(" Select INSTANCE_NAME,HOST_NAME from ") +
                     dialect.systemObject(QStringLiteral("V$INSTANCE")));
}

Statement SystemRowStatement(const SqlDialect &, const QString &systemCode)
{
    return Statement(QStringLiteral(" Select XTBB00,BBXH00,BMXZ00 from XT_YYXT00 where XTDM00='%1'")
                         .arg(systemCode));
}

// Each sign-in prompt is wired to a message helper: errors and information by caption and kind,
// questions through AskYesNo, and detailed messages with kind 1.
void UseMessageBoxesForSignIn()
{
    SignInPrompts prompts;
    prompts.error = [](const QString &caption, const QString &text) {
        ShowCaptionMessage(caption, text, MessageKind::Error);
    };
    prompts.info = [](const QString &caption, const QString &text) {
        ShowCaptionMessage(caption, text, MessageKind::Information);
    };
    prompts.askYesNo = [](const QString &text, const QString &caption) {
        return AskYesNo(text, caption);
    };
    prompts.detail = [](const QString &caption, const QString &message, const QString &details) {
        ShowMessageDetail(caption, message, details, 1);
    };
    prompts.callerDisplay = [](const QString &action, const QString &text) {
        ShowOnCallerDisplay(action, text);
    };
    SetSignInPrompts(prompts);
}

// ---------------------------------------------------------------- the dialog

namespace {

// Labels are placed by absolute geometry over the background picture and drawn translucent so the
// picture shows through.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QFont pixelFont(const QString &family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

const QList<QColor> &titleColours()
{
    static const QList<QColor> colours = {QColor(0, 0, 255), QColor(0, 128, 128),
                                          QColor(255, 0, 0)};
    return colours;
}

} // namespace

QPixmap TfrmLogin::BackgroundPicture()
{
    // A dlzmbj.jpg in the program's directory is used when it exists and loads; otherwise the
    // built-in resource is used.
    const QString own = QDir(AppDirectory()).filePath(QStringLiteral("dlzmbj.jpg"));
    QPixmap picture;
    if (QFile::exists(own) && picture.load(own))
        return picture;
    picture.load(QStringLiteral(":/shell/login_background.png"));
    return picture;
}

// m_qryCmd is built on the bootstrap alias and is passed to SysLogin alongside the shared command
// query.
TfrmLogin::TfrmLogin(QWidget *parent) : QDialog(parent), m_qryCmd(BootstrapAlias)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(LoginCaption);
    // The window is frameless and fixed at 400 by 300, the size that the absolute geometries below
    // assume.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(400, 300);
    setFont(pixelFont(QStringLiteral("宋体"), 12, false));
    m_qryCmd.setObjectName(QStringLiteral("qryCmd"));
    buildLayout();

    m_timerCheckIC = new QTimer(this);
    m_timerCheckIC->setObjectName(QStringLiteral("TimerCheckIC"));
    m_timerCheckIC->setSingleShot(false);
    connect(m_timerCheckIC, &QTimer::timeout, this, &TfrmLogin::TimerCheckICTimer);
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(500);
    connect(m_timer1, &QTimer::timeout, this, &TfrmLogin::Timer1Timer);

    connect(m_btnOK, &QPushButton::clicked, this, &TfrmLogin::btnOKClick);
    connect(m_btnExit, &QPushButton::clicked, this, &TfrmLogin::btnExitClick);
    // Every application-wide focus change arrives here; focusChanged keeps only those inside this
    // dialog.
    connect(qApp, &QApplication::focusChanged, this, &TfrmLogin::focusChanged);
}

TfrmLogin::~TfrmLogin()
{
    // The base class deletes the fields after this destructor, and the focus leaves them
    // then: no focus change may reach a dialog that is already half gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TfrmLogin::buildLayout()
{
    m_image2 = new QLabel(this);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setGeometry(0, 0, 400, 300);
    m_image2->setScaledContents(true);

    m_label5 = makeLabel(this, "Label5", QString(), QRect(0, 14, 400, 44));
    m_label5->setFont(pixelFont(QStringLiteral("隶书"), 32, true));
    m_label5->setAlignment(Qt::AlignCenter);
    m_label5->setStyleSheet(QStringLiteral("color: rgb(255,255,0);"));
    m_label6 = makeLabel(this, "Label6", QString(), QRect(0, 56, 400, 38));
    m_label6->setFont(pixelFont(QStringLiteral("隶书"), 27, true));
    m_label6->setAlignment(Qt::AlignCenter);

    m_label1 = makeLabel(this, "Label1", QStringLiteral("请输入有效的用户名与口令"),
                         QRect(110, 100, 220, 18));
    m_label2 = makeLabel(this, "Label2", QStringLiteral("用户名"), QRect(100, 126, 56, 22));
    m_label3 = makeLabel(this, "Label3", QStringLiteral("口  令"), QRect(100, 154, 56, 22));
    m_label4 = makeLabel(this, "Label4", QStringLiteral("部  门"), QRect(100, 182, 56, 22));

    m_edtUser = new QLineEdit(this);
    m_edtUser->setObjectName(QStringLiteral("edtUser"));
    m_edtUser->setGeometry(160, 126, 140, 22);
    m_edtUser->setMaxLength(LoginNameMaxLength); // no longer than the login column
    m_edtPasswd = new QLineEdit(this);
    m_edtPasswd->setObjectName(QStringLiteral("edtPasswd"));
    m_edtPasswd->setGeometry(160, 154, 140, 22);
    m_edtPasswd->setEchoMode(QLineEdit::Password);
    m_cmbDept = new QComboBox(this);
    m_cmbDept->setObjectName(QStringLiteral("cmbDept"));
    m_cmbDept->setGeometry(160, 182, 140, 22);
    m_cmbDept->setEditable(false);
    for (QLineEdit *edit : {m_edtUser, m_edtPasswd}) {
        edit->setContextMenuPolicy(Qt::NoContextMenu); // nothing pasted past the filters
        edit->installEventFilter(this);
        // what went wrong last time goes once the operator types again
        connect(edit, &QLineEdit::textEdited, this, [this] { m_label8->clear(); });
    }
    m_cmbDept->installEventFilter(this);

    m_btnOK = new QPushButton(QStringLiteral("确定(&Y)"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setGeometry(118, 216, 76, 26);
    m_btnExit = new QPushButton(QStringLiteral("退出(&X)"), this);
    m_btnExit->setObjectName(QStringLiteral("btnExit"));
    m_btnExit->setGeometry(214, 216, 76, 26);
    // Auto-default is off so that Enter in a field is handled by the event filter and never
    // presses a default button.
    for (QPushButton *b : {m_btnOK, m_btnExit})
        b->setAutoDefault(false);

    m_label7 = makeLabel(this, "Label7", QString(), QRect(10, 248, 380, 20));
    m_label7->setFont(pixelFont(QStringLiteral("宋体"), 16, false));
    m_label7->setStyleSheet(QStringLiteral("color: rgb(128,0,0);"));
    m_label7->setAlignment(Qt::AlignCenter);
    m_label8 = makeLabel(this, "Label8", QString(), QRect(6, 270, 388, 26));
    m_label8->setFont(pixelFont(QStringLiteral("楷体_GB2312"), 20, true));
    m_label8->setAlignment(Qt::AlignCenter);
    m_label8->setStyleSheet(QStringLiteral("color: rgb(200,0,0);"));

    setTabOrder(m_edtUser, m_edtPasswd);
    setTabOrder(m_edtPasswd, m_cmbDept);
    setTabOrder(m_cmbDept, m_btnOK);
    setTabOrder(m_btnOK, m_btnExit);
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows caused by show or exec reset the dialog. A spontaneous show from the window
    // system, such as a restore, keeps the current state.
    if (!event->spontaneous())
        FormShow();
}

void TfrmLogin::FormShow()
{
    SessionContext &session = Session();
    // 1. The background picture, also as the dialog's background brush.
    const QPixmap picture = BackgroundPicture();
    m_image2->setPixmap(picture);
    QPalette pal = palette();
    // The brush uses the picture scaled to the dialog's fixed size.
    pal.setBrush(QPalette::Window, QBrush(picture.scaled(size())));
    setPalette(pal);

    // 2. The query database warning.
    const QString server =
        ReadLoginIniKey(QStringLiteral("MAIN"), QStringLiteral("SERVERNAME"), QStringLiteral("N"));
    const QString queryServer = ReadLoginIniKey(
        QStringLiteral("MAIN"), QStringLiteral("CXKSERVERNAME"), QStringLiteral("N"));
    // When the main server name equals the query server name, the warning is shown; it stays until
    // the next show.
    m_label7->setText(server == queryServer ? QueryDatabaseWarning : QString());

    // 3. Centred; the title; a fresh state.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    m_timer1->start();
    // A fresh show forgets earlier attempts, the connection and the department list, so the next
    // leaving of the password field signs in anew.
    m_attempts = 0;
    m_connected = false;
    m_deptListLoaded = false;
    m_label5->setText(ApplicationTitle);
    m_label6->setText(ApplicationTitle);

    // 4. Staff card mode: poll the reader.
    if (session.LoginType == QLatin1String("1")) {
        startCardPolling(300);
        m_edtPasswd->setFocus();
    } else {
        m_edtUser->setFocus();
    }
    // 5, 6.
    session.WorkstationName = WorkstationHostName();
    m_deptIds.clear();
    m_cmbDept->clear();
    // 7. Signing in by itself.
    if (session.AutoLogin == QLatin1String("Y")) {
        m_edtUser->setText(session.AutoUser);
        m_edtPasswd->setText(session.AutoPass);
        m_edtPasswd->setFocus();
        // The Enter is queued so it arrives after the show has finished. The password field's
        // event filter treats it as moving on, and that runs the sign-in.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                QStringLiteral("\r"));
                QCoreApplication::sendEvent(m_edtPasswd, &press);
            },
            Qt::QueuedConnection);
    }
}

void TfrmLogin::Timer1Timer()
{
    // Each 500 ms tick paints the second title in the next of the three colours, in the order
    // blue, teal, red.
    const QColor colour = titleColours()[m_colour];
    m_colour = (m_colour + 1) % int(titleColours().size());
    m_label6->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

void TfrmLogin::setUserEditable(bool editable)
{
    // A read-only user field is tinted with the button colour so it looks fixed while still
    // showing the name.
    m_edtUser->setReadOnly(!editable);
    QPalette pal = m_edtUser->palette();
    pal.setColor(QPalette::Base, editable ? QApplication::palette().color(QPalette::Base)
                                          : QApplication::palette().color(QPalette::Button));
    m_edtUser->setPalette(pal);
}

void TfrmLogin::focusAndSelect(QLineEdit *edit)
{
    edit->setFocus();
    edit->selectAll();
}

void TfrmLogin::startCardPolling(int interval)
{
    // Restarting the timer also applies the new interval: 300 ms for a prompt first read, 2000 ms
    // between later polls.
    m_timerCheckIC->stop();
    m_timerCheckIC->setInterval(interval);
    m_timerCheckIC->start();
}

void TfrmLogin::stopCardPolling()
{
    m_timerCheckIC->stop();
}

// The Enter goes to whatever has the focus on a later event-loop pass. It is dropped once
// finishing, when hidden, or when the focus has left the dialog.
void TfrmLogin::postEnter()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            QWidget *target = focusWidget();
            if (m_finishing || !isVisible() || !target || !isAncestorOf(target))
                return;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(target, &press);
        },
        Qt::QueuedConnection);
}

void TfrmLogin::finish(int result)
{
    stopCardPolling();
    m_timer1->stop();
    // m_finishing is set before done so that focus changes caused by closing are ignored by
    // focusChanged and edtPasswdExit.
    m_finishing = true;
    done(result);
}

bool TfrmLogin::endIfRequested()
{
    // When an end of the program has been requested during a sign-in call, the dialog closes as
    // Rejected and the caller should return at once.
    if (!ProgramEndRequested())
        return false;
    finish(QDialog::Rejected);
    return true;
}

void TfrmLogin::afterCheck()
{
    // This runs after each successful connection or verification. It records the instance name and
    // reads this system's department kinds for loadDeptList.
    SyncClockWithServer();
    DataSet &q = frmDB().qryCmd();
    q.open(InstanceStatement(q.dialect()));
    if (!q.isEmpty())
        Session().DbInstanceName = q.text(QStringLiteral("INSTANCE_NAME"));
    q.open(SystemRowStatement(q.dialect(), Session().SystemCode));
    // The kinds are trimmed; an empty value limits the department list to the operator's own
    // department.
    if (!q.isEmpty())
        m_deptKinds = q.text(QStringLiteral("BMXZ00")).trimmed();
    q.close();
    PrepareCardSettings();
}

void TfrmLogin::TimerCheckICTimer()
{
    // The timer stops itself first; each path below decides whether polling starts again.
    m_timerCheckIC->stop();
    SessionContext &session = Session();
    try {
        // The first tick connects with "0" for both credentials. The result chooses the path: -1
        // and -4 switch to name entry and stop, while -3, -5 and -6 switch to card entry and go on
        // to read the card.
        if (!m_connected) {
            session.OperatorId =
                SysLogin(m_qryCmd, frmDB().qryCmd(), QStringLiteral("0"), QStringLiteral("0"),
                         ApplicationTitle, session.SystemCode);
            m_connected = true;
            if (endIfRequested())
                return;
            switch (session.OperatorId) {
            case -1:
                session.LoginType = QStringLiteral("0");
                setUserEditable(true);
                focusAndSelect(m_edtUser);
                return;
            case -2:
                // For -2 the connection flag is cleared and polling is not restarted, so the next
                // leaving of the password field connects again.
                m_connected = false;
                return;
            case -3:
            case -5:
                session.LoginType = QStringLiteral("1");
                setUserEditable(false);
                focusAndSelect(m_edtPasswd);
                break;
            case -4:
                session.LoginType = QStringLiteral("0");
                setUserEditable(true);
                focusAndSelect(m_edtPasswd);
                return;
            case -6:
                session.LoginType = QStringLiteral("2");
                setUserEditable(false);
                focusAndSelect(m_edtPasswd);
                break;
            default:
                break;
            }
        }
        if (m_connected)
            afterCheck();
        // Only card types 1 and 2 go on to the reader; name mode stops after the connection.
        if (session.LoginType != QLatin1String("1") && session.LoginType != QLatin1String("2"))
            return;
        if (!CardReaderInstalled()) {
            // No reader on this workstation: sign in with name and password.
            session.LoginType = QStringLiteral("0");
            setUserEditable(true);
            m_btnOK->setEnabled(true);
            focusAndSelect(m_edtUser);
            // After the focus moved: leaving the password field clears the status line.
            m_label8->setText(NoCardReaderText);
            return;
        }
        m_btnOK->setEnabled(false);
        m_edtPasswd->setFocus();
        // Events are processed once so that the disabled button and the focus are painted before
        // the card is read.
        QCoreApplication::processEvents();
        CardHolder holder;
        if (!ReadCardHolder(holder)) {
            // No card is present yet, so polling resumes every 2 s unless the dialog is closing.
            if (!m_finishing)
                startCardPolling(2000);
            return;
        }
        session.OperatorId = holder.card.operatorId;
        m_edtUser->setText(holder.loginName);
        // A holder with a staff row fixes the user name; otherwise the name stays editable.
        setUserEditable(!holder.hasStaffRow);
        m_btnOK->setEnabled(true);
    } catch (const AppError &e) {
        ShowError(e.text());
    }
}

void TfrmLogin::focusChanged(QWidget *old, QWidget *now)
{
    // Leaving a field for another control of this dialog; a message box or another window
    // taking the focus is not leaving it.
    if (!now || !isAncestorOf(now) || m_finishing || !isVisible())
        return;
    leaving(old);
}

void TfrmLogin::leaving(QWidget *field)
{
    // m_leaves counts every leaving, so moveFocusOn can tell whether the focus signal has already
    // run the handler.
    ++m_leaves;
    if (field == m_edtUser)
        edtUserExit();
    else if (field == m_edtPasswd)
        edtPasswdExit();
}

void TfrmLogin::moveFocusOn(QWidget *from)
{
    // Moving the focus runs the leaving handler through the application's focus change;
    // while the window is not active yet Qt moves the focus without telling, so the
    // handler runs here.
    const int before = m_leaves;
    focusNextChild();
    // For example, before the window is active, Tab from the password field moves the focus
    // without a signal. m_leaves is then unchanged and the handler runs here.
    if (m_leaves == before && focusWidget() != from)
        leaving(from);
}

void TfrmLogin::edtUserExit()
{
    // Leaving the user field drops the connection, so the password field then runs a full SysLogin
    // instead of VerifyOperator.
    m_connected = false;
    m_deptListLoaded = false;
}

void TfrmLogin::edtPasswdExit()
{
    // m_inExit stops re-entry through focus moves and message boxes raised inside this handler;
    // Reset clears it on every return.
    if (m_inExit || m_finishing)
        return;
    m_inExit = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_inExit};

    SessionContext &session = Session();
    m_deptListLoaded = false;
    m_label8->clear();
    const QString user = m_edtUser->text().trimmed();
    if (user.isEmpty()) {
        focusAndSelect(m_edtUser);
        return;
    }
    const QString password = m_edtPasswd->text().trimmed();
    // Only leavings with a non-empty password are counted. The sixth such leaving since the dialog
    // was shown ends the program.
    if (!password.isEmpty()) {
        ++m_attempts;
        if (m_attempts >= 6) {
            ShowError(QStringLiteral("五次登录不成功,退出系统!"));
            RequestProgramEnd();
            finish(QDialog::Rejected);
            return;
        }
    }
    session.LoginName = user.toUpper();
    // The name is upper-cased before this test, so SUPER is refused in any spelling.
    if (session.LoginName == QLatin1String("SUPER")) {
        m_label8->setText(SuperRefusedText);
        return;
    }
    try {
        // When already connected, only the operator is verified. Otherwise a full sign-in runs and
        // the typed password is remembered in the session.
        if (m_connected) {
            session.OperatorId =
                VerifyOperator(frmDB().qryCmd(), session.SystemCode, user, QString(), password);
        } else {
            session.OperatorId = SysLogin(m_qryCmd, frmDB().qryCmd(), password, user,
                                          ApplicationTitle, session.SystemCode);
            session.LoginPassword = password;
        }
        if (endIfRequested())
            return;
        if (session.OperatorId > 0) {
            m_connected = true;
            afterCheck();
        }
    } catch (const AppError &e) {
        ShowError(e.text());
        if (endIfRequested())
            return;
        // A positive id whose follow-up failed is replaced by NoSystemRow before the result is
        // examined.
        if (session.OperatorId > 0)
            session.OperatorId = NoSystemRow;
    }

    // Each negative code sets the sign-in type, the status text and the focus. Card codes restart
    // polling: 300 ms after an invalid card, 2000 ms after a wrong password.
    switch (session.OperatorId) {
    case -1:
        session.LoginType = QStringLiteral("0");
        m_label8->setText(QStringLiteral("用户名错误！"));
        setUserEditable(true);
        focusAndSelect(m_edtUser);
        stopCardPolling();
        return;
    case -2:
        setUserEditable(true);
        m_edtUser->setFocus();
        stopCardPolling();
        m_label8->setText(QStringLiteral("用户名或密码错误！"));
        return;
    case -3:
        session.LoginType = QStringLiteral("1");
        m_label8->setText(QStringLiteral("不是合法的员工卡！"));
        setUserEditable(false);
        focusAndSelect(m_edtPasswd);
        startCardPolling(300);
        return;
    case -4:
        session.LoginType = QStringLiteral("0");
        m_label8->setText(QStringLiteral("密码错误！"));
        setUserEditable(true);
        focusAndSelect(m_edtUser);
        stopCardPolling();
        return;
    case -5:
        session.LoginType = QStringLiteral("1");
        m_label8->setText(QStringLiteral("密码错误！"));
        setUserEditable(false);
        focusAndSelect(m_edtPasswd);
        startCardPolling(2000);
        return;
    case -6:
        session.LoginType = QStringLiteral("2");
        m_label8->setText(QStringLiteral("不是合法的员工卡！"));
        setUserEditable(false);
        focusAndSelect(m_edtPasswd);
        startCardPolling(300);
        return;
    default:
        break;
    }
    stopCardPolling();
    // 99999999 and every other negative value mean failure. A status text already set is kept;
    // otherwise a generic one is shown.
    if (session.OperatorId == 99999999 || session.OperatorId < 0) {
        if (m_label8->text().isEmpty())
            m_label8->setText(QStringLiteral("用户名或密码错误！"));
        return;
    }
    try {
        loadDeptList();
    } catch (const AppError &e) {
        ShowError(e.text());
        return;
    }
    m_deptListLoaded = true;
    // With a single department or auto sign-in the dialog goes on by itself: the Enter reaches the
    // department box, and Enter there confirms.
    if (m_cmbDept->count() == 1 || session.AutoLogin == QLatin1String("Y"))
        postEnter();
}

void TfrmLogin::loadDeptList()
{
    const LoginSettings &ini = LoginIni();
    DeptListConditions c;
    c.loginName = m_edtUser->text().trimmed().toUpper();
    c.systemCode = Session().SystemCode;
    c.deptKinds = m_deptKinds;
    c.xzdlbm = ini.otherXzdlbm;
    c.deptOnly = ini.otherDeptOnly;
    c.hospitalId = ini.otherYyid00;
    m_cmbDept->clear();
    m_deptIds.clear();
    DataSet &q = frmDB().qryCmd();
    q.open(DeptListStatement(q.dialect(), c));
    // Names and ids are appended together, so item i of the box always matches m_deptIds[i].
    for (bool more = q.first(); more && !q.eof(); more = q.next()) {
        m_cmbDept->addItem(q.text(QStringLiteral("BMMC00")));
        m_deptIds << q.value(QStringLiteral("BMBH00")).toLongLong();
    }
    q.close();
    if (m_cmbDept->count() > 0)
        m_cmbDept->setCurrentIndex(0);
}

void TfrmLogin::btnOKClick()
{
    try {
        confirm();
    } catch (const AppError &e) {
        ShowError(e.text());
        endIfRequested();
    }
}

void TfrmLogin::confirm()
{
    SessionContext &session = Session();
    // SignedIn stays false on every early return; only a complete confirmation sets it.
    session.SignedIn = false;
    const QString user = m_edtUser->text().trimmed();
    if (user.isEmpty()) {
        m_label8->setText(QStringLiteral("请输入用户名（胸卡号）！"));
        return;
    }
    // An unloaded list means the password has not been checked since the last change, so the check
    // runs first, and it may end the dialog.
    if (!m_deptListLoaded) {
        m_edtPasswd->setFocus();
        edtPasswdExit();
        if (m_finishing)
            return;
    }
    const QString dept = m_cmbDept->currentText();
    if (dept.isEmpty()) {
        focusAndSelect(m_edtUser);
        return;
    }
    QStringList names;
    for (int i = 0; i < m_cmbDept->count(); ++i)
        names << m_cmbDept->itemText(i);
    // The chosen name must appear in the list. LoadOperatorContext then gets all the names, their
    // ids and the chosen name.
    if (!names.contains(dept)) {
        m_label8->setText(QStringLiteral("请选择正确的部门！"));
        return;
    }
    DataSet &q = frmDB().qryCmd();
    q.open(SystemRightStatement(q.dialect(), session.SystemCode, user));
    const bool allowed = !q.isEmpty();
    q.close();
    if (!allowed) {
        m_label8->setText(QStringLiteral("该员工无权操作该系统！"));
        return;
    }

    LoadOperatorContext(names, m_deptIds, dept);
    if (endIfRequested())
        return;
    if (!OpenSessionLog()) {
        RequestProgramEnd();
        finish(QDialog::Rejected);
        return;
    }
    // A failed workstation check leaves the dialog open unless an end of the program was requested
    // meanwhile.
    if (!CheckWorkstation()) {
        endIfRequested();
        return;
    }

    QString count;
    DataSet &general = frmDB().qryGeneral();
    try {
        general.open(DeptHospitalCountStatement(general.dialect(), session.DeptHospitalId));
        count = general.isEmpty() ? QString() : general.value(0).toString();
        general.close();
    } catch (const AppError &) {
        // A failed count query gives -1, which is not 0, so signing in goes on; only an explicit
        // zero ends the program.
        count = QStringLiteral("-1");
    }
    if (count == QLatin1String("0")) {
        ShowCaptionMessage(QStringLiteral("警告"),
                           QStringLiteral("您所登录科室的医院ID：(") + session.DeptHospitalId +
                               QStringLiteral(")不在系统中") + u'\n' +
                               QStringLiteral("请联系管理员检查科室是否维护错误！"),
                           MessageKind::Error);
        RequestProgramEnd();
        finish(QDialog::Rejected);
        return;
    }
#ifdef RZ_HAVE_PARAMETERS
    CreateParameters(session.SystemCode);
#endif
    session.SignedIn = true;
    finish(QDialog::Accepted);
}

void TfrmLogin::btnExitClick()
{
    if (AskYesNoWithoutIcon(QStringLiteral("    要退出该系统吗?   "), QStringLiteral("确认"))) {
        Session().SignedIn = false;
        RequestProgramEnd();
        finish(QDialog::Rejected);
        return;
    }
    // When the answer is no, the focus returns to the password field in card modes and to the user
    // field in name mode.
    focusAndSelect(Session().LoginType != QLatin1String("0") ? m_edtPasswd : m_edtUser);
}

void TfrmLogin::reject()
{
    // Escape anywhere.
    if (m_finishing) {
        // Once finishing, the base reject closes without asking; otherwise Escape asks first and
        // ends the program on yes.
        QDialog::reject();
        return;
    }
    if (AskYesNo(QStringLiteral("真得要退出该系统吗?"), QStringLiteral("退出系统"))) {
        RequestProgramEnd();
        finish(QDialog::Rejected);
    }
}

void TfrmLogin::closeEvent(QCloseEvent *event)
{
    // A close from the window system asks the same question, but it closes without asking once the
    // operator is signed in or the dialog is finishing.
    if (m_finishing || Session().SignedIn) {
        QDialog::closeEvent(event);
        return;
    }
    if (AskYesNo(QStringLiteral("真得要退出该系统吗?"), QStringLiteral("退出系统"))) {
        m_finishing = true;
        stopCardPolling();
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

namespace {

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// edtUser: backspace, Enter, digits and Latin letters.
bool userCharAllowed(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// edtPasswd: printable ASCII from "!" to "~" but the quotes and the backslash.
bool passwordCharAllowed(QChar c)
{
    return c >= u'!' && c <= u'~' && c != u'"' && c != u'\'' && c != u'\\';
}

} // namespace

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_cmbDept) {
        // Enter on the department box confirms, unless its drop-down is open, where Enter picks
        // the item instead.
        if (isEnter(key) && !m_cmbDept->view()->isVisible()) {
            btnOKClick();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched != m_edtUser && watched != m_edtPasswd)
        return QDialog::eventFilter(watched, event);
    // A plain Tab, or one carrying only the keypad flag, is treated like Enter; Shift+Tab arrives
    // as Backtab and moves back normally.
    if (isEnter(key) || (key->key() == Qt::Key_Tab && !(key->modifiers() & ~Qt::KeypadModifier))) {
        moveFocusOn(static_cast<QWidget *>(watched)); // Tab goes on as Enter does
        return true;
    }
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Escape ||
        key->key() == Qt::Key_Backtab)
        return QDialog::eventFilter(watched, event);
    const QString text = key->text();
    if (text.isEmpty())
        return QDialog::eventFilter(watched, event); // movement keys, Delete
    const bool allowed =
        watched == m_edtUser ? userCharAllowed(text[0]) : passwordCharAllowed(text[0]);
    // Text longer than one character is dropped whole, as is any single character outside the
    // field's allowed set.
    if (!allowed || text.size() > 1)
        return true;
    return QDialog::eventFilter(watched, event);
}
