#pragma once

#include <span>

class Logger;

// The head of a plug-in's log: a rule, the title block, an empty line, a rule,
// the simulator, the release and architecture, the production time and the
// Qt version, and a closing rule.
void writePluginBanner(Logger *logger, std::span<const char *const> title, const char *simulator,
                       const char *name, const char *release);
