#pragma once

#include "shell/ChildWindows.h"

#include <QHash>
#include <QString>

class DataSet;
class QDateEdit;
class TDBGridEh;
class TReadProgress;
class WorkerRead;

// "审核规则维护": the office head's list of the pre-audit rules (YB_SHGZ00), their limits,
// suggested results and whether they are in use, and how often the auditors' saved results
// agreed with each rule over the stays audited in a period. Changes are saved together or
// not at all.
class TFrmYB_SHGZWH : public TfrmOperateModel
{
    Q_OBJECT
public:
    explicit TFrmYB_SHGZWH(QWidget *parent = nullptr);

    void FormClose(CloseAction &action) override;
    // Reads the rules and the agreement of the period again.
    void btnRefreshClick();
    // Saves the changed rules; false when nothing was saved (a wrong value, a failure).
    bool btnSaveClick();

    DataSet *rules() const { return m_rules; }
    // The agreement shown for a rule: suggested, taken, and the share as text ("—" when the
    // rule suggested nothing).
    int suggestedCount(const QVariant &ruleId) const;
    int acceptedCount(const QVariant &ruleId) const;
    QString precisionText(const QVariant &ruleId) const;

protected:
    // The right and the rule table; without either the window is not shown.
    void FirstShow() override;
    void showEvent(QShowEvent *event) override;

private:
    void readPrecision();
    QVariant fieldAt(int row, const char *field) const;

    DataSet *m_rules;
    TDBGridEh *m_grid;
    QDateEdit *m_from, *m_to;
    QHash<QString, std::pair<int, int>> m_precision; // GZID00 -> suggested, taken
    WorkerRead *m_read; // the agreement, read on the window's worker connection
    TReadProgress *m_progress;
};
