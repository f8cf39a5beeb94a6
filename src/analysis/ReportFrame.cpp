/*
 * Runs one statistical report window: a condition bar (a start date, optionally an end date and
 * the big- and sub-centre combos) ahead of the query, print, export and exit buttons, and a
 * sortable grid on m_result read through m_read, whose progress the bottom bar shows. FirstShow
 * loads the report rights first, because the centre lists are read under them. A query either runs
 * a statistics procedure via RunStatisticsReport and keeps its inputs, or reads directStatement. A
 * title click reads the rows again in the new order, by running the kept procedure again or by
 * wrapping the shown statement. Print and xlsx export share the title, condition and footer lines.
 */
#include "analysis/ReportFrame.h"

#include "analysis/PermissionStatements.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DisplayFormat.h"
#include "db/Parameters.h"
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
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace {

template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// The system parameter that switches report rights on; it is read with "N" as default, and only
// the exact value "Y" turns the checks on.
const QString RightsSwitch = QStringLiteral("YB_BBTJSFQYQXKZ");

} // namespace

TReportFrame::TReportFrame(ReportLayout layout, QWidget *parent)
    : TfrmOperateModel(parent), m_layout(std::move(layout))
{
    setObjectName(m_layout.name);
    setWindowTitle(m_layout.caption);
    m_result = named(new DataSet(MainAlias, this), QStringLiteral("qryCX"));
    m_temp = named(new DataSet(MainAlias, this), QStringLiteral("qry_temp"));
    m_conditions = new ConditionPanel(this);
    m_read = new WorkerRead(m_layout.name, MainAlias, this);
    buildLayout();
    // FormCreate: both pickers on today
    const QDate today = ActiveSystemClock().now().date();
    m_from->setDate(today);
    // m_to is made only for layouts with toDate, hence the test.
    if (m_to)
        m_to->setDate(today);
}

TReportFrame::~TReportFrame() = default;

void TReportFrame::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(m_layout.fromLabel, this));
    m_from = m_conditions->addDate(QStringLiteral("edFromDate"));
    m_from->setMinimumWidth(120);
    bar->addWidget(m_from);
    // The names collected here, in bar order and ending on btnCX, form the Enter chain.
    QStringList chain{QStringLiteral("edFromDate")};
    if (m_layout.toDate) {
        bar->addWidget(new QLabel(QStringLiteral("至"), this));
        m_to = m_conditions->addDate(QStringLiteral("edToDate"));
        m_to->setMinimumWidth(120);
        bar->addWidget(m_to);
        chain << QStringLiteral("edToDate");
    }
    if (m_layout.centres) {
        bar->addWidget(new QLabel(QStringLiteral("医保大中心"), this));
        m_main = m_conditions->addCombo(QStringLiteral("edYBDZX0"));
        m_main->setMinimumWidth(140);
        bar->addWidget(m_main);
        chain << QStringLiteral("edYBDZX0");
        if (m_layout.subCentre) {
            bar->addWidget(new QLabel(QStringLiteral("医保分中心"), this));
            m_sub = m_conditions->addCombo(QStringLiteral("edYBFZX0"));
            m_sub->setMinimumWidth(140);
            bar->addWidget(m_sub);
            chain << QStringLiteral("edYBFZX0");
        }
        // A new big centre refills the sub-centre list; fillMainCentres blocks this signal while
        // it fills.
        connect(m_main, &QComboBox::currentIndexChanged, this, [this] { edYBDZX0Change(); });
    }
    m_bar = bar;
    // The count after the conditions marks where insertCondition puts a subclass's widgets, ahead
    // of the buttons; e.g. two dates and both combos make 8 items (4 labels, 4 fields), so the
    // first insertion lands at 8.
    m_conditionsEnd = bar->count();
    const auto button = [&](const QString &name, const QString &caption) {
        auto *b = named(new QPushButton(caption, this), name);
        bar->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("btnCX"), QStringLiteral("查询")), &QPushButton::clicked, this,
            &TReportFrame::btnCXClick);
    connect(button(QStringLiteral("BtnTSDY"), QStringLiteral("打印")), &QPushButton::clicked, this,
            &TReportFrame::BtnTSDYClick);
    connect(button(QStringLiteral("btnExport"), QStringLiteral("导出")), &QPushButton::clicked,
            this, &TReportFrame::exportMenu);
    connect(button(QStringLiteral("btnTC"), QStringLiteral("退出")), &QPushButton::clicked, this,
            &TReportFrame::btnTCClick);
    bar->addStretch();
    root->addLayout(bar);
    chain << QStringLiteral("btnCX");
    m_conditions->addEnterChain(chain);

    m_grid = named(new TDBGridEh(this), QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_result);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setTitleButtons(true);
    m_grid->setSortByQuery(true);
    m_grid->setNegativeRed(true);
    for (const ReportLayout::Column &c : std::as_const(m_layout.columns)) {
        const int index = m_grid->addColumn(c.field, c.caption, c.width);
        if (c.right)
            m_grid->changeColumn(
                index, [](GridColumn &g) { g.alignment = Qt::AlignRight | Qt::AlignVCenter; });
    }
    connect(m_grid, &TDBGridEh::sortMarkingChanged, this,
            &TReportFrame::DBGridEh1SortMarkingChanged);
    root->addWidget(m_grid, 1);
    m_progress = new TReadProgress(this);
    m_progress->watch(m_read);
    root->addWidget(m_progress);
}

void TReportFrame::insertCondition(QWidget *widget)
{
    // The post-increment keeps later insertions in call order, each after the previous one and
    // still before the buttons.
    m_bar->insertWidget(m_conditionsEnd++, widget);
}

void TReportFrame::showEvent(QShowEvent *event)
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

void TReportFrame::FirstShow()
{
    // Rights come first, because both centre lists are read under them; the sub list comes after
    // the main one, as it is read for the main combo's current value.
    loadRights();
    if (m_main) {
        fillMainCentres();
        fillSubCentres();
    }
    m_temp->close();
}

void TReportFrame::loadRights()
{
    m_rights = ReportRights();
    // Reports without a number have no rights check, and btnCXClick also skips the check for them.
    if (m_layout.reportNumber < 0)
        return;
    m_rights.on = GetCS(RightsSwitch, QStringLiteral("N")) == u"Y";
    if (!m_rights.on)
        return;
    // A missing row or a blank list becomes ReportRights::none(); e.g. DZXQX0 "01,02" and a blank
    // KSQX00 give centres "01,02" and departments none().
    m_temp->open(ReportRightsStatement(m_layout.reportNumber, Session().OperatorId));
    const auto listOf = [this](const char *field) {
        if (m_temp->isEmpty())
            return ReportRights::none();
        const QString list = m_temp->text(QString::fromLatin1(field));
        return list.trimmed().isEmpty() ? ReportRights::none() : list;
    };
    m_rights.centres = listOf("DZXQX0");
    m_rights.departments = listOf("KSQX00");
    m_temp->close();
}

void TReportFrame::fillMainCentres()
{
    // The blocker keeps each added entry and the index reset from running edYBDZX0Change;
    // FirstShow fills the sub list itself afterwards.
    const QSignalBlocker quiet(m_main);
    m_main->clearEntries();
    // The list is always 全部 ("-2"), the centres read under m_rights, then 省保（异地） ("-1"), with 全部
    // chosen.
    m_main->addEntry(QStringLiteral("全部"), QStringLiteral("-2"));
    m_temp->open(ReportMainCentreListStatement(m_rights));
    for (m_temp->first(); !m_temp->eof(); m_temp->next())
        m_main->addEntry(m_temp->text(QStringLiteral("YBMC00")).trimmed(),
                         m_temp->text(QStringLiteral("YBLB00")));
    m_temp->close();
    m_main->addEntry(QStringLiteral("省保（异地）"), QStringLiteral("-1"));
    m_main->setCurrentIndex(0);
}

void TReportFrame::fillSubCentres()
{
    if (!m_sub)
        return;
    const QSignalBlocker quiet(m_sub);
    m_sub->clearEntries();
    m_sub->addEntry(QStringLiteral("全部"), QStringLiteral("-2"));
    // The sub list is read for the main combo's current value, which may also be "-2" or "-1".
    m_temp->open(ReportSubCentreListStatement(m_rights, m_main->currentValue()));
    for (m_temp->first(); !m_temp->eof(); m_temp->next())
        m_sub->addEntry(m_temp->text(QStringLiteral("YBMC00")).trimmed(),
                        m_temp->text(QStringLiteral("YBLB00")));
    m_temp->close();
    m_sub->setCurrentIndex(0);
}

void TReportFrame::edYBDZX0Change()
{
    try {
        fillSubCentres();
    } catch (const DbError &e) {
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
    }
}

ReportCentres TReportFrame::chosenCentres() const
{
    ReportCentres c;
    // An empty combo value, or a combo the layout lacks, leaves that member of ReportCentres at
    // its default.
    if (m_main && !m_main->currentValue().isEmpty())
        c.main = m_main->currentValue();
    if (m_sub && !m_sub->currentValue().isEmpty())
        c.sub = m_sub->currentValue();
    return c;
}

QString TReportFrame::dateText(const QDateEdit *date) const
{
    return date->date().toString(QStringLiteral("yyyy-MM-dd"));
}

QList<GridSortColumn> TReportFrame::sortColumns() const
{
    QList<GridSortColumn> columns;
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        GridSortColumn c{m_grid->column(i).fieldName, SortMark::None};
        // Only the grid's one sort column is marked: a descending grid order becomes SortMark::Up,
        // an ascending one SortMark::Down; every other column is None.
        if (i == m_grid->sortColumn())
            c.mark = m_grid->sortOrder() == Qt::DescendingOrder ? SortMark::Up : SortMark::Down;
        columns << c;
    }
    return columns;
}

void TReportFrame::btnCXClick()
{
    // A value still being typed in a condition is committed first, so the query uses what the bar
    // shows.
    m_conditions->commitFocusedField();
    // A numbered report for which m_rights.missing() holds is refused before anything is read.
    if (m_layout.reportNumber >= 0 && m_rights.missing()) {
        ShowWarning(QStringLiteral("您当前登录工号没维护统计本报表数据权限！"));
        return;
    }
    try {
        if (const auto report = statisticsReport()) {
            const QString from = m_from->date().toString(QStringLiteral("yyyyMMdd"));
            // Without an end date, the start date is used for both ends.
            const QString to = (m_to ? m_to : m_from)->date().toString(QStringLiteral("yyyyMMdd"));
            // Only the averaging reports take the chosen centres and the rights; the rural-scheme
            // and insured-income procedures get the dates alone.
            const bool averages = *report != StatisticsReport::RuralOffCatalogue &&
                                  *report != StatisticsReport::InsuredIncomeShare;
            const StatisticsProcedure procedure =
                averages ? ReportProcedure(*report, from, to, chosenCentres(), m_rights)
                         : ReportProcedure(*report, from, to);
            runProcedure(procedure, false);
            return;
        }
        // A cancelled read returns at once, with no widths fitted and no formats applied.
        if (m_read->run(*m_result, directStatement()) == WorkerRead::Outcome::Cancelled)
            return;
        fitColumns();
        applyFormats(false);
        shownInOrder();
    } catch (const DbError &e) {
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
    }
}

bool TReportFrame::runProcedure(const StatisticsProcedure &procedure, bool resort)
{
    const StatisticsReport report = *statisticsReport();
    // The grid's sort state is taken before the run, so a re-sort can order the result by it and
    // put the marker back afterwards.
    const QList<GridSortColumn> order = sortColumns();
    const int marked = m_grid->sortColumn();
    const Qt::SortOrder direction = m_grid->sortOrder();
    // the run is one transaction of the worker connection, in its thread: the window keeps
    // painting, shows the progress and takes Esc / "取消" meanwhile
    const ReportRunOutcome outcome = RunStatisticsReport(
        *m_read, *m_result, procedure,
        [report, order, resort](double run) {
            // The result statement is built from the run number RunStatisticsReport hands back; a
            // re-sort wraps it in the order taken above.
            const Statement result = ReportResultStatement(report, run);
            return resort ? ReorderedStatement(result, order) : result;
        },
        cleanup());
    if (outcome.cancelled)
        return false;
    if (!outcome.ok) {
        ShowMessageDetail(resort ? m_layout.resortErrorTitle : m_layout.errorTitle,
                          outcome.userMessage, outcome.systemMessage, 0);
        return false;
    }
    if (resort) {
        // A re-sort keeps the column widths and restores the marker the click set; a fresh run
        // fits widths instead.
        m_grid->setSortMarker(marked, direction);
    } else {
        // a title click re-sorts what the grid shows: the inputs of this run
        m_lastProcedure = procedure;
        fitColumns();
    }
    applyFormats(resort);
    shownInOrder();
    return true;
}

void TReportFrame::shownInOrder()
{
    // The order the shown rows really have; DBGridEh1SortMarkingChanged puts the marker back to it
    // when a re-sort does not happen.
    m_shownSortColumn = m_grid->sortColumn();
    m_shownSortOrder = m_grid->sortOrder();
}

void TReportFrame::DBGridEh1SortMarkingChanged()
{
    // the click has moved the marker already; it goes back unless the rows follow it
    bool sorted = false;
    // The guard runs on every way out, after a cancel, a failure or a caught DbError alike, and
    // moves the marker back unless `sorted` was set.
    const auto markerBack = qScopeGuard([this, &sorted] {
        if (!sorted)
            m_grid->setSortMarker(m_shownSortColumn, m_shownSortOrder);
    });
    try {
        if (statisticsReport()) {
            // A procedure report re-sorts only after a first successful run; before that the click
            // just has its marker put back.
            if (m_lastProcedure)
                sorted = runProcedure(*m_lastProcedure, true);
            return;
        }
        if (!m_result->isOpen())
            return;
        const int marked = m_grid->sortColumn();
        const Qt::SortOrder direction = m_grid->sortOrder();
        // Direct-statement reports wrap the statement the set was last opened on, so the same rows
        // come back in the new order.
        const Statement reordered =
            WrappedReorderedStatement(m_result->statement(), sortColumns(), MainDialect());
        if (m_read->run(*m_result, reordered) == WorkerRead::Outcome::Cancelled)
            return;
        m_grid->setSortMarker(marked, direction);
        applyFormats(true);
        shownInOrder();
        sorted = true;
    } catch (const DbError &e) {
        ShowMessageDetail(QStringLiteral("错误"), e.text(), e.details(), 0);
    }
}

QList<int> TReportFrame::formattedPositions(bool) const
{
    // direct-statement reports: every amount from position 1 on; the growth texts stay
    QList<int> positions;
    // Position 0 is never formatted, and fields ending in ZJ keep their text; e.g. fields BMMC00,
    // XMHJ00, HJJEZJ give only position 1.
    for (int i = 1; i < m_result->fieldCount(); ++i)
        if (!m_result->fieldName(i).endsWith(QStringLiteral("ZJ"), Qt::CaseInsensitive))
            positions << i;
    return positions;
}

void TReportFrame::applyFormats(bool afterResort)
{
    if (!m_result->isOpen() || m_result->isEmpty())
        return;
    for (int position : formattedPositions(afterResort))
        if (position < m_result->fieldCount())
            m_result->setDisplayFormat(m_result->fieldName(position), MoneyFormat);
    m_grid->viewport()->update();
}

void TReportFrame::fitColumns()
{
    FitColumnWidths(m_grid);
}

QString TReportFrame::conditionLine() const
{
    // Reads as the start label, a colon and the start date, then " 至 " and the end date, then the
    // chosen centres' shown texts, each only where the layout has that field.
    QString line = m_layout.fromLabel + u':' + dateText(m_from);
    if (m_to)
        line += QStringLiteral(" 至 ") + dateText(m_to);
    if (m_main)
        line += QStringLiteral("  医保大中心:") + m_main->currentText();
    if (m_sub)
        line += QStringLiteral("  医保分中心:") + m_sub->currentText();
    return line;
}

QString TReportFrame::footerLine() const
{
    // Signed with the current operator's name and dated today by ActiveSystemClock; the print and
    // the export both use it.
    return QStringLiteral("审核人:_________    制表人: ") + Session().OperatorName +
           QStringLiteral("   制表时间:") +
           ActiveSystemClock().now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

void TReportFrame::BtnTSDYClick()
{
    if (!m_result->isOpen())
        return;
    PrintGrid(m_grid, Session().HospitalShortName + m_layout.printTitle, conditionLine(),
              footerLine());
}

void TReportFrame::btnTCClick()
{
    close();
}

void TReportFrame::exportMenu()
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("导出Excel文件(&E)..."), this, [this] {
        const QString file = ChooseFileToSave(this, QStringLiteral("Excel 工作簿 (*.xlsx)"));
        if (!file.isEmpty())
            exportXlsx(file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                           ? file
                           : file + QStringLiteral(".xlsx"));
    });
    auto *button = findChild<QPushButton *>(QStringLiteral("btnExport"));
    // The menu opens under the export button, or at the cursor when no button of that name is
    // found.
    menu.exec(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

bool TReportFrame::exportXlsx(const QString &fileName)
{
    if (!m_result->isOpen() || m_result->isEmpty()) {
        ShowInfo(QStringLiteral("没有您要的统计结果！"));
        return false;
    }
    // the table of the print: title, conditions, columns, rows and the footer line
    TGridData data;
    data.title = Session().HospitalShortName + m_layout.printTitle;
    data.conditionLine = conditionLine();
    data.footer = footerLine();
    data.grid = m_grid;
    Sheet sheet;
    PrintSheetLayout layout;
    // The sheet is built just as for printing, and the last row it reports in `layout` is passed
    // with it to SaveSheetXlsx.
    BuildPrintSheet(sheet, data, &layout);
    QString error;
    if (!SaveSheetXlsx(sheet, layout.lastRow, fileName, &error)) {
        ShowError(QStringLiteral("导出失败：") + error);
        return false;
    }
    return true;
}
