#pragma once

#include "templates/PrintTemplate.h"

#include <QColor>
#include <QLine>
#include <QRect>
#include <QSize>

#include <vector>

class QPainter;

// Page units are tenths of a millimetre throughout.

// One thing drawn on a page.
struct PageOp
{
    enum Kind
    {
        Line,
        Text,
        Fill
    };
    enum TextMode
    {
        OneLine, // labels and edits: one line, aligned
        Fitted,  // grid cells: word-wrapped, shrunk to fit, ellipsis when it still overflows
        Dispersed
    };
    Kind kind = Line;
    QLine line;
    QRect rect;
    QColor color;
    int penWidth = 1;
    QString text;
    QString fontName;
    int fontSize = 9; // points, after fitting
    bool bold = false;
    bool italic = false;
    int hAlign = 0; // 0 left, 1 right, 2 centred
    int vAlign = 2; // 0 top, 1 bottom, other centred
    TextMode mode = OneLine;
    bool topAligned = false; // a fitted text that still overflows starts at the cell's top
};

// A text operation in a font of the template.
PageOp TextOp(const QRect &rect, const QString &text, const TemplateFont &font,
              PageOp::TextMode mode, int hAlign, int vAlign);

struct TemplatePage
{
    std::vector<PageOp> ops;
    // For layout checks: the grid rows (indexes into the grid rows) and the grid columns
    // printed on this page.
    QList<int> gridRows;
    QList<int> columns;
};

// One export title line: a drawn label or edit text.
struct ExportTitle
{
    QString text;
    int fontSize = 9;
    bool bold = false;
    int top = 0;
    int height = 0;
    bool aboveGrid = true;
};

struct ExportCell
{
    QString text;
    int align = 0;
};

// What the spreadsheet export writes: titles above, the header row, the rows (footer and
// total rows included), titles below.
struct TemplateExport
{
    QList<ExportTitle> titles;
    QList<ExportCell> header;
    QList<int> columnWidths; // page units
    int headerHeight = 0;
    QList<QList<ExportCell>> rows;
    QList<int> rowHeights;
    TemplateFont headerFont;
    TemplateFont dataFont;
};

struct TemplateDocument
{
    QSize paper; // millimetres, oriented (width x height as printed)
    bool landscape = false;
    QList<TemplatePage> pages;
    TemplateExport exportSheet;
};

// Font measures the layout uses: the height and half the width of "高" at a size, in page
// units. The layout's own estimate of text width is the text's GBK byte length times the
// half width.
struct TemplateFontMetrics
{
    double lineHeight = 0;
    double halfWidth = 0;
};
TemplateFontMetrics MeasureTemplateFont(const QString &name, int points, bool bold);

// How a text fits a cell: the font size it is drawn at, and whether it still overflows
// (then it starts at the cell's top and is cut with an ellipsis).
struct FittedText
{
    int fontSize = 9;
    int lines = 1;
    bool overflows = false;
};
FittedText FitCellText(const QString &text, int cellWidth, int cellHeight,
                       const TemplateFont &font);

// Lays out a loaded template over its rows: one form per main row (once when there is no
// main data), the grid over as many pages as its rows need, with column pages repeating the
// fixed columns and every column page carrying the same rows. Pure: the data comes in, the
// pages come out; nothing is drawn yet. `context` is used for the variables (its page
// counter advances).
TemplateDocument LayoutTemplate(const TemplateDefinition &definition, const TemplateRows &main,
                                const TemplateRows &grid, TemplateContext &context);

// Draws one page on a painter whose units are already tenths of a millimetre. A sketch
// (thumbnails) shows each text as a grey bar of its estimated width: glyphs of a few pixels
// only blot.
void PaintTemplatePage(QPainter &painter, const TemplatePage &page, bool sketch = false);
// A page as an image at `dotsPerMm` pixels per millimetre (white paper).
class QImage;
QImage RenderTemplatePage(const TemplateDocument &document, int page, double dotsPerMm);

class Sheet;
// The export sheet of a document (rows from 1).
void FillExportSheet(const TemplateExport &data, Sheet &sheet, int *lastRow);

// The colour of a template colour value (red in the low byte).
QColor TemplateColor(int value);
