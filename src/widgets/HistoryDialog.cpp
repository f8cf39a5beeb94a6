#include "widgets/HistoryDialog.h"

#include "app/Startup.h"
#include "db/DisplayFormat.h"
#include "db/DataSet.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TfrmYB_FY_OLD::TfrmYB_FY_OLD(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmYB_FY_OLD"));
    setWindowTitle(QStringLiteral("历史情况"));
    resize(615, 358);
    m_query = new DataSet(MainAlias, this);
    m_query->setObjectName(QStringLiteral("Query_old"));
    m_grid = new TDBGridEh(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_query);
    m_grid->setFooterRowCount(1);
    m_grid->addColumn(QStringLiteral("GHH000"), QStringLiteral("挂号号"), 64);
    const int name = m_grid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 155);
    const int quantity = m_grid->addColumn(QStringLiteral("XMSL00"), QStringLiteral("数量"), 93);
    const int amount = m_grid->addColumn(QStringLiteral("HJJE00"), QStringLiteral("金额"), 140);
    m_grid->addColumn(QStringLiteral("CZRQ00"), QStringLiteral("费用日期"), 64);
    m_grid->setFooterText(name, QStringLiteral("合计"));
    m_grid->setFooterSum(quantity);
    m_grid->setFooterSum(amount);
    // Money as everywhere else, in the rows and in the sum below them.
    m_grid->changeColumn(amount, [](GridColumn &c) { c.displayFormat = MoneyFormat; });
    // the charge date in the program's date format; every column read whole once the
    // caller's query is open
    m_query->setDisplayFormat(QStringLiteral("CZRQ00"), ShortDateFormat);
    connect(m_query, &DataSet::opened, m_grid, [this] { FitColumnWidths(m_grid); });
    m_grid->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
}

TfrmYB_FY_OLD::~TfrmYB_FY_OLD() = default;

void TfrmYB_FY_OLD::setFirstColumn(const QString &fieldName, const QString &title)
{
    m_grid->changeColumn(0, [&](GridColumn &c) {
        c.fieldName = fieldName;
        c.title = title;
    });
}

bool TfrmYB_FY_OLD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
