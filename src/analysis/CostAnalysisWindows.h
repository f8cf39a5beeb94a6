#pragma once

#include "analysis/CostAnalysisStatements.h"
#include "shell/ChildWindows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ConditionPanel;
class DataSet;
class QDateEdit;
class QPushButton;
class QTabWidget;
class TCostChartView;
class TDBGridEh;
class TExpandComboBox;
class TReadProgress;
class WorkerRead;
struct CostChartRow;

// What a cost analysis window shows: caption, grid columns and formats, and the chart.
struct CostAnalysisLayout
{
    struct Column
    {
        QString field;
        QString caption;
        bool footerSum = false;
    };
    QString name;                // the registered component name; also the kind of its worker reads
    QString caption;             // the window's caption, also the head of its print
    bool specialDisease = false; // the outpatient windows: "特殊病种："
    bool knownCentre = false;    // the statement cannot run without a centre code
    QList<Column> columns;
    QStringList moneyFields; // "#,##0.00"
    // The chart: the categories, and the fields of the grid that name a bar.
    QList<CostCategory> categories;
    QStringList labelFields;
};

// The frame of the four cost analysis windows: centre, special disease (outpatient), the
// settlement period, "开始分析", "打印", "导出" and "退出" above the result grid and its chart
// page. The analysis is read on the window's worker connection with a busy bar and Esc.
class TCostAnalysisFrame : public TfrmOperateModel
{
    Q_OBJECT
public:
    ~TCostAnalysisFrame() override;

    // "开始分析": the centre's and special disease's codes, the period, the result.
    void btnAnalyseClick();
    // "打印": the grid through the print sheet, or the chart when its page is shown.
    void btnPrintClick();

    // Exports; false after the error was shown.
    bool exportXlsx(const QString &fileName);
    bool exportChartPng(const QString &fileName);
    bool exportChartPdf(const QString &fileName);

    // The chart built for the result in the grid's current order (reads the categories per
    // doctor or ward first where the result has none). False when the read was given up or
    // failed (the error shown).
    bool refreshChart();

    DataSet *result() const { return m_result; }
    TDBGridEh *grid() const { return m_grid; }
    TCostChartView *chart() const { return m_chart; }
    const CostAnalysisLayout &layout() const { return m_layout; }
    // The conditions of the last completed run.
    std::optional<CostAnalysisConditions> lastRun() const { return m_run; }
    // "结算日期:yyyy.mm.dd--yyyy.mm.dd" as the pickers stand.
    QString periodTitle() const;

protected:
    explicit TCostAnalysisFrame(CostAnalysisLayout layout, QWidget *parent = nullptr);

    void FirstShow() override;
    void showEvent(QShowEvent *event) override;

    virtual Statement resultStatement(const CostAnalysisConditions &c,
                                      const SqlDialect &dialect) const = 0;
    // The categories per bar where the result carries totals only (doctor, ward): their
    // statement, and the field that names a bar there and in the grid.
    virtual std::optional<Statement> categoriesStatement(const CostAnalysisConditions &c,
                                                         const SqlDialect &dialect) const
    {
        return std::nullopt;
    }

private:
    void buildLayout();
    void fillLists();
    // The first value of `field` in the rows of `statement` (empty when there is none).
    QString firstValue(const Statement &statement, const QString &field);
    QList<CostChartRow> chartRows() const;
    void chartPageShown();
    void exportMenu();

    CostAnalysisLayout m_layout;
    ConditionPanel *m_conditions;
    TExpandComboBox *m_centre;
    TExpandComboBox *m_disease = nullptr;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QTabWidget *m_pages;
    TDBGridEh *m_grid;
    TCostChartView *m_chart;
    TReadProgress *m_progress;
    DataSet *m_result;
    DataSet *m_categories; // per doctor / ward, for the chart
    DataSet *m_share;
    WorkerRead *m_read;
    std::optional<CostAnalysisConditions> m_run;
    bool m_chartStale = true;
    bool m_maximised = false;
};

// "门诊医保费用分析（按病人分组）"
class Tfrm_mz_ybfyfx_br : public TCostAnalysisFrame
{
    Q_OBJECT
public:
    explicit Tfrm_mz_ybfyfx_br(QWidget *parent = nullptr);

protected:
    Statement resultStatement(const CostAnalysisConditions &c,
                              const SqlDialect &dialect) const override;
};

// "门诊医保费用分析（按医师分组）"
class Tfrm_mz_ybfyfx_YS : public TCostAnalysisFrame
{
    Q_OBJECT
public:
    explicit Tfrm_mz_ybfyfx_YS(QWidget *parent = nullptr);

protected:
    Statement resultStatement(const CostAnalysisConditions &c,
                              const SqlDialect &dialect) const override;
    std::optional<Statement> categoriesStatement(const CostAnalysisConditions &c,
                                                 const SqlDialect &dialect) const override;
};

// "住院医保费用分析（按病人分组）"
class TFrm_Zy_YbFyFx_Br : public TCostAnalysisFrame
{
    Q_OBJECT
public:
    explicit TFrm_Zy_YbFyFx_Br(QWidget *parent = nullptr);

protected:
    Statement resultStatement(const CostAnalysisConditions &c,
                              const SqlDialect &dialect) const override;
};

// "住院医保费用分析（按病区分组）"
class Tfrm_zy_ybfyfx_bq : public TCostAnalysisFrame
{
    Q_OBJECT
public:
    explicit Tfrm_zy_ybfyfx_bq(QWidget *parent = nullptr);

protected:
    Statement resultStatement(const CostAnalysisConditions &c,
                              const SqlDialect &dialect) const override;
    std::optional<Statement> categoriesStatement(const CostAnalysisConditions &c,
                                                 const SqlDialect &dialect) const override;
};

// Registers the four windows under their component names.
void RegisterCostAnalysisWindows();
