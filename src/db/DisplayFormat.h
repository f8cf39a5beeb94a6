#pragma once

#include "db/Decimal.h"

#include <QString>
#include <QVariant>

// Display formats of numeric fields, written as the suite writes them: "#,##0.00" (groups
// of three separated by ",", two decimals), "0.00", "0.##", "#,##0". A "0" is a digit always
// shown, a "#" a digit shown when not zero; "," anywhere in the integer part turns grouping
// on. Rounding is half away from zero, on the exact decimal value.
inline const QString MoneyFormat = QStringLiteral("#,##0.00");

QString FormatNumber(const Decimal &value, const QString &pattern);
// Numbers of any kind (Decimal, integers, doubles, numeric texts); NULL gives the empty
// text and anything that is not a number is shown as its text.
QString FormatNumber(const QVariant &value, const QString &pattern);

// Money as the windows show it: "#,##0.00".
QString FormatMoney(const QVariant &value);
QString FormatMoney(const Decimal &value);

// The text of a field value under a display format: numbers through FormatNumber, dates
// and times through the pattern as a date format ("yyyy.MM.dd"), the database's business
// dates (texts "YYYYMMDD", possibly followed by a blank and a time) too, anything else as
// text. An empty pattern shows the value's plain text.
QString FormatValue(const QVariant &value, const QString &pattern);

// True for a date format ("yyyy.MM.dd"), false for a number format ("#,##0.00").
bool IsDatePattern(const QString &pattern);
// A business date text "YYYYMMDD" (with an optional time after a blank, kept as it is) in
// the date format; any other text unchanged.
QString FormatBusinessDate(const QString &text, const QString &pattern);
