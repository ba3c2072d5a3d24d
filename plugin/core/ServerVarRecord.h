#pragma once

#include "common/FrameBuffer.h"

#include <QByteArray>
#include <QtGlobal>

// The plug-in's record of one variable it keeps itself (monitoring blocks, user
// variables, FSUIPC offsets): its find result and its value.
struct ServerVarRecord
{
    quint8 provider = 0;
    quint16 id = 0;
    QByteArray name;   // the full text given to find
    quint8 type = 0;
    quint16 size = 0;
    quint8 access = 0;
    quint16 offset = 0;  // FSUIPC offsets only
    QByteArray value;    // size bytes; FSUIPC offsets keep none

    // The 7-byte find result {provider, id, type, size, access}.
    void appendFindResult(FrameBuffer *reply) const;
    static void appendFindResult(FrameBuffer *reply, quint8 provider, quint16 id, quint8 type, quint16 size,
                                 quint8 access);
    // True when `count` more bytes fit the reply with room left for its end byte.
    static bool replyHasRoom(const FrameBuffer *reply, quint32 count)
    {
        const quint32 used = reply->cursor();
        return used < reply->capacity() && count < reply->capacity() - used;
    }
};
