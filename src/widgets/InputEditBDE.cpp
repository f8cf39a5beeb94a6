/*
 * Implements a lookup edit and its popup list. In list mode the edit accepts only code-like keys.
 * When a letter, digit, "%", "." or Space is released, it moves its text into the popup's search
 * box, clears itself and shows the popup on a queued call. The popup re-queries the edit's table
 * on each search change. Choosing a row stores all of the row's values in the edit's
 * SelectedValues, puts the first value in the field, hides the popup and posts a synthetic Enter
 * to the edit. m_postedEnters lets keyPressEvent tell that posted Enter from a typed one and pass
 * it on to the window. With EnterBh, Enter first resolves the text as a code and opens the popup
 * only when that fails.
 */
#include "widgets/InputEditBDE.h"

#include "db/DataSet.h"
#include "db/SqlDialect.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Read once per run: the first list column is bold.
int g_boldFirstColumn = -1; // -1 not read yet, 0 no, 1 yes

// Indexed by the TSRMValue and TPPFXValue numbers: the menu loops map position i to value i, and
// updateButtons indexes the captions by the current value, so the order here must follow the
// enums.
const char *const InputCaptions[] = {"编码", "名称", "拼音", "五笔", "所有"};
const char *const InputMenu[] = {"编码", "名称", "拼音码", "五笔码", "所有"};
const char *const MatchCaptions[] = {"向后", "前后", "完全"};
const char *const MatchMenu[] = {"向后模糊匹配", "前后模糊匹配", "完全模糊匹配"};

// Qt's key codes for A–Z and 0–9 are consecutive, so a range test covers each letter or digit.
bool isLetterKey(int key) { return key >= Qt::Key_A && key <= Qt::Key_Z; }
bool isDigitKey(int key) { return key >= Qt::Key_0 && key <= Qt::Key_9; }

// Drops everything up to the first dot: "T.CODE" gives "CODE", and "a.b.c" gives "b.c". A name
// without a dot comes back unchanged.
QString withoutTablePrefix(const QString &field)
{
    const int dot = int(field.indexOf(u'.'));
    return dot >= 0 ? field.mid(dot + 1) : field;
}

} // namespace

// --- popup --------------------------------------------------------------------------------

TfrmdisplayinputBDE::TfrmdisplayinputBDE(TInputEditBDE *edit)
    : QWidget(edit, Qt::Popup | Qt::FramelessWindowHint), m_edit(edit)
{
    setObjectName(QStringLiteral("frmdisplayinputBDE"));
    setWindowTitle(QStringLiteral("辅助输入法提示"));
    // Only the height stays; showForEdit sets the width again on every showing.
    resize(OwnWidth, 289);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("edtSearch"));
    m_firstField = new QLineEdit(this);
    m_firstField->setObjectName(QStringLiteral("edtFirstField"));
    // The first field only echoes the current row (see currentMoved). Like the two buttons, it
    // takes no focus, so clicking it leaves typing in the search box.
    m_firstField->setReadOnly(true);
    m_firstField->setFocusPolicy(Qt::NoFocus);

    m_inputButton = new QToolButton(this);
    m_inputButton->setObjectName(QStringLiteral("btnInputField"));
    m_inputButton->setToolTip(QStringLiteral("切换输入码(CTRL+M)"));
    // Clicking the button's face emits clicked, which cycles the value; its arrow opens the menu
    // to pick one directly.
    m_inputButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_inputButton->setFocusPolicy(Qt::NoFocus);
    auto *inputMenu = new QMenu(m_inputButton);
    for (int i = 0; i < 5; ++i) {
        QAction *a = inputMenu->addAction(QString::fromUtf8(InputMenu[i]));
        // i is captured by value, so each action sets the value at its own menu position.
        connect(a, &QAction::triggered, this, [this, i] { setInputField(TSRMValue(i)); });
    }
    m_inputButton->setMenu(inputMenu);
    connect(m_inputButton, &QToolButton::clicked, this, &TfrmdisplayinputBDE::cycleInputField);

    m_matchButton = new QToolButton(this);
    m_matchButton->setObjectName(QStringLiteral("btnMatch"));
    m_matchButton->setToolTip(QStringLiteral("切换匹配方向(CTRL+P)"));
    m_matchButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_matchButton->setFocusPolicy(Qt::NoFocus);
    auto *matchMenu = new QMenu(m_matchButton);
    for (int i = 0; i < 3; ++i) {
        QAction *a = matchMenu->addAction(QString::fromUtf8(MatchMenu[i]));
        connect(a, &QAction::triggered, this, [this, i] { setMatchDirection(TPPFXValue(i)); });
    }
    m_matchButton->setMenu(matchMenu);
    connect(m_matchButton, &QToolButton::clicked, this, &TfrmdisplayinputBDE::cycleMatchDirection);

    // The alias given here is replaced in showEvent, since the edit's DataBaseName can change
    // after the popup is built.
    m_list = new DataSet(edit->DataBaseName(), this);
    m_grid = new TDBGridEh(this);
    m_grid->setObjectName(QStringLiteral("grdList"));
    m_grid->setDataSet(m_list);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row numbers start at 0 to match Ctrl+digit, which chooses list row n counted from 0.
    m_grid->setRowNumberBase(0);
    m_grid->verticalHeader()->show();
    m_grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->installEventFilter(this);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { chooseCurrent(); });
    // After any move of the current row, the first-field box and the memo follow it.
    connect(m_list, &DataSet::afterMove, this, &TfrmdisplayinputBDE::currentMoved);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memList"));
    m_memo->setReadOnly(true);
    m_memo->setFocusPolicy(Qt::NoFocus);
    m_memo->setMaximumHeight(60);
    m_memo->hide();

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    buttons->addWidget(m_firstField, 1);
    buttons->addWidget(m_inputButton);
    buttons->addWidget(m_matchButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(m_search);
    layout->addLayout(buttons);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_memo);

    m_search->installEventFilter(this);
    // Each edit of the search text re-queries, except text set through setSearchText or text
    // holding a space (see searchChanged).
    connect(m_search, &QLineEdit::textChanged, this, &TfrmdisplayinputBDE::searchChanged);
}

TfrmdisplayinputBDE::~TfrmdisplayinputBDE() = default;

void TfrmdisplayinputBDE::setSearchText(const QString &text)
{
    // The flag makes searchChanged skip this change; showForEdit then queries once itself.
    m_settingText = true;
    m_search->setText(text);
    m_settingText = false;
}

QString TfrmdisplayinputBDE::searchText() const
{
    return m_search->text();
}

// QRect's right() and bottom() are inclusive, hence the +1s. For example, an edit at (100,200) of
// 120x24 gives left 99 and top 222. A 400x289 popup on a 1600x1000 screen fits there. If the edit
// sits at y 900, then 922+289 > 1000, so the top becomes 900-2-289 = 609. The top is never raised
// above 0.
QPoint TfrmdisplayinputBDE::PopupPosition(const QRect &editRect, const QSize &popupSize, const QRect &screen)
{
    int left = editRect.left() - 1;
    int top = editRect.bottom() + 1 - 2;
    if (left + popupSize.width() > screen.right() + 1)
        left = screen.right() + 1 - popupSize.width();
    if (left < 0)
        left = 1;
    if (top + popupSize.height() > screen.bottom() + 1)
        top = editRect.top() - 2 - popupSize.height();
    return {left, top};
}

QRect TfrmdisplayinputBDE::screenArea() const
{
    // Falls back from the edit's screen to the primary screen, and then to a fixed 1600x1000 area.
    const QScreen *screen = m_edit->screen() ? m_edit->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1600, 1000);
}

void TfrmdisplayinputBDE::placeUnderEdit()
{
    // A Qt::Popup is a top-level window, so the edit's rectangle is taken in global coordinates.
    const QRect editRect(m_edit->mapToGlobal(QPoint(0, 0)), m_edit->size());
    move(PopupPosition(editRect, size(), screenArea()));
}

void TfrmdisplayinputBDE::showForEdit()
{
    // the popup's own width unless the edit gives one; a wider list of the last showing
    // does not stay
    resize(m_edit->DispWinWidth() > 0 ? m_edit->DispWinWidth() : OwnWidth, height());
    // The popup is placed after the resize so the overflow checks use the new width.
    placeUnderEdit();
    show();
    raise();
    activateWindow();
    // show() has already run showEvent, which rebuilt the columns, so this query fits and widens
    // the current set.
    query();
    m_search->setFocus();
    // The cursor goes to the end without a selection, so the next key extends the text moved over
    // from the edit.
    m_search->end(false);
}

void TfrmdisplayinputBDE::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_closing = false;
    m_list->setConnectionAlias(m_edit->DataBaseName());
    updateButtons();
    // Set to 0 before trying, so a failed or missing read counts as "no" and is not retried in
    // this run.
    if (g_boldFirstColumn < 0) {
        g_boldFirstColumn = 0;
        try {
            DataSet parameter(m_edit->DataBaseName());
            parameter.setStatement(BoldFirstColumnStatement());
            parameter.open();
            // Only the exact text "Y" in the first field of the first row turns bold on.
            if (!parameter.isEmpty() && parameter.value(0).toString() == QStringLiteral("Y"))
                g_boldFirstColumn = 1;
        } catch (const std::exception &) {
            // the parameter is optional
        }
    }
    // The columns are rebuilt on every showing, since the edit's QueryOption may have changed
    // since the last one.
    buildColumns();
}

void TfrmdisplayinputBDE::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
}

void TfrmdisplayinputBDE::updateButtons()
{
    // The current values index the caption arrays, so they must lie in 0..4 and 0..2.
    m_inputButton->setText(QString::fromUtf8(InputCaptions[m_edit->InputFieldIndex()]));
    m_matchButton->setText(QString::fromUtf8(MatchCaptions[m_edit->PPFX()]));
    const auto inputActions = m_inputButton->menu()->actions();
    for (int i = 0; i < inputActions.size(); ++i) {
        inputActions[i]->setCheckable(true);
        inputActions[i]->setChecked(i == m_edit->InputFieldIndex());
    }
    const auto matchActions = m_matchButton->menu()->actions();
    for (int i = 0; i < matchActions.size(); ++i) {
        matchActions[i]->setCheckable(true);
        matchActions[i]->setChecked(i == m_edit->PPFX());
    }
}

void TfrmdisplayinputBDE::buildColumns()
{
    const TQueryOption &o = m_edit->QueryOption();
    m_grid->clearColumns();
    // One column per configured field, in option order; fitColumns relies on column c matching
    // option field c. Negative widths become 0.
    for (int i = 0; i < o.FieldNumber; ++i) {
        const int c = m_grid->addColumn(withoutTablePrefix(o.fieldName(i)), o.fieldTitle(i),
                                        std::max(0, o.fieldWidth(i)));
        // a column given without a title is a value for the window (an id), not for reading
        m_grid->changeColumn(c, [&](GridColumn &col) {
            // A column is hidden unless its shown flag is set and its title is not blank.
            col.visible = o.fieldShown(i) && !o.fieldTitle(i).trimmed().isEmpty();
        });
    }
    // An empty color field name passes an empty string, which leaves no field for row colors.
    m_grid->setRowColorField(o.ColorFieldName.isEmpty() ? QString() : withoutTablePrefix(o.ColorFieldName));
    m_memo->setVisible(o.DisplayMemo && !o.MemoFieldName.isEmpty());
    m_grid->setBoldFirstColumn(g_boldFirstColumn == 1);
    fitColumns();
}

int TfrmdisplayinputBDE::listChrome() const
{
    // the popup's margins, the list's frame and its row numbers, whose width follows the
    // rows listed
    const int rowNumbers =
        m_grid->verticalHeader()->isHidden() ? 0 : m_grid->verticalHeader()->sizeHint().width();
    // width() - grid width is the room outside the grid. For example, a 400 popup with a 398 grid,
    // frame 1 and a 20-pixel header gives 2 + 2 + 20 = 24.
    return width() - m_grid->width() + 2 * m_grid->frameWidth() + rowNumbers;
}

void TfrmdisplayinputBDE::fitColumns()
{
    // With auto-fit off, the given widths stay as the columns' pixel widths.
    if (!m_edit->DispWinAutoFitColWidth())
        return;
    // the columns' given widths are proportions of the room the list leaves them
    const TQueryOption &o = m_edit->QueryOption();
    int total = 0;
    for (int c = 0; c < m_grid->columnCount() && c < o.FieldNumber; ++c) {
        if (m_grid->isColumnVisible(c))
            total += std::max(0, o.fieldWidth(c));
    }
    if (total <= 0)
        return;
    // Each visible column gets its share of the room: given widths 80 and 160 with 360 pixels
    // available become 120 and 240. Integer division can leave the sum a few pixels short.
    const int available = std::max(0, width() - listChrome());
    for (int c = 0; c < m_grid->columnCount() && c < o.FieldNumber; ++c) {
        if (m_grid->isColumnVisible(c))
            m_grid->setColumnWidth(c, std::max(0, o.fieldWidth(c)) * available / total);
    }
}

void TfrmdisplayinputBDE::applyShowAllFields()
{
    const TQueryOption &o = m_edit->QueryOption();
    // With ShowAllFields, each code, pinyin or wubi column is shown only when it is the field
    // being searched; the others are hidden.
    if (!o.ShowAllFields)
        return;
    const QString searched = LookupSearchField(o, m_edit->InputFieldIndex());
    for (const QString &code : {o.InputFieldBM, o.InputFieldPYM, o.InputFieldWBM}) {
        if (code.isEmpty())
            continue;
        const int c = m_grid->columnOfField(withoutTablePrefix(code));
        // A code field with no column in the list gives -1 and is skipped.
        if (c >= 0)
            m_grid->setColumnVisible(c, code.compare(searched, Qt::CaseInsensitive) == 0);
    }
}

void TfrmdisplayinputBDE::query()
{
    // If asking the list for its dialect throws, Oracle syntax is used, so a statement is still
    // built and kept in m_lastStatement.
    m_lastStatement = LookupListStatement(m_edit->lookupQuery(), m_search->text(),
                                          [this]() -> const SqlDialect & {
                                              try {
                                                  return m_list->dialect();
                                              } catch (const std::exception &) {
                                                  return OracleSql();
                                              }
                                          }());
    try {
        m_list->setStatement(m_lastStatement);
        m_list->open();
        m_list->first();
    } catch (const std::exception &) {
        // A failed query leaves the list closed, and each step below checks isOpen or tolerates an
        // empty list.
        m_list->close(); // the list stays empty
    }
    // The order matters: visibility first, then proportional widths over the visible columns, then
    // widening, so entries that need more room win over the proportions.
    applyShowAllFields();
    fitColumns();
    widenToEntries();
    // Row 0 becomes current in the first visible column, so the current cell never lands on a
    // hidden column.
    if (m_list->isOpen() && !m_list->isEmpty())
        m_grid->setCurrentIndex(
            m_grid->model()->index(0, std::max(0, m_grid->firstVisibleColumn())));
    // This is called even for an empty or failed list, so the first-field box and the memo are
    // cleared.
    currentMoved();
}

void TfrmdisplayinputBDE::widenToEntries()
{
    if (!m_list->isOpen())
        return;
    const QFontMetrics cells(m_grid->font());
    const QFontMetrics titles(m_grid->horizontalHeader()->font());
    const int margin =
        2 * m_grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_grid) + 8;
    int columns = 0;
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        if (!m_grid->isColumnVisible(c))
            continue;
        const int field = m_grid->fieldOfColumn(c);
        // A column needs the wider of its title and its longest entry, plus a margin. For example,
        // a 30-pixel title, a 150-pixel entry and a 14-pixel margin give 164. A column with no
        // field (-1) is measured by its title alone.
        int needed = titles.horizontalAdvance(m_grid->column(c).title) + margin;
        for (int p = 0; field >= 0 && p < m_list->recordCount(); ++p)
            needed = std::max(
                needed,
                cells.horizontalAdvance(m_list->displayTextAt(m_list->rowAt(p), field)) + margin);
        // Columns only widen here; one wider than its content keeps its width.
        if (needed > m_grid->columnWidth(c))
            m_grid->setColumnWidth(c, needed);
        columns += m_grid->columnWidth(c);
    }
    // the popup grows to hold its columns, as far as the screen allows; it never shrinks
    // while it is shown
    const int wanted = std::min(columns + listChrome(), screenArea().width());
    if (wanted <= width())
        return;
    resize(wanted, height());
    if (isVisible())
        placeUnderEdit();
}

void TfrmdisplayinputBDE::currentMoved()
{
    if (!m_list->isOpen() || m_list->isEmpty() || m_list->currentRow() < 0) {
        m_firstField->clear();
        m_memo->clear();
        return;
    }
    // Field 0 is also what chooseCurrent puts into the edit.
    m_firstField->setText(m_list->value(0).toString());
    const TQueryOption &o = m_edit->QueryOption();
    // The memo text is the field just after the FieldNumber list fields, read only when the
    // dataset has that field.
    if (o.DisplayMemo && !o.MemoFieldName.isEmpty() && o.FieldNumber < m_list->fieldCount())
        m_memo->setPlainText(m_list->value(o.FieldNumber).toString());
}

void TfrmdisplayinputBDE::searchChanged(const QString &text)
{
    // Text containing a space keeps the current list as it is, without a query.
    if (m_settingText || text == QStringLiteral(" ") || text.contains(u' '))
        return;
    query();
}

void TfrmdisplayinputBDE::setInputField(TSRMValue value)
{
    // The value is stored in the edit's lookup query, so later showings and resolveDirectly use it
    // too.
    m_edit->setInputFieldIndex(value);
    updateButtons();
    query();
}

void TfrmdisplayinputBDE::setMatchDirection(TPPFXValue value)
{
    m_edit->setPPFX(value);
    updateButtons();
    query();
}

void TfrmdisplayinputBDE::cycleInputField()
{
    // Wraps around: from 4 back to 0 here, and from 2 back to 0 for the match direction.
    setInputField(TSRMValue((int(m_edit->InputFieldIndex()) + 1) % 5));
}

void TfrmdisplayinputBDE::cycleMatchDirection()
{
    setMatchDirection(TPPFXValue((int(m_edit->PPFX()) + 1) % 3));
}

void TfrmdisplayinputBDE::moveCurrent(int delta)
{
    if (!m_list->isOpen() || m_list->isEmpty())
        return;
    // Clamped to the first and last row: from row 2 of 10, a page of 7 up lands on 0.
    const int target = std::clamp(m_list->currentPosition() + delta, 0, m_list->recordCount() - 1);
    m_grid->setCurrentIndex(m_grid->model()->index(target, std::max(0, m_grid->currentColumnIndex())));
}

bool TfrmdisplayinputBDE::handleKey(QKeyEvent *key)
{
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const int k = key->key();
    // Ctrl+3 chooses row 3, the fourth row. A digit with no such row does nothing, but the key is
    // still consumed.
    if (ctrl && isDigitKey(k)) {
        chooseRow(k - Qt::Key_0);
        return true;
    }
    if (ctrl && k == Qt::Key_M) {
        cycleInputField();
        return true;
    }
    if (ctrl && k == Qt::Key_P) {
        cycleMatchDirection();
        return true;
    }
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseCurrent();
        return true;
    case Qt::Key_Space:
        if (ctrl)
            return false;
        chooseCurrent();
        return true;
    case Qt::Key_Escape:
        cancel();
        return true;
    case Qt::Key_Up:
        moveCurrent(-1);
        return true;
    case Qt::Key_Down:
        moveCurrent(1);
        return true;
    case Qt::Key_PageUp:
        // A page is as many rows as fit in the viewport, and at least 1: a 240-pixel viewport with
        // 24-pixel rows gives 10.
        moveCurrent(-std::max(1, m_grid->viewport()->height() / std::max(1, m_grid->verticalHeader()->defaultSectionSize())));
        return true;
    case Qt::Key_PageDown:
        moveCurrent(std::max(1, m_grid->viewport()->height() / std::max(1, m_grid->verticalHeader()->defaultSectionSize())));
        return true;
    default:
        return false;
    }
}

bool TfrmdisplayinputBDE::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_search || watched == m_grid) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Unmodified arrow and page keys on the grid use the grid's own movement; from the search
        // box they reach handleKey and moveCurrent.
        if (watched == m_grid && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down
                                  || key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)
            && !(key->modifiers() & Qt::ControlModifier))
            return false; // the grid moves by itself
        if (handleKey(key))
            return true;
    }
    // Accepting the override for Ctrl keys stops window shortcuts from taking Ctrl+M, Ctrl+P or
    // Ctrl+digit before the key press reaches this filter.
    if (watched == m_search && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmdisplayinputBDE::chooseCurrent()
{
    // Ignores a choice once the popup is hidden, such as a double click that arrives after
    // closing.
    if (!isVisible())
        return;
    if (!m_list->isOpen() || m_list->isEmpty() || m_list->currentRow() < 0) {
        // nothing to choose: the list simply closes
        finish(false);
        return;
    }
    try {
        QStringList values;
        // Every field is taken, the memo field included, in the query's order; the edit shows
        // field 0 with the cursor at the end.
        for (int f = 0; f < m_list->fieldCount(); ++f)
            values << m_list->value(f).toString();
        m_edit->setSelectedValues(values);
        m_edit->setText(values.value(0));
        m_edit->end(false);
        finish(true);
    } catch (const std::exception &) {
        // If taking the row fails, the popup only hides: no Enter is posted and the focus is not
        // moved back to the edit.
        m_closing = true;
        hide();
    }
}

bool TfrmdisplayinputBDE::chooseRow(int n)
{
    if (!m_list->isOpen() || n < 0 || m_list->recordCount() <= n)
        return false;
    // moveTo makes row n current, which is the row chooseCurrent reads.
    m_list->moveTo(n);
    chooseCurrent();
    return true;
}

void TfrmdisplayinputBDE::cancel()
{
    // openPopup cleared the edit, so cancelling puts back the code of the row chosen earlier; with
    // no earlier choice the field stays empty.
    if (!m_edit->SelectedValues().isEmpty())
        m_edit->setText(m_edit->SelectedValues().first());
    finish(false);
}

void TfrmdisplayinputBDE::finish(bool)
{
    // Both choosing and cancelling end here: the popup hides, focus returns to the edit, and the
    // posted Enter runs the window's usual Enter handling.
    m_closing = true;
    hide();
    m_edit->activateWindow();
    m_edit->setFocus();
    m_edit->postEnter();
}

// --- edit ---------------------------------------------------------------------------------

TInputEditBDE::TInputEditBDE(QWidget *parent) : QLineEdit(parent)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(14);
    setFont(f);
    m_popup = new TfrmdisplayinputBDE(this);
    // Emptying the field by hand is a choice of its own: nothing. Cancelling a later list
    // then leaves the field empty instead of bringing back the row chosen before, so the
    // text shown and the condition the window reads from SelectedValues agree.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.trimmed().isEmpty())
            m_selected.clear();
    });
}

TInputEditBDE::~TInputEditBDE() = default;

void TInputEditBDE::postEnter()
{
    // The counter goes up before posting; keyPressEvent counts it down when it sees this
    // non-spontaneous Enter, so that Enter is passed on and not handled as typed. A release is
    // posted to pair with the press.
    ++m_postedEnters;
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                                    QStringLiteral("\r")));
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier,
                                                    QStringLiteral("\r")));
}

void TInputEditBDE::openPopup()
{
    // The trimmed text becomes the search text and the field is cleared until a row is chosen; a
    // blank text also forgets the chosen row.
    const QString text = this->text().trimmed();
    if (text.isEmpty())
        m_selected.clear();
    m_popup->setSearchText(text);
    clear();
    // Queued so the popup shows after the current key event ends; by then the edit may have lost
    // focus and been hidden, in which case nothing opens.
    QMetaObject::invokeMethod(this, [this] {
        if (hasFocus() || isVisible())
            m_popup->showForEdit();
    }, Qt::QueuedConnection);
}

bool TInputEditBDE::resolveDirectly()
{
    try {
        DataSet q(m_dataBaseName);
        q.setStatement(LookupDirectStatement(m_query, text(), q.dialect()));
        q.open();
        // Both no match and several matches fail, and so does any exception; only a single row
        // becomes the chosen row, as in chooseCurrent.
        if (q.recordCount() != 1)
            return false;
        QStringList values;
        for (int f = 0; f < q.fieldCount(); ++f)
            values << q.value(f).toString();
        m_selected = values;
        setText(values.value(0));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TInputEditBDE::keyPressEvent(QKeyEvent *event)
{
    const int k = event->key();
    // Only an Enter that did not come from the window system while a posted one is pending counts
    // as the edit's own.
    const bool ownEnter = (k == Qt::Key_Return || k == Qt::Key_Enter) && m_postedEnters > 0
        && event->spontaneous() == false;
    if (m_actAsEdit) {
        // Plain mode still counts down a posted Enter, so a later list-mode Enter is not taken for
        // one.
        if (ownEnter)
            --m_postedEnters;
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Both keys clear the whole text and the chosen row. Backspace stops there; Delete goes on to
    // the checks below.
    if (k == Qt::Key_Backspace || k == Qt::Key_Delete) {
        clear();
        m_selected.clear();
        if (k == Qt::Key_Backspace)
            return;
    }
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const bool passed = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space
        || k == Qt::Key_Left || k == Qt::Key_Down || k == Qt::Key_Delete || isDigitKey(k)
        || isLetterKey(k) || keypad || (k >= Qt::Key_F1 && k <= Qt::Key_F35);
    // Keys outside the passed set are swallowed.
    if (!passed) {
        event->accept();
        return;
    }
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && ownEnter) {
        --m_postedEnters;
        QLineEdit::keyPressEvent(event);
        // The base class handles the posted Enter first; ignoring it afterwards lets the parent
        // receive it as well.
        event->ignore(); // the window's Enter handling sees it
        return;
    }
    // Reset on every press, so only the Enter that just failed makes its release open the popup.
    m_resolveFailed = false;
    if (m_enterBh && (k == Qt::Key_Return || k == Qt::Key_Enter) && !text().trimmed().isEmpty()) {
        // A failed resolve swallows the Enter and marks it, so keyReleaseEvent opens the popup
        // with the typed text.
        if (!resolveDirectly()) {
            m_resolveFailed = true;
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        event->ignore();
        return;
    }
    // characters: Enter, Space, "%", ".", digits and letters only
    const QString t = event->text();
    if (!t.isEmpty()) {
        const QChar c = t.at(0);
        const bool ok = c == u'\r' || c == u' ' || c == u'%' || c == u'.'
            || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        // Text that is not allowed, or longer than one character, is swallowed even when its key
        // passed.
        if (!ok || t.size() > 1) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
    // Enter is handled by the line edit and also left for the parent.
    if (k == Qt::Key_Return || k == Qt::Key_Enter)
        event->ignore();
}

void TInputEditBDE::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    // Auto-repeat releases and modifier combinations never open the popup, so holding a key does
    // not reopen it.
    if (m_actAsEdit || event->isAutoRepeat())
        return;
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    const int k = event->key();
    const bool keypadDigit = (event->modifiers() & Qt::KeypadModifier) && isDigitKey(k);
    const bool typing = isLetterKey(k) || isDigitKey(k) || k == Qt::Key_Percent || k == Qt::Key_Period
        || keypadDigit;
    bool open = typing || k == Qt::Key_Space;
    if (m_enterBh) {
        // With EnterBh, letters and digits, keypad digits included, are typed into the field to be
        // resolved on Enter; the popup opens on Space, "%" or ".", or after an Enter that failed
        // to resolve.
        if (isLetterKey(k) || isDigitKey(k))
            open = false;
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            open = m_resolveFailed;
            m_resolveFailed = false;
        }
    }
    if (open)
        openPopup();
}

void TInputEditBDE::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_actAsEdit) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // In list mode, text from the input method is dropped.
    event->accept(); // Chinese characters are not typed in list mode
}

void TInputEditBDE::focusOutEvent(QFocusEvent *event)
{
    // Leaving the field with typed text resolves it, unless the popup is showing or focus went to
    // a popup. The result is not checked, so a failure leaves the text as it was typed.
    if (!m_actAsEdit && m_enterBh && !m_popup->isVisible() && !text().trimmed().isEmpty()
        && event->reason() != Qt::PopupFocusReason)
        resolveDirectly();
    QLineEdit::focusOutEvent(event);
}

// --- helpers ------------------------------------------------------------------------------

void PlaceEditOverCell(TInputEditBDE *edit, TDBGridEh *grid, const QString &text)
{
    const QModelIndex current = grid->currentIndex();
    QRect cell = grid->visualRect(current);
    // The cell rectangle is in viewport coordinates and is mapped to the edit's parent, or to the
    // grid's window when the edit has no parent.
    const QPoint topLeft = grid->viewport()->mapTo(edit->parentWidget() ? edit->parentWidget() : grid->window(),
                                                   cell.topLeft());
    edit->setGeometry(topLeft.x(), topLeft.y(), cell.width() + 3, cell.height());
    edit->show();
    edit->raise();
    edit->setText(text);
    edit->setFocus();
}

void SetInputMode(TInputEditBDE *edit, QLabel *label, bool nameInput)
{
    // The flag forces name input. Otherwise the searched field cycles name, code, pinyin, wubi,
    // then back to name; "all" also goes to name.
    if (nameInput) {
        edit->setInputFieldIndex(svMC);
        label->setText(QStringLiteral("当前框输入提示：名称输入"));
        return;
    }
    switch (edit->InputFieldIndex()) {
    case svMC:
        edit->setInputFieldIndex(svBM);
        label->setText(QStringLiteral("当前框输入提示：编码输入"));
        break;
    case svBM:
        edit->setInputFieldIndex(svPYM);
        label->setText(QStringLiteral("当前框输入提示：拼音输入"));
        break;
    case svPYM:
        edit->setInputFieldIndex(svWBM);
        label->setText(QStringLiteral("当前框输入提示：五笔码输入"));
        break;
    case svWBM:
    case svALL:
        edit->setInputFieldIndex(svMC);
        label->setText(QStringLiteral("当前框输入提示：名称输入"));
        break;
    }
}
