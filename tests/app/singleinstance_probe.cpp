// Takes the single-instance lock in the folder given as argument, says "held" or "busy",
// and when it holds the lock keeps it until its standard input closes.
#include "app/Startup.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SingleInstance instance(QStringLiteral("rarizirovu"), QString::fromLocal8Bit(argv[1]));
    const bool held = instance.acquire();
    std::puts(held ? "held" : "busy");
    std::fflush(stdout);
    if (held) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, stdin)) {
        }
        instance.release();
    }
    return 0;
}
