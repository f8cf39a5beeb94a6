#pragma once

#include "audit/AuditTrailKeeper.h"
#include "audit/AuditWorklist.h"
#include "db/DbError.h"
#include "db/Statement.h"
#include "shell/ChildWindows.h"

#include <QString>

#include <functional>
#include <optional>

class ConditionPanel;
class DataSet;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class TDBGridEh;
class TDBgridEhAgent;
class TDbGridEhFilter;
class TExpandComboBox;
class TInputEditBDE;
class TReadProgress;
class TPreAuditColumn;
class WorkerRead;

// "门诊医保费用审核": insured outpatient visits by conditions, the cost lines of the current
// visit and their audit results.
class TFrmYB_MZFYSH : public TfrmOperateModel
{
    Q_OBJECT
public:
    explicit TFrmYB_MZFYSH(QWidget *parent = nullptr);
    ~TFrmYB_MZFYSH() override;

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
    // F9: every cost line without a result (and without a rule's flag) becomes 正常 after
    // the count is confirmed; Ctrl+Z gives the lines back what they held, until saved.
    void markUnauditedNormal();
    void undoMarkNormal();
    // Whether a rule flagged the cost line row; lines flagged are left to the auditor.
    bool isLineFlagged(int row) const;
    const AuditTrailKeeper &trail() const { return m_trail; }
    // Loads the cost lines of the current visit.
    void LoadCostLines();

    DataSet *Qry_fyd000() const { return m_visits; }
    DataSet *Qry_fydmx0() const { return m_lines; }
    TPreAuditColumn *preAudit() const { return m_preAudit; }

    QString auditCentreList() const { return m_centreList; }
    QString detailRight() const { return m_detailRight; }
    QString deptRight() const { return m_deptRight; }
    QString allRight() const { return m_allRight; }
    QString feeCategory() const { return m_feeCategory; }
    qint64 patientId() const { return m_patientId; }
    qint64 registrationId() const { return m_registrationId; }
    bool nameMode() const { return m_nameMode; }
    bool listReady() const { return m_listReady; }
    bool sizeAdjustMode() const { return m_sizeAdjust; }
    // The condition part of the last query with rows (empty after one without); the save
    // marks the registrations it selects.
    const Statement &ConditionText() const { return m_conditionText; }

    // Runs before each statement of a save (tests break the connection from here).
    void setSaveHook(std::function<void(int)> hook) { m_saveHook = std::move(hook); }

protected:
    void FirstShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void setupConditions();
    void bigCentreChanged();
    void centreChanged();
    void leaveRecordNumber();
    void leaveRegistrationNumber();
    void leaveReason();
    void showItemHistory();
    void toggleNameMode();
    bool rowCheck();
    bool hasCurrentVisit() const;
    // Checks and writes the current visit's results; true when they were saved.
    bool saveCurrentVisit();
    // Results typed but not saved: asks whether to save them. True when the window may go
    // on (saved, discarded, or nothing to save), false to stay where it is.
    bool settleUnsavedResults();
    void focusDeduction();

    DataSet *m_visits;
    DataSet *m_lines;
    DataSet *m_share;

    QLabel *m_info;
    QLabel *m_ybhLabel;
    QDateEdit *m_from;
    QDateEdit *m_to;
    TInputEditBDE *m_ybh, *m_ghh, *m_reason;
    QLineEdit *m_idCard;
    TExpandComboBox *m_auditState, *m_bigCentre, *m_centre, *m_category;
    TDBGridEh *m_visitGrid, *m_lineGrid;
    QGroupBox *m_detail;
    QSplitter *m_split; // visit list above, cost lines below
    QPushButton *m_btnSize, *m_btnPrint;
    TDBgridEhAgent *m_lineAgent;
    TDbGridEhFilter *m_filter;
    ConditionPanel *m_conditions;
    WorkerRead *m_visitRead; // the visit list, read on the window's worker connection
    TReadProgress *m_readProgress;
    TPreAuditColumn *m_preAudit; // the rules' suggestions beside the results

    QString m_centreList;
    QString m_detailRight = QStringLiteral("N");
    QString m_deptRight = QStringLiteral("N");
    QString m_allRight = QStringLiteral("N");
    QString m_feeCategory;
    double m_feeFrom = 0, m_feeTo = 0;
    qint64 m_patientId = 0;
    qint64 m_registrationId = 0;
    Statement m_conditionText;
    bool m_nameMode = false;
    bool m_listReady = false;
    bool m_shown = false;
    bool m_maximised = false;
    bool m_sizeAdjust = false;
    bool m_saving = false;
    bool m_splitMoved = false; // the operator moved the divider: stored when the window closes
    std::function<void(int)> m_saveHook;
    AuditTrailKeeper m_trail;
    MarkedRows m_markedNormal; // the last marking as 正常, until saved or another visit
    // The connection was lost while the layouts were read at creation: the set-up fails
    // with it instead of going on without them.
    std::optional<DbError> m_lostAtCreation;
};
