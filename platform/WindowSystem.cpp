#include "platform/WindowSystem.h"

#include "platform/X11WindowSystem.h"

namespace {

WindowSystem *chosen = nullptr;

} // namespace

WindowSystem *WindowSystem::instance()
{
    if (chosen)
        return chosen;
    static X11WindowSystem display; // made on first use, on the GUI thread
    return &display;
}

void WindowSystem::setInstance(WindowSystem *system)
{
    chosen = system;
}
