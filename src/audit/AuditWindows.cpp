#include "audit/AuditWindows.h"

#include "audit/TFrmYB_ZYFYSH.h"
#include "shell/ChildWindows.h"

void RegisterAuditWindows()
{
    RegisterChildWindow(QStringLiteral("FrmYB_ZYFYSH"), [] { return new TFrmYB_ZYFYSH(); });
}
