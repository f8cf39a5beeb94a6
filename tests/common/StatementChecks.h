#pragma once

#include "db/Statement.h"

#include <QTest>
#include <QVariantList>

// Compares a built statement with the text it must have and the values it must bind, in
// their order. Use inside a test function; a failure ends the check at the first mismatch.
inline void CompareStatement(const Statement &statement, const QString &text,
                             const QVariantList &binds)
{
    QCOMPARE(statement.text(), text);
    QCOMPARE(statement.binds().size(), binds.size());
    for (qsizetype i = 0; i < binds.size(); ++i)
        QCOMPARE(statement.binds().at(i).second, binds.at(i));
}
