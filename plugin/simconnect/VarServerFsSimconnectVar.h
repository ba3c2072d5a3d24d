#pragma once

#include "plugin/core/IVarServer.h"

#include <QtGlobal>

class Logger;
namespace FsSimConnect { class Manager; }

// The "scvar:" domain: simulator variables named in SimConnect's own terms,
// "name;units;type[;size]" ("PLANE ALTITUDE;Feet;FLOAT64"); read and write.
class VarServerFsSimconnectVar : public IVarServer
{
public:
    VarServerFsSimconnectVar();
    ~VarServerFsSimconnectVar() override;

    bool find(const char *name, FrameBuffer *reply) override;
    bool write(quint16 id, FrameBuffer *request) override;
    bool read(quint16 id, FrameBuffer *reply) override;

    const char *const name = "Velmora/Services/Server/VarServer/FsSimConnectVar";

private:
    Logger *m_logger;
    FsSimConnect::Manager *m_manager;
    int m_idCache = 0;
    char m_name[128] = {};
    char m_units[32] = {};
    quint32 m_dataType = 0;
    quint16 m_size = 0;
};
