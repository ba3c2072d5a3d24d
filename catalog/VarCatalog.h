#pragma once

#include "catalog/VarTypes.h"

#include <cstdint>
#include <span>
#include <string_view>

// Blocks of the universal catalogue; the value is the block number.
enum class VarBlock : std::int32_t {
    None = 0,
    VarBase = 1,
    Dravel = 2,
    Sornet = 3,
    Pelcor = 4,
    Universal = 5,
    System = 6,
    Eof = 7
};

// Groups of the universal catalogue; numbers are unique across blocks.
enum class VarGroup : std::int32_t {
    None = 0,
    VarBaseGeneral = 1,
    VarBaseDummy = 2,
    DravelU1 = 3,
    DravelU2 = 4,
    SornetU1 = 5,
    SornetU2 = 6,
    PelcorPfd1 = 7,
    PelcorPfd2 = 8,
    PelcorMfd = 9,
    PelcorAudio = 10,
    PelcorAp = 11,
    PelcorAdf = 12,
    UniAnnunciators = 13, // holds no row
    UniAvionics = 14,
    UniControls = 15,
    UniElectric = 16,
    UniEngine = 17,
    UniFailure = 18,
    UniFuel = 19,
    UniGeneral = 20,
    UniLight = 21,
    UniMiscellaneous = 22,
    UniNavigation = 23,
    UniPanels = 24, // holds no row
    UniPlane = 25,
    UniSimulator = 26,
    UniInstructor = 27,
    SystemGeneral = 28,
    Eof = 29
};

struct VarCatalogRow {
    VarBlock block;
    VarGroup group;
    std::uint32_t id; // equal to the row index
    const char *name; // as listed: two names carry a trailing blank
    VarAccess access;
    VarType type;
    std::uint16_t size;
    std::uint16_t flag;
};

// What one plug-in family does with a catalogue variable.
struct VarSupportRow {
    std::uint32_t id; // equal to the row index
    std::uint8_t readable;
    std::uint8_t writable;
};

enum class VarPlugin {
    SimConnect, // column "FS/P3D"
    XPlane      // column "XPlane"
};

// The universal variable catalogue: the same constant rows in the service and in
// both plug-ins, so a variable's id is its row index everywhere.
class VarCatalog
{
public:
    static constexpr int Count = 807;
    static constexpr int BlockCount = 8;
    static constexpr int GroupCount = 30;
    // The rows users see: "var_none" (0) and "var_eof" (806) only bound the table.
    static constexpr int FirstVariable = 1;
    static constexpr int LastVariable = 805;

    static std::span<const VarCatalogRow> rows();
    static const VarCatalogRow *row(int id); // null outside the table

    // Row index of a name, compared without leading or trailing blanks on either side
    // and case-sensitively; -1 when no row has it.
    static int find(std::string_view name);

    static const char *blockName(int block); // "" outside the table
    static const char *groupName(int group);
    static const char *blockName(VarBlock block) { return blockName(static_cast<int>(block)); }
    static const char *groupName(VarGroup group) { return groupName(static_cast<int>(group)); }

    static std::span<const VarSupportRow> supportRows(VarPlugin plugin);
    static const VarSupportRow *support(VarPlugin plugin, int id); // null outside the table

    // Six characters: "  R   ", "  W   ", " R/W  " or blanks.
    static const char *supportText(const VarSupportRow *row);
};
