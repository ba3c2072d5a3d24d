#pragma once

// Stateless numeric helpers.
class MathFunctions
{
public:
    // Relative to the first argument, so not symmetric: with a = 0 only b = 0 is equal.
    static bool isEqual(double a, double b);
};
