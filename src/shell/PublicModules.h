#pragma once

#include <QString>

// The suite's public module library (see plugins/PublicModuleAbi.h).

// Where the library is looked for: the application folder, base name "publicdll".
QString PublicModuleLibraryPath();
// True when the library loads and exports dll_public (it is unloaded again).
bool PublicModuleLibraryAvailable();
// Loads the library, calls dll_public for the module, unloads it. A failed call shows
// "dll_public   Error!"; a missing library or export does nothing.
void CallPublicModule(const QString &moduleName);
