// The public module library of this installation: shows the chosen module of the suite
// with the operator it runs for. Modules are the XT_XTMK00 rows of the suite code '+'.
#include "shell/plugins/PublicModuleAbi.h"

#include <QApplication>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

extern "C" Q_DECL_EXPORT int dll_public(const char *moduleName, RzTallvar context,
                                        const char *connectionName, void *application,
                                        void *screen)
{
    Q_UNUSED(screen);
    // A null module name, connection name or application pointer fails with 1 before anything else
    // is done.
    if (!moduleName || !connectionName || !application)
        return 1;
    // Passing false looks up the existing connection without opening it, so a connection the
    // program has not opened fails with 1.
    QSqlDatabase db = QSqlDatabase::database(QString::fromUtf8(connectionName), false);
    if (!db.isOpen())
        return 1;
    QSqlQuery query(db);
    // Only modules of the suite '+' are found, and MKNBMC is trimmed before comparing so that
    // padded stored names still match.
    query.prepare(QStringLiteral("select MKDM00,MKWBMC from XT_XTMK00 where XTDM00='+' and "
                                 "trim(MKNBMC)=:name"));
    query.bindValue(QStringLiteral(":name"), QString::fromUtf8(moduleName));
    // A failed query or no matching row also returns 1.
    if (!query.exec() || !query.next())
        return 1;
    const QString caption = query.value(1).toString().trimmed();
    const QString code = query.value(0).toString().trimmed();
    // The box is modal over the active window, and 0 is returned only after the user closes it.
    QMessageBox box(QMessageBox::Information, caption,
                    QStringLiteral("公共模块：%1（%2）\n操作员：%3（%4）\n科室：%5\n医院：%6")
                        .arg(caption, code, QString::fromUtf8(context.OperatorName))
                        .arg(context.OperatorId)
                        .arg(QString::fromUtf8(context.DeptName),
                             QString::fromUtf8(context.HospitalName)),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("PublicModuleBox"));
    box.exec();
    return 0;
}
