/*
 * Answers one request frame. The frame is checked, non-hello opcodes are held back until the link
 * runs, and the rest is dispatched by opcode. Find, read and write walk the item list in the
 * request. Each item goes to the provider registered for its code in a 10-slot table, and the list
 * stops at code 0 or at the frame's end. Each reply starts with its reply opcode, a reply to find,
 * read or write ends with a 0 byte, and the header is written last.
 */
#include "plugin/core/VarServer.h"

#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "plugin/core/ISimulatorLink.h"
#include "plugin/core/IVarServer.h"
#include "plugin/core/ServerVarRecord.h"
#include "plugin/core/VarServerMonitoring.h"
#include "plugin/core/VarServerUser.h"

#include <cstring>

namespace {

// One process-wide mutex; each connection holds it around a whole request.
QMutex theRequestMutex;

// Valid codes are 2 to 9. Code 1 and codes of 10 and above are rejected; 0 ends a list before this
// check.
bool isDomainCode(quint8 code)
{
    return code >= VarServer::ProviderMonitoring && code <= VarServer::ProviderXPlaneDataRef;
}

void putByte(FrameBuffer *buffer, quint8 value)
{
    buffer->write(&value, 1);
}

// Fails at the end of the received frame, which is what ends every list loop.
bool takeByte(FrameBuffer *request, quint8 *value)
{
    return request->read(value, 1);
}

// Little-endian: bytes 0x34 0x12 give id 0x1234.
bool takeId(FrameBuffer *request, quint16 *id)
{
    quint8 bytes[2];
    if (!request->read(bytes, 2))
        return false;
    *id = quint16(bytes[0] | (bytes[1] << 8));
    return true;
}

} // namespace

VarServer *VarServer::instance()
{
    // Made on first call; a function-local static is initialised once even when threads race.
    static VarServer *const server = new VarServer;
    return server;
}

QMutex &VarServer::requestMutex()
{
    return theRequestMutex;
}

VarServer::VarServer(QObject *parent)
    : QObject(parent), m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
    // Monitoring sits at code 2 and user variables at code 4 from the start.
    setProvider(ProviderMonitoring, new VarServerMonitoring);
    setProvider(ProviderUser, new VarServerUser);
}

VarServer::~VarServer()
{
    for (auto &provider : m_providers)
        provider.reset();
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(name));
}

void VarServer::start()
{
    m_logger->writeInfo("%s, start.", qUtf8Printable(name));
}

// A code of 10 or more deletes the provider, so what is passed is always owned or freed; an
// existing one is deleted on replacement.
void VarServer::setProvider(quint8 code, IVarServer *provider)
{
    if (code < m_providers.size())
        m_providers[code].reset(provider);
    else
        delete provider;
}

IVarServer *VarServer::provider(quint8 code) const
{
    return code < m_providers.size() ? m_providers[code].get() : nullptr;
}

bool VarServer::isReady() const
{
    // Read atomically, since the link may be set while connections serve. With no link set, only
    // hello is answered.
    const ISimulatorLink *link = m_link.load();
    return link && link->linkState() == ISimulatorLink::Running;
}

void VarServer::procRequestResponse(FrameBuffer *request, FrameBuffer *reply)
{
    // Cleared first, so the reply holds only this answer.
    reply->reset();
    quint8 opcode = OpUnknown;
    const bool framed = request->readHeader() && request->length() >= 5 && takeByte(request, &opcode);
    if (!framed) {
        putByte(reply, OpUnknown);
    } else if (opcode != OpHello && !isReady()) {
        putByte(reply, OpNotReady);
    } else {
        switch (opcode) {
        case OpHello: putByte(reply, OpHelloReply); break;
        case OpKeepAlive: putByte(reply, OpKeepAliveReply); break;
        case OpFind: procFindRequestResponse(request, reply); break;
        case OpRead: procReadRequestResponse(request, reply); break;
        case OpWrite: procWriteRequestResponse(request, reply); break;
        default: putByte(reply, OpUnknown); break;
        }
    }
    // Written after the body, once the reply's length is final.
    reply->writeHeader();
}

void VarServer::procFindRequestResponse(FrameBuffer *request, FrameBuffer *reply)
{
    putByte(reply, OpFindReply);
    quint8 code = 0;
    // Each item is a code, a name-length byte and that many name bytes.
    while (takeByte(request, &code) && code != ProviderEnd) {
        quint8 nameLength = 0;
        if (!takeByte(request, &nameLength))
            break;
        const quint8 *nameBytes = request->reserve(nameLength);
        // The name must hold a NUL inside its length, so itemName ends within the frame; an empty
        // or unterminated name ends the list.
        if (!nameBytes || nameLength == 0 || !std::memchr(nameBytes, 0, nameLength))
            break;
        // A find result takes 7 bytes; a full reply stops the list instead of overrunning.
        if (!ServerVarRecord::replyHasRoom(reply, 7))
            break;
        const char *const itemName = reinterpret_cast<const char *>(nameBytes);
        bool found = false;
        if (!isDomainCode(code))
            m_logger->writeError("VarServer::procFindRequestResponse, invalid provider.");
        else if (IVarServer *target = provider(code))
            found = target->find(itemName, reply);
        // An unknown item still gets a result, all zero but its code, so results match the items
        // one for one. Example: code 1 gives {1,0,0,0,0,0,0}.
        if (!found)
            ServerVarRecord::appendFindResult(reply, code, 0, 0, 0, 0);
    }
    putByte(reply, 0);
}

void VarServer::procReadRequestResponse(FrameBuffer *request, FrameBuffer *reply)
{
    putByte(reply, OpReadReply);
    quint8 code = 0;
    quint16 id = 0;
    // A read item is a code and a 2-byte id; it carries no value, so an invalid code can be
    // skipped.
    while (takeByte(request, &code) && code != ProviderEnd && takeId(request, &id)) {
        if (!isDomainCode(code)) {
            m_logger->writeError("VarServer::procReadRequestResponse, invalid provider.");
            continue;
        }
        IVarServer *target = provider(code);
        // A valid code with no provider writes nothing for that item; a provider's false, such as
        // no room left, ends the list.
        if (target && !target->read(id, reply))
            break;
    }
    // Each provider runs process() after the list, even one that ended early.
    for (const auto &each : m_providers)
        if (each)
            each->process();
    putByte(reply, 0);
}

void VarServer::procWriteRequestResponse(FrameBuffer *request, FrameBuffer *reply)
{
    putByte(reply, OpWriteReply);
    quint8 code = 0;
    quint16 id = 0;
    while (takeByte(request, &code) && code != ProviderEnd && takeId(request, &id)) {
        if (!isDomainCode(code))
            m_logger->writeError("VarServer::procWriteRequestResponse, invalid provider.");
        // Without a provider the value's size is unknown: nothing after it can be taken apart.
        IVarServer *target = isDomainCode(code) ? provider(code) : nullptr;
        // A write item's value size is known only to its provider, so a missing provider or a
        // failed write ends the list.
        if (!target || !target->write(id, request))
            break;
    }
    for (const auto &each : m_providers)
        if (each)
            each->process();
    putByte(reply, 0);
}
