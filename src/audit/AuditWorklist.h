#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

class DataSet;
class QWidget;

// The auditor's place in the list and the quick marking of a stay's or visit's items.

// A stay's (or visit's) result in the list that says it is still to audit: none, or the
// lists' own "未审".
bool IsStillToAudit(const QString &result);

// The position of the next stay (or visit) still to audit (IsStillToAudit of its result in
// `resultField`) after the position `from` in the list's order; the search goes
// round to the top of the list. -1 when no other stay is still to audit.
int NextToAudit(const DataSet &list, int from, const QString &resultField);

// After a save and the list's new query: moves the list to the next stay (visit) still to
// audit after the saved one (`idField` = `saved`), or to the saved one when none is left.
void GoOnAfterSave(DataSet &list, const QString &idField, const QVariant &saved,
                   const QString &resultField);

// The position of the row whose `field` holds `value`; -1 when none does.
int PositionOfValue(const DataSet &list, const QString &field, const QVariant &value);

// Rows marked 正常 in one go, each with the result it held before, so that the marking can
// be undone until the results are saved.
using MarkedRows = QList<std::pair<int, QVariant>>;

// The rows of `lines` without a result that `isFlagged` does not flag, in the list's order.
QList<int> RowsWithoutResult(const DataSet &lines, const std::function<bool(int row)> &isFlagged);
// Gives the rows the result "正常"; returns them with what they held.
MarkedRows MarkNormal(DataSet &lines, const QList<int> &rows);
// Gives the rows back what they held, where they still hold "正常" (a result typed over the
// marking since stays).
void UndoMarkNormal(DataSet &lines, const MarkedRows &marked);
// F9 of an audit window: the rows of `lines` without a result that `isFlagged` leaves, marked
// 正常 once the operator confirmed their count; the grid has the focus again afterwards, so
// that Ctrl+Z undoes at once. Nothing (empty) when there is nothing to mark or the answer is 否.
MarkedRows AskAndMarkNormal(DataSet &lines, QWidget *grid,
                            const std::function<bool(int row)> &isFlagged);
// The question asked before marking.
QString MarkNormalQuestion(int count);
