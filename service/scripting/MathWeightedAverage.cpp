#include "service/scripting/MathWeightedAverage.h"

#include <cmath>

MathWeightedAverage::MathWeightedAverage(float weight)
    : m_weight(std::isfinite(weight) ? weight : 0.0f)
{
}

void MathWeightedAverage::setWeight(float weight)
{
    if (std::isfinite(weight))
        m_weight = weight;
}

// A NaN or infinite reading is dropped: it would stay in the average for good.
float MathWeightedAverage::update(float x)
{
    if (!std::isfinite(x))
        return m_value;
    if (m_first) {
        m_value = x;
        m_first = false;
        return x;
    }
    m_value = (1.0f - m_weight) * m_value + m_weight * x;
    return m_value;
}
