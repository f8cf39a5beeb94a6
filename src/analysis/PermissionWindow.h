#pragma once

#include "shell/ChildWindows.h"

#include <QString>

#include <functional>

class DataSet;
class QBoxLayout;
class QLineEdit;
class QPushButton;
class TDBGridEh;
class TDbGridEhFilter;
class TInputEditBDE;
class Statement;

// What the two rights windows share: the employee list with its filter bar (部门, 姓名) on
// the left, the big-centre grids, the check of the module right, and how a grant or revoke
// is reported and followed by the reload of the current employee's grids.
//
// The windows act only for an operator who holds their module (the menu offers them to no
// one else): the right is read before the window is first shown, and again before a change
// when another operator has signed in since.
class TPermissionWindow : public TfrmOperateModel
{
    Q_OBJECT
public:
    // `moduleName`: the module rows' name of the window's action (XT_XTMK00.MKNBMC);
    // `actionCaption`: its caption, for the refusal.
    TPermissionWindow(const QString &componentName, const QString &caption,
                      const QString &moduleName, const QString &actionCaption,
                      QWidget *parent = nullptr);
    ~TPermissionWindow() override;

    // Opens the employee list (and with it the grids of its first employee).
    virtual void FormShow();
    // "刷新", and every change of 部门 or 姓名: the list's filter removed, the list read
    // again for the filter bar.
    void btnRefreshClick();

    DataSet *qryEmployees() const { return m_employees; }
    TDBGridEh *employeeGrid() const { return m_employeeGrid; }
    TInputEditBDE *deptEdit() const { return m_dept; }
    QLineEdit *nameEdit() const { return m_name; }
    // YGBH00 of the current employee; 0 when the list has none.
    qint64 currentEmployee() const;
    // Moves the list to an employee (false when it does not show him).
    bool locateEmployee(qint64 employeeId);

    // Runs before each statement of a change (tests interleave a second workstation there).
    void setChangeHook(std::function<void(int)> hook) { m_changeHook = std::move(hook); }

protected:
    void FirstShow() override;
    void showEvent(QShowEvent *event) override;

    // Loads the grids of the current employee (none: they are closed).
    virtual void loadEmployeeRights() = 0;

    // The left side: filter bar and employee list.
    QWidget *employeePanel() const { return m_employeePanel; }
    // A push button named `name`, placed in `layout`, running `slot`.
    QPushButton *addButton(QBoxLayout *layout, const QString &name, const QString &caption,
                           const std::function<void()> &slot);
    // A grid of big centres (类别, 医保名称, 费别编号) on `dataSet`.
    TDBGridEh *makeCentreGrid(const QString &name, DataSet *dataSet);
    // Opens `dataSet` on `statement`.
    static void openOn(DataSet *dataSet, const Statement &statement);
    // True when a grid's data set is open and shows a row.
    static bool hasRows(const DataSet *dataSet);

    // Runs a grant or revoke, after checking the module right: a failure shows "赋权失败！"
    // and sends "RollBack"; the grids of the current employee are reloaded in any case.
    // True when the change was made.
    bool applyChange(const std::function<void()> &change);
    const std::function<void(int)> &changeHook() const { return m_changeHook; }
    // Reloads the grids, showing a failure of the reading.
    void reloadRights();

private:
    void buildEmployeePanel();
    void employeeMoved();
    // Reads the module right of the signed-in operator; AppError when he lacks it.
    void requireModuleRight();
    // The same before a change: false (after telling the operator) when he lacks it.
    bool mayChange();

    QString m_moduleName;
    QString m_actionCaption;
    qint64 m_rightOf = -1; // the operator whose module right was read
    DataSet *m_employees;
    QWidget *m_employeePanel;
    TInputEditBDE *m_dept;
    QLineEdit *m_name;
    TDBGridEh *m_employeeGrid;
    TDbGridEhFilter *m_filter;
    bool m_listing = false; // the list is being read: its moves load nothing
    bool m_maximised = false;
    std::function<void(int)> m_changeHook;
};
