// The grid print window: the sheet built from a grid cell by cell, the window's operations,
// the .xlsx round trip and printing to PDF, on data sets opened on the real server.
#include "app/ui/Messages.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DisplayFormat.h"
#include "widgets/DataGrid.h"
#include "widgets/FileDialogs.h"
#include "widgets/PrintGrid.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A grid on rz_test.T_PRN: 序号, 名称, a hidden 备注, 金额 with a sum, 编码.
struct Fixture
{
    // Owns the grid and, as their parent, the data set. Declared first so it exists before the
    // members that take its address.
    QWidget window;
    DataSet q{MainAlias, &window};
    TDBGridEh *grid = new TDBGridEh(&window);

    // The where clause is spliced into the SQL unquoted. "true" lists all three rows, and "false"
    // gives an empty data set for the no-result path.
    explicit Fixture(const QString &where = QStringLiteral("true"))
    {
        grid->setDataSet(&q);
        // One footer row makes room for the footer text on 名称 and the sum on 金额. These become the
        // sums row of the sheet.
        grid->setFooterRowCount(1);
        // The grid columns are zero-based: 0 序号, 1 名称, 2 备注, 3 金额, 4 编码. On the sheet they become
        // columns 1 to 5.
        grid->addColumn(QStringLiteral("ID0000"), QStringLiteral("序号"), 60);
        const int name = grid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 120);
        const int note = grid->addColumn(QStringLiteral("BZ0000"), QStringLiteral("备注"), 50);
        const int amount = grid->addColumn(QStringLiteral("JE0000"), QStringLiteral("金额"), 80);
        grid->addColumn(QStringLiteral("BM0000"), QStringLiteral("编码"), 50);
        grid->setColumnVisible(note, false);
        grid->setFooterText(name, QStringLiteral("合计"));
        grid->setFooterSum(amount);
        // A 10-point title font and a 9-point cell font are what the header and data rows are
        // expected to carry as font sizes.
        QFont title = grid->font();
        title.setPointSize(10);
        grid->setTitleFont(title);
        QFont cells = grid->font();
        cells.setPointSize(9);
        grid->setFont(cells);
        q.setSql(QStringLiteral("select * from rz_test.T_PRN where ") + where + QStringLiteral(" order by ID0000"));
        q.open();
        // The money format is set after the data set opens. The raw cell texts ignore it, but
        // displayText follows it.
        q.setDisplayFormat(QStringLiteral("JE0000"), MoneyFormat);
    }
    // Default title, condition and footer texts give the full layout: title, condition, headers,
    // three data rows, sums, footer and spacer in rows 1 to 9.
    TGridData data(const QString &title = QStringLiteral("住院费用清单"),
                   const QString &condition = QStringLiteral("条件：2024年"),
                   const QString &footer = QStringLiteral("制表人：张三"))
    {
        TGridData d;
        d.grid = grid;
        d.title = title;
        d.conditionLine = condition;
        d.footer = footer;
        return d;
    }
};

} // namespace

class TestPrintGrid : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void sheetLayoutCellByCell();
    void firstDataRow_data();
    void firstDataRow();
    void wrappedLineHeights_data();
    void wrappedLineHeights();
    void emptyDataSetStopsAfterHeaders();
    void unknownGridIsReported();
    void buildingRollsBackUnsavedWork();
    void rebuildWritesOverTheCells();
    void largeGridCopiesEveryRow();

    void toolbarAndMenus();
    void alignmentAndBorderTools();
    void numberFormatsShowNumbers_data();
    void numberFormatsShowNumbers();
    void zoomFollowsTheScale();
    void printGridShowsMaximisedAndModal();

    void xlsxRoundTrip();
    void openFailureChangesNothing();
    void printsToPdf();
    void numbersInTheirColumnsFormat();
    void businessDatesAsTheGridShowsThem();
    void wideSheetFitsThePageWidth();
    void fileDialogDatesInTheProgramsLocale();

private:
    // Created once in initTestCase with the T_PRN table, and dropped in cleanupTestCase after the
    // module is reset.
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
};

void TestPrintGrid::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // Row 1 has a name padded with spaces to test trimming, row 2 a quote, semicolon and double
    // quotes, and row 3 nulls. The amounts sum to 0.10 + 1234.50 = 1234.60.
    QVERIFY2(m_database.exec({
        QStringLiteral("create table rz_test.T_PRN (ID0000 integer, XMMC00 varchar(40), BZ0000 varchar(20), "
                       "JE0000 numeric(12,2), BM0000 varchar(8))"),
        QStringLiteral("insert into rz_test.T_PRN values (1,' 青霉素 ','x',0.10,'0101'),"
                       "(2,'O''Neil; \"A\"','y',1234.50,'2-B'),(3,'阿莫西林',null,null,null)")},
                             &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // Messages go to recordMessage, so tests read them from shownMessages instead of seeing a
    // dialog. init clears that list before every test.
    SetMessagePresenter(recordMessage);
}

void TestPrintGrid::cleanupTestCase()
{
    SetMessagePresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestPrintGrid::init()
{
    shownMessages().clear();
}

void TestPrintGrid::sheetLayoutCellByCell()
{
    Fixture f;
    Sheet s;
    PrintSheetLayout layout;
    QCOMPARE(BuildPrintSheet(s, f.data(), &layout), PrintSheetResult::Built);
    QCOMPARE(layout.firstDataRow, 4);
    QCOMPARE(layout.headerRow, 3);
    QCOMPARE(layout.columns, 5);
    // Only visible columns count: 60 + 120 + 80 + 50 = 310 pixels, times 38 units per pixel, gives
    // 11780. The hidden 50-pixel 备注 is left out.
    QCOMPARE(layout.tableWidth, (60 + 120 + 80 + 50) * 38);

    // title: merged across all columns, centred, bold 16
    QCOMPARE(s.text(1, 1), QStringLiteral("住院费用清单"));
    QVERIFY(s.merges().contains(QRect(1, 1, 5, 1)));
    // Any cell inside a merge reports the whole merged rectangle as its area, for example (1,4)
    // inside the title merge.
    QCOMPARE(s.areaOf(1, 4), QRect(1, 1, 5, 1));
    QCOMPARE(s.format(1, 1).fontSize, 16);
    QVERIFY(s.format(1, 1).bold);
    QVERIFY(s.format(1, 1).wrap);
    QCOMPARE(s.format(1, 1).hAlign, int(HAlignCenter));
    QCOMPARE(s.format(1, 1).vAlign, int(VAlignCenter));
    QCOMPARE(s.rowHeight(1), 600);
    // condition line: merged, left, 11, its height from its length (12 bytes, one line)
    QCOMPARE(s.text(2, 1), QStringLiteral("条件：2024年"));
    QVERIFY(s.merges().contains(QRect(1, 2, 5, 1)));
    QCOMPARE(s.format(2, 1).hAlign, int(HAlignLeft));
    QCOMPARE(s.format(2, 1).fontSize, 11);
    QVERIFY(!s.format(2, 1).bold);
    QCOMPARE(s.rowHeight(2), 400);
    // headers: 宋体 at the title font's size, bold, centred; the hidden column has none
    QCOMPARE(s.rowHeight(3), 500);
    QCOMPARE(QStringList({s.text(3, 1), s.text(3, 2), s.text(3, 3), s.text(3, 4), s.text(3, 5)}),
             QStringList({QStringLiteral("序号"), QStringLiteral("名称"), QString(), QStringLiteral("金额"),
                          QStringLiteral("编码")}));
    QCOMPARE(s.format(3, 2).fontName, QStringLiteral("宋体"));
    QCOMPARE(s.format(3, 2).fontSize, 10);
    QVERIFY(s.format(3, 2).bold);
    QCOMPARE(s.format(3, 2).hAlign, int(HAlignCenter));
    QCOMPARE(s.format(3, 2).vAlign, int(VAlignCenter));
    // widths: 38 per pixel, the hidden column keeps its place at width 0
    QCOMPARE(QList<int>({s.columnWidth(1), s.columnWidth(2), s.columnWidth(3), s.columnWidth(4), s.columnWidth(5)}),
             QList<int>({60 * 38, 120 * 38, 0, 80 * 38, 50 * 38}));

    // rows: raw values trimmed, numbers right, other texts left; no display format
    const QStringList row4{QStringLiteral("1"), QStringLiteral("青霉素"), QString(), QStringLiteral("0.10"),
                           QStringLiteral("0101")};
    const QStringList row5{QStringLiteral("2"), QStringLiteral("O'Neil; \"A\""), QString(),
                           QStringLiteral("1234.50"), QStringLiteral("2-B")};
    for (int c = 1; c <= 5; ++c) {
        QCOMPARE(s.text(4, c), row4[c - 1]);
        QCOMPARE(s.text(5, c), row5[c - 1]);
    }
    // Row 6 is the third record, whose amount is NULL. It gives an empty cell rather than "0".
    QCOMPARE(s.text(6, 4), QString()); // NULL
    QCOMPARE(s.format(4, 1).hAlign, int(HAlignRight));
    QCOMPARE(s.format(4, 2).hAlign, int(HAlignLeft));
    QCOMPARE(s.format(4, 4).hAlign, int(HAlignRight));
    QCOMPARE(s.format(4, 5).hAlign, int(HAlignRight)); // "0101" is numeric text
    QCOMPARE(s.format(5, 5).hAlign, int(HAlignLeft));  // "2-B" is not
    QCOMPARE(s.format(4, 2).fontSize, 9);
    QVERIFY(!s.format(4, 2).bold);
    QVERIFY(!s.format(4, 2).wrap);
    QCOMPARE(s.format(4, 2).vAlign, int(VAlignCenter));
    // sums row: the sum as its shortest text, the footer text, right-aligned
    QCOMPARE(s.text(7, 4), QStringLiteral("1234.6"));
    QCOMPARE(s.text(7, 2), QStringLiteral("合计"));
    QCOMPARE(s.text(7, 1), QString());
    QCOMPARE(s.format(7, 2).hAlign, int(HAlignRight));
    // footer line
    QCOMPARE(s.text(8, 1), QStringLiteral("制表人：张三"));
    QVERIFY(s.merges().contains(QRect(1, 8, 5, 1)));
    QCOMPARE(s.format(8, 1).hAlign, int(HAlignLeft));
    QCOMPARE(s.format(8, 1).fontSize, 11);
    // finishing: rows R.. at 300, the spacer row 2 high, borders from the headers down
    QCOMPARE(s.maxRow, 9);
    QCOMPARE(s.maxColumn, 5);
    for (int r = 4; r <= 8; ++r)
        QCOMPARE(s.rowHeight(r), 300);
    QCOMPARE(s.rowHeight(9), 2);
    QCOMPARE(s.format(3, 1).borders, int(BorderAll));
    QCOMPARE(s.format(6, 3).borders, int(BorderAll));
    QCOMPARE(s.format(8, 5).borders, int(BorderAll));
    QCOMPARE(s.format(2, 1).borders, 0);
    QCOMPARE(s.format(9, 1).borders, 0);
    // The three rows above the first data row stay fixed, matching layout.firstDataRow - 1.
    QCOMPARE(s.fixedRows, 3);
    QCOMPARE(s.defaultFontName, QStringLiteral("宋体"));
    QVERIFY(!s.showGridLines);
    QVERIFY(!s.showTabs);
    QVERIFY(!s.allowInCellEditing);
    QVERIFY(!s.showEditBar);
    QVERIFY(s.printHeader.isEmpty() && s.printFooter.isEmpty());
    // The selection rectangle covers only cell (1,1).
    QCOMPARE(s.selection, QRect(1, 1, 1, 1));
}

void TestPrintGrid::firstDataRow_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("first");
    // Each empty title, condition or extra heading removes or adds one row above the headers. With
    // all three present, the data starts in row 5.
    QTest::newRow("title and condition") << "T" << "C" << "" << 4;
    QTest::newRow("no title: headers in row 2") << "" << "C" << "" << 3;
    QTest::newRow("neither") << "" << "" << "" << 2;
    QTest::newRow("extra heading") << "T" << "C" << "E" << 5;
}

void TestPrintGrid::firstDataRow()
{
    QFETCH(QString, title);
    QFETCH(QString, condition);
    QFETCH(QString, extra);
    QFETCH(int, first);
    Fixture f;
    TGridData d = f.data(title, condition, QString());
    d.extraHeading = extra;
    Sheet s;
    PrintSheetLayout layout;
    BuildPrintSheet(s, d, &layout);
    QCOMPARE(layout.firstDataRow, first);
    // The header row is always just above the first data row, and column 2 holds the 名称 header.
    QCOMPARE(s.text(first - 1, 2), QStringLiteral("名称"));
    QCOMPARE(s.text(first, 1), QStringLiteral("1"));
    QCOMPARE(s.fixedRows, first - 1);
    if (!extra.isEmpty()) {
        QCOMPARE(s.text(3, 1), extra);
        QVERIFY(s.merges().contains(QRect(1, 3, 5, 1)));
        QVERIFY(!s.format(3, 1).bold);
        // With an extra heading in row 3, the headers move to row 4, which gets the header height
        // of 500.
        QCOMPARE(s.rowHeight(4), 500);
    }
}

void TestPrintGrid::wrappedLineHeights_data()
{
    QTest::addColumn<int>("length");   // GBK bytes of the condition and footer
    QTest::addColumn<int>("condition"); // row 2 height
    QTest::addColumn<int>("footer");
    // W = 310 * 38 = 11780 units -> 38 characters a line
    QTest::newRow("one line") << 37 << 400 << 300;
    QTest::newRow("exactly a line more") << 38 << 800 << 300; // the footer row is set back to 300
    QTest::newRow("three more lines") << 120 << 1600 << 300;
}

void TestPrintGrid::wrappedLineHeights()
{
    QFETCH(int, length);
    QFETCH(int, condition);
    QFETCH(int, footer);
    Fixture f;
    // one visible column of 310 pixels
    for (int c = 0; c < f.grid->columnCount(); ++c)
        f.grid->setColumnVisible(c, c == 1);
    f.grid->setColumnWidth(1, 310);
    // Builds a text of exactly length GBK bytes. It uses length/2 two-byte 中 characters plus one
    // 'a' when length is odd, so 37 gives 18 characters and an 'a'.
    const QString text = QString(length / 2, QChar(0x4e2d)) + QString(length % 2, u'a');
    Sheet s;
    PrintSheetLayout layout;
    BuildPrintSheet(s, f.data(QStringLiteral("T"), text, text), &layout);
    QCOMPARE(layout.tableWidth, 310 * 38);
    QCOMPARE(s.rowHeight(2), condition);
    // The footer row ends up at 300 whatever its wrapped text needs, because the finishing pass
    // sets rows from the data down to 300.
    QCOMPARE(s.rowHeight(layout.lastRow), footer);
}

void TestPrintGrid::emptyDataSetStopsAfterHeaders()
{
    // The "false" where clause opens an empty data set. FormShow then reports one error message
    // and stops after the header row.
    Fixture f(QStringLiteral("false"));
    TfrmPrintGrid w(f.data());
    w.FormShow();
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages()[0].text, QStringLiteral("没有您要的统计结果！"));
    QCOMPARE(shownMessages()[0].kind, MessageKind::Error);
    QCOMPARE(w.sheet().text(1, 1), QStringLiteral("住院费用清单"));
    QCOMPARE(w.sheet().text(3, 2), QStringLiteral("名称"));
    QCOMPARE(w.sheet().text(4, 1), QString());
    // The view's model has three rows: title, condition and headers. Nothing is built past the
    // header row.
    QCOMPARE(w.view()->model()->rowCount(), 3); // the window shows what was built
}

void TestPrintGrid::unknownGridIsReported()
{
    // A plain QTableView is not a grid the builder recognises. FormShow shows the 提示 message and
    // leaves cell (1,1) empty.
    QTableView notAGrid;
    TGridData d;
    d.grid = &notAGrid;
    d.title = QStringLiteral("T");
    TfrmPrintGrid w(d);
    w.FormShow();
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages()[0].caption, QStringLiteral("提示"));
    QCOMPARE(shownMessages()[0].text, QStringLiteral("参数Grid传入有误！或无法识别的Grid"));
    QCOMPARE(w.sheet().text(1, 1), QString());
}

void TestPrintGrid::buildingRollsBackUnsavedWork()
{
    Fixture f;
    DataSet count;
    count.setSql(QStringLiteral("select count(*) from rz_test.T_PRN"));
    // unsaved work of the window on the main connection
    DataSet insert;
    // Inserts an uncommitted row through a data set built without an alias, so the count first
    // sees four rows.
    insert.setSql(QStringLiteral("insert into rz_test.T_PRN values (9, '未保存', null, 1, null)"));
    insert.execute();
    count.open();
    QCOMPARE(count.value(0).toInt(), 4);
    TfrmPrintGrid w(f.data());
    w.FormShow();
    // After FormShow the count is back to three, so building the sheet has undone the uncommitted
    // insert.
    count.open();
    QCOMPARE(count.value(0).toInt(), 3);
    // the sheet holds what the grid had loaded
    QCOMPARE(w.sheet().text(6, 2), QStringLiteral("阿莫西林"));
}

void TestPrintGrid::rebuildWritesOverTheCells()
{
    Fixture f;
    TfrmPrintGrid w(f.data());
    w.FormShow();
    QCOMPARE(w.sheet().maxRow, 9);
    // fewer rows now: the table ends earlier, the old rows are no longer part of it
    f.q.setFilter([](const DataSetRecord &r) { return r.value(QStringLiteral("ID0000")).toInt() == 2; });
    w.findChild<QToolButton *>(QStringLiteral("ToolBtnReply"))->click();
    QCOMPARE(w.sheet().text(4, 1), QStringLiteral("2"));
    QCOMPARE(w.sheet().text(5, 4), QStringLiteral("1234.5"));
    // With one data row, the sums row moves up to 5 and the footer to 6. The spacer in row 7
    // becomes the last row, so maxRow drops from 9 to 7.
    QCOMPARE(w.sheet().text(6, 1), QStringLiteral("制表人：张三"));
    QCOMPARE(w.sheet().maxRow, 7);
    QCOMPARE(w.view()->model()->rowCount(), 7);
}

void TestPrintGrid::largeGridCopiesEveryRow()
{
    QWidget window;
    DataSet q(MainAlias, &window);
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    grid->setFooterRowCount(1);
    // Ten columns of 70 pixels each. Sheet column 6 is JE0000, which is grid column 5 and carries
    // the footer sum.
    for (const char *field : {"ID0000", "XMMC00", "XMBH00", "DJ0000", "SL0000", "JE0000", "CZRQ00", "KSMC00", "YSMC00", "BZ0000"})
        grid->addColumn(QString::fromLatin1(field), QString::fromLatin1(field), 70);
    grid->setFooterSum(5);
    // Generates 100000 rows on the server. For example g = 100000 gives g % 366 = 82, so its date
    // text is the series start plus 82 days.
    q.setSql(QStringLiteral("select g ID0000, '项目名称' || (g % 30) XMMC00, 'XM' || (g % 30) XMBH00, "
                            "((g % 997) / 10.0)::numeric(12,2) DJ0000, (g % 5 + 1)::numeric(10,2) SL0000, "
                            "((g % 997) / 10.0 * (g % 5 + 1))::numeric(14,2) JE0000, "
                            "to_char(date '2024-01-01' + (g % 366), 'YYYYMMDD') CZRQ00, '内科' || (g % 7) KSMC00, "
                            "'医生' || (g % 11) YSMC00, null::varchar BZ0000 from generate_series(1, 100000) g"));
    q.open();
    TGridData d;
    d.grid = grid;
    d.title = QStringLiteral("大表");
    d.conditionLine = QStringLiteral("全部");
    TfrmPrintGrid w(d);
    w.FormShow();
    const Sheet &s = w.sheet();
    // Row layout: title 1, condition 2, headers 3, data rows 4 to 100003, sums 100004 and spacer
    // 100005. There is no footer line because no footer is given.
    QCOMPARE(s.maxRow, 4 + 100000 + 1);
    QCOMPARE(s.text(4 + 99999, 1), QStringLiteral("100000"));
    QCOMPARE(s.text(4 + 99999, 7), QStringLiteral("20240323"));
    QString sum = grid->footerSum(5).toString();
    // Trims the grid's sum to its shortest text the way the sheet writes sums: "1234.60" becomes
    // "1234.6" and "1234.00" becomes "1234". A sum without a dot is left as it is.
    while (sum.contains(u'.') && (sum.endsWith(u'0') || sum.endsWith(u'.')))
        sum.chop(1);
    QCOMPARE(s.text(4 + 100000, 6), sum);
    QCOMPARE(w.view()->model()->rowCount(), 4 + 100000 + 1);
}

// --- the window -----------------------------------------------------------------------------

void TestPrintGrid::toolbarAndMenus()
{
    Fixture f;
    TfrmPrintGrid w(f.data());
    // Each toolbar button is looked up by object name, and its tooltip is compared with the
    // expected hint.
    const QList<QPair<QString, QString>> tools{
        {"ToolBtnOpen", "打开文件"}, {"ToolBtnSave", "保存文件"}, {"ToolBtnReply", "重新统计"},
        {"ToolBtnSetPrinter", "打印设置"}, {"ToolBtnPrint", "打印"}, {"ToolBtnExit", "退出"},
        {"ToolBtnFont", "设置字体"}, {"ToolBtnLeft", "左对齐"}, {"ToolBtnCenter", "居中"},
        {"ToolBtnRight", "右对齐"}, {"ToolBtnGeneral", "一般格式"}, {"ToolBtnCurrency", "货币格式"},
        {"ToolBtnPercent", "千分符格式"}, {"ToolBtnFixed", "百分数格式"}, {"ToolBtnNoBorder", "清除边框"},
        {"ToolBtnFillBorder", "生成内外边框"}, {"ToolBtnBorder", "生成外边框"}, {"ToolBtnCenterBorder", "生成内边框"}};
    for (const auto &[name, hint] : tools) {
        auto *b = w.findChild<QToolButton *>(name);
        QVERIFY2(b, qPrintable(name));
        QCOMPARE(b->toolTip(), hint);
    }
    auto *scale = w.findChild<QComboBox *>(QStringLiteral("cmbScale"));
    QCOMPARE(scale->count(), 8);
    QCOMPARE(scale->itemText(0), QStringLiteral("10"));
    QCOMPARE(scale->itemText(7), QStringLiteral("400"));
    // The scale box offers eight zoom steps, and nothing is selected before the window is shown.
    QCOMPARE(scale->currentIndex(), -1);
    QStringList captions;
    // Captions are collected from every menu's title, from every menu's actions, and from the menu
    // bar's own actions. The checks only need a caption to appear somewhere among them.
    const auto menus = w.findChildren<QMenu *>();
    for (QMenu *m : menus) {
        captions << m->title();
        for (QAction *a : m->actions())
            captions << a->text();
    }
    for (QAction *a : w.findChild<QMenuBar *>()->actions())
        captions << a->text();
    for (const char *caption : {"文件(&F)", "打开(&O)", "保存(&S)", "退出(&X)", "字体(&F)...", "水平对齐方式(&H)",
                                "左对齐(&L)", "居中(&M)", "右对齐(&R)", "垂直对齐方式(&V)", "上对齐(&T)",
                                "下对齐(&B)", "普通格式(G)", "货币格式(&C)", "百分数(&P)", "千位分隔符(&S)"})
        QVERIFY2(captions.contains(QString::fromUtf8(caption)), caption);
    // Across all collected captions, 退出(&X) is expected exactly twice.
    QCOMPARE(captions.count(QStringLiteral("退出(&X)")), 2);
}

void TestPrintGrid::alignmentAndBorderTools()
{
    Fixture f;
    TfrmPrintGrid w(f.data());
    w.FormShow();
    TSheetView *view = w.view();
    // select rows 4..5, columns 1..2 of the sheet
    view->selectionModel()->select(QItemSelection(view->model()->index(3, 0), view->model()->index(4, 1)),
                                   QItemSelectionModel::ClearAndSelect);
    w.findChild<QToolButton *>(QStringLiteral("ToolBtnNoBorder"))->click();
    QCOMPARE(w.sheet().format(4, 1).borders, 0);
    QCOMPARE(w.sheet().format(5, 2).borders, 0);
    QCOMPARE(w.sheet().format(4, 3).borders, int(BorderAll)); // outside the selection
    w.findChild<QToolButton *>(QStringLiteral("ToolBtnBorder"))->click();
    // The outer-border tool gives each selected cell only its edges on the selection's outside.
    // The top-left cell gets left and top, and the bottom-right cell gets right and bottom.
    QCOMPARE(w.sheet().format(4, 1).borders, BorderLeft | BorderTop);
    QCOMPARE(w.sheet().format(5, 2).borders, BorderRight | BorderBottom);
    w.findChild<QToolButton *>(QStringLiteral("ToolBtnNoBorder"))->click();
    w.findChild<QToolButton *>(QStringLiteral("ToolBtnCenterBorder"))->click();
    // After clearing, the inner-border tool draws only the lines between selected cells. These are
    // the opposite edges from the outer-border case.
    QCOMPARE(w.sheet().format(4, 1).borders, BorderRight | BorderBottom);
    QCOMPARE(w.sheet().format(5, 2).borders, BorderLeft | BorderTop);
    w.findChild<QToolButton *>(QStringLiteral("ToolBtnFillBorder"))->click();
    QCOMPARE(w.sheet().format(4, 2).borders, int(BorderAll));

    // the toolbar's alignment wraps and goes to the bottom; the menu keeps the vertical one
    w.findChild<QToolButton *>(QStringLiteral("ToolBtnCenter"))->click();
    QCOMPARE(w.sheet().format(4, 2).hAlign, int(HAlignCenter));
    QCOMPARE(w.sheet().format(4, 2).vAlign, int(VAlignBottom));
    QVERIFY(w.sheet().format(4, 2).wrap);
    w.setVerticalAlignment(VAlignTop);
    // Called with false after setVerticalAlignment, the top alignment set just before is kept. Row
    // 6 stays centred because it is outside the selection.
    w.setHorizontalAlignment(HAlignRight, false);
    QCOMPARE(w.sheet().format(5, 1).hAlign, int(HAlignRight));
    QCOMPARE(w.sheet().format(5, 1).vAlign, int(VAlignTop));
    QCOMPARE(w.sheet().format(6, 1).vAlign, int(VAlignCenter)); // not selected

    QFont font(QStringLiteral("宋体"), 14);
    font.setBold(true);
    font.setItalic(true);
    font.setStrikeOut(true);
    // The font's size, bold, italic and strike-out are copied to every selected cell. Underline
    // stays off because this font does not set it.
    w.applyFont(font);
    QCOMPARE(w.sheet().format(4, 1).fontSize, 14);
    QVERIFY(w.sheet().format(5, 2).bold && w.sheet().format(5, 2).italic && w.sheet().format(5, 2).strikeOut);
    QVERIFY(!w.sheet().format(5, 2).underline);
}

void TestPrintGrid::numberFormatsShowNumbers_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("amount"); // sheet (5,4), raw "1234.50"
    QTest::addColumn<QString>("name");   // (5,2), a text: unchanged
    QTest::newRow("general") << "ToolBtnGeneral" << "1234.50" << "O'Neil; \"A\"";
    // Only numbers change under a format. The name in column 2 is text and displays unchanged
    // whichever tool is used.
    QTest::newRow("currency") << "ToolBtnCurrency" << "¥1,234.50" << "O'Neil; \"A\"";
    QTest::newRow("percent") << "ToolBtnPercent" << "123450.00%" << "O'Neil; \"A\"";
    QTest::newRow("thousands") << "ToolBtnFixed" << "1,234.50" << "O'Neil; \"A\"";
}

void TestPrintGrid::numberFormatsShowNumbers()
{
    QFETCH(QString, tool);
    QFETCH(QString, amount);
    QFETCH(QString, name);
    Fixture f;
    TfrmPrintGrid w(f.data());
    w.FormShow();
    TSheetView *view = w.view();
    // Selects sheet rows 4 to 7 and columns 1 to 5, covering the data rows and the sums row.
    view->selectionModel()->select(QItemSelection(view->model()->index(3, 0), view->model()->index(6, 4)),
                                   QItemSelectionModel::ClearAndSelect);
    w.findChild<QToolButton *>(tool)->click();
    QCOMPARE(w.sheet().displayText(5, 4), amount);
    // The view's model at zero-based (4,3) is sheet cell (5,4), so the view shows the same
    // formatted text as the sheet.
    QCOMPARE(view->model()->index(4, 3).data().toString(), amount);
    QCOMPARE(w.sheet().displayText(5, 2), name);
    QCOMPARE(w.sheet().text(5, 4), QStringLiteral("1234.50")); // the value itself stays
}

void TestPrintGrid::zoomFollowsTheScale()
{
    Fixture f;
    TfrmPrintGrid w(f.data());
    w.FormShow();
    auto *scale = w.findChild<QComboBox *>(QStringLiteral("cmbScale"));
    // Section 1 is the 名称 column at 120 pixels. Row 0 is the title row, whose 600 twips show as 40
    // pixels.
    QCOMPARE(w.view()->horizontalHeader()->sectionSize(1), 120);
    QCOMPARE(w.view()->verticalHeader()->sectionSize(0), 40); // 600 twips
    scale->setCurrentIndex(6); // 200
    // setCurrentIndex does not emit activated, since Qt sends that signal only for user choices.
    // The test emits it itself so the window applies the 200 scale.
    emit scale->activated(6);
    QCOMPARE(w.view()->zoom(), 2.0);
    QCOMPARE(w.view()->horizontalHeader()->sectionSize(1), 240);
    QCOMPARE(w.view()->verticalHeader()->sectionSize(0), 80);
    // At zoom 2.0 the sizes double to 240 and 80, but the hidden column stays at width 0.
    QCOMPARE(w.view()->horizontalHeader()->sectionSize(2), 0); // hidden column
}

void TestPrintGrid::printGridShowsMaximisedAndModal()
{
    Fixture f;
    bool seen = false;
    // The zero-delay timer fires inside the modal loop that PrintGrid starts. There it checks the
    // window and clicks ToolBtnExit so that PrintGrid returns; seen proves the callback ran.
    QTimer::singleShot(0, qApp, [&] {
        auto *w = qobject_cast<TfrmPrintGrid *>(QApplication::activeModalWidget());
        QVERIFY(w);
        seen = true;
        QVERIFY(w->isModal());
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        QCOMPARE(w->sheet().text(4, 2), QStringLiteral("青霉素"));
        w->findChild<QToolButton *>(QStringLiteral("ToolBtnExit"))->click();
    });
    PrintGrid(f.grid, QStringLiteral("住院费用清单"), QStringLiteral("条件"), QStringLiteral("页脚"));
    QVERIFY(seen);
    // PrintGridData still holds the title and footer passed to the last PrintGrid call after the
    // window has closed.
    QCOMPARE(PrintGridData().title, QStringLiteral("住院费用清单"));
    QCOMPARE(PrintGridData().footer, QStringLiteral("页脚"));
    QVERIFY(PrintGridData().extraHeading.isEmpty());
}

// --- files and printing ---------------------------------------------------------------------

void TestPrintGrid::xlsxRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("清单.xlsx"));
    Fixture f;
    TfrmPrintGrid w(f.data());
    w.FormShow();
    TSheetView *view = w.view();
    // Selects sheet rows 4 to 6 in column 4 (the amounts) for the currency format and the font, so
    // these formats must survive the save.
    view->selectionModel()->select(QItemSelection(view->model()->index(3, 3), view->model()->index(5, 3)),
                                   QItemSelectionModel::ClearAndSelect);
    w.setNumberFormat(SheetCurrencyFormat);
    QFont font(QStringLiteral("黑体"), 12);
    font.setItalic(true);
    font.setUnderline(true);
    w.applyFont(font);
    QVERIFY(w.saveFile(file));

    Sheet back;
    QString error;
    QVERIFY2(LoadSheetXlsx(back, file, &error), qPrintable(error));
    const Sheet &s = w.sheet();
    // without the spacer row
    QCOMPARE(back.maxRow, s.maxRow - 1);
    QCOMPARE(back.maxColumn, s.maxColumn);
    for (int r = 1; r < s.maxRow; ++r) {
        QCOMPARE(back.rowHeight(r), s.rowHeight(r));
        for (int c = 1; c <= s.maxColumn; ++c) {
            const QString where = QStringLiteral("cell (%1,%2)").arg(r).arg(c);
            // a workbook keeps numbers, not their texts: under a number format "0.10" comes
            // back as 0.1 and shows the same
            if (s.format(r, c).numberFormat.isEmpty())
                QVERIFY2(back.text(r, c) == s.text(r, c), qPrintable(where + ": " + back.text(r, c) + " / " + s.text(r, c)));
            QVERIFY2(back.format(r, c) == s.format(r, c), qPrintable(where));
            QVERIFY2(back.displayText(r, c) == s.displayText(r, c), qPrintable(where));
        }
    }
    QCOMPARE(back.displayText(5, 4), QStringLiteral("¥1,234.50"));
    QCOMPARE(back.format(4, 4).fontName, QStringLiteral("黑体"));
    QCOMPARE(back.text(4, 5), QStringLiteral("0101")); // a code stays a text
    for (int c = 1; c <= s.maxColumn; ++c)
        QVERIFY2(std::abs(back.columnPixels(c) - s.columnPixels(c)) <= 1, qPrintable(QString::number(c)));
    QCOMPARE(back.columnWidth(3), 0);
    QList<QRect> merges = back.merges(), expected = s.merges();
    // Both merge lists are sorted by top row because the loaded workbook need not keep the merges
    // in build order.
    std::sort(merges.begin(), merges.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    std::sort(expected.begin(), expected.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    QCOMPARE(merges, expected);
    QCOMPARE(back.fixedRows, 3);
    QVERIFY(!back.showGridLines);

    // the window opens it again
    TfrmPrintGrid other(f.data());
    QVERIFY(other.openFile(file));
    QCOMPARE(other.sheet().text(1, 1), QStringLiteral("住院费用清单"));
    QCOMPARE(other.view()->model()->rowCount(), s.maxRow - 1);
    // An opened file is shown without the spacer row, and lastSavedRow points at its last row.
    QCOMPARE(other.lastSavedRow(), s.maxRow - 1);
}

void TestPrintGrid::openFailureChangesNothing()
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.xlsx"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    Fixture f;
    TfrmPrintGrid w(f.data());
    w.FormShow();
    // Garbage content, a missing file and a save into a missing folder all return false. The shown
    // sheet is unchanged and no message is recorded, so failure is reported only through the
    // return value.
    QVERIFY(!w.openFile(bad));
    QVERIFY(!w.openFile(dir.filePath(QStringLiteral("missing.xlsx"))));
    QVERIFY(!w.saveFile(dir.filePath(QStringLiteral("no/such/folder/x.xlsx"))));
    QCOMPARE(w.sheet().text(1, 1), QStringLiteral("住院费用清单"));
    QVERIFY(shownMessages().isEmpty());
}

void TestPrintGrid::printsToPdf()
{
    QTemporaryDir dir;
    Fixture f;
    TfrmPrintGrid w(f.data());
    w.FormShow();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString name = dir.filePath(QStringLiteral("sheet.pdf"));
    printer.setOutputFileName(name);
    QVERIFY(w.printTo(&printer));
    QFile pdf(name);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    QVERIFY(bytes.size() > 1000);
    // Counting "/Type /Page" followed by a newline, carriage return or space skips the "/Type
    // /Pages" tree node. The three-row sheet must print as exactly one page.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
    // through the save dialog's PDF type as well
    QVERIFY(w.saveFile(dir.filePath(QStringLiteral("saved.pdf"))));
    QVERIFY(QFile(dir.filePath(QStringLiteral("saved.pdf"))).size() > 1000);
}

// Amounts and their sum print in the column's display format, as the grid shows them; the
// cell keeps the value itself.
void TestPrintGrid::numbersInTheirColumnsFormat()
{
    Fixture f;
    Sheet s;
    QCOMPARE(BuildPrintSheet(s, f.data()), PrintSheetResult::Built);
    QCOMPARE(s.displayText(4, 4), QStringLiteral("0.10"));
    QCOMPARE(s.displayText(5, 4), QStringLiteral("1,234.50"));
    // The sum shows under MoneyFormat as 1,234.60, while the cell text stays 1234.6.
    QCOMPARE(s.displayText(7, 4), QStringLiteral("1,234.60")); // the sum, not "1234.6"
    QCOMPARE(s.text(7, 4), QStringLiteral("1234.6"));
    QCOMPARE(s.text(5, 4), QStringLiteral("1234.50"));
    // a column without a display format prints its values as they are
    QCOMPARE(s.displayText(5, 1), QStringLiteral("2"));
    QCOMPARE(s.displayText(4, 5), QStringLiteral("0101"));
    // a format given to the grid column wins over the field's
    f.grid->changeColumn(3, [](GridColumn &c) { c.displayFormat = QStringLiteral("0.0"); });
    Sheet other;
    BuildPrintSheet(other, f.data());
    QCOMPARE(other.displayText(5, 4), QStringLiteral("1234.5"));
    QCOMPARE(other.displayText(7, 4), QStringLiteral("1234.6"));
}

// A business date (a text of eight digits) under a date format prints as the grid shows it,
// not as a number under a number format made of the date pattern.
void TestPrintGrid::businessDatesAsTheGridShowsThem()
{
    QWidget window;
    DataSet q{MainAlias, &window};
    auto *grid = new TDBGridEh(&window);
    grid->setDataSet(&q);
    grid->addColumn(QStringLiteral("CZRQ00"), QStringLiteral("发生日期"), 80);
    grid->addColumn(QStringLiteral("JE0000"), QStringLiteral("金额"), 80);
    // One row with an eight-digit date text and 2.5, and one row of NULL and 1.
    q.setSql(QStringLiteral("select '20261122'::varchar(8) as CZRQ00, 2.5 as JE0000 union all "
                            "select null, 1"));
    q.open();
    q.setDisplayFormat(QStringLiteral("CZRQ00"), QStringLiteral("yyyy.MM.dd"));
    TGridData d;
    d.grid = grid;
    d.title = QStringLiteral("门诊病人医保审核情况");
    d.conditionLine = QStringLiteral("病历号:1");
    Sheet s;
    QCOMPARE(BuildPrintSheet(s, d), PrintSheetResult::Built);
    // The eight-digit text shows with the dotted date pattern, and the NULL date shows as empty.
    // The unformatted amount 2.5 stays as it is.
    QCOMPARE(s.displayText(4, 1), QStringLiteral("2026.11.22"));
    QCOMPARE(s.displayText(5, 1), QString());
    QCOMPARE(s.displayText(4, 2), QStringLiteral("2.5"));
}

// A table wider than the page is scaled to the page width: one page across, no column and
// no part of the title on a page of its own, no row split.
void TestPrintGrid::wideSheetFitsThePageWidth()
{
    Fixture f;
    for (int c = 0; c < f.grid->columnCount(); ++c)
        f.grid->setColumnWidth(c, 400);
    TfrmPrintGrid w(f.data());
    w.FormShow();
    const SheetPages plan = PlanSheetPages(w.sheet(), QSizeF(700, 1000));
    QVERIFY(plan.scale < 1.0);
    double width = 0;
    for (int c = 1; c <= w.sheet().maxColumn; ++c)
        width += w.sheet().columnPixels(c);
    // The scale makes the summed column pixels match the 700-unit page width within one unit, so
    // all columns fit one page across.
    QVERIFY(qAbs(width * plan.scale - 700) < 1);
    QCOMPARE(plan.rowBands.size(), 1);
    // a narrow table keeps its size
    QCOMPARE(PlanSheetPages(w.sheet(), QSizeF(width + 10, 1000)).scale, 1.0);
    // rows that do not fit one page go to the next one whole
    const SheetPages tall = PlanSheetPages(w.sheet(), QSizeF(700, 60));
    for (const auto &band : tall.rowBands) {
        double height = 0;
        for (int r = band.first; r <= band.second; ++r)
            height += w.sheet().rowPixels(r);
        // Each band either holds a single row, which may be taller than the page, or its scaled
        // heights fit the 60-unit page. Rows are never split across pages.
        QVERIFY(band.first == band.second || height * tall.scale <= 60.0 + 0.001);
    }

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setOutputFileName(dir.filePath(QStringLiteral("wide.pdf")));
    QVERIFY(w.printTo(&printer));
    QFile pdf(printer.outputFileName());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // Even at a scale for A4 portrait, the wide three-row table prints as exactly one page.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                 bytes.count("/Type /Page "),
             1);
}

// The file dialogs write the files' dates as the program's locale does, not as the
// workstation's (English under the tests' C locale).
void TestPrintGrid::fileDialogDatesInTheProgramsLocale()
{
    const QLocale before;
    // The program's locale is set to Chinese (China) and restored at the end. The dialog's date
    // column must follow this default and not the system locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("清单.xlsx")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    std::unique_ptr<QFileDialog> dialog(
        MakeFileDialog(nullptr, QStringLiteral("Excel 工作簿 (*.xlsx)"), false));
    dialog->setDirectory(dir.path());
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    QAbstractItemModel *model = dialog->proxyModel();
    QVERIFY(model);
    QModelIndex date;
    // The dialog's file model fills in asynchronously, so QTRY_VERIFY polls until the 清单.xlsx row
    // appears. Column 3 of the file model is the modification date.
    QTRY_VERIFY([&] {
        const QModelIndex root =
            dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"))->rootIndex();
        for (int r = 0; r < model->rowCount(root); ++r)
            if (model->index(r, 0, root).data().toString() == QStringLiteral("清单.xlsx"))
                date = model->index(r, 3, root);
        return date.isValid();
    }());
    const QDateTime modified = QFileInfo(file.fileName()).lastModified();
    QCOMPARE(date.data().toString(),
             QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
    QLocale::setDefault(before);
}

QTEST_MAIN(TestPrintGrid)
#include "tst_printgrid.moc"
