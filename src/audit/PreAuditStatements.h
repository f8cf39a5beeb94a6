#pragma once

#include "audit/InpatientAuditStatements.h"
#include "db/Statement.h"

#include <QList>
#include <QString>
#include <QVariant>

class SqlDialect;

// The statements of the rule-assisted pre-audit: the rule table YB_SHGZ00 (see
// db/postgres/sql/56_audit_rules.sql for its kinds), the suggestions for one stay, how often
// the auditors agreed with each rule, the rule window's save and the risk order of a stay
// list. The rules run in the database, over all cost lines of the stays at once.

// Rows when the rule table is there (the statement fails where it is missing).
Statement RuleTableStatement();
// The suggestions for a stay: per item (XMBH00, XMBZ00 as the cost summary has them) every
// rule in use that catches it (GZID00, GZMC00, SHJGYY), in item and rule order.
Statement PreAuditFlagsStatement(const QVariant &stayId);
// The same for an outpatient visit (its registration GHID00): the rules of kinds 1, 2, 3 and 5
// over the visit's lines; the kinds that need a stay's admission and discharge do not apply.
Statement VisitPreAuditFlagsStatement(const QVariant &registrationId);
// Every rule with the name of its item or drug (XMMC00), in rule order.
Statement RuleListStatement();
// Per rule (GZID00): how many items of the stays audited and discharged in the period it
// catches (TSCS00) and how many of those the auditors saved with its suggested result
// (CNCS00). Rules switched off count as well, so that the office head sees what they would
// have caught.
Statement RulePrecisionStatement(const QString &dateFrom, const QString &dateTo);

// One rule as the rule window saves it.
struct AuditRuleRow
{
    QVariant ruleId; // GZID00, the key
    QString name;
    QVariant limit; // XESL00
    QString sex;
    QVariant ageFrom;
    QVariant ageTo;
    QString category;
    QString reason;
    bool inUse = true;
};
// The rule window's save: one update per changed rule.
QList<Statement> RuleSaveStatements(const QList<AuditRuleRow> &rows);
// What is wrong with a rule as the office head typed it (empty: nothing): the result must
// be an abnormal result an auditor could type, the sex 男 or 女 or none, the limits and ages
// not negative and in order.
QString RuleRowProblem(const AuditRuleRow &row);

// The stays of the list in the order of risk: the list's own rows plus RISK00 (the stay's
// total against the mean of the listed stays of the same discharge ward and main discharge
// diagnosis, plus one for every item a rule catches) and GZSL00 (items caught), the most
// doubtful first.
Statement RiskOrderStatement(const StayListConditions &c, const SqlDialect &dialect);
