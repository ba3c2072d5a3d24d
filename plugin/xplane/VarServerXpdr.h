#pragma once

#include "plugin/core/IVarServer.h"

#include <QString>

#include <cstddef>

class Logger;
namespace XpDataRefs { class Manager; }

// The "xpdr:" domain: any X-Plane dataref, or one element of an array
// dataref, named "dataref;type[;index[;count]]". Reads answer the value the
// last flight loop fetched and ask for a fresh one; writes are left for the
// next flight loop. The parse fields are shared by every connection: they rely
// on the server's request mutex, like every call of a provider.
class VarServerXpdr : public IVarServer
{
public:
    // How long a find of an array element waits for the flight loop to give
    // the array's length.
    static constexpr int ArrayLengthWaitMs = 1000;

    VarServerXpdr();
    ~VarServerXpdr() override;

    bool find(const char *name, FrameBuffer *reply) override;
    bool write(quint16 id, FrameBuffer *request) override;
    bool read(quint16 id, FrameBuffer *reply) override;

    // Splits a variable name (after its prefix) into the dataref name (its first 127 bytes), the X-Plane
    // data type, the index (-1 when absent) and the count (0 when absent);
    // false for a name that names no dataref or no known type, or has a count
    // of 0.
    static bool parseDataRefName(const char *text, char *name, std::size_t nameSize, int *dataType, int *index,
                                 int *count);
    // The X-Plane data type of a type name ("int", "float_array" ...), 0 when
    // the name is not one of them.
    static int dataTypeOf(const QByteArray &typeName);

    const QString name = QStringLiteral("Velmora/Services/Server/VarServer/XpDataRef");

private:
    // An array element must lie inside the array X-Plane has.
    bool insideArray();

    Logger *m_logger;
    XpDataRefs::Manager *m_dataRefs;
    int m_indexCell = 0;
    char m_name[128] = {};
    int m_dataType = 0;
    int m_index = -1;
    int m_count = 0;
};
