/*
 * Holds user-defined variables written as "<text>;<type>[;<size>]". Definitions come from a file
 * at construction and from find requests, and identical text gives the same id. A new record gets
 * a zero-filled value whose size is fixed by its type, or given by the third field for string and
 * data. Records are never removed. Record count and total value bytes are capped. read and write
 * copy raw bytes of that size between the request, the record and the reply.
 */
#include "plugin/core/VarServerUser.h"

#include "common/FrameBuffer.h"
#include "common/LogText.h"
#include "common/Logger.h"

#include <QFile>
#include <QList>

#include <cstring>

namespace {

// Read and write both allowed.
constexpr quint8 AccessReadWrite = 3;
constexpr int MaxRecords = 0x10000;  // ids are u16 and never reused

struct UserType
{
    const char *name;
    quint8 type;
    quint16 size;  // 0: given by the third field
};

// Type codes 1 to 12; string and data have size 0 here, meaning the third field sets it.
constexpr UserType userTypes[] = {
    {"int8", 1, 1},   {"uint8", 2, 1},  {"int16", 3, 2},  {"uint16", 4, 2},  {"int32", 5, 4},   {"uint32", 6, 4},
    {"int64", 7, 8},  {"uint64", 8, 8}, {"float", 9, 4},  {"double", 10, 8}, {"string", 11, 0}, {"data", 12, 0},
};

} // namespace

VarServerUser::VarServerUser()
    : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
    // Slot 0 is an empty placeholder that record() never returns, so real ids start at 1.
    ServerVarRecord placeholder;
    placeholder.name = QByteArrayLiteral("none");
    m_records.append(placeholder);
    m_index.insert(placeholder.name, 0);
    // Loaded in the constructor, so file definitions take the first ids in file order.
    loadFile();
}

VarServerUser::~VarServerUser()
{
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(name));
}

void VarServerUser::loadFile()
{
    // A relative name is resolved against the working directory; a missing file is skipped without
    // a message.
    QFile file(QString::fromLatin1(FileName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    m_logger->write(Logger::Info, QStringLiteral("Loading file: %1").arg(QLatin1String(FileName)));
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Only whole lines starting with "//" are comments; text after a definition is kept as
        // part of its name.
        if (line.isEmpty() || line.startsWith("//"))
            continue;
        m_logger->write(Logger::Info, QStringLiteral("  ") + LogText::quoted(line));
        // A null reply only registers; a line that fails to parse is dropped silently.
        find(line.constData(), nullptr);
    }
    m_logger->write(Logger::Info, QStringLiteral("Closing file: %1").arg(QLatin1String(FileName)));
}

bool VarServerUser::parseType(const QByteArray &text, quint8 *type, quint16 *size)
{
    const QList<QByteArray> fields = text.split(';');
    // The type is the second field: "speed" alone fails, "speed;float" passes.
    if (fields.size() < 2)
        return false;
    const QByteArray typeName = fields[1].trimmed().toLower();
    if (typeName.isEmpty())
        return false;

    bool hasNumber = false;
    uint number = 0;
    // A third field, when present, must be a positive decimal even for fixed-size types.
    // "a;int8;0" fails, while "a;int8;5" passes and keeps size 1.
    if (fields.size() >= 3) {
        bool ok = false;
        number = fields[2].trimmed().toUInt(&ok, 10);
        if (!ok || number == 0)
            return false;
        hasNumber = true;
    }

    for (const UserType &entry : userTypes) {
        if (typeName != entry.name)
            continue;
        quint16 valueSize = entry.size;
        if (valueSize == 0) {
            // The size is kept as 16 bits, as the name's field allows no more.
            valueSize = hasNumber ? quint16(number) : 0;
            // Example: "msg;string;32" gives type 11 and size 32. A string or data with no third
            // field, or a size above MaxValueSize, fails.
            if (valueSize == 0 || valueSize > MaxValueSize)
                return false;
        }
        *type = entry.type;
        *size = valueSize;
        return true;
    }
    // An unknown type name fails.
    return false;
}

bool VarServerUser::find(const char *text, FrameBuffer *reply)
{
    m_logger->writeDebug("VarServerUser::find (%s)", qUtf8Printable(LogText::quoted(QByteArrayView(text))));
    const QByteArray fullName(text);
    quint8 type = 0;
    quint16 size = 0;
    if (!parseType(fullName, &type, &size))
        return false;

    quint16 id = 0;
    // Keyed by the whole text: "a;int8" and "a; int8" parse alike but are two records.
    auto it = m_index.constFind(fullName);
    if (it != m_index.constEnd()) {
        id = it.value();
    } else {
        // Both limits are checked before anything is added, so a refused definition changes
        // nothing.
        if (m_records.size() >= MaxRecords || m_valueBytes + size > MaxTotalValueBytes)
            return false;
        ServerVarRecord record;
        record.provider = 4;
        record.id = quint16(m_records.size());
        record.name = fullName;
        record.type = type;
        record.size = size;
        record.access = AccessReadWrite;
        record.value = QByteArray(size, '\0');
        id = record.id;
        m_records.append(record);
        m_index.insert(fullName, id);
        // Never decreases, as records are never removed.
        m_valueBytes += size;
    }
    if (reply)
        m_records[id].appendFindResult(reply);
    return true;
}

const ServerVarRecord *VarServerUser::record(quint16 id) const
{
    return id >= 1 && id < m_records.size() ? &m_records[id] : nullptr;
}

bool VarServerUser::write(quint16 id, FrameBuffer *request)
{
    // Unlike monitoring, an unknown id ends the write list, since its value size is unknown.
    if (id < 1 || id >= m_records.size())
        return false;
    ServerVarRecord &target = m_records[id];
    const quint8 *bytes = request->reserve(target.size);
    if (!bytes)
        return false;
    // The value is sized to target.size at creation, so the copy fills it exactly.
    std::memcpy(target.value.data(), bytes, target.size);
    return true;
}

bool VarServerUser::read(quint16 id, FrameBuffer *reply)
{
    const ServerVarRecord *source = record(id);
    // An unknown id or a reply without room for the value and the closing byte ends the read list.
    if (!source || !ServerVarRecord::replyHasRoom(reply, source->size))
        return false;
    return reply->write(source->value.constData(), source->size);
}
