/*
 * Lists the pre-audit rules in an editable grid and shows, for a discharge-date period, how often
 * each rule's suggestion matched the auditors' saved results. FirstShow checks the Q28 right and
 * the rule table, sets the period to the year ending today and calls btnRefreshClick.
 * btnRefreshClick reopens the rules and fills m_precision on the worker read. Grid columns 11 to
 * 13 compute their cells from that hash whenever they are painted. btnSaveClick validates every
 * changed row before writing them all in one transaction, and FormClose offers that save before
 * the window closes.
 */
#include "audit/TFrmYB_SHGZWH.h"

#include "app/SessionContext.h"
#include "app/Startup.h"
#include "app/ui/Messages.h"
#include "audit/InpatientAuditStatements.h"
#include "audit/PreAuditStatements.h"
#include "db/Connections.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/SqlExec.h"
#include "db/SystemClock.h"
#include "db/WorkerRead.h"
#include "widgets/ConditionPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/FitColumnWidths.h"
#include "widgets/ReadProgress.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Maps a rule type code, after trimming, to its name; an unknown code is returned as given,
// untrimmed, so " 7" shows as " 7".
QString kindName(const QString &kind)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("1"), QStringLiteral("每日限量")},
        {QStringLiteral("2"), QStringLiteral("每次住院限量")},
        {QStringLiteral("3"), QStringLiteral("限性别年龄")},
        {QStringLiteral("4"), QStringLiteral("超出住院期间")},
        {QStringLiteral("5"), QStringLiteral("目录外药品")},
        {QStringLiteral("6"), QStringLiteral("出院后收费")}};
    return names.value(kind.trimmed(), kind);
}

// readPrecision and every grid lookup build the m_precision key here, so a rule's counts are found
// only because both sides convert the id the same way.
QString ruleKey(const QVariant &id)
{
    return AuditNumberValue(id).toString();
}

} // namespace

TFrmYB_SHGZWH::TFrmYB_SHGZWH(QWidget *parent) : TfrmOperateModel(parent)
{
    setObjectName(QStringLiteral("FrmYB_SHGZWH"));
    setWindowTitle(QStringLiteral("审核规则维护"));
    m_rules = new DataSet(MainAlias, this);
    m_rules->setObjectName(QStringLiteral("Qry_shgz00"));

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("准确率统计（出院日期）："), this));
    auto *conditions = new ConditionPanel(this);
    m_from = conditions->addDate(QStringLiteral("Dtpstart"));
    m_to = conditions->addDate(QStringLiteral("Dtpend"));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setDisplayFormat(ShortDateFormat); // the program's date format
        d->setCalendarPopup(true);
        d->setMinimumWidth(120);
    }
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(m_to);
    const auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        bar->addWidget(b);
        return b;
    };
    connect(button("btnRefresh", QStringLiteral("刷新(&R)")), &QPushButton::clicked, this,
            &TFrmYB_SHGZWH::btnRefreshClick);
    connect(button("btnSave", QStringLiteral("保存(&S)")), &QPushButton::clicked, this,
            &TFrmYB_SHGZWH::btnSaveClick);
    connect(button("btnExit", QStringLiteral("退出(&T)")), &QPushButton::clicked, this,
            &QWidget::close);
    bar->addStretch();
    layout->addLayout(bar);

    m_grid = new TDBGridEh(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_rules);
    const QList<std::pair<const char *, QString>> columns = {
        {"GZID00", QStringLiteral("编号")},     {"GZLX00", QStringLiteral("类型")},
        {"GZMC00", QStringLiteral("规则名称")}, {"XMMC00", QStringLiteral("项目/药品")},
        {"XESL00", QStringLiteral("限量")},     {"XB0000", QStringLiteral("性别")},
        {"NLXX00", QStringLiteral("最低年龄")}, {"NLSX00", QStringLiteral("最高年龄")},
        {"YBBRLB", QStringLiteral("人员类别")}, {"SHJGYY", QStringLiteral("建议结果")},
        {"QYBZ00", QStringLiteral("启用")},     {"TSCS00", QStringLiteral("提示次数")},
        {"CNCS00", QStringLiteral("采纳次数")}, {"ZQL000", QStringLiteral("准确率")}};
    for (const auto &[field, title] : columns)
        m_grid->addColumn(QString::fromLatin1(field), title, 80);
    // Columns 0 (编号) and 3 (项目/药品) cannot be edited in the grid.
    for (int c : {0, 3})
        m_grid->changeColumn(c, [](GridColumn &g) { g.readOnly = true; });
    // the columns without a field of their own are as wide as what they show
    m_grid->setColumnWidth(1, fontMetrics().horizontalAdvance(kindName(QStringLiteral("2"))) + 16);
    // Column 1 shows kindName of GZLX00 instead of the raw code; every role other than DisplayRole
    // yields an empty QVariant.
    m_grid->changeColumn(1, [this](GridColumn &g) {
        g.cells = [this](int row, int role) {
            return role == Qt::DisplayRole ? QVariant(kindName(fieldAt(row, "GZLX00").toString()))
                                           : QVariant();
        };
    });
    // The sex column offers an empty choice besides 男 and 女.
    m_grid->changeColumn(5, [](GridColumn &g) {
        g.pickList = {QString(), QStringLiteral("男"), QStringLiteral("女")};
    });
    m_grid->changeColumn(9, [](GridColumn &g) {
        g.pickList = {QStringLiteral("异常--错帐剔除"), QStringLiteral("异常--使用数量超标"),
                      QStringLiteral("异常--超治疗范围"), QStringLiteral("异常--重复收费"),
                      QStringLiteral("异常--非医保对应成医保")};
    });
    // btnSaveClick refuses a changed row whose trimmed 启用 value is anything other than 1 or 0.
    m_grid->changeColumn(10, [](GridColumn &g) {
        g.pickList = {QStringLiteral("1"), QStringLiteral("0")};
    });
    // Builds a right-aligned cell function: which 0 gives suggestedCount, 1 gives acceptedCount,
    // anything else gives precisionText. The value is looked up in m_precision at paint time, so
    // refreshed counts need no column rebuild.
    const auto counted = [this](int which) {
        return [this, which](int row, int role) -> QVariant {
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            if (role != Qt::DisplayRole)
                return QVariant();
            const QVariant id = fieldAt(row, "GZID00");
            if (which == 0)
                return suggestedCount(id);
            if (which == 1)
                return acceptedCount(id);
            return precisionText(id);
        };
    };
    // Columns 11, 12 and 13 (提示次数, 采纳次数, 准确率) get which 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        m_grid->changeColumn(11 + i, [&](GridColumn &g) { g.cells = counted(i); });
    m_grid->setReadOnly(false);
    m_grid->setToolTip(QStringLiteral("准确率：审核员保存的结果与规则建议一致的比例"));
    layout->addWidget(m_grid);
    // a year of audited stays takes a while: the window keeps painting and Esc gives up
    m_read = new WorkerRead(QStringLiteral("FrmYB_SHGZWH"), MainAlias, this);
    m_progress = new TReadProgress(this);
    m_progress->watch(m_read);
    layout->addWidget(m_progress);
    resize(1100, 500);
}

// Resolves the field by name on each call; a field missing from the data set yields an empty
// QVariant, so the cell stays blank instead of failing.
QVariant TFrmYB_SHGZWH::fieldAt(int row, const char *field) const
{
    const int f = m_rules->fieldIndex(QLatin1String(field));
    return f < 0 ? QVariant() : m_rules->valueAt(row, f);
}

// The right comes first: an empty result for Q28 stops the window. Then the rule table is probed.
// A lost connection is rethrown unchanged, and any other database error is reported as a missing
// YB_SHGZ00.
void TFrmYB_SHGZWH::FirstShow()
{
    const SessionContext &s = Session();
    DataSet check(MainAlias);
    check.open(ModuleRightStatement(s.OperatorId, QStringLiteral("Q28")));
    if (check.isEmpty())
        throw AppError(QStringLiteral("没有审核规则维护的权限"));
    try {
        check.open(RuleTableStatement());
    } catch (const DbError &e) {
        if (e.isConnectionLost())
            throw;
        throw AppError(QStringLiteral("数据库中没有审核规则表(YB_SHGZ00)，请先安装审核规则"));
    }
    const QDate today = ActiveSystemClock().now().date();
    m_to->setDate(today);
    m_from->setDate(today.addYears(-1));
    btnRefreshClick();
}

void TFrmYB_SHGZWH::showEvent(QShowEvent *event)
{
    TfrmOperateModel::showEvent(event);
    maximiseOnFirstShow(); // the rules' columns need the width
}

void TFrmYB_SHGZWH::readPrecision()
{
    // Cleared before the read, so a cancelled read leaves every rule at 0 and 0, which shows as
    // "—".
    m_precision.clear();
    DataSet q(MainAlias);
    if (m_read->run(q, RulePrecisionStatement(m_from->date().toString(QStringLiteral("yyyyMMdd")),
                                              m_to->date().toString(QStringLiteral("yyyyMMdd")))) ==
        WorkerRead::Outcome::Cancelled)
        return; // the counts stay empty ("—")
    // A later row with the same rule key overwrites an earlier one in the hash.
    for (q.first(); !q.eof(); q.next())
        m_precision.insert(
            ruleKey(q.value(QStringLiteral("GZID00"))),
            {q.value(QStringLiteral("TSCS00")).toInt(), q.value(QStringLiteral("CNCS00")).toInt()});
}

// Unsaved edits are dropped only if the operator agrees; answering no leaves the rules and counts
// as they were.
void TFrmYB_SHGZWH::btnRefreshClick()
{
    if (m_rules->isOpen() && m_rules->isModified() &&
        !AskYesNo(QStringLiteral("规则的修改尚未保存，刷新将放弃这些修改，是否继续？"),
                  ApplicationTitle))
        return;
    m_rules->close();
    m_rules->open(RuleListStatement());
    readPrecision();
    // The counted columns read m_precision rather than the data set, so the viewport is repainted
    // explicitly after the new counts arrive.
    FitColumnWidths(m_grid);
    m_grid->viewport()->update();
}

int TFrmYB_SHGZWH::suggestedCount(const QVariant &ruleId) const
{
    return m_precision.value(ruleKey(ruleId)).first;
}

int TFrmYB_SHGZWH::acceptedCount(const QVariant &ruleId) const
{
    return m_precision.value(ruleKey(ruleId)).second;
}

// The share is accepted divided by suggested as a percentage with one decimal; for example, 7
// taken of 9 suggested gives 77.8%. A rule with no suggestions, or one absent from the hash, gives
// "—" instead of dividing by zero.
QString TFrmYB_SHGZWH::precisionText(const QVariant &ruleId) const
{
    const auto [suggested, accepted] = m_precision.value(ruleKey(ruleId));
    if (suggested == 0)
        return QStringLiteral("—");
    return QString::number(100.0 * accepted / suggested, 'f', 1) + u'%';
}

bool TFrmYB_SHGZWH::btnSaveClick()
{
    // Nothing open or nothing changed counts as success, so FormClose can carry on.
    if (!m_rules->isOpen() || !m_rules->isModified())
        return true;
    QList<AuditRuleRow> rows;
    // Every changed row is checked before anything is written. The first bad row becomes current
    // and is named in the warning, and the method returns false with nothing saved.
    for (int row : m_rules->modifiedRows()) {
        AuditRuleRow r;
        r.ruleId = fieldAt(row, "GZID00");
        r.name = fieldAt(row, "GZMC00").toString();
        r.limit = fieldAt(row, "XESL00");
        r.sex = fieldAt(row, "XB0000").toString();
        r.ageFrom = fieldAt(row, "NLXX00");
        r.ageTo = fieldAt(row, "NLSX00");
        r.category = fieldAt(row, "YBBRLB").toString();
        r.reason = fieldAt(row, "SHJGYY").toString();
        const QString inUse = fieldAt(row, "QYBZ00").toString().trimmed();
        if (inUse != QStringLiteral("1") && inUse != QStringLiteral("0")) {
            m_rules->moveTo(m_rules->positionOf(row));
            ShowWarning(QStringLiteral("规则 ") + AuditNumberValue(r.ruleId).toString() +
                        QStringLiteral("：启用只能为 1 或 0"));
            return false;
        }
        r.inUse = inUse == QStringLiteral("1");
        // RuleRowProblem returns empty text for an acceptable row; otherwise its text follows the
        // rule number in the warning.
        if (const QString problem = RuleRowProblem(r); !problem.isEmpty()) {
            m_rules->moveTo(m_rules->positionOf(row));
            ShowWarning(QStringLiteral("规则 ") + AuditNumberValue(r.ruleId).toString() +
                        QStringLiteral("：") + problem);
            return false;
        }
        rows << r;
    }
    try {
        // All changed rows go in a single transaction. On an AppError the database details are
        // added when it is a DbError, and the edits stay pending so they can be corrected and
        // saved again.
        RunInTransaction(ConnectionOf(MainAlias), RuleSaveStatements(rows));
    } catch (const AppError &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        ShowMessageDetail(QStringLiteral("错误"), e.text(), db ? db->details() : QString(), 0);
        return false;
    }
    // The edits are accepted only after the transaction succeeded; until then isModified stays
    // true for refresh and close.
    m_rules->acceptEdits();
    ShowInfo(QStringLiteral("保存成功！"));
    return true;
}

// Yes saves and stays open if the save fails; No discards the edits; Cancel stays open. Only when
// nothing stops the close does the base FormClose run.
void TFrmYB_SHGZWH::FormClose(CloseAction &action)
{
    if (m_rules->isOpen() && m_rules->isModified()) {
        switch (
            AskYesNoCancel(QStringLiteral("规则的修改尚未保存，是否保存？"), ApplicationTitle)) {
        case Answer::Yes:
            if (!btnSaveClick()) {
                action = CloseAction::caNone;
                return;
            }
            break;
        case Answer::No:
            m_rules->cancelEdits();
            break;
        case Answer::Cancel:
            action = CloseAction::caNone;
            return;
        }
    }
    TfrmOperateModel::FormClose(action);
}
