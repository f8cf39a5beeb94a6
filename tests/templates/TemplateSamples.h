/*
 * Builds template tables in memory for the layout and rendering tests. record() turns name/value
 * pairs into a TemplateRecord. label(), column(), grid() and header() each fill every field one
 * kind of row needs from a few arguments. notice() and summary() combine them into two complete
 * TemplateTables, and summaryRows(), noticeMain() and noticeGrid() make the data those templates
 * are laid out with. The notice's grid rows and main rows share the ZYID00 field.
 */
#pragma once

// Small templates written as the template tables hold them, for the layout and rendering
// tests (no database involved).
#include "templates/PrintTemplate.h"

namespace samples {

// Keys are stored upper-cased, so mixed-case names such as "F_Caption" or "F_MENUSHOW" all end up
// spelled one way, e.g. "F_CAPTION".
inline TemplateRecord record(std::initializer_list<std::pair<const char *, QVariant>> fields)
{
    TemplateRecord r;
    for (const auto &[name, value] : fields)
        r.insert(QString::fromLatin1(name).toUpper(), value);
    return r;
}

// Builds one printable, visible text item at the given top. caption is its fixed text and field,
// when set, names the data field it shows. Flags are the strings "1"/"0", alignment and style are
// code strings as the tables hold them, and the height is always 60.
inline TemplateRecord label(int top, const QString &caption, const QString &field = {},
                            int size = 10, const char *hAlign = "0", const char *style = "00",
                            int left = 100, int width = 800)
{
    return record({{"F_Caption", caption},
                   {"F_Field", field},
                   {"F_Print", "1"},
                   {"F_Visual", "1"},
                   {"F_FontName", QStringLiteral("宋体")},
                   {"F_FontSize", size},
                   {"F_FontStyle", style},
                   {"F_HAlign", hAlign},
                   {"F_VAlign", "2"},
                   {"F_Left", left},
                   {"F_Top", top},
                   {"F_Width", width},
                   {"F_Height", 60}});
}

// Builds one grid column; summary() writes captions with '|'-separated parts. visual and fixed
// become the strings "1"/"0", and every column is marked for printing.
inline TemplateRecord column(int id, const QString &caption, const QString &field, int width,
                             int align = 0, int pageType = 0, int dataType = 0,
                             const QString &dataName = {}, bool visual = true, bool fixed = false)
{
    return record({{"F_Sequence", 1},
                   {"F_ColID", id},
                   {"F_ColCaption", caption},
                   {"F_ColField", field},
                   {"F_ColAlign", align},
                   {"F_ColWidth", width},
                   {"F_ColPageType", pageType},
                   {"F_ColDataType", dataType},
                   {"F_ColDataName", dataName},
                   {"F_ColVisual", visual ? "1" : "0"},
                   {"F_ColPrint", "1"},
                   {"F_ColFixed", fixed ? "1" : "0"}});
}

// Builds a grid at the given place that runs "select 1", with header and detail fonts, colours and
// lines all switched on. masterField, when not empty, names a field that both the main rows and
// the grid rows carry, as ZYID00 does in notice().
inline TemplateRecord grid(int left, int top, int width, int height, int fixHeight,
                           int detailHeight, const QString &masterField = {}, int interval = 0,
                           bool fillAll = false)
{
    return record({{"F_Sequence", 1},
                   {"F_NameEG", "grd"},
                   {"F_Sql", "select 1"},
                   {"F_MasterField", masterField},
                   {"F_FixRows", 1},
                   {"F_Left", left},
                   {"F_Top", top},
                   {"F_Width", width},
                   {"F_Height", height},
                   {"F_FixHeight", fixHeight},
                   {"F_DetailHeight", detailHeight},
                   {"F_FontName1", QStringLiteral("宋体")},
                   {"F_FontSize1", 9},
                   {"F_FontStyle1", "10"},
                   {"F_FontName2", QStringLiteral("宋体")},
                   {"F_FontSize2", 9},
                   {"F_FontStyle2", "00"},
                   {"F_FixColor", 0xF0F0F0},
                   {"F_LineColor", 0},
                   {"F_BorderStyle", 0},
                   {"F_BorderColor", 0},
                   {"F_PrintHeader", "1"},
                   {"F_PrintDetail", "1"},
                   {"F_PrintVLine", "1"},
                   {"F_PrintHLine", "1"},
                   {"F_Interval", interval},
                   {"F_FillAll", fillAll ? "1" : "0"},
                   {"F_Visual", "1"}});
}

// Builds the template header. notice() passes a page of 210 × 297 and summary() passes 297 × 210
// with orientation 1. cols and rows go into the model column and row counts.
inline TemplateRecord header(int width, int height, int orientation = 0, int model = 0,
                             int cols = 1, int rows = 1)
{
    return record({{"F_SysId", "Q"},
                   {"F_TempId", 1},
                   {"F_NameCn", QStringLiteral("测试模板")},
                   {"F_Width", width},
                   {"F_Height", height},
                   {"F_Orientation", orientation},
                   {"F_DataSrc", 0},
                   {"F_Model", model},
                   {"F_ModelColCount", cols},
                   {"F_ModelRowCount", rows},
                   {"F_MENUSHOW", "1"}});
}

// The deduction notice: fixed texts and fields of the stay, its deducted lines in a grid
// with page and report totals.
inline TemplateTables notice()
{
    TemplateTables t;
    // The page is 210 wide, while the item coordinates below run ten times larger, so the title's
    // left 0 and width 2100 span the whole width.
    t.header << header(210, 297);
    // The two caption labels at top 300 share their row with the two edits. The last label has no
    // caption and shows field XT_YGMC next to the caption at top 2600.
    t.labels << label(150, QStringLiteral("医保扣款通知单"), {}, 18, "2", "10", 0, 2100)
             << label(300, QStringLiteral("住院号："), {}, 10, "1", "00", 100, 200)
             << label(300, QStringLiteral("姓名："), {}, 10, "1", "00", 800, 150)
             << label(2600, QStringLiteral("审核人："), {}, 10, "1", "00", 100, 200)
             << label(2600, {}, QStringLiteral("XT_YGMC"), 10, "0", "00", 300, 400);
    // The edits show ZYH000 and XM0000, both fields of noticeMain(), so each main row fills them.
    t.edits << record({{"F_Field", "ZYH000"},
                       {"F_VAlign", "2"},
                       {"F_Print", "1"},
                       {"F_Visual", "1"},
                       {"F_FontSize", 10},
                       {"F_Left", 300},
                       {"F_Top", 300},
                       {"F_Width", 400},
                       {"F_Height", 60}})
            << record({{"F_Field", "XM0000"},
                       {"F_VAlign", "2"},
                       {"F_Print", "1"},
                       {"F_Visual", "1"},
                       {"F_FontSize", 10},
                       {"F_Left", 950},
                       {"F_Top", 300},
                       {"F_Width", 400},
                       {"F_Height", 60}});
    t.lines << record({{"F_Print", "1"},
                       {"F_Visual", "1"},
                       {"F_Left", 100},
                       {"F_Top", 390},
                       {"F_Length", 1900},
                       {"F_Direction", "1"},
                       {"F_Color", 0}});
    // The grid is 2000 high from top 420, so it ends at 2420, above the labels at top 2600. ZYID00
    // matches the field in noticeGrid() and noticeMain().
    t.grids << grid(100, 420, 1900, 2000, 70, 60, QStringLiteral("ZYID00"));
    // The column widths 600 + 300 + 400 + 600 add up to 1900, exactly the grid's width. The first
    // column's data name holds two '|'-separated parts.
    t.gridColumns << column(0, QStringLiteral("项目名称"), QStringLiteral("XMMC00"), 600, 0, 2, 0,
                            QStringLiteral("本页小计|合计"))
                  << column(1, QStringLiteral("数量"), QStringLiteral("XMSL00"), 300, 1)
                  << column(2, QStringLiteral("金额"), QStringLiteral("HJJE00"), 400, 1, 2, 2)
                  << column(3, QStringLiteral("扣款金额"), QStringLiteral("TCJE00"), 600, 1, 2, 2);
    return t;
}

// The monthly summary: a three-level header wider than the page, two fixed columns and a
// hidden group column.
inline TemplateTables summary()
{
    TemplateTables t;
    // Orientation 1 with a 297 × 210 page, so the title below spans 0 to 2970.
    t.header << header(297, 210, 1);
    t.labels << label(70, QStringLiteral("医保审核月度汇总表"), {}, 18, "2", "10", 0, 2970);
    // The grid is 2700 wide, but its columns add up to 330 + 330 + 5 × 300 + 3 × 260 + 2 × 300 =
    // 3540, which is why the header is wider than the page.
    t.grids << grid(150, 200, 2700, 1600, 60, 55);
    // Column 0 has width 0, is not visual and reads the same field ZXMC as column 1. Columns 1 and
    // 2 are marked fixed.
    t.gridColumns << column(0, QStringLiteral("打印横线"), QStringLiteral("ZXMC"), 0, 0, 0, 0, {},
                            false)
                  << column(1, QStringLiteral("医保中心"), QStringLiteral("ZXMC"), 330, 0, 2, 0,
                            QStringLiteral("本页小计|合计"), true, true)
                  << column(2, QStringLiteral("科室"), QStringLiteral("KSMC"), 330, 0, 0, 0, {},
                            true, true);
    const QStringList money = {QStringLiteral("总费用"), QStringLiteral("药品费"),
                               QStringLiteral("诊疗费"), QStringLiteral("个人自付"),
                               QStringLiteral("统筹支付")};
    // Ids continue after the three columns above. Each added column reads field F<id+1>, so ids 3
    // to 12 read F4 to F13.
    int id = 3;
    const auto add = [&](const QString &caption, int width) {
        t.gridColumns << column(id, caption, QStringLiteral("F%1").arg(id + 1), width, 1, 2, 2);
        ++id;
    };
    // Five money columns, each 300 wide, go under one top-level caption. Then three columns 260
    // wide and two 300 wide go under a second top-level caption split into two sub-captions, which
    // gives three caption levels.
    for (const QString &m : money)
        add(QStringLiteral("费用情况|") + m, 300);
    for (const QString &a :
         {QStringLiteral("已审核"), QStringLiteral("正常"), QStringLiteral("异常")})
        add(QStringLiteral("审核情况|审核项目|") + a, 260);
    for (const QString &a : {QStringLiteral("扣款人次"), QStringLiteral("扣款金额")})
        add(QStringLiteral("审核情况|扣款|") + a, 300);
    return t;
}

inline TemplateRows summaryRows(int count)
{
    // The rows carry ZXMC, KSMC and the fields F4 to F14.
    QStringList fields = {QStringLiteral("ZXMC"), QStringLiteral("KSMC")};
    for (int i = 4; i <= 14; ++i)
        fields << QStringLiteral("F%1").arg(i);
    TemplateRows rows(fields);
    const QStringList centres = {QStringLiteral("市医保"), QStringLiteral("省医保"),
                                 QStringLiteral("新农合")};
    for (int r = 0; r < count; ++r) {
        // r * 3 / count splits the rows into thirds, e.g. count 6 gives centres 0,0,1,1,2,2.
        // std::max(1, count) only guards the division; count 0 yields no rows at all.
        QVariantList row = {centres[r * 3 / std::max(1, count)],
                            QStringLiteral("科室%1").arg(r + 1)};
        for (int i = 4; i <= 14; ++i)
            row << QVariant(double((r + 1) * 100 + i) + 0.25);
        rows.appendRow(row);
    }
    return rows;
}

inline TemplateRows noticeMain()
{
    TemplateRows rows(
        {QStringLiteral("ZYID00"), QStringLiteral("ZYH000"), QStringLiteral("XM0000")});
    // The second main row's name holds an apostrophe and mixes scripts.
    rows.appendRow({120001, QStringLiteral("Z0001"), QStringLiteral("张三")});
    rows.appendRow({120002, QStringLiteral("Z0002"), QStringLiteral("O'Brien 李四")});
    return rows;
}

inline TemplateRows noticeGrid()
{
    TemplateRows rows({QStringLiteral("ZYID00"), QStringLiteral("XMMC00"), QStringLiteral("XMSL00"),
                       QStringLiteral("HJJE00"), QStringLiteral("TCJE00")});
    // There are two grid rows for 120001, one of them with a long item name, and one row for
    // 120002, matching the ZYID00 values of noticeMain().
    rows.appendRow({120001, QStringLiteral("血常规"), 1, 25.5, 25.5});
    rows.appendRow(
        {120001, QStringLiteral("头孢呋辛钠注射液（一种名称很长的药品，需要换行显示在单元格中）"),
         3, 120.0, 40.0});
    rows.appendRow({120002, QStringLiteral("心电图"), 1, 30.0, 30.0});
    return rows;
}

} // namespace samples
