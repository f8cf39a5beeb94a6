#pragma once

// The call into the suite's public module library. The library is a shared object named
// "publicdll" (libpublicdll.so, publicdll.so or publicdll.dll) in the application folder,
// loaded for each call and unloaded afterwards. It exports, with C linkage:
//
//   int dll_public(const char *moduleName, RzTallvar context, const char *connectionName,
//                  void *application, void *screen);
//
// moduleName      the module's internal name (MKNBMC), UTF-8
// context         the report context of the signed-in operator, by value; texts UTF-8
// connectionName  the Qt SQL connection name of the program's main connection; a library
//                 built against the same Qt reaches it with QSqlDatabase::database(name)
// application     the program's QApplication
// screen          the program's primary QScreen
//
// A result other than 0 tells the program that the module failed.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RzTallvar
{
    const char *OperatorName;
    const char *OperatorCardNo;
    int64_t OperatorId;
    const char *HospitalName;
    const char *DeptName;
    int64_t DeptId;
} RzTallvar;

typedef int (*RzDllPublic)(const char *moduleName, RzTallvar context, const char *connectionName,
                           void *application, void *screen);

#ifdef __cplusplus
}
#endif
