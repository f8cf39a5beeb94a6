/*
 * Shows a modal message window with a short message on top and, once expanded, the details in a
 * read-only pane above a note the operator may edit. From there the details can be printed on a
 * small custom page or stored in XT_ERROR0 together with the note. Whether the window is expanded
 * is not kept in a field: the detail button's caption decides it, so btnDetailClick, isExpanded
 * and showEvent all read and set that caption. ShowMessageWindow builds, fills and runs the
 * window, and RegisterMessageWindow hands it to ShowMessageDetail.
 */
#include "services/TfrmMessage.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/Connections.h"
#include "db/DataSet.h"
#include "db/DbRoutines.h"
#include "db/SqlDialect.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>

#include <exception>

TfrmMessage::TfrmMessage(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMessage"));
    // Only a close box in the frame.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("Image1"));
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("memMessage"));
    m_message->setReadOnly(true);
    m_message->setFrameShape(QFrame::NoFrame);
    m_message->setFocusPolicy(Qt::NoFocus);
    // The message edit takes the dialog's window colour as its base, so the read-only text looks
    // like a label rather than an input box.
    QPalette pal = m_message->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_message->setPalette(pal);

    m_btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    m_btnPrint->setObjectName(QStringLiteral("btnPrint"));
    m_btnDetail = new QPushButton(DetailButtonCollapsed, this);
    m_btnDetail->setObjectName(QStringLiteral("btnDetail"));
    m_btnOK = new QPushButton(QStringLiteral("确定(&Q)"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    // Auto-default is cleared on every button and then set again on OK, so Enter triggers "确定(&Q)"
    // and no other button.
    m_btnOK->setDefault(true);
    for (QPushButton *b : {m_btnSave, m_btnPrint, m_btnDetail, m_btnOK})
        b->setAutoDefault(false);
    m_btnOK->setAutoDefault(true);

    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("memDetail"));
    m_details->setReadOnly(true);
    m_details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("memNote"));
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->addWidget(m_details);
    m_splitter->addWidget(m_note);
    // Neither the details nor the note can be dragged down to nothing. The splitter stays hidden
    // until the detail button expands the window.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setVisible(false);

    auto *top = new QHBoxLayout;
    top->addWidget(m_icon);
    top->addWidget(m_message, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_btnPrint);
    buttons->addWidget(m_btnDetail);
    buttons->addWidget(m_btnOK);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_splitter, 2);
    // With no size constraint from the layout, the setFixedSize calls alone decide the window's
    // size in both states.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    connect(m_btnDetail, &QPushButton::clicked, this, &TfrmMessage::btnDetailClick);
    connect(m_btnOK, &QPushButton::clicked, this, &TfrmMessage::btnOKClick);
    connect(m_btnPrint, &QPushButton::clicked, this, &TfrmMessage::btnPrintClick);
    connect(m_btnSave, &QPushButton::clicked, this, &TfrmMessage::btnSaveClick);

    // Escape closes through reject(), as "确定(&Q)" does.
    setFixedSize(collapsedSize());
}

QSize TfrmMessage::collapsedSize() const
{
    // For example, four buttons of 80 pixels plus 12 of spacing and 6 + 6 of margin give 344,
    // which beats CollapsedWidth (336), so the window widens instead of clipping a button.
    const QMargins margins = layout()->contentsMargins();
    int buttons = 0;
    for (const QPushButton *b : {m_btnSave, m_btnPrint, m_btnDetail, m_btnOK})
        buttons += b->sizeHint().width();
    // This has to stay in step with the layout's setSpacing(4) in the constructor.
    const int spacing = 4 * 3; // between the four buttons
    return QSize(std::max(CollapsedWidth, buttons + spacing + margins.left() + margins.right()),
                 CollapsedHeight);
}

QSize TfrmMessage::expandedSize() const
{
    // twelve lines or so for the details and the note below them
    const int lines = 12 * fontMetrics().lineSpacing() + 40;
    // For example, a line spacing of 17 gives 12 × 17 + 40 = 244, so the height becomes max(286,
    // 143 + 244) = 387. The width is at least twice CollapsedWidth, 672.
    return QSize(std::max(collapsedSize().width(), 2 * CollapsedWidth),
                 std::max(ExpandedHeight, CollapsedHeight + lines));
}

void TfrmMessage::setMessage(const QString &message)
{
    m_message->setPlainText(message);
}
void TfrmMessage::setDetails(const QString &details)
{
    // The edit shows line breaks its own way; the text itself is kept as given.
    m_detailsText = details;
    m_details->setPlainText(details);
}
QString TfrmMessage::message() const
{
    return m_message->toPlainText();
}
QString TfrmMessage::details() const
{
    return m_detailsText;
}
QString TfrmMessage::note() const
{
    return m_note->toPlainText();
}
bool TfrmMessage::isExpanded() const
{
    // The detail button's caption is the only record of the state, so any change to those captions
    // must keep DetailButtonExpanded and DetailButtonCollapsed distinct.
    return m_btnDetail->text() == DetailButtonExpanded;
}

void TfrmMessage::showEvent(QShowEvent *event)
{
    // Every show starts collapsed and centred on the available area of the window's screen, so a
    // window that is shown again does not keep its earlier size or state.
    setFixedSize(collapsedSize());
    m_btnDetail->setText(DetailButtonCollapsed);
    m_splitter->setVisible(false);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
    // Expanding goes through the same click handler after the base show, so the note prefill and
    // the resize happen just as they do for a real click.
    if (m_openDetails)
        m_btnDetail->click();
    m_btnOK->setFocus();
}

void TfrmMessage::btnDetailClick()
{
    if (m_btnDetail->text() == DetailButtonCollapsed) {
        m_btnDetail->setText(DetailButtonExpanded);
        // The note is prefilled only while it is blank, so text the operator already typed
        // survives collapsing and expanding again.
        if (m_note->toPlainText().trimmed().isEmpty())
            m_note->setPlainText(QStringLiteral("建议："));
        m_splitter->setVisible(true);
        setFixedSize(expandedSize());
    } else {
        m_btnDetail->setText(DetailButtonCollapsed);
        m_splitter->setVisible(false);
        setFixedSize(collapsedSize());
    }
}

void TfrmMessage::btnOKClick()
{
    accept();
}

bool SetPrinterPaper(QPrinter &printer, int widthTenthMm, int lengthTenthMm)
{
    if (!printer.isValid()) {
        ShowMessageDetail(QStringLiteral("打印设置"), QStringLiteral("获取打印设备时出错!"), {}, 0);
        return false;
    }
    // Sizes arrive in tenths of a millimetre: the 150 passed by btnPrintClick becomes 15.0 mm on
    // each side.
    const QSizeF size(widthTenthMm / 10.0, lengthTenthMm / 10.0);
    printer.setPageSize(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    // Zero margins make the drawing coordinates count from the edge of the paper.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return true;
}

bool TfrmMessage::PrintLines(QPrinter &printer, const QStringList &lines, QString *error)
{
    QPainter painter;
    // When begin fails, the reason names the output file if the printer writes to one, and
    // otherwise the print job.
    if (!painter.begin(&printer)) {
        if (error)
            *error = printer.outputFileName().isEmpty()
                         ? QStringLiteral("无法开始打印作业")
                         : QStringLiteral("无法写入 ") + printer.outputFileName();
        return false;
    }
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(11);
    font.setBold(true);
    painter.setFont(font);
    // Positions are the device's own units, as the print canvas counts them; the point is
    // the top of the text line.
    const int ascent = painter.fontMetrics().ascent();
    // Line i has its top at 100 + 150·i device units, so the third line (i = 2) starts at 400.
    // Adding the ascent turns that top into the baseline drawText expects.
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(50, int(100 + 150 * i) + ascent, lines[i]);
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("打印作业未能完成");
        return false;
    }
    return true;
}

void TfrmMessage::btnPrintClick()
{
    try {
        // The workstation's current printer; without one the operator picks what Qt offers
        // (a file in PDF form among them).
        const QPrinterInfo current = QPrinterInfo::defaultPrinter();
        QPrinter printer(QPrinter::HighResolution);
        if (!current.isNull()) {
            printer.setPrinterName(current.printerName());
        } else {
            // With no default printer the operator chooses in the print dialog, and cancelling it
            // ends the print silently.
            QPrintDialog dialog(&printer, this);
            if (dialog.exec() != QDialog::Accepted)
                return;
        }
        if (!SetPrinterPaper(printer, 150, 150))
            return;
        QString error;
        // The details are split on CR LF, LF or CR, so texts from any source print one line per
        // break.
        const QStringList lines = details().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        if (!PrintLines(printer, lines, &error))
            ShowError(QStringLiteral("打印时出错！") + error);
    } catch (const AppError &e) {
        ShowError(QStringLiteral("打印时出错！") + e.text());
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("打印时出错！") + QString::fromLocal8Bit(e.what()));
    }
}

QString ErrorMessageText(const QString &note, const QString &details)
{
    // A note of only spaces counts as empty: "  " stores the details alone, while "x" stores "x",
    // LF, CR and then the details.
    if (note.trimmed().isEmpty())
        return details;
    return note + QStringLiteral("\n\r") + details;
}

Statement ErrorRowStatement(const SqlDialect &dialect, const SessionContext &session,
                            const QString &messageText)
{
    // The key comes from the dialect's next-value expression for the sequence, written into the
    // SQL text. Every other column is a bound parameter.
    Statement s(
        QStringLiteral(" Insert into XT_ERROR0(E_ID00,E_YGBH,E_NAME,E_JSJ0,E_XTDM,E_MSG0) \n"
                       " Values(%1,:E_YGBH,:E_NAME,:E_JSJ0,:E_XTDM,:E_MSG0)")
            .arg(dialect.nextValue(QStringLiteral("SQ_XT_ERROR0_E_ID00"))));
    s.bind(QStringLiteral("E_YGBH"), session.OperatorId);
    s.bind(QStringLiteral("E_NAME"), session.OperatorName);
    s.bind(QStringLiteral("E_JSJ0"), session.WorkstationName);
    s.bind(QStringLiteral("E_XTDM"), session.SystemCode);
    s.bind(QStringLiteral("E_MSG0"), messageText);
    return s;
}

bool TfrmMessage::btnSaveClick()
{
    DataSet query(MainAlias);
    try {
        query.setStatement(
            ErrorRowStatement(query.dialect(), Session(), ErrorMessageText(note(), details())));
        query.execute();
        // The commit is sent explicitly. If the insert or the commit throws, a rollback is tried,
        // and any failure of that rollback is swallowed so the operator sees the first error.
        ExecSqlOn(query, QStringLiteral("Commit"));
        return true;
    } catch (const AppError &e) {
        try {
            ExecSqlOn(query, QStringLiteral("RollBack"));
        } catch (const AppError &) {
            // The connection is gone; the error below says why.
        }
        ShowError(e.text());
    }
    return false;
}

void ShowMessageWindow(const QString &caption, const QString &message, const QString &details,
                       bool openDetails)
{
    // The window lives on the stack for one modal run, parented to whatever window is active at
    // that moment.
    TfrmMessage window(QApplication::activeWindow());
    // An empty caption falls back to ApplicationTitle.
    window.setWindowTitle(caption.isEmpty() ? ApplicationTitle : caption);
    window.setMessage(message);
    window.setDetails(details);
    window.setOpenDetails(openDetails);
    window.exec();
}

void RegisterMessageWindow()
{
    SetMessageDetailWindow(ShowMessageWindow);
}
