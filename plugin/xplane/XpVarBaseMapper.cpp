/*
 * Routes catalogue variable ids to X-Plane binding groups. The constructor builds one group per
 * binding table, spanning the first and last ids the catalogue gives that group in the bound
 * blocks. Read and write find an id's group through its catalogue row.
 */
#include "plugin/xplane/XpVarBaseMapper.h"

#include "catalog/VarCatalog.h"

static_assert(VarCatalog::GroupCount == 30);

namespace {

// The blocks that carry bindings: VarBase to System; var_none and var_eof have none.
bool boundBlock(VarBlock block)
{
    return block >= VarBlock::VarBase && block <= VarBlock::System;
}

} // namespace

XpVarBaseMapper::XpVarBaseMapper()
{
    const auto catalogue = VarCatalog::rows();
    for (const XpGroupTable &table : xpBindingTables()) {
        // Group 0 and numbers past the array are skipped, and a later table for a group that is
        // already built is ignored.
        if (table.group <= 0 || table.group >= VarCatalog::GroupCount || m_groups[table.group])
            continue;
        int first = -1, last = -1;
        for (const VarCatalogRow &row : catalogue) {
            if (int(row.group) != table.group || !boundBlock(row.block))
                continue;
            if (first < 0)
                first = int(row.id);
            last = int(row.id);
        }
        // First stays -1 when no bound row matched, so that group is left null.
        if (first > 0)
            m_groups[table.group] = std::make_unique<XpBindingGroup>(table, quint16(first), quint16(last));
    }
}

XpVarBaseMapper::~XpVarBaseMapper() = default;

XpBindingGroup *XpVarBaseMapper::group(int groupNumber) const
{
    return groupNumber > 0 && groupNumber < VarCatalog::GroupCount ? m_groups[groupNumber].get() : nullptr;
}

XpBindingGroup *XpVarBaseMapper::groupOf(quint16 id) const
{
    const VarCatalogRow *row = VarCatalog::row(id);
    if (!row || !boundBlock(row->block))
        return nullptr;
    return group(int(row->group));
}

const quint8 *XpVarBaseMapper::read(quint16 id)
{
    XpBindingGroup *target = groupOf(id);
    return target ? target->read(id) : nullptr;
}

bool XpVarBaseMapper::write(quint16 id, const quint8 *value)
{
    XpBindingGroup *target = groupOf(id);
    return target && target->write(id, value);
}
