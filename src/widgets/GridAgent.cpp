/*
 * Provides a two-list dialog for picking which grid columns are shown, and an agent that fills the
 * dialog from its source grid, runs it modally and applies the result. AgentCreate rebuilds the
 * dialog and records each source column's title, field name and width in a snapshot.
 * ShowColumnDialog calls AgentCreate first, puts visible titles in the chosen list and hidden ones
 * in the available list. On accept it hands the chosen titles to applyChoice, which matches them
 * to columns through the snapshot. The dialog is deleted after each showing, and the QPointer then
 * reads null.
 */
#include "widgets/GridAgent.h"

#include "widgets/DataGrid.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

// --- dialog -----------------------------------------------------------------------------------

TGridColumnDialog::TGridColumnDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmGridColumns"));
    setWindowTitle(QStringLiteral("设置选项"));
    // The size is fixed, and every child below is placed by absolute coordinates rather than by a
    // layout.
    setFixedSize(420, 320);
    const QFont listFont(QStringLiteral("宋体"), 12);

    auto *left = new QLabel(QStringLiteral("待选字段："), this);
    left->setGeometry(24, 16, 130, 20);
    auto *right = new QLabel(QStringLiteral("选中字段："), this);
    right->setGeometry(266, 16, 130, 20);
    m_available = new QListWidget(this);
    m_available->setObjectName(QStringLiteral("lstAvailable"));
    m_chosen = new QListWidget(this);
    m_chosen->setObjectName(QStringLiteral("lstChosen"));
    // Extended selection lets Ctrl and Shift pick several entries for a single move.
    for (QListWidget *list : {m_available, m_chosen}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setFont(listFont);
    }
    m_available->setGeometry(24, 40, 130, 185);
    m_chosen->setGeometry(266, 40, 130, 185);

    struct Move
    {
        const char *name;
        const char *caption;
        bool toChosen;
        bool all;
    };
    // Each button carries its direction and whether it moves every entry; the & before a digit
    // gives it an Alt+digit shortcut.
    const Move moves[] = {{"btnInclude", ">(&1)", true, false},
                          {"btnIncludeAll", ">>(&2)", true, true},
                          {"btnExclude", "<(&3)", false, false},
                          {"btnExcludeAll", "<<(&4)", false, true}};
    // Buttons are stacked 40 pixels apart from y 56, so they sit at 56, 96, 136 and 176.
    int y = 56;
    for (const Move &m : moves) {
        auto *b = new QPushButton(QString::fromUtf8(m.caption), this);
        b->setObjectName(QString::fromLatin1(m.name));
        b->setGeometry(170, y, 80, 28);
        // With autoDefault off, a focused move button does not become the dialog's default button
        // for Enter.
        b->setAutoDefault(false);
        y += 40;
        // The flags are copied into locals so the lambda captures plain values rather than
        // referring to the array.
        const bool toChosen = m.toChosen, all = m.all;
        connect(b, &QPushButton::clicked, this, [this, toChosen, all] {
            if (toChosen)
                moveEntries(m_available, m_chosen, all);
            else
                moveEntries(m_chosen, m_available, all);
        });
    }
    // A double click moves the selected entries, or the current one, to the other list.
    connect(m_available, &QListWidget::itemDoubleClicked, this,
            [this] { moveEntries(m_available, m_chosen, false); });
    connect(m_chosen, &QListWidget::itemDoubleClicked, this,
            [this] { moveEntries(m_chosen, m_available, false); });

    auto *ok = new QPushButton(QStringLiteral("确定(&Q)"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setGeometry(226, 250, 80, 28);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(316, 250, 80, 28);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // centred on the screen
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QStringList TGridColumnDialog::chosenTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_chosen->count(); ++i)
        titles << m_chosen->item(i)->text();
    return titles;
}

void TGridColumnDialog::moveEntries(QListWidget *from, QListWidget *to, bool all)
{
    QList<int> rows;
    for (int i = 0; i < from->count(); ++i) {
        if (all || from->item(i)->isSelected())
            rows << i;
    }
    // With nothing selected, the current row is used, so a single highlighted entry can still be
    // moved.
    if (rows.isEmpty() && from->currentRow() >= 0)
        rows << from->currentRow();
    if (rows.isEmpty())
        return;
    to->clearSelection();
    // Rows are taken from the highest index down, so lower indices stay valid. Each item is
    // inserted at count minus the number still to come, which keeps the block's order. Example:
    // moving rows {1, 3} into an empty list puts row 3 at 0 - 0 = 0, then row 1 at 1 - 1 = 0,
    // giving row 1 then row 3.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        QListWidgetItem *item = from->takeItem(rows[i]);
        to->insertItem(to->count() - (int(rows.size()) - 1 - i), item);
        item->setSelected(false);
    }
    from->clearSelection();
    if (from->count() == 0) {
        from->setCurrentRow(-1);
        return;
    }
    // Example: moving rows {1, 3} out of five entries leaves three, and 3 - 1 = 2 selects the last
    // one. Moving row 0 gives -1, which is clamped to 0.
    const int select = std::clamp(rows.last() - 1, 0, from->count() - 1);
    from->setCurrentRow(select, QItemSelectionModel::ClearAndSelect);
    // Focus returns to the source list so the keyboard can go on moving entries.
    from->setFocus();
}

// --- agent ------------------------------------------------------------------------------------

TDBgridEhAgent::TDBgridEhAgent(QObject *parent) : QObject(parent) {}

TDBgridEhAgent::~TDBgridEhAgent()
{
    delete m_dialog;
}

void TDBgridEhAgent::AgentCreate()
{
    // Any earlier dialog is deleted first, so each agent has at most one.
    delete m_dialog;
    // The dialog is parented to the grid's window; with no source it is a top-level window.
    m_dialog = new TGridColumnDialog(m_source ? m_source->window() : nullptr);
    m_dialog->hide();
    // The snapshot is emptied before the source check, so with no source it stays empty.
    m_snapshot.clear();
    if (!m_source)
        return;
    // The snapshot is indexed like the grid's columns; applyChoice relies on snapshot entry c
    // describing column c.
    for (int c = 0; c < m_source->columnCount(); ++c) {
        const GridColumn &col = m_source->column(c);
        m_snapshot.append({col.title, col.fieldName, col.width});
    }
}

void TDBgridEhAgent::ShowColumnDialog()
{
    AgentCreate();
    // A grid with no columns offers nothing to choose, so the freshly built dialog is thrown away.
    if (!m_source || m_source->columnCount() == 0) {
        delete m_dialog;
        return;
    }
    QListWidget *available = m_dialog->available();
    QListWidget *chosen = m_dialog->chosen();
    for (int c = 0; c < m_source->columnCount(); ++c)
        (m_source->isColumnVisible(c) ? chosen : available)->addItem(m_source->column(c).title);
    if (available->count() > 0)
        available->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    // The m_dialog check covers the dialog being destroyed during exec, which the QPointer reports
    // as null.
    if (m_dialog->exec() == QDialog::Accepted && m_dialog)
        applyChoice(m_dialog->chosenTitles());
    delete m_dialog;
}

void TDBgridEhAgent::applyChoice(const QStringList &titles)
{
    // An empty choice, or no source grid, changes nothing.
    if (!m_source || titles.isEmpty())
        return;
    std::vector<bool> shown(std::size_t(m_source->columnCount()), false);
    for (const QString &title : titles) {
        // The break means only the first column with a matching title is shown, so of two columns
        // sharing a title only the earlier one can be shown. The loop is bounded by both the
        // snapshot and the current column count.
        for (int c = 0; c < m_snapshot.size() && c < m_source->columnCount(); ++c) {
            if (m_snapshot[c].title == title) {
                shown[std::size_t(c)] = true;
                break;
            }
        }
    }
    // Only columns whose visibility differs get a changeColumn call.
    for (int c = 0; c < m_source->columnCount(); ++c) {
        if (m_source->isColumnVisible(c) != shown[std::size_t(c)])
            m_source->changeColumn(c, [&](GridColumn &col) { col.visible = shown[std::size_t(c)]; });
    }
}
