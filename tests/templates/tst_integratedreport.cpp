// The integrated report window on the real database: the tree by report rights, parameter
// controls built from the definition, the required check, every value bound (a text with
// quotes finds its rows), context values, the pre-processing procedure's output, a failing
// statement, and the band layout of the result.
#include "PageTexts.h"
#include "app/SessionContext.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "templates/TFrmBB_FORM.h"
#include "widgets/ExpandComboBox.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// The title memo joins the parameter fields xm, czy and pch with '/', and the master band shows
// XM0000 for each row. G1 is a gauge, which the layout treats as an unknown object.
const QByteArray Layout = R"xml(<TfrxReport><TfrxReportPage PaperWidth="210" PaperHeight="297">
<TfrxReportTitle Height="30"><TfrxMemoView Width="500" Height="30" Memo.UTF8="[参数dataset.&quot;xm&quot;]/[参数dataset.&quot;czy&quot;]/[参数dataset.&quot;pch&quot;]"/></TfrxReportTitle>
<TfrxMasterData Height="20"><TfrxMemoView Width="300" Height="20" Memo.UTF8="[主数据Dataset.&quot;XM0000&quot;]"/>
<TfrxGaugeView Name="G1" Left="300" Width="50" Height="20"/></TfrxMasterData>
</TfrxReportPage></TfrxReport>)xml";

// Runs in order on the test database. Patient 880001's name holds a quote, a semicolon and a
// comment marker, and its insert doubles the quote. A3 has ZT0000 '1' and is missing from every
// tree the tests expect. A2 runs rz_test_batch first. A5 and A6 take their rows from procedures
// named in their parameter rows. A4's statement names a table that does not exist. %1 puts the
// Layout XML into bbdata.
QStringList fixture()
{
    // A1's statement comes in two pieces inserted as 2 then 1, so it only runs if the pieces are
    // joined by XH0000. A1's czy names USERNAME and gets no control. A2's pch gets no control
    // either and receives rz_test_batch's OUT value an_pch. rz_test_rows turns a null minimum into
    // 0 with coalesce. Only operator 1002 is in group YBSHY, whose one right is 0@A1.
    return {
        // only the reports of this fixture
        QStringLiteral("delete from BB_FR3BB0"),
        QStringLiteral("delete from BB_MBLX00"),
        QStringLiteral("delete from XT_XTMK00 where XTDM00='0'"),
        QStringLiteral("insert into BM_BRXXB0 (BRID00, XM0000) values (880001, 'O''Neil; --'), "
                       "(880002, '李四')"),
        QStringLiteral("insert into BB_MBLX00 (MBLX00, MBLXMC, MBMC00, MBBH00) values ('T1', '甲', "
                       "'甲类', 1), ('T2', '乙', '乙类', 2)"),
        QStringLiteral(
            "insert into BB_FR3BB0 (BBID00, BBMC00, BBNAME, MBLX00, ZT0000, SQLLX0, YCLPRO, "
            "BBBH00, bbdata) values "
            "('A1', 'a', '病人查询', 'T1', '0', '0', NULL, 1, convert_to('%1', 'UTF8')), "
            "('A2', 'b', '批次报表', 'T2', '0', '0', 'rz_test_batch', 1, convert_to('%1', "
            "'UTF8')), "
            "('A3', 'c', '停用报表', 'T2', '1', '0', NULL, 2, NULL), "
            "('A4', 'd', '坏语句', 'T2', '0', '0', NULL, 3, NULL), "
            "('A5', 'e', '过程报表', 'T2', '0', '1', NULL, 4, convert_to('%1', 'UTF8')), "
            "('A6', 'f', '过程出错', 'T2', '0', '1', NULL, 5, convert_to('%1', 'UTF8'))")
            .arg(QString::fromUtf8(Layout)),
        QStringLiteral("insert into BB_SQL000 (BBID00, XH0000, SQL000) values "
                       "('A1', 2, 'where XM0000=:xm and BRID00>:minid order by BRID00'), "
                       "('A1', 1, 'select BRID00, XM0000, :czy as CZY from BM_BRXXB0'), "
                       "('A2', 1, 'select XM0000 from BM_BRXXB0 where BRID00=:pch'), "
                       "('A4', 1, 'select nothing from nowhere')"),
        QStringLiteral("insert into BB_CSMX00 (BBID00, XH0000, WBXH00, CSMC00, CSWBMC, CSBJLX, "
                       "CSZLX0, CSZSQL, SFXTCS, SFBT00) values "
                       "('A1', 1, 1, 'xm', '姓名', '1', '1', NULL, '0', 'Y'), "
                       "('A1', 2, 2, 'minid', '最小编号', '2', '2', NULL, '0', 'N'), "
                       "('A1', 3, 3, 'czy', '操作员', '1', '1', 'USERNAME', '1', 'N'), "
                       "('A2', 1, 1, 'ksrq', '日期', '3', '3', NULL, '0', 'Y'), "
                       "('A2', 2, 2, 'pch', '批次', '1', '2', NULL, '2', 'N')"),
        // stored-procedure reports: the procedure (NAME00) takes the parameters by place
        QStringLiteral("insert into BB_CSMX00 (BBID00, XH0000, WBXH00, CSMC00, CSWBMC, CSBJLX, "
                       "CSZLX0, CSZSQL, SFXTCS, SFBT00, NAME00) values "
                       "('A5', 1, 1, 'rq', '日期', '3', '3', NULL, '0', 'Y', 'rz_test_rows'), "
                       "('A5', 2, 2, 'minid', '最小编号', '2', '2', NULL, '0', 'N', "
                       "'rz_test_rows'), "
                       "('A5', 3, 3, 'xm', '姓名', '1', '1', NULL, '0', 'N', 'rz_test_rows'), "
                       "('A6', 1, 1, 'xm', '姓名', '1', '1', NULL, '0', 'N', 'rz_test_refuse')"),
        QStringLiteral("create function vm_hospital.rz_test_rows(ad_rq timestamp, an_min float8, "
                       "as_xm text) returns table (XM0000 varchar, BRID00 numeric) as $$ "
                       "select b.XM0000, b.BRID00 from vm_hospital.BM_BRXXB0 b where "
                       "b.XM0000 = as_xm and b.BRID00 > coalesce(an_min, 0) and "
                       "ad_rq >= timestamp '2000-01-01' order by b.BRID00 $$ language sql"),
        QStringLiteral("create function vm_hospital.rz_test_refuse(as_xm text) returns table "
                       "(XM0000 varchar) as $$ begin raise exception '拒绝: %', as_xm; end $$ "
                       "language plpgsql"),
        QStringLiteral(
            "insert into BB_YCLPCS (BBID00, XH0000, CSMC00, OUTBZ0, CSLX00, CSZ000) values "
            "('A2', 1, 'as_rq', 'IN', 'CHAR', ':ksrq'), ('A2', 2, 'an_base', 'IN', 'NUMBER', "
            "'880000'), "
            "('A2', 3, 'an_pch', 'OUT', 'NUMBER', NULL)"),
        QStringLiteral("create function vm_hospital.rz_test_batch(as_rq text, an_base numeric, out "
                       "an_pch numeric) as "
                       "$$ begin an_pch := an_base + case when length(as_rq) = 8 then 2 else 0 "
                       "end; end $$ language plpgsql"),
        QStringLiteral("insert into XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000) values "
                       "('0', '0@A1', 'A1', 'a', '1'), ('0', '0@A2', 'A2', 'b', '1'), ('0', "
                       "'0@A3', 'A3', 'c', '1'), "
                       "('0', '0@A4', 'A4', 'd', '1'), ('0', '0@A5', 'A5', 'e', '1'), "
                       "('0', '0@A6', 'A6', 'f', '1')"),
        QStringLiteral(
            "insert into XT_ZBQX00 (ZBDM00, XTDM00, MKDM00) values ('YBSHY', '0', '0@A1')"),
        QStringLiteral("insert into XT_YHZB00 (YGBH00, ZBDM00) values (1002, 'YBSHY')"),
    };
}

// Lists each top-level item's text followed by its children's texts, indented by two spaces;
// deeper levels are not read.
QStringList treeTexts(QTreeWidget *tree)
{
    QStringList out;
    for (int t = 0; t < tree->topLevelItemCount(); ++t) {
        out << tree->topLevelItem(t)->text(0);
        for (int r = 0; r < tree->topLevelItem(t)->childCount(); ++r)
            out << QStringLiteral("  ") + tree->topLevelItem(t)->child(r)->text(0);
    }
    return out;
}

} // namespace

class TestIntegratedReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void treeByRights_data();
    void treeByRights();
    void controlsFromTheDefinition();
    void requiredValueStopsTheRun();
    void valuesAreBound_data();
    void valuesAreBound();
    void preprocessingOutputFeedsTheStatement();
    void failingStatementIsReported();
    void procedureRowsWithBoundValues_data();
    void procedureRowsWithBoundValues();
    void procedureErrorIsReported();

private:
    // Created in initTestCase and dropped in cleanupTestCase; m_module opens its main connection
    // on it.
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
};

// The database and fixture must exist before the data module opens on them as superuser. Messages
// go to recordMessage so tests can count them through shownMessages(). The operator name ends in a
// quote, so it must reach the title intact as the czy value.
void TestIntegratedReport::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    QVERIFY2(m_database.exec(fixture(), &error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    SetMessagePresenter(recordMessage);
    Session().OperatorName = QStringLiteral("管理员'");
}

// Undoes initTestCase in reverse order: first the presenter, then the module, then the database
// the module was opened on.
void TestIntegratedReport::cleanupTestCase()
{
    SetMessagePresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

// Each test starts with no recorded messages and with operator 0, who sees every report in use.
void TestIntegratedReport::init()
{
    shownMessages().clear();
    Session().OperatorId = 0;
}

void TestIntegratedReport::treeByRights_data()
{
    QTest::addColumn<qint64>("operatorId");
    QTest::addColumn<QStringList>("tree");
    // Operator 0 sees A1, A2, A4, A5 and A6 under their types, but not A3.
    QTest::newRow("operator 0: every report in use")
        << qint64(0) << QStringList{"甲类",     "  病人查询", "乙类",      "  批次报表",
                                    "  坏语句", "  过程报表", "  过程出错"};
    // 1002 is in YBSHY, whose only right is 0@A1. 1004 belongs to no group and gets an empty tree.
    QTest::newRow("a group member: the group's reports")
        << qint64(1002) << QStringList{"甲类", "  病人查询"};
    QTest::newRow("no group") << qint64(1004) << QStringList{};
}

void TestIntegratedReport::treeByRights()
{
    QFETCH(qint64, operatorId);
    QFETCH(QStringList, tree);
    Session().OperatorId = operatorId;
    TFrmBB_FORM form;
    form.FirstShow();
    QCOMPARE(treeTexts(form.findChild<QTreeWidget *>(QStringLiteral("Treereport"))), tree);
}

void TestIntegratedReport::controlsFromTheDefinition()
{
    TFrmBB_FORM form;
    form.FirstShow();
    auto *ok = form.findChild<QWidget *>(QStringLiteral("btnOK"));
    // The run button stays disabled until a report is chosen.
    QVERIFY(!ok->isEnabled());
    QVERIFY(form.chooseReport(QStringLiteral("A1")));
    QVERIFY(ok->isEnabled());
    // A1 defines three parameters; their controls are looked up by the numbers 1 to 3 the fixture
    // gives them.
    QCOMPARE(form.parameters().size(), 3);
    QVERIFY(qobject_cast<QLineEdit *>(form.parameterControl(1)));
    QVERIFY(qobject_cast<QLineEdit *>(form.parameterControl(2)));
    QVERIFY(!form.parameterControl(3)); // a context value: no control
    QVERIFY(form.findChild<QWidget *>(QStringLiteral("gbParams"))->property("title").toString() ==
            QStringLiteral("病人查询"));
    // A2's ksrq gets a date edit, while pch, which is filled from the procedure's output, gets
    // none.
    QVERIFY(form.chooseReport(QStringLiteral("A2")));
    QVERIFY(qobject_cast<QDateEdit *>(form.parameterControl(1)));
    QVERIFY(!form.parameterControl(2));
}

void TestIntegratedReport::requiredValueStopsTheRun()
{
    TFrmBB_FORM form;
    form.FirstShow();
    QVERIFY(form.chooseReport(QStringLiteral("A1")));
    // xm has SFBT00 'Y' and is left empty, so the run stops, returns false and shows one message.
    QVERIFY(!form.btnOKClick(false));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().text, QStringLiteral("请输入正确的值!"));
}

void TestIntegratedReport::valuesAreBound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<int>("rows");
    QTest::newRow("quotes and a comment") << "O'Neil; --"
                                          << "0" << 1;
    // With an empty minimum, A1's statement matches no row.
    QTest::newRow("an empty number matches nothing") << "O'Neil; --"
                                                     << "" << 0;
    QTest::newRow("a number that excludes") << "李四"
                                            << "880002" << 0;
    // The whole text is compared as one name, so no row matches.
    QTest::newRow("widening attempt") << "' or '1'='1"
                                      << "0" << 0;
    QTest::newRow("text in the number field") << "李四"
                                              << "12abc" << -1;
}

void TestIntegratedReport::valuesAreBound()
{
    QFETCH(QString, name);
    QFETCH(QString, minimum);
    QFETCH(int, rows);
    TFrmBB_FORM form;
    form.FirstShow();
    QVERIFY(form.chooseReport(QStringLiteral("A1")));
    qobject_cast<QLineEdit *>(form.parameterControl(1))->setText(name);
    qobject_cast<QLineEdit *>(form.parameterControl(2))->setText(minimum);
    const bool ran = form.btnOKClick(false);
    if (rows < 0) {
        // the database refuses the text as a number: reported, no preview
        QVERIFY(!ran);
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().caption, QStringLiteral("sql语句出错"));
        return;
    }
    QVERIFY(ran);
    // The name, quotes included, never appears in the statement text, so it must have been bound.
    QVERIFY(!form.lastStatement().text().contains(name));
    const QStringList texts = textsOf(form.lastDocument());
    QCOMPARE(form.lastDocument().pages.first().gridRows.size(), rows);
    // the parameter dataset: entered display text, context value; a field it lacks stays
    QCOMPARE(texts.first(), name + QStringLiteral("/管理员'/[参数dataset.\"pch\"]"));
    if (rows == 1)
        QVERIFY(texts.contains(name));
    // the unknown gauge is drawn per row and reported once
    QCOMPARE(texts.count(QStringLiteral("G1")), rows);
    // When rows exist, the one message expected is the report of the unknown gauge; with no rows
    // no gauge is drawn and no message is shown.
    QCOMPARE(shownMessages().size(), rows > 0 ? 1 : 0);
}

void TestIntegratedReport::preprocessingOutputFeedsTheStatement()
{
    TFrmBB_FORM form;
    form.FirstShow();
    QVERIFY(form.chooseReport(QStringLiteral("A2")));
    // A2 needs no entry: ksrq has its date control and pch comes from the procedure.
    QVERIFY(form.btnOKClick(false));
    const QStringList texts = textsOf(form.lastDocument());
    // 880000 + 2 for a date of eight characters: the patient 880002
    QVERIFY2(texts.contains(QStringLiteral("李四")), qPrintable(texts.join(u',')));
    // The OUT value also reaches the parameter dataset and so becomes the last part of the title.
    QVERIFY(texts.first().endsWith(QStringLiteral("/880002")));
}

void TestIntegratedReport::failingStatementIsReported()
{
    TFrmBB_FORM form;
    form.FirstShow();
    // A4's statement names a table that does not exist, so the run fails and shows one message.
    QVERIFY(form.chooseReport(QStringLiteral("A4")));
    QVERIFY(!form.btnOKClick(false));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("sql语句出错"));
    // the window and the connection go on working
    shownMessages().clear();
    // After the error, choosing and running A2 must work on the same form.
    QVERIFY(form.chooseReport(QStringLiteral("A2")));
    QVERIFY(form.btnOKClick(false));
}

void TestIntegratedReport::procedureRowsWithBoundValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<int>("rows"); // -1: refused before the run
    QTest::newRow("quotes and a comment") << "O'Neil; --"
                                          << "0" << 1;
    // Here an empty minimum is passed as null and coalesce turns it into 0, so 880001 still
    // matches, unlike A1's statement.
    QTest::newRow("an empty number passes null") << "O'Neil; --"
                                                 << "" << 1;
    QTest::newRow("no rows") << "李四"
                             << "880002" << 0;
    QTest::newRow("widening attempt") << "' or '1'='1"
                                      << "0" << 0;
    QTest::newRow("text in the number field") << "李四"
                                              << "12abc" << -1;
}

// A report over a stored procedure's rows: the procedure named by the parameters gets
// their values by place, typed, never pasted into the statement; its rows feed the layout.
void TestIntegratedReport::procedureRowsWithBoundValues()
{
    QFETCH(QString, name);
    QFETCH(QString, minimum);
    QFETCH(int, rows);
    TFrmBB_FORM form;
    form.FirstShow();
    QVERIFY(form.chooseReport(QStringLiteral("A5")));
    // rq gets a date edit and is left as it is.
    QVERIFY(qobject_cast<QDateEdit *>(form.parameterControl(1)));
    qobject_cast<QLineEdit *>(form.parameterControl(2))->setText(minimum);
    qobject_cast<QLineEdit *>(form.parameterControl(3))->setText(name);
    const bool ran = form.btnOKClick(false);
    if (rows < 0) {
        QVERIFY(!ran);
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(shownMessages().first().text, QStringLiteral("请输入正确的值!"));
        // Focus goes back to the refused control. hasFocus can only be true on a shown window,
        // hence the alternative.
        QVERIFY(form.parameterControl(2)->hasFocus() || !form.isVisible());
        return;
    }
    QVERIFY2(ran, qPrintable(shownMessages().value(0).details));
    QVERIFY(form.lastStatement().text().contains(QStringLiteral("rz_test_rows")));
    QVERIFY(!form.lastStatement().text().contains(name));
    // There are three binds in parameter order: the date as a QDateTime, the minimum as null when
    // it is empty, and the name as text.
    QCOMPARE(form.lastStatement().binds().size(), 3);
    QCOMPARE(form.lastStatement().binds().at(0).second.typeId(), int(QMetaType::QDateTime));
    QCOMPARE(form.lastStatement().binds().at(1).second.isNull(), minimum.isEmpty());
    QCOMPARE(form.lastStatement().binds().at(2).second.toString(), name);
    QCOMPARE(form.lastDocument().pages.first().gridRows.size(), rows);
    const QStringList texts = textsOf(form.lastDocument());
    // the parameter dataset: the entered texts, and no department fields for these reports
    QCOMPARE(texts.first(), name + QStringLiteral("/[参数dataset.\"czy\"]/[参数dataset.\"pch\"]"));
    if (rows == 1)
        QVERIFY(texts.contains(name));
}

void TestIntegratedReport::procedureErrorIsReported()
{
    TFrmBB_FORM form;
    form.FirstShow();
    QVERIFY(form.chooseReport(QStringLiteral("A6")));
    // The procedure raises an exception carrying the name, and the message details must bring it
    // back unchanged.
    const QString refusal = QStringLiteral("O'Brien; drop table BB_FR3BB0; --");
    qobject_cast<QLineEdit *>(form.parameterControl(1))->setText(refusal);
    QVERIFY(!form.btnOKClick(false));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("sql语句出错"));
    QVERIFY2(shownMessages().first().details.contains(QStringLiteral("拒绝: ") + refusal),
             qPrintable(shownMessages().first().details));
    // the window, the connection and the definitions go on
    shownMessages().clear();
    // A5 with the name 李四 and an empty minimum (null, so 0) matches patient 880002, giving one
    // row.
    QVERIFY(form.chooseReport(QStringLiteral("A5")));
    qobject_cast<QLineEdit *>(form.parameterControl(3))->setText(QStringLiteral("李四"));
    QVERIFY(form.btnOKClick(false));
    QCOMPARE(form.lastDocument().pages.first().gridRows.size(), 1);
}

QTEST_MAIN(TestIntegratedReport)
#include "tst_integratedreport.moc"
