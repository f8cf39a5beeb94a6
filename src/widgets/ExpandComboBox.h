#pragma once

#include <QComboBox>
#include <QStringList>

// A combo box whose entries stand for values: entry i shows the caption at position i of
// the items and stands for the text at position i of `Values`. The windows fill and clear
// both together (addEntry / clearEntries); Values() is the list itself, for callers that
// keep the two in step by hand.
class TExpandComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TExpandComboBox(QWidget *parent = nullptr);

    QStringList &Values() { return m_values; }
    const QStringList &Values() const { return m_values; }
    // Copies the texts.
    void setValues(const QStringList &values) { m_values = values; }

    // One caption and its value.
    void addEntry(const QString &caption, const QString &value);
    // Captions and values together.
    void clearEntries();
    // The value of the selected entry; empty when nothing is selected or the lists are out
    // of step at that position.
    QString currentValue() const;
    // Selects the first entry with this value; false when there is none.
    bool selectValue(const QString &value);

private:
    QStringList m_values;
};
