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

MathExponentialFilter::MathExponentialFilter(float alpha)
    : m_alpha(std::isfinite(alpha) ? alpha : 0.0f)
{
}

void MathExponentialFilter::setAlpha(float alpha)
{
    if (std::isfinite(alpha))
        m_alpha = alpha;
}

// A NaN or infinite reading is dropped: it would stay in the filter for good.
float MathExponentialFilter::update(float x)
{
    if (!std::isfinite(x))
        return m_value;
    if (m_first) {
        m_value = x;
        m_first = false;
        return x;
    }
    m_value = (1.0f - m_alpha) * m_value + m_alpha * x;
    return m_value;
}

float MathExponentialFilter::updateCircular(float x)
{
    if (!std::isfinite(x))
        return m_value;
    if (m_first) {
        m_value = x;
        m_first = false;
        return x;
    }
    const float d = wrapHalfTurn(x - m_value);
    m_value = wrapTurn(d * m_alpha + m_value);
    return m_value;
}
