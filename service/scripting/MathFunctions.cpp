/*
 * The tolerance is 0.00001·|a|, so a = 100 accepts b within 0.001.
 */
#include "service/scripting/MathFunctions.h"

#include <cmath>

bool MathFunctions::isEqual(double a, double b)
{
    return std::fabs(a) * 0.00001 >= std::fabs(a - b);
}
