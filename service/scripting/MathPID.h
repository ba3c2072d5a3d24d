#pragma once

// A PID controller with output limits. The integral keeps growing while the
// output is limited.
class MathPID
{
public:
    void define(double dt, double max, double min, double kp, double ki, double kd);
    double calculate(double setpoint, double measured);

private:
    double m_dt = 0.0;
    double m_max = 0.0;
    double m_min = 0.0;
    double m_kp = 0.0;
    double m_kd = 0.0;
    double m_ki = 0.0;
    double m_previousError = 0.0;
    double m_integral = 0.0;
};
