#pragma once

#include "db/DataSet.h"
#include "db/Statement.h"

#include <QTabWidget>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class SqlDialect;
class TDBGridEh;

// Statements of the clinical tabs of the inpatient audit window. Each takes the stay's
// ZYID00 (or the laboratory request) as bound integers.
Statement OrdersStatement(qint64 zyid, const SqlDialect &dialect);           // Qry_yzxx
Statement DiagnosesStatement(qint64 zyid, const SqlDialect &dialect);        // qry_zdxx
Statement OperationsStatement(qint64 zyid, const SqlDialect &dialect);       // qry_ssxx
Statement LabRequestsStatement(qint64 zyid, const SqlDialect &dialect);      // qry_jyd
Statement LabReportHeaderStatement(qint64 jyywid, const SqlDialect &dialect); // qry_jyjgtitle
Statement LabResultLinesStatement(qint64 jyywid, const QString &ybh000,
                                  const SqlDialect &dialect);                 // qry_jyjgmx

// The read-only clinical pages of a stay: "病人医嘱", "病人诊断", "手术信息" and "检验报告".
// A page loads the stay current at the moment it is shown and keeps it until it is shown
// again; moving in the laboratory request list loads that request's header and lines.
class TClinicalTabs : public QTabWidget
{
    Q_OBJECT
public:
    enum Page { OrdersPage = 0, DiagnosesPage, OperationsPage, LabPage };

    explicit TClinicalTabs(QWidget *parent = nullptr);
    ~TClinicalTabs() override;

    // The stay the next page shown will load (nullopt: the stay list is closed or empty).
    void setCurrentStay(std::optional<qint64> zyid);
    std::optional<qint64> currentStay() const { return m_stay; }
    // Records the stay and loads the page in front, as showing it does.
    void showStay(std::optional<qint64> zyid);
    // Loads a page for the recorded stay (what showing the page does).
    void loadPage(int page);

    DataSet &qryYzxx() { return m_orders; }
    DataSet &qryZdxx() { return m_diagnoses; }
    DataSet &qrySsxx() { return m_operations; }
    DataSet &qryJyd() { return m_requests; }
    DataSet &qryJyjgTitle() { return m_header; }
    DataSet &qryJyjgMx() { return m_lines; }

    TDBGridEh *ordersGrid() const { return m_ordersGrid; }

private:
    void loadSimple(DataSet &query, Statement (*build)(qint64, const SqlDialect &));
    void loadLabRequests();
    void loadLabRequest();
    void showHeader();
    void buildOrders();
    void buildDiagnoses();
    void buildOperations();
    void buildLab();

    std::optional<qint64> m_stay;
    DataSet m_orders;
    DataSet m_diagnoses;
    DataSet m_operations;
    DataSet m_requests;
    DataSet m_header;
    DataSet m_lines;
    TDBGridEh *m_ordersGrid = nullptr;
    TDBGridEh *m_diagnosesGrid = nullptr;
    TDBGridEh *m_operationsGrid = nullptr;
    TDBGridEh *m_requestsGrid = nullptr;
    TDBGridEh *m_linesGrid = nullptr;
    QList<std::pair<QString, QLineEdit *>> m_headerEdits;
    QPlainTextEdit *m_remark = nullptr;
};
