/*
 * Decides which board identities a transport serves and builds their drivers. accepts looks up the
 * model's row under a mutex, then requires protocol 1, a non-zero version pair equal to the
 * identity's major.minor, and a non-zero cell for the transport; create adds the registered
 * factory. Example: Quelt at version 1.0 over Usb meets a cell of 2, so it is accepted with
 * busMaster true; over Serial the cell is 0, so it is refused.
 */
#include "service/devices/DevModelTable.h"

#include <QList>
#include <QMutex>

namespace {

using Row = DevModelTable::Row;

struct Entry
{
    Row row;
    DevModelTable::Factory factory;
};

QMutex tableMutex; // guards table
QList<Entry> table = {
    {{BoardModelTorvane, {{4, 0}, {0, 0}}, 1, 0, 1, 1, 0}, nullptr},
    {{BoardModelNorva, {{2, 0}, {0, 0}}, 2, 0, 2, 2, 0}, nullptr},
    {{BoardModelQuelt, {{1, 0}, {0, 0}}, 2, 0, 0, 0, 1}, nullptr},
    {{BoardModelBrimmet, {{1, 0}, {0, 0}}, 2, 0, 0, 0, 1}, nullptr},
    {{BoardModelOndrel, {{1, 0}, {2, 0}}, 1, 1, 1, 1, 0}, nullptr},
    {{BoardModelPelcor, {{1, 0}, {0, 0}}, 1, 0, 1, 1, 0}, nullptr},
    {{BoardModelDravel, {{1, 0}, {0, 0}}, 1, 0, 1, 1, 0}, nullptr},
    {{BoardModelSornet, {{1, 0}, {0, 0}}, 1, 1, 1, 1, 0}, nullptr},
};

// Under tableMutex.
Entry *entryOf(quint16 model)
{
    for (Entry &entry : table)
        if (entry.row.model == model)
            return &entry;
    return nullptr;
}

quint8 cell(const Row &row, DevModelTable::Transport transport)
{
    switch (transport) {
    case DevModelTable::Usb: return row.usb;
    case DevModelTable::Serial: return row.serial;
    case DevModelTable::Tcp: return row.tcp;
    case DevModelTable::Udp: return row.udp;
    case DevModelTable::Bus: return row.bus;
    }
    // A transport value outside the enum is treated as refused.
    return 0;
}

} // namespace

bool DevModelTable::accepts(const PackInfo &identity, Transport transport, bool *busMaster)
{
    // busMaster is cleared first, so every refusal leaves it false.
    if (busMaster)
        *busMaster = false;
    if (identity.protocol != 1)
        return false;
    Row row;
    {
        QMutexLocker lock(&tableMutex);
        const Entry *entry = entryOf(identity.modelId);
        if (!entry)
            return false;
        row = entry->row;
    }
    bool version = false;
    for (const auto &v : row.versions)
        if ((v[0] != 0 || v[1] != 0) && v[0] == identity.major && v[1] == identity.minor)
            version = true;
    const quint8 served = cell(row, transport);
    if (!version || served == 0)
        return false;
    if (busMaster)
        *busMaster = served == 2;
    return true;
}

void DevModelTable::registerFactory(quint16 modelId, Factory factory)
{
    QMutexLocker lock(&tableMutex);
    // An id with no row is ignored; registerModel is the way to add a new model.
    if (Entry *entry = entryOf(modelId))
        entry->factory = factory;
}

void DevModelTable::registerModel(const Row &row, Factory factory)
{
    QMutexLocker lock(&tableMutex);
    // Replacing the entry in place keeps the row's position in the table.
    if (Entry *entry = entryOf(row.model))
        *entry = {row, factory};
    else
        table.append({row, factory});
}

DevModelTable::Factory DevModelTable::factory(quint16 modelId)
{
    QMutexLocker lock(&tableMutex);
    const Entry *entry = entryOf(modelId);
    return entry ? entry->factory : nullptr;
}

DevDriver *DevModelTable::create(const PackInfo &identity, Transport transport, TreeNode *node, bool *busMaster)
{
    bool bus = false;
    if (busMaster)
        *busMaster = false;
    if (!accepts(identity, transport, &bus))
        return nullptr;
    const Factory make = factory(identity.modelId);
    DevDriver *driver = make ? make(node, &identity) : nullptr;
    // busMaster is set only when a driver was actually built.
    if (driver && busMaster)
        *busMaster = bus;
    return driver;
}
