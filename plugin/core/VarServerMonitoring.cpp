/*
 * Keeps 83-byte status blocks in a vector indexed by id, with a hash from registration text to id
 * so repeating a registration returns the same id. "reg;<text>" creates or finds a writable
 * record. "read;<n>" creates nothing: it gives a read-only result whose id is n. Reading slot n
 * returns the n-th registration's block, or zeros while fewer than n exist.
 */
#include "plugin/core/VarServerMonitoring.h"

#include "common/FrameBuffer.h"
#include "common/Logger.h"

#include <QList>

#include <cstring>

namespace {

constexpr quint8 TypeData = 12;
constexpr quint8 AccessRead = 1;
constexpr quint8 AccessWrite = 2;
// Ids come from the vector's size, so 65536 records use ids up to 65535.
constexpr int MaxRecords = 0x10000;  // ids are u16 and never reused

ServerVarRecord makeRecord(quint16 id, const QByteArray &name, quint8 access)
{
    ServerVarRecord record;
    // 2 is ProviderMonitoring's code.
    record.provider = 2;
    record.id = id;
    record.name = name;
    record.type = TypeData;
    record.size = VarServerMonitoring::BlockSize;
    record.access = access;
    record.value = QByteArray(VarServerMonitoring::BlockSize, '\0');
    return record;
}

} // namespace

VarServerMonitoring::VarServerMonitoring()
    : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
    // Record 0 is a zero-filled, read-only placeholder; registrations start at id 1.
    m_records.append(makeRecord(0, QByteArrayLiteral("none"), AccessRead));
    m_index.insert(QByteArrayLiteral("none"), 0);
}

VarServerMonitoring::~VarServerMonitoring()
{
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(name));
}

bool VarServerMonitoring::find(const char *text, FrameBuffer *reply)
{
    m_logger->writeDebug("VarServerMonitoring::find (%s)", text);
    const QByteArray fullName(text);
    // Exactly two fields are needed: "reg;a;b" splits into three and fails.
    const QList<QByteArray> parts = fullName.split(';');
    if (parts.size() != 2)
        return false;
    const QByteArray verb = parts[0].trimmed();
    // Only the argument is trimmed and lowered; the index below is keyed by the untouched text, so
    // "reg;ABC" and "reg;abc" become two records.
    const QByteArray argument = parts[1].trimmed().toLower();
    if (verb.isEmpty() || argument.isEmpty())
        return false;

    if (verb == "reg") {
        // Counts the trimmed argument, so at most 63 characters.
        if (argument.size() > MaxRegistrationLength)
            return false;
        auto it = m_index.constFind(fullName);
        quint16 id = 0;
        if (it != m_index.constEnd()) {
            id = it.value();
        } else {
            if (m_records.size() >= MaxRecords)
                return false;
            id = quint16(m_records.size());
            m_records.append(makeRecord(id, fullName, AccessWrite));
            m_index.insert(fullName, id);
        }
        // A null reply only registers.
        if (reply)
            m_records[id].appendFindResult(reply);
        return true;
    }
    if (verb == "read") {
        bool ok = false;
        const uint slot = argument.toUInt(&ok, 10);
        // Slots run 1 to 64: "read;0" and "read;65" fail, and so does a non-decimal argument.
        if (!ok || slot < 1 || slot > MaxReadSlot)
            return false;
        if (reply)
            ServerVarRecord::appendFindResult(reply, 2, quint16(slot), TypeData, BlockSize, AccessRead);
        return true;
    }
    return false;
}

bool VarServerMonitoring::write(quint16 id, FrameBuffer *request)
{
    // The block size is fixed, so an id outside the list is skipped by exactly one block.
    const quint8 *block = request->reserve(BlockSize);
    if (!block)
        return false;
    if (id >= 1 && id < m_records.size())
        std::memcpy(m_records[id].value.data(), block, BlockSize);
    return true;
}

bool VarServerMonitoring::read(quint16 id, FrameBuffer *reply)
{
    // replyHasRoom leaves a byte for the list's closing 0.
    if (!ServerVarRecord::replyHasRoom(reply, BlockSize))
        return false;
    // Any id outside the records, 0 included, reads the placeholder's zeros.
    const ServerVarRecord &record = id >= 1 && id < m_records.size() ? m_records[id] : m_records[0];
    return reply->write(record.value.constData(), BlockSize);
}
