#pragma once

#include "plugin/core/IVarServer.h"

#include <memory>

class CatalogTranslator;
class Logger;

// The "var:" domain: the universal catalogue, a variable's id being its row.
// Values travel in the row's type and size; the plug-in's translator does the
// rest.
class VarServerUniversal : public IVarServer
{
public:
    using TranslatorFactory = CatalogTranslator *(*)();

    // The translator is made by makeTranslator once the provider is logged.
    explicit VarServerUniversal(TranslatorFactory makeTranslator);
    ~VarServerUniversal() override;

    bool find(const char *name, FrameBuffer *reply) override;
    bool write(quint16 id, FrameBuffer *request) override;
    bool read(quint16 id, FrameBuffer *reply) override;

    const char *const name = "Velmora/Services/Server/VarServer/Universal";

private:
    Logger *m_logger;
    std::unique_ptr<CatalogTranslator> m_mapper;
};
