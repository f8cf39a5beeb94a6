/*
 * Saves and restores the column layouts of grids and the pane sizes of splitters as rows of
 * XT_ZDYLXS, keyed by operator, department, system, window and grid name. On save, a grid's
 * columns (GridLayoutOf) or a splitter's panes become GridLayoutColumn rows. storeLayout then
 * deletes that owner's rows and inserts the new ones in one statement before committing. On load,
 * LayoutGridsStatement lists the stored grid names, and each is found in the window by objectName.
 * Its rows are read through LayoutColumnsStatement and handed to ApplyGridLayout or
 * SplitterSizesOf.
 */
#include "widgets/GridLayouts.h"

#include "app/SessionContext.h"
#include "db/DataSet.h"
#include "db/DbRoutines.h"
#include "db/SqlDialect.h"
#include "widgets/DataGrid.h"

#include <QSplitter>
#include <QWidget>

#include <exception>

namespace {

QString colorText(const QColor &color)
{
    // An invalid colour gives an empty string, which the insert stores as NULL and ApplyGridLayout
    // skips.
    return color.isValid() ? QString::number(WindowsValueOfColor(color)) : QString();
}

} // namespace

Statement DeleteGridLayoutStatement(const GridLayoutOwner &owner, const SqlDialect &dialect)
{
    // Oracle's "delete <table>" lacks the "from" PostgreSQL requires
    const QString verb = dialect.family() == SqlFamily::Oracle ? QStringLiteral("delete XT_ZDYLXS")
                                                               : QStringLiteral("delete from XT_ZDYLXS");
    // All five key columns must match, so only one owner's rows for one grid are removed.
    Statement st(verb + QStringLiteral(" where YGBH00=:YGBH00 and BMBH00=:BMBH00\n"
                                       " and DLXTMC=:DLXTMC and CTMC00=:CTMC00 and DBGRIN=:DBGRIN"));
    st.bind(QStringLiteral("YGBH00"), owner.operatorId);
    st.bind(QStringLiteral("BMBH00"), owner.deptId);
    st.bind(QStringLiteral("DLXTMC"), owner.systemName.trimmed());
    st.bind(QStringLiteral("CTMC00"), owner.windowName.trimmed());
    st.bind(QStringLiteral("DBGRIN"), owner.gridName.trimmed());
    return st;
}

// Builds one "insert ... select ... union all select ..." with a branch per column. Each branch
// reuses the shared key parameters and binds its own values under names suffixed by the column
// index. For example, two columns use FLDNME0 and FLDNME1. Position, width and the 'Y'/'N' flag
// are written into the text as literals.
Statement InsertGridLayoutStatement(const GridLayoutOwner &owner, const QList<GridLayoutColumn> &columns,
                                    const SqlDialect &dialect)
{
    QStringList lines;
    lines << QStringLiteral("insert into XT_ZDYLXS(YGBH00,BMBH00,DLXTMC,CTMC00,DBGRIN,LS0000,SFXS00,FLDNME,CPTNNE,WIDTH00,BTBJYS,WGBJYS)");
    // The typed patterns keep %1 for the parameter name, which arg() fills for each column below.
    const QString text = dialect.typed(QStringLiteral(":%1"), SqlType::Text);
    const QString number = dialect.typed(QStringLiteral(":%1"), SqlType::Decimal);
    // An empty list would leave only the insert header; storeLayout skips the insert in that case.
    for (int i = 0; i < columns.size(); ++i) {
        const GridLayoutColumn &c = columns[i];
        const QString n = QString::number(i);
        lines << (i == 0 ? QString() : QStringLiteral("union all\n")) + QStringLiteral("select ")
                     + number.arg(QStringLiteral("YGBH00")) + u',' + number.arg(QStringLiteral("BMBH00")) + u','
                     + text.arg(QStringLiteral("DLXTMC")) + u',' + text.arg(QStringLiteral("CTMC00")) + u','
                     + text.arg(QStringLiteral("DBGRIN")) + u',' + QString::number(c.position) + u','
                     + (c.shown ? QStringLiteral("'Y'") : QStringLiteral("'N'")) + u','
                     + text.arg(QStringLiteral("FLDNME") + n) + u',' + text.arg(QStringLiteral("CPTNNE") + n)
                     + u',' + QString::number(c.width) + u',' + text.arg(QStringLiteral("BTBJYS") + n) + u','
                     + text.arg(QStringLiteral("WGBJYS") + n) + u' ' + dialect.fromDual();
    }
    Statement st(lines.join(u'\n'));
    st.bind(QStringLiteral("YGBH00"), owner.operatorId);
    st.bind(QStringLiteral("BMBH00"), owner.deptId);
    st.bind(QStringLiteral("DLXTMC"), owner.systemName.trimmed());
    st.bind(QStringLiteral("CTMC00"), owner.windowName.trimmed());
    st.bind(QStringLiteral("DBGRIN"), owner.gridName.trimmed());
    for (int i = 0; i < columns.size(); ++i) {
        const GridLayoutColumn &c = columns[i];
        const QString n = QString::number(i);
        st.bind(QStringLiteral("FLDNME") + n, c.fieldName);
        st.bind(QStringLiteral("CPTNNE") + n, c.title);
        // An empty colour is bound as a NULL text value, not as an empty string.
        st.bind(QStringLiteral("BTBJYS") + n, c.titleColor.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(c.titleColor));
        st.bind(QStringLiteral("WGBJYS") + n, c.cellColor.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(c.cellColor));
    }
    return st;
}

Statement LayoutGridsStatement(qint64 operatorId, qint64 deptId, const QString &systemName,
                               const QString &windowName)
{
    // Matches rows of the operator or of owner 0, in the department or department 0. Ordering by
    // YGBH00 puts the shared rows first, so for an operator with a positive id, that operator's
    // rows are applied over them. A grid may be listed once per owner.
    Statement st(QStringLiteral(
        "select distinct DBGRIN,YGBH00 from XT_ZDYLXS where (YGBH00=0 or YGBH00=:YGBH00) and  (BMBH00=0 or  BMBH00=:BMBH00)\n"
        " and DLXTMC=:DLXTMC and CTMC00=:CTMC00 order by YGBH00 "));
    st.bind(QStringLiteral("YGBH00"), operatorId);
    st.bind(QStringLiteral("BMBH00"), deptId);
    st.bind(QStringLiteral("DLXTMC"), systemName.trimmed());
    st.bind(QStringLiteral("CTMC00"), windowName.trimmed());
    return st;
}

Statement LayoutColumnsStatement(qint64 ownerId, qint64 deptId, const QString &systemName,
                                 const QString &windowName, const QString &gridName)
{
    // Unlike the grid list, the owner must match exactly, so the shared rows and the operator's
    // own rows are read separately.
    Statement st(QStringLiteral(
        "select LS0000,SFXS00,FLDNME,CPTNNE,WIDTH00,BTBJYS,WGBJYS from XT_ZDYLXS where YGBH00=:YGBH00 and (BMBH00=0 or BMBH00=:BMBH00)\n"
        " and DLXTMC=:DLXTMC and CTMC00=:CTMC00 and DBGRIN=:DBGRIN order by LS0000"));
    st.bind(QStringLiteral("YGBH00"), ownerId);
    st.bind(QStringLiteral("BMBH00"), deptId);
    st.bind(QStringLiteral("DLXTMC"), systemName.trimmed());
    st.bind(QStringLiteral("CTMC00"), windowName.trimmed());
    st.bind(QStringLiteral("DBGRIN"), gridName.trimmed());
    return st;
}

// Position is the column's current index, and colours become decimal Windows colour numbers.
QList<GridLayoutColumn> GridLayoutOf(const TDBGridEh &grid)
{
    QList<GridLayoutColumn> columns;
    for (int c = 0; c < grid.columnCount(); ++c) {
        const GridColumn &col = grid.column(c);
        GridLayoutColumn l;
        l.position = c;
        l.shown = col.visible;
        l.fieldName = col.fieldName;
        l.title = col.title;
        l.width = col.width;
        l.titleColor = colorText(col.titleColor);
        l.cellColor = colorText(col.color);
        columns.append(l);
    }
    return columns;
}

// The comparison is case-insensitive: "name" finds a column bound to "NAME".
int FindGridColumn(const TDBGridEh *grid, const QString &fieldName)
{
    if (!grid)
        return -1;
    const QString wanted = fieldName.toUpper();
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (grid->column(c).fieldName.toUpper() == wanted)
            return c;
    }
    return -1;
}

void ApplyGridLayout(TDBGridEh &grid, const QList<GridLayoutColumn> &columns)
{
    // Rows are applied in list order, LS0000 order when loaded. Each move shifts the other
    // columns, so later rows land relative to the earlier moves.
    for (const GridLayoutColumn &l : columns) {
        if (l.fieldName.isEmpty())
            continue;
        int from = FindGridColumn(&grid, l.fieldName);
        // If the field is not found, the row is skipped. This also covers a grid with no columns
        // before the clamp below is reached.
        if (from < 0)
            continue;
        // A stored position past the end moves the column last: position 9 in a five-column grid
        // gives 4.
        const int to = std::clamp(l.position, 0, grid.columnCount() - 1);
        grid.moveColumn(from, to);
        grid.setColumnWidth(to, l.width);
        grid.setColumnVisible(to, l.shown);
        // the colours go to the field's column (the first bound to the field)
        const int target = FindGridColumn(&grid, l.fieldName);
        if (!l.titleColor.isEmpty())
            grid.changeColumn(target, [&](GridColumn &c) { c.titleColor = ColorFromWindowsValue(l.titleColor.toLongLong()); });
        if (!l.cellColor.isEmpty())
            grid.changeColumn(target, [&](GridColumn &c) {
                c.color = ColorFromWindowsValue(l.cellColor.toLongLong());
                // The footer takes the cell colour as well.
                c.footerColor = c.color;
            });
    }
}

namespace {

// Only scope "0" fills in the signed-in operator and department; any other scope leaves 0/0, the
// shared owner.
GridLayoutOwner ownerOf(const QString &scope, const QString &systemName, const QString &windowName,
                        const QString &name)
{
    GridLayoutOwner owner;
    if (scope == QStringLiteral("0")) {
        owner.operatorId = Session().OperatorId;
        owner.deptId = Session().DeptId;
    }
    owner.systemName = systemName.trimmed();
    owner.windowName = windowName.trimmed();
    owner.gridName = name.trimmed();
    return owner;
}

// Replaces the stored rows of one owner and grid (or divider) by `columns`, committed
// together; on failure the work is rolled back and the error reaches the caller.
void storeLayout(const GridLayoutOwner &owner, const QList<GridLayoutColumn> &columns)
{
    DataSet query(MainAlias);
    try {
        query.setStatement(DeleteGridLayoutStatement(owner, query.dialect()));
        query.execute();
        // An empty list only deletes, which clears the stored layout.
        if (!columns.isEmpty()) {
            query.setStatement(InsertGridLayoutStatement(owner, columns, query.dialect()));
            query.execute();
        }
        ExecSql(QStringLiteral("Commit"));
    } catch (...) {
        // The rollback runs before the error is rethrown to the caller.
        ExecSql(QStringLiteral("Rollback"));
        throw;
    }
    ExecSql(QStringLiteral("Rollback"));
}

} // namespace

// `grid` must not be null; it is dereferenced for its name and columns.
void SaveGridLayout(TDBGridEh *grid, const QString &systemName, const QString &windowName,
                    const QString &scope)
{
    storeLayout(ownerOf(scope, systemName, windowName, grid->objectName()), GridLayoutOf(*grid));
}

void SaveSplitterLayout(QSplitter *splitter, const QString &systemName, const QString &windowName,
                        const QString &scope)
{
    // In a pane row, fieldName holds the pane's objectName and width holds its size in pixels;
    // title and colours stay empty.
    QList<GridLayoutColumn> panes;
    const QList<int> sizes = splitter->sizes();
    // The loop is bounded by both the pane count and the size list, in case they differ.
    for (int i = 0; i < splitter->count() && i < sizes.size(); ++i) {
        GridLayoutColumn pane;
        pane.position = i;
        pane.shown = true;
        pane.fieldName = splitter->widget(i)->objectName();
        pane.width = sizes[i];
        panes.append(pane);
    }
    storeLayout(ownerOf(scope, systemName, windowName, splitter->objectName()), panes);
}

QList<int> SplitterSizesOf(const QSplitter &splitter, const QList<GridLayoutColumn> &rows)
{
    // -1 marks panes without a usable row. Rows with a width of 0 or less never fill a slot. A
    // splitter with three panes but rows for only two yields an empty list.
    QList<int> sizes(splitter.count(), -1);
    for (const GridLayoutColumn &row : rows) {
        for (int i = 0; i < splitter.count(); ++i) {
            if (splitter.widget(i)->objectName() == row.fieldName.trimmed() && row.width > 0)
                sizes[i] = row.width;
        }
    }
    if (sizes.contains(-1))
        return {}; // rows of other panes: the divider keeps its place
    return sizes;
}

void LoadGridLayouts(const QString &systemName, QWidget *window)
{
    if (!window)
        return;
    const qint64 operatorId = Session().OperatorId;
    const qint64 deptId = Session().DeptId;
    const QString windowName = window->objectName().trimmed();
    DataSet grids(MainAlias);
    grids.setStatement(LayoutGridsStatement(operatorId, deptId, systemName, windowName));
    grids.open();
    DataSet columns(MainAlias);
    // One DataSet is reused, with a new statement for each listed grid.
    for (bool more = grids.first(); more; more = grids.next()) {
        const QString gridName = grids.text(QStringLiteral("DBGRIN")).trimmed();
        // A grid is looked for first; a splitter of that name is used only when no grid has it.
        auto *grid = window->findChild<TDBGridEh *>(gridName);
        auto *splitter = grid ? nullptr : window->findChild<QSplitter *>(gridName);
        if (!grid && !splitter)
            continue;
        // The owner id comes from this listed row, so the shared and the operator's own rows of a
        // grid are applied in separate passes.
        columns.setStatement(LayoutColumnsStatement(grids.value(QStringLiteral("YGBH00")).toLongLong(),
                                                    deptId, systemName, windowName, gridName));
        columns.open();
        QList<GridLayoutColumn> stored;
        for (bool row = columns.first(); row; row = columns.next()) {
            GridLayoutColumn l;
            l.position = columns.value(QStringLiteral("LS0000")).toInt();
            // Any value other than "N", including empty or NULL, counts as shown.
            l.shown = columns.text(QStringLiteral("SFXS00")) != QStringLiteral("N");
            l.fieldName = columns.text(QStringLiteral("FLDNME"));
            l.title = columns.text(QStringLiteral("CPTNNE"));
            l.width = columns.value(QStringLiteral("WIDTH00")).toInt();
            l.titleColor = columns.text(QStringLiteral("BTBJYS")).trimmed();
            l.cellColor = columns.text(QStringLiteral("WGBJYS")).trimmed();
            stored.append(l);
        }
        if (grid) {
            ApplyGridLayout(*grid, stored);
        } else if (const QList<int> sizes = SplitterSizesOf(*splitter, stored); !sizes.isEmpty()) {
            splitter->setSizes(sizes);
        }
    }
}
