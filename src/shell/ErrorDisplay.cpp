/*
 * Catches any std::exception thrown out of an event handler in notify, shows it, and returns false
 * so the event loop keeps running. ShowUnhandledError checks for DbError first, then AppError,
 * then falls back to what().
 */
#include "shell/ErrorDisplay.h"

#include "app/AppError.h"
#include "app/ui/Messages.h"
#include "db/DbError.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowUnhandledError(e);
    }
    return false;
}

void ShowUnhandledError(const std::exception &error)
{
    if (const auto *db = dynamic_cast<const DbError *>(&error)) {
        ShowMessageDetail(QStringLiteral("错误"), db->text(), db->details(), 0);
    } else if (const auto *app = dynamic_cast<const AppError *>(&error)) {
        ShowError(app->text());
    } else {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
}
