#pragma once

// The Windows font families the forms name, mapped to the DejaVu families of the
// Fonts pack, so that forms keep their proportions where those fonts are absent.
class FontSubstitutes
{
public:
    static void install();
};
