/*
 * Reads parameter rows from XT_XTCS00 and XT_YHCS00. Tparameter loads the name/value pairs of one
 * system code through a DataSet and answers lookups from that list in memory. One instance per
 * process lives in a function-local unique_ptr; CreateParameters and SetParameters replace it, and
 * the free GetCS reads it, falling back to the default until one exists. The notice-poll reader
 * falls back to default settings when reading fails. The suite-wide loaders only run their
 * statements on qryGeneral and keep nothing.
 */
#include "db/Parameters.h"

#include "app/AppError.h"
#include "app/SessionContext.h"
#include "db/DataModule.h"
#include "db/DataSet.h"

#include <QStringList>

namespace {


// A function-local static, so the holder is built on first use and not during static
// initialisation; every accessor below goes through it.
std::unique_ptr<Tparameter> &processParameters()
{
    static std::unique_ptr<Tparameter> parameters;
    return parameters;
}

QString quotedList(const QStringList &names)
{
    QStringList quoted;
    quoted.reserve(names.size());
    // Each name is wrapped in single quotes, e.g. {"A","B"} becomes 'A','B', ready for an IN (...)
    // list.
    for (const QString &n : names)
        quoted << u'\'' + n + u'\'';
    return quoted.join(u',');
}

} // namespace

Statement SystemParametersStatement(const SqlDialect &, const QString &systemCode)
{
    QString code = systemCode;
    // Doubling single quotes keeps the code inside the SQL string literal, e.g. O'X becomes O''X.
    code.replace(u'\'', QStringLiteral("''"));
    // Rows with SYXT00 '999' always match; otherwise the code must be a whole item of SYXT00.
    // Wrapping both sides in commas makes code 12 find ',12,' in ',5,12,' but not in ',112,'.
    return Statement(QStringLiteral("SELECT a.* FROM XT_XTCS00 a where a.SYXT00='999' or "
                                    "instr(','||a.SYXT00||',' , ','||'")
                     + code + QStringLiteral("'||',')>0 "));
}

Tparameter::Tparameter(const QString &systemCode)
{
    LoadParameter(systemCode);
}

Tparameter::Tparameter(DataSet &query, const QString &systemCode)
{
    LoadParameterOn(query, systemCode);
}

void Tparameter::LoadParameter(const QString &systemCode)
{
    LoadParameterOn(frmDB().qryGeneral(), systemCode);
}

void Tparameter::LoadParameterOn(DataSet &query, const QString &systemCode)
{
    query.open(SystemParametersStatement(query.dialect(), systemCode));
    QList<TCS> pairs;
    // recordCount is only a capacity hint; the loop below decides how many pairs there are.
    pairs.reserve(query.recordCount());
    for (query.first(); !query.eof(); query.next())
        pairs.append({query.text(QStringLiteral("NAME00")).trimmed(),
                      query.text(QStringLiteral("VALUE0")).trimmed()});
    query.close();
    // m_pairs is replaced only after the whole result has been read, so if open or a read throws,
    // the earlier pairs stay.
    m_pairs = std::move(pairs);
}

QString Tparameter::GetCS(const QString &name, const QString &defaultValue) const
{
    const QString wanted = name.trimmed();
    for (const TCS &p : m_pairs) {
        // The scan runs in row order, so among duplicate names the first row wins. An empty value
        // there yields the default rather than falling through to a later duplicate.
        if (p.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return p.value.isEmpty() ? defaultValue : p.value;
    }
    return defaultValue;
}

Tparameter &CreateParameters(const QString &systemCode)
{
    auto parameters = std::make_unique<Tparameter>(systemCode);
    // Reassigning the unique_ptr destroys any earlier object, so references from an earlier
    // CreateParameters and pointers from Parameters() dangle after this.
    processParameters() = std::move(parameters);
    return *processParameters();
}

void SetParameters(std::unique_ptr<Tparameter> parameters)
{
    // The same replacement as CreateParameters; passing nullptr returns to the state where GetCS
    // yields defaults.
    processParameters() = std::move(parameters);
}

Tparameter *Parameters()
{
    return processParameters().get();
}

QString GetCS(const QString &name, const QString &defaultValue)
{
    const Tparameter *p = Parameters();
    return p ? p->GetCS(name, defaultValue) : defaultValue;
}

// --- notice poll

Statement NoticeSwitchStatement()
{
    return Statement(QStringLiteral("SELECT * FROM XT_XTCS00 WHERE NAME00 IN('HT_SFQYXTXXTSGN')"));
}

Statement NoticeIntervalStatement()
{
    return Statement(QStringLiteral("SELECT * FROM XT_XTCS00 WHERE NAME00 IN('HT_XTXXTSSJJG')"));
}

NoticePollSettings ReadNoticePollSettings(DataSet &query)
{
    NoticePollSettings settings;
    try {
        query.open(NoticeSwitchStatement());
        // A missing switch row means "N"; otherwise its trimmed value is taken without any check.
        settings.enabled = query.isEmpty() ? QStringLiteral("N")
                                           : query.text(QStringLiteral("VALUE0")).trimmed();
        query.open(NoticeIntervalStatement());
        if (!query.isEmpty()) {
            bool ok = false;
            // For example, " 5000 " trims to 5000 and is used, "5s" fails toInt and throws below,
            // and a missing interval row keeps 10000.
            const int interval = query.text(QStringLiteral("VALUE0")).trimmed().toInt(&ok);
            if (!ok)
                throw AppError(QStringLiteral("'%1' is not a valid integer value")
                                   .arg(query.text(QStringLiteral("VALUE0"))));
            settings.intervalMs = interval;
        }
        query.close();
    } catch (const AppError &) {
        query.close();
        return NoticePollSettings{};
    }
    return settings;
}

NoticePollSettings ReadNoticePollSettings()
{
    // A DataSet of its own on MainAlias, not the shared qryGeneral.
    DataSet query(MainAlias);
    return ReadNoticePollSettings(query);
}

// --- suite-wide loaders

QList<Statement> SystemParameterLoaderStatements(const SqlDialect &)
{
    static const QStringList names{
        QStringLiteral("YS_BRXXB0_QYJZHZ"), QStringLiteral("YS_CFXXB0_DCFXE"),
        QStringLiteral("YF_ZYCF_SFSH"),     QStringLiteral("SF_SFSYICK"),
        QStringLiteral("XT_XYCYTCF"),       QStringLiteral("YS_BLFONTSIZE"),
        QStringLiteral("YS_BLPAGEHEIGHT"),  QStringLiteral("YS_BLBLANKROWS"),
        QStringLiteral("YS_BLPAGEWIDTH"),   QStringLiteral("XT_GZYJJYXTJK"),
        QStringLiteral("YS_ZYSFDJ"),        QStringLiteral("YS_ZYMRTS"),
        QStringLiteral("YS_CF_SAVE_YPKCSL"), QStringLiteral("YS_MZYSRZGS"),
        QStringLiteral("XT_CFYS"),          QStringLiteral("MZYS_SFDYJYSQD"),
        QStringLiteral("MZYS_GHZJBC"),      QStringLiteral("MZYS_XSBLZTXX"),
        QStringLiteral("MZYS_YBTSBZ"),      QStringLiteral("MZYS_ZLDSFXSSM"),
        QStringLiteral("MZYS_YBBRYXGH"),    QStringLiteral("YS_jcdxz0"),
        QStringLiteral("XT_GHDJXZ"),        QStringLiteral("MZYS_ZLDSFXZMX"),
        QStringLiteral("MZYS_CXSFTSFZ"),    QStringLiteral("YS_YXGMFH"),
        QStringLiteral("MZYS_JCXMLRFS"),    QStringLiteral("XT_MZJYJK"),
        QStringLiteral("XT_JYDSFBXZDBB"),   QStringLiteral("MZYS_BSCX_XZTS"),
        QStringLiteral("YS_bscx_xm"),       QStringLiteral("YS_brcx"),
        QStringLiteral("MZYS_CFLR_TSBJJE"), QStringLiteral("MZYS_BSCX_XZBYS"),
        QStringLiteral("YS_BSYGRZD"),       QStringLiteral("YS_LRZDXZ"),
        QStringLiteral("MZYS_GHLBTSYZ"),    QStringLiteral("YS_ZYYBRCF"),
        QStringLiteral("YS_YZCFXZSL"),      QStringLiteral("YS_SFXSGXZD"),
        QStringLiteral("YS_ZHXMXZ"),        QStringLiteral("YS_SFDZDCSYZD"),
        QStringLiteral("YS_JCXMZDTDMXXM")};
    // The first statement checks one flag row; the second fetches every listed name in a single IN
    // query.
    return {
        Statement(QStringLiteral("select 1 from xt_xtcs00 where NAME00 = 'MZYS_CKPCPD'\n"
                                 " and value0 = '1'")),
        Statement(QStringLiteral("select NAME00,VALUE0 from XT_XTCS00 where NAME00 in (")
                  + quotedList(names) + u')'),
    };
}

QList<Statement> UserParameterLoaderStatements(const SqlDialect &dialect, qint64 operatorId,
                                               qint64 deptId)
{
    static const QStringList names{
        QStringLiteral("IPTDRT"),     QStringLiteral("HZSRF0"),         QStringLiteral("FZSRF0"),
        QStringLiteral("RTNRUM"),     QStringLiteral("YS_YPMRSZ"),      QStringLiteral("YS_XSYPSC"),
        QStringLiteral("YS_ZYGSBL"),  QStringLiteral("YS_READONLYCOLOR"), QStringLiteral("YS_XCYCYZD"),
        QStringLiteral("YS_ZYCYZD"),  QStringLiteral("YS_JYCYZD"),      QStringLiteral("YS_JCCYZD"),
        QStringLiteral("YS_ZDCYZD")};
    // The dialect's current-time expression is pasted into the SQL text three times, so the
    // comparisons use the database's notion of now rather than a bound value.
    const QString now = dialect.currentDateTime();
    const QString ygbh = QStringLiteral("ygbh");
    const QString bmbh = QStringLiteral("bmbh");
    // Operator and department travel as the binds :ygbh and :bmbh. The third statement picks rows
    // whose GHMZSJ equals today as yyyymmdd and whose GHQSSJ..GHJSSJ span contains the current
    // hh24:mi:ss.
    return {
        Statement(QStringLiteral("select NAME00,VALUE0 from XT_YHCS00 where NAME00 in (")
                  + quotedList(names) + QStringLiteral(")\n and YGBH00 = :ygbh"))
            .bind(ygbh, operatorId),
        Statement(QStringLiteral("select LBBH00,GHDJ00,LBMC00 from bm_ghlbb0 where lbbh00=(select "
                                 "MRGHLB from bm_ygbm00 where YGBH00=:ygbh)"))
            .bind(ygbh, operatorId),
        Statement(QStringLiteral("select GHLBBH,GHLBMC from SF_YSGHHB where GHKSBH=:bmbh\n"
                                 " and GHYSBH=:ygbh and GHMZSJ=to_char(")
                  + now + QStringLiteral(",'yyyymmdd')\n and GHQSSJ<=to_char(") + now
                  + QStringLiteral(",'hh24:mi:ss')\n and GHJSSJ>=to_char(") + now
                  + QStringLiteral(",'hh24:mi:ss')"))
            .bind(bmbh, deptId)
            .bind(ygbh, operatorId),
        Statement(QStringLiteral("select lbbh00 from BM_KSGHDY where bmbh00=:bmbh"))
            .bind(bmbh, deptId),
    };
}

namespace {
void runAll(const QList<Statement> &statements)
{
    DataSet &query = frmDB().qryGeneral();
    for (const Statement &s : statements) {
        // Results are never read; each open only makes the database run the statement, and a
        // failure propagates with the remaining statements unrun.
        query.open(s);
    }
    // The shared query is closed once, after the last statement.
    query.close();
}
} // namespace

void LoadSystemParameters()
{
    runAll(SystemParameterLoaderStatements(frmDB().qryGeneral().dialect()));
}

void LoadUserParameters()
{
    runAll(UserParameterLoaderStatements(frmDB().qryGeneral().dialect(), Session().OperatorId,
                                         Session().DeptId));
}

void LoadParameters()
{
    // If the system load throws, the user load does not run.
    LoadSystemParameters();
    LoadUserParameters();
}
