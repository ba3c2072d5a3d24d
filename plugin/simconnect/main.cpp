#include "plugin/simconnect/PluginBuild.h"
#include "plugin/simconnect/PluginMain.h"

// Each build compiles this file with its own VE_PLUGIN_BUILD.
int main(int argc, char **argv)
{
    static_assert(sizeof(VE_PLUGIN_BUILD) > 1, "VE_PLUGIN_BUILD names the build");
    const PluginBuild *build = PluginBuild::byTarget(VE_PLUGIN_BUILD);
    return build ? pluginMain(argc, argv, *build) : 2;
}
