#pragma once

#include "plugin/core/CatalogTranslator.h"
#include "plugin/simconnect/TranslationGroup.h"

#include <QtGlobal>

#include <memory>

// The catalogue translation: turns a catalogue id into SimConnect variables,
// events, script-channel commands or plug-in memory. One translation group per
// catalogue group that the plug-in serves; an id's block and group come from
// its catalogue row. No lock: the variable server serialises every call.
class FsVarBaseMapper : public CatalogTranslator
{
public:
    FsVarBaseMapper();
    ~FsVarBaseMapper() override;

    // The value in the catalogue row's type and size, or null (outside the
    // catalogue, a group without translation, or nothing to read).
    const quint8 *read(quint16 id) override;
    // True when a group took the id; false outside the catalogue or its groups.
    bool write(quint16 id, const quint8 *value) override;

    // The group object serving a catalogue group number, or null.
    TranslationGroup *group(int groupNumber) const;

private:
    TranslationGroup *groupOf(quint16 id) const;

    std::unique_ptr<TranslationGroup> m_groups[30];
};
