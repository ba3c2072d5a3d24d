/*
 * Smooths angles: the step from the current value to the reading is wrapped into [-180, 180],
 * weighted, added, and the sum is wrapped back into [0, 360).
 */
#include "service/scripting/MathExponentialFilter.h"

#include <cmath>

namespace {

// Equal to subtracting or adding 360 while out of range, but bounded for any value.
float wrapHalfTurn(float d)
{
    if (d > 180.0f || d < -180.0f) {
        d = std::fmod(d, 360.0f);
        if (d > 180.0f)
            d -= 360.0f;
        else if (d < -180.0f)
            d += 360.0f;
    }
    return d;
}

float wrapTurn(float v)
{
    if (v >= 360.0f || v < 0.0f) {
        v = std::fmod(v, 360.0f);
        if (v < 0.0f)
            v += 360.0f;
        if (v >= 360.0f)
            v = 0.0f;
    }
    return v;
}

} // namespace

float MathExponentialFilter::updateCircular(float x)
{
    if (!std::isfinite(x))
        return m_value;
    if (m_first) {
        m_value = x;
        m_first = false;
        return x;
    }
    // Example: value 350 and reading 10 give -340, wrapped to 20; with weight 0.5 the sum is 360,
    // which wrapTurn turns into 0.
    const float d = wrapHalfTurn(x - m_value);
    m_value = wrapTurn(d * m_weight + m_value);
    return m_value;
}
