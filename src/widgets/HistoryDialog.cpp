/*
 * Shows one item's earlier charges in a grid whose footer row totals the quantity and the amount,
 * and on request adds a second grid below it for the audit trail. The caller sets and opens
 * Query_old; its opened signal fits the columns to the rows that were actually read. showTrail
 * builds its dataset, grid and caption on the first call only, and reopens them with each new
 * statement. Both grids send their key presses through one event filter, which closes the dialog
 * on Escape.
 */
#include "widgets/HistoryDialog.h"

#include "app/Startup.h"
#include "db/DisplayFormat.h"
#include "db/DataSet.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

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
    // addColumn returns the new column's index, which the footer and format calls below use.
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
    // Fitting waits for the opened signal because no rows exist until the caller opens the query.
    // It runs again on every reopen, and the grid as context drops the connection if the grid
    // goes.
    connect(m_query, &DataSet::opened, m_grid, [this] { FitColumnWidths(m_grid); });
    // The grid's key presses reach eventFilter first, so Escape closes the dialog even while the
    // grid has the focus.
    m_grid->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
}

TfrmYB_FY_OLD::~TfrmYB_FY_OLD() = default;

void TfrmYB_FY_OLD::setFirstColumn(const QString &fieldName, const QString &title)
{
    // Column 0 is the GHH000 registration-number column added in the constructor; only its field
    // and title change, and its width stays 64.
    m_grid->changeColumn(0, [&](GridColumn &c) {
        c.fieldName = fieldName;
        c.title = title;
    });
}

void TfrmYB_FY_OLD::showTrail(const Statement &statement)
{
    // Only the first call builds the trail widgets, so the caption and grid are added once however
    // often it is called.
    if (!m_trail) {
        m_trail = new DataSet(MainAlias, this);
        m_trail->setObjectName(QStringLiteral("Query_trail"));
        auto *grid = new TDBGridEh(this);
        grid->setObjectName(QStringLiteral("DBGridEh2"));
        grid->setDataSet(m_trail);
        const QList<std::pair<const char *, const char *>> columns = {
            {"CZRQ00", "保存日期"},   {"CZSJ00", "时间"},       {"CZYXM0", "审核人"},
            {"GZZMC0", "工作站"},     {"YSHJG0", "原审核结果"}, {"XSHJG0", "新审核结果"},
            {"YTCJE0", "原剔除金额"}, {"XTCJE0", "新剔除金额"}};
        for (const auto &[field, title] : columns) {
            const int c = grid->addColumn(QString::fromUtf8(field), QString::fromUtf8(title), 80);
            // Only YTCJE0 and XTCJE0 end in TCJE0, so only the two amount columns get the money
            // format.
            if (QByteArrayView(field).endsWith("TCJE0"))
                grid->changeColumn(c, [](GridColumn &col) { col.displayFormat = MoneyFormat; });
        }
        m_trail->setDisplayFormat(QStringLiteral("CZRQ00"), ShortDateFormat);
        connect(m_trail, &DataSet::opened, grid, [grid] { FitColumnWidths(grid); });
        grid->installEventFilter(this);
        // layout() is the QVBoxLayout made in the constructor, so the caption and trail grid go
        // below the charges.
        layout()->addWidget(
            new QLabel(QStringLiteral("审核轨迹（本项目审核结果的每次修改）"), this));
        layout()->addWidget(grid);
        // For example, 615x358 becomes 800x578; this runs only when the trail is first built, so
        // later calls do not grow the dialog again.
        resize(std::max(width(), 800), height() + 220); // the trail's eight columns
    }
    // Closing first lets a second call replace the rows read by the first with those of the new
    // statement.
    m_trail->close();
    m_trail->setStatement(statement);
    m_trail->open();
}

bool TfrmYB_FY_OLD::eventFilter(QObject *watched, QEvent *event)
{
    if (qobject_cast<TDBGridEh *>(watched) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
