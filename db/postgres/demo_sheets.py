#!/usr/bin/python3
"""Writes the demo centre's settlement sheets from the demo database's own settlements, with a
few differences planted, as a centre would hand them over: .xls (xlwt) and .xlsx (openpyxl).

    demo_sheets.py OUTDIR FROM TO < rows.csv

rows.csv (no heading): kind (M outpatient, Z inpatient), date YYYYMMDD, name, insurance id,
total, personal account, pooled fund - one line per patient-day of the centre, as the
hospital's records sum them. Planted per kind: the first patient-day left out (only in the
hospital's records), a patient-day of an unknown patient added (only in the sheet), one
total off by 0.01, and one patient-day split into two rows (the outpatient comparison sums
them and finds nothing; the inpatient comparison lists it in all three grids).
A copy cut in half goes to OUTDIR/损坏/ under the same name: importing it must leave the
rows imported before in place."""
import csv
import datetime
import os
import sys
from decimal import Decimal

import openpyxl
import xlwt

out, first, last = sys.argv[1], sys.argv[2], sys.argv[3]
rows = {"M": [], "Z": []}
for r in csv.reader(sys.stdin):
    if len(r) == 7:
        rows[r[0]].append(r[1:])


def plant(days):
    days = [list(d) for d in days]
    notes = []
    if len(days) >= 4:
        gone = days.pop(0)
        notes.append("left out: %s %s %s" % (gone[0], gone[1], gone[2]))
        off = days[0]
        off[3] = str(Decimal(off[3]) + Decimal("0.01"))
        notes.append("total +0.01: %s %s %s" % (off[0], off[1], off[2]))
        split = days[1]
        total, account, fund = (Decimal(x) for x in split[3:6])
        half = [split[0], split[1], split[2], str(total - total / 2 // 1), str(account), str(fund)]
        rest = [split[0], split[1], split[2], str(total / 2 // 1), "0", "0"]
        days[1:2] = [half, rest]
        notes.append("two rows: %s %s %s" % (split[0], split[1], split[2]))
    days.append([last, "测试病人", "35020999999999", "88.5", "8.5", "80"])
    notes.append("added: %s 测试病人 35020999999999" % last)
    return days, notes


def number(text):
    value = Decimal(text)
    return int(value) if value == value.to_integral() else float(value)


def day(text):
    return datetime.date(int(text[:4]), int(text[4:6]), int(text[6:]))


def outpatient_row(i, d):
    cells = [""] * 27
    cells[0], cells[1], cells[3] = i, "MZ%06d" % i, "门诊"
    cells[4], cells[5] = d[2], d[1]
    cells[7], cells[8], cells[11] = number(d[4]), number(d[5]), number(d[3])
    cells[25] = d[0]                      # the settlement date as text
    return cells


def inpatient_row(i, d):
    cells = [""] * 28
    cells[0], cells[1] = i, "ZY%06d" % i
    cells[3] = day(d[0])                  # the settlement date as a date cell
    cells[6], cells[7] = d[1], d[2]
    cells[10], cells[11], cells[14] = number(d[4]), number(d[5]), number(d[3])
    return cells


HEAD_M = ["序号", "结算号", "医院编码", "科别", "医保ID", "姓名", "性别", "个人账户支付", "统筹基金支付",
          "公务员补助", "大病支付", "总费用"] + ["项目%d" % i for i in range(12, 25)] + ["结算日期", "经办人"]
HEAD_Z = ["序号", "结算号", "医院编码", "结算日期", "住院号", "科别", "姓名", "医保ID", "入院日期", "出院日期",
          "个人账户支付", "统筹基金支付", "大额支付", "公务员补助", "总费用"] + ["项目%d" % i for i in range(15, 28)]


def write(base, head, body):
    name = os.path.basename(base)
    book = xlwt.Workbook(encoding="utf-8")
    note = book.add_sheet("说明")
    note.write(0, 0, "医保中心结算清单（演示数据）")
    sheet = book.add_sheet(name)
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for r, row in enumerate([head] + body):
        for c, v in enumerate(row):
            if v == "":
                continue
            if isinstance(v, datetime.date):
                sheet.write(r, c, v, date_style)
            else:
                sheet.write(r, c, v)
    book.save(base + ".xls")
    wb = openpyxl.Workbook()
    wb.active.title = "说明"
    wb.active["A1"] = "医保中心结算清单（演示数据）"
    ws = wb.create_sheet(name)
    for r, row in enumerate([head] + body):
        for c, v in enumerate(row):
            if v == "":
                continue
            cell = ws.cell(row=r + 1, column=c + 1, value=v)
            if isinstance(v, datetime.date):
                cell.number_format = "yyyy-mm-dd"
    wb.save(base + ".xlsx")


os.makedirs(os.path.join(out, "损坏"), exist_ok=True)
for kind, title, head, make in (("M", "门诊结算", HEAD_M, outpatient_row),
                                ("Z", "住院结算", HEAD_Z, inpatient_row)):
    days, notes = plant(rows[kind])
    base = os.path.join(out, "%s%s-%s" % (title, first, last))
    write(base, head, [make(i + 1, d) for i, d in enumerate(days)])
    with open(base + ".xls", "rb") as f:
        data = f.read()
    with open(os.path.join(out, "损坏", os.path.basename(base) + ".xls"), "wb") as f:
        f.write(data[: len(data) // 2])
    print("%s: %d rows; %s" % (os.path.basename(base), len(days), "; ".join(notes)))
