// The main shell's part of the statement catalogue (see db/StatementCatalogue.h): the login
// dialog, the skins and the menu rights.
#include "db/StatementCatalogue.h"
#include "shell/MenuRights.h"
#include "shell/OperatorDialogs.h"
#include "shell/Skins.h"
#include "shell/TfrmLogin.h"

namespace {

// Builds each shell statement with fixed sample arguments (operator 1002, hospital "350211",
// department "3001") and adds it under a name. Variants of one builder get a "/suffix" name, so
// each combination of conditions has its own entry.
void addShellStatements(StatementCatalogue &c)
{
    const SqlDialect &d = c.dialect();
    const QString systemCode = c.settings().systemCode;

    // Login dialog
    DeptListConditions kinds;
    kinds.loginName = QStringLiteral("SHY01");
    kinds.systemCode = systemCode;
    kinds.deptKinds = QStringLiteral("09");
    kinds.deptOnly = QStringLiteral("0");
    c.add(QStringLiteral("DeptListStatement/granted departments"), DeptListStatement(d, kinds));
    // This variant adds the xzdlbm, the department "3001" in place of deptOnly "0", and one
    // hospital id to the base conditions.
    DeptListConditions restricted = kinds;
    restricted.xzdlbm = QStringLiteral("3001");
    restricted.deptOnly = QStringLiteral("3001");
    restricted.hospitalId = QStringLiteral("350211");
    c.add(QStringLiteral("DeptListStatement/one department of one hospital"),
          DeptListStatement(d, restricted));
    // Only the login name differs from the base: "SUPER" instead of "SHY01".
    DeptListConditions super = kinds;
    super.loginName = QStringLiteral("SUPER");
    c.add(QStringLiteral("DeptListStatement/super"), DeptListStatement(d, super));
    DeptListConditions ownDept = kinds;
    // With the department kinds cleared, the base conditions give the own-department variant.
    ownDept.deptKinds.clear();
    c.add(QStringLiteral("DeptListStatement/own department"), DeptListStatement(d, ownDept));
    c.add(QStringLiteral("SystemRightStatement"),
          SystemRightStatement(d, systemCode, QStringLiteral("shy01")));
    // The log-out entry differs from the one above only by the extra argument "00".
    c.add(QStringLiteral("SystemRightStatement/log-out"),
          SystemRightStatement(d, systemCode, QStringLiteral("shy01"), QStringLiteral("00")));
    c.add(QStringLiteral("DeptHospitalCountStatement"),
          DeptHospitalCountStatement(d, QStringLiteral("350211")));
    c.add(QStringLiteral("CardHolderStatement"), CardHolderStatement(d, 1002));
    c.add(QStringLiteral("InstanceStatement"), InstanceStatement(d));
    c.add(QStringLiteral("SystemRowStatement"), SystemRowStatement(d, systemCode));

    // Skins
    c.add(QStringLiteral("SkinChoiceStatement"), SkinChoiceStatement(d, 1002));
    c.add(QStringLiteral("DeleteSkinChoiceStatement"), DeleteSkinChoiceStatement(d, 1002));
    c.add(QStringLiteral("StoreSkinChoiceStatement"),
          StoreSkinChoiceStatement(d, 1002, QStringLiteral("高对比度.skn")));

    // Menu rights
    c.add(QStringLiteral("GrantedModulesStatement"), GrantedModulesStatement(d, systemCode, 1002));
    c.add(QStringLiteral("PrintTemplateStatement"), PrintTemplateStatement(d, systemCode));
    c.add(QStringLiteral("IntegratedReportCountStatement"),
          IntegratedReportCountStatement(d, 1002));
    c.add(QStringLiteral("PublicModulesStatement"), PublicModulesStatement(d));
    c.add(QStringLiteral("GrantedPublicModulesStatement"), GrantedPublicModulesStatement(d, 0));

    // Lock, change password, password expiry
    const QString hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // There is one entry per PasswordKind for the old- and new-password statements, since each
    // kind names a different password column. The same hash text is used in all of them and is
    // bound as a value.
    c.add(QStringLiteral("OldPasswordStatement/login"), OldPasswordStatement(d, PasswordKind::Login, 1002, hash));
    c.add(QStringLiteral("OldPasswordStatement/second"), OldPasswordStatement(d, PasswordKind::Second, 1002, hash));
    c.add(QStringLiteral("OldPasswordStatement/card"), OldPasswordStatement(d, PasswordKind::Card, 1002, hash));
    c.add(QStringLiteral("NewPasswordStatement/login"), NewPasswordStatement(d, PasswordKind::Login, 1002, hash));
    c.add(QStringLiteral("NewPasswordStatement/second"), NewPasswordStatement(d, PasswordKind::Second, 1002, hash));
    c.add(QStringLiteral("NewPasswordStatement/card"), NewPasswordStatement(d, PasswordKind::Card, 1002, hash));
    c.add(QStringLiteral("PasswordValidityStatement"), PasswordValidityStatement(d));
    c.add(QStringLiteral("PasswordConfirmedStatement"), PasswordConfirmedStatement(d, 1002));
    c.add(QStringLiteral("RenewPasswordStatement"), RenewPasswordStatement(d, 1002, hash));
}

// The section "shell" is registered while this file's anonymous-namespace bool is initialised,
// before main runs.
const bool registered = RegisterCatalogueSection("shell", addShellStatements);

} // namespace
