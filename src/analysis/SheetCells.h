#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The cells of one worksheet as the settlement import takes them: every cell by position as
// text, as a person reads it in the spreadsheet program. Numbers in plain decimal form
// rounded to the 15 digits a spreadsheet keeps (150, 150.5, 0.1, 0.0000001), a cell
// formatted as a date as YYYYMMDD text (the form the comparison compares), a time as
// HH:MM:SS, a formula as its cached value.
struct SheetCells
{
    QString sheetName;            // the sheet that was read
    QStringList sheetNames;       // every sheet of the workbook, in order
    bool fellBackToFirst = false; // no sheet carried the wanted name: the first one was read
    int uncachedFormulas = 0;     // formulas without a cached value (read as empty)
    QList<QStringList> rows;      // sheet row 1 first; rows may be shorter than columnCount
    int columnCount = 0;
    // a cell came for a row already handed to the row sink (rows out of order in the file):
    // what the sink was given is not the whole row, `rows` is
    bool rowsChangedAfterHandOver = false;

    QString cell(int row, int column) const
    {
        return row >= 0 && column >= 0 && row < rows.size() && column < rows[row].size()
                   ? rows[row][column]
                   : QString();
    }
};

// Hands each row of the sheet over while the reading goes on, as soon as the reader has it
// whole: its 1-based sheet row and its cells as they stand then (trailing empty cells not
// yet trimmed). Called on the reading thread, in the order of the file; rows it never sees
// (a sheet without row elements) are only in the result. False stops the reading.
using SheetRowSink = std::function<bool(int sheetRow, const QStringList &cells)>;

// Reads the sheet named `wantedSheet` of the workbook at `path` (.xls through FreeXL,
// .xlsx through the project's zip reader; the kind is taken from the file's first bytes),
// or the first sheet when none has that name. False with the reason, in the operator's
// words, when the file is no workbook, is damaged, protected by a password or empty of
// sheets.
bool ReadSheetCells(const QString &path, const QString &wantedSheet, SheetCells *cells,
                    QString *error, const SheetRowSink &sink = {});

// The workbook kinds ReadSheetCells knows by their first bytes.
enum class SheetFileKind
{
    Unknown,
    Xls,
    Xlsx,
    EncryptedOffice
};
SheetFileKind SheetFileKindOf(const QString &path);

// The text of a number as the import writes it: 15 significant digits, no exponent, no
// trailing zeros ("150", "0.1", "0.0000001", "-12.5").
QString SheetNumberText(double value);
// The date of a spreadsheet serial number (1900 system with its phantom 29 February, or
// the 1904 system) as YYYYMMDD, and the time of day of its fraction as HH:MM:SS.
QString SheetSerialDate(double serial, bool system1904);
QString SheetSerialTime(double serial);
// True for a number format code that shows a date (y, m with d, d) and false for times
// only, numbers and texts; quoted text, escapes and [colour]/[$-locale] parts are skipped.
bool IsDateFormatCode(const QString &code);
bool IsTimeFormatCode(const QString &code);

// Internal readers, one per kind.
bool ReadXlsCells(const QString &path, const QString &wantedSheet, SheetCells *cells,
                  QString *error, const SheetRowSink &sink = {});
bool ReadXlsxCells(const QString &path, const QString &wantedSheet, SheetCells *cells,
                   QString *error, const SheetRowSink &sink = {});

// What the cells of an .xlsx worksheet part are read against: the workbook's shared
// strings, what the number format of each cell style shows and the date system.
struct SheetXlsxContext
{
    enum Kind
    {
        Number,
        Date,
        Time
    };
    QStringList sharedStrings;
    QList<int> styleKinds; // a Kind per cell style (cellXfs), in order
    bool system1904 = false;
};
// Reads the cells of one worksheet part (xl/worksheets/sheetN.xml) into cells->rows. False
// with the reason when the XML is not well formed where the cells are.
bool ReadXlsxSheetXml(const QByteArray &xml, const SheetXlsxContext &context, SheetCells *cells,
                      QString *error, const SheetRowSink &sink = {});
