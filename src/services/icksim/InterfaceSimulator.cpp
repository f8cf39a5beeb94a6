// A stand-in for the insurance interface program that holds the card reader, for tests and
// demonstrations. It watches its folder for Request.txt and answers with reply.txt as the
// interface programs do (GBK, CRLF):
//
//   YYSFJK.EXE --dir DIR [--mode MODE] [--delay MS] [--value TEXT] [--cardno TEXT]
//              [--id TEXT] [--comm NAME] [--lifetime S]
//
//   MODE  answer   (default) answers each request at once
//         late     answers after --delay milliseconds
//         garbage  answers with bytes that are no reply
//         fail     answers "success=FALSE" with its reason in line 4
//         invalid  answers "success=FALSE" with "valid0=FALSE" in line 4
//         never    never answers (the request stays where it is)
//   --value   line 4 of a CPU card reply ("cardinfo=" + value)
//   --cardno, --id   lines 4 and 5 of an insurance card reply
//   --comm    the process name to show (as Wine shows a Windows program's file name)
//   --lifetime  ends by itself after this many seconds (default 600)
// Every request taken is appended to DIR/requests.log.
#include "app/Gbk.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QThread>

#include <sys/prctl.h>

namespace {

QString option(const QStringList &args, const QString &name, const QString &fallback = QString())
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

void writeReply(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += gbk::encode(line) + "\r\n";
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QDir dir(option(args, QStringLiteral("--dir"), QDir::currentPath()));
    const QString mode = option(args, QStringLiteral("--mode"), QStringLiteral("answer"));
    const int delay = option(args, QStringLiteral("--delay"), QStringLiteral("0")).toInt();
    const QString value = option(args, QStringLiteral("--value"));
    const QString cardNo = option(args, QStringLiteral("--cardno"));
    const QString id = option(args, QStringLiteral("--id"));
    const QString comm = option(args, QStringLiteral("--comm"));
    const int lifetime = option(args, QStringLiteral("--lifetime"), QStringLiteral("600")).toInt();
    if (!comm.isEmpty())
        prctl(PR_SET_NAME, comm.toLocal8Bit().constData(), 0, 0, 0);

    const QString request = dir.filePath(QStringLiteral("Request.txt"));
    const QString reply = dir.filePath(QStringLiteral("reply.txt"));
    QDeadlineTimer end(qint64(lifetime) * 1000);
    QByteArray lastSeen;
    while (!end.hasExpired()) {
        QThread::msleep(30);
        QFile file(request);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        file.close();
        if (mode == QLatin1String("never")) {
            if (text != lastSeen) {
                QFile log(dir.filePath(QStringLiteral("requests.log")));
                if (log.open(QIODevice::Append))
                    log.write(text);
                lastSeen = text;
            }
            continue;
        }
        QFile log(dir.filePath(QStringLiteral("requests.log")));
        if (log.open(QIODevice::Append))
            log.write(text);
        log.close();
        if (mode == QLatin1String("late"))
            QThread::msleep(delay);

        const QString section = gbk::decode(text).section(QLatin1Char('\n'), 0, 0).trimmed();
        QStringList lines = {section, QStringLiteral("reply=TRUE")};
        if (mode == QLatin1String("garbage")) {
            QSaveFile out(reply);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(QByteArray("\xff\xfe\x00garbage", 10));
                out.commit();
            }
            QFile::remove(request);
            continue;
        }
        if (mode == QLatin1String("fail")) {
            lines << QStringLiteral("success=FALSE") << QStringLiteral("error=读卡器未就绪");
        } else if (mode == QLatin1String("invalid")) {
            lines << QStringLiteral("success=FALSE") << QStringLiteral("valid0=FALSE");
        } else {
            lines << QStringLiteral("success=TRUE");
            if (section == QLatin1String("[reset]"))
                lines << QStringLiteral("cardinfo=") + value;
            else if (section == QLatin1String("[mzghsk]"))
                lines << QStringLiteral("cardno=") + cardNo << QStringLiteral("id0000=") + id;
        }
        // The reply first, then the request goes: the asking program waits for both.
        writeReply(reply, lines);
        QFile::remove(request);
    }
    return 0;
}
