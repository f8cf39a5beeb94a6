#pragma once

#include "db/Statement.h"

#include <QList>
#include <QString>

class QSplitter;
class QWidget;
class SqlDialect;
class TDBGridEh;

// One stored column of a grid layout (a row of XT_ZDYLXS).
struct GridLayoutColumn
{
    int position = 0;      // LS0000
    bool shown = true;     // SFXS00 "Y" / "N"
    QString fieldName;     // FLDNME
    QString title;         // CPTNNE
    int width = 0;         // WIDTH00
    QString titleColor;    // BTBJYS, decimal colour number or empty
    QString cellColor;     // WGBJYS
};

// Whose layout: an operator in a department, or 0 / 0 for the shared one.
struct GridLayoutOwner
{
    qint64 operatorId = 0;
    qint64 deptId = 0;
    QString systemName;
    QString windowName;
    QString gridName;
};

// The statements of the stored layouts; names trimmed, every value bound.
Statement DeleteGridLayoutStatement(const GridLayoutOwner &owner, const SqlDialect &dialect);
// All columns in one statement.
Statement InsertGridLayoutStatement(const GridLayoutOwner &owner, const QList<GridLayoutColumn> &columns,
                                    const SqlDialect &dialect);
// The grids of a window with stored rows for the operator (owner 0 first).
Statement LayoutGridsStatement(qint64 operatorId, qint64 deptId, const QString &systemName,
                               const QString &windowName);
// The stored columns of one grid of one owner, by position.
Statement LayoutColumnsStatement(qint64 ownerId, qint64 deptId, const QString &systemName,
                                 const QString &windowName, const QString &gridName);

// The columns of a grid as they would be stored.
QList<GridLayoutColumn> GridLayoutOf(const TDBGridEh &grid);
// Applies stored columns to a grid in order; rows whose field the grid lacks are skipped, a
// position past the last column moves the column to the end.
void ApplyGridLayout(TDBGridEh &grid, const QList<GridLayoutColumn> &columns);

// Stores the grid's layout: scope "0" for the signed-in operator and department, any other
// scope as the shared layout. Delete and insert are committed together; on failure the work
// is rolled back and the error reaches the caller.
void SaveGridLayout(TDBGridEh *grid, const QString &systemName, const QString &windowName,
                    const QString &scope);
// Stores the place of a divider between a window's panes with the grid layouts, under the
// divider's objectName: one row per pane (LS0000 its place, FLDNME its objectName,
// WIDTH00 its size in pixels). Scope as for SaveGridLayout.
void SaveSplitterLayout(QSplitter *splitter, const QString &systemName, const QString &windowName,
                        const QString &scope);
// The pane sizes of such rows as a divider takes them; empty when they do not fit its panes.
QList<int> SplitterSizesOf(const QSplitter &splitter, const QList<GridLayoutColumn> &rows);

// Restores every grid of the window (found by its objectName) that has stored rows, and the
// dividers stored with them.
void LoadGridLayouts(const QString &systemName, QWidget *window);
// The position of the first column bound to the field (case ignored), or -1.
int FindGridColumn(const TDBGridEh *grid, const QString &fieldName);
