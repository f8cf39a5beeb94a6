// The settlement comparison on the stand-in database: the import's all-or-nothing write (a
// failing trigger, a killed backend, a cancel), the comparisons on a small documented fixture
// (ComparisonFixture.h), and the two windows driven through their named widgets.
#include "ComparisonFixture.h"

#include "analysis/ComparisonImport.h"
#include "analysis/ComparisonStatements.h"
#include "analysis/ComparisonWindows.h"
#include "app/ui/Messages.h"
#include "common/RecordedMessages.h"
#include "common/TestDatabase.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/DbRoutines.h"
#include "db/SqlDialect.h"
#include "db/SystemClock.h"
#include "db/WorkerRead.h"
#include "widgets/DataGrid.h"
#include "widgets/Sheet.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Registers SettlementKind as a metatype, which QTest::addColumn and QFETCH need before an enum
// can be a column of the data-driven tests below.
Q_DECLARE_METATYPE(SettlementKind)

namespace {

// A clock that always reports 31 December 2026, 09:00, installed for the whole run by
// initTestCase. The windows' default dates and the fixture's December settlements are set against
// it: windowImportsAndCompares expects the start date to default to 30 December under this clock.
class FixedClock : public SystemClock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 31), QTime(9, 0)); }
    // Refuses every attempt to set the time and reports failure, so nothing a window does can move
    // the fixed date.
    bool set(const QDateTime &) override { return false; }
};

// A message presenter that appends each message to shownMessages(), so the counts in the tests
// still hold, and answers every question with No. It is installed only in
// answeringNoComparesTheEarlierRows; init puts recordMessage back before the next test.
bool answerNo(const ShownMessage &message)
{
    shownMessages().append(message);
    return false;
}

// RZ_SHEETS_DIR is a string literal given at build time. It is joined with "/" at compile time, so
// the fixture workbooks are found wherever the tests run.
QString fixture(const QString &name)
{
    return QStringLiteral(RZ_SHEETS_DIR "/") + name;
}

// A sheet row with the cells the comparison reads in their places.
QStringList sheetRow(SettlementKind kind, const QString &id, const QString &name,
                     const QString &account, const QString &fund, const QString &total,
                     const QString &date)
{
    // Every cell starts empty, and only the cells the comparison reads are filled, at zero-based
    // places that differ by kind. Outpatient uses id 4, name 5, account 7, fund 8, total 11 and
    // date 25. Inpatient uses date 3, name 6, id 7, account 10, fund 11 and total 14.
    QStringList row(SettlementCellCount(kind));
    const bool out = kind == SettlementKind::Outpatient;
    row[out ? 4 : 7] = id;
    row[out ? 5 : 6] = name;
    row[out ? 7 : 10] = account;
    row[out ? 8 : 11] = fund;
    row[out ? 11 : 14] = total;
    row[out ? 25 : 3] = date;
    // The first cell of every planted row is "序". cellsArriveAsWritten finds the one row whose
    // first cell it changed by looking for temp00<>'序'.
    row[0] = QStringLiteral("序");
    return row;
}

// Builds a sheet in memory as if read from a workbook, so the writer and the comparisons can be
// tested without a file on disk.
SettlementSheet memorySheet(SettlementKind kind, const QString &importName,
                            const QList<QStringList> &rows)
{
    SettlementSheet s;
    s.kind = kind;
    s.importName = importName;
    s.rows = rows;
    // Data rows are numbered from sheet row 2, as in a workbook whose row 1 holds the headings
    // (fiftyThousandRows writes its headings there).
    for (int i = 0; i < rows.size(); ++i)
        s.sheetRows << i + 2;
    return s;
}

// The centre's list planted against the fixture: 张三 matches, 李四 differs by 0.01 (text
// "80.00" for inpatients), 王 is missing, 孙九 is only on the sheet, 张三 has two rows on the
// 3rd.
QList<QStringList> centreRows(SettlementKind kind)
{
    // 李四's total is "80.01" for outpatients, so the comparison of numbers sees it differ from the
    // hospital's 80. It is "80.00" for inpatients, where texts are compared and "80" and "80.00"
    // differ as texts. The two 张三 rows of 75 on the 3rd sum to 150 in the outpatient comparison.
    const bool out = kind == SettlementKind::Outpatient;
    return {sheetRow(kind, "YB001", "张三", "50", "100", "150", "20261201"),
            sheetRow(kind, "YB002", "李四", "30", "50", out ? "80.01" : "80.00", "20261201"),
            sheetRow(kind, "YB009", "孙九", "10", "10", "20", "20261202"),
            sheetRow(kind, "YB001", "张三", "25", "50", "75", "20261203"),
            sheetRow(kind, "YB001", "张三", "25", "50", "75", "20261203"),
            sheetRow(kind, "YB001", "张三", "1", "1", "2", "20270105")}; // outside the period
}

// "date name id total" of every row of a result.
QStringList keysOf(DataSet &result, bool numeric = false)
{
    // Builds a key for each record so a whole result can be compared with one QCOMPARE against a
    // list of strings.
    QStringList keys;
    // Walks the dataset from the first record to eof, so the keys come in the statement's own
    // order.
    for (result.first(); !result.eof(); result.next()) {
        QString total = result.value(QStringLiteral("hjje00")).toString();
        // numeric sums (outpatient) in one form; texts (inpatient) as they stand
        if (numeric || total.contains(u'.'))
            total = QString::number(total.toDouble(), 'f', 2);
        // Date, patient name and insurance id are taken as display text. The total is normalised
        // above, e.g. 150 becomes "150.00" when numeric, while an inpatient "75" stays "75"
        // because it has no dot.
        QString key = result.text(QStringLiteral("jzrq00")) + u' ' +
                      result.text(QStringLiteral("brxm00")) + u' ' +
                      result.text(QStringLiteral("ybid00")) + u' ' + total;
        // Only the amounts-differ statement has ybhjje00. There the sheet's total follows the
        // hospital's, e.g. "20261203 张三 YB001 150 75".
        if (result.fieldIndex(QStringLiteral("ybhjje00")) >= 0)
            key += u' ' + result.value(QStringLiteral("ybhjje00")).toString();
        keys << key;
    }
    return keys;
}

} // namespace

// Each test function below runs between init and cleanup. Tests that need earlier rows write them
// first with WriteSettlementSheet, and most then check that a failed or cancelled import left
// exactly those rows.
class TestComparison : public QObject
{
    Q_OBJECT
private slots:
    // Creates the database from the schema template, loads the fixture and opens the data module
    // once for all tests.
    void initTestCase();
    void cleanupTestCase();
    // Runs before every test function, so each starts with empty work tables and no recorded
    // messages.
    void init();
    void cleanup();

    // Each *_data slot fills the table that the slot of the same name without the suffix reads
    // with QFETCH.
    void comparisonsLive_data();
    void comparisonsLive();
    void importWritesEveryRowAndReplacesTheEarlier_data();
    void importWritesEveryRowAndReplacesTheEarlier();
    void failingStatementKeepsTheEarlierRows();
    void terminatedServerKeepsTheEarlierRows();
    void cancelKeepsTheEarlierRows();
    void cellsArriveAsWritten_data();
    void cellsArriveAsWritten();
    void overLongCellKeepsTheEarlierRows();
    void rowsGoInByTheDriversFastestWay();
    void importReadsWhileItWrites_data();
    void importReadsWhileItWrites();
    void sheetDamagedPartWayKeepsTheEarlierRows();
    void cancelWhileReadingKeepsTheEarlierRows();
    void fiftyThousandRows();

    void windowImportsAndCompares_data();
    void windowImportsAndCompares();
    void answeringNoComparesTheEarlierRows();
    void brokenFileLeavesTheEarlierRows_data();
    void brokenFileLeavesTheEarlierRows();
    void badAmountIsNamedByItsCell();
    void reversedDatesGiveTheSameResult();
    void printTableExportsAsXlsx();

private:
    // Counts the rows one import left in the kind's work table.
    qlonglong rowsOf(SettlementKind kind, const QString &importName) const;
    // Returns the kind's comparison window ready to show, or null when its first-show preparation
    // fails.
    std::unique_ptr<TSettlementComparisonFrame> openWindow(SettlementKind kind);
    // Types the centre and both dates into the window's named widgets, as a user would.
    void setConditions(TSettlementComparisonFrame &w, const QString &centre, QDate from, QDate to);

    // The throwaway database all tests share; it is dropped in cleanupTestCase.
    TestDatabase m_database;
    // The program's data module, opened on the superuser connection. Through it,
    // ConnectionOf(MainAlias) and the windows reach the database.
    std::unique_ptr<TfrmDB> m_module;
    FixedClock m_clock;
    // Holds the workbooks that fiftyThousandRows and printTableExportsAsXlsx write, removed with
    // the object.
    QTemporaryDir m_files;
};

void TestComparison::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.fromTemplate(), "the hospital schema template is needed");
    // The fixture's inserts name tables without a schema. The search_path statement placed first
    // makes them land in vm_hospital. Joining everything with ";\n" sends the whole load as one
    // script.
    QStringList rows = ComparisonFixture();
    rows.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    QVERIFY2(m_database.exec(QStringList{rows.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    // The module must be open before any test calls ConnectionOf(MainAlias) or opens a window.
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    // From here on every message a window shows is recorded instead of displayed, and every date
    // the program asks for comes from the fixed clock.
    SetMessagePresenter(recordMessage);
    SetSystemClock(&m_clock);
    QVERIFY(m_files.isValid());
}

void TestComparison::cleanupTestCase()
{
    // Undoes the setup in reverse. The presenter and clock are unhooked before the module they
    // serve is destroyed. The worker connections are closed before the drop, so no session of the
    // program stays open on the database being dropped.
    SetSystemClock(nullptr);
    SetMessagePresenter(nullptr);
    CloseWorkerConnections();
    m_module.reset();
    m_database.drop();
}

void TestComparison::init()
{
    shownMessages().clear();
    // Reinstalled in case the previous test swapped in answerNo.
    SetMessagePresenter(recordMessage);
    // Empties both work tables, so rows from one test can never satisfy another's counts.
    QVERIFY(
        m_database.exec(QStringList{QStringLiteral("delete from vm_hospital.XT_MZYBSJ_TEMP00"),
                                    QStringLiteral("delete from vm_hospital.XT_ZYYBSJ_TEMP00")}));
}

void TestComparison::cleanup()
{
    // Issues a rollback on the program's connection, so a transaction that a failing test left
    // open does not carry into the next test.
    ExecSql(QStringLiteral("RollBack"));
}

qlonglong TestComparison::rowsOf(SettlementKind kind, const QString &importName) const
{
    QString name = importName;
    // Doubles single quotes, so a name such as "O'Neil表$" fits inside the SQL literal built below.
    name.replace(u'\'', QStringLiteral("''"));
    return m_database
        .scalar(QStringLiteral("select count(*) from vm_hospital.%1 where name00='%2'")
                    .arg(SettlementWorkTable(kind), name))
        .toLongLong();
}

void TestComparison::comparisonsLive_data()
{
    QTest::addColumn<SettlementKind>("kind");
    QTest::addColumn<QString>("centre");
    QTest::addColumn<QString>("importName");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("hospitalOnly");
    QTest::addColumn<QStringList>("insuranceOnly");
    QTest::addColumn<QStringList>("differ");
    // Each key is "date name id total" as keysOf builds it. In the inpatient month, rows are
    // compared one by one. The hospital's 150 for 张三 on the 3rd has no equal sheet row, and the
    // differ grid pairs it with each of the two sheet rows of 75.
    const auto out = SettlementKind::Outpatient, in = SettlementKind::Inpatient;
    // outpatient: sums per patient-day, totals of 0 left out, numbers compared as numbers
    QTest::newRow("outpatient, a month")
        << out << "市职工医保"
        << "表$"
        << "20261201"
        << "20261231" << QStringList{"20261201 李四 YB002 80.00", "20261202 O'Neil 王 YB003 60.00"}
        << QStringList{"20261201 李四 YB002 80.01", "20261202 孙九 YB009 20.00",
                       "20261203 张三 YB001 150.00"}
        << QStringList();
    // A one-day period keeps only the rows dated 20261201, so just 李四's differing pair is left.
    QTest::newRow("outpatient, one day")
        << out << "市职工医保"
        << "表$"
        << "20261201"
        << "20261201" << QStringList{"20261201 李四 YB002 80.00"}
        << QStringList{"20261201 李四 YB002 80.01"} << QStringList();
    // With an empty import name nothing comes from the sheet. Every hospital row of the period is
    // hospital-only, including 张三's 150 that otherwise matches.
    QTest::newRow("outpatient, before any import")
        << out << "市职工医保"
        << ""
        << "20261201"
        << "20261231"
        << QStringList{"20261201 张三 YB001 150.00", "20261201 李四 YB002 80.00",
                       "20261202 O'Neil 王 YB003 60.00"}
        << QStringList() << QStringList();
    // An empty centre selects no hospital rows. Every sheet row inside the period is therefore
    // insurance-only, the matching 张三 row too.
    QTest::newRow("outpatient, no centre")
        << out << ""
        << "表$"
        << "20261201"
        << "20261231" << QStringList()
        << QStringList{"20261201 张三 YB001 150.00", "20261201 李四 YB002 80.01",
                       "20261202 孙九 YB009 20.00", "20261203 张三 YB001 150.00"}
        << QStringList();
    // inpatient: sheet rows as they stand, compared as texts; zero totals kept; a third grid
    QTest::newRow("inpatient, a month")
        << in << "市职工医保"
        << "表$"
        << "20261201"
        << "20261231"
        << QStringList{"20261201 李四 YB002 80", "20261202 O'Neil 王 YB003 60",
                       "20261203 张三 YB001 150"}
        << QStringList{"20261201 李四 YB002 80.00", "20261202 孙九 YB009 20",
                       "20261203 张三 YB001 75"}
        << QStringList{"20261201 李四 YB002 80 80.00", "20261203 张三 YB001 150 75",
                       "20261203 张三 YB001 150 75"};
    // The quote and the semicolon must reach the statement as data. The query runs, no hospital
    // row belongs to that centre, and all four in-period sheet rows come out insurance-only, with
    // inpatient totals kept as text.
    QTest::newRow("inpatient, a quote in the centre name")
        << in << "O'Neil医保; drop"
        << "表$"
        << "20261201"
        << "20261231" << QStringList()
        << QStringList{"20261201 张三 YB001 150", "20261201 李四 YB002 80.00",
                       "20261202 孙九 YB009 20", "20261203 张三 YB001 75"}
        << QStringList();
}

void TestComparison::comparisonsLive()
{
    QFETCH(SettlementKind, kind);
    QFETCH(QString, centre);
    QFETCH(QString, importName);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, hospitalOnly);
    QFETCH(QStringList, insuranceOnly);
    QFETCH(QStringList, differ);
    // The planted sheet is written under "表$" afresh for each data row, since init emptied the
    // tables.
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias),
                                 memorySheet(kind, QStringLiteral("表$"), centreRows(kind))));
    // The comparison's conditions: the centre, the import name, and the period as yyyyMMdd texts.
    SettlementComparison c{centre, importName, from, to};
    const SqlDialect &d = MainDialect();
    DataSet result(MainAlias);
    const bool out = kind == SettlementKind::Outpatient;
    // The kind picks the outpatient or the inpatient form of the statement. Both are built for the
    // main connection's SQL dialect.
    result.open(out ? OutpatientHospitalOnlyStatement(c, d) : InpatientHospitalOnlyStatement(c, d));
    // Outpatient totals are sums, so keysOf formats them as numbers to two places.
    QCOMPARE(keysOf(result, out), hospitalOnly);
    result.close();
    result.open(out ? OutpatientInsuranceOnlyStatement(c, d)
                    : InpatientInsuranceOnlyStatement(c, d));
    QCOMPARE(keysOf(result, out), insuranceOnly);
    result.close();
    // Only the inpatient comparison has a third grid, for rows whose amounts differ.
    if (!out) {
        result.open(InpatientAmountsDifferStatement(c, d));
        QCOMPARE(keysOf(result), differ);
        result.close();
    }
}

void TestComparison::importWritesEveryRowAndReplacesTheEarlier_data()
{
    QTest::addColumn<SettlementKind>("kind");
    QTest::addColumn<int>("batch");
    // SettlementBatchRows writes the file's four rows in one batch, while batches of 2 and 4 split
    // or fill them exactly.
    QTest::newRow("outpatient, one batch") << SettlementKind::Outpatient << SettlementBatchRows;
    QTest::newRow("outpatient, batches of 2") << SettlementKind::Outpatient << 2;
    QTest::newRow("inpatient, batches of 4") << SettlementKind::Inpatient << 4;
}

void TestComparison::importWritesEveryRowAndReplacesTheEarlier()
{
    QFETCH(SettlementKind, kind);
    QFETCH(int, batch);
    // One row under the name that the file's import must replace.
    QVERIFY(WriteSettlementSheet(
        ConnectionOf(MainAlias),
        memorySheet(kind, QStringLiteral("O'Neil表$"), centreRows(kind).mid(0, 1)), {}, batch));
    // Six rows under a different name, which the replacing import must not touch.
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias),
                                 memorySheet(kind, QStringLiteral("别的$"), centreRows(kind)), {},
                                 batch));
    SettlementSheet sheet;
    QString error;
    QVERIFY2(
        ReadSettlementSheet(kind, fixture(QStringLiteral("门诊结算202612.xlsx")), &sheet, &error),
        qPrintable(error));
    // The file's own name is replaced with the earlier import's name, so this write has rows to
    // replace.
    sheet.importName = QStringLiteral("O'Neil表$");
    QList<int> progress;
    // The progress callback records each count of rows written. Returning true lets the write go
    // on.
    QVERIFY(WriteSettlementSheet(
        ConnectionOf(MainAlias), sheet,
        [&](int written) {
            progress << written;
            return true;
        },
        batch));
    // The file's four rows replace the single earlier row rather than joining it.
    QCOMPARE(rowsOf(kind, QStringLiteral("O'Neil表$")), 4);
    QCOMPARE(rowsOf(kind, QStringLiteral("别的$")), 6); // another import is left alone
    QCOMPARE(progress.last(), 4);
    // One progress call per batch plus one more. Batches of 2 give (4+1)/2+1 = 3 calls, and
    // batches of 4 give 2.
    QCOMPARE(progress.size(), (4 + batch - 1) / batch + 1);
    // the cells as the sheet holds them; empty cells are NULL; at most the cell count
    const QString last = QStringLiteral("temp26");
    // Reads the row whose first cell is "2" back as one string. coalesce turns the NULL stored for
    // an empty cell into the word null so it shows in the comparison. The long name and
    // "0.0000001" must come back exactly as the sheet holds them.
    QCOMPARE(m_database
                 .scalar(QStringLiteral(
                             "select temp05||'|'||temp08||'|'||coalesce(temp12,'null')||'|'||%1 "
                             "from vm_hospital.%2 where temp00='2'")
                             .arg(last, SettlementWorkTable(kind)))
                 .toString(),
             QStringLiteral("𠀀𪚥 O'Neil \"引号\";|0.0000001|null|") + "李");
}

void TestComparison::failingStatementKeepsTheEarlierRows()
{
    const auto kind = SettlementKind::Outpatient;
    // Three earlier rows that the failed import must leave in place.
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias), memorySheet(kind, QStringLiteral("表$"),
                                                                      centreRows(kind).mid(0, 3))));
    // A trigger that raises an error on 孙九's row. With batches of 2 that row is in the second
    // batch, so the failure comes after one batch has already gone in.
    QVERIFY(m_database.exec(QStringLiteral(
        "create function rz_test.refuse() returns trigger language plpgsql as $$ begin "
        "raise exception 'row % refused', NEW.temp05; end $$; "
        "create trigger refuse before insert on vm_hospital.XT_MZYBSJ_TEMP00 for each row when "
        "(NEW.temp05 = '孙九') execute function rz_test.refuse()")));
    QString message;
    // The write is expected to throw DbError. Text and details are joined because the server's
    // message may be in either.
    try {
        WriteSettlementSheet(ConnectionOf(MainAlias),
                             memorySheet(kind, QStringLiteral("表$"), centreRows(kind)), {}, 2);
    } catch (const DbError &e) {
        message = e.text() + e.details();
    }
    // The trigger is dropped before the checks, so a failing check cannot leave it behind for
    // later tests.
    QVERIFY(m_database.exec(QStringLiteral("drop trigger refuse on vm_hospital.XT_MZYBSJ_TEMP00; "
                                           "drop function rz_test.refuse()")));
    QVERIFY2(message.contains(QStringLiteral("row 孙九 refused")), qPrintable(message));
    // The first batch that went in is gone again: only the three earlier rows remain.
    QCOMPARE(rowsOf(kind, QStringLiteral("表$")), 3);
    // the connection goes on working
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias),
                                 memorySheet(kind, QStringLiteral("表$"), centreRows(kind))));
    QCOMPARE(rowsOf(kind, QStringLiteral("表$")), 6);
}

void TestComparison::terminatedServerKeepsTheEarlierRows()
{
    const auto kind = SettlementKind::Inpatient;
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias), memorySheet(kind, QStringLiteral("表$"),
                                                                      centreRows(kind).mid(0, 2))));
    bool lost = false;
    try {
        // After the second batch of 2 (four rows written), the server session behind MainAlias is
        // ended. The next statement fails with a DbError that reports the connection lost.
        WriteSettlementSheet(
            ConnectionOf(MainAlias), memorySheet(kind, QStringLiteral("表$"), centreRows(kind)),
            [&](int written) {
                if (written == 4)
                    m_database.terminateSessionOf(MainAlias);
                return true;
            },
            2);
    } catch (const DbError &e) {
        lost = e.isConnectionLost();
    }
    QVERIFY(lost);
    // None of the four rows written before the session ended stayed; the two earlier rows did.
    QCOMPARE(rowsOf(kind, QStringLiteral("表$")), 2);
    // the next import opens the connection again
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias),
                                 memorySheet(kind, QStringLiteral("表$"), centreRows(kind))));
    QCOMPARE(rowsOf(kind, QStringLiteral("表$")), 6);
}

void TestComparison::cancelKeepsTheEarlierRows()
{
    const auto kind = SettlementKind::Outpatient;
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias), memorySheet(kind, QStringLiteral("表$"),
                                                                      centreRows(kind).mid(0, 1))));
    // The callback returns false once 4 rows are written, i.e. after the second batch of 2. The
    // write then returns false without throwing, and the single earlier row stays.
    const bool written = WriteSettlementSheet(
        ConnectionOf(MainAlias), memorySheet(kind, QStringLiteral("表$"), centreRows(kind)),
        [](int rows) { return rows < 4; }, 2);
    QVERIFY(!written);
    QCOMPARE(rowsOf(kind, QStringLiteral("表$")), 1);
}

// Texts that could be mistaken for structure on the way in: tab, line ends, backslash, and the \N
// and \. markers of PostgreSQL COPY's text format. Also SQL quoting, the word NULL, surrounding
// spaces, characters beyond the Basic Multilingual Plane, separators, and 200 characters, which
// overLongCellKeepsTheEarlierRows shows one more character exceeds.
void TestComparison::cellsArriveAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("tab") << "a\tb";
    QTest::newRow("backslashes") << "C:\\医保\\\\x\\";
    QTest::newRow("line ends") << "一\n二\r\n三\r";
    QTest::newRow("copy's own markers") << "\\N";
    QTest::newRow("end of data marker") << "\\.";
    QTest::newRow("quotes and a semicolon") << "O'Neil \"引号\"; drop table x;--";
    QTest::newRow("the word NULL") << "NULL";
    QTest::newRow("spaces around") << "  张三  ";
    QTest::newRow("supplementary plane and emoji") << QString::fromUtf8("𠀀𪚥😀");
    QTest::newRow("a comma and a pipe") << "1,000|2";
    QTest::newRow("200 characters") << QString(200, QChar(u'长'));
}

void TestComparison::cellsArriveAsWritten()
{
    QFETCH(QString, text);
    const auto kind = SettlementKind::Outpatient;
    // The text goes into the name cell of all three rows and into the first cell of the second row
    // only. The import name itself holds a tab and a backslash.
    QList<QStringList> rows = centreRows(kind).mid(0, 3);
    for (QStringList &row : rows)
        row[5] = text; // the patient's name
    rows[1][0] = text; // and the first cell of the second row
    const QString importName = QStringLiteral("名\t\\称$");
    QVERIFY(
        WriteSettlementSheet(ConnectionOf(MainAlias), memorySheet(kind, importName, rows), {}, 2));
    QCOMPARE(rowsOf(kind, importName), 3);
    QString name = importName;
    name.replace(u'\'', QStringLiteral("''"));
    // All three stored names must equal the text exactly. Trimmed spaces, or a NULL stored for
    // "NULL", would drop the count below 3.
    QCOMPARE(m_database
                 .scalar(QStringLiteral("select count(*) from vm_hospital.XT_MZYBSJ_TEMP00 "
                                        "where name00='%1' and temp05='%2'")
                             .arg(name, QString(text).replace(u'\'', QStringLiteral("''"))))
                 .toLongLong(),
             3);
    // Only the second row's first cell is not "序", so this reads back exactly the changed cell.
    QCOMPARE(m_database
                 .scalar(QStringLiteral("select temp00 from vm_hospital.XT_MZYBSJ_TEMP00 where "
                                        "name00='%1' and temp00<>'序'")
                             .arg(name))
                 .toString(),
             text);
}

void TestComparison::overLongCellKeepsTheEarlierRows()
{
    const auto kind = SettlementKind::Outpatient;
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias), memorySheet(kind, QStringLiteral("表$"),
                                                                      centreRows(kind).mid(0, 2))));
    QList<QStringList> rows = centreRows(kind);
    // The fifth row, in the third batch of 2, gets a 201-character name. The server rejects it
    // with an error naming a value too long, after two batches have gone in.
    rows[4][5] = QString(201, QChar(u'长'));
    QString message;
    try {
        WriteSettlementSheet(ConnectionOf(MainAlias),
                             memorySheet(kind, QStringLiteral("表$"), rows), {}, 2);
    } catch (const DbError &e) {
        message = e.text();
    }
    QVERIFY2(message.contains(QStringLiteral("too long")), qPrintable(message));
    // The batches written before the rejection are gone; the two earlier rows remain.
    QCOMPARE(rowsOf(kind, QStringLiteral("表$")), 2);
}

void TestComparison::rowsGoInByTheDriversFastestWay()
{
    // the statement that put the rows in, as the server saw it
    QVERIFY(m_database.exec(QStringLiteral(
        "create table rz_test.seen (query text); "
        "create function rz_test.see() returns trigger language plpgsql as $$ begin "
        "insert into rz_test.seen values (current_query()); return NEW; end $$; "
        "create trigger see before insert on vm_hospital.XT_MZYBSJ_TEMP00 for each row "
        "execute function rz_test.see()")));
    const auto kind = SettlementKind::Outpatient;
    const bool written = WriteSettlementSheet(
        ConnectionOf(MainAlias), memorySheet(kind, QStringLiteral("表$"), centreRows(kind)), {}, 4);
    // Keeps the first four letters of each distinct statement that inserted rows, joined by
    // commas. One way of inserting gives a single word.
    const QString seen =
        m_database
            .scalar(QStringLiteral("select string_agg(distinct left(lower(ltrim(query)), "
                                   "4), ',') from rz_test.seen"))
            .toString();
    // Cleaned up before the checks, so a failing check leaves no trigger behind.
    QVERIFY(
        m_database.exec(QStringLiteral("drop trigger see on vm_hospital.XT_MZYBSJ_TEMP00; "
                                       "drop function rz_test.see(); drop table rz_test.seen")));
    QVERIFY(written);
    QCOMPARE(rowsOf(kind, QStringLiteral("表$")), 6);
    // QPSQL hands the connection's libpq handle over: COPY; through ODBC a statement of
    // column arrays per batch
    QCOMPARE(seen, TestDatabase::driverUnderTest() == u"QPSQL" ? QStringLiteral("copy")
                                                               : QStringLiteral("inse"));
}

void TestComparison::importReadsWhileItWrites_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("batch");
    // Each file is imported both in batches of 2 and in one batch of SettlementBatchRows, in both
    // workbook formats.
    for (const int batch : {2, SettlementBatchRows}) {
        QTest::addRow("xlsx, batches of %d", batch) << "门诊结算202612.xlsx" << batch;
        QTest::addRow("xls, batches of %d", batch) << "门诊结算202612.xls" << batch;
        // rows handed over and then changed: the import takes the sheet as read whole
        QTest::addRow("rows out of order, batches of %d", batch)
            << "rows_out_of_order.xlsx" << batch;
    }
}

void TestComparison::importReadsWhileItWrites()
{
    QFETCH(QString, file);
    QFETCH(int, batch);
    const auto kind = SettlementKind::Outpatient;
    SettlementSheet whole;
    QString error;
    // The file is read whole first; the interleaved import below must produce exactly this.
    QVERIFY2(ReadSettlementSheet(kind, fixture(file), &whole, &error), qPrintable(error));
    // Six earlier rows under the same import name, which the import must replace.
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias),
                                 memorySheet(kind, whole.importName, centreRows(kind))));
    SettlementSheet sheet;
    int calls = 0;
    // The callback gets the rows read and the rows written so far. It cancels if writing ever runs
    // ahead of reading, which would make the result Cancelled instead of Imported.
    QCOMPARE(ImportSettlementFile(
                 ConnectionOf(MainAlias), kind, fixture(file), &sheet, &error,
                 [&](int read, int written) {
                     ++calls;
                     return written <= read;
                 },
                 batch),
             SettlementImport::Imported);
    QVERIFY(calls > 0);
    // what was read, and what is in the table, is the sheet read whole
    QCOMPARE(sheet.rows, whole.rows);
    QCOMPARE(sheet.sheetRows, whole.sheetRows);
    QCOMPARE(sheet.notes, whole.notes);
    QCOMPARE(sheet.badAmounts.size(), whole.badAmounts.size());
    QCOMPARE(rowsOf(kind, whole.importName), qlonglong(whole.rows.size()));
    QStringList expected;
    // The cells at 0, 5, 11 and 25 of each row are compared with the stored temp00, temp05, temp11
    // and temp25. Empty cells come back from the table as NULL, hence the coalesce to '' there.
    for (const QStringList &row : whole.rows)
        expected << row.value(0) + u'|' + row.value(5) + u'|' + row.value(11) + u'|' +
                        row.value(25);
    expected.sort();
    QString name = whole.importName;
    name.replace(u'\'', QStringLiteral("''"));
    // The stored rows are aggregated in "C" collation order, i.e. by bytes of their UTF-8 text.
    const QString stored =
        m_database
            .scalar(QStringLiteral(
                        "select string_agg(coalesce(temp00,'')||'|'||coalesce(temp05,'')||'|'||"
                        "coalesce(temp11,'')||'|'||coalesce(temp25,''), E'\\n' order by "
                        "coalesce(temp00,'')||'|'||coalesce(temp05,'')||'|'||coalesce(temp11,'')"
                        "||'|'||coalesce(temp25,'') collate \"C\") from "
                        "vm_hospital.XT_MZYBSJ_TEMP00 where name00='%1'")
                        .arg(name))
            .toString();
    // Sorting by UTF-8 bytes gives the same order as the "C" collation, so both sides line up row
    // for row.
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    QCOMPARE(stored, expected.join(u'\n'));
}

void TestComparison::sheetDamagedPartWayKeepsTheEarlierRows()
{
    const auto kind = SettlementKind::Outpatient;
    const QString file = fixture(QStringLiteral("damaged_late.xlsx"));
    // The name the file's import would be stored under, used to plant six earlier rows there.
    const QString name = SettlementImportName(file);
    QVERIFY(
        WriteSettlementSheet(ConnectionOf(MainAlias), memorySheet(kind, name, centreRows(kind))));
    SettlementSheet sheet;
    QString error;
    // The file reads well at first and fails later. With batches of 2, some rows may already have
    // gone to the server when reading fails.
    QCOMPARE(ImportSettlementFile(ConnectionOf(MainAlias), kind, file, &sheet, &error, {}, 2),
             SettlementImport::Unreadable);
    QVERIFY2(error.contains(QStringLiteral("已损坏")) && error.contains(QStringLiteral("bad")),
             qPrintable(error));
    // The six earlier rows are all that is stored. The next check confirms that no row with a name
    // starting 行 was left behind under that name.
    QCOMPARE(rowsOf(kind, name), 6);
    QCOMPARE(m_database
                 .scalar(QStringLiteral("select count(*) from vm_hospital.XT_MZYBSJ_TEMP00 "
                                        "where name00='%1' and temp05 like '行%%'")
                             .arg(name))
                 .toLongLong(),
             0);
}

void TestComparison::cancelWhileReadingKeepsTheEarlierRows()
{
    const auto kind = SettlementKind::Outpatient;
    const QString file = fixture(QStringLiteral("门诊结算202612.xlsx"));
    const QString name = SettlementImportName(file);
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias),
                                 memorySheet(kind, name, centreRows(kind).mid(0, 1))));
    SettlementSheet sheet;
    QString error;
    // The callback cancels once 2 rows are written. The import reports Cancelled, and the single
    // earlier row stays.
    QCOMPARE(ImportSettlementFile(
                 ConnectionOf(MainAlias), kind, file, &sheet, &error,
                 [](int, int written) { return written < 2; }, 2),
             SettlementImport::Cancelled);
    QCOMPARE(rowsOf(kind, name), 1);
    // the connection goes on working
    QCOMPARE(ImportSettlementFile(ConnectionOf(MainAlias), kind, file, &sheet, &error),
             SettlementImport::Imported);
    QCOMPARE(rowsOf(kind, name), 4);
}

void TestComparison::fiftyThousandRows()
{
    // written by the program's own writer: the point is the size, the readers' fidelity is
    // proven on other writers' files
    Sheet big;
    constexpr int rows = 50000;
    // Row 1 holds 28 headings; the data starts in row 2, as memorySheet numbers it.
    for (int c = 1; c <= 28; ++c)
        big.setText(1, c, QStringLiteral("列%1").arg(c));
    // Sheet columns are one-based while a settlement row's cells are zero-based. Columns 5, 6, 8,
    // 12 and 26 land in the outpatient cells 4 (id), 5 (name), 7 (account), 11 (total) and 25
    // (date).
    for (int r = 2; r <= rows + 1; ++r) {
        big.setText(r, 5, QStringLiteral("YB%1").arg(r));
        big.setText(r, 6, QStringLiteral("病人%1").arg(r));
        big.setText(r, 8, QStringLiteral("1.5"));
        big.setText(r, 12, QString::number(r % 1000));
        big.setText(r, 26, QStringLiteral("20261201"));
    }
    // The extents are set by hand after filling the sheet, before it is saved.
    big.maxRow = rows + 1;
    big.maxColumn = 28;
    const QString path = m_files.filePath(QStringLiteral("大表.xlsx"));
    QString error;
    QVERIFY2(SaveSheetXlsx(big, rows + 1, path, &error), qPrintable(error));
    SettlementSheet sheet;
    QVERIFY2(ReadSettlementSheet(SettlementKind::Outpatient, path, &sheet, &error),
             qPrintable(error));
    // The import name is the file's base name with "$" added: "大表.xlsx" gives "大表$".
    QCOMPARE(sheet.importName, QStringLiteral("大表$"));
    QCOMPARE(sheet.rows.size(), rows);
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias), sheet));
    QCOMPARE(rowsOf(SettlementKind::Outpatient, QStringLiteral("大表$")), rows);
    // The stored totals must add up to the sum of r % 1000 for r from 2 to 50001. That sum is 50
    // full cycles of 499500, i.e. 24975000, plus 0 and 1 for rows 50000 and 50001, minus 1 for row
    // 1, which is not a data row: 24975000.
    QCOMPARE(m_database
                 .scalar(QStringLiteral(
                     "select sum(to_number(temp11)) from vm_hospital.XT_MZYBSJ_TEMP00 "
                     "where name00='大表$'"))
                 .toLongLong(),
             [] {
                 qlonglong s = 0;
                 for (int r = 2; r <= rows + 1; ++r)
                     s += r % 1000;
                 return s;
             }());
}

std::unique_ptr<TSettlementComparisonFrame> TestComparison::openWindow(SettlementKind kind)
{
    std::unique_ptr<TSettlementComparisonFrame> w;
    if (kind == SettlementKind::Outpatient)
        w = std::make_unique<TfrmYB_MZJSDB>();
    else
        w = std::make_unique<TForm_Zy_YnYbBd>();
    // Callers check the pointer, so a window that fails to prepare ends the test instead of being
    // used.
    if (!w->prepareFirstShow())
        return nullptr;
    return w;
}

void TestComparison::setConditions(TSettlementComparisonFrame &w, const QString &centre, QDate from,
                                   QDate to)
{
    // The window must hold widgets with these object names; findChild gives null for a missing
    // one.
    w.findChild<QComboBox *>(QStringLiteral("cmbCentre"))->setEditText(centre);
    w.findChild<QDateEdit *>(QStringLiteral("dtpFrom"))->setDate(from);
    w.findChild<QDateEdit *>(QStringLiteral("dtpTo"))->setDate(to);
}

void TestComparison::windowImportsAndCompares_data()
{
    QTest::addColumn<SettlementKind>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("outpatient xls") << SettlementKind::Outpatient << "门诊结算202612.xls";
    QTest::newRow("outpatient xlsx") << SettlementKind::Outpatient << "门诊结算202612.xlsx";
    // The inpatient window imports the same workbook, and four rows are expected either way.
    QTest::newRow("inpatient xlsx") << SettlementKind::Inpatient << "门诊结算202612.xlsx";
}

void TestComparison::windowImportsAndCompares()
{
    QFETCH(SettlementKind, kind);
    QFETCH(QString, file);
    auto w = openWindow(kind);
    QVERIFY(w);
    auto *centre = w->findChild<QComboBox *>(QStringLiteral("cmbCentre"));
    // The fixture has three centres, but only the two of fee category 3 are listed; none is chosen
    // at first.
    QCOMPARE(centre->count(), 2);
    QCOMPARE(centre->currentText(), QString());
    // One day before the fixed clock's date.
    QCOMPARE(w->findChild<QDateEdit *>(QStringLiteral("dtpFrom"))->date(), QDate(2026, 12, 30));
    QVERIFY(w->importFile(fixture(file)));
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("edtPath"))->text(), fixture(file));
    // The import name comes from the file's base name plus "$", the same for the .xls and the
    // .xlsx file.
    QCOMPARE(w->importName(), QStringLiteral("门诊结算202612$"));
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().text, QStringLiteral("导入成功!"));
    QCOMPARE(rowsOf(kind, w->importName()), 4);
    QVERIFY2(w->statusText().contains(QStringLiteral("已从工作表导入4行")),
             qPrintable(w->statusText()));
    shownMessages().clear();
    // a second import asks first (Yes: replaced)
    QVERIFY(w->importFile(fixture(file)));
    QCOMPARE(shownMessages().first().text, QStringLiteral("是否重新导入数据?"));
    QCOMPARE(shownMessages().first().caption, QStringLiteral("确认"));
    QCOMPARE(rowsOf(kind, w->importName()), 4);
    if (kind == SettlementKind::Outpatient)
        return; // the fixture's row 4 holds text in an amount cell (badAmountIsNamedByItsCell)
    shownMessages().clear();
    // A December comparison for the listed centre runs without any message and fills the
    // hospital-only grid.
    setConditions(*w, QStringLiteral("市职工医保"), QDate(2026, 12, 1), QDate(2026, 12, 31));
    w->btnCompareClick();
    QCOMPARE(shownMessages().size(), 0);
    QVERIFY(w->hospitalOnly()->recordCount() > 0);
    QVERIFY(w->differGrid() != nullptr);
}

void TestComparison::answeringNoComparesTheEarlierRows()
{
    const auto kind = SettlementKind::Outpatient;
    // Two earlier rows under the name the .xls file would be imported as.
    QVERIFY(WriteSettlementSheet(
        ConnectionOf(MainAlias),
        memorySheet(kind, QStringLiteral("门诊结算202612$"), centreRows(kind).mid(0, 2))));
    auto w = openWindow(kind);
    // Installed after the window opens, so only the replace question gets the No.
    SetMessagePresenter(answerNo);
    QVERIFY(!w->importFile(fixture(QStringLiteral("门诊结算202612.xls"))));
    QCOMPARE(shownMessages().size(), 1);
    // Refusing the question leaves the two earlier rows untouched.
    QCOMPARE(rowsOf(kind, QStringLiteral("门诊结算202612$")), 2);
    shownMessages().clear();
    setConditions(*w, QStringLiteral("市职工医保"), QDate(2026, 12, 1), QDate(2026, 12, 31));
    w->btnCompareClick();
    QCOMPARE(shownMessages().size(), 0);
    // The comparison uses those two rows: 张三's 150 matches, and only 李四's 80.01 is on the
    // insurance side alone.
    QCOMPARE(keysOf(*w->insuranceOnly()), QStringList{"20261201 李四 YB002 80.01"});
}

void TestComparison::brokenFileLeavesTheEarlierRows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a spreadsheet") << "not_a_sheet.xls"
                                       << "不是Excel工作簿";
    QTest::newRow("truncated xls") << "truncated.xls"
                                   << "工作簿已损坏";
    QTest::newRow("truncated xlsx") << "truncated.xlsx"
                                    << "工作簿已损坏";
    QTest::newRow("password xls") << "password.xls"
                                  << "工作簿有密码保护";
    QTest::newRow("password xlsx") << "password.xlsx"
                                   << "工作簿有密码保护";
}

void TestComparison::brokenFileLeavesTheEarlierRows()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const auto kind = SettlementKind::Inpatient;
    const QString name = SettlementImportName(file);
    QVERIFY(
        WriteSettlementSheet(ConnectionOf(MainAlias), memorySheet(kind, name, centreRows(kind))));
    auto w = openWindow(kind);
    QVERIFY(!w->importFile(fixture(file)));
    // The replace question comes first. Then an error message gives the reason the file could not
    // be read.
    QCOMPARE(shownMessages().size(), 2); // the question, then the reason
    QCOMPARE(shownMessages().last().kind, MessageKind::Error);
    QVERIFY2(shownMessages().last().text.contains(reason), qPrintable(shownMessages().last().text));
    QCOMPARE(rowsOf(kind, name), 6);
    // The window keeps the import name, so a comparison would still use the six earlier rows.
    QCOMPARE(w->importName(), name);
    QVERIFY(w->statusText().contains(QStringLiteral("先前导入的数据未改变")));
}

void TestComparison::badAmountIsNamedByItsCell()
{
    auto w = openWindow(SettlementKind::Outpatient);
    QVERIFY(w->importFile(fixture(QStringLiteral("门诊结算202612.xlsx"))));
    // The bad amount is named by its place in the workbook: row 5, column H, the account cell of
    // an outpatient row.
    QVERIFY2(w->statusText().contains(QStringLiteral("第5行H列")), qPrintable(w->statusText()));
    shownMessages().clear();
    setConditions(*w, QStringLiteral("市职工医保"), QDate(2026, 12, 1), QDate(2026, 12, 31));
    w->btnCompareClick();
    // The comparison is refused with a single message that quotes the cell's text.
    QCOMPARE(shownMessages().size(), 1);
    QCOMPARE(shownMessages().first().text,
             QStringLiteral("工作表第5行H列的“abc”不是金额，无法比对，请改正后重新导入"));
    // a period without the bad row compares
    shownMessages().clear();
    setConditions(*w, QStringLiteral("市职工医保"), QDate(2026, 12, 1), QDate(2026, 12, 2));
    w->btnCompareClick();
    QCOMPARE(shownMessages().size(), 0);
    // The file's ids (YB0001 and so on) differ from the hospital's (YB001), so both sides list all
    // of their rows in the period.
    QCOMPARE(keysOf(*w->insuranceOnly()),
             (QStringList{"20261201 张三 YB0001 300.50", "20261201 赵六 YB0003 87.50",
                          QString::fromUtf8("20261202 𠀀𪚥 O'Neil \"引号\"; YB0002 1234567.89")}));
    QCOMPARE(keysOf(*w->hospitalOnly()),
             (QStringList{"20261201 张三 YB001 150.00", "20261201 李四 YB002 80.00",
                          "20261202 O'Neil 王 YB003 60.00"}));
}

void TestComparison::reversedDatesGiveTheSameResult()
{
    const auto kind = SettlementKind::Inpatient;
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias),
                                 memorySheet(kind, QStringLiteral("表$"), centreRows(kind))));
    auto w = openWindow(kind);
    QStringList results[2];
    for (int reversed = 0; reversed < 2; ++reversed) {
        // The second pass swaps the start and end dates; the three grids must come out the same.
        setConditions(*w, QStringLiteral("市职工医保"),
                      reversed ? QDate(2026, 12, 31) : QDate(2026, 12, 1),
                      reversed ? QDate(2026, 12, 1) : QDate(2026, 12, 31));
        w->btnCompareClick();
        // All three grids are concatenated, so a difference in any of them fails the comparison.
        results[reversed] =
            keysOf(*w->hospitalOnly()) + keysOf(*w->insuranceOnly()) + keysOf(*w->amountsDiffer());
    }
    // before any import in this window the import name is empty: nothing from the sheet
    QCOMPARE(results[0], results[1]);
    QCOMPARE(w->insuranceOnly()->recordCount(), 0);
    // The four December inpatient settlements of the centre for insured patients: 张三 twice, 李四 and
    // 王. 赵六 is left out as never insured.
    QCOMPARE(w->hospitalOnly()->recordCount(), 4);
}

void TestComparison::printTableExportsAsXlsx()
{
    const auto kind = SettlementKind::Inpatient;
    QVERIFY(WriteSettlementSheet(ConnectionOf(MainAlias),
                                 memorySheet(kind, QStringLiteral("表$"), centreRows(kind))));
    auto w = openWindow(kind);
    setConditions(*w, QStringLiteral("市职工医保"), QDate(2026, 12, 1), QDate(2026, 12, 31));
    w->btnCompareClick();
    const QString path = m_files.filePath(QStringLiteral("differ.xlsx"));
    // Exports the differ grid with its title to a workbook, which is then read back through the
    // program's own loader.
    QVERIFY(w->exportGrid(w->differGrid(), QStringLiteral("院内与医保端金额不一致的数据"), path));
    Sheet back;
    QString error;
    QVERIFY2(LoadSheetXlsx(back, path, &error), qPrintable(error));
    QStringList texts;
    // Collects every cell's text, rows and columns counted from 1, so the checks below need not
    // know where each text landed.
    for (int r = 1; r <= back.maxRow; ++r)
        for (int c = 1; c <= back.maxColumn; ++c)
            texts << back.text(r, c);
    QVERIFY(texts.contains(QStringLiteral("院内与医保端金额不一致的数据")));
    // The period line shows both dates as yyyy.MM.dd, joined by "--".
    QVERIFY(texts.contains(QStringLiteral("结帐日期:2026.12.01--2026.12.31")));
    QVERIFY(texts.contains(QStringLiteral("医保总金额")));
}

// Creates the application object that the windows need and runs every private slot as a test.
QTEST_MAIN(TestComparison)
#include "tst_comparison.moc"
