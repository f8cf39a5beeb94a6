/*
 * Reads a staff card, then looks up its holder's login name through the data module's command
 * query.
 */
#include "shell/CardSignIn.h"

#include "db/DataModule.h"
#include "db/DataSet.h"
#include "shell/TfrmLogin.h"

bool ReadCardHolder(CardHolder &holder)
{
    // Cleared first, so a failed read leaves no earlier holder.
    holder = CardHolder();
    if (!ReadStaffCard(holder.card))
        return false;
    DataSet &q = frmDB().qryCmd();
    q.open(CardHolderStatement(q.dialect(), holder.card.operatorId));
    holder.hasStaffRow = !q.isEmpty();
    if (holder.hasStaffRow)
        holder.loginName = q.text(QStringLiteral("XKH000")).trimmed();
    q.close();
    return true;
}
