// The dialects' hooks and the value helpers, without a database.
#include "app/AppError.h"
#include "db/Connections.h"
#include "db/Decimal.h"
#include "db/DisplayFormat.h"
#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QTest>

class TestSqlDialect : public QObject
{
    Q_OBJECT
private slots:
    void dialectFollowsDriver_data();
    void dialectFollowsDriver();
    void unknownDriverRaises();
    void hooks_data();
    void hooks();
    void procedureCallOracle();
    void procedureCallPostgres();
    void procedureRows();
    void identifiers_data();
    void identifiers();
    void pastedNamesAreChecked();
    void statementKeepsBindOrder();
    void transactionCommands_data();
    void transactionCommands();
    void decimalParse_data();
    void decimalParse();
    void decimalComparesExactly();
    void decimalThroughVariant();
    void numberFormats_data();
    void numberFormats();
    void moneyOfVariants_data();
    void moneyOfVariants();
    void businessDatesInADateFormat_data();
    void businessDatesInADateFormat();
};

// Each row pairs a driver name with the dialect family it should select. The QODBC row expects the
// Oracle family. The " qpsql " row has blanks on both sides and is in lower case, so
// DialectForDriver must trim the name and ignore case before it matches.
void TestSqlDialect::dialectFollowsDriver_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("family");
    QTest::newRow("QOCI") << "QOCI" << int(SqlFamily::Oracle);
    QTest::newRow("QODBC") << "QODBC" << int(SqlFamily::Oracle);
    QTest::newRow("QPSQL") << "QPSQL" << int(SqlFamily::PostgreSQL);
    QTest::newRow("lower case") << " qpsql " << int(SqlFamily::PostgreSQL);
}

void TestSqlDialect::dialectFollowsDriver()
{
    QFETCH(QString, driver);
    QFETCH(int, family);
    // The family comes back as an enum and is cast to int, so it compares against the int column
    // that the data function filled.
    QCOMPARE(int(DialectForDriver(driver).family()), family);
}

void TestSqlDialect::unknownDriverRaises()
{
    // A driver outside the known names raises AppError instead of falling back to a default
    // dialect, so a caller never runs SQL in the wrong dialect without noticing.
    QVERIFY_THROWS_EXCEPTION(AppError, DialectForDriver(QStringLiteral("QSQLITE")));
}

// hook name, Oracle result, PostgreSQL result
void TestSqlDialect::hooks_data()
{
    // A row's hook column selects the call in hooks(). Several rows append the call's argument
    // after a blank, as in "systemObject v$session". The two other columns hold the text each
    // dialect must return for that same call.
    QTest::addColumn<QString>("hook");
    QTest::addColumn<QString>("oracle");
    QTest::addColumn<QString>("postgres");
    QTest::newRow("currentDateTime") << "currentDateTime" << "SYSDATE" << "sysdate()";
    QTest::newRow("nextValue") << "nextValue" << "SQ_XT_XTRZ00_LSH000.NextVal"
                               << "nextval('SQ_XT_XTRZ00_LSH000')";
    QTest::newRow("fromDual") << "fromDual" << "from Dual" << "from Dual";
    // Neither dialect adds rows to the select itself; both wrap it as a subquery. Oracle filters
    // the outer select with Rownum<=20. PostgreSQL names the subquery rz_rows and puts limit 20
    // after it.
    QTest::newRow("limitRows") << "limitRows" << "Select * from (select 1 from t) where Rownum<=20"
                               << "Select * from (select 1 from t) rz_rows limit 20";
    // For Oracle, whether the select already has a where clause decides the connector. Without one
    // it gets "where rownum=1"; with one it gets "and rownum=1". PostgreSQL appends "limit n" in
    // both cases.
    QTest::newRow("firstRowsWhere without where")
        << "firstRowsWhere select 1 from dual" << "select 1 from dual where rownum=1"
        << "select 1 from dual limit 1";
    QTest::newRow("firstRowsWhere with where")
        << "firstRowsWhere select 1 from t where a=1" << "select 1 from t where a=1 and rownum=1"
        << "select 1 from t where a=1 limit 1";
    QTest::newRow("firstRowsWhere 500") << "firstRowsWhere500 select 1 from t where a=1"
                                        << "select 1 from t where a=1 and rownum<=500"
                                        << "select 1 from t where a=1 limit 500";
    // PostgreSQL's delete takes no row limit. Its expected text therefore picks at most 500
    // matching ctid values in a subquery and deletes those rows. Oracle limits the delete directly
    // with rownum.
    QTest::newRow("deleteFirstRows") << "deleteFirstRows" << "delete XT_XTLJ00 where A<1 and rownum<=500"
                                     << "delete from XT_XTLJ00 where ctid in (select ctid from XT_XTLJ00 where A<1 limit 500)";
    QTest::newRow("sessionIdExpr") << "sessionIdExpr" << "userenv('SESSIONID')"
                                   << "userenv('SESSIONID')";
    // On PostgreSQL, names written with v$, whatever their case, come back in lower case with "_"
    // in place of "$". SERIAL# comes back as serial. Any other name passes through unchanged, and
    // Oracle returns every name as given.
    QTest::newRow("v$session") << "systemObject v$session" << "v$session" << "v_session";
    QTest::newRow("V$INSTANCE") << "systemObject V$INSTANCE" << "V$INSTANCE" << "v_instance";
    QTest::newRow("other object") << "systemObject ZY_BRXXB0" << "ZY_BRXXB0" << "ZY_BRXXB0";
    QTest::newRow("SERIAL# of v$session") << "systemObject SERIAL#" << "SERIAL#" << "serial";
    // Binds and literals get a ::text suffix on PostgreSQL, while an expression such as a||b is
    // wrapped in cast(... as text). Oracle leaves all three unchanged.
    QTest::newRow("typed bind") << "typed :x" << ":x" << ":x::text";
    QTest::newRow("typed literal") << "typed 1" << "1" << "1::text";
    QTest::newRow("typed expression") << "typed a||b" << "a||b" << "cast(a||b as text)";
    // On PostgreSQL the numerator is cast to numeric, so two integer columns are not divided as
    // integers, which would drop the fraction.
    QTest::newRow("divide") << "divide" << "JE/SL" << "JE::numeric/SL";
    // Oracle already treats an empty string as null, so only PostgreSQL needs nullif to map '' to
    // null.
    QTest::newRow("emptyAsNull") << "emptyAsNull" << "trim(BZ)" << "nullif(trim(BZ),'')";
    // Oracle expects an empty alias. PostgreSQL expects " t" with a leading blank, so the result
    // can be appended straight after a closing parenthesis.
    QTest::newRow("unnamedSubqueryAlias") << "unnamedSubqueryAlias" << "" << " t";
    QTest::newRow("setDifference") << "setDifference" << "minus" << "except";
    // PostgreSQL runs a block through "do" with the body in a $rz$ dollar-quoted string, so quotes
    // inside the body need no escaping. Oracle keeps begin ... end.
    QTest::newRow("anonymousBlock") << "anonymousBlock" << "begin null; end;"
                                    << "do $rz$begin null; end$rz$";
}

// The lambda turns the row's hook name into exactly one call on the dialect it is given. The same
// row is then checked against both dialects. An unrecognised hook returns a text that no expected
// column holds, so a misspelled row fails rather than passing.
void TestSqlDialect::hooks()
{
    QFETCH(QString, hook);
    QFETCH(QString, oracle);
    QFETCH(QString, postgres);
    const auto run = [&](const SqlDialect &d) -> QString {
        if (hook == u"currentDateTime")
            return d.currentDateTime();
        if (hook == u"nextValue")
            return d.nextValue(QStringLiteral("SQ_XT_XTRZ00_LSH000"));
        if (hook == u"fromDual")
            return d.fromDual();
        if (hook == u"limitRows")
            return d.limitRows(QStringLiteral("select 1 from t"), 20);
        // "firstRowsWhere500 " does not match this prefix, because the character after
        // "firstRowsWhere" is '5' and not a blank. So the order of these two tests does not
        // matter.
        if (hook.startsWith(u"firstRowsWhere ")) {
            const QString select = hook.mid(15);
            // The second argument tells the dialect whether the select already has a where clause.
            // Here it is found by looking for " where " with blanks on both sides.
            return d.firstRowsWhere(select, select.contains(u" where "), 1);
        }
        if (hook.startsWith(u"firstRowsWhere500 "))
            return d.firstRowsWhere(hook.mid(18), true, 500);
        if (hook == u"deleteFirstRows")
            return d.deleteFirstRows(QStringLiteral("XT_XTLJ00"), QStringLiteral("A<1"), 500);
        if (hook == u"sessionIdExpr")
            return d.sessionIdExpr();
        if (hook.startsWith(u"systemObject "))
            return d.systemObject(hook.mid(13));
        if (hook.startsWith(u"typed "))
            return d.typed(hook.mid(6), SqlType::Text);
        if (hook == u"divide")
            return d.divide(QStringLiteral("JE"), QStringLiteral("SL"));
        if (hook == u"emptyAsNull")
            return d.emptyAsNull(QStringLiteral("trim(BZ)"));
        if (hook == u"unnamedSubqueryAlias")
            return d.unnamedSubqueryAlias(QStringLiteral("t"));
        if (hook == u"setDifference")
            return d.setDifference();
        if (hook == u"anonymousBlock")
            return d.anonymousBlock(QStringLiteral("null;"));
        return QStringLiteral("unknown hook");
    };
    // Each dialect is built as a temporary and bound to the lambda's const reference, so the same
    // lambda serves both.
    QCOMPARE(run(OracleSql()), oracle);
    QCOMPARE(run(PostgresSql()), postgres);
}

// Inputs and outputs share one numbering, so the output USER becomes P3, after the two inputs.
void TestSqlDialect::procedureCallOracle()
{
    // The third list holds outputs. USER is given as a null QVariant of type QString, so it
    // carries a type but no value.
    const Statement call = OracleSql().procedureCall(
        QStringLiteral("SP_YB_SHJGYY"), {{QStringLiteral("A"), 1}, {QStringLiteral("DATE"), QStringLiteral("x")}},
        {{QStringLiteral("USER"), QVariant(QMetaType::fromType<QString>())}});
    // arguments named like reserved words pass through binds named by their place
    QCOMPARE(call.text(), QStringLiteral("begin SP_YB_SHJGYY(A=>:P1, DATE=>:P2, USER=>:P3); end;"));
    QCOMPARE(call.binds().size(), 3);
    QCOMPARE(call.binds().at(2).first, QStringLiteral("P3"));
}

// PostgreSQL drops the output argument C from the call; the results come back as the rows of
// select *. Only the two inputs are bound, and "=>" is written with blanks around it.
void TestSqlDialect::procedureCallPostgres()
{
    const Statement call = PostgresSql().procedureCall(
        QStringLiteral("SP_YB_SHJGYY"), {{QStringLiteral("A"), 1}, {QStringLiteral("DATE"), QStringLiteral("x")}},
        {{QStringLiteral("C"), QVariant()}});
    QCOMPARE(call.text(), QStringLiteral("select * from SP_YB_SHJGYY(A => :P1, DATE => :P2)"));
    QCOMPARE(call.binds().size(), 2);
}

// A procedure's rows: inputs by place through binds named by place; Oracle binds the
// cursor after them, PostgreSQL reads the set-returning function's own rows.
void TestSqlDialect::procedureRows()
{
    // The argument names appear nowhere in either text. Only their order decides the bind names,
    // P1 for the first and P2 for the second.
    const ProcedureArguments inputs{{QStringLiteral("DATE"), QStringLiteral("20261201")},
                                    {QStringLiteral("user"), 3.5}};
    const Statement oracle = OracleSql().procedureRows(QStringLiteral("SP_BB_KSFYTJ"), inputs);
    QCOMPARE(oracle.text(), QStringLiteral("begin SP_BB_KSFYTJ(:P1, :P2, :P3); end;"));
    // procedureRowsCursor names the bind that receives the Oracle cursor: one past the inputs, so
    // P3 for two inputs. PostgreSQL returns an empty name because its rows come from the select.
    QCOMPARE(OracleSql().procedureRowsCursor(inputs), QStringLiteral("P3"));
    QCOMPARE(oracle.binds().size(), 3);
    // Binds keep the inputs' order, so the second input, 3.5, sits at index 1.
    QCOMPARE(oracle.binds().at(1).second.toDouble(), 3.5);
    const Statement postgres = PostgresSql().procedureRows(QStringLiteral("SP_BB_KSFYTJ"), inputs);
    QCOMPARE(postgres.text(), QStringLiteral("select * from SP_BB_KSFYTJ(:P1, :P2)"));
    QVERIFY(PostgresSql().procedureRowsCursor(inputs).isEmpty());
    QCOMPARE(postgres.binds().at(0).second.toString(), QStringLiteral("20261201"));
    // the name is pasted: only an identifier passes
    QVERIFY_THROWS_EXCEPTION(AppError, PostgresSql().procedureRows(QStringLiteral("f(1);--"), {}));
    // An empty procedure name fails the identifier check as well.
    QVERIFY_THROWS_EXCEPTION(AppError, OracleSql().procedureRows(QString(), {}));
}

// Accepted: a letter first, then letters, digits, "_", "$" or "#", with at most one point for a
// schema prefix. Rejected: a leading digit, quotes, semicolons, blanks, two points, an empty name,
// and a trailing line break.
void TestSqlDialect::identifiers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "SQ_XT_XTRZ00_LSH000" << true;
    QTest::newRow("schema") << "vm_Hospital.SQ_A" << true;
    QTest::newRow("dollar hash") << "A$B#C" << true;
    QTest::newRow("digit first") << "1A" << false;
    QTest::newRow("quote") << "A'B" << false;
    QTest::newRow("semicolon") << "A;drop table x" << false;
    QTest::newRow("blank inside") << "A B" << false;
    QTest::newRow("trailing line break") << "A\n" << false;
    QTest::newRow("two points") << "a.b.c" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSqlDialect::identifiers()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(IsSqlIdentifier(name), valid);
}

// Every hook that pastes a caller's name into SQL text throws AppError when the name is not an
// identifier. The cases are a sequence name, a procedure name, a table name and an argument name.
// In the deleteFirstRows rows only the table name is at fault; the condition text "1=1" is valid.
void TestSqlDialect::pastedNamesAreChecked()
{
    QVERIFY_THROWS_EXCEPTION(AppError, OracleSql().nextValue(QStringLiteral("x' from dual--")));
    QVERIFY_THROWS_EXCEPTION(AppError, PostgresSql().nextValue(QStringLiteral("x')--")));
    QVERIFY_THROWS_EXCEPTION(AppError, PostgresSql().procedureCall(QStringLiteral("f;g"), {}, {}));
    QVERIFY_THROWS_EXCEPTION(AppError, OracleSql().deleteFirstRows(QStringLiteral("T where 1=1 --"), QStringLiteral("1=1"), 1));
    QVERIFY_THROWS_EXCEPTION(AppError, PostgresSql().deleteFirstRows(QStringLiteral("T;"), QStringLiteral("1=1"), 1));
    QVERIFY_THROWS_EXCEPTION(AppError,
                             OracleSql().procedureCall(QStringLiteral("f"), {{QStringLiteral("a b"), 1}}, {}));
}

// Binds keep the order of their first bind() call. Binding "a" again replaces its value where it
// stands, so the count stays 3 and the order stays b, a, c. bind() returns the statement, which
// lets calls chain.
void TestSqlDialect::statementKeepsBindOrder()
{
    Statement s(QStringLiteral("select :b, :a, :c"));
    s.bind(QStringLiteral("b"), 1).bind(QStringLiteral("a"), 2).bind(QStringLiteral("c"), 3);
    s.bind(QStringLiteral("a"), 20);
    QCOMPARE(s.binds().size(), 3);
    QCOMPARE(s.binds().at(0).first, QStringLiteral("b"));
    QCOMPARE(s.binds().at(1).first, QStringLiteral("a"));
    QCOMPARE(s.boundValue(QStringLiteral("a")), QVariant(20));
    QVERIFY(!s.hasBind(QStringLiteral("d")));
}

// The match ignores case, surrounding blanks and one trailing semicolon. "commit work" gives None,
// so only the bare words count as transaction commands.
void TestSqlDialect::transactionCommands_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("command");
    QTest::newRow("Commit") << "Commit" << int(TransactionCommand::Commit);
    QTest::newRow("commit; with blanks") << "  commit ; " << int(TransactionCommand::Commit);
    QTest::newRow("RollBack") << "RollBack" << int(TransactionCommand::Rollback);
    QTest::newRow("ROLLBACK;") << "ROLLBACK;" << int(TransactionCommand::Rollback);
    QTest::newRow("commit work") << "commit work" << int(TransactionCommand::None);
    QTest::newRow("update") << "update t set a=1" << int(TransactionCommand::None);
}

void TestSqlDialect::transactionCommands()
{
    QFETCH(QString, sql);
    QFETCH(int, command);
    QCOMPARE(int(TransactionCommandOf(sql)), command);
}

// The plain form fills in a leading zero (".5" becomes "0.5"), drops the sign "+" and blanks, and
// keeps trailing zeros ("1234.50"). Eighteen digits parse and nineteen do not. A comma, an
// exponent or an empty text gives no value.
void TestSqlDialect::decimalParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("plain");
    QTest::newRow("money") << "1234.50" << true << "1234.50";
    QTest::newRow("negative fraction") << "-0.05" << true << "-0.05";
    QTest::newRow("leading point") << ".5" << true << "0.5";
    QTest::newRow("plus and blanks") << " +7 " << true << "7";
    QTest::newRow("18 digits") << "123456789012345678" << true << "123456789012345678";
    QTest::newRow("19 digits") << "1234567890123456789" << false << "";
    QTest::newRow("comma") << "1,5" << false << "";
    QTest::newRow("exponent") << "1e5" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestSqlDialect::decimalParse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, plain);
    const auto d = Decimal::parse(text);
    QCOMPARE(d.has_value(), valid);
    // Only a valid row has a plain form to compare; invalid rows leave that column empty.
    if (d)
        QCOMPARE(d->toString(), plain);
}

void TestSqlDialect::decimalComparesExactly()
{
    QCOMPARE(*Decimal::parse(u"0.10"), *Decimal::parse(u"0.1"));
    QVERIFY(*Decimal::parse(u"0.1") < *Decimal::parse(u"0.11"));
    QCOMPARE(Decimal::parse(u"-2.5")->toInteger(), -2);
    QCOMPARE(Decimal::parse(u"2.345")->rescaled(2)->toString(), QStringLiteral("2.35"));
    QCOMPARE(Decimal::parse(u"-2.345")->rescaled(2)->toString(), QStringLiteral("-2.35"));
}

void TestSqlDialect::decimalThroughVariant()
{
    // Registered before the variant is built, because the conversions checked below go through
    // QVariant.
    Decimal::registerMetaType();
    const QVariant v = QVariant::fromValue(*Decimal::parse(u"12.30"));
    QCOMPARE(v.toString(), QStringLiteral("12.30"));
    QCOMPARE(v.toDouble(), 12.3);
    // Conversion to a whole number drops the fraction: 12.30 gives 12.
    QCOMPARE(v.toLongLong(), 12);
    // a count as a driver may report it, for the footer sums
    QCOMPARE(DecimalFromVariant(QVariant(qulonglong(3)))->toString(), QStringLiteral("3"));
    QCOMPARE(DecimalFromVariant(QVariant(ushort(7)))->toString(), QStringLiteral("7"));
    // The largest qulonglong is above the signed 64-bit range, and DecimalFromVariant returns no
    // value for it rather than a wrapped one.
    QVERIFY(!DecimalFromVariant(QVariant(std::numeric_limits<qulonglong>::max())));
}

// "#,##0" groups thousands, "0.00" fixes two decimals and "0.##" drops trailing zeros. Rounding is
// half up, so 0.005 gives 0.01. -0.001 rounds to zero and prints without a minus sign. With
// "#,##0", 1234.5 gives 1,235.
void TestSqlDialect::numberFormats_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("money") << "1234567.891" << "#,##0.00" << "1,234,567.89";
    QTest::newRow("money rounds half up") << "0.005" << "#,##0.00" << "0.01";
    QTest::newRow("money negative") << "-1234.5" << "#,##0.00" << "-1,234.50";
    QTest::newRow("money zero") << "0" << "#,##0.00" << "0.00";
    QTest::newRow("negative rounds to zero") << "-0.001" << "#,##0.00" << "0.00";
    QTest::newRow("hundreds") << "999" << "#,##0.00" << "999.00";
    QTest::newRow("no grouping") << "1234.5" << "0.00" << "1234.50";
    QTest::newRow("optional decimals") << "2.50" << "0.##" << "2.5";
    QTest::newRow("integer") << "1234.5" << "#,##0" << "1,235";
}

void TestSqlDialect::numberFormats()
{
    QFETCH(QString, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(FormatNumber(*Decimal::parse(value), pattern), text);
}

// FormatMoney prints numbers with two decimals and grouping. The double 0.1 + 0.2, which is not
// exactly 0.3, still prints 0.30. Numeric text is parsed, null gives an empty text, and text that
// is not a number is returned unchanged.
void TestSqlDialect::moneyOfVariants_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << QVariant(1234) << "1,234.00";
    QTest::newRow("double") << QVariant(0.1 + 0.2) << "0.30";
    QTest::newRow("numeric text") << QVariant(QStringLiteral("98765.4")) << "98,765.40";
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << "abc";
}

void TestSqlDialect::moneyOfVariants()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(FormatMoney(value), text);
}

// Under a date pattern, an eight-digit day text is reformatted, and a time after a blank is kept
// as it stands. A trailing blank with no time is dropped. Text already in the pattern, an
// impossible day, or other text comes back unchanged. A number pattern leaves day texts alone, and
// a QDate value is formatted directly.
void TestSqlDialect::businessDatesInADateFormat_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("date text") << QVariant(QStringLiteral("20261121")) << "yyyy.MM.dd"
                               << "2026.11.21";
    QTest::newRow("with a time") << QVariant(QStringLiteral("20261121 07:31:00")) << "yyyy.MM.dd"
                                 << "2026.11.21 07:31:00";
    QTest::newRow("time missing") << QVariant(QStringLiteral("20250102 ")) << "yyyy.MM.dd"
                                  << "2025.01.02";
    QTest::newRow("already formatted") << QVariant(QStringLiteral("2026.11.21")) << "yyyy.MM.dd"
                                       << "2026.11.21";
    QTest::newRow("not a day") << QVariant(QStringLiteral("20261399")) << "yyyy.MM.dd"
                               << "20261399";
    QTest::newRow("other text") << QVariant(QStringLiteral("Z0000123")) << "yyyy.MM.dd"
                                << "Z0000123";
    QTest::newRow("null") << QVariant() << "yyyy.MM.dd"
                          << "";
    QTest::newRow("number pattern leaves texts")
        << QVariant(QStringLiteral("20261121")) << "#,##0.00"
        << "20261121";
    QTest::newRow("date value") << QVariant(QDate(2024, 3, 1)) << "yyyy.MM.dd"
                                << "2024.03.01";
}

void TestSqlDialect::businessDatesInADateFormat()
{
    QFETCH(QVariant, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(FormatValue(value, pattern), text);
}

// Builds main() on QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestSqlDialect)
#include "tst_sqldialect.moc"
