#pragma once

#include "plugin/core/IVarServer.h"
#include "plugin/core/ServerVarRecord.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

class Logger;

// The "mon:" domain: status blocks that registrants ("reg;<text>") refresh and
// any client reads back by slot ("read;<n>"). Records are never removed, so a
// registration keeps its id for the life of the program.
class VarServerMonitoring : public IVarServer
{
public:
    static constexpr quint16 BlockSize = 83;
    static constexpr int MaxRegistrationLength = 63;
    static constexpr int MaxReadSlot = 64;

    VarServerMonitoring();
    ~VarServerMonitoring() override;

    bool find(const char *name, FrameBuffer *reply) override;
    bool write(quint16 id, FrameBuffer *request) override;
    bool read(quint16 id, FrameBuffer *reply) override;

    int recordCount() const { return m_records.size(); }

    const QString name = QStringLiteral("Velmora/Services/Server/VarServer/Monitoring");

private:
    Logger *m_logger;
    QHash<QByteArray, quint16> m_index;  // full name -> id
    QVector<ServerVarRecord> m_records;  // by id; 0 is the placeholder "none"
};
