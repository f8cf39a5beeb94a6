#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Where the medical record documents of the hospital are kept, as configured in the database:
// an FTP server (ZS_FTPXX0), a network share (ZS_BLLJMS) or neither (the documents' own
// column). The accounts come from the database; they are never written to a log or shown.
struct DocumentSource
{
    enum class Mode { None, Ftp, Share };
    Mode mode = Mode::None;
    QString host;      // FTP server
    int port = 21;     // FTP server
    QString sharePath; // UNC path \\server\share
    QString user;      // the fetch account
    QString password;
    QString secondUser; // read, not used here
    QString secondPassword;

    QChar modeCode() const; // 'F', 'Y' or 'N'
};

enum class FetchOutcome {
    Fetched,     // the file is in the local folder
    Unavailable, // the source does not have the document
    Failed,      // the source could not be reached; the warnings say why
};

struct FetchResult
{
    FetchOutcome outcome = FetchOutcome::Unavailable;
    QStringList warnings; // to show in this order
};

// A file name from the database made safe to use inside one local folder: path separators,
// drive colons, wildcard and control characters become "_", and a name of dots only or no
// name at all becomes "_". The result never leaves the folder it is joined to.
QString SafeLocalFileName(const QString &name);

// The stay's remote directory on the FTP server: "/" + instance + "/" + admission date.
QString FtpDirectory(const QString &instance, const QString &admissionDate);
// The stay's remote directory on the share: share path, "\", instance, "\", admission date.
QString ShareDirectory(const QString &sharePath, const QString &instance, const QString &admissionDate);

// Downloads `fileName` from the FTP server's `remoteDirectory` into `localPath` (replaced only
// once the whole file has arrived). Connection or login failure: Failed with the two warnings;
// a missing directory or file: Unavailable.
FetchResult FetchFromFtp(const DocumentSource &source, const QString &remoteDirectory,
                         const QString &fileName, const QString &localPath);

// Access to a network share: the share is "connected" with the fetch account, files are
// looked up and copied by their path below the share.
class ShareAccess
{
public:
    virtual ~ShareAccess() = default;
    virtual bool connectShare(const QString &sharePath, const QString &user, const QString &password) = 0;
    virtual void disconnectShare(const QString &sharePath) = 0;
    // `remotePath` is a UNC path below the connected share.
    virtual bool exists(const QString &remotePath) = 0;
    virtual bool copyTo(const QString &remotePath, const QString &localPath) = 0;
};

// A share mounted into the local file system: \\server\share\a\b is the folder
// <mountRoot>/server/share/a/b. Connecting succeeds when the share's folder is there;
// the account is the mount's business.
class MountedShare : public ShareAccess
{
public:
    explicit MountedShare(QString mountRoot) : m_root(std::move(mountRoot)) {}
    bool connectShare(const QString &sharePath, const QString &user, const QString &password) override;
    void disconnectShare(const QString &sharePath) override;
    bool exists(const QString &remotePath) override;
    bool copyTo(const QString &remotePath, const QString &localPath) override;
    // The local path of a UNC path; empty when the UNC path would leave the mount root.
    QString localPathOf(const QString &uncPath) const;

private:
    QString m_root;
};

// A share reached with libsmbclient: \\server\share\a\b is smb://server/share/a/b, opened
// with the fetch account; a connection lives from connectShare to disconnectShare.
class SmbShare : public ShareAccess
{
public:
    explicit SmbShare(int port = 0); // 0: the library's ports
    ~SmbShare() override;
    SmbShare(const SmbShare &) = delete;
    SmbShare &operator=(const SmbShare &) = delete;
    bool connectShare(const QString &sharePath, const QString &user, const QString &password) override;
    void disconnectShare(const QString &sharePath) override;
    bool exists(const QString &remotePath) override;
    bool copyTo(const QString &remotePath, const QString &localPath) override;
    static QByteArray urlOf(const QString &uncPath);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    int m_port = 0;
};

// Where mounted network shares are: Login.INI [LOCAL] SHAREROOT; empty when shares are
// reached through SmbShare instead.
QString ShareMountRoot();
// MountedShare under ShareMountRoot() when it is set, else SmbShare.
std::unique_ptr<ShareAccess> DefaultShareAccess();

// Copies `fileName` from the share's stay directory into `localPath`: connect, cancel and
// connect again (failure: "连接服务器失败！"), copy with up to six attempts (all failing:
// "复制文件失败，请与系统管理员联系！"), Unavailable when the file is not there; the share
// connection is cancelled in every case.
FetchResult FetchFromShare(ShareAccess &share, const DocumentSource &source,
                           const QString &remoteDirectory, const QString &fileName,
                           const QString &localPath);

// Writes `contents` to `localPath` all or nothing. False when it could not be written or
// there is nothing to write (a document without contents).
bool SaveDocumentContents(const QByteArray &contents, const QString &localPath);

// Copies the stand-by file over `localPath`. False when it could not be copied.
bool CopyFallbackDocument(const QString &fallbackPath, const QString &localPath);
