#include "analysis/AnalysisWindows.h"

#include "analysis/CostAnalysisWindows.h"

#include "shell/ChildWindows.h"

void RegisterAnalysisWindows()
{
    // Each group of windows adds its factories here (see docs/adding-a-window.md).

    // Cost analysis: by visit, by doctor, by stay, by ward
    RegisterCostAnalysisWindows();
}
