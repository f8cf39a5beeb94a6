#pragma once

#include "analysis/PermissionWindow.h"

class DataSet;
class TDBGridEh;

// "审核权限分配（医保大中心）": per employee, the insurance big centres whose costs he may
// audit (BM_YGBM00.YBSHQX), granted and revoked one centre at a time.
class Tfrm_YB_DZXSHQXWH : public TPermissionWindow
{
    Q_OBJECT
public:
    explicit Tfrm_YB_DZXSHQXWH(QWidget *parent = nullptr);
    ~Tfrm_YB_DZXSHQXWH() override;

    // "增加(&A)": the current centre of the lower grid; "删除(&D)": that of the upper grid.
    void btnGrantClick();
    void btnRevokeClick();

    DataSet *qryGranted() const { return m_granted; }
    DataSet *qryNotGranted() const { return m_notGranted; }
    // The current employee's audit centres as last read.
    QString centreList() const { return m_list; }

protected:
    void loadEmployeeRights() override;

private:
    DataSet *m_granted;
    DataSet *m_notGranted;
    DataSet *m_share;
    TDBGridEh *m_grantedGrid;
    TDBGridEh *m_notGrantedGrid;
    QString m_list;
};
