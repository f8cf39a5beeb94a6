// The statements of the statistical reports without a database: periods, procedure inputs,
// and the re-sort of a statement by the grid's markers (the select list's aliases, the
// order clause, the upper-cased text with its parameters kept by position).
#include "analysis/ReportStatements.h"

#include <QTest>

// Checks the report statement builders against fixed inputs, with no database. The period rows
// compare the two date ranges and their clauses in both dialects. The alias and order-clause rows
// feed the re-sort helpers. The re-sort tests then check three things: the bound parameters
// survive the text rewrite, a second click replaces the previous order, and the wrapped form nests
// one more subquery each time. The last groups check the input list built for the averaging
// procedure and when a rights pair counts as missing. Registering the list type lets
// QTest::addColumn and QFETCH carry it through the data rows.
Q_DECLARE_METATYPE(QList<GridSortColumn>)

class TestReportStatements : public QObject
{
    Q_OBJECT
private slots:
    void periods_data();
    void periods();
    void aliases_data();
    void aliases();
    void orderClause_data();
    void orderClause();
    void reorderKeepsParametersByPosition();
    void reorderLeavesOtherStatements();
    void wrappedReorderWrapsOnceMorePerClick();
    void upperCasedTextCarriesNoValues();
    void averageInputs_data();
    void averageInputs();
    void rightsMissing_data();
    void rightsMissing();
};

void TestReportStatements::periods_data()
{
    QTest::addColumn<bool>("inpatient");
    QTest::addColumn<bool>("byYear");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("thisPeriod");
    QTest::addColumn<QString>("lastPeriod");
    // The period is the whole month holding the date, and the last period is the same month one
    // year earlier: 2024-03-15 gives 20240301-20240331 and 20230301-20230331.
    QTest::newRow("a month") << true << false << QDate(2024, 3, 15) << "20240301-20240331"
                             << "20230301-20230331";
    // The expected last day is written as 31 whatever the month's length, so February 2023 ends at
    // 20230231.
    QTest::newRow("day 31 for February")
        << true << false << QDate(2023, 2, 1) << "20230201-20230231"
        << "20220201-20220231";
    QTest::newRow("29 February") << false << false << QDate(2024, 2, 29) << "20240201-20240231"
                                 << "20230201-20230231";
    // Outpatient with byYear takes the whole calendar year of the date: 2024-02-29 gives
    // 20240101-20241231.
    QTest::newRow("outpatient by year")
        << false << true << QDate(2024, 2, 29) << "20240101-20241231"
        << "20230101-20231231";
    // For inpatients byYear is ignored and the month of the date is kept.
    QTest::newRow("inpatient has no year mode")
        << true << true << QDate(2024, 5, 2) << "20240501-20240531"
        << "20230501-20230531";
}

void TestReportStatements::periods()
{
    QFETCH(bool, inpatient);
    QFETCH(bool, byYear);
    QFETCH(QDate, date);
    SamePeriodConditions c;
    c.inpatient = inpatient;
    c.byYear = byYear;
    c.date = date;
    // Both periods are derived from the same conditions, so each row checks this period and the
    // one a year back together.
    const ReportPeriod now = SamePeriodThis(c);
    const ReportPeriod last = SamePeriodLast(c);
    QTEST(now.first + u'-' + now.last, "thisPeriod");
    QTEST(last.first + u'-' + last.last, "lastPeriod");
    // the clause of each period is in the statement, in both dialects
    for (const SqlDialect *d : {&OracleSql(), &PostgresSql()}) {
        const QString text = SamePeriodStatement(c, *d).text();
        // Each period's between clause must occur exactly twice in the text, and the same holds
        // for both Oracle and PostgreSQL.
        QCOMPARE(
            text.count(
                QStringLiteral(" and d.czrq00 between '%1' and '%2' ").arg(now.first, now.last)),
            2);
        QCOMPARE(
            text.count(
                QStringLiteral(" and d.czrq00 between '%1' and '%2' ").arg(last.first, last.last)),
            2);
    }
}

void TestReportStatements::aliases_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("aliases");
    QTest::newRow("plain fields") << "SELECT BMMC00,XMHJ00,SFXM01 FROM BM_YYSFTJ"
                                  << QStringList{"BMMC00", "XMHJ00", "SFXM01"};
    // The alias after an expression wins over the expression, and the WHERE clause after FROM is
    // not scanned.
    QTest::newRow("expression with alias")
        << "SELECT BMMC00,SFXM09||'%' SFXM09 FROM BM_YYSFTJ WHERE ID0000=:LVID0000"
        << QStringList{"BMMC00", "SFXM09"};
    // Commas inside a call's parentheses do not split items, and an alias may follow the closing
    // parenthesis with no space.
    QTest::newRow("function call with commas")
        << "SELECT NVL(BMMC00,'  X')BMMC00,SUBSTR(XM0000,1,2) XM FROM T"
        << QStringList{"BMMC00", "XM"};
    // the first "(" to the first ")": a nested call leaves its outer name as an item
    QTest::newRow("nested call") << "SELECT ROUND(DECODE(A,0,1,A),4) R4,B FROM T"
                                 << QStringList{"ROUND", "R4", "B"};
    // a multiplication reads as "*": no aliases, the keys are the field names themselves
    QTest::newRow("times reads as star")
        << "SELECT ROUND(DECODE(A,0,1,A),4)*100||'%' HJJEZJ FROM T" << QStringList{};
    // A quoted alias keeps its quotes and inner space, and a qualified field with no alias keeps
    // its table prefix.
    QTest::newRow("quoted alias") << "SELECT A.XM0000 \"病人 姓名\",B.BMMC00 FROM T"
                                  << QStringList{"\"病人 姓名\"", "B.BMMC00"};
    // A select list of "*" yields no aliases, even when a subquery follows.
    QTest::newRow("star") << "SELECT * FROM (SELECT A FROM T)" << QStringList{};
    // A single table star anywhere in the list empties the whole result, including the other
    // aliased fields.
    QTest::newRow("table star") << "SELECT A.*,B.BMMC00 FROM T A,B" << QStringList{};
    QTest::newRow("line break before from")
        << "SELECT BMMC00,SFXM12\n FROM BM_YYSFTJ" << QStringList{"BMMC00", "SFXM12"};
    // Two levels of nesting closed before the alias still resolve to S1.
    QTest::newRow("nested parentheses")
        << "SELECT SUM(NVL(A,0)) S1,B FROM T" << QStringList{"S1", "B"};
}

void TestReportStatements::aliases()
{
    QFETCH(QString, statement);
    QTEST(SelectListAliases(statement), "aliases");
}

void TestReportStatements::orderClause_data()
{
    QTest::addColumn<QList<GridSortColumn>>("columns");
    QTest::addColumn<QStringList>("aliases");
    QTest::addColumn<QString>("clause");
    // A column with no marker adds nothing, and an empty clause is a null QString rather than "
    // ORDER BY".
    QTest::newRow("no marker") << QList<GridSortColumn>{{"BMMC00", SortMark::None}}
                               << QStringList{"BMMC00"} << QString();
    // The grid's Up marker maps to DESC, so the clause starts with a space to be appended straight
    // after the statement.
    QTest::newRow("up is descending") << QList<GridSortColumn>{{"XMHJ00", SortMark::Up}}
                                      << QStringList{"BMMC00", "XMHJ00"} << " ORDER BY XMHJ00 DESC";
    // Columns are taken in grid order, None columns are skipped, and Down emits no keyword. With
    // no aliases, the keys are used as they are.
    QTest::newRow("down is ascending, in column order")
        << QList<GridSortColumn>{{"BMMC00", SortMark::Down},
                                 {"SFXM01", SortMark::None},
                                 {"SFXM02", SortMark::Up}}
        << QStringList{} << " ORDER BY BMMC00,SFXM02 DESC";
    // XM0000 occurs in both the first and second aliases; the later one, the quoted alias,
    // replaces the key.
    QTest::newRow("key replaced by the last alias holding the field")
        << QList<GridSortColumn>{{"XM0000", SortMark::Down}}
        << QStringList{"XM0000", "\"病人 XM0000\"", "B"} << " ORDER BY \"病人 XM0000\"";
}

void TestReportStatements::orderClause()
{
    QFETCH(QList<GridSortColumn>, columns);
    QFETCH(QStringList, aliases);
    QTEST(GridOrderClause(columns, aliases), "clause");
}

void TestReportStatements::reorderKeepsParametersByPosition()
{
    // The result statement for run 42 binds LVID0000 to 42. Re-sorting must rebuild the text and
    // keep that one bind under the same name.
    const Statement result = ReportResultStatement(StatisticsReport::RuralOffCatalogue, 42);
    const Statement sorted = ReorderedStatement(result, {{QStringLiteral("BMMC00"), SortMark::None},
                                                         {QStringLiteral("SFXM09"), SortMark::Up}});
    // The order clause is appended after the statement's trailing space, which is why two spaces
    // precede ORDER.
    QCOMPARE(sorted.text(),
             QStringLiteral("SELECT BMMC00,SJYSXM,SFXM10,SFXM01,SFXM02,SFXM03,SFXM04,SFXM05,"
                            "SFXM06,SFXM07,SFXM08,SFXM09||'%' SFXM09 FROM BM_YYSFTJ WHERE "
                            "ID0000=:LVID0000  ORDER BY SFXM09 DESC"));
    QCOMPARE(sorted.binds().size(), 1);
    QCOMPARE(sorted.binds().first().first, QStringLiteral("LVID0000"));
    QCOMPARE(sorted.binds().first().second.toDouble(), 42.0);
    // a second click starts from the re-sorted text: the old order goes
    const Statement again =
        ReorderedStatement(sorted, {{QStringLiteral("BMMC00"), SortMark::Down}});
    QVERIFY(again.text().endsWith(QStringLiteral(" ORDER BY BMMC00")));
    // Exactly one ORDER remains, so the DESC order from the first click is gone.
    QCOMPARE(again.text().count(QStringLiteral("ORDER")), 1);
    // no marker: re-sent without an order
    QVERIFY(!ReorderedStatement(result, {}).text().contains(QStringLiteral("ORDER")));
}

void TestReportStatements::reorderLeavesOtherStatements()
{
    const Statement del = ReportRunDeleteStatement(3);
    // Statements that are not report results come back equal to the input, even when a marker is
    // set.
    QCOMPARE(ReorderedStatement(del, {{QStringLiteral("A"), SortMark::Up}}), del);
}

void TestReportStatements::wrappedReorderWrapsOnceMorePerClick()
{
    SamePeriodConditions c;
    c.date = QDate(2024, 3, 1);
    // The same-period statement is used because its select list has the expressions that a plain
    // ORDER BY on the aliases could not reach.
    const Statement first = SamePeriodStatement(c, OracleSql());
    const Statement once =
        WrappedReorderedStatement(first, {{QStringLiteral("HJJEZJ"), SortMark::Up}}, OracleSql());
    // The first click wraps the statement as "select * from (...)" and orders the outer query by
    // the alias.
    QVERIFY(once.text().startsWith(QStringLiteral("select * from (SELECT NVL(BMMC00,")));
    QVERIFY(once.text().endsWith(QStringLiteral(") ORDER BY HJJEZJ DESC")));
    const Statement twice =
        WrappedReorderedStatement(once, {{QStringLiteral("BMMC00"), SortMark::Down}}, OracleSql());
    // The second click re-sorts the once-wrapped text. Its wrapper is now upper-cased inside a new
    // one, and its old order is dropped before wrapping, so the text ends ") )" and not "DESC)".
    QVERIFY(twice.text().startsWith(QStringLiteral("select * from (SELECT * FROM (SELECT NVL(")));
    QVERIFY(twice.text().endsWith(QStringLiteral(") ) ORDER BY BMMC00")));
    // PostgreSQL names each wrapped subquery
    const Statement pg =
        WrappedReorderedStatement(SamePeriodStatement(c, PostgresSql()),
                                  {{QStringLiteral("BMMC00"), SortMark::Down}}, PostgresSql());
    // Each PostgreSQL wrapper gets the RZ_SORT name after its closing parenthesis, and the order
    // follows that name.
    QVERIFY(pg.text().endsWith(QStringLiteral(") RZ_SORT ORDER BY BMMC00")));
}

// Upper-casing would change a centre code or a rights list written into the text; bound,
// they keep their case and their quotes.
void TestReportStatements::upperCasedTextCarriesNoValues()
{
    SamePeriodConditions c;
    c.date = QDate(2024, 3, 1);
    // The centre codes hold a quote and a semicolon, so any inlining into the text would show in
    // the comparisons below.
    c.centres = {QStringLiteral("ab'c"), QStringLiteral("x;y")};
    c.mainFromList = true;
    c.rights = {true, QStringLiteral("ab'c,de"), QStringLiteral("201")};
    const Statement s = SamePeriodStatement(c, OracleSql());
    // The raw centre value never appears in the statement text, so it must have been bound.
    QVERIFY(!s.text().contains(QStringLiteral("ab'c")));
    const Statement sorted =
        WrappedReorderedStatement(s, {{QStringLiteral("BMMC00"), SortMark::Up}}, OracleSql());
    // After upper-casing and wrapping, the bound values still hold their lower case and quotes
    // under YBZXLB, YBLB00 and DZXQX0.
    QCOMPARE(sorted.boundValue(QStringLiteral("YBZXLB")).toString(), QStringLiteral("ab'c"));
    QCOMPARE(sorted.boundValue(QStringLiteral("YBLB00")).toString(), QStringLiteral("x;y"));
    QCOMPARE(sorted.boundValue(QStringLiteral("DZXQX0")).toString(), QStringLiteral("ab'c,de"));
    // Wrapping adds and drops no binds, and the rights placeholder survives upper-casing under its
    // upper-case name.
    QCOMPARE(sorted.binds().size(), s.binds().size());
    QVERIFY(sorted.text().contains(QStringLiteral(":DZXQX0")));
}

void TestReportStatements::averageInputs_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<bool>("rightsOn");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sub");
    // All four reports call the same procedure and differ only in the type code passed as the
    // fifth input.
    QTest::newRow("outpatient") << int(StatisticsReport::OutpatientAverage) << false << "1"
                                << "0101";
    QTest::newRow("doctor") << int(StatisticsReport::DoctorAverage) << true << "2"
                            << "0101";
    QTest::newRow("inpatient") << int(StatisticsReport::InpatientAverage) << true << "3"
                               << "0101";
    // The centre report passes "-2" as the sub-centre whatever was chosen, while the others pass
    // the chosen "0101".
    QTest::newRow("centre: sub-centre always all")
        << int(StatisticsReport::CentreAverage) << false << "4"
        << "-2";
}

void TestReportStatements::averageInputs()
{
    QFETCH(int, report);
    QFETCH(bool, rightsOn);
    ReportRights rights;
    if (rightsOn)
        rights = {true, QStringLiteral("01"), QStringLiteral("201")};
    // Every row uses the same range and centre pair, so only the report and the rights switch
    // change the inputs.
    const StatisticsProcedure p = ReportProcedure(
        StatisticsReport(report), QStringLiteral("20240301"), QStringLiteral("20240331"),
        {QStringLiteral("-1"), QStringLiteral("0101")}, rights);
    QCOMPARE(p.name, QStringLiteral("SP_YB_MZCJFY_BB0000"));
    QStringList names;
    for (const auto &a : p.inputs)
        names << a.first;
    // The seven inputs are passed by name in this fixed order. The last three names start with a
    // lower-case prefix.
    QCOMPARE(names, (QStringList{"AS_KSRQ00", "AS_JSRQ00", "AS_YBDZX0", "AS_YBFZX0", "as_TJLB00",
                                 "as_DZXQX0", "as_KSQX00"}));
    // The main centre "-1" is passed through unchanged for every report.
    QCOMPARE(p.inputs[2].second.toString(), QStringLiteral("-1"));
    QTEST(p.inputs[3].second.toString(), "sub");
    QTEST(p.inputs[4].second.toString(), "kind");
    // rights off: null lists, not empty texts
    QCOMPARE(p.inputs[5].second.isNull(), !rightsOn);
    QCOMPARE(p.inputs[6].second.isNull(), !rightsOn);
    if (rightsOn)
        QCOMPARE(p.inputs[6].second.toString(), QStringLiteral("201"));
}

void TestReportStatements::rightsMissing_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("centres");
    QTest::addColumn<QString>("departments");
    QTest::addColumn<bool>("missing");
    // With the switch off, the rights never count as missing, even with empty lists.
    QTest::newRow("switch off") << false << ""
                                << "" << false;
    QTest::newRow("both lists") << true << "01"
                                << "201" << false;
    // With the switch on, a list that is the literal "无" counts as missing, for either the centres
    // or the departments.
    QTest::newRow("no centres") << true << "无"
                                << "201" << true;
    QTest::newRow("no departments") << true << "01"
                                    << "无" << true;
}

void TestReportStatements::rightsMissing()
{
    QFETCH(bool, on);
    QFETCH(QString, centres);
    QFETCH(QString, departments);
    QTEST((ReportRights{on, centres, departments}.missing()), "missing");
}

// No QApplication is created; none of the tested functions needs one.
QTEST_APPLESS_MAIN(TestReportStatements)
#include "tst_reportstatements.moc"
