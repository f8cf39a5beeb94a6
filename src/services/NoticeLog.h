#pragma once

#include <QLoggingCategory>
#include <QString>

class AppError;

// What the notice functions leave aside (a failed start-up count, a failed or abandoned poll)
// goes to the program's log under this category, never to the operator.
Q_DECLARE_LOGGING_CATEGORY(lcNotices)

void LogNoticeError(const QString &what, const AppError &error);
void LogNoticeProblem(const QString &what, const QString &text);
