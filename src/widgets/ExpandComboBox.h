#pragma once

#include <QComboBox>
#include <QKeyEvent>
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

    // Choosing by keyboard only: typed text (letters, digits, Space, Chinese, ...) is
    // swallowed so that no entry is picked by its first letters, while the keys that move
    // between entries go through: Up, Down, Page Up, Page Down, Home and End change the
    // entry, Alt+Down / Alt+Up / F4 open the list, Tab and Shift+Tab leave the box, Enter
    // reaches the window.
    void setTypingSwallowed(bool on) { m_typingSwallowed = on; }
    bool typingSwallowed() const { return m_typingSwallowed; }
    // True for the keys a box that swallows typing lets through.
    static bool IsNavigationKey(const QKeyEvent &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_values;
    bool m_typingSwallowed = false;
};
