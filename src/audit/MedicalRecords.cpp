/*
 * Builds the queries for a stay's medical-record documents and a panel that lists those documents
 * in a tree and opens the one chosen. LoadDocumentSource reads where the document files are kept,
 * from the FTP table first and otherwise from the share table, along with the credentials.
 * showStay fills the tree with a root for the stay, a node per record item and, under each item,
 * that stay's documents. showDocument acts on a depth-2 node and reads its row. It then fetches
 * the file into the work directory, falls back to the row's stored contents and then to a stand-by
 * file, and opens the result. showStay must run first, because m_stay is what showDocument and
 * fetch read.
 */
#include "audit/MedicalRecords.h"

#include "app/ui/Messages.h"
#include "app/SessionContext.h"
#include "app/Startup.h"
#include "db/SqlDialect.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Role under which every tree node keeps its TBLInfo. It is set apart from Qt::UserRole itself.
constexpr int InfoRole = Qt::UserRole + 1;

// Joins the parts with newlines. Each part starts with a space, so tokens stay apart either way.
Statement Lines(const QStringList &lines) { return Statement(lines.join(QLatin1Char('\n'))); }

QString Today(const SqlDialect &dialect)
{
    // Oracle takes the date from sysdate and other dialects from their current date-time
    // expression. Either is formatted YYYYMMDD and selected as TODATE0 next to the source row's
    // columns.
    const QString now = dialect.family() == SqlFamily::Oracle ? QStringLiteral("sysdate") : dialect.currentDateTime();
    return QStringLiteral("to_char(") + now + QStringLiteral(",'YYYYMMDD') TODATE0");
}

// Counts ancestors: the stay root is 0, an item node is 1 and a document node is 2.
int Depth(const QTreeWidgetItem *node)
{
    int depth = 0;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

} // namespace

Statement FtpSourceStatement(const SqlDialect &dialect)
{
    return Statement(QStringLiteral("SELECT a.*, ") + Today(dialect) + QStringLiteral(" FROM ZS_FTPXX0 a"));
}

Statement ShareSourceStatement(const SqlDialect &dialect)
{
    return Statement(QStringLiteral("SELECT a.*, ") + Today(dialect) + QStringLiteral(" FROM ZS_BLLJMS a"));
}

Statement RecordItemsStatement(const SqlDialect &)
{
    return Statement(QStringLiteral("SELECT BLXMID,BLXMMC,FZDYMC FROM VW_ZS_BLZC00 ORDER BY XSXH00"));
}

Statement StayDocumentsStatement(qint64 zyid, const SqlDialect &dialect)
{
    // The shown caption XSMC00 is WJMC00 and CJYSMC joined by '-', using || on Oracle and concat
    // elsewhere.
    const QString caption = dialect.family() == SqlFamily::Oracle ? QStringLiteral("WJMC00||'-'||CJYSMC")
                                                                  : QStringLiteral("concat(WJMC00,'-',CJYSMC)");
    // Ordering by item and then sequence lets showStay append each item's documents in sequence
    // order.
    Statement s = Lines({QStringLiteral(" SELECT BLXMID,XH0000,WJMC00,CJYSMC,") + caption + QStringLiteral(" XSMC00"),
                         QStringLiteral(" FROM VW_ZS_BLJL00"), QStringLiteral(" WHERE LSH000=:LSH000"),
                         QStringLiteral(" ORDER BY BLXMID,XH0000")});
    s.bind(QStringLiteral("LSH000"), zyid);
    return s;
}

Statement DocumentRowStatement(qint64 zyid, qint64 blxmid, qint64 xh0000, const SqlDialect &)
{
    // The condition is XH0000 >= the sequence asked for, ordered upward, so the row read is the
    // one with the smallest sequence not below it.
    Statement s = Lines({QStringLiteral(" SELECT LSH000,BLXMID,XH0000,WJMC00,JLNR00"), QStringLiteral(" FROM VW_ZS_BLJL00"),
                         QStringLiteral(" WHERE LSH000=:LSH000 AND"), QStringLiteral(" BLXMID=:BLXMID AND"),
                         QStringLiteral(" XH0000>=:XH0000"), QStringLiteral(" ORDER BY XH0000")});
    s.bind(QStringLiteral("LSH000"), zyid);
    s.bind(QStringLiteral("BLXMID"), blxmid);
    s.bind(QStringLiteral("XH0000"), xh0000);
    return s;
}

Statement AdmissionDateStatement(qint64 zyid, const SqlDialect &)
{
    Statement s(QStringLiteral("SELECT RYRQ00 FROM ZY_BRXXB0 WHERE ZYID00=:ZYID00"));
    s.bind(QStringLiteral("ZYID00"), zyid);
    return s;
}

// The share table is read only when the FTP table has no row. When neither has one, the source is
// returned as default-constructed.
DocumentSource LoadDocumentSource(const QString &connectionAlias)
{
    DocumentSource source;
    DataSet query(connectionAlias);
    query.setStatement(FtpSourceStatement(query.dialect()));
    query.open();
    if (!query.isEmpty()) {
        source.mode = DocumentSource::Mode::Ftp;
        source.port = query.value(QStringLiteral("FTPDKH")).toInt();
        source.host = query.text(QStringLiteral("FTPDZ0")).trimmed();
    } else {
        query.close();
        query.setStatement(ShareSourceStatement(query.dialect()));
        query.open();
        if (query.isEmpty())
            return source;
        source.mode = DocumentSource::Mode::Share;
        // For example, FWQIP0 "srv" and GXM000 "docs" give \\srv\docs.
        source.sharePath = QStringLiteral("\\\\") + query.text(QStringLiteral("FWQIP0")).trimmed() + QLatin1Char('\\')
                           + query.text(QStringLiteral("GXM000")).trimmed();
    }
    // The credential columns are read from whichever query is open at this point, so both tables
    // must carry them.
    source.user = query.text(QStringLiteral("ZDYHM0")).trimmed();
    source.password = query.text(QStringLiteral("ZDMM00")).trimmed();
    source.secondUser = query.text(QStringLiteral("DXYHM0")).trimmed();
    source.secondPassword = query.text(QStringLiteral("DXMM00")).trimmed();
    return source;
}

TMedicalRecordPanel::TMedicalRecordPanel(QWidget *parent) : QWidget(parent)
{
    m_items.setObjectName(QStringLiteral("qry_blxx"));
    m_documents.setObjectName(QStringLiteral("qryItems"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TrvBLXX00"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tree);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_showAction = m_popup->addAction(QStringLiteral("显示"));
    m_showAction->setObjectName(QStringLiteral("N1"));
    connect(m_showAction, &QAction::triggered, this, [this] { showSelectedDocument(); });
    // A right-click makes the node under the pointer current before the menu opens, so "显示" acts
    // on that node. On blank space the previous current item stays.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QTreeWidgetItem *node = m_tree->itemAt(pos))
            m_tree->setCurrentItem(node);
        m_popup->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    // The default opener hands the file to the desktop's program for it. Its false result is what
    // showDocument reports as "cannot open".
    m_opener = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    m_share = DefaultShareAccess();
}

TMedicalRecordPanel::~TMedicalRecordPanel() = default;

QString TMedicalRecordPanel::workDirectory() const
{
    // Each of these three getters returns its own override when one is set, else a default: the
    // local work directory, DZBL00.DOC in the current directory, or the session's database
    // instance name.
    return m_workDirectory.isEmpty() ? LocalWorkDirectory() : m_workDirectory;
}

QString TMedicalRecordPanel::fallbackFile() const
{
    return m_fallbackFile.isEmpty() ? QDir::current().filePath(QStringLiteral("DZBL00.DOC")) : m_fallbackFile;
}

QString TMedicalRecordPanel::instanceName() const
{
    return m_instance.isEmpty() ? Session().DbInstanceName : m_instance;
}

TBLInfo TMedicalRecordPanel::infoOf(const QTreeWidgetItem *node)
{
    return node ? node->data(0, InfoRole).value<TBLInfo>() : TBLInfo();
}

QTreeWidgetItem *TMedicalRecordPanel::addNode(QTreeWidgetItem *parent, const QString &caption, const TBLInfo &info)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    node->setText(0, caption);
    node->setData(0, InfoRole, QVariant::fromValue(info));
    return node;
}

void TMedicalRecordPanel::clearStay()
{
    m_stay.reset();
    m_tree->clear();
}

void TMedicalRecordPanel::showStay(const std::optional<RecordStay> &stay)
{
    // A missing stay leaves the tree and m_stay as they were; clearStay is what empties them.
    if (!stay)
        return;
    m_stay = stay;
    m_tree->clear();
    // The root's info uses "0" for item and sequence. Being at depth 0, it is never opened.
    QTreeWidgetItem *root = addNode(nullptr, stay->name + QStringLiteral("：") + stay->admissionDate + QLatin1Char('-') + stay->dischargeDate,
                                    {QStringLiteral("0"), QStringLiteral("0"), stay->dischargeDate, QString()});

    m_documents.close();
    m_documents.setStatement(StayDocumentsStatement(stay->zyid, m_documents.dialect()));
    m_documents.open();
    // Documents are grouped by BLXMID text in query order. Documents whose item is absent from the
    // item list get no node.
    QHash<QString, QList<TBLInfo>> byItem;
    for (m_documents.first(); !m_documents.eof(); m_documents.next()) {
        const QString item = m_documents.text(QStringLiteral("BLXMID"));
        byItem[item].append({item, m_documents.text(QStringLiteral("XH0000")), m_documents.text(QStringLiteral("XSMC00")), QString()});
    }
    m_documents.close();

    m_items.close();
    m_items.setStatement(RecordItemsStatement(m_items.dialect()));
    m_items.open();
    for (m_items.first(); !m_items.eof(); m_items.next()) {
        const QString itemId = m_items.text(QStringLiteral("BLXMID"));
        const QString itemName = m_items.text(QStringLiteral("BLXMMC"));
        const QString formName = m_items.text(QStringLiteral("FZDYMC"));
        QTreeWidgetItem *itemNode = addNode(root, itemName, {itemId, QStringLiteral("0"), itemName, formName});
        // Taken by value so each document node stores its item's form name without changing the
        // map.
        for (TBLInfo document : byItem.value(itemId)) {
            document.formName = formName;
            addNode(itemNode, document.caption, document);
        }
    }
    m_items.close();
    root->setExpanded(true);
}

QString TMedicalRecordPanel::showSelectedDocument() { return showDocument(m_tree->currentItem()); }

QString TMedicalRecordPanel::showDocument(QTreeWidgetItem *node)
{
    // Any other node, or no stay shown, gives an empty path and does nothing.
    if (!node || Depth(node) != 2 || !m_stay)
        return QString();
    const TBLInfo info = infoOf(node);
    DataSet row(m_documentAlias);
    row.setStatement(DocumentRowStatement(m_stay->zyid, info.itemId.toLongLong(), info.sequence.toLongLong(), row.dialect()));
    row.open();
    if (row.isEmpty())
        return QString();
    const QString remoteName = row.text(QStringLiteral("WJMC00")).trimmed();
    const QString folder = workDirectory();
    QDir().mkpath(folder);
    // The remote name passes through SafeLocalFileName before it becomes the local file name.
    const QString localPath = QDir(folder).filePath(SafeLocalFileName(remoteName));

    const FetchOutcome outcome = fetch(remoteName, localPath);
    // Failed stops at once. Only Unavailable goes on to the stored contents and then the stand-by
    // file, and a warning appears only when both of those give nothing.
    if (outcome == FetchOutcome::Failed)
        return QString();
    if (outcome == FetchOutcome::Unavailable
        && !SaveDocumentContents(row.value(QStringLiteral("JLNR00")).toByteArray(), localPath)
        && !CopyFallbackDocument(fallbackFile(), localPath)) {
        // neither the source, the database nor the stand-by document gave a file
        ShowWarning(QStringLiteral("没有找到病历文件：") + remoteName);
        return QString();
    }
    // With no opener set the file is only written. The path is returned even when opening fails.
    if (m_opener && !m_opener(localPath))
        ShowWarning(QStringLiteral("不能打开病历文件，本机没有能打开该文件的程序：") + localPath);
    return localPath;
}

FetchOutcome TMedicalRecordPanel::fetch(const QString &remoteName, const QString &localPath)
{
    // With no source configured the stored contents in the database are tried next.
    if (m_source.mode == DocumentSource::Mode::None)
        return FetchOutcome::Unavailable;

    // Runs only when called. It reads the admission date on the default connection, giving an
    // empty text when no row exists. It relies on m_stay, which showDocument has checked.
    const auto admissionDate = [this] {
        DataSet query;
        query.setStatement(AdmissionDateStatement(m_stay->zyid, query.dialect()));
        query.open();
        return query.isEmpty() ? QString() : query.text(QStringLiteral("ryrq00"));
    };
    FetchResult result;
    if (m_source.mode == DocumentSource::Mode::Ftp) {
        // The remote directory depends on the instance name and the admission date, so both are
        // resolved before each fetch.
        result = FetchFromFtp(m_source, FtpDirectory(instanceName(), admissionDate()), remoteName, localPath);
    } else {
        result = FetchFromShare(*m_share, m_source, ShareDirectory(m_source.sharePath, instanceName(), admissionDate()),
                                remoteName, localPath);
    }
    // Warnings from the fetch are shown one by one, in order, whatever the outcome.
    for (const QString &warning : std::as_const(result.warnings))
        ShowWarning(warning);
    return result.outcome;
}
