// rarizirovu-passwd: the administrator's tool for the scrambled password forms.
//
//   rarizirovu-passwd salted SALT TEXT        the salted form (XT_DBMS00.SJKKL0, FirstLogin.INI)
//   rarizirovu-passwd operator NUMBER TEXT    the operator hash (BM_YGBM00.YHKL00)
//   rarizirovu-passwd unsalt FORM             the salt and the text of a salted form
//   rarizirovu-passwd legacy TEXT             the legacy form (BM_YGBM00.DLMM00, test data)
//
// Texts may also come from standard input ("-"), so a password need not stand in the
// shell's history. --ini FILE takes the keys from that Login.INI's [SECURITY] section, as
// the program does; without it the built-in keys are used.

#include "app/AppError.h"
#include "db/PasswordForms.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: rarizirovu-passwd [--ini LOGIN.INI] salted SALT TEXT\n"
               "       rarizirovu-passwd [--ini LOGIN.INI] operator NUMBER TEXT\n"
               "       rarizirovu-passwd [--ini LOGIN.INI] unsalt FORM\n"
               "       rarizirovu-passwd [--ini LOGIN.INI] legacy TEXT\n"
               "A TEXT or FORM of \"-\" is read from the first line of standard input.\n",
               stderr);
    return 2;
}

QString argOrStdin(const QString &arg)
{
    if (arg != QLatin1String("-"))
        return arg;
    QTextStream in(stdin);
    return in.readLine();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    try {
        if (args.size() >= 2 && args.at(0) == QLatin1String("--ini")) {
            if (!QFile::exists(args.at(1))) {
                std::fprintf(stderr, "no such file: %s\n", qPrintable(args.at(1)));
                return 2;
            }
            LoadPasswordKeys(args.at(1));
            args = args.mid(2);
        }
        if (args.isEmpty())
            return usage();
        const QString command = args.takeFirst();
        if (command == QLatin1String("salted") && args.size() == 2) {
            const QString plain = argOrStdin(args.at(1));
            const QString form = EncryptWithSalt(args.at(0), plain);
            if (form.isEmpty()) {
                std::fputs("the salt is longer than 8 characters\n", stderr);
                return 1;
            }
            // The form keeps 24 bytes, drops blanks and control bytes at the ends and stops
            // at a NUL: a text it would not give back unchanged is refused, not stored cut.
            if (DecryptWithSalt(form).plain != plain) {
                std::fputs("the salted form cannot keep this text unchanged (at most 24 GBK bytes, "
                           "no blanks or control characters at its ends, no NUL)\n",
                           stderr);
                return 1;
            }
            out << form << Qt::endl;
        } else if (command == QLatin1String("operator") && args.size() == 2) {
            bool ok = false;
            const qint64 number = args.at(0).toLongLong(&ok);
            if (!ok)
                return usage();
            const QString plain = argOrStdin(args.at(1));
            // The hash is taken over the salted form of the password: the same limits hold.
            if (DecryptWithSalt(EncryptWithSalt(QStringLiteral("0"), plain)).plain != plain) {
                std::fputs("the password form cannot keep this text unchanged (at most 24 GBK "
                           "bytes, no blanks or control characters at its ends, no NUL)\n",
                           stderr);
                return 1;
            }
            out << OperatorPasswordHash(number, plain) << Qt::endl;
        } else if (command == QLatin1String("unsalt") && args.size() == 1) {
            const SaltedText t = DecryptWithSalt(argOrStdin(args.at(0)));
            out << "salt: " << t.salt << Qt::endl << "text: " << t.plain << Qt::endl;
        } else if (command == QLatin1String("legacy") && args.size() == 1) {
            out << LegacyEncode(argOrStdin(args.at(0))) << Qt::endl;
        } else {
            return usage();
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
