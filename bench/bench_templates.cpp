// Print templates: the layout of a grid template over 10^4 rows (every row and column of
// text measured, row heights, page and total sums, column pages), the first page drawn as
// the preview shows it (before any later page is drawn), and a 200-page PDF; and the layout
// of a band report over 10^4 rows.
//   bench_templates [rows] [rounds]
// Targets: layout of 10^4 rows within 2 s; the first page at once; 200 pages of PDF within
// 10 s.
#include "templates/BandReport.h"
#include "templates/TFrm_Tpl_Preview.h"
#include "templates/TemplateLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Builds a record whose field names are stored upper-cased, so "F_Width" becomes the key "F_WIDTH"
// while each value is kept as given.
TemplateRecord record(std::initializer_list<std::pair<const char *, QVariant>> fields)
{
    TemplateRecord r;
    for (const auto &[name, value] : fields)
        r.insert(QString::fromLatin1(name).toUpper(), value);
    return r;
}

// A landscape summary: a three-level header, two fixed columns, twelve money columns
// (two column pages), page and report totals, a group column.
TemplateTables summary()
{
    TemplateTables t;
    t.header << record({{"F_Width", 297},
                        {"F_Height", 210},
                        {"F_Orientation", 1},
                        {"F_DataSrc", 0},
                        {"F_Model", 0}});
    t.labels << record({{"F_Caption", QStringLiteral("医保审核月度汇总表")},
                        {"F_Print", "1"},
                        {"F_Visual", "1"},
                        {"F_FontSize", 18},
                        {"F_FontStyle", "10"},
                        {"F_HAlign", "2"},
                        {"F_Left", 0},
                        {"F_Top", 70},
                        {"F_Width", 2970},
                        {"F_Height", 110}})
             << record({{"F_Field", "XT_PAGE"},
                        {"F_Print", "1"},
                        {"F_Visual", "1"},
                        {"F_Left", 0},
                        {"F_Top", 1950},
                        {"F_Width", 2970},
                        {"F_Height", 50},
                        {"F_HAlign", "2"}});
    // The single grid carries F_Sequence 1, the same sequence that col below gives every column.
    t.grids << record({{"F_Sequence", 1},
                       {"F_Sql", "select"},
                       {"F_Left", 150},
                       {"F_Top", 200},
                       {"F_Width", 2700},
                       {"F_Height", 1700},
                       {"F_FixHeight", 60},
                       {"F_DetailHeight", 55},
                       {"F_FontSize1", 9},
                       {"F_FontSize2", 9},
                       {"F_PrintHeader", "1"},
                       {"F_PrintDetail", "1"},
                       {"F_PrintVLine", "1"},
                       {"F_PrintHLine", "1"},
                       {"F_Visual", "1"},
                       {"F_FixColor", 0xF0F0F0}});
    // Appends one column record for the grid. Money columns (dataType 2) get F_ColAlign 1 and all
    // others 0. Every column is printed and belongs to sequence 1.
    const auto col = [&](int id, const QString &caption, const QString &field, int width,
                         int pageType, int dataType, const char *visual, const char *fixed,
                         const QString &name = {}) {
        t.gridColumns << record({{"F_Sequence", 1},
                                 {"F_ColID", id},
                                 {"F_ColCaption", caption},
                                 {"F_ColField", field},
                                 {"F_ColAlign", dataType == 2 ? 1 : 0},
                                 {"F_ColWidth", width},
                                 {"F_ColPageType", pageType},
                                 {"F_ColDataType", dataType},
                                 {"F_ColDataName", name},
                                 {"F_ColVisual", visual},
                                 {"F_ColPrint", "1"},
                                 {"F_ColFixed", fixed}});
    };
    // Column 0 has width 0 and F_ColVisual "0", so it takes no space on the page.
    col(0, QStringLiteral("打印横线"), QStringLiteral("ZX"), 0, 0, 0, "0", "0");
    col(1, QStringLiteral("医保中心"), QStringLiteral("ZX"), 330, 2, 0, "1", "1",
        QStringLiteral("本页小计|合计"));
    col(2, QStringLiteral("科室"), QStringLiteral("KS"), 330, 0, 0, "1", "1");
    // Twelve money columns of width 280 add up to 3360. With the two fixed columns of 330 each,
    // the total is 4020, wider than the grid's 2700, which is why the columns spread over two
    // column pages. The "|" in a caption separates header levels: the first six captions have two
    // levels and the last six have three.
    for (int i = 0; i < 12; ++i)
        col(3 + i,
            (i < 6 ? QStringLiteral("费用情况|") : QStringLiteral("审核情况|扣款|")) +
                QStringLiteral("金额%1").arg(i),
            QStringLiteral("F%1").arg(i), 280, 2, 2, "1", "0");
    return t;
}

// The field list ZX, KS, F0..F11 matches, in order, the values each row appends below, and it
// names the fields the columns above refer to.
TemplateRows rows(int count)
{
    QStringList fields = {QStringLiteral("ZX"), QStringLiteral("KS")};
    for (int i = 0; i < 12; ++i)
        fields << QStringLiteral("F%1").arg(i);
    TemplateRows r(fields);
    for (int n = 0; n < count; ++n) {
        // ZX changes every 40 rows (n / 40), so 10^4 rows give 250 groups, while KS is a long text
        // that differs on every row.
        QVariantList row = {QStringLiteral("医保中心%1").arg(n / 40),
                            QStringLiteral("科室名称较长的一个科室%1").arg(n)};
        for (int i = 0; i < 12; ++i)
            row << QString::number((n * 37 + i * 11) % 100000 + 0.25, 'f', 2);
        r.appendRow(row);
    }
    return r;
}

// A band layout on a 210 by 297 page: a page header, a group header on ZX, a data band showing KS
// and F1 formatted with two decimals, a group footer summing F1, and a page footer with the page
// number and page count.
const QByteArray BandLayoutXml =
    R"xml(<TfrxReport><TfrxReportPage PaperWidth="210" PaperHeight="297">
<TfrxPageHeader Height="24"><TfrxMemoView Width="300" Height="24" Frame.Typ="15" Memo.UTF8="科室"/></TfrxPageHeader>
<TfrxGroupHeader Height="20" Condition="主数据Dataset.&quot;ZX&quot;"><TfrxMemoView Width="700" Height="20" Memo.UTF8="[主数据Dataset.&quot;ZX&quot;]"/></TfrxGroupHeader>
<TfrxMasterData Height="20"><TfrxMemoView Width="300" Height="20" Frame.Typ="15" Memo.UTF8="[主数据Dataset.&quot;KS&quot;]"/>
<TfrxMemoView Left="300" Width="150" Height="20" Frame.Typ="15" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[主数据Dataset.&quot;F1&quot;]"/></TfrxMasterData>
<TfrxGroupFooter Height="20"><TfrxMemoView Width="450" Height="20" Memo.UTF8="[SUM(&lt;主数据Dataset.&quot;F1&quot;&gt;)]"/></TfrxGroupFooter>
<TfrxPageFooter Height="20"><TfrxMemoView Width="700" Height="20" Memo.UTF8="[Page#]/[TotalPages#]"/></TfrxPageFooter>
</TfrxReportPage></TfrxReport>)xml";

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi returns 0 for text that is not a number, so std::max turns any such argument, and any
    // value below 1, into 1.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    // The definition and the rows are built once, outside every timed section.
    const TemplateDefinition definition = BuildTemplateDefinition(summary());
    const TemplateRows data = rows(count);

    // best keeps the fastest round in milliseconds, since nsecsElapsed / 1e6 converts nanoseconds
    // to ms.
    double best = 1e9;
    TemplateDocument doc;
    for (int r = 0; r < rounds; ++r) {
        // Each round starts from a new context. doc keeps only the last round's result, which the
        // preview and PDF steps below reuse.
        TemplateContext context;
        QElapsedTimer timer;
        timer.start();
        doc = LayoutTemplate(definition, TemplateRows(), data, context);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    std::printf("grid template: %d rows -> %lld pages, layout %.0f ms (best of %d)\n", count,
                qlonglong(doc.pages.size()), best, rounds);

    // the preview's first page: drawn at 100 % on a screen-sized image
    QElapsedTimer first;
    first.start();
    QImage screen(1200, 900, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter painter(&screen);
        painter.setRenderHint(QPainter::Antialiasing);
        // A scale of 96 / 254 maps 254 units to 96 pixels. The 2970-wide title label therefore
        // spans about 1122 pixels, which fits inside the 1200-pixel image.
        painter.scale(96 / 254.0, 96 / 254.0);
        PaintTemplatePage(painter, doc.pages.first());
    }
    std::printf("first page drawn: %.1f ms\n", first.nsecsElapsed() / 1e6);

    // 200 pages of PDF
    TemplateDocument pdfDoc = doc;
    // Only the first 200 pages are kept; a layout with fewer pages is written whole.
    while (pdfDoc.pages.size() > 200)
        pdfDoc.pages.removeLast();
    // QTemporaryDir deletes the directory and the PDF inside it when it goes out of scope at the
    // end of main.
    QTemporaryDir dir;
    QElapsedTimer pdf;
    pdf.start();
    const bool written = WriteTemplatePdf(pdfDoc, dir.filePath(QStringLiteral("bench.pdf")));
    std::printf("PDF of %lld pages: %.0f ms (%s)\n", qlonglong(pdfDoc.pages.size()),
                pdf.nsecsElapsed() / 1e6, written ? "written" : "FAILED");

    // The band report uses only the main rows, the same 10^4 rows as the grid template.
    BandReportData bandData;
    bandData.main = data;
    QElapsedTimer band;
    band.start();
    // The band timing includes reading the XML as well as laying it out.
    const TemplateDocument bandDoc = LayoutBandReport(ReadBandReport(BandLayoutXml), bandData);
    std::printf("band report: %d rows -> %lld pages, layout %.0f ms\n", count,
                qlonglong(bandDoc.pages.size()), band.nsecsElapsed() / 1e6);
    // The exit status is 1 only when writing the PDF failed; the timings do not affect it.
    return written ? 0 : 1;
}
