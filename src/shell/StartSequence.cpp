/*
 * Runs the program from the application object to the event loop. It installs Qt's Chinese
 * translation, prepares the workstation and the shell hooks, and checks for an update. It then
 * reads the login configuration, builds the data module, takes the single-instance lock and signs
 * the operator in before entering the event loop. The lock is reachable through a function-static
 * pointer, so ReleaseProgramInstance can free it early, and that pointer is forgotten when the try
 * block is left. An AppError or standard exception while starting shows a message and gives exit
 * code 1.
 */
#include "StartSequence.h"

#include "app/AppError.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/Startup.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/PasswordForms.h"
#include "services/AutoUpdate.h"
#include "services/TFrmXT_Message.h"
#include "services/TfrmMessage.h"
#include "shell/ChildWindows.h"
#include "shell/ErrorDisplay.h"
#include "shell/OperatorDialogs.h"
#include "shell/Skins.h"
#include "shell/TFrmZSKYCXKQH.h"
#include "shell/TfrmLogin.h"
#include "shell/TfrmSetSkin.h"

#include "shell/Tfrmmain.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>
#include <memory>

namespace {

// A function-local static is initialised on first use, so the pointer is valid whenever
// HoldProgramInstance or ReleaseProgramInstance is first called.
SingleInstance *&programInstance()
{
    static SingleInstance *instance = nullptr;
    return instance;
}

enum class Outcome
{
    Continue,
    End
};

// Sign-in, then the main window.
Outcome SignInAndRun()
{
    UseMessageBoxesForSignIn();
    // The flag is cleared first, so only a sign-in completed in this dialog counts.
    Session().SignedIn = false;
    {
        // The inner scope destroys the login dialog before the skin, the password check and the
        // main window come.
        TfrmLogin login;
        login.exec();
    }
    if (!Session().SignedIn || ProgramEndRequested())
        return Outcome::End;
    ApplyUserSkin();

    // An automatic sign-in skips the password age and the notices.
    if (Session().AutoLogin != QLatin1String("Y")) {
        if (!CheckPasswordExpiry())
            return Outcome::End;
        CheckNoticesAtStart(Session().SystemCode);
        StartNoticeTimer();
    }

    CopyReportContext();
    if (!CreateMainWindow() || ProgramEndRequested())
        return Outcome::End;
    return Outcome::Continue;
}

} // namespace

void HoldProgramInstance(SingleInstance *instance) { programInstance() = instance; }

void ReleaseProgramInstance()
{
    if (programInstance())
        programInstance()->release();
}

int RunProgram(int argc, char **argv)
{
    TApplication app(argc, argv); // shows the errors no window catches
    // Qt's own buttons and dialogs ("是"/"否", print dialogs) speak the operators' language.
    QTranslator qtTranslator;
    // If the translation file does not load, Qt keeps its built-in texts and the start goes on.
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    StartupPrepare();
    RegisterMessageWindow();
    InstallOperatorDialogs();
    ShellHooks().skins = ShowSkinDialog;
    ShellHooks().databaseSwitch = ShowDatabaseSwitchDialog;
    // An updater that took over ends this start before anything else happens.
    if (CheckForUpdate(Session().SystemCode, 1))
        return 0;

    // Both owners are declared outside the try block. They live through the event loop and are
    // destroyed when RunProgram returns, the lock before the data module.
    std::unique_ptr<TfrmDB> dataModule;
    std::unique_ptr<SingleInstance> instance;
    try {
        ReadLoginIni();
        LoadPasswordKeys(LoginIniPath());
        // The data module with its connections closed; the login dialog opens them.
        dataModule = std::make_unique<TfrmDB>();

        instance = std::make_unique<SingleInstance>(ApplicationTitle);
        HoldProgramInstance(instance.get());
        // Forget's destructor clears the held pointer on every way out of the try block,
        // exceptions included, before the lock object itself is destroyed.
        struct Forget
        {
            ~Forget() { HoldProgramInstance(nullptr); }
        } forget;
        // When otherSfdxtyx is "Y", a second copy runs even though it did not get the lock.
        if (!instance->acquire() && LoginIni().otherSfdxtyx != QLatin1String("Y")) {
            ShowCaptionMessage(QStringLiteral("注意"), QStringLiteral("应用程序正在运行!"),
                               MessageKind::Information);
            return 0;
        }

        if (SignInAndRun() == Outcome::End) {
            instance->release();
            return 0;
        }
        // The lock is held for the whole event loop and released only after exec returns.
        const int rc = QApplication::exec();
        instance->release();
        return rc;
    } catch (const AppError &e) {
        ShowMessageDetail(QStringLiteral("错误"), QStringLiteral("初始化失败！") + e.text(), {}, 0);
    } catch (const std::exception &e) {
        ShowMessageDetail(QStringLiteral("错误"),
                          QStringLiteral("初始化失败！") + QString::fromLocal8Bit(e.what()), {}, 0);
    }
    return 1;
}
