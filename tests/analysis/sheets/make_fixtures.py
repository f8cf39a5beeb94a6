#!/usr/bin/python3
"""Writes the settlement sheets the import tests read, with writers other than the
program's own: xlwt for .xls (Excel 97-2003), openpyxl for .xlsx, and a hand-packed .xlsx
for what openpyxl cannot write (cached formula results). Run from this folder:
    python3 make_fixtures.py
The files are small and committed; the tests do not need these writers."""
import datetime
import zipfile

import openpyxl
import xlwt

HEADINGS = ["序号", "结算号", "医院编码", "科室", "医保ID", "姓名", "性别", "个人账户支付",
            "统筹基金支付", "公务员补助", "大病支付", "总费用"] + \
           ["备注%d" % i for i in range(12, 25)] + ["结算日期", "经办人", "第28列"]

# (row cells by position); dates as datetime are written as date cells
ROWS = [
    # plain row: numbers that must come back without float noise
    [1, "J001", "H01", "内科", "YB0001", "张三", "男", 150, 150.5, 0, 0, 300.5] +
    [""] * 13 + ["20261201", "王", "x"],
    # Chinese, supplementary-plane characters, quotes and a semicolon
    [2, "J002", "H01", "外科", "YB0002", "𠀀𪚥 O'Neil \"引号\";", "女", 0.1, 0.0000001, 0, 0, 1234567.89] +
    [""] * 13 + ["20261202", "李", ""],
    # a date cell formatted as a date, a negative amount
    [3, "J003", "H01", "儿科", "YB0003", "赵六", "男", -12.5, 100, 0, 0, 87.5] +
    [""] * 13 + [datetime.date(2026, 12, 1), "", ""],
    # an amount cell holding text
    [4, "J004", "H01", "儿科", "YB0004", "钱七", "女", "abc", 1, 0, 0, 1] +
    [""] * 13 + ["20261203", "", ""],
]

EXPECTED = [
    ["1", "J001", "H01", "内科", "YB0001", "张三", "男", "150", "150.5", "0", "0", "300.5"] +
    [""] * 13 + ["20261201", "王", "x"],
    ["2", "J002", "H01", "外科", "YB0002", "𠀀𪚥 O'Neil \"引号\";", "女", "0.1", "0.0000001", "0", "0",
     "1234567.89"] + [""] * 13 + ["20261202", "李", ""],
    ["3", "J003", "H01", "儿科", "YB0003", "赵六", "男", "-12.5", "100", "0", "0", "87.5"] +
    [""] * 13 + ["20261201", "", ""],
    ["4", "J004", "H01", "儿科", "YB0004", "钱七", "女", "abc", "1", "0", "0", "1"] +
    [""] * 13 + ["20261203", "", ""],
]


def xls(path, sheets):
    book = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for name, rows in sheets:
        sheet = book.add_sheet(name)
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                if value == "":
                    continue
                if isinstance(value, datetime.date):
                    sheet.write(r, c, value, date_style)
                elif isinstance(value, xlwt.Formula):
                    sheet.write(r, c, value)
                else:
                    sheet.write(r, c, value)
    book.save(path)


def xlsx(path, sheets):
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, rows in sheets:
        sheet = book.create_sheet(name)
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                if value == "":
                    continue
                cell = sheet.cell(row=r + 1, column=c + 1, value=value)
                if isinstance(value, datetime.date):
                    cell.number_format = "yyyy-mm-dd"
    book.save(path)


data = [HEADINGS] + ROWS
other = [["别的表"], ["不导入"]]

# the sheet named like the file is the second one: the reader must pick it by name
xls("门诊结算202612.xls", [("说明", other), ("门诊结算202612", data)])
xlsx("门诊结算202612.xlsx", [("说明", other), ("门诊结算202612", data)])
# no sheet named like the file: the first one is read
xls("no_such_sheet.xls", [("Sheet1", data), ("Sheet2", other)])
xlsx("no_such_sheet.xlsx", [("Sheet1", data), ("Sheet2", other)])
# an empty sheet, 40 columns and 3 columns
xls("empty.xls", [("empty", [])])
xlsx("empty.xlsx", [("empty", [])])
wide = [["h%d" % i for i in range(40)]] + [[str(r * 100 + i) for i in range(40)] for r in range(3)]
xls("wide.xls", [("wide", wide)])
xlsx("wide.xlsx", [("wide", wide)])
narrow = [["a", "b", "c"], ["1", "2", "3"], ["4", "5", "6"]]
xls("narrow.xls", [("narrow", narrow)])
xlsx("narrow.xlsx", [("narrow", narrow)])
# formulas: openpyxl keeps no results (uncached)
book = openpyxl.Workbook()
s = book.active
s.title = "formulas"
s.append(["a", "b", "sum"])
s.append([1, 2, "=A2+B2"])
book.save("formulas_uncached.xlsx")
# xlwt writes formulas with their results left out as well
bookx = xlwt.Workbook()
sx = bookx.add_sheet("formulas")
sx.write(0, 0, "a"); sx.write(0, 1, "b"); sx.write(0, 2, "sum")
sx.write(1, 0, 1); sx.write(1, 1, 2); sx.write(1, 2, xlwt.Formula("A2+B2"))
bookx.save("formulas_uncached.xls")

# cached formula results, float noise and a date serial, packed by hand as a spreadsheet
# program saves them
SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>sum</t></is></c><c r="B1" t="inlineStr"><is><t>text</t></is></c><c r="C1" t="inlineStr"><is><t>date</t></is></c><c r="D1" t="inlineStr"><is><t>noise</t></is></c></row>
<row r="2"><c r="A2"><f>0.1+0.2</f><v>0.30000000000000004</v></c><c r="B2" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="C2" s="1"><f>DATE(2026,12,1)</f><v>46357</v></c><c r="D2"><v>150.00000000000003</v></c><c r="E2" s="2"><v>46357.5</v></c><c r="F2"><v>1.5E2</v></c><c r="G2"><v>1E-7</v></c></row>
</sheetData>
</worksheet>"""
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/></numFmts>
<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="22" applyNumberFormat="1"/></cellXfs>
</styleSheet>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="formulas_cached" sheetId="1" r:id="rId1"/></sheets></workbook>"""
RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>"""
with zipfile.ZipFile("formulas_cached.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml", WORKBOOK)
    z.writestr("xl/_rels/workbook.xml.rels", RELS)
    z.writestr("xl/styles.xml", STYLES)
    z.writestr("xl/worksheets/sheet1.xml", SHEET)

# not a spreadsheet, and a truncated one of each kind
with open("not_a_sheet.xls", "w") as f:
    f.write("这不是表格;\n")
for name in ("门诊结算202612.xls", "门诊结算202612.xlsx"):
    with open(name, "rb") as f:
        data_bytes = f.read()
    with open("truncated" + name[name.rindex("."):], "wb") as f:
        f.write(data_bytes[: len(data_bytes) // 2])

# rows out of the sheet's order, one row in two row elements, and a sheet damaged after its
# first rows: the import reads while it writes and must still take the sheet whole or not
# at all
def packed(path, sheet_data):
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<sheetData>' + sheet_data + '</sheetData></worksheet>')
    workbook = WORKBOOK.replace("formulas_cached", path[: path.rindex(".")])
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", RELS)
        z.writestr("xl/styles.xml", STYLES)
        z.writestr("xl/worksheets/sheet1.xml", sheet)


def packed_row(r, name, total, date="20261201"):
    return ('<row r="%d"><c r="E%d" t="inlineStr"><is><t>YB%03d</t></is></c>'
            '<c r="F%d" t="inlineStr"><is><t>%s</t></is></c><c r="L%d"><v>%s</v></c>'
            '<c r="Z%d" t="inlineStr"><is><t>%s</t></is></c></row>'
            % (r, r, r, r, name, r, total, r, date))


HEAD = ('<row r="1"><c r="A1" t="inlineStr"><is><t>序号</t></is></c>'
        '<c r="F1" t="inlineStr"><is><t>姓名</t></is></c></row>')
packed("rows_out_of_order.xlsx",
       HEAD + packed_row(2, "甲", 10) + packed_row(3, "乙", 20) + packed_row(5, "戊", 50) +
       packed_row(4, "丁", 40) + packed_row(6, "己", 60) +
       # row 2 again: its settlement date, in a row element of its own
       '<row r="2"><c r="A2"><v>1</v></c></row>' + packed_row(7, "庚", 70))
packed("damaged_late.xlsx",
       HEAD + "".join(packed_row(r, "行%d" % r, r) for r in range(2, 9)) +
       '<row r="9"><c r="E9" t="inlineStr"><is><t>&bad;</t></is></c></row>' +
       packed_row(10, "行10", 10))
