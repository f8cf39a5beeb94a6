/*
 * Fetches a stay's medical record document into a local file from one of three places: an FTP
 * server through libcurl, a network share reached through libsmbclient or a locally mounted
 * folder, or contents and stand-by files already at hand. Every write goes through QSaveFile, so
 * the local path is replaced only once the whole file has been written and committed, and a failed
 * write leaves the old file in place. FetchFromFtp watches the server's replies for a login
 * acceptance, which lets it tell a failed connection or login (Failed, with warnings) from a
 * reachable server that lacks the document (Unavailable). FetchFromShare drives any ShareAccess
 * through connect, disconnect, connect, exists, copyTo and disconnect, in that order.
 * DefaultShareAccess returns the mounted variant when Login.INI names a mount root, and SmbShare
 * otherwise.
 */
#include "audit/DocumentFetch.h"

#include "app/LoginIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>
#include <libsmbclient.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <mutex>

// One letter per source mode. Mode::None and any value outside the enum fall through to 'N'.
QChar DocumentSource::modeCode() const
{
    switch (mode) {
    case Mode::Ftp:
        return QLatin1Char('F');
    case Mode::Share:
        return QLatin1Char('Y');
    case Mode::None:
        break;
    }
    return QLatin1Char('N');
}

// Works on the trimmed name, so surrounding spaces go before the check: " a:b " becomes "a_b".
// Each separator, colon, wildcard, quote, angle bracket, pipe or control character is replaced one
// for one, so the result is as long as the trimmed name.
QString SafeLocalFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name.trimmed())
        safe.append(c.category() == QChar::Other_Control || forbidden.contains(c) ? QLatin1Char('_') : c);
    // When joined to a folder, a result of dots only would name that folder or its parent. The
    // flag starts true, so an empty name also ends as "_". For example, ".." gives "_" while "..a"
    // is kept as it is.
    bool dotsOnly = true;
    for (const QChar c : std::as_const(safe))
        dotsOnly = dotsOnly && c == QLatin1Char('.');
    return dotsOnly ? QStringLiteral("_") : safe;
}

// Neither part is checked for separators: instance "X" and date "D" give "/X/D", and an empty date
// leaves a trailing "/".
QString FtpDirectory(const QString &instance, const QString &admissionDate)
{
    return QLatin1Char('/') + instance + QLatin1Char('/') + admissionDate;
}

// Backslashes build a UNC path. The share path is taken as given, so a trailing backslash in it
// gives a doubled one.
QString ShareDirectory(const QString &sharePath, const QString &instance, const QString &admissionDate)
{
    return sharePath + QLatin1Char('\\') + instance + QLatin1Char('\\') + admissionDate;
}

// ---------------------------------------------------------------- FTP

namespace {

// An FTP connection failure is reported as both of the first two texts, in this order. The share
// has its own connect and copy texts.
const QString FtpConnectFailed1 = QStringLiteral("连接FTP服务器失败!");
const QString FtpConnectFailed2 = QStringLiteral("连接FTP服务器失败！");
const QString ShareConnectFailed = QStringLiteral("连接服务器失败！");
const QString ShareCopyFailed = QStringLiteral("复制文件失败，请与系统管理员联系！");

// curl_global_init has to run before any easy handle is made. call_once makes the first FTP fetch
// run it, and only that one.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Write callback. If it returns anything other than size * count, libcurl stops with
// CURLE_WRITE_ERROR, so a short write to the save file ends the download instead of leaving a
// truncated file to commit.
size_t WriteToFile(char *data, size_t size, size_t count, void *file)
{
    const qint64 bytes = qint64(size * count);
    return static_cast<QSaveFile *>(file)->write(data, bytes) == bytes ? size * count : 0;
}

// Server replies, line by line: a 230 (or 202) reply means the account was accepted.
size_t NoteLogin(char *data, size_t size, size_t count, void *loggedIn)
{
    // Each reply line arrives here. The flag is only ever set to true, so one accepting line
    // anywhere in the session counts. The full count is returned because any other value would
    // abort the transfer.
    const QByteArrayView line(data, qsizetype(size * count));
    if (line.startsWith("230") || line.startsWith("202"))
        *static_cast<bool *>(loggedIn) = true;
    return size * count;
}

// The server was reached and the account accepted, but the directory or the file was not
// there or could not be transferred (errors that only come after the login).
bool AfterLogin(CURLcode code)
{
    // Consulted only when no login reply was seen. These codes come after the account is accepted,
    // so they count as Unavailable. Everything else (resolve, connect, timeout, login denied)
    // takes the default and is reported as a connection failure.
    switch (code) {
    case CURLE_REMOTE_ACCESS_DENIED: // CWD refused
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_WRITE_ERROR:
    case CURLE_QUOTE_ERROR:
        return true;
    default:
        return false;
    }
}

QString EncodedPath(const QString &path)
{
    // Every segment percent-encoded; a leading "/" as %2F so that the server changes to the
    // directory from its root, not from the account's home.
    QStringList parts;
    // Splitting keeps empty segments: "/X/D" gives "", "X", "D", which join back to "/X/D" with
    // each segment encoded. mid(1) then drops the leading "/" before "%2F" is put in front, giving
    // "%2FX/D".
    for (const QString &segment : path.split(QLatin1Char('/')))
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    QString encoded = parts.join(QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        encoded = QStringLiteral("%2F") + encoded.mid(1);
    return encoded;
}

} // namespace

// The result starts as Unavailable, so every return that sets no outcome means the document is
// treated as missing, not as unreachable.
FetchResult FetchFromFtp(const DocumentSource &source, const QString &remoteDirectory,
                         const QString &fileName, const QString &localPath)
{
    InitCurlOnce();
    FetchResult result;
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly))
        return result; // Unavailable: the local folder cannot take the file

    // A handle that cannot be created is reported like an unreachable server. The opened save file
    // is cancelled, so the old local file stays.
    CURL *curl = curl_easy_init();
    if (!curl) {
        file.cancelWriting();
        result.outcome = FetchOutcome::Failed;
        result.warnings = {FtpConnectFailed1, FtpConnectFailed2};
        return result;
    }
    QString host = source.host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6 literal
    // "ftp://host:port/%2Finstance/date/file": one change of directory, then the file.
    const QByteArray url = (QStringLiteral("ftp://") + host + QLatin1Char(':') + QString::number(source.port)
                            + QLatin1Char('/') + EncodedPath(remoteDirectory) + QLatin1Char('/')
                            + QString::fromLatin1(QUrl::toPercentEncoding(fileName)))
                               .toUtf8();
    const QByteArray user = source.user.toUtf8();
    const QByteArray password = source.password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Only the ftp scheme is allowed for this handle.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    // Allows 10 s to connect and 10 s for each server reply. No limit is set on the length of the
    // whole transfer.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 10L);
    // SINGLECWD fits the URL's shape: one CWD with the whole encoded directory, which the leading
    // %2F makes absolute from the server root.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
    // NoteLogin sets this flag through HEADERDATA. It is what lets a failure after login be told
    // apart from a failure to connect.
    bool loggedIn = false;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &NoteLogin);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &loggedIn);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl); // disconnects in every case

    // Success needs a clean transfer and a commit that puts the temporary file over localPath. If
    // the transfer is clean but the commit fails, the code falls through to the Unavailable return
    // below.
    if (code == CURLE_OK && file.commit()) {
        result.outcome = FetchOutcome::Fetched;
        return result;
    }
    file.cancelWriting();
    // once logged in, any failure (a data connection refused, a transfer cut off) means the
    // document cannot be had from there: the database's copy is taken
    if (code == CURLE_OK || loggedIn || AfterLogin(code))
        return result; // Unavailable
    // Reached only when no login was seen and the code is not one of AfterLogin's, such as a
    // refused connection or a rejected password.
    result.outcome = FetchOutcome::Failed;
    result.warnings = {FtpConnectFailed1, FtpConnectFailed2};
    return result;
}

// ---------------------------------------------------------------- network share

QString ShareMountRoot()
{
    // The value is trimmed, so a key set to blanks counts as unset and selects SmbShare.
    return ReadLoginIniKey(QStringLiteral("LOCAL"), QStringLiteral("SHAREROOT"), QString()).trimmed();
}

std::unique_ptr<ShareAccess> DefaultShareAccess()
{
    // The INI key is read on each call, so a change to it applies to the next share access
    // created.
    const QString root = ShareMountRoot();
    if (root.isEmpty())
        return std::make_unique<SmbShare>();
    return std::make_unique<MountedShare>(root);
}

// SmbShare owns this through m_context. The credentials live here so that the user-data pointer
// given to libsmbclient stays valid for as long as the library context lives.
struct SmbShare::Context
{
    SMBCCTX *context = nullptr;
    std::pair<QByteArray, QByteArray> credentials; // user, password: handed to the library only
};

namespace {

// Copies at most size - 1 bytes and always adds the terminator, so a longer account is cut short,
// not overrun: size 4 and "admin" give "adm". A size of 0 or less leaves the buffer untouched.
void CopyText(char *target, int size, const QByteArray &text)
{
    if (size <= 0)
        return;
    const int n = std::min(int(text.size()), size - 1);
    std::memcpy(target, text.constData(), std::size_t(n));
    target[n] = 0;
}

// Authentication callback. It ignores the server, share and workgroup arguments and hands out the
// same account for every server the context asks about. With no user data set, it leaves the
// library's buffers as they are.
void SmbCredentials(SMBCCTX *context, const char *, const char *, char *, int, char *user, int userSize,
                    char *password, int passwordSize)
{
    const auto *data = static_cast<const std::pair<QByteArray, QByteArray> *>(smbc_getOptionUserData(context));
    if (!data)
        return;
    CopyText(user, userSize, data->first);
    CopyText(password, passwordSize, data->second);
}

} // namespace

SmbShare::SmbShare(int port) : m_port(port) {}

// Frees any open context. disconnectShare ignores its argument.
SmbShare::~SmbShare() { disconnectShare(QString()); }

QByteArray SmbShare::urlOf(const QString &uncPath)
{
    QString path = uncPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QByteArray url("smb:/");
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += '/' + QUrl::toPercentEncoding(part);
    return url;
}

bool SmbShare::connectShare(const QString &sharePath, const QString &user, const QString &password)
{
    // Any earlier context is freed first, so each call starts a new session with the given
    // account.
    disconnectShare(sharePath);
    auto context = std::make_unique<Context>();
    // The context is built under a local owner first. If smbc_new_context fails, it is dropped and
    // m_context stays empty, so exists and copyTo then return false.
    context->credentials = {user.toUtf8(), password.toUtf8()};
    context->context = smbc_new_context();
    if (!context->context)
        return false;
    m_context = std::move(context);
    SMBCCTX *c = m_context->context;
    // After the move, the user data points into m_context, so SmbCredentials reads credentials
    // that live as long as this library context.
    smbc_setOptionUserData(c, &m_context->credentials);
    smbc_setFunctionAuthDataWithContext(c, &SmbCredentials);
    // No anonymous login is tried as a fallback, so a wrong account fails instead of being
    // replaced.
    smbc_setOptionNoAutoAnonymousLogin(c, true);
    smbc_setTimeout(c, 10000);
    // A port of 0 or less leaves the library's own port choice.
    if (m_port > 0)
        smbc_setPort(c, uint16_t(m_port));
    // smbc_init_context returns null on failure. The half-set context is then freed at once.
    if (!smbc_init_context(c)) {
        disconnectShare(sharePath);
        return false;
    }
    // Opening the share as a directory is the actual test of reach and account. The handle is
    // closed right away.
    SMBCFILE *dir = smbc_getFunctionOpendir(c)(c, urlOf(sharePath).constData());
    if (!dir)
        return false;
    smbc_getFunctionClosedir(c)(c, dir);
    return true;
}

void SmbShare::disconnectShare(const QString &)
{
    if (m_context && m_context->context)
        smbc_free_context(m_context->context, 1);
    m_context.reset();
}

// Only a regular file counts. A directory at the path gives false.
bool SmbShare::exists(const QString &remotePath)
{
    if (!m_context)
        return false;
    SMBCCTX *c = m_context->context;
    struct stat st = {};
    return smbc_getFunctionStat(c)(c, urlOf(remotePath).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SmbShare::copyTo(const QString &remotePath, const QString &localPath)
{
    if (!m_context)
        return false;
    SMBCCTX *c = m_context->context;
    SMBCFILE *in = smbc_getFunctionOpen(c)(c, urlOf(remotePath).constData(), O_RDONLY, 0);
    if (!in)
        return false;
    QSaveFile out(localPath);
    bool ok = out.open(QIODevice::WriteOnly);
    // Reads 64 KiB at a time. A read of 0 is end of file and success; a negative read or a short
    // write ends the loop with failure.
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = smbc_getFunctionRead(c)(c, in, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = out.write(buffer, n) == n;
    }
    smbc_getFunctionClose(c)(c, in);
    // commit is reached only when everything was copied. Otherwise QSaveFile discards its
    // temporary when destroyed, and localPath keeps its old contents.
    return ok && out.commit();
}

// A "." or ".." segment rejects the whole path, and so does a path with no segments, so any result
// lies below m_root. With root /mnt, \\srv\share\a gives /mnt/srv/share/a.
QString MountedShare::localPathOf(const QString &uncPath) const
{
    QString path = uncPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (part == QStringLiteral("..") || part == QStringLiteral("."))
            return QString();
    if (parts.isEmpty())
        return QString();
    return QDir(m_root).filePath(parts.join(QLatin1Char('/')));
}

// The account is ignored. Success only means the share's folder exists under the mount root.
bool MountedShare::connectShare(const QString &sharePath, const QString &, const QString &)
{
    const QString local = localPathOf(sharePath);
    return !local.isEmpty() && QFileInfo(local).isDir();
}

void MountedShare::disconnectShare(const QString &) {}

bool MountedShare::exists(const QString &remotePath)
{
    const QString local = localPathOf(remotePath);
    return !local.isEmpty() && QFileInfo(local).isFile();
}

// Same all-or-nothing copy as SmbShare::copyTo, reading through QFile.
bool MountedShare::copyTo(const QString &remotePath, const QString &localPath)
{
    const QString local = localPathOf(remotePath);
    QFile in(local);
    if (local.isEmpty() || !in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(localPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false; // the save file is discarded unwritten
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return false;
    }
    return out.commit();
}

FetchResult FetchFromShare(ShareAccess &share, const DocumentSource &source,
                           const QString &remoteDirectory, const QString &fileName,
                           const QString &localPath)
{
    FetchResult result;
    // The result of this first connect is ignored. With the disconnect right after it, the second
    // connect starts fresh whatever state the share was in.
    share.connectShare(source.sharePath, source.user, source.password); // an existing one is fine
    share.disconnectShare(source.sharePath);
    if (!share.connectShare(source.sharePath, source.user, source.password)) {
        result.outcome = FetchOutcome::Failed;
        result.warnings = {ShareConnectFailed};
        share.disconnectShare(source.sharePath);
        return result;
    }
    // A file that is not on the share leaves the default Unavailable with no warnings.
    const QString remote = remoteDirectory + QLatin1Char('\\') + fileName;
    if (share.exists(remote)) {
        bool copied = false;
        // Up to six copies are tried, with no pause between them. Each implementation shown writes
        // through QSaveFile, so a failed attempt leaves localPath as it was.
        for (int attempt = 0; attempt < 6 && !copied; ++attempt)
            copied = share.copyTo(remote, localPath);
        if (copied) {
            result.outcome = FetchOutcome::Fetched;
        } else {
            result.outcome = FetchOutcome::Failed;
            result.warnings = {ShareCopyFailed};
        }
    }
    share.disconnectShare(source.sharePath);
    return result;
}

// ---------------------------------------------------------------- local copies

bool SaveDocumentContents(const QByteArray &contents, const QString &localPath)
{
    // Empty contents count as no document: nothing is written, and an existing local file is kept.
    if (contents.isEmpty())
        return false;
    QSaveFile out(localPath);
    return out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size() && out.commit();
}

// The stand-by file is read whole into memory. Unlike SaveDocumentContents, an empty stand-by file
// is still written.
bool CopyFallbackDocument(const QString &fallbackPath, const QString &localPath)
{
    QFile in(fallbackPath);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = in.readAll();
    QSaveFile out(localPath);
    return out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size() && out.commit();
}
