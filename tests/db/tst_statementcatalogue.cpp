// The statement catalogue, checked as Oracle would see it: every entry's Oracle text against
// its golden text (tests/<folder>/catalogue.golden), the static checks of what Oracle refuses
// and PostgreSQL lets through, and an independent Oracle grammar (dt-sql-parser's ANTLR
// PL/SQL grammar, run by node). Every builder of src/ must have an entry.
//
// A new or changed entry fails until its golden text is written. The failure prints the
// block to put into the golden file; with RZ_WRITE_GOLDEN=1 the test also writes the
// complete blocks of each section to <build>/tests/db/catalogue-<folder>.golden.actual.
// Check them against the Parts word for word before copying anything.
#include "common/OracleTextChecks.h"
#include "db/StatementCatalogue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// Lets Statement and CatalogueEntry be used as test-data column types in addColumn and QFETCH.
Q_DECLARE_METATYPE(Statement)
Q_DECLARE_METATYPE(CatalogueEntry)

namespace {

const QString GoldenName = QStringLiteral("catalogue.golden");

// Renders one bound value on a single line for a golden block. A null value comes out as "null"
// plus its type name; an invalid QVariant has an empty type name, so trimming leaves just "null".
// Integers print plainly. Doubles print with 17 significant digits, which is enough to tell any
// two doubles apart. Strings are quoted and escaped. Any other type prints its type name and then
// its text.
QString formatValue(const QVariant &value)
{
    // This test comes first, so a null QString prints as "null QString" and not as the empty
    // literal ''.
    if (value.isNull())
        return (QStringLiteral("null ") + QString::fromLatin1(value.metaType().name())).trimmed();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        QString text = QString::number(value.toDouble(), 'g', 17);
        // A double with a whole value, such as 3.0, prints as "3"; the ".0" keeps it apart from an
        // integer 3. Exponent forms such as 1e+20 are left alone.
        if (!text.contains(u'.') && !text.contains(u'e'))
            text += QStringLiteral(".0");
        return text;
    }
    case QMetaType::QString: {
        // One line per value: backslashes and line ends written as escapes.
        QString text = value.toString();
        // Backslashes are doubled first, so the backslashes that the later replacements add are
        // not doubled again. Single quotes are doubled, as in an SQL literal.
        text.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'\n', QStringLiteral("\\n"))
            .replace(u'\r', QStringLiteral("\\r"))
            .replace(u'\t', QStringLiteral("\\t"))
            .replace(u'\'', QStringLiteral("''"));
        return u'\'' + text + u'\'';
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString::fromLatin1(value.metaType().name()) + u' ' + value.toString();
    }
}

// The golden block of a statement: "== name", each line of the text between "|" marks, one
// ":name = value" line per bind in bind order (texts quoted, with \\, \n, \r and \t escaped).
QString goldenBlock(const CatalogueEntry &entry)
{
    // Wrapping each text line in "|" keeps trailing blanks visible. It also means no line of the
    // text is ever empty, and readGolden drops empty lines.
    QStringList lines{QStringLiteral("== ") + entry.name};
    for (const QString &line : entry.statement.text().split(u'\n'))
        lines << u'|' + line + u'|';
    for (const auto &[name, value] : entry.statement.binds())
        lines << u':' + name + QStringLiteral(" = ") + formatValue(value);
    return lines.join(u'\n');
}

// Golden blocks by entry name, of one file; comment lines start with "#".
QMap<QString, QString> readGolden(const QString &path, QString *error)
{
    // An unreadable file sets *error and yields an empty map. Lines before the first "== " header
    // are ignored, and blank lines and "#" lines are dropped, so blocks may be separated by blank
    // lines. Text lines always start with "|" and bind lines with ":", so neither can be mistaken
    // for a comment. If a name appears twice, insert keeps the later block.
    QMap<QString, QString> blocks;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return blocks;
    }
    QString name;
    QStringList lines;
    // Stores the block being collected. It is called before each new header and once after the
    // loop, so the last block is kept too.
    const auto flush = [&] {
        if (!name.isEmpty())
            blocks.insert(name, lines.join(u'\n'));
    };
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("== "))) {
            flush();
            name = line.mid(3);
            lines = QStringList{line};
        } else if (!name.isEmpty() && !line.isEmpty() && !line.startsWith(u'#')) {
            lines << line;
        }
    }
    flush();
    return blocks;
}

QString goldenPath(const QString &folder)
{
    // RZ_TESTS_DIR must expand to a string literal, because it is joined to "/" by literal
    // concatenation.
    return QStringLiteral(RZ_TESTS_DIR "/") + folder + u'/' + GoldenName;
}

// The first line where two blocks differ, for the failure message.
QString firstDifference(const QString &expected, const QString &actual)
{
    // QStringList::value returns an empty string past the end, so when one block is longer, the
    // missing line shows as empty. Each shown line is cut at 300 characters. Equal blocks give an
    // empty result.
    const QStringList e = expected.split(u'\n');
    const QStringList a = actual.split(u'\n');
    for (qsizetype i = 0; i < std::max(e.size(), a.size()); ++i) {
        if (e.value(i) != a.value(i))
            return QStringLiteral("line %1\n  golden: %2\n  built:  %3")
                .arg(i + 1)
                .arg(e.value(i).left(300), a.value(i).left(300));
    }
    return QString();
}

// The statement builders declared in the headers of src/: functions at the start of a line
// that return a Statement or a QList<Statement>.
QStringList declaredBuilders()
{
    // Only declarations that start a line count. They must return Statement or QList<Statement>
    // and have a name that starts with a capital letter; indented members and lower-case names are
    // not collected. The expression is static, so it is compiled once.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^(?:QList<Statement>|Statement)\s+([A-Z]\w*)\s*\()"),
        QRegularExpression::MultilineOption);
    QStringList names;
    QDirIterator it(QStringLiteral(RZ_SOURCE_DIR "/src"), {QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile header(it.next());
        // A header that cannot be opened is skipped.
        if (!header.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(header.readAll());
        for (auto m = declaration.globalMatch(text); m.hasNext();)
            names << m.next().captured(1);
    }
    // A name declared in several headers, or overloaded, appears once after sorting and removing
    // duplicates.
    names.sort();
    names.removeDuplicates();
    return names;
}

// A non-empty failure means the errors map cannot be trusted.
struct GrammarRun
{
    QString failure;                   // why the grammar could not run
    QMap<QString, QStringList> errors; // by statement name; empty lists for accepted texts
};

// Runs the Oracle grammar over named texts.
GrammarRun parseWithOracleGrammar(const QList<std::pair<QString, QString>> &texts)
{
    // Sends a JSON array of {name, text} objects to node's standard input and reads back an array
    // of {name, errors}. Answers are keyed by name, so two texts with the same name collapse into
    // one answer and trip the count check below.
    GrammarRun run;
    const QString bundle = QStringLiteral(RZ_ORACLE_GRAMMAR);
    if (!QFile::exists(bundle)) {
        run.failure = QStringLiteral("The Oracle grammar %1 is not built: scripts/bootstrap "
                                     "installs it (npm), the build bundles it.")
                          .arg(bundle);
        return run;
    }
    QJsonArray input;
    for (const auto &[name, text] : texts)
        input.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("text"), text}});
    QProcess node;
    node.start(QStringLiteral(RZ_NODE_EXECUTABLE), {bundle});
    // Allows 30 seconds for node to start and five minutes for the whole run.
    if (!node.waitForStarted(30000)) {
        run.failure = QStringLiteral("node does not start: ") + node.errorString();
        return run;
    }
    node.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // Closing the write channel ends the script's input; the script needs that end before it can
    // answer.
    node.closeWriteChannel();
    if (!node.waitForFinished(300000) || node.exitCode() != 0) {
        run.failure = QStringLiteral("the grammar run failed: ") +
                      QString::fromUtf8(node.readAllStandardError());
        return run;
    }
    // Output that is not a JSON array yields an empty array, which the count check reports unless
    // no texts were sent.
    const QJsonArray results = QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    for (const QJsonValue &r : results) {
        QStringList errors;
        for (const QJsonValue &e : r[QStringLiteral("errors")].toArray())
            errors << e.toString();
        run.errors.insert(r[QStringLiteral("name")].toString(), errors);
    }
    if (run.errors.size() != texts.size())
        run.failure = QStringLiteral("the grammar answered for %1 of %2 texts")
                          .arg(run.errors.size())
                          .arg(texts.size());
    return run;
}

// Built with the Oracle dialect on the first call and shared by every test. Every entry is
// therefore built once per run.
const StatementCatalogue &oracleCatalogue()
{
    static const StatementCatalogue catalogue = BuildStatementCatalogue(OracleSql());
    return catalogue;
}

} // namespace

class TestStatementCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyFolderHasASection();
    void everyBuilderHasAnEntry_data();
    void everyBuilderHasAnEntry();
    void oracleTextMatchesGolden_data();
    void oracleTextMatchesGolden();
    void everyGoldenBlockHasAnEntry();
    void oracleTextPassesStaticChecks_data();
    void oracleTextPassesStaticChecks();
    void staticChecksCatch_data();
    void staticChecksCatch();
    void staticChecksLeaveAlone_data();
    void staticChecksLeaveAlone();
    void oracleGrammarAcceptsEveryEntry();
    void oracleGrammarRejectsPostgresSyntax();

private:
    // Adds one row per catalogue entry, named "section/name", for the data functions that check
    // every entry.
    void entryRows();
};

// Runs before every other test, and an empty catalogue fails the whole run.
// qEnvironmentVariableIntValue returns 0 when the variable is unset or not a number, so only a
// non-zero number writes files. The files go to the working directory. Sections come in sorted
// order; within a section, blocks keep catalogue order and are separated by blank lines.
void TestStatementCatalogue::initTestCase()
{
    QVERIFY(!oracleCatalogue().entries().isEmpty());
    if (qEnvironmentVariableIntValue("RZ_WRITE_GOLDEN") == 0)
        return;
    QMap<QString, QStringList> bySection;
    for (const CatalogueEntry &e : oracleCatalogue().entries())
        bySection[e.section] << goldenBlock(e);
    for (auto it = bySection.cbegin(); it != bySection.cend(); ++it) {
        QFile out(QStringLiteral("catalogue-%1.golden.actual").arg(it.key()));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write((it.value().join(QStringLiteral("\n\n")) + u'\n').toUtf8());
    }
}

// Looks only at the top-level folders of src and at headers directly inside them. Its expression
// matches Statement and not QList<Statement>, unlike declaredBuilders.
void TestStatementCatalogue::everyFolderHasASection()
{
    QStringList folders;
    for (const QFileInfo &dir : QDir(QStringLiteral(RZ_SOURCE_DIR "/src"))
                                    .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A folder whose files declare statement builders needs a section.
        bool declares = false;
        for (const QFileInfo &header :
             QDir(dir.filePath()).entryInfoList({QStringLiteral("*.h")})) {
            QFile f(header.filePath());
            // A header that cannot be opened counts as declaring no builder.
            if (f.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(f.readAll())
                    .contains(QRegularExpression(QStringLiteral(R"(^Statement\s+[A-Z]\w*\s*\()"),
                                                 QRegularExpression::MultilineOption)))
                declares = true;
        }
        if (declares)
            folders << dir.fileName();
    }
    for (const QString &folder : std::as_const(folders))
        QVERIFY2(
            CatalogueSections().contains(folder),
            qPrintable(QStringLiteral("src/%1 declares statement builders but has no catalogue "
                                      "section (rz_add_catalogue)")
                           .arg(folder)));
}

void TestStatementCatalogue::everyBuilderHasAnEntry_data()
{
    QTest::addColumn<QString>("builder");
    const QStringList builders = declaredBuilders();
    // A scan that finds few or no builders, for instance under a wrong RZ_SOURCE_DIR, fails here
    // instead of passing with no rows.
    QVERIFY(builders.size() > 50);
    for (const QString &b : builders)
        QTest::newRow(qPrintable(b)) << b;
}

void TestStatementCatalogue::everyBuilderHasAnEntry()
{
    QFETCH(QString, builder);
    QVERIFY2(!oracleCatalogue().entriesOf(builder).isEmpty(),
             qPrintable(builder + QStringLiteral(" has no entry in the statement catalogue: add "
                                                 "its instances to its folder's section")));
}

void TestStatementCatalogue::entryRows()
{
    QTest::addColumn<CatalogueEntry>("entry");
    for (const CatalogueEntry &e : oracleCatalogue().entries())
        QTest::newRow(qPrintable(e.section + u'/' + e.name)) << e;
}

void TestStatementCatalogue::oracleTextMatchesGolden_data()
{
    entryRows();
}

// The golden file is read again for each row. A missing block fails with the built block in the
// message, ready to copy. A different block fails with its first differing line and up to 4000
// characters of the built block.
void TestStatementCatalogue::oracleTextMatchesGolden()
{
    QFETCH(CatalogueEntry, entry);
    QString error;
    const QMap<QString, QString> golden = readGolden(goldenPath(entry.section), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString built = goldenBlock(entry);
    QVERIFY2(golden.contains(entry.name),
             qPrintable(QStringLiteral("no golden text in tests/%1/%2; after checking it against "
                                       "the Parts, add:\n%3")
                            .arg(entry.section, GoldenName, built)));
    QVERIFY2(
        golden.value(entry.name) == built,
        qPrintable(QStringLiteral("differs from its golden text at %1\nbuilt:\n%2")
                       .arg(firstDifference(golden.value(entry.name), built), built.left(4000))));
}

// Checks the reverse direction: a golden block with no matching entry fails. Section and name must
// both match.
void TestStatementCatalogue::everyGoldenBlockHasAnEntry()
{
    for (const QString &folder : CatalogueSections()) {
        QString error;
        const QMap<QString, QString> golden = readGolden(goldenPath(folder), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString &name : golden.keys()) {
            const auto entries = oracleCatalogue().entries();
            const bool found =
                std::any_of(entries.begin(), entries.end(), [&](const CatalogueEntry &e) {
                    return e.section == folder && e.name == name;
                });
            QVERIFY2(found,
                     qPrintable(QStringLiteral("tests/%1/%2 holds \"%3\", which no entry has")
                                    .arg(folder, GoldenName, name)));
        }
    }
}

void TestStatementCatalogue::oracleTextPassesStaticChecks_data()
{
    entryRows();
}

// Any problem that CheckOracleText reports fails the entry, with every problem described.
void TestStatementCatalogue::oracleTextPassesStaticChecks()
{
    QFETCH(CatalogueEntry, entry);
    const QList<OracleTextProblem> problems = CheckOracleText(entry.statement);
    QVERIFY2(problems.isEmpty(), qPrintable(DescribeProblems(problems)));
}

// Each rule finds the fault it is there for.
void TestStatementCatalogue::staticChecksCatch_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<QString>("rule");
    // Builds a statement with one bind whose value is "X". Rows with placeholders use it, so that
    // UnboundPlaceholder does not fire as well; staticChecksCatch expects exactly one problem.
    const auto bound = [](const QString &text, const QString &bind) {
        return Statement(text).bind(bind, QStringLiteral("X"));
    };
    QTest::newRow(":user") << bound(QStringLiteral("select 1 from XT_DBMS00 where SJKYH0=:user"),
                                    QStringLiteral("user"))
                           << OracleRule::ReservedBindName;
    QTest::newRow(":Date in a block")
        << bound(QStringLiteral("begin SP_X(A=>:Date); end;"), QStringLiteral("Date"))
        << OracleRule::ReservedBindName;
    QTest::newRow("::text") << Statement(QStringLiteral("select a::text from XT_XTCS00"))
                            << OracleRule::PostgresCast;
    QTest::newRow("bind::numeric")
        << bound(QStringLiteral("select 1 from XT_XTCS00 where ID=:ID::numeric"),
                 QStringLiteral("ID"))
        << OracleRule::PostgresCast;
    QTest::newRow("limit") << Statement(QStringLiteral("select * from XT_XTCS00 limit 5"))
                           << OracleRule::Limit;
    QTest::newRow("ilike") << Statement(
                                  QStringLiteral("select * from XT_XTCS00 where NAME00 ilike 'A%'"))
                           << OracleRule::Ilike;
    QTest::newRow("$1") << Statement(QStringLiteral("select * from XT_XTCS00 where NAME00=$1"))
                        << OracleRule::PositionalParameter;
    QTest::newRow("true") << Statement(QStringLiteral("select * from XT_XTCS00 where FLAG=true"))
                          << OracleRule::BooleanLiteral;
    QTest::newRow("as alias") << Statement(QStringLiteral("select * from XT_XTCS00 as a"))
                              << OracleRule::AsBeforeTableAlias;
    QTest::newRow("as alias of a join")
        << Statement(QStringLiteral("select * from XT_XTCS00 a join XT_YHCS00 AS b on a.X=b.X"))
        << OracleRule::AsBeforeTableAlias;
    QTest::newRow("as alias of a subquery")
        << Statement(QStringLiteral("select * from (select 1 x from dual) as s"))
        << OracleRule::AsBeforeTableAlias;
    QTest::newRow("nextval(") << Statement(QStringLiteral("select nextval('SQ_X') from dual"))
                              << OracleRule::Nextval;
    QStringList values;
    // 1001 values are one more than the 1000 expressions Oracle accepts in a list.
    for (int i = 0; i < 1001; ++i)
        values << QString::number(i);
    QTest::newRow("1001 values") << Statement(
                                        QStringLiteral("select * from XT_XTCS00 where ID in (") +
                                        values.join(u',') + u')')
                                 << OracleRule::LongInList;
    // The column name is 31 characters long, one over 30.
    QTest::newRow("long name") << Statement(QStringLiteral(
                                      "select A_COLUMN_NAME_OF_THIRTY_ONE_CHR from XT_XTCS00"))
                               << OracleRule::LongIdentifier;
    QTest::newRow("unbound") << Statement(QStringLiteral("select * from XT_XTCS00 where ID=:ID"))
                             << OracleRule::UnboundPlaceholder;
    // Here the bind has no placeholder in the text, the opposite of the unbound row above.
    QTest::newRow("unused bind") << bound(QStringLiteral("select * from XT_XTCS00"),
                                          QStringLiteral("ID"))
                                 << OracleRule::UnusedBind;
}

void TestStatementCatalogue::staticChecksCatch()
{
    QFETCH(Statement, statement);
    QFETCH(QString, rule);
    const QList<OracleTextProblem> problems = CheckOracleText(statement);
    // Exactly one problem is allowed, so a rule that fires together with another rule also fails
    // the row.
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().rule, rule);
}

// Look-alikes that Oracle takes.
void TestStatementCatalogue::staticChecksLeaveAlone_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::newRow("column alias with AS") << Statement(
        QStringLiteral("select (SELECT ZYH000 from ZY_BRXXB0 where ZYID00=A.ZYID00) AS "
                       "ZYH000, Sum(nvl(TCJE00,0)) AS TCJE00 from vw_yb_oldfyqk A"));
    QTest::newRow("cast in a join condition") << Statement(
        QStringLiteral("select * from XT_XTCS00 a join XT_YHCS00 b on a.X=cast(b.X as number)"));
    QTest::newRow("quoted look-alikes")
        << Statement(QStringLiteral("select 'a::b limit 5 ilike $1 true' from dual -- limit 5\n"));
    QTest::newRow("dictionary names")
        << Statement(QStringLiteral("select SID,SERIAL# from V$session"));
    // Z0 is bound so that the placeholder is not reported as unbound.
    QTest::newRow("named arguments and a block")
        << Statement(QStringLiteral("begin SP_X(VZYID00=>:Z0); end;"))
               .bind(QStringLiteral("Z0"), 1);
    QTest::newRow("IN list of a subquery") << Statement(
        QStringLiteral("select * from XT_XTCS00 where ID in (select ID from XT_YHCS00)"));
    QTest::newRow("rownum") << Statement(QStringLiteral("select * from dual where rownum<=30"));
}

void TestStatementCatalogue::staticChecksLeaveAlone()
{
    QFETCH(Statement, statement);
    const QList<OracleTextProblem> problems = CheckOracleText(statement);
    QVERIFY2(problems.isEmpty(), qPrintable(DescribeProblems(problems)));
}

// All entries go to the grammar in one node run, and each text is named by its entry name. A
// rejected entry is listed with its errors joined by "; ".
void TestStatementCatalogue::oracleGrammarAcceptsEveryEntry()
{
    QList<std::pair<QString, QString>> texts;
    for (const CatalogueEntry &e : oracleCatalogue().entries())
        texts.append({e.name, e.statement.text()});
    const GrammarRun run = parseWithOracleGrammar(texts);
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QStringList refused;
    for (auto it = run.errors.cbegin(); it != run.errors.cend(); ++it) {
        if (!it.value().isEmpty())
            refused << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral("; "));
    }
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join(u'\n')));
}

// The grammar is strict where it matters: what PostgreSQL takes and Oracle does not fails
// to parse, while the same statement in Oracle's words passes.
void TestStatementCatalogue::oracleGrammarRejectsPostgresSyntax()
{
    const QList<std::pair<QString, QString>> texts{
        {QStringLiteral("oracle"),
         QStringLiteral("select a.NAME00 from XT_XTCS00 a where a.NAME00 like 'A%' and rownum<=5")},
        {QStringLiteral("limit"), QStringLiteral("select a.NAME00 from XT_XTCS00 a limit 5")},
        {QStringLiteral("ilike"),
         QStringLiteral("select a.NAME00 from XT_XTCS00 a where a.NAME00 ilike 'A%'")},
        {QStringLiteral("cast"), QStringLiteral("select a.VALUE0::text from XT_XTCS00 a")},
        {QStringLiteral("as alias"), QStringLiteral("select a.NAME00 from XT_XTCS00 as a")},
    };
    const GrammarRun run = parseWithOracleGrammar(texts);
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.errors.value(QStringLiteral("oracle")).isEmpty(),
             qPrintable(run.errors.value(QStringLiteral("oracle")).join(u'\n')));
    for (const QString &name : {QStringLiteral("limit"), QStringLiteral("ilike"),
                                QStringLiteral("cast"), QStringLiteral("as alias")})
        QVERIFY2(!run.errors.value(name).isEmpty(),
                 qPrintable(name + QStringLiteral(" was accepted")));
}

// Builds main() on QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestStatementCatalogue)
#include "tst_statementcatalogue.moc"
