#pragma once

#include "analysis/ReportRun.h"
#include "analysis/ReportStatements.h"
#include "shell/ChildWindows.h"

#include <QList>
#include <QString>

#include <optional>

class ConditionPanel;
class DataSet;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class TDBGridEh;
class TExpandComboBox;
class TReadProgress;
class WorkerRead;

// What a report window shows and how it runs; the eight windows differ only in this and in
// a few hooks.
struct ReportLayout
{
    struct Column
    {
        QString field;
        QString caption;
        int width = 64;
        bool right = false; // right-aligned (otherwise by the value's kind)
    };
    QString name;             // registered name, also the kind of its worker reads
    QString caption;          // window caption
    int reportNumber = -1;    // TJBBID of the report rights; -1: no data rights
    bool centres = true;      // "医保大中心" (and "医保分中心")
    bool subCentre = true;    // "医保分中心"
    bool toDate = true;       // edToDate
    QString fromLabel;        // "出院日期", "日期", "年月"
    QString printTitle;       // after the hospital's short name
    QString errorTitle;       // ShowMessageDetail caption of a procedure problem on query
    QString resortErrorTitle; // ... on re-sort
    QList<Column> columns;
};

// The frame of the statistical reports: date pickers, centre lists filled under the data
// rights, "查询", "打印", "导出", "退出" above the result grid. Statistics-procedure reports
// run their procedure, and direct-statement reports their statement, on the window's worker
// connection (ReportRun.h, WorkerRead), with progress and Esc. Negative values are red; a
// title click re-sorts by asking the database again.
class TReportFrame : public TfrmOperateModel
{
    Q_OBJECT
public:
    ~TReportFrame() override;

    void btnCXClick();
    void BtnTSDYClick();
    void btnTCClick();
    void edYBDZX0Change();
    void DBGridEh1SortMarkingChanged();
    // false after the error was shown
    bool exportXlsx(const QString &fileName);

    // The condition line of the print ("出院日期:2024-03-01 至 ...").
    virtual QString conditionLine() const;
    // The footer line of the print.
    QString footerLine() const;

    DataSet *result() const { return m_result; }
    TDBGridEh *grid() const { return m_grid; }
    const ReportLayout &layout() const { return m_layout; }
    const ReportRights &rights() const { return m_rights; }
    // The report's centres as the lists stand.
    ReportCentres chosenCentres() const;
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    TExpandComboBox *mainCentres() const { return m_main; }
    TExpandComboBox *subCentres() const { return m_sub; }
    // The grid's columns with their sort markers, in column order.
    QList<GridSortColumn> sortColumns() const;

protected:
    explicit TReportFrame(ReportLayout layout, QWidget *parent = nullptr);

    void FirstShow() override;
    void showEvent(QShowEvent *event) override;

    // Statistics-procedure reports: the report and its cleanup.
    virtual std::optional<StatisticsReport> statisticsReport() const { return std::nullopt; }
    virtual ReportCleanup cleanup() const { return ReportCleanup::Delete; }
    // Direct-statement reports: the statement of the conditions as they stand.
    virtual Statement directStatement() const { return Statement(); }
    // The fields (positions in the select list) that take "#,##0.00".
    virtual QList<int> formattedPositions(bool afterResort) const;
    virtual void fitColumns();
    // Places a further condition after the centre lists (the outpatient "按年月/按年").
    void insertCondition(QWidget *widget);

    void applyFormats(bool afterResort);
    QString dateText(const QDateEdit *date) const;

private:
    void buildLayout();
    void loadRights();
    void fillMainCentres();
    void fillSubCentres();
    // True when the grid shows the run's rows (false: cancelled or a procedure problem).
    bool runProcedure(const StatisticsProcedure &procedure, bool resort);
    // The grid's rows now follow its sort marker.
    void shownInOrder();
    void exportMenu();

    ReportLayout m_layout;
    QHBoxLayout *m_bar = nullptr;
    int m_conditionsEnd = 0; // where the buttons begin in m_bar
    ConditionPanel *m_conditions;
    QDateEdit *m_from;
    QDateEdit *m_to = nullptr;
    TExpandComboBox *m_main = nullptr;
    TExpandComboBox *m_sub = nullptr;
    TDBGridEh *m_grid;
    TReadProgress *m_progress;
    DataSet *m_result;
    DataSet *m_temp; // qry_temp
    WorkerRead *m_read;
    ReportRights m_rights;
    std::optional<StatisticsProcedure> m_lastProcedure; // the inputs of the last query
    bool m_maximised = false;
    // the marker the rows shown follow (a title click moves the marker before the rows)
    int m_shownSortColumn = -1;
    Qt::SortOrder m_shownSortOrder = Qt::AscendingOrder;
};
