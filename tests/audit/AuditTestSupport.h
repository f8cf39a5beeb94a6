#pragma once

#include "app/ui/Messages.h"
#include "common/RecordedMessages.h"
#include "db/DataSet.h"
#include "db/SystemClock.h"

#include <QDateTime>
#include <QStringList>

// What the audit window tests share: the texts shown, a clock on the last day of the
// fixtures' month, the answer given to the questions, a column of a data set.

inline QStringList messageTexts()
{
    QStringList out;
    for (const ShownMessage &m : shownMessages())
        out << m.text;
    return out;
}

class FixedClock : public SystemClock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 31), QTime(9, 0)); }
    bool set(const QDateTime &) override { return false; }
};

// The answer to the questions with a Cancel button; recorded with the other messages.
inline Answer nextAnswer = Answer::No;
inline Answer answerQuestion(const ShownMessage &message)
{
    shownMessages().append(message);
    return nextAnswer;
}

// The values of a field in the order the data set shows its records.
inline QStringList column(DataSet &q, const QString &field)
{
    QStringList out;
    for (int p = 0; p < q.recordCount(); ++p)
        out << q.valueAt(q.rowAt(p), q.fieldIndex(field)).toString();
    return out;
}
