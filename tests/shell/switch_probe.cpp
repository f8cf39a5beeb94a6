// A program that switches databases the way the program does, as real processes:
//   switch_probe first LOCKS MARKER    takes the single-instance lock in LOCKS, starts itself
//                                       anew as "second" (StartProgramAnew) and goes on ending
//                                       for two seconds
//   switch_probe keeper LOCKS MARKER   the same without handing its lock to the start
//   switch_probe second LOCKS MARKER   takes the lock and writes "held" or "busy" to MARKER
#include "app/Startup.h"
#include "shell/StartSequence.h"
#include "shell/TFrmZSKYCXKQH.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString mode = args[1], locks = args[2], marker = args[3];
    SingleInstance instance(QStringLiteral("rarizirovu"), locks);
    const bool held = instance.acquire();
    if (mode == QLatin1String("second")) {
        QFile out(marker);
        if (!out.open(QIODevice::WriteOnly))
            return 3;
        out.write(held ? "held" : "busy");
        return 0;
    }
    if (!held)
        return 4;
    if (mode == QLatin1String("first"))
        HoldProgramInstance(&instance);
    if (!StartProgramAnew(QCoreApplication::applicationFilePath(), {QStringLiteral("second"), locks, marker}))
        return 5;
    QThread::msleep(2000); // still ending: the window closes, the connections go
    HoldProgramInstance(nullptr);
    return 0;
}
