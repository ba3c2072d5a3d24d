#pragma once

#include "plugin/core/IVarServer.h"
#include "plugin/core/ServerVarRecord.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

class Logger;

// The "user:" domain: variables kept only in the plug-in's memory, named
// "<own name>;<type>[;<size>]...". A variable comes into being the first time
// its name is found; "Modules/VePlugin/var_user.txt" declares some in advance,
// so they exist, in file order, from the start. The whole text is the
// variable's identity; values are shared by all clients.
class VarServerUser : public IVarServer
{
public:
    static constexpr const char *FileName = "Modules/VePlugin/var_user.txt";
    // A value larger than this could not travel in a write request (header,
    // opcode, item head and list end around it) and is refused.
    static constexpr quint32 MaxValueSize = 65535 - 4 - 1 - 3 - 2;
    // All values together; new names are refused beyond it.
    static constexpr qint64 MaxTotalValueBytes = 64 * 1024 * 1024;

    VarServerUser();
    ~VarServerUser() override;

    bool find(const char *name, FrameBuffer *reply) override;
    bool write(quint16 id, FrameBuffer *request) override;
    bool read(quint16 id, FrameBuffer *reply) override;

    // The type and size a name "text;type[;size]" asks for; false when it names none.
    static bool parseType(const QByteArray &name, quint8 *type, quint16 *size);

    int recordCount() const { return m_records.size(); }
    const ServerVarRecord *record(quint16 id) const;

    const QString name = QStringLiteral("Velmora/Services/Server/VarServer/User");

private:
    void loadFile();

    Logger *m_logger;
    QHash<QByteArray, quint16> m_index;  // whole text -> id
    QVector<ServerVarRecord> m_records;  // by id; 0 is the placeholder "none"
    qint64 m_valueBytes = 0;
};
