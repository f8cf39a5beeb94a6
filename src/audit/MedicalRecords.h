#pragma once

#include "audit/DocumentFetch.h"
#include "db/DataSet.h"
#include "db/Statement.h"

#include <QMetaType>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class SqlDialect;

// What a node of the record tree stands for: record item id, document sequence, caption and
// the record item's form name.
struct TBLInfo
{
    QString itemId;   // BLXMID
    QString sequence; // XH0000
    QString caption;
    QString formName; // FZDYMC
    friend bool operator==(const TBLInfo &, const TBLInfo &) = default;
};
Q_DECLARE_METATYPE(TBLInfo)

// The stay whose record is shown.
struct RecordStay
{
    qint64 zyid = 0;          // ZYID00
    QString name;             // XM0000
    QString admissionDate;    // RYRQ00
    QString dischargeDate;    // CYRQ00
};

// Statements of the medical record tab.
Statement FtpSourceStatement(const SqlDialect &dialect);   // ZS_FTPXX0
Statement ShareSourceStatement(const SqlDialect &dialect); // ZS_BLLJMS
Statement RecordItemsStatement(const SqlDialect &dialect); // qry_blxx
// The documents of every record item of a stay, by item and sequence (one statement for the
// whole tree).
Statement StayDocumentsStatement(qint64 zyid, const SqlDialect &dialect);
// The document of a node: the first of its item whose sequence is at least the node's.
Statement DocumentRowStatement(qint64 zyid, qint64 blxmid, qint64 xh0000, const SqlDialect &dialect);
Statement AdmissionDateStatement(qint64 zyid, const SqlDialect &dialect);

// Reads the document source from the first row of ZS_FTPXX0, else of ZS_BLLJMS, through the
// connection of `connectionAlias`; mode None when both are empty.
DocumentSource LoadDocumentSource(const QString &connectionAlias = MainAlias);

// The tab "病历": the record tree of a stay and "显示", which fetches the chosen document into
// the local work folder and opens it with the desktop's application for it.
class TMedicalRecordPanel : public QWidget
{
    Q_OBJECT
public:
    using Opener = std::function<bool(const QString &localPath)>;

    explicit TMedicalRecordPanel(QWidget *parent = nullptr);
    ~TMedicalRecordPanel() override;

    // Fixed for the life of the window; LoadDocumentSource() gives it.
    void setDocumentSource(const DocumentSource &source) { m_source = source; }
    const DocumentSource &documentSource() const { return m_source; }
    void loadDocumentSource() { m_source = LoadDocumentSource(MainAlias); }

    // Where the settings of the workstation point by default; replaceable for tests.
    void setWorkDirectory(const QString &folder) { m_workDirectory = folder; }
    QString workDirectory() const;
    void setFallbackFile(const QString &path) { m_fallbackFile = path; }
    QString fallbackFile() const;
    void setInstanceName(const QString &instance) { m_instance = instance; }
    QString instanceName() const;
    void setDocumentConnection(const QString &alias) { m_documentAlias = alias; }
    void setShareAccess(std::unique_ptr<ShareAccess> share) { m_share = std::move(share); }
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    // Builds the tree of the stay (nothing happens without one: the stay list is closed or
    // empty).
    void showStay(const std::optional<RecordStay> &stay);
    // Forgets the stay and empties the tree (no stay is current in the list).
    void clearStay();

    // "显示" on a node: only documents are fetched and opened. The local path of the opened
    // file, empty when nothing was opened.
    QString showDocument(QTreeWidgetItem *node);
    QString showSelectedDocument();

    QTreeWidget *tree() const { return m_tree; }
    QAction *showAction() const { return m_showAction; }
    static TBLInfo infoOf(const QTreeWidgetItem *node);

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &caption, const TBLInfo &info);
    FetchOutcome fetch(const QString &remoteName, const QString &localPath);

    QTreeWidget *m_tree = nullptr;
    QMenu *m_popup = nullptr;
    QAction *m_showAction = nullptr;
    DataSet m_items;
    DataSet m_documents;
    std::optional<RecordStay> m_stay;
    DocumentSource m_source;
    QString m_workDirectory;
    QString m_fallbackFile;
    QString m_instance;
    QString m_documentAlias = SecondAlias;
    std::unique_ptr<ShareAccess> m_share;
    Opener m_opener;
};
