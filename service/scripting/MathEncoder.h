#pragma once

#include <QElapsedTimer>

// Encoder acceleration: a detent that follows the previous one sooner than the
// reverse delay counts as several steps.
class MathEncoder
{
public:
    MathEncoder();

    int calc(int steps);

    // One detent's steps after acceleration, given the time since the previous one.
    static int accelerate(int steps, double revDelay, double revSpeed, qint64 elapsedMs);

    bool inverter = false;
    double revDelay = 0.0; // milliseconds
    double revSpeed = 0.0;

private:
    QElapsedTimer m_timer;
};
