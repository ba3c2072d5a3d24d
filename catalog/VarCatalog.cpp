/*
 * Builds the catalogue's constant tables from included row lists and looks rows up by index or
 * name. Compile-time checks require each table to have Count rows, every id to equal its index,
 * and block and group numbers never to decrease. Because of these checks, a lookup by id is a
 * bounds-checked index and a name search is a linear scan.
 */
#include "catalog/VarCatalog.h"

namespace {

constexpr VarCatalogRow Rows[] = {
#include "catalog/VarCatalogTable.inc"
};

constexpr VarSupportRow SupportFs[] = {
#include "catalog/VarCatalogSupportFs.inc"
};

constexpr VarSupportRow SupportXp[] = {
#include "catalog/VarCatalogSupportXp.inc"
};

constexpr const char *BlockNames[VarCatalog::BlockCount] = {
    "None", "VarBase", "Dravel", "Sornet", "Pelcor", "Universal", "System", "Eof"};

// Groups under different blocks share short names such as "U1" and "General", so the same text
// appears at several indexes; the group numbers stay unique.
constexpr const char *GroupNames[VarCatalog::GroupCount] = {
    "None", "General", "Dummy", "U1", "U2", "U1", "U2", "PFD1", "PFD2", "MFD",
    "Audio", "AP", "ADF", "Annunciators", "Avionics", "Controls", "Electric", "Engine",
    "Failure", "Fuel", "General", "Light", "Miscellaneous", "Navigation", "Panels",
    "Plane", "Simulator", "Instructor", "General", "Eof"};

template <typename Row, std::size_t N>
constexpr bool idsAreIndexes(const Row (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].id != i)
            return false;
    }
    return true;
}

// Both numbers must be non-decreasing from one row to the next: a row in group 14 placed after a
// row in group 20 fails the build.
constexpr bool inOrder()
{
    for (int i = 1; i < VarCatalog::Count; ++i) {
        if (Rows[i].block < Rows[i - 1].block || Rows[i].group < Rows[i - 1].group)
            return false;
    }
    return true;
}

static_assert(std::size(Rows) == VarCatalog::Count);
static_assert(std::size(SupportFs) == VarCatalog::Count);
static_assert(std::size(SupportXp) == VarCatalog::Count);
static_assert(idsAreIndexes(Rows) && idsAreIndexes(SupportFs) && idsAreIndexes(SupportXp));
static_assert(inOrder());

constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::span<const VarCatalogRow> VarCatalog::rows()
{
    return Rows;
}

const VarCatalogRow *VarCatalog::row(int id)
{
    return id >= 0 && id < Count ? &Rows[id] : nullptr;
}

int VarCatalog::find(std::string_view name)
{
    const std::string_view wanted = trimmed(name);
    // A name that is empty or all blanks returns -1 before the scan, so it never matches a row.
    if (wanted.empty())
        return -1;
    for (int i = 0; i < Count; ++i) {
        // Both sides are trimmed, so a row whose listed name ends in a blank still matches the
        // bare name.
        if (trimmed(Rows[i].name) == wanted)
            return i;
    }
    return -1;
}

const char *VarCatalog::blockName(int block)
{
    return block >= 0 && block < BlockCount ? BlockNames[block] : "";
}

const char *VarCatalog::groupName(int group)
{
    return group >= 0 && group < GroupCount ? GroupNames[group] : "";
}

std::span<const VarSupportRow> VarCatalog::supportRows(VarPlugin plugin)
{
    if (plugin == VarPlugin::XPlane)
        return SupportXp;
    // Any plug-in other than XPlane gets the FS/P3D column.
    return SupportFs;
}

const VarSupportRow *VarCatalog::support(VarPlugin plugin, int id)
{
    return id >= 0 && id < Count ? &supportRows(plugin)[id] : nullptr;
}

const char *VarCatalog::supportText(const VarSupportRow *row)
{
    // A null row gives the same six blanks as a row with no access, so printed columns keep their
    // width.
    if (!row)
        return "      ";
    if (row->readable && row->writable)
        return " R/W  ";
    if (row->readable)
        return "  R   ";
    if (row->writable)
        return "  W   ";
    return "      ";
}
