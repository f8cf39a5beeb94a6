#pragma once

#include <QString>

// The session log XT_XTRZ00 and the operation log XT_XTCZRZ, written on the main connection
// through the data module's qryGeneral. Each write is followed by its own "Commit".

// Writes this session's row and sets OracleSessionId, SessionSerial and DeptHospitalId.
// Failure: "RollBack", "系统登陆失败！" with the error text through the sign-in prompts'
// detail window (caption: the application title), then RequestProgramEnd(); returns false.
bool OpenSessionLog();
// Stamps the session's exit date and time; failures are rolled back silently.
void CloseSessionLog();
// At program end: exit stamp, workstation row freed, service window released (CKTCXG).
void ReleaseWorkstation();
// One row of the operation log for a service window's state change; errors are ignored.
void LogWindowStateChange(const QString &windowNo, const QString &oldState,
                          const QString &newState);
