#pragma once

class QWidget;
class QString;

// Widens the shown columns of a data grid so that every title and cell text fits: a column
// narrower than font size x longest GBK byte length x 75 / 100 pixels gets that width, and
// wider still when the longest texts, drawn in the grid's font, need more; nothing is
// narrowed. Floating-point values count in "#,##0.00". Other widgets and grids whose data
// set is not open are left alone. Numbers, dates and texts of few distinct values are read
// from their extremes / distinct values; other texts in one pass that decodes only the rows
// that may be among the longest.
void FitColumnWidths(QWidget *grid);

// GBK bytes of a text, fast for plain ASCII.
int GbkLength(const QString &text);
