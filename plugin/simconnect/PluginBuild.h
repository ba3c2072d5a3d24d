#pragma once

#include <QString>

// What differs from one build of the SimConnect plug-in program to the next.
struct PluginBuild
{
    const char *target;          // program name, "VePluginP3D4" ...
    quint32 simulatorCode;       // row of SimIdentityTable
    const char *bannerText;
    const char *libraryFile;     // the SimConnect library the link loads
    const char *description;     // simulator menu entry and version information

    // "../data/config/<target>.ini" and "../data/log/<target>.log"
    QString configFile() const;
    QString logFile() const;

    static constexpr const char *ApplicationName = "Velmora Plugin";
    static constexpr const char *Release = "1.0.0.0";

    // The row of the named build; null for an unknown name.
    static const PluginBuild *byTarget(const char *target);
    // The build this program is, as main chose it.
    static const PluginBuild &current();
    static void setCurrent(const PluginBuild &build);

    static const PluginBuild *begin();
    static const PluginBuild *end();
};
