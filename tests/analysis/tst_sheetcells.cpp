// The settlement import's workbook readers, on files written by other programs (xlwt,
// openpyxl and a hand-packed package; see sheets/make_fixtures.py).
#include "analysis/SheetCells.h"
#include "widgets/XlsxPackage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(RZ_SHEETS_DIR "/") + name;
}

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
    void numberText_data();
    void numberText();
    void serialDates_data();
    void serialDates();
    void formatCodes_data();
    void formatCodes();
};

void TestSheetCells::cellReferences_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("A1") << "A1" << true << 1 << 1;
    QTest::newRow("lower case") << "ab12" << true << 12 << 28;
    QTest::newRow("last cell") << "XFD1048576" << true << 1048576 << 16384;
    QTest::newRow("past the last column") << "XFE1" << false << 0 << 0;
    QTest::newRow("past the last row") << "A1048577" << false << 0 << 0;
    // Long runs of letters once overflowed the column number.
    QTest::newRow("letters without end") << "ZZZZZZZZZZZZZZ1" << false << 0 << 0;
    QTest::newRow("non-latin letter") << QString::fromUtf8("门1") << false << 0 << 0;
    QTest::newRow("no row") << "B" << false << 0 << 0;
    QTest::newRow("no column") << "12" << false << 0 << 0;
    QTest::newRow("row zero") << "C0" << false << 0 << 0;
    QTest::newRow("row overflowing int") << "A99999999999" << false << 0 << 0;
}

void TestSheetCells::cellReferences()
{
    QFETCH(QString, reference);
    QFETCH(bool, valid);
    QFETCH(int, row);
    QFETCH(int, column);
    int gotRow = 0, gotColumn = 0;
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
    QVERIFY2(ReadSheetCells(fixture(file), file.section(u'.', 0, 0), &cells, &error),
             qPrintable(error));
    QCOMPARE(cells.rows.size(), rows);
    QCOMPARE(cells.columnCount, columns);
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
    QCOMPARE(cells.rows.size(), 2);
    QCOMPARE(cells.cell(1, 0), QStringLiteral("1"));
    // the writers keep no result: the cell is empty (FreeXL gives no way to tell it apart)
    QCOMPARE(cells.cell(1, 2), QString());
    if (file.endsWith(u"xlsx"))
        QCOMPARE(cells.uncachedFormulas, 1);
}

void TestSheetCells::cachedValuesDatesAndNoise()
{
    SheetCells cells;
    QString error;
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
    QTest::newRow("not a spreadsheet") << fixture("not_a_sheet.xls") << "不是Excel工作簿";
    QTest::newRow("truncated xls") << fixture("truncated.xls") << "工作簿已损坏";
    QTest::newRow("truncated xlsx") << fixture("truncated.xlsx") << "工作簿已损坏";
    QTest::newRow("missing") << fixture("missing.xls") << "无法打开文件";
    QTest::newRow("folder") << QStringLiteral(RZ_SHEETS_DIR) << "无法打开文件";
}

void TestSheetCells::badFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    SheetCells cells;
    cells.rows.append({"left over"});
    QString error;
    QVERIFY(!ReadSheetCells(file, QStringLiteral("x"), &cells, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(cells.rows.isEmpty());
}

void TestSheetCells::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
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

QTEST_GUILESS_MAIN(TestSheetCells)
#include "tst_sheetcells.moc"
