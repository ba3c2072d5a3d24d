/*
 * Serves X-Plane datarefs through XpDataRefs::Manager. find parses "dataref;type[;index[;count]]"
 * into members, checks array bounds against the manager's reported length, and registers the
 * result with add. read and write convert between little-endian item bytes and the manager's typed
 * getters and setters, chosen by the record's data type. Int and float items take 4 bytes and
 * doubles 8, while opaque data records use the record's size.
 */
#include "plugin/xplane/VarServerXpdr.h"

#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "common/SafeText.h"
#include "plugin/core/ServerVarRecord.h"
#include "plugin/xplane/XpDataRefs.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <vector>

namespace {

// One accepted type name and the data type it selects.
struct TypeName
{
    const char *name;
    int dataType;
};
// Exact and case-sensitive.
constexpr TypeName TypeNames[] = {
    {"int", XplmTypeInt},
    {"int_array", XplmTypeIntArray},
    {"float", XplmTypeFloat},
    {"float_array", XplmTypeFloatArray},
    {"double", XplmTypeDouble},
};

// Only these two types take an index and count.
bool isArray(int dataType)
{
    return dataType == XplmTypeIntArray || dataType == XplmTypeFloatArray;
}

} // namespace

VarServerXpdr::VarServerXpdr()
    : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
    m_dataRefs = XpDataRefs::Manager::instance();
}

VarServerXpdr::~VarServerXpdr()
{
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(name));
}

// An unknown name gives 0, which parseDataRefName refuses.
int VarServerXpdr::dataTypeOf(const QByteArray &typeName)
{
    for (const TypeName &entry : TypeNames)
        if (typeName == entry.name)
            return entry.dataType;
    return 0;
}

bool VarServerXpdr::parseDataRefName(const char *text, char *name, std::size_t nameSize, int *dataType, int *index,
                                     int *count)
{
    if (!text)
        return false;
    const QList<QByteArray> parts = QByteArray(text).split(';');
    const QByteArray dataRef = parts.value(0).trimmed();
    const QByteArray typeName = parts.value(1).trimmed();
    const QByteArray indexText = parts.size() > 2 ? parts[2].trimmed() : QByteArray();
    if (dataRef.isEmpty() || typeName.isEmpty())
        return false;
    int countValue = 0;
    // A count field that is given must convert to non-zero: "0" and non-numeric text are refused.
    // A negative count passes here and is refused by insideArray.
    if (parts.size() > 3 && (countValue = parts[3].trimmed().toInt()) == 0)
        return false;
    const int type = dataTypeOf(typeName);
    if (!type)
        return false;
    *dataType = type;
    // The dataref name is cut to its first 127 bytes before copying.
    strncpySafe(name, nameSize, dataRef.left(127).constData());
    // Text that is not a number gives 0.
    *index = indexText.isEmpty() ? -1 : indexText.toInt();
    *count = countValue;
    return true;
}

// Non-array types always pass. For an array, the index must lie in [0, length) and the count must
// be 0 or fit in what remains. With length 8 and index 6, count 2 passes and count 3 is refused.
bool VarServerXpdr::insideArray()
{
    if (!isArray(m_dataType))
        return true;
    // The manager may wait up to ArrayLengthWaitMs for the length.
    const int length = m_dataRefs->arrayLength(m_name, m_dataType, ArrayLengthWaitMs);
    if (m_index < 0 || m_index >= length)
        return false;
    return m_count == 0 || (m_count > 0 && m_count <= length - m_index);
}

bool VarServerXpdr::find(const char *text, FrameBuffer *reply)
{
    m_logger->writeDebug("VarServerXpdr::find (%s)", text);
    if (!parseDataRefName(text, m_name, sizeof m_name, &m_dataType, &m_index, &m_count) || !insideArray())
        return false;
    // Reset before each add, which receives it by pointer.
    m_indexCell = 0;
    const XpDataRefs::DataRef *record = m_dataRefs->add(&m_indexCell, m_name, m_dataType, m_index, m_count, false);
    if (!record)
        return false;
    ServerVarRecord::appendFindResult(reply, record->provider, record->id, record->type, record->size,
                                      record->access);
    return true;
}

bool VarServerXpdr::read(quint16 id, FrameBuffer *reply)
{
    const XpDataRefs::DataRef *record = m_dataRefs->getRecord(id);
    if (!record || !ServerVarRecord::replyHasRoom(reply, record->size))
        return false;
    quint8 bytes[8];
    switch (record->dataType) {
    case XplmTypeInt:
    // An array record is read through the same single int getter as a plain int, as 4 bytes.
    case XplmTypeIntArray:
        qToLittleEndian(m_dataRefs->getInt(id), bytes);
        return reply->write(bytes, 4);
    case XplmTypeFloat:
    case XplmTypeFloatArray:
        qToLittleEndian(m_dataRefs->getFloat(id), bytes);
        return reply->write(bytes, 4);
    case XplmTypeDouble:
        qToLittleEndian(m_dataRefs->getDouble(id), bytes);
        return reply->write(bytes, 8);
    case XplmTypeData: {
        // A binding the catalogue made; one without a value still fills its item.
        std::vector<quint8> data(record->size);
        // A failed getData still fills the item with zeros, keeping later items aligned.
        return m_dataRefs->getData(id, data.data()) ? reply->write(data.data(), record->size)
                                                    : reply->fill(0, record->size);
    }
    default:
        // Any other type adds nothing and still succeeds.
        return true;
    }
}

bool VarServerXpdr::write(quint16 id, FrameBuffer *request)
{
    const XpDataRefs::DataRef *record = m_dataRefs->getRecord(id);
    if (!record)
        return false;
    // A size-0 record takes nothing from the request and passes a null pointer on.
    const quint8 *bytes = record->size ? request->reserve(record->size) : nullptr;
    if (record->size && !bytes)
        return false;
    switch (record->dataType) {
    case XplmTypeInt:
    case XplmTypeIntArray: m_dataRefs->setInt(id, qFromLittleEndian<qint32>(bytes)); break;
    case XplmTypeFloat:
    case XplmTypeFloatArray: m_dataRefs->setFloat(id, qFromLittleEndian<float>(bytes)); break;
    case XplmTypeDouble: m_dataRefs->setDouble(id, qFromLittleEndian<double>(bytes)); break;
    case XplmTypeData: m_dataRefs->setData(id, bytes); break;
    // Any other type consumes its bytes and sets nothing.
    default: break;
    }
    return true;
}
