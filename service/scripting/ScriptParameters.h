#pragma once

#include <QtGlobal>

// What a script declares about itself in its global table `parameters`, read
// back by the engine after the main chunk. Every field not given, or given
// with another Lua type, keeps its cleared value.
struct ScriptParameters
{
    bool present = false;
    char uuid[40] = {};
    char aircraft[64] = {};
    char tag[128] = {};
    bool enabled = false;
    qint32 delay = 0;
};
