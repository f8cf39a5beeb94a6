#include "services/TFrmXT_Message.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/Parameters.h"
#include "services/NoticeLog.h"
#include "services/RtfReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

// ---------------------------------------------------------------- text area parts

void AppendNoticeLine(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    cursor.movePosition(QTextCursor::End);
    const bool emptyDocument = cursor.document()->blockCount() == 1 && cursor.block().length() <= 1;
    if (!emptyDocument)
        cursor.insertBlock(QTextBlockFormat(), format);
    else
        cursor.setBlockCharFormat(format);
    cursor.insertText(text, format);
}

void AppendNoticeLines(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    for (const QString &line : normalised.split(u'\n'))
        AppendNoticeLine(cursor, line, format);
}

void AppendFormattedContent(QTextCursor &cursor, const QByteArray &content, bool formatted,
                            const QTextCharFormat &base, const QTextCharFormat &plain)
{
    const rtf::Document document = ReadFormattedContent(content);
    if (document.paragraphs.isEmpty())
        return;
    if (!formatted) {
        AppendNoticeLines(cursor, document.plainText(), plain);
        return;
    }
    cursor.movePosition(QTextCursor::End);
    const bool emptyDocument = cursor.document()->blockCount() == 1 && cursor.block().length() <= 1;
    if (!emptyDocument)
        cursor.insertBlock(QTextBlockFormat(), base);
    rtf::Insert(cursor, document, base);
}

// ---------------------------------------------------------------- start-up check

int CountNoticesAtStart(const QString &systemCode)
{
    try {
        DataSet &q = frmDB().qryGeneral();
        const bool messages =
            GetCS(QStringLiteral("XT_SFTPTSXXGN"), QStringLiteral("N")) == QLatin1String("Y");
        q.open(NoticeCountStatement(q.dialect(), systemCode, Session().DeptId,
                                    QDate::currentDate().toString(QStringLiteral("yyyyMMdd")),
                                    messages));
        const int count = q.isEmpty() ? 0 : q.value(0).toInt();
        q.close();
        return count;
    } catch (const AppError &e) {
        LogNoticeError(QStringLiteral("start-up notice check"), e);
        return -1;
    }
}

void CheckNoticesAtStart(const QString &systemCode)
{
    if (CountNoticesAtStart(systemCode) > 0)
        ShowNoticeWindow();
}

void ShowNoticeWindow()
{
    QWidget *parent = QApplication::activeWindow();
    TFrmXT_Message window(parent);
    window.exec();
}

// ---------------------------------------------------------------- the window

namespace {

// The icon of the top bar: a sheet with lines.
QPixmap noticeIcon()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x2e, 0x6b, 0x30));
    p.setBrush(QColor(0xf4, 0xfb, 0xf4));
    p.drawRoundedRect(QRectF(3.5, 1.5, 17, 21), 2, 2);
    for (int y = 7; y <= 17; y += 5)
        p.drawLine(QPointF(7, y), QPointF(17, y));
    return pm;
}

} // namespace

TFrmXT_Message::TFrmXT_Message(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmXT_Message"));
    setWindowTitle(NoticeWindowCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(785, 539);
    buildLayout();
}

void TFrmXT_Message::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("Image1"));
    m_icon->setPixmap(noticeIcon());
    bar->addWidget(m_icon);
    auto *deptLabel = new QLabel(QStringLiteral("发布科室"), this);
    bar->addWidget(deptLabel);
    m_cmbDept = new QComboBox(this);
    m_cmbDept->setObjectName(QStringLiteral("cmbDept"));
    m_cmbDept->setMinimumWidth(130);
    bar->addWidget(m_cmbDept);
    m_chkDate = new QCheckBox(QStringLiteral("分布日期"), this);
    m_chkDate->setObjectName(QStringLiteral("chkDate"));
    bar->addWidget(m_chkDate);
    m_dtpBegin = new QDateTimeEdit(this);
    m_dtpBegin->setObjectName(QStringLiteral("dtpBegin"));
    m_dtpBegin->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    m_dtpBegin->setCalendarPopup(true);
    bar->addWidget(m_dtpBegin);
    bar->addWidget(new QLabel(QStringLiteral("--"), this));
    m_dtpEnd = new QDateTimeEdit(this);
    m_dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    m_dtpEnd->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    m_dtpEnd->setCalendarPopup(true);
    bar->addWidget(m_dtpEnd);
    m_cmbKind = new QComboBox(this);
    m_cmbKind->setObjectName(QStringLiteral("cmbKind"));
    m_cmbKind->addItem(QStringLiteral("全部"), int(NoticeKind::All));
    m_cmbKind->addItem(QStringLiteral("通知"), int(NoticeKind::Notice));
    m_cmbKind->addItem(QStringLiteral("消息"), int(NoticeKind::Message));
    m_cmbKind->setVisible(false);
    bar->addWidget(m_cmbKind);
    m_chkExpired = new QCheckBox(QStringLiteral("过期消息"), this);
    m_chkExpired->setObjectName(QStringLiteral("chkExpired"));
    bar->addWidget(m_chkExpired);
    bar->addStretch();
    m_btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setAutoDefault(false);
    bar->addWidget(m_btnClose);
    layout->addLayout(bar);

    m_reMessage = new QTextEdit(this);
    m_reMessage->setObjectName(QStringLiteral("reMessage"));
    m_reMessage->setReadOnly(true);
    QPalette pal = m_reMessage->palette();
    pal.setColor(QPalette::Base, NoticeBackground);
    m_reMessage->setPalette(pal);
    layout->addWidget(m_reMessage, 1);

    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto reload = [this] {
        if (!m_loading)
            LoadList();
    };
    connect(m_chkExpired, &QCheckBox::toggled, this, reload);
    connect(m_cmbDept, &QComboBox::currentIndexChanged, this, reload);
    connect(m_dtpBegin, &QDateTimeEdit::dateTimeChanged, this, reload);
    connect(m_dtpEnd, &QDateTimeEdit::dateTimeChanged, this, reload);
    connect(m_chkDate, &QCheckBox::toggled, this, [this, reload](bool on) {
        m_dtpBegin->setEnabled(on);
        m_dtpEnd->setEnabled(on);
        reload();
    });
    connect(m_cmbKind, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            LoadList(true);
    });
}

void TFrmXT_Message::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (QWidget *owner = parentWidget()) {
        const QRect frame = owner->window()->frameGeometry();
        move(frame.center() - rect().center());
    }
    try {
        FormShow();
    } catch (const AppError &e) {
        ShowError(e.text());
    }
}

NoticeKind TFrmXT_Message::selectedKind() const
{
    return NoticeKind(m_cmbKind->currentData().toInt());
}

void TFrmXT_Message::FormShow()
{
    m_loading = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_loading};

    m_chkExpired->setChecked(false);
    const QDateTime now = QDateTime::currentDateTime();
    m_dtpBegin->setDateTime(now.addDays(-7));
    m_dtpEnd->setDateTime(now);
    m_chkDate->setChecked(false);
    m_dtpBegin->setEnabled(false);
    m_dtpEnd->setEnabled(false);

    m_cmbKind->setCurrentIndex(1); // 通知
    if (GetCS(QStringLiteral("XT_SFTPTSXXGN"), QStringLiteral("N")) == QLatin1String("Y")) {
        m_cmbKind->setVisible(true);
        m_cmbKind->setCurrentIndex(0); // 全部
    }
    loadDepartments();
    loadFont();

    DataSet &q = frmDB().qryGeneral();
    q.open(NoticeOrderStatement(q.dialect()));
    const QString order =
        q.isEmpty() ? QStringLiteral("N") : q.text(QStringLiteral("VALUE0")).trimmed();
    q.close();
    m_descending = order == QLatin1String("Y");

    m_loading = false;
    LoadList();
}

void TFrmXT_Message::loadDepartments()
{
    m_cmbDept->clear();
    m_cmbDept->addItem(QStringLiteral("--全部--"), qint64(0));
    DataSet &q = frmDB().qryGeneral();
    q.open(NoticeDeptListStatement(q.dialect(), Session().DeptId, selectedKind(),
                                   Session().SystemCode));
    for (bool more = q.first(); more && !q.eof(); more = q.next())
        m_cmbDept->addItem(q.text(QStringLiteral("BMMC00")).trimmed(),
                           q.value(QStringLiteral("CZYKS0")).toLongLong());
    q.close();
    m_cmbDept->setCurrentIndex(0);
}

void TFrmXT_Message::loadFont()
{
    DataSet &q = frmDB().qryGeneral();
    q.open(NoticeFontStatement(q.dialect()));
    QString fontText;
    QString colourName = QStringLiteral("clBlack");
    if (!q.isEmpty()) {
        fontText = q.text(QStringLiteral("BZ0000"));
        colourName = q.text(QStringLiteral("MC0000"));
    }
    q.close();
    const NoticeFont font = ParseNoticeFont(fontText);
    QFont f(font.family);
    f.setPointSize(font.pointSize);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    m_base = QTextCharFormat();
    m_base.setFont(f);
    m_base.setForeground(ColourByName(colourName));
    m_reMessage->setFont(f);
    QPalette pal = m_reMessage->palette();
    pal.setColor(QPalette::Text, ColourByName(colourName));
    m_reMessage->setPalette(pal);
}

void TFrmXT_Message::LoadList(bool kindChanged)
{
    const SessionContext &session = Session();
    NoticeListConditions c;
    c.systemCode = session.SystemCode;
    c.deptId = session.DeptId;
    c.today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    c.expired = !kindChanged && m_chkExpired->isChecked();
    c.kind = selectedKind();
    c.publisher = m_cmbDept->currentData().toLongLong();
    c.byDate = m_chkDate->isChecked();
    c.from = m_dtpBegin->date();
    c.to = m_dtpEnd->date();
    c.descending = m_descending;

    const bool formatted =
        GetCS(QStringLiteral("XT_XXNRXSFS"), QStringLiteral("0")) != QLatin1String("0");
    DataSet &q = frmDB().qryGeneral();
    q.open(NoticeListStatement(q.dialect(), c));
    m_reMessage->clear();
    QTextCursor cursor(m_reMessage->document());
    for (bool more = q.first(); more && !q.eof(); more = q.next())
        appendNotice(cursor, q, formatted);
    q.close();
    m_reMessage->moveCursor(QTextCursor::Start);
    m_reMessage->setReadOnly(true);
}

void TFrmXT_Message::appendNotice(QTextCursor &cursor, DataSet &row, bool formatted)
{
    // The notice's own lines in blue, one point larger than the configured font; the
    // formatted content keeps its own formatting over the configured font and colour.
    QTextCharFormat heading = m_base;
    heading.setForeground(QColor(Qt::blue));
    heading.setFontPointSize(m_base.font().pointSizeF() + 1);
    AppendNoticeLine(cursor, row.text(QStringLiteral("TITLE0")), heading);
    AppendNoticeLine(cursor, QStringLiteral("发布科室:") + row.text(QStringLiteral("CZYBM0")),
                     heading);
    AppendNoticeLines(cursor, row.text(QStringLiteral("XXNR00")), heading);
    AppendFormattedContent(cursor, row.value(QStringLiteral("XXNR01")).toByteArray(), formatted,
                           m_base, heading);
    AppendNoticeLine(cursor, row.text(QStringLiteral("FOOTER")), heading);
    AppendNoticeLine(cursor, NoticeSeparator, heading);
}
