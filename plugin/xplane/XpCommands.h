#pragma once

#include "plugin/xplane/XpRegistry.h"
#include "plugin/xplane/XplmApi.h"

#include <QString>

class Logger;

namespace XpCommands {

// One X-Plane command that a client or a catalogue binding named. The first
// five fields are the command variable's find answer and never change; the
// pending fields are guarded by the command mutex.
struct Command
{
    quint8 provider;
    quint16 id;
    quint8 type;
    quint16 size;
    quint8 access;
    char name[256];            // the first 255 bytes of the name
    XPLMCommandRef handle;     // null until X-Plane knows the command
    quint8 beginPending;
    quint8 endPending;
    quint16 onceCount;
};

// The registry of commands and of what is wanted of them. The plug-in's own
// threads record wishes (add, queue); X-Plane's thread carries them out in the
// flight-loop pass (process), the only place that calls X-Plane. Records get
// indexes 1, 2, 3 ... in order of first use and live as long as the process.
class Manager
{
public:
    static constexpr quint8 Provider = 8;
    static constexpr int MaxCommands = XpRegistry<Command>::MaxRecords;

    // Made on first use, on X-Plane's thread at the first enable, before the
    // plug-in's own threads run; never freed.
    static Manager *instance();

    // indexCell: the caller's cell for this name. When it already holds an
    // index (> 0) nothing happens and null is returned. Otherwise the record of
    // that name is found or made, its index written into the cell and the record
    // returned; null (cell 0) for "--none--" or when the registry is full.
    Command *add(int *indexCell, const char *name);
    // -2 begin, -1 end, anything else more single executions (the count
    // saturates at 65535). Indexes outside 1 .. last are ignored.
    void queue(int index, qint16 action);
    void once(int index);
    // Positive steps execute the up command, negative ones the down command.
    void encoder(qint16 delta, int upIndex, int downIndex);

    // The flight-loop pass, on X-Plane's thread: finds unknown commands, then
    // per command its begin, its end and its single executions.
    void process();

    int lastIndex() const;

    const QString name = QStringLiteral("Velmora/XpCommands/Manager");

private:
    Manager();
    void addOnces(Command *command, quint16 count);

    Logger *m_logger;
    XpRegistry<Command> m_registry;  // keyed by the whole name
};

} // namespace XpCommands
