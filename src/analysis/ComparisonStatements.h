#pragma once

#include "db/Statement.h"

#include <QList>
#include <QString>
#include <QStringList>

class SqlDialect;

// The statements of the two settlement comparison windows: the import of a centre's sheet
// into its work table and the comparisons of the work table with the hospital's settlement
// records. The centre name and the import name are bound; the dates are the text
// parameters ":ksrq00" and ":jsrq00".

// Outpatient (XT_MZYBSJ_TEMP00, 27 cells a row) or inpatient (XT_ZYYBSJ_TEMP00, 28 cells).
enum class SettlementKind
{
    Outpatient,
    Inpatient
};

QString SettlementWorkTable(SettlementKind kind);
int SettlementCellCount(SettlementKind kind);
// temp00 ... temp26 (27) or temp27 (28)
QStringList SettlementCellColumns(SettlementKind kind);

// The conditions of a comparison.
struct SettlementComparison
{
    QString centreName; // the centre box's text, as typed
    QString importName; // the import name held by the window; empty before any import
    QString dateFrom;   // YYYYMMDD, not after dateTo
    QString dateTo;
};

// The centre list of the window: "select YBMC00,YBLB00 from ic_ybbrlb where FBBH00='3'".
Statement SettlementCentreListStatement();

// The import's statements.
Statement ImportedRowCountStatement(SettlementKind kind, const QString &importName);
Statement DeleteImportStatement(SettlementKind kind, const QString &importName);
// The insert of one sheet row with one bind per column (":temp00" ... ":name00"; empty
// cells NULL): the text that Oracle's array binding runs once per batch.
Statement ImportRowStatement(SettlementKind kind, const QStringList &row,
                             const QString &importName);
// The insert of several sheet rows in one statement. PostgreSQL: one text array per column
// (":temp00" ... as "{...}" literals, empty cells NULL) unnested into rows; Oracle: "insert
// all" with the values of row r bound as ":r<r>_<column>" (the writer uses array binding
// there instead). Each row holds SettlementCellCount() cells plus the import name.
Statement ImportRowsStatement(SettlementKind kind, const QString &importName,
                              const QList<QStringList> &rows, const SqlDialect &dialect);

// Outpatient comparison: the patient-days found only in the hospital's settlements (left)
// and only in the sheet (right), summed per date, name and insurance id, totals of 0 left out.
Statement OutpatientHospitalOnlyStatement(const SettlementComparison &c, const SqlDialect &dialect);
Statement OutpatientInsuranceOnlyStatement(const SettlementComparison &c,
                                           const SqlDialect &dialect);

// Inpatient comparison: the same two sides with the sheet rows as they stand, compared as
// texts, and the patient-days of both sides whose amounts differ.
Statement InpatientHospitalOnlyStatement(const SettlementComparison &c, const SqlDialect &dialect);
Statement InpatientInsuranceOnlyStatement(const SettlementComparison &c, const SqlDialect &dialect);
Statement InpatientAmountsDifferStatement(const SettlementComparison &c, const SqlDialect &dialect);
