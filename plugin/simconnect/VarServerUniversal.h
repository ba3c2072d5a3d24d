#pragma once

#include "plugin/core/IVarServer.h"

#include <memory>

class FsVarBaseMapper;
class Logger;

// The "var:" domain: the universal catalogue, a variable's id being its row.
// Values travel in the row's type and size; the translation does the rest.
class VarServerUniversal : public IVarServer
{
public:
    VarServerUniversal();
    ~VarServerUniversal() override;

    bool find(const char *name, FrameBuffer *reply) override;
    bool write(quint16 id, FrameBuffer *request) override;
    bool read(quint16 id, FrameBuffer *reply) override;

    const char *const name = "Velmora/Services/Server/VarServer/Universal";

private:
    Logger *m_logger;
    std::unique_ptr<FsVarBaseMapper> m_mapper;
};
