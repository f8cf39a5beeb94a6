#pragma once

// Registers the comparison, cost analysis, report and permission windows under their
// component names.
void RegisterAnalysisWindows();
