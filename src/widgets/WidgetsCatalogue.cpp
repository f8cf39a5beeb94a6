// The shared widgets' part of the statement catalogue (see db/StatementCatalogue.h): the
// lookup edit's list and the stored grid layouts.
#include "db/StatementCatalogue.h"
#include "widgets/GridLayouts.h"
#include "widgets/LookupStatements.h"

namespace {

// A lookup over the charge items as the audit windows set it up: code, name, hidden id,
// pinyin and wubi codes.
LookupQuery itemLookup(TSRMValue inputField, TPPFXValue ppfx)
{
    // option is the TQueryOption the edit would hold. inputField and ppfx are the starting search
    // field and the search mode each catalogue entry varies.
    LookupQuery q;
    TQueryOption &o = q.option;
    o.TableName = QStringLiteral("vw_yb_xmcx");
    o.addField(QStringLiteral("BH0000"), QStringLiteral("项目编号"), 20, true);
    o.addField(QStringLiteral("XMMC00"), QStringLiteral("项目名称"), 50, true);
    // The hidden id carries its own field name as title, unlike ConfigureLookup, which leaves the
    // title empty.
    o.addField(QStringLiteral("SFXMID"), QStringLiteral("SFXMID"), 10, false);
    o.addField(QStringLiteral("PYSM00"), QStringLiteral("拼音码"), 15, true);
    o.addField(QStringLiteral("WBSM00"), QStringLiteral("五笔码"), 15, true);
    o.InputFieldBM = QStringLiteral("BH0000");
    o.InputFieldMC = QStringLiteral("XMMC00");
    o.InputFieldPYM = QStringLiteral("PYSM00");
    o.InputFieldWBM = QStringLiteral("WBSM00");
    o.RecordNumber = 100;
    q.inputField = inputField;
    q.ppfx = ppfx;
    return q;
}

// A lookup over the wards: a filter, an order field and a descending second order.
LookupQuery wardLookup()
{
    LookupQuery q;
    TQueryOption &o = q.option;
    o.TableName = QStringLiteral("BM_BMBM00");
    o.addField(QStringLiteral("BH0000"), QStringLiteral("部门编号"), 20, true);
    o.addField(QStringLiteral("BMMC00"), QStringLiteral("部门名称"), 40, true);
    // The pinyin and wubi search fields are named without being list fields here; PYSM00 is shown
    // as the memo instead.
    o.addField(QStringLiteral("BMBH00"), QStringLiteral("BMBH00"), 15, true);
    o.InputFieldBM = QStringLiteral("BH0000");
    o.InputFieldMC = QStringLiteral("BMMC00");
    o.InputFieldPYM = QStringLiteral("PYSM00");
    o.InputFieldWBM = QStringLiteral("WBSM00");
    o.MemoFieldName = QStringLiteral("PYSM00");
    o.DisplayMemo = true;
    // The filter is given as a ready condition string rather than through addFilterValue.
    o.FilterStr = QStringLiteral("BMXZ00='9'");
    o.RecordNumber = 30;
    q.orderField = QStringLiteral("FLAG00");
    q.orderField1 = QStringLiteral("BMBH00");
    q.inputField = svPYM;
    q.ppfx = pvQHPP;
    return q;
}

// Adds named statements built with the catalogue's dialect. Each entry's name describes the case
// its inputs cover, and adding, renaming or changing an entry changes what the catalogue holds
// under that name.
void addWidgetsStatements(StatementCatalogue &c)
{
    const SqlDialect &d = c.dialect();

    c.add(QStringLiteral("LookupListStatement/name, from the start"),
          LookupListStatement(itemLookup(svMC, pvXHPP), QStringLiteral("阿莫西林"), d));
    c.add(QStringLiteral("LookupListStatement/digits typed in the name field"),
          LookupListStatement(itemLookup(svMC, pvXHPP), QStringLiteral("1203"), d));
    c.add(QStringLiteral("LookupListStatement/all codes, anywhere"),
          LookupListStatement(itemLookup(svALL, pvQHPP), QStringLiteral("AMX"), d));
    c.add(QStringLiteral("LookupListStatement/in order"),
          LookupListStatement(itemLookup(svWBM, pvWQPP), QStringLiteral("ab'c"), d));
    c.add(QStringLiteral("LookupListStatement/filtered and ordered, anywhere"),
          LookupListStatement(wardLookup(), QStringLiteral("nk"), d));
    LookupQuery unlimited = itemLookup(svBM, pvXHPP);
    // Only the database type changes from the item lookup, and the entry name ties that type to a
    // statement without a row limit.
    unlimited.dataBaseType = dvOther;
    c.add(QStringLiteral("LookupListStatement/no row limit"),
          LookupListStatement(unlimited, QStringLiteral("12"), d));
    c.add(QStringLiteral("LookupDirectStatement"),
          LookupDirectStatement(itemLookup(svBM, pvXHPP), QStringLiteral("1203"), d));
    c.add(QStringLiteral("BoldFirstColumnStatement"), BoldFirstColumnStatement());

    // One owner is shared by the delete and insert entries, so both address the same stored
    // layout.
    const GridLayoutOwner owner{1002, 3001, QStringLiteral("rarizirovu"),
                                QStringLiteral("FrmYB_ZYFYSH"), QStringLiteral("DBGridEh1")};
    c.add(QStringLiteral("DeleteGridLayoutStatement"), DeleteGridLayoutStatement(owner, d));
    // The second column has a quote in its title and two colour values, while the first leaves
    // both colour values empty. Together they cover both kinds of column.
    const QList<GridLayoutColumn> columns{
        {0, true, QStringLiteral("ZYH000"), QStringLiteral("住院号"), 80, QString(), QString()},
        {1, false, QStringLiteral("XM0000"), QStringLiteral("姓名 'A'"), 64,
         QStringLiteral("16777215"), QStringLiteral("65535")}};
    c.add(QStringLiteral("InsertGridLayoutStatement/two columns"),
          InsertGridLayoutStatement(owner, columns, d));
    // mid(0, 1) keeps only the first column.
    c.add(QStringLiteral("InsertGridLayoutStatement/one column"),
          InsertGridLayoutStatement(owner, columns.mid(0, 1), d));
    c.add(QStringLiteral("LayoutGridsStatement"),
          LayoutGridsStatement(1002, 3001, QStringLiteral("rarizirovu"),
                               QStringLiteral("FrmYB_ZYFYSH")));
    c.add(QStringLiteral("LayoutColumnsStatement"),
          LayoutColumnsStatement(0, 3001, QStringLiteral("rarizirovu"),
                                 QStringLiteral("FrmYB_ZYFYSH"), QStringLiteral("DBGridEh1")));
}

// The call runs while the program's static objects are set up; the constant exists only to give
// the registration a place to run.
const bool registered = RegisterCatalogueSection("widgets", addWidgetsStatements);

} // namespace
