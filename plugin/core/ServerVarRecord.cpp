/*
 * Encodes a variable's find result as 7 bytes appended to a reply.
 */
#include "plugin/core/ServerVarRecord.h"

#include "common/FrameBuffer.h"

void ServerVarRecord::appendFindResult(FrameBuffer *reply) const
{
    appendFindResult(reply, provider, id, type, size, access);
}

void ServerVarRecord::appendFindResult(FrameBuffer *reply, quint8 provider, quint16 id, quint8 type,
                                       quint16 size, quint8 access)
{
    // The id and the size go low byte first; id 0x0102 gives 0x02 then 0x01.
    const quint8 result[7] = {provider, quint8(id), quint8(id >> 8), type, quint8(size), quint8(size >> 8), access};
    reply->write(result, sizeof result);
}
