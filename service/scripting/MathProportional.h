#pragma once

#include <QList>

// A calibration curve: points in the order appended (expected in ascending x,
// never sorted), read by linear interpolation or by the nearest point.
class MathProportional
{
public:
    struct Point
    {
        double x;
        double y;
    };

    void append(double x, double y);
    void clean();
    double calc(double x) const;
    double trunc(double x) const;
    qsizetype count() const { return m_points.size(); }

private:
    double singlePoint(double x) const;

    QList<Point> m_points;
};
