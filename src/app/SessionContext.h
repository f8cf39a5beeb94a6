#pragma once

#include <QString>

#include <cstdint>

// The signed-in operator and workstation: one record per process, filled by the start
// sequence, the configuration reader and the sign-in, read everywhere.
struct SessionContext
{
    QString SystemCode;
    QString ServerName;
    QString SchemaUser;
    QString LoginType;
    QString AutoLogin;
    QString AutoUser;
    QString AutoPass;
    qint64 OperatorId = 0;
    QString LoginName;
    QString LoginPassword;
    QString OperatorName;
    QString OperatorCardNo;
    QString DeptName;
    qint64 DeptId = 0;
    QString HospitalName;
    QString HospitalId;
    QString HospitalShortName;
    QString DeptHospitalId;
    QString WorkstationName;
    QString WorkstationIp;
    QString MachineNo;
    QString WindowNo;
    QString WindowName;
    QString WindowState;
    qint64 SessionSerial = 0;
    QString OracleSessionId;
    QString DbInstanceName;
    bool SignedIn = false;
};

// The report context: what the integrated report window takes after each sign-in.
struct Tallvar
{
    QString OperatorName;
    QString OperatorCardNo;
    qint64 OperatorId = 0;
    QString HospitalName;
    QString DeptName;
    qint64 DeptId = 0;
};

SessionContext &Session();
Tallvar &ReportContext();
// Copies the report context from the session.
void CopyReportContext();

inline const QString ApplicationTitle = QStringLiteral("rarizirovu");
inline const QString ThisSystemCode = QStringLiteral("Q");

// A routine that has to end the program (after telling the operator why) asks for it here;
// the windows close and the start sequence ends once control returns to it.
void RequestProgramEnd();
bool ProgramEndRequested();
void ClearProgramEndRequest(); // tests
