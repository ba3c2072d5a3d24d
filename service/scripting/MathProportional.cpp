#include "service/scripting/MathProportional.h"

void MathProportional::append(double x, double y)
{
    m_points.append(Point{x, y});
}

void MathProportional::clean()
{
    m_points.clear();
}

// A straight line through the origin and the one point. At the point's own x
// the point's y is taken, so a single point at x = 0 never divides by zero.
double MathProportional::singlePoint(double x) const
{
    const Point &p = m_points.first();
    if (x < 0)
        return 0;
    if (x > p.x)
        return p.y;
    if (x == p.x)
        return p.y;
    return p.y * x / p.x;
}

double MathProportional::calc(double x) const
{
    if (m_points.isEmpty())
        return 0;
    if (m_points.size() == 1)
        return singlePoint(x);
    if (x < m_points.first().x)
        return m_points.first().y;
    if (x > m_points.last().x)
        return m_points.last().y;
    for (qsizetype i = 1; i < m_points.size(); ++i) {
        const Point &p = m_points[i - 1];
        const Point &q = m_points[i];
        if (x <= q.x) {
            const double dx = q.x - p.x;
            // Two points at the same x: a vertical step, read from its left end.
            if (dx == 0)
                return p.y;
            return p.y + (q.y - p.y) * (x - p.x) / dx;
        }
    }
    return 0;
}

double MathProportional::trunc(double x) const
{
    if (m_points.isEmpty())
        return 0;
    if (m_points.size() == 1)
        return singlePoint(x);
    if (x < m_points.first().x)
        return m_points.first().y;
    if (x > m_points.last().x)
        return m_points.last().y;
    for (qsizetype i = 1; i < m_points.size(); ++i) {
        const Point &p = m_points[i - 1];
        const Point &q = m_points[i];
        if (p.x <= x && x <= q.x)
            return x < p.x + (q.x - p.x) * 0.5 ? p.y : q.y;
    }
    return 0;
}
