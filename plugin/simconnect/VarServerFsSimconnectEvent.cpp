/*
 * Serves simulator events through the shared FsSimConnect::Manager. find registers the name before
 * the first ';' and replies with the manager's record. write sends a 32-bit data word to the
 * event. read only confirms that the id is known.
 */
#include "plugin/simconnect/VarServerFsSimconnectEvent.h"

#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "common/SafeText.h"
#include "plugin/core/ServerVarRecord.h"
#include "plugin/simconnect/FsSimConnectManager.h"

#include <QByteArray>
#include <QList>

VarServerFsSimconnectEvent::VarServerFsSimconnectEvent()
    : m_logger(Logger::instance()), m_manager(FsSimConnect::Manager::instance())
{
    m_logger->writeTrace("%s, create.", name);
}

VarServerFsSimconnectEvent::~VarServerFsSimconnectEvent()
{
    m_logger->writeTrace("%s, destroy.", name);
}

bool VarServerFsSimconnectEvent::find(const char *text, FrameBuffer *reply)
{
    // Only the first field counts: "AP_MASTER;x" registers "AP_MASTER". An empty or blank first
    // field is refused.
    const QByteArray eventName = QByteArray(text).split(';').value(0).trimmed();
    if (eventName.isEmpty())
        return false;
    strncpySafe(m_name, sizeof m_name, eventName.constData());
    m_idCache = 0;
    const FsSimConnect::SimEventRecord *record = m_manager->addEvent(&m_idCache, m_name);
    if (!record)
        return false;
    ServerVarRecord::appendFindResult(reply, record->provider, record->id, record->valueType, record->size,
                                      record->access);
    return true;
}

bool VarServerFsSimconnectEvent::write(quint16 id, FrameBuffer *request)
{
    const FsSimConnect::SimEventRecord *record = m_manager->eventAt(id);
    quint32 data = 0;
    // The data word is taken as four bytes from the request. A request shorter than that gives
    // false.
    if (!record || !request->read(&data, sizeof data))
        return false;
    m_manager->setEvent(id, data);
    return true;
}

bool VarServerFsSimconnectEvent::read(quint16 id, FrameBuffer *)
{
    // An event has no value: the item adds nothing to the reply.
    return m_manager->eventAt(id) != nullptr;
}
