#pragma once

#include "plugin/core/IVarServer.h"

#include <QString>

class Logger;
namespace XpCommands { class Manager; }

// The "xpcmd:" domain: any X-Plane command by its path, as a write-only uint16
// variable. -2 presses and holds the command, -1 releases it, any other value
// asks for that many more single executions. Nothing reaches X-Plane from
// here: the wish is left with the command manager for the next flight loop.
class VarServerXpcmd : public IVarServer
{
public:
    VarServerXpcmd();
    ~VarServerXpcmd() override;

    bool find(const char *name, FrameBuffer *reply) override;
    bool write(quint16 id, FrameBuffer *request) override;
    // Write-only: an item adds nothing to the reply.
    bool read(quint16 id, FrameBuffer *reply) override;

    const QString name = QStringLiteral("Velmora/Services/Server/VarServer/XpCommand");

private:
    Logger *m_logger;
    XpCommands::Manager *m_commands;
};
