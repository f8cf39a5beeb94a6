#pragma once

#include "widgets/InputEditBDE.h"

// A lookup edit over the charge items (vw_yb_xmcx): code, name, id (hidden), pinyin and wubi
// columns, 100 rows, a 500-pixel popup, typing in the given input field.
inline void SetUpItemLookup(TInputEditBDE &edit, TSRMValue inputField)
{
    TQueryOption &o = edit.QueryOption();
    o.TableName = QStringLiteral("vw_yb_xmcx");
    o.addField(QStringLiteral("BH0000"), QStringLiteral("项目编号"), 20, true);
    o.addField(QStringLiteral("XMMC00"), QStringLiteral("项目名称"), 50, true);
    o.addField(QStringLiteral("SFXMID"), QString(), 10, false);
    o.addField(QStringLiteral("PYSM00"), QStringLiteral("拼音码"), 15, true);
    o.addField(QStringLiteral("WBSM00"), QStringLiteral("五笔码"), 15, true);
    o.InputFieldBM = QStringLiteral("BH0000");
    o.InputFieldMC = QStringLiteral("XMMC00");
    o.InputFieldPYM = QStringLiteral("PYSM00");
    o.InputFieldWBM = QStringLiteral("WBSM00");
    o.RecordNumber = 100;
    edit.setInputFieldIndex(inputField);
    edit.setDispWinWidth(500);
}
