/*
 * Builds the four cost analysis child windows on one shared frame, each defined by a layout (grid
 * columns, money fields, chart categories and label fields) and by the statement functions it
 * overrides. The frame fills the centre and special-disease boxes on first show, turns the chosen
 * names into codes when Analyse is pressed, and reads the result on the worker connection. Any
 * open, reset or close of the result marks the chart stale. The chart is rebuilt only when its tab
 * is shown, or is printed or exported, while stale. For the doctor and ward windows, the chart
 * first reads the per-doctor or per-ward categories into a second data set and matches them to
 * result rows by the first label field.
 */
#include "analysis/CostAnalysisWindows.h"

#include "analysis/CostAnalysisChart.h"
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

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Column = CostAnalysisLayout::Column;

// Names and returns the widget in one expression; the names matter because code looks widgets up
// by them, e.g. exportMenu finds btnExport with findChild.
template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// A grid column whose footer shows the column's sum.
Column sum(const char *field, const char *caption)
{
    return {QString::fromLatin1(field), QString::fromUtf8(caption), true};
}

// A grid column with no footer sum.
Column plain(const char *field, const char *caption)
{
    return {QString::fromLatin1(field), QString::fromUtf8(caption), false};
}

// The category columns of the per-patient grids, in the grids' order.
QList<Column> categoryColumns(bool outpatient)
{
    QList<Column> columns = {sum("xyf000", "西药费"), sum("cyf000", "成药费"),
                             sum("zyf000", "中药费"), sum("zcf000", "诊查费")};
    // Both lists come to 20 columns: 4 shared, 2 that differ, then 14 shared. The outpatient grid
    // has a registration fee in place of nursing, and its bed fee gets no footer sum.
    if (outpatient)
        columns << sum("ghf000", "挂号费") << plain("cwf000", "床位费"); // no footer: as ever
    else
        columns << sum("hlf000", "护理费") << sum("cwf000", "床位费");
    columns << sum("jcf000", "检查费") << sum("hyf000", "化验费") << sum("zlf000", "治疗费")
            << sum("ssf000", "手术费") << sum("jhcf00", "救护车费") << sum("qtf000", "其他费")
            << sum("mrif00", "MRI费") << sum("ctf000", "CT费") << sum("ccf000", "彩超费")
            << sum("syf000", "输氧费") << sum("sxf000", "输血费") << sum("mzf000", "麻醉费")
            << sum("mzxgf0", outpatient ? "麻醉相关费" : "麻醉相关") << sum("qtylf0", "其他医疗费");
    return columns;
}

// Field names in column order, used to give every category column the money format.
QStringList fieldsOf(const QList<Column> &columns)
{
    QStringList fields;
    for (const Column &c : columns)
        fields << c.field;
    return fields;
}

// Per-patient rows carry the category columns themselves; the chart labels each bar with patient
// name and registration number joined by a space.
CostAnalysisLayout outpatientByPatient()
{
    CostAnalysisLayout l;
    l.name = QStringLiteral("frm_mz_ybfyfx_br");
    l.caption = QStringLiteral("门诊医保费用分析（按病人分组）");
    l.specialDisease = true;
    const QList<Column> categories = categoryColumns(true);
    l.columns << plain("brxm00", "病人姓名") << plain("ghid00", "挂号号") << categories
              << sum("hjje00", "合计") << sum("ybzfje", "医保支付") << sum("zfje00", "自付")
              << plain("jzysxm", "医师姓名");
    l.moneyFields = fieldsOf(categories) << QStringLiteral("hjje00") << QStringLiteral("ybzfje")
                                         << QStringLiteral("zfje00");
    l.categories = OutpatientCostCategories();
    l.labelFields = QStringList{QStringLiteral("brxm00"), QStringLiteral("ghid00")};
    return l;
}

// Rows carry totals only; the chart's categories come from OutpatientCategoriesByDoctorStatement,
// matched on jzysxm. The per-person average gets no footer, since a sum of averages means nothing.
CostAnalysisLayout outpatientByDoctor()
{
    CostAnalysisLayout l;
    l.name = QStringLiteral("frm_mz_ybfyfx_YS");
    l.caption = QStringLiteral("门诊医保费用分析（按医师分组）");
    l.specialDisease = true;
    l.columns << plain("jzysxm", "医师姓名") << sum("jzrc00", "就诊人次") << sum("Hjje00", "合计")
              << plain("rjfy00", "人均费用") << sum("ybzf00", "医保支付")
              << sum("grzf00", "个人支付");
    l.moneyFields = QStringList{QStringLiteral("Hjje00"), QStringLiteral("rjfy00"),
                                QStringLiteral("ybzf00"), QStringLiteral("grzf00")};
    l.categories = OutpatientCostCategories();
    l.labelFields = QStringList{QStringLiteral("jzysxm")};
    return l;
}

// Chart bars are labelled with patient name and stay ID.
CostAnalysisLayout inpatientByPatient()
{
    CostAnalysisLayout l;
    l.name = QStringLiteral("Frm_Zy_YbFyFx_Br");
    l.caption = QStringLiteral("住院医保费用分析（按病人分组）");
    const QList<Column> categories = categoryColumns(false);
    l.columns << plain("brxm00", "病人姓名") << plain("zyid00", "住院ID") << categories
              << sum("hjje00", "合计") << sum("ybzfje", "医保支付") << sum("zfje00", "自费");
    l.moneyFields = fieldsOf(categories) << QStringLiteral("hjje00") << QStringLiteral("ybzfje")
                                         << QStringLiteral("zfje00");
    l.categories = InpatientCostCategories();
    l.labelFields = QStringList{QStringLiteral("brxm00"), QStringLiteral("zyid00")};
    return l;
}

// knownCentre makes btnAnalyseClick refuse a centre name that found no code, before
// InpatientCostByWardStatement would refuse the empty code with AppError.
CostAnalysisLayout inpatientByWard()
{
    CostAnalysisLayout l;
    l.name = QStringLiteral("frm_zy_ybfyfx_bq");
    l.caption = QStringLiteral("住院医保费用分析（按病区分组）");
    l.knownCentre = true;
    l.columns << plain("bmmc00", "病区") << sum("zyrc00", "人次") << sum("hjje00", "合计")
              << sum("ybzf00", "医保支付") << sum("zfje00", "自费") << plain("rjfy00", "人均费用");
    l.moneyFields = QStringList{QStringLiteral("hjje00"), QStringLiteral("ybzf00"),
                                QStringLiteral("zfje00"), QStringLiteral("rjfy00")};
    l.categories = InpatientCostCategories();
    l.labelFields = QStringList{QStringLiteral("bmmc00")};
    return l;
}

// Null (no amount in that category) counts as 0; other values go through their text, so numeric
// and string fields both work, and text that is not a number gives 0.
double amountOf(const QVariant &value)
{
    return value.isNull() ? 0.0 : value.toString().toDouble();
}

} // namespace

// All three data sets use the main connection: m_result feeds the grid, m_categories the chart
// breakdown, m_share the short list and code lookups.
TCostAnalysisFrame::TCostAnalysisFrame(CostAnalysisLayout layout, QWidget *parent)
    : TfrmOperateModel(parent), m_layout(std::move(layout))
{
    setObjectName(m_layout.name);
    setWindowTitle(m_layout.caption);
    m_result = named(new DataSet(MainAlias, this), QStringLiteral("qryResult"));
    m_categories = named(new DataSet(MainAlias, this), QStringLiteral("qryCategories"));
    m_share = named(new DataSet(MainAlias, this), QStringLiteral("qryShare"));
    m_conditions = new ConditionPanel(this);
    m_read = new WorkerRead(m_layout.name, MainAlias, this);
    // Must come after m_conditions and m_read exist: the boxes are created by the panel and the
    // progress bar watches m_read.
    buildLayout();
    // a new result or another order of the rows: the chart follows when next shown
    for (auto signal : {&DataSet::opened, &DataSet::rowsReset, &DataSet::closed})
        connect(m_result, signal, this, [this] { m_chartStale = true; });
}

TCostAnalysisFrame::~TCostAnalysisFrame() = default;

void TCostAnalysisFrame::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("医保中心："), this));
    m_centre = m_conditions->addCombo(QStringLiteral("cmbCentre"));
    bar->addWidget(m_centre);
    // Without a special-disease layout no disease box is created, and the code below tests
    // m_disease for null.
    if (m_layout.specialDisease) {
        bar->addWidget(new QLabel(QStringLiteral("特殊病种："), this));
        m_disease = m_conditions->addCombo(QStringLiteral("cmbDisease"));
        bar->addWidget(m_disease);
    }
    // the names are typed or picked: the boxes are editable, unlike the panel's value boxes
    for (TExpandComboBox *box : {m_centre, m_disease}) {
        // Only the disease box can be absent here.
        if (!box)
            continue;
        box->setTypingSwallowed(false);
        box->setEditable(true);
        // Typed names are not added to the list; btnAnalyseClick looks the typed text up by name
        // instead.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(160);
        box->setMaxVisibleItems(20);
    }
    bar->addWidget(new QLabel(QStringLiteral("结算时段："), this));
    m_from = m_conditions->addDate(QStringLiteral("dtpFrom"));
    m_to = m_conditions->addDate(QStringLiteral("dtpTo"));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setDisplayFormat(ShortDateFormat);
        d->setMinimumWidth(120);
    }
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("---"), this));
    bar->addWidget(m_to);
    // Creates, names and adds each button to the bar, so the buttons appear in the order of the
    // calls below.
    const auto button = [&](const QString &name, const QString &caption) {
        auto *b = named(new QPushButton(caption, this), name);
        bar->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("btnAnalyse"), QStringLiteral("开始分析")), &QPushButton::clicked,
            this, &TCostAnalysisFrame::btnAnalyseClick);
    connect(button(QStringLiteral("btnPrint"), QStringLiteral("打印")), &QPushButton::clicked, this,
            &TCostAnalysisFrame::btnPrintClick);
    connect(button(QStringLiteral("btnExport"), QStringLiteral("导出")), &QPushButton::clicked,
            this, &TCostAnalysisFrame::exportMenu);
    connect(button(QStringLiteral("btnExit"), QStringLiteral("退出")), &QPushButton::clicked, this,
            &QWidget::close);
    bar->addStretch();
    root->addLayout(bar);
    // The field order of the panel's Enter chain, ending at the Analyse button; the disease box
    // joins only when it exists.
    QStringList chain{QStringLiteral("dtpFrom"), QStringLiteral("dtpTo"),
                      QStringLiteral("cmbCentre")};
    if (m_disease)
        chain << QStringLiteral("cmbDisease");
    chain << QStringLiteral("btnAnalyse");
    m_conditions->addEnterChain(chain);

    // Tab 0 is the grid and tab 1 the chart; several methods test currentIndex() == 1 for the
    // chart, so this order must stay.
    m_pages = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    auto *gridPage = named(new QWidget, QStringLiteral("TabResult"));
    auto *gridLayout = new QVBoxLayout(gridPage);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    m_grid = named(new TDBGridEh(gridPage), QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_result);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setTitleButtons(true);
    m_grid->setFooterRowCount(1);
    for (const Column &c : std::as_const(m_layout.columns)) {
        const int index = m_grid->addColumn(c.field, c.caption, 80);
        if (c.footerSum)
            m_grid->setFooterSum(index);
        // At least 80 pixels, otherwise caption width plus 16: a caption 100 pixels wide gives a
        // column of 116.
        m_grid->setColumnWidth(index,
                               std::max(80, fontMetrics().horizontalAdvance(c.caption) + 16));
    }
    gridLayout->addWidget(m_grid, 1);
    // One progress bar for every read on m_read, whether of the result or of the chart categories.
    m_progress = new TReadProgress(this);
    m_progress->watch(m_read);
    gridLayout->addWidget(m_progress);
    m_pages->addTab(gridPage, QStringLiteral("分析结果"));
    auto *chartPage = named(new QWidget, QStringLiteral("TabChart"));
    auto *chartLayout = new QVBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    m_chart = named(new TCostChartView(chartPage), QStringLiteral("CostChart"));
    chartLayout->addWidget(m_chart);
    m_pages->addTab(chartPage, QStringLiteral("图表"));
    // The refresh waits for a zero timer so the tab switch paints before a possibly long read;
    // chartPageShown checks the tab again in case the operator has left it.
    connect(m_pages, &QTabWidget::currentChanged, this, [this, chartPage] {
        if (m_pages->currentWidget() == chartPage)
            QTimer::singleShot(0, this, [this] { chartPageShown(); });
    });
    root->addWidget(m_pages, 1);
}

void TCostAnalysisFrame::showEvent(QShowEvent *event)
{
    TfrmOperateModel::showEvent(event);
    if (!isPrepared())
        prepareFirstShow(); // shown without being opened by name (as the tests do)
    // Maximises only once, on the first show, and only when the frame sits in an MDI sub-window.
    if (!m_maximised) {
        m_maximised = true;
        // after the frame has taken the window's size
        QTimer::singleShot(0, this, [this] {
            if (QMdiSubWindow *frame = subWindow())
                frame->showMaximized();
        });
    }
}

// The period defaults to the day before the active clock's date through that date; both lists are
// then read.
void TCostAnalysisFrame::FirstShow()
{
    const QDateTime now = ActiveSystemClock().now();
    m_from->setDate(now.addDays(-1).date());
    m_to->setDate(now.date());
    fillLists();
}

// m_share serves both lists one after another: it is closed before each new statement and again at
// the end, so no lookup stays open.
void TCostAnalysisFrame::fillLists()
{
    const auto fill = [this](TExpandComboBox *box, const Statement &statement,
                             const QString &field) {
        box->clear();
        m_share->close();
        m_share->setStatement(statement);
        m_share->open();
        for (m_share->first(); !m_share->eof(); m_share->next())
            box->addItem(m_share->text(field).trimmed());
        // An empty selection makes btnAnalyseClick ask for a centre instead of running with the
        // first list entry.
        box->setCurrentIndex(-1); // nothing chosen until the operator chooses
        box->setEditText(QString());
    };
    fill(m_centre, CostCentreListStatement(), QStringLiteral("YBMC00"));
    if (m_disease)
        fill(m_disease, CostSpecialDiseaseListStatement(), QStringLiteral("mc0000"));
    m_share->close();
}

// Reads a single value through m_share; with no row it returns an empty string, which
// btnAnalyseClick treats as an unknown name.
QString TCostAnalysisFrame::firstValue(const Statement &statement, const QString &field)
{
    m_share->close();
    m_share->setStatement(statement);
    m_share->open();
    const QString value = m_share->isEmpty() ? QString() : m_share->text(field);
    m_share->close();
    return value;
}

// The period line used by the grid print, the Excel export and the chart subtitle.
QString TCostAnalysisFrame::periodTitle() const
{
    return QStringLiteral("结算日期:") + m_from->date().toString(QStringLiteral("yyyy.MM.dd")) +
           QStringLiteral("--") + m_to->date().toString(QStringLiteral("yyyy.MM.dd"));
}

void TCostAnalysisFrame::btnAnalyseClick()
{
    // Takes in an edit still in progress in the focused box, so a typed date or name counts for
    // this run.
    m_conditions->commitFocusedField();
    const QString centreName = m_centre->currentText().trimmed();
    // Checked before any database access; an empty name never reaches a lookup.
    if (centreName.isEmpty()) {
        ShowInfo(QStringLiteral("请选择医保中心！"));
        m_centre->setFocus();
        return;
    }
    try {
        CostAnalysisConditions c;
        // An unknown centre name yields an empty code; only the ward window refuses it below, the
        // others pass it on to their statement.
        c.centreCode = firstValue(CostCentreCodeStatement(centreName), QStringLiteral("YBLB00"));
        if (m_disease) {
            const QString disease = m_disease->currentText().trimmed();
            // No disease text, or a name that finds no code, both leave specialDisease empty,
            // which means no special-disease condition.
            if (!disease.isEmpty())
                c.specialDisease =
                    firstValue(CostSpecialDiseaseCodeStatement(disease), QStringLiteral("bh0000"));
        }
        QDate from = m_from->date();
        QDate to = m_to->date();
        // Keeps dateFrom not after dateTo: a period picked as the 10th to the 3rd is run as the
        // 3rd to the 10th.
        if (from > to)
            std::swap(from, to);
        // The statements take the period as YYYYMMDD text.
        c.dateFrom = from.toString(QStringLiteral("yyyyMMdd"));
        c.dateTo = to.toString(QStringLiteral("yyyyMMdd"));
        if (m_layout.knownCentre && c.centreCode.isEmpty()) {
            // the ward statement compares the code itself: without one there is nothing to ask
            ShowInfo(QStringLiteral("没有名为“%1”的医保中心，请选择医保中心！").arg(centreName));
            m_centre->setFocus();
            return;
        }
        // A year of a centre takes a while: read on the worker connection while the window
        // keeps painting; Esc gives up and keeps the result shown before.
        if (m_read->run(*m_result, resultStatement(c, MainDialect())) ==
            WorkerRead::Outcome::Cancelled)
            return;
        for (const QString &f : std::as_const(m_layout.moneyFields))
            m_result->setDisplayFormat(f, MoneyFormat);
        // The chart's category read uses these stored conditions rather than the boxes, so it
        // matches the shown result even after the boxes are changed.
        m_run = c;
        // Closing forces the next chart refresh to read the categories again for the new run.
        m_categories->close();
        m_chartStale = true;
        FitColumnWidths(m_grid);
        // Already on the chart tab: no tab change will trigger a redraw, so it is done here.
        if (m_pages->currentIndex() == 1)
            refreshChart();
    } catch (const DbError &e) {
        // A failed lookup or read leaves m_run and the categories as they were.
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
    }
}

// One chart row per result row, in the grid's current order (rowAt), so the bars follow any
// sorting. A missing field gives an empty label part or a 0 amount.
QList<CostChartRow> TCostAnalysisFrame::chartRows() const
{
    const DataSet &r = *m_result;
    std::vector<int> labelColumns;
    for (const QString &f : m_layout.labelFields)
        labelColumns.push_back(r.fieldIndex(f));
    // Windows with their own category read take amounts from m_categories; the others read the
    // result's own category columns.
    const DataSet &source = m_categories->isOpen() ? *m_categories : r;
    std::vector<int> amountColumns;
    for (const CostCategory &c : m_layout.categories)
        amountColumns.push_back(source.fieldIndex(c.resultField));
    // categories from their own rows: found by the bar's name
    QHash<QString, int> rowOfLabel;
    // Keyed by the first label field; if two rows share a label, the later one wins. A result row
    // with no match charts all zeros.
    if (&source != &r) {
        const int key = source.fieldIndex(m_layout.labelFields.value(0));
        for (int row = 0; row < source.loadedRowCount(); ++row)
            rowOfLabel.insert(source.valueAt(row, key).toString(), row);
    }
    QList<CostChartRow> rows;
    rows.reserve(r.recordCount());
    for (int p = 0; p < r.recordCount(); ++p) {
        const int row = r.rowAt(p);
        QStringList parts;
        for (int column : labelColumns)
            parts << (column < 0 ? QString() : r.valueAt(row, column).toString().trimmed());
        CostChartRow chartRow;
        chartRow.label = parts.join(u' ');
        int sourceRow = row;
        if (&source != &r)
            sourceRow = rowOfLabel.value(r.valueAt(row, labelColumns.front()).toString(), -1);
        for (int column : amountColumns)
            chartRow.amounts << (sourceRow < 0 || column < 0
                                     ? 0.0
                                     : amountOf(source.valueAt(sourceRow, column)));
        rows << chartRow;
    }
    return rows;
}

// Returns false, leaving the chart stale so the next show tries again, when there is no run, the
// read is cancelled or the read fails.
bool TCostAnalysisFrame::refreshChart()
{
    if (!m_run || !m_result->isOpen()) {
        m_chart->showMessage(QStringLiteral("请先开始分析"));
        return false;
    }
    try {
        // The categories are read at most once per run: Analyse closes m_categories, and only then
        // is the read repeated.
        if (const auto statement = categoriesStatement(*m_run, MainDialect());
            statement && !m_categories->isOpen()) {
            if (m_read->run(*m_categories, *statement) == WorkerRead::Outcome::Cancelled) {
                m_chart->showMessage(QStringLiteral("图表的读取已取消"));
                return false;
            }
        }
    } catch (const DbError &e) {
        m_chart->showMessage(QStringLiteral("图表未能读取"));
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
        return false;
    }
    // Captions follow the layout's category order, the same order chartRows uses for the amounts.
    QStringList captions;
    for (const CostCategory &c : m_layout.categories)
        captions << c.caption;
    m_chart->setData(
        BuildCostChartData(chartRows(), captions), m_layout.caption,
        QStringLiteral("%1    医保中心:%2").arg(periodTitle(), m_centre->currentText().trimmed()));
    m_chartStale = false;
    return true;
}

// Runs from the zero timer; it redraws only if the chart tab is still current and the chart is
// stale.
void TCostAnalysisFrame::chartPageShown()
{
    if (m_chartStale && m_pages->currentIndex() == 1)
        refreshChart();
}

// On the chart tab it prints the chart through a preview, refreshing it first; otherwise it prints
// the grid with the period line.
void TCostAnalysisFrame::btnPrintClick()
{
    if (m_pages->currentIndex() == 1) {
        if (m_chartStale && !refreshChart())
            return;
        QPrintPreviewDialog preview(this);
        preview.setWindowTitle(windowTitle());
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter *printer) { m_chart->print(printer); });
        preview.exec();
        return;
    }
    PrintGrid(m_grid, windowTitle(), periodTitle(), QString());
}

// Each action adds the extension only when it is missing, ignoring case: "a.XLSX" stays as it is,
// and "a" becomes "a.xlsx".
void TCostAnalysisFrame::exportMenu()
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("导出Excel文件(&E)..."), this, [this] {
        const QString file = ChooseFileToSave(this, QStringLiteral("Excel 工作簿 (*.xlsx)"));
        if (!file.isEmpty())
            exportXlsx(file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                           ? file
                           : file + QStringLiteral(".xlsx"));
    });
    menu.addAction(QStringLiteral("导出图表图片(&P)..."), this, [this] {
        const QString file = ChooseFileToSave(this, QStringLiteral("PNG 图片 (*.png)"));
        if (!file.isEmpty())
            exportChartPng(file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
                               ? file
                               : file + QStringLiteral(".png"));
    });
    menu.addAction(QStringLiteral("导出图表PDF(&D)..."), this, [this] {
        const QString file = ChooseFileToSave(this, QStringLiteral("PDF 文件 (*.pdf)"));
        if (!file.isEmpty())
            exportChartPdf(file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                               ? file
                               : file + QStringLiteral(".pdf"));
    });
    auto *button = findChild<QPushButton *>(QStringLiteral("btnExport"));
    // Opens below the export button, or at the cursor if the button is not found.
    menu.exec(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

// Builds the same table as the print; layout.lastRow bounds what SaveSheetXlsx writes.
bool TCostAnalysisFrame::exportXlsx(const QString &fileName)
{
    if (!m_result->isOpen() || m_result->isEmpty()) {
        ShowInfo(QStringLiteral("没有您要的统计结果！"));
        return false;
    }
    // the table of the print: title, period, columns, rows and sums
    TGridData data;
    data.title = windowTitle();
    data.conditionLine = periodTitle();
    data.grid = m_grid;
    Sheet sheet;
    PrintSheetLayout layout;
    BuildPrintSheet(sheet, data, &layout);
    QString error;
    if (!SaveSheetXlsx(sheet, layout.lastRow, fileName, &error)) {
        ShowError(QStringLiteral("导出失败：") + error);
        return false;
    }
    return true;
}

// Refreshes a stale chart first so the file shows the current result; a failed refresh writes
// nothing.
bool TCostAnalysisFrame::exportChartPng(const QString &fileName)
{
    if (m_chartStale && !refreshChart())
        return false;
    QString error;
    if (!m_chart->savePng(fileName, &error)) {
        ShowError(QStringLiteral("导出失败：") + error);
        return false;
    }
    return true;
}

// Same as the PNG export, but to PDF.
bool TCostAnalysisFrame::exportChartPdf(const QString &fileName)
{
    if (m_chartStale && !refreshChart())
        return false;
    QString error;
    if (!m_chart->savePdf(fileName, &error)) {
        ShowError(QStringLiteral("导出失败：") + error);
        return false;
    }
    return true;
}

// --- the four windows

Tfrm_mz_ybfyfx_br::Tfrm_mz_ybfyfx_br(QWidget *parent)
    : TCostAnalysisFrame(outpatientByPatient(), parent)
{}

Statement Tfrm_mz_ybfyfx_br::resultStatement(const CostAnalysisConditions &c,
                                             const SqlDialect &dialect) const
{
    return OutpatientCostByPatientStatement(c, dialect);
}

Tfrm_mz_ybfyfx_YS::Tfrm_mz_ybfyfx_YS(QWidget *parent)
    : TCostAnalysisFrame(outpatientByDoctor(), parent)
{}

Statement Tfrm_mz_ybfyfx_YS::resultStatement(const CostAnalysisConditions &c,
                                             const SqlDialect &dialect) const
{
    return OutpatientCostByDoctorStatement(c, dialect);
}

// Only the doctor and ward windows supply a category statement, since their results hold totals
// only.
std::optional<Statement> Tfrm_mz_ybfyfx_YS::categoriesStatement(const CostAnalysisConditions &c,
                                                                const SqlDialect &dialect) const
{
    return OutpatientCategoriesByDoctorStatement(c, dialect);
}

TFrm_Zy_YbFyFx_Br::TFrm_Zy_YbFyFx_Br(QWidget *parent)
    : TCostAnalysisFrame(inpatientByPatient(), parent)
{}

Statement TFrm_Zy_YbFyFx_Br::resultStatement(const CostAnalysisConditions &c,
                                             const SqlDialect &dialect) const
{
    return InpatientCostByPatientStatement(c, dialect);
}

Tfrm_zy_ybfyfx_bq::Tfrm_zy_ybfyfx_bq(QWidget *parent)
    : TCostAnalysisFrame(inpatientByWard(), parent)
{}

Statement Tfrm_zy_ybfyfx_bq::resultStatement(const CostAnalysisConditions &c,
                                             const SqlDialect &dialect) const
{
    return InpatientCostByWardStatement(c, dialect);
}

// Per-ward categories for the chart, matched to result rows on bmmc00.
std::optional<Statement> Tfrm_zy_ybfyfx_bq::categoriesStatement(const CostAnalysisConditions &c,
                                                                const SqlDialect &dialect) const
{
    return InpatientCategoriesByWardStatement(c, dialect);
}

// Each registered name equals the layout name that the frame sets as its object name.
void RegisterCostAnalysisWindows()
{
    RegisterChildWindow(QStringLiteral("frm_mz_ybfyfx_br"), [] { return new Tfrm_mz_ybfyfx_br; });
    RegisterChildWindow(QStringLiteral("frm_mz_ybfyfx_YS"), [] { return new Tfrm_mz_ybfyfx_YS; });
    RegisterChildWindow(QStringLiteral("Frm_Zy_YbFyFx_Br"), [] { return new TFrm_Zy_YbFyFx_Br; });
    RegisterChildWindow(QStringLiteral("frm_zy_ybfyfx_bq"), [] { return new Tfrm_zy_ybfyfx_bq; });
}
