#include "audit/AuditWindows.h"

#include "audit/TFrmYB_MZFYSH.h"
#include "audit/TFrmYB_SHGZWH.h"
#include "audit/TFrmYB_ZYFYSH.h"
#include "shell/ChildWindows.h"

void RegisterAuditWindows()
{
    // The window reads its rights and lists in its first show, before it is shown: one whose
    // set-up failed is never shown half-built.
    RegisterChildWindow(QStringLiteral("FrmYB_ZYFYSH"), [] { return new TFrmYB_ZYFYSH(); });
    RegisterChildWindow(QStringLiteral("FrmYB_MZFYSH"), [] { return new TFrmYB_MZFYSH(); });
    RegisterChildWindow(QStringLiteral("FrmYB_SHGZWH"), [] { return new TFrmYB_SHGZWH(); });
}
