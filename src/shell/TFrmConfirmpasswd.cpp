/*
 * Forces the operator to set a new login password once the old one has expired. The operator types
 * it twice. Button1Click checks that the two entries match and are not empty, stores the hash
 * through RenewPasswordStatement, commits and accepts. Button2Click closes the dialog only after a
 * successful change, and Enter in either edit moves the focus instead of pressing a button.
 */
#include "shell/TFrmConfirmpasswd.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/PasswordForms.h"
#include "shell/OperatorDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmConfirmpasswd::TFrmConfirmpasswd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmConfirmpasswd"));
    setWindowTitle(QStringLiteral("密码确认"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    m_hint = new QLabel(QStringLiteral("密码到期，请重新设置密码"), this);
    m_hint->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_hint->font();
    bold.setBold(true);
    m_hint->setFont(bold);
    m_hint->setStyleSheet(QStringLiteral("color: #b00000;"));
    layout->addWidget(m_hint);
    auto *form = new QFormLayout;
    m_edtNewPasswd = new QLineEdit(this);
    m_edtNewPasswd->setObjectName(QStringLiteral("edtNewPasswd"));
    m_edtNewPasswd->setEchoMode(QLineEdit::Password);
    m_edtAgainPasswd = new QLineEdit(this);
    m_edtAgainPasswd->setObjectName(QStringLiteral("edtAgainPasswd"));
    m_edtAgainPasswd->setEchoMode(QLineEdit::Password);
    // Both edits are held to the characters the login dialog accepts, so the new password can be
    // typed there.
    UsePasswordCharacters(m_edtNewPasswd);
    UsePasswordCharacters(m_edtAgainPasswd);
    form->addRow(QStringLiteral("新密码："), m_edtNewPasswd);
    form->addRow(QStringLiteral("再确认："), m_edtAgainPasswd);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_button1 = new QPushButton(QStringLiteral("确定(&Q)"), this);
    m_button1->setObjectName(QStringLiteral("Button1"));
    // Auto-default is off for both buttons, so Enter triggers neither; the event filter below
    // handles Enter instead.
    m_button1->setAutoDefault(false);
    m_button2 = new QPushButton(QStringLiteral("退出(&E)"), this);
    m_button2->setObjectName(QStringLiteral("Button2"));
    m_button2->setAutoDefault(false);
    buttons->addWidget(m_button1);
    buttons->addWidget(m_button2);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    m_edtNewPasswd->installEventFilter(this);
    m_edtAgainPasswd->installEventFilter(this);
    connect(m_button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_button2, &QPushButton::clicked, this, &TFrmConfirmpasswd::Button2Click);
}

void TFrmConfirmpasswd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is centred on the owner's top-level window, after QDialog::showEvent has given it
    // its size. Without an owner it keeps its default place.
    if (QWidget *owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
    m_edtNewPasswd->setFocus();
}

bool TFrmConfirmpasswd::Button1Click()
{
    // The flag is cleared on every attempt, so after a failed try Button2Click still refuses to
    // close.
    m_confirmed = false;
    const QString fresh = m_edtNewPasswd->text().trimmed();
    const QString again = m_edtAgainPasswd->text().trimmed();
    // Both texts are compared after trimming: "abc " and "abc" count as equal, and the trimmed
    // text is what gets hashed. Since a mismatch is checked first, two empty fields reach the
    // empty-password message.
    if (fresh != again) {
        ShowError(PasswordsDifferText);
        return false;
    }
    if (fresh.isEmpty()) {
        // An expired password is renewed by a real one: the empty password is refused.
        ShowError(EmptyPasswordRefusedText);
        m_edtNewPasswd->setFocus();
        return false;
    }
    const SessionContext &session = Session();
    DataSet &q = frmDB().qryGeneral();
    try {
        // Only the trimmed hash of operator number and password is bound. An explicit Commit
        // follows; if either step raises an AppError, a RollBack is tried.
        q.execute(
            RenewPasswordStatement(q.dialect(), session.OperatorId,
                                   OperatorPasswordHash(session.OperatorId, fresh).trimmed()));
        ExecSql(QStringLiteral("Commit"));
    } catch (const AppError &e) {
        // A database error shows its details; any other AppError shows its text.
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
    m_confirmed = true;
    accept();
    return true;
}

void TFrmConfirmpasswd::Button2Click()
{
    // Leaving is allowed only after a successful change; otherwise the operator is told to change
    // the password first.
    if (m_confirmed) {
        accept();
        return;
    }
    ShowAppMessage(QStringLiteral("请先修改密码！"), MessageKind::Plain);
    m_edtNewPasswd->setFocus();
}

bool TFrmConfirmpasswd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return and Enter move to the next field and are consumed, so the dialog never treats
        // them as a button press.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
