/*
 * Two MDI child windows, outpatient and inpatient, share one frame. The frame imports a centre's
 * settlement sheet into the work table and shows the comparison of that table with the hospital's
 * settlements. btnImportClick picks a file and importFile does the rest: it counts the rows
 * already under the file's import name, asks before replacing them, then runs
 * ImportSettlementFile. Its progress callback pumps events and stops once m_cancelled is set.
 * btnCompareClick turns the date boxes, the typed centre and m_importName into a
 * SettlementComparison and reads each statement into its DataSet through the worker read. m_share
 * serves the one-off queries. m_importName is set by the latest import attempt, so a compare uses
 * whatever was imported last under that name, or an empty name before any import.
 */
#include "analysis/ComparisonWindows.h"

#include "app/LoginIni.h"
#include "app/Startup.h"
#include "app/ui/Messages.h"
#include "db/Connections.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DisplayFormat.h"
#include "db/SqlDialect.h"
#include "db/SystemClock.h"
#include "db/WorkerRead.h"
#include "widgets/ConditionPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"
#include "widgets/FileDialogs.h"
#include "widgets/FitColumnWidths.h"
#include "widgets/PrintGrid.h"
#include "widgets/ReadProgress.h"
#include "widgets/Sheet.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands back the same pointer, so a widget can be made and named in one
// expression. The names are what the enter chain and lookups by name use.
template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// The titles printed above the grids; the period line comes from periodTitle.
const QString HospitalOnlyHeader = QStringLiteral("仅院内医保数据");
const QString InsuranceOnlyHeader = QStringLiteral("仅医保端医保数据");
const QString AmountsDifferHeader = QStringLiteral("院内与医保端金额不一致的数据");

} // namespace

// m_differ is made only for the inpatient kind. btnCompareClick tests it before counting, and
// buildLayout builds its grid only for that kind. buildLayout runs last because it hands these
// data sets to the grids.
TSettlementComparisonFrame::TSettlementComparisonFrame(SettlementKind kind, const QString &name,
                                                       const QString &caption, QWidget *parent)
    : TfrmOperateModel(parent), m_kind(kind)
{
    setObjectName(name);
    setWindowTitle(caption);
    m_hospital = named(new DataSet(MainAlias, this), QStringLiteral("qryHospitalOnly"));
    m_insurance = named(new DataSet(MainAlias, this), QStringLiteral("qryInsuranceOnly"));
    if (kind == SettlementKind::Inpatient)
        m_differ = named(new DataSet(MainAlias, this), QStringLiteral("qryAmountsDiffer"));
    m_share = named(new DataSet(MainAlias, this), QStringLiteral("qryShare"));
    m_conditions = new ConditionPanel(this);
    // Runs the comparison reads. m_progress watches it, and a cancel there ends btnCompareClick
    // early.
    m_read = new WorkerRead(name, MainAlias, this);
    buildLayout();
}

TSettlementComparisonFrame::~TSettlementComparisonFrame() = default;

// With differ the nine columns of both sides are shown; otherwise the six of one side.
TDBGridEh *TSettlementComparisonFrame::makeGrid(const QString &name, DataSet *data, bool differ)
{
    auto *grid = named(new TDBGridEh(this), name);
    grid->setDataSet(data);
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setTitleButtons(true);
    struct Column
    {
        const char *field;
        const char *title;
    };
    const QList<Column> sides = {{"jzrq00", "记账|日期"},     {"brxm00", "病人|姓名"},
                                 {"ybid00", "医保|ID"},       {"hjje00", "总费用"},
                                 {"grzhzf", "个人账户|支付"}, {"tcjjzf", "统筹基金|支付"}};
    const QList<Column> both = {
        {"jzrq00", "计帐日期"},     {"brxm00", "病人姓名"},       {"ybid00", "医保ID"},
        {"hjje00", "总费用"},       {"grzhzf", "个人支付"},       {"tcjjzf", "统筹支付"},
        {"ybhjje00", "医保总金额"}, {"ybgrzhzf", "医保个人支付"}, {"ybtcjjzf", "医保统筹支付"}};
    for (const Column &c : differ ? both : sides) {
        const QString field = QString::fromLatin1(c.field);
        int width = 90;
        // In the lower grid the date keeps 90, the insurance id gets 126 and every amount gets 70.
        // The side grids give 90 to all their columns.
        if (differ && field != u"jzrq00")
            width = field == u"ybid00" ? 126 : 70;
        grid->addColumn(field, QString::fromUtf8(c.title), width);
    }
    return grid;
}

void TSettlementComparisonFrame::buildLayout()
{
    // The kinds lay out differently. Outpatient has a dash between the dates, red captions and a
    // print button beside each caption. Inpatient adds the lower grid of differing amounts and a
    // row of three print buttons below it.
    const bool inpatient = m_kind == SettlementKind::Inpatient;
    auto *root = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    const auto button = [this](QHBoxLayout *row, const QString &name, const QString &caption) {
        auto *b = named(new QPushButton(caption, this), name);
        row->addWidget(b);
        return b;
    };
    connect(button(tools, QStringLiteral("btnImport"), QStringLiteral("导入(&I)")),
            &QPushButton::clicked, this, &TSettlementComparisonFrame::btnImportClick);
    connect(button(tools, QStringLiteral("btnCompare"), QStringLiteral("比对")),
            &QPushButton::clicked, this, &TSettlementComparisonFrame::btnCompareClick);
    connect(button(tools, QStringLiteral("btnExit"), QStringLiteral("退出(&X)")),
            &QPushButton::clicked, this, &QWidget::close);
    tools->addStretch();
    root->addLayout(tools);

    auto *conditions = new QHBoxLayout;
    conditions->addWidget(new QLabel(QStringLiteral("路径："), this));
    // Read-only: only importFile sets it, to the file last chosen.
    m_path = m_conditions->addText(QStringLiteral("edtPath"));
    m_path->setReadOnly(true);
    m_path->setMinimumWidth(320);
    conditions->addWidget(m_path, 2);
    conditions->addWidget(new QLabel(QStringLiteral("比对时间："), this));
    m_from = m_conditions->addDate(QStringLiteral("dtpFrom"));
    m_to = m_conditions->addDate(QStringLiteral("dtpTo"));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setDisplayFormat(ShortDateFormat);
        d->setMinimumWidth(120);
    }
    conditions->addWidget(m_from);
    if (!inpatient)
        conditions->addWidget(new QLabel(QStringLiteral("-"), this));
    conditions->addWidget(m_to);
    conditions->addWidget(new QLabel(QStringLiteral("医保中心"), this));
    m_centre = m_conditions->addCombo(QStringLiteral("cmbCentre"));
    // Editable with NoInsert: a typed centre name is taken as it stands by currentText at compare
    // time, and it is never added to the list.
    m_centre->setTypingSwallowed(false);
    m_centre->setEditable(true);
    m_centre->setInsertPolicy(QComboBox::NoInsert);
    m_centre->setMinimumWidth(160);
    conditions->addWidget(m_centre);
    conditions->addStretch(1);
    root->addLayout(conditions);
    // Enter moves from the first date to the second, then to the centre, and ends on the compare
    // button.
    m_conditions->addEnterChain({QStringLiteral("dtpFrom"), QStringLiteral("dtpTo"),
                                 QStringLiteral("cmbCentre"), QStringLiteral("btnCompare")});

    m_hospitalGrid = makeGrid(QStringLiteral("grdHospitalOnly"), m_hospital, false);
    m_insuranceGrid = makeGrid(QStringLiteral("grdInsuranceOnly"), m_insurance, false);
    auto *captions = new QHBoxLayout;
    const auto caption = [&](const QString &name, const QString &text) {
        auto *label = named(new QLabel(text, this), name);
        if (!inpatient)
            label->setStyleSheet(QStringLiteral("color: red;"));
        captions->addWidget(label);
    };
    caption(QStringLiteral("lblHospitalOnly"), QStringLiteral("仅院内有的数据"));
    if (!inpatient)
        connect(button(captions, QStringLiteral("btnPrintHospital"), QStringLiteral("打印")),
                &QPushButton::clicked, this,
                [this] { printGrid(m_hospitalGrid, HospitalOnlyHeader); });
    captions->addStretch(1);
    caption(QStringLiteral("lblInsuranceOnly"), QStringLiteral("仅医保有的数据"));
    if (!inpatient)
        connect(button(captions, QStringLiteral("btnPrintInsurance"), QStringLiteral("打印")),
                &QPushButton::clicked, this,
                [this] { printGrid(m_insuranceGrid, InsuranceOnlyHeader); });
    captions->addStretch(1);
    root->addLayout(captions);

    auto *sides = new QSplitter(Qt::Horizontal, this);
    sides->addWidget(m_hospitalGrid);
    sides->addWidget(m_insuranceGrid);
    if (inpatient) {
        auto *vertical = new QSplitter(Qt::Vertical, this);
        vertical->addWidget(sides);
        auto *group = named(new QGroupBox(QStringLiteral("两边金额不一致数据"), this),
                            QStringLiteral("grpAmountsDiffer"));
        auto *groupLayout = new QVBoxLayout(group);
        m_differGrid = makeGrid(QStringLiteral("grdAmountsDiffer"), m_differ, true);
        groupLayout->addWidget(m_differGrid);
        vertical->addWidget(group);
        root->addWidget(vertical, 1);
        auto *prints = new QHBoxLayout;
        connect(button(prints, QStringLiteral("btnPrintHospital"), QStringLiteral("打印院内数据")),
                &QPushButton::clicked, this,
                [this] { printGrid(m_hospitalGrid, HospitalOnlyHeader); });
        connect(
            button(prints, QStringLiteral("btnPrintInsurance"), QStringLiteral("打印医保端数据")),
            &QPushButton::clicked, this,
            [this] { printGrid(m_insuranceGrid, InsuranceOnlyHeader); });
        connect(
            button(prints, QStringLiteral("btnPrintDiffer"), QStringLiteral("打印不同金额数据")),
            &QPushButton::clicked, this, [this] { printGrid(m_differGrid, AmountsDifferHeader); });
        prints->addStretch();
        root->addLayout(prints);
    } else {
        root->addWidget(sides, 1);
    }

    m_progress = new TReadProgress(this);
    m_progress->watch(m_read);
    root->addWidget(m_progress);
    auto *statusRow = new QHBoxLayout;
    m_status = named(new QLabel(this), QStringLiteral("lblStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusRow->addWidget(m_status, 1);
    // Hidden until importFile shows it with the cancel button; the scope guard there hides both
    // again on every way out.
    m_importBar = named(new QProgressBar(this), QStringLiteral("pbImport"));
    m_importBar->setMinimumWidth(300);
    m_importBar->hide();
    statusRow->addWidget(m_importBar);
    m_cancelImport =
        named(new QPushButton(QStringLiteral("取消"), this), QStringLiteral("btnCancelImport"));
    m_cancelImport->hide();
    connect(m_cancelImport, &QPushButton::clicked, this, &TSettlementComparisonFrame::cancelImport);
    statusRow->addWidget(m_cancelImport);
    root->addLayout(statusRow);
}

// A frame shown without being opened by name is prepared here, so FirstShow still runs. The
// maximise is queued to the next event loop turn and done only once, so a later restore by the
// user is not undone on each show.
void TSettlementComparisonFrame::showEvent(QShowEvent *event)
{
    TfrmOperateModel::showEvent(event);
    if (!isPrepared())
        prepareFirstShow(); // shown without being opened by name (as the tests do)
    if (!m_maximised) {
        m_maximised = true;
        QTimer::singleShot(0, this, [this] {
            if (QMdiSubWindow *frame = subWindow())
                frame->showMaximized();
        });
    }
}

// The default period is yesterday to today by the active system clock. The centre names are
// trimmed, and the box is left with no choice and no text, so the centre must be picked or typed.
void TSettlementComparisonFrame::FirstShow()
{
    const QDateTime now = ActiveSystemClock().now();
    m_from->setDate(now.addDays(-1).date());
    m_to->setDate(now.date());
    m_centre->clear();
    m_share->close();
    m_share->setStatement(SettlementCentreListStatement());
    m_share->open();
    for (m_share->first(); !m_share->eof(); m_share->next())
        m_centre->addItem(m_share->text(QStringLiteral("YBMC00")).trimmed());
    m_share->close();
    m_centre->setCurrentIndex(-1); // names only; nothing chosen
    m_centre->setEditText(QString());
}

QString TSettlementComparisonFrame::statusText() const
{
    return m_status->text();
}

void TSettlementComparisonFrame::setStatus(const QString &text)
{
    m_status->setText(text);
}

// The dates are taken from the boxes as they stand, each as yyyy.MM.dd joined by "--". They are
// not swapped as btnCompareClick swaps them.
QString TSettlementComparisonFrame::periodTitle() const
{
    return QStringLiteral("结帐日期:") + m_from->date().toString(QStringLiteral("yyyy.MM.dd")) +
           QStringLiteral("--") + m_to->date().toString(QStringLiteral("yyyy.MM.dd"));
}

// While an import runs, its processEvents calls let the button be clicked again; m_importing turns
// that second click away. The dialog opens in OperRecord under the application folder when that
// folder exists, else in the home folder.
void TSettlementComparisonFrame::btnImportClick()
{
    if (m_importing)
        return;
    const QString folder = AppDirectory() + QStringLiteral("/OperRecord");
    QFileDialog *dialog = MakeFileDialog(
        this,
        QStringLiteral("Excel 文件 (*.xls *.xlsx);;Excel 97-2003 (*.xls);;Excel 工作簿 (*.xlsx)"),
        false);
    dialog->setDirectory(QDir(folder).exists() ? folder : QDir::homePath());
    QString path;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    dialog->deleteLater();
    if (path.isEmpty())
        return;
    importFile(path);
}

// Returns true only when the new rows were committed. Every false leaves the rows imported earlier
// under the name as they were.
bool TSettlementComparisonFrame::importFile(const QString &path)
{
    m_path->setText(path);
    // the import name is the window's from here on, whatever follows
    m_importName = SettlementImportName(path);
    m_importing = true;
    m_cancelled = false;
    // Runs on every return and on the DbError path, so the flag is cleared and the bar and the
    // cancel button are hidden whatever happens.
    const auto done = qScopeGuard([this] {
        m_importing = false;
        m_importBar->hide();
        m_cancelImport->hide();
    });
    try {
        m_share->close();
        m_share->setStatement(ImportedRowCountStatement(m_kind, m_importName));
        m_share->open();
        // An empty result counts as no earlier rows, so the question is asked only when rows
        // exist. Answering no keeps those rows and reports their count.
        const qlonglong earlier = m_share->isEmpty() ? 0 : m_share->value(0).toLongLong();
        m_share->close();
        if (earlier > 0 && !AskYesNo(QStringLiteral("是否重新导入数据?"), QStringLiteral("确认"))) {
            setStatus(QStringLiteral("比对使用先前导入的%1行").arg(earlier));
            return false;
        }
        // A range of 0 to 0 shows a busy bar until the first progress call sets a real range.
        m_importBar->setRange(0, 0);
        m_importBar->setFormat(QStringLiteral("读取文件…"));
        m_importBar->show();
        m_cancelImport->show();
        // Lets the bar and the cancel button paint before the file read takes over.
        QCoreApplication::processEvents();
        SettlementSheet sheet;
        QString error;
        // the file is read while the rows already read are written
        const SettlementImport outcome = ImportSettlementFile(
            ConnectionOf(MainAlias), m_kind, path, &sheet, &error, [&](int read, int written) {
                // At least 1 keeps the bar out of busy mode: with read 0 and written 0 the range
                // is 0 to 1 at 0. Returning false once m_cancelled is set rolls the import back.
                m_importBar->setRange(0, std::max(1, read));
                m_importBar->setValue(written);
                m_importBar->setFormat(
                    QStringLiteral("已读取%1行，已写入%2行").arg(read).arg(written));
                QCoreApplication::processEvents();
                return !m_cancelled;
            });
        // The reader's reason goes to the error box; the status line says the earlier rows are
        // unchanged.
        if (outcome == SettlementImport::Unreadable) {
            m_importBar->hide();
            m_cancelImport->hide();
            setStatus(QStringLiteral("导入失败，先前导入的数据未改变"));
            ShowError(error);
            return false;
        }
        if (outcome == SettlementImport::Cancelled) {
            setStatus(QStringLiteral("导入已取消，先前导入的数据未改变"));
            return false;
        }
        // The status line reads as the row count, then the reader's notes, then the count of bad
        // amount cells and where the first one sits, joined by "；".
        const int total = int(sheet.rows.size());
        // Kept for btnCompareClick, which refuses an outpatient comparison whose period holds one
        // of these cells.
        m_badAmounts = sheet.badAmounts;
        QStringList notes = sheet.notes;
        notes.prepend(QStringLiteral("已从工作表导入%1行").arg(total));
        if (!sheet.badAmounts.isEmpty())
            notes.append(QStringLiteral("%1个金额单元格不是数字，首个在%2：“%3”")
                             .arg(sheet.badAmounts.size())
                             .arg(sheet.badAmounts.first().place(), sheet.badAmounts.first().text));
        setStatus(notes.join(QStringLiteral("；")));
        m_importBar->hide();
        m_cancelImport->hide();
        ShowInfo(QStringLiteral("导入成功!"));
        return true;
    } catch (const DbError &e) {
        setStatus(QStringLiteral("导入失败，先前导入的数据未改变"));
        m_importBar->hide();
        m_cancelImport->hide();
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
        return false;
    }
}

void TSettlementComparisonFrame::btnCompareClick()
{
    // Takes a value still being typed in the focused field before the dates and the centre are
    // read.
    m_conditions->commitFocusedField();
    QDate from = m_from->date(), to = m_to->date();
    // Boxes set the wrong way round still compare the right period: from after to is swapped
    // before the dates are turned into yyyyMMdd text.
    if (from > to)
        std::swap(from, to);
    SettlementComparison c;
    c.centreName = m_centre->currentText();
    c.importName = m_importName;
    c.dateFrom = from.toString(QStringLiteral("yyyyMMdd"));
    c.dateTo = to.toString(QStringLiteral("yyyyMMdd"));
    // Only the outpatient statements use to_number on the sheet cells; the inpatient ones compare
    // texts and cannot fail that way.
    if (m_kind == SettlementKind::Outpatient) {
        // the sums would stop at the database's conversion error: name the cell instead
        if (const BadAmountCell *bad = FirstBadAmountIn(m_badAmounts, c.dateFrom, c.dateTo)) {
            ShowError(QStringLiteral("工作表%1的“%2”不是金额，无法比对，请改正后重新导入")
                          .arg(bad->place(), bad->text));
            return;
        }
    }
    const SqlDialect &d = MainDialect();
    try {
        QList<std::pair<DataSet *, Statement>> reads;
        if (m_kind == SettlementKind::Outpatient) {
            reads = {{m_hospital, OutpatientHospitalOnlyStatement(c, d)},
                     {m_insurance, OutpatientInsuranceOnlyStatement(c, d)}};
        } else {
            reads = {{m_hospital, InpatientHospitalOnlyStatement(c, d)},
                     {m_insurance, InpatientInsuranceOnlyStatement(c, d)},
                     {m_differ, InpatientAmountsDifferStatement(c, d)}};
        }
        // The reads run in order. A cancel returns at once, so grids read before it keep their new
        // rows and the status line keeps its old text.
        for (auto &[target, statement] : reads) {
            if (m_read->run(*target, statement) == WorkerRead::Outcome::Cancelled)
                return;
            // Only the two side grids are fitted to their contents.
            if (TDBGridEh *grid = target == m_hospital    ? m_hospitalGrid
                                  : target == m_insurance ? m_insuranceGrid
                                                          : m_differGrid;
                grid && grid != m_differGrid)
                FitColumnWidths(grid); // the lower grid keeps the widths it was given
            // The three outpatient sums are shown as money.
            if (m_kind == SettlementKind::Outpatient) {
                for (const char *f : {"hjje00", "grzhzf", "tcjjzf"})
                    target->setDisplayFormat(QString::fromLatin1(f), MoneyFormat);
            }
        }
        // With m_differ null for the outpatient kind, the count line has two parts; inpatient adds
        // the third.
        QStringList counts{QStringLiteral("仅院内%1条").arg(m_hospital->recordCount()),
                           QStringLiteral("仅医保%1条").arg(m_insurance->recordCount())};
        if (m_differ)
            counts << QStringLiteral("金额不一致%1条").arg(m_differ->recordCount());
        setStatus(counts.join(QStringLiteral("，")));
    } catch (const DbError &e) {
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
    }
}

void TSettlementComparisonFrame::printGrid(TDBGridEh *grid, const QString &header)
{
    PrintGrid(grid, header, periodTitle(), QString());
}

bool TSettlementComparisonFrame::exportGrid(TDBGridEh *grid, const QString &header,
                                            const QString &fileName)
{
    TGridData data;
    data.title = header;
    data.conditionLine = periodTitle();
    data.grid = grid;
    Sheet sheet;
    PrintSheetLayout layout;
    // Lays out the same title, period line and grid as printing, then saves rows up to the
    // layout's last row as xlsx.
    BuildPrintSheet(sheet, data, &layout);
    QString error;
    if (!SaveSheetXlsx(sheet, layout.lastRow, fileName, &error)) {
        ShowError(QStringLiteral("导出失败：") + error);
        return false;
    }
    return true;
}

// The name given here is the one RegisterComparisonWindows registers, so opening by name and the
// object name agree.
TfrmYB_MZJSDB::TfrmYB_MZJSDB(QWidget *parent)
    : TSettlementComparisonFrame(SettlementKind::Outpatient, QStringLiteral("frmYB_MZJSDB"),
                                 QStringLiteral("门诊医保病人结算记录比对"), parent)
{}

TForm_Zy_YnYbBd::TForm_Zy_YnYbBd(QWidget *parent)
    : TSettlementComparisonFrame(SettlementKind::Inpatient, QStringLiteral("Form_Zy_YnYbBd"),
                                 QStringLiteral("住院院内医保数据比对"), parent)
{}

// Each window is made fresh by its factory when opened by these names.
void RegisterComparisonWindows()
{
    RegisterChildWindow(QStringLiteral("frmYB_MZJSDB"), [] { return new TfrmYB_MZJSDB; });
    RegisterChildWindow(QStringLiteral("Form_Zy_YnYbBd"), [] { return new TForm_Zy_YnYbBd; });
}
