// The band report layouts of the integrated reports: the reader over good, partial and
// hostile input (never a crash), the memo expressions, and the layout (groups with their
// sums, page breaks with page header and footer, page numbers, unknown objects drawn as
// named boxes and reported once).
#include "PageTexts.h"
#include "ReferenceImages.h"
#include "templates/BandReport.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// One page, 210 × 148 with margins of 10, holding seven bands in the order readsBandsAndObjects()
// checks: title, page header, group header on KS, master data, group footer, summary, page footer.
// The master band holds two memos and a barcode, which is read as an unknown kind. The summary
// memo ends in a bracket that names no dataset or function. Font.Height -24 is expected to come
// out as size 18 (24 × 72 / 96) and Font.Style 1 as bold.
const QByteArray Layout = R"xml(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport>
 <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="148" LeftMargin="10" TopMargin="10" RightMargin="10" BottomMargin="10">
  <TfrxReportTitle Name="T" Height="40">
   <TfrxMemoView Name="Title" Left="0" Top="0" Width="718" Height="30" HAlign="haCenter" Font.Height="-24" Font.Style="1" Memo.UTF8="清单 [参数dataset.&quot;ksrq&quot;]"/>
  </TfrxReportTitle>
  <TfrxPageHeader Name="PH" Height="20">
   <TfrxMemoView Name="H" Left="0" Top="0" Width="200" Height="20" Frame.Typ="15" Memo.UTF8="姓名"/>
  </TfrxPageHeader>
  <TfrxGroupHeader Name="GH" Height="20" Condition="主数据Dataset.&quot;KS&quot;">
   <TfrxMemoView Name="G" Left="0" Top="0" Width="200" Height="20" Memo.UTF8="科室：[主数据Dataset.&quot;KS&quot;]"/>
  </TfrxGroupHeader>
  <TfrxMasterData Name="MD" Height="20" DataSetName="主数据Dataset">
   <TfrxMemoView Name="D1" Left="0" Top="0" Width="200" Height="20" Memo.UTF8="[主数据Dataset.&quot;XM&quot;]"/>
   <TfrxMemoView Name="D2" Left="200" Top="0" Width="100" Height="20" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[主数据Dataset.&quot;JE&quot;]"/>
   <TfrxBarcodeView Name="Code1" Left="300" Top="0" Width="100" Height="20"/>
  </TfrxMasterData>
  <TfrxGroupFooter Name="GF" Height="20">
   <TfrxMemoView Name="F" Left="0" Top="0" Width="300" Height="20" Memo.UTF8="小计[COUNT()] [SUM(&lt;主数据Dataset.&quot;JE&quot;&gt;,MD)]"/>
  </TfrxGroupFooter>
  <TfrxReportSummary Name="RS" Height="20">
   <TfrxMemoView Name="S" Left="0" Top="0" Width="300" Height="20" Memo.UTF8="合计[SUM(&lt;主数据Dataset.&quot;JE&quot;&gt;)] [未知表达式]"/>
  </TfrxReportSummary>
  <TfrxPageFooter Name="PF" Height="20">
   <TfrxMemoView Name="P" Left="0" Top="0" Width="300" Height="20" Memo.UTF8="第[Page#]页/共[TotalPages#]页"/>
  </TfrxPageFooter>
 </TfrxReportPage>
</TfrxReport>)xml";

// The first rows / 2 rows fall in one KS group and the rest in the other; e.g. data(3) puts row 0
// alone and rows 1 and 2 together. JE is 1000.5 + i, and one parameter row carries ksrq.
BandReportData data(int rows)
{
    BandReportData d;
    d.main = TemplateRows({QStringLiteral("KS"), QStringLiteral("XM"), QStringLiteral("JE")});
    for (int i = 0; i < rows; ++i)
        d.main.appendRow({i < rows / 2 ? QStringLiteral("内科") : QStringLiteral("外科"),
                          QStringLiteral("病人%1").arg(i + 1), 1000.5 + i});
    d.params = TemplateRows({QStringLiteral("ksrq")});
    d.params.appendRow({QStringLiteral("2026.01.01")});
    return d;
}

} // namespace

class TestBandReport : public QObject
{
    Q_OBJECT
private slots:
    void readsBandsAndObjects();
    void hostileInput_data();
    void hostileInput();
    void randomBytesNeverCrash();
    void memoExpressions_data();
    void memoExpressions();
    void groupsSumsAndPages();
    void unknownObjectsAreBoxesReportedOnce();
    void referenceImage();
};

void TestBandReport::readsBandsAndObjects()
{
    const BandReportDefinition r = ReadBandReport(Layout);
    QVERIFY(r.problems.isEmpty());
    QCOMPARE(r.pages.size(), 1);
    const BandPage &p = r.pages.first();
    QCOMPARE(p.paperHeight, 148.0);
    QCOMPARE(p.bands.size(), 7);
    // bands[3] is the master band. Its object 1 (D2) is numeric through its display format, and
    // object 2 is the barcode.
    QCOMPARE(p.bands[3].kind, Band::MasterData);
    QCOMPARE(p.bands[3].objects.size(), 3);
    QCOMPARE(p.bands[3].objects[1].numeric, true);
    QCOMPARE(p.bands[3].objects[2].kind, BandObject::Unknown);
    QCOMPARE(p.bands[2].condition, QStringLiteral("主数据Dataset.\"KS\""));
    QCOMPARE(p.bands[0].objects[0].font.size, 18);
    QVERIFY(p.bands[0].objects[0].font.bold);
}

void TestBandReport::hostileInput_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("pages");
    // Each row gives the page count expected. Input with no readable report page gives zero pages,
    // and then problems must be reported.
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("not XML") << QByteArray("\x00\xff garbage <<<", 14) << 0;
    // Half of Layout still contains the start of the page element, so one page is read.
    QTest::newRow("cut off") << Layout.left(Layout.size() / 2) << 1;
    QTest::newRow("huge numbers")
        << QByteArray(R"(<TfrxReport><TfrxReportPage PaperWidth="1e308" PaperHeight="-5">)"
                      R"(<TfrxMasterData Height="1e300"><TfrxMemoView Left="nan" Width="inf" )"
                      R"(Font.Height="-99999999" Memo.UTF8="[[[["/></TfrxMasterData>)"
                      R"(</TfrxReportPage></TfrxReport>)")
        << 1;
    QByteArray deep("<TfrxReport><TfrxReportPage>");
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    QTest::newRow("deep nesting") << deep << 1;
    // Entity b expands to six copies of the 10-character a, so the memo becomes 3 × 60 = 180
    // characters.
    QTest::newRow("entity expansion")
        << QByteArray(
               R"(<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;">]>)"
               R"(<TfrxReport><TfrxReportPage><TfrxMasterData Height="20">)"
               R"(<TfrxMemoView Memo.UTF8="&b;&b;&b;"/></TfrxMasterData></TfrxReportPage></TfrxReport>)")
        << 1;
}

void TestBandReport::hostileInput()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, pages);
    const BandReportDefinition r = ReadBandReport(xml);
    QCOMPARE(r.pages.size(), pages);
    if (pages == 0)
        QVERIFY(!r.problems.isEmpty());
    // whatever was read lays out without trouble
    QStringList unknown;
    // Whatever was read is laid out over five rows and must stay within 10 pages, so values such
    // as nan, inf or a negative paper height cannot drive the page count up.
    const TemplateDocument doc = LayoutBandReport(r, data(5), &unknown);
    QVERIFY(doc.pages.size() <= 10);
}

void TestBandReport::randomBytesNeverCrash()
{
    // A fixed seed makes every run see the same 300 damaged layouts.
    QRandomGenerator random(20260101);
    for (int round = 0; round < 300; ++round) {
        QByteArray xml = Layout;
        // flip, drop and repeat pieces of a real layout
        for (int k = 0; k < 8; ++k) {
            // Each round makes eight changes at random places: overwrite one byte, remove up to 39
            // bytes, or insert a copy of up to 30 bytes taken from elsewhere in the text.
            const int at = int(random.bounded(xml.size()));
            switch (random.bounded(3)) {
            case 0:
                xml[at] = char(random.bounded(256));
                break;
            case 1:
                xml.remove(at, int(random.bounded(40)));
                break;
            default:
                xml.insert(at, xml.mid(int(random.bounded(xml.size())), 30));
                break;
            }
        }
        // Reads and lays out whatever is left; the only check is that the page count stays under
        // 1000.
        const BandReportDefinition r = ReadBandReport(xml);
        const TemplateDocument doc = LayoutBandReport(r, data(3));
        QVERIFY(doc.pages.size() < 1000);
    }
}

void TestBandReport::memoExpressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("field") << "[主数据Dataset.\"XM\"]"
                           << ""
                           << "病人2";
    QTest::newRow("field without quotes") << "[主数据Dataset.XM]"
                                          << ""
                                          << "病人2";
    QTest::newRow("parameter") << "从[参数dataset.\"ksrq\"]起"
                               << ""
                               << "从2026.01.01起";
    QTest::newRow("formatted number") << "[主数据Dataset.\"JE\"]"
                                      << "%2.2n"
                                      << "1,001.50";
    QTest::newRow("mask format") << "[主数据Dataset.\"JE\"]"
                                 << "0.0"
                                 << "1001.5";
    // SUM adds JE over all three rows: 1000.5 + 1001.5 + 1002.5 = 3004.50.
    QTest::newRow("sum of the rows") << "[SUM(<主数据Dataset.\"JE\">,MD)]"
                                     << ""
                                     << "3004.50";
    QTest::newRow("count") << "[COUNT()]"
                           << ""
                           << "3";
    QTest::newRow("pages") << "[Page#]/[TotalPages#]"
                           << ""
                           << "2/5";
    // Brackets naming an unknown dataset, or holding arithmetic, stay as written, brackets
    // included.
    QTest::newRow("unknown stays") << "[无此数据集.\"X\"] [1+1]"
                                   << ""
                                   << "[无此数据集.\"X\"] [1+1]";
    QTest::newRow("unclosed") << "a[主数据Dataset.\"XM\""
                              << ""
                              << "a[主数据Dataset.\"XM\"";
}

void TestBandReport::memoExpressions()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    const BandReportData d = data(3);
    // The expectations fit only if this context points at row 1 of data(3) (XM "病人2", JE 1001.5),
    // counts 3 rows and stands on page 2 of 5.
    BandContext c{&d, 1, 0, 3, 2, 5, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    BandObject o;
    o.format = format;
    QCOMPARE(EvaluateMemo(text, c, o), expected);
}

void TestBandReport::groupsSumsAndPages()
{
    const BandReportDefinition r = ReadBandReport(Layout);
    // 148 mm paper, 10 mm margins: 128 mm of bands, 20 px (5.3 mm) each
    const TemplateDocument doc = LayoutBandReport(r, data(40));
    QVERIFY(doc.pages.size() >= 3);
    int rows = 0;
    for (const TemplatePage &p : doc.pages) {
        rows += int(p.gridRows.size());
        const QStringList t = textsOf(p);
        QVERIFY(t.contains(QStringLiteral("姓名"))); // the page header on every page
        // The page number comes from the page's distance from the first page plus 1, and the total
        // from the document's page count.
        QVERIFY(t.contains(QStringLiteral("第%1页/共%2页")
                               .arg(&p - &doc.pages.first() + 1)
                               .arg(doc.pages.size())));
        for (const PageOp &op : p.ops) // nothing below the bottom margin
            QVERIFY(op.kind != PageOp::Text || op.rect.top() < 1480 - 100);
    }
    QVERIFY(rows >= 40);
    QStringList all;
    for (const TemplatePage &p : doc.pages)
        all << textsOf(p);
    // 20 rows a group: 1000.5 .. 1019.5 and 1020.5 .. 1039.5
    QVERIFY(all.contains(QStringLiteral("小计20 20200.00")));
    QVERIFY(all.contains(QStringLiteral("小计20 20600.00")));
    // 40800.00 is the sum of both groups, 20200 + 20600; the unknown bracket after it stays as
    // written.
    QVERIFY(all.contains(QStringLiteral("合计40800.00 [未知表达式]")));
    QVERIFY(all.contains(QStringLiteral("科室：外科")));
    // The title band is drawn once, on the first page only.
    QCOMPARE(all.count(QStringLiteral("清单 2026.01.01")), 1);
    // Row 1's JE of 1001.5, formatted with "%2.2n", gets a thousands separator and two decimals.
    QVERIFY(all.contains(QStringLiteral("1,001.50")));
}

void TestBandReport::unknownObjectsAreBoxesReportedOnce()
{
    QStringList unknown;
    // Ten rows mean ten master bands, each drawing the barcode as a box labelled with its name.
    // unknown lists it only once, as class name and object name.
    const TemplateDocument doc = LayoutBandReport(ReadBandReport(Layout), data(10), &unknown);
    QCOMPARE(unknown, QStringList{QStringLiteral("TfrxBarcodeView Code1")});
    int boxes = 0;
    for (const TemplatePage &p : doc.pages)
        boxes += int(textsOf(p).count(QStringLiteral("Code1")));
    QCOMPARE(boxes, 10); // drawn on every row
    // Page 0 rendered at scale 2.0 must produce an image.
    const QImage page = RenderTemplatePage(doc, 0, 2.0);
    QVERIFY(!page.isNull());
}

void TestBandReport::referenceImage()
{
    // the first page: title, page header, a group with its rows and the unknown barcode box
    const TemplateDocument doc = LayoutBandReport(ReadBandReport(Layout), data(12), nullptr,
                                                  QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    compareWithReference(RenderTemplatePage(doc, 0, 4.0), QStringLiteral("band"));
}

QTEST_MAIN(TestBandReport)
#include "tst_bandreport.moc"
