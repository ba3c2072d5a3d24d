#include "service/scripting/MathSmooth.h"

#include <cmath>

double MathSmooth::exec(double target)
{
    // A NaN or infinite target would stay in the value for good.
    if (!std::isfinite(target))
        return m_value;
    // A negative speed counts as its size, so the root is never taken of a negative.
    const double speed = std::fabs(m_speed);
    if (m_value < target - speed)
        m_value += std::sqrt((target - m_value) * speed) * m_step;
    else if (m_value > target + speed)
        m_value -= std::sqrt((m_value - target) * speed) * m_step;
    else
        m_value = target;
    return m_value;
}
