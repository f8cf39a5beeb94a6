#pragma once

#include "analysis/ComparisonImport.h"
#include "shell/ChildWindows.h"

#include <QList>
#include <QString>

class ConditionPanel;
class DataSet;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TDBGridEh;
class TExpandComboBox;
class TReadProgress;
class WorkerRead;

// The frame of the two settlement comparison windows: "导入(&I)" takes a centre's settlement
// sheet into the work table, "比对" lists the patient-days found on one side only (and, for
// inpatients, those whose amounts differ) for a period and a centre.
class TSettlementComparisonFrame : public TfrmOperateModel
{
    Q_OBJECT
public:
    ~TSettlementComparisonFrame() override;

    // "导入(&I)": the file dialog, then importFile().
    void btnImportClick();
    // The import of a chosen file: asks before replacing earlier rows, reads and checks the
    // whole file, then replaces the rows in one transaction with a progress bar and a cancel.
    // False when nothing was written (answered No, cancelled, or failed; the reason shown).
    bool importFile(const QString &path);
    // "比对"
    void btnCompareClick();
    // "打印" of a grid: its print sheet with the header text and the period title.
    void printGrid(TDBGridEh *grid, const QString &header);
    // The grid's print table written as an .xlsx workbook; false after the error was shown.
    bool exportGrid(TDBGridEh *grid, const QString &header, const QString &fileName);
    // Cancels the import that is being written (the progress bar's "取消").
    void cancelImport() { m_cancelled = true; }

    SettlementKind kind() const { return m_kind; }
    const QString &importName() const { return m_importName; }
    DataSet *hospitalOnly() const { return m_hospital; }
    DataSet *insuranceOnly() const { return m_insurance; }
    DataSet *amountsDiffer() const { return m_differ; }
    TDBGridEh *hospitalGrid() const { return m_hospitalGrid; }
    TDBGridEh *insuranceGrid() const { return m_insuranceGrid; }
    TDBGridEh *differGrid() const { return m_differGrid; }
    QString statusText() const;
    // "结帐日期:yyyy.mm.dd--yyyy.mm.dd" as the pickers stand.
    QString periodTitle() const;

protected:
    TSettlementComparisonFrame(SettlementKind kind, const QString &name, const QString &caption,
                               QWidget *parent);
    void FirstShow() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    TDBGridEh *makeGrid(const QString &name, DataSet *data, bool differ);
    void setStatus(const QString &text);

    SettlementKind m_kind;
    ConditionPanel *m_conditions;
    QLineEdit *m_path;
    QDateEdit *m_from;
    QDateEdit *m_to;
    TExpandComboBox *m_centre;
    DataSet *m_hospital;
    DataSet *m_insurance;
    DataSet *m_differ = nullptr;
    DataSet *m_share;
    TDBGridEh *m_hospitalGrid;
    TDBGridEh *m_insuranceGrid;
    TDBGridEh *m_differGrid = nullptr;
    QLabel *m_status;
    QProgressBar *m_importBar;
    QPushButton *m_cancelImport;
    TReadProgress *m_progress;
    WorkerRead *m_read;
    QString m_importName;              // of the last import or import attempt
    QList<BadAmountCell> m_badAmounts; // of the last import written in this window
    bool m_cancelled = false;
    bool m_importing = false;
    bool m_maximised = false;
};

// "门诊医保病人结算记录比对"
class TfrmYB_MZJSDB : public TSettlementComparisonFrame
{
    Q_OBJECT
public:
    explicit TfrmYB_MZJSDB(QWidget *parent = nullptr);
};

// "住院院内医保数据比对"
class TForm_Zy_YnYbBd : public TSettlementComparisonFrame
{
    Q_OBJECT
public:
    explicit TForm_Zy_YnYbBd(QWidget *parent = nullptr);
};

void RegisterComparisonWindows();
