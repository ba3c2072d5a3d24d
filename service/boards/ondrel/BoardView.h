#pragma once

#include "service/boards/ondrel/Channels.h"
#include "service/devices/DevBoardHandle.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

namespace DevOndrel_v1_00 {

class Driver;

// What the board's windows know of it when they open: copied on the board's
// thread, handed to the GUI thread by value.
struct BoardView
{
    QString name;           // "Ondrel v1.00"
    QByteArray identity;    // the 58-byte identity block
    QByteArray userTag;
    QByteArray ethLocal;
    QByteArray ethRemote;
    bool hasEval = false;
    std::array<int, 10> counts{};   // by ControlKind; inputs and outputs in banks
    int userTagCount = 0;
    int ethLocalCount = 0;
    int ethRemoteCount = 0;
    QString eventScript;

    // Board's thread.
    static BoardView of(const Driver &driver);
    int count(ControlKind kind) const { return kind > 0 && kind < int(counts.size()) ? counts[kind] : 0; }
};

// A job of the windows for the board's thread, handed the board's Ondrel
// driver (the windows are opened on Ondrel boards' handles only).
DevBoardHandle::Job ondrelJob(std::function<void(Driver &)> job);

} // namespace DevOndrel_v1_00
