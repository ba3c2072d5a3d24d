/*
 * Queues X-Plane command requests from any thread and carries them out in the flight-loop pass.
 * add finds or creates a record per name under one mutex. queue sets begin or end flags or adds
 * single executions. process, on X-Plane's thread, resolves handles and then issues each command's
 * begin, end and counted executions, clearing each as it goes.
 */
#include "plugin/xplane/XpCommands.h"

#include "common/Logger.h"
#include "common/SafeText.h"

#include <QMutex>
#include <QMutexLocker>

namespace XpCommands {

namespace {

// Guards the name map, the record list, the last index and every record's
// pending fields.
QBasicMutex commandMutex;

} // namespace

Manager *Manager::instance()
{
    static Manager *const manager = new Manager;
    return manager;
}

Manager::Manager()
    : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
}

int Manager::lastIndex() const
{
    QMutexLocker locker(&commandMutex);
    return m_registry.lastIndex();
}

Command *Manager::add(int *indexCell, const char *commandName)
{
    // A cell that already holds an index returns null untouched; otherwise it is reset to 0 so
    // that every early failure below leaves it at 0.
    if (!indexCell || *indexCell > 0)
        return nullptr;
    *indexCell = 0;
    if (!commandName)
        return nullptr;
    const QByteArray key(commandName);
    QMutexLocker locker(&commandMutex);
    int index = m_registry.indexOf(key);
    // A registry index of 0 yields null and leaves the cell at 0.
    if (index == 0)
        return nullptr;
    if (index < 0) {
        if (m_registry.isFull())
            return nullptr;
        auto *record = new Command{};
        index = m_registry.append(key, record);
        record->provider = Provider;
        record->id = quint16(index);
        record->type = 4;    // uint16
        record->size = 2;
        record->access = 2;  // write only
        strncpySafe(record->name, sizeof record->name, commandName);
    }
    *indexCell = index;
    return m_registry.at(index);
}

void Manager::addOnces(Command *command, quint16 count)
{
    // The sum is taken in 32 bits so it cannot wrap: 65000 pending plus 1000 gives 66000, which is
    // stored as 65535.
    const quint32 sum = quint32(command->onceCount) + count;
    command->onceCount = quint16(qMin<quint32>(sum, 0xFFFF));
}

void Manager::queue(int index, qint16 action)
{
    QMutexLocker locker(&commandMutex);
    Command *const command = m_registry.at(index);
    if (!command)
        return;
    // Begin and end are flags, not counts, so several begins queued before one pass collapse into
    // a single begin.
    if (action == -2)
        command->beginPending = 1;
    else if (action == -1)
        command->endPending = 1;
    else
        addOnces(command, quint16(action));
}

void Manager::once(int index)
{
    queue(index, 1);
}

void Manager::encoder(qint16 delta, int upIndex, int downIndex)
{
    // -32768 stays -32768 as a 16-bit action: 32768 executions, as an unsigned number.
    if (delta > 0)
        queue(upIndex, delta);
    else if (delta < 0)
        queue(downIndex, qint16(-qint32(delta)));
}

void Manager::process()
{
    QMutexLocker locker(&commandMutex);
    for (Command *command : m_registry.records()) {
        if (!command)
            continue;
        // The lookup is retried on each pass until X-Plane knows the command; until then its
        // requests stay pending.
        if (!command->handle) {
            command->handle = XPLMFindCommand(command->name);
            if (!command->handle)
                continue;
        }
        if (command->beginPending) {
            XPLMCommandBegin(command->handle);
            command->beginPending = 0;
        }
        if (command->endPending) {
            XPLMCommandEnd(command->handle);
            command->endPending = 0;
        }
        // The count is decremented per execution, so it is 0 once the pass ends.
        for (; command->onceCount > 0; --command->onceCount)
            XPLMCommandOnce(command->handle);
    }
}

} // namespace XpCommands
