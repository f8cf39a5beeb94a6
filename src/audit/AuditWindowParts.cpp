/*
 * Builds an audit window's toolbar and loads its stored grid layouts, reads the operator's centre
 * list and module rights, fills the three centre boxes and handles their cascade: a big centre
 * refills the centres, a centre refills the categories, and each box is reset to "全部" before it is
 * filled. The readers and the cascade handlers reuse one DataSet passed in by the window, closing
 * it and giving it a new statement each time, so it only ever holds the last query run. The
 * cost-line check, the unsaved-results prompt and the key and splitter handlers act on the grid
 * and sets the window passes in and keep no state of their own.
 */
#include "audit/AuditWindowParts.h"

#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "audit/InpatientAuditStatements.h"
#include "db/Connections.h"
#include "db/DataSet.h"
#include "db/Parameters.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/GridLayouts.h"
#include "widgets/InputEditBDE.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>

namespace {

// A right is "Y" when the module-right query returns any row and "N" when it returns none. The
// shared set is closed before its statement is replaced, so rows from the previous query are
// dropped first.
QString readRight(DataSet &share, qint64 operatorId, const QString &module)
{
    share.close();
    share.setStatement(ModuleRightStatement(operatorId, module));
    share.open();
    return share.isEmpty() ? QStringLiteral("N") : QStringLiteral("Y");
}

// Index 0 of every centre box is this entry with value "0". That is why the chosen handlers below
// read currentIndex() > 0 as "a real centre was picked".
void resetToAll(TExpandComboBox *box)
{
    box->clearEntries();
    box->addEntry(QStringLiteral("全部"), QStringLiteral("0"));
}

} // namespace

AuditToolbar MakeAuditToolbar(QWidget *window, QHBoxLayout *bar)
{
    // Each button is parented to the window and appended to the bar as it is created, so the order
    // of the calls fixes the toolbar's left-to-right order.
    const auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, window);
        b->setObjectName(QString::fromLatin1(name));
        bar->addWidget(b);
        return b;
    };
    // Braced initialisation evaluates its elements left to right, so the five buttons enter the
    // bar in the order written, and the exit button follows them.
    AuditToolbar t{button("btnQuery", QStringLiteral("查询(&C)")),
                   button("btnFilter", QStringLiteral("过滤(&G)")),
                   button("btnSize", QStringLiteral("大小调整")),
                   button("btnColumns", QStringLiteral("列选项")),
                   button("btnPrint", QStringLiteral("打印"))};
    // The exit button is not kept in the struct because its only behaviour, closing the window, is
    // wired here.
    QObject::connect(button("btnExit", QStringLiteral("退出(&T)")), &QPushButton::clicked, window,
                     &QWidget::close);
    return t;
}

std::optional<DbError> LoadAuditGridLayouts(QWidget *window)
{
    try {
        LoadGridLayouts(QStringLiteral("rarizirovu"), window);
    } catch (const DbError &e) {
        // A lost connection is returned rather than swallowed, so that the caller's set-up can
        // fail with it instead of going on with a dead database.
        if (e.isConnectionLost())
            return e;
        // otherwise no stored layouts: the built-in ones stay
    } catch (const AppError &) {
        // no stored layouts: the built-in ones stay
    }
    return std::nullopt;
}

AuditRights ReadAuditRights(DataSet &share, qint64 operatorId)
{
    AuditRights r;
    share.close();
    share.setStatement(OperatorRowStatement(operatorId));
    share.open();
    // With no operator row the centre list stays empty. The stored text is trimmed, so padding
    // around YBSHQX does not reach the centre-list queries.
    r.centreList = share.isEmpty() ? QString() : share.text(QStringLiteral("YBSHQX")).trimmed();
    // All three calls reuse the same set, so when this function returns the set holds the Q20
    // right query, not the operator row.
    r.detail = readRight(share, operatorId, QStringLiteral("Q18"));
    r.dept = readRight(share, operatorId, QStringLiteral("Q19"));
    r.all = readRight(share, operatorId, QStringLiteral("Q20"));
    return r;
}

QString FillCentreLists(TExpandComboBox *centre, TExpandComboBox *category,
                        TExpandComboBox *bigCentre, const QString &centreList)
{
    // All three boxes are emptied, but only the centre and big-centre boxes are filled here; the
    // category box is filled later by CentreChosen.
    for (TExpandComboBox *b : {centre, category, bigCentre})
        resetToAll(b);
    // The flag is true only when the parameter reads exactly "Y", and its default is "N". It is
    // passed to every centre-list query together with the centre list.
    const bool rightControl =
        GetCS(QStringLiteral("YB_FYSHJMSFQYQXKZ"), QStringLiteral("N")) == QStringLiteral("Y");
    const SqlDialect &dialect = MainDialect();
    // Two local sets on MainAlias: categories walks every fee category, and list is re-queried
    // once per category and kind.
    DataSet categories(MainAlias);
    categories.setStatement(FeeCategoryStatement());
    categories.open();
    DataSet list(MainAlias);
    QString feeCategory;
    for (categories.first(); !categories.eof(); categories.next()) {
        feeCategory = categories.text(QStringLiteral("FBBH00"));
        // For each fee category the plain list (big false) and then the big-centre list are
        // appended. With two categories, each box holds "全部", then the first category's centres,
        // then the second's.
        for (bool big : {false, true}) {
            list.close();
            list.setStatement(
                CentreListStatement(feeCategory, big, rightControl, centreList, dialect));
            list.open();
            for (list.first(); !list.eof(); list.next())
                (big ? bigCentre : centre)
                    ->addEntry(list.text(QStringLiteral("YBMC00")),
                               list.text(QStringLiteral("YBLB00")));
        }
    }
    // feeCategory is left at the last category read. With no categories the loop never runs and an
    // empty string is returned.
    return feeCategory;
}

void BigCentreChosen(DataSet &share, TExpandComboBox *bigCentre, TExpandComboBox *centre,
                     TExpandComboBox *category)
{
    // Both lower boxes are reset first, so the previous choice's entries never linger. With "全部"
    // chosen as the big centre, the centre box keeps only "全部".
    resetToAll(centre);
    resetToAll(category);
    if (bigCentre->currentIndex() > 0) {
        share.close();
        share.setStatement(CentresOfBigCentreStatement(bigCentre->currentValue()));
        share.open();
        for (share.first(); !share.eof(); share.next())
            centre->addEntry(share.text(QStringLiteral("YBMC00")),
                             share.text(QStringLiteral("YBLB00")));
    }
    // Setting index 0 explicitly puts both boxes back on "全部", whatever was selected before the
    // reset.
    centre->setCurrentIndex(0);
    category->setCurrentIndex(0);
}

void CentreChosen(DataSet &share, TExpandComboBox *centre, TExpandComboBox *category)
{
    resetToAll(category);
    // The categories are queried with the centre's entry value, the YBLB00 stored when the box was
    // filled.
    if (centre->currentIndex() > 0) {
        share.close();
        share.setStatement(CategoriesOfCentreStatement(centre->currentValue()));
        share.open();
        for (share.first(); !share.eof(); share.next())
            category->addEntry(share.text(QStringLiteral("BRLBMC")),
                               share.text(QStringLiteral("YBBRLB")));
    }
    category->setCurrentIndex(0);
}

bool CheckCurrentAuditLine(DataSet &lines, TDBGridEh *grid)
{
    // With no open set or no current row there is nothing to check, so the cursor may leave.
    if (!lines.isOpen() || lines.currentPosition() < 0)
        return true;
    // The result is checked before the amounts. A bad result stops the move without moving the
    // focus anywhere.
    if (!IsValidAuditResult(lines.text(QStringLiteral("SHJG00")))) {
        ShowInfo(QStringLiteral("审核结果格式不对!"));
        return false;
    }
    // Both amounts go to IsValidDeduction as raw QVariants, so null or non-numeric values reach
    // that check unconverted.
    const QVariant deducted = lines.value(QStringLiteral("TCJE00"));
    const QVariant amount = lines.value(QStringLiteral("HJJE00"));
    if (IsValidDeduction(deducted, amount))
        return true;
    ShowInfo(DeductionOutOfRangeText(lines.text(QStringLiteral("XMMC00")), deducted, amount));
    // after the grid has put its cursor back on the row
    QMetaObject::invokeMethod(
        grid,
        [grid = QPointer<TDBGridEh>(grid), set = QPointer<DataSet>(&lines)] {
            // The guarded pointers make the queued call do nothing if the grid or the set was
            // destroyed before the event loop ran it.
            if (grid && set)
                FocusDeduction(*set, grid);
        },
        Qt::QueuedConnection);
    return false;
}

void FocusDeduction(DataSet &lines, TDBGridEh *grid)
{
    // columnOfField gives -1 when the grid shows no TCJE00 column; in that case, or with no
    // current row, the focus is not moved.
    const int column = grid->columnOfField(QStringLiteral("TCJE00"));
    if (column >= 0 && lines.isOpen() && lines.currentPosition() >= 0) {
        grid->setFocus();
        // The model row is taken from the set's current position, which assumes the grid shows the
        // rows in the set's order.
        grid->setCurrentIndex(grid->gridModel()->index(lines.currentPosition(), column));
    }
}

bool SettleUnsavedAuditResults(DataSet &lines, const std::function<bool()> &save)
{
    // Nothing unsaved means the caller may go on without being asked.
    if (!lines.isOpen() || !lines.isModified())
        return true;
    switch (AskYesNoCancel(QStringLiteral("当前病人的审核结果尚未保存，是否保存？"),
                           ApplicationTitle)) {
    case Answer::Yes:
        // Yes returns whatever the save returns, so a save that fails or is declined keeps the
        // window where it is.
        return save();
    case Answer::No:
        // No discards the edits in the set and lets the caller go on.
        lines.cancelEdits();
        return true;
    case Answer::Cancel:
        break;
    }
    return false;
}

QStringList AuditResultPickList()
{
    // The first entry is the normal result. The rest are abnormal results that share the "异常--"
    // prefix, and the bare prefix is offered as well.
    return {QStringLiteral("正常"),
            QStringLiteral("异常--"),
            QStringLiteral("异常--错帐剔除"),
            QStringLiteral("异常--使用数量超标"),
            QStringLiteral("异常--超治疗范围"),
            QStringLiteral("异常--重复收费"),
            QStringLiteral("异常--非医保对应成医保")};
}

bool AuditGridKey(QObject *watched, QKeyEvent *key, TDBGridEh *grid, TInputEditBDE *reason,
                  int resultColumn, bool hasLines)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == grid) {
        if (enter) {
            // Enter is replaced by a synthetic Tab sent straight to the grid, so the grid's own
            // Tab handling moves to the next cell; the original key is consumed.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(grid, &tab);
            return true;
        }
        // Space acts only on the result column and only when there are lines. The reason list
        // starts with nothing selected, is laid over the cell with no text, and is then switched
        // out of edit mode.
        if (key->key() == Qt::Key_Space && grid->currentColumnIndex() == resultColumn && hasLines) {
            reason->setSelectedValues({});
            PlaceEditOverCell(reason, grid, QString());
            reason->setActAsEdit(false);
            return true;
        }
        return false;
    }
    if (watched == reason) {
        // Every key in the reason list sets its mode: Space turns edit mode off and any other key
        // turns it on. The key itself is not consumed here.
        reason->setActAsEdit(key->key() != Qt::Key_Space);
        // Enter goes back to the grid only when the popup is missing or hidden, so Enter inside an
        // open popup still reaches the popup.
        if (enter && (!reason->popup() || !reason->popup()->isVisible())) {
            grid->setFocus();
            return true;
        }
    }
    return false;
}

void SetSizeModeCursor(bool on, TDBGridEh *upper, TDBGridEh *lower)
{
    const QCursor cursor = on ? QCursor(Qt::SizeVerCursor) : QCursor(Qt::ArrowCursor);
    upper->setCursor(cursor);
    lower->setCursor(cursor);
}

bool MoveDividerBySizeMode(QObject *watched, QSplitter *split, TDBGridEh *upper, QWidget *lowerPane,
                           TDBGridEh *lower)
{
    QList<int> sizes = split->sizes();
    int change = 0;
    // A release on the upper grid's viewport grows the upper pane, provided the lower pane is at
    // least 80 high. For example, sizes 300 and 200 become 340 and 160. The lower-grid case checks
    // the upper grid's own height.
    if (watched == upper->viewport() && lowerPane->height() >= 80)
        change = 40;
    else if (watched == lower->viewport() && upper->height() >= 80)
        change = -40;
    // No qualifying release, or a splitter without exactly two panes, leaves the sizes alone and
    // reports the event as not taken.
    if (change == 0 || sizes.size() != 2)
        return false;
    sizes[0] += change;
    sizes[1] -= change;
    split->setSizes(sizes);
    return true;
}
