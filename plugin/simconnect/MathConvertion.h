#pragma once

// Unit conversions of the catalogue translation.
class MathConvertion
{
public:
    // Pounds per square foot to pounds per square inch. The factor is the one
    // the translation has always used, a hair above 1/144.
    static double psf_to_psi(double x) { return x * 0.0069444444444606; }
};
