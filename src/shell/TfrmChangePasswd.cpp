/*
 * The dialog checks the old password by looking up its hash, then stores the hash of the new one,
 * committing on success and rolling back on failure. chosenKind turns the radio buttons and the
 * session's LoginType into a PasswordKind. btnYesClick uses that one kind for both the look-up and
 * the update. FormShow runs on every show. It relabels the first radio button for IC sign-in and
 * hides both buttons unless XT_SFQYDEGMM is something other than N. Enter in any field only moves
 * the focus, so confirming always takes the button.
 */
#include "shell/TfrmChangePasswd.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/Parameters.h"
#include "db/PasswordForms.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Every password field is created masked and given an object name, so it can be found by that
// name.
QLineEdit *passwordEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

TfrmChangePasswd::TfrmChangePasswd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChangePasswd"));
    setWindowTitle(QStringLiteral("修改密码"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_edtOldPasswd = passwordEdit(this, "edtOldPasswd");
    m_edtNewPasswd = passwordEdit(this, "edtNewPasswd");
    m_edtAgainPasswd = passwordEdit(this, "edtAgainPasswd");
    UsePasswordCharacters(m_edtNewPasswd);
    UsePasswordCharacters(m_edtAgainPasswd);
    form->addRow(QStringLiteral("旧密码："), m_edtOldPasswd);
    form->addRow(QStringLiteral("新密码："), m_edtNewPasswd);
    form->addRow(QStringLiteral("再确认："), m_edtAgainPasswd);
    layout->addLayout(form);
    auto *kinds = new QHBoxLayout;
    m_rbtnDLMM = new QRadioButton(QStringLiteral("登录密码"), this);
    m_rbtnDLMM->setObjectName(QStringLiteral("RBtnDLMM"));
    m_rbtnDLMM->setChecked(true);
    m_rbtnPWD2 = new QRadioButton(QStringLiteral("第二个密码"), this);
    m_rbtnPWD2->setObjectName(QStringLiteral("RBtnPWD2"));
    kinds->addWidget(m_rbtnDLMM);
    kinds->addWidget(m_rbtnPWD2);
    kinds->addStretch();
    layout->addLayout(kinds);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnYes = new QPushButton(QStringLiteral("确定(&Q)"), this);
    m_btnYes->setObjectName(QStringLiteral("btnYes"));
    // Auto-default is off on both buttons so that Enter in a field never presses them; the event
    // filter turns Enter into a focus move instead.
    m_btnYes->setAutoDefault(false);
    m_btnCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    m_btnCancel->setObjectName(QStringLiteral("BtnCancel"));
    m_btnCancel->setAutoDefault(false);
    buttons->addWidget(m_btnYes);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    for (QLineEdit *edit : {m_edtOldPasswd, m_edtNewPasswd, m_edtAgainPasswd})
        edit->installEventFilter(this);
    connect(m_btnYes, &QPushButton::clicked, this, [this] { btnYesClick(); });
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmChangePasswd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is centred on the owner's top-level window. Without a parent it stays where Qt
    // placed it.
    if (QWidget *owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
    FormShow();
}

void TfrmChangePasswd::FormShow()
{
    m_rbtnDLMM->setText(Session().LoginType == QLatin1String("IC") ? QStringLiteral("IC卡密码")
                                                                   : QStringLiteral("登录密码"));
    // The parameter defaults to N, so when it is not set the choice of a second password stays
    // hidden.
    const bool second =
        GetCS(QStringLiteral("XT_SFQYDEGMM"), QStringLiteral("N")) != QLatin1String("N");
    m_rbtnDLMM->setVisible(second);
    m_rbtnPWD2->setVisible(second);
    // With the choice hidden, an earlier selection of the second password is undone, so chosenKind
    // cannot return Second.
    if (!second)
        m_rbtnDLMM->setChecked(true);
    m_edtOldPasswd->setFocus();
}

PasswordKind TfrmChangePasswd::chosenKind() const
{
    if (m_rbtnPWD2->isChecked())
        return PasswordKind::Second;
    // An IC sign-in changes the card password; every other sign-in changes the login password.
    return Session().LoginType == QLatin1String("IC") ? PasswordKind::Card : PasswordKind::Login;
}

bool TfrmChangePasswd::btnYesClick()
{
    const SessionContext &session = Session();
    const PasswordKind kind = chosenKind();
    // Both passwords are trimmed before hashing with the operator id, so leading and trailing
    // spaces never count.
    const auto hash = [&session](const QString &password) {
        return OperatorPasswordHash(session.OperatorId, password.trimmed());
    };
    DataSet &q = frmDB().qryGeneral();
    try {
        q.open(OldPasswordStatement(q.dialect(), kind, session.OperatorId,
                                    hash(m_edtOldPasswd->text())));
        // Any row from the old-password look-up counts as a match; an empty result means the old
        // password is wrong.
        const bool matches = !q.isEmpty();
        q.close();
        if (!matches) {
            ShowError(QStringLiteral("旧密码输入有误，修改失败！"));
            return false;
        }
    } catch (const AppError &e) {
        ShowError(e.text());
        return false;
    }
    const QString fresh = m_edtNewPasswd->text().trimmed();
    const QString again = m_edtAgainPasswd->text().trimmed();
    // This comparison comes after the old-password check, so a wrong old password is reported
    // first even when the new entries also differ.
    if (fresh != again) {
        ShowError(PasswordsDifferText);
        return false;
    }
    // This check follows the equality test because two empty entries pass that test and are
    // stopped only here.
    if (again.isEmpty()) {
        ShowError(EmptyPasswordRefusedText);
        m_edtNewPasswd->setFocus();
        return false;
    }
    try {
        // The update and the commit share one try. If either fails, the detail shown comes from
        // DbError when the exception is one, and from its text otherwise; a rollback is then
        // attempted.
        q.execute(NewPasswordStatement(q.dialect(), kind, session.OperatorId, hash(again)));
        ExecSql(QStringLiteral("Commit"));
    } catch (const AppError &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        ShowMessageDetail(QStringLiteral("提示"), PasswordChangeFailedText,
                          db ? db->details() : e.text(), 1);
        try {
            ExecSql(QStringLiteral("RollBack"));
        } catch (const AppError &) {
            // the connection is gone: nothing is pending any more
        }
        return false;
    }
    ShowInfo(PasswordChangedText);
    // Only the login kind updates the password kept in the session; card and second passwords are
    // not stored there.
    if (kind == PasswordKind::Login)
        Session().LoginPassword = again;
    accept();
    return true;
}

bool TfrmChangePasswd::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in an edit moves to the next field.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter is consumed here, so it never reaches the dialog's default handling and cannot
            // close the dialog.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
