// Print templates read from the template tables of the real database: the objects and the
// grid, the parameters asked and bound (a text holding quotes and semicolons finds its row
// and changes no statement), system-value parameters, the alternative grid statement, a
// failing statement, a missing template, a cancelled dialog; and the parameter dialog's
// controls and values.
#include "app/SessionContext.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "templates/TFrm_Tpl_ParamValue.h"
#include "templates/TFrm_Tpl_Preview.h"
#include "templates/TPrintTemplate.h"
#include "templates/TemplateLayout.h"
#include "widgets/ExpandComboBox.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// Template 901: patients by name (a text parameter), the operator's id as a system value,
// a grid of their stays with an alternative statement.
const QStringList Fixture = {
    QStringLiteral(
        "insert into BM_BRXXB0 (BRID00, XM0000) values (990001, 'O''Brien; --'), (990002, '张三')"),
    QStringLiteral("insert into ZY_BRXXB0 (ZYID00, BRID00, XM0000, CYRQ00) values "
                   "(990101, 990001, 'O''Brien; --', '20260101'), (990102, 990001, 'O''Brien; --', "
                   "'20260201'), "
                   "(990103, 990002, '张三', '20260101')"),
    QStringLiteral("insert into T_CTLTEMP (F_TEMPID, F_SYSID, F_TEMPTYPE, F_TEMPNAME, F_NameCn, "
                   "F_Width, F_Height, "
                   "F_DataSrc, F_Model, F_MENUSHOW, F_Sql) values ('901', 'Q', 1, '测试', "
                   "'病人清单', 210, 297, 0, 0, "
                   "'1', 'select BRID00, XM0000, :XT_YGBM as YGBM from BM_BRXXB0 where "
                   "XM0000=:病人姓名 order by BRID00')"),
    QStringLiteral("insert into t_sqlparams (f_sysid, f_tempid, F_Sequence, F_ParamID, "
                   "F_ParamName, F_EditType, "
                   "F_ValueType) values ('Q', '901', 1, 1, '病人姓名', 0, 0), ('Q', '901', 2, 2, "
                   "'XT_YGBM', 0, 1), "
                   "('Q', '901', 3, 3, '病人姓名', 1, 1)"),
    QStringLiteral(
        "insert into t_CtlLabel (f_sysid, f_tempid, F_Sequence, F_Caption, F_Field, F_Left, F_Top, "
        "F_Width, F_Height) values ('Q', '901', 2, '姓名', 'XM0000', 100, 100, 500, 60), "
        "('Q', '901', 1, '标题', NULL, 100, 20, 500, 60)"),
    QStringLiteral(
        "insert into t_CtlGrid (f_sysid, f_tempid, F_Sequence, F_Sql, F_MasterField, F_Left, "
        "F_Top, "
        "F_Width, F_Height) values ('Q', '901', 1, 'select BRID00, ZYID00, CYRQ00 from ZY_BRXXB0 z "
        "where exists (select 1 from BM_BRXXB0 b where b.BRID00=z.BRID00 and b.XM0000=:病人姓名) "
        "order by ZYID00', 'BRID00', 100, 200, 1000, 1000)"),
    QStringLiteral("insert into t_CtlGridCol (f_sysid, f_tempid, F_Sequence, F_ColID, "
                   "F_ColCaption, F_ColField, "
                   "F_ColWidth) values ('Q', '901', 1, 1, '出院日期', 'CYRQ00', 400), "
                   "('Q', '901', 1, 0, '住院号', 'ZYID00', 400)"),
    QStringLiteral("insert into t_SQLlist (f_sysid, f_tempid, F_Sequence, F_NAMECN, F_SQL) values "
                   "('Q', '901', 1, '仅一月出院', 'select BRID00, ZYID00, CYRQ00 from ZY_BRXXB0 "
                   "where CYRQ00 like ''202601%'' "
                   "and XM0000=:病人姓名')"),
    // 902: a main statement that fails, no parameters
    QStringLiteral(
        "insert into T_CTLTEMP (F_TEMPID, F_SYSID, F_TEMPTYPE, F_TEMPNAME, F_NameCn, F_DataSrc, "
        "F_Model, "
        "F_Sql) values ('902', 'Q', 1, '坏', '坏语句', 0, 0, 'select nothing from nowhere')"),
    QStringLiteral(
        "insert into t_CtlLabel (f_sysid, f_tempid, F_Sequence, F_Caption, F_Left, F_Top, F_Width, "
        "F_Height) values ('Q', '902', 1, '固定文字', 100, 100, 500, 60)"),
};

} // namespace

// The tests share one database, filled once with the Fixture rows, and one data module opened on
// it; init empties the recorded messages so each test's message checks count only what that test
// caused.
class TestTemplateLoad : public QObject
{
    Q_OBJECT
private slots:
    // The schema template must exist before the Fixture inserts into its tables, and the module
    // opens only once the rows are in; the session values are set before any test loads a
    // template.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void loadsObjectsAndBindsParameters_data();
    void loadsObjectsAndBindsParameters();
    void alternativeGridStatement();
    void cancelledDialogLoadsNothing();
    void missingTemplate();
    void failingStatementIsReportedAndLoadingGoesOn();
    void missingTablesFailLoading();
    void layoutOfTheLoadedTemplate();

    void dialogControlsByKind();

private:
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
};

void TestTemplateLoad::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    QVERIFY2(m_database.exec(Fixture, &error), qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // Shown messages go to recordMessage, and the tests read them back through shownMessages().
    SetMessagePresenter(recordMessage);
    // Every Fixture row carries f_sysid 'Q', the same code each LoadTemplate call passes.
    Session().SystemCode = QStringLiteral("Q");
    // The XT_YGBM system parameter is expected to take this id: the tests compare its value with
    // "1001" and the YGBM column with 1001.
    Session().OperatorId = 1001;
    Session().OperatorName = QStringLiteral("管理员");
}

void TestTemplateLoad::cleanupTestCase()
{
    SetMessagePresenter(nullptr);
    m_module.reset();
    m_database.drop();
}

void TestTemplateLoad::init()
{
    // dialogControlsByKind expects exactly one message, so messages left over from an earlier test
    // would break its count.
    shownMessages().clear();
}

// The quoted name matches 990001 with its two stays 990101 and 990102, and the second name matches
// 990002 with one stay; the last text is compared as one whole value and equals no XM0000.
void TestTemplateLoad::loadsObjectsAndBindsParameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("patients");
    QTest::addColumn<int>("stays");
    QTest::newRow("quotes and a comment") << "O'Brien; --" << QList<int>{990001} << 2;
    QTest::newRow("Chinese") << "张三" << QList<int>{990002} << 1;
    QTest::newRow("an attempt to widen the statement") << "x' or '1'='1" << QList<int>{} << 0;
}

void TestTemplateLoad::loadsObjectsAndBindsParameters()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, patients);
    QFETCH(int, stays);
    TPrintTemplate t;
    TemplatePrompts prompts;
    QStringList asked;
    // The prompt records the caption with the template id appended, then each parameter name, and
    // sets only the first parameter; the second is the system value, which the loader fills
    // itself.
    prompts.askParameters = [&](const QString &caption, QList<TSqlParam> &params,
                                const QList<TemplateSqlChoice> &, int id, QString *) {
        asked << caption + QString::number(id);
        for (const TSqlParam &p : params)
            asked << p.name;
        params[0].value = params[0].display = name;
        return true;
    };
    QVERIFY2(t.LoadTemplate({}, QStringLiteral("Q"), 901, prompts), qPrintable(t.errorText()));
    // one parameter per name; the system value is not asked but filled
    QCOMPARE(asked, (QStringList{QStringLiteral("病人清单901"), QStringLiteral("病人姓名"),
                                 QStringLiteral("XT_YGBM")}));
    // Three t_sqlparams rows exist but two share one name, so two parameters remain: the asked one
    // and XT_YGBM.
    QCOMPARE(t.definition().params.size(), 2);
    QCOMPARE(t.definition().params[1].value, QStringLiteral("1001"));
    // objects in sequence order, columns by F_ColID
    QCOMPARE(t.definition().labels.size(), 2);
    // The labels were inserted with sequence 2 first; after loading, the one with sequence 1 and
    // no field must come first.
    QCOMPARE(t.definition().labels[0].caption, QStringLiteral("标题"));
    // Both columns belong to grid sequence 1 and were inserted with F_ColID 1 first; ZYID00 has
    // F_ColID 0.
    QCOMPARE(t.definition().grids.first().columns[0].field, QStringLiteral("ZYID00"));
    // the values are bound, never part of the text
    QVERIFY(!t.mainStatement().text().contains(name));
    // The template's named placeholder must reach the executed text as :tp1, and the typed name
    // must not appear in that text.
    QVERIFY(t.mainStatement().text().contains(QStringLiteral(":tp1")));
    QList<int> found;
    for (int r = 0; r < t.mainRows().rowCount(); ++r) {
        found << t.mainRows().value(r, t.mainRows().fieldIndex(QStringLiteral("BRID00"))).toInt();
        QCOMPARE(t.mainRows().value(r, t.mainRows().fieldIndex(QStringLiteral("YGBM"))).toInt(),
                 1001);
    }
    // For "O'Brien; --" the ids are {990001}; for the last row's text nothing matches, so the list
    // is empty.
    QCOMPARE(found, patients);
    // The grid statement finds stays through the same bound name, so 2, 1 and 0 follow from the
    // stays inserted for each patient.
    QCOMPARE(t.gridRows().rowCount(), stays);
    QVERIFY(shownMessages().isEmpty());
    // Still exactly the two Fixture patients from 990001 up: loading deleted and added no rows.
    QCOMPARE(m_database
                 .scalar(QStringLiteral(
                     "select count(*) from vm_hospital.BM_BRXXB0 where BRID00 >= 990001"))
                 .toInt(),
             2);
}

// The prompt picks the first t_SQLlist entry, which replaces the grid statement: of the patient's
// stays dated 20260101 and 20260201, only the one starting 202601 remains, giving one row.
void TestTemplateLoad::alternativeGridStatement()
{
    TPrintTemplate t;
    TemplatePrompts prompts;
    prompts.askParameters = [](const QString &, QList<TSqlParam> &params,
                               const QList<TemplateSqlChoice> &list, int, QString *chosen) {
        params[0].value = QStringLiteral("O'Brien; --");
        *chosen = list.value(0).sql;
        return true;
    };
    QVERIFY(t.LoadTemplate({}, QStringLiteral("Q"), 901, prompts));
    QCOMPARE(t.gridRows().rowCount(), 1);
    QCOMPARE(t.gridRows().text(0, t.gridRows().fieldIndex(QStringLiteral("CYRQ00"))),
             QStringLiteral("20260101"));
}

// Returning false from the prompt cancels: LoadTemplate fails and the main rows are never opened.
void TestTemplateLoad::cancelledDialogLoadsNothing()
{
    TPrintTemplate t;
    TemplatePrompts prompts;
    prompts.askParameters = [](const QString &, QList<TSqlParam> &,
                               const QList<TemplateSqlChoice> &, int, QString *) { return false; };
    QVERIFY(!t.LoadTemplate({}, QStringLiteral("Q"), 901, prompts));
    QVERIFY(!t.mainRows().isOpen);
}

void TestTemplateLoad::missingTemplate()
{
    TPrintTemplate t;
    // Prompts are left empty; 999 has no T_CTLTEMP row, so the failure shows in errorText and no
    // message is shown.
    QVERIFY(!t.LoadTemplate({}, QStringLiteral("Q"), 999, {}));
    QVERIFY(!t.errorText().isEmpty());
    QVERIFY(shownMessages().isEmpty());
}

// Template 902 has no parameters, so only the message prompt is set; its failing main statement is
// reported through that prompt while LoadTemplate still succeeds.
void TestTemplateLoad::failingStatementIsReportedAndLoadingGoesOn()
{
    TPrintTemplate t;
    TemplatePrompts prompts;
    QStringList messages;
    prompts.message = [&](const QString &text, const QString &caption) {
        messages << caption + u'|' + text;
    };
    QVERIFY(t.LoadTemplate({}, QStringLiteral("Q"), 902, prompts));
    // One message, with the caption and text joined by '|' and the failing statement quoted in the
    // text.
    QCOMPARE(messages,
             QStringList{QStringLiteral("报表|无效的SQL语句：select nothing from nowhere")});
    QVERIFY(!t.mainRows().isOpen);
    // the fixed text is still printed once
    TemplateContext c = t.context();
    const TemplateDocument doc = LayoutTemplate(t.definition(), t.mainRows(), t.gridRows(), c);
    QCOMPARE(doc.pages.size(), 1);
    // the main connection still works after the failed statement
    TPrintTemplate again;
    QVERIFY(again.LoadTemplate({}, QStringLiteral("Q"), 902, prompts));
}

void TestTemplateLoad::missingTablesFailLoading()
{
    // t_CtlLine is one of the tables read during loading; with it renamed, loading 902 must fail.
    QVERIFY(m_database.exec(
        QStringLiteral("alter table vm_hospital.t_CtlLine rename to t_CtlLine_away")));
    TPrintTemplate t;
    const bool loaded = t.LoadTemplate({}, QStringLiteral("Q"), 902, {});
    // The table is renamed back before any check, since a failing QVERIFY returns at once and
    // would leave it renamed for later tests.
    QVERIFY(m_database.exec(
        QStringLiteral("alter table vm_hospital.t_CtlLine_away rename to t_CtlLine")));
    QVERIFY(!loaded);
    // PostgreSQL folds unquoted names to lower case, so the table name is matched without regard
    // to case.
    QVERIFY(t.errorText().contains(QStringLiteral("t_ctlline"), Qt::CaseInsensitive));
}

// With "O'Brien; --" there is one main row and there are two stays, so the single page must hold
// grid rows 0 and 1 and print the name through the label bound to XM0000.
void TestTemplateLoad::layoutOfTheLoadedTemplate()
{
    TPrintTemplate t;
    TemplatePrompts prompts;
    prompts.askParameters = [](const QString &, QList<TSqlParam> &params,
                               const QList<TemplateSqlChoice> &, int, QString *) {
        params[0].value = QStringLiteral("O'Brien; --");
        return true;
    };
    QVERIFY(t.LoadTemplate({}, QStringLiteral("Q"), 901, prompts));
    TemplateContext c = t.context();
    const TemplateDocument doc = LayoutTemplate(t.definition(), t.mainRows(), t.gridRows(), c);
    QCOMPARE(doc.pages.size(), 1);
    QCOMPARE(doc.pages[0].gridRows, (QList<int>{0, 1}));
    bool nameShown = false;
    for (const PageOp &op : doc.pages[0].ops)
        nameShown =
            nameShown || (op.kind == PageOp::Text && op.text == QStringLiteral("O'Brien; --"));
    QVERIFY(nameShown);
}

void TestTemplateLoad::dialogControlsByKind()
{
    // Six parameters take edit kinds 0 to 5 in order, so control(i) is the control for kind i.
    QList<TSqlParam> params(6);
    const int kinds[] = {0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i) {
        params[i].name = QStringLiteral("参数%1").arg(i);
        params[i].editKind = kinds[i];
    }
    // Kind 2 fills its list from a statement: DM gives each entry's value and MC its shown text.
    params[2].choiceText = QStringLiteral(
        "select '01' DM, '市医保' MC from dual union all select '02', '省医保' from dual");
    // Kind 3 lists its values, then an empty field, then the captions in the same order, so index
    // 1 gives value "2" and the second caption.
    params[3].choiceText = QStringLiteral("1|2||男|女");
    TSqlParam system;
    system.name = QStringLiteral("XT_YGBM");
    params << system;
    // One alternative statement is offered, and 2026-02-03 is the date that the date kinds start
    // with.
    TFrm_Tpl_ParamValue dialog(QStringLiteral("模板"), params,
                               {{QStringLiteral("其他"), QStringLiteral("select 2")}},
                               QDate(2026, 2, 3));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("模板_参数"));
    QVERIFY(!dialog.control(6));
    qobject_cast<QLineEdit *>(dialog.control(0))->setText(QStringLiteral("a'b;c"));
    auto *number = qobject_cast<QLineEdit *>(dialog.control(1));
    // The text is typed key by key so the number field's filter applies: the letter is refused and
    // "12.5" remains.
    QTest::keyClicks(number, QStringLiteral("12x.5"));
    auto *list = qobject_cast<TExpandComboBox *>(dialog.control(3));
    list->setCurrentIndex(1);
    // readValues writes each control's value and shown text back into the matching parameter.
    dialog.readValues(params);
    QCOMPARE(params[0].value, QStringLiteral("a'b;c"));
    QCOMPARE(params[1].value, QStringLiteral("12.5"));
    QCOMPARE(params[2].display, QStringLiteral("市医保")); // the first entry chosen
    QCOMPARE(params[2].value, QStringLiteral("01"));
    QCOMPARE(params[3].display, QStringLiteral("女"));
    QCOMPARE(params[3].value, QStringLiteral("2"));
    // Kind 4 stores the date as yyyyMMdd and shows it with year, month and day marks.
    QCOMPARE(params[4].value, QStringLiteral("20260203"));
    QCOMPARE(params[4].display, QStringLiteral("2026年02月03日"));
    // Kind 5 stores the date followed by a zero time, with no separator between them.
    QCOMPARE(params[5].value, QStringLiteral("2026020300:00:00"));
    QVERIFY(shownMessages().isEmpty());
    QCOMPARE(dialog.chosenSql(), QString());

    // a failing list statement is reported with its caption; the control stays empty
    QList<TSqlParam> bad(1);
    bad[0].name = QStringLiteral("坏");
    bad[0].editKind = 2;
    bad[0].choiceText = QStringLiteral("select no from nowhere");
    // The failing list statement is reported while the dialog is being built, before any value is
    // read.
    TFrm_Tpl_ParamValue second(QStringLiteral("模板"), bad, {}, QDate::currentDate());
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().caption, QStringLiteral("下拉框编辑"));
    QCOMPARE(shownMessages().first().text, QStringLiteral("无效的SQL语句：select no from nowhere"));
    QCOMPARE(qobject_cast<TExpandComboBox *>(second.control(0))->count(), 0);
}

QTEST_MAIN(TestTemplateLoad)
#include "tst_templateload.moc"
