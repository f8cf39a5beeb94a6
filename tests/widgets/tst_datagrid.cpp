// The data grid on a real data set: columns bound by name, footer sums, local sorting,
// two-level titles, editing, column widths, stored layouts and the lookup edit's live list.
#include "app/ui/Messages.h"
#include "app/SessionContext.h"
#include "common/ItemLookup.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DisplayFormat.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"
#include "widgets/GridLayouts.h"
#include "widgets/HistoryDialog.h"
#include "widgets/InputEditBDE.h"

#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// Each private slot is one test case, run in declaration order. A slot ending in _data supplies
// the rows for the slot of the same name. initTestCase builds the database once for the whole run,
// and cleanup runs after every case.
class TestDataGrid : public QObject
{
    Q_OBJECT
private slots:
    // Creates the test database and fills it, then opens the data module on the superuser
    // connection. A failure here stops the whole run, because every case reads these tables.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void columnsBindFieldsByName();
    void columnOfCellsShowsWhatItIsToldInSortedOrder();
    void footerSumsAreExactAndFollowTheFilter();
    void emptyDataSetSumsToZero();
    void sortReordersLocallyAndKeepsTheCurrentRow_data();
    void sortReordersLocallyAndKeepsTheCurrentRow();
    void secondTitleClickReverses();
    void twoLevelTitlesDoubleTheHeader();
    void editingGoesToTheDataSetAndTheSum();
    void pickListAsWideAsItsLongestEntry();
    void cellRefusesTextItsFieldCannotHold();
    void cutTextShowsWholeInTheTooltip();
    void fitColumnWidths_data();
    void fitColumnWidths();
    void fitLeavesHiddenColumns();
    void fitManyRowsAsReadingEveryRow();
    void fitKeepsWrappedColumns();
    void fitMeasuresDatesAsShown();
    void ctrlTabLeavesTheGrid_data();
    void ctrlTabLeavesTheGrid();
    void newResultStartsAtTheFirstColumn_data();
    void newResultStartsAtTheFirstColumn();

    void saveAndLoadLayout();
    void saveReplacesOnlyItsOwnRows();
    void titleWithQuoteStores();
    void failedSaveKeepsThePreviousLayout();
    void sharedLayoutFirstOwnDecides();
    void storedFieldMissingIsSkipped();

    void lookupLiveList_data();
    void lookupLiveList();
    void lookupKeysChooseAndCancel();
    void lookupCtrlDigitChoosesRow();
    void lookupCtrlMCyclesField();
    void lookupBlankDoesNotRequery();
    void lookupDirectResolution();
    void setInputModeCycles();
    void placeEditOverCell();
    void emptiedLookupForgetsItsRow_data();
    void emptiedLookupForgetsItsRow();
    void untitledLookupColumnsHidden();
    void lookupWidensToItsLongestEntry_data();
    void lookupWidensToItsLongestEntry();

    void historyDialogSumsAndEsc_data();
    void historyDialogSumsAndEsc();
    void historyDialogReadsWhole();

private:
    // Opens q on all of T_AMT, ordered by ID0000.
    void openAmounts(DataSet &q);
    // The database is created once and shared by every case. Rows a case inserts stay for later
    // cases unless cleanup or the case itself removes them.
    TestDatabase m_database;
    // The data module is opened in initTestCase and held until cleanupTestCase.
    std::unique_ptr<TfrmDB> m_module;
};

void TestDataGrid::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // T_AMT holds four rows picked for edge cases. Id 3 is null in every column but the id. Id 4
    // has a quoted name and 99999999.99, which is the largest value numeric(12,2) holds. The
    // quantities 1, 2.5 and 0.001 test numeric ordering. The BM_YYSFXM rows feed the lookup cases:
    // three codes begin with 01, and one name contains a quote.
    QVERIFY2(m_database.exec({
        QStringLiteral("create table rz_test.T_AMT (ID0000 integer, XMMC00 varchar(40), JE0000 numeric(12,2), SL0000 numeric(10,3), RQ0000 varchar(8))"),
        QStringLiteral("insert into rz_test.T_AMT values (1,'青霉素',0.10,1,'20240102'),(2,'Aspirin',0.20,2.5,'20240101'),"
                       "(3,'阿莫西林胶囊',null,null,null),(4,'O''Neil',99999999.99,0.001,'20231231')"),
        QStringLiteral("insert into BM_YYSFXM (SFXMID,BH0000,XMMC00,XMDJ00,PYSM00,WBSM00) values "
                       "(1,'0101','青霉素皮试',5,'qmspss','gedh'),(2,'0102','注射青霉素',8,'zsqms','iwge'),"
                       "(3,'0201','血常规',20,'xcg','tiw'),(4,'3001','CT检查',300,'ctjc','ctsg'),"
                       "(5,'0103','O''Neil''s test',1,'oneil','oneil')")}, &error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
}

// Every test starts without stored layouts.
void TestDataGrid::cleanup()
{
    QVERIFY(m_database.exec(QStringLiteral("delete from XT_ZDYLXS")));
}

void TestDataGrid::cleanupTestCase()
{
    // The module is released before the database is dropped, which is the reverse of the setup
    // order.
    m_module.reset();
    m_database.drop();
}

void TestDataGrid::openAmounts(DataSet &q)
{
    // The order by means stored row r holds id r+1. The cases rely on this when they call
    // moveTo(1) for id 2 or read index(1, ...) as Aspirin.
    q.setSql(QStringLiteral("select ID0000, XMMC00, JE0000, SL0000, RQ0000 from rz_test.T_AMT order by ID0000"));
    q.open();
}

void TestDataGrid::columnsBindFieldsByName()
{
    DataSet q;
    TDBGridEh grid;
    grid.setDataSet(&q);
    // The columns are added before the data set opens, so binding happens on open. The lowercase
    // "je0000" still finds JE0000, so names are matched without regard to case. The third argument
    // is the width in pixels.
    grid.addColumn(QStringLiteral("je0000"), QStringLiteral("金额"), 80);
    grid.addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 120);
    // NOSUCH matches no field. It still counts as a column, which makes the count 3, but its cells
    // hold an invalid QVariant.
    grid.addColumn(QStringLiteral("NOSUCH"), QStringLiteral("无"), 50);
    openAmounts(q);
    QCOMPARE(grid.model()->columnCount(), 3);
    QCOMPARE(grid.model()->index(1, 1).data().toString(), QStringLiteral("Aspirin"));
    // The amount of id 2 is shown with the two decimals of numeric(12,2).
    QCOMPARE(grid.model()->index(1, 0).data().toString(), QStringLiteral("0.20"));
    QCOMPARE(grid.model()->index(1, 2).data(), QVariant());
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("金额"));
    QCOMPARE(grid.horizontalHeader()->sectionSize(1), 120);
}

// A column without a field shows what its provider answers for the stored row under each
// view row, also after a local sort, and is never edited.
void TestDataGrid::columnOfCellsShowsWhatItIsToldInSortedOrder()
{
    DataSet q;
    TDBGridEh grid;
    grid.setDataSet(&q);
    // The grid is made editable, so the flags check below shows the provider column refuses
    // editing on its own account.
    grid.setReadOnly(false);
    const int name = grid.addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 120);
    const int told = grid.addColumn(QStringLiteral("TOLD00"), QStringLiteral("提示"), 80);
    grid.changeColumn(told, [&](GridColumn &c) {
        // The provider gets a stored row index and a role. It answers red for the foreground, the
        // stored name plus "!" for display, and an invalid QVariant for every other role.
        c.cells = [&](int row, int role) -> QVariant {
            if (role == Qt::ForegroundRole)
                return QColor(Qt::red);
            return role == Qt::DisplayRole ? QVariant(q.valueAt(row, q.fieldIndex(
                                                          QStringLiteral("XMMC00"))).toString() +
                                                      QStringLiteral("!"))
                                           : QVariant();
        };
    });
    openAmounts(q);
    // A descending sort on the name makes view row r differ from stored row r. The cell at each
    // view row matching that row's name plus "!" shows the grid translates the view row to the
    // stored row before it asks the provider.
    grid.sortByColumn(name, Qt::DescendingOrder);
    for (int r = 0; r < q.recordCount(); ++r) {
        const QModelIndex cell = grid.model()->index(r, told);
        QCOMPARE(cell.data().toString(), grid.model()->index(r, name).data().toString() + u'!');
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(!(grid.model()->flags(cell) & Qt::ItemIsEditable));
    }
}

void TestDataGrid::footerSumsAreExactAndFollowTheFilter()
{
    DataSet q;
    TDBGridEh grid;
    grid.setDataSet(&q);
    // One footer row holds the text of the name column and the sum of the amount column.
    grid.setFooterRowCount(1);
    const int name = grid.addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"));
    const int amount = grid.addColumn(QStringLiteral("JE0000"), QStringLiteral("金额"));
    grid.setFooterText(name, QStringLiteral("合计"));
    grid.setFooterSum(amount);
    openAmounts(q);
    // The money format is set after open and still applies to the footer. The sum is 0.10 + 0.20 +
    // 99999999.99 = 100000000.29, because the null of id 3 adds nothing, and the text gets
    // thousands separators.
    q.setDisplayFormat(QStringLiteral("JE0000"), MoneyFormat);
    // footerSum returns a Decimal, so its string is exact, with no floating point rounding in the
    // last digit.
    QCOMPARE(grid.footerSum(amount).toString(), QStringLiteral("100000000.29"));
    QCOMPARE(grid.footerDisplayText(amount), QStringLiteral("100,000,000.29"));
    QCOMPARE(grid.footerDisplayText(name), QStringLiteral("合计"));
    // Only ids 1 and 2 pass the filter: 0.10 + 0.20 = 0.30.
    q.setFilter([](const DataSetRecord &r) { return r.value(QStringLiteral("ID0000")).toInt() <= 2; });
    QCOMPARE(grid.footerSum(amount).toString(), QStringLiteral("0.30"));
    // a filter that keeps the later rows: the sum is over them, not over as many first rows
    q.setFilter([](const DataSetRecord &r) { return r.value(QStringLiteral("ID0000")).toInt() > 2; });
    // Ids 3 and 4 pass: null plus 99999999.99.
    QCOMPARE(grid.footerSum(amount).toString(), QStringLiteral("99999999.99"));
}

void TestDataGrid::emptyDataSetSumsToZero()
{
    DataSet q;
    TDBGridEh grid;
    grid.setDataSet(&q);
    // Only a field name is given, so the title and the width keep their defaults.
    const int amount = grid.addColumn(QStringLiteral("JE0000"));
    grid.setFooterSum(amount);
    // A closed data set gives empty footer text.
    QCOMPARE(grid.footerDisplayText(amount), QString()); // closed: nothing to sum
    q.setSql(QStringLiteral("select JE0000 from rz_test.T_AMT where 1=0"));
    q.open();
    // An open but empty result sums to a default Decimal, shown as "0". The footer text therefore
    // tells a closed data set from an empty one.
    QCOMPARE(grid.footerSum(amount), Decimal());
    QCOMPARE(grid.footerDisplayText(amount), QStringLiteral("0"));
    q.close();
    QCOMPARE(grid.footerDisplayText(amount), QString());
}

void TestDataGrid::sortReordersLocallyAndKeepsTheCurrentRow_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("order");
    QTest::addColumn<QList<int>>("ids");
    // The JE0000 values of ids 1 to 4 are 0.10, 0.20, null and 99999999.99. Null comes before
    // every value when ascending and after every value when descending.
    QTest::newRow("amount up, NULL first") << "JE0000" << int(Qt::AscendingOrder) << QList<int>{3, 1, 2, 4};
    QTest::newRow("amount down, NULL last") << "JE0000" << int(Qt::DescendingOrder) << QList<int>{4, 2, 1, 3};
    // RQ0000 is varchar, so the values compare as strings. Null id 3 comes first, then ids 4, 2
    // and 1 by their text.
    QTest::newRow("text dates up") << "RQ0000" << int(Qt::AscendingOrder) << QList<int>{3, 4, 2, 1};
    // The quantities 1, 2.5, null and 0.001 compare as numbers, so 0.001 sorts below 1.
    QTest::newRow("quantity, 0.001 below 1") << "SL0000" << int(Qt::AscendingOrder) << QList<int>{3, 4, 1, 2};
}

void TestDataGrid::sortReordersLocallyAndKeepsTheCurrentRow()
{
    QFETCH(QString, field);
    QFETCH(int, order);
    QFETCH(QList<int>, ids);
    DataSet q;
    TDBGridEh grid;
    grid.setDataSet(&q);
    grid.addColumn(QStringLiteral("ID0000"));
    // addColumn returns the index of the new column, here 1.
    const int column = grid.addColumn(field);
    openAmounts(q);
    // This sets the current record before the sort. The record walk below reads the data set
    // itself, so the sort must reorder the data set and not only the view.
    q.moveTo(1); // id 2
    grid.sortByColumn(column, Qt::SortOrder(order));
    QList<int> seen;
    // first() and next() walk in sorted order and return false once past the last record.
    for (bool more = q.first(); more; more = q.next())
        seen << q.value(QStringLiteral("ID0000")).toInt();
    QCOMPARE(seen, ids);
    QCOMPARE(grid.sortColumn(), column);
    // the grid shows the same order
    for (int r = 0; r < ids.size(); ++r)
        QCOMPARE(grid.model()->index(r, 0).data(Qt::EditRole).toInt(), ids[r]);
}

void TestDataGrid::secondTitleClickReverses()
{
    DataSet q;
    TDBGridEh grid;
    grid.setDataSet(&q);
    // Title buttons let a click on a column title sort by that column.
    grid.setTitleButtons(true);
    grid.addColumn(QStringLiteral("ID0000"), QStringLiteral("号"), 60);
    grid.resize(300, 200);
    // The grid is shown so the header has geometry for the mouse click.
    grid.show();
    openAmounts(q);
    q.moveTo(2); // id 3
    // The click lands 10 pixels into section 0 and 5 pixels below the top of the header.
    const QPoint title(grid.horizontalHeader()->sectionViewportPosition(0) + 10, 5);
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
    QCOMPARE(grid.sortOrder(), Qt::AscendingOrder);
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
    QCOMPARE(grid.sortOrder(), Qt::DescendingOrder);
    // After the second click the order is ids 4, 3, 2, 1. The current record, id 3, sits at view
    // row 1, and the grid's current index follows it.
    QCOMPARE(grid.model()->index(0, 0).data(Qt::EditRole).toInt(), 4);
    QCOMPARE(q.value(QStringLiteral("ID0000")).toInt(), 3); // still the same record
    QCOMPARE(grid.currentIndex().row(), 1);
}

void TestDataGrid::twoLevelTitlesDoubleTheHeader()
{
    TDBGridEh grid;
    DataSet q;
    grid.setDataSet(&q);
    grid.addColumn(QStringLiteral("ID0000"), QStringLiteral("号"));
    // The header height with one-level titles is measured before the two-level column is added.
    const int single = grid.horizontalHeader()->sizeHint().height();
    // The "|" splits the title into an upper and a lower part. One such column doubles the height
    // of the whole header.
    grid.addColumn(QStringLiteral("JE0000"), QStringLiteral("费用|金额"));
    QCOMPARE(grid.horizontalHeader()->sizeHint().height(), 2 * single);
}

void TestDataGrid::editingGoesToTheDataSetAndTheSum()
{
    DataSet q;
    TDBGridEh grid;
    grid.setDataSet(&q);
    const int amount = grid.addColumn(QStringLiteral("JE0000"));
    const int name = grid.addColumn(QStringLiteral("XMMC00"));
    // A column's own readOnly keeps it closed even after the grid is opened for editing.
    grid.changeColumn(name, [](GridColumn &c) { c.readOnly = true; });
    grid.setFooterSum(amount);
    openAmounts(q);
    // A new grid is read-only, so no cell is editable until setReadOnly(false).
    QVERIFY(!(grid.model()->flags(grid.model()->index(0, amount)) & Qt::ItemIsEditable));
    grid.setReadOnly(false);
    QVERIFY(grid.model()->flags(grid.model()->index(0, amount)) & Qt::ItemIsEditable);
    QVERIFY(!(grid.model()->flags(grid.model()->index(0, name)) & Qt::ItemIsEditable));
    // setData takes text, and the field parses it. Row 0 changes from 0.10 to 1.05, so the sum
    // becomes 1.05 + 0.20 + 99999999.99 = 100000001.24.
    QVERIFY(grid.model()->setData(grid.model()->index(0, amount), QStringLiteral("1.05")));
    QVERIFY(q.isRowModified(0));
    QCOMPARE(grid.footerSum(amount).toString(), QStringLiteral("100000001.24"));
}

// The pick list of a narrow column opens wide enough for its longest entry.
void TestDataGrid::pickListAsWideAsItsLongestEntry()
{
    QWidget window;
    window.resize(400, 200);
    DataSet q;
    // The window owns the grid, which is deleted with it.
    auto *grid = new TDBGridEh(&window);
    grid->setGeometry(0, 0, 400, 200);
    grid->setDataSet(&q);
    const QString longest = QStringLiteral("异常--非医保对应成医保");
    grid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("审核结果"), 60);
    // A pick list makes the cell's editor a combo box named PickList.
    grid->changeColumn(0, [&](GridColumn &c) { c.pickList = {QStringLiteral("正常"), longest}; });
    grid->setReadOnly(false);
    openAmounts(q);
    window.show();
    // The window is activated so the editor and its popup can open.
    QApplication::setActiveWindow(&window);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    grid->edit(grid->currentIndex());
    auto *box = grid->findChild<QComboBox *>(QStringLiteral("PickList"));
    QVERIFY(box);
    // This is a precondition: the 60-pixel editor is narrower than the longest entry, so the popup
    // check below means something.
    QVERIFY(box->width() < QFontMetrics(box->font()).horizontalAdvance(longest));
    box->showPopup();
    // QTRY is used because the popup view becomes visible only after events are processed.
    QTRY_VERIFY(box->view()->isVisible());
    // The check is on the view's viewport, inside the frame and any scroll bar, which must hold
    // the whole entry.
    QVERIFY2(box->view()->viewport()->width() >=
                 QFontMetrics(box->view()->font()).horizontalAdvance(longest),
             qPrintable(QString::number(box->view()->viewport()->width())));
    box->hidePopup();
}

// Typing "abc" into a money cell: the operator is told, by the column's title, what was
// refused; the cell keeps its value and the cursor stays on it.
void TestDataGrid::cellRefusesTextItsFieldCannotHold()
{
    // Messages go to the recorded list instead of being shown. The list is cleared because earlier
    // cases may have filled it.
    SetMessagePresenter(recordMessage);
    shownMessages().clear();
    DataSet q;
    QWidget window;
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    grid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 120);
    const int amount = grid->addColumn(QStringLiteral("JE0000"), QStringLiteral("剔除金额"), 80);
    grid->setReadOnly(false);
    openAmounts(q);
    window.resize(400, 300);
    grid->resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, amount));
    // The first key both opens the editor and becomes its first character, so typing "bc"
    // afterwards yields "abc".
    QTest::keyClick(grid, Qt::Key_A); // the first key opens the cell's editor
    // The editor takes the focus. The test assumes nothing about it except that it is not the
    // grid.
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, QStringLiteral("bc"));
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY is used because the warning may arrive only after the event loop runs.
    QTRY_COMPARE(shownMessages().size(), 1);
    // The message names the column by its title, not by its field name.
    QCOMPARE(shownMessages().first().text, QStringLiteral("剔除金额：'abc' 不是有效的数值"));
    QCOMPARE(shownMessages().first().kind, MessageKind::Warning);
    QCOMPARE(q.valueAt(1, q.fieldIndex(QStringLiteral("JE0000"))).toString(),
             QStringLiteral("0.20"));
    // The refused text leaves no pending change in the data set.
    QVERIFY(!q.isModified());
    QTRY_COMPARE(grid->currentIndex(), grid->model()->index(1, amount));
    // a number is taken
    QTest::keyClick(grid, Qt::Key_1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(".5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(q.isRowModified(1));
    QCOMPARE(q.valueAt(1, q.fieldIndex(QStringLiteral("JE0000"))).toString(),
             QStringLiteral("1.5"));
    // The count is still one: the accepted value raises no new warning.
    QCOMPARE(shownMessages().size(), 1);
    // The presenter is reset so later cases do not record.
    SetMessagePresenter(nullptr);
}

void TestDataGrid::cutTextShowsWholeInTheTooltip()
{
    DataSet q;
    TDBGridEh grid;
    grid.setDataSet(&q);
    // The same field is bound twice, 30 and 400 pixels wide, so only the width decides whether a
    // tooltip appears.
    const int name = grid.addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 30);
    const int wide = grid.addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 400);
    openAmounts(q);
    // Stored row 2 is id 3, whose six-character name is cut at 30 pixels, so the tooltip carries
    // the whole text.
    QCOMPARE(grid.model()->index(2, name).data(Qt::ToolTipRole).toString(),
             QStringLiteral("阿莫西林胶囊"));
    // At 400 pixels the name fits and the tooltip is null.
    QVERIFY(grid.model()->index(2, wide).data(Qt::ToolTipRole).isNull());
}

void TestDataGrid::fitColumnWidths_data()
{
    // The columns are the title, the starting width and the least width expected after fitting.
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("atLeast");
    // 9 points: the longest text 阿莫西林胶囊 is 12 GBK bytes -> 9*12*75/100 = 81
    QTest::newRow("widened to the longest cell") << "名称" << 30 << 81;
    // 200 pixels is already wider than every name. The test then also requires the width to stay
    // exactly 200.
    QTest::newRow("wide enough stays") << "名称" << 200 << 200;
    // a 16 byte title: 9*16*75/100 = 108
    QTest::newRow("title longer than cells") << "药品项目名称名称" << 30 << 108;
}

// Every text of a column is drawn in full in it.
static void verifyTextsFit(const TDBGridEh &grid, int column, const QStringList &texts)
{
    // the text as laid out (fractions of a pixel) and the style's room on either side
    const QFontMetricsF metrics(grid.font());
    // Room is allowed for the focus frame margin plus one pixel, on each side.
    const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
    for (const QString &text : texts)
        QVERIFY2(metrics.horizontalAdvance(text) + margins <= grid.columnWidth(column) - 1,
                 qPrintable(QStringLiteral("%1 does not fit in %2 pixels").arg(text).arg(grid.columnWidth(column))));
    // The title is measured in the header's font and must be strictly narrower than the column.
    const QFontMetricsF titleMetrics(grid.horizontalHeader()->font());
    QVERIFY(titleMetrics.horizontalAdvance(grid.column(column).title) < grid.columnWidth(column));
}

static TDBGridEh *ninePointGrid(TDBGridEh &grid, DataSet &q)
{
    // A fixed 9-point font makes the byte-based widths in the data rows hold. The font is set
    // before the data set is attached. The function returns the grid it was given.
    QFont f = grid.font();
    f.setPointSize(9);
    grid.setFont(f);
    grid.setDataSet(&q);
    return &grid;
}

void TestDataGrid::fitColumnWidths()
{
    QFETCH(QString, title);
    QFETCH(int, width);
    QFETCH(int, atLeast);
    DataSet q;
    TDBGridEh grid;
    ninePointGrid(grid, q);
    grid.addColumn(QStringLiteral("XMMC00"), title, width);
    openAmounts(q);
    // FitColumnWidths measures the open data set's texts and each title.
    FitColumnWidths(&grid);
    QVERIFY2(grid.columnWidth(0) >= atLeast, qPrintable(QString::number(grid.columnWidth(0))));
    // Every stored name must fit; the null of id 3 contributes nothing.
    verifyTextsFit(grid, 0, {QStringLiteral("青霉素"), QStringLiteral("Aspirin"),
                             QStringLiteral("阿莫西林胶囊"), QStringLiteral("O'Neil")});
    // A row whose least width equals its starting width is the "wide enough stays" case, which
    // must be left untouched.
    if (width == atLeast) // wide enough already
        QCOMPARE(grid.columnWidth(0), width);
}

void TestDataGrid::fitLeavesHiddenColumns()
{
    DataSet q;
    TDBGridEh grid;
    ninePointGrid(grid, q);
    grid.addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 10);
    const int amount = grid.addColumn(QStringLiteral("JE0000"), QStringLiteral("金额"), 10);
    // A hidden column keeps its 10 pixels even though its texts are far wider.
    grid.setColumnVisible(0, false);
    openAmounts(q);
    FitColumnWidths(&grid);
    QCOMPARE(grid.columnWidth(0), 10);
    // "99,999,999.99" is 13 bytes in money format: 9*13*75/100 = 87
    QVERIFY(grid.columnWidth(amount) >= 87);
    verifyTextsFit(grid, amount, {QStringLiteral("99,999,999.99")});
}

// The columns of many rows are read from their extremes and distinct values, and a text column
// of many distinct values by skipping the rows that cannot be the longest: the widths must be
// those of reading every row (a filter letting every row through forces that), edits count.
void TestDataGrid::fitManyRowsAsReadingEveryRow()
{
    // T_MANY has 70000 rows. There is one long name at i = 41234 and one negative amount at i =
    // 777. The department text cycles through three values by i % 3, and the date column cycles
    // through 400 values. Every other amount is at most 70000 / 100.0 = 700.00, so the negative
    // one is the widest.
    QString error;
    QVERIFY2(m_database.exec({QStringLiteral(
        "create table rz_test.T_MANY as select i as ID0000, "
        "case when i = 41234 then 'O''Neil; 阿莫西林胶囊 ∑' else 'N' || i end as XMMC00, "
        "case when i = 777 then -12345678.91 else i / 100.0 end::numeric(12,2) as JE0000, "
        "case i % 3 when 0 then '内科' when 1 then 'ICU' else '心血管内科病区' end as KSMC00, "
        "date '2024-01-01' + i % 400 as RQ0000 from generate_series(1, 70000) i")}, &error),
        qPrintable(error));
    const QStringList fields{QStringLiteral("XMMC00"), QStringLiteral("JE0000"),
                             QStringLiteral("KSMC00"), QStringLiteral("RQ0000"),
                             QStringLiteral("ID0000")};
    // Each call builds a fresh grid and returns its fitted widths. "filtered" installs a filter
    // that passes every row, which forces every row to be read. A non-empty "edit" changes KSMC00
    // of one row first, so the fit must count unsaved edits.
    auto widths = [&](bool filtered, const QString &edit) {
        DataSet q;
        TDBGridEh grid;
        QFont windowFont(QStringLiteral("宋体")); // as the windows set it
        windowFont.setPixelSize(15);
        // The font is set before the data set, so every width is measured with it.
        grid.setFont(windowFont);
        grid.setDataSet(&q);
        for (const QString &field : fields)
            grid.addColumn(field, QStringLiteral("名"), 10);
        q.setSql(QStringLiteral("select * from rz_test.T_MANY order by ID0000"));
        q.open();
        if (filtered)
            q.setFilter([](const DataSetRecord &) { return true; });
        if (!edit.isEmpty()) {
            // Stored row 5 is id 6. Since 6 % 3 = 0, it held 内科 before the edit.
            q.moveTo(5);
            q.setValue(QStringLiteral("KSMC00"), edit);
        }
        FitColumnWidths(&grid);
        QList<int> w;
        for (int c = 0; c < grid.columnCount(); ++c)
            w << grid.columnWidth(c);
        // Only the plain call checks texts; the other calls are compared with it. QVERIFY returns
        // from its enclosing function, so the width check is wrapped in an immediately called void
        // lambda, because this lambda returns a list.
        if (!filtered && edit.isEmpty()) {
            verifyTextsFit(grid, 0, {QStringLiteral("O'Neil; 阿莫西林胶囊 ∑")});
            verifyTextsFit(grid, 1, {QStringLiteral("-12,345,678.91")});
            verifyTextsFit(grid, 2, {QStringLiteral("心血管内科病区")});
            // "-12,345,678.91" is 14 bytes; 15 pixels are 11 points: 11*14*75/100 = 115
            [&] { QVERIFY(w[1] >= 115); }();
            verifyTextsFit(grid, 3, {QStringLiteral("2025-02-03")});
        }
        return w;
    };
    // The pass-all filter forces a full read. Equal widths show the shortcut reading gives the
    // same result.
    QCOMPARE(widths(false, QString()), widths(true, QString()));
    // This text is longer than 心血管内科病区, so column 2 must grow after the edit.
    const QString longer = QStringLiteral("心血管内科病区（监护）特需");
    const QList<int> edited = widths(false, longer);
    QCOMPARE(edited, widths(true, longer));
    QVERIFY(edited[2] > widths(false, QString())[2]);
}

// --- layouts ---------------------------------------------------------------------------

// The window FrmYB_ZYFYSH with its grid DBGridEh1 of three columns, for operator 12 of
// department 3.
struct LayoutWindow
{
    // The session operator 12 and department 3 are set before any save or load reads them. The
    // window and grid names are what stored rows are keyed on (CTMC00 and DBGRIN).
    LayoutWindow()
    {
        Session().OperatorId = 12;
        Session().DeptId = 3;
        window.setObjectName(QStringLiteral("FrmYB_ZYFYSH"));
        grid = new TDBGridEh(&window);
        grid->setObjectName(QStringLiteral("DBGridEh1"));
        grid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 100);
        grid->addColumn(QStringLiteral("JE0000"), QStringLiteral("金额"), 80);
        grid->addColumn(QStringLiteral("SL0000"), QStringLiteral("数量"), 60);
    }
    // The window owns the grid, so the grid pointer is valid for as long as the struct lives.
    QWidget window;
    TDBGridEh *grid;
};

static QStringList fieldsOf(const TDBGridEh &grid)
{
    // Each field name is listed in display order, with "-" appended if the column is hidden, so
    // one list checks both order and visibility.
    QStringList f;
    for (int c = 0; c < grid.columnCount(); ++c)
        f << grid.column(c).fieldName + (grid.isColumnVisible(c) ? QString() : QStringLiteral("-"));
    return f;
}

// A column whose texts wrap keeps its width; the others are fitted.
void TestDataGrid::fitKeepsWrappedColumns()
{
    DataSet q;
    TDBGridEh grid;
    ninePointGrid(grid, q);
    grid.addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 20);
    grid.addColumn(QStringLiteral("ID0000"), QStringLiteral("号"), 5);
    // Column 0 wraps and must stay at 20 pixels. Column 1, at 5 pixels, must grow.
    grid.changeColumn(0, [](GridColumn &c) { c.wordWrap = true; });
    openAmounts(q);
    FitColumnWidths(&grid);
    QCOMPARE(grid.columnWidth(0), 20);
    QVERIFY(grid.columnWidth(1) > 5);
}

// A business date shown in a date format is measured as shown ("2024.01.02", not
// "20240102").
void TestDataGrid::fitMeasuresDatesAsShown()
{
    DataSet q;
    TDBGridEh grid;
    ninePointGrid(grid, q);
    grid.addColumn(QStringLiteral("RQ0000"), QStringLiteral("日"), 10);
    // The display format is set before open, so fitting has to measure the dotted text, which is
    // longer than the stored one.
    q.setDisplayFormat(QStringLiteral("RQ0000"), QStringLiteral("yyyy.MM.dd"));
    openAmounts(q);
    FitColumnWidths(&grid);
    QCOMPARE(grid.model()->index(0, 0).data().toString(), QStringLiteral("2024.01.02"));
    verifyTextsFit(grid, 0, {QStringLiteral("2024.01.02"), QStringLiteral("2023.12.31")});
}

void TestDataGrid::ctrlTabLeavesTheGrid_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("editing");
    QTest::newRow("Ctrl+Tab") << true << false;
    QTest::newRow("Ctrl+Shift+Tab") << false << false;
    QTest::newRow("Ctrl+Tab while editing") << true << true;
    QTest::newRow("Ctrl+Shift+Tab while editing") << false << true;
}

// Tab moves between cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid, an edit being kept.
void TestDataGrid::ctrlTabLeavesTheGrid()
{
    QFETCH(bool, forward);
    QFETCH(bool, editing);
    QWidget window;
    // The line edits before and after the grid, in one vertical layout, give the focus order:
    // before, grid, after.
    auto *before = new QLineEdit(&window);
    DataSet q;
    auto *grid = new TDBGridEh(&window);
    auto *after = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    for (QWidget *w : std::initializer_list<QWidget *>{before, grid, after})
        layout->addWidget(w);
    grid->setDataSet(&q);
    grid->addColumn(QStringLiteral("ID0000"), QStringLiteral("号"), 50);
    grid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 120);
    grid->setReadOnly(false);
    openAmounts(q);
    window.show();
    QApplication::setActiveWindow(&window);
    // The case waits for the window to become active so focus changes take effect.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // A plain Tab moves the current cell from column 0 to column 1 and keeps the focus in the
    // grid.
    QTest::keyClick(grid, Qt::Key_Tab);
    QVERIFY(grid->hasFocus());
    QCOMPARE(grid->currentColumnIndex(), 1);
    if (editing) {
        // Typing "X" opens an editor on row 0, column 1 (XMMC00). Either a persistent editor or a
        // focused line edit is accepted.
        QTest::keyClicks(grid, QStringLiteral("X"));
        QVERIFY(grid->isPersistentEditorOpen(grid->currentIndex()) ||
                qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr);
    }
    // The key goes to whatever has the focus, which is the editor while editing.
    QWidget *target = QApplication::focusWidget();
    if (forward)
        QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    else
        QTest::keyClick(target, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY((forward ? after : before)->hasFocus());
    // Leaving the grid keeps its current column.
    QCOMPARE(grid->currentColumnIndex(), 1);
    if (editing)
        QCOMPARE(q.text(QStringLiteral("XMMC00")), QStringLiteral("X"));
}

void TestDataGrid::newResultStartsAtTheFirstColumn_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("column");
    QTest::newRow("a read-only list starts at its first column") << true << 0;
    // An entry grid keeps column 5 after the query runs again.
    QTest::newRow("an entry grid keeps its column") << false << 5;
}

void TestDataGrid::newResultStartsAtTheFirstColumn()
{
    QFETCH(bool, readOnly);
    QFETCH(int, column);
    QWidget window;
    window.resize(300, 200);
    DataSet q;
    auto *grid = new TDBGridEh(&window);
    grid->setGeometry(0, 0, 300, 200);
    grid->setDataSet(&q);
    // Six columns of 120 pixels make 720 pixels in a 300-pixel grid, so column 5 is visible only
    // after scrolling.
    for (const char *f : {"ID0000", "XMMC00", "JE0000", "SL0000", "RQ0000", "XMMC00"})
        grid->addColumn(QString::fromLatin1(f), QString::fromLatin1(f), 120);
    grid->setReadOnly(readOnly);
    openAmounts(q);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Making column 5 current scrolls to the right, which the next check confirms as a
    // precondition.
    grid->setCurrentIndex(grid->model()->index(1, 5));
    QVERIFY(grid->horizontalScrollBar()->value() > 0);
    // After the same query runs again, a read-only grid goes back to column 0 and the left edge.
    openAmounts(q); // queried again
    QCOMPARE(grid->currentColumnIndex(), column);
    QCOMPARE(grid->horizontalScrollBar()->value() == 0, readOnly);
    // an empty result shows the left edge as well
    grid->setCurrentIndex(grid->model()->index(1, 5));
    q.setSql(QStringLiteral(
        "select ID0000, XMMC00, JE0000, SL0000, RQ0000 from rz_test.T_AMT where 1=0"));
    q.open();
    // Only the read-only grid is checked for the left edge after the empty result.
    if (readOnly)
        QCOMPARE(grid->horizontalScrollBar()->value(), 0);
}

void TestDataGrid::saveAndLoadLayout()
{
    LayoutWindow saved;
    TDBGridEh *grid = saved.grid;
    // The order becomes SL0000, XMMC00, JE0000. Index 1 (XMMC00) is then hidden, index 2 (JE0000)
    // is set to 133 pixels, and index 0 (SL0000) gets a red title.
    grid->moveColumn(2, 0);
    grid->setColumnVisible(1, false);
    grid->setColumnWidth(2, 133);
    grid->changeColumn(0, [](GridColumn &c) { c.titleColor = QColor(255, 0, 0); });
    // The last argument "0" stores the rows under the session operator, YGBH00=12, as the query
    // below shows.
    SaveGridLayout(grid, QStringLiteral("rarizirovu"), saved.window.objectName(), QStringLiteral("0"));

    // A second window starts in the default order, and loading must reproduce the saved one.
    LayoutWindow restored;
    TDBGridEh *fresh = restored.grid;
    LoadGridLayouts(QStringLiteral("rarizirovu"), &restored.window);
    QCOMPARE(fieldsOf(*fresh), (QStringList{QStringLiteral("SL0000"), QStringLiteral("XMMC00-"), QStringLiteral("JE0000")}));
    QCOMPARE(fresh->columnWidth(2), 133);
    QCOMPARE(fresh->column(0).titleColor, QColor(255, 0, 0));
    // The red title colour is stored in BTBJYS as 255.
    QCOMPARE(m_database.scalar(QStringLiteral("select BTBJYS from XT_ZDYLXS where FLDNME='SL0000' and YGBH00=12")).toString(),
             QStringLiteral("255"));
}

void TestDataGrid::saveReplacesOnlyItsOwnRows()
{
    // Each row differs from operator 12, department 3 and grid DBGridEh1 in exactly one key:
    // department 4, operator 13, or grid DBGridEh2.
    QVERIFY(m_database.exec(QStringLiteral("insert into XT_ZDYLXS (YGBH00,BMBH00,DLXTMC,CTMC00,DBGRIN,LS0000,SFXS00,FLDNME) values "
                                           "(12,4,'rarizirovu','FrmYB_ZYFYSH','DBGridEh1',0,'Y','X'),"
                                           "(13,3,'rarizirovu','FrmYB_ZYFYSH','DBGridEh1',0,'Y','X'),"
                                           "(12,3,'rarizirovu','FrmYB_ZYFYSH','DBGridEh2',0,'Y','X')")));
    LayoutWindow w;
    TDBGridEh *grid = w.grid;
    // The padded name and the plain name count as the same. After both saves there are three rows,
    // one per column, not six.
    SaveGridLayout(grid, QStringLiteral(" rarizirovu "), QStringLiteral("FrmYB_ZYFYSH"), QStringLiteral("0"));
    SaveGridLayout(grid, QStringLiteral("rarizirovu"), QStringLiteral("FrmYB_ZYFYSH"), QStringLiteral("0"));
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_ZDYLXS where YGBH00=12 and BMBH00=3 and DBGRIN='DBGridEh1'")).toInt(), 3);
    // All three rows with other keys survive the saves.
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_ZDYLXS where FLDNME='X'")).toInt(), 3);
}

void TestDataGrid::titleWithQuoteStores()
{
    LayoutWindow w;
    TDBGridEh *grid = w.grid;
    // The title holds single quotes, double quotes, a semicolon and two dashes, and it must be
    // stored exactly as given.
    grid->setColumnTitle(0, QStringLiteral("O'Neil's \"名称\";--"));
    // The last argument "1" stores the rows as shared, with operator and department 0.
    SaveGridLayout(grid, QStringLiteral("rarizirovu"), QStringLiteral("FrmYB_ZYFYSH"), QStringLiteral("1"));
    QCOMPARE(m_database.scalar(QStringLiteral("select CPTNNE from XT_ZDYLXS where YGBH00=0 and BMBH00=0 and LS0000=0")).toString(),
             QStringLiteral("O'Neil's \"名称\";--"));
}

void TestDataGrid::failedSaveKeepsThePreviousLayout()
{
    LayoutWindow w;
    TDBGridEh *grid = w.grid;
    SaveGridLayout(grid, QStringLiteral("rarizirovu"), QStringLiteral("FrmYB_ZYFYSH"), QStringLiteral("0"));
    // The title is 200 characters long.
    grid->setColumnTitle(0, QString(200, u'长')); // longer than CPTNNE holds
    // The save must throw something derived from std::exception.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             SaveGridLayout(grid, QStringLiteral("rarizirovu"), QStringLiteral("FrmYB_ZYFYSH"), QStringLiteral("0")));
    // The failed save leaves the three rows of the first save and their titles as they were.
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from XT_ZDYLXS where YGBH00=12")).toInt(), 3);
    QCOMPARE(m_database.scalar(QStringLiteral("select CPTNNE from XT_ZDYLXS where YGBH00=12 and LS0000=0")).toString(),
             QStringLiteral("名称"));
}

void TestDataGrid::sharedLayoutFirstOwnDecides()
{
    // shared: JE0000 first and hidden; own (department 0): SL0000 at 0
    QVERIFY(m_database.exec(QStringLiteral(
        "insert into XT_ZDYLXS (YGBH00,BMBH00,DLXTMC,CTMC00,DBGRIN,LS0000,SFXS00,FLDNME,WIDTH00) values "
        "(0,0,'rarizirovu','FrmYB_ZYFYSH','DBGridEh1',0,'N','JE0000',70),"
        "(12,0,'rarizirovu','FrmYB_ZYFYSH','DBGridEh1',0,'Y','SL0000',90),"
        "(99,0,'rarizirovu','FrmYB_ZYFYSH','DBGridEh1',0,'Y','XMMC00',90)")));
    LayoutWindow w;
    TDBGridEh *grid = w.grid;
    LoadGridLayouts(QStringLiteral("rarizirovu"), &w.window);
    // SL0000 comes first at 90 pixels, JE0000 is hidden as the shared row says, and XMMC00 is last
    // and visible.
    QCOMPARE(fieldsOf(*grid), (QStringList{QStringLiteral("SL0000"), QStringLiteral("JE0000-"), QStringLiteral("XMMC00")}));
    QCOMPARE(grid->columnWidth(0), 90);
}

void TestDataGrid::storedFieldMissingIsSkipped()
{
    // GONE00 matches no column of the grid, and XMMC00 gets position 9 in a grid of three columns.
    QVERIFY(m_database.exec(QStringLiteral(
        "insert into XT_ZDYLXS (YGBH00,BMBH00,DLXTMC,CTMC00,DBGRIN,LS0000,SFXS00,FLDNME,WIDTH00) values "
        "(12,3,'rarizirovu','FrmYB_ZYFYSH','DBGridEh1',0,'N','GONE00',70),"
        "(12,3,'rarizirovu','FrmYB_ZYFYSH','DBGridEh1',9,'Y','XMMC00',50)")));
    LayoutWindow w;
    TDBGridEh *grid = w.grid;
    LoadGridLayouts(QStringLiteral("rarizirovu"), &w.window);
    // the position past the end puts the column last
    QCOMPARE(fieldsOf(*grid), (QStringList{QStringLiteral("JE0000"), QStringLiteral("SL0000"), QStringLiteral("XMMC00")}));
}

// --- lookup edit ---------------------------------------------------------------------------

static QStringList codesOf(DataSet *list)
{
    // The list is walked from its first record, which leaves the cursor past the end, and the
    // BH0000 text of each record is collected.
    QStringList codes;
    for (bool more = list->first(); more; more = list->next())
        codes << list->text(QStringLiteral("BH0000"));
    return codes;
}

void TestDataGrid::lookupLiveList_data()
{
    // The columns are the input field, the match kind, the search text and the codes expected, in
    // order.
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("ppfx");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");
    // Only 青霉素皮试 begins with 青霉. 注射青霉素 holds it later, so only pvQHPP finds that one too.
    QTest::newRow("name 向后") << int(svMC) << int(pvXHPP) << "青霉" << QStringList{"0101"};
    QTest::newRow("name 前后, start first") << int(svMC) << int(pvQHPP) << "青霉" << QStringList{"0101", "0102"};
    // Digits typed under name input search the code, and three codes begin with 01.
    QTest::newRow("digits in name input find the code") << int(svMC) << int(pvXHPP) << "01" << QStringList{"0101", "0102", "0103"};
    // Upper case QM matches the lower case qmspss, and zsqms does not begin with qm.
    QTest::newRow("pinyin upper typed") << int(svPYM) << int(pvXHPP) << "QM" << QStringList{"0101"};
    // qms occurs in both qmspss and zsqms.
    QTest::newRow("完全") << int(svPYM) << int(pvWQPP) << "qms" << QStringList{"0101", "0102"};
    // Under svALL, "ct" is found only in row 3001.
    QTest::newRow("all codes") << int(svALL) << int(pvXHPP) << "ct" << QStringList{"3001"};
    QTest::newRow("quote in the text") << int(svMC) << int(pvXHPP) << "O'Neil" << QStringList{"0103"};
    // Empty text under svBM lists all five rows in code order.
    QTest::newRow("empty lists all") << int(svBM) << int(pvXHPP) << "" << QStringList{"0101", "0102", "0103", "0201", "3001"};
}

void TestDataGrid::lookupLiveList()
{
    QFETCH(int, input);
    QFETCH(int, ppfx);
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    QWidget window;
    auto *edit = new TInputEditBDE(&window);
    // The edit is set up for the item table with svMC as its input field. The data row then
    // overrides the input field and the match kind.
    SetUpItemLookup(*edit, svMC);
    edit->setInputFieldIndex(TSRMValue(input));
    edit->setPPFX(TPPFXValue(ppfx));
    window.show();
    // The search text is set before showing, and showForEdit runs the query for it.
    edit->popup()->setSearchText(text);
    edit->popup()->showForEdit();
    QCOMPARE(codesOf(edit->popup()->list()), codes);
    edit->popup()->hide();
}

void TestDataGrid::lookupKeysChooseAndCancel()
{
    QWidget window;
    auto *edit = new TInputEditBDE(&window);
    SetUpItemLookup(*edit, svMC);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // The spy counts returnPressed, which is expected once a row is chosen.
    QSignalSpy entered(edit, &QLineEdit::returnPressed);
    // list mode: "青" is swallowed, letters typed and the popup opens for the text
    QInputMethodEvent chinese;
    // 青 arrives as a committed input method string, as typed Chinese would.
    chinese.setCommitString(QStringLiteral("青"));
    QApplication::sendEvent(edit, &chinese);
    QTest::keyClick(edit, Qt::Key_BracketLeft, Qt::NoModifier); // "[" is not accepted
    QCOMPARE(edit->text(), QString());
    // Switching to pinyin input makes a typed letter open the list.
    edit->setInputFieldIndex(svPYM);
    QTest::keyClick(edit, Qt::Key_Q);
    // The typed "q" goes to the popup's search box, not into the edit.
    QTRY_VERIFY(edit->popup()->isVisible());
    QCOMPARE(edit->text(), QString());
    QCOMPARE(edit->popup()->searchText(), QStringLiteral("q"));
    // "m" makes the search "qm", which leaves only 0101.
    QTest::keyClicks(edit->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch")), QStringLiteral("m"));
    QCOMPARE(codesOf(edit->popup()->list()), QStringList{QStringLiteral("0101")});
    // The list cursor is moved to the row that Return will choose.
    edit->popup()->list()->first();
    QTest::keyClick(edit->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch")), Qt::Key_Return);
    QVERIFY(!edit->popup()->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("0101"));
    // The chosen row's BH0000, XMMC00, SFXMID, PYSM00 and WBSM00, as text.
    QCOMPARE(edit->SelectedValues(), (QStringList{"0101", "青霉素皮试", "1", "qmspss", "gedh"}));
    QTRY_COMPARE(entered.count(), 1);

    // Space on the field opens the full list; Esc restores the earlier code and choice
    QTest::keyClick(edit, Qt::Key_Space);
    QTRY_VERIFY(edit->popup()->isVisible());
    QCOMPARE(edit->popup()->searchText(), QStringLiteral("0101"));
    // Esc closes the list and restores the earlier code and choice.
    QTest::keyClick(edit->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch")), Qt::Key_Escape);
    QVERIFY(!edit->popup()->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("0101"));
    QCOMPARE(edit->SelectedValues().value(1), QStringLiteral("青霉素皮试"));

    // Backspace in list mode forgets the choice
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());
    QVERIFY(edit->SelectedValues().isEmpty());

    // plain mode: an ordinary field
    edit->setActAsEdit(true);
    QTest::keyClicks(edit, QStringLiteral("a b"));
    QCOMPARE(edit->text(), QStringLiteral("a b"));
    QVERIFY(!edit->popup()->isVisible());
}

void TestDataGrid::lookupCtrlDigitChoosesRow()
{
    QWidget window;
    auto *edit = new TInputEditBDE(&window);
    SetUpItemLookup(*edit, svMC);
    // "01" under svBM gives three rows: 0101, 0102 and 0103.
    edit->setInputFieldIndex(svBM);
    window.show();
    edit->popup()->setSearchText(QStringLiteral("01"));
    edit->popup()->showForEdit();
    auto *search = edit->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch"));
    // Ctrl+9 is ignored, because there are only three rows.
    QTest::keyClick(search, Qt::Key_9, Qt::ControlModifier); // only 3 rows: nothing
    QVERIFY(edit->popup()->isVisible());
    // Ctrl+digit picks a row counted from 0, so 2 picks the third row, 0103. The keypad modifier
    // is accepted too.
    QTest::keyClick(search, Qt::Key_2, Qt::ControlModifier | Qt::KeypadModifier);
    QVERIFY(!edit->popup()->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("0103"));
    edit->popup()->setSearchText(QStringLiteral("01"));
    edit->popup()->showForEdit();
    // Ctrl+0 picks the first row.
    QTest::keyClick(search, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("0101"));
}

void TestDataGrid::lookupCtrlMCyclesField()
{
    QWidget window;
    auto *edit = new TInputEditBDE(&window);
    SetUpItemLookup(*edit, svMC);
    // The cycle starts from svWBM: Ctrl+M goes to svALL, then wraps to svBM.
    edit->setInputFieldIndex(svWBM);
    window.show();
    edit->popup()->showForEdit();
    auto *search = edit->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch"));
    auto *button = edit->popup()->findChild<QToolButton *>(QStringLiteral("btnInputField"));
    QTest::keyClick(search, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(edit->InputFieldIndex(), svALL);
    QCOMPARE(button->text(), QStringLiteral("所有"));
    QTest::keyClick(search, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(edit->InputFieldIndex(), svBM);
    // Ctrl+P switches the match kind to pvQHPP and relabels its button.
    QTest::keyClick(search, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(edit->PPFX(), pvQHPP);
    QCOMPARE(edit->popup()->findChild<QToolButton *>(QStringLiteral("btnMatch"))->text(), QStringLiteral("前后"));
    // With empty search text, the last statement has no Instrb(BH0000, test.
    QVERIFY(edit->popup()->lastStatement().text().contains(QStringLiteral("Instrb(BH0000,")) == false); // empty text
}

void TestDataGrid::lookupBlankDoesNotRequery()
{
    QWidget window;
    auto *edit = new TInputEditBDE(&window);
    SetUpItemLookup(*edit, svMC);
    window.show();
    edit->popup()->setSearchText(QStringLiteral("青霉"));
    edit->popup()->showForEdit();
    // The statement run for 青霉 is kept for comparison.
    const Statement before = edit->popup()->lastStatement();
    // A space inserted into the search text must not produce a different statement.
    edit->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch"))->setText(QStringLiteral("青 霉"));
    QCOMPARE(edit->popup()->lastStatement(), before);
}

void TestDataGrid::lookupDirectResolution()
{
    QWidget window;
    auto *edit = new TInputEditBDE(&window);
    SetUpItemLookup(*edit, svMC);
    edit->setInputFieldIndex(svBM);
    // With setEnterBh(true) and code input, a code typed into the edit is resolved on Return
    // without the list. 0201 matches one row.
    edit->setEnterBh(true);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("0201"));
    QVERIFY(!edit->popup()->isVisible()); // typed, not listed
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->SelectedValues().value(1), QStringLiteral("血常规"));
    QVERIFY(!edit->popup()->isVisible());
    // an ambiguous code opens the list
    edit->setText(QStringLiteral("01"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(edit->popup()->isVisible());
    edit->popup()->hide();
}

void TestDataGrid::setInputModeCycles()
{
    TInputEditBDE edit;
    QLabel label;
    // true resets the input to svMC and writes its hint into the label.
    SetInputMode(&edit, &label, true);
    QCOMPARE(edit.InputFieldIndex(), svMC);
    QCOMPARE(label.text(), QStringLiteral("当前框输入提示：名称输入"));
    const QStringList hints{QStringLiteral("当前框输入提示：编码输入"), QStringLiteral("当前框输入提示：拼音输入"),
                            QStringLiteral("当前框输入提示：五笔码输入"), QStringLiteral("当前框输入提示：名称输入")};
    // Each call with false advances one step: BM, PYM, WBM, then back to MC.
    const QList<TSRMValue> fields{svBM, svPYM, svWBM, svMC};
    for (int i = 0; i < hints.size(); ++i) {
        SetInputMode(&edit, &label, false);
        QCOMPARE(edit.InputFieldIndex(), fields[i]);
        QCOMPARE(label.text(), hints[i]);
    }
    // From svALL, the next step is svMC.
    edit.setInputFieldIndex(svALL);
    SetInputMode(&edit, &label, false);
    QCOMPARE(edit.InputFieldIndex(), svMC);
}

void TestDataGrid::placeEditOverCell()
{
    QWidget window;
    window.resize(500, 300);
    DataSet q;
    auto *grid = new TDBGridEh(&window);
    grid->setGeometry(10, 10, 400, 250);
    grid->setDataSet(&q);
    grid->addColumn(QStringLiteral("ID0000"), QStringLiteral("号"), 50);
    grid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 120);
    openAmounts(q);
    auto *edit = new TInputEditBDE(&window);
    edit->hide();
    window.show();
    QApplication::setActiveWindow(&window);
    grid->setCurrentIndex(grid->model()->index(2, 1));
    // The edit is placed over the current cell (row 2, column 1) with an empty third argument. It
    // is expected to be three pixels wider than the cell, visible and focused.
    PlaceEditOverCell(edit, grid, QString());
    const QRect cell = grid->visualRect(grid->currentIndex());
    QCOMPARE(edit->width(), cell.width() + 3);
    // The cell rectangle is relative to the viewport and is mapped into window coordinates.
    QCOMPARE(edit->pos(), grid->viewport()->mapTo(&window, cell.topLeft()));
    QVERIFY(edit->isVisible());
    QVERIFY(edit->hasFocus());
}

void TestDataGrid::emptiedLookupForgetsItsRow_data()
{
    // plainMode says whether the field is emptied in plain mode or in list mode.
    QTest::addColumn<bool>("plainMode");
    QTest::newRow("emptied in plain mode") << true;
    QTest::newRow("emptied in list mode") << false;
}

// A row was chosen, the field is emptied by hand: a later list cancelled with Esc leaves the
// field empty, and nothing chosen is left for the window to read.
void TestDataGrid::emptiedLookupForgetsItsRow()
{
    QFETCH(bool, plainMode);
    QWidget window;
    auto *edit = new TInputEditBDE(&window);
    SetUpItemLookup(*edit, svBM);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // This sets up an earlier choice of row 0201.
    edit->setSelectedValues({"0201", "血常规", "3", "xcg", "tiw"});
    edit->setText(QStringLiteral("0201"));
    edit->setActAsEdit(plainMode);
    // Everything is selected so one Backspace empties the field.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());
    QVERIFY(edit->SelectedValues().isEmpty());
    // The edit is back in list mode, so typing "0" opens the list.
    edit->setActAsEdit(false);
    QTest::keyClick(edit, Qt::Key_0);
    QTRY_VERIFY(edit->popup()->isVisible());
    // Esc must leave the emptied state, not bring back 0201.
    QTest::keyClick(edit->popup()->findChild<QLineEdit *>(QStringLiteral("edtSearch")),
                    Qt::Key_Escape);
    QVERIFY(!edit->popup()->isVisible());
    QCOMPARE(edit->text(), QString());
    QVERIFY(edit->SelectedValues().isEmpty());
}

// A list column given without a title is not shown, whatever its "是".
void TestDataGrid::untitledLookupColumnsHidden()
{
    QWidget window;
    auto *edit = new TInputEditBDE(&window);
    // The query options are changed in place through the returned reference. All four fields get
    // true as the last argument of addField.
    TQueryOption &o = edit->QueryOption();
    o.TableName = QStringLiteral("BM_YYSFXM");
    o.addField(QStringLiteral("BH0000"), QStringLiteral("编号"), 20, true);
    o.addField(QStringLiteral("XMMC00"), QStringLiteral("名称"), 40, true);
    // SFXMID has an empty title and PYSM00 a title of spaces only, and both must be hidden.
    o.addField(QStringLiteral("SFXMID"), QString(), 15, true);
    o.addField(QStringLiteral("PYSM00"), QStringLiteral("   "), 15, true);
    o.InputFieldBM = QStringLiteral("BH0000");
    o.InputFieldMC = QStringLiteral("XMMC00");
    o.InputFieldPYM = QStringLiteral("PYSM00");
    o.InputFieldWBM = QStringLiteral("WBSM00");
    window.show();
    edit->popup()->showForEdit();
    TDBGridEh *grid = edit->popup()->grid();
    QStringList shown;
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (grid->isColumnVisible(c))
            shown << grid->column(c).fieldName;
    }
    QCOMPARE(shown, (QStringList{"BH0000", "XMMC00"}));
    // The hidden fields are still in the list's data set.
    QCOMPARE(edit->popup()->list()->fieldCount(), 4); // the values are still read
    edit->popup()->hide();
}

void TestDataGrid::lookupWidensToItsLongestEntry_data()
{
    QTest::addColumn<QString>("longest");
    QTest::addColumn<bool>("wider");
    QTest::newRow("short entries keep the given width") << "正常" << false;
    QTest::newRow("a long entry widens the popup")
        << "异常--非医保对应成医保的药品项目超出范围" << true;
}

// The popup is as wide as its longest entry needs, never narrower than it is given.
void TestDataGrid::lookupWidensToItsLongestEntry()
{
    QFETCH(QString, longest);
    QFETCH(bool, wider);
    QString error;
    // YB_SHJGYY is emptied and refilled with a short entry and the data row's entry.
    QVERIFY2(
        m_database.exec({QStringLiteral("delete from YB_SHJGYY"),
                         QStringLiteral("insert into YB_SHJGYY (SHJGYY) values ('异常--'), ('%1')")
                             .arg(longest)},
                        &error),
        qPrintable(error));
    QWidget window;
    window.resize(600, 300);
    auto *edit = new TInputEditBDE(&window);
    TQueryOption &o = edit->QueryOption();
    o.TableName = QStringLiteral("YB_SHJGYY");
    o.addField(QStringLiteral("SHJGYY"), QStringLiteral("审核原因"), 50, true);
    o.InputFieldBM = o.InputFieldMC = o.InputFieldPYM = o.InputFieldWBM = QStringLiteral("SHJGYY");
    // RecordNumber 20 is more than the two rows, so both are listed.
    o.RecordNumber = 20;
    // This is the given popup width, 200.
    edit->setDispWinWidth(200);
    window.show();
    edit->popup()->showForEdit();
    TfrmdisplayinputBDE *popup = edit->popup();
    QCOMPARE(popup->list()->recordCount(), 2);
    QVERIFY(popup->width() >= 200);
    // Only the long entry makes the popup wider.
    QCOMPARE(popup->width() > 200, wider);
    TDBGridEh *grid = popup->grid();
    const QFontMetrics metrics(grid->font());
    // The column must be wider than its longest text.
    QVERIFY2(metrics.horizontalAdvance(longest) < grid->columnWidth(0),
             qPrintable(QString::number(grid->columnWidth(0))));
    // the whole column lies inside the popup
    QTRY_VERIFY2(
        grid->columnWidth(0) <= grid->viewport()->width(),
        qPrintable(
            QStringLiteral("%1 in %2").arg(grid->columnWidth(0)).arg(grid->viewport()->width())));
    popup->hide();
    // the next showing starts from the given width again
    QVERIFY(m_database.exec(QStringLiteral("delete from YB_SHJGYY where SHJGYY<>'异常--'")));
    popup->showForEdit();
    QCOMPARE(popup->width(), 200);
    popup->hide();
}

void TestDataGrid::historyDialogSumsAndEsc_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");
    // the amount is money: "#,##0.00" in its rows and in its sum
    QTest::newRow("rows") << "ID0000 in (1,2)" << "3.5" << "0.30";
    // With no rows, the quantity sum shows "0" and the money sum "0.00".
    QTest::newRow("no rows: sums 0") << "1=0" << "0" << "0.00";
}

void TestDataGrid::historyDialogSumsAndEsc()
{
    QFETCH(QString, where);
    QFETCH(QString, quantity);
    QFETCH(QString, amount);
    TfrmYB_FY_OLD dialog;
    // The first column's field and title are set before the query opens.
    dialog.setFirstColumn(QStringLiteral("ZYH000"), QStringLiteral("住院号"));
    // The aliases rename the T_AMT columns to ZYH000, XMSL00, HJJE00 and CZRQ00, the fields the
    // dialog's columns use.
    dialog.Query_old().setSql(QStringLiteral("select ID0000 ZYH000, XMMC00, SL0000 XMSL00, JE0000 HJJE00, RQ0000 CZRQ00 "
                                             "from rz_test.T_AMT where ") + where);
    dialog.Query_old().open();
    TDBGridEh *grid = dialog.DBGridEh1();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("历史情况"));
    QCOMPARE(grid->column(0).title, QStringLiteral("住院号"));
    // The footer holds text under column 1, the quantity sum under column 2 and the amount sum
    // under column 3.
    QCOMPARE(grid->footerDisplayText(1), QStringLiteral("合计"));
    QCOMPARE(grid->footerDisplayText(2), quantity);
    QCOMPARE(grid->footerDisplayText(3), amount);
    dialog.show();
    grid->setFocus();
    // Esc on the grid closes the dialog as rejected.
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// Dates in the program's date format, every column wide enough for what it shows.
void TestDataGrid::historyDialogReadsWhole()
{
    TfrmYB_FY_OLD dialog;
    dialog.setFirstColumn(QStringLiteral("ZYH000"), QStringLiteral("住院号"));
    // Id 1 gives "Z000000001", ten characters.
    dialog.Query_old().setSql(
        QStringLiteral("select 'Z00000000'||ID0000 ZYH000, XMMC00, SL0000 XMSL00, JE0000 HJJE00, "
                       "RQ0000 CZRQ00 from rz_test.T_AMT order by ID0000"));
    dialog.Query_old().open();
    TDBGridEh *grid = dialog.DBGridEh1();
    // Column 4, CZRQ00, shows the dotted date text of id 1.
    QCOMPARE(grid->model()->index(0, 4).data().toString(), QStringLiteral("2024.01.02"));
    verifyTextsFit(*grid, 0, {QStringLiteral("Z000000001")});
    verifyTextsFit(*grid, 4, {QStringLiteral("2024.01.02")});
    verifyTextsFit(*grid, 3, {QStringLiteral("99,999,999.99")});
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
