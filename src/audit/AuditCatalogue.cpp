// The audit windows' part of the statement catalogue (see db/StatementCatalogue.h): the
// inpatient audit window's stay list, cost items, saves, clinical pages and record documents.
#include "audit/AuditTrail.h"
#include "audit/ClinicalTabs.h"
#include "audit/InpatientAuditStatements.h"
#include "audit/MedicalRecords.h"
#include "audit/OutpatientAuditStatements.h"
#include "audit/PreAuditStatements.h"
#include "db/StatementCatalogue.h"

namespace {

// The base conditions: fee category "3" and a one-month range as yyyyMMdd text. The other stay
// builders start from a copy of it.
StayListConditions dischargedInPeriod()
{
    StayListConditions c;
    c.feeCategory = QStringLiteral("3");
    c.dateFrom = QStringLiteral("20240101");
    c.dateTo = QStringLiteral("20240131");
    return c;
}

// Every condition of the panel at once, with the right control of an operator who may see
// his department's stays.
StayListConditions everyCondition()
{
    // Starting from the base keeps its category and date range. byDischargeDate is turned off for
    // this variant.
    StayListConditions c = dischargedInPeriod();
    c.byDischargeDate = false;
    c.stayId = 120001;
    c.feeFrom = 100.5;
    c.feeTo = 99999;
    c.itemId = 2001;
    c.drugId = 5001;
    c.auditState = QStringLiteral("异常");
    c.bigCentre = QStringLiteral("01");
    c.centre = QStringLiteral("0101");
    c.category = QStringLiteral("11");
    c.admissionDept = 3001;
    c.doctorId = 1002;
    c.admissionWard = 3101;
    c.dischargeWard = 3102;
    c.dischargeDept = 3002;
    c.rightControl = true;
    c.deptRight = true;
    c.operatorDeptId = 3001;
    c.operatorId = 1002;
    c.auditCentreList = QStringLiteral("01,02");
    // The name carries an apostrophe, so the catalogued text shows how a quote inside a condition
    // is carried.
    c.patientName = QStringLiteral("王'小明");
    return c;
}

QList<AuditSaveRow> chargesAndDrugs()
{
    // All four rows are for stay 120001. They vary the third member, use a state text with
    // surrounding blanks and a bare "异常--", and give the last one a null QVariant.
    return {
        {120001, 2001, 1, QStringLiteral("正常"), 0},
        {120001, 2002, 1, QStringLiteral("异常--超限用药"), 12.5},
        {120001, 5001, 0, QStringLiteral("异常--"), 3},
        {120001, 5002, 2, QStringLiteral(" 正常 "), QVariant()},
    };
}

// One charge item more than Oracle takes in one IN list.
QList<AuditSaveRow> moreItemsThanOneInList()
{
    // Ids run from 10000 to 11000, 1001 in all: one past Oracle's limit of 1000 expressions in an
    // IN list.
    QList<AuditSaveRow> rows;
    for (int i = 0; i < 1001; ++i)
        rows.append({120001, 10000 + i, 1, QStringLiteral("正常"), 0});
    return rows;
}

VisitListConditions visitsInPeriod()
{
    VisitListConditions c;
    c.feeCategory = QStringLiteral("3");
    c.dateFrom = QStringLiteral("20240101");
    c.dateTo = QStringLiteral("20240131");
    return c;
}

// Every condition of the outpatient panel at once, with the right control of an operator who
// may see his department's visits.
VisitListConditions everyVisitCondition()
{
    // Adds a negative lower fee, and a name prefix holding both a quote and a semicolon.
    VisitListConditions c = visitsInPeriod();
    c.registrationId = 5000001;
    c.patientId = 880001;
    c.feeFrom = -2.5;
    c.feeTo = 99999;
    c.namePrefix = QStringLiteral("王'小;明");
    c.itemId = 2001;
    c.drugId = 5001;
    c.auditState = QStringLiteral("未审");
    c.bigCentre = QStringLiteral("01");
    c.centre = QStringLiteral("0101");
    c.category = QStringLiteral("11");
    c.deptId = 401;
    c.doctorId = 2011;
    c.rightControl = true;
    c.deptRight = true;
    c.operatorDeptId = 401;
    c.operatorId = 1002;
    c.auditCentreList = QStringLiteral("01,02");
    c.idCardNo = QStringLiteral("35020019800101001X");
    return c;
}

QList<VisitSaveLine> visitLines()
{
    return {
        {50000011, 1, QStringLiteral("正常 "), 0},
        {50000012, 1, QStringLiteral("异常--O'Neil;重复收费"), 12.5},
        {500000111, 2, QStringLiteral("异常--超治疗范围"), QVariant()},
        {500000112, 3, QStringLiteral("正常"), 0},
    };
}

// One charge line more than Oracle takes in one IN list.
QList<VisitSaveLine> moreLinesThanOneInList()
{
    // Ids run from 100000 to 101000, again 1001 lines.
    QList<VisitSaveLine> lines;
    for (int i = 0; i < 1001; ++i)
        lines.append({100000 + i, 1, QStringLiteral("正常"), 0});
    return lines;
}

void addOutpatientStatements(StatementCatalogue &c)
{
    // Statements that depend on the database are built with the catalogue's own dialect, so each
    // entry shows the text for that database.
    const SqlDialect &d = c.dialect();
    c.add(QStringLiteral("VisitListStatement/visits in a period"),
          VisitListStatement(visitsInPeriod(), d));
    c.add(QStringLiteral("VisitListStatement/every condition, department right"),
          VisitListStatement(everyVisitCondition(), d));
    // Each variant copies a builder's result and changes one or two fields, so its entry differs
    // from "every condition" only in the ways its name says.
    VisitListConditions own = everyVisitCondition();
    own.deptRight = false;
    own.bigCentre.clear();
    c.add(QStringLiteral("VisitListStatement/own patients right, centre only"),
          VisitListStatement(own, d));
    VisitListConditions all = everyVisitCondition();
    all.allRight = true;
    all.centre.clear();
    c.add(QStringLiteral("VisitListStatement/all visits right, big centre only"),
          VisitListStatement(all, d));
    // Starts from the plain period, not every condition, so only the name and identity card
    // conditions are added.
    VisitListConditions named = visitsInPeriod();
    named.namePrefix = QStringLiteral("O'Neil");
    named.idCardNo = QStringLiteral("35020019800101001X");
    c.add(QStringLiteral("VisitListStatement/name mode, identity card"),
          VisitListStatement(named, d));
    c.add(QStringLiteral("PatientByRecordNumberStatement"),
          PatientByRecordNumberStatement(QStringLiteral("B0001'23")));
    c.add(QStringLiteral("RegistrationByNumberStatement"),
          RegistrationByNumberStatement(QStringLiteral("G000000123")));
    c.add(QStringLiteral("VisitCostLinesStatement"), VisitCostLinesStatement(880001, 5000001));
    c.add(QStringLiteral("VisitItemHistoryStatement"), VisitItemHistoryStatement(880001, 2001));
    c.add(QStringLiteral("MarkedRegistrationsStatement"),
          MarkedRegistrationsStatement(VisitFilter(everyVisitCondition(), d), 880001, d));
    // The empty third member here, against 5000001 in the next entry, is the only difference
    // between the two named save cases besides the lines.
    c.add(
        QStringLiteral("VisitSaveStatements/every registration of the query"),
        VisitSaveStatements(visitLines(), {VisitFilter(everyVisitCondition(), d), 880001, {}}, d));
    // mid(0, 1) keeps just the first line.
    c.add(QStringLiteral("VisitSaveStatements/the visit on screen only"),
          VisitSaveStatements(visitLines().mid(0, 1),
                              {VisitFilter(visitsInPeriod(), d), 880001, 5000001}, d));
    c.add(QStringLiteral("VisitSaveStatements/more lines than one IN list takes"),
          VisitSaveStatements(moreLinesThanOneInList(),
                              {VisitFilter(visitsInPeriod(), d), 880001, 5000001}, d));
}

// The audit trail, where a site installed it.
void addTrailStatements(StatementCatalogue &c)
{
    const SqlDialect &d = c.dialect();
    const TrailSubject stay{TrailSubject::Kind::Stay, 120001, 880001};
    const TrailSubject visit{TrailSubject::Kind::Visit, 5000001, 880001};
    const TrailAuthor author{1002, QStringLiteral("张敏"), QStringLiteral("YBB-01"),
                             QStringLiteral("10.0.0.8")};
    // The second change has a text with a quote and a semicolon, a previous state and a non-zero
    // last member; the first has neither.
    const QList<TrailChange> changes = {
        {2001, 1, {}, QStringLiteral("血常规"), QString(), QStringLiteral("正常"), {}, 0},
        {5001,
         2,
         {},
         QStringLiteral("O'Neil;药"),
         QStringLiteral("正常"),
         QStringLiteral("异常--重复收费"),
         0,
         12.5},
    };
    QList<TrailChange> many;
    // Builds 501 changes with ids 10000 to 10500 and third members 7000000 to 7000500, for the
    // entry named after one statement's line limit.
    for (int i = 0; i < 501; ++i)
        many.append({10000 + i,
                     1,
                     7000000 + i,
                     QStringLiteral("项目"),
                     QString(),
                     QStringLiteral("正常"),
                     {},
                     0});
    c.add(QStringLiteral("TrailPresenceStatement"), TrailPresenceStatement());
    c.add(QStringLiteral("TrailAppendStatements/a stay's changes"),
          TrailAppendStatements(stay, author, changes, d));
    c.add(QStringLiteral("TrailAppendStatements/more lines than one statement takes"),
          TrailAppendStatements(visit, author, many, d));
    c.add(QStringLiteral("TrailMarkStatement"), TrailMarkStatement(stay, d));
    // 41 is passed unchanged as the second argument; its meaning rests with TrailSinceStatement.
    c.add(QStringLiteral("TrailSinceStatement"), TrailSinceStatement(visit, 41, d));
    c.add(QStringLiteral("TrailOfItemStatement"),
          TrailOfItemStatement(TrailSubject::Kind::Stay, 880001, 2001, d));
    c.add(QStringLiteral("TrailChainStatement"), TrailChainStatement());
    c.add(QStringLiteral("TrailHeadStatement"), TrailHeadStatement());
}

void addAuditStatements(StatementCatalogue &c)
{
    // Each entry's name is "Statement/variant", or just the statement's name when it has a single
    // case.
    const SqlDialect &d = c.dialect();

    // Stay list and its conditions
    c.add(QStringLiteral("StayListStatement/discharged in a period"),
          StayListStatement(dischargedInPeriod(), d));
    // The same conditions with inHospital switched on.
    StayListConditions inHospital = dischargedInPeriod();
    inHospital.inHospital = true;
    c.add(QStringLiteral("StayListStatement/in hospital"), StayListStatement(inHospital, d));
    c.add(QStringLiteral("StayListStatement/every condition, department right"),
          StayListStatement(everyCondition(), d));
    // Right control without the department right.
    StayListConditions ownStays = everyCondition();
    ownStays.deptRight = false;
    c.add(QStringLiteral("StayListStatement/own patients right"), StayListStatement(ownStays, d));
    // Every condition with allRight set on top of the department right.
    StayListConditions allStays = everyCondition();
    allStays.allRight = true;
    c.add(QStringLiteral("StayListStatement/all stays right"), StayListStatement(allStays, d));
    c.add(QStringLiteral("OperatorRowStatement"), OperatorRowStatement(1002));
    c.add(QStringLiteral("ModuleRightStatement"),
          ModuleRightStatement(1002, QStringLiteral("Q19")));
    c.add(QStringLiteral("FeeCategoryStatement"), FeeCategoryStatement());
    c.add(QStringLiteral("CentreListStatement/centres"),
          CentreListStatement(QStringLiteral("3"), false, false, QString(), d));
    // The same category as above, with both flags set and the centre list "01,02" passed through.
    c.add(QStringLiteral("CentreListStatement/big centres, right control"),
          CentreListStatement(QStringLiteral("3"), true, true, QStringLiteral("01,02"), d));
    c.add(QStringLiteral("CentresOfBigCentreStatement"),
          CentresOfBigCentreStatement(QStringLiteral("01")));
    c.add(QStringLiteral("CategoriesOfCentreStatement"),
          CategoriesOfCentreStatement(QStringLiteral("0101")));
    c.add(QStringLiteral("StayByNumberStatement"),
          StayByNumberStatement(QStringLiteral("2024000123")));

    // Cost items
    c.add(QStringLiteral("CostSummaryStatement"), CostSummaryStatement(120001));
    c.add(QStringLiteral("DrugCostStatement"), DrugCostStatement(120001, d));
    c.add(QStringLiteral("CostDetailStatement"), CostDetailStatement(120001, 2001, d));
    c.add(QStringLiteral("ItemHistoryStatement"), ItemHistoryStatement(880001, 2001));

    // Saves
    c.add(QStringLiteral("AuditSaveStatements/charges and drugs"),
          AuditSaveStatements(120001, chargesAndDrugs(), d));
    // Only the first, normal charge row.
    c.add(QStringLiteral("AuditSaveStatements/one normal charge"),
          AuditSaveStatements(120001, chargesAndDrugs().mid(0, 1), d));
    c.add(QStringLiteral("AuditSaveStatements/more items than one IN list takes"),
          AuditSaveStatements(120001, moreItemsThanOneInList(), d));

    // Clinical pages
    c.add(QStringLiteral("OrdersStatement"), OrdersStatement(120001, d));
    c.add(QStringLiteral("DiagnosesStatement"), DiagnosesStatement(120001, d));
    c.add(QStringLiteral("OperationsStatement"), OperationsStatement(120001, d));
    c.add(QStringLiteral("LabRequestsStatement"), LabRequestsStatement(120001, d));
    c.add(QStringLiteral("LabReportHeaderStatement"), LabReportHeaderStatement(70001, d));
    c.add(QStringLiteral("LabResultLinesStatement"),
          LabResultLinesStatement(70001, QStringLiteral("B240101001"), d));

    // Medical record documents
    c.add(QStringLiteral("FtpSourceStatement"), FtpSourceStatement(d));
    c.add(QStringLiteral("ShareSourceStatement"), ShareSourceStatement(d));
    c.add(QStringLiteral("RecordItemsStatement"), RecordItemsStatement(d));
    c.add(QStringLiteral("StayDocumentsStatement"), StayDocumentsStatement(120001, d));
    c.add(QStringLiteral("DocumentRowStatement"), DocumentRowStatement(120001, 3, 2, d));
    c.add(QStringLiteral("AdmissionDateStatement"), AdmissionDateStatement(120001, d));

    // The outpatient and trail entries are added between the record documents and the pre-audit
    // rules.
    addOutpatientStatements(c);
    addTrailStatements(c);

    // Pre-audit rules
    c.add(QStringLiteral("RuleTableStatement"), RuleTableStatement());
    c.add(QStringLiteral("PreAuditFlagsStatement"), PreAuditFlagsStatement(120001));
    c.add(QStringLiteral("VisitPreAuditFlagsStatement"), VisitPreAuditFlagsStatement(5000001));
    c.add(QStringLiteral("RuleListStatement"), RuleListStatement());
    c.add(QStringLiteral("RulePrecisionStatement"),
          RulePrecisionStatement(QStringLiteral("20240101"), QStringLiteral("20240331")));
    // Two rule rows: the first leaves most optional members null or empty and ends in true; the
    // second fills them and ends in false.
    c.add(QStringLiteral("RuleSaveStatements"),
          RuleSaveStatements({{11, QStringLiteral("床位费每日限1次"), 1, QString(), QVariant(),
                               QVariant(), QString(), QStringLiteral("异常--重复收费"), true},
                              {31, QStringLiteral("剖宫产术限女性"), QVariant(),
                               QStringLiteral("女"), 16, 55, QStringLiteral("11"),
                               QStringLiteral("异常--超治疗范围"), false}}));
    // Reuses the base stay conditions.
    c.add(QStringLiteral("RiskOrderStatement"), RiskOrderStatement(dischargedInPeriod(), d));
}

// The namespace-scope initializer runs during static initialization, before main, and calls
// RegisterCatalogueSection with "audit". The bool is kept only so that the call happens.
const bool registered = RegisterCatalogueSection("audit", addAuditStatements);

} // namespace
