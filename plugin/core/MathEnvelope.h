#pragma once

// Range helpers held by every translation group.
class MathEnvelope
{
public:
    // Clamps value into [minimum, maximum] in place.
    void rangeFloat(float &value, float minimum, float maximum) const
    {
        if (value < minimum)
            value = minimum;
        else if (value > maximum)
            value = maximum;
    }
};
