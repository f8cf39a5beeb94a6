/*
 * Shows the integrated reports in a tree grouped by type. When a report is chosen, its parameters
 * are built as input controls, and on confirmation the data is read, laid out as a band report and
 * previewed. m_params and m_controls are parallel lists: every parameter has an entry in
 * m_controls, with nullptr for parameters that have no on-screen control, so the same index
 * addresses both. The flow runs from buildTree (first show) to itemClicked, which calls
 * clearParameters, then loadReport, then setUpControl for each parameter. btnOKClick then reads
 * the controls, runs the optional pre-processing procedure, runs the report's SQL or stored
 * procedure, and lays out m_layout. The free functions turn parameters and readings into bound
 * statements and the one-row parameter dataset that the layout reads.
 */
#include "templates/TFrmBB_FORM.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/Procedures.h"
#include "db/WorkerRead.h"
#include "templates/TFrm_Tpl_ParamValue.h"
#include "templates/TFrm_Tpl_Preview.h"
#include "templates/TPrintTemplate.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/InputEditBDE.h"
#include "widgets/ReadProgress.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("集成报表");

// Images of the tree's states: 0 report, 1 closed type, 2 open type, 3 chosen report.
QIcon stateIcon(int state)
{
    // The four icons are painted once, on the first call, and shared afterwards. States 1 and 2
    // are drawn as squares, the others as circles.
    static const QList<QIcon> icons = [] {
        QList<QIcon> list;
        for (int s = 0; s < 4; ++s) {
            QPixmap pm(14, 14);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            const QColor colors[] = {QColor(90, 120, 160), QColor(200, 160, 60),
                                     QColor(230, 190, 80), QColor(40, 150, 60)};
            p.setBrush(colors[s]);
            p.setPen(Qt::NoPen);
            if (s == 1 || s == 2)
                p.drawRect(1, 3, 12, 9);
            else
                p.drawEllipse(2, 2, 10, 10);
            list << QIcon(pm);
        }
        return list;
    }();
    // A state outside 0..3 gives a null icon.
    return icons.value(state);
}

int numberOf(const DataSet &d, const char *field)
{
    // Text that is not an integer, including empty text, reads as 0.
    return d.text(QString::fromLatin1(field)).trimmed().toInt();
}

} // namespace

QString ReportContextValue(const QString &key)
{
    const SessionContext &s = Session();
    // Keys are trimmed and compared in lower case, so "UserName" also matches. Unknown keys give
    // empty text.
    const QString k = key.trimmed().toLower();
    if (k == QLatin1String("username"))
        return s.OperatorName;
    if (k == QLatin1String("usercode"))
        return s.OperatorCardNo;
    if (k == QLatin1String("userid"))
        return QString::number(s.OperatorId);
    if (k == QLatin1String("yymc0000"))
        return s.HospitalName;
    if (k == QLatin1String("userdep"))
        return s.DeptName;
    if (k == QLatin1String("userdepid"))
        return QString::number(s.DeptId);
    return {};
}

QString ReportParameterValue(const TReportParam &param, const Tresult &reading,
                             const QString &preprocessed)
{
    // Source "2" takes the pre-processing output and source "0" takes the on-screen reading. Any
    // other source, including "1", treats valueSql as a session key for ReportContextValue.
    if (param.source == QLatin1String("2"))
        return preprocessed;
    if (param.source != QLatin1String("0"))
        return ReportContextValue(param.valueSql);
    return reading.value;
}

Statement BuildReportStatement(const QString &sql, const QList<TReportParam> &params,
                               const QList<Tresult> &readings, const QString &preprocessed)
{
    QList<TemplateBindValue> values;
    // readings.value(i) yields an empty reading when there are fewer readings than parameters. The
    // third member is true for every value kind except 2, which the procedure route binds as a
    // number.
    for (int i = 0; i < params.size(); ++i)
        values.append({params[i].name,
                       ReportParameterValue(params[i], readings.value(i), preprocessed),
                       params[i].valueKind != 2});
    return BindTemplateParameters(sql, values);
}

Statement ReportProcedureStatement(const SqlDialect &dialect, const QString &procedure,
                                   const QList<TReportParam> &params,
                                   const QList<Tresult> &readings, const QString &preprocessed)
{
    ProcedureArguments inputs;
    for (int i = 0; i < params.size(); ++i) {
        const TReportParam &p = params[i];
        const QString value = ReportParameterValue(p, readings.value(i), preprocessed).trimmed();
        QVariant bound;
        // Value kind 2 binds as a double, and empty text becomes a typed null. Text that is not a
        // number throws AppError, which btnOKClick turns into the SQL error message.
        switch (p.valueKind) {
        case 2: {
            bound = QVariant(QMetaType::fromType<double>());
            if (!value.isEmpty()) {
                bool ok = false;
                const double number = value.toDouble(&ok);
                if (!ok)
                    throw AppError(QStringLiteral("%1: '%2' is no number").arg(p.name, value));
                bound = number;
            }
            break;
        }
        case 3: {
            // Only the first eight characters are read as yyyyMMdd, the form that a date control's
            // reading has, and they bind as midnight of that day. Anything else binds as a null
            // date-time.
            const QDate date = QDate::fromString(value.left(8), QStringLiteral("yyyyMMdd"));
            bound = date.isValid() ? QVariant(QDateTime(date, QTime(0, 0)))
                                   : QVariant(QMetaType::fromType<QDateTime>());
            break;
        }
        default:
            // Other kinds bind the value untrimmed, unlike the trimmed copy checked above.
            bound = ReportParameterValue(p, readings.value(i), preprocessed);
            break;
        }
        // the names are the sites' own: the binds are named by place
        inputs << ProcedureArgument{QStringLiteral("A%1").arg(i + 1), bound};
    }
    return dialect.procedureRows(procedure, inputs);
}

TemplateRows ReportParameterRows(const QList<TReportParam> &params, const QList<Tresult> &readings,
                                 const QString &preprocessed, bool department)
{
    QStringList fields;
    QVariantList row;
    for (int i = 0; i < params.size(); ++i) {
        fields << params[i].name;
        // Here on-screen parameters contribute their display text (for example the chosen entry's
        // caption), not the value that was bound into the statement.
        if (params[i].source == QLatin1String("0"))
            row << readings.value(i).display;
        else if (params[i].source == QLatin1String("2"))
            row << preprocessed;
        else
            row << ReportContextValue(params[i].valueSql);
    }
    const SessionContext &s = Session();
    // The operator fields are always appended after the report's parameters. The department fields
    // are added only when `department` is set; btnOKClick sets it for SQL reports and not for
    // procedure reports.
    fields << QStringLiteral("员工姓名") << QStringLiteral("操作员胸卡号")
           << QStringLiteral("医院名称");
    row << s.OperatorName << s.OperatorCardNo << s.HospitalName;
    if (department) {
        fields << QStringLiteral("员工部门") << QStringLiteral("操作员部门ID");
        row << s.DeptName << QString::number(s.DeptId);
    }
    TemplateRows rows(fields);
    rows.appendRow(row);
    return rows;
}

TFrmBB_FORM::TFrmBB_FORM(QWidget *parent) : TfrmOperateModel(parent)
{
    setObjectName(QStringLiteral("FrmBB_FORM"));
    setWindowTitle(Caption);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("Treereport"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(220);
    m_paramBox = new QGroupBox(QStringLiteral("报表参数"), this);
    m_paramBox->setObjectName(QStringLiteral("gbParams"));
    m_paramBox->setMinimumSize(380, 300);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    // OK stays disabled until a report item (not a type item) is chosen.
    m_ok->setEnabled(false);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *right = new QWidget(this);
    auto *rl = new QVBoxLayout(right);
    rl->addWidget(m_paramBox, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addSpacing(20);
    buttons->addWidget(m_cancel);
    buttons->addSpacing(100);
    rl->addLayout(buttons);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_tree);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    // the report's rows are read on a worker connection: the window keeps painting and Esc
    // or "取消" on the bar stops the server
    m_read = new WorkerRead(QStringLiteral("FrmBB_FORM"), MainAlias, this);
    m_progress = new TReadProgress(this);
    m_progress->watch(m_read);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addWidget(m_progress);

    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { itemClicked(item); });
    // Activating a type item toggles it open or closed. It then goes through itemClicked, which
    // disables OK because type items carry an empty id.
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        if (!item->parent())
            item->setExpanded(!item->isExpanded());
        itemClicked(item);
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this,
            [](QTreeWidgetItem *item) { item->setIcon(0, stateIcon(2)); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem *item) { item->setIcon(0, stateIcon(1)); });
    connect(m_ok, &QPushButton::clicked, this, [this] { btnOKClick(true); });
    // Inside an MDI sub-window the sub-window is closed, otherwise the form itself is closed.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (QWidget *sub = subWindow())
            sub->close();
        else
            close();
    });
    resize(900, 560);
}

void TFrmBB_FORM::FirstShow()
{
    buildTree();
}

void TFrmBB_FORM::FormClose(CloseAction &action)
{
    TfrmOperateModel::FormClose(action);
}

void TFrmBB_FORM::buildTree()
{
    m_tree->clear();
    // clear() deletes all items, so the pointer to the chosen item is dropped at the same time.
    m_chosen = nullptr;
    DataSet query;
    query.open(ReportTreeStatement(MainDialect(), Session().OperatorId));
    QTreeWidgetItem *type = nullptr;
    QString previous = QStringLiteral("0");
    for (query.first(); !query.eof(); query.next()) {
        const QString typeId = query.text(QStringLiteral("MBLX00")).trimmed();
        // A new type node is started whenever MBLX00 changes from the previous row, so the rows
        // are expected to come grouped by type. A type id that reappears after another type gets a
        // second node.
        if (!type || typeId != previous) {
            type = new QTreeWidgetItem(m_tree, {query.text(QStringLiteral("MBMC00"))});
            // Type nodes carry an empty id, which itemClicked treats as no report.
            type->setData(0, Qt::UserRole, QString());
            type->setIcon(0, stateIcon(1));
            previous = typeId;
        }
        auto *report = new QTreeWidgetItem(type, {query.text(QStringLiteral("BBNAME"))});
        report->setData(0, Qt::UserRole, query.text(QStringLiteral("BBID00")).trimmed());
        report->setIcon(0, stateIcon(0));
    }
}

bool TFrmBB_FORM::chooseReport(const QString &reportId)
{
    // Searches only direct children of the type nodes. When the report is found, its type is
    // expanded, the report is selected and loaded as if it had been clicked; false means no report
    // has that id.
    for (int t = 0; t < m_tree->topLevelItemCount(); ++t) {
        QTreeWidgetItem *type = m_tree->topLevelItem(t);
        for (int r = 0; r < type->childCount(); ++r) {
            if (type->child(r)->data(0, Qt::UserRole).toString() == reportId) {
                type->setExpanded(true);
                m_tree->setCurrentItem(type->child(r));
                itemClicked(type->child(r));
                return true;
            }
        }
    }
    return false;
}

void TFrmBB_FORM::itemClicked(QTreeWidgetItem *item)
{
    // Restores the previous report's plain icon before the new choice is marked.
    if (m_chosen)
        m_chosen->setIcon(0, stateIcon(0));
    m_chosen = nullptr;
    clearParameters();
    const QString id = item ? item->data(0, Qt::UserRole).toString() : QString();
    // A null item or a type item clears the parameters and disables OK, leaving no report loaded.
    if (id.isEmpty()) {
        m_ok->setEnabled(false);
        return;
    }
    m_ok->setEnabled(true);
    m_chosen = item;
    item->setIcon(0, stateIcon(3));
    // A database failure while loading is shown and not passed on. The item stays marked and OK
    // stays enabled, but m_reportId stays empty, so btnOKClick does nothing.
    try {
        loadReport(id);
    } catch (const AppError &e) {
        ShowError(e.text());
    }
}

void TFrmBB_FORM::clearParameters()
{
    // Deletes every direct child widget of the group box, both labels and controls. The stored
    // control pointers would otherwise dangle, so they are cleared immediately after.
    qDeleteAll(m_paramBox->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    m_controls.clear();
    m_params.clear();
    m_reportId.clear();
    m_layout.clear();
    m_paramBox->setTitle(QStringLiteral("报表参数"));
}

void TFrmBB_FORM::loadReport(const QString &reportId)
{
    const SqlDialect &d = MainDialect();
    DataSet query;
    query.open(ReportRowStatement(d, reportId));
    // With no report row, m_reportId stays empty (it was cleared in clearParameters), so the
    // confirmation step refuses to run.
    if (query.isEmpty()) {
        ShowWarning(QStringLiteral("自定义报表不存在!"));
        return;
    }
    m_reportId = reportId;
    m_sqlKind = query.text(QStringLiteral("SQLLX0")).trimmed();
    m_preprocess = query.text(QStringLiteral("YCLPRO")).trimmed();
    m_layout = query.value(QStringLiteral("BBDATA")).toByteArray();
    m_paramBox->setTitle(query.text(QStringLiteral("BBNAME")));
    query.close();

    query.open(ReportParamsStatement(d, reportId));
    int row = 0;
    for (query.first(); !query.eof(); query.next()) {
        TReportParam p;
        p.name = query.text(QStringLiteral("CSMC00")).trimmed();
        p.caption = query.text(QStringLiteral("CSWBMC")).trimmed();
        p.controlKind = numberOf(query, "CSBJLX");
        p.valueKind = numberOf(query, "CSZLX0");
        p.order = numberOf(query, "XH0000");
        p.valueSql = query.text(QStringLiteral("CSZSQL"));
        p.source = query.text(QStringLiteral("SFXTCS")).trimmed();
        // An empty source counts as "0", a parameter entered on screen.
        if (p.source.isEmpty())
            p.source = QStringLiteral("0");
        p.required = query.text(QStringLiteral("SFBT00")).trimmed() == QLatin1String("Y");
        p.procedure = query.text(QStringLiteral("NAME00")).trimmed();
        m_params.append(p);
        // Only on-screen parameters take a row position, so rows stay contiguous. Other parameters
        // get nullptr in m_controls to keep the indices aligned with m_params.
        if (p.source == QLatin1String("0"))
            setUpControl(p, row++);
        else
            m_controls.append(nullptr);
    }
    // Focus goes to the first parameter that has a control, if any.
    for (QWidget *c : m_controls) {
        if (c) {
            c->setFocus();
            break;
        }
    }
}

void TFrmBB_FORM::setUpControl(const TReportParam &p, int row)
{
    // Rows are 30 pixels apart, starting at 30: row 0 sits at 30 and row 2 at 90.
    const int top = 30 + row * 30;
    // The caption is cut to ten characters and padded on the left to ten, so short captions line
    // up on the right.
    auto *label = new QLabel(p.caption.left(10).rightJustified(10, u' '), m_paramBox);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    label->setFont(f);
    label->setGeometry(50, top, 75, 21);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->show();
    QWidget *control = nullptr;
    // Kinds 1 and 2 are text edits, 3 a date picker set to today, 4 a drop-down list filled by
    // valueSql, and 5 a lookup edit. Any other kind gets a label but no control, and nullptr is
    // stored for it.
    switch (p.controlKind) {
    case 1:
    case 2:
        control = new QLineEdit(m_paramBox);
        break;
    case 3: {
        auto *date = new QDateEdit(QDate::currentDate(), m_paramBox);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        control = date;
        break;
    }
    case 4: {
        auto *box = new TExpandComboBox(m_paramBox);
        DataSet rows;
        try {
            rows.open(Statement(p.valueSql));
            for (rows.first(); !rows.eof(); rows.next())
                box->addEntry(rows.fieldCount() > 1 ? rows.value(1).toString()
                                                    : rows.value(0).toString(),
                              rows.value(0).toString());
        } catch (const AppError &) {
            ShowWarning(QStringLiteral("无效的SQL语句：") + p.valueSql);
        }
        // No entry is selected at the start, so a required list is empty until the user picks one.
        box->setCurrentIndex(-1);
        control = box;
        break;
    }
    case 5: {
        auto *edit = new TInputEditBDE(m_paramBox);
        edit->setFrame(false);
        if (!SetUpStatementLookup(edit, p.valueSql))
            ShowWarning(QStringLiteral("无效的SQL语句：") + p.valueSql);
        control = edit;
        break;
    }
    default:
        break;
    }
    if (control) {
        // The name uses the parameter's order number, which is how parameterControl finds the
        // control again.
        control->setObjectName(QStringLiteral("param%1").arg(p.order));
        control->setFont(f);
        control->setGeometry(125, top - 5 + 5, 161, 21);
        // The filter lets Enter move to the next control, handled in eventFilter.
        control->installEventFilter(this);
        control->show();
    }
    m_controls.append(control);
}

QWidget *TFrmBB_FORM::parameterControl(int order) const
{
    return m_paramBox->findChild<QWidget *>(QStringLiteral("param%1").arg(order));
}

// Returns a value and a display text for the control at `index`. A missing control gives an empty
// reading.
Tresult TFrmBB_FORM::reading(int index) const
{
    QWidget *w = m_controls.value(index);
    if (!w)
        return {};
    // Dates read as yyyyMMdd for the value and yyyy.MM.dd for the display.
    if (auto *date = qobject_cast<QDateEdit *>(w))
        return {date->date().toString(QStringLiteral("yyyyMMdd")),
                date->date().toString(QStringLiteral("yyyy.MM.dd"))};
    if (auto *box = qobject_cast<TExpandComboBox *>(w)) {
        if (box->currentIndex() < 0 || box->currentText().isEmpty())
            return {};
        return {box->currentValue(), box->currentText()};
    }
    if (auto *lookup = qobject_cast<TInputEditBDE *>(w)) {
        const QStringList chosen = lookup->SelectedValues();
        if (chosen.isEmpty())
            return {};
        // The lookup's second selected value is the value and the first is the display. With only
        // one selected value, the value is empty.
        return {chosen.value(1), chosen.value(0)};
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return {edit->text(), edit->text()};
    return {};
}

bool TFrmBB_FORM::checkRequired()
{
    for (int i = 0; i < m_params.size(); ++i) {
        if (!m_params[i].required || !m_controls.value(i))
            continue;
        // Date controls always hold a date, so they never fail the required check.
        if (qobject_cast<QDateEdit *>(m_controls[i]))
            continue;
        if (reading(i).value.isEmpty()) {
            ShowWarning(QStringLiteral("请输入正确的值!"));
            m_controls[i]->setFocus();
            return false;
        }
    }
    return true;
}

// With `show` false, the report is read and laid out into m_lastDocument without opening the
// preview. The result is false when nothing was produced: no report, a missing value, a failed
// read, or a cancelled read.
bool TFrmBB_FORM::btnOKClick(bool show)
{
    if (m_reportId.isEmpty() || !checkRequired())
        return false;
    const SqlDialect &d = MainDialect();
    QList<Tresult> readings;
    for (int i = 0; i < m_params.size(); ++i)
        readings << reading(i);

    DataSet query;
    QString sql;
    try {
        query.open(ReportSqlStatement(d, m_reportId));
        // The report's SQL is stored in pieces, joined with two spaces so that words at piece
        // boundaries stay apart.
        for (query.first(); !query.eof(); query.next())
            sql += query.text(QStringLiteral("SQL000")) + QStringLiteral("  ");
        query.close();
    } catch (const AppError &e) {
        ShowError(e.text());
        return false;
    }
    // A non-empty SQLLX0 other than "0" marks a stored-procedure report.
    const bool procedureReport = !m_sqlKind.isEmpty() && m_sqlKind != QLatin1String("0");

    // pre-processing: its output fills the parameter of source "2"
    QString output;
    if (!m_preprocess.isEmpty()) {
        try {
            ProcedureArguments inputs, outputs;
            query.open(ReportPreprocessStatement(d, m_reportId));
            for (query.first(); !query.eof(); query.next()) {
                const QString name = query.text(QStringLiteral("CSMC00")).trimmed();
                const bool isNumber = query.text(QStringLiteral("CSLX00")).trimmed().toUpper() ==
                                      QLatin1String("NUMBER");
                // Every argument not marked IN is treated as an output and bound as a typed null,
                // number or text, according to CSLX00.
                if (query.text(QStringLiteral("OUTBZ0")).trimmed().toUpper() !=
                    QLatin1String("IN")) {
                    outputs << ProcedureArgument{
                        name, isNumber ? QVariant(QMetaType::fromType<double>())
                                       : QVariant(QMetaType::fromType<QString>())};
                    continue;
                }
                const QString given = query.text(QStringLiteral("CSZ000")).trimmed();
                QString value = given;
                // A value containing ":" names a parameter, for example ":KSDM", matched without
                // regard to case. Without a match it becomes empty; on-screen parameters give
                // their reading and others give the session value.
                if (given.contains(u':')) {
                    value.clear();
                    for (int i = 0; i < m_params.size(); ++i) {
                        if ((u':' + m_params[i].name).compare(given, Qt::CaseInsensitive) == 0)
                            value = m_params[i].source == QLatin1String("0")
                                        ? readings[i].value
                                        : ReportContextValue(m_params[i].valueSql);
                    }
                }
                inputs << ProcedureArgument{name, isNumber ? QVariant(value.toDouble())
                                                           : QVariant(value)};
            }
            query.close();
            const QVariantMap out = CallProcedure(query.database(), m_preprocess, inputs, outputs);
            // Only the first output argument's value is kept; it is the pre-processed value used
            // by parameters of source "2".
            if (!outputs.isEmpty())
                output = out.value(outputs.first().first).toString();
        } catch (const AppError &e) {
            // A failed pre-processing is reported but does not stop the report; the output stays
            // empty.
            query.close();
            ShowMessageDetail(Caption, QStringLiteral("预处理过程执行失败"), e.text(), 0);
        }
    }

    BandReportData data;
    try {
        if (procedureReport) {
            // the rows of a stored procedure (the OLE DB route of the original), read as a
            // result set; every value is bound
            for (int i = 0; i < m_params.size(); ++i) {
                bool number = true;
                const QString value =
                    ReportParameterValue(m_params[i], readings[i], output).trimmed();
                // Only value kind 2 is checked, and an empty value passes. A non-number stops here
                // with a warning and focus on its control, before ReportProcedureStatement would
                // throw.
                if (m_params[i].valueKind == 2 && !value.isEmpty())
                    (void)value.toDouble(&number);
                if (!number) {
                    ShowWarning(QStringLiteral("请输入正确的值!"));
                    if (m_controls.value(i))
                        m_controls[i]->setFocus();
                    return false;
                }
            }
            // `sql` first holds the procedure name and is then replaced by the statement's text,
            // so the error message below shows what was sent.
            sql = reportProcedure();
            m_lastStatement = ReportProcedureStatement(d, sql, m_params, readings, output);
            sql = m_lastStatement.text();
        } else {
            m_lastStatement = BuildReportStatement(sql, m_params, readings, output);
        }
        // the pre-processing's rows are visible to the main connection only (not committed)
        if (m_preprocess.isEmpty()) {
            // Cancelling the read abandons the report silently.
            if (m_read->run(query, m_lastStatement) == WorkerRead::Outcome::Cancelled)
                return false;
        } else {
            query.open(m_lastStatement);
        }
        data.main = RowsOfDataSet(query);
        query.close();
    } catch (const AppError &e) {
        query.close();
        ShowMessageDetail(QStringLiteral("sql语句出错"), sql, e.text(), 0);
        return false;
    }
    // The parameter dataset is built only when the report has parameters; otherwise data.params
    // stays empty.
    if (!m_params.isEmpty())
        data.params = ReportParameterRows(m_params, readings, output, !procedureReport);

    // The layout reader never throws, so problems in the stored layout are collected here and
    // shown in one message together with the unknown objects. The report is still laid out.
    const BandReportDefinition layout = ReadBandReport(m_layout);
    QStringList unknown;
    m_lastDocument = LayoutBandReport(layout, data, &unknown);
    if (!layout.problems.isEmpty() || !unknown.isEmpty()) {
        ShowMessageDetail(Caption, QStringLiteral("报表中有不能显示的内容，已用方框标出。"),
                          (layout.problems + unknown).join(u'\n'), 0);
    }
    // The preview is modal and maximized, titled with the report name shown on the group box.
    if (show) {
        TFrm_Tpl_Preview preview(m_lastDocument, false, this);
        preview.setWindowTitle(m_paramBox->title());
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        preview.exec();
    }
    return true;
}

// Prefers the last procedure name found on an on-screen parameter. Otherwise it takes the last
// name on any parameter, and gives empty text if none has one.
QString TFrmBB_FORM::reportProcedure() const
{
    QString onScreen, any;
    for (const TReportParam &p : m_params) {
        if (p.procedure.isEmpty())
            continue;
        any = p.procedure;
        if (p.source == QLatin1String("0"))
            onScreen = p.procedure;
    }
    return onScreen.isEmpty() ? any : onScreen;
}

bool TFrmBB_FORM::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // While a lookup's popup is open, Enter is left to the popup so it can take the
            // highlighted entry.
            if (auto *lookup = qobject_cast<TInputEditBDE *>(watched);
                lookup && lookup->popup() && lookup->popup()->isVisible())
                return false;
            // Focus moves to the next parameter that has a control. After the last one, focus
            // moves to OK. The key is consumed in both cases.
            const int index = int(m_controls.indexOf(static_cast<QWidget *>(watched)));
            for (int i = index + 1; i < m_controls.size(); ++i) {
                if (m_controls[i]) {
                    m_controls[i]->setFocus();
                    return true;
                }
            }
            m_ok->setFocus();
            return true;
        }
    }
    return TfrmOperateModel::eventFilter(watched, event);
}
