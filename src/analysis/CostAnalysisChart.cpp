/*
 * Builds and draws the cost charts. BuildCostChartData folds the result rows into per-category
 * amounts per bar (the first rows, then one "其他" bar) and per-category totals. TCostChartView
 * keeps that data with its headings and shows a stacked-bar chart and a pie side by side in two
 * QChartViews. paintPage builds fresh charts from the stored data and renders them onto a page
 * scaled from a fixed screen width; savePng, savePdf and print all draw through it. Both charts
 * take each category's colour from CostCategoryColor by its index, so they match.
 */
#include "analysis/CostAnalysisChart.h"

#include "db/DisplayFormat.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>
#include <memory>

namespace {

// Slices smaller than this share (per cent) carry no label, so that labels do not overlap.
constexpr double SmallSlice = 3.0;

// One decimal place, e.g. 25 of 200 gives "12.5%". A zero whole gives an empty text instead of
// dividing by zero.
QString percentText(double part, double whole)
{
    if (whole == 0)
        return QString();
    return QString::number(part / whole * 100, 'f', 1) + u'%';
}

QFont chartFont(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

std::unique_ptr<QChart> makeBarChart(const CostChartData &data)
{
    auto chart = std::make_unique<QChart>();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitleFont(chartFont(14, true));
    // When rows outnumber bars the last bar is "其他", so bars.size() - 1 bars are single rows. For
    // example, 35 rows with top 20 give 21 bars and a title naming 20.
    chart->setTitle(data.rows > data.bars.size()
                        ? QStringLiteral("各项费用构成（前%1项，其余合为“%2”）")
                              .arg(data.bars.size() - 1)
                              .arg(OtherRowsLabel)
                        : QStringLiteral("各项费用构成"));
    auto *series = new QStackedBarSeries;
    // One QBarSet per category, its values in bar order, so each stacked bar is one row (or "其他")
    // split into category segments.
    for (qsizetype c = 0; c < data.categories.size(); ++c) {
        auto *set = new QBarSet(data.categories[c]);
        set->setColor(CostCategoryColor(data.categoryIndexes[c]));
        set->setBorderColor(CostCategoryColor(data.categoryIndexes[c]).darker(130));
        for (double v : data.amounts[c])
            set->append(v);
        series->append(set);
    }
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(data.bars);
    x->setLabelsFont(chartFont(11));
    // a name with its registration or stay number: whole, or bars cannot be told apart
    x->setTruncateLabels(false);
    // More than six bars would crowd level labels, so they are turned to -60 degrees.
    if (data.bars.size() > 6)
        x->setLabelsAngle(-60);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setLabelsFont(chartFont(11));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // Called after the axis is attached, so the range it rounds already covers the stacked sums.
    y->applyNiceNumbers();
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(chartFont(11));
    return chart;
}

std::unique_ptr<QChart> makePieChart(const CostChartData &data)
{
    auto chart = std::make_unique<QChart>();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitleFont(chartFont(14, true));
    chart->setTitle(
        QStringLiteral("费用构成占比（合计 %1）").arg(FormatMoney(QVariant(data.total))));
    auto *series = new QPieSeries;
    // The pie's whole is the sum of positive category totals only. With totals 300, 100 and -50,
    // positive is 400 and the slices read 75.0% and 25.0%. data.total in the title still includes
    // the -50.
    double positive = 0;
    for (double t : data.totals)
        positive += std::max(0.0, t);
    for (qsizetype c = 0; c < data.categories.size(); ++c) {
        if (data.totals[c] <= 0)
            continue; // a share of a negative sum (reversals only) has no slice
        auto *slice = series->append(
            data.categories[c] + u' ' + percentText(data.totals[c], positive), data.totals[c]);
        slice->setColor(CostCategoryColor(data.categoryIndexes[c]));
        slice->setLabelFont(chartFont(11));
        // positive is above zero here, since this slice's own total is. Slices under 3% keep their
        // legend entry but hide the label.
        slice->setLabelVisible(data.totals[c] / positive * 100 >= SmallSlice);
    }
    series->setPieSize(0.62);
    chart->addSeries(series);
    // beside the pie, one category a line: under it a row of a dozen names is cut to dots
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(chartFont(11));
    return chart;
}

// Renders a chart made for the page into `target`.
void renderChart(QPainter *painter, std::unique_ptr<QChart> chart, const QRectF &target)
{
    // The scene is local: it deletes the released chart when it goes out of scope, after render()
    // maps the scene rect onto `target`.
    QGraphicsScene scene;
    QChart *item = chart.release();
    scene.addItem(item); // the scene owns it
    item->resize(target.size());
    // Without a background the page's white fill shows through.
    item->setBackgroundVisible(false);
    scene.setSceneRect(QRectF(QPointF(0, 0), target.size()));
    scene.render(painter, target, scene.sceneRect());
}

} // namespace

// shown = min(rows, top); `other` is set when rows are left over for the "其他" bar.
CostChartData BuildCostChartData(const QList<CostChartRow> &rows, const QStringList &captions,
                                 int top)
{
    CostChartData data;
    data.rows = int(rows.size());
    const qsizetype shown = std::min<qsizetype>(rows.size(), top);
    const bool other = rows.size() > shown;
    QStringList bars;
    for (qsizetype r = 0; r < shown; ++r) {
        QString label = rows[r].label.trimmed();
        if (label.isEmpty())
            label = QStringLiteral("（空）");
        QString unique = label;
        // Repeated labels get a number: two "张三" rows give "张三" and "张三 (2)". A row labelled "其他"
        // is renumbered only when the "其他" bar exists.
        for (int n = 2; bars.contains(unique) || (other && unique == OtherRowsLabel); ++n)
            unique = QStringLiteral("%1 (%2)").arg(label).arg(n);
        bars << unique;
    }
    if (other)
        bars << OtherRowsLabel;

    for (qsizetype c = 0; c < captions.size(); ++c) {
        // perBar has one slot per bar, including "其他", all starting at zero.
        QList<double> perBar(bars.size(), 0.0);
        double total = 0;
        bool any = false;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            // value(c) gives 0 when a row has fewer amounts than captions. Zeros are skipped, so a
            // category that is zero in every row is dropped, while one whose amounts cancel to
            // zero is kept.
            const double v = rows[r].amounts.value(c);
            if (v == 0)
                continue;
            any = true;
            total += v;
            // Rows from `shown` on land in slot `shown`, the "其他" bar. With top 20, row 25 goes to
            // bar 20.
            perBar[std::min(r, shown)] += v; // rows after the first ones go to "其他"
        }
        if (!any)
            continue;
        data.categories << captions[c];
        data.amounts << perBar;
        data.totals << total;
        data.categoryIndexes << int(c);
        // Summed over the kept categories only.
        data.total += total;
    }
    data.bars = bars;
    return data;
}

QColor CostCategoryColor(int index)
{
    // 21 categories: hues far apart, neighbours differing in brightness as well
    static const char *const colors[] = {
        "#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "#edc948", "#b07aa1",
        "#ff9da7", "#9c755f", "#bab0ac", "#1f77b4", "#aec7e8", "#ffbb78", "#98df8a",
        "#d62728", "#c5b0d5", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
    constexpr int count = int(sizeof(colors) / sizeof(colors[0]));
    // The index wraps modulo 21, and the double modulo maps negatives into range too: 21 gives
    // colour 0, and -1 gives colour 20.
    return QColor(QString::fromLatin1(colors[((index % count) + count) % count]));
}

TCostChartView::TCostChartView(QWidget *parent) : QWidget(parent)
{
    // Message label on top, then the bar and pie views side by side with stretch 3:2. The
    // constructor ends in showMessage, so the views start hidden.
    auto *root = new QVBoxLayout(this);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lblChartMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    root->addWidget(m_message);
    auto *charts = new QHBoxLayout;
    m_barView = new QChartView(this);
    m_barView->setObjectName(QStringLiteral("BarChartView"));
    m_barView->setRenderHint(QPainter::Antialiasing);
    m_pieView = new QChartView(this);
    m_pieView->setObjectName(QStringLiteral("PieChartView"));
    m_pieView->setRenderHint(QPainter::Antialiasing);
    charts->addWidget(m_barView, 3);
    charts->addWidget(m_pieView, 2);
    root->addLayout(charts, 1);
    showMessage(QStringLiteral("请先开始分析"));
}

TCostChartView::~TCostChartView() = default;

QChart *TCostChartView::barChart() const
{
    return m_barView->chart();
}

QChart *TCostChartView::pieChart() const
{
    return m_pieView->chart();
}

void TCostChartView::setData(const CostChartData &data, const QString &heading,
                             const QString &subheading)
{
    m_data = data;
    m_heading = heading;
    m_subheading = subheading;
    m_hasData = true;
    QChart *oldBar = m_barView->chart();
    QChart *oldPie = m_pieView->chart();
    m_barView->setChart(makeBarChart(data).release());
    m_pieView->setChart(makePieChart(data).release());
    delete oldBar; // a view does not delete the chart it is given in place of another
    delete oldPie;
    // An empty result still shows both (empty) charts, with "没有数据" in place of the subheading.
    m_message->setText(data.rows == 0 ? QStringLiteral("没有数据") : subheading);
    m_barView->setVisible(true);
    m_pieView->setVisible(true);
}

void TCostChartView::showMessage(const QString &text)
{
    // Clearing m_data and m_hasData makes paintPage and the exports draw this text instead of
    // charts.
    m_hasData = false;
    m_data = CostChartData();
    m_message->setText(text);
    m_barView->setVisible(false);
    m_pieView->setVisible(false);
}

void TCostChartView::paintPage(QPainter *painter, const QRectF &target) const
{
    painter->save();
    painter->fillRect(target, Qt::white);
    // The page is measured in fortieths of its height: heading 2.2 units, subheading 1.6, a 0.5
    // gap, and the charts take the rest. The PNG's 1060-pixel target gives unit 26.5, a 37 px
    // heading and a 23 px subheading.
    const double unit = target.height() / 40; // heading sizes follow the page
    QFont heading = chartFont(std::max(10, int(unit * 1.4)), true);
    painter->setFont(heading);
    painter->setPen(Qt::black);
    const QRectF headingRect(target.left(), target.top(), target.width(), unit * 2.2);
    painter->drawText(headingRect, Qt::AlignCenter, m_heading);
    QFont sub = chartFont(std::max(8, int(unit * 0.9)));
    painter->setFont(sub);
    const QRectF subRect(target.left(), headingRect.bottom(), target.width(), unit * 1.6);
    painter->drawText(subRect, Qt::AlignCenter, m_subheading);
    const QRectF area(target.left(), subRect.bottom() + unit * 0.5, target.width(),
                      target.bottom() - subRect.bottom() - unit * 0.5);
    if (m_hasData) {
        // the charts keep screen proportions: drawn at a screen size, scaled onto the page
        const QSizeF screen(1500, 1500 * area.height() / area.width());
        const double scale = area.width() / screen.width();
        painter->translate(area.topLeft());
        painter->scale(scale, scale);
        renderChart(painter, makeBarChart(m_data),
                    QRectF(0, 0, screen.width() * 0.6, screen.height()));
        renderChart(painter, makePieChart(m_data),
                    QRectF(screen.width() * 0.6, 0, screen.width() * 0.4, screen.height()));
    } else {
        painter->drawText(area, Qt::AlignCenter, m_message->text());
    }
    // Undoes the translate and scale, so the caller's painter is left as it was.
    painter->restore();
}

bool TCostChartView::savePng(const QString &fileName, QString *error) const
{
    // A fixed 1800×1100 image with a 20 px margin on each side.
    QImage image(1800, 1100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it ends before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPage(&painter, QRectF(20, 20, image.width() - 40, image.height() - 40));
    }
    if (!image.save(fileName, "PNG")) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(QFileInfo(fileName).absoluteFilePath());
        return false;
    }
    return true;
}

bool TCostChartView::savePdf(const QString &fileName, QString *error) const
{
    // A4 landscape, 10 mm margins, 150 dpi. A file that cannot be written shows up only when the
    // painter fails to begin.
    QPdfWriter writer(fileName);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    writer.setResolution(150);
    writer.setTitle(m_heading);
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(QFileInfo(fileName).absoluteFilePath());
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // paintRectPixels(150) is the printable area at the writer's resolution; the painter's origin
    // is already at the margin corner.
    paintPage(&painter, QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(150).size()));
    painter.end();
    return true;
}

bool TCostChartView::print(QPrinter *printer) const
{
    // Same layout as the PDF, at the printer's own resolution; false when the painter cannot begin
    // on the printer.
    printer->setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    paintPage(
        &painter,
        QRectF(QPointF(0, 0), printer->pageLayout().paintRectPixels(printer->resolution()).size()));
    painter.end();
    return true;
}
