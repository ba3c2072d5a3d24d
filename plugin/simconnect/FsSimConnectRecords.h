#pragma once

#include "plugin/simconnect/SimConnectTypes.h"

#include <QtGlobal>

#include <memory>

namespace FsSimConnect {

// A simulator event registered with the link: its find result and whether
// SimConnect accepted its name.
struct SimEventRecord
{
    quint8 provider = 6;       // "scevent:"
    quint16 id = 0;
    quint8 valueType = 6;      // uint32
    quint16 size = 4;
    quint8 access = 2;         // write only
    char name[128] = {};
    quint8 mapped = 0;
};

// A simulator variable registered with the link: its find result, its data
// definition and the last value the simulator sent.
struct SimVarRecord
{
    quint8 provider = 7;       // "scvar:"
    quint16 id = 0;
    quint8 valueType = 0;
    quint16 size = 0;
    quint8 access = 3;         // read and write
    char name[128] = {};
    char units[32] = {};
    SimConnect::DWORD dataType = 0;
    quint8 defined = 0;
    std::unique_ptr<quint8[]> value;   // size bytes; none when the size is 0
    quint8 refreshOutstanding = 0;
    quint8 readBackOutstanding = 0;
    SimEventRecord *toggleEvent = nullptr;
    quint8 wanted = 0;
};

} // namespace FsSimConnect
