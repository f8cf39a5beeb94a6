#include "widgets/ExpandComboBox.h"

TExpandComboBox::TExpandComboBox(QWidget *parent) : QComboBox(parent) {}

void TExpandComboBox::addEntry(const QString &caption, const QString &value)
{
    m_values.append(value);
    addItem(caption);
}

void TExpandComboBox::clearEntries()
{
    clear();
    m_values.clear();
}

QString TExpandComboBox::currentValue() const
{
    const int i = currentIndex();
    return i >= 0 && i < m_values.size() ? m_values[i] : QString();
}

bool TExpandComboBox::selectValue(const QString &value)
{
    const int i = int(m_values.indexOf(value));
    if (i < 0 || i >= count())
        return false;
    setCurrentIndex(i);
    return true;
}
