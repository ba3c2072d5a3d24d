#pragma once

#include "plugin/core/IVarServer.h"
#include "plugin/core/ServerVarRecord.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QVector>

#include <memory>

class FsuipcClient;
class Logger;

// The "fsuipc:" domain: values at FSUIPC offsets, named "offset;type[;size]"
// ("3130;U32", "3130;ASCIIZ;24"). Reads and writes of a request are queued
// with FSUIPC and carried out in one exchange at the processing step, before
// the reply is finished. While FSUIPC is away, the link is tried again at most
// every 2 s, and only when requests come in.
class VarServerFsFsuipc : public IVarServer
{
public:
    static constexpr qint64 RetryPeriodMs = 2000;
    // Lines for transfers FSUIPC refused and exchanges that failed, each kind at most once per period.
    static constexpr qint64 FaultLogPeriodMs = 10000;

    VarServerFsFsuipc();
    ~VarServerFsFsuipc() override;

    bool find(const char *name, FrameBuffer *reply) override;
    bool write(quint16 id, FrameBuffer *request) override;
    bool read(quint16 id, FrameBuffer *reply) override;
    void process() override;

    // The text after "fsuipc:" as offset, value type and size; false when it does not parse.
    static bool parseOffsetName(const QByteArray &text, quint16 *offset, quint8 *type, quint16 *size);

    int recordCount() const { return m_records.size(); }
    const ServerVarRecord *record(quint16 id) const;

    const char *const name = "Velmora/Services/Server/VarServer/Fsuipc";

private:
    void transferRefused(const ServerVarRecord &record);

    Logger *m_logger;
    std::unique_ptr<FsuipcClient> m_fsuipc;
    QHash<QByteArray, quint16> m_index;  // whole text -> id
    QVector<ServerVarRecord> m_records;  // by id; 0 is the placeholder "none"
    QElapsedTimer m_retry;
    bool m_pending = false;
    QElapsedTimer m_refusedLog;
    QElapsedTimer m_failedLog;
};
