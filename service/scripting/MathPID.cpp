/*
 * Runs a PID step. Each calculate adds dt times the error to the integral, divides the change in
 * error by dt, and clamps the weighted sum to [min, max]. define sets the gains and clears both
 * histories, so the first derivative is measured from an error of 0.
 */
#include "service/scripting/MathPID.h"

void MathPID::define(double dt, double max, double min, double kp, double ki, double kd)
{
    m_dt = dt;
    m_max = max;
    m_min = min;
    m_kp = kp;
    m_ki = ki;
    m_kd = kd;
    m_integral = 0.0;
    m_previousError = 0.0;
}

double MathPID::calculate(double setpoint, double measured)
{
    const double e = setpoint - measured;
    m_integral += m_dt * e;
    // Without a time step (not defined yet) there is no rate of change.
    const double derivative = m_dt != 0.0 ? (e - m_previousError) / m_dt : 0.0;
    m_previousError = e;
    const double out = m_ki * m_integral + m_kp * e + m_kd * derivative;
    if (out > m_max)
        return m_max;
    if (m_min > out)
        return m_min;
    return out;
}
