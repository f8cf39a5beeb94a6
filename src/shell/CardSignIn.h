#pragma once

#include "services/CardReader.h"

#include <QString>

// The staff card sign-in the login and the log-out dialogs share: the card is read
// (ReadStaffCard) and its holder's login name looked up.
struct CardHolder
{
    StaffCard card;
    QString loginName; // BM_YGBM00.XKH000, trimmed; empty when the holder has no staff row
    bool hasStaffRow = false;
};

// True when a valid staff card was read: `holder` then has the card and the holder's login
// name. False when no valid card was read (the reason has been shown), or while another card
// read is still waiting for the interface program (the dialogs' timers go on ticking during
// that wait): that call does nothing.
bool ReadCardHolder(CardHolder &holder);
