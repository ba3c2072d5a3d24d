/*
 * Turns the raw bytes of a variable's value into the text a debugger cell shows, chosen by the
 * variable's type. A null pointer, too few bytes or a type with no text yields nothing.
 */
#include "service/ui/VarValueText.h"

#include <QByteArrayView>

#include <cstring>

namespace {

// The value is copied with memcpy, so the bytes may sit at any alignment; they are read in the
// machine's own byte order.
template <typename T> T load(const void *bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

std::optional<QString> varValueText(VarType type, const void *bytes, qsizetype size)
{
    if (!bytes || size < varTypeWidth(type))
        return std::nullopt;
    switch (type) {
    case VarType::Int8: return QString::number(load<qint8>(bytes));
    case VarType::UInt8: return QString::number(load<quint8>(bytes));
    case VarType::Int16: return QString::number(load<qint16>(bytes));
    case VarType::UInt16: return QString::number(load<quint16>(bytes));
    case VarType::Int32: return QString::number(load<qint32>(bytes));
    case VarType::UInt32: return QString::number(load<quint32>(bytes));
    case VarType::Int64: return QString::number(load<qint64>(bytes));
    case VarType::UInt64: return QString::number(load<quint64>(bytes));
    // With six decimals, 1.5 shows as 1.500000.
    case VarType::Float: return QString::asprintf("%f", double(load<float>(bytes)));
    case VarType::Double: return QString::asprintf("%f", load<double>(bytes));
    case VarType::String: {
        const QByteArrayView text(static_cast<const char *>(bytes), size);
        const qsizetype end = text.indexOf('\0');
        // With no 0 byte the whole size is used: "ab\0cd" of size 5 gives "ab", and "abc" of size
        // 3 gives "abc".
        return QString::fromUtf8(end < 0 ? text : text.first(end));
    }
    default: return std::nullopt;
    }
}
