/*
 * Builds the part the two rights windows share and drives it. The left panel lists employees for
 * the department and name of the filter bar, and each change of the current employee calls the
 * subclass's loadEmployeeRights to fill its grids. FirstShow reads the module right through
 * requireModuleRight, which records the operator in m_rightOf. btnRefreshClick lists nothing, and
 * mayChange reads the right again, once that operator is no longer the signed-in one. While the
 * list is being read, m_listing stops row moves from loading grids. applyChange runs a grant or
 * revoke and ends with a reload.
 */
#include "analysis/PermissionWindow.h"

#include "analysis/PermissionStatements.h"
#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/SqlDialect.h"
#include "shell/MenuRights.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"
#include "widgets/GridFilter.h"
#include "widgets/InputEditBDE.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands the same pointer back, so each widget is created and named in one
// expression.
template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// 部门: any department of BM_BMBM00, found by its pinyin initials; the chosen row's third
// value is its number.
void configureDepartmentLookup(TInputEditBDE *edit)
{
    // Starts from a default option, so only the settings made below apply to the lookup.
    TQueryOption &o = edit->QueryOption();
    o = TQueryOption();
    o.TableName = QStringLiteral("BM_BMBM00");
    o.addField(QStringLiteral("BMMC00"), QStringLiteral("部门名称"), 30, true);
    o.addField(QStringLiteral("BH0000"), QStringLiteral("部门编号"), 12, true);
    // The fields' order matters: BMBH00, added third, is the value btnRefreshClick reads as
    // SelectedValues().value(2) for the department id; moving it changes which value becomes
    // deptId.
    o.addField(QStringLiteral("BMBH00"), QString(), 10, false); // the id: not shown
    o.addField(QStringLiteral("PYSM00"), QStringLiteral("拼音码"), 12, true);
    o.addField(QStringLiteral("WBSM00"), QStringLiteral("五笔码"), 12, true);
    o.InputFieldBM = QStringLiteral("BH0000");
    o.InputFieldMC = QStringLiteral("BMMC00");
    o.InputFieldPYM = QStringLiteral("PYSM00");
    o.InputFieldWBM = QStringLiteral("WBSM00");
    o.RecordNumber = 30;
    edit->setInputFieldIndex(svPYM);
    edit->setPPFX(pvXHPP);
    edit->setEnterBh(false);
}

} // namespace

TPermissionWindow::TPermissionWindow(const QString &componentName, const QString &caption,
                                     const QString &moduleName, const QString &actionCaption,
                                     QWidget *parent)
    : TfrmOperateModel(parent), m_moduleName(moduleName), m_actionCaption(actionCaption)
{
    setObjectName(componentName);
    setWindowTitle(caption);
    m_employees = named(new DataSet(MainAlias, this), QStringLiteral("qryEmployees"));
    buildEmployeePanel();
    // Each move of the list's current row loads that employee's grids, except while
    // btnRefreshClick reads the list, which then loads them once itself.
    connect(m_employees, &DataSet::afterMove, this, [this] {
        if (!m_listing)
            employeeMoved();
    });
    // a filter that leaves other employees (or none): the grids follow the list
    connect(m_employees, &DataSet::rowsReset, this, [this] {
        if (!m_listing)
            employeeMoved();
    });
}

TPermissionWindow::~TPermissionWindow() = default;

void TPermissionWindow::buildEmployeePanel()
{
    m_employeePanel = named(new QWidget(this), QStringLiteral("EmployeePanel"));
    auto *layout = new QVBoxLayout(m_employeePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("部门"), m_employeePanel));
    m_dept = named(new TInputEditBDE(m_employeePanel), QStringLiteral("edtDept"));
    configureDepartmentLookup(m_dept);
    bar->addWidget(m_dept, 1);
    bar->addWidget(new QLabel(QStringLiteral("姓名"), m_employeePanel));
    m_name = named(new QLineEdit(m_employeePanel), QStringLiteral("edtName"));
    bar->addWidget(m_name, 1);
    layout->addLayout(bar);

    m_employeeGrid = named(new TDBGridEh(m_employeePanel), QStringLiteral("gridEmployees"));
    m_employeeGrid->setDataSet(m_employees);
    m_employeeGrid->addColumn(QStringLiteral("ZWXM00"), QStringLiteral("姓名"), 78);
    m_employeeGrid->addColumn(QStringLiteral("XB0000"), QStringLiteral("性别"), 38);
    m_employeeGrid->addColumn(QStringLiteral("XKH000"), QStringLiteral("胸卡号"), 54);
    m_employeeGrid->addColumn(QStringLiteral("BMMC00"), QStringLiteral("部门"), 109);
    m_employeeGrid->addColumn(QStringLiteral("PYSM00"), QStringLiteral("拼音码"), 57);
    m_employeeGrid->addColumn(QStringLiteral("WBSM00"), QStringLiteral("五笔码"), 55);
    m_employeeGrid->setReadOnly(true);
    layout->addWidget(m_employeeGrid, 1);
    m_filter = named(new TDbGridEhFilter(this), QStringLiteral("filterEmployees"));
    m_filter->setDbGridEh(m_employeeGrid);
    layout->addWidget(named(new TGridFilterStatus(m_filter, m_employeePanel),
                            QStringLiteral("EmployeeListStatus")));
    connect(m_employeeGrid, &QAbstractItemView::doubleClicked, this,
            [this] { m_filter->FilterByColumn(); });
    // Each change of the filter bar lists again; a department counts once it is chosen.
    connect(m_dept, &QLineEdit::textChanged, this, &TPermissionWindow::btnRefreshClick);
    connect(m_name, &QLineEdit::textChanged, this, &TPermissionWindow::btnRefreshClick);
}

QPushButton *TPermissionWindow::addButton(QBoxLayout *layout, const QString &name,
                                          const QString &caption, const std::function<void()> &slot)
{
    auto *b = named(new QPushButton(caption, this), name);
    // The lambda holds its own copy of `slot`, so the caller's std::function may end once the
    // button is made.
    connect(b, &QPushButton::clicked, this, [slot] { slot(); });
    layout->addWidget(b);
    return b;
}

// The grid's columns name YBLB00, YBMC00 and FBBH00, so `dataSet` must be opened on a statement
// giving those fields.
TDBGridEh *TPermissionWindow::makeCentreGrid(const QString &name, DataSet *dataSet)
{
    auto *grid = named(new TDBGridEh(this), name);
    grid->setDataSet(dataSet);
    grid->addColumn(QStringLiteral("YBLB00"), QStringLiteral("类别"), 60);
    grid->addColumn(QStringLiteral("YBMC00"), QStringLiteral("医保名称"), 160);
    grid->addColumn(QStringLiteral("FBBH00"), QStringLiteral("费别编号"), 70);
    grid->setReadOnly(true);
    return grid;
}

void TPermissionWindow::openOn(DataSet *dataSet, const Statement &statement)
{
    dataSet->close();
    dataSet->open(statement);
}

bool TPermissionWindow::hasRows(const DataSet *dataSet)
{
    // All three are needed: an open set with rows can still have no current row (position below
    // 0), and the windows then treat it as having none.
    return dataSet->isOpen() && !dataSet->isEmpty() && dataSet->currentPosition() >= 0;
}

void TPermissionWindow::showEvent(QShowEvent *event)
{
    TfrmOperateModel::showEvent(event);
    // Only the first show maximises the frame; later shows leave whatever size it has, and without
    // an MDI frame nothing is done.
    if (!m_maximised) {
        m_maximised = true;
        // after the frame has taken the window's size
        QTimer::singleShot(0, this, [this] {
            if (QMdiSubWindow *frame = subWindow())
                frame->showMaximized();
        });
    }
}

void TPermissionWindow::requireModuleRight()
{
    const qint64 operatorId = Session().OperatorId;
    DataSet modules(MainAlias);
    modules.open(GrantedModulesStatement(MainDialect(), ThisSystemCode, operatorId));
    // Walks every module granted to the operator in this system and compares the trimmed MKNBMC
    // with m_moduleName exactly; the first match records the operator and ends the check.
    for (modules.first(); !modules.eof(); modules.next()) {
        if (modules.text(QStringLiteral("MKNBMC")).trimmed() == m_moduleName) {
            m_rightOf = operatorId;
            return;
        }
    }
    // Cleared before the throw, so a right read for an earlier operator is not trusted after a
    // refusal: btnRefreshClick then lists nothing and mayChange reads again.
    m_rightOf = -1;
    throw AppError(QStringLiteral("您没有使用“%1”的权限！").arg(m_actionCaption));
}

bool TPermissionWindow::mayChange()
{
    // The right read for the signed-in operator stands; e.g. m_rightOf 12 with operator 12 goes on
    // at once, while after signing in as 15 the modules are read again.
    if (m_rightOf >= 0 && m_rightOf == Session().OperatorId)
        return true;
    try {
        requireModuleRight();
        return true;
    } catch (const AppError &e) {
        ShowError(e.text());
        return false;
    }
}

void TPermissionWindow::FirstShow()
{
    // the module right before anything is read: without it the window is never shown
    requireModuleRight();
    FormShow();
}

void TPermissionWindow::FormShow()
{
    btnRefreshClick();
}

void TPermissionWindow::btnRefreshClick()
{
    // Nothing is listed before the module right was read (the set-up reads it first).
    if (m_rightOf < 0 || m_rightOf != Session().OperatorId)
        return;
    // The employee current before the refresh (0 when the list had none) is looked for again after
    // the new read.
    const qint64 keep = currentEmployee();
    // The grid's column filter is dropped, so the new list is not hidden by a filter set on the
    // old one.
    m_filter->ClearFilter();
    EmployeeFilter filter;
    const QStringList &chosen = m_dept->SelectedValues();
    // The department counts only when the edit shows text and a row with at least three values was
    // chosen; e.g. SelectedValues {"内科", "0012", " 35 "} gives deptId 35, while a cleared edit
    // keeps deptId 0 and lists every department.
    if (!m_dept->text().isEmpty() && chosen.size() > 2)
        filter.deptId = chosen.value(2).trimmed().toLongLong();
    filter.name = m_name->text();
    try {
        {
            // The rollback puts m_listing back to false at the end of the block, even when the
            // read throws, so row moves load grids again afterwards.
            const QScopedValueRollback listing(m_listing, true);
            openOn(m_employees, EmployeeListStatement(filter, MainDialect()));
            // the widths given are the least: login names and long names are shown whole
            FitColumnWidths(m_employeeGrid);
            // the employee shown before stays current when the list still holds him
            if (keep > 0)
                locateEmployee(keep);
        }
        // The grids are loaded once here, for whichever employee ended up current, because the
        // moves during the read were ignored.
        loadEmployeeRights();
    } catch (const AppError &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        ShowMessageDetail(QStringLiteral("错误"), e.text(), db ? db->details() : QString(), 0);
    }
}

qint64 TPermissionWindow::currentEmployee() const
{
    if (!hasRows(m_employees))
        return 0;
    return m_employees->value(QStringLiteral("YGBH00")).toLongLong();
}

bool TPermissionWindow::locateEmployee(qint64 employeeId)
{
    if (!m_employees->isOpen())
        return false;
    const int field = m_employees->fieldIndex(QStringLiteral("YGBH00"));
    // Walks the list by position, reading each position's row through rowAt, and moves to the
    // first whose YGBH00 matches; moveTo's own result is returned.
    for (int p = 0; p < m_employees->recordCount(); ++p) {
        if (m_employees->valueAt(m_employees->rowAt(p), field).toLongLong() == employeeId)
            return m_employees->moveTo(p);
    }
    return false;
}

void TPermissionWindow::employeeMoved()
{
    reloadRights();
}

void TPermissionWindow::reloadRights()
{
    // The failure is shown rather than thrown, so the signal handlers and applyChange that call
    // this do not pass an AppError of the read on.
    try {
        loadEmployeeRights();
    } catch (const AppError &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        ShowMessageDetail(QStringLiteral("错误"), e.text(), db ? db->details() : QString(), 0);
    }
}

bool TPermissionWindow::applyChange(const std::function<void()> &change)
{
    if (!mayChange())
        return false;
    bool done = true;
    try {
        change();
    } catch (const AppError &) {
        done = false;
        ShowMessageDetail(QStringLiteral("提示"), QStringLiteral("赋权失败！"), QString(), 0);
        // the change rolled back on its own; nothing else of this connection stays pending
        try {
            ExecSql(QStringLiteral("RollBack"));
        } catch (const AppError &) {
            // a connection that is gone has nothing pending
        }
    }
    // Reached after success and failure alike, so the grids show what the database holds after the
    // attempt.
    reloadRights();
    return done;
}
