// Twenty workstations at once on one database: inpatient and outpatient saves, stay lists and
// report runs side by side for a bounded time. What must hold afterwards: no session met a
// deadlock or any other error, every stay and visit holds the rows of exactly one committed save
// (none half-written, none mixed from two), the shared reasons' use counts add up to the abnormal
// results of the committed saves (no lost or doubled count), and every report run had a number of
// its own, found its own rows and left none behind.
#include "LoadDriver.h"

#include "common/TestDatabase.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

class TestConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void concurrentSessionsKeepEveryRow();

private:
    TestDatabase m_database;
    LoadOptions m_options;
};

void TestConcurrency::initTestCase()
{
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QStringList fixture = LoadFixture(m_options.stays);
    fixture.prepend(QStringLiteral("set search_path=vm_hospital,oracle,public"));
    QVERIFY2(m_database.exec(QStringList{fixture.join(QStringLiteral(";\n"))}, &error),
             qPrintable(error));
    // A bounded run; RZ_LOAD_SECONDS makes it longer by hand.
    m_options.seconds = qEnvironmentVariableIntValue("RZ_LOAD_SECONDS");
    if (m_options.seconds <= 0)
        m_options.seconds = 12;
}

void TestConcurrency::concurrentSessionsKeepEveryRow()
{
    const LoadOutcome out = RunLoad(m_database.superuser(), m_options);
    QVERIFY2(out.errors.isEmpty(), qPrintable(out.errors.mid(0, 5).join(QLatin1Char('\n'))));
    QVERIFY(out.millis.value(QStringLiteral("save")).size() >= size_t(m_options.sessions));
    QVERIFY(out.millis.value(QStringLiteral("visit save")).size() >= size_t(m_options.sessions));
    QVERIFY(!out.runNumbers.isEmpty());
    QVERIFY(!out.millis.value(QStringLiteral("stay list")).empty());

    // Every stay and every visit holds the rows of one committed save, whole.
    QHash<qint64, QSet<qint64>> savedSerials[2]; // [0] stays, [1] visits
    int abnormal = 0;
    for (const LoadSave &s : out.committedSaves) {
        savedSerials[s.visit ? 1 : 0][s.stay].insert(s.serial);
        abnormal += s.abnormalRows;
    }
    QSqlDatabase check =
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("check"));
    {
        const ConnectionSettings su = m_database.superuser();
        check.setHostName(su.host);
        check.setPort(su.port);
        check.setDatabaseName(m_database.name());
        check.setUserName(su.user);
        check.setPassword(su.password);
        QVERIFY2(check.open(), qPrintable(check.lastError().text()));
        QSqlQuery q(check);
        q.exec(QStringLiteral("set search_path=vm_hospital,oracle,public"));
        // kind 1 charge lines, 0 drug lines, 2 drug requests (results only)
        const QString linesOf[2] = {
            QStringLiteral(
                "select 1, XMBH00, SHJG00, TCJE00 from ZY_FYMX00 where ZYID00 = %1 "
                "union all select 0, m.YPNM00, m.SHJG00, m.TCJE00 from YF_ZYCFMX m "
                "join YF_ZYCF00 c on c.CFLSH0 = m.CFLSH0 where c.ZYID00 = %1 "
                "union all select 2, YPNM00, SHJG00, null from YF_YZYPSQ where ZYID00 = %1 "
                "order by 1, 2"),
            QStringLiteral("select 1, XMBH00, SHJG00, TCJE00 from SF_FYMX00 where GHID00 = %1 "
                           "union all select 0, m.YPNM00, m.SHJG00, m.TCJE00 from YF_MZCFMX m "
                           "join YF_MZCF00 c on c.CFLSH0 = m.CFLSH0 where c.GHID00 = %1 "
                           "order by 1, 2")};
        const QString resultOf[2] = {
            QStringLiteral("select SHJG00 from ZY_BRXXB0 where ZYID00 = %1"),
            QStringLiteral("select SHJG00 from SF_BRXXB0 where GHID00 = %1")};
        for (int kind = 0; kind < 2; ++kind) {
            for (qint64 stay = 1; stay <= m_options.stays; ++stay) {
                const QString id = QString::number(stay);
                const QString what = QStringLiteral("%1 %2").arg(
                    kind ? QStringLiteral("visit") : QStringLiteral("stay"), id);
                QVERIFY(q.exec(linesOf[kind].arg(id)));
                QList<std::tuple<int, qint64, QString, QVariant>> rows;
                while (q.next())
                    rows.append({q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toString(),
                                 q.value(3)});
                QCOMPARE(rows.size(), kind ? 7 : 10);
                QVERIFY(q.exec(resultOf[kind].arg(id)));
                QVERIFY(q.next());
                const QString stayResult = q.value(0).toString();
                if (!savedSerials[kind].contains(stay)) {
                    for (const auto &r : rows)
                        QVERIFY2(std::get<2>(r).isEmpty(),
                                 qPrintable(what + QStringLiteral(" was never saved")));
                    QVERIFY(stayResult.isEmpty());
                    continue;
                }
                // The deducted amount of the first charge item tells which save wrote it.
                const auto first = std::find_if(rows.begin(), rows.end(), [](const auto &r) {
                    return std::get<0>(r) == 1 && std::get<1>(r) == 5001;
                });
                QVERIFY(first != rows.end());
                const qint64 serial = qRound64(std::get<3>(*first).toDouble() * 100);
                QVERIFY2(savedSerials[kind][stay].contains(serial),
                         qPrintable(QStringLiteral("%1 holds save %2, which never committed")
                                        .arg(what)
                                        .arg(serial)));
                QHash<QPair<int, qint64>, LoadExpectedLine> expected;
                for (const LoadExpectedLine &l : LoadSaveLines(serial))
                    expected.insert({l.kind, l.item}, l);
                for (const auto &[lineKind, item, result, deducted] : rows) {
                    const LoadExpectedLine l = expected.value({lineKind == 2 ? 0 : lineKind, item});
                    QCOMPARE(result, l.result);
                    if (lineKind != 2)
                        QCOMPARE(deducted.toDouble(), l.deducted);
                }
                QCOMPARE(stayResult, LoadStayResult(serial));
            }
        }

        // The reasons' use counts: one per abnormal result of every committed save.
        QVERIFY(q.exec(QStringLiteral("select coalesce(sum(SYCS00), 0) from YB_SHJGYY")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), abnormal);

        // Report runs: numbers never shared, each run found its own rows, none left behind.
        const QSet<qint64> distinct(out.runNumbers.begin(), out.runNumbers.end());
        QCOMPARE(distinct.size(), out.runNumbers.size());
        for (int rows : out.rowsPerRun)
            QCOMPARE(rows, out.rowsPerRun.first());
        QVERIFY(out.rowsPerRun.first() > 0);
        QVERIFY(q.exec(QStringLiteral("select count(*) from BM_YYSFTJ")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
    check.close();
    check = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    qInfo("%d sessions, %d s: %zu stay saves, %zu visit saves, %zu stay lists, %zu report runs, "
          "%d abnormal results",
          m_options.sessions, m_options.seconds, out.millis.value(QStringLiteral("save")).size(),
          out.millis.value(QStringLiteral("visit save")).size(),
          out.millis.value(QStringLiteral("stay list")).size(),
          out.millis.value(QStringLiteral("report")).size(), abnormal);
}

QTEST_GUILESS_MAIN(TestConcurrency)
#include "tst_concurrency.moc"
