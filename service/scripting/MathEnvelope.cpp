#include "service/scripting/MathEnvelope.h"

#include <cmath>

namespace {

template<typename T>
void clampValue(T &value, T min, T max)
{
    if (value < min)
        value = min;
    else if (value > max)
        value = max;
}

} // namespace

// The minimum is tested first: with min > max every value ends as one of them.
void MathEnvelope::range(double &x) const
{
    if (min > x)
        x = min;
    else if (x > max)
        x = max;
}

// fmod rather than repeated subtraction, which never ends for huge values.
// NaN and infinities keep their value.
void MathEnvelope::degree_angle(double &x)
{
    if (!std::isfinite(x))
        return;
    double a = std::fmod(x, 360.0);
    if (a < 0)
        a += 360.0;
    if (a >= 360.0 || a == 0.0)
        a = 0.0; // also turns -0 into 0
    x = a;
}

void MathEnvelope::rangeInt16(qint16 &value, qint16 min, qint16 max)
{
    clampValue(value, min, max);
}

void MathEnvelope::rangeUInt16(quint16 &value, quint16 min, quint16 max)
{
    clampValue(value, min, max);
}

void MathEnvelope::rangeInt32(qint32 &value, qint32 min, qint32 max)
{
    clampValue(value, min, max);
}
