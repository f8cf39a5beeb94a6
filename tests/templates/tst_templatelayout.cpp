// Print templates without a database: the definition built from the table rows, the
// variables and field expressions, the binding of parameter values, the page layout
// (pages, rows per page, column pages, group and interval lines, footers, matrix forms) and
// the rendered pages against reviewed reference images.
#include "PageTexts.h"
#include "ReferenceImages.h"
#include "TemplateSamples.h"
#include "templates/TFrm_Tpl_Preview.h"
#include "templates/TemplateLayout.h"
#include "templates/TemplateStatements.h"
#include "widgets/Sheet.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace samples;

namespace {

// Counts only horizontal line ops whose both ends lie exactly at y and whose pen width matches, so
// a thicker border at the same height is not counted with the default width of 1.
int linesAt(const TemplatePage &page, int y, int penWidth = 1)
{
    int n = 0;
    for (const PageOp &op : page.ops) {
        if (op.kind == PageOp::Line && op.line.y1() == y && op.line.y2() == y &&
            op.penWidth == penWidth)
            ++n;
    }
    return n;
}

// Builds a detail table with N numbered from 1, NAME as "行" plus that number, and G taken from
// groups by index; rows past the end of groups get an empty G, so numberedRows(3, {"A","A","B"})
// yields two A rows and one B row.
TemplateRows numberedRows(int count, const QStringList &groups = {})
{
    TemplateRows rows({QStringLiteral("N"), QStringLiteral("NAME"), QStringLiteral("G")});
    for (int i = 0; i < count; ++i)
        rows.appendRow({i + 1, QStringLiteral("行%1").arg(i + 1), groups.value(i)});
    return rows;
}

// A one-column grid 1000 high: header 60, rows 50, so 19 rows fit, 18 with a footer row.
TemplateTables simpleGrid(bool footer, int interval = 0, bool group = false)
{
    TemplateTables t;
    t.header << header(210, 297);
    // The interval argument is passed straight through; intervalLines gives 3 here to get a rule
    // under every third row.
    t.grids << grid(100, 100, 1000, 1010, 60, 50, {}, interval);
    // The caption "小计" on the NAME column is only set when a footer is wanted, and footerAndTotal
    // looks for that text on the page.
    t.gridColumns << column(0, QStringLiteral("名称"), QStringLiteral("NAME"), 500, 0,
                            footer ? 0 : 1, 0, footer ? QStringLiteral("小计") : QString())
                  << column(1, QStringLiteral("序号"), QStringLiteral("N"), 500, 1, 2, 2);
    // Without a footer the N column is replaced by one that differs from the footer variant in one
    // argument only, so both variants keep the same place, caption and width.
    if (!footer)
        t.gridColumns.last() = column(1, QStringLiteral("序号"), QStringLiteral("N"), 500, 1, 1, 2);
    // The zero-width column over G is what groupColumnDrawsLines relies on to draw a line wherever
    // G changes between rows.
    if (group)
        t.gridColumns << column(2, QStringLiteral("打印横线"), QStringLiteral("G"), 0, 0, 0, 0, {},
                                false);
    return t;
}

} // namespace

// QtTest runs each private slot as a test function, and every slot ending in _data supplies the
// table rows that its partner slot reads with QFETCH.
class TestTemplateLayout : public QObject
{
    Q_OBJECT
private slots:
    void definitionFromTables();
    void variables_data();
    void variables();
    void fieldExpressions_data();
    void fieldExpressions();
    void parametersAreBound_data();
    void parametersAreBound();

    void rowsPerPage_data();
    void rowsPerPage();
    void emptyGridDrawsNothing();
    void formWithoutGridOncePerMainRow();
    void matrixForms();
    void masterLinkGivesEachStayItsRows();
    void columnPagesRepeatFixedColumnsAndRows();
    void groupColumnDrawsLines();
    void intervalLines();
    void footerAndTotal();
    void longTextGrowsTheRow();
    void overflowingTextIsTopAligned();
    void exportSheet();
    void pageRanges_data();
    void pageRanges();
    void pdfHasEveryPage();
    void previewPagingZoomAndFiles();

    void referenceImages_data();
    void referenceImages();
};

void TestTemplateLayout::definitionFromTables()
{
    // Reversing the column rows and adding one at place 40 checks that the build orders columns by
    // place and drops the one outside the grid, leaving exactly 13 with colId 0 to 12.
    TemplateTables t = summary();
    // shuffled column rows and one with a place outside the grid
    std::reverse(t.gridColumns.begin(), t.gridColumns.end());
    t.gridColumns << column(40, QStringLiteral("越界"), QStringLiteral("X"), 100);
    const TemplateDefinition d = BuildTemplateDefinition(t);
    QCOMPARE(d.grids.size(), 1);
    const TxxGrid &g = d.grids.first();
    QCOMPARE(g.columns.size(), 13);
    for (int i = 0; i < g.columns.size(); ++i)
        QCOMPARE(g.columns[i].colId, i);
    // summary() defines three caption levels, so every column carries three heads even where its
    // rows define fewer.
    QCOMPARE(g.levelCount(), 3);
    // a missing lower level repeats the caption above it
    QCOMPARE(g.columns[2].heads[1].caption, QStringLiteral("科室"));
    QCOMPARE(g.columns[3].heads[2].caption, QStringLiteral("总费用"));
    QCOMPARE(g.columns[1].pageText, QStringLiteral("本页小计"));
    QCOMPARE(g.columns[1].totalText, QStringLiteral("合计"));
    // Column 0 is the group column, which is why columnPagesRepeatFixedColumnsAndRows never sees
    // it among the printed columns.
    QCOMPARE(g.groupColumn(), 0);
    QVERIFY(g.hasPageFooter());
    QVERIFY(g.hasReportTotal());
    // Integer division of the space left under the header by the row height: (1600 - 60) / 55 =
    // 1540 / 55 = 28 rows.
    QCOMPARE(d.rowsPerPage, (1600 - 60) / 55);
    QVERIFY(d.header.menuShow);
    QCOMPARE(d.header.orientation, 1);

    TemplateTables zero = notice();
    // A zero detail height and wholly empty tables both fall back to 20 rows per page instead of
    // dividing by zero.
    zero.grids.first()[QStringLiteral("F_DETAILHEIGHT")] = 0;
    QCOMPARE(BuildTemplateDefinition(zero).rowsPerPage, 20);
    QCOMPARE(BuildTemplateDefinition(TemplateTables()).rowsPerPage, 20);
}

void TestTemplateLayout::variables_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QDate today(2026, 3, 5);
    // Lower-case names such as "xt_day-1" are matched too, and a signed offset moves the date by
    // that many days from the context's now.
    QTest::newRow("day") << "XT_DAY"
                         << "2026年03月05日";
    QTest::newRow("yesterday") << "xt_day-1"
                               << "2026年03月04日";
    QTest::newRow("offset +0 is not cut off") << "XT_DAY+0"
                                              << "";
    // An offset that is not a number gives an empty text rather than the plain date.
    QTest::newRow("offset no number") << "XT_DATE+x"
                                      << "";
    QTest::newRow("date") << "XT_DATE+2"
                          << "2026.03.07";
    QTest::newRow("now") << "XT_NOW"
                         << "2026年03月05日 08:09:10";
    // The operator name comes out exactly as given, quote included, with no escaping.
    QTest::newRow("operator") << "XT_YGXM"
                              << "张 'quote'";
    QTest::newRow("department id") << "XT_BMBM"
                                   << "101";
    QTest::newRow("hospital") << "XT_HOSNAME"
                              << "示范医院";
    // An entered parameter yields its display text, while one named after a system variable yields
    // nothing even though its value is set.
    QTest::newRow("entered parameter") << "CS_病人姓名"
                                       << "O'Brien";
    QTest::newRow("variable parameter gives nothing") << "CS_XT_YGBM"
                                                      << "";
    // Caller values are numbered from 1 and trailing spaces are cut, so "第一  " comes back as "第一";
    // DY_3 lies past the two values and gives an empty text.
    QTest::newRow("caller value") << "DY_1"
                                  << "第一";
    QTest::newRow("caller value past the end") << "DY_3"
                                               << "";
    // Without a grid statement the total page count is 0, still wrapped in its "共…页" text.
    QTest::newRow("no grid statement") << "XT_TOTALPAGE"
                                       << "共0页";
    QTest::newRow("too short") << "XT_"
                               << "";
    QTest::newRow("unknown") << "XT_NOTHING"
                             << "";
    Q_UNUSED(today);
}

void TestTemplateLayout::variables()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TemplateContext c;
    // A fixed now keeps the expected date and time texts independent of when the test runs.
    c.now = QDateTime(QDate(2026, 3, 5), QTime(8, 9, 10));
    c.operatorName = QStringLiteral("张 'quote'");
    c.deptId = 101;
    c.hospitalShortName = QStringLiteral("示范医院");
    c.callerValues = {QStringLiteral("第一  "), QStringLiteral("二")};
    TSqlParam entered;
    entered.name = QStringLiteral("病人姓名");
    entered.display = QStringLiteral("O'Brien");
    TSqlParam variable;
    variable.name = QStringLiteral("XT_YGBM");
    variable.value = QStringLiteral("1001");
    c.params = {entered, variable};
    QCOMPARE(ExpandTemplateVariable(name, c), expected);
}

void TestTemplateLayout::fieldExpressions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    // With A=10, B=2.5, C=3, Z=0 and T="  ab  ", the unknown field adds nothing: 10 + 2.5 + 0 =
    // 12.5.
    QTest::newRow("sum") << "A+B+nofield"
                         << "12.5";
    QTest::newRow("difference") << "A-B"
                                << "7.5";
    // A missing first operand counts as 0, so 0 - 2.5 = -2.5.
    QTest::newRow("difference, missing first") << "X-B"
                                               << "-2.5";
    QTest::newRow("product") << "A*B"
                             << "25";
    // Quotients are rounded to two decimals: 10 / 3 gives 3.33.
    QTest::newRow("quotient rounded") << "A/C"
                                      << "3.33";
    QTest::newRow("divisor zero is skipped") << "A/Z"
                                             << "10";
    // The result equals A alone, so B-C adds nothing here rather than the -0.5 that plain
    // arithmetic would give.
    QTest::newRow("plus wins over minus") << "A+B-C"
                                          << "10";
    QTest::newRow("text counts as zero") << "A+T"
                                         << "10";
    // Concatenated fields are trimmed on both sides while the literal " 号 " keeps its spaces; a
    // lone field, as the next row shows, is only trimmed on the right.
    QTest::newRow("concatenation") << "T|| 号 ||A"
                                   << "ab 号 10";
    QTest::newRow("plain field right-trimmed") << "T"
                                               << "  ab";
    // A bare number selects a caller value counted from 1, so "2" picks "二".
    QTest::newRow("caller value by number") << "2"
                                            << "二";
    QTest::newRow("nothing") << "NOFIELD"
                             << "";
}

void TestTemplateLayout::fieldExpressions()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    TemplateRows rows({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                       QStringLiteral("Z"), QStringLiteral("T")});
    rows.appendRow({10, 2.5, 3, 0, QStringLiteral("  ab  ")});
    QCOMPARE(
        EvaluateFieldExpression(rows, 0, expression, {QStringLiteral("一"), QStringLiteral("二")}),
        expected);
}

void TestTemplateLayout::parametersAreBound_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("values");
    // The value travels only as a bind, so its quote and semicolon never reach the statement text.
    QTest::newRow("quote stays in the value")
        << "select * from T where XM0000=:name"
        << "select * from T where XM0000=:tp1"
        << QVariantList{QStringLiteral("O'Brien'; drop table T; --")};
    // Each name gets :tp plus its 1-based position in the list passed in, and the whole name has
    // to match, so :d is not read as the start of :dend; both uses of :d share one bind.
    QTest::newRow("a name that begins another")
        << "where a=:d and b=:dend and c=:d"
        << "where a=:tp1 and b=:tp2 and c=:tp1"
        << QVariantList{QStringLiteral("D"), QStringLiteral("20260101")};
    // Quoted text, double-quoted names, the "::" cast and everything after "--" keep their colons,
    // and the binds follow the order of first appearance in the text: :n (42) before :name.
    QTest::newRow("quoted text and casts untouched")
        << "select ':name' x, :n::text, \"a:b\" from dual -- :name\nwhere y=:name"
        << "select ':name' x, :tp3::text, \"a:b\" from dual -- :name\nwhere y=:tp1"
        << QVariantList{qlonglong(42), QStringLiteral("O'Brien'; drop table T; --")};
    // The parameter flagged false with an empty text binds a null string rather than an empty one.
    QTest::newRow("empty number is null")
        << "where ZYID00=:n"
        << "where ZYID00=:tp3" << QVariantList{QVariant(QMetaType::fromType<QString>())};
    // A reference with no matching parameter is left as written and adds no bind.
    QTest::newRow("unknown reference stays") << "where a=:other"
                                             << "where a=:other" << QVariantList{};
    QTest::newRow("names without regard to case")
        << "where a=:NAME"
        << "where a=:tp1" << QVariantList{QStringLiteral("O'Brien'; drop table T; --")};
}

void TestTemplateLayout::parametersAreBound()
{
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QVariantList, values);
    // Only this row gives n an empty text, so the "empty number is null" case can expect a null
    // bind.
    const QString number = QTest::currentDataTag() == QByteArray("empty number is null")
                               ? QString()
                               : QStringLiteral("42");
    const QList<TemplateBindValue> params = {
        {QStringLiteral("name"), QStringLiteral("O'Brien'; drop table T; --"), true},
        {QStringLiteral("dend"), QStringLiteral("20260101"), true},
        {QStringLiteral("n"), number, false},
        {QStringLiteral("d"), QStringLiteral("D"), true}};
    // ":d" comes after ":dend" in the list: the whole name decides, not the order
    QList<TemplateBindValue> ordered = params;
    // Passing only d and dend, in that order, gives d the placeholder tp1 and dend tp2.
    if (QTest::currentDataTag() == QByteArray("a name that begins another"))
        ordered = {params[3], params[1]};
    const Statement s = BindTemplateParameters(sql, ordered);
    QCOMPARE(s.text(), text);
    QCOMPARE(s.binds().size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        QCOMPARE(s.binds()[i].second, values[i]);
        // Checked separately because a null string and an empty string compare equal as QVariant,
        // so only isNull tells them apart.
        QCOMPARE(s.binds()[i].second.isNull(), values[i].isNull());
    }
}

void TestTemplateLayout::rowsPerPage_data()
{
    QTest::addColumn<bool>("footer");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("perPage");
    QTest::newRow("no footer, one page") << false << 18 << QList<int>{18};
    // All 19 rows would fill the page, but the total row needs a slot on the last page, so the
    // 19th row moves over with it.
    QTest::newRow("the total takes the last row along") << false << 19 << QList<int>{18, 1};
    // With 20 rows the first page takes its full 19 and the last row shares the second page with
    // the total.
    QTest::newRow("no footer, two pages") << false << 20 << QList<int>{19, 1};
    QTest::newRow("footer takes a row") << true << 19 << QList<int>{18, 1};
    // With a footer each page holds 18 rows: 40 = 18 + 18 + 4.
    QTest::newRow("footer, three pages") << true << 40 << QList<int>{18, 18, 4};
}

void TestTemplateLayout::rowsPerPage()
{
    QFETCH(bool, footer);
    QFETCH(int, rows);
    QFETCH(QList<int>, perPage);
    const TemplateDefinition d = BuildTemplateDefinition(simpleGrid(footer));
    TemplateContext c;
    const TemplateDocument doc = LayoutTemplate(d, TemplateRows(), numberedRows(rows), c);
    QList<int> counted;
    int next = 0;
    // Grid rows must run on from page to page without a gap or a repeat, which the running index
    // next checks.
    for (const TemplatePage &p : doc.pages) {
        counted << int(p.gridRows.size());
        for (const int r : p.gridRows)
            QCOMPARE(r, next++);
    }
    QCOMPARE(counted, perPage);
    // no row reaches below the grid
    for (const TemplatePage &p : doc.pages) {
        for (const PageOp &op : p.ops) {
            if (op.kind == PageOp::Text)
                QVERIFY2(op.rect.bottom() <= 100 + 1010, qPrintable(op.text));
        }
    }
}

void TestTemplateLayout::emptyGridDrawsNothing()
{
    const TemplateDefinition d = BuildTemplateDefinition(notice());
    TemplateContext c;
    const TemplateDocument doc = LayoutTemplate(d, TemplateRows(), numberedRows(0), c);
    // A form with a grid but no main rows and no grid rows produces no page at all.
    QCOMPARE(doc.pages.size(), 0);
}

void TestTemplateLayout::formWithoutGridOncePerMainRow()
{
    TemplateTables t = notice();
    t.grids.clear();
    t.gridColumns.clear();
    const TemplateDefinition d = BuildTemplateDefinition(t);
    TemplateContext c;
    // Without a grid, an empty main table still gives one page, and each main row then gives a
    // page of its own.
    TemplateDocument doc = LayoutTemplate(d, TemplateRows(), TemplateRows(), c);
    QCOMPARE(doc.pages.size(), 1);
    doc = LayoutTemplate(d, noticeMain(), TemplateRows(), c);
    QCOMPARE(doc.pages.size(), 2);
    QVERIFY(textsOf(doc.pages[0]).contains(QStringLiteral("张三")));
    QVERIFY(textsOf(doc.pages[1]).contains(QStringLiteral("O'Brien 李四")));
}

void TestTemplateLayout::matrixForms()
{
    TemplateTables t;
    t.header << header(210, 297, 0, 1, 2, 2);
    // A single printable field at left 10, top 20 is repeated in every cell of the form's matrix.
    t.edits << record({{"F_Field", "XM0000"},
                       {"F_Print", "1"},
                       {"F_Visual", "1"},
                       {"F_Left", 10},
                       {"F_Top", 20},
                       {"F_Width", 500},
                       {"F_Height", 60}});
    TemplateRows main({QStringLiteral("XM0000")});
    for (int i = 0; i < 5; ++i)
        main.appendRow({QStringLiteral("病人%1").arg(i)});
    TemplateContext c;
    const TemplateDocument doc =
        LayoutTemplate(BuildTemplateDefinition(t), main, TemplateRows(), c);
    QCOMPARE(doc.pages.size(), 2);
    // Five main rows fill the four cells of the first page and leave one for the second.
    QCOMPARE(doc.pages[0].ops.size(), std::size_t(4));
    QCOMPARE(doc.pages[1].ops.size(), std::size_t(1));
    // cells left to right, then top to bottom
    QCOMPARE(doc.pages[0].ops[1].rect.topLeft(), QPoint(1050 + 10, 20));
    QCOMPARE(doc.pages[0].ops[2].rect.topLeft(), QPoint(10, 1485 + 20));
}

void TestTemplateLayout::masterLinkGivesEachStayItsRows()
{
    const TemplateDefinition d = BuildTemplateDefinition(notice());
    TemplateContext c;
    const TemplateDocument doc = LayoutTemplate(d, noticeMain(), noticeGrid(), c);
    QCOMPARE(doc.pages.size(), 2);
    // Grid rows are split by their link to the main row: the first stay gets rows 0 and 1, the
    // second stay row 2.
    QCOMPARE(doc.pages[0].gridRows, (QList<int>{0, 1}));
    QCOMPARE(doc.pages[1].gridRows, (QList<int>{2}));
    const QStringList first = textsOf(doc.pages[0]);
    QVERIFY(first.contains(QStringLiteral("Z0001")));
    QVERIFY(first.contains(QStringLiteral("65.50"))); // the deducted sum of the first stay
    // A row that belongs to the other stay must not appear on the first stay's page.
    QVERIFY(!first.contains(QStringLiteral("心电图")));
    QVERIFY(textsOf(doc.pages[1]).contains(QStringLiteral("30.00")));
}

void TestTemplateLayout::columnPagesRepeatFixedColumnsAndRows()
{
    const TemplateDefinition d = BuildTemplateDefinition(summary());
    TemplateContext c;
    const TemplateDocument doc = LayoutTemplate(d, TemplateRows(), summaryRows(60), c);
    // 1600 high, 180 of header: 25 rows of 55 with the footer row; 60 rows in 3 chunks, each
    // on two column pages
    QCOMPARE(doc.pages.size(), 6);
    // Columns 1 and 2 open every column page while column 0, the group column, is never printed.
    QCOMPARE(doc.pages[0].columns, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(doc.pages[1].columns, (QList<int>{1, 2, 10, 11, 12}));
    // Both column pages of one chunk show the same grid rows.
    for (int p = 0; p < 6; p += 2)
        QCOMPARE(doc.pages[p].gridRows, doc.pages[p + 1].gridRows);
    QCOMPARE(doc.pages[0].gridRows.size() + doc.pages[2].gridRows.size() +
                 doc.pages[4].gridRows.size(),
             60);
    QVERIFY(doc.landscape);
    // The orientation from the header swaps the paper to 297 wide by 210 high.
    QCOMPARE(doc.paper, QSize(297, 210));
    // the merged top caption is drawn once per column page
    QCOMPARE(textsOf(doc.pages[0]).count(QStringLiteral("费用情况")), 1);
    QCOMPARE(textsOf(doc.pages[1]).count(QStringLiteral("审核情况")), 1);
    QCOMPARE(textsOf(doc.pages[0]).count(QStringLiteral("审核项目")), 1);
}

void TestTemplateLayout::groupColumnDrawsLines()
{
    // a grid without horizontal rules: only the group lines are drawn between rows
    TemplateTables t = simpleGrid(false, 0, true);
    t.grids.first()[QStringLiteral("F_PRINTHLINE")] = QStringLiteral("0");
    const TemplateDefinition d = BuildTemplateDefinition(t);
    TemplateContext c;
    const TemplateDocument doc =
        LayoutTemplate(d, TemplateRows(), numberedRows(3, {"A", "A", "B"}), c);
    QCOMPARE(doc.pages.size(), 1);
    // Data rows begin below the grid top of 100 and the header of 60.
    const int rowsTop = 100 + 60;
    // Rows 1 and 2 share group A, so no line is drawn between them; the change to B and the end of
    // the rows each get one.
    QCOMPARE(linesAt(doc.pages[0], rowsTop + 50), 0);
    QCOMPARE(linesAt(doc.pages[0], rowsTop + 100), 1);
    QCOMPARE(linesAt(doc.pages[0], rowsTop + 150), 1);
}

void TestTemplateLayout::intervalLines()
{
    TemplateTables t = simpleGrid(false, 3);
    // Fill-all pads the grid with empty rows, and the interval rule keeps counting through them.
    t.grids.first()[QStringLiteral("F_FILLALL")] = QStringLiteral("1");
    t.grids.first()[QStringLiteral("F_BORDERSTYLE")] = 1; // the border apart from the rules
    const TemplateDefinition d = BuildTemplateDefinition(t);
    TemplateContext c;
    const TemplateDocument doc = LayoutTemplate(d, TemplateRows(), numberedRows(7), c);
    const int rowsTop = 160;
    QList<int> ruled;
    // All 19 row boundaries of the page are scanned, fill rows included.
    for (int r = 1; r <= 19; ++r) {
        if (linesAt(doc.pages[0], rowsTop + r * 50) > 0)
            ruled << r;
    }
    // rows 3 and 6, the fill rows 9, 12, 15 and the total row (the 18th) as a multiple of 3
    QCOMPARE(ruled, (QList<int>{3, 6, 9, 12, 15, 18}));
}

void TestTemplateLayout::footerAndTotal()
{
    const TemplateDefinition d = BuildTemplateDefinition(simpleGrid(true));
    TemplateContext c;
    const TemplateDocument doc = LayoutTemplate(d, TemplateRows(), numberedRows(20), c);
    QCOMPARE(doc.pages.size(), 2);
    // page sums 1..18 = 171, then 19+20 = 39; the total row 210
    QVERIFY(textsOf(doc.pages[0]).contains(QStringLiteral("171.00")));
    QVERIFY(textsOf(doc.pages[0]).contains(QStringLiteral("小计")));
    // The grand total of 210 is printed only on the last page, not on the first.
    QVERIFY(!textsOf(doc.pages[0]).contains(QStringLiteral("210.00")));
    QVERIFY(textsOf(doc.pages[1]).contains(QStringLiteral("39.00")));
    QVERIFY(textsOf(doc.pages[1]).contains(QStringLiteral("210.00")));
}

void TestTemplateLayout::longTextGrowsTheRow()
{
    const TemplateDefinition d = BuildTemplateDefinition(notice());
    TemplateContext c;
    const TemplateDocument doc = LayoutTemplate(d, noticeMain(), noticeGrid(), c);
    int shortRow = 0, longRow = 0;
    for (const PageOp &op : doc.pages[0].ops) {
        // Row height is read from the text rectangle of each cell: a short name keeps the base
        // height of 60, a long one wrapping over several lines makes its row taller.
        if (op.kind == PageOp::Text && op.text == QStringLiteral("血常规"))
            shortRow = op.rect.height();
        if (op.kind == PageOp::Text && op.text.startsWith(QStringLiteral("头孢")))
            longRow = op.rect.height();
    }
    QCOMPARE(shortRow, 60);
    QVERIFY2(longRow > 60, qPrintable(QString::number(longRow)));
}

void TestTemplateLayout::overflowingTextIsTopAligned()
{
    TemplateFont font;
    font.size = 9;
    const QString text(200, QChar(u'字'));
    // Two hundred characters cannot fit a 200 by 40 cell even after shrinking, so the font stops
    // at 6 and the overflow flag stays set.
    const FittedText fit = FitCellText(text, 200, 40, font);
    QVERIFY(fit.overflows);
    QCOMPARE(fit.fontSize, 6);
    // Text that fits keeps the font size it was given.
    const FittedText fits = FitCellText(QStringLiteral("短"), 200, 40, font);
    QVERIFY(!fits.overflows);
    QCOMPARE(fits.fontSize, 9);
}

void TestTemplateLayout::exportSheet()
{
    const TemplateDefinition d = BuildTemplateDefinition(notice());
    TemplateContext c;
    c.operatorName = QStringLiteral("管理员");
    const TemplateDocument doc = LayoutTemplate(d, noticeMain(), noticeGrid(), c);
    const TemplateExport &e = doc.exportSheet;
    // the two texts at top 300 share one title line
    QCOMPARE(e.titles.size(), 3);
    QCOMPARE(e.titles[1].text, QStringLiteral("住院号：    姓名：    Z0001    张三"));
    QVERIFY(!e.titles.last().aboveGrid);
    // The grid header is one line of four cells in the export.
    QCOMPARE(e.header.size(), 4);
    QCOMPARE(e.header[3].text, QStringLiteral("扣款金额"));
    // both stays' rows, each stay with its footer and total rows
    QCOMPARE(e.rows.size(), 3 + 4);
    Sheet sheet;
    int last = 0;
    FillExportSheet(e, sheet, &last);
    // The last row written is 2 title lines above the grid, 1 header line, 7 grid rows and 1 title
    // line below: 11.
    QCOMPARE(last, 2 + 1 + 7 + 1);
    // Sheet rows are counted from 1, so the header sits on row 3 under the two titles and the
    // first data row is row 4.
    QCOMPARE(sheet.text(3, 1), QStringLiteral("项目名称"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notice.xlsx"));
    QVERIFY(WriteTemplateXlsx(doc, file));
    Sheet back;
    QVERIFY(LoadSheetXlsx(back, file));
    QCOMPARE(back.text(4, 1), QStringLiteral("血常规"));
}

void TestTemplateLayout::pageRanges_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QList<int>>("pages");
    // Ranges are 1-based and inclusive and come back as 0-based page indexes; an empty range
    // selects all 5 pages.
    QTest::newRow("empty: all") << "" << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("range") << "2-4" << QList<int>{1, 2, 3};
    QTest::newRow("single") << "5" << QList<int>{4};
    // A missing start counts as page 1, an end past the last page is cut to 5, and a start after
    // the end selects nothing.
    QTest::newRow("not a number counts as 1") << "-3" << QList<int>{0, 1, 2};
    QTest::newRow("past the end") << "4-99" << QList<int>{3, 4};
    QTest::newRow("reversed") << "4-2" << QList<int>{};
}

void TestTemplateLayout::pageRanges()
{
    QFETCH(QString, range);
    QFETCH(QList<int>, pages);
    QCOMPARE(PagesOfRange(range, 5), pages);
}

void TestTemplateLayout::pdfHasEveryPage()
{
    const TemplateDefinition d = BuildTemplateDefinition(summary());
    TemplateContext c;
    const TemplateDocument doc = LayoutTemplate(d, TemplateRows(), summaryRows(60), c);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("summary.pdf"));
    QVERIFY(WriteTemplatePdf(doc, file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    // Page objects are counted by "/Type /Page" followed by a newline or a space, which leaves out
    // "/Type /Pages"; 3 chunks on 2 column pages make 6.
    QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), qsizetype(6));
    // landscape A4 in points
    QVERIFY(pdf.contains("/MediaBox [0 0 841") || pdf.contains("/MediaBox [0 0 842"));
}

void TestTemplateLayout::previewPagingZoomAndFiles()
{
    const TemplateDefinition d = BuildTemplateDefinition(summary());
    TemplateContext c;
    // The second argument shows the export action; the hidden preview below passes false and an
    // empty document.
    TFrm_Tpl_Preview preview(LayoutTemplate(d, TemplateRows(), summaryRows(60), c), true);
    QCOMPARE(preview.windowTitle(), QStringLiteral("打印预览"));
    QCOMPARE(preview.pageCount(), 6);
    auto *page = preview.findChild<QLineEdit *>(QStringLiteral("EdtPage"));
    auto *zoom = preview.findChild<QComboBox *>(QStringLiteral("cbbZoomComboBox"));
    const auto trigger = [&](const char *name) {
        preview.findChild<QAction *>(QLatin1String(name))->trigger();
    };
    QCOMPARE(zoom->currentText(), QStringLiteral("100%"));
    trigger("actLast");
    // The page box shows pages counted from 1 while currentPage() counts from 0, so the last of 6
    // pages reads "6" and index 5, and Next on the last page stays there.
    QCOMPARE(page->text(), QStringLiteral("6"));
    trigger("actNext");
    QCOMPARE(preview.currentPage(), 5);
    trigger("actPrior");
    QCOMPARE(page->text(), QStringLiteral("5"));
    page->setText(QStringLiteral("x"));
    emit page->editingFinished();
    // A page text that is not a number sends the preview back to the first page.
    QCOMPARE(preview.currentPage(), 0);
    preview.applyZoomEntry(3);
    // Zoom entry 3 is 200 %, shown as "200%" in the combo box.
    QCOMPARE(preview.zoom(), 2.0);
    QCOMPARE(zoom->currentText(), QStringLiteral("200%"));
    trigger("actFullPage");
    QCOMPARE(zoom->currentIndex(), 0);
    QVERIFY(preview.findChild<QAction *>(QStringLiteral("TlBtnExport"))->isVisible());

    QTemporaryDir dir;
    // The hook replaces the file dialog and returns a name without extension; the writer adds
    // .xlsx or .pdf, and the filter text decides between "a" and "b".
    preview.chooseFile = [&](const QString &filter) {
        return dir.filePath(filter.contains(QLatin1String("pdf")) ? QStringLiteral("a")
                                                                  : QStringLiteral("b"));
    };
    trigger("TlBtnExport");
    trigger("actPdf");
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("b.xlsx"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("a.pdf"))));

    TFrm_Tpl_Preview hidden(TemplateDocument(), false);
    QVERIFY(!hidden.findChild<QAction *>(QStringLiteral("TlBtnExport"))->isVisible());
    QVERIFY(!hidden.findChild<QAction *>(QStringLiteral("actPrint"))->isEnabled());
}

void TestTemplateLayout::referenceImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page");
    QTest::newRow("notice") << "notice" << 0;
    QTest::newRow("summary, first column page") << "summary-1" << 0;
    QTest::newRow("summary, second column page") << "summary-2" << 1;
}

void TestTemplateLayout::referenceImages()
{
    QFETCH(QString, name);
    QFETCH(int, page);
    const bool isNotice = name == QLatin1String("notice");
    const TemplateDefinition d = BuildTemplateDefinition(isNotice ? notice() : summary());
    TemplateContext c;
    c.operatorName = QStringLiteral("管理员");
    const TemplateDocument doc = isNotice ? LayoutTemplate(d, noticeMain(), noticeGrid(), c)
                                          : LayoutTemplate(d, TemplateRows(), summaryRows(12), c);
    // The page is rendered at a scale of 4.0 and compared with the reference image named after the
    // data row.
    compareWithReference(RenderTemplatePage(doc, page, 4.0), name);
}

QTEST_MAIN(TestTemplateLayout)
#include "tst_templatelayout.moc"
