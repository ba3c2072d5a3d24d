#pragma once

#include "plugin/core/MathEnvelope.h"
#include "plugin/xplane/XpBinding.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace XpCommands { class Manager; }
namespace XpDataRefs { class Manager; }

// One catalogue group's bindings to X-Plane: a table of rows over the group's
// id range, carried out by the handlers of XpWrite and XpRead. Writes only
// leave wishes with the command and dataref managers; reads answer what they
// cached. No lock of its own: the variable server serialises every call.
class XpBindingGroup
{
public:
    XpBindingGroup(const XpGroupTable &table, quint16 firstId, quint16 lastId);

    // The value in the catalogue row's type and size, or null when the id has
    // nothing to read.
    const quint8 *read(quint16 id);
    // True when the id's binding took the write.
    bool write(quint16 id, const quint8 *value);

    int group() const { return m_table.group; }
    quint16 firstId() const { return m_first; }
    quint16 lastId() const { return m_last; }
    // The binding of a catalogue id, or null.
    const XpBinding *binding(quint16 id) const;

private:
    // Handle cells: -1 until the first use, then the manager's record index.
    struct Site
    {
        int command = -1;
        int command2 = -1;
        int dataRef = -1;
        std::vector<quint8> cell;  // the value, in the catalogue row's size
    };

    Site *siteOf(quint16 id);
    int command(int &cell, const char *name);
    int dataRef(int &cell, const XpBinding &row);
    void takeOverride(int kind);

    XpCommands::Manager *m_commands;
    XpDataRefs::Manager *m_dataRefs;
    MathEnvelope m_envelope;
    XpGroupTable m_table;
    quint16 m_first;
    quint16 m_last;
    std::vector<int> m_rowIndex;  // id - first -> row, -1 when none
    std::vector<Site> m_sites;    // by row
    int m_overrideCells[3] = {-1, -1, -1};
};
