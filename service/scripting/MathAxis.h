/*
 * Wraps a MathProportional curve, with an optional inversion of the raw reading against a fixed
 * maximum of 1023.
 */
#pragma once

#include "service/scripting/MathProportional.h"

#include <QtGlobal>

// An analog axis: a calibration curve over the 10-bit reading, optionally inverted.
class MathAxis
{
public:
    void append(double x, double y) { m_points.append(x, y); }
    void clean() { m_points.clean(); }
    double calc(double x) const { return m_points.calc(input(x)); }
    double trunc(double x) const { return m_points.trunc(input(x)); }
    void setInverter(bool on) { m_inverter = on; }
    bool inverter() const { return m_inverter; }
    quint16 maximum() const { return m_maximum; }

private:
    // Example: when inverted, a reading of 1000 becomes 23 before the curve is applied.
    double input(double x) const { return m_inverter ? m_maximum - x : x; }

    const quint16 m_maximum = 1023;
    bool m_inverter = false;
    MathProportional m_points;
};
