/*
 * Keeps the source of DevClock::now in an atomic function pointer, a steady-clock millisecond
 * count until setSource swaps it; nullptr restores that default.
 */
#include "service/devices/DevClock.h"

#include <atomic>
#include <chrono>

namespace {

qint64 monotonic()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<DevClock::Source> source{&monotonic};

} // namespace

qint64 DevClock::now()
{
    return source.load()();
}

void DevClock::setSource(Source clock)
{
    source.store(clock ? clock : &monotonic);
}
