#pragma once

#include "plugin/core/IVarServer.h"

class Logger;
namespace FsSimConnect { class Manager; }

// The "scevent:" domain: simulator events named in SimConnect's own terms
// ("AP_MASTER"); write only, a value is the event's data word.
class VarServerFsSimconnectEvent : public IVarServer
{
public:
    VarServerFsSimconnectEvent();
    ~VarServerFsSimconnectEvent() override;

    bool find(const char *name, FrameBuffer *reply) override;
    bool write(quint16 id, FrameBuffer *request) override;
    bool read(quint16 id, FrameBuffer *reply) override;

    const char *const name = "Velmora/Services/Server/VarServer/FsSimConnectEvent";

private:
    Logger *m_logger;
    FsSimConnect::Manager *m_manager;
    int m_idCache = 0;
    char m_name[128] = {};
};
