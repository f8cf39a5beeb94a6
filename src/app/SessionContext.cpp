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
