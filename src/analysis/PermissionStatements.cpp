/*
 * Builds the SQL statements, with their binds, that read and change rights: the employee list, the
 * audit centre column, report rights rows and the locks taken before a change. A rights list is
 * one text column of comma-separated codes, and every read of "in the list" or "not in the list"
 * goes through membershipStatement, which wraps list and code in commas. Oracle and PostgreSQL
 * differ in outer joins, in empty text against NULL and in typing binds, so the statements that
 * need it take the dialect. The list helpers at the end normalise a list before codes are added or
 * removed.
 */
#include "analysis/PermissionStatements.h"

#include "db/SqlDialect.h"

#include <QSet>

namespace {

// A bound rights list inside the membership test. Oracle concatenates NULL (its empty text)
// as nothing; PostgreSQL would make the whole test NULL, so an empty list counts as ''.
QString listBind(const QString &bind, const SqlDialect &dialect)
{
    const QString typed = dialect.typed(bind, SqlType::Text);
    if (dialect.family() == SqlFamily::Oracle)
        return typed;
    return QStringLiteral("coalesce(") + typed + QStringLiteral(",'')");
}

// A list as it is written: '' for an empty list, which Oracle stores as NULL; PostgreSQL is
// told to do the same.
QString writtenList(const QString &bind, const SqlDialect &dialect)
{
    return dialect.emptyAsNull(dialect.typed(bind, SqlType::Text));
}

} // namespace

Statement EmployeeListStatement(const EmployeeFilter &filter, const SqlDialect &dialect)
{
    QStringList lines;
    // Oracle gets the (+) outer join, the other family a left join with "where 1=1", so both texts
    // end in a where clause that the optional conditions can extend with " and ...".
    if (dialect.family() == SqlFamily::Oracle)
        lines << QStringLiteral(
            "select b.bmmc00,a.* from bm_ygbm00 a,bm_bmbm00 b where a.bmbh00=b.bmbh00(+)");
    else
        lines << QStringLiteral("select b.bmmc00,a.* from bm_ygbm00 a left join bm_bmbm00 b on "
                                "a.bmbh00=b.bmbh00 where 1=1");
    // st only collects the binds; its text is dropped when the result is built from lines.
    Statement st;
    // A zero department id or an empty name adds no condition, so EmployeeFilter{} lists every
    // employee ordered by department and employee number.
    if (filter.deptId != 0) {
        lines << QStringLiteral(" and a.bmbh00=:BMBH00");
        st.bind(QStringLiteral("BMBH00"), filter.deptId);
    }
    if (!filter.name.isEmpty()) {
        // The name is bound, not spliced, and wrapped in '%' on both sides, so "Li" matches any
        // zwxm00 containing it; the typed bind gives the concatenation a text operand.
        lines << QStringLiteral(" and a.zwxm00 like '%'||") +
                     dialect.typed(QStringLiteral(":ZWXM00"), SqlType::Text) +
                     QStringLiteral("||'%' ");
        st.bind(QStringLiteral("ZWXM00"), filter.name);
    }
    lines << QStringLiteral(" order by a.bmbh00,a.ygbh00");
    return Statement(lines.join(u'\n'), st.binds());
}

Statement AuditCentreListStatement(qint64 employeeId)
{
    return Statement(QStringLiteral("select YBSHQX from BM_YGBM00 where ygbh00=:YGBH00"))
        .bind(QStringLiteral("YGBH00"), employeeId);
}

namespace {

// `head` followed by the test whether `code` is in the comma list bound as `bind`; `test` is
// ">0" for in it, "=0" for not in it.
Statement membershipStatement(const QString &head, const QString &bind, const QString &code,
                              const QString &test, const QString &list, const SqlDialect &dialect)
{
    // Both list and code are wrapped in commas so that only whole items match. For list "01,02"
    // and code '01' the test is instr(',01,02,', ',01,') at position 1, so ">0" holds; code '0'
    // gives ',0,', which is not found, so it is not read as a prefix of "01".
    return Statement(head + QStringLiteral("instr(','||") + listBind(u':' + bind, dialect) +
                     QStringLiteral("||',',','||") + code + QStringLiteral("||',')") + test)
        .bind(bind, list);
}

// The centre code column is compared as it stands; the department number goes through to_char so
// that it can be concatenated into the search text.
const QString CentreBind = QStringLiteral("QXLB00");
const QString CentreCode = QStringLiteral("ybzxlb");
const QString DepartmentBind = QStringLiteral("KSQX00");
const QString DepartmentCode = QStringLiteral("to_char(bmbh00)");

} // namespace

// granted chooses the ">0" (in the list) or "=0" (not in it) test over the rows where yblb00
// equals ybzxlb.
Statement BigCentresStatement(const QString &list, bool granted, const SqlDialect &dialect)
{
    return membershipStatement(
        QStringLiteral("select * from ic_ybbrlb where yblb00=ybzxlb and "), CentreBind, CentreCode,
        granted ? QStringLiteral(">0 ") : QStringLiteral("=0 "), list, dialect);
}

Statement GrantedDepartmentsStatement(const QString &list, const SqlDialect &dialect)
{
    return membershipStatement(QStringLiteral("select * from bm_bmbm00 where "), DepartmentBind,
                               DepartmentCode, QStringLiteral(">0 "), list, dialect);
}

// Only departments with flag00 '1' and CZBZ00 '0' or '1' that are not yet in the list, each row
// with a constant 'N' in check0.
Statement DepartmentsToGrantStatement(const QString &list, const SqlDialect &dialect)
{
    return membershipStatement(QStringLiteral("select a.*,'N' check0 from bm_bmbm00 a where "
                                              "flag00='1' and CZBZ00 IN ('0','1') and "),
                               DepartmentBind, DepartmentCode, QStringLiteral("=0 "), list,
                               dialect);
}

// Returns only the distinct codes that are in the list, so a caller can find which of its codes
// are missing.
Statement GrantableCentresStatement(const QString &list, const SqlDialect &dialect)
{
    return membershipStatement(
        QStringLiteral("select distinct ybzxlb from ic_ybbrlb where yblb00=ybzxlb and "),
        CentreBind, CentreCode, QStringLiteral(">0"), list, dialect);
}

Statement GrantableDepartmentsStatement(const QString &list, const SqlDialect &dialect)
{
    return membershipStatement(QStringLiteral("select to_char(bmbh00) code0 from bm_bmbm00 where "
                                              "flag00='1' and CZBZ00 IN ('0','1') and "),
                               DepartmentBind, DepartmentCode, QStringLiteral(">0"), list, dialect);
}

Statement ReportRightsStatement(int report, qint64 employeeId)
{
    // the report number travels as a floating-point parameter, as the report windows pass it
    return Statement(
               QStringLiteral(
                   "select DZXQX0,KSQX00 from YB_DZXQX0 where TJBBID=:BBID00 and ygbh00=:ygbh00"))
        .bind(QStringLiteral("BBID00"), double(report))
        .bind(QStringLiteral("ygbh00"), employeeId);
}

// "for update" holds the employee's row until the surrounding transaction ends, so it only
// serialises changes when run inside one.
Statement LockEmployeeStatement(qint64 employeeId)
{
    return Statement(QStringLiteral("select YBSHQX from BM_YGBM00 where ygbh00=:YGBH00 for update"))
        .bind(QStringLiteral("YGBH00"), employeeId);
}

// The list goes through writtenList, so an empty list is written as NULL on both families.
Statement AuditCentresUpdateStatement(qint64 employeeId, const QString &list,
                                      const SqlDialect &dialect)
{
    return Statement(QStringLiteral("UPDATE BM_YGBM00 SET YBSHQX=") +
                     writtenList(QStringLiteral(":YBSHQX"), dialect) +
                     QStringLiteral(" where ygbh00=:YGBH00"))
        .bind(QStringLiteral("YBSHQX"), list)
        .bind(QStringLiteral("YGBH00"), employeeId);
}

QString ReportRightColumnName(ReportRightColumn column)
{
    return column == ReportRightColumn::Centres ? QStringLiteral("DZXQX0")
                                                : QStringLiteral("KSQX00");
}

// Both columns are read under the lock: index 0 is DZXQX0 (centres), index 1 is KSQX00
// (departments), in the order of the select.
Statement LockReportRightsStatement(int report, qint64 employeeId)
{
    return Statement(QStringLiteral("select DZXQX0,KSQX00 from YB_DZXQX0 where TJBBID=:TJBBID and "
                                    "ygbh00=:YGBH00 for update"))
        .bind(QStringLiteral("TJBBID"), report)
        .bind(QStringLiteral("YGBH00"), employeeId);
}

// Only the chosen column is set; the column name doubles as the bind name, e.g. Centres binds
// ":DZXQX0".
Statement ReportRightsInsertStatement(ReportRightColumn column, int report, qint64 employeeId,
                                      const QString &list)
{
    const QString name = ReportRightColumnName(column);
    return Statement(QStringLiteral("insert into YB_DZXQX0(TJBBID,YGBH00,") + name +
                     QStringLiteral(") values (:TJBBID,:YGBH00,:") + name + u')')
        .bind(QStringLiteral("TJBBID"), report)
        .bind(QStringLiteral("YGBH00"), employeeId)
        .bind(name, list);
}

Statement ReportRightsUpdateStatement(ReportRightColumn column, int report, qint64 employeeId,
                                      const QString &list, const SqlDialect &dialect)
{
    const QString name = ReportRightColumnName(column);
    return Statement(QStringLiteral("UPDATE YB_DZXQX0 SET ") + name + u'=' +
                     writtenList(u':' + name, dialect) +
                     QStringLiteral(" where TJBBID=:TJBBID AND ygbh00=:YGBH00"))
        .bind(name, list)
        .bind(QStringLiteral("TJBBID"), report)
        .bind(QStringLiteral("YGBH00"), employeeId);
}

// Splits on commas, trims each item and drops empty items and repeats, keeping the first order
// seen: " 02,,01,02 " gives ["02","01"]; an empty list gives none.
QStringList RightsListCodes(const QString &list)
{
    QStringList codes;
    QSet<QString> seen;
    for (const QString &item : list.split(u',')) {
        const QString code = item.trimmed();
        if (code.isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        codes << code;
    }
    return codes;
}

// New codes are trimmed and appended after the normalised list unless empty or present: "02,01"
// with {"01"," 03",""} gives "02,01,03".
QString ListWithCodes(const QString &list, const QStringList &codes)
{
    QStringList out = RightsListCodes(list);
    for (const QString &c : codes) {
        const QString code = c.trimmed();
        if (!code.isEmpty() && !out.contains(code))
            out << code;
    }
    return out.join(u',');
}

// Removing "02" from "01,02" gives "01"; removing the only code gives an empty list, which
// writtenList stores as NULL.
QString ListWithoutCode(const QString &list, const QString &code)
{
    QStringList out = RightsListCodes(list);
    out.removeAll(code.trimmed());
    return out.join(u',');
}

// A code with a comma or whitespace would split or trim into other items once in a list, so it is
// refused, as is an empty code.
bool IsListableCode(const QString &code)
{
    if (code.isEmpty())
        return false;
    for (const QChar c : code) {
        if (c == u',' || c.isSpace())
            return false;
    }
    return true;
}
