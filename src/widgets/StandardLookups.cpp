/*
 * Fills a TInputEditBDE's lookup from a LookupSource. ConfigureLookup clears the edit's query
 * option and dispatches on the source. The two shared helpers set the table, the list fields, the
 * field each kind of typed code is matched against, the list length and the starting search field.
 * ConfigureLookup then applies the same search mode and Enter setting to every source.
 * LookupIdColumn and LookupNameColumn give positions in the field order added here, so the two
 * must change together.
 */
#include "widgets/StandardLookups.h"

#include "widgets/InputEditBDE.h"

namespace {

void department(TInputEditBDE *e, const QString &kind)
{
    // QueryOption returns a reference, so every assignment below changes the edit's own option.
    TQueryOption &o = e->QueryOption();
    o.TableName = QStringLiteral("BM_BMBM00");
    o.addField(QStringLiteral("BH0000"), QStringLiteral("部门编号"), 20, true);
    o.addField(QStringLiteral("BMMC00"), QStringLiteral("部门名称"), 40, true);
    o.addField(QStringLiteral("BMBH00"), QString(), 15, true); // the id: no title, not shown
    o.addField(QStringLiteral("PYSM00"), QStringLiteral("拼音码"), 40, true);
    o.addField(QStringLiteral("WBSM00"), QStringLiteral("五笔码"), 40, true);
    // Typed text is matched by code in BH0000, by name in BMMC00, and by the two input codes in
    // PYSM00 and WBSM00.
    o.InputFieldBM = QStringLiteral("BH0000");
    o.InputFieldMC = QStringLiteral("BMMC00");
    o.InputFieldPYM = QStringLiteral("PYSM00");
    o.InputFieldWBM = QStringLiteral("WBSM00");
    o.RecordNumber = 30;
    // kind is matched against BMXZ00: ConfigureLookup passes "0" for departments and "9" for
    // wards.
    o.addFilterValue(QStringLiteral("BMXZ00"), kind);
    e->setInputFieldIndex(svBM);
}

// Shared by charge items and drugs. The list holds code, name, a hidden id, then the two input
// codes, so the id sits at index 2 as LookupIdColumn expects. The search starts on the name field
// and the list is 500 wide.
void item(TInputEditBDE *e, const QString &table, const QString &code, const QString &codeTitle,
          const QString &name, const QString &nameTitle, const QString &id)
{
    TQueryOption &o = e->QueryOption();
    o.TableName = table;
    o.addField(code, codeTitle, 20, true);
    o.addField(name, nameTitle, 50, true);
    // The false flag keeps the id out of the visible list while it still comes back with the
    // chosen row.
    o.addField(id, QString(), 10, false);
    o.addField(QStringLiteral("PYSM00"), QStringLiteral("拼音码"), 15, true);
    o.addField(QStringLiteral("WBSM00"), QStringLiteral("五笔码"), 15, true);
    o.InputFieldBM = code;
    o.InputFieldMC = name;
    o.InputFieldPYM = QStringLiteral("PYSM00");
    o.InputFieldWBM = QStringLiteral("WBSM00");
    o.RecordNumber = 100;
    e->setDispWinWidth(500);
    e->setInputFieldIndex(svMC);
    e->setToolTip(QStringLiteral("F2匹配值设置"));
}

} // namespace

void ConfigureLookup(TInputEditBDE *edit, LookupSource source)
{
    // Starts from a default option so each call configures the edit afresh, whatever it was set to
    // before.
    edit->QueryOption() = TQueryOption();
    switch (source) {
    case LookupSource::Department:
        department(edit, QStringLiteral("0"));
        break;
    case LookupSource::Ward:
        department(edit, QStringLiteral("9"));
        break;
    case LookupSource::Staff: {
        TQueryOption &o = edit->QueryOption();
        o.TableName = QStringLiteral("BM_YGBM00");
        o.addField(QStringLiteral("XKH000"), QStringLiteral("胸挂号"), 15, true);
        o.addField(QStringLiteral("ZWXM00"), QStringLiteral("姓名"), 20, true);
        // YGBH00 is the third field (index 2), hidden like the item ids.
        o.addField(QStringLiteral("YGBH00"), QString(), 20, false);
        o.addField(QStringLiteral("PYSM00"), QStringLiteral("拼音码"), 20, true);
        o.addField(QStringLiteral("WBSM00"), QStringLiteral("五笔码"), 20, true);
        o.InputFieldBM = QStringLiteral("XKH000");
        o.InputFieldMC = QStringLiteral("ZWXM00");
        o.InputFieldPYM = QStringLiteral("PYSM00");
        o.InputFieldWBM = QStringLiteral("WBSM00");
        o.RecordNumber = 30;
        edit->setInputFieldIndex(svBM);
        break;
    }
    case LookupSource::ChargeItem:
        item(edit, QStringLiteral("vw_yb_xmcx"), QStringLiteral("BH0000"),
             QStringLiteral("项目编号"), QStringLiteral("XMMC00"), QStringLiteral("项目名称"),
             QStringLiteral("SFXMID"));
        break;
    case LookupSource::Drug:
        item(edit, QStringLiteral("vw_yb_ypcx"), QStringLiteral("YPBM00"),
             QStringLiteral("药品编号"), QStringLiteral("YPMC00"), QStringLiteral("药品名称"),
             QStringLiteral("YPNM00"));
        break;
    case LookupSource::AuditReason: {
        TQueryOption &o = edit->QueryOption();
        o.TableName = QStringLiteral("YB_SHJGYY");
        o.addField(QStringLiteral("SHJGYY"), QStringLiteral("审核原因"), 50, true);
        // The source has a single field, so all four search kinds match SHJGYY. Its value is both
        // the code and the name, and there is no id (LookupIdColumn gives -1).
        o.InputFieldBM = o.InputFieldMC = o.InputFieldPYM = o.InputFieldWBM =
            QStringLiteral("SHJGYY");
        o.RecordNumber = 20;
        edit->setDispWinWidth(200);
        edit->setInputFieldIndex(svBM);
        break;
    }
    }
    // Applied after the switch, so every source gets the same search mode and Enter setting.
    edit->setPPFX(pvXHPP);
    edit->setEnterBh(false);
}

int LookupIdColumn(LookupSource source)
{
    // Index 2 is the third field added in ConfigureLookup: BMBH00, YGBH00, SFXMID or YPNM00.
    // AuditReason adds only one field.
    return source == LookupSource::AuditReason ? -1 : 2;
}

int LookupNameColumn(LookupSource source)
{
    // The name is the second field for every source except AuditReason, whose single field is also
    // shown as the name.
    return source == LookupSource::AuditReason ? 0 : 1;
}
