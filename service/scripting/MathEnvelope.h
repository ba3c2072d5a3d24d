#pragma once

#include <QtGlobal>

// Limits and angle wrapping for values sent to displays, gauges and the simulator.
class MathEnvelope
{
public:
    void range(double &x) const;
    static void degree_angle(double &x);

    // These ignore the object's own limits.
    static void rangeInt16(qint16 &value, qint16 min, qint16 max);
    static void rangeUInt16(quint16 &value, quint16 min, quint16 max);
    static void rangeInt32(qint32 &value, qint32 min, qint32 max);

    double min = 0.0;
    double max = 0.0;
};
