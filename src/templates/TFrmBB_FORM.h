#pragma once

#include "shell/ChildWindows.h"
#include "templates/BandReport.h"
#include "templates/TemplateStatements.h"

#include <QByteArray>
#include <QList>

class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TReadProgress;
class WorkerRead;

// One parameter of an integrated report (a BB_CSMX00 row).
struct TReportParam
{
    QString name;        // CSMC00, ":name" in the SQL
    QString caption;     // CSWBMC
    int controlKind = 0; // CSBJLX: 1, 2 edit, 3 date, 4 list, 5 lookup
    int valueKind = 1;   // CSZLX0: 1 text, 2 number, 3 date
    int order = 0;       // XH0000
    QString valueSql;    // CSZSQL, or the context key
    QString source;      // SFXTCS: "0" entered, "1" context, "2" pre-processing output
    bool required = false;
    QString procedure; // NAME00
};

// A parameter's reading: what is bound and what the report shows.
struct Tresult
{
    QString value;
    QString display;
};

// The operator context value of a key ("username", "usercode", "userid", "yymc0000",
// "userDep", "userDepid", any case); empty for an unknown key.
QString ReportContextValue(const QString &key);

// The report's statement with every parameter bound: entered values, context values and
// the pre-processing output (`preprocessed`, for the parameter of source "2").
Statement BuildReportStatement(const QString &sql, const QList<TReportParam> &params,
                               const QList<Tresult> &readings, const QString &preprocessed);
// The value a parameter passes: the reading's, the context value or, for source "2", the
// pre-processing output.
QString ReportParameterValue(const TReportParam &param, const Tresult &reading,
                             const QString &preprocessed);
// The call of a stored-procedure report (statement kind not 0): `procedure` with one input
// per parameter, in order, typed by value kind - text; number (empty: null); date and time
// from "YYYYMMDD" (empty: null). A number parameter whose value is no number raises AppError
// naming the parameter.
Statement ReportProcedureStatement(const SqlDialect &dialect, const QString &procedure,
                                   const QList<TReportParam> &params,
                                   const QList<Tresult> &readings, const QString &preprocessed);
// The parameter dataset: one row of display texts, one field per parameter (a hidden one
// shows its context value, the pre-processing output for source "2"), then the operator's
// name, card number, hospital and, unless `department` is false (stored-procedure
// reports), department and department id.
TemplateRows ReportParameterRows(const QList<TReportParam> &params, const QList<Tresult> &readings,
                                 const QString &preprocessed = {}, bool department = true);

// The integrated report window ("集成报表"): the reports the operator may use in a tree, the
// chosen report's parameters as controls, the run with a preview.
class TFrmBB_FORM : public TfrmOperateModel
{
    Q_OBJECT
public:
    explicit TFrmBB_FORM(QWidget *parent = nullptr);

    void FirstShow() override;
    void FormClose(CloseAction &action) override;

    // Chooses a report by id (as a click on its node does); false when it is not in the tree.
    bool chooseReport(const QString &reportId);
    QWidget *parameterControl(int order) const;
    const QList<TReportParam> &parameters() const { return m_params; }
    Tresult reading(int index) const;
    // Checks, runs and previews; the document comes back for the tests (not shown when
    // `show` is false). False when the run stopped.
    bool btnOKClick(bool show = true);
    const TemplateDocument &lastDocument() const { return m_lastDocument; }
    const Statement &lastStatement() const { return m_lastStatement; }

private:
    void buildTree();
    void itemClicked(QTreeWidgetItem *item);
    void clearParameters();
    void loadReport(const QString &reportId);
    void setUpControl(const TReportParam &p, int row);
    bool checkRequired();
    // The procedure of a stored-procedure report: NAME00 of its last parameter row on
    // screen, else of its last row that names one.
    QString reportProcedure() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTreeWidget *m_tree;
    WorkerRead *m_read;
    TReadProgress *m_progress;
    QGroupBox *m_paramBox;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QTreeWidgetItem *m_chosen = nullptr;
    QString m_reportId;
    QString m_sqlKind;
    QString m_preprocess;
    QByteArray m_layout;
    QList<TReportParam> m_params;
    QList<QWidget *> m_controls;
    TemplateDocument m_lastDocument;
    Statement m_lastStatement;
};
