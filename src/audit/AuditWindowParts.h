#pragma once

#include "db/DbError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DataSet;
class QEvent;
class QHBoxLayout;
class QPushButton;
class QKeyEvent;
class QObject;
class QSplitter;
class QWidget;
class TDBGridEh;
class TExpandComboBox;
class TInputEditBDE;

// What the inpatient and the outpatient audit windows do alike: the operator's rights and
// centre lists, the centre boxes, the entry of results over the cost grid, the size mode.

// The toolbar of an audit window, its buttons added to `bar` and named as the tests find
// them; "退出(&T)" closes the window, the others are the window's to connect.
struct AuditToolbar
{
    QPushButton *query, *filter, *size, *columns, *print;
};
AuditToolbar MakeAuditToolbar(QWidget *window, QHBoxLayout *bar);

// The window's stored grid layouts. A lost connection is handed back for the set-up to fail
// with; without stored layouts the built-in ones stay.
std::optional<DbError> LoadAuditGridLayouts(QWidget *window);

// The operator's audit centre list (YBSHQX, big-centre codes) and the rights of the modules
// Q18 (cost details), Q19 (own department) and Q20 (all), each "Y" or "N".
struct AuditRights
{
    QString centreList;
    QString detail = QStringLiteral("N");
    QString dept = QStringLiteral("N");
    QString all = QStringLiteral("N");
};
AuditRights ReadAuditRights(DataSet &share, qint64 operatorId);

// Empties the three centre boxes to "全部" and fills 医保中心 and 大中心 with the centres of
// every insured fee category (within the centre list under right control). Returns the fee
// category the lists are queried with: the last one.
QString FillCentreLists(TExpandComboBox *centre, TExpandComboBox *category,
                        TExpandComboBox *bigCentre, const QString &centreList);
// A big centre chosen: 医保中心 holds every centre of it, 医保类别 is emptied.
void BigCentreChosen(DataSet &share, TExpandComboBox *bigCentre, TExpandComboBox *centre,
                     TExpandComboBox *category);
// A centre chosen: 医保类别 holds its insured categories.
void CentreChosen(DataSet &share, TExpandComboBox *centre, TExpandComboBox *category);

// The check of the current cost line before the cursor leaves it: a result of the valid form
// ("审核结果格式不对!") and a deduction within 0 … the line's amount (the item named; the
// cursor goes to the amount once the grid has settled). False when the line must not be left.
bool CheckCurrentAuditLine(DataSet &lines, TDBGridEh *grid);
// The cursor on the current line's deducted amount.
void FocusDeduction(DataSet &lines, TDBGridEh *grid);
// Results typed but not saved: asks whether to save them (`save`), drops them, or keeps the
// window where it is (false).
bool SettleUnsavedAuditResults(DataSet &lines, const std::function<bool()> &save);

// The results offered by the result column's pick list.
QStringList AuditResultPickList();

// Entering results in a cost grid: Enter moves on as Tab does, Space on the result column
// places the reason list over the cell, Space in the reason list opens it and Enter goes back
// to the grid. True when the key was taken.
bool AuditGridKey(QObject *watched, QKeyEvent *key, TDBGridEh *grid, TInputEditBDE *reason,
                  int resultColumn, bool hasLines);

// The size mode's cursor on both grids.
void SetSizeModeCursor(bool on, TDBGridEh *upper, TDBGridEh *lower);
// In size mode a mouse button released over the upper grid moves the divider 40 pixels down,
// over the lower grid 40 pixels up, as long as the shrinking side keeps 80. True when moved.
bool MoveDividerBySizeMode(QObject *watched, QSplitter *split, TDBGridEh *upper, QWidget *lowerPane,
                           TDBGridEh *lower);
