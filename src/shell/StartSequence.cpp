#include "StartSequence.h"

#include "app/AppError.h"
#include "app/LoginIni.h"
#include "app/Messages.h"
#include "app/SessionContext.h"
#include "app/Startup.h"
#include "db/PasswordForms.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace {

enum class Outcome { Continue, End };

// The steps after the single-instance check; they grow as the sign-in and the main window
// come in.
Outcome SignInAndRun()
{
    Session().SignedIn = false;
    ShowCaptionMessage(ApplicationTitle,
                       QStringLiteral("登录窗口尚未完成：程序启动到此为止。\n"
                                      "The sign-in is not built yet: the start ends here."),
                       2);
    return Outcome::End;
}

} // namespace

int RunProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    StartupPrepare();

    std::unique_ptr<SingleInstance> instance;
    try {
        ReadLoginIni();
        LoadPasswordKeys(LoginIniPath());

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
