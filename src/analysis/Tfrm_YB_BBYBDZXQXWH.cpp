/*
 * Lets a user assign, per employee and per report, which centres and which departments that
 * employee's report rights cover. The six radio buttons set m_report and currentEmployee() names
 * the employee. loadEmployeeRights reads their rights row (DZXQX0, KSQX00) into m_centres and
 * m_departments and opens four lists from statements built on them: granted and not granted
 * centres and departments. Grant and revoke buttons, and double-clicks on the lists, write through
 * GrantReportRights or RevokeReportRight inside applyChange. Departments to grant are ticked in a
 * CHECK0 column that changes only the in-memory data set.
 */
#include "analysis/Tfrm_YB_BBYBDZXQXWH.h"

#include "analysis/PermissionRights.h"
#include "analysis/PermissionStatements.h"
#include "db/Connections.h"
#include "db/DataSet.h"
#include "db/SqlDialect.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// CHECK0 holds "Y" or "N"; the delegate, the check-all buttons and the department grant all go by
// these values.
const QString CheckField = QStringLiteral("CHECK0");
const QString Checked = QStringLiteral("Y");
const QString Unchecked = QStringLiteral("N");

// The "选择" column: a check box over the row's CHECK0 ("Y" / "N"); a click or Space turns
// it. The value is changed in the window only.
class CheckColumnDelegate : public QStyledItemDelegate
{
public:
    // Keeps the grid so each edit event can reach its current DataSet.
    CheckColumnDelegate(TDBGridEh *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Draws the normal cell (selection, background) with its text removed, then a centred check
    // box that is on when the cell's edit value is "Y" and off for "N" or anything else.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
        QStyleOptionButton box;
        const QSize indicator =
            style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget).size();
        box.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, indicator, option.rect);
        box.state =
            QStyle::State_Enabled |
            (index.data(Qt::EditRole).toString() == Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
    }

    // Toggles on a left-button release or Space. The view row is mapped to the data set's row with
    // rowAt before the value is flipped, and true is returned so the event goes no further.
    // Without a data set or CHECK0 field, or with a row past recordCount, the event is left alone.
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &,
                     const QModelIndex &index) override
    {
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        const bool space = event->type() == QEvent::KeyPress &&
                           static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
        if (!click && !space)
            return false;
        DataSet *ds = m_grid->dataSet();
        const int field = ds ? ds->fieldIndex(CheckField) : -1;
        if (field < 0 || index.row() >= ds->recordCount())
            return false;
        const int row = ds->rowAt(index.row());
        ds->setValueAt(row, field,
                       ds->valueAt(row, field).toString() == Checked ? Unchecked : Checked);
        return true;
    }

private:
    TDBGridEh *m_grid;
};

// With checks, CHECK0 is added first, so the delegate goes on column 0; the grid is read-only, and
// ticks change only through the delegate.
TDBGridEh *departmentGrid(QWidget *parent, const QString &name, DataSet *dataSet, bool checks)
{
    auto *grid = new TDBGridEh(parent);
    grid->setObjectName(name);
    grid->setDataSet(dataSet);
    if (checks)
        grid->addColumn(CheckField, QStringLiteral("选择"), 40);
    grid->addColumn(QStringLiteral("BMBH00"), QStringLiteral("编号"), 60);
    grid->addColumn(QStringLiteral("BMMC00"), QStringLiteral("部门名称"), 140);
    grid->setReadOnly(true);
    if (checks)
        grid->setItemDelegateForColumn(0, new CheckColumnDelegate(grid));
    return grid;
}

// A department number as it stands in a list ("201", never "201.0").
QString departmentCode(const QVariant &value)
{
    const QString text = value.toString().trimmed();
    bool whole = false;
    // "201" is taken whole; "201.0" fails here, reads as 201.0 below and becomes "201"; "20A" or
    // "201.5" comes back trimmed but otherwise as it was.
    const qlonglong n = text.toLongLong(&whole);
    if (whole)
        return QString::number(n);
    const double d = text.toDouble(&whole);
    if (whole && d == double(qlonglong(d)))
        return QString::number(qlonglong(d));
    return text;
}

} // namespace

// A caption's index is the report number: m_report, set from the checked button, goes into
// ReportRightsStatement and into the grant and revoke calls.
QStringList Tfrm_YB_BBYBDZXQXWH::ReportCaptions()
{
    return {QStringLiteral("住院科室收入同期对比表"), QStringLiteral("门诊次均费用报表"),
            QStringLiteral("住院次均费用报表"),       QStringLiteral("门诊医生次均费用报表"),
            QStringLiteral("门诊科室收入同期对比表"), QStringLiteral("住院各医保大中心次均费用")};
}

Tfrm_YB_BBYBDZXQXWH::Tfrm_YB_BBYBDZXQXWH(QWidget *parent)
    : TPermissionWindow(
          QStringLiteral("frm_YB_BBYBDZXQXWH"), QStringLiteral("报表权限分配（医保大中心）"),
          QStringLiteral("YB_BBYBDZXQXWH"), QStringLiteral("报表权限分配(医保大中心)"), parent)
{
    // Every data set runs on MainAlias and is owned by the window.
    const auto dataSet = [this](const QString &name) {
        auto *ds = new DataSet(MainAlias, this);
        ds->setObjectName(name);
        return ds;
    };
    m_grantedCentres = dataSet(QStringLiteral("qryGrantedCentres"));
    m_notGrantedCentres = dataSet(QStringLiteral("qryNotGrantedCentres"));
    m_grantedDepts = dataSet(QStringLiteral("qryGrantedDepts"));
    m_notGrantedDepts = dataSet(QStringLiteral("qryNotGrantedDepts"));
    m_share = dataSet(QStringLiteral("qryRights"));

    auto *root = new QVBoxLayout(this);
    auto *reports = new QHBoxLayout;
    reports->addWidget(new QLabel(QStringLiteral("报表："), this));
    auto *group = new QButtonGroup(this);
    const QStringList captions = ReportCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions[i], this);
        b->setObjectName(QStringLiteral("rbReport%1").arg(i));
        group->addButton(b, i);
        reports->addWidget(b);
        m_reports << b;
    }
    m_reports.first()->setChecked(true);
    reports->addStretch();
    root->addLayout(reports);
    // idClicked fires only on a user's click; reportChosen finds the checked button itself.
    connect(group, &QButtonGroup::idClicked, this, [this] { reportChosen(); });

    // The employee panel sits on the left; on the right, the granted lists are above the buttons
    // and the lists not yet granted are below them.
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->setChildrenCollapsible(false);
    split->addWidget(employeePanel());
    auto *right = new QWidget(split);
    auto *grids = new QGridLayout(right);
    grids->setContentsMargins(0, 0, 0, 0);
    grids->addWidget(new QLabel(QStringLiteral("已分配的医保大中心"), right), 0, 0);
    grids->addWidget(new QLabel(QStringLiteral("已分配的科室"), right), 0, 1);
    m_grantedCentreGrid = makeCentreGrid(QStringLiteral("gridGrantedCentres"), m_grantedCentres);
    m_grantedDeptGrid =
        departmentGrid(right, QStringLiteral("gridGrantedDepts"), m_grantedDepts, false);
    grids->addWidget(m_grantedCentreGrid, 1, 0);
    grids->addWidget(m_grantedDeptGrid, 1, 1);
    auto *buttons = new QHBoxLayout;
    addButton(buttons, QStringLiteral("btnExit"), QStringLiteral("退出"), [this] { close(); });
    addButton(buttons, QStringLiteral("btnGrantCentre"), QStringLiteral("增加(&A)"),
              [this] { btnGrantCentreClick(); });
    addButton(buttons, QStringLiteral("btnRevokeCentre"), QStringLiteral("删除(&D)"),
              [this] { btnRevokeCentreClick(); });
    addButton(buttons, QStringLiteral("btnRefresh"), QStringLiteral("刷新"),
              [this] { btnRefreshClick(); });
    addButton(buttons, QStringLiteral("btnGrantDept"), QStringLiteral("增加(&A)"),
              [this] { btnGrantDeptClick(); });
    addButton(buttons, QStringLiteral("btnRevokeDept"), QStringLiteral("删除(&D)"),
              [this] { btnRevokeDeptClick(); });
    addButton(buttons, QStringLiteral("btnCheckAll"), QStringLiteral("全选"),
              [this] { btnCheckAllClick(); });
    addButton(buttons, QStringLiteral("btnUncheckAll"), QStringLiteral("全弃"),
              [this] { btnUncheckAllClick(); });
    buttons->addStretch();
    grids->addLayout(buttons, 2, 0, 1, 2);
    grids->addWidget(new QLabel(QStringLiteral("未分配的医保大中心"), right), 3, 0);
    grids->addWidget(new QLabel(QStringLiteral("未分配的科室"), right), 3, 1);
    m_notGrantedCentreGrid =
        makeCentreGrid(QStringLiteral("gridNotGrantedCentres"), m_notGrantedCentres);
    m_notGrantedDeptGrid =
        departmentGrid(right, QStringLiteral("gridNotGrantedDepts"), m_notGrantedDepts, true);
    grids->addWidget(m_notGrantedCentreGrid, 4, 0);
    grids->addWidget(m_notGrantedDeptGrid, 4, 1);
    grids->setRowStretch(1, 1);
    grids->setRowStretch(4, 1);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    root->addWidget(split, 1);

    // A double-click on a granted list revokes its current row; on a not-granted list it grants
    // it.
    connect(m_grantedCentreGrid, &QAbstractItemView::doubleClicked, this,
            &Tfrm_YB_BBYBDZXQXWH::btnRevokeCentreClick);
    connect(m_notGrantedCentreGrid, &QAbstractItemView::doubleClicked, this,
            &Tfrm_YB_BBYBDZXQXWH::btnGrantCentreClick);
    connect(m_grantedDeptGrid, &QAbstractItemView::doubleClicked, this,
            &Tfrm_YB_BBYBDZXQXWH::btnRevokeDeptClick);
    connect(m_notGrantedDeptGrid, &QAbstractItemView::doubleClicked, this,
            &Tfrm_YB_BBYBDZXQXWH::btnGrantDeptClick);
}

Tfrm_YB_BBYBDZXQXWH::~Tfrm_YB_BBYBDZXQXWH() = default;

// Each showing starts on the first report with no pending department codes; setChecked does not
// emit idClicked, so m_report is set directly before the base class's FormShow.
void Tfrm_YB_BBYBDZXQXWH::FormShow()
{
    m_report = 0;
    m_reports.first()->setChecked(true);
    m_granting.clear();
    TPermissionWindow::FormShow();
}

// The button group is exclusive, so one index is taken; the employee stays selected.
void Tfrm_YB_BBYBDZXQXWH::reportChosen()
{
    for (int i = 0; i < m_reports.size(); ++i) {
        if (m_reports[i]->isChecked())
            m_report = i;
    }
    // the same employee, his rights for the report now chosen (the list itself does not
    // depend on the report)
    reloadRights();
}

void Tfrm_YB_BBYBDZXQXWH::loadEmployeeRights()
{
    // Without a selected employee all four lists close and the rights are cleared.
    const qint64 employee = currentEmployee();
    if (employee <= 0) {
        m_centres.clear();
        m_departments.clear();
        for (DataSet *ds :
             {m_grantedCentres, m_notGrantedCentres, m_grantedDepts, m_notGrantedDepts})
            ds->close();
        return;
    }
    openOn(m_share, ReportRightsStatement(m_report, employee));
    // With no rights row for this report and employee, both lists are built from NoRightsMarker.
    if (m_share->isEmpty()) {
        m_centres = m_departments = NoRightsMarker;
    } else {
        m_centres = m_share->text(QStringLiteral("DZXQX0"));
        m_departments = m_share->text(QStringLiteral("KSQX00"));
    }
    // The rights row is closed once read; in this window m_share serves only this lookup.
    m_share->close();
    const SqlDialect &dialect = MainDialect();
    openOn(m_grantedCentres, BigCentresStatement(m_centres, true, dialect));
    openOn(m_notGrantedCentres, BigCentresStatement(m_centres, false, dialect));
    openOn(m_grantedDepts, GrantedDepartmentsStatement(m_departments, dialect));
    openOn(m_notGrantedDepts, DepartmentsToGrantStatement(m_departments, dialect));
}

void Tfrm_YB_BBYBDZXQXWH::btnGrantCentreClick()
{
    const qint64 employee = currentEmployee();
    if (employee <= 0 || !hasRows(m_notGrantedCentres))
        return;
    // The code of the list's current row, trimmed, is the one granted.
    const QString code = m_notGrantedCentres->text(QStringLiteral("YBZXLB")).trimmed();
    applyChange([&] {
        GrantReportRights(ConnectionOf(MainAlias), ReportRightColumn::Centres, m_report, employee,
                          {code}, changeHook());
    });
}

void Tfrm_YB_BBYBDZXQXWH::btnRevokeCentreClick()
{
    const qint64 employee = currentEmployee();
    if (employee <= 0 || !hasRows(m_grantedCentres))
        return;
    const QString code = m_grantedCentres->text(QStringLiteral("YBZXLB")).trimmed();
    applyChange([&] {
        RevokeReportRight(ConnectionOf(MainAlias), ReportRightColumn::Centres, m_report, employee,
                          code, changeHook());
    });
}

void Tfrm_YB_BBYBDZXQXWH::btnGrantDeptClick()
{
    const qint64 employee = currentEmployee();
    if (employee <= 0 || !hasRows(m_notGrantedDepts))
        return;
    // the checked rows in the grid's order, read without moving the grid
    QStringList codes;
    // Rows are visited by position through rowAt, in the grid's order, and read with valueAt so
    // the current record does not move; ticks on the 2nd and 5th rows grant those two codes in
    // that order.
    const int check = m_notGrantedDepts->fieldIndex(CheckField);
    const int number = m_notGrantedDepts->fieldIndex(QStringLiteral("BMBH00"));
    for (int p = 0; p < m_notGrantedDepts->recordCount(); ++p) {
        const int row = m_notGrantedDepts->rowAt(p);
        if (m_notGrantedDepts->valueAt(row, check).toString() == Checked)
            codes << departmentCode(m_notGrantedDepts->valueAt(row, number));
    }
    // With nothing ticked, the current row's department is granted alone.
    if (codes.isEmpty())
        codes << departmentCode(m_notGrantedDepts->value(QStringLiteral("BMBH00")));
    // m_granting keeps the codes, comma-joined, before applyChange runs.
    m_granting = codes.join(u',');
    applyChange([&] {
        GrantReportRights(ConnectionOf(MainAlias), ReportRightColumn::Departments, m_report,
                          employee, codes, changeHook());
    });
}

void Tfrm_YB_BBYBDZXQXWH::btnRevokeDeptClick()
{
    const qint64 employee = currentEmployee();
    if (employee <= 0 || !hasRows(m_grantedDepts))
        return;
    // Revokes only the current row of the granted list.
    const QString code = departmentCode(m_grantedDepts->value(QStringLiteral("BMBH00")));
    applyChange([&] {
        RevokeReportRight(ConnectionOf(MainAlias), ReportRightColumn::Departments, m_report,
                          employee, code, changeHook());
    });
}

// Does nothing when the list is closed or has no CHECK0 field.
void Tfrm_YB_BBYBDZXQXWH::setAllChecks(const QString &value)
{
    if (!m_notGrantedDepts->isOpen())
        return;
    const int check = m_notGrantedDepts->fieldIndex(CheckField);
    if (check < 0)
        return;
    // values set row by row, by row number: the current row stays where it was
    for (int p = 0; p < m_notGrantedDepts->recordCount(); ++p)
        m_notGrantedDepts->setValueAt(m_notGrantedDepts->rowAt(p), check, value);
}

void Tfrm_YB_BBYBDZXQXWH::btnCheckAllClick()
{
    setAllChecks(Checked);
}

void Tfrm_YB_BBYBDZXQXWH::btnUncheckAllClick()
{
    setAllChecks(Unchecked);
}
