#pragma once

#include <QString>
#include <QStringList>

struct LoginSettings;

// The exchanges with the programs that share the workstation's card reader, all through
// plain files:
// - the insurance interface program (Login.INI [YBJK]) and a second interface program
//   ([TLJK]) hold the reader. Before a read by the reader library they are asked to hand it
//   over, or they read a card themselves: this program writes Request.txt into the
//   program's folder and waits for its reply.txt;
// - the caller display program is told who signed in (VoiceShow*.ini beside Login.INI).
// The files are GBK text with CRLF line ends, as the suite's programs write them.

// One interface program as configured.
struct InterfaceProgram
{
    QString dir;   // where Request.txt and reply.txt live
    QString exe;   // its program file name (or full path), to find it among the processes
    QString comIn; // "1": it holds the reader and must be asked to hand it over
};

// The run-time state the card reads share: whether the readers are held by the interface
// program (COMIN) and which interface programs run. COMIN starts from Login.INI and is
// switched by the reads as they go (a hand-over gives the reader to this program for the
// rest of the run).
struct CardInterfaceState
{
    bool comIn = false;
    InterfaceProgram insurance; // [YBJK]
    InterfaceProgram second;    // [TLJK]
    bool insuranceRunning = false;
    bool secondRunning = false;
};
CardInterfaceState &CardInterface();
// Sets the state from the settings (once per run, and again by the tests).
void ResetCardInterface(const LoginSettings &ini);

// The waits of an exchange. The defaults: 600 ms, then up to 100 rounds of 200 ms for the
// answer; the retries of a reply that cannot be read wait 200, 300, 400 and 800 ms. `scale`
// divides every wait (tests).
struct ExchangeTimings
{
    int firstWait = 600;
    int round = 200;
    int rounds = 100;
    int scale = 1;
    int ms(int wait) const { return wait / (scale > 0 ? scale : 1); }
};
ExchangeTimings &CardExchangeTimings();

// --- finding the interface programs

// True when a running process's program file name, or its full path, equals `exe`
// (case-insensitive). A process is looked at through `procRoot`/PID: its program file
// (exe), its first argument (cmdline; Windows programs under Wine show their Windows path
// there) and its name (comm, which Wine sets to the Windows program's file name).
bool ProcessRunning(const QString &exe, const QString &procRoot = QStringLiteral("/proc"));
// True when a top-level window of the X11 display has the window class `windowClass`
// (WM_CLASS, either part, case-insensitive). False without an X11 display.
bool TopLevelWindowOfClass(const QString &windowClass);
// Sets both running flags; true when either program runs. An empty class means "FNWND360".
bool DetectInterfacePrograms(const QString &windowClass);

// --- the card exchange

// The lines of Request.txt for a request: "0" hand the reader over, "1" read a CPU card,
// "2" and "3" read an insurance card. Empty for any other request.
QStringList RequestLines(const QString &request);

// A card number or internal number read by request "1" from the value of line 4 of the
// reply (after "="): the third character gives where the number starts, the fourth its
// length. Empty when the value does not describe a number.
QString CpuCardNumber(const QString &value);
// The card number of request "3" from the value of "id0000": a first character that is not
// a digit is dropped; a number longer than 15 characters that is not 18 long is cut to 15.
QString IdentityCardNumber(const QString &value);

// One exchange with the interface programs (request "0" to "3"); true on success with the
// numbers read (empty for "0"). While it waits the window goes on being served, with
// "正在读卡…" and a cancel button on screen; cancelling ends the wait as a time-out does.
// Failures of requests "1" to "3" have been shown (warning) when it returns false.
bool RequestCard(const QString &request, QString *cardNo, QString *innerNo);

// The name of the box shown during the wait (tests find it by this name).
inline const QString CardReadWaitName = QStringLiteral("frmCardReadWait");
inline const QString CardReadWaitText = QStringLiteral("正在读卡…");

// --- resident identity numbers

// The 18-character form of a 15-character resident identity number (GB 11643): "19"
// after the sixth character and the check character appended. Other texts come back as
// they are.
QString IdentityNumber18(const QString &number15);
// The check character of the first 17 characters of an identity number; a null character
// when they are not 17 digits.
QChar IdentityCheckCharacter(const QString &first17);

// --- the caller display

// Tells the caller display program `text` for `action` ("0" after a sign-in): writes
// VoiceShowRequest.ini (and for "0" or "Z" VoiceShow.ini) in the program folder. 1 when a
// request was written; 0 when the display is switched off or its previous request is still
// pending (VoiceShowRequest.ini without VoiceShowReply.ini).
int ShowOnCallerDisplay(const QString &action, const QString &text);
int ShowOnCallerDisplayIn(const QString &folder, const LoginSettings &ini,
                          const QString &hospitalShortName, const QString &loginName,
                          const QString &action, const QString &text);
