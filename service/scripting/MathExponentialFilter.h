#pragma once

#include "service/scripting/MathWeightedAverage.h"

// First-order low-pass filter in single precision; the first value passes unchanged.
// The linear step is the weighted average with alpha as the weight.
class MathExponentialFilter : private MathWeightedAverage
{
public:
    explicit MathExponentialFilter(float alpha = 0.0f) : MathWeightedAverage(alpha) {}

    void setAlpha(float alpha) { setWeight(alpha); }
    using MathWeightedAverage::update;
    // For angles in degrees: follows the short way across 0/360 and returns [0, 360).
    float updateCircular(float x);
};
