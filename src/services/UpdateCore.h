#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the start-time update check and the updater (rarizirovu-update) share: the files
// AutoUpdate.ini and UpdateFileList.ini, the update server, and the safe copy of a file
// from it. No windows here: both callers report in their own way.

inline const QString AutoUpdateIniName = QStringLiteral("AutoUpdate.ini");
inline const QString UpdateFileListName = QStringLiteral("UpdateFileList.ini");
inline const QString UpdaterName = QStringLiteral("rarizirovu-update");

// The environment the check gives the updater: the process id of the program that is
// ending (the updater waits for it), and the mark the updater gives the program it starts
// again (that start does not check once more).
inline const char UpdatePidVariable[] = "RARIZIROVU_UPDATE_PID";
inline const char UpdateDoneVariable[] = "RARIZIROVU_UPDATE_DONE";

// AutoUpdate.ini of the program folder.
struct AutoUpdateSettings
{
    bool autoUpdateMode = false;                      // [Option] AutoUpdateMode
    QString defaultServer = QStringLiteral("server"); // [Option] DefaultServer
    QString serverEntry;                              // [ServerList] <DefaultServer>, trimmed
    QString exeName;                                  // [Option] ExeName
};
AutoUpdateSettings ReadAutoUpdateIni(const QString &programDir);
bool WriteAutoUpdateExeName(const QString &programDir, const QString &exeName,
                            QString *error = nullptr);

// A server entry: directory, then optionally "@" user, then optionally "/" password.
struct ServerEntry
{
    QString directory;
    QString user;
    QString password;
};
ServerEntry ParseServerEntry(const QString &entry);
// The entry as it may be shown: the password replaced by "******".
QString MaskedServerEntry(const QString &entry);

// The folder on the update server.
class UpdateServer
{
public:
    virtual ~UpdateServer() = default;
    virtual bool connect(const QString &user, const QString &password) = 0;
    virtual void disconnect() = 0;
    // The modification time of a file below the folder; nothing when it is not there.
    virtual std::optional<QDateTime> modified(const QString &relativePath) = 0;
    // Hands the file's bytes to `sink` piece by piece; false when it cannot be read whole
    // or the sink refuses a piece.
    virtual bool read(const QString &relativePath,
                      const std::function<bool(const char *, qint64)> &sink) = 0;
    // The folder as shown in messages, with its trailing separator.
    virtual QString shownDirectory() const = 0;
};
// The server of a directory: a local (mounted) path; "smb://host/share/dir" or
// "\\host\share\dir" through libsmbclient, or below Login.INI [LOCAL] SHAREROOT when that
// is set (the share mounted there). `smbPort` 0: the library's ports.
std::unique_ptr<UpdateServer> OpenUpdateServer(const QString &directory, int smbPort = 0);

// One file of UpdateFileList.ini.
struct UpdateFileEntry
{
    QString path;   // relative to the program folder, as listed
    QString sha256; // [SHA256] <path>: the file's digest in hexadecimal, when listed
};
struct UpdateFileList
{
    QList<UpdateFileEntry> programFiles; // the section ExeIDList names for the program
    QList<UpdateFileEntry> publicFiles;  // [PublicFile]
};
// The files of `programCode` ("ALL": every program of ExeIDList) and the public files.
UpdateFileList ReadUpdateFileList(const QString &path, const QString &programCode);
// Every "key=value" line of a section, in file order (keys may repeat).
QList<std::pair<QString, QString>> IniSectionEntries(const QString &path, const QString &section);

// The listed path as a relative path inside the program folder ("/" separators); empty
// when it would leave the folder (absolute paths, drive letters, "..") or names nothing.
QString SafeRelativePath(const QString &listed);

// True when writing `target` stays inside `folder` once links are followed: a link in the
// folder (or the target itself being one) may lead elsewhere.
bool StaysInFolder(const QString &folder, const QString &target);

// True when the file is on the server and the local copy is missing or has another time
// stamp (to the second: shares keep no finer times).
bool FileChanged(UpdateServer &server, const QString &programDir, const QString &relativePath);

// Copies a file from the server to `target`: into a temporary file beside it, checked
// against `sha256` when given, given the server's time stamp, and renamed over the target
// only then. On false nothing has changed and `error` says why.
bool CopyFromServer(UpdateServer &server, const QString &relativePath, const QString &target,
                    const QString &sha256, QString *error);

// The updater's work: copies every changed listed file of `programCode` and the public
// files into `programDir`, refusing paths that leave it. Returns the problems (empty when
// every changed file was copied); `copied` receives what was copied.
QStringList UpdateProgramFiles(UpdateServer &server, const QString &programDir,
                               const QString &programCode, QStringList *copied,
                               const std::function<void(const QString &)> &progress = {});
