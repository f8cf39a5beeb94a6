// The settlement import's workbook readers, on files written by other programs (xlwt,
// openpyxl and a hand-packed package; see sheets/make_fixtures.py).
#include "analysis/SheetCells.h"
#include "widgets/XlsxPackage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/resource.h>

namespace {

// Joins the fixture folder, a string literal fixed at build time through RZ_SHEETS_DIR, with a
// file name.
QString fixture(const QString &name)
{
    return QStringLiteral(RZ_SHEETS_DIR "/") + name;
}

// The four data rows below the header that both formats of the 门诊结算202612 fixture must give, in
// sheet order. Rows are compared as whole lists, so their lengths matter: 28, 27, 26 and 26 cells,
// each ending at its last non-empty cell, while columnCount reports the widest (28). The second
// row carries characters outside the basic plane, quotes and a semicolon, and the fourth keeps
// "abc" in a number column as text.
const QStringList ExpectedRows[] = {
    {"1", "J001",  "H01", "内科", "YB0001", "张三",     "男", "150", "150.5", "0",
     "0", "300.5", "",    "",     "",       "",         "",   "",    "",      "",
     "",  "",      "",    "",     "",       "20261201", "王", "x"},
    {"2",  "J002",     "H01",       "外科", "YB0002", QString::fromUtf8("𠀀𪚥 O'Neil \"引号\";"),
     "女", "0.1",      "0.0000001", "0",    "0",      "1234567.89",
     "",   "",         "",          "",     "",       "",
     "",   "",         "",          "",     "",       "",
     "",   "20261202", "李"},
    {"3", "J003", "H01",  "儿科", "YB0003", "赵六", "男", "-12.5",   "100",
     "0", "0",    "87.5", "",     "",       "",     "",   "",        "",
     "",  "",     "",     "",     "",       "",     "",   "20261201"},
    {"4", "J004", "H01", "儿科", "YB0004", "钱七", "女", "abc", "1", "0", "0", "1", "",
     "",  "",     "",    "",     "",       "",     "",   "",    "",  "",  "",  "",  "20261203"},
};

} // namespace

// Data-driven Qt Test cases: each slot ending in _data fills a table, and the slot of the same
// name runs once for each of its rows, fetching the columns with QFETCH.
class TestSheetCells : public QObject
{
    Q_OBJECT
private slots:
    void cellReferences_data();
    void cellReferences();
    void readsTheSheetNamedLikeTheFile_data();
    void readsTheSheetNamedLikeTheFile();
    void fallsBackToTheFirstSheet_data();
    void fallsBackToTheFirstSheet();
    void shapes_data();
    void shapes();
    void formulas_data();
    void formulas();
    void cachedValuesDatesAndNoise();
    void badFiles_data();
    void badFiles();
    void overstatedPartSizeIsRefused();
    void numberText_data();
    void numberText();
    void serialDates_data();
    void serialDates();
    void formatCodes_data();
    void formatCodes();
    void sheetXml_data();
    void sheetXml();
    void damagedSheetXml_data();
    void damagedSheetXml();
    void handsRowsOverAsItReads_data();
    void handsRowsOverAsItReads();
    void sinkStopsTheReading();
};

void TestSheetCells::cellReferences_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Columns count in base 26 with A as 1, and lower case is accepted: "ab12" is A = 1 then B, so
    // 1×26 + 2 = 28, at row 12.
    QTest::newRow("A1") << "A1" << true << 1 << 1;
    QTest::newRow("lower case") << "ab12" << true << 12 << 28;
    // XFD is 24×676 + 6×26 + 4 = 16384, and 1048576 is the last row; one past either bound (XFE,
    // A1048577) is refused.
    QTest::newRow("last cell") << "XFD1048576" << true << 1048576 << 16384;
    QTest::newRow("past the last column") << "XFE1" << false << 0 << 0;
    QTest::newRow("past the last row") << "A1048577" << false << 0 << 0;
    // Long runs of letters once overflowed the column number.
    QTest::newRow("letters without end") << "ZZZZZZZZZZZZZZ1" << false << 0 << 0;
    QTest::newRow("non-latin letter") << QString::fromUtf8("门1") << false << 0 << 0;
    QTest::newRow("no row") << "B" << false << 0 << 0;
    QTest::newRow("no column") << "12" << false << 0 << 0;
    QTest::newRow("row zero") << "C0" << false << 0 << 0;
    // A row number too large for int must be refused rather than wrap.
    QTest::newRow("row overflowing int") << "A99999999999" << false << 0 << 0;
}

void TestSheetCells::cellReferences()
{
    QFETCH(QString, reference);
    QFETCH(bool, valid);
    QFETCH(int, row);
    QFETCH(int, column);
    int gotRow = 0, gotColumn = 0;
    // Row and column come back 1-based; they are compared only for valid references, since nothing
    // is required of them after a refusal.
    QCOMPARE(XlsxCellReference(reference, &gotRow, &gotColumn), valid);
    if (valid) {
        QCOMPARE(gotRow, row);
        QCOMPARE(gotColumn, column);
    }
}

void TestSheetCells::readsTheSheetNamedLikeTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << "门诊结算202612.xls";
    QTest::newRow("xlsx") << "门诊结算202612.xlsx";
}

void TestSheetCells::readsTheSheetNamedLikeTheFile()
{
    QFETCH(QString, file);
    SheetCells cells;
    QString error;
    // The requested name picks the second of the workbook's two sheets, and sheetNames lists both
    // in workbook order. Five rows are one header row plus the four expected data rows, and header
    // index 25 is the date column whose cells read as yyyymmdd.
    QVERIFY2(ReadSheetCells(fixture(file), QStringLiteral("门诊结算202612"), &cells, &error),
             qPrintable(error));
    QCOMPARE(cells.sheetName, QStringLiteral("门诊结算202612"));
    QCOMPARE(cells.sheetNames, QStringList({"说明", "门诊结算202612"}));
    QVERIFY(!cells.fellBackToFirst);
    QCOMPARE(cells.rows.size(), 5);
    QCOMPARE(cells.columnCount, 28);
    QCOMPARE(cells.rows[0].value(25), QStringLiteral("结算日期"));
    for (int r = 0; r < 4; ++r)
        QCOMPARE(cells.rows[r + 1], ExpectedRows[r]);
}

void TestSheetCells::fallsBackToTheFirstSheet_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << "no_such_sheet.xls";
    QTest::newRow("xlsx") << "no_such_sheet.xlsx";
}

void TestSheetCells::fallsBackToTheFirstSheet()
{
    QFETCH(QString, file);
    SheetCells cells;
    QString error;
    // A requested name that matches no sheet is not an error: the first sheet (Sheet1) is read,
    // and fellBackToFirst tells the caller so.
    QVERIFY2(ReadSheetCells(fixture(file), QStringLiteral("no_such_sheet"), &cells, &error),
             qPrintable(error));
    QVERIFY(cells.fellBackToFirst);
    QCOMPARE(cells.sheetName, QStringLiteral("Sheet1"));
    QCOMPARE(cells.rows.size(), 5);
    QCOMPARE(cells.rows[1], ExpectedRows[0]);
}

void TestSheetCells::shapes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("lastCell");
    // Each shape is checked in both formats; an empty sheet gives 0 rows and 0 columns.
    for (const QString ext : {QStringLiteral("xls"), QStringLiteral("xlsx")}) {
        QTest::addRow("empty %s", qPrintable(ext)) << "empty." + ext << 0 << 0 << "";
        QTest::addRow("40 columns %s", qPrintable(ext)) << "wide." + ext << 4 << 40 << "239";
        QTest::addRow("3 columns %s", qPrintable(ext)) << "narrow." + ext << 3 << 3 << "6";
    }
}

void TestSheetCells::shapes()
{
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, lastCell);
    SheetCells cells;
    QString error;
    // The sheet asked for is the file name up to its first dot, so "wide.xlsx" asks for sheet
    // "wide".
    QVERIFY2(ReadSheetCells(fixture(file), file.section(u'.', 0, 0), &cells, &error),
             qPrintable(error));
    QCOMPARE(cells.rows.size(), rows);
    QCOMPARE(cells.columnCount, columns);
    // For the empty sheet this asks for cell(-1, -1), which must give an empty string rather than
    // fail, so cell() has to accept indices outside the rows it holds.
    QCOMPARE(cells.cell(rows - 1, columns - 1), lastCell);
}

void TestSheetCells::formulas_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << "formulas_uncached.xls";
    QTest::newRow("xlsx") << "formulas_uncached.xlsx";
}

void TestSheetCells::formulas()
{
    QFETCH(QString, file);
    SheetCells cells;
    QString error;
    QVERIFY2(ReadSheetCells(fixture(file), QStringLiteral("formulas"), &cells, &error),
             qPrintable(error));
    // A formula saved without its result reads as an empty cell, and the sheet still has its
    // header plus one row.
    QCOMPARE(cells.rows.size(), 2);
    QCOMPARE(cells.cell(1, 0), QStringLiteral("1"));
    // the writers keep no result: the cell is empty (FreeXL gives no way to tell it apart)
    QCOMPARE(cells.cell(1, 2), QString());
    // Only the xlsx reader is held to a count of formulas without a cached value.
    if (file.endsWith(u"xlsx"))
        QCOMPARE(cells.uncachedFormulas, 1);
}

void TestSheetCells::cachedValuesDatesAndNoise()
{
    SheetCells cells;
    QString error;
    // Cached formula results are used as they are, so no formula is counted as uncached. The
    // expected row shows a sum's binary noise turned into "0.3", date cells turned into yyyymmdd
    // and a small number written without an exponent.
    QVERIFY2(ReadSheetCells(fixture(QStringLiteral("formulas_cached.xlsx")),
                            QStringLiteral("formulas_cached"), &cells, &error),
             qPrintable(error));
    QCOMPARE(cells.uncachedFormulas, 0);
    QCOMPARE(cells.rows[1],
             QStringList({"0.3", "ab", "20261201", "150", "20261201", "150", "0.0000001"}));
}

void TestSheetCells::badFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // Messages are matched as substrings of the error text, so the reader may add detail around
    // them.
    QTest::newRow("not a spreadsheet") << fixture("not_a_sheet.xls") << "不是Excel工作簿";
    QTest::newRow("truncated xls") << fixture("truncated.xls") << "工作簿已损坏";
    QTest::newRow("truncated xlsx") << fixture("truncated.xlsx") << "工作簿已损坏";
    // saved with a password by another program (sheets/make_password_fixtures.py)
    QTest::newRow("password xls") << fixture("password.xls") << "工作簿有密码保护";
    QTest::newRow("password xlsx") << fixture("password.xlsx") << "工作簿有密码保护";
    // found by fuzzing: a DIMENSION record claiming 10^8 rows had their room reserved
    QTest::newRow("oversized dimensions")
        << fixture("oversized_dimensions.xls") << "超出Excel 97-2003工作表的范围";
    QTest::newRow("missing") << fixture("missing.xls") << "无法打开文件";
    // A folder given instead of a file fails with the same text as a missing file.
    QTest::newRow("folder") << QStringLiteral(RZ_SHEETS_DIR) << "无法打开文件";
}

void TestSheetCells::badFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    SheetCells cells;
    // A row left from earlier use must be gone after a failed read: the reader clears its output
    // rows instead of leaving stale or partial ones.
    cells.rows.append({"left over"});
    QString error;
    QVERIFY(!ReadSheetCells(file, QStringLiteral("x"), &cells, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(cells.rows.isEmpty());
}

// A package whose directory claims a worksheet of 4 GB (a damaged or hostile file of a few
// kilobytes) is refused without reserving that memory: under an address-space limit the
// reservation would end the program.
void TestSheetCells::overstatedPartSizeIsRefused()
{
    QFile source(fixture(QStringLiteral("门诊结算202612.xlsx")));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray data = source.readAll();
    int patched = 0;
    // Walks every ZIP central-directory header (signature PK 1 2). In that header, offset 10 holds
    // the compression method, 24 the uncompressed size, 28 the file-name length and 46 the name
    // itself. Only deflated (method 8) entries under xl/worksheets/ get their stated size raised
    // to 0xfffffff0, just under 4 GB.
    for (qsizetype at = data.indexOf("PK\x01\x02"); at >= 0;
         at = data.indexOf("PK\x01\x02", at + 4)) {
        const int nameLength = qFromLittleEndian<quint16>(data.constData() + at + 28);
        const QByteArray name = data.mid(at + 46, nameLength);
        if (name.startsWith("xl/worksheets/") &&
            qFromLittleEndian<quint16>(data.constData() + at + 10) == 8) {
            qToLittleEndian<quint32>(0xfffffff0u, data.data() + at + 24);
            ++patched;
        }
    }
    // Without at least one patched entry, the test would read an intact package and prove nothing.
    QVERIFY(patched > 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("门诊结算202612.xlsx"));
    QFile target(path);
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write(data);
    target.close();

    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
    // The first field of /proc/self/statm is the process's total size in pages; multiplied by the
    // page size, it gives the bytes already mapped.
    QFile statm(QStringLiteral("/proc/self/statm"));
    QVERIFY(statm.open(QIODevice::ReadOnly));
    const rlim_t inUse =
        rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
    rlimit capped = before;
    // The soft address-space limit becomes what is in use plus 1 GiB (1 << 30), never above the
    // hard limit. With 300 MB in use, the cap is about 1.3 GB, well under the 4 GB the patched
    // directory claims.
    capped.rlim_cur = qMin<rlim_t>(before.rlim_max, inUse + (rlim_t(1) << 30));
    QCOMPARE(setrlimit(RLIMIT_AS, &capped), 0);
    SheetCells cells;
    QString error;
    const bool read = ReadSheetCells(path, QStringLiteral("门诊结算202612"), &cells, &error);
    // The old limit is restored before any check, because a failing QVERIFY returns at once and
    // would leave later tests under the cap.
    QCOMPARE(setrlimit(RLIMIT_AS, &before), 0);
    QVERIFY(!read);
    QVERIFY2(error.contains(QStringLiteral("无法读取")), qPrintable(error));
}

void TestSheetCells::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Numbers are written out without an exponent and without needless zeros, and the expected
    // texts match rounding to 15 significant digits. That rounding removes the noise of
    // 150.00000000000003 and 0.1 + 0.2, and -0.0 loses its sign.
    QTest::newRow("integer") << 150.0 << "150";
    QTest::newRow("half") << 150.5 << "150.5";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("small") << 0.0000001 << "0.0000001";
    QTest::newRow("noise") << 150.00000000000003 << "150";
    QTest::newRow("sum noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("negative") << -12.5 << "-12.5";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("large") << 1e20 << "100000000000000000000";
    QTest::newRow("cents") << 1234567.89 << "1234567.89";
}

void TestSheetCells::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(SheetNumberText(value), text);
}

void TestSheetCells::serialDates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("system1904");
    QTest::addColumn<QString>("date");
    // Serials count days in the 1900 system, with 1 as 1900-01-01. That system counts a 29
    // February 1900, so 59 is 28 February but 61 is already 1 March. The time fraction (.75) is
    // dropped, and the 1904 system starts at serial 0 on 1904-01-01.
    QTest::newRow("2026-12-01") << 46357.0 << false << "20261201";
    QTest::newRow("with a time") << 46357.75 << false << "20261201";
    QTest::newRow("1900-01-01") << 1.0 << false << "19000101";
    QTest::newRow("1900-02-28") << 59.0 << false << "19000228";
    QTest::newRow("1900-03-01") << 61.0 << false << "19000301";
    QTest::newRow("1904 system") << 0.0 << true << "19040101";
}

void TestSheetCells::serialDates()
{
    QFETCH(double, serial);
    QFETCH(bool, system1904);
    QFETCH(QString, date);
    QCOMPARE(SheetSerialDate(serial, system1904), date);
}

void TestSheetCells::formatCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("time");
    // Quoted text ("d"), the [$-804] locale prefix, [Red], the E of scientific form and General
    // never make a date. mm:ss reads as a time, while mm between year and day reads as month, and
    // [h] counts as a time.
    QTest::newRow("iso date") << "yyyy-mm-dd" << true << false;
    QTest::newRow("chinese date") << "yyyy\"年\"m\"月\"d\"日\"" << true << false;
    QTest::newRow("locale date") << "[$-804]yyyy/m/d" << true << false;
    QTest::newRow("time") << "hh:mm:ss" << false << true;
    QTest::newRow("elapsed") << "[h]:mm" << false << true;
    QTest::newRow("minutes and seconds") << "mm:ss" << false << true;
    QTest::newRow("money") << "#,##0.00" << false << false;
    QTest::newRow("red negatives") << "0.00;[Red]-0.00" << false << false;
    QTest::newRow("quoted d") << "0.00\"d\"" << false << false;
    QTest::newRow("scientific") << "0.00E+00" << false << false;
    QTest::newRow("general") << "General" << false << false;
}

void TestSheetCells::formatCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, date);
    QFETCH(bool, time);
    QCOMPARE(IsDateFormatCode(code), date);
    QCOMPARE(IsTimeFormatCode(code), time);
}

// Generates main() without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp, and the slots defined below were already declared in it.
QTEST_GUILESS_MAIN(TestSheetCells)
#include "tst_sheetcells.moc"

namespace {

// A worksheet part around the given rows, as writers other than Excel lay it out.
QByteArray worksheet(const char *sheetData, const char *root = "worksheet")
{
    // The x prefix is bound to the same namespace as the default, so prefixed and plain element
    // names must read alike. root may carry attributes, and the closing tag keeps only its first
    // word, so "worksheet a=\"1\"" closes with </worksheet>.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<") + root +
           " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" +
           sheetData + "</sheetData></" + QByteArray(root).split(' ').first() + ">";
}

} // namespace

void TestSheetCells::sheetXml_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QList<QStringList>>("rows");
    // Shared index 1 resolves through the context's sharedStrings, set in sheetXml, to its second
    // entry. A string formula (t="str") gives its cached value.
    QTest::newRow("shared, inline and plain")
        << worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" "
                     "t=\"inlineStr\"><is><t>内联</t></is></c><c r=\"C1\"><v>150.5</v></c>"
                     "<c r=\"D1\" t=\"str\"><f>A1</f><v>算出</v></c></row>")
        << QList<QStringList>{{"第二", "内联", "150.5", "算出"}};
    QTest::newRow("entities and character references")
        << worksheet("<row><c t=\"inlineStr\"><is><t>&lt;a&gt; &amp; &quot;q&quot; "
                     "&apos;s&apos; &#20013;&#x6587; &#x20000;</t></is></c></row>")
        << QList<QStringList>{{QString::fromUtf8("<a> & \"q\" 's' 中文 𠀀")}};
    QTest::newRow("tabs, line ends, backslashes and a semicolon kept")
        << worksheet("<row><c t=\"inlineStr\"><is><t xml:space=\"preserve\"> a\tb\r\nc\\d; "
                     "</t></is></c></row>")
        << QList<QStringList>{{" a\tb\nc\\d; "}};
    QTest::newRow("rich text runs joined, phonetic runs left out")
        << worksheet("<row><c t=\"inlineStr\"><is><r><rPr><b/></rPr><t>张</t></r><r><t>三"
                     "</t></r><rPh sb=\"0\" eb=\"1\"><t>zhang</t></rPh></is></c></row>")
        << QList<QStringList>{{"张三"}};
    // Row 2 is the only row, so the result has an empty first row; B2, written before A2, still
    // lands in column B. Single quotes and spaces around = are accepted.
    QTest::newRow("attributes in any order and quoting")
        << worksheet("<row r='2'><c t='inlineStr' r='B2' ><is><t>x</t></is></c>"
                     "<c s = \"0\"  r = 'A2'  ><v>7</v></c></row>")
        << QList<QStringList>{{}, {"7", "x"}};
    // A cell without a reference takes the column after the one before it: A is empty, B holds
    // "2", then E2 sets the place, so the next cell is F. A row without r is the row after the
    // previous one.
    QTest::newRow("self-closing cells and rows, missing references")
        << worksheet("<row/><row><c/><c><v>2</v></c><c r=\"E2\"/><c><v>6</v></c></row>")
        << QList<QStringList>{{}, {"", "2", "", "", "", "6"}};
    // Rows and cells are placed by their references, not by their order in the file; a lower-case
    // b1 is accepted, and the missing row 2 comes out empty.
    QTest::newRow("cells and rows out of order")
        << worksheet("<row r=\"3\"><c r=\"C3\"><v>3</v></c><c r=\"A3\"><v>1</v></c></row>"
                     "<row r=\"1\"><c r=\"b1\"><v>9</v></c></row>")
        << QList<QStringList>{{"", "9"}, {}, {"1", "", "3"}};
    QTest::newRow("namespace prefixes, comments, CDATA, processing instructions")
        << worksheet("<!-- a <c> in a comment --><x:row><?pi <c>?><x:c x:foo=\"1\" "
                     "t=\"inlineStr\"><x:is><x:t><![CDATA[<&>]]>!</x:t></x:is></x:c>"
                     "<x:c><x:v><!-- n -->42</x:v></x:c></x:row>")
        << QList<QStringList>{{"<&>!", "42"}};
    // 123456789012345678 comes out as 123456789012346000, kept to 15 significant digits, the same
    // rounding that turns 0.30000000000000004 into 0.3.
    QTest::newRow("numbers: noise, exponent, needless zeros")
        << worksheet("<row><c><v>0.30000000000000004</v></c><c><v>1.5E2</v></c><c><v>150.50"
                     "</v></c><c><v>-0</v></c><c><v>007</v></c><c><v>1e-07</v></c><c><v>"
                     "123456789012345678</v></c><c><v>-12.5</v></c></row>")
        << QList<QStringList>{
               {"0.3", "150", "150.5", "0", "7", "0.0000001", "123456789012346000", "-12.5"}};
    // Booleans read TRUE, errors keep their text and t="d" dates become yyyymmdd. A shared index
    // past the two strings, a non-numeric index and a formula without a value give empty cells,
    // which are dropped from the row's end.
    QTest::newRow("booleans, errors, ISO dates, an unknown shared string")
        << worksheet("<row><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c><c t=\"d\">"
                     "<v>2026-12-01T00:00:00</v></c><c t=\"s\"><v>99</v></c><c t=\"s\"><v>x"
                     "</v></c><c><f>1+1</f></c></row>")
        << QList<QStringList>{{"TRUE", "#DIV/0!", "20261201"}};
    // XFE1 and row 1048577 are left out without an error; the read still succeeds.
    QTest::newRow("beyond the sheet's last column and row: left out")
        << worksheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c><c r=\"A1\"><v>2</v></c>"
                     "</row><row r=\"1048577\"><c><v>3</v></c></row>")
        << QList<QStringList>{{"2"}};
}

void TestSheetCells::sheetXml()
{
    QFETCH(QByteArray, xml);
    QFETCH(QList<QStringList>, rows);
    SheetXlsxContext context;
    context.sharedStrings = QStringList{"第一", "第二"};
    SheetCells cells;
    QString error;
    QVERIFY2(ReadXlsxSheetXml(xml, context, &cells, &error), qPrintable(error));
    QCOMPARE(cells.rows, rows);
    // the same document in UTF-16, as a writer may store it
    const QString text = QString::fromUtf8(xml);
    QByteArray utf16("\xFF\xFE");
    // Appends the string's UTF-16 units as raw bytes behind the FF FE mark, so the reader must
    // tell the encoding from the mark instead of assuming UTF-8.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // A fresh SheetCells, so rows from the first read cannot make the second one pass.
    SheetCells again;
    QVERIFY2(ReadXlsxSheetXml(utf16, context, &again, &error), qPrintable(error));
    QCOMPARE(again.rows, rows);
}

void TestSheetCells::damagedSheetXml_data()
{
    QTest::addColumn<QByteArray>("xml");
    const QByteArray whole = worksheet("<row><c t=\"inlineStr\"><is><t>文本</t></is></c></row>");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 garbage");
    // Each cut keeps at most size − 1 bytes, so even a cut past the end removes the closing '>'
    // and the document is never whole.
    for (const qsizetype cut : {20, 150, 230, 240, 250, 262})
        QTest::addRow("cut at %lld", qlonglong(cut))
            << whole.first(std::min(cut, whole.size() - 1));
    // &nbsp; is not one of XML's five predefined entities, and &#xD800; names a lone surrogate,
    // which is no XML character.
    QTest::newRow("unknown entity")
        << worksheet("<row><c t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>");
    QTest::newRow("bad character reference")
        << worksheet("<row><c t=\"inlineStr\"><is><t>&#xD800;</t></is></c></row>");
    QTest::newRow("attribute without quotes") << worksheet("<row r=1><c><v>1</v></c></row>");
    QTest::newRow("element inside a value") << worksheet("<row><c><v>1<b/></v></c></row>");
    QTest::newRow("more ends than starts") << worksheet("<row></row></row>");
}

void TestSheetCells::damagedSheetXml()
{
    QFETCH(QByteArray, xml);
    SheetCells cells;
    QString error;
    // No shared strings are needed; every damaged case must make the read fail with some error
    // text.
    QVERIFY(!ReadXlsxSheetXml(xml, SheetXlsxContext(), &cells, &error));
    QVERIFY(!error.isEmpty());
}

void TestSheetCells::handsRowsOverAsItReads_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QList<int>>("handedOver");
    QTest::addColumn<bool>("changedAfter");
    // Row 3 has no element but lies between 1 and 4, so it is handed over empty before row 4.
    QTest::newRow("in order")
        << worksheet("<row r=\"1\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>"
                     "<row r=\"4\"><c><v>4</v></c></row>")
        << QList<int>{1, 2, 3, 4} << false; // row 3, empty, too
    // A3, written inside row 1, fills row 3 early, yet each row from 1 to 4 is still handed over
    // once and in order.
    QTest::newRow("a cell ahead of its row element")
        << worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A3\"><v>3</v></c></row>"
                     "<row r=\"4\"><c><v>4</v></c></row>")
        << QList<int>{1, 2, 3, 4} << false;
    // Row 1 comes back after rows 1 and 2 were handed over. Nothing is handed over again, and
    // rowsChangedAfterHandOver is set so the caller knows a row it already got has changed.
    QTest::newRow("a row again after it was handed over")
        << worksheet("<row r=\"1\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>"
                     "<row r=\"1\"><c r=\"B1\"><v>9</v></c></row>")
        << QList<int>{1, 2} << true;
    // Cells outside any row element are read without error, yet no row is handed over.
    QTest::newRow("no row elements: nothing handed over")
        << worksheet("<c r=\"A1\"><v>1</v></c><c r=\"A2\"><v>2</v></c>") << QList<int>{} << false;
}

void TestSheetCells::handsRowsOverAsItReads()
{
    QFETCH(QByteArray, xml);
    QFETCH(QList<int>, handedOver);
    QFETCH(bool, changedAfter);
    SheetCells cells;
    QString error;
    QList<int> got;
    QList<QStringList> rows;
    // The sink gets the 1-based sheet row and its cells, and returns true to keep reading.
    QVERIFY2(ReadXlsxSheetXml(xml, SheetXlsxContext(), &cells, &error,
                              [&](int sheetRow, const QStringList &row) {
                                  got << sheetRow;
                                  rows << row;
                                  return true;
                              }),
             qPrintable(error));
    QCOMPARE(got, handedOver);
    QCOMPARE(cells.rowsChangedAfterHandOver, changedAfter);
    // Unless a row changed later, each handed-over row equals the row left in cells.rows at
    // sheetRow − 1, so the reader both keeps every row and hands it over.
    if (!changedAfter) {
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(rows[i], cells.rows[got[i] - 1]);
    }
}

void TestSheetCells::sinkStopsTheReading()
{
    SheetCells cells;
    QString error;
    int calls = 0;
    // The sink returns true on its first call (1 < 2) and false on the second, which must end the
    // reading. There is no third call, the read fails with an error, and no rows are left in
    // cells.
    QVERIFY(!ReadSheetCells(fixture(QStringLiteral("门诊结算202612.xlsx")),
                            QStringLiteral("门诊结算202612"), &cells, &error,
                            [&](int, const QStringList &) { return ++calls < 2; }));
    QCOMPARE(calls, 2);
    QVERIFY(!error.isEmpty());
    QVERIFY(cells.rows.isEmpty());
}
