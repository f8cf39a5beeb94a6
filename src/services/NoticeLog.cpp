#include "services/NoticeLog.h"

#include "app/AppError.h"
#include "db/DbError.h"

Q_LOGGING_CATEGORY(lcNotices, "rarizirovu.notices")

void LogNoticeError(const QString &what, const AppError &error)
{
    // The database's message and the failing statement's text; values are bound, so the
    // text carries none of them.
    QString text = error.text();
    if (const auto *db = dynamic_cast<const DbError *>(&error); db && !db->statement().isEmpty())
        text += QStringLiteral(" [") + db->statement().simplified() + u']';
    LogNoticeProblem(what, text);
}

void LogNoticeProblem(const QString &what, const QString &text)
{
    qCWarning(lcNotices).noquote() << what << ":" << text;
}
