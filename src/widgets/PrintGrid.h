#pragma once

#include "widgets/Sheet.h"

#include <QDialog>
#include <QPointer>
#include <QPrinter>
#include <QString>

class QComboBox;
class QToolButton;
class QWidget;

// The print request: the texts around the table and the grid to copy.
struct TGridData
{
    QString title;         // row 1
    QString conditionLine; // row 2
    QString extraHeading;  // row 3 when given
    QString footer;
    QString secondFooter;
    QString thirdFooter;
    QPointer<QWidget> grid;
};

// The request of the last PrintGrid call.
TGridData &PrintGridData();

// The rows of the print table for a request.
struct PrintSheetLayout
{
    int firstDataRow = 4; // R
    int headerRow = 3;    // R - 1
    int columns = 0;      // N, hidden columns included
    int tableWidth = 0;   // W, in width units
    int lastRow = 0;      // the last row written
};

enum class PrintSheetResult { Built, UnknownGrid, NoRows };

// Writes the print table of `data` into `sheet` (over what is there): titles, headers, one
// row per record with the fields' raw values, the sums row, the footer lines, sizes and
// borders. Stops after the headers when the data set has no rows.
PrintSheetResult BuildPrintSheet(Sheet &sheet, const TGridData &data, PrintSheetLayout *layout = nullptr);

// The print window: the sheet built from the grid, shown maximised, with fonts, alignment,
// borders, number formats, zoom, printing and files.
class TfrmPrintGrid : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrintGrid(const TGridData &data, QWidget *parent = nullptr);

    Sheet &sheet() { return m_sheet; }
    TSheetView *view() const { return m_view; }
    QPrinter &printer() { return m_printer; }
    // The last row a save writes (the spacer row below the table is left out).
    int lastSavedRow() const;

    // Builds the sheet from the grid (on show and "重新统计").
    void FormShow();
    // Operations of the toolbar and menu on the selection.
    void applyFont(const QFont &font);
    void setHorizontalAlignment(int code, bool wrapAndBottom);
    void setVerticalAlignment(int code);
    void setNumberFormat(const QString &format);
    void setBorders(bool outer, bool inner);
    void clearBorders();
    void setScalePercent(int percent);
    // Files and printing; false when nothing was done (cancel or failure, not reported).
    bool openFile(const QString &fileName);
    bool saveFile(const QString &fileName);
    bool printTo(QPrinter *printer);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QToolButton *addTool(const char *name, const QString &hint);
    void ToolBtnOpenClick();
    void ToolBtnSaveClick();
    void ToolBtnFontClick();
    void ToolBtnSetPrinterClick();
    void ToolBtnPrintClick();

    TGridData m_data;
    Sheet m_sheet;
    TSheetView *m_view;
    QComboBox *m_scale;
    QPrinter m_printer;
    bool m_shown = false;
    bool m_built = false; // the sheet ends with the spacer row of a built table
};

// Prints a grid through the print window (modal, maximised): the grid, the title, the
// condition line, the footer lines and the extra heading.
void PrintGrid(QWidget *grid, const QString &title, const QString &conditionLine, const QString &footer,
               const QString &secondFooter = QString(), const QString &extraHeading = QString(),
               const QString &thirdFooter = QString());
