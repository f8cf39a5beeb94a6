#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The program's file dialogs. Qt's own dialog writes the files' dates in the desktop's
// locale, which on a workstation set up in English (or "C") is not the operators'; these
// show them in the program's locale (QLocale(), zh_CN from the start on).

// A dialog to open (`save` false) or save a file, not yet shown; the caller owns it.
QFileDialog *MakeFileDialog(QWidget *parent, const QString &filter, bool save);
// Shown modally; the chosen file, or empty when cancelled. `selectedFilter` receives the
// filter in force.
QString ChooseFileToOpen(QWidget *parent, const QString &filter);
QString ChooseFileToSave(QWidget *parent, const QString &filter, QString *selectedFilter = nullptr);
