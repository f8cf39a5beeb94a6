/*
 * Builds the SQL statements for sign-in, the connection log, the operator check, workstation and
 * service-window state, and the session and operation logs. Each one is returned as a Statement
 * holding its text and its named binds. The parts that differ between databases (current time, row
 * limits, sequence values, system views, casts, empty-as-null) come from the SqlDialect passed in,
 * so one builder gives Oracle or PostgreSQL text. Values are bound through the helpers text,
 * number, numberText and withLogin. The schema user of the connection log is the one caller value
 * pasted into the text, and it is checked as an identifier first. The builders keep no state.
 */
#include "db/SignInStatements.h"

#include "app/AppError.h"

namespace {

// Used only to break the text of the longer statements into lines; it changes their layout, not
// their meaning.
const QChar LineBreak = u'\n';

// A text bind that stays a text: a null QString would be bound as NULL, an empty one is
// what the Oracle text writes ('' - which Oracle stores as NULL by itself).
QVariant text(const QString &value)
{
    // Example: a default-constructed QString binds as "", while "abc" stays "abc", so the bind
    // always carries a string value.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Widens to qlonglong so the bind carries a numeric QVariant rather than a text; used for ids and
// serials the program already holds as numbers.
QVariant number(qint64 value)
{
    return QVariant(qlonglong(value));
}

// A number the program keeps as text (window number, machine number): bound as a number
// when it is a whole number, as the text otherwise (the statement then fails as the
// pasted text would have).
QVariant numberText(const QString &value)
{
    // Surrounding blanks are ignored, so " 12 " binds as 12. Input such as "12a" or an empty text
    // fails toLongLong and is bound through text() as the original, untrimmed string.
    bool ok = false;
    const qlonglong n = value.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : text(value);
}

Statement withLogin(const QString &sql, const QString &loginName)
{
    // The login is upper-cased before it is bound because every statement built through here
    // compares it with UPPER(XKH000); for example "admin" binds as "ADMIN" and matches a stored
    // "Admin".
    return Statement(sql).bind(QStringLiteral("login"), text(loginName.toUpper()));
}

} // namespace

// --- connection

Statement SessionRowStatement(const SqlDialect &d)
{
    // Picks the session-view row whose AUDSID equals this connection's session id. The inner
    // select goes through firstRowsWhere with no earlier where clause, which appends " where
    // rownum=1" on Oracle and " limit 1" on PostgreSQL.
    return Statement(QStringLiteral("select * from ") +
                     d.systemObject(QStringLiteral("v$session")) +
                     QStringLiteral(" a where AUDSID=(") +
                     d.firstRowsWhere(QStringLiteral("select ") + d.sessionIdExpr() +
                                          QStringLiteral(" from dual"),
                                      false, 1) +
                     u')');
}

QString CutToBytes(const QString &text, int maxBytes)
{
    // A text that already fits is returned unchanged, so the character walk below only runs for
    // texts over the limit.
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QString cut;
    int bytes = 0;
    // Adds whole characters while the running UTF-8 byte count stays within maxBytes and stops at
    // the first one that would overflow. For example, maxBytes 4 and "aé€" (1+2+3 bytes) gives
    // "aé", which is 3 bytes. With maxBytes 0, any non-empty text gives an empty result.
    for (qsizetype i = 0; i < text.size();) {
        // a character with its surrogate pair, if any
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        const int size = int(character.toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        cut += character;
        bytes += size;
        i += length;
    }
    return cut;
}

Statement ConnectionLogStatement(const SqlDialect &d, const ConnectionLogRow &row,
                                 const QString &schemaUser)
{
    const QString columns =
        QStringLiteral("XT_XTLJ00(IP0000,XTDM00,PROGRAM,SID000,serial,LJRQ00,LJSJ00,BZ0000) ");
    QString table;
    // The schema user is trimmed and must pass IsSqlIdentifier because it is pasted into the text.
    // An empty one leaves the table unqualified, while "rz" gives "rz.XT_XTLJ00".
    if (!schemaUser.isEmpty()) {
        if (!IsSqlIdentifier(schemaUser.trimmed()))
            throw AppError(QStringLiteral("Invalid schema user name: '%1'").arg(schemaUser));
        table = schemaUser.trimmed() + u'.';
    }
    // The dialect's current-time expression is pasted twice, so the date column gets 'YYYYMMDD'
    // and the time column 'HH24:MI:SS' from the server clock, not the workstation's.
    const QString now = d.currentDateTime();
    // PROGRAM is built in SQL as program||'+'||description. The sid and serial arrive as texts and
    // pass through emptyAsNull and Decimal typing; on PostgreSQL ":sid" becomes
    // cast(nullif(:sid,'') as numeric), so an empty text is stored as NULL.
    Statement st(QStringLiteral(" Insert into ") + table + columns + LineBreak +
                 QStringLiteral(" Select :ip,:xtdm,:program||'+'||:description,") +
                 d.typed(d.emptyAsNull(QStringLiteral(":sid")), SqlType::Decimal) + u',' +
                 d.typed(d.emptyAsNull(QStringLiteral(":serial")), SqlType::Decimal) +
                 QStringLiteral(" ,to_char(") + now + QStringLiteral(",'YYYYMMDD'),to_char(") +
                 now + QStringLiteral(",'HH24:MI:SS'),:remark from dual"));
    // The remark is cut to ConnectionRemarkMaxBytes bytes before it is bound, so an over-long
    // remark is stored shortened.
    st.bind(QStringLiteral("ip"), text(row.ip))
        .bind(QStringLiteral("xtdm"), text(row.systemCode))
        .bind(QStringLiteral("program"), text(row.program))
        .bind(QStringLiteral("description"), text(row.description))
        .bind(QStringLiteral("sid"), text(row.sid))
        .bind(QStringLiteral("serial"), text(row.serial))
        .bind(QStringLiteral("remark"), text(CutToBytes(row.remark, ConnectionRemarkMaxBytes)));
    return st;
}

Statement SchemaPasswordsStatement(const SqlDialect &, const QString &schemaUser)
{
    // The user is upper-cased to match Upper(SJKYH0), and only rows with SYZT00='1' are read.
    return Statement(
               QStringLiteral(
                   "Select SJKMM0,SJKKL0 from XT_DBMS00 where SYZT00='1' and Upper(SJKYH0)=:sjkyh"))
        .bind(QStringLiteral("sjkyh"), text(schemaUser.toUpper()));
}

Statement LegacySchemaPasswordStatement(const SqlDialect &, const QString &schemaUser)
{
    // With no comma between them, SJKKL0 is a column alias of SJKMM0, so a caller reading field
    // SJKKL0 finds the legacy value under the same name as in the statement above.
    return Statement(
               QStringLiteral(
                   "Select SJKMM0 SJKKL0 from XT_DBMS00 where SYZT00='1' and Upper(SJKYH0)=:sjkyh"))
        .bind(QStringLiteral("sjkyh"), text(schemaUser.toUpper()));
}

Statement HospitalOfSaltStatement(const SqlDialect &, const QString &salt)
{
    // The salt is bound as given, without the upper-casing used in the user and login lookups.
    return Statement(QStringLiteral("select YYID00 from XT_YYXX00 where YYID00=:yyid"))
        .bind(QStringLiteral("yyid"), text(salt));
}

Statement EmployeeOfLoginStatement(const SqlDialect &, const QString &loginName)
{
    return withLogin(
        QStringLiteral(
            " select YGBH00 from BM_YGBM00 where UPPER(XKH000)=:login and CZBZ00 in ('1') "),
        loginName);
}

Statement ServerTimeOfDayStatement(const SqlDialect &d)
{
    return Statement(QStringLiteral("Select to_char(") + d.currentDateTime() +
                     QStringLiteral(",'HH24:MI:SS') SJ ") + d.fromDual());
}

Statement PruneConnectionLogStatement(const SqlDialect &d)
{
    // The date test compares texts. LJRQ00 holds 'YYYYMMDD', and the current time minus 3 days is
    // formatted the same way, which sorts in date order. deleteFirstRows caps one run at 500 rows,
    // using rownum on Oracle and a ctid subselect with limit on PostgreSQL.
    return Statement(u' ' +
                     d.deleteFirstRows(QStringLiteral("XT_XTLJ00"),
                                       QStringLiteral("LJRQ00<=to_char(") + d.currentDateTime() +
                                           QStringLiteral("-3,'YYYYMMDD')"),
                                       500) +
                     u' ');
}

// --- operator check

Statement LoginModeStatement(const SqlDialect &, const QString &systemCode)
{
    return Statement(QStringLiteral(" select DLFS00,MMXSF0 from XT_YYXT00 where XTDM00=:xtdm"))
        .bind(QStringLiteral("xtdm"), text(systemCode));
}

Statement LoginModeWithoutFlagStatement(const SqlDialect &, const QString &systemCode)
{
    // The literal '-1' is named MMXSF0, so callers read the same two fields from either login-mode
    // statement.
    return Statement(QStringLiteral(" select DLFS00,'-1' MMXSF0 from XT_YYXT00 where XTDM00=:xtdm"))
        .bind(QStringLiteral("xtdm"), text(systemCode));
}

Statement OperatorPasswordsStatement(const SqlDialect &, const QString &loginName)
{
    return withLogin(QStringLiteral(" select YGBH00,YHKL00,DLMM00 from BM_YGBM00 where "
                                    "UPPER(XKH000)=:login and CZBZ00 in ('1') "),
                     loginName);
}

Statement OperatorLegacyPasswordStatement(const SqlDialect &, const QString &loginName)
{
    // The blank literal named YHKL00 keeps the column list of OperatorPasswordsStatement, with an
    // empty-looking hash.
    return withLogin(QStringLiteral(" select YGBH00,' ' YHKL00,DLMM00 from BM_YGBM00 where "
                                    "UPPER(XKH000)=:login and CZBZ00 in ('1') "),
                     loginName);
}

Statement OperatorCardStatement(const SqlDialect &d, const QString &loginName)
{
    // Joins the operator with their cards on YGBH00. firstRowsWhere with hasWhere true appends "
    // and rownum=1" on Oracle or " limit 1" on PostgreSQL, so at most one card row is returned.
    // The card password is named DLMM00 to match the password statements.
    return withLogin(
        QStringLiteral(" select b.ICKMM0 DLMM00,a.YHKL00,a.YGBH00 from BM_YGBM00 a,IC_YHXX00 b "
                       "where UPPER(a.XKH000)=:login") +
            LineBreak +
            d.firstRowsWhere(
                QStringLiteral(" and b.ZT0000='1' and a.YGBH00=b.YGBH00 and a.CZBZ00='1'"), true,
                1),
        loginName);
}

Statement AlgorithmFlagStatement(const SqlDialect &, const QString &systemCode)
{
    return Statement(QStringLiteral("UPDATE XT_YYXT00 SET MMXSF0='1' where XTDM00=:xtdm"))
        .bind(QStringLiteral("xtdm"), text(systemCode));
}

Statement StoreOperatorHashStatement(const SqlDialect &d, qint64 operatorId, const QString &hash)
{
    // The where clause matches only while YHKL00 is null, or empty through emptyAsNull. A stored
    // hash is therefore never overwritten, and a second run of this statement changes nothing.
    return Statement(QStringLiteral("UPDATE BM_YGBM00 SET YHKL00=:yhkl where YGBH00=:ygbh and ") +
                     d.emptyAsNull(QStringLiteral("YHKL00")) + QStringLiteral(" is null"))
        .bind(QStringLiteral("yhkl"), text(hash))
        .bind(QStringLiteral("ygbh"), number(operatorId));
}

// --- operator context and workstation

Statement OperatorNameStatement(const SqlDialect &, qint64 operatorId)
{
    return Statement(QStringLiteral("select ZWXM00,XKH000 from BM_YGBM00 where YGBH00=:ygbh"))
        .bind(QStringLiteral("ygbh"), number(operatorId));
}

Statement HospitalStatement(const SqlDialect &)
{
    return Statement(
        QStringLiteral(" Select * From XT_YYXX00 where flag00 in ('0','1') order by flag00 desc"));
}

Statement WorkstationStatement(const SqlDialect &, const QString &ip)
{
    return Statement(QStringLiteral(" Select JQBH00 from XT_SQIPDZ where IP0000=:ip"))
        .bind(QStringLiteral("ip"), text(ip));
}

Statement WorkstationParametersStatement(const SqlDialect &)
{
    return Statement(QStringLiteral(
        " select NAME00,VALUE0 from XT_XTCS00 where NAME00  in ('YF_CKJRZTXG','XT_SQIPDZ')"));
}

Statement WorkstationInUseStatement(const SqlDialect &, const QString &machineNo)
{
    return Statement(QStringLiteral("update XT_SQIPDZ set ZT0000='1' where JQBH00=:jqbh"))
        .bind(QStringLiteral("jqbh"), numberText(machineNo));
}

Statement ServiceWindowStatement(const SqlDialect &d, qint64 deptId, const QString &defaultWindow,
                                 const QString &previousWindow, const QString &machineNo)
{
    // Builds decode(column, bind, 0, 1), which gives 0 when the column equals the bound number and
    // 1 otherwise, so an ascending sort puts the match first. The bind is typed Decimal, which on
    // PostgreSQL reads ":mrckbh::numeric".
    const auto decodeOf = [&d](const char *column, const char *bind) {
        return QStringLiteral("decode(") + QLatin1String(column) + u',' +
               d.typed(u':' + QLatin1String(bind), SqlType::Decimal) + QStringLiteral(",0,1)");
    };
    // Each decode key outranks the ones after it, so the default window comes before the previous
    // window, which comes before this workstation's window. The remaining rows then sort by ZT0000
    // descending and by CKBH00.
    return Statement(QStringLiteral("select CKBH00,CKMC00,ZT0000 from BM_CKBM00 where BMBH00=:bmbh "
                                    "and FLAG00 like '%'") +
                     LineBreak + QStringLiteral(" order by ") + decodeOf("CKBH00", "mrckbh") +
                     u',' + decodeOf("CKBH00", "previous") + u',' + decodeOf("JQBH00", "jqbh") +
                     QStringLiteral(",ZT0000 desc,CKBH00"))
        .bind(QStringLiteral("bmbh"), number(deptId))
        .bind(QStringLiteral("mrckbh"), numberText(defaultWindow))
        .bind(QStringLiteral("previous"), numberText(previousWindow))
        .bind(QStringLiteral("jqbh"), numberText(machineNo));
}

Statement WindowWorkingStatement(const SqlDialect &, const QString &windowNo)
{
    // Writes state '0'. WindowClosedStatement below writes '2' the same way, and both look the
    // window up by its number bound through numberText.
    return Statement(QStringLiteral("update BM_CKBM00 set ZT0000='0' where CKBH00=:ckbh"))
        .bind(QStringLiteral("ckbh"), numberText(windowNo));
}

Statement WindowClosedStatement(const SqlDialect &, const QString &windowNo)
{
    return Statement(QStringLiteral(" update BM_CKBM00 set ZT0000='2' where CKBH00=:ckbh"))
        .bind(QStringLiteral("ckbh"), numberText(windowNo));
}

// --- session and operation logs

Statement SessionIdStatement(const SqlDialect &d)
{
    // Uses the same session-id expression as SessionRowStatement, limited to one row and read back
    // as PROCESS.
    return Statement(u' ' +
                     d.firstRowsWhere(QStringLiteral("Select ") + d.sessionIdExpr() +
                                          QStringLiteral(" PROCESS from dual"),
                                      false, 1) +
                     u' ');
}

Statement SessionSerialStatement(const SqlDialect &d)
{
    // Each run advances the sequence SQ_XT_XTRZ00_LSH000, so two runs give two different serials.
    return Statement(QStringLiteral(" Select ") +
                     d.nextValue(QStringLiteral("SQ_XT_XTRZ00_LSH000")) + QStringLiteral(" SID ") +
                     d.fromDual());
}

Statement ConnectionRemarkStatement(const SqlDialect &d)
{
    // Finds this session's connection-log rows by the (SID000,SERIAL) pair of the session-view row
    // whose AUDSID is this session's id. For example, ip 'h', sid 12, serial 34 and program 'p'
    // give 'h#12:34@p'. Several matching log rows give several result rows.
    return Statement(QStringLiteral(" select "
                                    "trim(IP0000)||'#'||trim(to_char(SID000))||':'||trim(to_char("
                                    "SERIAL))||'@'||trim(PROGRAM) BZ0000 from XT_XTLJ00 ") +
                     LineBreak + QStringLiteral(" where (SID000,SERIAL) in (select SID,") +
                     d.systemObject(QStringLiteral("SERIAL#")) + QStringLiteral(" from ") +
                     d.systemObject(QStringLiteral("V$session")) +
                     QStringLiteral(" where  AUDSID= ") + d.sessionIdExpr() + u')');
}

Statement SessionInsertStatement(const SqlDialect &d, const SessionLogRow &row)
{
    // JCID00 passes through Text typing, emptyAsNull and nvl, so an empty session id is stored as
    // one blank. On PostgreSQL this reads nvl(nullif(:jcid::text,''),' ').
    return Statement(
               QStringLiteral(
                   " Insert into XT_XTRZ00(LSH000,YGBH00,DLJSJ0,XTDM00,JCID00,BZ0000,DLKS00) ") +
               LineBreak + QStringLiteral(" Values(:lsh,:ygbh,:dljsj,:xtdm,nvl(") +
               d.emptyAsNull(d.typed(QStringLiteral(":jcid"), SqlType::Text)) +
               QStringLiteral(",' '),:bz,:dlks)"))
        .bind(QStringLiteral("lsh"), number(row.serial))
        .bind(QStringLiteral("ygbh"), number(row.operatorId))
        .bind(QStringLiteral("dljsj"), text(row.workstation))
        .bind(QStringLiteral("xtdm"), text(row.systemCode))
        .bind(QStringLiteral("jcid"), text(row.oracleSessionId))
        .bind(QStringLiteral("bz"), text(row.remark))
        .bind(QStringLiteral("dlks"), number(row.deptId));
}

Statement DeptHospitalStatement(const SqlDialect &, qint64 deptId)
{
    return Statement(QStringLiteral("select YYID00 from BM_BMBM00 where BMBH00= :bmbh"))
        .bind(QStringLiteral("bmbh"), number(deptId));
}

Statement SessionExitStatement(const SqlDialect &d, qint64 sessionSerial)
{
    // One current-time expression feeds both TCRQ00 and TCSJ00, in the same date and time layouts
    // as the connection log.
    const QString now = d.currentDateTime();
    return Statement(QStringLiteral(" Update XT_XTRZ00 Set TCRQ00=TO_CHAR(") + now +
                     QStringLiteral(",'YYYYMMDD'),TCSJ00=TO_CHAR(") + now +
                     QStringLiteral(",'HH24:MI:SS')") + LineBreak +
                     QStringLiteral(" where LSH000=:lsh"))
        .bind(QStringLiteral("lsh"), number(sessionSerial));
}

Statement WorkstationFreeStatement(const SqlDialect &, const QString &machineNo)
{
    // numberText trims anyway, so trimming here only affects its text fallback: a non-numeric
    // machine number is bound without its blanks.
    return Statement(QStringLiteral(" update XT_SQIPDZ set ZT0000='0' where JQBH00=:jqbh"))
        .bind(QStringLiteral("jqbh"), numberText(machineNo.trimmed()));
}

QString WindowStateChangeText(const QString &systemCode, const QString &operatorName,
                              const QString &workstationIp, const QString &windowNo,
                              const QString &oldState, const QString &newState)
{
    // Joins fixed labels and the given values with single spaces, in this order: system code,
    // operator name, workstation address, then the window with its old and new state joined by
    // "->". Nothing is escaped, and OperationLogStatement takes the result as a bind.
    return QStringLiteral("XTDM:") + systemCode + u' ' + QStringLiteral("操作员:") + operatorName +
           u' ' + QStringLiteral("操作员机器ip:") + workstationIp + u' ' +
           QStringLiteral("操作内容：") + QStringLiteral("窗口") + windowNo +
           QStringLiteral("状态") + oldState + QStringLiteral("->") + newState;
}

Statement OperationLogStatement(const SqlDialect &d, qint64 operatorId, const QString &content,
                                const QString &windowNo)
{
    // CZID00 is drawn from the sequence SQ_XT_XTCZRZ_ID0000 inside the same insert. CZTable is
    // fixed to 'BM_CKBM00' and CZLX00 to 1, and the window number becomes DATAID through
    // numberText.
    return Statement(
               QStringLiteral(
                   "insert into XT_XTCZRZ(CZID00,CZTable,CZLX00,CZRYBM,CZNR00,DATAID)  values(") +
               d.nextValue(QStringLiteral("SQ_XT_XTCZRZ_ID0000")) +
               QStringLiteral(",'BM_CKBM00',1,:czrybm,:cznr,:dataid)"))
        .bind(QStringLiteral("czrybm"), number(operatorId))
        .bind(QStringLiteral("cznr"), text(content))
        .bind(QStringLiteral("dataid"), numberText(windowNo));
}
