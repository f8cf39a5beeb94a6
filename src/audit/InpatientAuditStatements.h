#pragma once

#include "db/Statement.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class SqlDialect;

// The statements of the inpatient audit window, built from plain inputs. Every value the
// operator typed or the program read back from the database is bound.

// Conditions of the stay list as the condition panel holds them.
struct StayListConditions
{
    QString feeCategory;         // FBBH00 of the insured fee category
    bool inHospital = false;     // "在院病人": the view of stays not yet discharged, no period
    bool byDischargeDate = true; // "出院日期" (else "入院日期")
    QString dateFrom;            // YYYYMMDD
    QString dateTo;
    qint64 stayId = 0;
    double feeFrom = 0; // 0: no bound
    double feeTo = 0;
    double itemId = 0;  // SFXMID of a charge item
    qint64 drugId = 0;  // YPNM00 of a drug
    QString auditState; // "未审", "正常", "异常"; empty for "3-全部"
    QString bigCentre;  // empty: not chosen
    QString centre;
    QString category; // insured patient category
    qint64 admissionDept = 0;
    qint64 doctorId = 0;
    qint64 admissionWard = 0;
    qint64 dischargeWard = 0;
    qint64 dischargeDept = 0;
    // right control (YB_FYSHJMSFQYQXKZ = "Y")
    bool rightControl = false;
    bool allRight = false;
    bool deptRight = false;
    qint64 operatorDeptId = 0;
    qint64 operatorId = 0;
    QString auditCentreList; // the operator's YBSHQX: big-centre codes
    QString patientName;     // compared as typed; empty: no condition
};

Statement StayListStatement(const StayListConditions &c, const SqlDialect &dialect);

// The operator's row (audit centre list YBSHQX).
Statement OperatorRowStatement(qint64 operatorId);
// Rows when the operator holds the module (Q18, Q19, Q20).
Statement ModuleRightStatement(qint64 operatorId, const QString &module);
// The insured fee categories.
Statement FeeCategoryStatement();
// Centres (or big centres) of a fee category; with right control only those in the list.
Statement CentreListStatement(const QString &feeCategory, bool bigCentres, bool rightControl,
                              const QString &auditCentreList, const SqlDialect &dialect);
// Centres of a big centre, and the insured categories of a centre.
Statement CentresOfBigCentreStatement(const QString &bigCentre);
Statement CategoriesOfCentreStatement(const QString &centre);
// The stay with an inpatient number.
Statement StayByNumberStatement(const QString &inpatientNumber);

// Cost items of a stay summed per item, the drug costs, the cost rows of one item and the
// item's history over all stays of the patient.
Statement CostSummaryStatement(const QVariant &stayId);
Statement DrugCostStatement(const QVariant &stayId, const SqlDialect &dialect);
Statement CostDetailStatement(const QVariant &stayId, const QVariant &itemId,
                              const SqlDialect &dialect);
Statement ItemHistoryStatement(const QVariant &patientId, const QVariant &itemId);

// A ratio as the drug panel shows it: round(part / whole * 100) with halves to the even
// neighbour, followed by "%". A whole of 0 gives an empty text.
QString DrugRatioText(double part, double whole);

// --- audit results

// "正常" after trimming, or any text holding "异常--".
bool IsValidAuditResult(const QString &result);
// A deducted amount ("剔除金额") the save accepts: none, or from 0 up to the amount the item
// was charged (0 for an item charged nothing or refunded). A negative deduction or one above
// the charge would be sent on to the insurance centre as a plainly wrong result.
bool IsValidDeduction(const QVariant &deducted, const QVariant &amount);
// What the operator is told about such a row: the item, the amount typed and the charge.
QString DeductionOutOfRangeText(const QString &itemName, const QVariant &deducted,
                                const QVariant &amount);
// The stay result of a set of item results: "异常" when any holds "异常", else "正常".
QString StayAuditResult(const QStringList &results);

// One row of the cost summary as the save writes it.
struct AuditSaveRow
{
    QVariant stayId;   // ZYID00
    QVariant itemId;   // XMBH00
    QVariant kind;     // XMBZ00: 1 charge item, 0 / 2 drug
    QString result;    // SHJG00 as typed (blanks kept)
    QVariant deducted; // TCJE00
};

// The statements of a stay's save, in their order: the stay's row locked, charge lines of the stay's bills,
// the stay's prescription lines, its drug requests (one statement per table for all rows; a
// table without rows of its kind gets no statement), the deducted amounts, the abnormal
// reasons (in the order of their texts, so that saves naming the same reasons never
// deadlock) and the stay's own result. Where an item appears in several rows the last row's
// result counts, as when the rows are written one after the other.
QList<Statement> AuditSaveStatements(const QVariant &stayId, const QList<AuditSaveRow> &rows,
                                     const SqlDialect &dialect);

