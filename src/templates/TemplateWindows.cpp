#include "templates/TemplateWindows.h"

#include "shell/ChildWindows.h"
#include "templates/TFrm_Tpl_Preview.h"

void RegisterTemplateWindows()
{
    ShellHooks().templatePreview = [](const QString &systemCode, int templateId) {
        ShowTemplatePreview(systemCode, templateId);
    };
}
