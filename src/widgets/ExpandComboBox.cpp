/*
 * Keeps a value list beside the combo's items, so that the entry at each index stands for the
 * value at the same index. It can also swallow typed keys, so that only navigation keys reach
 * QComboBox's own handling.
 */
#include "widgets/ExpandComboBox.h"

TExpandComboBox::TExpandComboBox(QWidget *parent) : QComboBox(parent) {}

void TExpandComboBox::addEntry(const QString &caption, const QString &value)
{
    // The value goes in before addItem, so when the first item becomes current, currentValue can
    // already find its value.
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
    // Index -1 (an empty box) or an index past the value list gives an empty string instead of
    // reading out of range.
    return i >= 0 && i < m_values.size() ? m_values[i] : QString();
}

bool TExpandComboBox::selectValue(const QString &value)
{
    // indexOf finds the first match; a value whose position has no item counts as not found.
    const int i = int(m_values.indexOf(value));
    if (i < 0 || i >= count())
        return false;
    setCurrentIndex(i);
    return true;
}

bool TExpandComboBox::IsNavigationKey(const QKeyEvent &key)
{
    // The keypad flag is masked off so that keypad arrows count like the main ones; any other
    // modifier, such as Ctrl+Down, makes the key non-navigation.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        return mods == Qt::NoModifier || mods == Qt::AltModifier;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F4:
        return mods == Qt::NoModifier;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

void TExpandComboBox::keyPressEvent(QKeyEvent *event)
{
    // Swallowed keys are accepted, so they do not go on to the parent widget either.
    if (m_typingSwallowed && !IsNavigationKey(*event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}
