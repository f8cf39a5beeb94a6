// Excel 97-2003 workbooks (.xls) read with FreeXL.
#include "analysis/SheetCells.h"

#include <freexl.h>

namespace {

// Closes the FreeXL handle on every way out.
struct XlsHandle
{
    // Null until freexl_open hands back a handle; the destructor closes only a non-null one, so
    // every early return below releases the workbook.
    const void *handle = nullptr;
    ~XlsHandle()
    {
        if (handle)
            freexl_close(handle);
    }
};

// Turns one FreeXL cell into the text the callers compare: integers in decimal, doubles through
// SheetNumberText, text cells as UTF-8, dates and date-times as the eight digits of their day,
// times as FreeXL gives them, and any other type (an empty or error cell) as an empty string.
QString cellText(const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return SheetNumberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(v.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
        // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS": the day, as the comparison compares it
        return QString::fromLatin1(v.value.text_value).left(10).remove(u'-');
    case FREEXL_CELL_TIME:
        return QString::fromLatin1(v.value.text_value);
    default:
        return QString();
    }
}

} // namespace

// Fills cells from one worksheet. Every sheet name is appended to sheetNames, and the wanted sheet
// (or the first, with fellBackToFirst set) is read row by row. Each finished row is appended to
// cells->rows and then passed to sink with its 1-based number. A false from sink, an unreadable
// cell or a damaged sheet stops the read with *error set and false returned.
bool ReadXlsCells(const QString &path, const QString &wantedSheet, SheetCells *cells,
                  QString *error, const SheetRowSink &sink)
{
    XlsHandle xls;
    const int opened = freexl_open(path.toLocal8Bit().constData(), &xls.handle);
    if (opened != FREEXL_OK) {
        *error = QStringLiteral("工作簿已损坏或不是Excel 97-2003工作簿（FreeXL %1）：%2")
                     .arg(opened)
                     .arg(path);
        return false;
    }
    // FreeXL stops at the FILEPASS record of a workbook saved with a password (its cells
    // are encrypted) and answers "opened" without a handle
    if (!xls.handle) {
        *error = QStringLiteral("工作簿有密码保护，请在Excel中取消密码后再导入：%1").arg(path);
        return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        *error = QStringLiteral("工作簿有密码保护，请在Excel中取消密码后再导入：%1").arg(path);
        return false;
    }
    unsigned int sheetCount = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK ||
        sheetCount == 0) {
        *error = QStringLiteral("工作簿中没有工作表：%1").arg(path);
        return false;
    }
    int chosen = -1;
    // Sheet indices are passed to FreeXL as unsigned short, so the loop stops below 65535 whatever
    // count the file claims.
    for (unsigned int i = 0; i < sheetCount && i < 65535; ++i) {
        const char *name = nullptr;
        // A sheet whose name FreeXL cannot give is left out of sheetNames.
        if (freexl_get_worksheet_name(xls.handle, (unsigned short)i, &name) != FREEXL_OK || !name)
            continue;
        cells->sheetNames.append(QString::fromUtf8(name));
        if (chosen < 0 && cells->sheetNames.last() == wantedSheet)
            chosen = int(i);
    }
    if (chosen < 0) {
        chosen = 0;
        cells->fellBackToFirst = true;
    }
    cells->sheetName = cells->sheetNames.value(chosen);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls.handle, (unsigned short)chosen) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) {
        *error = QStringLiteral("工作表“%1”无法读取：%2").arg(cells->sheetName, path);
        return false;
    }
    // An Excel 97-2003 sheet holds at most 65536 rows of 256 columns; larger dimensions are
    // a damaged file's, and would have the rows' room reserved for nothing.
    if (rows > 65536 || columns > 256) {
        *error = QStringLiteral("工作表“%1”已损坏（%2行%3列超出Excel 97-2003工作表的范围）：%4")
                     .arg(cells->sheetName)
                     .arg(rows)
                     .arg(columns)
                     .arg(path);
        return false;
    }
    // The bounds checked above keep this reservation to at most 65536 rows.
    cells->rows.reserve(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList row;
        row.reserve(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            // Rows and columns are 0-based here; the error below reports them 1-based, as Excel
            // numbers them.
            const int got = freexl_get_cell_value(xls.handle, r, c, &value);
            if (got != FREEXL_OK) {
                *error = QStringLiteral("工作表“%1”第%2行第%3列无法读取（FreeXL %4）：%5")
                             .arg(cells->sheetName)
                             .arg(r + 1)
                             .arg(c + 1)
                             .arg(got)
                             .arg(path);
                return false;
            }
            row.append(cellText(value));
        }
        cells->rows.append(row);
        // The row is already stored in cells before sink sees it; sink gets r + 1, the 1-based row
        // number.
        if (sink && !sink(int(r) + 1, row)) {
            *error = QStringLiteral("读取已取消：%1").arg(path);
            return false;
        }
    }
    return true;
}
