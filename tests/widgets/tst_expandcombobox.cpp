// The combo box whose entries carry values.
#include "widgets/ExpandComboBox.h"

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
};

void TestExpandComboBox::valueOfSelectedEntry_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    QTest::newRow("全部") << 0 << "0";
    QTest::newRow("first centre") << 1 << "0101";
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
    QCOMPARE(box.Values().value(box.currentIndex()), value);
}

void TestExpandComboBox::assigningValuesCopies()
{
    TExpandComboBox box;
    QStringList source{QStringLiteral("a"), QStringLiteral("b")};
    box.setValues(source);
    source[0] = QStringLiteral("changed");
    QCOMPARE(box.Values().first(), QStringLiteral("a"));
}

void TestExpandComboBox::clearingBothKeepsPairs()
{
    TExpandComboBox box;
    box.addEntry(QStringLiteral("x"), QStringLiteral("1"));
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
    box.Values().clear(); // captions kept, values gone
    box.setCurrentIndex(1);
    QCOMPARE(box.currentValue(), QString());
}

QTEST_MAIN(TestExpandComboBox)
#include "tst_expandcombobox.moc"
