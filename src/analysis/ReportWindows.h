#pragma once

#include "analysis/ReportFrame.h"

class QRadioButton;
class QButtonGroup;

// The eight statistical report windows.

// "住院次均费用报表"
class Tfrm_BB_ZYCJFYBB : public TReportFrame
{
    Q_OBJECT
public:
    explicit Tfrm_BB_ZYCJFYBB(QWidget *parent = nullptr);

protected:
    std::optional<StatisticsReport> statisticsReport() const override
    {
        return StatisticsReport::InpatientAverage;
    }
    QList<int> formattedPositions(bool afterResort) const override;
};

// "门诊次均费用报表"
class Tfrm_BB_MZCJFYBB : public TReportFrame
{
    Q_OBJECT
public:
    explicit Tfrm_BB_MZCJFYBB(QWidget *parent = nullptr);

protected:
    std::optional<StatisticsReport> statisticsReport() const override
    {
        return StatisticsReport::OutpatientAverage;
    }
    QList<int> formattedPositions(bool afterResort) const override;
};

// "门诊医生次均费用报表"
class Tfrm_BB_MZYSCJFYBB : public TReportFrame
{
    Q_OBJECT
public:
    explicit Tfrm_BB_MZYSCJFYBB(QWidget *parent = nullptr);

protected:
    std::optional<StatisticsReport> statisticsReport() const override
    {
        return StatisticsReport::DoctorAverage;
    }
    QList<int> formattedPositions(bool afterResort) const override;
    // widens the columns of floating-point fields to their values written "0.00"
    void fitColumns() override;
};

// "住院各医保大中心次均费用"
class Tfrm_BB_GYBDZXCJFYBB : public TReportFrame
{
    Q_OBJECT
public:
    explicit Tfrm_BB_GYBDZXCJFYBB(QWidget *parent = nullptr);

protected:
    std::optional<StatisticsReport> statisticsReport() const override
    {
        return StatisticsReport::CentreAverage;
    }
    QList<int> formattedPositions(bool afterResort) const override;
};

// The two same-period comparison windows.
class TSamePeriodReport : public TReportFrame
{
    Q_OBJECT
public:
    QString conditionLine() const override;
    SamePeriodConditions conditions() const;

protected:
    TSamePeriodReport(ReportLayout layout, bool inpatient, QWidget *parent);
    Statement directStatement() const override;

    bool m_inpatient;
};

// "住院科室收入同期对比表"
class Tfrm_BB_ZYKSSRTQDBB : public TSamePeriodReport
{
    Q_OBJECT
public:
    explicit Tfrm_BB_ZYKSSRTQDBB(QWidget *parent = nullptr);
};

// "门诊科室收入同期对比表", by month or by year (rgTJFL)
class Tfrm_BB_MZKSSRTQDBB : public TSamePeriodReport
{
    Q_OBJECT
public:
    explicit Tfrm_BB_MZKSSRTQDBB(QWidget *parent = nullptr);
    bool byYear() const;
    void setByYear(bool byYear);
    // the captions of this period's columns follow "按年月" / "按年"
    void rgTJFLClick();

private:
    QButtonGroup *m_kind = nullptr;
};

// "住院新农合目录外药占比统计报表"
class Tfrm_BB_XNHMLWYZBTJBB : public TReportFrame
{
    Q_OBJECT
public:
    explicit Tfrm_BB_XNHMLWYZBTJBB(QWidget *parent = nullptr);

protected:
    std::optional<StatisticsReport> statisticsReport() const override
    {
        return StatisticsReport::RuralOffCatalogue;
    }
    QList<int> formattedPositions(bool afterResort) const override;
};

// "门诊/住院医保收入占总收入比例"
class Tfrm_BB_YBSRZZSRBL : public TReportFrame
{
    Q_OBJECT
public:
    explicit Tfrm_BB_YBSRZZSRBL(QWidget *parent = nullptr);

protected:
    std::optional<StatisticsReport> statisticsReport() const override
    {
        return StatisticsReport::InsuredIncomeShare;
    }
    // Its run ends with "rollback": on the report connection's own transaction, which holds
    // nothing but the run.
    ReportCleanup cleanup() const override { return ReportCleanup::Rollback; }
    QList<int> formattedPositions(bool afterResort) const override;
};

// Registers the eight windows under their component names.
void RegisterReportWindows();
