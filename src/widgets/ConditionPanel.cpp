/*
 * Builds the condition fields of a business window as children of that window and gives them
 * shared keyboard and focus behaviour through one event filter. Each add call creates a widget,
 * gives it the condition's name as its object name and records a Field in a map keyed by that
 * name, so the window and its tests reach fields by that name. Focus leaving a lookup runs leave,
 * which either keeps the chosen row's id and name or empties the field, and then calls the
 * window's own leave handler. Enter follows the links set by addEnterChain. The value readers
 * return an empty or zero value for an unknown name, except kind, which throws.
 */
#include "widgets/ConditionPanel.h"

#include "app/AppError.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/InputEditBDE.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Return and the keypad's Enter count alike, and the modifiers are not checked, so Shift+Enter
// also counts.
bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// While a lookup's list is open, focus changes and Enter belong to the list, so the filter lets
// those events through untouched.
bool popupOpen(const TInputEditBDE *edit)
{
    return edit->popup() && edit->popup()->isVisible();
}

} // namespace

// The panel is a child of the window, so it is destroyed with it, and every field widget is
// created as a child of the same window.
ConditionPanel::ConditionPanel(QWidget *window) : QObject(window), m_window(window) {}

ConditionPanel::~ConditionPanel() = default;

// Names the widget, watches its events and creates its Field. A second declaration of the same
// name throws AppError before the widget is touched, so a duplicate never replaces the first
// field.
ConditionPanel::Field &ConditionPanel::declare(const QString &name, ConditionKind kind,
                                               QWidget *widget)
{
    if (m_fields.count(name))
        throw AppError(QStringLiteral("The condition %1 is declared twice").arg(name));
    widget->setObjectName(name);
    widget->installEventFilter(this);
    Field &f = m_fields[name];
    f.kind = kind;
    f.widget = widget;
    return f;
}

QDateEdit *ConditionPanel::addDate(const QString &name)
{
    auto *edit = new QDateEdit(m_window);
    // The calendar popup is switched on, so a calendar can be opened from the field as well as
    // typing into it.
    edit->setCalendarPopup(true);
    declare(name, ConditionKind::Date, edit);
    return edit;
}

TInputEditBDE *ConditionPanel::addLookup(const QString &name, LookupSource source)
{
    auto *edit = new TInputEditBDE(m_window);
    ConfigureLookup(edit, source);
    Field &f = declare(name, ConditionKind::Lookup, edit);
    // The source is stored because leave uses it to find the id and name columns of the chosen
    // row.
    f.source = source;
    return edit;
}

// Declared as a Lookup but marked resolvedByWindow, so leave skips the id check and the window's
// leave handler alone decides what the text means. No lookup source is configured, and the Field's
// source keeps its default.
TInputEditBDE *ConditionPanel::addCodeField(const QString &name)
{
    auto *edit = new TInputEditBDE(m_window);
    edit->setActAsEdit(true);
    Field &f = declare(name, ConditionKind::Lookup, edit);
    f.resolvedByWindow = true;
    return edit;
}

TExpandComboBox *ConditionPanel::addCombo(const QString &name)
{
    auto *box = new TExpandComboBox(m_window);
    box->setTypingSwallowed(true); // chosen by the keys that move between entries only
    declare(name, ConditionKind::Combo, box);
    return box;
}

QLineEdit *ConditionPanel::addText(const QString &name)
{
    auto *edit = new QLineEdit(m_window);
    declare(name, ConditionKind::Text, edit);
    return edit;
}

QLineEdit *ConditionPanel::addNumber(const QString &name)
{
    auto *edit = new QLineEdit(m_window);
    declare(name, ConditionKind::Number, edit);
    return edit;
}

// Links each name to the one after it. The last name gets no link of its own, so Enter there is
// left to the widget. A name that is not declared, or is already linked from an earlier chain,
// throws, and the links made before the throw stay in place. Example: {"a", "b", "btn"} links a to
// b and b to btn. The final name need not be a declared field, because enterPressed also searches
// the window's children for it.
void ConditionPanel::addEnterChain(const QStringList &names)
{
    for (int i = 0; i + 1 < names.size(); ++i) {
        Field *f = find(names[i]);
        if (!f)
            throw AppError(QStringLiteral("No condition named %1").arg(names[i]));
        if (f->inChain)
            throw AppError(QStringLiteral("The condition %1 is in two chains").arg(names[i]));
        f->inChain = true;
        f->next = names[i + 1];
    }
}

// An unknown name is silently ignored, and a later call replaces the earlier handler.
void ConditionPanel::setLeaveHandler(const QString &name, std::function<void()> handler)
{
    if (Field *f = find(name))
        f->leave = std::move(handler);
}

// Only lookups take a mode label. For any other kind, or for an unknown name, the call does
// nothing.
void ConditionPanel::setInputModeKey(const QString &name, QLabel *label)
{
    if (Field *f = find(name); f && f->kind == ConditionKind::Lookup)
        f->modeLabel = label;
}

const ConditionPanel::Field *ConditionPanel::find(const QString &name) const
{
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? nullptr : &it->second;
}

ConditionPanel::Field *ConditionPanel::find(const QString &name)
{
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? nullptr : &it->second;
}

// A linear search over all fields by widget pointer. The filter calls it for every focus and key
// event on a watched widget.
ConditionPanel::Field *ConditionPanel::fieldOf(const QObject *widget)
{
    for (auto &[name, f] : m_fields) {
        if (f.widget == widget)
            return &f;
    }
    return nullptr;
}

QWidget *ConditionPanel::field(const QString &name) const
{
    const Field *f = find(name);
    return f ? f->widget.data() : nullptr;
}

ConditionKind ConditionPanel::kind(const QString &name) const
{
    const Field *f = find(name);
    if (!f)
        throw AppError(QStringLiteral("No condition named %1").arg(name));
    return f->kind;
}

// 0 stands both for no chosen row and for an unknown name.
qint64 ConditionPanel::id(const QString &name) const
{
    const Field *f = find(name);
    return f ? f->id : 0;
}

double ConditionPanel::decimalId(const QString &name) const
{
    const Field *f = find(name);
    return f ? f->decimalId : 0;
}

// Blank text gives no value, and text that does not parse as a double also gives none;
// numberInvalid is what tells these two cases apart. Example: "12.5" gives 12.5, "  " gives
// nothing, and "1,2" gives nothing and counts as invalid.
std::optional<double> ConditionPanel::number(const QString &name) const
{
    const QString t = text(name).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool ConditionPanel::numberInvalid(const QString &name) const
{
    return !text(name).trimmed().isEmpty() && !number(name);
}

// Line edits give their text, combo boxes their shown text, and date edits eight digits in
// yyyyMMdd order. Any other widget, a widget already destroyed, or an unknown name gives an empty
// string.
QString ConditionPanel::text(const QString &name) const
{
    const Field *f = find(name);
    if (!f || !f->widget)
        return QString();
    if (auto *line = qobject_cast<QLineEdit *>(f->widget))
        return line->text();
    if (auto *box = qobject_cast<QComboBox *>(f->widget))
        return box->currentText();
    if (auto *date = qobject_cast<QDateEdit *>(f->widget))
        return date->date().toString(QStringLiteral("yyyyMMdd"));
    return QString();
}

QDate ConditionPanel::date(const QString &name) const
{
    const Field *f = find(name);
    auto *edit = f ? qobject_cast<QDateEdit *>(f->widget) : nullptr;
    return edit ? edit->date() : QDate();
}

QString ConditionPanel::comboValue(const QString &name) const
{
    const Field *f = find(name);
    auto *box = f ? qobject_cast<TExpandComboBox *>(f->widget) : nullptr;
    return box ? box->currentValue() : QString();
}

// The first entry counts as no choice: index 0 gives false, and so does any field that is not a
// TExpandComboBox.
bool ConditionPanel::comboChosen(const QString &name) const
{
    const Field *f = find(name);
    auto *box = f ? qobject_cast<TExpandComboBox *>(f->widget) : nullptr;
    return box && box->currentIndex() > 0;
}

// The stored id is dropped first, then the selection and text are cleared. A widget of any other
// type keeps what it shows but still loses the id.
void ConditionPanel::clearField(const QString &name)
{
    Field *f = find(name);
    if (!f || !f->widget)
        return;
    f->id = 0;
    f->decimalId = 0;
    if (auto *lookup = qobject_cast<TInputEditBDE *>(f->widget))
        lookup->setSelectedValues({});
    if (auto *line = qobject_cast<QLineEdit *>(f->widget))
        line->clear();
}

// The casts rely on each kind having been created by its own add method. Dates take today, combo
// boxes their first entry, and every other kind goes through clearField.
void ConditionPanel::reset(const QDate &today)
{
    for (auto &[name, f] : m_fields) {
        if (!f.widget)
            continue;
        switch (f.kind) {
        case ConditionKind::Date:
            static_cast<QDateEdit *>(f.widget.data())->setDate(today);
            break;
        case ConditionKind::Combo:
            static_cast<QComboBox *>(f.widget.data())->setCurrentIndex(0);
            break;
        case ConditionKind::Lookup:
        case ConditionKind::Text:
        case ConditionKind::Number:
            clearField(name);
            break;
        }
    }
}

// Runs the same leave step that FocusOut runs, for the field that holds the focus. When no panel
// field has the focus, nothing happens.
void ConditionPanel::commitFocusedField()
{
    QWidget *focused = QApplication::focusWidget();
    if (Field *f = fieldOf(focused))
        leave(*f);
}

// A lookup keeps a condition only while a row is chosen and its text shows: otherwise it is
// emptied, its chosen row forgotten too (so that nothing brings an old choice back).
void ConditionPanel::leave(Field &f)
{
    // Fields made by addCodeField skip this and go straight to the window's handler.
    if (f.kind == ConditionKind::Lookup && !f.resolvedByWindow) {
        auto *edit = static_cast<TInputEditBDE *>(f.widget.data());
        const QStringList &v = edit->SelectedValues();
        const int idColumn = LookupIdColumn(f.source);
        const int nameColumn = LookupNameColumn(f.source);
        // A row counts as chosen only when there are selected values and the edit shows text. When
        // the source has an id column, that column must also be non-blank. A negative id column
        // means the source has no id, and chosen rows then give id 0.
        const bool chosen = !v.isEmpty() && !edit->text().trimmed().isEmpty() &&
                            (idColumn < 0 || !v.value(idColumn).trimmed().isEmpty());
        if (chosen) {
            // The id is kept as a double and cut to an integer for id(): "1002" gives 1002 and
            // 1002, while "12.7" gives 12.7 and 12. The shown text is then replaced by the row's
            // name column, which replaces whatever was typed.
            f.decimalId = idColumn < 0 ? 0 : v.value(idColumn).trimmed().toDouble();
            f.id = qint64(f.decimalId);
            edit->setText(v.value(nameColumn));
        } else {
            f.id = 0;
            f.decimalId = 0;
            edit->clear();
            edit->setSelectedValues({});
        }
    }
    // The window's handler runs after the panel has settled the id and text, and it runs for
    // fields of every kind.
    if (f.leave)
        f.leave();
}

// Returns true when Enter is consumed. A field with no link returns false, so the widget handles
// Enter itself, and an open lookup list also returns false, so Enter picks from the list. The
// target is a declared field first, then any child of the window with that object name. If neither
// exists, Enter is still consumed.
bool ConditionPanel::enterPressed(Field &f)
{
    if (f.next.isEmpty())
        return false;
    if (auto *edit = qobject_cast<TInputEditBDE *>(f.widget); edit && popupOpen(edit))
        return false;
    QWidget *next = nullptr;
    if (const Field *n = find(f.next))
        next = n->widget;
    if (!next)
        next = m_window->findChild<QWidget *>(f.next);
    if (next)
        next->setFocus(Qt::TabFocusReason);
    return true;
}

// Only focus events and key presses on watched widgets are examined. The only paths that return
// true are F2 on a lookup with a mode label and a consumed Enter, so widgets still receive all
// their other events.
bool ConditionPanel::eventFilter(QObject *watched, QEvent *event)
{
    Field *f = nullptr;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
        f = fieldOf(watched);
        break;
    default:
        return false;
    }
    if (!f || !f->widget)
        return false;
    auto *edit =
        f->kind == ConditionKind::Lookup ? static_cast<TInputEditBDE *>(f->widget.data()) : nullptr;

    if (event->type() == QEvent::FocusIn) {
        // Entering the field, not the focus coming back from its list or another window: a
        // mode chosen with F2 stays while the operator picks from the list.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (f->modeLabel && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            SetInputMode(edit, f->modeLabel, true);
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        // Focus moving into the open list is not treated as leaving, so the id and text stay as
        // they are while the operator picks.
        if (edit && popupOpen(edit))
            return false;
        leave(*f);
        return false;
    }

    auto *key = static_cast<QKeyEvent *>(event);
    if (edit) {
        // Typing searches; Space opens the list (a code field is typed into as it is).
        edit->setActAsEdit(f->resolvedByWindow || key->key() != Qt::Key_Space);
        // F2 switches the searched field and is consumed, so the edit never receives it.
        if (f->modeLabel && key->key() == Qt::Key_F2) {
            SetInputMode(edit, f->modeLabel, false);
            return true;
        }
    }
    if (isEnter(key))
        return enterPressed(*f);
    return false;
}
