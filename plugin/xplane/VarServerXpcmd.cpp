/*
 * Serves X-Plane commands through XpCommands::Manager. find registers the command path and replies
 * with its record. write takes a 16-bit signed value and queues it for that id. read only confirms
 * that the id lies in 1..lastIndex.
 */
#include "plugin/xplane/VarServerXpcmd.h"

#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "plugin/core/ServerVarRecord.h"
#include "plugin/xplane/XpCommands.h"

VarServerXpcmd::VarServerXpcmd()
    : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
    m_commands = XpCommands::Manager::instance();
}

VarServerXpcmd::~VarServerXpcmd()
{
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(name));
}

bool VarServerXpcmd::find(const char *text, FrameBuffer *reply)
{
    m_logger->writeDebug("VarServerXpcmd::find (%s)", text);
    // A fresh cell for each call, handed to add.
    int cell = 0;
    const XpCommands::Command *command = m_commands->add(&cell, text);
    if (!command)
        return false;
    ServerVarRecord::appendFindResult(reply, command->provider, command->id, command->type, command->size,
                                      command->access);
    return true;
}

bool VarServerXpcmd::write(quint16 id, FrameBuffer *request)
{
    quint8 bytes[2];
    // Ids run from 1 to lastIndex. Two request bytes are required.
    if (id < 1 || id > m_commands->lastIndex() || !request->read(bytes, sizeof bytes))
        return false;
    // The value is little-endian. Bytes 0xFE, 0xFF form 0xFFFE, which as qint16 is -2.
    m_commands->queue(id, qint16(bytes[0] | bytes[1] << 8));
    return true;
}

bool VarServerXpcmd::read(quint16 id, FrameBuffer *)
{
    return id >= 1 && id <= m_commands->lastIndex();
}
