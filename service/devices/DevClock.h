#pragma once

#include <QtGlobal>

// The milliseconds of a monotonic clock that the boards' timed rules read (the
// scripts' delay rule, the monitoring tick, a bus slave's suspension). Tests
// may put a clock of their own in its place.
class DevClock
{
public:
    using Source = qint64 (*)();

    static qint64 now();
    // nullptr: the monotonic clock again.
    static void setSource(Source source);
};

// A stopwatch on DevClock, not running until started.
class DevTimer
{
public:
    void start() { m_start = DevClock::now(); }
    void restart() { start(); }
    bool isValid() const { return m_start >= 0; }
    qint64 elapsed() const { return isValid() ? DevClock::now() - m_start : 0; }

private:
    qint64 m_start = -1;
};
