#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QListWidget;
class QPushButton;
class TDBGridEh;

// One column of the grid as the agent saw it.
struct AgentColumn
{
    QString title;
    QString fieldName;
    int width = 0;
};

// The column dialog "设置选项": the hidden columns' titles on the left, the shown ones on the
// right, buttons to move entries between them.
class TGridColumnDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TGridColumnDialog(QWidget *parent = nullptr);

    QListWidget *available() const { return m_available; }
    QListWidget *chosen() const { return m_chosen; }
    QStringList chosenTitles() const;

private:
    // Moves the selected entries of `from` (the current one when none is selected; every
    // entry when `all`) to the end of `to`, then selects the entry before the last one moved.
    void moveEntries(QListWidget *from, QListWidget *to, bool all);

    QListWidget *m_available;
    QListWidget *m_chosen;
};

// The grid agent: offers the column dialog for its source grid and applies the choice.
class TDBgridEhAgent : public QObject
{
    Q_OBJECT
public:
    explicit TDBgridEhAgent(QObject *parent = nullptr);
    ~TDBgridEhAgent() override;

    TDBGridEh *Source() const { return m_source; }
    void setSource(TDBGridEh *grid) { m_source = grid; }

    // Builds the (hidden) dialog afresh and takes the snapshot of the source's columns.
    void AgentCreate();
    // Shows the dialog modally; "确定(&Q)" with a non-empty choice hides every column and
    // shows, for each chosen title, the first column that had it. The order stays.
    void ShowColumnDialog();

    const QList<AgentColumn> &snapshot() const { return m_snapshot; }
    TGridColumnDialog *dialog() const { return m_dialog; }

    // Applies a choice of titles to the source grid (nothing for an empty choice).
    void applyChoice(const QStringList &titles);

private:
    QPointer<TDBGridEh> m_source;
    QList<AgentColumn> m_snapshot;
    QPointer<TGridColumnDialog> m_dialog;
};
