/*
 * Shows, beside the employee panel, an upper grid of the big centres the current employee may
 * audit and a lower grid of those he may not. loadEmployeeRights reads the employee's stored audit
 * list through a scratch data set and opens both grids from it with the main connection's dialect.
 * Granting takes the lower grid's current centre and revoking takes the upper grid's. Either one
 * runs through applyChange with changeHook, whether from a button or a double-click.
 */
#include "analysis/Tfrm_YB_DZXSHQXWH.h"

#include "analysis/PermissionRights.h"
#include "analysis/PermissionStatements.h"
#include "db/Connections.h"
#include "db/DataSet.h"
#include "db/SqlDialect.h"
#include "widgets/DataGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

Tfrm_YB_DZXSHQXWH::Tfrm_YB_DZXSHQXWH(QWidget *parent)
    : TPermissionWindow(
          QStringLiteral("frm_YB_DZXSHQXWH"), QStringLiteral("审核权限分配（医保大中心）"),
          QStringLiteral("YB_DZXSHQXWH"), QStringLiteral("权限维护(对应医保中心)"), parent)
{
    m_granted = new DataSet(MainAlias, this);
    m_granted->setObjectName(QStringLiteral("qryGranted"));
    m_notGranted = new DataSet(MainAlias, this);
    m_notGranted->setObjectName(QStringLiteral("qryNotGranted"));
    // Scratch data set: it is opened only to read the list, then closed again.
    m_share = new DataSet(MainAlias, this);

    auto *root = new QHBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->setChildrenCollapsible(false);
    split->addWidget(employeePanel());

    auto *right = new QWidget(split);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("已分配的医保大中心"), right));
    m_grantedGrid = makeCentreGrid(QStringLiteral("gridGranted"), m_granted);
    rightLayout->addWidget(m_grantedGrid, 1);
    auto *buttons = new QHBoxLayout;
    addButton(buttons, QStringLiteral("btnExit"), QStringLiteral("退出"), [this] { close(); });
    addButton(buttons, QStringLiteral("btnGrant"), QStringLiteral("增加(&A)"),
              [this] { btnGrantClick(); });
    addButton(buttons, QStringLiteral("btnRevoke"), QStringLiteral("删除(&D)"),
              [this] { btnRevokeClick(); });
    addButton(buttons, QStringLiteral("btnRefresh"), QStringLiteral("刷新"),
              [this] { btnRefreshClick(); });
    buttons->addStretch();
    rightLayout->addLayout(buttons);
    rightLayout->addWidget(new QLabel(QStringLiteral("未分配的医保大中心"), right));
    m_notGrantedGrid = makeCentreGrid(QStringLiteral("gridNotGranted"), m_notGranted);
    rightLayout->addWidget(m_notGrantedGrid, 1);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    root->addWidget(split);

    // A double-click does what the matching button does: on a granted centre it revokes, on one
    // not granted it grants.
    connect(m_grantedGrid, &QAbstractItemView::doubleClicked, this,
            &Tfrm_YB_DZXSHQXWH::btnRevokeClick);
    connect(m_notGrantedGrid, &QAbstractItemView::doubleClicked, this,
            &Tfrm_YB_DZXSHQXWH::btnGrantClick);
}

Tfrm_YB_DZXSHQXWH::~Tfrm_YB_DZXSHQXWH() = default;

void Tfrm_YB_DZXSHQXWH::loadEmployeeRights()
{
    const qint64 employee = currentEmployee();
    // With no employee selected, the list is emptied and both grids are closed, so no earlier
    // employee's centres stay on view.
    if (employee <= 0) {
        m_list.clear();
        m_granted->close();
        m_notGranted->close();
        return;
    }
    // The list as it stands now, not as the employee list read it: what another workstation
    // granted since shows at once.
    openOn(m_share, AuditCentreListStatement(employee));
    // No row gives an empty list. The stored value is trimmed, so blanks around it do not reach
    // BigCentresStatement.
    m_list = m_share->isEmpty() ? QString() : m_share->text(QStringLiteral("YBSHQX")).trimmed();
    m_share->close();
    const SqlDialect &dialect = MainDialect();
    // The same list opens both grids; the flag picks the centres in it (true) or outside it
    // (false).
    openOn(m_granted, BigCentresStatement(m_list, true, dialect));
    openOn(m_notGranted, BigCentresStatement(m_list, false, dialect));
}

void Tfrm_YB_DZXSHQXWH::btnGrantClick()
{
    const qint64 employee = currentEmployee();
    // Nothing happens without an employee or while the lower grid has no row to take.
    if (employee <= 0 || !hasRows(m_notGranted))
        return;
    // Only the current row is granted, as a one-element list.
    const QString code = m_notGranted->text(QStringLiteral("YBZXLB")).trimmed();
    applyChange(
        [&] { GrantAuditCentres(ConnectionOf(MainAlias), employee, {code}, changeHook()); });
}

void Tfrm_YB_DZXSHQXWH::btnRevokeClick()
{
    const qint64 employee = currentEmployee();
    if (employee <= 0 || !hasRows(m_granted))
        return;
    const QString code = m_granted->text(QStringLiteral("YBZXLB")).trimmed();
    applyChange([&] { RevokeAuditCentre(ConnectionOf(MainAlias), employee, code, changeHook()); });
}
