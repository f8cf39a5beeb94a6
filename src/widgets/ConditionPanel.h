#pragma once

#include "widgets/StandardLookups.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QWidget;
class TExpandComboBox;
class TInputEditBDE;

// What kind of condition a field holds.
enum class ConditionKind
{
    Date,   // a date picker
    Lookup, // a lookup edit on a standard source; the chosen row's id is the condition
    Combo,  // a combo box whose entries carry values; typed text is swallowed
    Text,   // free text
    Number, // a number, or nothing
};

// The conditions of a business window (audit, analysis, report): it makes the fields, and
// owns what every such window does with them — Enter moving on along the field order, a
// lookup left with no chosen row emptied (its id 0, the text shown and the condition applied
// always agreeing), F2 choosing a lookup's searched field, combo boxes taking no typed text,
// the reset to the starting state. The window places the fields in its own layout and reads
// the values when it builds its statement.
//
// Fields are known by their object names, as the window's tests find them.
class ConditionPanel : public QObject
{
    Q_OBJECT
public:
    explicit ConditionPanel(QWidget *window);
    ~ConditionPanel() override;

    // --- declaring the fields (each is made as a child of the window, named `name`)
    QDateEdit *addDate(const QString &name);
    TInputEditBDE *addLookup(const QString &name, LookupSource source);
    // A lookup edit used as a plain field whose text the window resolves itself on leaving
    // (a stay number, say): see setLeaveHandler.
    TInputEditBDE *addCodeField(const QString &name);
    TExpandComboBox *addCombo(const QString &name);
    QLineEdit *addText(const QString &name);
    QLineEdit *addNumber(const QString &name);

    // Enter in a field of `names` moves the focus to the next one (the last one moves to
    // nowhere unless it is a button, which Enter then presses). A field may sit in one chain.
    void addEnterChain(const QStringList &names);
    // Runs after the panel's own handling when the focus leaves the field (not into its
    // popup list).
    void setLeaveHandler(const QString &name, std::function<void()> handler);
    // The lookup's searched field follows F2, with the hint shown in `label`; entering the
    // field starts with the name.
    void setInputModeKey(const QString &name, QLabel *label);

    // --- values
    QWidget *field(const QString &name) const;
    ConditionKind kind(const QString &name) const;
    // A lookup's chosen id (0 when none); a number field's value (nothing when empty).
    qint64 id(const QString &name) const;
    double decimalId(const QString &name) const;
    std::optional<double> number(const QString &name) const;
    // True when a number field holds text that is not a number.
    bool numberInvalid(const QString &name) const;
    QString text(const QString &name) const;
    QDate date(const QString &name) const;
    // A combo box's value, and whether an entry other than the first ("全部") is chosen.
    QString comboValue(const QString &name) const;
    bool comboChosen(const QString &name) const;

    // Every field to its starting state: lookups and texts empty, dates `today`, combo boxes
    // on their first entry.
    void reset(const QDate &today);
    // A lookup or text field emptied (its id 0).
    void clearField(const QString &name);

    // Applies the leave handling of the field that has the focus (a query button runs it
    // before reading the conditions).
    void commitFocusedField();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Field
    {
        ConditionKind kind;
        QPointer<QWidget> widget;
        LookupSource source = LookupSource::Department;
        bool resolvedByWindow = false; // addCodeField
        qint64 id = 0;
        double decimalId = 0;
        QLabel *modeLabel = nullptr;
        std::function<void()> leave;
        QString next; // Enter moves here
        bool inChain = false;
    };
    Field &declare(const QString &name, ConditionKind kind, QWidget *widget);
    const Field *find(const QString &name) const;
    Field *find(const QString &name);
    Field *fieldOf(const QObject *widget);
    void leave(Field &field);
    bool enterPressed(Field &field);

    QWidget *m_window;
    std::map<QString, Field> m_fields; // by object name
};
