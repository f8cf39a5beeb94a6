#pragma once

#include "templates/TemplateLayout.h"

#include <QDialog>
#include <QList>
#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPrinter;
class QScrollArea;
class QToolButton;
class TemplatePageView;

// Printing and PDF of a laid-out document: pages drawn one at a time on the device (page
// numbers from 0). `progress` is told each page before it is drawn; false stops.
bool PrintTemplateDocument(const TemplateDocument &document, QPrinter &printer,
                           const QList<int> &pages,
                           const std::function<bool(int done, int total, int page)> &progress = {});
bool WriteTemplatePdf(const TemplateDocument &document, const QString &fileName,
                      QString *error = nullptr);
bool WriteTemplateXlsx(const TemplateDocument &document, const QString &fileName,
                       QString *error = nullptr);
// The printer set up for the document's paper: size, orientation, no margins.
void SetUpTemplatePrinter(const TemplateDocument &document, QPrinter &printer);

// A page range as typed in the page range dialog: "a-b", "n" or empty (all); a part that is
// no number counts as 1. Pages counted from 1, clamped to the document.
QList<int> PagesOfRange(const QString &range, int pageCount);

// The print preview of a document ("打印预览"): thumbnails, the page at a zoom, paging,
// printing (all, current, a range), printer set-up, PDF and, when the template allows it,
// the spreadsheet export. Pages are drawn when shown, never all in advance.
class TFrm_Tpl_Preview : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Tpl_Preview(TemplateDocument document, bool exportAllowed,
                              QWidget *parent = nullptr);
    ~TFrm_Tpl_Preview() override;

    int currentPage() const { return m_page; } // from 0
    int pageCount() const { return int(m_document.pages.size()); }
    void goToPage(int page);
    // Zoom list entry (0 whole page, 1 page width, 2 page height, then percentages).
    void applyZoomEntry(int entry);
    double zoom() const { return m_zoom; }
    const TemplateDocument &document() const { return m_document; }
    // The window was closed by "重新查询统计".
    bool refreshRequested() const { return m_refresh; }

    // Where print and export go, replaceable by the tests (default: the dialogs).
    std::function<QString(const QString &filter)> chooseFile;

private:
    void buildActions();
    void printPages(const QList<int> &pages);
    void printRange();
    void exportSheet();
    void exportPdf();
    void showPage();
    void updateZoomList();
    void resizeEvent(QResizeEvent *event) override;

    TemplateDocument m_document;
    QPrinter *m_printer;
    TemplatePageView *m_view;
    QScrollArea *m_scroll;
    QListWidget *m_thumbs;
    QComboBox *m_zoomList;
    QLineEdit *m_pageEdit;
    int m_page = 0;
    double m_zoom = 1.0;
    int m_zoomEntry = 5;
    bool m_refresh = false;
    bool m_printing = false;
};

// Loads the template, asks its parameters, lays it out and shows the preview modally
// (again after "重新查询统计"). False when the template could not be loaded or the
// parameters were cancelled.
bool ShowTemplatePreview(const QString &systemCode, int templateId);
