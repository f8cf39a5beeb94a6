#pragma once

#include "db/Connections.h"
#include "widgets/LookupStatements.h"

#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class DataSet;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QMenu;
class TDBGridEh;
class TInputEditBDE;

// The popup list of a lookup edit ("辅助输入法提示"): a search box, the first field of the
// current row, the searched-field and match-direction buttons, the list and an optional
// memo. It lists the rows of the edit's table that match the search text; choosing a row
// hands it to the edit.
class TfrmdisplayinputBDE : public QWidget
{
    Q_OBJECT
public:
    // The popup's width when the edit gives none; a list whose entries need more widens it.
    static constexpr int OwnWidth = 400;

    explicit TfrmdisplayinputBDE(TInputEditBDE *edit);
    ~TfrmdisplayinputBDE() override;

    // Sets the search text without querying.
    void setSearchText(const QString &text);
    QString searchText() const;
    // Places the popup under the edit, shows it, queries and focuses the search box.
    void showForEdit();
    // Runs the list query for the current search text (errors leave the list empty).
    void query();
    // Chooses the current row / list row n (from 0) / cancels.
    void chooseCurrent();
    bool chooseRow(int n);
    void cancel();
    // Ctrl+M and Ctrl+P.
    void cycleInputField();
    void cycleMatchDirection();

    DataSet *list() const { return m_list; }
    TDBGridEh *grid() const { return m_grid; }
    // The statement of the last list query.
    Statement lastStatement() const { return m_lastStatement; }
    // The popup's position for an edit whose screen rectangle is `editRect` on a screen whose
    // available area is `screen` (left 1 pixel left of the edit, top 2 pixels above its
    // bottom; kept on the screen, above the edit when it does not fit below).
    static QPoint PopupPosition(const QRect &editRect, const QSize &popupSize, const QRect &screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool handleKey(QKeyEvent *key);
    void searchChanged(const QString &text);
    void buildColumns();
    void fitColumns();
    // Widens the columns whose title or entries do not fit, and the popup with them.
    void widenToEntries();
    void placeUnderEdit();
    // The popup's width that its list's columns cannot use.
    int listChrome() const;
    QRect screenArea() const;
    void applyShowAllFields();
    void updateButtons();
    void currentMoved();
    void setInputField(TSRMValue value);
    void setMatchDirection(TPPFXValue value);
    void moveCurrent(int delta);
    void finish(bool chosen);

    TInputEditBDE *m_edit;
    QLineEdit *m_search;
    QLineEdit *m_firstField;
    QToolButton *m_inputButton;
    QToolButton *m_matchButton;
    TDBGridEh *m_grid;
    QPlainTextEdit *m_memo;
    DataSet *m_list;
    Statement m_lastStatement;
    bool m_settingText = false;
    bool m_closing = false;
};

// A lookup edit: a text field bound to a table or view. In list mode (ActAsEdit false) the
// typed text opens the popup list; choosing a row puts its code into the field and keeps
// all values of the row in SelectedValues. In plain mode it is an ordinary text field.
// Emptying the field by hand (in either mode) forgets the chosen row.
class TInputEditBDE : public QLineEdit
{
    Q_OBJECT
public:
    explicit TInputEditBDE(QWidget *parent = nullptr);
    ~TInputEditBDE() override;

    QString DataBaseName() const { return m_dataBaseName; }
    void setDataBaseName(const QString &alias) { m_dataBaseName = alias; }
    TDBTValue DataBaseType() const { return m_query.dataBaseType; }
    void setDataBaseType(TDBTValue value) { m_query.dataBaseType = value; }
    TPPFXValue PPFX() const { return m_query.ppfx; }
    void setPPFX(TPPFXValue value) { m_query.ppfx = value; }
    TSRMValue InputFieldIndex() const { return m_query.inputField; }
    void setInputFieldIndex(TSRMValue value) { m_query.inputField = value; }
    TQueryOption &QueryOption() { return m_query.option; }
    const TQueryOption &QueryOption() const { return m_query.option; }
    bool EnterBh() const { return m_enterBh; }
    void setEnterBh(bool on) { m_enterBh = on; }
    bool ActAsEdit() const { return m_actAsEdit; }
    void setActAsEdit(bool on) { m_actAsEdit = on; }
    int DispWinWidth() const { return m_dispWinWidth; }
    void setDispWinWidth(int width) { m_dispWinWidth = width; }
    bool DispWinAutoFitColWidth() const { return m_autoFit; }
    void setDispWinAutoFitColWidth(bool on) { m_autoFit = on; }
    QString OrderField() const { return m_query.orderField; }
    void setOrderField(const QString &field) { m_query.orderField = field; }
    QString OrderField1() const { return m_query.orderField1; }
    void setOrderField1(const QString &field) { m_query.orderField1 = field; }

    // The values of the chosen row as texts, in the order of the list query's fields.
    const QStringList &SelectedValues() const { return m_selected; }
    void setSelectedValues(const QStringList &values) { m_selected = values; }

    const LookupQuery &lookupQuery() const { return m_query; }
    TfrmdisplayinputBDE *popup() const { return m_popup; }

    // Opens the popup for the text typed so far (as the released Space key does).
    void openPopup();
    // Resolves the typed text as a code (EnterBh): true when exactly one row matched, which
    // then becomes the chosen row.
    bool resolveDirectly();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class TfrmdisplayinputBDE;
    void postEnter();

    QString m_dataBaseName = MainAlias;
    LookupQuery m_query;
    bool m_enterBh = false;
    bool m_actAsEdit = false;
    int m_dispWinWidth = 0;
    bool m_autoFit = true;
    QStringList m_selected;
    TfrmdisplayinputBDE *m_popup = nullptr;
    bool m_resolveFailed = false;
    int m_postedEnters = 0;
};

// Shows a lookup edit exactly over the grid's current cell (the cell's width plus 3
// pixels), with the text, and gives it the focus.
void PlaceEditOverCell(TInputEditBDE *edit, TDBGridEh *grid, const QString &text);
// Name input with the flag set; otherwise the next searched field name -> code -> pinyin ->
// wubi -> name, with the hint in the label.
void SetInputMode(TInputEditBDE *edit, QLabel *label, bool nameInput);
