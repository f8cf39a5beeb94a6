#include "analysis/AnalysisWindows.h"

#include "analysis/CostAnalysisWindows.h"
#include "analysis/ReportWindows.h"

#include "shell/ChildWindows.h"

// settlement comparison windows
#include "analysis/ComparisonWindows.h"

// permission windows
#include "analysis/Tfrm_YB_BBYBDZXQXWH.h"
#include "analysis/Tfrm_YB_DZXSHQXWH.h"

void RegisterAnalysisWindows()
{
    // Each group of windows adds its factories here (see docs/adding-a-window.md).

    // permission windows: the module right is read in their first show, before they are shown
    RegisterChildWindow(QStringLiteral("frm_YB_DZXSHQXWH"), [] { return new Tfrm_YB_DZXSHQXWH(); });
    RegisterChildWindow(QStringLiteral("frm_YB_BBYBDZXQXWH"),
                        [] { return new Tfrm_YB_BBYBDZXQXWH(); });

    // Cost analysis: by visit, by doctor, by stay, by ward
    RegisterCostAnalysisWindows();

    // Statistical reports: average costs, same-period comparisons, ratios
    RegisterReportWindows();

    // Settlement comparison: outpatient and inpatient, a new window on every request
    RegisterComparisonWindows();
}
