#pragma once

#include "audit/AuditTrailKeeper.h"
#include "audit/AuditWorklist.h"
#include "db/DbError.h"
#include "shell/ChildWindows.h"

#include <QString>

#include <functional>
#include <optional>

class DataSet;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class ConditionPanel;
class TClinicalTabs;
class TReadProgress;
class WorkerRead;
class TDBGridEh;
class TDBgridEhAgent;
class TMedicalRecordPanel;
class TPreAuditColumn;
class TDbGridEhFilter;
class TExpandComboBox;
class TInputEditBDE;

// "住院医保费用审核": insured stays by conditions, the costs of the current stay per item and
// their audit results.
class TFrmYB_ZYFYSH : public TfrmOperateModel
{
    Q_OBJECT
public:
    explicit TFrmYB_ZYFYSH(QWidget *parent = nullptr);
    ~TFrmYB_ZYFYSH() override;

    // Reads rights and centre lists and resets the conditions (run on the first show).
    void FormShow();
    void FormClose(CloseAction &action) override;

    // Toolbar and panel actions.
    void btnQueryClick();
    void btnFilterClick();
    void btnSizeClick();
    void btnColumnsClick();
    void btnPrintClick();
    void btnAuditClick();
    void ResetConditions();
    // "轨迹核对": checks the audit trail's chain and says whether it is intact.
    void btnTrailCheckClick();
    // F9: every cost item without a result (and without a rule's flag) becomes 正常 after
    // the count is confirmed; Ctrl+Z gives the items back what they held, until saved.
    void markUnauditedNormal();
    void undoMarkNormal();
    // Whether a rule flagged the cost item row; items flagged are left to the auditor.
    bool isItemFlagged(int row) const;
    const AuditTrailKeeper &trail() const { return m_trail; }
    // Loads the cost items and the drug panel of the current stay.
    void LoadCostItems();
    // Empties everything that shows a stay (cost items, drug panel, cost details, clinical
    // pages, documents): no stay is current.
    void ClearStayData();

    DataSet *Qry_fyd000() const { return m_stays; }
    DataSet *Qry_fydmx0() const { return m_items; }
    DataSet *Qry_dtfymx() const { return m_details; }
    TPreAuditColumn *preAudit() const { return m_preAudit; }

    QString auditCentreList() const { return m_centreList; }
    QString detailRight() const { return m_detailRight; }
    QString deptRight() const { return m_deptRight; }
    QString allRight() const { return m_allRight; }
    QString feeCategory() const { return m_feeCategory; }
    qint64 stayId() const { return m_stayId; }
    bool sizeAdjustMode() const { return m_sizeAdjust; }

    // Runs before each statement of a save (tests break the connection from here).
    void setSaveHook(std::function<void(int)> hook) { m_saveHook = std::move(hook); }

protected:
    // Rights, centre lists, conditions: FormShow, before the window is first shown.
    void FirstShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void setupLookups();
    void bigCentreChanged();
    void centreChanged();
    void leaveStayNumber();
    void leaveReason();
    void showDetailClicked();
    void detailTabShown();
    void showItemHistory();
    void openSummaryOnly();
    bool rowCheck();
    bool hasCurrentStay() const;
    // The checks and the writing of the current stay's results ("审核" without the new
    // query); true when they were saved.
    bool saveCurrentStay();
    // Results typed but not saved: asks whether to save them. True when the window may go
    // on (saved, discarded, or nothing to save), false to stay where it is.
    bool settleUnsavedResults();
    // The cursor on the current item's deducted amount.
    void focusDeduction();
    TDBGridEh *activeTabGrid(QString *title) const;
    void clinicalPageShown(int index);
    void openDocumentConnection();

    DataSet *m_stays;
    DataSet *m_items;
    DataSet *m_drugs;
    DataSet *m_details;
    DataSet *m_share;

    QLabel *m_info;
    QRadioButton *m_byDischarge;
    QRadioButton *m_byAdmission;
    QDateEdit *m_from;
    QDateEdit *m_to;
    TInputEditBDE *m_ryks, *m_rybq, *m_cks, *m_cbq, *m_zzys, *m_xmmc, *m_ypmc, *m_ybh, *m_reason;
    QLineEdit *m_fee0, *m_fee1, *m_name;
    TExpandComboBox *m_auditState, *m_bigCentre, *m_centre, *m_category;
    QCheckBox *m_inHospital, *m_showDetail;
    QCheckBox *m_riskOrder; // the list with the most doubtful stays first (with the rules only)
    QTabWidget *m_pages;
    TClinicalTabs *m_clinical = nullptr; // owns the clinical pages' queries; pages sit in m_pages
    int m_firstClinicalPage = -1;
    QWidget *m_recordPage = nullptr;
    TMedicalRecordPanel *m_records = nullptr;
    TDBGridEh *m_stayGrid, *m_itemGrid, *m_detailGrid;
    QGroupBox *m_summary;
    QSplitter *m_split; // stay list above, cost summary below
    QLabel *m_drugValues[4];
    QLabel *m_ratios[4];
    QPushButton *m_btnSize, *m_btnPrint;
    TDBgridEhAgent *m_itemAgent, *m_detailAgent, *m_ordersAgent;
    TDbGridEhFilter *m_filter;
    ConditionPanel *m_conditions;
    WorkerRead *m_stayRead;           // the stay list, read on the window's worker connection
    TReadProgress *m_readProgress;
    TPreAuditColumn *m_preAudit; // the rules' suggestions beside the results

    QString m_centreList;
    QString m_detailRight = QStringLiteral("N");
    QString m_deptRight = QStringLiteral("N");
    QString m_allRight = QStringLiteral("N");
    QString m_feeCategory;
    double m_feeFrom = 0, m_feeTo = 0;
    qint64 m_stayId = 0;
    double m_stayTotal = 0;
    bool m_shown = false;
    bool m_maximised = false;
    bool m_listing = false; // the stay list is being queried: its moves load no cost items
    bool m_sizeAdjust = false;
    bool m_saving = false;
    bool m_splitMoved = false; // the operator moved the divider: stored when the window closes
    std::function<void(int)> m_saveHook;
    AuditTrailKeeper m_trail;
    MarkedRows m_markedNormal; // the last marking as 正常, until saved or another stay
    QPushButton *m_btnTrailCheck = nullptr;
    // The connection was lost while the layouts were read at creation: the set-up fails
    // with it instead of going on without them.
    std::optional<DbError> m_lostAtCreation;
};
