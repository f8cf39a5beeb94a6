// Pre-audit rules at demo scale: the suggestions for the stays with the most cost lines and
// for the largest one with its lines doubled (the goal: a stay of 200 lines or more in 50 ms
// or less), the risk order of a month's stay
// list, and the rule window's agreement over three months of audited stays.
//
// Run against a database made by db/postgres/install (default name rz_demo) on the server
// named by RZ_TEST_PGHOST / RZ_TEST_PGPORT / RZ_TEST_PGUSER / RZ_TEST_PGPASSWORD:
//   bench_preaudit [database]
#include "BenchSupport.h"
#include "audit/InpatientAuditStatements.h"
#include "audit/PreAuditStatements.h"
#include "db/Connections.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/SqlDialect.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString database = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rz_demo");
    TfrmDB module;
    module.openMain(bench::DemoConnection(database));
    const SqlDialect &dialect = PostgresSql();

    // the twenty stays with the most cost lines
    DataSet q(MainAlias);
    q.setSql(QStringLiteral("select ZYID00, count(*) N from vw_zy_ybfymx group by ZYID00 "
                            "order by count(*) desc, ZYID00 limit 20"));
    q.open();
    std::vector<std::pair<QVariant, int>> stays;
    for (q.first(); !q.eof(); q.next())
        stays.emplace_back(q.value(QStringLiteral("ZYID00")), q.value(QStringLiteral("N")).toInt());
    if (stays.empty()) {
        std::printf("no stays\n");
        return 1;
    }
    std::vector<double> times;
    int flagged = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto &[id, lines] : stays) {
            QElapsedTimer t;
            t.start();
            DataSet flags(MainAlias);
            flags.open(PreAuditFlagsStatement(id));
            times.push_back(bench::Millis(t));
            if (round == 0)
                flagged += flags.recordCount();
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("suggestions for one stay (%d to %d cost lines, 20 stays x 3): median %.1f ms, "
                "max %.1f ms, %d suggestions\n",
                stays.back().second, stays.front().second, times[times.size() / 2], times.back(),
                flagged);

    // The largest stay with every charge line twice (more than 200 lines, and a daily limit
    // broken by every daily item), in a transaction that is rolled back.
    {
        QSqlDatabase db = ConnectionOf(MainAlias);
        db.transaction();
        QSqlQuery copy(db);
        copy.prepare(QStringLiteral(
            "insert into ZY_FYMX00 (MXID00,DJH000,ZYID00,XMBH00,XMMC00,XMDJ00,XMSL00,HJJE00,ZFBL00,"
            "YPBZ00,CZRQ00) select MXID00+1000000000000,DJH000,ZYID00,XMBH00,XMMC00,XMDJ00,XMSL00,"
            "HJJE00,ZFBL00,YPBZ00,CZRQ00 from ZY_FYMX00 where ZYID00=:id"));
        copy.bindValue(QStringLiteral(":id"), stays.front().first);
        if (!copy.exec()) {
            std::printf("%s\n", qPrintable(copy.lastError().text()));
            return 1;
        }
        DataSet count(MainAlias);
        count.setSql(QStringLiteral("select count(*) N from vw_zy_ybfymx where ZYID00=") +
                     stays.front().first.toString());
        count.open();
        std::vector<double> doubled;
        int suggestions = 0;
        for (int round = 0; round < 20; ++round) {
            QElapsedTimer t;
            t.start();
            DataSet flags(MainAlias);
            flags.open(PreAuditFlagsStatement(stays.front().first));
            doubled.push_back(bench::Millis(t));
            suggestions = flags.recordCount();
        }
        db.rollback();
        std::printf(
            "suggestions for one stay of %d cost lines (x 20): median %.1f ms, max %.1f ms, "
            "%d suggestions\n",
            count.value(QStringLiteral("N")).toInt(), bench::Median(doubled),
            *std::max_element(doubled.begin(), doubled.end()), suggestions);
    }

    q.close();
    q.setSql(QStringLiteral("select max(CYRQ00) as D from vw_yb_zyfyd0"));
    q.open();
    const QDate last = QDate::fromString(q.text(QStringLiteral("D")), QStringLiteral("yyyyMMdd"));
    DataSet categories(MainAlias);
    categories.open(FeeCategoryStatement());
    QString category;
    for (categories.first(); !categories.eof(); categories.next())
        category = categories.text(QStringLiteral("FBBH00"));
    StayListConditions c;
    c.feeCategory = category;
    c.dateFrom = last.addMonths(-1).toString(QStringLiteral("yyyyMMdd"));
    c.dateTo = last.toString(QStringLiteral("yyyyMMdd"));
    QElapsedTimer t;
    t.start();
    DataSet risk(MainAlias);
    risk.open(RiskOrderStatement(c, dialect));
    std::printf("risk order of a month's stay list: %d stays, %.1f ms\n", risk.recordCount(),
                bench::Millis(t));
    t.restart();
    DataSet precision(MainAlias);
    precision.open(RulePrecisionStatement(last.addMonths(-3).toString(QStringLiteral("yyyyMMdd")),
                                          last.toString(QStringLiteral("yyyyMMdd"))));
    std::printf("agreement per rule over three months: %d rules, %.1f ms\n",
                precision.recordCount(), bench::Millis(t));
    return 0;
}
