/*
 * Serves SimConnect variables through the shared FsSimConnect::Manager. find parses
 * "name;units;type[;size]" into member buffers and registers them with addVar. write hands the
 * request's bytes to setVar. read copies the manager's current value into the reply, sized by the
 * record.
 */
#include "plugin/simconnect/VarServerFsSimconnectVar.h"

#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "common/SafeText.h"
#include "plugin/core/ServerVarRecord.h"
#include "plugin/simconnect/DataTypeNames.h"
#include "plugin/simconnect/FsSimConnectManager.h"

#include <QByteArray>
#include <QList>
#include <QString>

VarServerFsSimconnectVar::VarServerFsSimconnectVar()
    : m_logger(Logger::instance()), m_manager(FsSimConnect::Manager::instance())
{
    m_logger->writeTrace("%s, create.", name);
}

VarServerFsSimconnectVar::~VarServerFsSimconnectVar()
{
    m_logger->writeTrace("%s, destroy.", name);
}

bool VarServerFsSimconnectVar::find(const char *text, FrameBuffer *reply)
{
    // All fields are trimmed first, so " PLANE ALTITUDE ; Feet ; FLOAT64" parses like the plain
    // form. Units may be empty, but a name may not.
    QList<QByteArray> fields = QByteArray(text).split(';');
    for (QByteArray &field : fields)
        field = field.trimmed();
    if (fields.size() < 2 || fields[0].isEmpty())
        return false;
    // The type is upper-cased before lookup, so "float64" matches as well. A missing third field
    // is refused.
    const QByteArray type = fields.value(2).toUpper();
    if (type.isEmpty())
        return false;
    quint16 size = 0;
    // The size is optional and decimal. When given, 0 and anything above 0xFFFF are refused.
    // Without it, 0 is passed to the manager.
    if (fields.size() > 3) {
        bool ok = false;
        const uint value = fields[3].toUInt(&ok, 10);
        if (!ok || value == 0 || value > 0xFFFF)
            return false;
        size = quint16(value);
    }
    // 0 from DataTypeNames means the type name is unknown.
    const int dataType = DataTypeNames::value(QString::fromLatin1(type));
    if (dataType == 0)
        return false;
    strncpySafe(m_name, sizeof m_name, fields[0].constData());
    strncpySafe(m_units, sizeof m_units, fields[1].constData());
    m_dataType = quint32(dataType);
    m_size = size;
    m_idCache = 0;
    const FsSimConnect::SimVarRecord *record = m_manager->addVar(&m_idCache, m_name, m_units, m_dataType, m_size);
    if (!record)
        return false;
    ServerVarRecord::appendFindResult(reply, record->provider, record->id, record->valueType, record->size,
                                      record->access);
    return true;
}

bool VarServerFsSimconnectVar::write(quint16 id, FrameBuffer *request)
{
    const FsSimConnect::SimVarRecord *record = m_manager->varAt(id);
    if (!record)
        return false;
    // reserve takes the record's size in bytes from the request. A short request gives false and
    // nothing is set.
    const quint8 *bytes = request->reserve(record->size);
    if (!bytes)
        return false;
    m_manager->setVar(id, bytes);
    return true;
}

bool VarServerFsSimconnectVar::read(quint16 id, FrameBuffer *reply)
{
    const FsSimConnect::SimVarRecord *record = m_manager->varAt(id);
    if (!record || !ServerVarRecord::replyHasRoom(reply, record->size))
        return false;
    // The buffer starts as zeros, and a size-0 record copies nothing and writes an empty item.
    QByteArray value(record->size, '\0');
    if (record->size)
        m_manager->copyValue(id, value.data(), record->size);
    return reply->write(value.constData(), record->size);
}
