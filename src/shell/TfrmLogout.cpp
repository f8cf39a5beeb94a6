/*
 * Runs a sign-in dialog that replaces the current operator without restarting the program. The
 * operator gives a login name and password, or a staff card polled every two seconds, then picks a
 * department from a list. Leaving the password field runs VerifyOperator and loads the department
 * list, whose texts and ids are kept side by side in m_cmbDept and m_deptIds. The OK and 注销
 * buttons, or Enter on the list, then run confirm. It checks the department's hospital and the
 * system right, stores the new operator and department in the session and reopens the session log.
 * The dialog closes only through finish: with a sign-in, or when the program end is requested.
 */
#include "shell/TfrmLogout.h"

#include "app/AppError.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/SessionLog.h"
#include "db/SignIn.h"
#include "db/SignInStatements.h"
#include "services/CardReader.h"
#include "shell/OperatorDialogs.h"
#include "shell/TfrmLogin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TfrmLogout::TfrmLogout(int mode, QWidget *parent) : QDialog(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("frmLogout"));
    setWindowTitle(QStringLiteral("注销"));
    // A title bar with no close button; reject and closeEvent also refuse to close until finish
    // has run.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    buildLayout();
    m_timerCheckIC = new QTimer(this);
    m_timerCheckIC->setObjectName(QStringLiteral("TimerCheckIC"));
    // Polling starts at construction and runs in any mode, because TimerCheckICTimer returns at
    // once unless the session is in a card mode.
    m_timerCheckIC->setInterval(2000);
    connect(m_timerCheckIC, &QTimer::timeout, this, &TfrmLogout::TimerCheckICTimer);
    m_timerCheckIC->start();
    // Every focus change in the application arrives here, and focusChanged drops those outside
    // this dialog; the destructor disconnects it again.
    connect(qApp, &QApplication::focusChanged, this, &TfrmLogout::focusChanged);
}

TfrmLogout::~TfrmLogout()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TfrmLogout::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    m_label1 = new QLabel(QStringLiteral("请输入有效的用户名与口令"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(m_label1);
    auto *grid = new QGridLayout;
    m_edtUser = new QLineEdit(this);
    m_edtUser->setObjectName(QStringLiteral("edtUser"));
    m_edtUser->setMaxLength(LoginNameMaxLength);
    UseLoginNameCharacters(m_edtUser);
    m_edtPasswd = new QLineEdit(this);
    m_edtPasswd->setObjectName(QStringLiteral("edtPasswd"));
    m_edtPasswd->setEchoMode(QLineEdit::Password);
    UsePasswordCharacters(m_edtPasswd);
    m_cmbDept = new QComboBox(this);
    m_cmbDept->setObjectName(QStringLiteral("cmbDept"));
    m_cmbDept->setMinimumWidth(160);
    grid->addWidget(new QLabel(QStringLiteral("用户名"), this), 0, 0);
    grid->addWidget(m_edtUser, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("口  令"), this), 1, 0);
    grid->addWidget(m_edtPasswd, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("部  门"), this), 2, 0);
    grid->addWidget(m_cmbDept, 2, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    m_btnOK = new QPushButton(QStringLiteral("确定(&Y)"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnExit = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_btnExit->setObjectName(QStringLiteral("btnExit"));
    m_btnZX = new QPushButton(QStringLiteral("注销(&X)"), this);
    m_btnZX->setObjectName(QStringLiteral("btnZX"));
    for (QPushButton *b : {m_btnOK, m_btnExit, m_btnZX}) {
        // With auto-default off, no button takes Enter; eventFilter handles it instead.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    m_edtUser->installEventFilter(this);
    m_edtPasswd->installEventFilter(this);
    m_cmbDept->installEventFilter(this);
    connect(m_btnOK, &QPushButton::clicked, this, &TfrmLogout::btnOKClick);
    // "注销(&X)" signs in with what has been entered, as "确定(&Y)" does.
    connect(m_btnZX, &QPushButton::clicked, this, &TfrmLogout::btnOKClick);
}

void TfrmLogout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // FormShow runs on every showing, so each showing starts over with no attempts and no
    // department list.
    FormShow();
}

void TfrmLogout::FormShow()
{
    SessionContext &session = Session();
    // Cleared so the previous operator's sign-in does not let closeEvent accept a close.
    session.SignedIn = false;
    m_deptListLoaded = false;
    m_attempts = 0;
    m_deptIds.clear();
    m_edtUser->setText(session.OperatorCardNo);
    setUserEditable(true);
    m_btnExit->setEnabled(false);
    m_cmbDept->setEnabled(true);
    // LoginType "1" and "2" are the card modes that edtPasswdExit sets for results -3, -5 and -6.
    // In them the name stays empty and read-only until TimerCheckICTimer fills it from a card.
    if (session.LoginType == QLatin1String("1") || session.LoginType == QLatin1String("2")) {
        m_edtUser->clear();
        setUserEditable(false);
        m_btnOK->setEnabled(true);
        m_edtPasswd->setFocus();
        // Forgetting the last card lets the next timer tick read a card that is still in the
        // reader.
        m_lastCard.clear();
    } else {
        // The login name first, selected: leaving the password field runs the password check,
        // so an operator who starts there to type another name would be told "密码错误！".
        focusAndSelect(m_edtUser);
    }
}

void TfrmLogout::setUserEditable(bool editable)
{
    m_edtUser->setReadOnly(!editable);
    QPalette pal = m_edtUser->palette();
    // A read-only name field takes the button colour, so it looks locked.
    pal.setColor(QPalette::Base, editable ? QApplication::palette().color(QPalette::Base)
                                          : QApplication::palette().color(QPalette::Button));
    m_edtUser->setPalette(pal);
}

void TfrmLogout::focusAndSelect(QLineEdit *edit)
{
    edit->setFocus();
    edit->selectAll();
}

void TfrmLogout::focusChanged(QWidget *old, QWidget *now)
{
    // Only moves that land inside this visible dialog count. Moves during finish are ignored, so
    // no check runs while it closes.
    if (!now || !isAncestorOf(now) || m_finishing || !isVisible())
        return;
    leaving(old);
}

void TfrmLogout::leaving(QWidget *field)
{
    // eventFilter compares this counter before and after its own focus move to tell whether a
    // leave was reported.
    ++m_leaves;
    if (field == m_edtUser)
        edtUserExit();
    else if (field == m_edtPasswd)
        edtPasswdExit();
}

void TfrmLogout::edtUserExit()
{
    // A new name voids the department list of the previous one; confirm does nothing until
    // edtPasswdExit loads it again.
    m_deptListLoaded = false;
}

void TfrmLogout::readDeptKinds()
{
    DataSet &q = frmDB().qryCmd();
    q.open(SystemRowStatement(q.dialect(), Session().SystemCode));
    // No system row gives empty department kinds, which go into DeptListStatement as they are.
    m_deptKinds = q.isEmpty() ? QString() : q.text(QStringLiteral("BMXZ00")).trimmed();
    q.close();
}

void TfrmLogout::TimerCheckICTimer()
{
    // The card path of the sign-in: only in a card mode, and only while no login name is
    // there.
    SessionContext &session = Session();
    // Once a name is in the field, polling stops overwriting it.
    if (m_finishing || !m_edtUser->text().trimmed().isEmpty())
        return;
    if (session.LoginType != QLatin1String("1") && session.LoginType != QLatin1String("2"))
        return;
    if (!CardReaderInstalled())
        return;
    try {
        StaffCard card;
        // The card read last is skipped, so a card left in the reader is handled once per showing.
        if (!ReadStaffCard(card) || card.cardNo == m_lastCard)
            return;
        m_lastCard = card.cardNo;
        session.OperatorId = card.operatorId;
        DataSet &q = frmDB().qryCmd();
        q.open(CardHolderStatement(q.dialect(), session.OperatorId));
        const bool found = !q.isEmpty();
        m_edtUser->setText(found ? q.text(QStringLiteral("XKH000")).trimmed() : QString());
        q.close();
        // A card holder who is found gets the name filled in read-only; otherwise the field is
        // cleared and made editable so the name can be typed.
        setUserEditable(!found);
        m_btnOK->setEnabled(true);
        readDeptKinds();
        focusAndSelect(m_edtPasswd);
    } catch (const AppError &e) {
        ShowError(e.text());
    }
}

void TfrmLogout::edtPasswdExit()
{
    if (m_inExit || m_finishing)
        return;
    // Blocks nested calls while this one runs, such as calls caused by its own focus moves; Reset
    // clears the flag on every return path.
    m_inExit = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_inExit};

    SessionContext &session = Session();
    m_deptListLoaded = false;
    const QString user = m_edtUser->text().trimmed();
    if (user.isEmpty()) {
        focusAndSelect(m_edtUser);
        return;
    }
    const QString password = m_edtPasswd->text().trimmed();
    // Only non-empty passwords count. Five such tries take m_attempts to 5; the sixth reaches 6
    // and ends the program before it is verified.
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
    // The name is upper-cased first, so "super" typed in lower case is refused too.
    if (session.LoginName == QLatin1String("SUPER")) {
        ShowError(SuperRefusedText);
        return;
    }
    try {
        // A positive result is the operator id; zero or less is a result code judged by the switch
        // below.
        session.OperatorId =
            VerifyOperator(frmDB().qryCmd(), session.SystemCode, user, QString(), password);
        if (session.OperatorId > 0)
            readDeptKinds();
    } catch (const AppError &e) {
        ShowError(e.text());
        // On an error, a positive id is replaced by NoSystemRow before the switch judges it.
        if (session.OperatorId > 0)
            session.OperatorId = NoSystemRow;
    }

    switch (session.OperatorId) {
    // -1 and -4 return to the name-and-password mode with the name editable; the focus goes to the
    // name for -1 and to the password for -4.
    case -1:
    case -4:
        session.LoginType = QStringLiteral("0");
        ShowError(session.OperatorId == -1 ? QStringLiteral("用户名错误！") : WrongPasswordText);
        setUserEditable(true);
        focusAndSelect(session.OperatorId == -1 ? m_edtUser : m_edtPasswd);
        return;
    // -2 returns without a message of its own.
    case -2:
        return;
    // -3, -5 and -6 set a card mode, "2" for -6 and "1" otherwise; the name stays read-only and
    // the password is asked for again.
    case -3:
    case -5:
    case -6:
        session.LoginType = session.OperatorId == -6 ? QStringLiteral("2") : QStringLiteral("1");
        ShowError(session.OperatorId == -5 ? WrongPasswordText
                                           : QStringLiteral("不是合法的员工卡！"));
        setUserEditable(false);
        focusAndSelect(m_edtPasswd);
        return;
    default:
        break;
    }
    // 99999999 and any other negative code stop here without a department list.
    if (session.OperatorId == 99999999 || session.OperatorId < 0)
        return;
    try {
        loadDeptList();
    } catch (const AppError &e) {
        ShowError(e.text());
        return;
    }
    // Set only after the list is filled, so confirm refuses a list that failed to load.
    m_deptListLoaded = true;
    // A single department needs no choice. The click is queued so that it runs after the current
    // focus handling has returned.
    if (m_cmbDept->count() == 1)
        QMetaObject::invokeMethod(this, &TfrmLogout::btnOKClick, Qt::QueuedConnection);
    else
        m_cmbDept->setFocus();
}

void TfrmLogout::loadDeptList()
{
    const LoginSettings &ini = LoginIni();
    DeptListConditions c;
    c.loginName = m_edtUser->text().trimmed().toUpper();
    c.systemCode = Session().SystemCode;
    c.deptKinds = m_deptKinds;
    c.xzdlbm = ini.otherXzdlbm;
    c.deptOnly = ini.otherDeptOnly;
    c.hospitalId = ini.otherYyid00;
    // Both lists are rebuilt together, so entry i of the combo box belongs to m_deptIds[i];
    // confirm relies on this.
    m_cmbDept->clear();
    m_deptIds.clear();
    DataSet &q = frmDB().qryCmd();
    q.open(DeptListStatement(q.dialect(), c));
    // first() tells whether there is a row, and eof ends the loop too, so an empty result adds
    // nothing.
    for (bool more = q.first(); more && !q.eof(); more = q.next()) {
        m_cmbDept->addItem(q.text(QStringLiteral("BMMC00")));
        m_deptIds << q.value(QStringLiteral("BMBH00")).toLongLong();
    }
    q.close();
    if (m_cmbDept->count() > 0)
        m_cmbDept->setCurrentIndex(0);
}

void TfrmLogout::btnOKClick()
{
    if (m_finishing)
        return;
    try {
        confirm();
    } catch (const AppError &e) {
        ShowError(e.text());
        if (ProgramEndRequested())
            finish(QDialog::Rejected);
    }
}

void TfrmLogout::confirm()
{
    SessionContext &session = Session();
    // Cleared so that every early return leaves the session signed out and closeEvent keeps
    // refusing.
    session.SignedIn = false;
    const QString user = m_edtUser->text().trimmed();
    if (user.isEmpty())
        return;
    const QString dept = m_cmbDept->currentText();
    if (dept.isEmpty()) {
        focusAndSelect(m_edtPasswd);
        return;
    }
    // The list belongs to the name verified last; a changed name needs another password check
    // first.
    if (!m_deptListLoaded)
        return;
    QStringList names;
    for (int i = 0; i < m_cmbDept->count(); ++i)
        names << m_cmbDept->itemText(i);
    // The department is found by its text, so when two names are equal the first one's id is used.
    const qsizetype index = names.indexOf(dept);
    if (index < 0) {
        ShowError(QStringLiteral(" 请选择正确的部门！"));
        return;
    }

    // The department's hospital must be one the system knows.
    DataSet &general = frmDB().qryGeneral();
    QString hospital;
    try {
        general.open(DeptHospitalStatement(general.dialect(), m_deptIds.at(index)));
        hospital = general.isEmpty() ? QString() : general.value(0).toString();
        general.close();
    } catch (const AppError &) {
        // A failed lookup makes the hospital "-1", and the count query below then runs with that
        // value.
        hospital = QStringLiteral("-1");
    }
    QString count;
    try {
        general.open(DeptHospitalCountStatement(general.dialect(), hospital));
        count = general.isEmpty() ? QString() : general.value(0).toString();
        general.close();
    } catch (const AppError &) {
        count = QStringLiteral("-1");
    }
    // Only a count of exactly "0" blocks. An empty result or a failed count ("-1") lets the
    // sign-in go on. Example: a hospital of "-1" that counts 0 shows "(-1)" in the warning.
    if (count == QLatin1String("0")) {
        ShowCaptionMessage(QStringLiteral("警告"),
                           QStringLiteral("您所登录科室的医院ID：(") + hospital +
                               QStringLiteral(")不在系统中") + u'\n' +
                               QStringLiteral("请联系管理员，检查科室是否维护错误！"),
                           MessageKind::Error);
        return;
    }

    DataSet &q = frmDB().qryCmd();
    // "00" is the first-row code for this dialog, as opposed to "0" in the login dialog.
    q.open(SystemRightStatement(q.dialect(), session.SystemCode, user, QStringLiteral("00")));
    const bool allowed = !q.isEmpty();
    q.close();
    if (!allowed) {
        ShowError(QStringLiteral("该员工无权操作该系统！"));
        return;
    }

    // The new operator and department; the hospital stays.
    q.open(OperatorNameStatement(q.dialect(), session.OperatorId));
    if (!q.isEmpty()) {
        session.OperatorName = q.text(QStringLiteral("ZWXM00")).trimmed();
        session.OperatorCardNo = q.text(QStringLiteral("XKH000")).trimmed();
    }
    q.close();
    session.DeptName = dept.trimmed();
    session.DeptId = m_deptIds.at(index);
    CopyReportContext();

    // The previous operator's log is closed before the new one opens; if it cannot open, the
    // program ends.
    CloseSessionLog();
    if (!OpenSessionLog()) {
        RequestProgramEnd();
        finish(QDialog::Rejected);
        return;
    }
    // A refused workstation closes the dialog only when the check asked for the program end;
    // otherwise the operator stays here.
    if (!CheckWorkstation()) {
        if (ProgramEndRequested())
            finish(QDialog::Rejected);
        return;
    }
    // Set just before finish, so closeEvent accepts the close.
    session.SignedIn = true;
    session.LoginName = user.toUpper();
    finish(QDialog::Accepted);
}

void TfrmLogout::finish(int result)
{
    // The timer stops and m_finishing is set before done(), so no card read or focus check runs
    // during the close, and reject and closeEvent let it through.
    m_timerCheckIC->stop();
    m_finishing = true;
    done(result);
}

void TfrmLogout::reject()
{
    // No way back: the dialog closes with a sign-in, or when the program ends.
    if (m_finishing)
        QDialog::reject();
}

void TfrmLogout::closeEvent(QCloseEvent *event)
{
    if (m_finishing || Session().SignedIn)
        event->accept();
    else
        event->ignore();
}

bool TfrmLogout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter)
        return QDialog::eventFilter(watched, event);
    // Enter on the department list signs in, unless its pop-up is open; then the combo box gets
    // the key and picks the item.
    if (watched == m_cmbDept) {
        if (!m_cmbDept->view()->isVisible()) {
            btnOKClick();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched == m_edtUser || watched == m_edtPasswd) {
        // Enter moves on. While the dialog is not active yet Qt moves the focus without
        // telling: the leaving handler then runs here.
        QWidget *from = static_cast<QWidget *>(watched);
        const int before = m_leaves;
        focusNextChild();
        // If the focus move was reported, leaving has already run through focusChanged and is not
        // called twice.
        if (m_leaves == before)
            leaving(from);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
