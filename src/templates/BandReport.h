#pragma once

#include "templates/PrintTemplate.h"
#include "templates/TemplateLayout.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The stored layout of an integrated report: a band report in XML. The subset read here:
//
//   <TfrxReport>
//     <TfrxReportPage PaperWidth="210" PaperHeight="297" Orientation="poPortrait"
//                     LeftMargin="10" TopMargin="10" RightMargin="10" BottomMargin="10">
//       <TfrxReportTitle Height="60"> ... </TfrxReportTitle>
//       <TfrxPageHeader>, <TfrxColumnHeader>, <TfrxGroupHeader
//       Condition="主数据Dataset.&quot;KSMC&quot;">, <TfrxMasterData DataSetName="主数据Dataset">,
//       <TfrxGroupFooter>, <TfrxReportSummary>, <TfrxPageFooter>
//         <TfrxMemoView Left Top Width Height Memo.UTF8="[主数据Dataset.&quot;XM0000&quot;]"
//                       HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Name Font.Height
//                       Font.Style Font.Color DisplayFormat.FormatStr DisplayFormat.Kind/>
//         <TfrxLineView Left Top Width Height/>  <TfrxShapeView .../>  <TfrxPictureView .../>
//
// Sizes are screen pixels at 96 per inch, paper and margins millimetres. Anything else inside a
// band is kept as an unknown object: drawn as an outlined box with its name, reported once.

struct BandObject
{
    enum Kind
    {
        Memo,
        Line,
        Shape,
        Picture,
        Unknown
    };
    Kind kind = Unknown;
    QString type; // the element name
    QString name;
    double left = 0, top = 0, width = 0, height = 0; // pixels
    QString text;
    int hAlign = 0; // 0 left, 1 right, 2 centred
    int vAlign = 0; // 0 top, 1 bottom, 2 centred
    int frame = 0;  // 1 left, 2 right, 4 top, 8 bottom
    double frameWidth = 1;
    TemplateFont font;
    QString format;       // DisplayFormat.FormatStr
    bool numeric = false; // DisplayFormat.Kind fkNumeric
};

struct Band
{
    enum Kind
    {
        ReportTitle,
        PageHeader,
        ColumnHeader,
        GroupHeader,
        MasterData,
        GroupFooter,
        ReportSummary,
        PageFooter,
        Other
    };
    Kind kind = Other;
    QString type;
    QString name;
    double height = 0; // pixels
    QString condition; // group header: the expression whose change starts a group
    QList<BandObject> objects;
};

struct BandPage
{
    double paperWidth = 210, paperHeight = 297; // mm
    bool landscape = false;
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
    QList<Band> bands;
};

struct BandReportDefinition
{
    QList<BandPage> pages;
    QStringList problems; // what could not be read (the layout goes on without it)
    bool valid() const { return !pages.isEmpty(); }
};

// Reads a stored layout. Pure and total: any bytes give a definition (possibly without pages
// and with the reason in `problems`); it never throws and never crashes. This is the entry
// point for fuzzing the layout reader.
BandReportDefinition ReadBandReport(const QByteArray &xml);

// The two datasets a report shows: the main rows ("主数据Dataset") and one row of parameter
// display texts ("参数dataset").
struct BandReportData
{
    TemplateRows main;
    TemplateRows params;
};

// Evaluates a memo text: "[dataset."field"]", "[Page#]", "[TotalPages#]", "[Date]", "[Time]",
// "[SUM(<dataset."field">)]", "[COUNT()]"; other bracketed text stays as it is. `row` is the
// main row (−1: none); sums run over rows [sumFrom, sumTo).
struct BandContext
{
    const BandReportData *data = nullptr;
    int row = -1;
    int sumFrom = 0, sumTo = 0;
    int page = 1;
    int totalPages = 1;
    QDateTime now = QDateTime::currentDateTime();
};
QString EvaluateMemo(const QString &text, const BandContext &context, const BandObject &object);

// Lays a report out into pages (the page machinery of the print templates). Unknown objects
// are drawn as outlined boxes with their names and listed once in `unknown`.
TemplateDocument LayoutBandReport(const BandReportDefinition &report, const BandReportData &data,
                                  QStringList *unknown = nullptr,
                                  const QDateTime &now = QDateTime::currentDateTime());
