#pragma once

#include <QApplication>

#include <exception>

// The program's application object. An error that no window catches — a database failure
// while a window loads a page, a failed statement behind a button — ends up here: it is
// shown (ShowUnhandledError) and the program goes on, instead of leaving the event loop.
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The default error display: a database error shows its message with the driver's text and
// the failed statement in the details, any other error its text.
void ShowUnhandledError(const std::exception &error);
