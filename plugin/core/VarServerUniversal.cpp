/*
 * Serves variables of the shared VarCatalog: find looks a name up and reports the catalogue row's
 * id, type, size and access. write and read use the row's size to take a value from the request or
 * give one back. Values go to and come from the translator, which is made by the factory once at
 * construction.
 */
#include "plugin/core/VarServerUniversal.h"

#include "catalog/VarCatalog.h"
#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "plugin/core/CatalogTranslator.h"
#include "plugin/core/ServerVarRecord.h"
#include "plugin/core/VarServer.h"

VarServerUniversal::VarServerUniversal(TranslatorFactory makeTranslator) : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", name);
    // The provider owns what the factory returns.
    m_mapper.reset(makeTranslator());
}

VarServerUniversal::~VarServerUniversal()
{
    m_mapper.reset();
    m_logger->writeTrace("%s, destroy.", name);
}

bool VarServerUniversal::find(const char *text, FrameBuffer *reply)
{
    m_logger->writeDebug("VarServerUniversal::find (%s)", text);
    const VarCatalogRow *row = VarCatalog::row(VarCatalog::find(text));
    if (!row)
        return false;
    // type and access are cut to 8 bits for the find result.
    ServerVarRecord::appendFindResult(reply, VarServer::ProviderUniversal, quint16(row->id), quint8(row->type),
                                      row->size, quint8(row->access));
    return true;
}

bool VarServerUniversal::write(quint16 id, FrameBuffer *request)
{
    // An id no find gave has no size: the rest of the request cannot be taken apart.
    const VarCatalogRow *row = VarCatalog::row(id);
    if (!row)
        return false;
    // A zero-size row takes nothing from the request and passes nothing on, yet returns true so
    // the list goes on.
    const quint8 *bytes = row->size ? request->reserve(row->size) : nullptr;
    if (row->size && !bytes)
        return false;
    if (bytes)
        m_mapper->write(id, bytes);
    return true;
}

bool VarServerUniversal::read(quint16 id, FrameBuffer *reply)
{
    const VarCatalogRow *row = VarCatalog::row(id);
    // An unknown id or a full reply ends the read list.
    if (!row || !ServerVarRecord::replyHasRoom(reply, row->size))
        return false;
    // A zero-size variable adds no bytes.
    if (!row->size)
        return true;
    // Nothing to read still fills the item, so the client stays aligned.
    const quint8 *value = m_mapper->read(id);
    // fill writes the row's size in zero bytes.
    return value ? reply->write(value, row->size) : reply->fill(0, row->size);
}
