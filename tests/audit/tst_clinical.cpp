// Clinical tabs of the inpatient audit window: statements (Oracle text, runs on PostgreSQL)
// and the tabs loading the stay they are shown for.
#include "audit/ClinicalTabs.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/SqlDialect.h"
#include "widgets/DataGrid.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

// Registers Statement as a metatype so that QTest::addColumn<Statement> and QFETCH in the
// oracleText pair can carry it in the data table.
Q_DECLARE_METATYPE(Statement)

namespace {

constexpr qint64 Stay1 = 900001; // patient 880001
constexpr qint64 Stay2 = 900002; // the same patient's earlier stay
// Stay3's patient has one operation with status '0' and no lab requests, so the lab tests use this
// stay to get an empty request list.
constexpr qint64 Stay3 = 900003; // another patient, nothing clinical

// Only the Oracle text checks build their statements with this dialect; the tests that run queries
// pass the DataSet's own dialect so that the database in use can execute them.
const OracleDialect Oracle;

} // namespace

class TestClinical : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void oracleText_data();
    void oracleText();
    void stayIsBoundAsInteger();
    void ordersOfTheStayInOrder();
    void diagnosesOfTheStay();
    void operationsOfThePatientsInpatientStays();
    void onlyReportedInpatientLabRequests();
    void labHeaderAndLinesOfOneSample();
    void quotesInTheSampleNumberAreBound();

    void gridsAreEmptyBeforeAnyStay_data();
    void gridsAreEmptyBeforeAnyStay();
    void showingATabLoadsTheStay_data();
    void showingATabLoadsTheStay();
    void tabKeepsItsStayUntilShownAgain();
    void movingInTheRequestsLoadsHeaderAndLines();
    void noStayClosesTheLabQueries();
    void namedControlsAndTitles();
    void pagesShowTheirTextsWhole_data();
    void pagesShowTheirTextsWhole();
    void datesInOneFormat();

private:
    // Created and seeded once in initTestCase and dropped in cleanupTestCase, so every test
    // function reads the same rows.
    TestDatabase m_database;
    // Opened on the superuser connection after seeding and kept for the whole run; the DataSets
    // and tabs below are built without any connection argument.
    std::unique_ptr<TfrmDB> m_module;
};

void TestClinical::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // Worked data: Stay1 has three orders, one diagnosis, four lab requests and result lines. Only
    // 70001 ('6') and 70002 ('8') are reported inpatient requests; 70003 has status '5' and 70004
    // is outpatient. Patient 880001 also has an outpatient operation (MZZYBZ 0). Sample X99 under
    // 70001 must not show with A01. The doubled quote in 'B''1' stores the sample number B'1.
    QVERIFY2(m_database.exec(
                 {QStringLiteral("insert into ZY_BRXXB0 (ZYID00, BRID00, XM0000, RYRQ00, CYRQ00) values "
                                 "(900001, 880001, '王五', '20260301', '20260310'), (900002, 880001, '王五', '20250101', '20250110'), "
                                 "(900003, 880002, '赵六', '20260301', null)"),
                  QStringLiteral("insert into ZY_BQYZ00 (ZYID00, XMBZ00, YZID00, YZMXID, CQLS00, YZNR00, QYRQ00) values "
                                 "(900001, 2, 1, 1, '0', '头孢', '20260302'), (900001, 1, 5, 2, '1', '血常规', '20260301'), "
                                 "(900001, 1, 5, 1, '1', '尿常规', '20260301'), (900002, 1, 1, 1, '1', '其他住院', '20250101')"),
                  QStringLiteral("insert into ZY_BRZDXX (ZYID00, ZDXH00, ZDLB00, ZDM000, ZDMC00, ZLXG00, SFYZ00) values "
                                 "(900001, 1, '2', 'J18.9', '肺炎', '2', '0'), (900002, 1, '3', 'K35', '阑尾炎', '1', '0')"),
                  QStringLiteral("insert into SS_YW0000 (SSID00, BRID00, ZYID00, MZZYBZ, SSZT00, SSMC00, SSQSRQ, SSQSSJ, SSTC00) values "
                                 "(1, 880001, 900001, 1, '2', '胸腔镜', '20260305', '08:30:00', 1), "
                                 "(2, 880001, 900002, 1, '2', '阑尾切除', '20250102', null, 2), "
                                 "(3, 880001, null, 0, '2', '门诊清创', '20250601', '10:00:00', 1), "
                                 "(4, 880002, 900003, 1, '0', '别人的手术', '20260302', '09:00:00', 1)"),
                  QStringLiteral("insert into JY_YW0000 (JYYWID, BRLX00, ZYGHID, ZLXMJC, SQRQ00, SQSJ00, YBH000, JGZT00, BRXM00, XBMC00, "
                                 "NL0000, ZYHGHH, CH0000, BBMC00, CYRQ00, BBCYSJ, ZDMC00, BZDWMC) values "
                                 "(70001, '住院', 900001, '血常规', '20260302', '08:00:00', 'A01', '6', '王五', '男', '45岁', 'Z900001', '12', '血液', '20260302', '08:10:00', '肺炎', '空腹'), "
                                 "(70002, '住院', 900001, '肝功能', '20260303', '09:00:00', 'B''1', '8', '王五', '男', '45岁', 'Z900001', '12', '血清', null, null, '肺炎', null), "
                                 "(70003, '住院', 900001, '未出报告', '20260304', '09:00:00', 'C01', '5', '王五', '男', '45岁', 'Z900001', '12', '血清', null, null, null, null), "
                                 "(70004, '门诊', 900001, '门诊检验', '20260304', '09:00:00', 'D01', '6', '王五', '男', '45岁', null, null, null, null, null, null, null)"),
                  QStringLiteral("insert into JY_JYJG00 (JYYWID, YBH000, XH0000, BGXMMC, ZWMC00, JYJG00, JGZCBZ, JGDW00, CKFW00) values "
                                 "(70001, 'A01', 1, 'WBC', '白细胞', '12.5', '↑', '10^9/L', '3.5-9.5'), "
                                 "(70001, 'A01', 2, 'RBC', '红细胞', '4.5', null, '10^12/L', '4.3-5.8'), "
                                 "(70001, 'X99', 1, 'OLD', '旧样本', '1', null, null, null), "
                                 "(70002, 'B''1', 1, 'ALT', '谷丙转氨酶', '30', null, 'U/L', '9-50')")},
                 &error),
             qPrintable(error));
    // Built only after the rows exist, so nothing it opens at start runs against empty tables.
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
}

void TestClinical::cleanupTestCase()
{
    // The module is released before the database is dropped, so nothing it opened outlives the
    // database.
    m_module.reset();
    m_database.drop();
}

// Each row pairs a statement with its exact expected text, blanks and line breaks included;
// QCOMPARE on text() is exact, so changing any spacing in a builder fails its row.
void TestClinical::oracleText_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<QString>("text");
    QTest::newRow("orders") << OrdersStatement(Stay1, Oracle)
                            << "SELECT  *\n        \nFROM VW_YB_YZLL00 WHERE ZYID00=:ZYID00 order by XMBZ00,YZID00,YZMXID";
    QTest::newRow("diagnoses") << DiagnosesStatement(Stay1, Oracle)
                               << "select ZDLBMC,ZDM000,ZDMC00,ZDRQ00,ZDSJ00,ZLXGMC,SFYZMC from VW_BQ_BRZDXX \nwhere zyid00=:zyid00";
    // The join on brid00 through zy_brxxb0 selects the operations of every stay of the patient who
    // owns the given stay, not just that stay, limited to mzzybz=1.
    QTest::newRow("operations")
        << OperationsStatement(Stay1, Oracle)
        << " select a.ssztmc,a.SQZD00,a.SHZD00,a.ssmc00,a.mzmc00,a.MZYSXM,a.SSTBH0,a.sstc00,a.SSDJMC,a.SSQSRQ||' '||a.SSQSSJ ssrq00,\n"
           "        a.ssysxm,a.sqksmc,a.SQRQ00,a.sslxmc,a.SSSLMC,a.QXSM00,a.SSFY00,a.GLDJMC,a.MZFY00,a.BZ0000 from vw_ss_yw0000 a,zy_brxxb0 b\n"
           "where a.brid00=b.brid00 and a.mzzybz=1 and b.zyid00=:zyid00";
    // Status filter in('6','8') and brlx00 restrict the list to reported inpatient requests;
    // zyghid is matched against the bound stay.
    QTest::newRow("lab requests") << LabRequestsStatement(Stay1, Oracle)
                                  << " select jyywid,zlxmjc,sqrq00,sqsj00,ybh000 \nfrom vw_jy_yw0000 where brlx00='住院' and JGZT00 in('6','8')\nand zyghid=:zyid00";
    // SUBSTR splits the yyyymmdd request date into parts joined with dots, so '20260302' becomes
    // '2026.03.02'; sampling date and time are joined with a blank.
    QTest::newRow("lab header")
        << LabReportHeaderStatement(70001, Oracle)
        << "select YBH000,brxm00,xbmc00,nl0000,zyhghh,sqksmc,ch0000,bbmc00,SUBSTR(sqrq00,1,4)||'.'||SUBSTR(sqrq00,5,2)||'.'||SUBSTR(sqrq00,7,2) SQ0000\n"
           ",cyrq00||' '||bbcysj cyrq00,zdmc00,BZDWMC\n"
           "from vw_jy_yw0000 where brlx00='住院' and jyywid=:jyywid";
    QTest::newRow("lab lines") << LabResultLinesStatement(70001, QStringLiteral("A01"), Oracle)
                               << "select bgxmmc,zwmc00,JYJG00,jgzcbz,jgdw00,ckfw00 from VW_JY_JYJG00 where jyywid=:jyywid and ybh000=:ybh000";
}

void TestClinical::oracleText()
{
    QFETCH(Statement, statement);
    QFETCH(QString, text);
    QCOMPARE(statement.text(), text);
}

// The stay and the request id must bind as 64-bit integers, and the sample number as a string,
// whatever the dialect.
void TestClinical::stayIsBoundAsInteger()
{
    const Statement orders = OrdersStatement(Stay1, Oracle);
    QCOMPARE(orders.boundValue(QStringLiteral("ZYID00")).typeId(), QMetaType::LongLong);
    QCOMPARE(orders.boundValue(QStringLiteral("ZYID00")).toLongLong(), Stay1);
    const Statement lines = LabResultLinesStatement(70001, QStringLiteral("A01"), Oracle);
    QCOMPARE(lines.boundValue(QStringLiteral("jyywid")).typeId(), QMetaType::LongLong);
    QCOMPARE(lines.boundValue(QStringLiteral("ybh000")).typeId(), QMetaType::QString);
}

// Walks the data set from its first record to eof and collects one field's text per record; it
// moves the cursor, so callers reading fields afterwards do so from where the walk ended.
static QStringList Column(DataSet &q, const QString &field)
{
    QStringList values;
    for (q.first(); !q.eof(); q.next())
        values.append(q.text(field));
    return values;
}

// Sorting by XMBZ00, YZID00, YZMXID gives (1,5,1), (1,5,2), (2,1,1): the two temporary orders by
// detail id, then the long-term one; Stay2's order is excluded.
void TestClinical::ordersOfTheStayInOrder()
{
    DataSet q;
    q.setStatement(OrdersStatement(Stay1, q.dialect()));
    q.open();
    QCOMPARE(Column(q, QStringLiteral("YZNR00")), (QStringList{"尿常规", "血常规", "头孢"}));
    // Rows seeded with CQLS00 '1' come back as 临时 and the one with '0' as 长期.
    QCOMPARE(Column(q, QStringLiteral("CLBZ00")), (QStringList{"临时", "临时", "长期"}));
}

void TestClinical::diagnosesOfTheStay()
{
    DataSet q;
    q.setStatement(DiagnosesStatement(Stay1, q.dialect()));
    q.open();
    // Seven fields, one for each column named in the diagnosis select list.
    QCOMPARE(q.fieldCount(), 7);
    QCOMPARE(Column(q, QStringLiteral("ZDMC00")), QStringList{"肺炎"});
    QCOMPARE(q.text(QStringLiteral("ZDLBMC")), QStringLiteral("入院诊断"));
}

void TestClinical::operationsOfThePatientsInpatientStays()
{
    DataSet q;
    q.setStatement(OperationsStatement(Stay1, q.dialect()));
    q.open();
    // The statement is keyed by Stay1, yet Stay2's operation appears through the shared patient
    // id; the outpatient row and the other patient's row are excluded.
    QStringList names = Column(q, QStringLiteral("SSMC00"));
    names.sort();
    // Both stays of the patient, not the outpatient one, not another patient's.
    QCOMPARE(names, (QStringList{"胸腔镜", "阑尾切除"}));
    QStringList dates = Column(q, QStringLiteral("SSRQ00"));
    dates.sort();
    // A missing time leaves the date and the blank, as Oracle's || does.
    QCOMPARE(dates, (QStringList{"20250102 ", "20260305 08:30:00"}));
    // The field must exist even though no row seeds a value for it.
    QVERIFY(q.hasField(QStringLiteral("SQRQ00")));
}

void TestClinical::onlyReportedInpatientLabRequests()
{
    DataSet q;
    q.setStatement(LabRequestsStatement(Stay1, q.dialect()));
    q.open();
    QStringList ids = Column(q, QStringLiteral("JYYWID"));
    ids.sort();
    // 70003 is dropped by its status and 70004 by its patient type, leaving two of the stay's four
    // requests.
    QCOMPARE(ids, (QStringList{"70001", "70002"}));
}

void TestClinical::labHeaderAndLinesOfOneSample()
{
    DataSet header;
    header.setStatement(LabReportHeaderStatement(70001, header.dialect()));
    header.open();
    // The header is keyed by request id alone, so exactly one record comes back.
    QCOMPARE(header.recordCount(), 1);
    QCOMPARE(header.text(QStringLiteral("SQ0000")), QStringLiteral("2026.03.02"));
    QCOMPARE(header.text(QStringLiteral("CYRQ00")), QStringLiteral("20260302 08:10:00"));
    QCOMPARE(header.text(QStringLiteral("BZDWMC")), QStringLiteral("空腹"));

    DataSet lines;
    lines.setStatement(LabResultLinesStatement(70001, QStringLiteral("A01"), lines.dialect()));
    lines.open();
    QStringList items = Column(lines, QStringLiteral("ZWMC00"));
    items.sort();
    // Both filters apply: 70001's X99 line is left out because its sample number differs.
    QCOMPARE(items, (QStringList{"白细胞", "红细胞"}));
}

void TestClinical::quotesInTheSampleNumberAreBound()
{
    DataSet lines;
    // The quote in B'1 goes through a bound parameter, so it reaches the database as data and
    // matches the row seeded as 'B''1'.
    lines.setStatement(LabResultLinesStatement(70002, QStringLiteral("B'1"), lines.dialect()));
    lines.open();
    QCOMPARE(Column(lines, QStringLiteral("BGXMMC")), QStringList{"ALT"});
}

void TestClinical::gridsAreEmptyBeforeAnyStay_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grid");
    // The lab page holds two grids, so it appears in two rows of this table.
    QTest::newRow("orders") << int(TClinicalTabs::OrdersPage) << "DBGridEh3";
    QTest::newRow("diagnoses") << int(TClinicalTabs::DiagnosesPage) << "DBGridEh5";
    QTest::newRow("operations") << int(TClinicalTabs::OperationsPage) << "DBGridEh6";
    QTest::newRow("lab requests") << int(TClinicalTabs::LabPage) << "DBGridEh8";
    QTest::newRow("lab lines") << int(TClinicalTabs::LabPage) << "DBGridEh7";
}

void TestClinical::gridsAreEmptyBeforeAnyStay()
{
    QFETCH(int, page);
    QFETCH(QString, grid);
    TClinicalTabs tabs;
    tabs.setCurrentIndex(page);
    // With no stay, every grid on the chosen page must show zero rows.
    tabs.showStay(std::nullopt);
    auto *view = tabs.findChild<TDBGridEh *>(grid);
    QVERIFY(view);
    QCOMPARE(view->model()->rowCount(), 0);
}

void TestClinical::showingATabLoadsTheStay_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("rows");
    // Expected counts for Stay1: three orders, one diagnosis, two operations across both stays,
    // two reported lab requests.
    QTest::newRow("orders") << int(TClinicalTabs::OrdersPage) << "DBGridEh3" << 3;
    QTest::newRow("diagnoses") << int(TClinicalTabs::DiagnosesPage) << "DBGridEh5" << 1;
    QTest::newRow("operations") << int(TClinicalTabs::OperationsPage) << "DBGridEh6" << 2;
    QTest::newRow("lab") << int(TClinicalTabs::LabPage) << "DBGridEh8" << 2;
}

void TestClinical::showingATabLoadsTheStay()
{
    QFETCH(int, page);
    QFETCH(QString, grid);
    QFETCH(int, rows);
    TClinicalTabs tabs;
    tabs.setCurrentStay(Stay1);
    // First moves to a different page, so that the next call is an actual change of page rather
    // than a repeat of the current one.
    tabs.setCurrentIndex(page == 0 ? 1 : 0);
    tabs.setCurrentIndex(page); // showing the page
    QCOMPARE(tabs.findChild<TDBGridEh *>(grid)->model()->rowCount(), rows);
}

void TestClinical::tabKeepsItsStayUntilShownAgain()
{
    TClinicalTabs tabs;
    tabs.setCurrentIndex(TClinicalTabs::DiagnosesPage);
    tabs.showStay(Stay1);
    QCOMPARE(tabs.qryZdxx().text(QStringLiteral("ZDMC00")), QStringLiteral("肺炎"));
    // Setting the current stay alone does not reload the page that is already shown; the diagnosis
    // stays that of Stay1 until the page is shown again.
    tabs.setCurrentStay(Stay2); // a move in the stay list
    QCOMPARE(tabs.qryZdxx().text(QStringLiteral("ZDMC00")), QStringLiteral("肺炎"));
    tabs.setCurrentIndex(TClinicalTabs::OrdersPage);
    tabs.setCurrentIndex(TClinicalTabs::DiagnosesPage);
    QCOMPARE(tabs.qryZdxx().text(QStringLiteral("ZDMC00")), QStringLiteral("阑尾炎"));
}

void TestClinical::movingInTheRequestsLoadsHeaderAndLines()
{
    TClinicalTabs tabs;
    tabs.setCurrentIndex(TClinicalTabs::LabPage);
    tabs.showStay(Stay1);
    DataSet &requests = tabs.qryJyd();
    QCOMPARE(requests.recordCount(), 2);
    auto *name = tabs.findChild<QLineEdit *>(QStringLiteral("edtBRXM00"));
    auto *sample = tabs.findChild<QLineEdit *>(QStringLiteral("edtYBH000"));
    auto *remark = tabs.findChild<QPlainTextEdit *>(QStringLiteral("edtBZDWMC"));
    QVERIFY(name && sample && remark);
    // Each move in the request list must reload the header and lines for the new request's id and
    // sample number and refresh the edits bound to the header.
    for (int position = 0; position < requests.recordCount(); ++position) {
        QVERIFY(requests.moveTo(position));
        const QString id = requests.text(QStringLiteral("JYYWID"));
        QCOMPARE(tabs.qryJyjgTitle().text(QStringLiteral("YBH000")), requests.text(QStringLiteral("YBH000")));
        QCOMPARE(sample->text(), requests.text(QStringLiteral("YBH000")));
        QCOMPARE(name->text(), QStringLiteral("王五"));
        if (id == QStringLiteral("70001")) {
            // Two lines, not three: the X99 row shares id 70001 but has another sample number.
            QCOMPARE(tabs.qryJyjgMx().recordCount(), 2); // not the other sample's line
            QCOMPARE(remark->toPlainText(), QStringLiteral("空腹"));
        } else {
            QCOMPARE(Column(tabs.qryJyjgMx(), QStringLiteral("ZWMC00")), QStringList{"谷丙转氨酶"});
            // 70002's BZDWMC was seeded null, so the remark edit must come back empty.
            QCOMPARE(remark->toPlainText(), QString());
        }
    }
}

void TestClinical::noStayClosesTheLabQueries()
{
    TClinicalTabs tabs;
    tabs.setCurrentIndex(TClinicalTabs::LabPage);
    tabs.showStay(Stay1);
    QVERIFY(tabs.qryJyjgMx().isOpen());
    // A stay with no requests leaves the request query open but empty, closes header and lines and
    // clears the header edits; no stay at all closes the request query too.
    tabs.showStay(Stay3); // no requests: header and lines stay closed
    QVERIFY(tabs.qryJyd().isOpen());
    QCOMPARE(tabs.qryJyd().recordCount(), 0);
    QVERIFY(!tabs.qryJyjgTitle().isOpen());
    QVERIFY(!tabs.qryJyjgMx().isOpen());
    QCOMPARE(tabs.findChild<QLineEdit *>(QStringLiteral("edtBRXM00"))->text(), QString());
    tabs.showStay(std::nullopt);
    QVERIFY(!tabs.qryJyd().isOpen());
}

void TestClinical::namedControlsAndTitles()
{
    TClinicalTabs tabs;
    // Four pages in the order their page constants are used above, each with its caption.
    QCOMPARE(tabs.count(), 4);
    QCOMPARE(tabs.tabText(0), QStringLiteral("病人医嘱"));
    QCOMPARE(tabs.tabText(1), QStringLiteral("病人诊断"));
    QCOMPARE(tabs.tabText(2), QStringLiteral("手术信息"));
    QCOMPARE(tabs.tabText(3), QStringLiteral("检验报告"));
    auto *orders = tabs.findChild<TDBGridEh *>(QStringLiteral("DBGridEh3"));
    QCOMPARE(orders->column(1).title, QStringLiteral("医嘱信息"));
    // Width and selection mode are checked as given in the grid's column setup, not as derived
    // from the text.
    QCOMPARE(orders->column(1).width, 328);
    QCOMPARE(orders->selectionBehavior(), QAbstractItemView::SelectRows);
    auto *lines = tabs.findChild<TDBGridEh *>(QStringLiteral("DBGridEh7"));
    QCOMPARE(lines->column(3).fieldName, QStringLiteral("JGZCBZ"));
    QCOMPARE(lines->column(3).title, QStringLiteral("标志"));
    QCOMPARE(tabs.findChild<QGroupBox *>(QStringLiteral("pnlJyjgTitle"))->title(), QStringLiteral("检验结果数据"));
}

void TestClinical::pagesShowTheirTextsWhole_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("grid");
    QTest::newRow("orders") << int(TClinicalTabs::OrdersPage) << "DBGridEh3";
    QTest::newRow("diagnoses") << int(TClinicalTabs::DiagnosesPage) << "DBGridEh5";
    QTest::newRow("operations") << int(TClinicalTabs::OperationsPage) << "DBGridEh6";
    QTest::newRow("lab requests") << int(TClinicalTabs::LabPage) << "DBGridEh8";
    QTest::newRow("lab lines") << int(TClinicalTabs::LabPage) << "DBGridEh7";
}

// Dates, numbers and titles are not cut where they fit: each shown column is at least as
// wide as its title and its longest cell (the order texts wrap in their given width).
void TestClinical::pagesShowTheirTextsWhole()
{
    QFETCH(int, page);
    QFETCH(QString, grid);
    TClinicalTabs tabs;
    // Uses the same face and 15-pixel size as the audit window, since the width checks depend on
    // font metrics.
    QFont windowFont(QStringLiteral("宋体")); // as the audit window sets it
    windowFont.setPixelSize(15);
    tabs.setFont(windowFont);
    // The widget is sized and shown so that column widths are laid out as in a real window before
    // they are measured.
    tabs.resize(1400, 700);
    tabs.show();
    tabs.setCurrentStay(Stay1);
    tabs.setCurrentIndex(page);
    // Loads the page explicitly instead of relying on the page change alone.
    tabs.loadPage(page);
    auto *g = tabs.findChild<TDBGridEh *>(grid);
    QVERIFY(g);
    DataSet *q = g->dataSet();
    QVERIFY(q->isOpen() && !q->isEmpty());
    const QFontMetrics cells(g->font());
    const QFontMetrics titles(g->horizontalHeader()->font());
    for (int c = 0; c < g->columnCount(); ++c) {
        // Hidden columns and word-wrapped columns are skipped; wrapped text may span lines inside
        // its fixed width.
        if (!g->isColumnVisible(c) || g->column(c).wordWrap)
            continue;
        // The title is trimmed before measuring, and the widest cell over all records is measured
        // with the cell font.
        int widest = titles.horizontalAdvance(g->column(c).title.trimmed());
        for (int r = 0; r < q->recordCount(); ++r)
            widest = std::max(widest,
                              cells.horizontalAdvance(g->model()->index(r, c).data().toString()));
        // Strictly less than, so text that only just fills its column still counts as cut; the
        // message gives the title, the width and the needed pixels.
        QVERIFY2(widest < g->columnWidth(c), qPrintable(QStringLiteral("%1: %2 pixels for %3")
                                                            .arg(g->column(c).title)
                                                            .arg(g->columnWidth(c))
                                                            .arg(widest)));
    }
}

// The lab page shows its dates as the rest of the window does: "yyyy.MM.dd", a time kept.
void TestClinical::datesInOneFormat()
{
    TClinicalTabs tabs;
    tabs.setCurrentStay(Stay1);
    // loadPage alone, without showing the page, must fill the lab edits and grids.
    tabs.loadPage(TClinicalTabs::LabPage);
    QCOMPARE(tabs.findChild<QLineEdit *>(QStringLiteral("edtSQ0000"))->text(),
             QStringLiteral("2026.03.02"));
    // The header query returns '20260302 08:10:00'; the edit must show the date with dots and keep
    // the time.
    QCOMPARE(tabs.findChild<QLineEdit *>(QStringLiteral("edtCYRQ00"))->text(),
             QStringLiteral("2026.03.02 08:10:00"));
    auto *requests = tabs.findChild<TDBGridEh *>(QStringLiteral("DBGridEh8"));
    QCOMPARE(requests->model()->index(0, 1).data().toString(), QStringLiteral("2026.03.02"));
    tabs.loadPage(TClinicalTabs::OrdersPage);
    auto *orders = tabs.findChild<TDBGridEh *>(QStringLiteral("DBGridEh3"));
    // The first order row is 尿常规, started on '20260301', shown as '2026.03.01'.
    QCOMPARE(orders->model()->index(0, 3).data().toString(), QStringLiteral("2026.03.01"));
    tabs.loadPage(TClinicalTabs::OperationsPage);
    auto *operations = tabs.findChild<TDBGridEh *>(QStringLiteral("DBGridEh6"));
    QStringList dates;
    for (int r = 0; r < operations->model()->rowCount(); ++r)
        dates << operations->model()->index(r, 9).data().toString();
    // Column 9 holds the joined operation date and time; the order of rows is not fixed, so the
    // value is searched for among all rows.
    QVERIFY2(dates.contains(QStringLiteral("2026.03.05 08:30:00")), qPrintable(dates.join(u'|')));
}

// QTEST_MAIN supplies main, which creates the application and runs every private slot; the moc
// include is needed because TestClinical is declared with Q_OBJECT in this .cpp.
QTEST_MAIN(TestClinical)
#include "tst_clinical.moc"
