// DataSet on the real server: loading, fields, navigation, edits, filter, formats, binds.
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DbError.h"
#include "db/DataSetModel.h"
#include "db/DisplayFormat.h"

#include <QSignalSpy>
#include <QTest>

// Qt Test fixture over table ZY_T, created once with four rows and read by every test; the edits
// in these tests stay inside the DataSet, so the four rows stay as loaded for the whole run. A
// DataSet built without an alias runs on the main connection opened in initTestCase.
class TestDataSet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void fieldsByNameIgnoreCase_data();
    void fieldsByNameIgnoreCase();
    void unknownFieldRaises();
    void navigation();
    void emptyResult();
    void nullsStayNull();
    void decimalsAreExact();
    void bindsCarryAnyText_data();
    void bindsCarryAnyText();
    void bindsRepeatAndKeepTypes();
    void failedStatementCarriesTextAndMessage();
    void beforeMoveCanVeto();
    void afterMoveReportsPosition();
    void editsAreLocalAndMarked();
    void cancelAndAcceptEdits();
    void typedFieldsTakeWhatTheyHold_data();
    void typedFieldsTakeWhatTheyHold();
    void typedFieldsRefuseWhatTheyCannotHold_data();
    void typedFieldsRefuseWhatTheyCannotHold();
    void filterLimitsTheRecords();
    void displayFormats();
    void modelShowsDisplayTexts();
    void openOfStatementWithoutRowsRaises();

private:
    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
};

void TestDataSet::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    // The rows give the tests their cases: Chinese and accented names, a quote, a negative cent,
    // 99999999.99 as the largest value numeric(12,2) holds, and NULL in BZ0000 for IDs 1 and 4.
    QVERIFY2(m_database.exec({QStringLiteral("create table ZY_T (ZYID00 integer, XM0000 varchar(20), JE0000 numeric(12,2), BZ0000 text)"),
                              QStringLiteral("insert into ZY_T values (1, '张三', 1234.50, null), (2, 'O''Neil', -0.01, 'x'), "
                                             "(3, '李四', 99999999.99, 'y'), (4, 'Zoë', 0.10, null)")},
                             &error),
             qPrintable(error));
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
}

void TestDataSet::cleanupTestCase()
{
    m_module.reset();
    m_database.drop();
}

void TestDataSet::fieldsByNameIgnoreCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("upper, as Oracle reports") << "XM0000";
    QTest::newRow("lower, as PostgreSQL reports") << "xm0000";
    QTest::newRow("mixed with blanks") << " Xm0000 ";
}

// The lookup trims blanks and ignores case; ordered by ZYID00, the current row after open is ID 1.
void TestDataSet::fieldsByNameIgnoreCase()
{
    QFETCH(QString, name);
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00, XM0000 from ZY_T order by ZYID00"));
    q.open();
    QCOMPARE(q.fieldCount(), 2);
    QVERIFY(q.hasField(name));
    QCOMPARE(q.text(name), QStringLiteral("张三"));
}

// An unknown field raises DbError instead of yielding a null value.
void TestDataSet::unknownFieldRaises()
{
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00 from ZY_T"));
    q.open();
    QVERIFY_THROWS_EXCEPTION(DbError, q.value(QStringLiteral("NOPE")));
}

// addSql appends its text to the statement set before it, here the order by clause.
void TestDataSet::navigation()
{
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00 from ZY_T"));
    q.addSql(QStringLiteral("order by ZYID00"));
    q.open();
    QCOMPARE(q.recordCount(), 4);
    QVERIFY(!q.eof());
    QList<int> ids;
    for (q.first(); !q.eof(); q.next())
        ids << q.value(QStringLiteral("ZYID00")).toInt();
    QCOMPARE(ids, (QList<int>{1, 2, 3, 4}));
    QCOMPARE(q.currentPosition(), 3); // eof leaves the last row current
    // Because eof leaves the last row current, prior moves back to ID 3.
    QVERIFY(q.prior());
    QCOMPARE(q.value(QStringLiteral("ZYID00")).toInt(), 3);
    // last marks eof as well as moving to the last row, first marks bof, and prior from bof fails.
    QVERIFY(q.last());
    QVERIFY(q.eof());
    QVERIFY(q.first());
    QVERIFY(q.bof());
    QVERIFY(!q.prior());
}

// An empty result still knows its two fields; every move fails and reading a value raises.
void TestDataSet::emptyResult()
{
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00, XM0000 from ZY_T where ZYID00 < 0"));
    q.open();
    QCOMPARE(q.recordCount(), 0);
    QVERIFY(q.eof());
    QVERIFY(q.isEmpty());
    QCOMPARE(q.fieldCount(), 2);
    QVERIFY(!q.next());
    QVERIFY(!q.first());
    QVERIFY_THROWS_EXCEPTION(DbError, q.value(QStringLiteral("XM0000")));
}

// NULL is kept, not turned into 0 or empty text; only text() gives the empty QString for it.
void TestDataSet::nullsStayNull()
{
    DataSet q;
    q.setSql(QStringLiteral("select BZ0000, null::numeric N, JE0000 from ZY_T where ZYID00 = 1"));
    q.open();
    QVERIFY(q.isNull(QStringLiteral("BZ0000")));
    QVERIFY(q.isNull(QStringLiteral("N")));
    QVERIFY(!q.isNull(QStringLiteral("JE0000")));
    QCOMPARE(q.text(QStringLiteral("BZ0000")), QString());
}

// Trace of S: 1234.50 - 0.01 + 99999999.99 + 0.10 = 100001234.58. P must be exactly 0.3, which
// binary floating point does not give for 0.1 + 0.2, and BIG must come back with all sixteen
// digits.
void TestDataSet::decimalsAreExact()
{
    DataSet q;
    q.setSql(QStringLiteral("select sum(JE0000) S, 0.1 + 0.2 P, 12345678901234.56 BIG from ZY_T"));
    q.open();
    QCOMPARE(q.value(QStringLiteral("S")).value<Decimal>(), *Decimal::parse(u"100001234.58"));
    QCOMPARE(q.value(QStringLiteral("P")).value<Decimal>(), *Decimal::parse(u"0.3"));
    QCOMPARE(q.text(QStringLiteral("BIG")), QStringLiteral("12345678901234.56"));
}

void TestDataSet::bindsCarryAnyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << "O'Neil";
    QTest::newRow("semicolon and comment") << "x'; drop table ZY_T; --";
    QTest::newRow("colon word") << "a :b c";
    QTest::newRow("chinese") << "住院医保审核";
    QTest::newRow("emoji and accents") << "Zoë 🙂";
    QTest::newRow("backslash") << "C:\\Templet\\";
}

void TestDataSet::bindsCarryAnyText()
{
    QFETCH(QString, text);
    DataSet q;
    // The bind :t appears twice and is followed by a ::text cast, so the colon parsing must tell a
    // bind from the cast.
    q.setSql(QStringLiteral("select :t::text T, length(:t) L"));
    q.setParameter(QStringLiteral("t"), text);
    q.open();
    QCOMPARE(q.text(QStringLiteral("T")), text);
    // length counts characters while QString counts UTF-16 units: the emoji is two units but one
    // character, hence toUcs4.
    QCOMPARE(q.value(QStringLiteral("L")).toLongLong(), qlonglong(text.toUcs4().size()));
    // The row with a semicolon and a drop statement went in as a value, so the table still has its
    // four rows.
    QCOMPARE(m_database.scalar(QStringLiteral("select count(*) from ZY_T")).toInt(), 4);
}

// The name is given with a leading colon and used twice; the id is an int. Trace: XM0000 =
// 'O''Neil' matches ID 2 and ZYID00 = 4 matches ID 4, so 2 rows.
void TestDataSet::bindsRepeatAndKeepTypes()
{
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00 from ZY_T where XM0000 = :name or ZYID00 = :id or BZ0000 = :name"));
    q.setParameter(QStringLiteral(":name"), QStringLiteral("O'Neil"));
    q.setParameter(QStringLiteral("id"), 4);
    q.open();
    QCOMPARE(q.recordCount(), 2);
}

// The DbError keeps the statement and the server's message, which reports the unquoted column name
// in lower case.
void TestDataSet::failedStatementCarriesTextAndMessage()
{
    DataSet q;
    const QString sql = QStringLiteral("select NOCOLUMN from ZY_T");
    q.setSql(sql);
    try {
        q.open();
        QFAIL("the statement should have failed");
    } catch (const DbError &e) {
        QCOMPARE(e.statement(), sql);
        QVERIFY2(e.text().contains(QStringLiteral("nocolumn")), qPrintable(e.text()));
    }
    // A failed open leaves the DataSet closed; it can take a new statement and open again.
    QVERIFY(!q.isOpen());
    // The main connection's transaction was not spoiled by the failure.
    q.setSql(QStringLiteral("select count(*) C from ZY_T"));
    q.open();
    QCOMPARE(q.value(QStringLiteral("C")).toInt(), 4);
}

void TestDataSet::beforeMoveCanVeto()
{
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00 from ZY_T order by ZYID00"));
    q.open();
    QList<QPair<int, int>> asked;
    // The callback gets the current and the target row and returns false to refuse the move; it is
    // set after open, so the first move it sees is next's 0 to 1.
    q.setBeforeMove([&](int from, int to) {
        asked.append({from, to});
        return to != 2;
    });
    QVERIFY(q.next());
    QVERIFY(!q.next()); // vetoed: stays on the second row
    QCOMPARE(q.currentPosition(), 1);
    QVERIFY(!q.eof());
    QVERIFY(!q.moveTo(2));
    QVERIFY(q.moveTo(3));
    // Trace: next 0→1 allowed; next 1→2 refused, row stays 1; moveTo(2) asks 1→2 again and is
    // refused; moveTo(3) asks 1→3 and is allowed.
    QCOMPARE(asked, (QList<QPair<int, int>>{{0, 1}, {1, 2}, {1, 2}, {1, 3}}));
}

void TestDataSet::afterMoveReportsPosition()
{
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00 from ZY_T order by ZYID00"));
    QSignalSpy spy(&q, &DataSet::afterMove);
    q.open();
    q.next();
    q.last();
    // afterMove fires for open at row 0, then for next at row 1 and last at row 3: three signals.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toInt(), 0);
    QCOMPARE(spy.at(2).at(0).toInt(), 3);
}

void TestDataSet::editsAreLocalAndMarked()
{
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00, JE0000, BZ0000 from ZY_T order by ZYID00"));
    q.open();
    q.next();
    // setValue changes the current row in memory only; field names ignore case.
    q.setValue(QStringLiteral("bz0000"), QStringLiteral("审核"));
    q.last();
    q.setValue(QStringLiteral("JE0000"), 5);
    QVERIFY(q.isModified());
    QCOMPARE(q.modifiedRows(), (QList<int>{1, 3}));
    QVERIFY(q.isFieldModified(1, q.fieldIndex(QStringLiteral("BZ0000"))));
    QVERIFY(!q.isFieldModified(1, q.fieldIndex(QStringLiteral("JE0000"))));
    // Column 2 is BZ0000 in this select; valueAt gives the edit, originalValueAt the loaded value.
    QCOMPARE(q.valueAt(1, 2).toString(), QStringLiteral("审核"));
    QCOMPARE(q.originalValueAt(1, 2).toString(), QStringLiteral("x"));
    // Setting the loaded value back is no change at all.
    q.setValue(QStringLiteral("JE0000"), QStringLiteral("0.10"));
    QCOMPARE(q.modifiedRows(), (QList<int>{1}));
    // Nothing went to the database.
    QCOMPARE(m_database.scalar(QStringLiteral("select BZ0000 from ZY_T where ZYID00 = 2")).toString(),
             QStringLiteral("x"));
}

void TestDataSet::cancelAndAcceptEdits()
{
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00, BZ0000 from ZY_T order by ZYID00"));
    q.open();
    q.setValue(QStringLiteral("BZ0000"), QStringLiteral("a"));
    // cancelEdits restores the loaded NULL; acceptEdits below keeps the edit and makes it the new
    // original, so nothing counts as modified.
    q.cancelEdits();
    QVERIFY(!q.isModified());
    QVERIFY(q.isNull(QStringLiteral("BZ0000")));
    q.setValue(QStringLiteral("BZ0000"), QStringLiteral("b"));
    q.acceptEdits();
    QVERIFY(!q.isModified());
    QCOMPARE(q.text(QStringLiteral("BZ0000")), QStringLiteral("b"));
    QCOMPARE(q.originalValueAt(0, 1).toString(), QStringLiteral("b"));
}

// A row of every kind: a money amount, an integer, a date, a timestamp and a text, plus a
// money column that is NULL in every row (its kind comes from the driver alone).
static DataSet *openTyped(DataSet &q)
{
    q.setSql(
        QStringLiteral("select 12.50::numeric(12,2) JE0000, 7 SL0000, date '2024-03-05' RQ0000, "
                       "timestamp '2024-03-05 10:30:00' SJ0000, 'abc'::text BZ0000, "
                       "null::numeric(12,2) KZ0000"));
    q.open();
    // The pointer is returned so a test row can call setValue on the opened set in one expression.
    return &q;
}

// Text typed into a field is converted to the field's kind: a blank money value becomes NULL,
// "3.00" is taken as the integer 3, and KZ0000 converts as money although every row holds NULL.
void TestDataSet::typedFieldsTakeWhatTheyHold_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QString>("stored"); // the value as text; "NULL" for none
    QTest::newRow("money from text") << "JE0000" << QVariant(QStringLiteral(" 3.5 ")) << "3.5";
    QTest::newRow("money, a negative") << "JE0000" << QVariant(QStringLiteral("-5")) << "-5";
    QTest::newRow("money blank is no value")
        << "JE0000" << QVariant(QStringLiteral("  ")) << "NULL";
    QTest::newRow("integer from text") << "SL0000" << QVariant(QStringLiteral("42")) << "42";
    QTest::newRow("integer written with decimals")
        << "SL0000" << QVariant(QStringLiteral("3.00")) << "3";
    QTest::newRow("date from text")
        << "RQ0000" << QVariant(QStringLiteral("2024-04-01")) << "2024-04-01";
    QTest::newRow("text takes anything")
        << "BZ0000" << QVariant(QStringLiteral("'; drop")) << "'; drop";
    QTest::newRow("all-NULL money column") << "KZ0000" << QVariant(QStringLiteral("8")) << "8";
}

void TestDataSet::typedFieldsTakeWhatTheyHold()
{
    QFETCH(QString, field);
    QFETCH(QVariant, typed);
    QFETCH(QString, stored);
    DataSet q;
    openTyped(q)->setValue(field, typed);
    const QVariant v = q.value(field);
    // NULL is compared as the text "NULL" so one string column can hold both cases.
    QCOMPARE(v.isNull() ? QStringLiteral("NULL") : v.toString(), stored);
}

// A refused value gives a message made of the field name, a full-width colon, the typed text in
// quotes and a wording that depends on the field's kind: number, date, or date and time.
void TestDataSet::typedFieldsRefuseWhatTheyCannotHold_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("money") << "JE0000"
                           << "abc"
                           << "JE0000：'abc' 不是有效的数值";
    QTest::newRow("money with a unit") << "JE0000"
                                       << "12元"
                                       << "JE0000：'12元' 不是有效的数值";
    QTest::newRow("money with two points") << "JE0000"
                                           << "1.2.3"
                                           << "JE0000：'1.2.3' 不是有效的数值";
    QTest::newRow("integer with a fraction") << "SL0000"
                                             << "3.5"
                                             << "SL0000：'3.5' 不是有效的数值";
    QTest::newRow("date") << "RQ0000"
                          << "明天"
                          << "RQ0000：'明天' 不是有效的日期";
    QTest::newRow("timestamp") << "SJ0000"
                               << "x"
                               << "SJ0000：'x' 不是有效的日期时间";
    QTest::newRow("all-NULL money column") << "KZ0000"
                                           << "abc"
                                           << "KZ0000：'abc' 不是有效的数值";
}

void TestDataSet::typedFieldsRefuseWhatTheyCannotHold()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    DataSet q;
    openTyped(q);
    const QVariant before = q.value(field);
    QSignalSpy changes(&q, &DataSet::valueChanged);
    try {
        q.setValue(field, typed);
        QFAIL("the value was taken");
    } catch (const FieldValueError &e) {
        QCOMPARE(e.text(), message);
        QCOMPARE(e.typedText(), typed);
        // textFor swaps the field name for the given label and keeps everything from the
        // full-width colon on.
        QCOMPARE(e.textFor(QStringLiteral("剔除金额")),
                 QStringLiteral("剔除金额") + message.mid(message.indexOf(u'：')));
    }
    // After a refusal the field keeps its value, the row is not modified and valueChanged is never
    // emitted.
    QCOMPARE(q.value(field), before); // kept as it was
    QVERIFY(!q.isModified());
    QCOMPARE(changes.size(), 0);
}

void TestDataSet::filterLimitsTheRecords()
{
    DataSet q;
    q.setSql(QStringLiteral("select ZYID00, JE0000 from ZY_T order by ZYID00"));
    q.open();
    // The filter hides ID 2, whose amount is -0.01.
    q.setFilter([](const DataSetRecord &r) { return r.value(QStringLiteral("JE0000")).toDouble() > 0; });
    QCOMPARE(q.recordCount(), 3);
    QList<int> ids;
    for (q.first(); !q.eof(); q.next())
        ids << q.value(QStringLiteral("ZYID00")).toInt();
    QCOMPARE(ids, (QList<int>{1, 3, 4}));
    // rowAt maps a position among the visible rows to the loaded row: position 1 is loaded row 2
    // (ID 3). positionOf(1) is -1 because loaded row 1 (ID 2) is hidden.
    QCOMPARE(q.rowAt(1), 2);
    QCOMPARE(q.positionOf(1), -1);
    q.clearFilter();
    QCOMPARE(q.recordCount(), 4);
    QCOMPARE(q.currentPosition(), 0); // the filter's removal starts at the first row again
    // removing a filter that is not there changes nothing: no move, no reset
    q.moveTo(2);
    QSignalSpy moves(&q, &DataSet::afterMove);
    QSignalSpy resets(&q, &DataSet::rowsReset);
    q.clearFilter();
    QCOMPARE(q.currentPosition(), 2);
    QCOMPARE(moves.size() + resets.size(), 0);
}

void TestDataSet::displayFormats()
{
    DataSet q;
    // The format is set before the statement and by the lowercase name, and still applies to
    // JE0000 after open; XM0000 has no format and shows its text.
    q.setDisplayFormat(QStringLiteral("je0000"), MoneyFormat);
    q.setSql(QStringLiteral("select JE0000, XM0000 from ZY_T order by ZYID00"));
    q.open();
    QCOMPARE(q.displayText(QStringLiteral("JE0000")), QStringLiteral("1,234.50"));
    QCOMPARE(q.displayText(QStringLiteral("XM0000")), QStringLiteral("张三"));
    // moveTo(2) is ID 3, shown as 99,999,999.99; moveTo(1) is ID 2, shown as -0.01.
    q.moveTo(2);
    QCOMPARE(q.displayText(QStringLiteral("JE0000")), QStringLiteral("99,999,999.99"));
    q.moveTo(1);
    QCOMPARE(q.displayText(QStringLiteral("JE0000")), QStringLiteral("-0.01"));
}

void TestDataSet::modelShowsDisplayTexts()
{
    DataSet q;
    q.setDisplayFormat(QStringLiteral("JE0000"), MoneyFormat);
    // The model follows the DataSet: open resets it, the header shows the field name as the server
    // reports it, DisplayRole gives the formatted text and EditRole the Decimal.
    DataSetModel model(&q);
    q.setSql(QStringLiteral("select ZYID00, JE0000 from ZY_T order by ZYID00"));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    q.open();
    QVERIFY(reset.count() >= 1);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("je0000"));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("99,999,999.99"));
    QCOMPARE(model.data(model.index(2, 1), Qt::EditRole).value<Decimal>(), *Decimal::parse(u"99999999.99"));
    // setData is refused until setEditable(true).
    QVERIFY(!model.setData(model.index(0, 1), 1));
    model.setEditable(true);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(0, 1), QStringLiteral("7")));
    QCOMPARE(changed.count(), 1);
    // "7" is stored as an amount and shown with MoneyFormat as 7.00; the edit marks row 0 modified
    // and emits one dataChanged.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("7.00"));
    QVERIFY(q.isRowModified(0));
}

void TestDataSet::openOfStatementWithoutRowsRaises()
{
    DataSet q;
    // open needs a statement that returns rows, so this update raises; execute runs it, and where
    // false touches no row.
    q.setSql(QStringLiteral("update ZY_T set BZ0000 = BZ0000 where false"));
    QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    q.execute();
    QCOMPARE(q.rowsAffected(), 0);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
