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

const QByteArray NoneName = QByteArrayLiteral("--none--");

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
    m_names.insert(NoneName, 0);
    m_records.append(nullptr);
}

int Manager::lastIndex() const
{
    QMutexLocker locker(&commandMutex);
    return m_lastIndex;
}

Command *Manager::add(int *indexCell, const char *commandName)
{
    if (!indexCell || *indexCell > 0)
        return nullptr;
    *indexCell = 0;
    if (!commandName)
        return nullptr;
    const QByteArray key(commandName);
    QMutexLocker locker(&commandMutex);
    int index = m_names.value(key, -1);
    if (index == 0)
        return nullptr;
    if (index < 0) {
        if (m_lastIndex >= MaxCommands)
            return nullptr;
        auto *record = new Command{};
        index = int(m_records.size());
        record->provider = Provider;
        record->id = quint16(index);
        record->type = 4;    // uint16
        record->size = 2;
        record->access = 2;  // write only
        strncpySafe(record->name, sizeof record->name, commandName);
        m_lastIndex = index;
        m_names.insert(key, index);
        m_records.append(record);
    }
    *indexCell = index;
    return m_records.at(index);
}

void Manager::addOnces(Command *command, quint16 count)
{
    const quint32 sum = quint32(command->onceCount) + count;
    command->onceCount = quint16(qMin<quint32>(sum, 0xFFFF));
}

void Manager::queue(int index, qint16 action)
{
    QMutexLocker locker(&commandMutex);
    if (index < 1 || index > m_lastIndex)
        return;
    Command *const command = m_records.at(index);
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
    for (Command *command : std::as_const(m_records)) {
        if (!command)
            continue;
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
        for (; command->onceCount > 0; --command->onceCount)
            XPLMCommandOnce(command->handle);
    }
}

} // namespace XpCommands
