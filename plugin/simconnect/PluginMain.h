#pragma once

struct PluginBuild;
class ISimulatorLink;
class Services;

// The SimConnect plug-in program's entry, shared by its five builds.
int pluginMain(int argc, char **argv, const PluginBuild &build);

// Log, banner, configuration and Services; returns the started Services.
Services *PluginInit(const PluginBuild &build, ISimulatorLink *link);
