#include "service/devices/DevModelTable.h"

#include <QMutex>

#include <iterator>

namespace {

// A transport cell: 0 refused, 1 served, 2 served as an RS-485 bus master.
struct ModelRow
{
    quint16 model;
    quint8 versions[2][2]; // accepted major.minor pairs; {0, 0} is no entry
    quint8 usb, serial, tcp, udp, bus;
};

constexpr ModelRow Models[] = {
    {BoardModelTorvane, {{4, 0}, {0, 0}}, 1, 0, 1, 1, 0},
    {BoardModelNorva, {{2, 0}, {0, 0}}, 2, 0, 2, 2, 0},
    {BoardModelQuelt, {{1, 0}, {0, 0}}, 2, 0, 0, 0, 1},
    {BoardModelBrimmet, {{1, 0}, {0, 0}}, 2, 0, 0, 0, 1},
    {BoardModelOndrel, {{1, 0}, {2, 0}}, 1, 1, 1, 1, 0},
    {BoardModelPelcor, {{1, 0}, {0, 0}}, 1, 0, 1, 1, 0},
    {BoardModelDravel, {{1, 0}, {0, 0}}, 1, 0, 1, 1, 0},
    {BoardModelSornet, {{1, 0}, {0, 0}}, 1, 1, 1, 1, 0},
};
constexpr int ModelCount = int(std::size(Models));

QMutex factoryMutex; // guards factories
DevModelTable::Factory factories[ModelCount] = {};

const ModelRow *rowOf(quint16 model)
{
    for (const ModelRow &row : Models)
        if (row.model == model)
            return &row;
    return nullptr;
}

quint8 cell(const ModelRow &row, DevModelTable::Transport transport)
{
    switch (transport) {
    case DevModelTable::Usb: return row.usb;
    case DevModelTable::Serial: return row.serial;
    case DevModelTable::Tcp: return row.tcp;
    case DevModelTable::Udp: return row.udp;
    case DevModelTable::Bus: return row.bus;
    }
    return 0;
}

} // namespace

bool DevModelTable::accepts(const PackInfo &identity, Transport transport, bool *busMaster)
{
    if (busMaster)
        *busMaster = false;
    if (identity.protocol != 1)
        return false;
    const ModelRow *row = rowOf(identity.modelId);
    if (!row)
        return false;
    bool version = false;
    for (const auto &v : row->versions)
        if ((v[0] != 0 || v[1] != 0) && v[0] == identity.major && v[1] == identity.minor)
            version = true;
    const quint8 served = cell(*row, transport);
    if (!version || served == 0)
        return false;
    if (busMaster)
        *busMaster = served == 2;
    return true;
}

void DevModelTable::registerFactory(quint16 modelId, Factory factory)
{
    const ModelRow *row = rowOf(modelId);
    if (!row)
        return;
    QMutexLocker lock(&factoryMutex);
    factories[row - Models] = factory;
}

DevModelTable::Factory DevModelTable::factory(quint16 modelId)
{
    const ModelRow *row = rowOf(modelId);
    if (!row)
        return nullptr;
    QMutexLocker lock(&factoryMutex);
    return factories[row - Models];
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
    if (driver && busMaster)
        *busMaster = bus;
    return driver;
}
