/*
 * A window for auditing the insurance costs of inpatient stays. The operator sets conditions and
 * queries a list of stays. For the current stay the window shows a cost summary whose result and
 * deduction columns are edited and saved, drug cost totals and ratios, the detail of one item,
 * clinical pages and medical records. Each move in the stay list loads that stay's items through
 * LoadCostItems. Before the window leaves a stay, queries, filters or closes, settleUnsavedResults
 * offers to save pending results through saveCurrentStay, which writes them through the audit
 * trail keeper. The flags m_listing and m_saving switch the move checks off while the list is
 * queried again or while a save moves to a faulty row. FormShow must run before the window is
 * used: it rethrows a connection loss kept from construction, reads the operator's rights, fills
 * the centre lists and starts the trail.
 */
#include "audit/TFrmYB_ZYFYSH.h"

#include "app/ui/Messages.h"
#include "app/Startup.h"
#include "app/SessionContext.h"
#include "audit/AuditWindowParts.h"
#include "audit/ClinicalTabs.h"
#include "audit/InpatientAuditStatements.h"
#include "audit/MedicalRecords.h"
#include "audit/PreAudit.h"
#include "audit/PreAuditStatements.h"
#include "db/DisplayFormat.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/SqlExec.h"
#include "db/Parameters.h"
#include "db/SystemClock.h"
#include "db/WorkerRead.h"
#include "widgets/ConditionPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/FitColumnWidths.h"
#include "widgets/GridAgent.h"
#include "widgets/GridFilter.h"
#include "widgets/GridLayouts.h"
#include "widgets/HistoryDialog.h"
#include "widgets/InputEditBDE.h"
#include "widgets/PrintGrid.h"
#include "widgets/ReadProgress.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Passed, together with the window's object name and "0", when the divider and the grid layouts
// are saved.
const QString SystemName = QStringLiteral("rarizirovu");
// Name of the audit result field in both the cost items and the stay list; after a save, the
// stay's field of this name gets a summary of the item results.
const QString ResultField = QStringLiteral("SHJG00");
const QString DeductionField = QStringLiteral("TCJE00");

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

double decimalOf(const QVariant &v)
{
    return v.toString().toDouble();
}

// Columns start at least as wide as their titles, so that no title is cut before the first
// query widens them.
void fitTitles(TDBGridEh *grid, const QFontMetrics &metrics)
{
    // Only widens: a 120 px column whose title needs 60 + 16 px stays at 120, while a 50 px column
    // becomes 76.
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, std::max(grid->columnWidth(c),
                                         metrics.horizontalAdvance(grid->column(c).title) + 16));
}

} // namespace

// The datasets are created before buildLayout because the grids bind to them there. The grid
// agents and the pre-audit column come after it because they need the grids it creates.
TFrmYB_ZYFYSH::TFrmYB_ZYFYSH(QWidget *parent) : TfrmOperateModel(parent)
{
    setObjectName(QStringLiteral("FrmYB_ZYFYSH"));
    setWindowTitle(QStringLiteral("住院医保费用审核"));
    m_stays = named(new DataSet(MainAlias, this), QStringLiteral("Qry_fyd000"));
    m_items = named(new DataSet(MainAlias, this), QStringLiteral("Qry_fydmx0"));
    m_drugs = named(new DataSet(MainAlias, this), QStringLiteral("Qry_ypfy00"));
    m_details = named(new DataSet(MainAlias, this), QStringLiteral("Qry_dtfymx"));
    m_share = named(new DataSet(MainAlias, this), QStringLiteral("Queryshare"));
    // business dates in the program's date format, as the date pickers show them
    for (const char *f : {"RYRQ00", "CYRQ00"})
        m_stays->setDisplayFormat(QString::fromLatin1(f), ShortDateFormat);
    m_details->setDisplayFormat(QStringLiteral("CZRQ00"), ShortDateFormat);
    m_conditions = new ConditionPanel(this);
    // Reads the stay list for btnQueryClick; the progress widget made in buildLayout watches it,
    // and Esc can give up the read.
    m_stayRead = new WorkerRead(QStringLiteral("FrmYB_ZYFYSH"), MainAlias, this);
    buildLayout();
    setupLookups();

    // The cost items follow the current stay. While btnQueryClick sets m_listing, moves load
    // nothing, and the items are loaded once when the query ends.
    connect(m_stays, &DataSet::afterMove, this, [this] {
        if (!m_listing)
            LoadCostItems();
    });
    // a query without rows, a filter that leaves none: nothing of an earlier stay stays
    connect(m_stays, &DataSet::rowsReset, this, [this] {
        if (!hasCurrentStay())
            ClearStayData();
    });
    // A move between item rows is allowed only if the current row passes rowCheck. While
    // saveCurrentStay sets m_saving, it can move onto a faulty row without that check.
    m_items->setBeforeMove([this](int, int) { return m_saving || rowCheck(); });
    // Leaving a stay first settles its unsaved results; a false answer keeps the current stay.
    // While listing, the check is skipped because btnQueryClick has already settled the results.
    m_stays->setBeforeMove([this](int, int) { return m_listing || settleUnsavedResults(); });

    m_itemAgent = new TDBgridEhAgent(this);
    m_itemAgent->setSource(m_itemGrid);
    m_itemAgent->AgentCreate();
    m_detailAgent = new TDBgridEhAgent(this);
    m_detailAgent->setSource(m_detailGrid);
    m_detailAgent->AgentCreate();
    m_ordersAgent = new TDBgridEhAgent(this);
    // The orders grid sits in the third tab page, the first of the clinical pages that buildLayout
    // takes over from TClinicalTabs.
    m_ordersAgent->setSource(m_pages->widget(2)->findChild<TDBGridEh *>(QStringLiteral("DBGridEh3")));
    m_ordersAgent->AgentCreate();
    // A connection loss met while reading the layouts is kept here and thrown from FormShow, not
    // from the constructor.
    m_lostAtCreation = LoadAuditGridLayouts(this);
    // Created after the agents, on the finished item grid and its dataset.
    m_preAudit = new TPreAuditColumn(m_itemGrid, m_items, PreAuditFlagsStatement, this);
}

TFrmYB_ZYFYSH::~TFrmYB_ZYFYSH() = default;

// Later code relies on the column order set here. In the item grid, columns 0 to 5 are read-only,
// column 6 is the result and column 7 the deduction. In the stay list, column 10 is the result.
void TFrmYB_ZYFYSH::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    const AuditToolbar tools = MakeAuditToolbar(this, bar);
    connect(tools.query, &QPushButton::clicked, this, &TFrmYB_ZYFYSH::btnQueryClick);
    connect(tools.filter, &QPushButton::clicked, this, &TFrmYB_ZYFYSH::btnFilterClick);
    connect(tools.size, &QPushButton::clicked, this, &TFrmYB_ZYFYSH::btnSizeClick);
    connect(tools.columns, &QPushButton::clicked, this, &TFrmYB_ZYFYSH::btnColumnsClick);
    connect(tools.print, &QPushButton::clicked, this, &TFrmYB_ZYFYSH::btnPrintClick);
    m_btnSize = tools.size;
    m_btnPrint = tools.print;
    bar->addStretch();
    root->addLayout(bar);
    m_info = named(new QLabel(this), QStringLiteral("lblInfo"));
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setStyleSheet(QStringLiteral("color: blue"));
    root->addWidget(m_info);

    auto *panel = new QGridLayout;
    // Shared by reference with the label and add lambdas. Each call takes the next column, so
    // setting col back to 0 starts a new row.
    int col = 0;
    const auto label = [&](int row, const QString &text) {
        panel->addWidget(new QLabel(text, this), row, col++);
    };
    const auto add = [&](int row, QWidget *w) { panel->addWidget(w, row, col++); };
    const auto lookup = [&](const QString &name, LookupSource source) {
        return m_conditions->addLookup(name, source);
    };
    // row 0
    auto *dates = new QVBoxLayout;
    m_byDischarge =
        named(new QRadioButton(QStringLiteral("出院日期"), this), QStringLiteral("RadioButton1"));
    m_byAdmission =
        named(new QRadioButton(QStringLiteral("入院日期"), this), QStringLiteral("RadioButton2"));
    // Listing by discharge date is the default; btnQueryClick passes the choice as
    // byDischargeDate.
    m_byDischarge->setChecked(true);
    dates->addWidget(m_byDischarge);
    dates->addWidget(m_byAdmission);
    panel->addLayout(dates, 0, col++);
    m_from = m_conditions->addDate(QStringLiteral("Dtpstart"));
    m_to = m_conditions->addDate(QStringLiteral("Dtpend"));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setDisplayFormat(ShortDateFormat); // the program's date format
        d->setCalendarPopup(true);
        d->setMinimumWidth(120);
    }
    add(0, m_from);
    label(0, QStringLiteral("至"));
    add(0, m_to);
    label(0, QStringLiteral("入院科室"));
    add(0, m_ryks = lookup(QStringLiteral("Edit_ryks"), LookupSource::Department));
    label(0, QStringLiteral("入院病区"));
    add(0, m_rybq = lookup(QStringLiteral("Edit_rybq"), LookupSource::Ward));
    // row 1
    col = 0;
    label(1, QStringLiteral("费用额"));
    add(1, m_fee0 = m_conditions->addNumber(QStringLiteral("Efy000")));
    add(1, m_fee1 = m_conditions->addNumber(QStringLiteral("Efy001")));
    label(1, QStringLiteral("项目名称"));
    add(1, m_xmmc = lookup(QStringLiteral("IEdtXMMC"), LookupSource::ChargeItem));
    label(1, QStringLiteral("出院科室"));
    add(1, m_cks = lookup(QStringLiteral("Edit_cks"), LookupSource::Department));
    label(1, QStringLiteral("出院病区"));
    add(1, m_cbq = lookup(QStringLiteral("Edit_cbq"), LookupSource::Ward));
    // row 2
    col = 0;
    label(2, QStringLiteral("主治医生"));
    add(2, m_zzys = lookup(QStringLiteral("Edit_zzys"), LookupSource::Staff));
    label(2, QStringLiteral("药品名称"));
    add(2, m_ypmc = lookup(QStringLiteral("IEdtYPMC"), LookupSource::Drug));
    label(2, QStringLiteral("住 院 号"));
    add(2, m_ybh = m_conditions->addCodeField(QStringLiteral("E_ybh0")));
    label(2, QStringLiteral("审核标志"));
    add(2, m_auditState = m_conditions->addCombo(QStringLiteral("ComboBox1")));
    // The entry text doubles as its value. btnQueryClick keeps the part after '-', so "2-异常"
    // filters on "异常", while "3-全部" adds no state condition.
    for (const QString &s : {QStringLiteral("0-未审"), QStringLiteral("1-正常"),
                             QStringLiteral("2-异常"), QStringLiteral("3-全部")})
        m_auditState->addEntry(s, s);
    // row 3
    col = 0;
    label(3, QStringLiteral("大中心"));
    add(3, m_bigCentre = m_conditions->addCombo(QStringLiteral("Com_dzx")));
    label(3, QStringLiteral("医保中心"));
    add(3, m_centre = m_conditions->addCombo(QStringLiteral("Com_ybzx")));
    label(3, QStringLiteral("医保类别"));
    add(3, m_category = m_conditions->addCombo(QStringLiteral("Com_YBLB")));
    label(3, QStringLiteral("病人姓名"));
    add(3, m_name = named(new QLineEdit(this), QStringLiteral("EdtXM0000")));
    add(3, m_inHospital = named(new QCheckBox(QStringLiteral("在院病人"), this),
                                QStringLiteral("Check_zybr")));
    add(3, m_riskOrder = named(new QCheckBox(QStringLiteral("按风险排序"), this),
                               QStringLiteral("Check_fxpx")));
    m_riskOrder->setToolTip(
        QStringLiteral("费用高于同病区同诊断病人的平均水平、审核规则提示多的病人排在前面"));
    // Stays hidden until FormShow finds the pre-audit started; the risk columns are added at the
    // same time.
    m_riskOrder->hide();
    root->addLayout(panel);

    m_pages = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    auto *auditPage = named(new QWidget, QStringLiteral("TabSheet1"));
    auto *auditLayout = new QVBoxLayout(auditPage);
    m_stayGrid = named(new TDBGridEh(auditPage), QStringLiteral("DBGridEh2"));
    m_stayGrid->setDataSet(m_stays);
    const QList<std::pair<QString, QString>> stayColumns = {
        {"ZYH000", "住院号"},       {"XM0000", "姓名"},         {"YBKH00", "医保号"},
        {"YBMC00", "医保中心名称"}, {"RYRQ00", "入院日期"},     {"CYRQ00", "出院日期"},
        {"HJJE00", "费用总额"},     {"GRZHZF", "个人帐户支付"}, {"TCJJZF", "统筹帐户支付"},
        {"ZFJE00", "自费金额"},     {"SHJG00", "审核结果"},     {"DQKSMC", "出院科室"},
        {"DQBQMC", "出院病区"},     {"RZKSMC", "入院科室"},     {"RYBQMC", "入院病区"},
        {"ZWXM00", "主治医生"},     {"TSBZMC", "特殊病种名称"}, {"ZKXX00", "转科"}};
    // Every column starts at 80 px; fitTitles then widens any column whose title needs more room.
    for (const auto &[f, t] : stayColumns)
        m_stayGrid->addColumn(f, t, 80);
    m_stayGrid->changeColumn(10, [](GridColumn &c) { c.alignment = Qt::AlignCenter; });
    m_stayGrid->setReadOnly(true);
    fitTitles(m_stayGrid, fontMetrics()); // the titles take the window's font
    // The stay list (with the panel below it) and the cost summary share the tab through a
    // divider the operator moves; the summary, where the auditor works, starts with the
    // larger part.
    m_split = named(new QSplitter(Qt::Vertical, auditPage), QStringLiteral("Splitter1"));
    m_split->setChildrenCollapsible(false);
    auto *stayPane = named(new QWidget(m_split), QStringLiteral("PanelStays"));
    auto *stayLayout = new QVBoxLayout(stayPane);
    stayLayout->setContentsMargins(0, 0, 0, 0);
    m_stayGrid->setParent(stayPane);
    stayLayout->addWidget(m_stayGrid, 1);
    m_readProgress = new TReadProgress(this);
    m_readProgress->watch(m_stayRead);
    stayLayout->addWidget(m_readProgress);
    auditLayout->addWidget(m_split, 1);
    // Only a divider the operator has moved is saved when the window closes, whether it was
    // dragged or moved in size mode.
    connect(m_split, &QSplitter::splitterMoved, this, [this] { m_splitMoved = true; });

    auto *bottom = new QHBoxLayout;
    m_filter = named(new TDbGridEhFilter(this), QStringLiteral("DbGridEhFilter1"));
    m_filter->setDbGridEh(m_stayGrid);
    auto *status =
        named(new TGridFilterStatus(m_filter, auditPage), QStringLiteral("StayListStatus"));
    // the whole list back moves to its first stay: results typed and not saved are asked for
    status->setBeforeClear([this] { return settleUnsavedResults(); });
    bottom->addWidget(status);
    m_showDetail =
        named(new QCheckBox(QStringLiteral("显示明细"), auditPage), QStringLiteral("CheckBox1"));
    m_showDetail->setChecked(true);
    connect(m_showDetail, &QCheckBox::clicked, this, &TFrmYB_ZYFYSH::showDetailClicked);
    bottom->addWidget(m_showDetail);
    bottom->addWidget(new QLabel(QStringLiteral("提示：双击费用单可以看单项目的历史执行情况;    "
                                                "审核结果的输入   按 <空格>键 可以查询选择"),
                                 auditPage));
    auto *audit =
        named(new QPushButton(QStringLiteral("审核(&S)"), auditPage), QStringLiteral("btnAudit"));
    connect(audit, &QPushButton::clicked, this, &TFrmYB_ZYFYSH::btnAuditClick);
    bottom->addStretch();
    m_btnTrailCheck = named(new QPushButton(QStringLiteral("轨迹核对"), auditPage),
                            QStringLiteral("btnTrailCheck"));
    m_btnTrailCheck->hide(); // shown where the trail is installed
    connect(m_btnTrailCheck, &QPushButton::clicked, this, &TFrmYB_ZYFYSH::btnTrailCheckClick);
    bottom->addWidget(m_btnTrailCheck);
    bottom->addWidget(audit);
    // F9 marks the unaudited items normal, and Undo takes back the last marking. The shortcut
    // context limits both keys to this window and its children.
    for (auto [key, slot] :
         {std::pair{QKeySequence(Qt::Key_F9), &TFrmYB_ZYFYSH::markUnauditedNormal},
          std::pair{QKeySequence(QKeySequence::Undo), &TFrmYB_ZYFYSH::undoMarkNormal}}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    }
    stayLayout->addLayout(bottom);

    m_summary = named(new QGroupBox(QStringLiteral("当前费用汇总"), auditPage),
                      QStringLiteral("GroupBox1"));
    auto *sumLayout = new QVBoxLayout(m_summary);
    m_itemGrid = named(new TDBGridEh(m_summary), QStringLiteral("DBGridEh1"));
    m_itemGrid->setDataSet(m_items);
    const QList<std::pair<QString, QString>> itemColumns = {
        {"XMMC00", "药品/项目名称"}, {"XMGG00", "项目规格"}, {"XMDW00", "处方单位"},
        {"XMSL00", "数量"},          {"HJJE00", "合计金额"}, {"ZFBL00", "自付比例"},
        {"SHJG00", "审核结果"},      {"TCJE00", "剔除金额"}};
    for (const auto &[f, t] : itemColumns)
        m_itemGrid->addColumn(f, t, 80);
    // Only the result and deduction columns (6 and 7) stay editable.
    for (int i = 0; i < 6; ++i)
        m_itemGrid->changeColumn(i, [](GridColumn &c) { c.readOnly = true; });
    m_itemGrid->setFooterRowCount(1);
    m_itemGrid->setFooterText(0, QStringLiteral("合计"));
    // Column 4 is HJJE00, so the footer shows the summary's total amount.
    m_itemGrid->setFooterSum(4);
    // The result column offers the audit result choices as a pick list.
    m_itemGrid->changeColumn(6, [](GridColumn &c) { c.pickList = AuditResultPickList(); });
    m_itemGrid->setReadOnly(false);
    fitTitles(m_itemGrid, fontMetrics());
    m_itemGrid->setToolTip(
        QStringLiteral("审核结果格式\n        正常\n        异常--\n按 <空格>键 可以查询选择"));
    // The item grid, its viewport and the stay grid's viewport send their events to eventFilter:
    // keys, double clicks for the item history, and releases in size mode.
    m_itemGrid->installEventFilter(this);
    // Space typed while a result is being edited opens the reason list all the same
    m_itemGrid->setEditorKeysToGrid([this](const QKeyEvent &key) {
        return key.key() == Qt::Key_Space && m_itemGrid->currentColumnIndex() == 6;
    });
    m_itemGrid->viewport()->installEventFilter(this);
    m_stayGrid->viewport()->installEventFilter(this);
    sumLayout->addWidget(m_itemGrid);
    auto *drugs = new QGridLayout;
    const QStringList costCaptions = {QStringLiteral("西药费："), QStringLiteral("成药费："),
                                      QStringLiteral("草药费："), QStringLiteral("总药费：")};
    const QStringList ratioCaptions = {
        QStringLiteral("药品费用/总费用(%)："), QStringLiteral("西药费/总药费(%):"),
        QStringLiteral("成药费/总药费(%)："), QStringLiteral("草药费/总药费(%)：")};
    // Each label is named after its field. LoadCostItems fills them in this order, with index 3
    // holding the total drug cost.
    const QStringList costNames = {"XYF000", "CYF000", "CAOYF0", "ZYF000"};
    for (int i = 0; i < 4; ++i) {
        drugs->addWidget(new QLabel(costCaptions[i], m_summary), 0, i * 2);
        drugs->addWidget(m_drugValues[i] =
                             named(new QLabel(m_summary), QStringLiteral("lbl") + costNames[i]),
                         0, i * 2 + 1);
        drugs->addWidget(new QLabel(ratioCaptions[i], m_summary), 1, i * 2);
        drugs->addWidget(m_ratios[i] =
                             named(new QLabel(m_summary), QStringLiteral("lblRatio%1").arg(i + 1)),
                         1, i * 2 + 1);
    }
    sumLayout->addLayout(drugs);
    m_split->addWidget(m_summary);
    // Resizing shares space 2:3 between the list and the summary; the start sizes keep that ratio.
    m_split->setStretchFactor(0, 2);
    m_split->setStretchFactor(1, 3);
    m_split->setSizes({400, 600});
    m_pages->addTab(auditPage, QStringLiteral("费用审核"));
    // Ctrl+Tab goes from the stay list to its cost items and on to "审核"
    setTabOrder(m_stayGrid, m_itemGrid);
    setTabOrder(m_itemGrid, audit);

    auto *detailPage = named(new QWidget, QStringLiteral("TabSheet2"));
    auto *detailLayout = new QVBoxLayout(detailPage);
    m_detailGrid = named(new TDBGridEh(detailPage), QStringLiteral("DBGridEh4"));
    m_detailGrid->setDataSet(m_details);
    m_detailGrid->addColumn(QStringLiteral("BH0000"), QStringLiteral("编号"), 80);
    m_detailGrid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("名称"), 160);
    m_detailGrid->addColumn(QStringLiteral("XMSL00"), QStringLiteral("数量"), 60);
    m_detailGrid->addColumn(QStringLiteral("HJJE00"), QStringLiteral("金额"), 80);
    m_detailGrid->addColumn(QStringLiteral("CZRQ00"), QStringLiteral("费用日期"), 80);
    m_detailGrid->setFooterRowCount(1);
    m_detailGrid->setFooterText(1, QStringLiteral("合计"));
    m_detailGrid->setFooterSum(2);
    m_detailGrid->setFooterSum(3);
    detailLayout->addWidget(m_detailGrid);
    m_pages->addTab(detailPage, QStringLiteral("费用明细"));
    // The clinical pages stand beside the cost pages: they are taken over from the clinical
    // tab set, which keeps their queries and loads a page for the current stay when shown.
    m_clinical = new TClinicalTabs(this);
    // Removes TClinicalTabs's own reaction to tab changes; its pages move into m_pages and load
    // from clinicalPageShown with this window's current stay.
    disconnect(m_clinical, &QTabWidget::currentChanged, m_clinical, nullptr);
    m_clinical->hide();
    // Two cost tabs come first, so this is 2; clinicalPageShown treats the four tabs from here as
    // clinical pages.
    m_firstClinicalPage = m_pages->count();
    for (const char *name : {"TabSheet3", "TabSheet4", "TabSheet5", "TabSheet6"}) {
        // Always page 0, because removeTab moves the rest down; the four pages keep their order.
        QWidget *page = m_clinical->widget(0);
        const QString title = m_clinical->tabText(0);
        m_clinical->removeTab(0);
        m_pages->addTab(named(page, QString::fromLatin1(name)), title);
    }
    m_recordPage = named(new QWidget, QStringLiteral("TabSheet7"));
    auto *recordLayout = new QVBoxLayout(m_recordPage);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    m_records = new TMedicalRecordPanel(m_recordPage);
    recordLayout->addWidget(m_records);
    m_pages->addTab(m_recordPage, QStringLiteral("病历"));
    // The detail tab loads the detail of the current item. Any other tab goes to
    // clinicalPageShown, which ignores tabs that are neither clinical nor the record tab.
    connect(m_pages, &QTabWidget::currentChanged, this, [this, detailPage](int index) {
        if (m_pages->currentWidget() == detailPage)
            detailTabShown();
        else
            clinicalPageShown(index);
    });
    root->addWidget(m_pages, 1);

    // Made a child of the item grid and hidden. eventFilter shows it over the result cell and
    // writes its choice into the result when it loses focus.
    m_reason = named(new TInputEditBDE(m_itemGrid), QStringLiteral("InputEditBDE1"));
    m_reason->hide();
}

void TFrmYB_ZYFYSH::setupLookups()
{
    // Enter moves on along the conditions as the auditors are used to
    m_conditions->addEnterChain({QStringLiteral("Dtpstart"), QStringLiteral("Dtpend"),
                                 QStringLiteral("E_ybh0"), QStringLiteral("Com_ybzx"),
                                 QStringLiteral("Com_YBLB"), QStringLiteral("ComboBox1"),
                                 QStringLiteral("btnQuery")});
    m_conditions->addEnterChain({QStringLiteral("Edit_ryks"), QStringLiteral("Edit_rybq"),
                                 QStringLiteral("Efy000"), QStringLiteral("Efy001"),
                                 QStringLiteral("IEdtXMMC"), QStringLiteral("Edit_cks"),
                                 QStringLiteral("Edit_cbq"), QStringLiteral("Edit_zzys"),
                                 QStringLiteral("IEdtYPMC"), QStringLiteral("E_ybh0")});
    m_conditions->addEnterChain({QStringLiteral("Com_dzx"), QStringLiteral("Com_ybzx")});
    // While these two lookups are edited, m_info shows their input mode; leaving them clears it.
    for (const QString &name : {QStringLiteral("IEdtXMMC"), QStringLiteral("IEdtYPMC")}) {
        m_conditions->setInputModeKey(name, m_info);
        m_conditions->setLeaveHandler(name, [this] { m_info->clear(); });
    }
    // Turns the typed stay number into m_stayId for the next query.
    m_conditions->setLeaveHandler(QStringLiteral("E_ybh0"), [this] { leaveStayNumber(); });

    ConfigureLookup(m_reason, LookupSource::AuditReason);
    m_reason->installEventFilter(this);
    // QComboBox emits activated only for the user's choice, so filling or resetting the lists does
    // not fire these handlers.
    connect(m_bigCentre, &QComboBox::activated, this, [this] { bigCentreChanged(); });
    connect(m_centre, &QComboBox::activated, this, [this] { centreChanged(); });
}

// FormShow runs once, from FirstShow or here at the first show. Maximising also happens once,
// after a zero timer, so the MDI frame has taken the window's size first.
void TFrmYB_ZYFYSH::showEvent(QShowEvent *event)
{
    TfrmOperateModel::showEvent(event);
    if (!m_shown)
        FormShow(); // shown without being opened by name (as the tests do)
    if (!m_maximised) { // also when the set-up ran before the window was shown
        m_maximised = true;
        // after the frame has taken the window's size
        QTimer::singleShot(0, this, [this] {
            if (QMdiSubWindow *frame = subWindow())
                frame->showMaximized();
        });
    }
}

// A clinical page or the record tab loads the stay that is current when it is shown.
void TFrmYB_ZYFYSH::clinicalPageShown(int index)
{
    // eof also counts as no stay. With no stay, the pages and records are given nullopt and show
    // nothing.
    const bool hasStay = m_stays->isOpen() && !m_stays->isEmpty() && !m_stays->eof();
    // With the first clinical tab at 2, tab 3 loads clinical page 1.
    if (index >= m_firstClinicalPage && index < m_firstClinicalPage + 4) {
        m_clinical->setCurrentStay(
            hasStay ? std::optional<qint64>(m_stays->value(QStringLiteral("ZYID00")).toLongLong())
                    : std::nullopt);
        m_clinical->loadPage(index - m_firstClinicalPage);
    } else if (m_pages->widget(index) == m_recordPage) {
        std::optional<RecordStay> stay;
        if (hasStay) {
            stay = RecordStay{m_stays->value(QStringLiteral("ZYID00")).toLongLong(),
                              m_stays->text(QStringLiteral("XM0000")).trimmed(),
                              m_stays->text(QStringLiteral("RYRQ00")).trimmed(),
                              m_stays->text(QStringLiteral("CYRQ00")).trimmed()};
        }
        // A record error is shown, so switching tabs never ends in an exception.
        try {
            m_records->showStay(stay);
        } catch (const AppError &e) {
            ShowError(e.text());
        }
    }
}

// The documents are read on the second connection, opened once for the process; where it
// cannot be opened they are read on the main one.
void TFrmYB_ZYFYSH::openDocumentConnection()
{
    // a lost main connection is the window's set-up failing, not a missing document source
    const auto lost = [](const AppError &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        return db && db->isConnectionLost();
    };
    // An already open second connection, for example one opened by another window, is used as it
    // is.
    bool open = IsConnectionOpen(SecondAlias);
    if (!open) {
        try {
            open = OpenAdoConnection(SecondAlias, *m_share, Session().ServerName,
                                     Session().SchemaUser);
        } catch (const AppError &e) {
            if (lost(e))
                throw;
            open = false;
        }
    }
    m_records->setDocumentConnection(open ? SecondAlias : MainAlias);
    try {
        m_records->loadDocumentSource();
    } catch (const AppError &e) {
        // A lost connection reaches FormShow's caller; other errors are shown and the window goes
        // on.
        if (lost(e))
            throw;
        ShowError(e.text());
    }
}

void TFrmYB_ZYFYSH::FirstShow()
{
    FormShow();
}

// m_shown is set first, so showEvent does not run this again even if it throws. The kept loss is
// reset before it is thrown, so a second call does not throw it again.
void TFrmYB_ZYFYSH::FormShow()
{
    m_shown = true;
    if (m_lostAtCreation) {
        const DbError lost = *m_lostAtCreation;
        m_lostAtCreation.reset();
        throw lost;
    }
    openDocumentConnection();
    // The hidden check keeps a second call from adding the two risk columns twice; each column is
    // as wide as its title plus 16 px.
    if (m_preAudit->start() && m_riskOrder->isHidden()) {
        m_riskOrder->show();
        for (const auto &[field, title] : {std::pair{QStringLiteral("RISK00"), QStringLiteral("风险指数")},
                                           std::pair{QStringLiteral("GZSL00"), QStringLiteral("规则提示项数")}})
            m_stayGrid->addColumn(field, title,
                                  m_stayGrid->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 16);
    }
    const SessionContext &s = Session();
    // Rights are read for the signed-in operator; the centre list and the three flags feed
    // btnQueryClick's conditions.
    const AuditRights rights = ReadAuditRights(*m_share, s.OperatorId);
    m_centreList = rights.centreList;
    m_detailRight = rights.detail;
    m_deptRight = rights.dept;
    m_allRight = rights.all;
    m_feeCategory = FillCentreLists(m_centre, m_category, m_bigCentre, m_centreList);
    ResetConditions();
    m_trail.start(ConnectionOf(MainAlias));
    // The trail check button shows only when the trail started on the main connection.
    m_btnTrailCheck->setVisible(m_trail.on());
    m_pages->setCurrentIndex(0);
    m_itemGrid->setColumnWidth(1, 80);
    // With detail right "N", the summary, the detail tab and the option to show detail disappear,
    // and the items stay closed.
    if (m_detailRight == QStringLiteral("N")) {
        m_showDetail->setChecked(false);
        m_showDetail->hide();
        m_items->close();
        m_summary->hide();
        m_pages->setTabVisible(1, false);
    }
    // For this hospital id the size and print buttons are hidden.
    if (s.DeptHospitalId == QStringLiteral("220035")) {
        m_btnSize->hide();
        m_btnPrint->hide();
    }
}

// If the operator declines to settle unsaved results, or saving fails, caNone keeps the window
// open. The divider is saved only when it was moved and the summary shows, and a failed save does
// not stop the close.
void TFrmYB_ZYFYSH::FormClose(CloseAction &action)
{
    if (!settleUnsavedResults()) {
        action = CloseAction::caNone;
        return;
    }
    if (m_splitMoved && !m_summary->isHidden()) {
        try {
            SaveSplitterLayout(m_split, SystemName, objectName(), QStringLiteral("0"));
        } catch (const AppError &) {
            // the divider's place is a convenience: the window closes all the same
        }
    }
    TfrmOperateModel::FormClose(action);
}

void TFrmYB_ZYFYSH::ResetConditions()
{
    // The condition panel's reset would clear the name, so it is read first and put back.
    const QString name = m_name->text(); // the patient's name is kept
    m_conditions->reset(ActiveSystemClock().now().date());
    m_name->setText(name);
    // The stay number field is reset with the rest, so the stay id it stood for is cleared too.
    m_stayId = 0;
    m_stayGrid->setColumnWidth(0, 70);
    m_stayGrid->setColumnWidth(1, 80);
    m_stayGrid->setColumnWidth(2, 100);
}

void TFrmYB_ZYFYSH::bigCentreChanged()
{
    BigCentreChosen(*m_share, m_bigCentre, m_centre, m_category);
}

void TFrmYB_ZYFYSH::centreChanged()
{
    CentreChosen(*m_share, m_centre, m_category);
}

// Conditions are read after focus is cleared and results settled. The scoped rollback puts
// m_listing back on every return, including exceptions, so list moves load items again afterwards.
void TFrmYB_ZYFYSH::btnQueryClick()
{
    if (QWidget *f = focusWidget())
        f->clearFocus(); // the leaving handler of the field being edited runs first
    if (!settleUnsavedResults())
        return;
    // the list's moves while it is queried and its filter removed load nothing: the cost items
    // of the first stay are loaded once at the end
    const QScopedValueRollback listing(m_listing, true);
    m_feeFrom = m_feeTo = 0;
    m_filter->ClearFilter();
    m_pages->setCurrentIndex(0);
    // An empty fee field gives 0. An invalid one stops the query with a message and focuses that
    // field.
    for (auto [name, value] : {std::pair{QStringLiteral("Efy000"), &m_feeFrom},
                               std::pair{QStringLiteral("Efy001"), &m_feeTo}}) {
        if (m_conditions->numberInvalid(name)) {
            ShowInfo(QStringLiteral("费用输入错误!"));
            m_conditions->field(name)->setFocus();
            return;
        }
        *value = m_conditions->number(name).value_or(0);
    }
    StayListConditions c;
    c.feeCategory = m_feeCategory;
    c.inHospital = m_inHospital->isChecked();
    c.byDischargeDate = m_byDischarge->isChecked();
    c.dateFrom = m_from->date().toString(QStringLiteral("yyyyMMdd"));
    c.dateTo = m_to->date().toString(QStringLiteral("yyyyMMdd"));
    c.stayId = m_stayId;
    c.feeFrom = m_feeFrom;
    c.feeTo = m_feeTo;
    c.itemId = m_conditions->decimalId(QStringLiteral("IEdtXMMC"));
    c.drugId = qint64(m_conditions->decimalId(QStringLiteral("IEdtYPMC")));
    const QString state = m_auditState->currentText();
    if (state != QStringLiteral("3-全部"))
        c.auditState = state.mid(state.indexOf(u'-') + 1);
    if (m_bigCentre->currentIndex() > 0)
        c.bigCentre = m_bigCentre->currentValue();
    if (m_centre->currentIndex() > 0)
        c.centre = m_centre->currentValue();
    if (m_category->currentIndex() > 0)
        c.category = m_category->currentValue();
    c.admissionDept = m_conditions->id(QStringLiteral("Edit_ryks"));
    c.doctorId = m_conditions->id(QStringLiteral("Edit_zzys"));
    c.admissionWard = m_conditions->id(QStringLiteral("Edit_rybq"));
    c.dischargeWard = m_conditions->id(QStringLiteral("Edit_cbq"));
    c.dischargeDept = m_conditions->id(QStringLiteral("Edit_cks"));
    // This switch is read from the system parameters with "N" as default; only "Y" turns it on.
    c.rightControl =
        GetCS(QStringLiteral("YB_FYSHJMSFQYQXKZ"), QStringLiteral("N")) == QStringLiteral("Y");
    c.allRight = m_allRight == QStringLiteral("Y");
    c.deptRight = m_deptRight == QStringLiteral("Y");
    c.operatorDeptId = Session().DeptId;
    c.operatorId = Session().OperatorId;
    c.auditCentreList = m_centreList;
    c.patientName = m_name->text();

    try {
        // A year's list may take a while: it is read on the window's worker connection while
        // the window stays alive; Esc gives up the read and keeps the list shown before.
        const Statement list = m_riskOrder->isChecked() && m_preAudit->enabled()
                                   ? RiskOrderStatement(c, MainDialect())
                                   : StayListStatement(c, MainDialect());
        if (m_stayRead->run(*m_stays, list) == WorkerRead::Outcome::Cancelled) {
            if (QWidget *query = findChild<QWidget *>(QStringLiteral("btnQuery")))
                query->setFocus(); // the list shown before stays; the next query is a key away
            return;
        }
        // The money format is set again after each read, on the newly read fields.
        for (const QString &f : {QStringLiteral("HJJE00"), QStringLiteral("GRZHZF"),
                                 QStringLiteral("TCJJZF"), QStringLiteral("ZFJE00")})
            m_stays->setDisplayFormat(f, MoneyFormat);
        m_filter->ClearFilter();
        FitColumnWidths(m_stayGrid);
        // With no rows, the items and everything of the earlier stay are cleared, and focus goes
        // back to the query button.
        if (m_stays->isEmpty()) {
            ShowInfo(QStringLiteral("对不起,没有您所需的数据,请检查输入条件!"));
            m_items->close();
            // nor the drug costs or anything else of the stay shown before
            ClearStayData();
            if (QWidget *query = findChild<QWidget *>(QStringLiteral("btnQuery")))
                query->setFocus(); // the focus went to the toolbar: the next query is a key away
            return;
        }
        // Called here because m_listing kept the list's moves from loading the items.
        LoadCostItems();
        m_stayGrid->setFocus(); // the auditor goes on in the list
    } catch (const DbError &e) {
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
    }
}

bool TFrmYB_ZYFYSH::hasCurrentStay() const
{
    // True only for an open, non-empty list with a current row.
    return m_stays->isOpen() && !m_stays->isEmpty() && m_stays->currentPosition() >= 0;
}

// Clears every part that belongs to a stay, including the clinical pages and records, so nothing
// of the earlier stay stays on screen.
void TFrmYB_ZYFYSH::ClearStayData()
{
    m_trail.clear();
    m_markedNormal.clear();
    m_items->close();
    m_drugs->close();
    m_details->close();
    m_stayTotal = 0;
    for (QLabel *l : m_drugValues)
        l->clear();
    for (QLabel *l : m_ratios)
        l->clear();
    m_clinical->setCurrentStay(std::nullopt);
    for (int page = 0; page < 4; ++page)
        m_clinical->loadPage(page); // without a stay: closed
    m_records->clearStay();
}

// Loads only the cost summary of the current stay, without the drug totals. Earlier markings are
// dropped because they belonged to the rows just replaced, and the trail notes the stay that was
// loaded.
void TFrmYB_ZYFYSH::openSummaryOnly()
{
    m_items->close();
    m_items->setStatement(CostSummaryStatement(m_stays->value(QStringLiteral("ZYID00"))));
    m_items->open();
    m_markedNormal.clear();
    if (m_trail.on())
        m_trail.loaded(ConnectionOf(MainAlias),
                       {TrailSubject::Kind::Stay, m_stays->value(QStringLiteral("ZYID00")),
                        m_stays->value(QStringLiteral("BRID00"))});
    if (!m_items->isEmpty()) {
        m_items->setDisplayFormat(QStringLiteral("HJJE00"), MoneyFormat);
        m_items->setDisplayFormat(QStringLiteral("TCJE00"), MoneyFormat);
    }
    m_preAudit->evaluate(m_stays->value(QStringLiteral("ZYID00")));
}

// With no current stay, everything is cleared. With detail off, the summary and drug costs close
// but the stay total is still kept.
void TFrmYB_ZYFYSH::LoadCostItems()
{
    if (!hasCurrentStay()) {
        ClearStayData();
        return;
    }
    m_stayTotal = decimalOf(m_stays->value(QStringLiteral("HJJE00")));
    // Old ratios are cleared first, so they do not remain when the new stay has no drug cost.
    for (QLabel *l : m_ratios)
        l->clear();
    if (!m_showDetail->isChecked()) {
        m_items->close();
        m_drugs->close();
        return;
    }
    openSummaryOnly();
    m_drugs->close();
    m_drugs->setStatement(DrugCostStatement(m_stays->value(QStringLiteral("ZYID00")),
                                            MainDialect()));
    m_drugs->open();
    const QStringList names = {"XYF000", "CYF000", "CAOYF0", "ZYF000"};
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // With no drug row, each amount shows as "0.00" and its value stays 0.
        if (!m_drugs->isEmpty()) {
            m_drugs->setDisplayFormat(names[i], MoneyFormat);
            v[i] = decimalOf(m_drugs->value(names[i]));
            m_drugValues[i]->setText(m_drugs->displayText(names[i]));
        } else {
            m_drugValues[i]->setText(QStringLiteral("0.00"));
        }
    }
    // The first ratio compares total drug cost with the stay total; the other three compare
    // western, patent and herbal costs with total drugs. They are set only when total drugs are
    // above 0, so they never divide by zero.
    if (!m_drugs->isEmpty() && v[3] > 0) {
        m_ratios[0]->setText(DrugRatioText(v[3], m_stayTotal));
        for (int i = 0; i < 3; ++i)
            m_ratios[i + 1]->setText(DrugRatioText(v[i], v[3]));
    }
    FitColumnWidths(m_itemGrid);
}

// Checking reopens the summary only for a stay with ZYID00 above 0. Unchecking first settles
// unsaved results; if the operator declines, the box is checked again.
void TFrmYB_ZYFYSH::showDetailClicked()
{
    if (m_showDetail->isChecked()) {
        m_summary->show();
        if (m_stays->isOpen() && !m_stays->isEmpty() &&
            m_stays->value(QStringLiteral("ZYID00")).toLongLong() > 0)
            openSummaryOnly();
    } else {
        if (!settleUnsavedResults()) {
            m_showDetail->setChecked(true);
            return;
        }
        m_items->close();
        m_summary->hide();
    }
}

// Reads the detail of the current item (XMBH00) in the current stay; it does nothing without open,
// non-empty items and stays and a BRID00 above 0.
void TFrmYB_ZYFYSH::detailTabShown()
{
    if (!m_items->isOpen() || m_items->isEmpty() || !m_stays->isOpen() || m_stays->isEmpty() ||
        m_stays->value(QStringLiteral("BRID00")).toLongLong() <= 0)
        return;
    m_details->close();
    m_details->setStatement(CostDetailStatement(m_stays->value(QStringLiteral("ZYID00")),
                                                m_items->value(QStringLiteral("XMBH00")),
                                                MainDialect()));
    m_details->open();
    if (!m_details->isEmpty())
        m_details->setDisplayFormat(QStringLiteral("HJJE00"), MoneyFormat);
}

// In size mode a double click only moves the divider, so no history opens. The modal dialog lists
// the item's earlier runs for the patient, with its trail when the trail is on.
void TFrmYB_ZYFYSH::showItemHistory()
{
    if (m_sizeAdjust || !m_items->isOpen() || m_items->isEmpty() || !m_stays->isOpen() ||
        m_stays->isEmpty() || m_stays->value(QStringLiteral("BRID00")).toLongLong() <= 0)
        return;
    TfrmYB_FY_OLD dialog(this);
    dialog.setFirstColumn(QStringLiteral("ZYH000"), QStringLiteral("住院号"));
    dialog.Query_old().setStatement(ItemHistoryStatement(m_stays->value(QStringLiteral("BRID00")),
                                                         m_items->value(QStringLiteral("XMBH00"))));
    dialog.Query_old().open();
    if (m_trail.on())
        dialog.showTrail(
            TrailOfItemStatement(TrailSubject::Kind::Stay, m_stays->value(QStringLiteral("BRID00")),
                                 m_items->value(QStringLiteral("XMBH00")), MainDialect()));
    dialog.exec();
}

bool TFrmYB_ZYFYSH::rowCheck()
{
    // A row whose name is blank passes without the audit line check.
    if (m_items->isOpen() && m_items->currentPosition() >= 0 &&
        m_items->text(QStringLiteral("XMMC00")).trimmed().isEmpty())
        return true;
    return CheckCurrentAuditLine(*m_items, m_itemGrid);
}

void TFrmYB_ZYFYSH::focusDeduction()
{
    FocusDeduction(*m_items, m_itemGrid);
}

bool TFrmYB_ZYFYSH::settleUnsavedResults()
{
    // During a save this returns true at once, so the moves saveCurrentStay makes are not stopped
    // by a second settle.
    return m_saving || SettleUnsavedAuditResults(*m_items, [this] { return saveCurrentStay(); });
}

// The stay id is kept before the save. The list is then queried again with state "3-全部" (index 3),
// so the saved stay stays in it, and GoOnAfterSave moves on from that id.
void TFrmYB_ZYFYSH::btnAuditClick()
{
    if (!m_items->isOpen())
        return;
    if (!m_showDetail->isChecked()) {
        ShowInfo(QStringLiteral("请把显示明细选上!"));
        return;
    }
    if (m_items->isEmpty())
        return;
    const QVariant saved = m_stays->value(QStringLiteral("ZYID00"));
    if (!saveCurrentStay())
        return;
    m_auditState->setCurrentIndex(3);
    btnQueryClick();
    // the auditor goes on with the next stay still to audit, in the list's order
    GoOnAfterSave(*m_stays, QStringLiteral("ZYID00"), saved, ResultField);
}

void TFrmYB_ZYFYSH::btnTrailCheckClick()
{
    // A chain found intact is reported as information; any other result is a warning.
    if (!m_trail.on())
        return;
    try {
        const TrailCheck check = CheckTrailChain(ConnectionOf(MainAlias));
        if (check.intact)
            ShowInfo(TrailCheckText(check));
        else
            ShowWarning(TrailCheckText(check));
    } catch (const AppError &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        ShowMessageDetail(QStringLiteral("错误"), e.text(), db ? db->details() : QString(), 0);
    }
}

bool TFrmYB_ZYFYSH::isItemFlagged(int) const
{
    return false;
}

void TFrmYB_ZYFYSH::markUnauditedNormal()
{
    // An empty marking keeps the earlier one, so Undo still takes back the last real marking.
    const MarkedRows marked =
        AskAndMarkNormal(*m_items, m_itemGrid, [this](int row) { return isItemFlagged(row); });
    if (!marked.isEmpty())
        m_markedNormal = marked;
}

void TFrmYB_ZYFYSH::undoMarkNormal()
{
    // Does nothing without a marking or with closed items; the marking is dropped once it is
    // undone.
    if (m_markedNormal.isEmpty() || !m_items->isOpen())
        return;
    UndoMarkNormal(*m_items, m_markedNormal);
    m_markedNormal.clear();
}

// Every item row is checked in the grid's order before anything is written. The first bad result
// or deduction makes the grid go to that row, with m_saving set to skip the move checks, shows why
// and returns false.
bool TFrmYB_ZYFYSH::saveCurrentStay()
{
    if (!m_items->isOpen() || m_items->isEmpty() || !m_stays->isOpen() ||
        m_stays->currentPosition() < 0)
        return false;
    if (!rowCheck())
        return false;
    QList<AuditSaveRow> rows;
    for (int p = 0; p < m_items->recordCount(); ++p) {
        const int row = m_items->rowAt(p);
        const auto at = [&](const char *f) {
            return m_items->valueAt(row, m_items->fieldIndex(QLatin1String(f)));
        };
        AuditSaveRow r{at("ZYID00"), at("XMBH00"), at("XMBZ00"), at("SHJG00").toString(),
                       at("TCJE00")};
        if (!IsValidAuditResult(r.result)) {
            m_saving = true;
            m_items->moveTo(p);
            m_saving = false;
            ShowInfo(QStringLiteral("审核结果的格式不对!"));
            return false;
        }
        if (!IsValidDeduction(r.deducted, at("HJJE00"))) {
            m_saving = true;
            m_items->moveTo(p);
            m_saving = false;
            focusDeduction();
            ShowInfo(DeductionOutOfRangeText(at("XMMC00").toString(), r.deducted, at("HJJE00")));
            return false;
        }
        rows << r;
    }
    try {
        // The trail keeper runs the save statements and may ask a question; the default answer is
        // No, and declining writes nothing and returns false.
        const auto outcome = m_trail.save(
            ConnectionOf(MainAlias),
            AuditSaveStatements(m_stays->value(QStringLiteral("ZYID00")), rows, MainDialect()),
            TrailChangesOf(*m_items), m_saveHook, [](const QString &question) {
                return AskYesNo(question, ApplicationTitle, DefaultAnswer::No);
            });
        if (outcome == AuditTrailKeeper::Outcome::Declined)
            return false;
    } catch (const AppError &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        ShowMessageDetail(QStringLiteral("错误"), e.text(), db ? db->details() : QString(), 0);
        return false;
    }
    // Edits are accepted only after a save that went through, so a failed save keeps them pending.
    m_items->acceptEdits();
    m_markedNormal.clear();
    // the list shows the stay's new result until it is queried again
    QStringList results;
    for (const AuditSaveRow &r : std::as_const(rows))
        results << r.result;
    const int stayResult = m_stays->fieldIndex(ResultField);
    // The stay list may lack the result field; then only the items are updated.
    if (stayResult >= 0) {
        m_stays->setValueAt(m_stays->currentRow(), stayResult, StayAuditResult(results));
        m_stays->acceptEdits();
    }
    ShowInfo(QStringLiteral("保存成功！"));
    return true;
}

// An empty number clears m_stayId. A found stay sets the id and shows its number as stored. An
// unknown one is reported, cleared and focused again.
void TFrmYB_ZYFYSH::leaveStayNumber()
{
    const QString t = m_ybh->text().trimmed();
    if (t.isEmpty()) {
        m_stayId = 0;
        return;
    }
    m_share->close();
    m_share->setStatement(StayByNumberStatement(t));
    m_share->open();
    if (!m_share->isEmpty()) {
        m_stayId = m_share->value(QStringLiteral("ZYID00")).toLongLong();
        m_ybh->setText(m_share->text(QStringLiteral("ZYH000")));
        return;
    }
    ShowInfo(QStringLiteral("此住 院 号不存在!"));
    m_stayId = 0;
    m_ybh->clear();
    m_ybh->setFocus();
}

void TFrmYB_ZYFYSH::leaveReason()
{
    const QStringList &v = m_reason->SelectedValues();
    // Only a non-blank first choice is written into the current item's result; the selection is
    // cleared and the list hidden either way.
    if (!v.isEmpty() && !v.value(0).trimmed().isEmpty() && m_items->isOpen() && !m_items->isEmpty())
        m_items->setValue(ResultField, v.value(0));
    m_reason->setSelectedValues({});
    m_reason->hide();
}

void TFrmYB_ZYFYSH::btnFilterClick()
{
    // Filters only the stay list on the first tab; the filtered list starts at its first stay, so
    // results are settled first.
    if (m_pages->currentIndex() != 0 || !m_stays->isOpen())
        return;
    if (!settleUnsavedResults()) // the filtered list starts again at its first stay
        return;
    m_stayGrid->setFocus();
    m_filter->FilterByColumn();
}

void TFrmYB_ZYFYSH::btnSizeClick()
{
    // The cursor of both grids shows the mode; eventFilter then moves the divider on releases and
    // ignores double clicks for the item history.
    m_sizeAdjust = !m_sizeAdjust;
    SetSizeModeCursor(m_sizeAdjust, m_stayGrid, m_itemGrid);
}

// title must not be null, because every case with a grid writes to it. Tab 2 is the first clinical
// page with the orders grid; any other tab gives null, so printing and the column dialog do
// nothing there.
TDBGridEh *TFrmYB_ZYFYSH::activeTabGrid(QString *title) const
{
    switch (m_pages->currentIndex()) {
    case 0:
        *title = QStringLiteral("住院病人费用医保审核情况");
        return m_itemGrid;
    case 1:
        *title = QStringLiteral("住院病人费用费用明细");
        return m_detailGrid;
    case 2: {
        *title = QStringLiteral("住院病人医嘱清单");
        return m_pages->widget(2)->findChild<TDBGridEh *>(QStringLiteral("DBGridEh3"));
    }
    default:
        return nullptr;
    }
}

void TFrmYB_ZYFYSH::btnColumnsClick()
{
    QString title;
    TDBGridEh *grid = activeTabGrid(&title);
    if (!grid)
        return;
    // Each grid has its own agent created in the constructor; the orders grid's agent is the
    // fallback.
    TDBgridEhAgent *agent = grid == m_itemGrid     ? m_itemAgent
                            : grid == m_detailGrid ? m_detailAgent
                                                   : m_ordersAgent;
    agent->ShowColumnDialog();
    // The layout is saved after the dialog closes, even when nothing was changed.
    SaveGridLayout(grid, SystemName, objectName(), QStringLiteral("0"));
}

void TFrmYB_ZYFYSH::btnPrintClick()
{
    QString title;
    TDBGridEh *grid = activeTabGrid(&title);
    // The heading carries the current stay's number, name and dates, and the footer carries the
    // operator and today's date as yyyy-MM-dd.
    if (!grid || !m_stays->isOpen() || m_stays->isEmpty())
        return;
    const SessionContext &s = Session();
    const QString sub = QStringLiteral("住院号:") + m_stays->text(QStringLiteral("ZYH000")) +
                        QStringLiteral(" 姓名:") + m_stays->text(QStringLiteral("XM0000")) +
                        QStringLiteral(" 日期:") + m_stays->text(QStringLiteral("RYRQ00")) + u'-' +
                        m_stays->text(QStringLiteral("CYRQ00"));
    const QString footer = QStringLiteral("审核人:_________    制表人: ") + s.OperatorName +
                           QStringLiteral("   制表时间:") +
                           ActiveSystemClock().now().date().toString(QStringLiteral("yyyy-MM-dd"));
    PrintGrid(grid, s.HospitalShortName + title, sub, footer);
}

bool TFrmYB_ZYFYSH::eventFilter(QObject *watched, QEvent *event)
{
    // The conditions' keys and leaving are the condition panel's; here: the reason list over
    // the result cell, the keys of the cost items, the size mode's clicks.
    if (event->type() == QEvent::FocusOut && watched == m_reason) {
        // Focus moving into the reason list's own popup does not end the choice.
        if (m_reason->popup() && m_reason->popup()->isVisible())
            return false;
        leaveReason();
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keys are handled by AuditGridKey with result column 6 and whether items have rows; a
        // handled key is consumed.
        if (AuditGridKey(watched, key, m_itemGrid, m_reason, 6,
                         m_items->isOpen() && !m_items->isEmpty()))
            return true;
        // Any other key on the item grid goes to the grid without the base class filter.
        if (watched == m_itemGrid)
            return false;
    } else if (event->type() == QEvent::MouseButtonRelease && m_sizeAdjust) {
        // the divider moves by 40 pixels, as long as the shrinking side keeps 80
        if (MoveDividerBySizeMode(watched, m_split, m_stayGrid, m_summary, m_itemGrid))
            m_splitMoved = true;
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == m_itemGrid->viewport()) {
        // The double click is consumed after the history, so the grid does not also start editing
        // the cell.
        showItemHistory();
        return true;
    }
    return TfrmOperateModel::eventFilter(watched, event);
}
