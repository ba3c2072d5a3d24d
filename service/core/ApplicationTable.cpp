/*
 * Holds the fixed table of program rows and hands them out by index. The table is a constant array
 * inside an unnamed namespace, so the only way to reach it from outside is row(). row() never
 * fails: any index outside the table falls back to row 0, so callers always get a reference to a
 * real row and never read past the array.
 */
#include "service/core/ApplicationTable.h"

namespace {

// kind: 1 simulator plug-in, 2 tool, 3 installer, 4 service.
constexpr ApplicationRow rows[ApplicationTable::rowCount] = {
    {"", "", 0, 0, ""},
    {"PluginFSX", "Velmora Plugin FSX", 1, 2, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1001"},
    {"PluginP3D1", "Velmora Plugin Prepar3D v1", 1, 3, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1002"},
    {"PluginP3D2", "Velmora Plugin Prepar3D v2", 1, 4, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1003"},
    {"PluginP3D3", "Velmora Plugin Prepar3D v3", 1, 5, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1004"},
    {"PluginP3D4", "Velmora Plugin Prepar3D v4", 1, 6, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1005"},
    {"PluginP3D5", "Velmora Plugin Prepar3D v5", 1, 7, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1006"},
    {"PluginP3D6", "Velmora Plugin Prepar3D v6", 1, 8, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1007"},
    {"PluginFS2020", "Velmora Plugin FS2020", 1, 9, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1008"},
    {"PluginFS2024", "Velmora Plugin FS2024", 1, 10, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1009"},
    {"PluginXP9", "Velmora Plugin X-Plane 9", 1, 11, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c100a"},
    {"PluginXP10", "Velmora Plugin X-Plane 10", 1, 12, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c100b"},
    {"PluginXP11", "Velmora Plugin X-Plane 11", 1, 13, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c100c"},
    {"PluginXP12", "Velmora Plugin X-Plane 12", 1, 14, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c100d"},
    {"Monitor", "Velmora Monitor", 2, 15, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c100e"},
    {"Debugger", "Velmora Variable Debugger", 2, 16, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c100f"},
    {"Emulator", "Velmora Board Emulator", 2, 17, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1010"},
    {"Bench", "Velmora Bench", 2, 18, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1011"},
    {"Installer", "Velmora Installer", 3, 19, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1012"},
    {"Updater", "Velmora Updater", 3, 20, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1013"},
    {"Scripts", "Velmora Script Runner", 2, 21, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1014"},
    {"Config", "Velmora Configurator", 2, 22, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1015"},
    {"Service", "Velmora Service", 4, 23, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1016"},
    {"Console", "Velmora Console", 2, 24, "6f1d2a40-3b7e-4c11-9a52-0d4e8b7c1017"},
    {"", "", 0, 0, ""},
};

} // namespace

namespace ApplicationTable {

// Returns a reference into the static table rather than a copy, so the reference stays valid for
// the whole run of the program and the caller can keep its text pointers.
const ApplicationRow &row(int index)
{
    // The bounds test covers both ends. With rowCount 25, index 24 returns the closing empty row,
    // while -1 or 25 return row 0 instead of reading outside the array.
    return index >= 0 && index < rowCount ? rows[index] : rows[0];
}

} // namespace ApplicationTable
