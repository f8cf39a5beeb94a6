/*
 * Shows a laid-out template document for printing and exports it as printed pages, PDF or a
 * spreadsheet. Every output path draws each page through PaintTemplatePage on a painter scaled
 * from page units to device pixels; those units are tenths of a millimetre, since 254 of them make
 * an inch. The preview window keeps three pieces of state: the current page, the zoom factor and
 * the chosen zoom list entry. goToPage clamps the page and showPage brings the view, the page edit
 * and the thumbnail list into line with it. ShowTemplatePreview runs a loop of loading, laying out
 * and previewing, and it repeats that loop only when the window is closed by the refresh action.
 */
#include "templates/TFrm_Tpl_Preview.h"

#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "templates/TFrm_Tpl_ParamValue.h"
#include "templates/TPrintTemplate.h"
#include "widgets/FileDialogs.h"
#include "widgets/Sheet.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

// --- printing

void SetUpTemplatePrinter(const TemplateDocument &document, QPrinter &printer)
{
    // The page size is always given short side first, and orientation comes only from
    // document.landscape, never from which side is longer: with landscape false, a 297×210 paper
    // becomes a 210×297 portrait page.
    const QSizeF portrait(std::min(document.paper.width(), document.paper.height()),
                          std::max(document.paper.width(), document.paper.height()));
    printer.setPageSize(QPageSize(portrait, QPageSize::Millimeter));
    printer.setPageOrientation(document.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Full page with zero margins puts the painter's origin at the paper corner instead of the
    // printable area, so page coordinates match the sheet.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("Velmora科技票据打印"));
}

namespace {

// Uses one painter over the whole device; progress is asked before each page, and if it returns
// false the loop stops but the painter is still ended, so a stop is reported by end()'s result
// rather than as false.
bool paintPages(const TemplateDocument &document, QPagedPaintDevice &device, int resolution,
                const QList<int> &pages, const std::function<bool(int, int, int)> &progress)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < pages.size(); ++i) {
        if (progress && !progress(i, int(pages.size()), pages[i]))
            break;
        // begin() already opens the first page, so newPage is called only between pages; calling
        // it before page 0 would leave a blank first sheet.
        if (i > 0)
            device.newPage();
        // save/restore keeps the scale from compounding across pages.
        painter.save();
        // Converts tenths of a millimetre to device dots: at 600 dpi one unit is 600/254 ≈ 2.36
        // dots, so a 210 mm width (2100 units) is about 4961 dots.
        painter.scale(resolution / 254.0, resolution / 254.0);
        PaintTemplatePage(painter, document.pages[pages[i]]);
        painter.restore();
    }
    return painter.end();
}

QList<int> allPages(const TemplateDocument &document)
{
    QList<int> pages;
    for (int i = 0; i < document.pages.size(); ++i)
        pages.append(i);
    return pages;
}

} // namespace

bool PrintTemplateDocument(const TemplateDocument &document, QPrinter &printer,
                           const QList<int> &pages,
                           const std::function<bool(int, int, int)> &progress)
{
    // An empty list returns false before the painter is begun.
    if (pages.isEmpty())
        return false;
    return paintPages(document, printer, printer.resolution(), pages, progress);
}

bool WriteTemplatePdf(const TemplateDocument &document, const QString &fileName, QString *error)
{
    // The PDF resolution is fixed at 600 dpi whatever printer is set up; paintPages scales from it
    // the same way as for a printer.
    QPdfWriter writer(fileName);
    writer.setResolution(600);
    writer.setTitle(QStringLiteral("Velmora科技票据打印"));
    const QSizeF portrait(std::min(document.paper.width(), document.paper.height()),
                          std::max(document.paper.width(), document.paper.height()));
    writer.setPageLayout(
        QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                    document.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // Checked before painting so the painter is never begun on a document without pages.
    if (document.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("没有可打印的页");
        return false;
    }
    // An empty function is passed as progress; paintPages tests it before calling it.
    if (!paintPages(document, writer, writer.resolution(), allPages(document), {})) {
        if (error)
            *error = QStringLiteral("无法写入文件：") + fileName;
        return false;
    }
    return true;
}

bool WriteTemplateXlsx(const TemplateDocument &document, const QString &fileName, QString *error)
{
    Sheet sheet;
    int lastRow = 0;
    FillExportSheet(document.exportSheet, sheet, &lastRow);
    // max(1, lastRow) passes at least one row even when FillExportSheet reports none.
    return SaveSheetXlsx(sheet, std::max(1, lastRow), fileName, error);
}

// Examples with 8 pages: "5-12" gives indices 4..7; "3" gives [2]; "-4" gives 0..3 because the
// empty left part counts as 1; "7-3" gives an empty list; "2-3-4" splits at the first dash, "3-4"
// is no number, so 2..1 is empty.
QList<int> PagesOfRange(const QString &range, int pageCount)
{
    QList<int> pages;
    if (pageCount <= 0)
        return pages;
    const QString text = range.trimmed();
    int from = 1, to = pageCount;
    if (!text.isEmpty()) {
        const auto number = [](const QString &s) {
            bool ok = false;
            const int n = s.trimmed().toInt(&ok);
            return ok ? n : 1;
        };
        const qsizetype dash = text.indexOf(u'-');
        if (dash >= 0) {
            from = number(text.left(dash));
            to = number(text.mid(dash + 1));
        } else {
            from = to = number(text);
        }
    }
    // Out-of-range numbers are clamped, not rejected: "0" becomes page 1 and "12" in an 8-page
    // document becomes page 8.
    from = std::clamp(from, 1, pageCount);
    to = std::clamp(to, 1, pageCount);
    for (int p = from; p <= to; ++p)
        pages.append(p - 1);
    return pages;
}

// --- the page view

class TemplatePageView : public QWidget
{
public:
    // Holds a reference to the document, so the document must outlive the view; the preview passes
    // its own member copy.
    explicit TemplatePageView(const TemplateDocument &document, QWidget *parent)
        : QWidget(parent), m_document(document)
    {
        setObjectName(QStringLiteral("PageView"));
        setFocusPolicy(Qt::StrongFocus);
    }
    void setPage(int page)
    {
        m_page = page;
        update();
    }
    void setZoom(double zoom)
    {
        m_zoom = zoom;
        // The widget is sized to the page plus Margin on every side, so the scroll area's scroll
        // bars follow the zoom.
        resize(pageSize() + QSize(2 * Margin, 2 * Margin));
        update();
    }
    QSize pageSize() const
    {
        // Pixels per millimetre: at 96 dpi and zoom 1, 96/25.4 ≈ 3.78, so a 210 mm wide paper is
        // 794 pixels.
        const double px = screenDpi() / 25.4 * m_zoom;
        return {int(std::lround(m_document.paper.width() * px)),
                int(std::lround(m_document.paper.height() * px))};
    }
    // Falls back to 96 dpi when the logical DPI is not positive.
    double screenDpi() const { return logicalDpiX() > 0 ? logicalDpiX() : 96.0; }
    static constexpr int Margin = 10;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().dark());
        const QRect paper(QPoint(Margin, Margin), pageSize());
        painter.fillRect(paper.translated(3, 3), Qt::black);
        painter.fillRect(paper, Qt::white);
        // The paper and its shadow are drawn before this check, so an empty document or an
        // out-of-range page shows a blank sheet.
        if (m_page < 0 || m_page >= m_document.pages.size())
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(paper);
        painter.translate(paper.topLeft());
        // Uses the same tenths-of-a-millimetre page units as printing, scaled to screen pixels and
        // the zoom.
        const double scale = screenDpi() / 254.0 * m_zoom;
        painter.scale(scale, scale);
        PaintTemplatePage(painter, m_document.pages[m_page]);
    }

private:
    const TemplateDocument &m_document;
    int m_page = 0;
    double m_zoom = 1.0;
};

namespace {

// Thumbnails drawn when their row is shown.
class ThumbnailDelegate : public QStyledItemDelegate
{
public:
    ThumbnailDelegate(const TemplateDocument &document, QObject *parent)
        : QStyledItemDelegate(parent), m_document(document)
    {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The thumbnail is 90 pixels wide with the paper's aspect ratio, plus 24 pixels for the
        // number; A4 (210×297) gives 127 + 24 = 151. max(1, …) guards a zero width.
        const double h = 90.0 * m_document.paper.height() / std::max(1, m_document.paper.width());
        return {100, int(h) + 24};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->save();
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        const double w = 90.0;
        const double h = w * m_document.paper.height() / std::max(1, m_document.paper.width());
        const QRectF paper(option.rect.left() + 5, option.rect.top() + 4, w, h);
        painter->fillRect(paper, Qt::white);
        painter->setPen(Qt::gray);
        painter->drawRect(paper);
        painter->setClipRect(paper);
        painter->translate(paper.topLeft());
        // Maps the page width in tenths of a millimetre onto the 90-pixel thumbnail.
        const double scale = w / (m_document.paper.width() * 10.0);
        painter->scale(scale, scale);
        PaintTemplatePage(*painter, m_document.pages[index.row()], true);
        painter->restore();
        // Drawn after restore, so the page number is neither clipped to the paper nor scaled.
        painter->drawText(
            QRect(option.rect.left(), int(paper.bottom()) + 2, option.rect.width(), 18),
            Qt::AlignCenter, QString::number(index.row() + 1));
    }

private:
    const TemplateDocument &m_document;
};

// List positions are the entries applyZoomEntry understands: 0–2 are fit modes and 3 onward are
// percentages parsed from the text; 5 is 100%, the default.
const QStringList ZoomEntries = {
    QStringLiteral("整页"), QStringLiteral("适合宽度"), QStringLiteral("适合高度"),
    QStringLiteral("200%"), QStringLiteral("150%"),     QStringLiteral("100%"),
    QStringLiteral("75%"),  QStringLiteral("50%"),      QStringLiteral("40%"),
    QStringLiteral("30%"),  QStringLiteral("25%"),      QStringLiteral("20%"),
    QStringLiteral("15%"),  QStringLiteral("10%")};

const QString PreviewCaption = QStringLiteral("打印预览");

} // namespace

// --- the window

TFrm_Tpl_Preview::TFrm_Tpl_Preview(TemplateDocument document, bool exportAllowed, QWidget *parent)
    : QDialog(parent), m_document(std::move(document)),
      m_printer(new QPrinter(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("Frm_Tpl_Preview"));
    setWindowTitle(PreviewCaption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // The printer is set up once; the page setup dialog later edits this same object, so its
    // choices last for every print from this window.
    SetUpTemplatePrinter(m_document, *m_printer);

    m_view = new TemplatePageView(m_document, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PreviewScroll"));
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);

    m_thumbs = new QListWidget(this);
    m_thumbs->setObjectName(QStringLiteral("Thumbnails"));
    m_thumbs->setMinimumWidth(110);
    m_thumbs->setUniformItemSizes(true);
    // The delegate must see m_document, the dialog's own copy, because the constructor argument
    // has already been moved from.
    m_thumbs->setItemDelegate(new ThumbnailDelegate(m_document, m_thumbs));
    // Items are empty placeholders, one per page; the delegate draws each from its row number.
    for (int i = 0; i < m_document.pages.size(); ++i)
        m_thumbs->addItem(QString());
    connect(m_thumbs, &QListWidget::currentRowChanged, this, [this](int row) {
        // The check row != m_page stops a loop when showPage itself sets the current row.
        if (row >= 0 && row != m_page)
            goToPage(row);
    });

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_thumbs);
    splitter->addWidget(m_scroll);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({130, 1000});

    m_zoomList = new QComboBox(this);
    m_zoomList->setObjectName(QStringLiteral("cbbZoomComboBox"));
    m_zoomList->addItems(ZoomEntries);
    m_pageEdit = new QLineEdit(QStringLiteral("1"), this);
    m_pageEdit->setObjectName(QStringLiteral("EdtPage"));
    m_pageEdit->setMaximumWidth(60);

    auto *menuBar = new QMenuBar(this);
    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menuBar);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);

    const auto action = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(caption);
        addAction(a);
        return a;
    };
    QAction *refresh = action("TlBtnRefresh", QStringLiteral("重新查询统计"));
    QAction *exportAction = action("TlBtnExport", QStringLiteral("结果导出"));
    QAction *pdf = action("actPdf", QStringLiteral("导出PDF"));
    QAction *printer = action("actPrinter", QStringLiteral("打印机"));
    QAction *printOne = action("actPrint", QStringLiteral("打印当前页"));
    QAction *printAll = action("actPrintAll", QStringLiteral("打印所有"));
    QAction *printNo = action("actPrintNo", QStringLiteral("打印指定页"));
    QAction *org = action("actOrg", QStringLiteral("缩放至100%"));
    QAction *pageWidth = action("actPageWidth", QStringLiteral("缩放至页宽"));
    QAction *fullPage = action("actFullPage", QStringLiteral("整页"));
    QAction *first = action("actFirst", QStringLiteral("第一笔"));
    QAction *prior = action("actPrior", QStringLiteral("上一笔"));
    QAction *next = action("actNext", QStringLiteral("下一笔"));
    QAction *last = action("actLast", QStringLiteral("末一笔"));
    QAction *close = action("actClose", QStringLiteral("关  闭"));
    printOne->setData(1);
    printAll->setData(2);
    printNo->setData(3);
    printAll->setShortcut(QKeySequence(Qt::Key_P));
    printNo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // These data values are zoom list indices read by the trigger handler: 5 is 100%, 1 is page
    // width and 0 is whole page.
    org->setData(5);
    pageWidth->setData(1);
    fullPage->setData(0);
    prior->setShortcut(QKeySequence(Qt::Key_PageUp));
    next->setShortcut(QKeySequence(Qt::Key_PageDown));
    // The spreadsheet export is shown only when the template allows it.
    exportAction->setVisible(exportAllowed);

    QMenu *file = menuBar->addMenu(QStringLiteral("文件(&F)"));
    file->addActions({refresh, exportAction, pdf});
    file->addSeparator();
    file->addActions({printer, printOne, printAll, printNo});
    file->addSeparator();
    file->addAction(close);
    menuBar->addMenu(QStringLiteral("移动(&G)"))->addActions({first, prior, next, last});
    menuBar->addMenu(QStringLiteral("缩放(&Z)"))->addActions({org, pageWidth, fullPage});

    toolBar->addActions({refresh, exportAction, pdf});
    toolBar->addSeparator();
    toolBar->addActions({printer, printOne, printAll, printNo});
    toolBar->addSeparator();
    toolBar->addWidget(m_zoomList);
    toolBar->addActions({first, prior});
    toolBar->addWidget(m_pageEdit);
    // Set once; the page count cannot change while the window is open.
    auto *count = new QLabel(QStringLiteral(" / %1 ").arg(pageCount()), this);
    count->setObjectName(QStringLiteral("lblPageCount"));
    toolBar->addWidget(count);
    toolBar->addActions({next, last});
    toolBar->addSeparator();
    toolBar->addAction(close);

    connect(refresh, &QAction::triggered, this, [this] {
        // The flag is set before reject so that it can be read after exec returns;
        // ShowTemplatePreview then reloads and lays out again.
        m_refresh = true;
        reject();
    });
    connect(exportAction, &QAction::triggered, this, &TFrm_Tpl_Preview::exportSheet);
    connect(pdf, &QAction::triggered, this, &TFrm_Tpl_Preview::exportPdf);
    connect(printer, &QAction::triggered, this, [this] {
        // Edits m_printer in place.
        QPageSetupDialog dialog(m_printer, this);
        dialog.exec();
    });
    connect(printOne, &QAction::triggered, this, [this] { printPages({m_page}); });
    connect(printAll, &QAction::triggered, this, [this] { printPages(allPages(m_document)); });
    connect(printNo, &QAction::triggered, this, &TFrm_Tpl_Preview::printRange);
    for (QAction *z : {org, pageWidth, fullPage}) {
        // Each action is captured so its data is read when it is triggered.
        connect(z, &QAction::triggered, this, [this, z] { applyZoomEntry(z->data().toInt()); });
    }
    connect(first, &QAction::triggered, this, [this] { goToPage(0); });
    connect(prior, &QAction::triggered, this, [this] { goToPage(m_page - 1); });
    connect(next, &QAction::triggered, this, [this] { goToPage(m_page + 1); });
    connect(last, &QAction::triggered, this, [this] { goToPage(pageCount() - 1); });
    connect(close, &QAction::triggered, this, &QDialog::accept);
    connect(m_pageEdit, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int n = m_pageEdit->text().trimmed().toInt(&ok);
        // Text that is not a number goes to page 1; goToPage clamps the rest and rewrites the
        // edit, so "99" in a 12-page document shows 12.
        goToPage((ok ? n : 1) - 1);
    });
    connect(m_zoomList, &QComboBox::activated, this, [this](int entry) {
        applyZoomEntry(entry);
        // Gives focus back to the page view instead of leaving it on the combo box.
        m_view->setFocus();
    });
    // Printing the current page needs at least one page.
    printOne->setEnabled(pageCount() > 0);

    resize(1200, 800);
    // 100% does not depend on the viewport, which has no final size yet; fit modes are recomputed
    // in resizeEvent.
    applyZoomEntry(5);
    goToPage(0);
}

TFrm_Tpl_Preview::~TFrm_Tpl_Preview()
{
    // QPrinter is no QObject and has no parent here, so it is deleted explicitly.
    delete m_printer;
}

void TFrm_Tpl_Preview::goToPage(int page)
{
    // With no pages there is nothing to show; the page stays 0 and the edit shows 1.
    if (pageCount() == 0) {
        m_page = 0;
        m_pageEdit->setText(QStringLiteral("1"));
        return;
    }
    // Clamping makes next on the last page and prior on the first page do nothing visible.
    m_page = std::clamp(page, 0, pageCount() - 1);
    showPage();
}

void TFrm_Tpl_Preview::showPage()
{
    m_view->setPage(m_page);
    m_pageEdit->setText(QString::number(m_page + 1));
    if (m_thumbs->currentRow() != m_page)
        m_thumbs->setCurrentRow(m_page);
}

void TFrm_Tpl_Preview::applyZoomEntry(int entry)
{
    m_zoomEntry = entry;
    // The viewport less the view's margins and 4 more pixels. Example at 96 dpi, A4, viewport
    // 1000×700: fitWidth = 976/793.7 ≈ 1.23 and fitHeight = 676/1122.5 ≈ 0.60, so whole page gives
    // 0.60.
    const QSize viewport = m_scroll->viewport()->size() - QSize(2 * TemplatePageView::Margin + 4,
                                                                2 * TemplatePageView::Margin + 4);
    const double px = m_view->screenDpi() / 25.4;
    const double fitWidth = viewport.width() / (m_document.paper.width() * px);
    const double fitHeight = viewport.height() / (m_document.paper.height() * px);
    switch (entry) {
    case 0:
        m_zoom = std::min(fitWidth, fitHeight);
        break;
    case 1:
        m_zoom = fitWidth;
        break;
    case 2:
        m_zoom = fitHeight;
        break;
    default:
        // The '%' is dropped and the rest is parsed: "75%" gives 0.75; an index past the list
        // falls back to 100%.
        m_zoom = ZoomEntries.value(entry, QStringLiteral("100%")).chopped(1).toDouble() / 100.0;
        break;
    }
    // Limits any mode to between 5% and 400%, also for very small or very large viewports.
    m_zoom = std::clamp(m_zoom, 0.05, 4.0);
    m_view->setZoom(m_zoom);
    updateZoomList();
}

void TFrm_Tpl_Preview::updateZoomList()
{
    const QString percent = QString::number(int(std::lround(m_zoom * 100))) + u'%';
    // Fit modes keep their own entry; a percentage selects the entry with matching text, e.g. 0.75
    // → "75%" → index 6, and indexOf gives -1, no selection, when none matches.
    const int index = m_zoomEntry <= 2 ? m_zoomEntry : int(ZoomEntries.indexOf(percent));
    m_zoomList->setCurrentIndex(index);
}

void TFrm_Tpl_Preview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only the fit modes depend on the window size; fixed percentages are left as they are.
    if (m_zoomEntry <= 2)
        applyZoomEntry(m_zoomEntry);
}

void TFrm_Tpl_Preview::printPages(const QList<int> &pages)
{
    // processEvents in the progress callback lets other events run while printing; m_printing
    // keeps a second print from starting meanwhile.
    if (m_printing || pages.isEmpty())
        return;
    m_printing = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PrintTemplateDocument(m_document, *m_printer, pages, [this](int done, int total, int page) {
        // done counts pages already drawn: with 4 pages the title before the third page shows page
        // 3 and 50%.
        setWindowTitle(QStringLiteral("%1 - 打印共%2页，当前正在打印第%3页。（完成%%4）...")
                           .arg(ApplicationTitle)
                           .arg(total)
                           .arg(page + 1)
                           .arg(total > 0 ? done * 100 / total : 100));
        // User input is excluded, so only repainting and other non-input events run during
        // printing.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    });
    QApplication::restoreOverrideCursor();
    setWindowTitle(PreviewCaption);
    m_printing = false;
}

void TFrm_Tpl_Preview::printRange()
{
    if (m_printing)
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("PageRangeDialog"));
    dialog.setWindowTitle(QStringLiteral("指定打印页码范围"));
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint);
    auto *group = new QGroupBox(QStringLiteral("页码范围"), &dialog);
    auto *all = new QRadioButton(QStringLiteral("全部(&A)"), group);
    all->setObjectName(QStringLiteral("rbAll"));
    all->setChecked(true);
    auto *current = new QRadioButton(QStringLiteral("当前页(&E)"), group);
    current->setObjectName(QStringLiteral("rbCurrent"));
    auto *range = new QRadioButton(QStringLiteral("页码范围(&G):"), group);
    range->setObjectName(QStringLiteral("rbRange"));
    auto *rangeEdit = new QLineEdit(group);
    rangeEdit->setObjectName(QStringLiteral("edtRange"));
    // Only digits and dashes can be typed.
    rangeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]*")), rangeEdit));
    // Typing a range selects the range option.
    connect(rangeEdit, &QLineEdit::textEdited, range, [range] { range->setChecked(true); });
    auto *help =
        new QLabel(QStringLiteral("请键入页码或用\"-\"分隔的页码范围 \n例如：1或5-12"), group);
    auto *g = new QGridLayout(group);
    g->addWidget(all, 0, 0, 1, 2);
    g->addWidget(current, 1, 0, 1, 2);
    g->addWidget(range, 2, 0);
    g->addWidget(rangeEdit, 2, 1);
    g->addWidget(help, 3, 0, 1, 2);
    auto *print = new QPushButton(QStringLiteral("打印(&P)"), &dialog);
    print->setObjectName(QStringLiteral("btnPrint"));
    print->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), &dialog);
    connect(print, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(cancel);
    auto *l = new QVBoxLayout(&dialog);
    l->addWidget(group);
    l->addLayout(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The current page wins, then the range; otherwise all pages are printed.
    if (current->isChecked())
        printPages({m_page});
    else if (range->isChecked())
        printPages(PagesOfRange(rangeEdit->text(), pageCount()));
    else
        printPages(allPages(m_document));
}

void TFrm_Tpl_Preview::exportSheet()
{
    const QString filter = QStringLiteral("Excel 工作簿 (*.xlsx)");
    // The chooseFile hook is used when set; otherwise the save dialog is used.
    const QString file = chooseFile ? chooseFile(filter) : ChooseFileToSave(this, filter);
    if (file.isEmpty())
        return;
    // export failures are not reported: the sheet is a convenience copy of the pages
    WriteTemplateXlsx(m_document, file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)
                                      ? file
                                      : file + QStringLiteral(".xlsx"));
}

void TFrm_Tpl_Preview::exportPdf()
{
    const QString filter = QStringLiteral("PDF 文件 (*.pdf)");
    QString file = chooseFile ? chooseFile(filter) : ChooseFileToSave(this, filter);
    if (file.isEmpty())
        return;
    // The extension is appended when missing, compared without case.
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    QString error;
    // The error is either the empty-document message or the file write message from
    // WriteTemplatePdf.
    if (!WriteTemplatePdf(m_document, file, &error))
        ShowWarning(error);
}

// --- the menu's entry point

bool ShowTemplatePreview(const QString &systemCode, int templateId)
{
    // Each pass reloads the template, so its parameters are asked again. Only the refresh action
    // brings another pass; closing returns true, and a failed load or cancelled parameters return
    // false.
    for (;;) {
        TPrintTemplate tpl;
        TemplatePrompts prompts;
        prompts.askParameters = &AskTemplateParameters;
        // The callback receives (text, caption), but ShowCaptionMessage takes the caption first.
        prompts.message = [](const QString &text, const QString &caption) {
            ShowCaptionMessage(caption, text, MessageKind::Warning);
        };
        if (!tpl.LoadTemplate({}, systemCode, templateId, prompts))
            return false;
        TemplateContext context = tpl.context();
        TemplateDocument document;
        {
            // The wait cursor covers only the layout.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            document = LayoutTemplate(tpl.definition(), tpl.mainRows(), tpl.gridRows(), context);
            QApplication::restoreOverrideCursor();
        }
        // The document is moved into the window; the header's menuShow decides whether the
        // spreadsheet export is shown.
        TFrm_Tpl_Preview preview(std::move(document), tpl.definition().header.menuShow,
                                 QApplication::activeWindow());
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        preview.exec();
        if (!preview.refreshRequested())
            return true;
    }
}
