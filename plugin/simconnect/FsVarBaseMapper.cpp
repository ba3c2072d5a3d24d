/*
 * Builds one translation group per catalogue group named in the translation tables, then routes
 * each read or write through the id's catalogue row. The row's block must lie strictly between
 * None and Eof, and its group picks the object in m_groups that does the work. Write-only groups
 * answer no reads, and the read-only group takes no writes.
 */
#include "plugin/simconnect/FsVarBaseMapper.h"

#include "catalog/VarCatalog.h"
#include "plugin/simconnect/FsTranslationTables.h"
#include "plugin/simconnect/FsUniversalInstructor.h"

namespace {

// Groups whose variables are all pushed to the simulator and never read back:
// the Dravel and Sornet bezels and the Pelcor display units.
bool writeOnlyGroup(VarGroup group)
{
    switch (group) {
    case VarGroup::DravelU1: case VarGroup::DravelU2: case VarGroup::SornetU1: case VarGroup::SornetU2:
    case VarGroup::PelcorPfd1: case VarGroup::PelcorPfd2: case VarGroup::PelcorMfd:
        return true;
    default:
        return false;
    }
}

// Groups that describe the catalogue itself: nothing in them can be written.
bool readOnlyGroup(VarGroup group)
{
    return group == VarGroup::VarBaseGeneral;
}

} // namespace

FsVarBaseMapper::FsVarBaseMapper()
{
    const auto catalogue = VarCatalog::rows();
    for (const FsTranslationTable &table : fsTranslationTables()) {
        // Group 0, numbers from GroupCount up and a group already built are skipped, so the first
        // table for a group wins.
        if (table.group <= 0 || table.group >= VarCatalog::GroupCount || m_groups[table.group])
            continue;
        // The id range runs from the group's first row to its last row, met in catalogue order; a
        // group with no rows keeps -1 and gets no object.
        int first = -1, last = -1;
        for (const VarCatalogRow &row : catalogue) {
            if (int(row.group) != table.group)
                continue;
            if (first < 0)
                first = int(row.id);
            last = int(row.id);
        }
        // The alternative rows are used only when the table has some and msfsBuild() is true.
        const auto rows = !table.msfsRows.empty() && TranslationGroup::msfsBuild() ? table.msfsRows : table.rows;
        if (first > 0)
            m_groups[table.group] = std::make_unique<TranslationGroup>(quint16(first), quint16(last), rows,
                                                                       table.stateBytes, table.strictWrites,
                                                                       table.initialState);
    }
    // Set after the loop, so it replaces any table-built object for this group.
    m_groups[int(VarGroup::UniInstructor)] = std::make_unique<FsUniversalInstructor>();
}

FsVarBaseMapper::~FsVarBaseMapper() = default;

TranslationGroup *FsVarBaseMapper::group(int groupNumber) const
{
    return groupNumber > 0 && groupNumber < VarCatalog::GroupCount ? m_groups[groupNumber].get() : nullptr;
}

TranslationGroup *FsVarBaseMapper::groupOf(quint16 id) const
{
    const VarCatalogRow *row = VarCatalog::row(id);
    if (!row || row->block <= VarBlock::None || row->block >= VarBlock::Eof)
        return nullptr;
    return group(int(row->group));
}

const quint8 *FsVarBaseMapper::read(quint16 id)
{
    TranslationGroup *target = groupOf(id);
    // Even when the group object exists, ids of a write-only group still read as null.
    if (!target || writeOnlyGroup(VarCatalog::row(id)->group))
        return nullptr;
    return target->read(id);
}

bool FsVarBaseMapper::write(quint16 id, const quint8 *value)
{
    TranslationGroup *target = groupOf(id);
    // Short-circuits, so a read-only group's object never sees the write.
    return target && !readOnlyGroup(VarCatalog::row(id)->group) && target->write(id, value);
}
