#include "audit/AuditWindows.h"

#include "audit/TFrmYB_ZYFYSH.h"
#include "shell/ChildWindows.h"

void RegisterAuditWindows()
{
    // The window reads its rights and lists before it is shown: one whose set-up failed is
    // never shown half-built.
    RegisterChildWindow(QStringLiteral("FrmYB_ZYFYSH"), []() -> QWidget * {
        auto *window = new TFrmYB_ZYFYSH();
        try {
            window->FormShow();
        } catch (...) {
            DiscardChildWindow(window);
            throw;
        }
        return window;
    });
}
