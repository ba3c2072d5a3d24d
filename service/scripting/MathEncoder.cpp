#include "service/scripting/MathEncoder.h"

#include <cmath>
#include <limits>

MathEncoder::MathEncoder()
{
    m_timer.start();
}

int MathEncoder::accelerate(int steps, double revDelay, double revSpeed, qint64 elapsedMs)
{
    // Two detents within one millisecond are as fast as the timer can tell.
    if (elapsedMs < 1)
        elapsedMs = 1;
    if (!(revDelay > double(elapsedMs)))
        return steps;
    const double factor = std::trunc(revDelay / double(elapsedMs) * revSpeed);
    if (!std::isfinite(factor))
        return steps;
    // The product is clamped to the int range rather than wrapped into another sign.
    const double product = double(steps) * factor;
    if (product >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (product <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(product);
}

int MathEncoder::calc(int steps)
{
    if (revDelay > 0 && revSpeed > 0) {
        steps = accelerate(steps, revDelay, revSpeed, m_timer.elapsed());
        m_timer.restart();
    }
    if (!inverter)
        return steps;
    return steps == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -steps;
}
