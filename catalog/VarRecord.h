#pragma once

#include "catalog/VarTypes.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <vector>

class VarNode;

// A write that cannot go into the write buffer yet: made while the name waits for
// its registration, or left unsent by a connection that ended. It is applied when
// the server answers the registration; the newest value wins and deltas add up.
struct VarEarlyWrite
{
    enum Kind : int { None = 0, Value = 100 }; // else the VarType code of the call
    int kind = None;
    bool delta = false;
    QByteArray bytes; // the typed value, the double of Value, or the text/data bytes
};

// One registered name. Created complete under the list lock, then linked; freed
// only with its registry. Every field below `name` changes only under the value lock.
struct VarRecord
{
    quint8 domain = 0;
    QByteArray name;                      // without its prefix, at most 127 bytes
    quint8 nameLength = 0;                // name bytes plus the NUL

    quint16 id = 0;                       // 0: not registered
    VarType type = VarType::None;
    quint16 size = 0;
    VarAccess access = VarAccess::None;
    quint8 needsRegistration = 1;
    quint8 registrationSent = 0;

    quint8 wanted = 0;
    quint8 subscribe = 0;
    quint8 readRequested = 0;
    std::vector<quint8> readBuffer;       // empty: none
    quint64 readCount = 0;

    quint8 writePending = 0;
    std::vector<quint8> writeBuffer;      // empty: none
    quint64 writeCount = 0;
    quint8 deltaMode = 0;

    // The last write request's copy of this record, until the server took it.
    quint8 sentInFlight = 0;
    quint8 sentDelta = 0;
    std::vector<quint8> sentBuffer;

    VarEarlyWrite early;

    VarNode *node = nullptr;
    std::atomic<VarRecord *> next{nullptr};
};

// A record the plug-in knows: a domain, an id, and a read or a write buffer.
// The value lock is held.
inline bool varRecordValidLocked(const VarRecord &r)
{
    return r.domain != 0 && r.id != 0 && (!r.readBuffer.empty() || !r.writeBuffer.empty());
}
