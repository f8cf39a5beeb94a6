#pragma once

#include <QString>

#include <stdexcept>

// An error raised by the program's own routines; its text is what the operator sees.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The platform's integer conversion: optional blanks in front, an optional sign, decimal
// digits. Anything else raises "'<text>' is not a valid integer value".
int StrToInt(const QString &text);
