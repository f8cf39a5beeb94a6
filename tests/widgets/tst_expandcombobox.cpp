// The combo box whose entries carry values.
#include "widgets/ExpandComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestExpandComboBox : public QObject
{
    Q_OBJECT
private slots:
    void valueOfSelectedEntry_data();
    void valueOfSelectedEntry();
    void assigningValuesCopies();
    void clearingBothKeepsPairs();
    void outOfStepGivesNoValue();
    void keysOfASwallowingBox_data();
    void keysOfASwallowingBox();
    void tabLeavesASwallowingBox_data();
    void tabLeavesASwallowingBox();
    void keyboardChoiceIsAnActivation();
};

namespace {

// A box of five entries, swallowing typed text, shown in a window with a field before and
// after it.
struct Panel
{
    // The window is declared first, so it is built before the three member initializers below that
    // pass &window as parent. The three widgets are its children and are deleted with it.
    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    TExpandComboBox *box = new TExpandComboBox(&window);
    QLineEdit *after = new QLineEdit(&window);

    Panel()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(box);
        layout->addWidget(after);
        // Each entry's value is the first character of its caption, so "2-異常"'s value is "2". The
        // indices 0 to 4 therefore match the values "0" to "4".
        for (const char *e : {"0-未审", "1-正常", "2-异常", "3-全部", "4-其他"})
            box->addEntry(QString::fromUtf8(e), QString::fromUtf8(e).left(1));
        // While typing is swallowed, letters, digits and Space must not pick an entry by keyboard
        // search (see the rows of keysOfASwallowingBox_data).
        box->setTypingSwallowed(true);
        window.show();
        // The Tab test checks where focus goes, so the box must start focused inside an active
        // window.
        QApplication::setActiveWindow(&window);
        box->setFocus();
    }
};

} // namespace

void TestExpandComboBox::valueOfSelectedEntry_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    QTest::newRow("全部") << 0 << "0";
    QTest::newRow("first centre") << 1 << "0101";
    // A value holding a quote, a semicolon and dashes must come back exactly as added.
    QTest::newRow("second centre") << 2 << "O'Neil;--";
}

void TestExpandComboBox::valueOfSelectedEntry()
{
    QFETCH(int, index);
    QFETCH(QString, value);
    TExpandComboBox box;
    box.addEntry(QStringLiteral("全部"), QStringLiteral("0"));
    box.addEntry(QStringLiteral("市医保"), QStringLiteral("0101"));
    box.addEntry(QStringLiteral("省医保"), QStringLiteral("O'Neil;--"));
    box.setCurrentIndex(index);
    QCOMPARE(box.currentValue(), value);
    // Values() indexed by the current index must agree with currentValue().
    QCOMPARE(box.Values().value(box.currentIndex()), value);
}

void TestExpandComboBox::assigningValuesCopies()
{
    TExpandComboBox box;
    QStringList source{QStringLiteral("a"), QStringLiteral("b")};
    box.setValues(source);
    // Changing the caller's list afterwards must not reach the box; the test expects the box to
    // keep "a".
    source[0] = QStringLiteral("changed");
    QCOMPARE(box.Values().first(), QStringLiteral("a"));
}

void TestExpandComboBox::clearingBothKeepsPairs()
{
    TExpandComboBox box;
    box.addEntry(QStringLiteral("x"), QStringLiteral("1"));
    // clearEntries must drop captions and values together; otherwise "y" at index 0 would be
    // paired with the old value "1".
    box.clearEntries();
    box.addEntry(QStringLiteral("y"), QStringLiteral("2"));
    box.setCurrentIndex(0);
    QCOMPARE(box.currentValue(), QStringLiteral("2"));
}

void TestExpandComboBox::outOfStepGivesNoValue()
{
    TExpandComboBox box;
    box.addEntry(QStringLiteral("x"), QStringLiteral("1"));
    box.addEntry(QStringLiteral("y"), QStringLiteral("2"));
    // The test relies on Values() giving the box's own list, so clearing it leaves two captions
    // with no values; index 1 must then yield an empty QString.
    box.Values().clear(); // captions kept, values gone
    box.setCurrentIndex(1);
    QCOMPARE(box.currentValue(), QString());
}

void TestExpandComboBox::keysOfASwallowingBox_data()
{
    // The columns are the starting index, the key, its modifiers, the index expected afterwards
    // and whether the popup list is expected to be visible.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("listOpen");
    QTest::newRow("Down") << 0 << int(Qt::Key_Down) << 0 << 1 << false;
    QTest::newRow("Up") << 2 << int(Qt::Key_Up) << 0 << 1 << false;
    QTest::newRow("End") << 0 << int(Qt::Key_End) << 0 << 4 << false;
    QTest::newRow("Home") << 3 << int(Qt::Key_Home) << 0 << 0 << false;
    // Page Down and Page Up move a single entry here: 0 goes to 1, and 4 goes to 3.
    QTest::newRow("Page Down") << 0 << int(Qt::Key_PageDown) << 0 << 1 << false;
    QTest::newRow("Page Up") << 4 << int(Qt::Key_PageUp) << 0 << 3 << false;
    QTest::newRow("keypad Down") << 0 << int(Qt::Key_Down) << int(Qt::KeypadModifier) << 1 << false;
    // Alt+Down and F4 open the list without changing the current index (it stays 1).
    QTest::newRow("Alt+Down opens the list")
        << 1 << int(Qt::Key_Down) << int(Qt::AltModifier) << 1 << true;
    QTest::newRow("F4 opens the list") << 1 << int(Qt::Key_F4) << 0 << 1 << true;
    // typed text picks nothing
    QTest::newRow("digit swallowed") << 0 << int(Qt::Key_3) << 0 << 0 << false;
    QTest::newRow("letter swallowed") << 0 << int(Qt::Key_Q) << 0 << 0 << false;
    QTest::newRow("Space swallowed") << 0 << int(Qt::Key_Space) << 0 << 0 << false;
    // With Ctrl held, Down is swallowed like typed text, and the index stays 0.
    QTest::newRow("Ctrl+Down swallowed")
        << 0 << int(Qt::Key_Down) << int(Qt::ControlModifier) << 0 << false;
}

void TestExpandComboBox::keysOfASwallowingBox()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, index);
    QFETCH(bool, listOpen);
    Panel panel;
    panel.box->setCurrentIndex(start);
    QTest::keyClick(panel.box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(panel.box->currentIndex(), index);
    QCOMPARE(panel.box->view()->isVisible(), listOpen);
    // The popup opened by the Alt+Down and F4 rows is closed before the Panel is destroyed.
    panel.box->hidePopup();
}

void TestExpandComboBox::tabLeavesASwallowingBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("forward");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << true;
    // Shift+Tab is sent as Key_Backtab with Shift, the form in which Qt delivers it.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false;
}

void TestExpandComboBox::tabLeavesASwallowingBox()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, forward);
    Panel panel;
    QVERIFY(panel.box->hasFocus());
    QTest::keyClick(panel.box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY((forward ? panel.after : panel.before)->hasFocus());
    // Leaving by Tab must not change the entry; Panel starts at index 0.
    QCOMPARE(panel.box->currentIndex(), 0);
}

// A window reacts to a choice made with the keyboard as to one made with the mouse.
void TestExpandComboBox::keyboardChoiceIsAnActivation()
{
    Panel panel;
    // The spy records each activated(int) emission together with its arguments.
    QSignalSpy activated(panel.box, &QComboBox::activated);
    QTest::keyClick(panel.box, Qt::Key_Down);
    QCOMPARE(activated.size(), 1);
    // first().first() is the index argument of the first emission; Down from 0 gives 1, whose
    // value is "1".
    QCOMPARE(activated.first().first().toInt(), 1);
    QCOMPARE(panel.box->currentValue(), QStringLiteral("1"));
    // The typed digit is swallowed, so no second activation is recorded.
    QTest::keyClick(panel.box, Qt::Key_5);
    QCOMPARE(activated.size(), 1);
}

// QTEST_MAIN creates the QApplication that the widgets need, then runs every private slot in
// order.
QTEST_MAIN(TestExpandComboBox)
#include "tst_expandcombobox.moc"
