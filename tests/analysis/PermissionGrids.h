#pragma once
// Reading and moving the rights windows' grids in tests: a column's values in the grid's
// order, and the move to the row holding a value.
#include "db/DataSet.h"

#include <QString>
#include <QStringList>

inline QStringList column(const DataSet &q, const QString &field)
{
    QStringList out;
    const int f = q.fieldIndex(field);
    for (int p = 0; p < q.recordCount(); ++p)
        out << q.valueAt(q.rowAt(p), f).toString().trimmed();
    return out;
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

inline bool moveToValue(DataSet *q, const QString &field, const QString &value)
{
    const int f = q->fieldIndex(field);
    for (int p = 0; p < q->recordCount(); ++p) {
        if (q->valueAt(q->rowAt(p), f).toString().trimmed() == value)
            return q->moveTo(p);
    }
    return false;
}
