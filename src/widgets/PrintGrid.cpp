/*
 * Turns a data grid's visible columns and dataset rows into a sheet, then shows it in a window for
 * formatting, saving and printing. PrintGrid stores the grid and its heading and footer texts in
 * the shared PrintGridData and opens TfrmPrintGrid modally. On first show the window calls
 * BuildPrintSheet, which lays out the heading rows, a column header row, one row per record, an
 * optional sums row and footer lines. Toolbar and menu actions change the formats of the view's
 * selected areas in m_sheet and refresh the view. Saving and printing drop the spacer row that a
 * built sheet ends with.
 */
#include "widgets/PrintGrid.h"

#include "app/ui/Messages.h"
#include "db/DataSet.h"
#include "db/DbRoutines.h"
#include "db/DisplayFormat.h"
#include "widgets/DataGrid.h"
#include "widgets/FileDialogs.h"
#include "widgets/FitColumnWidths.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// One instance is shared by every call to PrintGrid, and each call overwrites all of the fields it
// sets before opening the window.
TGridData &PrintGridData()
{
    static TGridData data;
    return data;
}

namespace {

// A field's raw value as text (no display format), as the sheet receives it.
QString rawText(const QVariant &value)
{
    // A null value becomes an empty cell rather than a type's default text.
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        // A time of midnight is treated as a plain date and written without the time part.
        return t.time() == QTime(0, 0) ? t.date().toString(QStringLiteral("yyyy-MM-dd"))
                                       : t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        // The 'g' format with 15 significant digits writes 5.0 as "5" and keeps short decimals
        // such as 0.1 free of long binary tails.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

// The shortest decimal text of a number ("0.30" -> "0.3", "5.00" -> "5").
QString shortestText(const Decimal &value)
{
    QString text = value.toString();
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A negative zero such as "-0.00" trims to "-0" and is written as "0".
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Estimated row height of a wrapped text line across the table: one more line for each
// (table width / 310) bytes. A table narrower than one character counts as one character.
int wrappedHeight(const QString &text, int tableWidth, int perLine)
{
    const int charactersPerLine = std::max(1, tableWidth / 310);
    // For example, a width of 3100 gives 10 per line. A text of 25 GBK bytes then gives 25 / 10 =
    // 2 extra lines, so 2 * 400 + 400 = 1200.
    return GbkLength(text) / charactersPerLine * perLine + perLine;
}

CellFormat textFormat(int size, int hAlign, bool bold, bool wrap)
{
    CellFormat f;
    f.fontName = QStringLiteral("宋体");
    f.fontSize = size;
    f.bold = bold;
    f.wrap = wrap;
    f.hAlign = hAlign;
    f.vAlign = VAlignCenter;
    return f;
}

int pointSizeOf(const QFont &font)
{
    // A font sized in pixels reports a point size of -1, so it falls back to 9 points.
    return font.pointSize() > 0 ? font.pointSize() : 9;
}

} // namespace

PrintSheetResult BuildPrintSheet(Sheet &sheet, const TGridData &data, PrintSheetLayout *layoutOut)
{
    // Only a TDBGridEh is understood. Any other widget, or a null pointer, returns UnknownGrid
    // without touching the sheet.
    auto *grid = qobject_cast<TDBGridEh *>(data.grid.data());
    if (!grid)
        return PrintSheetResult::UnknownGrid;

    PrintSheetLayout layout;
    // The title, condition and extra heading always use rows 1, 2 and 3, and the header row sits
    // just above the data. With a title and a condition but no extra heading: 4 - 0 - 0 + 0 = 4,
    // so the header is row 3. With none of the three, data starts at row 2 under a header in row
    // 1.
    layout.firstDataRow = 4 - (data.title.isEmpty() ? 1 : 0) - (data.conditionLine.isEmpty() ? 1 : 0)
                          + (data.extraHeading.isEmpty() ? 0 : 1);
    layout.headerRow = layout.firstDataRow - 1;
    layout.columns = grid->columnCount();
    const int n = layout.columns, header = layout.headerRow, first = layout.firstDataRow;
    // The table width sums only the visible columns, in the same units passed to setColumnWidth
    // below, and feeds the wrapped-height estimates.
    for (int c = 0; c < n; ++c) {
        if (grid->isColumnVisible(c))
            layout.tableWidth += grid->columnWidth(c) * 38;
    }
    const int width = layout.tableWidth;

    // column widths and headers
    const int headerFormat = sheet.addFormat(textFormat(pointSizeOf(grid->titleFont()), HAlignCenter, true, true));
    // Sheet columns are 1-based while grid columns are 0-based. Hidden grid columns keep their
    // sheet column at width 0, so sheet column c always maps to grid column c - 1.
    for (int c = 1; c <= n; ++c) {
        if (grid->isColumnVisible(c - 1)) {
            sheet.setColumnWidth(c, grid->columnWidth(c - 1) * 38);
            sheet.setCell(header, c, grid->column(c - 1).title, headerFormat);
        } else {
            sheet.setColumnWidth(c, 0);
        }
    }
    // Gives every cell of the row one new format, merges the row across all n columns when there
    // is more than one, and puts the text in column 1.
    const auto mergedLine = [&](int row, const QString &text, const CellFormat &format) {
        const int id = sheet.addFormat(format);
        for (int c = 1; c <= std::max(1, n); ++c)
            sheet.setFormatId(row, c, id);
        if (n > 1)
            sheet.merge(QRect(1, row, n, 1));
        sheet.setText(row, 1, text);
    };
    // Row 2 gets a height of 400 here. A condition line below replaces it with its own wrapped
    // height.
    if (!data.title.isEmpty()) {
        sheet.setRowHeight(1, 600);
        sheet.setRowHeight(2, 400);
        mergedLine(1, data.title, textFormat(16, HAlignCenter, true, true));
    }
    if (!data.conditionLine.isEmpty()) {
        // The header row is raised to 500 whenever a condition line or an extra heading is
        // present.
        sheet.setRowHeight(header, 500);
        mergedLine(2, data.conditionLine, textFormat(11, HAlignLeft, false, true));
        sheet.setRowHeight(2, wrappedHeight(data.conditionLine, width, 400));
    }
    if (!data.extraHeading.isEmpty()) {
        sheet.setRowHeight(header, 500);
        mergedLine(3, data.extraHeading, textFormat(11, HAlignLeft, false, true));
        sheet.setRowHeight(3, wrappedHeight(data.extraHeading, width, 400));
    }
    sheet.defaultFontName = QStringLiteral("宋体");
    sheet.fixedRow = 1;
    // Every row through the header row is fixed, so headings and column titles stay in view while
    // scrolling.
    sheet.fixedRows = header;

    DataSet *ds = grid->dataSet();
    // With no open dataset or no records the sheet holds only the headings. Its size is still set
    // so the view can show them, and NoRows tells the window to report the empty result.
    if (!ds || !ds->isOpen() || ds->recordCount() == 0) {
        sheet.maxRow = std::max(1, header);
        sheet.maxColumn = std::max(1, n);
        layout.lastRow = header;
        if (layoutOut)
            *layoutOut = layout;
        return PrintSheetResult::NoRows;
    }

    // the rows: raw values, numbers to the right and shown in their column's display format
    // (the value stays the cell's text, so a saved workbook keeps numbers)
    const int cellSize = pointSizeOf(grid->font());
    const int leftFormat = sheet.addFormat(textFormat(cellSize, HAlignLeft, false, false));
    const int rightFormat = sheet.addFormat(textFormat(cellSize, HAlignRight, false, false));
    struct Source
    {
        int column;
        int field;
        int numberFormat; // the format of the column's numbers
        QString datePattern; // a date column: its dates as the grid shows them
    };
    std::vector<Source> sources;
    // This is indexed by 0-based grid column. Each entry starts as the plain right-aligned format
    // and is replaced for columns that have a display format, so the sums row can reuse the same
    // formats.
    std::vector<int> numberFormats(std::size_t(n), rightFormat);
    for (int c = 0; c < n; ++c) {
        if (!grid->isColumnVisible(c))
            continue;
        const int field = grid->fieldOfColumn(c);
        QString pattern = grid->column(c).displayFormat;
        // The column's own display format wins; the dataset field's format is used only when the
        // column has none.
        if (pattern.isEmpty() && field >= 0)
            pattern = ds->displayFormat(field);
        if (IsDatePattern(pattern)) {
            // business dates are texts of digits: no number format may take them
            sources.push_back({c + 1, field, leftFormat, pattern});
            continue;
        }
        if (!pattern.isEmpty()) {
            CellFormat f = textFormat(cellSize, HAlignRight, false, false);
            f.numberFormat = pattern;
            numberFormats[std::size_t(c)] = sheet.addFormat(f);
        }
        sources.push_back({c + 1, field, numberFormats[std::size_t(c)], QString()});
    }
    const int records = ds->recordCount();
    for (int p = 0; p < records; ++p) {
        // rowAt maps each position to the dataset's stored row, so the sheet follows the dataset's
        // position order. Sheet rows run from first to first + records - 1.
        const int row = ds->rowAt(p);
        const int sheetRow = first + p;
        for (const Source &s : sources) {
            if (!s.datePattern.isEmpty()) {
                const QString date =
                    s.field >= 0 ? FormatValue(ds->valueAt(row, s.field), s.datePattern) : QString();
                sheet.setCell(sheetRow, s.column, date.trimmed(), leftFormat);
                continue;
            }
            const QString text = s.field >= 0 ? rawText(ds->valueAt(row, s.field)).trimmed() : QString();
            // Non-numeric text is left-aligned. Numeric text takes the column's number format when
            // Decimal::parse accepts it, and the plain right format otherwise. The cell's text
            // stays the raw value either way.
            const int format = !IsNumericText(text)   ? leftFormat
                               : Decimal::parse(text) ? s.numberFormat
                                                      : rightFormat;
            sheet.setCell(sheetRow, s.column, text, format);
        }
    }
    int last = first + records - 1;

    // the sums row
    if (grid->hasFooterSums()) {
        ++last;
        for (int c = 0; c < n; ++c) {
            QString text;
            // A column without its own Sum footer still shows a sum when another column over the
            // same field name (ignoring case) has one. The first such column wins.
            int sumColumn = grid->column(c).footerKind == FooterKind::Sum ? c : -1;
            for (int k = 0; k < n && sumColumn < 0; ++k) {
                if (grid->column(k).footerKind == FooterKind::Sum
                    && grid->column(k).fieldName.compare(grid->column(c).fieldName, Qt::CaseInsensitive) == 0)
                    sumColumn = k;
            }
            int format = rightFormat;
            if (sumColumn >= 0) {
                // For example, a sum of 12.50 is written as "12.5" and formatted like the column's
                // numbers.
                text = shortestText(grid->footerSum(sumColumn));
                format = numberFormats[std::size_t(c)]; // as the column's numbers
            } else if (grid->column(c).footerKind == FooterKind::Text) {
                text = grid->column(c).footerText;
            }
            sheet.setCell(last, c + 1, text, format);
        }
    }

    // footer lines
    for (const QString *line : {&data.footer, &data.secondFooter, &data.thirdFooter}) {
        if (line->trimmed().isEmpty())
            continue;
        ++last;
        mergedLine(last, *line, textFormat(11, HAlignLeft, false, true));
        sheet.setRowHeight(last, wrappedHeight(*line, width, 300));
    }

    // finishing
    sheet.maxRow = last + 1;
    sheet.maxColumn = std::max(1, n);
    sheet.topRow = 1;
    sheet.leftColumn = 1;
    sheet.setRowHeights(first, last, 300);
    sheet.setRowHeight(last + 1, 2);
    sheet.showTabs = false;
    // Borders frame everything from the header row to the last row across all columns, inside and
    // outside.
    if (n > 0)
        sheet.setBorders(QRect(1, header, n, last - header + 1), true, true);
    sheet.printHeader.clear();
    sheet.printFooter.clear();
    sheet.showGridLines = false;
    sheet.allowInCellEditing = false;
    sheet.showEditBar = false;
    sheet.selection = QRect(1, 1, 1, 1);
    sheet.trimRows();
    layout.lastRow = last;
    if (layoutOut)
        *layoutOut = layout;
    return PrintSheetResult::Built;
}

// --- the window -------------------------------------------------------------------------------

TfrmPrintGrid::TfrmPrintGrid(const TGridData &data, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint),
      m_data(data)
{
    setObjectName(QStringLiteral("frmPrintGrid"));
    setWindowTitle(data.title.isEmpty() ? QApplication::applicationName() : data.title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_view = new TSheetView(&m_sheet, this);

    // Creates a text-only, auto-raised button whose tooltip and text are both the hint, connects
    // its click to the slot, and returns it.
    const auto tool = [&](const char *name, const QString &hint, auto slot) {
        auto *b = new QToolButton(toolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setText(hint);
        b->setAutoRaise(true);
        toolBar->addWidget(b);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    tool("ToolBtnOpen", QStringLiteral("打开文件"), &TfrmPrintGrid::ToolBtnOpenClick);
    tool("ToolBtnSave", QStringLiteral("保存文件"), &TfrmPrintGrid::ToolBtnSaveClick);
    // This button reruns FormShow, building the sheet from the grid again.
    tool("ToolBtnReply", QStringLiteral("重新统计"), &TfrmPrintGrid::FormShow);
    toolBar->addSeparator();
    tool("ToolBtnSetPrinter", QStringLiteral("打印设置"), &TfrmPrintGrid::ToolBtnSetPrinterClick);
    tool("ToolBtnPrint", QStringLiteral("打印"), &TfrmPrintGrid::ToolBtnPrintClick);
    tool("ToolBtnExit", QStringLiteral("退出"), &QDialog::close);
    toolBar->addSeparator();
    toolBar->addWidget(new QLabel(QStringLiteral("显示比例："), toolBar));
    m_scale = new QComboBox(toolBar);
    m_scale->setObjectName(QStringLiteral("cmbScale"));
    m_scale->addItems({QStringLiteral("10"), QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("75"),
                       QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("200"), QStringLiteral("400")});
    // No scale is selected at the start. A scale applies through setScalePercent only when the
    // user activates an item.
    m_scale->setCurrentIndex(-1);
    toolBar->addWidget(m_scale);
    toolBar->addWidget(new QLabel(QStringLiteral("%"), toolBar));
    connect(m_scale, &QComboBox::activated, this, [this](int i) { setScalePercent(m_scale->itemText(i).toInt()); });
    toolBar->addSeparator();
    tool("ToolBtnFont", QStringLiteral("设置字体"), &TfrmPrintGrid::ToolBtnFontClick);
    // Toolbar alignment also turns on wrapping and bottom alignment, while the menu entries below
    // change only the horizontal alignment.
    tool("ToolBtnLeft", QStringLiteral("左对齐"), [this] { setHorizontalAlignment(HAlignLeft, true); });
    tool("ToolBtnCenter", QStringLiteral("居中"), [this] { setHorizontalAlignment(HAlignCenter, true); });
    tool("ToolBtnRight", QStringLiteral("右对齐"), [this] { setHorizontalAlignment(HAlignRight, true); });
    toolBar->addSeparator();
    tool("ToolBtnGeneral", QStringLiteral("一般格式"), [this] { setNumberFormat(SheetGeneralFormat); });
    tool("ToolBtnCurrency", QStringLiteral("货币格式"), [this] { setNumberFormat(SheetCurrencyFormat); });
    tool("ToolBtnPercent", QStringLiteral("千分符格式"), [this] { setNumberFormat(SheetPercentFormat); });
    tool("ToolBtnFixed", QStringLiteral("百分数格式"), [this] { setNumberFormat(SheetThousandsFormat); });
    toolBar->addSeparator();
    tool("ToolBtnNoBorder", QStringLiteral("清除边框"), &TfrmPrintGrid::clearBorders);
    tool("ToolBtnFillBorder", QStringLiteral("生成内外边框"), [this] { setBorders(true, true); });
    tool("ToolBtnBorder", QStringLiteral("生成外边框"), [this] { setBorders(true, false); });
    tool("ToolBtnCenterBorder", QStringLiteral("生成内边框"), [this] { setBorders(false, true); });

    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = menuBar->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(QStringLiteral("打开(&O)"), this, &TfrmPrintGrid::ToolBtnOpenClick);
    file->addAction(QStringLiteral("保存(&S)"), this, &TfrmPrintGrid::ToolBtnSaveClick);
    file->addSeparator();
    file->addAction(QStringLiteral("退出(&X)"), this, &QDialog::close);
    QMenu *format = menuBar->addMenu(QStringLiteral("格式(&O)"));
    format->addAction(QStringLiteral("字体(&F)..."), this, &TfrmPrintGrid::ToolBtnFontClick);
    QMenu *horizontal = format->addMenu(QStringLiteral("水平对齐方式(&H)"));
    horizontal->addAction(QStringLiteral("左对齐(&L)"), this, [this] { setHorizontalAlignment(HAlignLeft, false); });
    horizontal->addAction(QStringLiteral("居中(&M)"), this, [this] { setHorizontalAlignment(HAlignCenter, false); });
    horizontal->addAction(QStringLiteral("右对齐(&R)"), this, [this] { setHorizontalAlignment(HAlignRight, false); });
    QMenu *vertical = format->addMenu(QStringLiteral("垂直对齐方式(&V)"));
    vertical->addAction(QStringLiteral("上对齐(&T)"), this, [this] { setVerticalAlignment(VAlignTop); });
    vertical->addAction(QStringLiteral("居中(&M)"), this, [this] { setVerticalAlignment(VAlignCenter); });
    vertical->addAction(QStringLiteral("下对齐(&B)"), this, [this] { setVerticalAlignment(VAlignBottom); });
    format->addSeparator();
    format->addAction(QStringLiteral("普通格式(G)"), this, [this] { setNumberFormat(SheetGeneralFormat); });
    format->addAction(QStringLiteral("货币格式(&C)"), this, [this] { setNumberFormat(SheetCurrencyFormat); });
    format->addAction(QStringLiteral("百分数(&P)"), this, [this] { setNumberFormat(SheetPercentFormat); });
    format->addAction(QStringLiteral("千位分隔符(&S)"), this, [this] { setNumberFormat(SheetThousandsFormat); });
    menuBar->addAction(QStringLiteral("退出(&X)"), this, &QDialog::close);

    layout->setMenuBar(menuBar);
    layout->addWidget(toolBar);
    layout->addWidget(m_view, 1);
    resize(900, 600);
}

void TfrmPrintGrid::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The sheet is built only on the first show, so later show events keep the edits made in the
    // sheet.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmPrintGrid::FormShow()
{
    // The old sheet component could start from a template file ("F1Book.vts") of its own
    // format; this sheet has no such template and always starts from the cells it holds.
    const PrintSheetResult result = BuildPrintSheet(m_sheet, m_data);
    // UnknownGrid leaves the view as it was. NoRows first reloads the view so the headings are
    // visible behind the message.
    switch (result) {
    case PrintSheetResult::UnknownGrid:
        ShowMessageDetail(QStringLiteral("提示"), QStringLiteral("参数Grid传入有误！或无法识别的Grid"), QString(), 0);
        return;
    case PrintSheetResult::NoRows:
        m_view->reload();
        ShowError(QStringLiteral("没有您要的统计结果！"));
        return;
    case PrintSheetResult::Built:
        break;
    }
    // m_built marks a sheet that ends with the spacer row, which lastSavedRow leaves out. The
    // RollBack statement runs only on this path.
    m_built = true;
    m_view->reload();
    ExecSql(QStringLiteral("RollBack"));
}

int TfrmPrintGrid::lastSavedRow() const
{
    // For example, a built sheet whose last row is 20 has maxRow 21, so rows up to 20 are saved.
    // The result is never below 1. A sheet loaded from a file uses maxRow as it is.
    return m_built ? std::max(1, m_sheet.maxRow - 1) : m_sheet.maxRow;
}

void TfrmPrintGrid::applyFont(const QFont &font)
{
    for (const QRect &area : m_view->selectedAreas()) {
        // The change is applied cell by cell to each selected rectangle. A font without a point
        // size keeps each cell's own size.
        m_sheet.changeFormats(area, [&](CellFormat &f, int, int) {
            f.fontName = font.family();
            f.fontSize = font.pointSize() > 0 ? font.pointSize() : f.fontSize;
            f.bold = font.bold();
            f.italic = font.italic();
            f.underline = font.underline();
            f.strikeOut = font.strikeOut();
        });
    }
    m_view->refreshCells();
}

void TfrmPrintGrid::setHorizontalAlignment(int code, bool wrapAndBottom)
{
    for (const QRect &area : m_view->selectedAreas()) {
        m_sheet.changeFormats(area, [&](CellFormat &f, int, int) {
            f.hAlign = code;
            if (wrapAndBottom) {
                f.wrap = true;
                f.vAlign = VAlignBottom;
            }
        });
    }
    m_view->refreshCells();
}

void TfrmPrintGrid::setVerticalAlignment(int code)
{
    for (const QRect &area : m_view->selectedAreas())
        m_sheet.changeFormats(area, [&](CellFormat &f, int, int) { f.vAlign = code; });
    m_view->refreshCells();
}

void TfrmPrintGrid::setNumberFormat(const QString &format)
{
    for (const QRect &area : m_view->selectedAreas())
        m_sheet.changeFormats(area, [&](CellFormat &f, int, int) { f.numberFormat = format; });
    m_view->refreshCells();
}

void TfrmPrintGrid::setBorders(bool outer, bool inner)
{
    for (const QRect &area : m_view->selectedAreas())
        m_sheet.setBorders(area, outer, inner);
    m_view->refreshCells();
}

void TfrmPrintGrid::clearBorders()
{
    for (const QRect &area : m_view->selectedAreas())
        m_sheet.clearBorders(area);
    m_view->refreshCells();
}

void TfrmPrintGrid::setScalePercent(int percent)
{
    // Zero or negative values are ignored; 150 becomes a zoom factor of 1.5.
    if (percent > 0)
        m_view->setZoom(percent / 100.0);
}

bool TfrmPrintGrid::openFile(const QString &fileName)
{
    // The file loads into a separate sheet, so a failed load or an empty name leaves the current
    // sheet untouched. A loaded sheet has no spacer row, which is why m_built is cleared.
    Sheet loaded;
    if (fileName.isEmpty() || !LoadSheetXlsx(loaded, fileName))
        return false;
    m_sheet = std::move(loaded);
    m_built = false;
    m_view->reload();
    return true;
}

bool TfrmPrintGrid::saveFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    // A name ending in .pdf, in any case, prints the sheet to a PDF file using the page layout
    // chosen in print setup. Any other name saves a workbook up to lastSavedRow.
    if (QFileInfo(fileName).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(fileName);
        pdf.setPageLayout(m_printer.pageLayout());
        return printTo(&pdf);
    }
    return SaveSheetXlsx(m_sheet, lastSavedRow(), fileName);
}

bool TfrmPrintGrid::printTo(QPrinter *printer)
{
    // Printing from a copy leaves m_sheet's maxRow, and so the sheet on screen, unchanged.
    Sheet printed = m_sheet;
    printed.maxRow = lastSavedRow();
    return PrintSheet(printed, printer);
}

void TfrmPrintGrid::ToolBtnOpenClick()
{
    // A cancelled dialog gives an empty name, which openFile rejects.
    const QString name = ChooseFileToOpen(this, QStringLiteral("Excel 工作簿 (*.xlsx)"));
    openFile(name);
}

void TfrmPrintGrid::ToolBtnSaveClick()
{
    QString filter;
    QString name =
        ChooseFileToSave(this, QStringLiteral("Excel 工作簿 (*.xlsx);;PDF 文件 (*.pdf)"), &filter);
    if (name.isEmpty())
        return;
    // A name without a suffix takes the extension of the filter chosen in the dialog.
    if (QFileInfo(name).suffix().isEmpty())
        name += filter.contains(QStringLiteral("pdf")) ? QStringLiteral(".pdf") : QStringLiteral(".xlsx");
    saveFile(name);
}

void TfrmPrintGrid::ToolBtnFontClick()
{
    // The font dialog starts from the current cell's format.
    const QPoint cell = m_view->currentCell();
    const CellFormat &f = m_sheet.format(cell.x(), cell.y());
    QFont initial(f.fontName, f.fontSize);
    initial.setBold(f.bold);
    initial.setItalic(f.italic);
    initial.setUnderline(f.underline);
    initial.setStrikeOut(f.strikeOut);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, this);
    if (ok)
        applyFont(font);
}

void TfrmPrintGrid::ToolBtnSetPrinterClick()
{
    // Page settings stay in m_printer and are reused by printing and by PDF saving.
    QPageSetupDialog dialog(&m_printer, this);
    dialog.exec();
}

void TfrmPrintGrid::ToolBtnPrintClick()
{
    QPrintDialog dialog(&m_printer, this);
    // The sheet is printed only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        printTo(&m_printer);
}

// --- PrintGrid --------------------------------------------------------------------------------

void PrintGrid(QWidget *grid, const QString &title, const QString &conditionLine, const QString &footer,
               const QString &secondFooter, const QString &extraHeading, const QString &thirdFooter)
{
    // The shared data is filled first, so the window and any later reader of PrintGridData see
    // this call's grid and texts.
    TGridData &data = PrintGridData();
    data.grid = grid;
    data.title = title;
    data.conditionLine = conditionLine;
    data.footer = footer;
    data.secondFooter = secondFooter;
    data.extraHeading = extraHeading;
    data.thirdFooter = thirdFooter;
    // The application's override cursor shape is remembered so it can be put back after the modal
    // window closes.
    const QCursor *before = QApplication::overrideCursor();
    const bool hadCursor = before != nullptr;
    const Qt::CursorShape shape = hadCursor ? before->shape() : Qt::ArrowCursor;
    {
        // The window lives in its own block so it is destroyed before the cursor is restored.
        TfrmPrintGrid window(data, QApplication::activeWindow());
        window.setWindowState(Qt::WindowMaximized);
        window.exec();
    }
    // A cursor is restored only if one was active before. Its shape is changed if an override
    // still exists, or set again otherwise.
    if (hadCursor) {
        if (QApplication::overrideCursor())
            QApplication::changeOverrideCursor(shape);
        else
            QApplication::setOverrideCursor(shape);
    }
}
