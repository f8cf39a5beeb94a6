/*
 * Checks the pure helpers that keep comma lists of rights codes, and the SQL statements the rights
 * windows build for Oracle and PostgreSQL, with no database opened. The list helpers split, append
 * and remove codes; each result drops blanks, empty items and repeats while keeping the order in
 * which codes were granted. The statement builders are checked on the exact text each dialect gets
 * and on their bind lists: every value the caller passes must appear as a bind, in a fixed order,
 * and never inside the text. Each test slot reads its rows from the matching _data slot through
 * QFETCH.
 */
#include "analysis/PermissionStatements.h"
#include "db/SqlDialect.h"

#include <QtTest>

// Registering Statement and EmployeeFilter with the meta-type system lets QTest::addColumn and
// QFETCH carry them through QVariant; the data tables below that hold statements or filters depend
// on it.
Q_DECLARE_METATYPE(Statement)
Q_DECLARE_METATYPE(EmployeeFilter)

// The comma lists of the rights windows and the texts of their statements in both dialects.
class TestPermissionStatements : public QObject
{
    Q_OBJECT
private slots:
    void listCodes_data();
    void listCodes();
    void listWithCodes_data();
    void listWithCodes();
    void listWithoutCode_data();
    void listWithoutCode();
    void listableCodes_data();
    void listableCodes();
    void membershipTestOnBothDialects_data();
    void membershipTestOnBothDialects();
    void everyValueIsBound_data();
    void everyValueIsBound();
    void employeeListText_data();
    void employeeListText();
    void reportNumberReadAsFloat();
    void emptyListWrittenAsNull_data();
    void emptyListWrittenAsNull();
};

// Rows of a list and the codes RightsListCodes must give, in order: trimmed blanks, empty items
// from doubled or end commas and repeated codes all vanish, so ",01,,02," and "01,02,01" both
// yield 01 then 02.
void TestPermissionStatements::listCodes_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("one") << QStringLiteral("01") << QStringList{"01"};
    // The order is kept, not sorted, and codes compare as whole texts, so "1" and "01" are two
    // different codes.
    QTest::newRow("in granting order") << QStringLiteral("02,01,1") << QStringList{"02", "01", "1"};
    QTest::newRow("empty items and commas at the ends")
        << QStringLiteral(",01,,02,") << QStringList{"01", "02"};
    QTest::newRow("blanks") << QStringLiteral(" 01 , 02") << QStringList{"01", "02"};
    QTest::newRow("a code twice") << QStringLiteral("01,02,01") << QStringList{"01", "02"};
    // The no-rights marker is split like any other text and comes back as a single code.
    QTest::newRow("the marker is a code like any other")
        << NoRightsMarker << QStringList{NoRightsMarker};
}

void TestPermissionStatements::listCodes()
{
    QFETCH(QString, list);
    QFETCH(QStringList, codes);
    QCOMPARE(RightsListCodes(list), codes);
}

// Appending skips codes already present and adds repeated new codes once, in first-seen order:
// "201" with 203, 202, 203 gives "201,203,202".
void TestPermissionStatements::listWithCodes_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("result");
    QTest::newRow("first grant: the code alone") << QString() << QStringList{"02"} << "02";
    QTest::newRow("second grant: appended") << "02" << QStringList{"01"} << "02,01";
    QTest::newRow("granted meanwhile: not twice") << "01,02" << QStringList{"02"} << "01,02";
    QTest::newRow("several, in their order")
        << "201" << QStringList{"203", "202", "203"} << "201,203,202";
    // The list is rebuilt from its cleaned codes, so ",01,,02 ,01," with 03 comes back as
    // "01,02,03".
    QTest::newRow("a dirty list comes back clean")
        << ",01,,02 ,01," << QStringList{"03"} << "01,02,03";
    // Codes the helper cannot place, such as XX, keep their position.
    QTest::newRow("codes of other centres stay") << "XX,01" << QStringList{"02"} << "XX,01,02";
}

void TestPermissionStatements::listWithCodes()
{
    QFETCH(QString, list);
    QFETCH(QStringList, codes);
    QFETCH(QString, result);
    QCOMPARE(ListWithCodes(list, codes), result);
}

// Removing drops every occurrence of the code and rebuilds the rest cleaned; taking out the only
// code leaves an empty text.
void TestPermissionStatements::listWithoutCode_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    QTest::newRow("the last one: empty") << "01"
                                         << "01" << QString();
    QTest::newRow("first") << "01,02,03"
                           << "01"
                           << "02,03";
    QTest::newRow("middle") << "01,02,03"
                            << "02"
                            << "01,03";
    QTest::newRow("listed twice: gone entirely") << "01,02,01"
                                                 << "01"
                                                 << "02";
    QTest::newRow("revoked meanwhile: nothing else changes") << "02,03"
                                                             << "01"
                                                             << "02,03";
    QTest::newRow("a code naming no centre is kept") << "XX,01"
                                                     << "01"
                                                     << "XX";
    // Matching is on whole codes: removing 01 from "011,01" leaves 011 untouched.
    QTest::newRow("no prefix match") << "011,01"
                                     << "01"
                                     << "011";
    QTest::newRow("dirty list") << " 02,,01 ,"
                                << "01"
                                << "02";
}

void TestPermissionStatements::listWithoutCode()
{
    QFETCH(QString, list);
    QFETCH(QString, code);
    QFETCH(QString, result);
    QCOMPARE(ListWithoutCode(list, code), result);
}

// IsListableCode refuses an empty code and any code holding a comma or a blank, since either would
// split or alter the list when it is read back.
void TestPermissionStatements::listableCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("listable");
    QTest::newRow("centre") << "01" << true;
    QTest::newRow("department") << "201" << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("comma") << "01,02" << false;
    QTest::newRow("blank") << "0 1" << false;
    // A quote is accepted because the list reaches the SQL only as a bound value.
    QTest::newRow("quote") << "0'1" << true; // bound, so harmless
}

void TestPermissionStatements::listableCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, listable);
    QCOMPARE(IsListableCode(code), listable);
}

void TestPermissionStatements::membershipTestOnBothDialects_data()
{
    QTest::addColumn<Statement>("oracle");
    QTest::addColumn<Statement>("postgres");
    QTest::addColumn<QString>("oracleTest");
    QTest::addColumn<QString>("postgresTest");
    // Every builder gets the same list "01,02". The expected tests wrap both the list and the
    // column in commas before instr, so only whole items match: code 01 becomes ",01," and is
    // found in ",01,02,", while code 1 becomes ",1," and is not.
    const QString list = QStringLiteral("01,02");
    QTest::newRow("granted centres")
        << BigCentresStatement(list, true, OracleSql())
        << BigCentresStatement(list, true, PostgresSql())
        << "instr(','||:QXLB00||',',','||ybzxlb||',')>0"
        << "instr(','||coalesce(:QXLB00::text,'')||',',','||ybzxlb||',')>0";
    QTest::newRow("centres not granted")
        << BigCentresStatement(list, false, OracleSql())
        << BigCentresStatement(list, false, PostgresSql())
        << "instr(','||:QXLB00||',',','||ybzxlb||',')=0"
        << "instr(','||coalesce(:QXLB00::text,'')||',',','||ybzxlb||',')=0";
    QTest::newRow("granted departments")
        << GrantedDepartmentsStatement(list, OracleSql())
        << GrantedDepartmentsStatement(list, PostgresSql())
        << "instr(','||:KSQX00||',',','||to_char(bmbh00)||',')>0"
        << "instr(','||coalesce(:KSQX00::text,'')||',',','||to_char(bmbh00)||',')>0";
    QTest::newRow("departments to grant")
        << DepartmentsToGrantStatement(list, OracleSql())
        << DepartmentsToGrantStatement(list, PostgresSql())
        << "instr(','||:KSQX00||',',','||to_char(bmbh00)||',')=0"
        << "instr(','||coalesce(:KSQX00::text,'')||',',','||to_char(bmbh00)||',')=0";
    // Grantable centres must produce the same test as granted centres, and grantable departments
    // the same as granted departments.
    QTest::newRow("grantable centres")
        << GrantableCentresStatement(list, OracleSql())
        << GrantableCentresStatement(list, PostgresSql())
        << "instr(','||:QXLB00||',',','||ybzxlb||',')>0"
        << "instr(','||coalesce(:QXLB00::text,'')||',',','||ybzxlb||',')>0";
    QTest::newRow("grantable departments")
        << GrantableDepartmentsStatement(list, OracleSql())
        << GrantableDepartmentsStatement(list, PostgresSql())
        << "instr(','||:KSQX00||',',','||to_char(bmbh00)||',')>0"
        << "instr(','||coalesce(:KSQX00::text,'')||',',','||to_char(bmbh00)||',')>0";
}

void TestPermissionStatements::membershipTestOnBothDialects()
{
    QFETCH(Statement, oracle);
    QFETCH(Statement, postgres);
    QFETCH(QString, oracleTest);
    QFETCH(QString, postgresTest);
    // Only containment is checked, so the text around the membership test may differ between
    // builders.
    QVERIFY2(oracle.text().contains(oracleTest), qPrintable(oracle.text()));
    QVERIFY2(postgres.text().contains(postgresTest), qPrintable(postgres.text()));
    // the list is bound, never pasted
    QVERIFY(!oracle.text().contains(QStringLiteral("01,02")));
    // Binds are checked on the Oracle statement only: exactly one bind, holding the list exactly
    // as given.
    QCOMPARE(oracle.binds().size(), 1);
    QCOMPARE(oracle.binds().first().second.toString(), QStringLiteral("01,02"));
}

void TestPermissionStatements::everyValueIsBound_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<QStringList>("values");
    // The value holds a quote, a semicolon and a comment marker, so pasted into the text it would
    // end the literal and change the statement.
    const QString hostile = QStringLiteral("0';drop table x;--");
    QTest::newRow("employee list")
        << EmployeeListStatement({201, hostile}, OracleSql()) << QStringList{"201", hostile};
    // An update binds its SET value first and its keys after, so the audit update yields the
    // hostile text, then 1002.
    QTest::newRow("audit centres")
        << AuditCentresUpdateStatement(1002, hostile, OracleSql()) << QStringList{hostile, "1002"};
    QTest::newRow("lock") << LockEmployeeStatement(1002) << QStringList{"1002"};
    QTest::newRow("report insert")
        << ReportRightsInsertStatement(ReportRightColumn::Departments, 3, 1002, hostile)
        << QStringList{"3", "1002", hostile};
    // The report update binds the new list first, then report id 3 and operator 1002, while the
    // insert binds them in column order 3, 1002, list.
    QTest::newRow("report update")
        << ReportRightsUpdateStatement(ReportRightColumn::Centres, 3, 1002, hostile, OracleSql())
        << QStringList{hostile, "3", "1002"};
    QTest::newRow("report lock") << LockReportRightsStatement(3, 1002) << QStringList{"3", "1002"};
}

void TestPermissionStatements::everyValueIsBound()
{
    QFETCH(Statement, statement);
    QFETCH(QStringList, values);
    // Bound values are read in their order, so the comparison checks order as well as values.
    QStringList bound;
    for (const auto &[name, value] : statement.binds())
        bound << value.toString();
    QCOMPARE(bound, values);
    // Every value must be absent from the text, short numbers such as "3" included, so no key may
    // be written as a literal.
    for (const QString &v : values)
        QVERIFY2(!statement.text().contains(v), qPrintable(statement.text()));
}

void TestPermissionStatements::employeeListText_data()
{
    QTest::addColumn<EmployeeFilter>("filter");
    QTest::addColumn<QString>("oracle");
    QTest::addColumn<QString>("postgres");
    // With no filter Oracle keeps its (+) outer join while PostgreSQL uses a left join with "where
    // 1=1", so each optional condition can be appended as " and ..." in both.
    QTest::newRow("every employee")
        << EmployeeFilter{}
        << "select b.bmmc00,a.* from bm_ygbm00 a,bm_bmbm00 b where a.bmbh00=b.bmbh00(+)\n"
           " order by a.bmbh00,a.ygbh00"
        << "select b.bmmc00,a.* from bm_ygbm00 a left join bm_bmbm00 b on a.bmbh00=b.bmbh00 "
           "where 1=1\n order by a.bmbh00,a.ygbh00";
    // The name filter is like '%'||:ZWXM00||'%', matching the name anywhere; PostgreSQL casts the
    // parameter to text so the concatenation has a known type.
    QTest::newRow("department and name")
        << EmployeeFilter{201, QStringLiteral("王")}
        << "select b.bmmc00,a.* from bm_ygbm00 a,bm_bmbm00 b where a.bmbh00=b.bmbh00(+)\n"
           " and a.bmbh00=:BMBH00\n and a.zwxm00 like '%'||:ZWXM00||'%' \n"
           " order by a.bmbh00,a.ygbh00"
        << "select b.bmmc00,a.* from bm_ygbm00 a left join bm_bmbm00 b on a.bmbh00=b.bmbh00 "
           "where 1=1\n and a.bmbh00=:BMBH00\n and a.zwxm00 like '%'||:ZWXM00::text||'%' \n"
           " order by a.bmbh00,a.ygbh00";
}

void TestPermissionStatements::employeeListText()
{
    QFETCH(EmployeeFilter, filter);
    QFETCH(QString, oracle);
    QFETCH(QString, postgres);
    QCOMPARE(EmployeeListStatement(filter, OracleSql()).text(), oracle);
    QCOMPARE(EmployeeListStatement(filter, PostgresSql()).text(), postgres);
}

void TestPermissionStatements::reportNumberReadAsFloat()
{
    // Report id 5 is passed as an int but must be bound as the double 5.0; bind names keep their
    // case, BBID00 upper and ygbh00 lower.
    const Statement s = ReportRightsStatement(5, 1002);
    QCOMPARE(s.text(),
             QStringLiteral(
                 "select DZXQX0,KSQX00 from YB_DZXQX0 where TJBBID=:BBID00 and ygbh00=:ygbh00"));
    QCOMPARE(s.boundValue(QStringLiteral("BBID00")).typeId(), int(QMetaType::Double));
    QCOMPARE(s.boundValue(QStringLiteral("BBID00")).toDouble(), 5.0);
}

// With an empty list PostgreSQL writes SET col=nullif(:X::text,''), storing NULL rather than an
// empty text; Oracle binds the value plainly, and Oracle itself stores an empty string as NULL.
void TestPermissionStatements::emptyListWrittenAsNull_data()
{
    QTest::addColumn<Statement>("oracle");
    QTest::addColumn<Statement>("postgres");
    QTest::addColumn<QString>("oracleSet");
    QTest::addColumn<QString>("postgresSet");
    QTest::newRow("audit centres")
        << AuditCentresUpdateStatement(1, QString(), OracleSql())
        << AuditCentresUpdateStatement(1, QString(), PostgresSql()) << "SET YBSHQX=:YBSHQX "
        << "SET YBSHQX=nullif(:YBSHQX::text,'') ";
    QTest::newRow("report departments")
        << ReportRightsUpdateStatement(ReportRightColumn::Departments, 1, 1, QString(), OracleSql())
        << ReportRightsUpdateStatement(ReportRightColumn::Departments, 1, 1, QString(),
                                       PostgresSql())
        << "SET KSQX00=:KSQX00 "
        << "SET KSQX00=nullif(:KSQX00::text,'') ";
}

void TestPermissionStatements::emptyListWrittenAsNull()
{
    QFETCH(Statement, oracle);
    QFETCH(Statement, postgres);
    QFETCH(QString, oracleSet);
    QFETCH(QString, postgresSet);
    QVERIFY2(oracle.text().contains(oracleSet), qPrintable(oracle.text()));
    QVERIFY2(postgres.text().contains(postgresSet), qPrintable(postgres.text()));
}

// QTEST_APPLESS_MAIN creates no QApplication, which is enough here since only statements and
// strings are built.
QTEST_APPLESS_MAIN(TestPermissionStatements)
#include "tst_permissionstatements.moc"
