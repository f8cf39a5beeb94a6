#pragma once

// What the benchmarks share: statements as psql runs them, times in milliseconds, medians.
#include "db/Connections.h"
#include "db/Statement.h"

#include <QElapsedTimer>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace bench {

// The demo database `database` on the server the tests' variables name (RZ_TEST_PGHOST,
// RZ_TEST_PGPORT, RZ_TEST_PGUSER, RZ_TEST_PGPASSWORD), through QPSQL.
inline ConnectionSettings DemoConnection(const QString &database)
{
    ConnectionSettings s;
    s.driver = QStringLiteral("QPSQL");
    s.host = qEnvironmentVariable("RZ_TEST_PGHOST");
    s.port = qEnvironmentVariableIntValue("RZ_TEST_PGPORT");
    s.user = qEnvironmentVariable("RZ_TEST_PGUSER");
    s.password = qEnvironmentVariable("RZ_TEST_PGPASSWORD");
    s.serverName = database;
    return s;
}

// A bound value written as a PostgreSQL literal.
inline QString Literal(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::QString)
        return u'\'' + value.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
    return value.toString();
}

// The PostgreSQL text with its binds written in, for psql: the longest names first, so that
// a name is never taken for a part of a longer one (:QCZRQ0 and :QCZRQ).
inline QString LiteralText(const Statement &st)
{
    QString text = st.text();
    QList<Statement::Bind> binds = st.binds();
    std::sort(binds.begin(), binds.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (const auto &[name, value] : binds)
        text.replace(u':' + name, Literal(value));
    return text;
}

inline double Millis(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
