#pragma once

#include "app/ui/Messages.h"

#include <QList>

// The message boxes the program would have shown, recorded instead: a test sets
// SetMessagePresenter(recordMessage) and reads shownMessages(). Questions are answered Yes.
inline QList<ShownMessage> &shownMessages()
{
    static QList<ShownMessage> messages;
    return messages;
}

inline bool recordMessage(const ShownMessage &message)
{
    shownMessages().append(message);
    return true;
}
