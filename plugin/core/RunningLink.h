#pragma once

#include "plugin/core/ISimulatorLink.h"

// A link that is always running: the server answers every request at once. The
// X-Plane plug-in serves through it, having no simulator link to wait for.
class RunningLink : public ISimulatorLink
{
public:
    int linkState() const override { return Running; }
};
