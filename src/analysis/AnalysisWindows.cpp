#include "analysis/AnalysisWindows.h"

#include "shell/ChildWindows.h"

void RegisterAnalysisWindows()
{
    // Each group of windows adds its factories here (see docs/adding-a-window.md).
}
