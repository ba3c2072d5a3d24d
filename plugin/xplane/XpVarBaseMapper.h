#pragma once

#include "plugin/core/CatalogTranslator.h"
#include "plugin/xplane/XpBindingGroup.h"

#include <memory>

// The catalogue's translation into X-Plane datarefs, commands and dial
// adjustments: a catalogue id goes by its row's block and group to that
// group's bindings. It never calls X-Plane; it leaves requests with the command
// and dataref managers and answers what they cached. No lock of its own: the
// variable server serialises every call.
class XpVarBaseMapper : public CatalogTranslator
{
public:
    XpVarBaseMapper();
    ~XpVarBaseMapper() override;

    // None outside the catalogue, for var_none and var_eof, and for ids
    // without a readable binding.
    const quint8 *read(quint16 id) override;
    // False outside the catalogue and for ids without a binding that takes it.
    bool write(quint16 id, const quint8 *value) override;

    // The group object of a catalogue group number, or null.
    XpBindingGroup *group(int groupNumber) const;

private:
    XpBindingGroup *groupOf(quint16 id) const;

    std::unique_ptr<XpBindingGroup> m_groups[30];
};
