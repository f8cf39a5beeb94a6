#include "analysis/AnalysisWindows.h"

#include "shell/ChildWindows.h"

// Linked into the program as an object file: the main window runs the registrar when shown.
namespace {
const bool registered = [] {
    AddChildWindowRegistrar(RegisterAnalysisWindows);
    return true;
}();
} // namespace
