/*
 * Outpatient insurance cost audit window. The condition panel fills VisitListConditions, a worker
 * read fills the visit list, and moving in the list loads the current visit's cost lines. There
 * the auditor types a result and a deduction per line, helped by the pre-audit column. Saving
 * checks every line, asks which of the patient's selected registrations take the result, writes
 * through the audit trail keeper and updates the list row. Anything that leaves a visit first
 * settles unsaved results. FormShow must run first because it reads the rights and fills the
 * centre lists.
 */
#include "audit/TFrmYB_MZFYSH.h"

#include "app/SessionContext.h"
#include "app/Startup.h"
#include "app/ui/Messages.h"
#include "audit/AuditWindowParts.h"
#include "audit/InpatientAuditStatements.h"
#include "audit/OutpatientAuditStatements.h"
#include "audit/PreAudit.h"
#include "audit/PreAuditStatements.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DisplayFormat.h"
#include "db/Parameters.h"
#include "db/SqlExec.h"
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

#include <QShortcut>

#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used as the system name when the line grid layout and the divider are saved.
const QString SystemName = QStringLiteral("rarizirovu");
const QString ResultField = QStringLiteral("SHJG00");
const QString DeductionField = QStringLiteral("TCJE00");
const QString RecordNumberCaption = QStringLiteral("病 历 号");
const QString NameCaption = QStringLiteral("姓   名");
// Index of SHJG00 in the line columns (CZRQ00 is 0). The columns before it are read-only, and
// TCJE00 at index 9 stays editable.
constexpr int ResultColumn = 8;

// Returns the same pointer, so a widget can be created, named and stored in one expression;
// findChild later finds widgets such as btnQuery by these names.
template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

TFrmYB_MZFYSH::TFrmYB_MZFYSH(QWidget *parent) : TfrmOperateModel(parent)
{
    setObjectName(QStringLiteral("FrmYB_MZFYSH"));
    setWindowTitle(QStringLiteral("门诊医保费用审核"));
    // All three use the main connection. m_share is a scratch query reused for lookups, rights and
    // the count of marked registrations.
    m_visits = named(new DataSet(MainAlias, this), QStringLiteral("Qry_fyd000"));
    m_lines = named(new DataSet(MainAlias, this), QStringLiteral("Qry_fydmx0"));
    m_share = named(new DataSet(MainAlias, this), QStringLiteral("Queryshare"));
    m_lines->setDisplayFormat(QStringLiteral("CZRQ00"), ShortDateFormat);
    m_conditions = new ConditionPanel(this);
    m_visitRead = new WorkerRead(QStringLiteral("FrmYB_MZFYSH"), MainAlias, this);
    buildLayout();
    setupConditions();

    // Moves during a query, before m_listReady is set, load no lines; btnQueryClick loads the
    // first visit's lines itself.
    connect(m_visits, &DataSet::afterMove, this, [this] {
        if (m_listReady)
            LoadCostLines();
    });
    // a filter that leaves no visit: nothing of an earlier visit stays
    connect(m_visits, &DataSet::rowsReset, this, [this] {
        if (!hasCurrentVisit())
            m_lines->close();
    });
    // A line may be left only if it passes rowCheck, except while saveCurrentVisit moves to an
    // invalid line to show it.
    m_lines->setBeforeMove([this](int, int) { return m_saving || rowCheck(); });
    // While the list is not ready, moves pass freely; afterwards, leaving a visit first settles
    // its unsaved results.
    m_visits->setBeforeMove([this](int, int) { return !m_listReady || settleUnsavedResults(); });

    m_lineAgent = new TDBgridEhAgent(this);
    m_lineAgent->setSource(m_lineGrid);
    m_lineAgent->AgentCreate();
    // A failure to load the saved grid layouts is kept here and thrown from FormShow.
    m_lostAtCreation = LoadAuditGridLayouts(this);
    // Started in FormShow and evaluated for each visit in LoadCostLines with the visit's GHID00.
    m_preAudit = new TPreAuditColumn(m_lineGrid, m_lines, VisitPreAuditFlagsStatement, this);
}

TFrmYB_MZFYSH::~TFrmYB_MZFYSH() = default;

void TFrmYB_MZFYSH::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    const AuditToolbar tools = MakeAuditToolbar(this, bar);
    connect(tools.query, &QPushButton::clicked, this, &TFrmYB_MZFYSH::btnQueryClick);
    connect(tools.filter, &QPushButton::clicked, this, &TFrmYB_MZFYSH::btnFilterClick);
    connect(tools.size, &QPushButton::clicked, this, &TFrmYB_MZFYSH::btnSizeClick);
    connect(tools.columns, &QPushButton::clicked, this, &TFrmYB_MZFYSH::btnColumnsClick);
    connect(tools.print, &QPushButton::clicked, this, &TFrmYB_MZFYSH::btnPrintClick);
    m_btnSize = tools.size;
    m_btnPrint = tools.print;
    m_info = named(new QLabel(this), QStringLiteral("lblInfo"));
    m_info->setStyleSheet(QStringLiteral("color: blue"));
    bar->addWidget(m_info, 1);
    root->addLayout(bar);

    auto *panel = new QGridLayout;
    int col = 0;
    // label and add both place into the current row at col++, so the call order gives the column
    // order; col is reset to 0 for each row.
    const auto label = [&](int row, const QString &text) {
        auto *l = new QLabel(text, this);
        panel->addWidget(l, row, col++);
        return l;
    };
    const auto add = [&](int row, QWidget *w) { panel->addWidget(w, row, col++); };
    // row 0
    label(0, QStringLiteral("起日期"));
    add(0, m_from = m_conditions->addDate(QStringLiteral("Dtpstart")));
    label(0, QStringLiteral("止日期"));
    add(0, m_to = m_conditions->addDate(QStringLiteral("Dtpend")));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setDisplayFormat(ShortDateFormat);
        d->setCalendarPopup(true);
        d->setMinimumWidth(120);
    }
    m_ybhLabel = named(label(0, RecordNumberCaption), QStringLiteral("lblYbh0"));
    add(0, m_ybh = m_conditions->addCodeField(QStringLiteral("E_ybh0")));
    label(0, QStringLiteral("挂 号 号"));
    add(0, m_ghh = m_conditions->addCodeField(QStringLiteral("Edit_ghh")));
    label(0, QStringLiteral("审核标志"));
    add(0, m_auditState = m_conditions->addCombo(QStringLiteral("ComboBox1")));
    // The text is also the value. btnQueryClick uses the part after '-' as the audit state, and
    // "3-全部" (index 3, chosen by ResetConditions) sets no state condition.
    for (const QString &s : {QStringLiteral("0-未审"), QStringLiteral("1-正常"),
                             QStringLiteral("2-异常"), QStringLiteral("3-全部")})
        m_auditState->addEntry(s, s);
    // row 1
    col = 0;
    label(1, QStringLiteral("费用额"));
    add(1, m_conditions->addNumber(QStringLiteral("Efy000")));
    label(1, QStringLiteral("至"));
    add(1, m_conditions->addNumber(QStringLiteral("Efy001")));
    label(1, QStringLiteral("项目名称"));
    add(1, m_conditions->addLookup(QStringLiteral("IEdtXMMC"), LookupSource::ChargeItem));
    label(1, QStringLiteral("药品名称"));
    add(1, m_conditions->addLookup(QStringLiteral("IEdtYPMC"), LookupSource::Drug));
    label(1, QStringLiteral("挂号科室"));
    TInputEditBDE *dept =
        m_conditions->addLookup(QStringLiteral("Edit_ghks"), LookupSource::Department);
    // the registering departments are the clinics
    dept->QueryOption().FilterValues = {{QStringLiteral("BMXZ00"), QStringLiteral("1")}};
    add(1, dept);
    label(1, QStringLiteral("挂号医生"));
    add(1, m_conditions->addLookup(QStringLiteral("Edit_ghys"), LookupSource::Staff));
    // row 2
    col = 0;
    label(2, QStringLiteral("大中心"));
    add(2, m_bigCentre = m_conditions->addCombo(QStringLiteral("Com_dzx")));
    label(2, QStringLiteral("医保中心"));
    add(2, m_centre = m_conditions->addCombo(QStringLiteral("Com_ybzx")));
    label(2, QStringLiteral("医保类别"));
    add(2, m_category = m_conditions->addCombo(QStringLiteral("Com_YBLB")));
    label(2, QStringLiteral("身份证号"));
    add(2, m_idCard = m_conditions->addText(QStringLiteral("EdtBRZJBH")));
    panel->setColumnStretch(12, 1); // the fields keep their width; the room is left over
    root->addLayout(panel);

    // The visit list (with the panel below it) and the cost lines share the window through a
    // divider the operator moves; the cost lines, where the auditor works, start with the
    // larger part.
    m_split = named(new QSplitter(Qt::Vertical, this), QStringLiteral("Splitter1"));
    m_split->setChildrenCollapsible(false);
    auto *visitPane = named(new QWidget(m_split), QStringLiteral("PanelVisits"));
    auto *visitLayout = new QVBoxLayout(visitPane);
    visitLayout->setContentsMargins(0, 0, 0, 0);
    m_visitGrid = named(new TDBGridEh(visitPane), QStringLiteral("DBGridEh2"));
    m_visitGrid->setDataSet(m_visits);
    const QList<std::tuple<const char *, QString, int>> visitColumns = {
        {"BRBLH0", QStringLiteral("病历号"), 85},
        {"XM0000", QStringLiteral("姓名"), 97},
        {"YBKH00", QStringLiteral("医保号"), 82},
        {"HJJE00", QStringLiteral("费用总额"), 86},
        {"ZFJE00", QStringLiteral("自费金额"), 64},
        {"JZJE00", QStringLiteral("记账金额"), 64},
        {"SHJG00", QStringLiteral("审核结果"), 77},
        {"YBMC00", QStringLiteral("医保名称"), 140},
        {"BRLBMC", QStringLiteral("医保病人类别"), 107},
        {"TSBZMC", QStringLiteral("特殊病种名称"), 208},
        {"BRZJBH", QStringLiteral("身份证号"), 150}};
    for (const auto &[f, t, w] : visitColumns)
        m_visitGrid->addColumn(QString::fromLatin1(f), t, w);
    // Columns 4 and 5 (ZFJE00, JZJE00) are hidden but still formatted as money after each query.
    for (int hidden : {4, 5})
        m_visitGrid->changeColumn(hidden, [](GridColumn &c) { c.visible = false; });
    m_visitGrid->setReadOnly(true);
    visitLayout->addWidget(m_visitGrid, 1);
    m_readProgress = new TReadProgress(this);
    // Shows the progress of the visit list read and offers its cancelling.
    m_readProgress->watch(m_visitRead);
    visitLayout->addWidget(m_readProgress);

    auto *bottom = new QHBoxLayout;
    m_filter = named(new TDbGridEhFilter(this), QStringLiteral("DbGridEhFilter1"));
    m_filter->setDbGridEh(m_visitGrid);
    auto *status =
        named(new TGridFilterStatus(m_filter, visitPane), QStringLiteral("VisitListStatus"));
    // the whole list back moves to its first visit: results typed and not saved are asked for
    status->setBeforeClear([this] { return settleUnsavedResults(); });
    bottom->addWidget(status);
    bottom->addWidget(new QLabel(QStringLiteral("提示：双击费用单可以看单项目的历史执行情况;    "
                                                "审核结果的输入   按 <空格>键 可以查询选择"),
                                 visitPane));
    bottom->addStretch();
    auto *audit =
        named(new QPushButton(QStringLiteral("审核"), visitPane), QStringLiteral("btnAudit"));
    connect(audit, &QPushButton::clicked, this, &TFrmYB_MZFYSH::btnAuditClick);
    bottom->addWidget(audit);
    // F9 marks the unaudited lines normal and the Undo key takes that marking back;
    // WidgetWithChildrenShortcut limits both to this window and its children.
    for (auto [key, slot] :
         {std::pair{QKeySequence(Qt::Key_F9), &TFrmYB_MZFYSH::markUnauditedNormal},
          std::pair{QKeySequence(QKeySequence::Undo), &TFrmYB_MZFYSH::undoMarkNormal}}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    }
    visitLayout->addLayout(bottom);

    m_detail =
        named(new QGroupBox(QStringLiteral("当前费用明细"), m_split), QStringLiteral("GroupBox1"));
    auto *detailLayout = new QVBoxLayout(m_detail);
    m_lineGrid = named(new TDBGridEh(m_detail), QStringLiteral("DBGridEh1"));
    m_lineGrid->setDataSet(m_lines);
    const QList<std::tuple<const char *, QString, int>> lineColumns = {
        {"CZRQ00", QStringLiteral("发生日期"), 64},
        {"XMMC00", QStringLiteral("药品/项目名称"), 123},
        {"XMGG00", QStringLiteral("规格"), 85},
        {"XMDW00", QStringLiteral("处方单位"), 69},
        {"XMSL00", QStringLiteral("数量"), 44},
        {"HJJE00", QStringLiteral("合计金额"), 58},
        {"ZFBL00", QStringLiteral("自付比例"), 61},
        {"KDYSXM", QStringLiteral("开单医生"), 78},
        {"SHJG00", QStringLiteral("审核结果"), 111},
        {"TCJE00", QStringLiteral("剔除金额"), 64}};
    for (const auto &[f, t, w] : lineColumns)
        m_lineGrid->addColumn(QString::fromLatin1(f), t, w);
    for (int i = 0; i < ResultColumn; ++i)
        m_lineGrid->changeColumn(i, [](GridColumn &c) { c.readOnly = true; });
    // Results are chosen from the pick list; the deduction column after it stays editable.
    m_lineGrid->changeColumn(ResultColumn,
                             [](GridColumn &c) { c.pickList = AuditResultPickList(); });
    m_lineGrid->setFooterRowCount(1);
    m_lineGrid->setFooterText(0, QStringLiteral("合计"));
    // Column 5 is HJJE00, summed in the footer.
    m_lineGrid->setFooterSum(5);
    m_lineGrid->setReadOnly(false);
    m_lineGrid->setToolTip(
        QStringLiteral("审核结果格式\n        正常\n        异常--\n按 <空格>键 可以查询选择"));
    // The grid is filtered for its keys. The two viewports are filtered for size-mode clicks and
    // the double-click that opens the history.
    m_lineGrid->installEventFilter(this);
    // Space typed while a result is being edited opens the reason list all the same
    m_lineGrid->setEditorKeysToGrid([this](const QKeyEvent &key) {
        return key.key() == Qt::Key_Space && m_lineGrid->currentColumnIndex() == ResultColumn;
    });
    m_lineGrid->viewport()->installEventFilter(this);
    m_visitGrid->viewport()->installEventFilter(this);
    detailLayout->addWidget(m_lineGrid);
    m_split->addWidget(m_detail);
    // The 2:3 stretch and the initial 400/600 give the lines the larger part. Any move by the
    // operator sets m_splitMoved, and FormClose then saves the divider.
    m_split->setStretchFactor(0, 2);
    m_split->setStretchFactor(1, 3);
    m_split->setSizes({400, 600});
    connect(m_split, &QSplitter::splitterMoved, this, [this] { m_splitMoved = true; });
    root->addWidget(m_split, 1);
    // Ctrl+Tab goes from the visit list to its cost lines and on to "审核"
    setTabOrder(m_visitGrid, m_lineGrid);
    setTabOrder(m_lineGrid, audit);

    // A hidden lookup editor owned by the line grid. AuditGridKey shows it over the result cell,
    // and leaveReason writes its choice back and hides it.
    m_reason = named(new TInputEditBDE(m_lineGrid), QStringLiteral("InputEditBDE1"));
    m_reason->hide();
}

void TFrmYB_MZFYSH::setupConditions()
{
    // Enter steps through these fields up to the query button. Com_dzx and EdtBRZJBH are not in
    // the chain, and Com_YBLB is handled in eventFilter.
    m_conditions->addEnterChain(
        {QStringLiteral("Dtpstart"), QStringLiteral("Dtpend"), QStringLiteral("E_ybh0"),
         QStringLiteral("Edit_ghh"), QStringLiteral("ComboBox1"), QStringLiteral("Efy000"),
         QStringLiteral("Efy001"), QStringLiteral("IEdtXMMC"), QStringLiteral("IEdtYPMC"),
         QStringLiteral("Edit_ghks"), QStringLiteral("Edit_ghys"), QStringLiteral("Com_ybzx"),
         QStringLiteral("btnQuery")});
    // Enter in 医保类别 goes to the toolbar as well
    m_category->installEventFilter(this);
    // Both lookups show their input mode in m_info, and leaving either of them clears it.
    for (const QString &name : {QStringLiteral("IEdtXMMC"), QStringLiteral("IEdtYPMC")}) {
        m_conditions->setInputModeKey(name, m_info);
        m_conditions->setLeaveHandler(name, [this] { m_info->clear(); });
    }
    // Leaving either field resolves its text into an id that the next query uses.
    m_conditions->setLeaveHandler(QStringLiteral("E_ybh0"), [this] { leaveRecordNumber(); });
    m_conditions->setLeaveHandler(QStringLiteral("Edit_ghh"),
                                  [this] { leaveRegistrationNumber(); });
    m_ybh->installEventFilter(this);

    ConfigureLookup(m_reason, LookupSource::AuditReason);
    m_reason->installEventFilter(this);
    // activated fires only on the operator's choice, which refills the dependent combos.
    connect(m_bigCentre, &QComboBox::activated, this, [this] { bigCentreChanged(); });
    connect(m_centre, &QComboBox::activated, this, [this] { centreChanged(); });
}

void TFrmYB_MZFYSH::showEvent(QShowEvent *event)
{
    TfrmOperateModel::showEvent(event);
    // FormShow runs once per window, whether through FirstShow or here, because it sets m_shown.
    if (!m_shown)
        FormShow(); // shown without being opened by name (as the tests do)
    if (!m_maximised) {
        m_maximised = true;
        // after the frame has taken the window's size
        QTimer::singleShot(0, this, [this] {
            if (QMdiSubWindow *frame = subWindow())
                frame->showMaximized();
        });
    }
}

void TFrmYB_MZFYSH::FirstShow()
{
    FormShow();
}

void TFrmYB_MZFYSH::FormShow()
{
    m_shown = true;
    if (m_lostAtCreation) {
        const DbError lost = *m_lostAtCreation;
        // Cleared before throwing, so the error is raised only once.
        m_lostAtCreation.reset();
        throw lost;
    }
    m_preAudit->start();
    const SessionContext &s = Session();
    // For this one hospital id the size and print buttons are hidden.
    if (s.DeptHospitalId == QStringLiteral("220035")) {
        m_btnSize->hide();
        m_btnPrint->hide();
    }
    // The rights come from m_share for the operator. FillCentreLists fills the three combos and
    // returns the fee category that every query passes on.
    const AuditRights rights = ReadAuditRights(*m_share, s.OperatorId);
    m_trail.start(ConnectionOf(MainAlias));
    m_centreList = rights.centreList;
    m_detailRight = rights.detail;
    m_deptRight = rights.dept;
    m_allRight = rights.all;
    m_feeCategory = FillCentreLists(m_centre, m_category, m_bigCentre, m_centreList);
    ResetConditions();
    m_lineGrid->setColumnWidth(1, 100);
    m_lineGrid->setColumnWidth(ResultColumn, 100);
    // Without the detail right the lines stay closed: LoadCostLines only closes them, and the
    // hidden pane keeps FormClose from saving the divider.
    if (m_detailRight == QStringLiteral("N")) {
        m_lines->close();
        m_detail->hide();
    }
}

void TFrmYB_MZFYSH::FormClose(CloseAction &action)
{
    // Refusing to settle sets caNone, which keeps the window open.
    if (!settleUnsavedResults()) {
        action = CloseAction::caNone;
        return;
    }
    if (m_splitMoved && !m_detail->isHidden()) {
        try {
            SaveSplitterLayout(m_split, SystemName, objectName(), QStringLiteral("0"));
        } catch (const AppError &) {
            // the divider's place is a convenience: the window closes all the same
        }
    }
    TfrmOperateModel::FormClose(action);
}

void TFrmYB_MZFYSH::ResetConditions()
{
    // The fields go back to today's date. The ids resolved from them, the fee range and the last
    // query's filter are all cleared; index 3 is "3-全部".
    m_conditions->reset(ActiveSystemClock().now().date());
    m_patientId = 0;
    m_registrationId = 0;
    m_feeFrom = m_feeTo = 0;
    m_conditionText = Statement();
    m_visitGrid->setColumnWidth(0, 70);
    m_visitGrid->setColumnWidth(1, 80);
    m_visitGrid->setColumnWidth(2, 100);
    m_auditState->setCurrentIndex(3);
}

void TFrmYB_MZFYSH::toggleNameMode()
{
    // Switches the field between record number and name. The resolved patient id is dropped
    // because it belongs to the previous meaning of the field.
    m_nameMode = !m_nameMode;
    m_ybhLabel->setText(m_nameMode ? NameCaption : RecordNumberCaption);
    m_patientId = 0;
}

void TFrmYB_MZFYSH::bigCentreChanged()
{
    BigCentreChosen(*m_share, m_bigCentre, m_centre, m_category);
}

void TFrmYB_MZFYSH::centreChanged()
{
    CentreChosen(*m_share, m_centre, m_category);
}

void TFrmYB_MZFYSH::leaveRecordNumber()
{
    m_patientId = 0;
    const QString t = m_ybh->text().trimmed();
    if (m_nameMode || t.isEmpty())
        return; // a name is only used by the query
    // A record number found is replaced by the stored BRBLH0 and its BRID00 is kept. One not found
    // gives a message, clears the field and takes the focus back.
    m_share->close();
    m_share->setStatement(PatientByRecordNumberStatement(t));
    m_share->open();
    if (!m_share->isEmpty()) {
        m_patientId = m_share->value(QStringLiteral("BRID00")).toLongLong();
        m_ybh->setText(m_share->text(QStringLiteral("BRBLH0")));
        return;
    }
    ShowInfo(QStringLiteral("此病历号不存在!"));
    m_ybh->clear();
    m_ybh->setFocus();
}

void TFrmYB_MZFYSH::leaveRegistrationNumber()
{
    m_registrationId = 0;
    const QString t = m_ghh->text().trimmed();
    if (t.isEmpty())
        return;
    // Like the record number: GHID00 is kept and the field is rewritten with GHH000; an unknown
    // number gives a message and the field is cleared.
    m_share->close();
    m_share->setStatement(RegistrationByNumberStatement(t));
    m_share->open();
    if (!m_share->isEmpty()) {
        m_registrationId = m_share->value(QStringLiteral("GHID00")).toLongLong();
        m_ghh->setText(m_share->text(QStringLiteral("GHH000")));
        return;
    }
    ShowInfo(QStringLiteral("此挂号号不存在!"));
    m_ghh->clear();
    m_ghh->setFocus();
}

void TFrmYB_MZFYSH::btnQueryClick()
{
    if (QWidget *f = focusWidget())
        f->clearFocus(); // the leaving handler of the field being edited runs first
    // The list is about to be replaced, so the current visit's unsaved results are settled first.
    if (!settleUnsavedResults())
        return;
    // Keeps afterMove from loading lines while the list is refilled.
    m_listReady = false;
    m_feeFrom = m_feeTo = 0;
    for (auto [name, value] : {std::pair{QStringLiteral("Efy000"), &m_feeFrom},
                               std::pair{QStringLiteral("Efy001"), &m_feeTo}}) {
        // Invalid text stops the query with a message and focuses that field; an empty field gives
        // 0. Example: "abc" in Efy000 shows the message and nothing is read.
        if (m_conditions->numberInvalid(name)) {
            ShowInfo(QStringLiteral("费用输入错误!"));
            m_conditions->field(name)->setFocus();
            return;
        }
        *value = m_conditions->number(name).value_or(0);
    }
    VisitListConditions c;
    c.feeCategory = m_feeCategory;
    c.dateFrom = m_from->date().toString(QStringLiteral("yyyyMMdd"));
    c.dateTo = m_to->date().toString(QStringLiteral("yyyyMMdd"));
    c.registrationId = m_registrationId;
    c.patientId = m_patientId;
    c.feeFrom = m_feeFrom;
    c.feeTo = m_feeTo;
    if (m_nameMode)
        c.namePrefix = m_ybh->text().trimmed();
    c.itemId = m_conditions->decimalId(QStringLiteral("IEdtXMMC"));
    c.drugId = qint64(m_conditions->decimalId(QStringLiteral("IEdtYPMC")));
    const QString state = m_auditState->currentText();
    if (state != QStringLiteral("3-全部"))
        c.auditState = state.mid(state.indexOf(u'-') + 1);
    // Index 0 of each centre combo means no condition.
    if (m_bigCentre->currentIndex() > 0)
        c.bigCentre = m_bigCentre->currentValue();
    if (m_centre->currentIndex() > 0)
        c.centre = m_centre->currentValue();
    if (m_category->currentIndex() > 0)
        c.category = m_category->currentValue();
    c.deptId = m_conditions->id(QStringLiteral("Edit_ghks"));
    c.doctorId = m_conditions->id(QStringLiteral("Edit_ghys"));
    // Parameter YB_FYSHJMSFQYQXKZ, default N: when it is Y, the operator's rights and centre list
    // limit the list.
    c.rightControl =
        GetCS(QStringLiteral("YB_FYSHJMSFQYQXKZ"), QStringLiteral("N")) == QStringLiteral("Y");
    c.allRight = m_allRight == QStringLiteral("Y");
    c.deptRight = m_deptRight == QStringLiteral("Y");
    c.operatorDeptId = Session().DeptId;
    c.operatorId = Session().OperatorId;
    c.auditCentreList = m_centreList;
    c.idCardNo = m_idCard->text().trimmed();

    try {
        // A month's visits may take a while: they are read on the window's worker connection
        // while the window stays alive; Esc gives up the read and keeps the list shown before.
        const SqlDialect &dialect = MainDialect();
        if (m_visitRead->run(*m_visits, VisitListStatement(c, dialect)) ==
            WorkerRead::Outcome::Cancelled) {
            if (QWidget *query = findChild<QWidget *>(QStringLiteral("btnQuery")))
                query->setFocus();
            return;
        }
        // The lines of the previous list are closed once the new list has been read.
        m_lines->close();
        if (m_visits->isEmpty()) {
            m_conditionText = Statement();
            ShowInfo(QStringLiteral("对不起,没有您所需的数据,请检查输入条件!"));
            if (QWidget *query = findChild<QWidget *>(QStringLiteral("btnQuery")))
                query->setFocus();
            return;
        }
        // Kept so that saveCurrentVisit can count and mark the patient's registrations that this
        // query selected.
        m_conditionText = VisitFilter(c, dialect);
        for (const QString &f :
             {QStringLiteral("HJJE00"), QStringLiteral("ZFJE00"), QStringLiteral("JZJE00")})
            m_visits->setDisplayFormat(f, MoneyFormat);
        m_filter->ClearFilter();
        // afterMove is still gated here, so the first visit's lines are loaded directly.
        if (m_visits->value(QStringLiteral("BRID00")).toLongLong() > 0)
            LoadCostLines();
        FitColumnWidths(m_visitGrid);
        if (Session().HospitalId == QStringLiteral("220035"))
            m_lineGrid->setColumnWidth(2, 260);
        // Set last; from now on moves in the list load lines.
        m_listReady = true;
        m_visitGrid->setFocus(); // the auditor goes on in the list
    } catch (const DbError &e) {
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
    }
}

bool TFrmYB_MZFYSH::hasCurrentVisit() const
{
    // Open, not empty and positioned on a row.
    return m_visits->isOpen() && !m_visits->isEmpty() && m_visits->currentPosition() >= 0;
}

void TFrmYB_MZFYSH::LoadCostLines()
{
    // Without the detail right, without a current visit, or with a BRID00 not above 0, the lines
    // are only closed.
    if (m_detailRight == QStringLiteral("N") || !hasCurrentVisit() ||
        m_visits->value(QStringLiteral("BRID00")).toLongLong() <= 0) {
        m_lines->close();
        return;
    }
    m_lines->close();
    m_lines->setStatement(VisitCostLinesStatement(m_visits->value(QStringLiteral("BRID00")),
                                                  m_visits->value(QStringLiteral("GHID00"))));
    m_lines->open();
    // The last marking belongs to the previous lines, so it can no longer be undone.
    m_markedNormal.clear();
    // When the trail is on, the load of this visit's lines is recorded with its GHID00 and BRID00.
    if (m_trail.on())
        m_trail.loaded(ConnectionOf(MainAlias),
                       {TrailSubject::Kind::Visit, m_visits->value(QStringLiteral("GHID00")),
                        m_visits->value(QStringLiteral("BRID00"))});
    if (!m_lines->isEmpty()) {
        m_lines->setDisplayFormat(QStringLiteral("HJJE00"), MoneyFormat);
        m_lines->setDisplayFormat(DeductionField, MoneyFormat);
    }
    m_preAudit->evaluate(m_visits->value(QStringLiteral("GHID00")));
    // also after the query: the dates and names of the first visit's lines are read whole
    FitColumnWidths(m_lineGrid);
}

void TFrmYB_MZFYSH::showItemHistory()
{
    // Ignored in size mode and without lines; size mode uses the clicks to move the divider.
    if (m_sizeAdjust || !m_lines->isOpen() || m_lines->isEmpty() || !hasCurrentVisit() ||
        m_visits->value(QStringLiteral("BRID00")).toLongLong() <= 0)
        return;
    TfrmYB_FY_OLD dialog(this);
    // The dialog lists the patient's history of the current line's item, with the registration
    // number as its first column, and the trail of that item when the trail is on.
    dialog.setFirstColumn(QStringLiteral("GHH000"), QStringLiteral("挂号号"));
    dialog.Query_old().setStatement(VisitItemHistoryStatement(
        m_visits->value(QStringLiteral("BRID00")), m_lines->value(QStringLiteral("XMBH00"))));
    dialog.Query_old().open();
    if (m_trail.on())
        dialog.showTrail(TrailOfItemStatement(
            TrailSubject::Kind::Visit, m_visits->value(QStringLiteral("BRID00")),
            m_lines->value(QStringLiteral("XMBH00")), MainDialect()));
    dialog.exec();
}

bool TFrmYB_MZFYSH::rowCheck()
{
    return CheckCurrentAuditLine(*m_lines, m_lineGrid);
}

void TFrmYB_MZFYSH::focusDeduction()
{
    FocusDeduction(*m_lines, m_lineGrid);
}

bool TFrmYB_MZFYSH::settleUnsavedResults()
{
    // During a save this returns true so that the save's own moves do not start another save;
    // otherwise unsaved results are settled with saveCurrentVisit as the save.
    return m_saving || SettleUnsavedAuditResults(*m_lines, [this] { return saveCurrentVisit(); });
}

void TFrmYB_MZFYSH::btnAuditClick()
{
    if (!m_lines->isOpen() || m_lines->isEmpty())
        return;
    // The visit is remembered before the save because the query that follows rebuilds the list.
    const QVariant saved = m_visits->value(QStringLiteral("GHID00"));
    if (!saveCurrentVisit())
        return;
    // After saving, the list is read again with "3-全部" so it shows the stored results.
    // GoOnAfterSave then moves on from the saved visit using the result field.
    m_auditState->setCurrentIndex(3);
    btnQueryClick();
    // the auditor goes on with the next visit still to audit, in the list's order
    if (m_listReady)
        GoOnAfterSave(*m_visits, QStringLiteral("GHID00"), saved, ResultField);
}

bool TFrmYB_MZFYSH::isLineFlagged(int) const
{
    return false;
}

void TFrmYB_MZFYSH::markUnauditedNormal()
{
    const MarkedRows marked =
        AskAndMarkNormal(*m_lines, m_lineGrid, [this](int row) { return isLineFlagged(row); });
    // Kept only when something was marked, so an empty marking does not discard the previous one's
    // undo.
    if (!marked.isEmpty())
        m_markedNormal = marked;
}

void TFrmYB_MZFYSH::undoMarkNormal()
{
    // Undo works once; the marking is cleared after it.
    if (m_markedNormal.isEmpty() || !m_lines->isOpen())
        return;
    UndoMarkNormal(*m_lines, m_markedNormal);
    m_markedNormal.clear();
}

bool TFrmYB_MZFYSH::saveCurrentVisit()
{
    if (!m_lines->isOpen() || m_lines->isEmpty() || !hasCurrentVisit())
        return false;
    if (!rowCheck())
        return false;
    QList<VisitSaveLine> lines;
    // Lines are taken in display order through rowAt, so the first invalid line found is the first
    // one shown.
    for (int p = 0; p < m_lines->recordCount(); ++p) {
        const int row = m_lines->rowAt(p);
        const auto at = [&](const char *f) {
            return m_lines->valueAt(row, m_lines->fieldIndex(QLatin1String(f)));
        };
        const VisitSaveLine line{at("MXID00"), at("XMBZ00"), at("SHJG00").toString(), at("TCJE00")};
        const bool resultValid = IsValidAuditResult(line.result);
        // m_saving is set only while moving, so beforeMove lets the move pass; the rollback
        // restores it before the message. A bad result gives the format message, and a bad
        // deduction focuses TCJE00 and shows its range. Nothing is saved.
        if (!resultValid || !IsValidDeduction(line.deducted, at("HJJE00"))) {
            {
                const QScopedValueRollback saving(m_saving, true);
                m_lines->moveTo(p);
            }
            if (resultValid) {
                focusDeduction();
                ShowInfo(
                    DeductionOutOfRangeText(at("XMMC00").toString(), line.deducted, at("HJJE00")));
            } else {
                ShowInfo(QStringLiteral("审核结果格式不对!"));
            }
            return false;
        }
        lines << line;
    }

    const QVariant patient = m_visits->value(QStringLiteral("BRID00"));
    const QVariant registration = m_visits->value(QStringLiteral("GHID00"));
    // A null registration marks every registration of the patient that m_conditionText selects.
    VisitMark mark{m_conditionText, patient, QVariant()};
    try {
        // The visit's result goes to every registration of the patient that the last query
        // selected; where that is more than the visit on screen the auditor decides.
        m_share->close();
        m_share->setStatement(
            MarkedRegistrationsStatement(m_conditionText, patient, MainDialect()));
        m_share->open();
        const qint64 marked = m_share->value(QStringLiteral("GHS000")).toLongLong();
        m_share->close();
        // Example: a count of 3 asks the question. Yes keeps the null (all 3), No marks only the
        // current registration, and Cancel saves nothing.
        if (marked <= 1) {
            mark.registrationId = registration;
        } else {
            const QString question =
                QStringLiteral("该病人共有 %1 次挂号符合本次查询条件。\n"
                               "是否把审核结果写入这 %1 次挂号？\n"
                               "是：写入全部 %1 次挂号；否：只写入当前挂号；取消：不保存。")
                    .arg(marked);
            switch (AskYesNoCancel(question, ApplicationTitle)) {
            case Answer::Yes:
                break;
            case Answer::No:
                mark.registrationId = registration;
                break;
            case Answer::Cancel:
                return false;
            }
        }
        // Written through the trail keeper with the statements, the line changes and m_saveHook.
        // The keeper may ask a yes/no question that defaults to No, and Declined means nothing was
        // saved.
        const auto outcome =
            m_trail.save(ConnectionOf(MainAlias), VisitSaveStatements(lines, mark, MainDialect()),
                         TrailChangesOf(*m_lines), m_saveHook, [](const QString &question) {
                             return AskYesNo(question, ApplicationTitle, DefaultAnswer::No);
                         });
        if (outcome == AuditTrailKeeper::Outcome::Declined)
            return false;
    } catch (const AppError &e) {
        // Any AppError fails the save; extra details are shown only for a DbError.
        const auto *db = dynamic_cast<const DbError *>(&e);
        ShowMessageDetail(QStringLiteral("保存失败！"), e.text(), db ? db->details() : QString(),
                          0);
        return false;
    }
    // The edits are accepted, so the unsaved check finds nothing left to settle.
    m_lines->acceptEdits();
    m_markedNormal.clear();
    // the list shows the visit's new result until it is queried again
    QStringList results;
    for (const VisitSaveLine &l : std::as_const(lines))
        results << l.result;
    // StayAuditResult derives the visit's result from all line results, and it is written into the
    // current list row and accepted locally.
    const int visitResult = m_visits->fieldIndex(ResultField);
    if (visitResult >= 0) {
        m_visits->setValueAt(m_visits->currentRow(), visitResult, StayAuditResult(results));
        m_visits->acceptEdits();
    }
    ShowInfo(QStringLiteral("保存成功！"));
    return true;
}

void TFrmYB_MZFYSH::leaveReason()
{
    const QStringList &v = m_reason->SelectedValues();
    // The first chosen value goes into SHJG00 of the current line unless it is blank. The
    // selection is then cleared so the next opening starts empty.
    if (!v.isEmpty() && !v.value(0).trimmed().isEmpty() && m_lines->isOpen() && !m_lines->isEmpty())
        m_lines->setValue(ResultField, v.value(0));
    m_reason->setSelectedValues({});
    m_reason->hide();
}

void TFrmYB_MZFYSH::btnFilterClick()
{
    if (!m_visits->isOpen())
        return;
    if (!settleUnsavedResults()) // the filtered list starts again at its first visit
        return;
    m_visitGrid->setFocus();
    // Filters the visit list by the current column of the visit grid, which is why that grid takes
    // the focus first.
    m_filter->FilterByColumn();
}

void TFrmYB_MZFYSH::btnSizeClick()
{
    // Toggles size mode. Clicks on the grids then move the divider in eventFilter, and the
    // double-click history is suppressed.
    m_sizeAdjust = !m_sizeAdjust;
    SetSizeModeCursor(m_sizeAdjust, m_visitGrid, m_lineGrid);
}

void TFrmYB_MZFYSH::btnColumnsClick()
{
    m_lineAgent->ShowColumnDialog();
    // The line grid layout is saved right after the column dialog closes.
    SaveGridLayout(m_lineGrid, SystemName, objectName(), QStringLiteral("0"));
}

void TFrmYB_MZFYSH::btnPrintClick()
{
    if (!hasCurrentVisit())
        return;
    const SessionContext &s = Session();
    // The subtitle holds the current visit's record number and name and the query's date range;
    // the footer date comes from ActiveSystemClock.
    const QString sub = QStringLiteral("病历号:") + m_visits->text(QStringLiteral("BRBLH0")) +
                        QStringLiteral(" 姓名:") + m_visits->text(QStringLiteral("XM0000")) +
                        QStringLiteral(" 日期:") + m_from->date().toString(ShortDateFormat) + u'-' +
                        m_to->date().toString(ShortDateFormat);
    const QString footer = QStringLiteral("审核人:_________    制表人: ") + s.OperatorName +
                           QStringLiteral("   制表时间:") +
                           ActiveSystemClock().now().date().toString(QStringLiteral("yyyy-MM-dd"));
    PrintGrid(m_lineGrid, s.HospitalShortName + QStringLiteral("门诊病人医保审核情况"), sub,
              footer);
}

bool TFrmYB_MZFYSH::eventFilter(QObject *watched, QEvent *event)
{
    // The conditions' keys and leaving are the condition panel's; here: the record number
    // field's mode, the reason list over the result cell, the keys of the cost lines, the
    // size mode's clicks.
    if (event->type() == QEvent::FocusOut && watched == m_reason) {
        // Focus moving into the lookup's own popup does not count as leaving.
        if (m_reason->popup() && m_reason->popup()->isVisible())
            return false;
        leaveReason();
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Space switches the mode only while the field is empty.
        if (watched == m_ybh && key->key() == Qt::Key_Space && m_ybh->text().isEmpty()) {
            toggleNameMode();
            return true;
        }
        // Enter in the category combo jumps to the query button, outside the Enter chain.
        if (watched == m_category && enter) {
            if (auto *query = findChild<QWidget *>(QStringLiteral("btnQuery")))
                query->setFocus();
            return true;
        }
        // AuditGridKey handles the line grid keys and the result cell editor; it is told whether
        // there are lines to work on.
        if (AuditGridKey(watched, key, m_lineGrid, m_reason, ResultColumn,
                         m_lines->isOpen() && !m_lines->isEmpty()))
            return true;
        // Line grid keys that were not handled go back to the grid without reaching the base class
        // filter.
        if (watched == m_lineGrid)
            return false;
    } else if (event->type() == QEvent::MouseButtonRelease && m_sizeAdjust) {
        // In size mode a release on a grid moves the divider, which then counts as moved for
        // saving on close.
        if (MoveDividerBySizeMode(watched, m_split, m_visitGrid, m_detail, m_lineGrid))
            m_splitMoved = true;
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == m_lineGrid->viewport()) {
        // A double-click in the line grid opens the item's history and is consumed.
        showItemHistory();
        return true;
    }
    return TfrmOperateModel::eventFilter(watched, event);
}
