#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QLibrary>
#include <QList>
#include <QString>
#include <QStringList>

class DataSet;
struct LoginSettings;

// The card reader library: a C library loaded at run time that offers three functions.
//
//   int ICK_DLL_BBH(void);
//       the library's version number.
//   int ICK_DKH(const char *readMode, int port, const char *readerKind,
//               const char *cardKind, char *cardNo, char *innerNo);
//       reads the card in the reader on `port`; 0 for success. The two out texts are
//       written as zero-terminated strings into buffers of IckTextSize bytes.
//   const char *ICK_ErrorString(int code, const char *readerKind, const char *cardKind);
//       the library's text for an error code (GBK or ASCII, zero-terminated).
//
// Texts cross the interface in the suite's code page (GBK).
inline constexpr int IckTextSize = 256;

class CardReaderLibrary
{
public:
    // Loads the library at `path` (QLibrary rules: the suffix may be left off).
    bool load(const QString &path);
    bool isLoaded() const { return m_version && m_read && m_errorString; }
    QString loadError() const { return m_error; }

    int version() const;
    int readCard(const QString &readMode, int port, const QString &readerKind,
                 const QString &cardKind, QString *cardNo, QString *innerNo) const;
    QString errorString(int code, const QString &readerKind, const QString &cardKind) const;

private:
    using VersionFn = int (*)();
    using ReadFn = int (*)(const char *, int, const char *, const char *, char *, char *);
    using ErrorStringFn = const char *(*)(int, const char *, const char *);

    QLibrary m_library;
    VersionFn m_version = nullptr;
    ReadFn m_read = nullptr;
    ErrorStringFn m_errorString = nullptr;
    QString m_error;
};

// Where the reader library is looked for: Login.INI [ICK] DLL, else ICK_DLL in the
// application folder.
QString CardReaderLibraryPath();
// The library of this run, loaded on first use; nullptr when the workstation has none.
CardReaderLibrary *ActiveCardReader();
bool CardReaderInstalled();
// Forgets the loaded library (tests that switch between libraries).
void ResetCardReader();

// The card settings of Login.INI, parsed once for the run.
struct CardReaderEntry
{
    int port = 1;
    QString readerKind;
    QString firstPatientKind;
    QStringList patientKinds; // the reader's patient kinds, expanded, closed by "END"
};
struct CardSettings
{
    QList<CardReaderEntry> readers; // at most 4
    QStringList staffKinds;         // YGKL, YGKL2 when set, then "END"
    QString displayMode;            // CWXSFS
    QString autoC;                  // AUTOC: "1" switches COMIN off
    QString autoO;                  // AUTOO: "1" gives the reader to the insurance interface
};
// The settings as written in Login.INI; the patient kinds are the groups of BRKL as written
// (see ExpandPatientKinds).
CardSettings ParseCardSettings(const LoginSettings &ini);
// Expands the patient kinds of every reader against IC_KLDM00 ("ALL", "YY-ALL", "YB-ALL";
// other kinds must be known there); a reader of kind "VELM-750" keeps one kind. False when
// no reader is left with a kind ("该ICKL卡类型在数据库中不存在" is then the caller's to show).
bool ExpandPatientKinds(DataSet &query, CardSettings &settings);
// Parses the settings of Login.INI for the card reads of this run (the login dialog's
// after-check steps) on the data module's main connection. The first preparation of the
// run also sets the interface state (COMIN) from Login.INI.
void PrepareCardSettings();
const CardSettings &ActiveCardSettings();
// Forgets the preparation (tests that change Login.INI).
void ResetCardSettings();

// A staff card as read and found in the card register.
struct StaffCard
{
    QString cardNo;
    QString innerNo;
    qint64 operatorId = 0;
    QString patientId;
    QString faceNo;
};

// Reads the staff card in the configured readers and looks it up in IC_YHXX00 on the data
// module's main connection. True for a card found with state 1; on false the reason has
// been shown (warning or the card display mode). A call made while another read is still
// waiting for an interface program returns false at once and shows nothing.
bool ReadStaffCard(StaffCard &card);

// The statements of the card read.
Statement CardKindStatement(const SqlDialect &dialect, const QString &kind);
Statement CardRegisterStatement(const SqlDialect &dialect, const QString &cardNo,
                                const QString &innerNo);
Statement CardHospitalStatement(const SqlDialect &dialect, const QString &code);
// The card reader library version kept in XT_XTCS00 (IC_BBH), and its first storing.
Statement CardReaderVersionStatement(const SqlDialect &dialect);
Statement StoreCardReaderVersionStatement(const SqlDialect &dialect, int version);
// The card kinds an "ALL" group stands for ("ALL", "YY-ALL" or "YB-ALL").
Statement CardKindGroupStatement(const SqlDialect &dialect, const QString &group);
// The window class of the insurance interface program (IC_YBYYJKLM).
Statement InterfaceWindowClassStatement(const SqlDialect &dialect);
// The register's internal number of a card number (an insurance card read by its program).
Statement CardInnerNumberStatement(const SqlDialect &dialect, const QString &cardNo);
// The card of the patient whose insurance number is `insuranceId`.
Statement PatientCardStatement(const SqlDialect &dialect, const QString &insuranceId);
// Whether a card of an unknown hospital is asked about (SF_BRWJKSFQYXTS).
Statement UnknownHospitalCardSettingStatement(const SqlDialect &dialect);
// The text of a card state ZT0000.
QString CardStateText(const QString &state);
// The code a successful read keeps after the checks of the card number text (0 or 24).
int CheckReadCardNumber(const QString &cardNo);
