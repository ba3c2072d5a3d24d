#pragma once

#include <QElapsedTimer>

// A monotonic stopwatch for scripts. Before the first start every reading is 0.
class ElapsedTimer
{
public:
    void start() { m_timer.start(); }
    void restart() { m_timer.start(); }
    qint64 miliseconds() const { return m_timer.isValid() ? m_timer.elapsed() : 0; }
    qint64 nanoseconds() const { return m_timer.isValid() ? m_timer.nsecsElapsed() : 0; }
    qint64 seconds() const { return miliseconds() / 1000; }

private:
    QElapsedTimer m_timer;
};
