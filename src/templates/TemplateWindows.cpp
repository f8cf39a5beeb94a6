/*
 * Registers the FrmBB_FORM child window factory and routes the shell's template preview hook to
 * ShowTemplatePreview.
 */
#include "templates/TemplateWindows.h"

#include "shell/ChildWindows.h"
#include "templates/TFrmBB_FORM.h"
#include "templates/TFrm_Tpl_Preview.h"

void RegisterTemplateWindows()
{
    RegisterChildWindow(QStringLiteral("FrmBB_FORM"), [] { return new TFrmBB_FORM(); });
    ShellHooks().templatePreview = [](const QString &systemCode, int templateId) {
        ShowTemplatePreview(systemCode, templateId);
    };
}
