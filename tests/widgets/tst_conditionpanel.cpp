// The condition panel of the business windows: Enter order, lookups left without a choice,
// combo keys, numbers, reset, bound lookup filters.
#include "app/AppError.h"
#include "db/SqlDialect.h"
#include "widgets/ConditionPanel.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/InputEditBDE.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a few conditions in one Enter chain ending at a query button.
struct PanelWindow
{
    // The window owns every widget through parenting; panel, query and hint point into it.
    QWidget window;
    ConditionPanel *panel;
    QPushButton *query;
    QLabel *hint;

    PanelWindow()
    {
        panel = new ConditionPanel(&window);
        auto *layout = new QVBoxLayout(&window);
        // Fields are laid out in this order: date, department lookup, number, charge-item lookup,
        // combo, text.
        layout->addWidget(panel->addDate(QStringLiteral("Dtpstart")));
        layout->addWidget(panel->addLookup(QStringLiteral("Edit_ryks"), LookupSource::Department));
        layout->addWidget(panel->addNumber(QStringLiteral("Efy000")));
        layout->addWidget(panel->addLookup(QStringLiteral("IEdtXMMC"), LookupSource::ChargeItem));
        TExpandComboBox *box = panel->addCombo(QStringLiteral("ComboBox1"));
        // Each entry has a caption and a value; the first entry's "0" is the combo value after
        // reset.
        box->addEntry(QStringLiteral("0-全部"), QStringLiteral("0"));
        box->addEntry(QStringLiteral("1-市医保"), QStringLiteral("01"));
        box->addEntry(QStringLiteral("2-省医保"), QStringLiteral("02"));
        layout->addWidget(box);
        layout->addWidget(panel->addText(QStringLiteral("Edit_name")));
        query = new QPushButton(QStringLiteral("查询(&C)"), &window);
        query->setObjectName(QStringLiteral("btnQuery"));
        layout->addWidget(query);
        hint = new QLabel(&window);
        layout->addWidget(hint);
        // The chain leaves out IEdtXMMC and Edit_name, so Return on Efy000 goes straight to
        // ComboBox1 and the chain ends on the query button.
        panel->addEnterChain({QStringLiteral("Dtpstart"), QStringLiteral("Edit_ryks"),
                              QStringLiteral("Efy000"), QStringLiteral("ComboBox1"),
                              QStringLiteral("btnQuery")});
        // After F2 in IEdtXMMC the hint label must show text.
        panel->setInputModeKey(QStringLiteral("IEdtXMMC"), hint);
        // The focus and key tests need the window shown and active; each test still waits with
        // qWaitForWindowActive.
        window.show();
        window.activateWindow();
    }
    // Null when the field is not a W.
    template <typename W> W *field(const char *name) const
    {
        return qobject_cast<W *>(panel->field(QLatin1String(name)));
    }
};

} // namespace

// Each test builds its own PanelWindow, so no widget state carries over between tests.
class TestConditionPanel : public QObject
{
    Q_OBJECT
private slots:
    void enterMovesAlongTheChain();
    void lookupKeepsOnlyAChosenRow_data();
    void lookupKeepsOnlyAChosenRow();
    void clearedLookupStaysCleared();
    void comboTakesNavigationNotText_data();
    void comboTakesNavigationNotText();
    void numbers_data();
    void numbers();
    void resetGivesTheStartingState();
    void f2ChangesTheSearchedField();
    void lookupFiltersAreBound();
    void leaveHandlerRunsAfterThePanel();
};

void TestConditionPanel::enterMovesAlongTheChain()
{
    PanelWindow w;
    const QStringList order = {QStringLiteral("Dtpstart"), QStringLiteral("Edit_ryks"),
                               QStringLiteral("Efy000"), QStringLiteral("ComboBox1"),
                               QStringLiteral("btnQuery")};
    // Focus goes to the first field, and the window must be active before keys are sent.
    w.panel->field(order[0])->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // Each Return must move focus to the next name in order, from Dtpstart to btnQuery.
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
}

// A chosen row lists code, name, id and two more fields, the third being the id; a typed text with
// no chosen row, a chosen row whose text was removed, and a row with a blank id each leave id 0
// and an empty text.
void TestConditionPanel::lookupKeepsOnlyAChosenRow_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("shown");
    QTest::newRow("chosen row") << QStringList{"0012", "内科", "12", "nk", "mw"} << "0012"
                                << qint64(12) << "内科";
    QTest::newRow("typed, nothing chosen") << QStringList{} << "abc" << qint64(0) << "";
    QTest::newRow("chosen, text removed")
        << QStringList{"0012", "内科", "12", "nk", "mw"} << "" << qint64(0) << "";
    QTest::newRow("row without id")
        << QStringList{"0012", "内科", " ", "nk", "mw"} << "0012" << qint64(0) << "";
}

void TestConditionPanel::lookupKeepsOnlyAChosenRow()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, typed);
    QFETCH(qint64, id);
    QFETCH(QString, shown);
    PanelWindow w;
    auto *edit = w.field<TInputEditBDE>("Edit_ryks");
    // The chosen row and the shown text are set separately, so each case can pair them freely.
    edit->setSelectedValues(chosen);
    edit->setText(typed);
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // Moving focus away is what makes the panel check the lookup.
    w.field<QLineEdit>("Edit_name")->setFocus(); // leaving the field
    QCOMPARE(w.panel->id(QStringLiteral("Edit_ryks")), id);
    QCOMPARE(edit->text(), shown);
}

// A department chosen, then cleared: nothing brings the old choice back, neither leaving nor
// a later Esc in its list.
void TestConditionPanel::clearedLookupStaysCleared()
{
    PanelWindow w;
    auto *edit = w.field<TInputEditBDE>("Edit_ryks");
    edit->setSelectedValues({"0012", "内科", "12", "nk", "mw"});
    edit->setText(QStringLiteral("0012"));
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.field<QLineEdit>("Edit_name")->setFocus();
    QCOMPARE(w.panel->id(QStringLiteral("Edit_ryks")), qint64(12));
    // Clearing and leaving must drop the id and the selected values together.
    edit->setFocus();
    edit->clear();
    w.field<QLineEdit>("Edit_name")->setFocus();
    QCOMPARE(w.panel->id(QStringLiteral("Edit_ryks")), qint64(0));
    QVERIFY(edit->SelectedValues().isEmpty());
    edit->setFocus();
    // Entering and leaving again without a choice must not bring back the cleared row.
    w.field<QLineEdit>("Edit_name")->setFocus();
    QCOMPARE(edit->text(), QString());
    QCOMPARE(w.panel->id(QStringLiteral("Edit_ryks")), qint64(0));
}

// Digit keys are swallowed and leave index 1, while Up, Down, Home and End move from index 1.
void TestConditionPanel::comboTakesNavigationNotText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("index");
    QTest::newRow("typed 2 swallowed") << int(Qt::Key_2) << int(Qt::NoModifier) << 1;
    QTest::newRow("typed 0 swallowed") << int(Qt::Key_0) << int(Qt::NoModifier) << 1;
    QTest::newRow("Down next entry") << int(Qt::Key_Down) << int(Qt::NoModifier) << 2;
    QTest::newRow("Up previous entry") << int(Qt::Key_Up) << int(Qt::NoModifier) << 0;
    QTest::newRow("Home first") << int(Qt::Key_Home) << int(Qt::NoModifier) << 0;
    QTest::newRow("End last") << int(Qt::Key_End) << int(Qt::NoModifier) << 2;
}

void TestConditionPanel::comboTakesNavigationNotText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, index);
    PanelWindow w;
    auto *box = w.field<TExpandComboBox>("ComboBox1");
    // Starting at index 1 lets both Up and Down show a move.
    box->setCurrentIndex(1);
    box->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box->currentIndex(), index);
    // The key must not move focus out of the combo.
    QCOMPARE(QApplication::focusWidget(), box);
}

// Blanks are trimmed: empty or blank text means no number and is not invalid, while letters, or a
// quote inside digits, mean no number and invalid.
void TestConditionPanel::numbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("empty") << "" << false << 0.0 << false;
    QTest::newRow("blanks") << "   " << false << 0.0 << false;
    QTest::newRow("number") << " 12.5 " << true << 12.5 << false;
    QTest::newRow("negative") << "-3" << true << -3.0 << false;
    QTest::newRow("text") << "abc" << false << 0.0 << true;
    QTest::newRow("quote") << "1'0" << false << 0.0 << true;
}

void TestConditionPanel::numbers()
{
    QFETCH(QString, typed);
    QFETCH(bool, present);
    QFETCH(double, value);
    QFETCH(bool, invalid);
    PanelWindow w;
    w.field<QLineEdit>("Efy000")->setText(typed);
    // number() returns an optional, and numberInvalid reports text that is not a number.
    const auto n = w.panel->number(QStringLiteral("Efy000"));
    QCOMPARE(n.has_value(), present);
    if (present)
        QCOMPARE(*n, value);
    QCOMPARE(w.panel->numberInvalid(QStringLiteral("Efy000")), invalid);
}

// Every field gets a value, then reset(today) must return each to its starting state and set the
// date to the given day.
void TestConditionPanel::resetGivesTheStartingState()
{
    PanelWindow w;
    auto *edit = w.field<TInputEditBDE>("Edit_ryks");
    edit->setSelectedValues({"0012", "内科", "12"});
    edit->setText(QStringLiteral("0012"));
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // Focusing Efy000 also moves focus off the lookup before its text is set.
    w.field<QLineEdit>("Efy000")->setFocus();
    w.field<QLineEdit>("Efy000")->setText(QStringLiteral("5"));
    w.field<TExpandComboBox>("ComboBox1")->setCurrentIndex(2);
    w.field<QLineEdit>("Edit_name")->setText(QStringLiteral("张"));
    const QDate today(2026, 12, 13);
    w.panel->reset(today);
    QCOMPARE(w.panel->id(QStringLiteral("Edit_ryks")), qint64(0));
    QCOMPARE(edit->text(), QString());
    QVERIFY(edit->SelectedValues().isEmpty());
    QCOMPARE(w.panel->text(QStringLiteral("Efy000")), QString());
    // The combo is not chosen, yet its value is the first entry's "0".
    QCOMPARE(w.panel->comboChosen(QStringLiteral("ComboBox1")), false);
    QCOMPARE(w.panel->comboValue(QStringLiteral("ComboBox1")), QStringLiteral("0"));
    QCOMPARE(w.panel->text(QStringLiteral("Edit_name")), QString());
    QCOMPARE(w.panel->date(QStringLiteral("Dtpstart")), today);
}

void TestConditionPanel::f2ChangesTheSearchedField()
{
    PanelWindow w;
    auto *edit = w.field<TInputEditBDE>("IEdtXMMC");
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // The charge-item lookup starts by searching svMC, and F2 must switch it to another field.
    QCOMPARE(edit->InputFieldIndex(), svMC);
    QTest::keyClick(edit, Qt::Key_F2);
    QVERIFY(edit->InputFieldIndex() != svMC);
    QVERIFY(!w.hint->text().isEmpty());
    QCOMPARE(edit->text(), QString()); // F2 types nothing
}

// Ward lookups carry a filter on BMXZ00, which must reach the list statement as the bound LF0 with
// value "9" rather than as text.
void TestConditionPanel::lookupFiltersAreBound()
{
    TInputEditBDE ward;
    ConfigureLookup(&ward, LookupSource::Ward);
    // The list statement is built for the text "b" in the Oracle dialect.
    const Statement st = LookupListStatement(ward.lookupQuery(), QStringLiteral("b"), OracleSql());
    QVERIFY2(st.text().contains(QStringLiteral(" and BMXZ00=:LF0")), qPrintable(st.text()));
    QCOMPARE(st.boundValue(QStringLiteral("LF0")).toString(), QStringLiteral("9"));
    TQueryOption option;
    // addFilterValue throws AppError when given condition text such as an or-clause.
    QVERIFY_THROWS_EXCEPTION(AppError,
                             option.addFilterValue(QStringLiteral("BMXZ00='0' or 1=1"), 1));
}

// The handler must read the id 31 already set, so it runs after the panel's own handling of
// leaving.
void TestConditionPanel::leaveHandlerRunsAfterThePanel()
{
    PanelWindow w;
    qint64 seen = -1;
    w.panel->setLeaveHandler(QStringLiteral("Edit_ryks"),
                             [&] { seen = w.panel->id(QStringLiteral("Edit_ryks")); });
    auto *edit = w.field<TInputEditBDE>("Edit_ryks");
    edit->setSelectedValues({"0031", "外科", "31"});
    edit->setText(QStringLiteral("0031"));
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // commitFocusedField runs the leave handling without moving focus.
    w.panel->commitFocusedField();
    QCOMPARE(seen, qint64(31));
}

QTEST_MAIN(TestConditionPanel)
#include "tst_conditionpanel.moc"
