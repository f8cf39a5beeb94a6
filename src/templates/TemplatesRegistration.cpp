#include "shell/ChildWindows.h"
#include "templates/TemplateWindows.h"

// Linked into the program as an object file: the main window runs the registrar when shown.
namespace {
const bool registered = [] {
    AddChildWindowRegistrar(RegisterTemplateWindows);
    return true;
}();
} // namespace
