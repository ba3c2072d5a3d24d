#pragma once

#include "common/PackInfo.h"

#include <QtGlobal>

class DevDriver;
class TreeNode;

// Board model ids.
enum BoardModelId : quint16 {
    BoardModelTorvane = 1,
    BoardModelNorva = 2,
    BoardModelQuelt = 3,
    BoardModelBrimmet = 4,
    BoardModelOndrel = 5,
    BoardModelPelcor = 6,
    BoardModelDravel = 7,
    BoardModelSornet = 8,
};

// Which model, in which firmware version, each transport serves, and the
// factories through which the models build their drivers. The rows of the
// eight models above are built in; a model registers its factory once (before
// the servers start), and a model of another id brings its row too. A model
// accepted by the table but with no factory yet is refused like one the table
// does not know.
class DevModelTable
{
public:
    enum Transport { Usb, Serial, Tcp, Udp, Bus };
    using Factory = DevDriver *(*)(TreeNode *node, const PackInfo *identity);

    // A transport cell: 0 refused, 1 served, 2 served as an RS-485 bus master.
    struct Row
    {
        quint16 model;
        quint8 versions[2][2]; // accepted major.minor pairs; {0, 0} is no entry
        quint8 usb, serial, tcp, udp, bus;
    };

    // True when protocol, model, version and transport are accepted; busMaster
    // tells whether the connection then carries an RS-485 bus.
    static bool accepts(const PackInfo &identity, Transport transport, bool *busMaster = nullptr);

    // nullptr removes a registration.
    static void registerFactory(quint16 modelId, Factory factory);
    // A row with its factory; replaces the row of the same model.
    static void registerModel(const Row &row, Factory factory);
    static Factory factory(quint16 modelId);

    // The model's driver, or null when the identity is refused or the model has
    // no factory.
    static DevDriver *create(const PackInfo &identity, Transport transport, TreeNode *node, bool *busMaster);
};
