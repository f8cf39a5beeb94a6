#pragma once

#include <QDialog>

class DataSet;
class Statement;
class TDBGridEh;

// "历史情况": what a patient was charged for one item before. The caller may retitle the
// first column, sets the statement of Query_old, opens it and shows the dialog modally.
class TfrmYB_FY_OLD : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmYB_FY_OLD(QWidget *parent = nullptr);
    ~TfrmYB_FY_OLD() override;

    DataSet &Query_old() { return *m_query; }
    TDBGridEh *DBGridEh1() const { return m_grid; }
    // The field and title of the first column.
    void setFirstColumn(const QString &fieldName, const QString &title);
    // Shows, below the charges, the saved changes of the item's audit result (the audit
    // trail), read with `statement`; a dialog without it shows the charges alone.
    void showTrail(const Statement &statement);
    DataSet *Query_trail() const { return m_trail; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DataSet *m_query;
    TDBGridEh *m_grid;
    DataSet *m_trail = nullptr;
};
