#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QList>
#include <QString>

class DataSet;
class QAction;
class Tfrmmain;

// Module rights and the menu built from them. The modules of a program are the rows of
// XT_XTMK00; VW_XT_YHMKQX grants them to operators; operator 0 holds every module.

// The granted modules of a program (MKDM00, MKNBMC, MKWBMC).
Statement GrantedModulesStatement(const SqlDialect &dialect, const QString &systemCode,
                                  qint64 operatorId);
// The print template entries of a program with their template type names.
Statement PrintTemplateStatement(const SqlDialect &dialect, const QString &systemCode);
// The number of integrated reports the operator may use.
Statement IntegratedReportCountStatement(const SqlDialect &dialect, qint64 operatorId);
// The public modules of the suite, and those granted to the operator.
Statement PublicModulesStatement(const SqlDialect &dialect);
Statement GrantedPublicModulesStatement(const SqlDialect &dialect, qint64 operatorId);

// The part of an action's name that module rows name: up to the first "(", else up to the
// first "&", else the whole name.
QString ModuleNameOfAction(const QString &actionName);

// The picture that replaces the built-in background: the executable's path with its
// four-character extension (".exe") replaced by ".jpg", or with ".jpg" appended when it has
// none.
QString BackgroundPictureFile();

// Builds the menu of the main window for the signed-in operator (OperatorId, SystemCode of
// the session) on `query`: background picture, actions enabled by rights, print template
// items, the integrated report item, help items, public modules, and every disabled entry
// hidden. Errors of the template statement are ignored; the others reach the caller.
void BuildPermittedMenu(Tfrmmain &main, DataSet &query);

// Menu captions and handlers added by the menu building.
inline const QString IntegratedReportCaption = QStringLiteral("集成报表");
inline const QString NoticesCaption = QStringLiteral("消息查询");
inline const QString SkinsCaption = QStringLiteral("系统换肤");
inline const QString DatabaseSwitchCaption = QStringLiteral("正式库与查询库相互切换");
// The integrated report item's handler: hides the shortcut panel and opens "FrmBB_FORM".
void OpenIntegratedReport();
