#pragma once

#include "db/Statement.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class DataSet;
class TDBGridEh;

// One rule that catches an item.
struct PreAuditHit
{
    QVariant ruleId;
    QString ruleName;
    QString reason; // the result it suggests, "异常--…"
};

// The pre-audit column of an audit window's cost grid: where the rule table exists, a
// column "规则提示" at the end shows, per item, the result the rules suggest, and F4
// on a line takes the suggestion into the line's result (unsaved, as if typed). Without the
// table the grid stays as it is and nothing here runs.
//
// A line shows "未检查" until the rules have run over its stay or visit (and when they could
// not run), "无提示" when they ran and caught nothing: never anything that reads as a result.
class TPreAuditColumn : public QObject
{
    Q_OBJECT
public:
    // The suggestions for the stay or visit whose id is given (item XMBH00, kind XMBZ00,
    // GZID00, GZMC00, SHJGYY per row).
    using FlagsStatement = std::function<Statement(const QVariant &id)>;

    TPreAuditColumn(TDBGridEh *grid, DataSet *lines, FlagsStatement flags, QObject *parent);

    // Looks for the rule table (on the lines' connection) and, when it is there, adds the
    // column and the key. A lost connection is raised (DbError); any other failure means
    // the table is missing: the feature stays off.
    bool start();
    bool enabled() const { return m_enabled; }
    int gridColumn() const { return m_column; }

    // Runs the rules over the stay or visit whose lines are loaded. A failure leaves every
    // line "未检查" and keeps the database's message for the lines' hint.
    void evaluate(const QVariant &id);
    // True once the rules ran over the lines that are loaded now.
    bool checked() const { return m_checked; }
    QString lastError() const { return m_error; }

    // The rules catching the line of a stored row of the lines (empty when none or when
    // not checked), and the text the column shows for it.
    QList<PreAuditHit> hitsAt(int row) const;
    QString textAt(int row) const;

    // Takes the suggestion of the current line into its result (SHJG00); false when the
    // line has none.
    bool acceptCurrent();

    static const QString NotCheckedText;
    static const QString NoHintText;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString keyAt(int row) const;
    QVariant cell(int row, int role) const;

    TDBGridEh *m_grid;
    DataSet *m_lines;
    FlagsStatement m_flags;
    bool m_enabled = false;
    bool m_checked = false;
    int m_column = -1;
    QString m_error;
    QHash<QString, QList<PreAuditHit>> m_hits; // "item/kind" -> rules
};

// The key of an item as the rules name it: the item id and 1 for a charge item, 0 for a
// drug (the cost lines mark drugs 0 or 2).
QString PreAuditItemKey(const QVariant &itemId, const QVariant &kind);
