/*
 * Reads the auto-update settings and file list, opens the update source (a local folder or an SMB
 * share through libsmbclient), and copies changed program files into the program folder.
 * UpdateProgramFiles drives the run: it first refreshes UpdateFileList.ini from the server, then
 * reads it with ReadUpdateFileList. For each listed file it normalises the path with
 * SafeRelativePath, compares timestamps with FileChanged, checks StaysInFolder and copies with
 * CopyFromServer. CopyFromServer stamps each copy with the server's modification time, which is
 * what makes FileChanged see it as unchanged on the next run. Problems are collected as texts and
 * never stop the remaining files.
 */
#include "services/UpdateCore.h"

#include "app/Gbk.h"
#include "app/IniFile.h"
#include "app/LoginIni.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <libsmbclient.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

// ---------------------------------------------------------------- AutoUpdate.ini

AutoUpdateSettings ReadAutoUpdateIni(const QString &programDir)
{
    const IniFile ini = IniFile::load(QDir(programDir).filePath(AutoUpdateIniName));
    AutoUpdateSettings s;
    const QString mode =
        ini.read(QStringLiteral("Option"), QStringLiteral("AutoUpdateMode")).trimmed();
    // Booleans as the platform's ini reader takes them: a number other than 0, or "true".
    bool numeric = false;
    // For example, "1" and "-2" give true, "0" gives false, "TRUE" gives true, and "yes" or an
    // empty value give false.
    const int n = mode.toInt(&numeric);
    s.autoUpdateMode =
        numeric ? n != 0 : mode.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    s.defaultServer = ini.read(QStringLiteral("Option"), QStringLiteral("DefaultServer"),
                               QStringLiteral("server"));
    // The server entry is looked up under ServerList by the name from DefaultServer, which is
    // "server" when that key is missing.
    s.serverEntry = ini.read(QStringLiteral("ServerList"), s.defaultServer).trimmed();
    s.exeName = ini.read(QStringLiteral("Option"), QStringLiteral("ExeName")).trimmed();
    return s;
}

bool WriteAutoUpdateExeName(const QString &programDir, const QString &exeName, QString *error)
{
    return WriteIniKey(QDir(programDir).filePath(AutoUpdateIniName), QStringLiteral("Option"),
                       QStringLiteral("ExeName"), exeName, error);
}

ServerEntry ParseServerEntry(const QString &entry)
{
    ServerEntry e;
    const qsizetype at = entry.indexOf(QLatin1Char('@'));
    if (at < 0) {
        e.directory = entry.trimmed();
        return e;
    }
    e.directory = entry.left(at).trimmed();
    const QString credentials = entry.mid(at + 1);
    const qsizetype slash = credentials.indexOf(QLatin1Char('/'));
    e.user = slash < 0 ? credentials : credentials.left(slash);
    e.password = slash < 0 ? QString() : credentials.mid(slash + 1);
    return e;
}

QString MaskedServerEntry(const QString &entry)
{
    const qsizetype at = entry.indexOf(QLatin1Char('@'));
    if (at < 0)
        return entry;
    const qsizetype slash = entry.indexOf(QLatin1Char('/'), at + 1);
    return slash < 0 ? entry : entry.left(slash + 1) + QStringLiteral("******");
}

// ---------------------------------------------------------------- servers

namespace {

// A folder of the local file system (a share mounted there).
class LocalServer : public UpdateServer
{
public:
    explicit LocalServer(QString dir) : m_dir(std::move(dir)) {}
    // Connecting ignores the account and only checks that the folder exists.
    bool connect(const QString &, const QString &) override { return QFileInfo(m_dir).isDir(); }
    void disconnect() override {}
    std::optional<QDateTime> modified(const QString &relativePath) override
    {
        const QFileInfo info(QDir(m_dir).filePath(relativePath));
        if (!info.isFile())
            return std::nullopt;
        return info.lastModified();
    }
    bool read(const QString &relativePath,
              const std::function<bool(const char *, qint64)> &sink) override
    {
        QFile in(QDir(m_dir).filePath(relativePath));
        if (!in.open(QIODevice::ReadOnly))
            return false;
        // The file is streamed in 64 KiB chunks. A read error or a sink that returns false ends
        // the read with false, and end of file ends it with true.
        char buffer[64 * 1024];
        for (;;) {
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if (!sink(buffer, n))
                return false;
        }
    }
    QString shownDirectory() const override
    {
        return m_dir.endsWith(QLatin1Char('/')) ? m_dir : m_dir + QLatin1Char('/');
    }

private:
    QString m_dir;
};

void CopyText(char *target, int size, const QByteArray &text)
{
    // Text longer than size − 1 is cut so that the terminating zero always fits; a buffer of size
    // 0 or less is left untouched.
    if (size <= 0)
        return;
    const int n = std::min(int(text.size()), size - 1);
    std::memcpy(target, text.constData(), std::size_t(n));
    target[n] = 0;
}

void SmbAuth(SMBCCTX *context, const char *, const char *, char *, int, char *user, int userSize,
             char *password, int passwordSize)
{
    // The credentials come from the context's user data, which SmbServer::connect points at its
    // own m_credentials. The server object must therefore outlive its context; the destructor's
    // disconnect ensures this.
    const auto *credentials =
        static_cast<const std::pair<QByteArray, QByteArray> *>(smbc_getOptionUserData(context));
    if (!credentials)
        return;
    CopyText(user, userSize, credentials->first);
    CopyText(password, passwordSize, credentials->second);
}

// A folder of a network share reached with libsmbclient.
class SmbServer : public UpdateServer
{
public:
    SmbServer(QString url, int port) : m_url(std::move(url)), m_port(port) {}
    ~SmbServer() override { disconnect(); }

    bool connect(const QString &user, const QString &password) override
    {
        // Any previous context is freed first, so calling connect again replaces the connection
        // instead of leaking it.
        disconnect();
        m_credentials = {user.toUtf8(), password.toUtf8()};
        m_context = smbc_new_context();
        if (!m_context)
            return false;
        smbc_setOptionUserData(m_context, &m_credentials);
        smbc_setFunctionAuthDataWithContext(m_context, &SmbAuth);
        // With an account the account must work; without one the share may let guests in.
        smbc_setOptionNoAutoAnonymousLogin(m_context, !user.isEmpty());
        smbc_setTimeout(m_context, 10000);
        if (m_port > 0)
            smbc_setPort(m_context, uint16_t(m_port));
        if (!smbc_init_context(m_context)) {
            smbc_free_context(m_context, 1);
            m_context = nullptr;
            return false;
        }
        // Opening the share's folder itself is the connection test: a failure there frees the
        // context and reports false.
        SMBCFILE *dir = smbc_getFunctionOpendir(m_context)(m_context, urlOf(QString()).constData());
        if (!dir) {
            disconnect();
            return false;
        }
        smbc_getFunctionClosedir(m_context)(m_context, dir);
        return true;
    }
    void disconnect() override
    {
        if (m_context)
            smbc_free_context(m_context, 1); // closes the connection whatever is open
        m_context = nullptr;
    }
    std::optional<QDateTime> modified(const QString &relativePath) override
    {
        if (!m_context)
            return std::nullopt;
        struct stat st = {};
        if (smbc_getFunctionStat(m_context)(m_context, urlOf(relativePath).constData(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            return std::nullopt;
        // Only regular files have a time; a missing path or a folder gives nullopt, just as
        // LocalServer does.
        return QDateTime::fromSecsSinceEpoch(st.st_mtime);
    }
    bool read(const QString &relativePath,
              const std::function<bool(const char *, qint64)> &sink) override
    {
        if (!m_context)
            return false;
        SMBCFILE *in = smbc_getFunctionOpen(m_context)(m_context, urlOf(relativePath).constData(),
                                                       O_RDONLY, 0);
        if (!in)
            return false;
        char buffer[64 * 1024];
        bool ok = true;
        for (;;) {
            // A return of zero ends the file normally and a negative one is a failure. Either way
            // the handle is closed before returning.
            const ssize_t n = smbc_getFunctionRead(m_context)(m_context, in, buffer, sizeof buffer);
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (!sink(buffer, n)) {
                ok = false;
                break;
            }
        }
        smbc_getFunctionClose(m_context)(m_context, in);
        return ok;
    }
    QString shownDirectory() const override
    {
        return m_url.endsWith(QLatin1Char('/')) ? m_url : m_url + QLatin1Char('/');
    }

private:
    QByteArray urlOf(const QString &relativePath) const
    {
        // smb://host/share/dir + the path, every part percent-encoded.
        QString path = m_url.mid(6) + QLatin1Char('/') + relativePath;
        QByteArray url("smb:/");
        for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            url += '/' + QUrl::toPercentEncoding(part);
        return url;
    }

    QString m_url; // smb://host/share/dir
    int m_port = 0;
    SMBCCTX *m_context = nullptr;
    std::pair<QByteArray, QByteArray> m_credentials; // handed to the library only
};

} // namespace

std::unique_ptr<UpdateServer> OpenUpdateServer(const QString &directory, int smbPort)
{
    QString dir = directory.trimmed();
    // Both "\\host\share" and "//host/share" count as UNC paths; backslashes are turned into
    // slashes before the path is split.
    const bool unc = dir.startsWith(QLatin1String("\\\\")) || dir.startsWith(QLatin1String("//"));
    if (unc) {
        QString path = dir;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString root =
            ReadLoginIniKey(QStringLiteral("LOCAL"), QStringLiteral("SHAREROOT"), QString())
                .trimmed();
        if (!root.isEmpty() && !parts.contains(QStringLiteral("..")))
            return std::make_unique<LocalServer>(QDir(root).filePath(parts.join(QLatin1Char('/'))));
        return std::make_unique<SmbServer>(QStringLiteral("smb://") + parts.join(QLatin1Char('/')),
                                           smbPort);
    }
    // Any other text, a drive path among them, is used as a local folder.
    if (dir.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive))
        return std::make_unique<SmbServer>(QStringLiteral("smb://") + dir.mid(6), smbPort);
    return std::make_unique<LocalServer>(dir);
}

// ---------------------------------------------------------------- UpdateFileList.ini

QList<std::pair<QString, QString>> IniSectionEntries(const QString &path, const QString &section)
{
    QList<std::pair<QString, QString>> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QByteArray bytes = file.readAll();
    // A UTF-8 byte-order mark selects UTF-8; any other file is decoded as GBK. A file that cannot
    // be opened gives an empty list.
    const bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    const QString text = utf8 ? QString::fromUtf8(bytes.mid(3)) : gbk::decode(bytes);
    bool inSection = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the CR of CR LF lines. Section names match without regard to case.
        // Lines without "=" or with an empty key are skipped, and duplicate keys are all kept, in
        // file order.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0)
            entries.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return entries;
}

UpdateFileList ReadUpdateFileList(const QString &path, const QString &programCode)
{
    UpdateFileList list;
    QHash<QString, QString> digests;
    // Digests are keyed by the normalised path and lowercased, so "Bin\a.dll" and "bin/a.dll" find
    // different entries but "BIN" spellings of the hash do not matter.
    for (const auto &[file, digest] : IniSectionEntries(path, QStringLiteral("SHA256")))
        digests.insert(SafeRelativePath(file), digest.toLower());
    auto entriesOf = [&](const QString &section, QList<UpdateFileEntry> *into) {
        if (section.isEmpty())
            return;
        for (const auto &entry : IniSectionEntries(path, section)) {
            if (entry.second.isEmpty())
                continue;
            const QString safe = SafeRelativePath(entry.second);
            // The listed path is kept as written; a path that fails SafeRelativePath gets no
            // digest and is rejected later by UpdateProgramFiles.
            into->append({entry.second, safe.isEmpty() ? QString() : digests.value(safe)});
        }
    };
    const auto programs = IniSectionEntries(path, QStringLiteral("ExeIDList"));
    for (const auto &[code, section] : programs) {
        // "ALL" takes the files of every program section. Any other code takes only the first
        // section whose code matches, case-insensitively.
        if (programCode == QLatin1String("ALL") ||
            code.compare(programCode, Qt::CaseInsensitive) == 0) {
            entriesOf(section, &list.programFiles);
            if (programCode != QLatin1String("ALL"))
                break;
        }
    }
    entriesOf(QStringLiteral("PublicFile"), &list.publicFiles);
    return list;
}

QString SafeRelativePath(const QString &listed)
{
    QString path = listed.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // For example, "bin\.\a.dll" gives "bin/a.dll". "..\x", "/etc/x" and "C:\x" give an empty
    // string, which callers treat as refused.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char(':')))
        return QString();
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return QString();
        parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

bool FileChanged(UpdateServer &server, const QString &programDir, const QString &relativePath)
{
    const std::optional<QDateTime> remote = server.modified(relativePath);
    // A file missing on the server counts as unchanged, so it is skipped and never deleted
    // locally. A file missing locally counts as changed. Otherwise whole seconds are compared, in
    // either direction.
    if (!remote)
        return false;
    const QFileInfo local(QDir(programDir).filePath(relativePath));
    if (!local.isFile())
        return true;
    return local.lastModified().toSecsSinceEpoch() != remote->toSecsSinceEpoch();
}

bool CopyFromServer(UpdateServer &server, const QString &relativePath, const QString &target,
                    const QString &sha256, QString *error)
{
    // The server's time is read before copying and set on the target afterwards, so that
    // FileChanged finds the file unchanged next time. error must point to a string.
    const std::optional<QDateTime> stamp = server.modified(relativePath);
    if (!stamp) {
        *error = relativePath + QStringLiteral(": 服务器上没有该文件");
        return false;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QSaveFile writes a temporary file beside the target and renames it at commit.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool read = server.read(relativePath, [&](const char *data, qint64 size) {
        hash.addData(QByteArrayView(data, size));
        return out.write(data, size) == size;
    });
    if (!read) {
        out.cancelWriting();
        *error = relativePath + QStringLiteral(": 复制失败");
        return false;
    }
    // The digest is checked before commit, so a mismatch leaves the old target untouched. An empty
    // sha256 skips the check.
    if (!sha256.isEmpty() && hash.result().toHex() != sha256.trimmed().toLower().toLatin1()) {
        out.cancelWriting();
        *error = relativePath + QStringLiteral(": SHA-256 不符，未更新");
        return false;
    }
    // A file that was executable stays executable.
    if (QFileInfo::exists(target))
        out.setPermissions(QFile::permissions(target));
    if (!out.commit()) {
        *error = target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    QFile done(target);
    // Setting the time needs an open file. If this open or the time setting fails, the copy still
    // counts as done, and the file simply looks changed on the next run.
    if (done.open(QIODevice::ReadWrite))
        done.setFileTime(*stamp, QFileDevice::FileModificationTime);
    return true;
}

bool StaysInFolder(const QString &folder, const QString &target)
{
    // A program folder that does not exist, or cannot be resolved, refuses every target.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    // The nearest part of the path that exists decides: a link there may point anywhere,
    // and what does not exist yet is created below it.
    QString existing = QFileInfo(target).absoluteFilePath();
    while (!QFileInfo::exists(existing)) {
        if (QFileInfo(existing).isSymLink())
            return false; // a link to nowhere: writing it would create its target
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return false;
        existing = parent;
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    // For example, with the program folder "/opt/app" and the link "/opt/app/lib" pointing to
    // "/tmp", the target "/opt/app/lib/new/x.so" climbs to "lib", which resolves to "/tmp", so it
    // is refused. Appending "/" keeps "/opt/app2" from passing as a subfolder.
    return resolved == root || resolved.startsWith(root + QLatin1Char('/'));
}

QStringList UpdateProgramFiles(UpdateServer &server, const QString &programDir,
                               const QString &programCode, QStringList *copied,
                               const std::function<void(const QString &)> &progress)
{
    QStringList problems;
    const QDir dir(programDir);
    // The list first, so that the next start compares against the same list.
    const QString listPath = dir.filePath(UpdateFileListName);
    QString error;
    // The list itself is copied without a digest check. If that copy fails, the local copy of the
    // list, if any, is read instead.
    if (FileChanged(server, programDir, UpdateFileListName) &&
        !CopyFromServer(server, UpdateFileListName, listPath, QString(), &error))
        problems << error;
    const UpdateFileList list = ReadUpdateFileList(listPath, programCode);
    QSet<QString> done;
    for (const UpdateFileEntry &entry : list.programFiles + list.publicFiles) {
        const QString relative = SafeRelativePath(entry.path);
        if (relative.isEmpty()) {
            problems << entry.path + QStringLiteral(": 路径超出程序目录，拒绝更新");
            continue;
        }
        // A file named in both the program and the public sections is copied once; copied must
        // point to a list.
        if (done.contains(relative) || !FileChanged(server, programDir, relative))
            continue;
        done.insert(relative);
        if (!StaysInFolder(programDir, dir.filePath(relative))) {
            problems << entry.path + QStringLiteral(": 路径经链接指向程序目录之外，拒绝更新");
            continue;
        }
        if (progress)
            progress(relative);
        // A failed copy is recorded, and the loop goes on with the next file.
        if (CopyFromServer(server, relative, dir.filePath(relative), entry.sha256, &error))
            copied->append(relative);
        else
            problems << error;
    }
    return problems;
}
