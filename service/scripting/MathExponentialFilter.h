#pragma once

// First-order low-pass filter in single precision; the first value passes unchanged.
class MathExponentialFilter
{
public:
    explicit MathExponentialFilter(float alpha = 0.0f);

    void setAlpha(float alpha);
    float update(float x);
    // For angles in degrees: follows the short way across 0/360 and returns [0, 360).
    float updateCircular(float x);

private:
    float m_alpha;
    float m_value = 0.0f;
    bool m_first = true;
};
