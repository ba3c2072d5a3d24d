/*
 * Serves FSUIPC offsets as variables. find parses the text "offset;type[;size]", registers one
 * record per distinct text and replies with its id. read and write hand the record's offset and
 * size to FsuipcClient and set m_pending, and process then runs one FsuipcClient::process call for
 * all of them. While the link is closed, process tries to reopen it at most once per
 * RetryPeriodMs. m_records holds the records by id and m_index maps the whole text back to its id.
 * Slot 0 is a placeholder, so an index lookup that returns 0 means an unknown text.
 */
#include "plugin/simconnect/VarServerFsFsuipc.h"

#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "platform/FsuipcClient.h"
#include "plugin/core/VarServer.h"

#include <QList>

#include <cstring>

namespace {

constexpr quint8 AccessReadWrite = 3;
// With the placeholder counted, the size check in find keeps every id within 1..0xFFFF.
constexpr int MaxRecords = 0x10000;  // ids are u16 and never reused

// One accepted type name. Its upper-case name is matched against the second field, its type code
// is stored in the record, and its size is fixed, or taken from the third field when 0.
struct FsuipcType
{
    const char *name;
    quint8 type;
    quint16 size;  // 0: given by the third field
};

// In the order they are tried. There is no unsigned 64-bit type.
constexpr FsuipcType fsuipcTypes[] = {
    {"U8", 2, 1},     {"U16", 4, 2},    {"U32", 6, 4},      {"S8", 1, 1},      {"S16", 3, 2},     {"S32", 5, 4},
    {"S64", 7, 8},    {"FLT32", 9, 4},  {"FLT64", 10, 8},   {"ASCIIZ", 11, 0}, {"BYTES", 12, 0},
};

// Returns true and restarts the timer when it was never started or periodMs has passed. The first
// fault is therefore always logged. With a 10000 ms period, after a line at 3 s a call at 8 s
// gives false and a call at 13 s gives true.
bool due(QElapsedTimer &lastLine, qint64 periodMs)
{
    if (lastLine.isValid() && lastLine.elapsed() < periodMs)
        return false;
    lastLine.start();
    return true;
}

} // namespace

VarServerFsFsuipc::VarServerFsFsuipc()
    : m_logger(Logger::instance()), m_fsuipc(std::make_unique<FsuipcClient>())
{
    m_logger->writeTrace("%s, create.", name);
    if (m_fsuipc->open())
        m_logger->writeInfo("%s, FSUIPC connected.", name);
    else
        m_logger->writeTrace("%s, FSUIPC not connected or not found.", name);
    // Taking index 0 lets m_index.value(name, 0) report "unknown", and record() refuses id 0.
    ServerVarRecord placeholder;
    placeholder.name = QByteArrayLiteral("none");
    m_records.append(placeholder);
    m_index.insert(placeholder.name, 0);
    // Started here, so the first retry in process waits RetryPeriodMs after the constructor's own
    // attempt.
    m_retry.start();
}

VarServerFsFsuipc::~VarServerFsFsuipc()
{
    m_fsuipc->close();
    m_fsuipc.reset();
    m_logger->writeTrace("%s, destroy.", name);
}

// Offsets and sizes that do not fit 16 bits are refused: cut to 16 bits they
// would name another offset, or another size.
bool VarServerFsFsuipc::parseOffsetName(const QByteArray &text, quint16 *offset, quint8 *type, quint16 *size)
{
    const QList<QByteArray> fields = text.split(';');
    if (fields.size() < 2)
        return false;
    bool ok = false;
    // The offset is hexadecimal: "3130" gives 0x3130. Offset 0, non-hex text and anything above
    // 0xFFFF are refused.
    const uint number = fields[0].trimmed().toUInt(&ok, 16);
    if (!ok || number == 0 || number > 0xFFFF)
        return false;
    uint third = 0;
    if (fields.size() >= 3) {
        // The size is decimal. When a third field is present it must parse and be non-zero, even
        // for fixed-size types, which then ignore it.
        third = fields[2].trimmed().toUInt(&ok, 10);
        if (!ok || third == 0)
            return false;
    }
    const QByteArray typeName = fields[1].trimmed().toUpper();
    for (const FsuipcType &entry : fsuipcTypes) {
        if (typeName != entry.name)
            continue;
        // "3130;ASCIIZ;24" gives size 24. "3130;ASCIIZ" is refused because a variable-size type
        // needs a third field.
        if (entry.size == 0 && (third == 0 || third > 0xFFFF))
            return false;
        *offset = quint16(number);
        *type = entry.type;
        *size = entry.size ? entry.size : quint16(third);
        return true;
    }
    // No table name matched the type field.
    return false;
}

bool VarServerFsFsuipc::find(const char *text, FrameBuffer *reply)
{
    m_logger->writeDebug("VarServerFsFsuipc::find (%s)", text);
    const QByteArray fullName(text);
    quint16 offset = 0, size = 0;
    quint8 type = 0;
    if (!parseOffsetName(fullName, &offset, &type, &size))
        return false;
    // The key is the exact text, so "3130;U32" and "3130; u32" become two records for the same
    // offset.
    quint16 id = m_index.value(fullName, 0);
    if (id == 0) {
        if (m_records.size() >= MaxRecords)
            return false;
        ServerVarRecord record;
        record.provider = VarServer::ProviderFsuipc;
        // Ids are handed out in order as the vector grows: the first text gets 1, the next gets 2.
        record.id = quint16(m_records.size());
        record.name = fullName;
        record.type = type;
        record.size = size;
        record.access = AccessReadWrite;
        record.offset = offset;
        id = record.id;
        m_records.append(record);
        m_index.insert(fullName, id);
        m_logger->writeDebug("%s on register %d, offset:0x%04X, size:%d", name, int(id), unsigned(offset), int(size));
    }
    // A null reply only registers the record.
    if (reply)
        m_records[id].appendFindResult(reply);
    return true;
}

const ServerVarRecord *VarServerFsFsuipc::record(quint16 id) const
{
    // Valid ids run from 1 to the last record. The placeholder is never returned.
    return id >= 1 && id < m_records.size() ? &m_records[id] : nullptr;
}

void VarServerFsFsuipc::transferRefused(const ServerVarRecord &record)
{
    // While the link is down every transfer is refused; the retry lines tell that.
    if (m_fsuipc->isOpen() && due(m_refusedLog, FaultLogPeriodMs))
        m_logger->writeWarning("%s, FSUIPC refused the transfer at offset:0x%04X, size:%d.", name,
                               unsigned(record.offset), int(record.size));
}

// The reserved bytes start as zeros, so a read FSUIPC does not carry out gives 0.
bool VarServerFsFsuipc::read(quint16 id, FrameBuffer *reply)
{
    const ServerVarRecord *source = record(id);
    if (!source || !ServerVarRecord::replyHasRoom(reply, source->size))
        return false;
    // The item's bytes are reserved in the reply at once, so every item keeps its place whatever
    // FSUIPC does.
    quint8 *bytes = reply->reserve(source->size);
    if (!bytes)
        return false;
    std::memset(bytes, 0, source->size);
    // A refused read still returns true, so the item stays as zeros and the following items still
    // line up.
    if (!m_fsuipc->read(source->offset, source->size, bytes))
        transferRefused(*source);
    m_pending = true;
    return true;
}

bool VarServerFsFsuipc::write(quint16 id, FrameBuffer *request)
{
    const ServerVarRecord *target = record(id);
    // reserve takes the record's size in bytes from the request. An unknown id or a short request
    // gives false.
    const quint8 *bytes = target ? request->reserve(target->size) : nullptr;
    if (!bytes)
        return false;
    // A refused write is only logged. Returning true lets the rest of the request be parsed past
    // this item.
    if (!m_fsuipc->write(target->offset, target->size, bytes))
        transferRefused(*target);
    m_pending = true;
    return true;
}

void VarServerFsFsuipc::process()
{
    if (!m_fsuipc->isOpen()) {
        // The retry timer is checked only while the link is closed. A retry is skipped until more
        // than RetryPeriodMs has passed since the last attempt.
        if (m_retry.elapsed() <= RetryPeriodMs)
            return;
        m_retry.start();
        m_logger->writeTrace("%s, FSUIPC retry connect.", name);
        if (!m_fsuipc->open()) {
            m_logger->writeTrace("%s, FSUIPC not connected or not found.", name);
            return;
        }
        m_logger->writeInfo("%s, FSUIPC connected.", name);
    }
    // Without a queued read or write, no exchange runs.
    if (!m_pending)
        return;
    // The flag is cleared before the exchange, so a failed exchange is not repeated on the next
    // call without new requests.
    m_pending = false;
    if (!m_fsuipc->process() && due(m_failedLog, FaultLogPeriodMs))
        m_logger->writeWarning("%s, FSUIPC exchange failed; the link is dropped.", name);
}
