/*
 * Reads and sets the machine's real-time clock, and keeps one process-wide slot that, when filled,
 * replaces the host clock for every caller of ActiveSystemClock.
 */
#include "db/SystemClock.h"

#include <ctime>

QDateTime HostSystemClock::now() const
{
    return QDateTime::currentDateTime();
}

bool HostSystemClock::set(const QDateTime &localTime)
{
    const qint64 msecs = localTime.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = time_t(msecs / 1000);
    // The millisecond remainder becomes nanoseconds: 1234 ms gives tv_sec 1 and tv_nsec 234000000.
    ts.tv_nsec = long(msecs % 1000) * 1000000L;
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

namespace {

HostSystemClock &hostClock()
{
    static HostSystemClock clock;
    return clock;
}

SystemClock *&activeClock()
{
    static SystemClock *clock = nullptr;
    return clock;
}

} // namespace

SystemClock &ActiveSystemClock()
{
    SystemClock *clock = activeClock();
    return clock ? *clock : hostClock();
}

SystemClock *SetSystemClock(SystemClock *clock)
{
    SystemClock *previous = activeClock();
    activeClock() = clock;
    return previous;
}
