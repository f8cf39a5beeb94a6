#pragma once

#include <QDateTime>

// The workstation's clock. The program sets it to the database server's time; tests put a
// clock of their own in its place so that the machine's clock is never touched.
class SystemClock
{
public:
    virtual ~SystemClock() = default;
    virtual QDateTime now() const = 0;
    // Sets the local date and time; false when the system refused.
    virtual bool set(const QDateTime &localTime) = 0;
};

// The real clock (clock_settime; only a privileged process may set it).
class HostSystemClock : public SystemClock
{
public:
    QDateTime now() const override;
    bool set(const QDateTime &localTime) override;
};

SystemClock &ActiveSystemClock();
// Replaces the clock in use (nullptr: back to the real one); returns the previous one.
SystemClock *SetSystemClock(SystemClock *clock);
