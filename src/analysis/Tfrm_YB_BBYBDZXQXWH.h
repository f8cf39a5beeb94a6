#pragma once

#include "analysis/PermissionWindow.h"

#include <QList>

class DataSet;
class QRadioButton;
class TDBGridEh;

// "报表权限分配（医保大中心）": per report and employee, the big centres and the departments
// he may see in that report (YB_DZXQX0).
class Tfrm_YB_BBYBDZXQXWH : public TPermissionWindow
{
    Q_OBJECT
public:
    explicit Tfrm_YB_BBYBDZXQXWH(QWidget *parent = nullptr);
    ~Tfrm_YB_BBYBDZXQXWH() override;

    // The first report chosen, the list of departments being granted emptied, the employee
    // list opened.
    void FormShow() override;
    // A report button: its number becomes the report, the grids of the same employee follow.
    void reportChosen();

    void btnGrantCentreClick();
    void btnRevokeCentreClick();
    // The checked departments of the lower grid (none checked: its current one).
    void btnGrantDeptClick();
    void btnRevokeDeptClick();
    // "全选" / "全弃": every check box of the departments not granted.
    void btnCheckAllClick();
    void btnUncheckAllClick();

    int report() const { return m_report; }
    // The current employee's lists as read for the report ("无" without a rights row).
    QString centreList() const { return m_centres; }
    QString departmentList() const { return m_departments; }
    // The departments the last department grant asked for.
    QString departmentsBeingGranted() const { return m_granting; }

    DataSet *qryGrantedCentres() const { return m_grantedCentres; }
    DataSet *qryNotGrantedCentres() const { return m_notGrantedCentres; }
    DataSet *qryGrantedDepts() const { return m_grantedDepts; }
    DataSet *qryNotGrantedDepts() const { return m_notGrantedDepts; }

    // The report numbers and their buttons' captions.
    static QStringList ReportCaptions();

protected:
    void loadEmployeeRights() override;

private:
    void setAllChecks(const QString &value);

    int m_report = 0;
    QString m_centres;
    QString m_departments;
    QString m_granting;
    QList<QRadioButton *> m_reports;
    DataSet *m_grantedCentres;
    DataSet *m_notGrantedCentres;
    DataSet *m_grantedDepts;
    DataSet *m_notGrantedDepts;
    DataSet *m_share;
    TDBGridEh *m_grantedCentreGrid;
    TDBGridEh *m_notGrantedCentreGrid;
    TDBGridEh *m_grantedDeptGrid;
    TDBGridEh *m_notGrantedDeptGrid;
};
