/*
 * Reads a staff card through a dynamically loaded card-reader library or through interface
 * programs, and turns its numbers into a registered card from the database. The library is loaded
 * once on first use and kept in a static slot; the card settings from login.ini are parsed and
 * cached likewise, and PrepareCardSettings also expands patient-kind groups against the card-kind
 * table. ReadStaffCard runs the chain: sync the clock, check the settings, the library and its
 * recorded version, set the interface switches, try readers and kinds in order, check and prefix
 * the numbers, then look the card up in the register and require state 1. Each failure shows one
 * message and returns false.
 */
#include "services/CardReader.h"

#include "app/AppError.h"
#include "app/Gbk.h"
#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "app/ui/Messages.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbRoutines.h"
#include "services/InterfaceFiles.h"

#include <QDir>

#include <memory>

// ---------------------------------------------------------------- the library

bool CardReaderLibrary::load(const QString &path)
{
    // Any earlier library and its three entry points are dropped first, so a failed load leaves no
    // stale pointers behind.
    m_library.unload();
    m_version = nullptr;
    m_read = nullptr;
    m_errorString = nullptr;
    m_library.setFileName(path);
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    m_version = reinterpret_cast<VersionFn>(m_library.resolve("ICK_DLL_BBH"));
    m_read = reinterpret_cast<ReadFn>(m_library.resolve("ICK_DKH"));
    m_errorString = reinterpret_cast<ErrorStringFn>(m_library.resolve("ICK_ErrorString"));
    // When isLoaded reports false after resolving, the library is unloaded and every pointer
    // cleared, so a partly resolved library is never kept.
    if (!isLoaded()) {
        m_error = QStringLiteral("%1: ICK_DLL_BBH, ICK_DKH or ICK_ErrorString missing").arg(path);
        m_library.unload();
        m_version = nullptr;
        m_read = nullptr;
        m_errorString = nullptr;
        return false;
    }
    m_error.clear();
    return true;
}

int CardReaderLibrary::version() const
{
    return m_version();
}

int CardReaderLibrary::readCard(const QString &readMode, int port, const QString &readerKind,
                                const QString &cardKind, QString *cardNo, QString *innerNo) const
{
    char card[IckTextSize] = {};
    char inner[IckTextSize] = {};
    // Strings cross the library boundary in GBK; the encoded arrays live until the call returns
    // because only their data pointers are passed.
    const QByteArray mode = gbk::encode(readMode);
    const QByteArray reader = gbk::encode(readerKind);
    const QByteArray kind = gbk::encode(cardKind);
    const int code =
        m_read(mode.constData(), port, reader.constData(), kind.constData(), card, inner);
    // Both buffers start zeroed and their last byte is forced to zero after the call, so the
    // decode below stops inside IckTextSize even when the library fills a buffer completely.
    card[IckTextSize - 1] = 0;
    inner[IckTextSize - 1] = 0;
    *cardNo = gbk::decode(QByteArray(card));
    *innerNo = gbk::decode(QByteArray(inner));
    return code;
}

QString CardReaderLibrary::errorString(int code, const QString &readerKind,
                                       const QString &cardKind) const
{
    const QByteArray reader = gbk::encode(readerKind);
    const QByteArray kind = gbk::encode(cardKind);
    const char *text = m_errorString(code, reader.constData(), kind.constData());
    // A null text from the library becomes an empty string.
    return text ? gbk::decode(QByteArray(text)) : QString();
}

namespace {

std::unique_ptr<CardReaderLibrary> &loadedReader()
{
    static std::unique_ptr<CardReaderLibrary> reader;
    return reader;
}
// Set once a load has been tried, successful or not, so a missing library is not looked for again
// until ResetCardReader.
bool &readerLooked()
{
    static bool looked = false;
    return looked;
}

} // namespace

QString CardReaderLibraryPath()
{
    // A configured path is resolved against the program folder, an absolute one kept as it is;
    // without one, ICK_DLL in the program folder is used.
    const QString configured =
        ReadLoginIniKey(QStringLiteral("ICK"), QStringLiteral("DLL")).trimmed();
    if (!configured.isEmpty())
        return QDir(AppDirectory()).absoluteFilePath(configured);
    return QDir(AppDirectory()).filePath(QStringLiteral("ICK_DLL"));
}

CardReaderLibrary *ActiveCardReader()
{
    if (!readerLooked()) {
        readerLooked() = true;
        auto reader = std::make_unique<CardReaderLibrary>();
        // A reader that fails to load is discarded, so ActiveCardReader returns null until
        // ResetCardReader allows another attempt.
        if (reader->load(CardReaderLibraryPath()))
            loadedReader() = std::move(reader);
    }
    return loadedReader().get();
}

bool CardReaderInstalled()
{
    return ActiveCardReader() != nullptr;
}

void ResetCardReader()
{
    loadedReader().reset();
    readerLooked() = false;
}

// ---------------------------------------------------------------- settings

CardSettings ParseCardSettings(const LoginSettings &ini)
{
    CardSettings s;
    // Empty port entries are skipped while kinds and groups keep their empty entries; only the
    // first four ports become readers.
    const QStringList ports = ini.ickCom.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList kinds = ini.ickIckj.split(QLatin1Char(';'));
    const QStringList patientGroups = ini.ickBrkl.split(QLatin1Char(';'));
    for (qsizetype i = 0; i < ports.size() && i < 4; ++i) {
        CardReaderEntry r;
        bool ok = false;
        const int port = ports[i].trimmed().toInt(&ok);
        // A port that is not a number falls back to 1: "COM2" gives 1, " 3 " gives 3.
        r.port = ok ? port : 1;
        r.readerKind = i < kinds.size() ? kinds[i].trimmed() : QString();
        const QString group = i < patientGroups.size() ? patientGroups[i] : QString();
        // The group's first comma-separated entry is kept apart as firstPatientKind, even when
        // blank; blank kinds are left out of patientKinds.
        r.firstPatientKind = group.section(QLatin1Char(','), 0, 0).trimmed();
        for (const QString &kind : group.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!kind.trimmed().isEmpty())
                r.patientKinds << kind.trimmed();
        s.readers << r;
    }
    // With more than one reader, a first reader of kind VELM-750 is treated as MW-CPU.
    if (s.readers.size() > 1 && s.readers[0].readerKind == QLatin1String("VELM-750"))
        s.readers[0].readerKind = QStringLiteral("MW-CPU");
    // The first staff kind is added even when blank, the second only when set, and the list ends
    // with the END marker that the read loops stop at.
    s.staffKinds << ini.ickYgkl.trimmed();
    if (!ini.ickYgkl2.trimmed().isEmpty())
        s.staffKinds << ini.ickYgkl2.trimmed();
    s.staffKinds << QStringLiteral("END");
    s.displayMode = ini.ickCwxsfs;
    s.autoC = ini.ickAutoC.trimmed();
    s.autoO = ini.ickAutoO.trimmed();
    return s;
}

bool ExpandPatientKinds(DataSet &q, CardSettings &settings)
{
    bool anyKind = false;
    for (CardReaderEntry &reader : settings.readers) {
        QStringList expanded;
        for (const QString &kind : std::as_const(reader.patientKinds)) {
            // Kinds after END are ignored. A group name (ALL, YY-ALL, YB-ALL) is replaced by every
            // kind code its query returns; a plain kind stays only if the card-kind table has it.
            if (kind == QLatin1String("END"))
                break;
            if (kind == QLatin1String("ALL") || kind == QLatin1String("YY-ALL") ||
                kind == QLatin1String("YB-ALL")) {
                q.open(CardKindGroupStatement(q.dialect(), kind));
                for (q.first(); !q.eof(); q.next())
                    expanded << q.text(QStringLiteral("KLDH00")).trimmed();
                q.close();
                continue;
            }
            q.open(CardKindStatement(q.dialect(), kind));
            if (!q.isEmpty())
                expanded << kind;
            q.close();
        }
        // A VELM-750 reader ends up with exactly one kind: its first patient kind when that is
        // YB-FZYB or YB-CPUK, else YB-CPUK.
        if (reader.readerKind == QLatin1String("VELM-750")) {
            const bool ownKind = reader.firstPatientKind == QLatin1String("YB-FZYB") ||
                                 reader.firstPatientKind == QLatin1String("YB-CPUK");
            expanded = {ownKind ? reader.firstPatientKind : QStringLiteral("YB-CPUK")};
        }
        // Taken before END is appended, so true means at least one reader got a real kind.
        anyKind = anyKind || !expanded.isEmpty();
        expanded << QStringLiteral("END");
        reader.patientKinds = expanded;
    }
    return anyKind;
}

namespace {
struct PreparedSettings
{
    CardSettings settings;
    bool prepared = false;
    bool interfaceSet = false;
};
PreparedSettings &cardSettings()
{
    static PreparedSettings s;
    return s;
}
} // namespace

void PrepareCardSettings()
{
    PreparedSettings &p = cardSettings();
    p.settings = ParseCardSettings(LoginIni());
    p.prepared = true;
    // The interface is reset only once per run; later calls parse and expand the settings again
    // but keep the interface state.
    if (!p.interfaceSet) {
        // COMIN is the run's: a hand-over or a missing interface program switches it for good.
        ResetCardInterface(LoginIni());
        p.interfaceSet = true;
    }
    // The warning shows when no reader got any kind.
    if (!ExpandPatientKinds(frmDB().qryCmd(), p.settings))
        ShowWarning(QStringLiteral("该ICKL卡类型在数据库中不存在"));
}

// Unlike PrepareCardSettings this does not expand patient-kind groups, so settings prepared only
// here keep their patientKinds as parsed.
const CardSettings &ActiveCardSettings()
{
    PreparedSettings &p = cardSettings();
    if (!p.prepared) {
        p.settings = ParseCardSettings(LoginIni());
        p.prepared = true;
    }
    if (!p.interfaceSet) {
        ResetCardInterface(LoginIni());
        p.interfaceSet = true;
    }
    return p.settings;
}

void ResetCardSettings()
{
    // Also clears interfaceSet, so the next preparation resets the card interface again.
    cardSettings() = PreparedSettings();
}

// ---------------------------------------------------------------- statements

Statement CardKindStatement(const SqlDialect &, const QString &kind)
{
    // Group names and the kinds CK and JMCK are never found, nor are kinds whose SYBZ00 is 0, so
    // looking them up returns no rows.
    return Statement(QStringLiteral("Select KLDH00,KLLB00,KHQZBH from IC_KLDM00\n"
                                    "where SYBZ00 <> '0'\n"
                                    "and KLDH00 not in ('ALL','YY-ALL','YB-ALL')\n"
                                    "and KLDH00 = :kldh\n"
                                    "and KLDH00 not in ('CK','JMCK')"))
        .bind(QStringLiteral("kldh"), kind);
}

Statement CardKindGroupStatement(const SqlDialect &, const QString &group)
{
    QString sql = QStringLiteral("Select KLDH00,KLLB00,KHQZBH From IC_KLDM00\n"
                                 "where SYBZ00 <> '0'\n"
                                 "and KLDH00 not in ('ALL','YY-ALL','YB-ALL','CK','JMCK')\n");
    // YY-ALL keeps category 0, YB-ALL category 1, and ALL every usable kind.
    if (group == QLatin1String("YY-ALL"))
        sql += QStringLiteral("and KLLB00 = '0'\n");
    else if (group == QLatin1String("YB-ALL"))
        sql += QStringLiteral("and KLLB00 = '1'\n");
    return Statement(sql + QStringLiteral("Order by SYBZ00"));
}

Statement InterfaceWindowClassStatement(const SqlDialect &)
{
    return Statement(QStringLiteral("Select VALUE0 From XT_XTCS00\nWhere NAME00 = 'IC_YBYYJKLM'"));
}

Statement CardInnerNumberStatement(const SqlDialect &, const QString &cardNo)
{
    return Statement(QStringLiteral("Select ICKNBH From IC_YHXX00 where ICKH00=:ickh"))
        .bind(QStringLiteral("ickh"), cardNo);
}

Statement PatientCardStatement(const SqlDialect &dialect, const QString &insuranceId)
{
    // Only cards in state 0 or 1 of the patients with this insurance id are looked at.
    return Statement(
               dialect.firstRowsWhere(
                   QStringLiteral("Select ICKH00 from IC_YHXX00 where BRID00 in (select BRID00 "
                                  "from BM_BRXXB0 where YBID00=:ybid) and ZT0000 in ('0','1')"),
                   true, 1))
        .bind(QStringLiteral("ybid"), insuranceId);
}

Statement CardRegisterStatement(const SqlDialect &, const QString &cardNo, const QString &innerNo)
{
    return Statement(QStringLiteral("select ICKH00,YGBH00,BRID00,KMH000,ZT0000 from IC_YHXX00\n"
                                    "where ICKH00 = :ickh\n"
                                    "and ICKNBH = :icknbh"))
        .bind(QStringLiteral("ickh"), cardNo)
        .bind(QStringLiteral("icknbh"), innerNo);
}

Statement CardHospitalStatement(const SqlDialect &, const QString &code)
{
    return Statement(QStringLiteral("Select YYID00 from IC_YYID00 where YYID00 =:yyid"))
        .bind(QStringLiteral("yyid"), code);
}

Statement CardReaderVersionStatement(const SqlDialect &)
{
    return Statement(QStringLiteral("select Value0 from XT_XTCS00 where NAME00 = 'IC_BBH'"));
}

Statement StoreCardReaderVersionStatement(const SqlDialect &, int version)
{
    // The version is stored as text under IC_BBH; checkVersion commits it.
    return Statement(QStringLiteral("insert into XT_XTCS00(NAME00,VALUE0) values('IC_BBH',:bbh)"))
        .bind(QStringLiteral("bbh"), QString::number(version));
}

Statement UnknownHospitalCardSettingStatement(const SqlDialect &)
{
    return Statement(
        QStringLiteral("select VALUE0 from XT_XTCS00 where NAME00 = 'SF_BRWJKSFQYXTS'"));
}

QString CardStateText(const QString &state)
{
    static const QStringList texts = {
        QStringLiteral("此卡为空白卡"), QStringLiteral("此卡为有效卡"),
        QStringLiteral("此卡为暂停使用卡"), QStringLiteral("此卡为作废卡"),
        QStringLiteral("此卡为无效卡")};
    bool ok = false;
    const int n = state.trimmed().toInt(&ok);
    // States 0 to 4 pick the five texts in order; a blank, non-numeric or out-of-range state gives
    // the fallback text.
    return ok && n >= 0 && n < texts.size() ? texts[n] : QStringLiteral("请找管理员求助");
}

int CheckReadCardNumber(const QString &cardNo)
{
    // True only for a non-empty part made up entirely of c.
    auto all = [](const QString &part, QChar c) {
        return !part.isEmpty() && part.count(c) == part.size();
    };
    // Positions count from 1: characters 15 to 24 are mid(14, 10).
    if (cardNo.startsWith(QLatin1String("9D01")) &&
        cardNo.mid(14, 10) == QString(10, QLatin1Char('0')))
        return 24;
    // Numbers over 30 characters are checked from position 15 for 15 characters, shorter ones from
    // the start; e.g. fifteen F's followed by a 1 returns 24, which lets readNumbers try the next
    // kind.
    const QString part = cardNo.size() > 30 ? cardNo.mid(14, 15) : cardNo.left(15);
    if (all(part, QLatin1Char('F')) || all(part, QLatin1Char('0')))
        return 24;
    return 0;
}

// ---------------------------------------------------------------- the read

namespace {

void display(const QString &text)
{
    // Messages go through ReportError in the display mode from the settings.
    ReportError(text, ActiveCardSettings().displayMode);
}

bool checkVersion(DataSet &q, const CardReaderLibrary &reader)
{
    const int version = reader.version();
    q.open(CardReaderVersionStatement(q.dialect()));
    // With no recorded version, this library's version is stored and committed, a failure rolled
    // back, and the check passes either way.
    if (q.isEmpty()) {
        q.close();
        try {
            q.clearSql();
            q.setStatement(StoreCardReaderVersionStatement(q.dialect(), version));
            q.execute();
            ExecSqlOn(q, QStringLiteral("Commit"));
        } catch (const AppError &) {
            ExecSqlOn(q, QStringLiteral("RollBack"));
        }
        return true;
    }
    bool ok = false;
    const int recorded = q.text(QStringLiteral("Value0")).trimmed().toInt(&ok);
    q.close();
    // Only a library older than the recorded version fails; a newer one passes without updating
    // the record, and an unreadable record passes too.
    if (ok && version < recorded) {
        ShowWarning(QStringLiteral("ICK_DLL.dll动态连接库版本太低，请更新动态连接库ICK_DLL.dll"));
        return false;
    }
    return true;
}

struct KindRow
{
    QString kind;
    QString category;
    QString prefix;
};

// Fills row with the kind, its category and its prefix only when the card-kind table has the kind.
bool findKind(DataSet &q, const QString &kind, KindRow *row)
{
    q.open(CardKindStatement(q.dialect(), kind));
    const bool found = !q.isEmpty();
    if (found)
        *row = {kind, q.text(QStringLiteral("KLLB00")).trimmed(),
                q.text(QStringLiteral("KHQZBH")).trimmed()};
    q.close();
    return found;
}

// What a read brought.
struct ReadNumbers
{
    QString cardNo;
    QString innerNo;
    KindRow kind;
    bool byInterface = false; // delivered by an interface program: taken as delivered
};

// A card kind the insurance interface program reads itself (request "2").
bool readByInsuranceRequest(const QString &kind, const QString &readerKind,
                            const CardSettings &settings)
{
    // True for YB-FZYB, YB-FJYB or YB-MTYB on a YKT-1 or YKT-1B1 reader, or for YB-LYYB while the
    // insurance program runs and autoO is 0.
    const bool ownReader =
        (kind == QLatin1String("YB-FZYB") || kind == QLatin1String("YB-FJYB") ||
         kind == QLatin1String("YB-MTYB")) &&
        (readerKind == QLatin1String("YKT-1") || readerKind == QLatin1String("YKT-1B1"));
    const bool lyyb = kind == QLatin1String("YB-LYYB") && CardInterface().insuranceRunning &&
                      settings.autoO == QLatin1String("0");
    return ownReader || lyyb;
}

// A card kind read by the insurance program as an identity number (request "3").
bool readByIdentityRequest(const QString &kind, bool lastReader, const CardSettings &settings)
{
    // Only the last configured reader can take this path.
    return (kind == QLatin1String("YB-SFZH") || kind == QLatin1String("YB-NPYB")) && lastReader &&
           CardInterface().insuranceRunning && settings.autoO == QLatin1String("1");
}

bool registered(DataSet &q, const QString &cardNo)
{
    q.open(CardInnerNumberStatement(q.dialect(), cardNo));
    const bool found = !q.isEmpty();
    q.close();
    return found;
}

// Request "3" and the card register: the code of the read (0, or 5 with its message shown).
int readIdentityCard(DataSet &q, const KindRow &kind, ReadNumbers *read, bool *shown)
{
    QString cardNo;
    QString innerNo;
    // A failed request returns 24 with shown set, so readNumbers shows no second message.
    if (!RequestCard(QStringLiteral("3"), &cardNo, &innerNo)) {
        *shown = true;
        return 24;
    }
    // The number is looked up with the kind's prefix, inner number first; a 15-digit number is
    // also tried in its 18-digit form, and last the card found by insurance id is used from its
    // fifth character on, 18 characters long.
    if (registered(q, kind.prefix + innerNo) || registered(q, kind.prefix + cardNo)) {
        read->cardNo = cardNo;
        read->innerNo = cardNo;
        return 0;
    }
    if (cardNo.size() == 15 && registered(q, kind.prefix + IdentityNumber18(cardNo))) {
        read->cardNo = IdentityNumber18(cardNo);
        read->innerNo = read->cardNo;
        return 0;
    }
    q.open(PatientCardStatement(q.dialect(), cardNo));
    if (!q.isEmpty()) {
        read->cardNo = q.text(QStringLiteral("ICKH00")).mid(4, 18);
        read->innerNo = read->cardNo;
        q.close();
        return 0;
    }
    q.close();
    display(
        cardNo.size() == 15
            ? QStringLiteral("请先在院内卡具上将该医保卡入库！如果入库不成功，那该卡可能是作废卡！")
            : QStringLiteral("请先在院内卡具上将该医保卡入库！"));
    *shown = true;
    return 5;
}

enum class ReadEnd
{
    Read,
    Failed
};

// Tries the readers and kinds in their order; on success the numbers are in `read`.
ReadEnd readNumbers(DataSet &q, const CardReaderLibrary &reader, const CardSettings &settings,
                    ReadNumbers *read)
{
    CardInterfaceState &ci = CardInterface();
    // code stays -1 until a kind is tried; shown tells whether the latest attempt already
    // displayed its failure.
    int code = -1;
    bool anyKind = false;
    bool shown = false; // the failure has been shown by the exchange
    QString readerKind;
    QString cardKind;
    for (qsizetype r = 0; r < settings.readers.size(); ++r) {
        const CardReaderEntry &entry = settings.readers[r];
        const bool lastReader = r + 1 == settings.readers.size();
        readerKind = entry.readerKind;
        // The switch is shared state: once a VM-NH-YKT reader turns the interface on, it stays on
        // for the readers after it.
        if (readerKind == QLatin1String("VM-NH-YKT"))
            ci.comIn = true;
        // Unless its first patient kind is SLE4442, such a reader reads through request 1 and
        // returns at once, prefixing CPUK and taking YB-CPUK as the kind even when the table lacks
        // it.
        if (ci.comIn && readerKind == QLatin1String("VM-NH-YKT") &&
            entry.firstPatientKind != QLatin1String("SLE4442")) {
            // The interface program reads the CPU card; its failure has been shown.
            QString number;
            QString inner;
            if (!RequestCard(QStringLiteral("1"), &number, &inner))
                return ReadEnd::Failed;
            read->cardNo = QStringLiteral("CPUK") + number;
            read->innerNo = read->cardNo;
            if (!findKind(q, QStringLiteral("YB-CPUK"), &read->kind))
                read->kind = {QStringLiteral("YB-CPUK"), QString(), QString()};
            read->byInterface = true;
            return ReadEnd::Read;
        }
        // Every reader tries the same staff kinds in order up to END; kinds missing from the
        // card-kind table are skipped.
        for (qsizetype k = 0; k < settings.staffKinds.size(); ++k) {
            const QString kind = settings.staffKinds[k];
            if (kind == QLatin1String("END"))
                break;
            KindRow row;
            if (!findKind(q, kind, &row))
                continue;
            anyKind = true;
            cardKind = kind;
            read->kind = row;
            shown = false;
            if (readByInsuranceRequest(kind, readerKind, settings)) {
                read->byInterface = true;
                if (RequestCard(QStringLiteral("2"), &read->cardNo, &read->innerNo)) {
                    read->innerNo = read->cardNo;
                    code = 0;
                } else {
                    // A failed request gives 21 when the number returned reads valid0=FALSE, else
                    // 24; only 24 lets the next kind be tried.
                    code = read->cardNo == QLatin1String("valid0=FALSE") ? 21 : 24;
                    shown = true;
                }
            } else if (readByIdentityRequest(kind, lastReader, settings)) {
                read->byInterface = true;
                code = readIdentityCard(q, row, read, &shown);
            } else {
                read->byInterface = false;
                // With the interface on, request 0 is sent before the library reads directly.
                if (ci.comIn) {
                    QString unused;
                    RequestCard(QStringLiteral("0"), &unused, &unused);
                }
                try {
                    code = reader.readCard(QStringLiteral("1"), entry.port, entry.readerKind, kind,
                                           &read->cardNo, &read->innerNo);
                } catch (...) {
                    // The library failed inside the call: the read ends here.
                    if (lastReader)
                        display(QStringLiteral("读卡号失败"));
                    return ReadEnd::Failed;
                }
                if (code == 0)
                    code = CheckReadCardNumber(read->cardNo);
            }
            // A code of 23 or more moves on to the next kind when one is left; any other code, or
            // the last kind, ends this reader. E.g. 24 on the first of two kinds tries the second.
            const bool furtherKind = k + 1 < settings.staffKinds.size() &&
                                     settings.staffKinds[k + 1] != QLatin1String("END");
            if (!(code >= 23 && furtherKind))
                break;
        }
        // The next reader is tried only when this one did not succeed.
        if (code == 0)
            break;
    }
    // When no reader found any kind in the table, this message replaces any reader error.
    if (!anyKind) {
        display(QStringLiteral("卡类型不正确,不是此类病人的卡类型!"));
        return ReadEnd::Failed;
    }
    if (code != 0) {
        // The library's own text for the code is shown with reader kind, card kind and code,
        // unless the exchange already showed its failure.
        if (!shown)
            display(reader.errorString(code, readerKind, cardKind) + u':' + readerKind + u':' +
                    cardKind + u':' + QString::number(code));
        return ReadEnd::Failed;
    }
    if (read->byInterface)
        return ReadEnd::Read;
    // Numbers read by the library may contain only 0-9, A-Z and @; the message gives the position,
    // counted from 0, of the first other character.
    for (const QString *number : {&read->cardNo, &read->innerNo}) {
        for (qsizetype i = 0; i < number->size(); ++i) {
            const QChar c = number->at(i);
            const bool valid = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'@';
            if (!valid) {
                display(QStringLiteral("读卡号失败，该卡不是合法卡片！:") + QString::number(i));
                return ReadEnd::Failed;
            }
        }
    }
    return ReadEnd::Read;
}

// The checks of a card number read successfully.
bool checkCard(DataSet &q, const KindRow &kind, QString *cardNo, QString *innerNo)
{
    // For SLE4442 cards whose number starts with a digit, characters 2 to 7 of card and inner
    // number must agree, and a code other than the session's hospital must be in the hospital
    // table.
    if (kind.kind == QLatin1String("SLE4442") && !cardNo->isEmpty() && cardNo->at(0).isDigit()) {
        const QString code = cardNo->mid(1, 6);
        if (code != innerNo->mid(1, 6)) {
            display(QStringLiteral("该卡不是合法卡片！:") + *cardNo + u':' + *innerNo);
            return false;
        }
        if (code != Session().HospitalId && !cardNo->startsWith(QLatin1String("OLD"))) {
            q.open(CardHospitalStatement(q.dialect(), code));
            const bool known = !q.isEmpty();
            q.close();
            if (!known) {
                q.open(UnknownHospitalCardSettingStatement(q.dialect()));
                const QString ask =
                    q.isEmpty() ? QStringLiteral("N") : q.text(QStringLiteral("VALUE0")).trimmed();
                q.close();
                // A setting other than N shows a warning; N, or no setting row, shows the message
                // in the configured display mode. Either way the card is refused.
                if (ask != QLatin1String("N"))
                    ShowWarning(QStringLiteral("此卡为外院卡或在本院未登记,请到收费处建卡登记！"));
                else
                    display(QStringLiteral("该卡不是本院合法使用卡片！"));
                return false;
            }
        }
    }
    // For category 1 kinds both numbers get a prefix: a leading MT becomes MTYB (MT123 gives
    // MTYB123), anything else gets the kind's prefix.
    if (kind.category == QLatin1String("1")) {
        for (QString *number : {cardNo, innerNo}) {
            if (number->startsWith(QLatin1String("MT")))
                *number = QStringLiteral("MTYB") + number->mid(2);
            else
                *number = kind.prefix + *number;
        }
    }
    return true;
}

// Steps 3 of the read: the interface switches and the interface programs.
void detectInterfaces(DataSet &q, const CardSettings &settings)
{
    CardInterfaceState &ci = CardInterface();
    // autoC of 1 turns the interface off; autoO of 1 turns it off too and sets the insurance comIn
    // to 1.
    if (settings.autoC == QLatin1String("1"))
        ci.comIn = false;
    if (settings.autoO == QLatin1String("1")) {
        ci.comIn = false;
        ci.insurance.comIn = QStringLiteral("1");
    }
    QString windowClass;
    // The window class is read only while the interface is on; failed detection of the interface
    // programs switches it off.
    if (ci.comIn) {
        q.open(InterfaceWindowClassStatement(q.dialect()));
        if (!q.isEmpty())
            windowClass = q.text(QStringLiteral("VALUE0")).trimmed();
        q.close();
    }
    if (!DetectInterfacePrograms(windowClass))
        ci.comIn = false;
}

bool readStaffCard(StaffCard &card)
{
    DataSet &q = frmDB().qryCmd();
    SyncClockWithServer();
    const CardSettings &settings = ActiveCardSettings();
    if (settings.readers.isEmpty()) {
        display(QStringLiteral("login.ini中卡参数设置错误！"));
        return false;
    }
    CardReaderLibrary *reader = ActiveCardReader();
    if (!reader) {
        display(QStringLiteral("读卡号失败"));
        return false;
    }
    if (!checkVersion(q, *reader))
        return false;
    detectInterfaces(q, settings);

    ReadNumbers read;
    if (readNumbers(q, *reader, settings, &read) != ReadEnd::Read)
        return false;
    if (!checkCard(q, read.kind, &read.cardNo, &read.innerNo))
        return false;

    // A failed register query is shown as an unregistered card, not as a database error.
    try {
        q.open(CardRegisterStatement(q.dialect(), read.cardNo, read.innerNo));
    } catch (const AppError &) {
        display(QStringLiteral("在数据库中不存在此IC卡,请入库登记！"));
        return false;
    }
    if (q.isEmpty()) {
        q.close();
        display(QStringLiteral("在数据库中不存在此IC卡,请入库登记！"));
        return false;
    }
    card.cardNo = q.text(QStringLiteral("ICKH00")).trimmed();
    // The card number comes from the register, the inner number from the read.
    card.innerNo = read.innerNo;
    card.operatorId = q.value(QStringLiteral("YGBH00")).toLongLong();
    card.patientId = q.text(QStringLiteral("BRID00"));
    card.faceNo = q.text(QStringLiteral("KMH000")).trimmed();
    const QString state = q.text(QStringLiteral("ZT0000")).trimmed();
    q.close();
    // Only state 1 accepts the card; any other state shows its text from CardStateText.
    if (state != QLatin1String("1")) {
        ShowWarning(CardStateText(state));
        return false;
    }
    return true;
}

} // namespace

bool ReadStaffCard(StaffCard &card)
{
    // The card is cleared first, so every false return, the re-entrant one included, leaves it
    // empty.
    card = StaffCard();
    // While a read waits for an interface program the windows' timers go on ticking; a
    // poll that comes round meanwhile does nothing.
    static bool reading = false;
    if (reading)
        return false;
    reading = true;
    // The guard's destructor clears the flag on every return and on an escaping exception.
    struct Done
    {
        ~Done() { reading = false; }
    } done;
    try {
        return readStaffCard(card);
    } catch (const AppError &e) {
        // A database failure ends the read like any other: one message, no card.
        display(e.text());
        card = StaffCard();
        return false;
    }
}
