/*
 * Holds the session record, the report context and the program-end flag as function-local statics,
 * each built on first use and shared by the whole process. CopyReportContext copies six operator
 * and department fields from the session, so it must run after sign-in has filled them.
 */
#include "SessionContext.h"

SessionContext &Session()
{
    static SessionContext session;
    return session;
}

Tallvar &ReportContext()
{
    static Tallvar context;
    return context;
}

void CopyReportContext()
{
    const SessionContext &s = Session();
    Tallvar &r = ReportContext();
    r.OperatorName = s.OperatorName;
    r.OperatorCardNo = s.OperatorCardNo;
    r.OperatorId = s.OperatorId;
    r.HospitalName = s.HospitalName;
    r.DeptName = s.DeptName;
    r.DeptId = s.DeptId;
}

namespace {
bool &programEnd()
{
    static bool requested = false;
    return requested;
}
} // namespace

void RequestProgramEnd() { programEnd() = true; }
bool ProgramEndRequested() { return programEnd(); }
void ClearProgramEndRequest() { programEnd() = false; }
