/*
 * Loads the suite's public module library from the application folder on demand and calls its one
 * export, dll_public. Each call loads, resolves and unloads the library again, so no library
 * handle is kept between calls.
 */
#include "shell/PublicModules.h"

#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/Connections.h"
#include "shell/plugins/PublicModuleAbi.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibrary>

QString PublicModuleLibraryPath()
{
    return QDir(AppDirectory()).filePath(QStringLiteral("publicdll"));
}

bool PublicModuleLibraryAvailable()
{
    QLibrary library(PublicModuleLibraryPath());
    if (!library.load())
        return false;
    // Only the export's presence is checked; the library is unloaded before the result is
    // returned.
    const bool exported = library.resolve("dll_public") != nullptr;
    library.unload();
    return exported;
}

void CallPublicModule(const QString &moduleName)
{
    QLibrary library(PublicModuleLibraryPath());
    if (!library.load())
        return;
    const auto call = reinterpret_cast<RzDllPublic>(library.resolve("dll_public"));
    if (call) {
        const Tallvar &tallvar = ReportContext();
        // These byte arrays must outlive the call: RzTallvar and the call take only their
        // constData pointers, which stay valid while these locals exist.
        const QByteArray name = moduleName.toUtf8();
        const QByteArray operatorName = tallvar.OperatorName.toUtf8();
        const QByteArray cardNo = tallvar.OperatorCardNo.toUtf8();
        const QByteArray hospital = tallvar.HospitalName.toUtf8();
        const QByteArray dept = tallvar.DeptName.toUtf8();
        const QByteArray connection = ConnectionNameOf(MainAlias).toUtf8();
        const RzTallvar context{operatorName.constData(), cardNo.constData(), tallvar.OperatorId,
                                hospital.constData(),     dept.constData(),   tallvar.DeptId};
        const int rc = call(name.constData(), context, connection.constData(), qApp,
                            QGuiApplication::primaryScreen());
        // Every non-zero return gets the same message; the code itself is not shown.
        if (rc != 0)
            ShowError(QStringLiteral("dll_public   Error!"));
    }
    library.unload();
}
