#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QChart;
class QChartView;
class QLabel;
class QPainter;
class QPrinter;

// The chart page of the cost analysis windows: the cost categories of the first rows of the
// result (in the grid's order) as stacked bars, the rows after them as one bar "其他", and
// the categories' shares of the whole result as a pie.

// One row of the result as the chart takes it: its label and its amount per category.
struct CostChartRow
{
    QString label;
    QList<double> amounts;
};

// What the charts show.
struct CostChartData
{
    QStringList bars;             // the labels of the first rows, then "其他" for the rest
    QStringList categories;       // captions of the categories with any amount
    QList<QList<double>> amounts; // per category of `categories`: its amount per bar
    QList<double> totals;         // per category of `categories`: over every row
    QList<int> categoryIndexes;   // per category of `categories`: its place among all
    double total = 0;             // of every category over every row
    int rows = 0;                 // rows of the result
};

// The label of the bar that gathers the rows after the first ones.
inline const QString OtherRowsLabel = QStringLiteral("其他");

// Builds the chart of `rows` (in the grid's order) over the categories `captions`: a bar for
// each of the first `top` rows and one "其他" bar for the rest; categories that are zero in
// every row are left out. Labels that repeat get a number, as the bar axis needs distinct
// labels.
CostChartData BuildCostChartData(const QList<CostChartRow> &rows, const QStringList &captions,
                                 int top = 20);

// The colour of a category by its place among all categories; the bars and the pie use the
// same colour for a category.
QColor CostCategoryColor(int index);

class TCostChartView : public QWidget
{
    Q_OBJECT
public:
    explicit TCostChartView(QWidget *parent = nullptr);
    ~TCostChartView() override;

    // Shows the charts of `data`; `heading` and `subheading` stand above them (window caption
    // and period) on the page and in the exports.
    void setData(const CostChartData &data, const QString &heading, const QString &subheading);
    // No charts, `text` in their place.
    void showMessage(const QString &text);
    bool hasData() const { return m_hasData; }
    const CostChartData &data() const { return m_data; }

    QChart *barChart() const;
    QChart *pieChart() const;

    // The page as it is printed and exported: headings, bars and pie in `target`.
    void paintPage(QPainter *painter, const QRectF &target) const;
    // Exports; false with the reason when the file could not be written.
    bool savePng(const QString &fileName, QString *error = nullptr) const;
    bool savePdf(const QString &fileName, QString *error = nullptr) const;
    // Prints on the printer's first page (landscape where the printer allows).
    bool print(QPrinter *printer) const;

private:
    QChartView *m_barView;
    QChartView *m_pieView;
    QLabel *m_message;
    CostChartData m_data;
    QString m_heading;
    QString m_subheading;
    bool m_hasData = false;
};
