#pragma once

#include "db/Statement.h"

#include <QList>
#include <QString>
#include <QVariant>

class SqlDialect;

// The statements of the outpatient audit window, built from plain inputs. Every value the
// operator typed or the program read back from the database is bound.

// Conditions of the visit list as the condition panel holds them.
struct VisitListConditions
{
    QString feeCategory; // FBBH00 of the insured fee category
    QString dateFrom;    // YYYYMMDD, the charge documents' date
    QString dateTo;
    qint64 registrationId = 0; // GHID00
    qint64 patientId = 0;      // BRID00
    double feeFrom = 0;        // 0: no bound; bounds the single documents, not the visit
    double feeTo = 0;
    QString namePrefix; // name mode: the trimmed name typed; empty: no condition
    double itemId = 0;  // SFXMID of a charge item
    qint64 drugId = 0;  // YPNM00 of a drug
    QString auditState; // "未审", "正常", "异常"; empty for "3-全部"
    QString bigCentre;  // empty: not chosen
    QString centre;
    QString category;    // insured patient category
    qint64 deptId = 0;   // registering department GHKS00
    qint64 doctorId = 0; // doctor who saw the patient JZYS00
    // right control (YB_FYSHJMSFQYQXKZ = "Y")
    bool rightControl = false;
    bool allRight = false;
    bool deptRight = false;
    qint64 operatorDeptId = 0;
    qint64 operatorId = 0;
    QString auditCentreList; // the operator's YBSHQX: big-centre codes
    QString idCardNo;        // trimmed; empty: no condition
};

// A part of a statement (conditions with their bound values), not run on its own.
using StatementPart = Statement;

// What a visit must meet to be listed: the conditions, the right fragments and the identity
// card, one line each, over vw_yb_mzidfy under the alias A. The list and the save's
// visit-level update share it, so that the save marks what the query listed.
StatementPart VisitFilter(const VisitListConditions &c, const SqlDialect &dialect);
// The visit list: the documents of vw_yb_mzidfy meeting the filter, grouped per visit.
Statement VisitListStatement(const VisitListConditions &c, const SqlDialect &dialect);

// The patient with a record number, the registration with a registration number.
Statement PatientByRecordNumberStatement(const QString &recordNumber);
Statement RegistrationByNumberStatement(const QString &registrationNumber);

// The cost lines of a visit, and the history of an item over every visit of the patient.
Statement VisitCostLinesStatement(const QVariant &patientId, const QVariant &registrationId);
Statement VisitItemHistoryStatement(const QVariant &patientId, const QVariant &itemId);

// The registrations of the patient that the visit-level update of a save marks.
Statement MarkedRegistrationsStatement(const StatementPart &filter, const QVariant &patientId,
                                       const SqlDialect &dialect);

// One cost line as the save writes it.
struct VisitSaveLine
{
    QVariant lineId;   // MXID00: SF_FYMX00.MXID00 or YF_MZCFMX.CFID00
    QVariant kind;     // XMBZ00: 1 charge line, greater than 1 drug line
    QString result;    // SHJG00 as typed (blanks kept)
    QVariant deducted; // TCJE00; none counts as 0
};

// Which registrations receive the visit's result.
struct VisitMark
{
    // every registration of the patient meeting the filter of the last query...
    StatementPart filter;
    QVariant patientId;
    // ...or, when set, this registration only
    QVariant registrationId;
};

// The statements of a visit's save, in their order: the registrations it marks locked (in
// the order of their ids), the charge lines, the prescription lines (one statement per table
// for all lines; a table without lines of its kind gets no statement), the abnormal reasons
// (one call statement, in the order of their texts) and the visit-level result.
QList<Statement> VisitSaveStatements(const QList<VisitSaveLine> &lines, const VisitMark &mark,
                                     const SqlDialect &dialect);
