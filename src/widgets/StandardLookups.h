#pragma once

#include <QString>

class TInputEditBDE;

// The lookups every audit, analysis and report window offers, each with its list columns in
// one place. The chosen row's values come in the order of the list columns: the code, the
// name, then the id (see LookupIdColumn).
enum class LookupSource
{
    Department,  // clinical departments of BM_BMBM00
    Ward,        // wards of BM_BMBM00
    Staff,       // employees (doctors) of BM_YGBM00
    ChargeItem,  // charge items (vw_yb_xmcx)
    Drug,        // drugs (vw_yb_ypcx)
    AuditReason, // the reasons of abnormal audit results (YB_SHJGYY)
};

// Sets the edit's table, list columns, searched fields, list length and search mode.
void ConfigureLookup(TInputEditBDE *edit, LookupSource source);

// The column of the chosen row's values that holds the row's id (-1: the source has none),
// and the one shown in the field once a row is chosen.
int LookupIdColumn(LookupSource source);
int LookupNameColumn(LookupSource source);
