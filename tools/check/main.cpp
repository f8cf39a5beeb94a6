// rarizirovu-check: the site preflight. Run it on a workstation pointed at the hospital's
// database before the first auditor signs in:
//
//   rarizirovu-check            (Login.INI of the program's folder, or of RARIZIROVU_HOME)
//
// It reads Login.INI, connects as the program does (bootstrap account, schema password from
// XT_DBMS00, main connection as the schema owner), asks the database to parse every
// statement of the catalogue without running it, and lists missing tables, views and
// columns, statements the database refuses and why, and CHAR columns that statements
// compare with a bound text. Exit status: 0 clean, 1 findings, 2 no connection.
#include "app/AppError.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "check/Preflight.h"
#include "db/DataModule.h"
#include "db/DbRoutines.h"
#include "db/SignIn.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void print(FILE *to, const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), to);
}

SignInPrompts consolePrompts()
{
    SignInPrompts p;
    p.error = [](const QString &caption, const QString &text) {
        print(stderr, caption + QStringLiteral(": ") + text);
    };
    p.info = p.error;
    p.detail = [](const QString &caption, const QString &message, const QString &details) {
        print(stderr, caption + QStringLiteral(": ") + message + u'\n' + details);
    };
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rarizirovu-check"));
    const QString description = QStringLiteral("rarizirovu-check");
    try {
        ReadLoginIni();
        Session().SystemCode = ThisSystemCode;
        TfrmDB module;
        SetSignInPrompts(consolePrompts());
        DataSet bootstrap(BootstrapAlias);
        if (!OpenMainConnection(bootstrap, module.qryCmd(), QStringLiteral("0"),
                                QStringLiteral("0"), description, ThisSystemCode)) {
            print(stderr, QStringLiteral("No connection to the database: nothing was checked."));
            return 2;
        }
        const QSqlDatabase db = module.mainConnection();
        print(stdout, QStringLiteral("Database: %1 through %2 as %3")
                          .arg(Session().ServerName, db.driverName(), Session().SchemaUser));
        const PreflightReport report =
            RunPreflight(db, CatalogueSettings{Session().SchemaUser.trimmed(), ThisSystemCode});
        ExecSql(QStringLiteral("RollBack"));
        print(stdout, report.text());
        return report.clean() ? 0 : 1;
    } catch (const AppError &e) {
        print(stderr, e.text());
        return 2;
    }
}
