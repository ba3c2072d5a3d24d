#pragma once

// Moves a value toward a target by a step that grows with the square root of
// the distance; within `speed` of the target it snaps onto it.
class MathSmooth
{
public:
    double exec(double target);
    void setSpeed(double speed) { m_speed = speed; }
    void setStep(double step) { m_step = step; }
    double value() const { return m_value; }

private:
    double m_value = 0.0;
    double m_speed = 0.0;
    double m_step = 0.0;
};
