#include "StartSequence.h"

#include "app/AppError.h"
#include "app/LoginIni.h"
#include "app/Messages.h"
#include "app/SessionContext.h"
#include "app/Startup.h"
#include "db/DataModule.h"
#include "db/PasswordForms.h"
#include "services/TfrmMessage.h"
#include "shell/TfrmLogin.h"

#if __has_include("shell/Tfrmmain.h")
#include "shell/Tfrmmain.h"
#define RZ_HAVE_MAIN_WINDOW 1
#endif

#include <QApplication>

#include <exception>
#include <memory>

namespace {

enum class Outcome { Continue, End };

// Sign-in, then the main window.
Outcome SignInAndRun()
{
    UseMessageBoxesForSignIn();
    Session().SignedIn = false;
    {
        TfrmLogin login;
        login.exec();
    }
    if (!Session().SignedIn || ProgramEndRequested())
        return Outcome::End;

    CopyReportContext();
#ifdef RZ_HAVE_MAIN_WINDOW
    if (!CreateMainWindow() || ProgramEndRequested())
        return Outcome::End;
    return Outcome::Continue;
#else
    ShowCaptionMessage(ApplicationTitle,
                       QStringLiteral("主窗口尚未完成：登录成功，程序到此结束。"), 2);
    return Outcome::End;
#endif
}

} // namespace

int RunProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    StartupPrepare();
    RegisterMessageWindow();

    std::unique_ptr<TfrmDB> dataModule;
    std::unique_ptr<SingleInstance> instance;
    try {
        ReadLoginIni();
        LoadPasswordKeys(LoginIniPath());
        // The data module with its connections closed; the login dialog opens them.
        dataModule = std::make_unique<TfrmDB>();

        instance = std::make_unique<SingleInstance>(ApplicationTitle);
        if (!instance->acquire() && LoginIni().otherSfdxtyx != QLatin1String("Y")) {
            ShowCaptionMessage(QStringLiteral("注意"), QStringLiteral("应用程序正在运行!"), 2);
            return 0;
        }

        if (SignInAndRun() == Outcome::End) {
            instance->release();
            return 0;
        }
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
