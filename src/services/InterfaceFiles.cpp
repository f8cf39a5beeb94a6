/*
 * Runs card reads through external interface programs that exchange text files with this program,
 * and sends texts to a caller display the same way. CardInterface holds one process-wide state:
 * ResetCardInterface fills it from Login.INI, DetectInterfacePrograms sets which programs are
 * running by searching X11 window classes and the process table, and RequestCard then writes
 * Request.txt, waits for reply.txt while the request file is gone, and parses the reply.
 * ExchangeWait keeps the event loop serving windows during those waits and offers a cancel box.
 * The identity number helpers turn 15-digit numbers into 18-digit ones with the weighted check
 * character.
 */
#include "services/InterfaceFiles.h"

#include "app/Gbk.h"
#include "app/IniFile.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// ---------------------------------------------------------------- state

CardInterfaceState &CardInterface()
{
    // A function-local static: one state for the whole process, built on first call, which every
    // caller reads and changes.
    static CardInterfaceState state;
    return state;
}

void ResetCardInterface(const LoginSettings &ini)
{
    CardInterfaceState &s = CardInterface();
    // Assigning a fresh state first drops the running flags and other values of an earlier
    // preparation before the Login.INI values go in; comIn is true only for exactly "1" after
    // trimming.
    s = CardInterfaceState();
    s.comIn = ini.ickComIn.trimmed() == QLatin1String("1");
    s.insurance = {ini.ybjkDir.trimmed(), ini.ybjkExe.trimmed(), ini.ybjkComIn.trimmed()};
    s.second = {ini.tljkDir.trimmed(), ini.tljkExe.trimmed(), ini.tljkComIn.trimmed()};
}

ExchangeTimings &CardExchangeTimings()
{
    static ExchangeTimings timings;
    return timings;
}

// ---------------------------------------------------------------- finding the programs

namespace {

// The file name of a path written with "/" or "\" separators.
QString fileNameOf(const QString &path)
{
    // The larger of the two indexes is the last separator of either kind, so "C:\YB\jk.exe" and
    // "/opt/yb/jk.exe" both give "jk.exe"; -1 (no separator) keeps the whole text.
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

bool sameName(const QString &a, const QString &b)
{
    // An empty `a` never matches, so an unreadable link or an empty command line cannot count as a
    // match even when `b` is empty too.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Each numeric entry of `procRoot` is a process. It matches when its program file or first
// argument equals `exe` as a whole path or by file name (case-insensitive), or when its kernel
// name equals the start of that file name; the first match ends the scan.
bool ProcessRunning(const QString &exe, const QString &procRoot)
{
    const QString wanted = exe.trimmed();
    if (wanted.isEmpty())
        return false;
    const QString wantedName = fileNameOf(wanted);
    const QDir proc(procRoot);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : entries) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QDir dir(proc.filePath(pid));
        QStringList paths;
        // The program file (unreadable for another user's processes: then the others count).
        const QString target = QFileInfo(dir.filePath(QStringLiteral("exe"))).symLinkTarget();
        if (!target.isEmpty())
            paths << target;
        QFile cmdline(dir.filePath(QStringLiteral("cmdline")));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray all = cmdline.read(4096);
            // cmdline holds the arguments separated by zero bytes; only the first, the program as
            // it was started, is compared, and at most 4096 bytes are read.
            const QByteArray first =
                all.left(all.indexOf('\0') < 0 ? all.size() : all.indexOf('\0'));
            if (!first.isEmpty())
                paths << QString::fromLocal8Bit(first);
        }
        for (const QString &path : std::as_const(paths)) {
            // A wanted "C:\YB\jk.exe" thus matches a process started as "/opt/x/JK.EXE" through
            // the file names, even though the full paths differ.
            if (sameName(path, wanted) || sameName(fileNameOf(path), wantedName))
                return true;
        }
        // The process name: the kernel keeps its first 15 bytes.
        QFile comm(dir.filePath(QStringLiteral("comm")));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
            // Example: a wanted "InsuranceReader.exe" is cut to "InsuranceReader", the 15
            // characters the kernel keeps.
            if (sameName(name, wantedName.left(15)))
                return true;
        }
    }
    return false;
}

namespace {

bool windowHasClass(xcb_connection_t *c, xcb_window_t window, const QString &windowClass)
{
    // The length is counted in 4-byte units, so up to 1024 bytes of WM_CLASS are asked for; the
    // reply is allocated by xcb and freed with free.
    xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    // A window without WM_CLASS gives a reply of format 0 and is no match.
    if (!reply || reply->format != 8)
        return false;
    const auto *data = static_cast<const char *>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // "instance\0class\0"
    const QList<QByteArray> parts = QByteArray(data, length).split('\0');
    for (const QByteArray &part : parts) {
        if (sameName(QString::fromLocal8Bit(part), windowClass))
            return true;
    }
    return false;
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t *c, xcb_window_t window)
{
    // A failed query, for instance for a window destroyed meanwhile, gives a null reply and so no
    // children.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children,
                                     children + xcb_query_tree_children_length(tree.get()));
}

} // namespace

bool TopLevelWindowOfClass(const QString &windowClass)
{
    // Without DISPLAY there is no X server to ask, so nothing is looked for.
    if (windowClass.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    // A new connection is opened for each call and closed on every return path, including the
    // error one.
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    bool found = false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (; it.rem && !found; xcb_screen_next(&it)) {
        // Top-level windows are the root's children; under a window manager that frames
        // them they are one level further down.
        for (xcb_window_t top : childrenOf(c, it.data->root)) {
            if (windowHasClass(c, top, windowClass)) {
                found = true;
                break;
            }
            for (xcb_window_t inner : childrenOf(c, top)) {
                if (windowHasClass(c, inner, windowClass)) {
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    }
    xcb_disconnect(c);
    return found;
}

bool DetectInterfacePrograms(const QString &windowClass)
{
    CardInterfaceState &s = CardInterface();
    // A blank class falls back to FNWND360. The insurance program counts as running when its
    // window or its process is found; the second program only by its process.
    const QString cls =
        windowClass.trimmed().isEmpty() ? QStringLiteral("FNWND360") : windowClass.trimmed();
    s.insuranceRunning = TopLevelWindowOfClass(cls) || ProcessRunning(s.insurance.exe);
    s.secondRunning = ProcessRunning(s.second.exe);
    return s.insuranceRunning || s.secondRunning;
}

// ---------------------------------------------------------------- waiting

namespace {

// The waits of one exchange. The event loop keeps serving the windows; with widgets, a box
// "正在读卡…" with 取消 is on screen from the first wait to the end of the exchange.
class ExchangeWait
{
public:
    // The box goes through deleteLater; the QPointer is null when the box was already destroyed
    // with its parent window.
    ~ExchangeWait()
    {
        if (m_box)
            m_box->deleteLater();
    }

    // Waits `ms` milliseconds; returns at once once the operator cancelled.
    void pause(int ms)
    {
        // The box appears on the first pause, and every pause after a cancel returns without
        // waiting.
        showBox();
        if (m_cancelled)
            return;
        QEventLoop loop;
        m_loop = &loop;
        // The timer lives in the loop and ends it after `ms`; cancel() ends it earlier through
        // m_loop.
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        // Cleared so a cancel after this pause does not reach a loop that no longer exists.
        m_loop = nullptr;
    }
    bool cancelled() const { return m_cancelled; }

private:
    void showBox()
    {
        // One box per exchange; in a program without widgets the pauses still run, just with no
        // box.
        if (m_box || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        auto *box = new QDialog(QApplication::activeWindow());
        box->setObjectName(CardReadWaitName);
        box->setWindowTitle(ApplicationTitle);
        box->setWindowModality(Qt::ApplicationModal);
        // Closing the box only cancels the exchange; the box stays until the destructor removes
        // it.
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        auto *layout = new QVBoxLayout(box);
        auto *label = new QLabel(CardReadWaitText, box);
        label->setObjectName(QStringLiteral("lblCardReadWait"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        auto *button = new QPushButton(QStringLiteral("取消"), box);
        button->setObjectName(QStringLiteral("btnCancelRead"));
        layout->addWidget(button, 0, Qt::AlignCenter);
        QObject::connect(button, &QPushButton::clicked, box, [this] { cancel(); });
        // Escape or the window's close button rejects the dialog and cancels like 取消.
        QObject::connect(box, &QDialog::rejected, box, [this] { cancel(); });
        box->resize(220, 90);
        box->show();
        m_box = box;
    }
    void cancel()
    {
        m_cancelled = true;
        if (m_loop)
            m_loop->quit();
    }

    QPointer<QDialog> m_box;
    QEventLoop *m_loop = nullptr;
    bool m_cancelled = false;
};

QString requestPath(const InterfaceProgram &p)
{
    return QDir(p.dir).filePath(QStringLiteral("Request.txt"));
}
QString replyPath(const InterfaceProgram &p)
{
    return QDir(p.dir).filePath(QStringLiteral("reply.txt"));
}

// QSaveFile writes to a temporary file and renames it on commit; on failure commit returns false
// and an earlier file at `path` stays as it was. Each line is GBK with CRLF, the last one
// included.
bool writeLines(const QString &path, const QStringList &lines)
{
    // Written whole and then put in place: the other program never reads half a request.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : lines)
        file.write(gbk::encode(line) + "\r\n");
    return file.commit();
}

// The lines of a reply; false when it cannot be read.
bool readReply(const QString &path, QStringList *lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // CRLF and lone CR both become LF before splitting, so a reply ending in a line break gives a
    // last empty entry.
    QString text = gbk::decode(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    *lines = text.split(QLatin1Char('\n'));
    return true;
}

// Reads a reply, waiting the given times before each further attempt.
bool readReplyWithRetries(ExchangeWait &wait, const QString &path, const QList<int> &retries,
                          QStringList *lines)
{
    // The first attempt is made without waiting; each entry of `retries` is a delay before one
    // further attempt, so {400, 800} means up to three reads.
    if (readReply(path, lines))
        return true;
    for (int ms : retries) {
        wait.pause(CardExchangeTimings().ms(ms));
        if (readReply(path, lines))
            return true;
    }
    return false;
}

QString lineOf(const QStringList &lines, int number) // numbered from 1
{
    return number - 1 < lines.size() ? lines[number - 1] : QString();
}
QString keyOf(const QString &line)
{
    // keyOf is the text before the first '=', trimmed, or the whole line without '='; valueOf is
    // the text after it, untrimmed, or empty without '='.
    return line.section(QLatin1Char('='), 0, 0).trimmed();
}
QString valueOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

const QString ReadFailed = QStringLiteral("医保读卡失败,请重试");
const QString ReadFailedPrefix = QStringLiteral("医保读卡失败,");

} // namespace

// ---------------------------------------------------------------- the card exchange

QStringList RequestLines(const QString &request)
{
    // "0" hands control of the reader over, "1" reads a CPU card, "2" and "3" read an insurance
    // card; any other request gives no lines.
    if (request == QLatin1String("0"))
        return {QStringLiteral("[control]"), QStringLiteral("Request=true")};
    if (request == QLatin1String("1"))
        return {QStringLiteral("[reset]"), QStringLiteral("request=true")};
    if (request == QLatin1String("2") || request == QLatin1String("3"))
        return {QStringLiteral("[mzghsk]"), QStringLiteral("request=true")};
    return {};
}

// The third character picks the 1-based start of the number and the fourth, a hex digit from 7 to
// F, gives its length in bytes, twice that in characters. Example: "xx17…" starts at 7 with 14
// characters and is padded with 10 zeros to 24; "xx3F…" starts at 9 with 30 characters and no
// padding.
QString CpuCardNumber(const QString &value)
{
    if (value.size() < 4)
        return QString();
    int start = 0;
    switch (value.at(2).unicode()) {
    case '0':
        start = 5;
        break;
    case '1':
    case '2':
    case '4':
        start = 7;
        break;
    case '3':
    case '5':
    case '6':
        start = 9;
        break;
    case '7':
        start = 11;
        break;
    default:
        return QString();
    }
    const QChar lengthChar = value.at(3).toUpper();
    const bool allowed =
        (lengthChar >= u'7' && lengthChar <= u'9') || (lengthChar >= u'A' && lengthChar <= u'F');
    if (!allowed)
        return QString();
    const int length = QString(lengthChar).toInt(nullptr, 16) * 2;
    QString number = value.mid(start - 1, length);
    if (length < 23)
        number += QString(std::min(24 - length, 20), QLatin1Char('0'));
    return number;
}

// One leading non-digit is dropped and lengths over 15 other than 18 are cut to 15; "A" plus 18
// digits gives the 18 digits, a 16-digit number gives its first 15.
QString IdentityCardNumber(const QString &value)
{
    QString number = value.trimmed();
    if (!number.isEmpty() && !number.at(0).isDigit())
        number.remove(0, 1);
    if (number.size() > 15 && number.size() != 18)
        number.truncate(15);
    return number;
}

// Both outputs are cleared first so every false return leaves them empty, except the
// insurance-card failure that keeps the reader's text in cardNo.
bool RequestCard(const QString &request, QString *cardNo, QString *innerNo)
{
    CardInterfaceState &s = CardInterface();
    cardNo->clear();
    innerNo->clear();
    const QStringList lines = RequestLines(request);
    const bool handOver = request == QLatin1String("0");

    // 1. Old replies go.
    if (s.insuranceRunning)
        QFile::remove(replyPath(s.insurance));
    if (handOver && s.secondRunning)
        QFile::remove(replyPath(s.second));

    // 2. The request to whoever must answer it.
    QList<const InterfaceProgram *> asked;
    // For a hand-over the insurance program is asked only when its COMIN is "1"; any other request
    // asks it whenever it runs. A request that cannot be written does not count as asked.
    if (s.insuranceRunning && (!handOver || s.insurance.comIn == QLatin1String("1")) &&
        writeLines(requestPath(s.insurance), lines))
        asked << &s.insurance;
    if (s.secondRunning && handOver && s.second.comIn == QLatin1String("1") &&
        writeLines(requestPath(s.second), lines))
        asked << &s.second;

    // 3. Nobody to ask: the reader is this program's.
    if (asked.isEmpty()) {
        // No program asked: the reader stays with this program, comIn is switched off and the read
        // succeeds with empty numbers.
        s.comIn = false;
        return true;
    }

    // 4. The answer: the reply is there and the request has been taken away.
    ExchangeWait wait;
    const ExchangeTimings &t = CardExchangeTimings();
    wait.pause(t.ms(t.firstWait));
    // A program has answered when its reply exists and it has taken its request file away. The
    // rounds end at the first answer, after t.rounds or on cancel; the reply is then read either
    // way.
    for (int round = 0; round < t.rounds && !wait.cancelled(); ++round) {
        bool answered = false;
        for (const InterfaceProgram *p : std::as_const(asked))
            answered =
                answered || (QFile::exists(replyPath(*p)) && !QFile::exists(requestPath(*p)));
        if (answered)
            break;
        wait.pause(t.ms(t.round));
    }

    QStringList reply;
    // 5. Hand-over.
    if (handOver) {
        for (const InterfaceProgram *p : std::as_const(asked)) {
            if (!readReplyWithRetries(wait, replyPath(*p), {200}, &reply)) {
                s.comIn = false;
                if (p == &s.insurance)
                    QFile::remove(requestPath(*p));
                return true;
            }
            if (lineOf(reply, 3).trimmed() != QLatin1String("success=TRUE"))
                return false;
        }
        s.comIn = false;
        return true;
    }

    const QString path = replyPath(s.insurance);
    // 6. A CPU card.
    if (request == QLatin1String("1")) {
        if (!readReplyWithRetries(wait, path, {300}, &reply)) {
            ShowWarning(ReadFailed);
            return false;
        }
        if (lineOf(reply, 3).trimmed() != QLatin1String("success=TRUE")) {
            ShowWarning(ReadFailedPrefix + lineOf(reply, 4));
            return false;
        }
        const QString number = CpuCardNumber(valueOf(lineOf(reply, 4)).left(50));
        if (number.isEmpty()) {
            ShowWarning(QStringLiteral("医保读卡失败,非法卡类型！") + lineOf(reply, 4));
            return false;
        }
        *cardNo = number;
        *innerNo = number;
        s.comIn = true;
        return true;
    }

    // 7., 8. An insurance card.
    if (!readReplyWithRetries(wait, path, {400, 800}, &reply)) {
        ShowWarning(ReadFailed);
        return false;
    }
    const QString line4 = lineOf(reply, 4);
    if (lineOf(reply, 3).trimmed() != QLatin1String("success=TRUE") ||
        lineOf(reply, 2).trimmed() != QLatin1String("reply=TRUE") ||
        keyOf(line4).compare(QLatin1String("cardno"), Qt::CaseInsensitive) != 0) {
        // The reader's word for an invalid card stays visible to the caller.
        *cardNo = line4.trimmed();
        ShowWarning(ReadFailedPrefix + line4);
        return false;
    }
    if (request == QLatin1String("2")) {
        *cardNo = valueOf(line4).trimmed().left(30);
        return true;
    }
    const QString line5 = lineOf(reply, 5);
    if (keyOf(line5).compare(QLatin1String("id0000"), Qt::CaseInsensitive) != 0) {
        ShowWarning(ReadFailedPrefix + line5);
        return false;
    }
    *innerNo = valueOf(line4).trimmed().left(30);
    *cardNo = IdentityCardNumber(valueOf(line5));
    return true;
}

// ---------------------------------------------------------------- identity numbers

QChar IdentityCheckCharacter(const QString &first17)
{
    // The weighted sum of the 17 digits modulo 11 indexes `checks`. Example: "12345678901234567"
    // gives 368, 368 % 11 = 5, check '7'. Fewer than 17 characters give a null QChar; characters
    // after the 17th are ignored.
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    if (first17.size() < 17)
        return QChar();
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const int digit = first17.at(i).digitValue();
        if (digit < 0 || digit > 9) // a letter or sign would index before the table
            return QChar();
        sum += digit * weights[i];
    }
    return QLatin1Char(checks[sum % 11]);
}

// Only a 15-digit number is changed: "19" goes in after the first six digits and the check
// character is appended; any other text comes back as given.
QString IdentityNumber18(const QString &number15)
{
    if (number15.size() != 15)
        return number15;
    for (const QChar c : number15)
        if (!c.isDigit())
            return number15;
    const QString first17 = number15.left(6) + QStringLiteral("19") + number15.mid(6);
    return first17 + IdentityCheckCharacter(first17);
}

// ---------------------------------------------------------------- the caller display

int ShowOnCallerDisplayIn(const QString &folder, const LoginSettings &ini,
                          const QString &hospitalShortName, const QString &loginName,
                          const QString &action, const QString &text)
{
    // VOICESHOW "N" switches the display off. The display takes a request and then writes a reply;
    // while a request has no reply yet nothing is written and 0 is returned, otherwise both files
    // are cleared for the new request.
    if (ini.voiceShow.trimmed() == QLatin1String("N"))
        return 0;
    const QDir dir(folder);
    const QString settings = dir.filePath(QStringLiteral("VoiceShow.ini"));
    const QString request = dir.filePath(QStringLiteral("VoiceShowRequest.ini"));
    const QString reply = dir.filePath(QStringLiteral("VoiceShowReply.ini"));
    if (QFile::exists(request)) {
        if (!QFile::exists(reply))
            return 0; // the display has not taken the previous request yet
        QFile::remove(request);
        QFile::remove(reply);
    }
    const QString act = action.trimmed();
    // Act "0" or "Z" rewrites VoiceShow.ini, keeping its comport (default "1" when the file lacks
    // it, empty when there is no file); "0" also adds UserNo.
    if (act == QLatin1String("0") || act == QLatin1String("Z")) {
        QString port;
        if (QFile::exists(settings)) {
            port = IniFile::load(settings).read(QStringLiteral("MAIN"), QStringLiteral("comport"),
                                                QStringLiteral("1"));
            QFile::remove(settings);
        }
        QStringList lines = {QStringLiteral("[MAIN]"), QStringLiteral("comport=") + port,
                             QStringLiteral("HOSPITAL=") + hospitalShortName.trimmed()};
        if (act == QLatin1String("0"))
            lines << QStringLiteral("UserNo=") + loginName.trimmed();
        writeLines(settings, lines);
    }
    // 1 when the request file was written, 0 otherwise.
    return writeLines(request, {QStringLiteral("[Request]"), QStringLiteral("Act=") + act,
                                QStringLiteral("OutString=") + text.trimmed()})
               ? 1
               : 0;
}

// The display folder is the application folder, and the hospital short name and login name come
// from the session.
int ShowOnCallerDisplay(const QString &action, const QString &text)
{
    const SessionContext &s = Session();
    return ShowOnCallerDisplayIn(AppDirectory(), LoginIni(), s.HospitalShortName, s.LoginName,
                                 action, text);
}
