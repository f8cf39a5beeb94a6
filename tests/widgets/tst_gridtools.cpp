// The grid's scrolling with a footer, the column dialog of the grid agent and the grid
// filter with its condition dialog, on data sets opened on the real server.
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/SystemClock.h"
#include "widgets/DataGrid.h"
#include "widgets/GridAgent.h"
#include "widgets/GridFilter.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// FixedClock always reports 2024-03-31 09:00, so date defaults can be checked exactly. For
// example, emptyDateOffersLastThirtyDays expects 2024-03-01 (thirty days earlier) to 2024-03-31.
class FixedClock : public SystemClock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 31), QTime(9, 0)); }
    // Setting the clock is refused: the override returns false and changes nothing.
    bool set(const QDateTime &) override { return false; }
};

// Runs `step` on the modal dialog as soon as it is open.
void onModal(std::function<void(QWidget *)> step)
{
    // A zero-delay timer runs only once the event loop turns, which happens inside the modal
    // dialog's own loop. onModal must therefore be called before the call that opens the dialog;
    // otherwise that call would block waiting for input that never comes.
    QTimer::singleShot(0, qApp, [step] {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        // The dialog is activated and the code waits until it is active, so the step's key clicks
        // and focus checks act on the active window.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // If a check inside step fails, it returns from step only; control then reaches the reject
        // below, which closes a still-visible dialog so the opening call can return.
        step(dialog);
        // a failed check above must not leave the dialog waiting
        if (auto *d = qobject_cast<QDialog *>(dialog); d && d->isVisible())
            d->reject();
    });
}

// Returns the item texts in row order, ready for comparison with a QStringList.
QStringList itemsOf(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Matches the caption exactly, including the & mnemonic (for example "確定(&Q)"). Returns nullptr
// when no button matches.
QPushButton *button(QWidget *dialog, const QString &text)
{
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

// The tests share one scratch database, created once in initTestCase. init() runs before every
// test.
class TestGridTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void lastRowVisibleAboveFooter_data();
    void lastRowVisibleAboveFooter();

    void columnDialogListsHiddenAndShown();
    void columnDialogMovesEntries_data();
    void columnDialogMovesEntries();
    void columnDialogShowsChosenOnly();
    void columnDialogEmptyChoiceChangesNothing();
    void columnDialogSameTitleShowsFirst();
    void columnDialogFollowsMovedColumns();
    void columnDialogCancelChangesNothing();

    void fieldKinds_data();
    void fieldKinds();
    void entryTest_data();
    void entryTest();
    void stringFilterTwiceNeedsBoth();
    void numericRangeIsSwapped();
    void numericRangeMustBeNumbers_data();
    void numericRangeMustBeNumbers();
    void dateRangeIncludesTheLastDay();
    void emptyDateOffersLastThirtyDays();
    void emptyTextCancels();
    void clearFilterLeavesOtherWindows();
    void eachGridSeesOnlyItsEntries();
    void closedDataSetIsNotFiltered();
    void enterInTheLastBoxAccepts_data();
    void enterInTheLastBoxAccepts();
    void datesFilteredAsShown();
    void statusLineShowsRowsAndFilter();

private:
    // openRows opens 200 generated rows unless a count is given.
    void openRows(DataSet &q, int rows = 200);
    void openKinds(DataSet &q);
    // m_database creates and drops the scratch database. m_module owns the data module opened on
    // it. m_clock is installed as the global system clock.
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    FixedClock m_clock;
};

void TestGridTools::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // T_KIND has one column per SQL type that the filter kinds cover. Row 4 is null in every
    // column except ID0000 and XMMC00, and its name holds apostrophes, written as doubled quotes
    // in the SQL.
    QVERIFY2(m_database.exec({
        QStringLiteral("create table rz_test.T_KIND (ID0000 integer, XMMC00 varchar(40), SL0000 smallint, "
                       "JE0000 numeric(12,2), DH0000 bigint, FL0000 double precision, OI0000 oid, "
                       "RQ0000 date, SJ0000 timestamp, BZ0000 boolean)"),
        QStringLiteral("insert into rz_test.T_KIND values "
                       "(1,'青霉素皮试',5,0.10,9000000000,1.5,7,'2024-03-01','2024-03-01 00:00:00',true),"
                       "(2,'注射青霉素',20,100.00,1,2.5,8,'2024-03-02','2024-03-02 23:59:59',false),"
                       "(3,'血常规',60,99999999.99,-5,-1,9,'2024-03-03','2024-03-03 08:30:00',true),"
                       "(4,'O''Neil''s 青霉素',null,null,null,null,null,null,null,null)")},
                             &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    // The main connection is opened as superuser before any DataSet built with MainAlias is
    // opened.
    m_module->openMain(m_database.superuser());
    // Messages are recorded instead of shown, so tests can read them through shownMessages().
    SetMessagePresenter(recordMessage);
    SetSystemClock(&m_clock);
}

void TestGridTools::cleanupTestCase()
{
    // The global hooks are unset before the module and the database they may use are released.
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestGridTools::init()
{
    shownMessages().clear();
    // GridFilterEntries is one list shared by every filter, so it is emptied to keep one test's
    // conditions out of the next.
    GridFilterEntries().clear();
}

void TestGridTools::openRows(DataSet &q, int rows)
{
    // generate_series yields rows 1..n. JE0000 is g*1.25 rounded to two decimals, so row 4 gives
    // 5.00.
    q.setSql(QStringLiteral("select g ID0000, '项目' || g XMMC00, (g * 1.25)::numeric(12,2) JE0000 "
                            "from generate_series(1, :n) g order by g"));
    q.setParameter(QStringLiteral("n"), rows);
    q.open();
}

void TestGridTools::openKinds(DataSet &q)
{
    q.setSql(QStringLiteral("select * from rz_test.T_KIND order by ID0000"));
    q.open();
}

// --- scrolling with a footer ----------------------------------------------------------------

void TestGridTools::lastRowVisibleAboveFooter_data()
{
    // The columns are the vertical scroll mode, the footer row count, the grid height in pixels
    // and whether row numbers are shown.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("footerRows");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("rowNumbers");
    QTest::newRow("per item, one footer row") << int(QAbstractItemView::ScrollPerItem) << 1 << 300 << false;
    QTest::newRow("per item, two footer rows") << int(QAbstractItemView::ScrollPerItem) << 2 << 257 << false;
    QTest::newRow("per item, row numbers") << int(QAbstractItemView::ScrollPerItem) << 1 << 281 << true;
    QTest::newRow("per pixel, one footer row") << int(QAbstractItemView::ScrollPerPixel) << 1 << 300 << false;
    QTest::newRow("per pixel, odd height") << int(QAbstractItemView::ScrollPerPixel) << 1 << 263 << false;
}

void TestGridTools::lastRowVisibleAboveFooter()
{
    QFETCH(int, mode);
    QFETCH(int, footerRows);
    QFETCH(int, height);
    QFETCH(bool, rowNumbers);
    DataSet q;
    TDBGridEh grid;
    grid.verticalHeader()->setVisible(rowNumbers);
    grid.setVerticalScrollMode(QAbstractItemView::ScrollMode(mode));
    grid.setDataSet(&q);
    grid.setFooterRowCount(footerRows);
    grid.addColumn(QStringLiteral("ID0000"), QStringLiteral("序号"), 60);
    // addColumn returns the new column's index, which is passed straight to setFooterSum for the
    // amount column.
    grid.setFooterSum(grid.addColumn(QStringLiteral("JE0000"), QStringLiteral("金额"), 100));
    openRows(q);
    grid.resize(300, height);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(0, 0));
    // Ctrl+End moves to the last row; with 200 rows that is index 199.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid.currentIndex().row(), 199);
    // The bar is forced to its maximum, and events are processed so the layout settles before any
    // geometry is read.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QApplication::processEvents();

    const QWidget *footer = grid.findChild<QWidget *>(QStringLiteral("GridFooter"));
    QVERIFY(footer && footer->isVisible());
    // the rows' area: the viewport above the footer
    const QRect viewport = grid.viewport()->geometry();
    // The viewport must end strictly above the footer's top edge, so no row is drawn under the
    // footer.
    QVERIFY(viewport.bottom() < footer->geometry().top());
    // This rectangle is in viewport coordinates, the same ones visualRect and rowViewportPosition
    // use.
    const QRect rows(0, 0, viewport.width(), viewport.height());

    const QRect last = grid.visualRect(grid.model()->index(199, 0));
    QVERIFY2(rows.contains(last), qPrintable(QStringLiteral("last row %1..%2, rows area 0..%3")
                                                 .arg(last.top()).arg(last.bottom()).arg(rows.bottom())));
    // lastEnd is the pixel just past row 199 in the viewport; for example, a row at 180 that is 20
    // high ends at 200.
    const int lastEnd = grid.rowViewportPosition(199) + grid.rowHeight(199);
    if (mode == QAbstractItemView::ScrollPerItem) {
        // scrolling by rows: no part row under the titles, whole rows down to the last, and
        // no room left for another row
        const int top = grid.rowAt(0);
        QCOMPARE(grid.rowViewportPosition(top), 0);
        // With uniform row height h and top row t, rows t..199 take (200 - t) * h pixels. For
        // example, t = 190 and h = 20 give 200.
        QCOMPARE(lastEnd, (200 - top) * grid.rowHeight(0));
        QVERIFY(rows.height() - lastEnd < grid.rowHeight(0));
        // In per-item mode the scroll bar value counts rows, so it equals the index of the top
        // row.
        QCOMPARE(grid.verticalScrollBar()->value(), top);
    } else {
        // by pixels: the last row ends at the bottom of the rows' area
        QCOMPARE(lastEnd, rows.height());
    }
    // the row numbers end above the footer too
    if (rowNumbers)
        QVERIFY(grid.verticalHeader()->geometry().bottom() < footer->geometry().top());
}

// --- column dialog --------------------------------------------------------------------------

static void makeColumns(TDBGridEh &grid)
{
    // ID0000 appears twice, under different titles. Columns 1 and 3 are then hidden, which leaves
    // 序號 and 金額 shown, and 項目名稱 and 編號 available.
    grid.addColumn(QStringLiteral("ID0000"), QStringLiteral("序号"), 60);
    grid.addColumn(QStringLiteral("XMMC00"), QStringLiteral("项目名称"), 120);
    grid.addColumn(QStringLiteral("JE0000"), QStringLiteral("金额"), 80);
    grid.addColumn(QStringLiteral("ID0000"), QStringLiteral("编号"), 60);
    grid.setColumnVisible(1, false);
    grid.setColumnVisible(3, false);
}

void TestGridTools::columnDialogListsHiddenAndShown()
{
    TDBGridEh grid;
    makeColumns(grid);
    TDBgridEhAgent agent;
    agent.setSource(&grid);
    // AgentCreate takes a snapshot of each column's title, field name and width, in grid order.
    agent.AgentCreate();
    QCOMPARE(agent.snapshot().size(), 4);
    QCOMPARE(agent.snapshot()[1].title, QStringLiteral("项目名称"));
    QCOMPARE(agent.snapshot()[1].fieldName, QStringLiteral("XMMC00"));
    QCOMPARE(agent.snapshot()[2].width, 80);

    bool seen = false;
    onModal([&](QWidget *dialog) {
        seen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("设置选项"));
        QCOMPARE(dialog->size(), QSize(420, 320));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMinMaxButtonsHint));
        auto *available = dialog->findChild<QListWidget *>(QStringLiteral("lstAvailable"));
        auto *chosen = dialog->findChild<QListWidget *>(QStringLiteral("lstChosen"));
        QVERIFY(available && chosen);
        QCOMPARE(available->size(), QSize(130, 185));
        QCOMPARE(available->font().family(), QStringLiteral("宋体"));
        QCOMPARE(available->font().pointSize(), 12);
        QCOMPARE(available->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(itemsOf(available), QStringList({QStringLiteral("项目名称"), QStringLiteral("编号")}));
        QCOMPARE(itemsOf(chosen), QStringList({QStringLiteral("序号"), QStringLiteral("金额")}));
        // The first available entry starts selected, which is what ">" acts on in the rows below.
        QVERIFY(available->item(0)->isSelected());
        QStringList labels;
        const auto labelWidgets = dialog->findChildren<QLabel *>();
        for (QLabel *l : labelWidgets)
            labels << l->text();
        QVERIFY(labels.contains(QStringLiteral("待选字段：")));
        QVERIFY(labels.contains(QStringLiteral("选中字段：")));
        for (const char *caption : {">(&1)", ">>(&2)", "<(&3)", "<<(&4)", "确定(&Q)", "取消(&C)"})
            QVERIFY2(button(dialog, QString::fromUtf8(caption)), caption);
        // Cancelling closes the dialog so ShowColumnDialog returns. seen then proves that the step
        // ran.
        button(dialog, QStringLiteral("取消(&C)"))->click();
    });
    agent.ShowColumnDialog();
    QVERIFY(seen);
}

void TestGridTools::columnDialogMovesEntries_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("selected"); // the entry selected afterwards in the source list
    const QString a = QStringLiteral("项目名称"), b = QStringLiteral("编号"), c = QStringLiteral("序号"),
                  d = QStringLiteral("金额");
    // ">" moves the preselected 項目名稱 to the end of the chosen list, and the next available entry,
    // 編號, becomes selected.
    QTest::newRow("> moves the selected") << ">(&1)" << QStringList{b} << QStringList{c, d, a} << b;
    QTest::newRow(">> moves all") << ">>(&2)" << QStringList{} << QStringList{c, d, a, b} << QString();
    QTest::newRow("< moves the selected back") << "<(&3)" << QStringList{a, b, c} << QStringList{d} << d;
    QTest::newRow("<< moves all back") << "<<(&4)" << QStringList{a, b, c, d} << QStringList{} << QString();
    // Double-clicking an item moves it just as the matching single-arrow button does.
    QTest::newRow("double click on available") << "dbl-available" << QStringList{b} << QStringList{c, d, a} << b;
    QTest::newRow("double click on chosen") << "dbl-chosen" << QStringList{a, b, c} << QStringList{d} << d;
}

void TestGridTools::columnDialogMovesEntries()
{
    QFETCH(QString, action);
    QFETCH(QStringList, available);
    QFETCH(QStringList, chosen);
    QFETCH(QString, selected);
    TDBGridEh grid;
    makeColumns(grid);
    TDBgridEhAgent agent;
    agent.setSource(&grid);
    onModal([&](QWidget *dialog) {
        auto *lstAvailable = dialog->findChild<QListWidget *>(QStringLiteral("lstAvailable"));
        auto *lstChosen = dialog->findChild<QListWidget *>(QStringLiteral("lstChosen"));
        // 序號 is selected so that the "<" and dbl-chosen rows have something to move back.
        lstChosen->setCurrentRow(0); // 序号 selected on the right
        QApplication::processEvents(); // the lists lay out their items
        if (action == QStringLiteral("dbl-available")) {
            const QRect r = lstAvailable->visualItemRect(lstAvailable->item(0));
            // A click selects the item first, then the double click moves it.
            QTest::mouseClick(lstAvailable->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(lstAvailable->viewport(), Qt::LeftButton, {}, r.center());
        } else if (action == QStringLiteral("dbl-chosen")) {
            const QRect r = lstChosen->visualItemRect(lstChosen->item(0));
            QTest::mouseClick(lstChosen->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(lstChosen->viewport(), Qt::LeftButton, {}, r.center());
        } else {
            button(dialog, action)->click();
        }
        QCOMPARE(itemsOf(lstAvailable), available);
        QCOMPARE(itemsOf(lstChosen), chosen);
        // The selection is checked in the list the entries left: the chosen list for "<", "<<" and
        // dbl-chosen.
        const QListWidget *source = action.contains(u'<') || action == QStringLiteral("dbl-chosen") ? lstChosen : lstAvailable;
        const auto sel = source->selectedItems();
        if (selected.isEmpty())
            QVERIFY(sel.isEmpty());
        else {
            QCOMPARE(sel.size(), 1);
            QCOMPARE(sel[0]->text(), selected);
        }
        // Cancel discards the moves, so the grid stays as makeColumns left it.
        button(dialog, QStringLiteral("取消(&C)"))->click();
    });
    agent.ShowColumnDialog();
}

void TestGridTools::columnDialogShowsChosenOnly()
{
    DataSet q;
    TDBGridEh grid;
    grid.setDataSet(&q);
    makeColumns(grid);
    // Five rows are opened so the grid has a model whose view columns can be hidden.
    openRows(q, 5);
    TDBgridEhAgent agent;
    agent.setSource(&grid);
    onModal([&](QWidget *dialog) {
        auto *lstAvailable = dialog->findChild<QListWidget *>(QStringLiteral("lstAvailable"));
        auto *lstChosen = dialog->findChild<QListWidget *>(QStringLiteral("lstChosen"));
        // 项目名称 over, 金额 back
        lstAvailable->clearSelection();
        lstAvailable->item(0)->setSelected(true);
        button(dialog, QStringLiteral(">(&1)"))->click();
        lstChosen->clearSelection();
        // After ">", the chosen list reads 序號, 金額, 項目名稱, so item 1 is 金額.
        lstChosen->item(1)->setSelected(true);
        button(dialog, QStringLiteral("<(&3)"))->click();
        QCOMPARE(itemsOf(lstChosen), QStringList({QStringLiteral("序号"), QStringLiteral("项目名称")}));
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    agent.ShowColumnDialog();
    QCOMPARE(grid.isColumnVisible(0), true);
    QCOMPARE(grid.isColumnVisible(1), true);
    QCOMPARE(grid.isColumnVisible(2), false);
    QCOMPARE(grid.isColumnVisible(3), false);
    // the view follows, and the order is unchanged
    QVERIFY(!grid.isColumnHidden(1));
    QVERIFY(grid.isColumnHidden(2));
    // OK changes visibility only: column 1 keeps its field and its width of 120.
    QCOMPARE(grid.column(1).fieldName, QStringLiteral("XMMC00"));
    QCOMPARE(grid.columnWidth(1), 120);
}

void TestGridTools::columnDialogEmptyChoiceChangesNothing()
{
    TDBGridEh grid;
    makeColumns(grid);
    TDBgridEhAgent agent;
    agent.setSource(&grid);
    onModal([&](QWidget *dialog) {
        // "<<" empties the chosen list. Accepting an empty choice must leave visibility as it was:
        // true, false, true, false.
        button(dialog, QStringLiteral("<<(&4)"))->click();
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    agent.ShowColumnDialog();
    QCOMPARE(QList<bool>({grid.isColumnVisible(0), grid.isColumnVisible(1), grid.isColumnVisible(2),
                          grid.isColumnVisible(3)}),
             QList<bool>({true, false, true, false}));
}

void TestGridTools::columnDialogSameTitleShowsFirst()
{
    TDBGridEh grid;
    grid.addColumn(QStringLiteral("A"), QStringLiteral("金额"));
    grid.addColumn(QStringLiteral("B"), QStringLiteral("金额"));
    grid.addColumn(QStringLiteral("C"), QStringLiteral("其他"));
    TDBgridEhAgent agent;
    agent.setSource(&grid);
    onModal([&](QWidget *dialog) {
        auto *lstChosen = dialog->findChild<QListWidget *>(QStringLiteral("lstChosen"));
        QCOMPARE(lstChosen->count(), 3);
        lstChosen->clearSelection();
        // Item 2 is 其他 (C), which is moved back.
        lstChosen->item(2)->setSelected(true);
        button(dialog, QStringLiteral("<(&3)"))->click();
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    agent.ShowColumnDialog();
    // Both chosen "金額" entries resolve to the first column with that title, so column 0 is shown
    // and column 1 ends up hidden along with C.
    QCOMPARE(grid.isColumnVisible(0), true);
    QCOMPARE(grid.isColumnVisible(1), false);
    QCOMPARE(grid.isColumnVisible(2), false);
}

void TestGridTools::columnDialogFollowsMovedColumns()
{
    TDBGridEh grid;
    makeColumns(grid);
    TDBgridEhAgent agent;
    agent.setSource(&grid);
    agent.AgentCreate();
    grid.moveColumn(2, 0); // 金额 first; the dialog takes a fresh snapshot
    onModal([&](QWidget *dialog) {
        auto *lstChosen = dialog->findChild<QListWidget *>(QStringLiteral("lstChosen"));
        QCOMPARE(itemsOf(lstChosen), QStringList({QStringLiteral("金额"), QStringLiteral("序号")}));
        lstChosen->clearSelection();
        // Item 1 of the fresh chosen list is 序號, which is moved back.
        lstChosen->item(1)->setSelected(true);
        button(dialog, QStringLiteral("<(&3)"))->click();
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    agent.ShowColumnDialog();
    // ShowColumnDialog refreshed the snapshot, so its first entry is now 金額.
    QCOMPARE(agent.snapshot()[0].title, QStringLiteral("金额"));
    QCOMPARE(grid.column(0).title, QStringLiteral("金额"));
    QVERIFY(grid.isColumnVisible(0));
    QVERIFY(!grid.isColumnVisible(1)); // 序号
    QVERIFY(!grid.isColumnVisible(2));
}

void TestGridTools::columnDialogCancelChangesNothing()
{
    TDBGridEh grid;
    makeColumns(grid);
    TDBgridEhAgent agent;
    agent.setSource(&grid);
    onModal([&](QWidget *dialog) {
        // ">>" would show every column, but Cancel applies nothing.
        button(dialog, QStringLiteral(">>(&2)"))->click();
        button(dialog, QStringLiteral("取消(&C)"))->click();
    });
    agent.ShowColumnDialog();
    QVERIFY(!grid.isColumnVisible(1));
    QVERIFY(!grid.isColumnVisible(3));
}

// --- filter ---------------------------------------------------------------------------------

void TestGridTools::fieldKinds_data()
{
    // Each row maps a T_KIND field to the kind name produced by FilterFieldKindOf and
    // FilterKindName.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("kind");
    QTest::newRow("varchar") << "XMMC00" << "string";
    QTest::newRow("integer") << "ID0000" << "int";
    QTest::newRow("smallint reads as int") << "SL0000" << "int";
    QTest::newRow("numeric") << "JE0000" << "float";
    QTest::newRow("bigint") << "DH0000" << "Largeint";
    QTest::newRow("double") << "FL0000" << "float";
    QTest::newRow("date") << "RQ0000" << "date";
    QTest::newRow("timestamp") << "SJ0000" << "date";
    // A boolean has no filter kind, so its name is empty; closedDataSetIsNotFiltered relies on
    // this.
    QTest::newRow("boolean not offered") << "BZ0000" << "";
}

void TestGridTools::fieldKinds()
{
    QFETCH(QString, field);
    QFETCH(QString, kind);
    DataSet q;
    openKinds(q);
    // The field type is read from the open data set, as reported for T_KIND.
    QCOMPARE(FilterKindName(FilterFieldKindOf(q.fieldType(q.fieldIndex(field)))), kind);
}

void TestGridTools::entryTest_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<bool>("passes");
    // The dereference assumes each literal parses as a Decimal.
    const auto dec = [](const char *t) { return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(t))); };
    const int S = int(FilterFieldKind::String), W = int(FilterFieldKind::WideString),
              SI = int(FilterFieldKind::SmallInt), I = int(FilterFieldKind::Integer),
              WO = int(FilterFieldKind::Word), F = int(FilterFieldKind::Float),
              C = int(FilterFieldKind::Currency), L = int(FilterFieldKind::LargeInt),
              D = int(FilterFieldKind::DateTime);
    // The value is trimmed and then searched for the text, ignoring case: "Aspirin 片" contains
    // "PIRIN 片".
    QTest::newRow("string contains, case ignored") << S << QVariant(QStringLiteral("  Aspirin 片 ")) << "PIRIN 片" << "" << true;
    // Only the value is trimmed: "ab" does not contain "b  " with its trailing spaces.
    QTest::newRow("string trimmed before") << S << QVariant(QStringLiteral("ab  ")) << "b  " << "" << false;
    QTest::newRow("string null") << S << QVariant() << "a" << "" << false;
    QTest::newRow("string quote") << S << QVariant(QStringLiteral("O'Neil")) << "o'n" << "" << true;
    QTest::newRow("smallint in") << SI << QVariant(short(5)) << "5" << "10" << true;
    QTest::newRow("int below") << I << QVariant(4) << "5" << "10" << false;
    QTest::newRow("int upper bound") << I << QVariant(10) << "5" << "10" << true;
    // Decimals are compared numerically, so 0.30 lies within 0.3..0.30.
    QTest::newRow("float exact decimals") << F << dec("0.30") << "0.3" << "0.30" << true;
    QTest::newRow("float just above") << F << dec("100.01") << "50" << "100" << false;
    QTest::newRow("float null") << F << QVariant() << "0" << "10" << false;
    QTest::newRow("word numeric") << WO << QVariant(uint(65535)) << "100" << "65535" << true;
    // Words are compared as numbers: 9 lies below 10, even though the text "9" sorts after "10".
    QTest::newRow("word not text order") << WO << QVariant(uint(9)) << "10" << "20" << false;
    QTest::newRow("currency numeric") << C << dec("1234.56") << "1000" << "1234.56" << true;
    QTest::newRow("currency above") << C << dec("1234.57") << "1000" << "1234.56" << false;
    // 9007199254740993 is 2^53 + 1, which a double rounds to 2^53. The range must therefore be
    // compared as 64-bit integers to tell it from its neighbour.
    QTest::newRow("largeint beyond double") << L << QVariant(qint64(9007199254740993LL)) << "9007199254740993" << "9007199254740993" << true;
    QTest::newRow("largeint neighbour") << L << QVariant(qint64(9007199254740992LL)) << "9007199254740993" << "9007199254740999" << false;
    // The largest qint64 bounds the range on both ends; one below it must fail, and the value
    // itself must pass.
    QTest::newRow("largeint of 19 digits")
        << L << QVariant(qint64(9223372036854775806LL)) << "9223372036854775807"
        << "9223372036854775807" << false;
    QTest::newRow("largeint at its end")
        << L << QVariant(qint64(9223372036854775807LL)) << "9223372036854775807"
        << "9223372036854775807" << true;
    // The lowest qint64 is written as -...807 - 1, because the literal 9223372036854775808 does
    // not fit a long long.
    QTest::newRow("largeint, lowest")
        << L << QVariant(qint64(-9223372036854775807LL - 1)) << "-9223372036854775808"
        << "-9223372036854775807" << true;
    // Wide strings use a text range: " 李四 " is trimmed into 李四..李四, and "b" falls between "a" and
    // "c".
    QTest::newRow("widestring range in") << W << QVariant(QStringLiteral(" 李四 ")) << "李四" << "李四" << true;
    QTest::newRow("widestring range out") << W << QVariant(QStringLiteral("王五")) << "李四" << "李四" << false;
    QTest::newRow("widestring between") << W << QVariant(QStringLiteral("b")) << "a" << "c" << true;
    QTest::newRow("date in") << D << QVariant(QDate(2024, 3, 2)) << "2024-03-01" << "2024-03-02" << true;
    QTest::newRow("date after") << D << QVariant(QDate(2024, 3, 3)) << "2024-03-01" << "2024-03-02" << false;
    // The high date covers its whole day: 2024-03-02 23:59:59 passes, while 2024-03-03 00:00
    // fails.
    QTest::newRow("time on the last day") << D << QVariant(QDateTime(QDate(2024, 3, 2), QTime(23, 59, 59))) << "2024-03-01" << "2024-03-02" << true;
    QTest::newRow("midnight on the last day") << D << QVariant(QDateTime(QDate(2024, 3, 2), QTime(0, 0))) << "2024-03-01" << "2024-03-02" << true;
    QTest::newRow("midnight on the first day") << D << QVariant(QDateTime(QDate(2024, 3, 1), QTime(0, 0))) << "2024-03-01" << "2024-03-02" << true;
    QTest::newRow("midnight after the last day") << D << QVariant(QDateTime(QDate(2024, 3, 3), QTime(0, 0))) << "2024-03-01" << "2024-03-02" << false;
    QTest::newRow("time before the first day") << D << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 0))) << "2024-03-01" << "2024-03-02" << false;
    // A kind of None fails every value.
    QTest::newRow("other kind fails") << int(FilterFieldKind::None) << QVariant(true) << "1" << "1" << false;
}

void TestGridTools::entryTest()
{
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(bool, passes);
    FilterEntry entry;
    entry.fieldName = QStringLiteral("F");
    entry.low = low;
    entry.high = high;
    // The entry is prepared for the given kind with 0 as the last argument, then tested against
    // the single value.
    QCOMPARE(PreparedFilterEntry(entry, FilterFieldKind(kind), 0).passes(value), passes);
}

// Runs FilterByColumn on the grid's current column, answering the dialog with `answer`.
static void filterWith(TDbGridEhFilter &filter, std::function<void(QWidget *)> answer)
{
    // The step is queued first, because FilterByColumn opens a modal dialog and blocks until it
    // closes.
    onModal(std::move(answer));
    filter.FilterByColumn();
}

static QList<int> idsOf(DataSet &q)
{
    QList<int> ids;
    // first() and next() walk only the rows the filter leaves, so the ids show what passed.
    for (bool more = q.first(); more; more = q.next())
        ids << q.value(QStringLiteral("ID0000")).toInt();
    return ids;
}

void TestGridTools::stringFilterTwiceNeedsBoth()
{
    QWidget window;
    window.setObjectName(QStringLiteral("FrmTest"));
    DataSet q(MainAlias, &window);
    q.setObjectName(QStringLiteral("qryKind"));
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    grid->addColumn(QStringLiteral("ID0000"));
    const int name = grid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("项目名称"));
    openKinds(q);
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    // FilterByColumn acts on the grid's current column.
    grid->setCurrentColumnIndex(name);

    filterWith(filter, [](QWidget *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("查询条件"));
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblPrompt"));
        QCOMPARE(label->text(), QStringLiteral("输入在\"项目名称\"字段中查找的关键字符:"));
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"));
        // The box is filled with the current row's value, and after open that is row 1.
        QCOMPARE(edit->text(), QStringLiteral("青霉素皮试"));
        QVERIFY(!dialog->findChild<QLineEdit *>(QStringLiteral("edtHigh"))->isVisible());
        edit->setText(QStringLiteral("青霉素"));
        QTest::keyClick(edit, Qt::Key_Return); // Enter in the box is OK
    });
    // 青霉素 occurs in rows 1, 2 and 4 (O'Neil's 青霉素).
    QCOMPARE(idsOf(q), QList<int>({1, 2, 4}));
    filterWith(filter, [](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"));
        edit->setText(QStringLiteral("o'neil"));
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    QCOMPARE(GridFilterEntries().size(), 2);
    // The second condition combines with the first: only row 4 contains both 青霉素 and o'neil.
    QCOMPARE(idsOf(q), QList<int>({4}));
    const FilterEntry &e = GridFilterEntries().at(1);
    QVERIFY(e.active);
    QCOMPARE(e.fieldName, QStringLiteral("XMMC00"));
    // Each entry records the names of its window and data set, which the scoping tests below
    // depend on.
    QCOMPARE(e.windowName, QStringLiteral("FrmTest"));
    QCOMPARE(e.dataSetName, QStringLiteral("qryKind"));
    QCOMPARE(e.title, QStringLiteral("项目名称"));
    QCOMPARE(e.low, QStringLiteral("o'neil"));
    // no re-query: the rows come from the loaded ones
    filter.ClearFilter();
    // Clearing brings back all four loaded rows and removes the entries.
    QCOMPARE(idsOf(q), QList<int>({1, 2, 3, 4}));
    QVERIFY(!q.isFiltered());
    QVERIFY(GridFilterEntries().isEmpty());
}

void TestGridTools::numericRangeIsSwapped()
{
    QWidget window;
    window.setObjectName(QStringLiteral("FrmTest"));
    DataSet q(MainAlias, &window);
    q.setObjectName(QStringLiteral("qryKind"));
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    grid->addColumn(QStringLiteral("ID0000"));
    const int amount = grid->addColumn(QStringLiteral("JE0000"), QStringLiteral("金额"));
    openKinds(q);
    // Row 2 has JE0000 = 100.00, which fills both edit boxes.
    q.moveTo(1);
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    grid->setCurrentColumnIndex(amount);
    filterWith(filter, [](QWidget *dialog) {
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblPrompt"));
        QCOMPARE(label->text(), QStringLiteral("请输入您要查找的  金额  范围:"));
        auto *low = dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"));
        auto *high = dialog->findChild<QLineEdit *>(QStringLiteral("edtHigh"));
        QCOMPARE(low->text(), QStringLiteral("100.00"));
        QCOMPARE(high->text(), QStringLiteral("100.00"));
        low->setText(QStringLiteral("100"));
        high->setText(QStringLiteral("0.1"));
        // Enter moves on, then confirms on the button
        low->setFocus();
        QTest::keyClick(low, Qt::Key_Return);
        QVERIFY(high->hasFocus());
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    // The reversed range 100..0.1 is stored as 0.1..100. Rows 1 (0.10) and 2 (100.00) pass; row 3
    // (99999999.99) is above the range, and row 4 is null.
    QCOMPARE(idsOf(q), QList<int>({1, 2}));
    QCOMPARE(GridFilterEntries().at(0).low, QStringLiteral("0.1"));
    QCOMPARE(GridFilterEntries().at(0).high, QStringLiteral("100"));
}

void TestGridTools::numericRangeMustBeNumbers_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    // In each row, one of the two bounds is not a number of the field's kind.
    QTest::newRow("int") << "ID0000" << "1x" << "3";
    QTest::newRow("float") << "JE0000" << "1" << "abc";
    QTest::newRow("largeint") << "DH0000" << "1e" << "3";
}

void TestGridTools::numericRangeMustBeNumbers()
{
    QFETCH(QString, field);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QWidget window;
    DataSet q(MainAlias, &window);
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    const int column = grid->addColumn(field);
    openKinds(q);
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    grid->setCurrentColumnIndex(column);
    bool stayedOpen = false;
    filterWith(filter, [&](QWidget *dialog) {
        auto *edtLow = dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"));
        auto *edtHigh = dialog->findChild<QLineEdit *>(QStringLiteral("edtHigh"));
        edtLow->setText(low);
        edtHigh->setText(high);
        edtHigh->setFocus();
        button(dialog, QStringLiteral("确定(&Q)"))->click();
        // A rejected OK keeps the dialog open and moves focus back to the low box, even though
        // focus was in the high box.
        stayedOpen = dialog->isVisible() && edtLow->hasFocus();
        button(dialog, QStringLiteral("取消(&C)"))->click();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(shownMessages().size(), 1);
    // The one message names both texts and the field.
    QCOMPARE(shownMessages()[0].text, QStringLiteral("[%1] 或 [%2]不符合 %3 数据类型！").arg(low, high, field));
    QVERIFY(GridFilterEntries().isEmpty());
    QVERIFY(!q.isFiltered());
}

void TestGridTools::dateRangeIncludesTheLastDay()
{
    QWidget window;
    DataSet q(MainAlias, &window);
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    grid->addColumn(QStringLiteral("ID0000"));
    const int column = grid->addColumn(QStringLiteral("SJ0000"), QStringLiteral("时间"));
    openKinds(q);
    q.moveTo(2); // 2024-03-03 08:30
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    grid->setCurrentColumnIndex(column);
    filterWith(filter, [](QWidget *dialog) {
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblPrompt"));
        QCOMPARE(label->text(), QStringLiteral("请输入您要查找的  时间  范围:"));
        auto *low = dialog->findChild<QDateEdit *>(QStringLiteral("dtpLow"));
        auto *high = dialog->findChild<QDateEdit *>(QStringLiteral("dtpHigh"));
        QVERIFY(low && high);
        QCOMPARE(low->date(), QDate(2024, 3, 3));
        // Both dates start at the current row's date, with its time of 08:30 dropped.
        QCOMPARE(high->date(), QDate(2024, 3, 3));
        // picked the wrong way round
        low->setDate(QDate(2024, 3, 2));
        high->setDate(QDate(2024, 3, 1));
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    // The dates are swapped to 03-01..03-02, and the last day is included whole. So rows 1
    // (00:00:00) and 2 (23:59:59) pass, while row 3 does not.
    QCOMPARE(idsOf(q), QList<int>({1, 2}));
    QCOMPARE(GridFilterEntries().at(0).low, QStringLiteral("2024-03-01"));
    QCOMPARE(GridFilterEntries().at(0).high, QStringLiteral("2024-03-02"));
}

void TestGridTools::emptyDateOffersLastThirtyDays()
{
    QWidget window;
    DataSet q(MainAlias, &window);
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    const int column = grid->addColumn(QStringLiteral("RQ0000"));
    openKinds(q);
    // For a null date, the dialog offers the FixedClock date minus thirty days through that date.
    q.moveTo(3); // NULL
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    grid->setCurrentColumnIndex(column);
    filterWith(filter, [](QWidget *dialog) {
        QCOMPARE(dialog->findChild<QDateEdit *>(QStringLiteral("dtpLow"))->date(), QDate(2024, 3, 1));
        QCOMPARE(dialog->findChild<QDateEdit *>(QStringLiteral("dtpHigh"))->date(), QDate(2024, 3, 31));
        button(dialog, QStringLiteral("取消(&C)"))->click();
    });
    // Cancel adds no entry and leaves the rows unfiltered.
    QVERIFY(GridFilterEntries().isEmpty());
    QVERIFY(!q.isFiltered());
}

void TestGridTools::emptyTextCancels()
{
    QWidget window;
    DataSet q(MainAlias, &window);
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    const int name = grid->addColumn(QStringLiteral("XMMC00"));
    const int amount = grid->addColumn(QStringLiteral("JE0000"));
    openKinds(q);
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    grid->setCurrentColumnIndex(name);
    filterWith(filter, [](QWidget *dialog) {
        // An empty keyword, or an empty bound of a range, closes the dialog with no entry and no
        // message.
        dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"))->clear();
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    grid->setCurrentColumnIndex(amount);
    filterWith(filter, [](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("edtHigh"))->clear();
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    QVERIFY(GridFilterEntries().isEmpty());
    QCOMPARE(q.recordCount(), 4);
    QVERIFY(shownMessages().isEmpty());
}

void TestGridTools::clearFilterLeavesOtherWindows()
{
    // two windows with a data set of the same name
    QWidget w1, w2;
    w1.setObjectName(QStringLiteral("FrmYB_ZYFYSH"));
    w2.setObjectName(QStringLiteral("FrmYB_MZFYSH"));
    DataSet q1(MainAlias, &w1), q2(MainAlias, &w2);
    q1.setObjectName(QStringLiteral("qryCX"));
    q2.setObjectName(QStringLiteral("qryCX"));
    auto *g1 = new TDBGridEh(&w1);
    auto *g2 = new TDBGridEh(&w2);
    // Both data sets are named qryCX; only the window names tell their entries apart.
    for (auto [g, q] : {std::pair{g1, &q1}, std::pair{g2, &q2}}) {
        g->setDataSet(q);
        g->addColumn(QStringLiteral("ID0000"));
        openKinds(*q);
    }
    TDbGridEhFilter f1, f2;
    f1.setDbGridEh(g1);
    f2.setDbGridEh(g2);
    g1->setCurrentColumnIndex(0);
    g2->setCurrentColumnIndex(0);
    const auto range = [](const QString &low, const QString &high) {
        return [low, high](QWidget *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"))->setText(low);
            dialog->findChild<QLineEdit *>(QStringLiteral("edtHigh"))->setText(high);
            button(dialog, QStringLiteral("确定(&Q)"))->click();
        };
    };
    // Window 1 keeps ids 1..2 and window 2 keeps ids 3..4.
    filterWith(f1, range(QStringLiteral("1"), QStringLiteral("2")));
    filterWith(f2, range(QStringLiteral("3"), QStringLiteral("4")));
    QCOMPARE(idsOf(q1), QList<int>({1, 2}));
    QCOMPARE(idsOf(q2), QList<int>({3, 4}));
    // ClearFilter on f1 removes only the entry for FrmYB_ZYFYSH, so q2 stays filtered.
    f1.ClearFilter();
    QCOMPARE(idsOf(q1), QList<int>({1, 2, 3, 4}));
    QCOMPARE(idsOf(q2), QList<int>({3, 4}));
    QCOMPARE(GridFilterEntries().size(), 1);
    QCOMPARE(GridFilterEntries().at(0).windowName, QStringLiteral("FrmYB_MZFYSH"));
    // a new condition on the second window still combines with its own earlier one only
    filterWith(f2, range(QStringLiteral("4"), QStringLiteral("9")));
    // The range 4..9 combines with q2's own 3..4, which leaves only id 4. q1 stays unfiltered.
    QCOMPARE(idsOf(q2), QList<int>({4}));
    QCOMPARE(idsOf(q1), QList<int>({1, 2, 3, 4}));
}

void TestGridTools::eachGridSeesOnlyItsEntries()
{
    // two grids of one window on two data sets
    QWidget window;
    window.setObjectName(QStringLiteral("FrmTest"));
    // Both data sets share the window FrmTest, so only their data set names keep the entries
    // apart.
    DataSet q1(MainAlias, &window), q2(MainAlias, &window);
    q1.setObjectName(QStringLiteral("qryOne"));
    q2.setObjectName(QStringLiteral("qryTwo"));
    auto *g1 = new TDBGridEh(&window);
    auto *g2 = new TDBGridEh(&window);
    g1->setDataSet(&q1);
    g2->setDataSet(&q2);
    g1->addColumn(QStringLiteral("XMMC00"));
    g2->addColumn(QStringLiteral("XMMC00"));
    openKinds(q1);
    openKinds(q2);
    TDbGridEhFilter f1, f2;
    f1.setDbGridEh(g1);
    f2.setDbGridEh(g2);
    g1->setCurrentColumnIndex(0);
    g2->setCurrentColumnIndex(0);
    filterWith(f1, [](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"))->setText(QStringLiteral("血"));
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    // Only row 3 (血常規) contains 血, and q2 still has all four rows.
    QCOMPARE(idsOf(q1), QList<int>({3}));
    QCOMPARE(q2.recordCount(), 4);
    filterWith(f2, [](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"))->setText(QStringLiteral("注射"));
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    // 注射 matches row 2 only, and q1's earlier condition still applies to q1 alone.
    QCOMPARE(idsOf(q2), QList<int>({2}));
    QCOMPARE(idsOf(q1), QList<int>({3}));
}

void TestGridTools::closedDataSetIsNotFiltered()
{
    QWidget window;
    DataSet q(MainAlias, &window);
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    grid->addColumn(QStringLiteral("XMMC00"));
    grid->addColumn(QStringLiteral("BZ0000"));
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    // not open: no dialog
    filter.FilterByColumn();
    openKinds(q);
    // a boolean column is not offered: no dialog either
    grid->setCurrentColumnIndex(1);
    // Column 1 is BZ0000, whose boolean type has no filter kind.
    filter.FilterByColumn();
    QVERIFY(GridFilterEntries().isEmpty());
    QCOMPARE(q.recordCount(), 4);
}

void TestGridTools::enterInTheLastBoxAccepts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<int>>("ids");
    // Both ranges, 1..2 for numbers and 2024-03-01..2024-03-02 for dates, keep rows 1 and 2.
    QTest::newRow("numbers") << "ID0000" << QList<int>({1, 2});
    QTest::newRow("dates") << "RQ0000" << QList<int>({1, 2});
}

// Enter in "自" moves on to "止"; the first Enter in "止" accepts the range.
void TestGridTools::enterInTheLastBoxAccepts()
{
    QFETCH(QString, field);
    QFETCH(QList<int>, ids);
    QWidget window;
    DataSet q(MainAlias, &window);
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    const int column = grid->addColumn(field);
    openKinds(q);
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    grid->setCurrentColumnIndex(column);
    bool accepted = false;
    filterWith(filter, [&](QWidget *dialog) {
        // Date columns get QDateEdit boxes named dtp*; other columns get QLineEdit boxes named
        // edt*.
        const bool dates = field == QStringLiteral("RQ0000");
        QWidget *low =
            dates ? static_cast<QWidget *>(dialog->findChild<QDateEdit *>(QStringLiteral("dtpLow")))
                  : dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"));
        QWidget *high =
            dates
                ? static_cast<QWidget *>(dialog->findChild<QDateEdit *>(QStringLiteral("dtpHigh")))
                : dialog->findChild<QLineEdit *>(QStringLiteral("edtHigh"));
        if (dates) {
            static_cast<QDateEdit *>(low)->setDate(QDate(2024, 3, 1));
            static_cast<QDateEdit *>(high)->setDate(QDate(2024, 3, 2));
        } else {
            static_cast<QLineEdit *>(low)->setText(QStringLiteral("1"));
            static_cast<QLineEdit *>(high)->setText(QStringLiteral("2"));
        }
        low->setFocus();
        QTest::keyClick(low, Qt::Key_Return);
        QVERIFY(high->hasFocus());
        // The first Enter only moves focus, so the dialog must still be open.
        QVERIFY(dialog->isVisible());
        QTest::keyClick(high, Qt::Key_Return);
        // The second Enter must close the dialog with the Accepted result.
        accepted =
            !dialog->isVisible() && static_cast<QDialog *>(dialog)->result() == QDialog::Accepted;
    });
    QVERIFY(accepted);
    QCOMPARE(idsOf(q), ids);
}

// A business date shown as "2024.03.01" is offered and searched as shown.
void TestGridTools::datesFilteredAsShown()
{
    QWidget window;
    DataSet q(MainAlias, &window);
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    grid->addColumn(QStringLiteral("ID0000"));
    // RQ is text in YYYYMMDD form that the display format shows as yyyy.MM.dd; the box starts with
    // row 1's 20240301 shown as 2024.03.01.
    const int column = grid->addColumn(QStringLiteral("RQ"), QStringLiteral("日期"));
    q.setDisplayFormat(QStringLiteral("RQ"), QStringLiteral("yyyy.MM.dd"));
    q.setSql(QStringLiteral(
        "select ID0000, to_char(RQ0000, 'YYYYMMDD') RQ from rz_test.T_KIND order by ID0000"));
    q.open();
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    grid->setCurrentColumnIndex(column);
    filterWith(filter, [](QWidget *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"));
        QCOMPARE(edit->text(), QStringLiteral("2024.03.01"));
        edit->setText(QStringLiteral("2024.03.0"));
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    // Searching the shown text, "2024.03.0" occurs in rows 1 to 3. Row 4's RQ is null.
    QCOMPARE(idsOf(q), QList<int>({1, 2, 3}));
}

// The status line counts the rows, says when a filter hides some and offers to clear it.
void TestGridTools::statusLineShowsRowsAndFilter()
{
    QWidget window;
    window.setObjectName(QStringLiteral("FrmTest"));
    DataSet q(MainAlias, &window);
    q.setObjectName(QStringLiteral("qryKind"));
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    const int name = grid->addColumn(QStringLiteral("XMMC00"));
    TDbGridEhFilter filter;
    filter.setDbGridEh(grid);
    // The status line follows the filter's data set and has a clear button.
    auto *status = new TGridFilterStatus(&filter, &window);
    window.show();
    // While the data set is closed, the text is empty and the clear button is hidden.
    QCOMPARE(status->text(), QString());
    QVERIFY(!status->clearButton()->isVisible());
    openKinds(q);
    QCOMPARE(status->text(), QStringLiteral("共 4 行"));
    grid->setCurrentColumnIndex(name);
    filterWith(filter, [](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"))->setText(QStringLiteral("血"));
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    // The count reads as rows left over rows loaded: 血 leaves 1 of the 4.
    QCOMPARE(status->text(), QStringLiteral("已过滤：1/4 行"));
    QVERIFY(status->clearButton()->isVisible());
    QCOMPARE(status->clearButton()->text(), QStringLiteral("取消过滤(&X)"));
    // The clear button removes the filter, just as ClearFilter does.
    status->clearButton()->click();
    QCOMPARE(q.recordCount(), 4);
    QVERIFY(GridFilterEntries().isEmpty());
    QCOMPARE(status->text(), QStringLiteral("共 4 行"));
    QVERIFY(!status->clearButton()->isVisible());
    // a filter that leaves nothing
    filterWith(filter, [](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("edtLow"))->setText(QStringLiteral("无此项"));
        button(dialog, QStringLiteral("确定(&Q)"))->click();
    });
    // A filter that matches nothing still counts the loaded rows: 0/4.
    QCOMPARE(status->text(), QStringLiteral("已过滤：0/4 行"));
    q.close();
    // Closing the data set empties the text again.
    QCOMPARE(status->text(), QString());
}

// QTEST_MAIN provides the QApplication and runs initTestCase, then each test with init() before
// it, then cleanupTestCase.
QTEST_MAIN(TestGridTools)
#include "tst_gridtools.moc"
