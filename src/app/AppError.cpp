/*
 * Parses a decimal integer or throws AppError.
 */
#include "AppError.h"

#include <QRegularExpression>

int StrToInt(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^ *([+-]?[0-9]+)$"));
    const auto match = pattern.match(text);
    bool ok = false;
    // toInt fails on overflow: "99999999999" matches yet throws.
    int value = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
    if (!ok)
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}
