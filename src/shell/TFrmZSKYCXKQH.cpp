/*
 * Two buttons take the production or query service name from the login settings and pass it to
 * switchTo. switchTo refuses a target that is undefined or already in use. Otherwise it closes the
 * dialog, releases the workstation, asks the program to end, writes the new name and starts a new
 * instance. The start and end steps are held in replaceable members set in the constructor, so the
 * switch can run without a real restart. StartProgramAnew releases the single-instance lock and
 * then starts the program detached.
 */
#include "shell/TFrmZSKYCXKQH.h"

#include "app/AppError.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DbRoutines.h"
#include "db/SessionLog.h"
#include "shell/StartSequence.h"
#include "shell/Tfrmmain.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QThread>

TFrmZSKYCXKQH::TFrmZSKYCXKQH(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmZSKYCXKQH"));
    setWindowTitle(QStringLiteral("正式库与查询库切换"));
    auto *layout = new QHBoxLayout(this);
    m_bitBtn1 = new QPushButton(QStringLiteral("切换正式库"), this);
    m_bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    m_bitBtn2 = new QPushButton(QStringLiteral("切换查询库"), this);
    m_bitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    layout->addWidget(m_bitBtn1);
    layout->addWidget(m_bitBtn2);
    connect(m_bitBtn1, &QPushButton::clicked, this, &TFrmZSKYCXKQH::BitBtn1Click);
    connect(m_bitBtn2, &QPushButton::clicked, this, &TFrmZSKYCXKQH::BitBtn2Click);
    // The replacement must report whether the program started, because false leads to the
    // missing-file warning below.
    startProgram = [](const QString &program) { return StartProgramAnew(program); };
    // Ends the event loops at once: no closing question, the workstation is released already.
    endProgram = [] { QCoreApplication::exit(0); };
}

void TFrmZSKYCXKQH::BitBtn1Click()
{
    switchTo(LoginIni().mainZskServerName.trimmed(), QStringLiteral("您没有定义正式库，无法切换!"),
             QStringLiteral("您当前使用的已经是正式库，无需切换!"));
}

void TFrmZSKYCXKQH::BitBtn2Click()
{
    switchTo(LoginIni().mainCxkServerName.trimmed(), QStringLiteral("您没有定义查询库，无法切换!"),
             QStringLiteral("您当前使用的已经是查询库，无需切换!"));
}

void TFrmZSKYCXKQH::switchTo(const QString &target, const QString &undefined,
                             const QString &alreadyInUse)
{
    // An empty name and the letter N both count as undefined, so a setting left at N is never used
    // as a target.
    if (target.isEmpty() || target == QLatin1String("N")) {
        ShowWarning(undefined);
        return;
    }
    if (Session().ServerName == target) {
        ShowWarning(alreadyInUse);
        return;
    }
    // This is set once the dialog has been accepted, so a failure after this point still ends the
    // program. Before it the program keeps running.
    bool ending = false;
    try {
        accept();
        ending = true;
        ReleaseWorkstation();
        // The default only asks the event loops to exit, so the code below still runs: the name is
        // written and the new instance is started from here.
        endProgram();
        QString error;
        if (!WriteServerName(target, &error))
            throw AppError(error);
        const QString program = QCoreApplication::applicationFilePath();
        // On success this instance pauses 100 ms before returning. On failure the warning names
        // the full program path.
        if (startProgram(program))
            QThread::msleep(100);
        else
            ShowWarning(QStringLiteral("缺少") + program +
                        QStringLiteral("文件,请拷贝该文件到应用程序目录下！"));
    } catch (const AppError &e) {
        try {
            // A failing rollback is swallowed so that the original error is still the one shown.
            ExecSql(QStringLiteral("RollBack"));
        } catch (const AppError &) {
        }
        ShowMessageDetail(QStringLiteral("错误"), e.text(), QString(), 0);
        if (ending)
            endProgram();
    }
}

bool StartProgramAnew(const QString &program, const QStringList &arguments)
{
    // The lock is released whether or not the start then succeeds; startDetached returns false
    // when the process cannot be launched.
    ReleaseProgramInstance();
    return QProcess::startDetached(program, arguments);
}

void ShowDatabaseSwitchDialog()
{
    // The dialog is parented to the main form and lives on the stack, so it is gone as soon as
    // exec returns.
    TFrmZSKYCXKQH dialog(MainForm());
    dialog.exec();
}
