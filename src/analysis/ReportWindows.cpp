/*
 * Builds the layouts (component name, caption, date labels, titles and grid columns) of the eight
 * statistical report windows on top of TReportFrame, and registers a factory for each under its
 * component name. Six windows name a StatisticsReport and the column positions that get number
 * formatting; the frame takes both from there. The two same-period windows instead collect their
 * conditions from the frame's date and centre widgets and hand back a direct statement. The
 * outpatient same-period window adds a month/year switch that retitles its current-period columns
 * whenever the choice changes.
 */
#include "analysis/ReportWindows.h"

#include "db/DataSet.h"
#include "db/Decimal.h"
#include "db/DisplayFormat.h"
#include "db/SqlDialect.h"
#include "widgets/DataGrid.h"
#include "widgets/ExpandComboBox.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStyle>

namespace {

using Column = ReportLayout::Column;

// Field names are plain ASCII and read as Latin-1, while captions are Chinese literals and must be
// decoded as UTF-8; the final flag defaults to false.
Column col(const char *field, const char *caption, int width, bool right = false)
{
    return {QString::fromLatin1(field), QString::fromUtf8(caption), width, right};
}

// Inclusive at both ends: range(3, 10) gives the eight positions 3..10, and first greater than
// last gives an empty list.
QList<int> range(int first, int last)
{
    QList<int> positions;
    for (int i = first; i <= last; ++i)
        positions << i;
    return positions;
}

// Only the fields shared by the four average-cost windows are set here; each caller fills in the
// columns and may override the titles afterwards.
ReportLayout averageLayout(const char *name, const char *caption, int report, bool inpatient)
{
    ReportLayout l;
    l.name = QString::fromLatin1(name);
    l.caption = QString::fromUtf8(caption);
    l.reportNumber = report;
    l.fromLabel = inpatient ? QStringLiteral("出院日期") : QStringLiteral("日期");
    l.printTitle = l.caption;
    // The error title and the re-sort error title are both the caption plus "!", unless a window
    // replaces them.
    l.errorTitle = l.caption + u'!';
    l.resortErrorTitle = l.errorTitle;
    return l;
}

// Inpatient gives ten columns; outpatient gives the same ten with outpatient captions and then
// four more, fourteen in all.
QList<Column> averageColumns(bool inpatient)
{
    QList<Column> columns{
        inpatient ? col("BMMC00", "住院科室", 114) : col("BMMC00", "门诊科室", 114),
        inpatient ? col("XMHJ00", "住院人次", 72) : col("XMHJ00", "门诊人次", 72),
        col("SFXM01", "总费用", 67),
        col("SFXM02", "药品金额", 71),
        col("SFXM06", "药品比例", 71),
        col("SFXM03", "检查费用", 71),
        col("SFXM07", "检查费用比例", 94),
        col("SFXM04", "耗材费用", 67),
        col("SFXM08", "耗材费用比例", 91),
        inpatient ? col("SFXM09", "住院次均费用", 104) : col("SFXM09", "门诊次均费用", 104)};
    // These four extra columns are why the outpatient formattedPositions reaches four positions
    // further after a re-sort.
    if (!inpatient)
        columns << col("SFXM10", "费用占比", 70) << col("SFXM11", "人次占比", 70)
                << col("SFXM05", "非医保药品金额", 120) << col("SFXM12", "非医保药品占比", 120);
    return columns;
}

// Shared by both same-period windows; only the first caption, the names, the report number and the
// date label depend on inpatient.
ReportLayout samePeriodLayout(bool inpatient)
{
    ReportLayout l;
    l.name =
        inpatient ? QStringLiteral("frm_BB_ZYKSSRTQDBB") : QStringLiteral("frm_BB_MZKSSRTQDBB");
    l.caption = inpatient ? QStringLiteral("住院科室收入同期对比表")
                          : QStringLiteral("门诊科室收入同期对比表");
    l.reportNumber = inpatient ? 0 : 4;
    // Without a to-date the window offers a single date, and SamePeriodThis/SamePeriodLast derive
    // the whole month or year from it.
    l.toDate = false;
    l.fromLabel = inpatient ? QStringLiteral("年月") : QStringLiteral("统计年月");
    l.printTitle = l.caption;
    // Captions split by "|" into an upper and a lower part; positions 1..10 are the "本月|" columns
    // that rgTJFLClick rewrites for the outpatient window.
    l.columns = {inpatient ? col("BMMC00", "住院科室", 111) : col("BMMC00", "门诊科室", 111),
                 col("HJJE01", "本月|总收入", 65),
                 col("HJJEZJ", "本月|同比增长", 65, true),
                 col("YPFY01", "本月|药品收入", 70),
                 col("YPFYZJ", "本月|同比增长", 67, true),
                 col("ZLFY01", "本月|诊疗收入", 70),
                 col("ZLFYZJ", "本月|同比增长", 65, true),
                 col("JCFY01", "本月|检查收入", 69),
                 col("JCFYZJ", "本月|同比增长", 70, true),
                 col("HCFY01", "本月|耗材收入", 69),
                 col("HCFYZJ", "本月|同比增长", 65, true),
                 col("HJJE00", "同期|总收入", 74),
                 col("YPFY00", "同期|药品收入", 74, inpatient),
                 col("ZLFY00", "同期|诊疗收入", 69),
                 col("JCFY00", "同期|检查收入", 74, inpatient),
                 col("HCFY00", "同期|耗材收入", 68)};
    return l;
}

ReportLayout ratioLayout(const char *name, const char *caption, const char *fromLabel)
{
    ReportLayout l;
    l.name = QString::fromLatin1(name);
    l.caption = QString::fromUtf8(caption);
    // The ratio reports run without any centre choice, so neither centre list is used.
    l.centres = false;
    l.subCentre = false;
    l.fromLabel = QString::fromUtf8(fromLabel);
    l.printTitle = l.caption;
    l.errorTitle = l.caption + u'!';
    l.resortErrorTitle = l.errorTitle;
    return l;
}

} // namespace

// --- average costs

Tfrm_BB_ZYCJFYBB::Tfrm_BB_ZYCJFYBB(QWidget *parent)
    : TReportFrame(
          [] {
              ReportLayout l = averageLayout("frm_BB_ZYCJFYBB", "住院次均费用报表", 2, true);
              l.columns = averageColumns(true);
              return l;
          }(),
          parent)
{}

QList<int> Tfrm_BB_ZYCJFYBB::formattedPositions(bool) const
{
    return range(3, 10);
}

Tfrm_BB_MZCJFYBB::Tfrm_BB_MZCJFYBB(QWidget *parent)
    : TReportFrame(
          [] {
              ReportLayout l = averageLayout("frm_BB_MZCJFYBB", "门诊次均费用报表", 1, false);
              l.columns = averageColumns(false);
              return l;
          }(),
          parent)
{}

// Before a re-sort the range is 2..9 (eight positions); after it, 2..13 also covers the four
// outpatient-only columns.
QList<int> Tfrm_BB_MZCJFYBB::formattedPositions(bool afterResort) const
{
    return afterResort ? range(2, 13) : range(2, 9);
}

Tfrm_BB_MZYSCJFYBB::Tfrm_BB_MZYSCJFYBB(QWidget *parent)
    : TReportFrame(
          [] {
              ReportLayout l = averageLayout("frm_BB_MZYSCJFYBB", "门诊医生次均费用报表", 3, false);
              l.columns = averageColumns(false);
              // The doctor column goes in at index 1, so every later column moves one place right.
              l.columns.insert(1, col("SJYSXM", "就诊医生", 84));
              return l;
          }(),
          parent)
{}

QList<int> Tfrm_BB_MZYSCJFYBB::formattedPositions(bool afterResort) const
{
    // These are the outpatient ranges shifted by one for the inserted doctor column: 3..10 and
    // 3..14.
    return afterResort ? range(3, 14) : range(3, 10);
}

// Widens the number columns to their widest value. The values are measured as the cells
// show them ("#,##0.00") with the cell's margins: measured as "0.00" without a margin, a
// value with thousands separators would not fit its column.
void Tfrm_BB_MZYSCJFYBB::fitColumns()
{
    DataSet *r = result();
    TDBGridEh *g = grid();
    const QFontMetrics metrics(g->font());
    // The cell margin is twice the style's focus-frame horizontal margin plus 6 pixels.
    const int margin = 2 * g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 6;
    for (int i = 0; i < g->columnCount(); ++i) {
        const int field = r->fieldIndex(g->column(i).fieldName);
        // Grid columns whose field is not in the result set are left as they are.
        if (field < 0)
            continue;
        // The starting width is the current width, so a column can only grow, never shrink.
        int width = g->columnWidth(i);
        bool floating = false;
        // Only rows already loaded are measured; rows not yet fetched do not affect the width.
        for (int row = 0; row < r->loadedRowCount(); ++row) {
            const QVariant v = r->valueAt(row, field);
            if (v.metaType() != QMetaType::fromType<Decimal>() && v.typeId() != QMetaType::Double)
                continue;
            floating = true;
            QString text = FormatValue(v, MoneyFormat);
            // When the money format yields nothing, the plain text of the value is measured
            // instead.
            if (text.isEmpty())
                text = v.toString();
            width = std::max(width, metrics.horizontalAdvance(text) + margin);
        }
        // Columns holding no Decimal or double value keep their width.
        if (floating)
            g->setColumnWidth(i, width);
    }
    // Measuring reads values by row index; this line leaves the data set positioned on its last
    // row.
    r->last();
}

Tfrm_BB_GYBDZXCJFYBB::Tfrm_BB_GYBDZXCJFYBB(QWidget *parent)
    : TReportFrame(
          [] {
              ReportLayout l =
                  averageLayout("frm_BB_GYBDZXCJFYBB", "住院各医保大中心次均费用", 5, true);
              // This window offers the big-centre list only, and its three titles differ from the
              // caption.
              l.subCentre = false;
              l.printTitle = QStringLiteral("住院各医保大中心次均费用报表");
              l.errorTitle = QStringLiteral("住院各医保大中心次均费用");
              l.resortErrorTitle = QStringLiteral("住院各医保大中心次均费用报表!");
              l.columns = averageColumns(true);
              // The first column lists big centres rather than departments, so only its caption
              // changes.
              l.columns[0].caption = QStringLiteral("医保大中心");
              return l;
          }(),
          parent)
{}

// The layout uses the same ten inpatient columns as the inpatient average report, hence the same
// range.
QList<int> Tfrm_BB_GYBDZXCJFYBB::formattedPositions(bool) const
{
    return range(3, 10);
}

// --- same period

TSamePeriodReport::TSamePeriodReport(ReportLayout layout, bool inpatient, QWidget *parent)
    : TReportFrame(std::move(layout), parent), m_inpatient(inpatient)
{}

SamePeriodConditions TSamePeriodReport::conditions() const
{
    SamePeriodConditions c;
    c.inpatient = m_inpatient;
    // Only the outpatient window has a month/year choice; for the inpatient window byYear stays
    // false.
    if (auto *self = qobject_cast<const Tfrm_BB_MZKSSRTQDBB *>(this))
        c.byYear = self->byYear();
    c.date = fromDate()->date();
    c.centres = chosenCentres();
    // The two markers "-2" (all) and "-1" (provincial off-site) are not list entries: for example,
    // main "-1" gives false, and a code read from IC_YBBRLB gives true.
    c.mainFromList = c.centres.main != u"-2" && c.centres.main != u"-1";
    c.rights = rights();
    return c;
}

Statement TSamePeriodReport::directStatement() const
{
    return SamePeriodStatement(conditions(), MainDialect());
}

QString TSamePeriodReport::conditionLine() const
{
    // The line always shows a year and month, even when the outpatient window reports a whole
    // year.
    return QStringLiteral("统计年月:") + fromDate()->date().toString(QStringLiteral("yyyy-MM")) +
           QStringLiteral("  医保大中心:") + mainCentres()->currentText() +
           QStringLiteral("  医保分中心:") + subCentres()->currentText();
}

Tfrm_BB_ZYKSSRTQDBB::Tfrm_BB_ZYKSSRTQDBB(QWidget *parent)
    : TSamePeriodReport(samePeriodLayout(true), true, parent)
{}

Tfrm_BB_MZKSSRTQDBB::Tfrm_BB_MZKSSRTQDBB(QWidget *parent)
    : TSamePeriodReport(samePeriodLayout(false), false, parent)
{
    auto *box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("rgTJFL"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(4, 0, 4, 0);
    // Button id 0 means by month and id 1 means by year; byYear and setByYear depend on these ids.
    m_kind = new QButtonGroup(box);
    auto *month = new QRadioButton(QStringLiteral("按年月"), box);
    auto *year = new QRadioButton(QStringLiteral("按年"), box);
    month->setObjectName(QStringLiteral("rbByMonth"));
    year->setObjectName(QStringLiteral("rbByYear"));
    m_kind->addButton(month, 0);
    m_kind->addButton(year, 1);
    month->setChecked(true);
    row->addWidget(month);
    row->addWidget(year);
    // The group box is added to the frame's condition area.
    insertCondition(box);
    connect(m_kind, &QButtonGroup::idClicked, this, [this] { rgTJFLClick(); });
    // Called once here so the captions match the initial month choice before any click.
    rgTJFLClick();
}

bool Tfrm_BB_MZKSSRTQDBB::byYear() const
{
    // Returns false when the button group does not exist yet.
    return m_kind && m_kind->checkedId() == 1;
}

void Tfrm_BB_MZKSSRTQDBB::setByYear(bool byYear)
{
    // Checking a button from code emits no clicked or idClicked signal, so the captions are
    // refreshed explicitly.
    m_kind->button(byYear ? 1 : 0)->setChecked(true);
    rgTJFLClick();
}

void Tfrm_BB_MZKSSRTQDBB::rgTJFLClick()
{
    // Only grid columns 1..10 are retitled; the comparison-period columns keep their "同期|"
    // captions.
    const QString upper = byYear() ? QStringLiteral("本年|") : QStringLiteral("本月|");
    const QStringList captions{QStringLiteral("总收入"),   QStringLiteral("同比增长"),
                               QStringLiteral("药品收入"), QStringLiteral("同比增长"),
                               QStringLiteral("诊疗收入"), QStringLiteral("同比增长"),
                               QStringLiteral("检查收入"), QStringLiteral("同比增长"),
                               QStringLiteral("耗材收入"), QStringLiteral("同比增长")};
    for (int i = 0; i < captions.size(); ++i)
        grid()->setColumnTitle(i + 1, upper + captions[i]);
}

// --- ratios

Tfrm_BB_XNHMLWYZBTJBB::Tfrm_BB_XNHMLWYZBTJBB(QWidget *parent)
    : TReportFrame(
          [] {
              ReportLayout l =
                  ratioLayout("frm_BB_XNHMLWYZBTJBB", "住院新农合目录外药占比统计报表", "出院日期");
              l.columns = {
                  col("BMMC00", "开单科室", 84),           col("SJYSXM", "开单医生", 78),
                  col("SFXM01", "总费用", 70, true),       col("SFXM10", "住院人次", 72, true),
                  col("SFXM02", "药品金额", 73, true),     col("SFXM05", "完全自付金额", 95, true),
                  col("SFXM09", "目录外药占比", 98, true), col("SFXM06", "药品比例", 69, true),
                  col("SFXM03", "检查费用", 66, true),     col("SFXM07", "检查费用比", 86, true),
                  col("SFXM04", "耗材费用", 77, true),     col("SFXM08", "耗材费用比", 83, true)};
              return l;
          }(),
          parent)
{}

// Positions 3..10 cover eight of the twelve columns of this layout.
QList<int> Tfrm_BB_XNHMLWYZBTJBB::formattedPositions(bool) const
{
    return range(3, 10);
}

Tfrm_BB_YBSRZZSRBL::Tfrm_BB_YBSRZZSRBL(QWidget *parent)
    : TReportFrame(
          [] {
              ReportLayout l =
                  ratioLayout("frm_BB_YBSRZZSRBL", "门诊/住院医保收入占总收入比例", "日期");
              l.columns = {col("BMMC00", "  ", 84),       col("SFXM01", "总金额", 65),
                           col("XMHJ00", "人次", 60),     col("SFXM05", "人次比", 95),
                           col("SFXM02", "药品金额", 73), col("SFXM06", "药品比", 69),
                           col("SFXM03", "检查费", 66),   col("SFXM07", "检查费比", 86),
                           col("SFXM04", "耗材费", 77),   col("SFXM08", "耗材费比", 83)};
              return l;
          }(),
          parent)
{}

// Positions 2..9 cover eight of the ten columns, leaving out the department column and the total
// amount.
QList<int> Tfrm_BB_YBSRZZSRBL::formattedPositions(bool) const
{
    return range(2, 9);
}

// Each factory creates a new window with no parent on every call.
void RegisterReportWindows()
{
    RegisterChildWindow(QStringLiteral("frm_BB_ZYCJFYBB"), [] { return new Tfrm_BB_ZYCJFYBB; });
    RegisterChildWindow(QStringLiteral("frm_BB_MZCJFYBB"), [] { return new Tfrm_BB_MZCJFYBB; });
    RegisterChildWindow(QStringLiteral("frm_BB_MZYSCJFYBB"), [] { return new Tfrm_BB_MZYSCJFYBB; });
    RegisterChildWindow(QStringLiteral("frm_BB_GYBDZXCJFYBB"),
                        [] { return new Tfrm_BB_GYBDZXCJFYBB; });
    RegisterChildWindow(QStringLiteral("frm_BB_ZYKSSRTQDBB"),
                        [] { return new Tfrm_BB_ZYKSSRTQDBB; });
    RegisterChildWindow(QStringLiteral("frm_BB_MZKSSRTQDBB"),
                        [] { return new Tfrm_BB_MZKSSRTQDBB; });
    RegisterChildWindow(QStringLiteral("frm_BB_XNHMLWYZBTJBB"),
                        [] { return new Tfrm_BB_XNHMLWYZBTJBB; });
    RegisterChildWindow(QStringLiteral("frm_BB_YBSRZZSRBL"), [] { return new Tfrm_BB_YBSRZZSRBL; });
}
