#pragma once

#include "catalog/VarTypes.h"
#include "plugin/core/MathEnvelope.h"
#include "plugin/xplane/XpBinding.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

class XpInstructorManager;
namespace XpCommands { class Manager; }
namespace XpDataRefs { class Manager; }

// One catalogue group's bindings to X-Plane: a table of rows over the group's
// id range, carried out by the handlers of XpWrite and XpRead. Writes only
// leave wishes with the command, dataref and instructor managers; reads answer
// what they cached. No lock of its own: the variable server serialises every
// call.
class XpBindingGroup
{
public:
    static constexpr int FlagCount = 8;
    static constexpr int ActionBytes = 5;  // all, gauges, instructor, scenery, service
    static constexpr int SceneryAction = 3;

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
    // The group's flag bytes (the autopilot panel's transfer and altitude-knob
    // flags, the system action bytes): 0 at construction.
    quint8 flag(int index) const { return index >= 0 && index < FlagCount ? m_flags[index] : 0; }

private:
    // One variable's handle cells (-1 until the first use, then the manager's
    // record index) and its value cell in the catalogue row's size.
    struct Site
    {
        int command[4] = {-1, -1, -1, -1};
        int dataRef[3] = {-1, -1, -1};
        VarType type = VarType::None;
        std::vector<quint8> cell;
    };

    Site *siteOf(quint16 id);
    int command(int &cell, const char *name);
    int stepDown(int &cell, const char *up);
    int dataRef(Site &site, const XpBinding &row, int which = 0);
    void takeOverride(int kind);
    void steps(Site &site, qint16 delta, const char *up, const char *down, int upCell, int downCell);
    void runAction(Site &site, const XpBinding &row);

    void storeInteger(Site &site, qint64 value);
    void storeFloat(Site &site, float value);
    bool readValue(const XpBinding &row, Site &site);
    bool writeValue(const XpBinding &row, Site &site, const quint8 *value);

    XpCommands::Manager *m_commands;
    XpDataRefs::Manager *m_dataRefs;
    XpInstructorManager *m_instructor;
    MathEnvelope m_envelope;
    XpGroupTable m_table;
    quint16 m_first;
    quint16 m_last;
    std::vector<int> m_rowIndex;  // id - first -> row, -1 when none
    std::vector<Site> m_sites;    // by id - first
    quint8 m_flags[FlagCount] = {};
    int m_overrideCells[3] = {-1, -1, -1};
};
