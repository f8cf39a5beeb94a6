/*
 * Builds the SQL statements of the two settlement comparison windows: the centre list, the count,
 * delete and inserts of an import into the kind's work table, and the comparisons. Each comparison
 * puts a hospital side and a sheet side on either side of the dialect's set difference, once in
 * each direction, so each grid lists what only one side holds. bindComparison then binds the
 * centre, the two dates and the import name. The work table and its cell columns follow from the
 * kind alone, so the import and the comparisons always name the same columns.
 */
#include "analysis/ComparisonStatements.h"

#include "db/SqlDialect.h"

namespace {

// The dates are always bound. The centre and the import name are bound only when asked, since a
// text without :ybmc00 or :name00 has no place for them. Every caller in this file asks for both,
// because each assembled text holds both sides.
Statement bindComparison(const QString &text, const SettlementComparison &c, bool centre,
                         bool import)
{
    Statement s(text);
    if (centre)
        s.bind(QStringLiteral("ybmc00"), c.centreName);
    s.bind(QStringLiteral("ksrq00"), c.dateFrom);
    s.bind(QStringLiteral("jsrq00"), c.dateTo);
    if (import)
        s.bind(QStringLiteral("name00"), c.importName);
    return s;
}

// The hospital side of the outpatient comparison: per date, insurance id and name, the sums
// of the patient-days whose total is not 0.
QString outpatientHospitalSide()
{
    // The grouping keys are the date, the insurance id and the name, the same three the sheet side
    // groups on. A set difference therefore drops a patient-day only when all six output values
    // are equal, the amounts included.
    return QStringLiteral("select sum(h.hjje00) hjje00,sum(h.grzhzf) grzhzf,sum(h.tcjjzf) tcjjzf,"
                          " trim(h.jzrq00) jzrq00,trim(n.brxm00) brxm00, trim(n.ybid00) ybid00"
                          " from sf_jzb000 h ,bm_brxxb0 n,ic_ybbrlb m where h.yblb00=m.yblb00 and "
                          " h.brid00=n.brid00 and m.ybmc00=:ybmc00"
                          " and n.ybid00<>'0' and h.jzrq00>=:ksrq00 and h.jzrq00<=:jsrq00"
                          " group by h.jzrq00,n.ybid00,n.brxm00 having sum(h.hjje00)<>0");
}

// The sheet side sums temp11, temp07 and temp08 as the total, the personal account and the fund,
// in the same column order as the hospital side. to_number fails on a cell that is not a number,
// so the outpatient window checks the bad amount cells before it runs this.
QString outpatientSheetSide()
{
    return QStringLiteral(
        "select sum(to_number(a.temp11)) hjje00,sum(to_number(a.temp07)) grzhzf,"
        "sum(to_number(a.temp08)) tcjjzf,"
        " trim(a.temp25) jzrq00, trim(temp05) brxm00,trim(temp04) ybid00 from XT_MZYBSJ_TEMP00 a"
        " where  a.temp25>=:ksrq00 and a.temp25<=:jsrq00 and name00=:name00"
        " group by trim(a.temp25) , trim(temp05) ,trim(temp04) having sum(to_number(a.temp11))<>0");
}

// The totals are turned to text with to_char, so they can stand beside the sheet's text cells.
// With trimmedTotals only the total and the personal account are trimmed; tcjjzf never is. There
// is no having clause here, so patient-days whose total is 0 stay in.
QString inpatientHospitalSide(bool trimmedTotals)
{
    const QString totals =
        trimmedTotals
            ? QStringLiteral(
                  "trim(to_char(sum(h.hjje00))) hjje00,trim(to_char(sum(h.grzhzf))) grzhzf,")
            : QStringLiteral("to_char(sum(h.hjje00)) hjje00,to_char(sum(h.grzhzf)) grzhzf,");
    return QStringLiteral("select ") + totals +
           QStringLiteral(
               "to_char(sum(h.tcjjzf)) tcjjzf,  trim(h.jzrq00) jzrq00,trim(n.brxm00) brxm00,"
               " trim(n.ybid00) ybid00  from zy_jzb000 h ,bm_brxxb0 n,ic_ybbrlb m"
               "   where h.yblb00=m.yblb00 and  h.brid00=n.brid00   and m.ybmc00=:ybmc00"
               " and n.ybid00<>'0' and h.jzrq00>=:ksrq00 and h.jzrq00<=:jsrq00 "
               "  group by h.jzrq00,n.ybid00,n.brxm00 ");
}

// The rows are taken as they stand, with no grouping and no conversion. Two sheet rows of the same
// patient-day therefore stay apart, while the hospital side sums them into one.
QString inpatientSheetSide()
{
    return QStringLiteral(
        "select a.temp14 hjje00,a.temp10 grzhzf,a.temp11 tcjjzf,"
        "  trim(a.temp03) jzrq00, trim(temp06) brxm00,trim(temp07) ybid00 from XT_ZYYBSJ_TEMP00 a "
        " where  a.temp03>=:ksrq00 and a.temp03<=:jsrq00 and name00=:name00");
}

} // namespace

// Any kind other than Outpatient gets the inpatient table.
QString SettlementWorkTable(SettlementKind kind)
{
    return kind == SettlementKind::Outpatient ? QStringLiteral("XT_MZYBSJ_TEMP00")
                                              : QStringLiteral("XT_ZYYBSJ_TEMP00");
}

int SettlementCellCount(SettlementKind kind)
{
    return kind == SettlementKind::Outpatient ? 27 : 28;
}

// The number is padded to two digits: i=7 gives "temp07" and i=27 gives "temp27". The list order
// is the order of a row's cells, and the insert statements depend on it.
QStringList SettlementCellColumns(SettlementKind kind)
{
    QStringList columns;
    for (int i = 0; i < SettlementCellCount(kind); ++i)
        columns.append(QStringLiteral("temp%1").arg(i, 2, 10, QLatin1Char('0')));
    return columns;
}

Statement SettlementCentreListStatement()
{
    return Statement(QStringLiteral("select YBMC00,YBLB00 from ic_ybbrlb where FBBH00='3'"));
}

// The filter is name00 alone, as in the delete below. The count the window shows before a
// re-import therefore covers exactly the rows that the delete removes.
Statement ImportedRowCountStatement(SettlementKind kind, const QString &importName)
{
    return Statement(QStringLiteral("select count(*) from ") + SettlementWorkTable(kind) +
                     QStringLiteral(" where name00=:name00"))
        .bind(QStringLiteral("name00"), importName);
}

Statement DeleteImportStatement(SettlementKind kind, const QString &importName)
{
    return Statement(QStringLiteral("delete from ") + SettlementWorkTable(kind) +
                     QStringLiteral(" where name00=:name00"))
        .bind(QStringLiteral("name00"), importName);
}

// The column names double as the bind names, so cell c of the row goes to :tempNN.
Statement ImportRowStatement(SettlementKind kind, const QStringList &row, const QString &importName)
{
    const QStringList columns = SettlementCellColumns(kind);
    Statement s(QStringLiteral("insert into ") + SettlementWorkTable(kind) + QStringLiteral(" (") +
                columns.join(u',') + QStringLiteral(",name00) values (:") +
                columns.join(QStringLiteral(",:")) + QStringLiteral(",:name00)"));
    for (int c = 0; c < columns.size(); ++c) {
        // value() gives an empty string past the row's end, so a short row fills its missing
        // columns with NULL.
        const QString cell = row.value(c);
        s.bind(columns[c],
               cell.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(cell));
    }
    return s.bind(QStringLiteral("name00"), importName);
}

namespace {

// A PostgreSQL array literal of texts: every element quoted, empty cells as NULL.
QString textArray(const QList<QStringList> &rows, int column)
{
    // Example: a column holding a"b in one row and an empty cell in the next gives {"a\"b",NULL}.
    // Every present cell is quoted, so commas, braces, blanks and the word NULL inside a cell stay
    // text. Only the unquoted NULL becomes a null element.
    QString out = QStringLiteral("{");
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out += u',';
        const QString cell = rows[r].value(column);
        if (cell.isEmpty()) {
            out += QStringLiteral("NULL");
            continue;
        }
        out += u'"';
        for (const QChar c : cell) {
            if (c == u'"' || c == u'\\')
                out += u'\\';
            out += c;
        }
        out += u'"';
    }
    return out + u'}';
}

} // namespace

Statement ImportRowsStatement(SettlementKind kind, const QString &importName,
                              const QList<QStringList> &rows, const SqlDialect &dialect)
{
    const QStringList columns = SettlementCellColumns(kind);
    const QString into = SettlementWorkTable(kind) + QStringLiteral(" (") + columns.join(u',') +
                         QStringLiteral(",name00)");
    QList<Statement::Bind> binds;
    // Every array has rows.size() elements, so unnest zips them into one row per sheet row. t.*
    // then yields the cells in column order, and the typed :name00 is appended as the last column.
    if (dialect.family() == SqlFamily::PostgreSQL) {
        // one array per column: the server reads a batch as fast as a copy, where a values
        // list of thousands of binds costs more to parse than to write
        QStringList arrays;
        for (int c = 0; c < columns.size(); ++c) {
            arrays << u':' + columns[c] + QStringLiteral("::text[]");
            binds.append({columns[c], textArray(rows, c)});
        }
        binds.append({QStringLiteral("name00"), importName});
        return Statement(QStringLiteral("insert into ") + into + QStringLiteral(" select t.*,") +
                             dialect.typed(QStringLiteral(":name00"), SqlType::Text) +
                             QStringLiteral(" from unnest(") + arrays.join(u',') +
                             QStringLiteral(") t"),
                         binds);
    }
    // Oracle before 23 knows one row per values clause: "insert all" takes many
    QString text = QStringLiteral("insert all");
    // Each row's values get names of their own: row 2, column 7 is :r2_7. Every into clause ends
    // with the one shared :name00, so a batch binds rows × cells + 1 values, for example 2000 × 27
    // + 1 = 54001.
    for (int r = 0; r < rows.size(); ++r) {
        text += QStringLiteral(" into ") + into + QStringLiteral(" values (");
        for (int c = 0; c < columns.size(); ++c) {
            const QString name = QStringLiteral("r%1_%2").arg(r).arg(c);
            text += u':' + name + u',';
            const QString cell = rows[r].value(c);
            // an empty cell is NULL, as Oracle stores an empty text
            binds.append(
                {name, cell.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(cell)});
        }
        text += QStringLiteral(":name00)");
    }
    // "insert all" needs a subquery. dual has one row, so each into clause inserts once.
    text += QStringLiteral(" select * from dual");
    binds.append({QStringLiteral("name00"), importName});
    return Statement(text, binds);
}

// Hospital minus sheet. The dates occur in both sides under the same names, so one bind serves
// both; :ybmc00 sits only in the hospital part and :name00 only in the sheet part.
Statement OutpatientHospitalOnlyStatement(const SettlementComparison &c, const SqlDialect &d)
{
    return bindComparison(QStringLiteral(" select * from (") + outpatientHospitalSide() + u' ' +
                              d.setDifference() + u' ' + outpatientSheetSide() + u')' +
                              d.unnamedSubqueryAlias(QStringLiteral("t")) +
                              QStringLiteral(" order by jzrq00 , brxm00 "),
                          c, true, true);
}

// The same two sides in reverse order give the sheet's patient-days that the hospital lacks.
Statement OutpatientInsuranceOnlyStatement(const SettlementComparison &c, const SqlDialect &d)
{
    return bindComparison(QStringLiteral(" select * from (") + outpatientSheetSide() + u' ' +
                              d.setDifference() + u' ' + outpatientHospitalSide() +
                              QStringLiteral(" )") + d.unnamedSubqueryAlias(QStringLiteral("t")) +
                              QStringLiteral(" order by jzrq00,brxm00 "),
                          c, true, true);
}

Statement InpatientHospitalOnlyStatement(const SettlementComparison &c, const SqlDialect &d)
{
    return bindComparison(QStringLiteral(" select * from  (") + inpatientHospitalSide(false) +
                              u' ' + d.setDifference() + u' ' + inpatientSheetSide() +
                              QStringLiteral(" )") + d.unnamedSubqueryAlias(QStringLiteral("t")) +
                              QStringLiteral(" order by jzrq00 , brxm00"),
                          c, true, true);
}

Statement InpatientInsuranceOnlyStatement(const SettlementComparison &c, const SqlDialect &d)
{
    return bindComparison(QStringLiteral(" select * from (  ") + inpatientSheetSide() + u' ' +
                              d.setDifference() + u' ' + inpatientHospitalSide(false) +
                              QStringLiteral(" )") + d.unnamedSubqueryAlias(QStringLiteral("t")) +
                              QStringLiteral(" order by jzrq00 , brxm00"),
                          c, true, true);
}

// The hospital side with trimmed totals (A) is joined to the raw sheet rows (B) on insurance id
// and date. A pair is listed when any of the three amounts differs as text. The dialect is not
// used: the text has no set difference and names both subqueries itself.
Statement InpatientAmountsDifferStatement(const SettlementComparison &c, const SqlDialect &)
{
    return bindComparison(
        QStringLiteral(" select * from  (") + inpatientHospitalSide(true) +
            QStringLiteral(
                " ) A , (select a.temp14 ybhjje00,a.temp10 ybgrzhzf,a.temp11 ybtcjjzf,"
                "  trim(a.temp03) jzrq00, trim(temp07) ybid00 from XT_ZYYBSJ_TEMP00 a "
                " where  a.temp03>=:ksrq00 and a.temp03<=:jsrq00 and name00=:name00 ) B "
                " Where A.ybid00=B.ybid00 and A.jzrq00=B.jzrq00 and (A.hjje00<>B.ybhjje00"
                " or A.grzhzf<>B.ybgrzhzf or A.tcjjzf<>B.ybtcjjzf)   order by A.jzrq00 , A.brxm00"),
        c, true, true);
}
