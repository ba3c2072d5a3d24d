#pragma once

#include "service/devices/DevClock.h"

#include <atomic>

// The boards' clock held by the test while this object lives: it stands still
// until advance() moves it, so timed rules are tested without waiting.
class DevFakeClock
{
public:
    DevFakeClock()
    {
        s_now = 1000000;
        DevClock::setSource([] { return s_now.load(); });
    }
    ~DevFakeClock() { DevClock::setSource(nullptr); }
    DevFakeClock(const DevFakeClock &) = delete;
    DevFakeClock &operator=(const DevFakeClock &) = delete;

    void advance(qint64 msecs) { s_now += msecs; }

private:
    static inline std::atomic<qint64> s_now{0};
};
