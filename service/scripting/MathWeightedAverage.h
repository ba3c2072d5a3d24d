#pragma once

// Weighted running average in single precision: the new value counts with the
// weight, the previous average with one minus the weight.
class MathWeightedAverage
{
public:
    explicit MathWeightedAverage(float weight = 0.0f);

    void setWeight(float weight);
    float update(float x);

protected:
    float m_weight;
    float m_value = 0.0f;
    bool m_first = true;
};
