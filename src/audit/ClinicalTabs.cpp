/*
 * Shows one inpatient stay's clinical record on four read-only tabs: orders, diagnoses, operations
 * and lab reports, each grid bound to a DataSet member. setCurrentStay only stores the stay id. A
 * page's query runs when that page is loaded, either through showStay or a tab change, so a page
 * hidden during a stay change is re-queried when it is next shown. The lab page chains three sets:
 * opening the request list moves to its first row, that row's afterMove loads the report header
 * and result lines, and the header's open or close refills the read-only header edits. Statements
 * are built by free functions that take the stay or request id as a bound parameter.
 */
#include "audit/ClinicalTabs.h"

#include "app/Startup.h"
#include "db/SqlDialect.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// "a||' '||b" as the dialect needs it: PostgreSQL's || gives null when any part is null,
// Oracle's treats a null part as empty text.
QString JoinText(const QStringList &parts, const SqlDialect &dialect)
{
    // Oracle gets a||' '||b and every other family gets concat(a,' ',b). For example, the
    // operation-date parts give a.SSQSRQ||' '||a.SSQSSJ on Oracle and concat(a.SSQSRQ,'
    // ',a.SSQSSJ) elsewhere.
    if (dialect.family() == SqlFamily::Oracle)
        return parts.join(QStringLiteral("||"));
    return QStringLiteral("concat(") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// The parts are joined with newlines into one statement text, so each piece of SQL stays on its
// own line.
Statement Lines(const QStringList &lines) { return Statement(lines.join(QLatin1Char('\n'))); }

// Draws one column's text in a colour of its own.
class TextColorDelegate : public QStyledItemDelegate
{
public:
    TextColorDelegate(const QColor &color, QObject *parent) : QStyledItemDelegate(parent), m_color(color) {}

protected:
    // Both Text and HighlightedText are set, so the colour also holds on selected rows, which
    // these grids select whole.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, m_color);
        option->palette.setColor(QPalette::HighlightedText, m_color);
    }

private:
    QColor m_color;
};

TDBGridEh *NewGrid(const QString &name, DataSet *dataSet, QWidget *parent)
{
    // Every tab grid is read-only and selects whole rows, and it is owned by the parent widget it
    // is given.
    auto *grid = new TDBGridEh(parent);
    grid->setObjectName(name);
    grid->setDataSet(dataSet);
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // dates, numbers and titles are read whole, as in the stay list
    QObject::connect(dataSet, &DataSet::opened, grid, [grid] { FitColumnWidths(grid); });
    return grid;
}

} // namespace

// The orders come sorted by XMBZ00, then YZID00, then YZMXID; the dialect argument is not used
// here.
Statement OrdersStatement(qint64 zyid, const SqlDialect &)
{
    Statement s = Lines({QStringLiteral("SELECT  *"), QStringLiteral("        "),
                         QStringLiteral("FROM VW_YB_YZLL00 WHERE ZYID00=:ZYID00 order by XMBZ00,YZID00,YZMXID")});
    s.bind(QStringLiteral("ZYID00"), zyid);
    return s;
}

Statement DiagnosesStatement(qint64 zyid, const SqlDialect &)
{
    Statement s = Lines({QStringLiteral("select ZDLBMC,ZDM000,ZDMC00,ZDRQ00,ZDSJ00,ZLXGMC,SFYZMC from VW_BQ_BRZDXX "),
                         QStringLiteral("where zyid00=:zyid00")});
    s.bind(QStringLiteral("zyid00"), zyid);
    return s;
}

Statement OperationsStatement(qint64 zyid, const SqlDialect &dialect)
{
    // The start date and time are joined with a space and returned under the alias ssrq00.
    const QString date = JoinText({QStringLiteral("a.SSQSRQ"), QStringLiteral("' '"), QStringLiteral("a.SSQSSJ")}, dialect);
    // Operations are tied to the stay through the patient: zy_brxxb0 supplies the stay's brid00,
    // and only operation rows with mzzybz=1 are kept.
    Statement s = Lines(
        {QStringLiteral(" select a.ssztmc,a.SQZD00,a.SHZD00,a.ssmc00,a.mzmc00,a.MZYSXM,a.SSTBH0,a.sstc00,a.SSDJMC,")
             + date + QStringLiteral(" ssrq00,"),
         QStringLiteral("        a.ssysxm,a.sqksmc,a.SQRQ00,a.sslxmc,a.SSSLMC,a.QXSM00,a.SSFY00,a.GLDJMC,a.MZFY00,a.BZ0000 from vw_ss_yw0000 a,zy_brxxb0 b"),
         QStringLiteral("where a.brid00=b.brid00 and a.mzzybz=1 and b.zyid00=:zyid00")});
    s.bind(QStringLiteral("zyid00"), zyid);
    return s;
}

Statement LabRequestsStatement(qint64 zyid, const SqlDialect &)
{
    // Only inpatient requests (brlx00 '住院') with JGZT00 '6' or '8' are listed, and they are
    // matched to the stay through zyghid.
    Statement s = Lines({QStringLiteral(" select jyywid,zlxmjc,sqrq00,sqsj00,ybh000 "),
                         QStringLiteral("from vw_jy_yw0000 where brlx00='住院' and JGZT00 in('6','8')"),
                         QStringLiteral("and zyghid=:zyid00")});
    s.bind(QStringLiteral("zyid00"), zyid);
    return s;
}

Statement LabReportHeaderStatement(qint64 jyywid, const SqlDialect &dialect)
{
    // sqrq00 is cut into characters 1–4, 5–6 and 7–8 and rejoined with dots, so text laid out as
    // YYYYMMDD comes back as YYYY.MM.DD under the alias SQ0000.
    const QString requested = JoinText({QStringLiteral("SUBSTR(sqrq00,1,4)"), QStringLiteral("'.'"),
                                        QStringLiteral("SUBSTR(sqrq00,5,2)"), QStringLiteral("'.'"),
                                        QStringLiteral("SUBSTR(sqrq00,7,2)")},
                                       dialect);
    // The sample date and time are joined with a space and returned under the column's own name,
    // cyrq00.
    const QString sampled = JoinText({QStringLiteral("cyrq00"), QStringLiteral("' '"), QStringLiteral("bbcysj")}, dialect);
    Statement s = Lines({QStringLiteral("select YBH000,brxm00,xbmc00,nl0000,zyhghh,sqksmc,ch0000,bbmc00,") + requested
                             + QStringLiteral(" SQ0000"),
                         QLatin1Char(',') + sampled + QStringLiteral(" cyrq00,zdmc00,BZDWMC"),
                         QStringLiteral("from vw_jy_yw0000 where brlx00='住院' and jyywid=:jyywid")});
    s.bind(QStringLiteral("jyywid"), jyywid);
    return s;
}

Statement LabResultLinesStatement(qint64 jyywid, const QString &ybh000, const SqlDialect &)
{
    // Result lines are chosen by both the request id and the sample number, and both are taken
    // from the current request row.
    Statement s(QStringLiteral("select bgxmmc,zwmc00,JYJG00,jgzcbz,jgdw00,ckfw00 from VW_JY_JYJG00 where jyywid=:jyywid and ybh000=:ybh000"));
    s.bind(QStringLiteral("jyywid"), jyywid);
    s.bind(QStringLiteral("ybh000"), ybh000);
    return s;
}

TClinicalTabs::TClinicalTabs(QWidget *parent) : QTabWidget(parent)
{
    m_orders.setObjectName(QStringLiteral("Qry_yzxx"));
    m_diagnoses.setObjectName(QStringLiteral("qry_zdxx"));
    m_operations.setObjectName(QStringLiteral("qry_ssxx"));
    m_requests.setObjectName(QStringLiteral("qry_jyd"));
    m_header.setObjectName(QStringLiteral("qry_jyjgtitle"));
    m_lines.setObjectName(QStringLiteral("qry_jyjgmx"));
    // the business dates in the program's date format, as everywhere in the window
    const std::pair<DataSet *, const char *> dates[] = {
        {&m_orders, "QYRQ00"},    {&m_orders, "ZXRQ00"},     {&m_orders, "TZRQ00"},
        {&m_diagnoses, "ZDRQ00"}, {&m_operations, "SSRQ00"}, {&m_requests, "SQRQ00"},
        {&m_header, "CYRQ00"},    {&m_header, "SQ0000"},
    };
    // Each listed field gets ShortDateFormat as its display format once, before any query runs.
    for (const auto &[query, field] : dates)
        query->setDisplayFormat(QString::fromLatin1(field), ShortDateFormat);
    // The pages are added in this order, so their tab indices run from 0 to 3. loadPage compares
    // the index against OrdersPage through LabPage, so this build order decides which index loads
    // which set.
    buildOrders();
    buildDiagnoses();
    buildOperations();
    buildLab();
    // A tab change loads the new page for the stored stay. On the lab page, the request and header
    // sets then drive the details through their own signals.
    connect(this, &QTabWidget::currentChanged, this, &TClinicalTabs::loadPage);
    connect(&m_requests, &DataSet::afterMove, this, [this] { loadLabRequest(); });
    connect(&m_header, &DataSet::opened, this, [this] { showHeader(); });
    connect(&m_header, &DataSet::closed, this, [this] { showHeader(); });
}

TClinicalTabs::~TClinicalTabs()
{
    // The handlers on the two member sets are disconnected first, so signals those sets send while
    // being destroyed after this body reach no handler of this object.
    disconnect(&m_requests, nullptr, this, nullptr);
    disconnect(&m_header, nullptr, this, nullptr);
}

// Only stores the stay; nothing is queried until a page is loaded.
void TClinicalTabs::setCurrentStay(std::optional<qint64> zyid) { m_stay = zyid; }

void TClinicalTabs::showStay(std::optional<qint64> zyid)
{
    setCurrentStay(zyid);
    // Only the visible page is reloaded. The other tabs keep their previous stay's rows until they
    // are shown, and the tab change then queries them.
    loadPage(currentIndex());
}

void TClinicalTabs::loadPage(int page)
{
    switch (page) {
    case OrdersPage:
        loadSimple(m_orders, &OrdersStatement);
        break;
    case DiagnosesPage:
        loadSimple(m_diagnoses, &DiagnosesStatement);
        break;
    case OperationsPage:
        loadSimple(m_operations, &OperationsStatement);
        break;
    case LabPage:
        loadLabRequests();
        break;
    default:
        // An index outside the four pages loads nothing.
        break;
    }
}

void TClinicalTabs::loadSimple(DataSet &query, Statement (*build)(qint64, const SqlDialect &))
{
    // The set is closed even when there is no stay, so clearing the stay empties the page's grid.
    query.close();
    if (!m_stay)
        return;
    query.setStatement(build(*m_stay, query.dialect()));
    query.open();
}

void TClinicalTabs::loadLabRequests()
{
    // All three lab sets are closed first, so a new stay, or no stay, never leaves an old report
    // on screen. Closing the header also empties the header edits through showHeader.
    m_lines.close();
    m_header.close();
    m_requests.close();
    if (!m_stay)
        return;
    m_requests.setStatement(LabRequestsStatement(*m_stay, m_requests.dialect()));
    m_requests.open(); // the first row's header and lines follow from its move
}

void TClinicalTabs::loadLabRequest()
{
    // Runs on every move of the request list. With the list closed or empty nothing is queried.
    if (!m_requests.isOpen() || m_requests.isEmpty())
        return;
    // The request id and sample number are read from the current row before the header and line
    // sets are reopened with them.
    const qint64 jyywid = m_requests.value(QStringLiteral("jyywid")).toLongLong();
    const QString ybh000 = m_requests.text(QStringLiteral("ybh000"));
    m_header.close();
    m_header.setStatement(LabReportHeaderStatement(jyywid, m_header.dialect()));
    m_header.open();
    m_lines.close();
    m_lines.setStatement(LabResultLinesStatement(jyywid, ybh000, m_lines.dialect()));
    m_lines.open();
}

void TClinicalTabs::showHeader()
{
    // The edits are filled from display text, so CYRQ00 and SQ0000 appear in the date format set
    // in the constructor. With no header row, every edit and the remark are emptied.
    const bool has = m_header.isOpen() && !m_header.isEmpty();
    for (const auto &[field, edit] : std::as_const(m_headerEdits))
        edit->setText(has ? m_header.displayText(field) : QString());
    m_remark->setPlainText(has ? m_header.text(QStringLiteral("BZDWMC")) : QString());
}

void TClinicalTabs::buildOrders()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_ordersGrid = NewGrid(QStringLiteral("DBGridEh3"), &m_orders, page);
    m_ordersGrid->setWordWrap(true);
    // The teal text and navy titles are set through palettes, so they cover the whole grid and its
    // header.
    QPalette palette = m_ordersGrid->palette();
    palette.setColor(QPalette::Text, QColor(0, 128, 128)); // teal
    m_ordersGrid->setPalette(palette);
    QPalette titles = m_ordersGrid->horizontalHeader()->palette();
    titles.setColor(QPalette::ButtonText, QColor(0, 0, 128)); // navy
    m_ordersGrid->horizontalHeader()->setPalette(titles);
    const struct { const char *field; QString title; int width; } columns[] = {
        {"CLBZ00", QStringLiteral("长/短嘱标志"), 91}, {"YZNR00", QStringLiteral("医嘱信息"), 328},
        {"YZNR01", QStringLiteral("      "), 88},       {"QYRQ00", QStringLiteral("启用日期"), 74},
        {"ZXRQ00", QStringLiteral("执行日期"), 64},    {"TZRQ00", QStringLiteral("停止日期"), 69},
        {"QYYSHS", QStringLiteral("医生/录入/核对"), 154}, {"TYYSHS", QStringLiteral("停医生/停操作"), 96},
    };
    for (const auto &c : columns)
        m_ordersGrid->addColumn(QString::fromLatin1(c.field), c.title, c.width);
    // By the order of the array above, columns 1 and 2 are YZNR00 and YZNR01; reordering the array
    // changes which columns wrap.
    for (int wrapped : {1, 2}) // the order texts wrap in their width
        m_ordersGrid->changeColumn(wrapped, [](GridColumn &c) { c.wordWrap = true; });
    layout->addWidget(m_ordersGrid);
    addTab(page, QStringLiteral("病人医嘱"));
}

void TClinicalTabs::buildDiagnoses()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_diagnosesGrid = NewGrid(QStringLiteral("DBGridEh5"), &m_diagnoses, page);
    const struct { const char *field; QString title; int width; } columns[] = {
        {"ZDLBMC", QStringLiteral("诊断类别"), 80}, {"ZDM000", QStringLiteral("诊断码"), 80},
        {"ZDMC00", QStringLiteral("诊断名称"), 240}, {"ZDRQ00", QStringLiteral("诊断日期"), 74},
        {"ZDSJ00", QStringLiteral("诊断时间"), 70}, {"ZLXGMC", QStringLiteral("治疗效果"), 70},
        {"SFYZMC", QStringLiteral("是否疑诊"), 64},
    };
    for (const auto &c : columns)
        m_diagnosesGrid->addColumn(QString::fromLatin1(c.field), c.title, c.width);
    layout->addWidget(m_diagnosesGrid);
    addTab(page, QStringLiteral("病人诊断"));
}

void TClinicalTabs::buildOperations()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_operationsGrid = NewGrid(QStringLiteral("DBGridEh6"), &m_operations, page);
    const struct { const char *field; QString title; int width; } columns[] = {
        {"SSZTMC", QStringLiteral("状态"), 40},     {"SQZD00", QStringLiteral("术前诊断"), 120},
        {"SHZD00", QStringLiteral("术后诊断"), 120}, {"SSMC00", QStringLiteral("手术名称"), 140},
        {"MZMC00", QStringLiteral("麻醉方法"), 90}, {"MZYSXM", QStringLiteral("麻醉医生"), 64},
        {"SSTBH0", QStringLiteral("手术台"), 50},   {"SSTC00", QStringLiteral("台次"), 40},
        {"SSDJMC", QStringLiteral("等级"), 50},     {"SSRQ00", QStringLiteral("手术日期"), 120},
        {"SSYSXM", QStringLiteral("手术医生"), 64}, {"SQKSMC", QStringLiteral("申请部门"), 80},
        {"SSLXMC", QStringLiteral("类型"), 50},     {"SSSLMC", QStringLiteral("顺利"), 50},
        {"QXSM00", QStringLiteral("取消缘由"), 90}, {"SSFY00", QStringLiteral("手术费用"), 60},
        {"GLDJMC", QStringLiteral("隔离"), 64},     {"MZFY00", QStringLiteral("麻醉费用"), 60},
        {"BZ0000", QStringLiteral("备注"), 90},
    };
    for (const auto &c : columns)
        m_operationsGrid->addColumn(QString::fromLatin1(c.field), c.title, c.width);
    layout->addWidget(m_operationsGrid);
    addTab(page, QStringLiteral("手术信息"));
}

void TClinicalTabs::buildLab()
{
    auto *page = new QWidget(this);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    layout->addWidget(splitter);

    // The request list sits in the left pane; the right pane holds the report header above the
    // result lines.
    m_requestsGrid = NewGrid(QStringLiteral("DBGridEh8"), &m_requests, splitter);
    m_requestsGrid->addColumn(QStringLiteral("ZLXMJC"), QStringLiteral("项目"), 140);
    m_requestsGrid->addColumn(QStringLiteral("SQRQ00"), QStringLiteral("申请日期"), 74);
    m_requestsGrid->addColumn(QStringLiteral("SQSJ00"), QStringLiteral("申请时间"), 64);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QGroupBox(QStringLiteral("检验结果数据"), right);
    header->setObjectName(QStringLiteral("pnlJyjgTitle"));
    auto *grid = new QGridLayout(header);
    const struct { const char *field; QString label; } fields[] = {
        {"BRXM00", QStringLiteral("姓    名")}, {"XBMC00", QStringLiteral("性    别")},
        {"NL0000", QStringLiteral("年    龄")}, {"ZYHGHH", QStringLiteral("住 院 号")},
        {"SQKSMC", QStringLiteral("申请科室")}, {"YBH000", QStringLiteral("样 本 号")},
        {"CYRQ00", QStringLiteral("采样日期")}, {"SQ0000", QStringLiteral("申请日期")},
        {"BBMC00", QStringLiteral("标本种类")}, {"CH0000", QStringLiteral("床    号")},
        {"ZDMC00", QStringLiteral("临床诊断")},
    };
    int i = 0;
    for (const auto &f : fields) {
        const QString field = QString::fromLatin1(f.field);
        auto *edit = new QLineEdit(header);
        edit->setObjectName(QStringLiteral("edt") + field);
        edit->setReadOnly(true);
        // The header fields are laid out three to a row, and each label and edit takes two layout
        // columns. The fifth field (i 4) goes to row 1, columns 2 and 3.
        const int row = i / 3, col = (i % 3) * 2;
        grid->addWidget(new QLabel(f.label, header), row, col);
        grid->addWidget(edit, row, col + 1);
        m_headerEdits.append({field, edit});
        ++i;
    }
    // With eleven fields, i ends at 11, so the remark goes to row (11+2)/3 = 4. That is the row
    // after the partly filled row 3, and the remark spans the five columns after its label.
    const int remarkRow = (i + 2) / 3;
    m_remark = new QPlainTextEdit(header);
    m_remark->setObjectName(QStringLiteral("edtBZDWMC"));
    m_remark->setReadOnly(true);
    m_remark->setMaximumHeight(48);
    grid->addWidget(new QLabel(QStringLiteral("备    注"), header), remarkRow, 0);
    grid->addWidget(m_remark, remarkRow, 1, 1, 5);
    rightLayout->addWidget(header);

    m_linesGrid = NewGrid(QStringLiteral("DBGridEh7"), &m_lines, right);
    const struct { const char *field; QString title; int width; } columns[] = {
        {"BGXMMC", QStringLiteral("编号"), 70}, {"ZWMC00", QStringLiteral("项目名称"), 160},
        {"JYJG00", QStringLiteral("结果"), 80}, {"JGZCBZ", QStringLiteral("标志"), 40},
        {"JGDW00", QStringLiteral("单位"), 70}, {"CKFW00", QStringLiteral("参考值"), 110},
    };
    for (const auto &c : columns)
        m_linesGrid->addColumn(QString::fromLatin1(c.field), c.title, c.width);
    // Column 3, the fourth in the array (titled 标志), is drawn in red, selected rows included.
    m_linesGrid->setItemDelegateForColumn(3, new TextColorDelegate(Qt::red, m_linesGrid));
    rightLayout->addWidget(m_linesGrid, 1);
    // Only the right pane stretches when the page is resized. It starts three times as wide as the
    // request list (300 against 900).
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 900});
    addTab(page, QStringLiteral("检验报告"));
}
