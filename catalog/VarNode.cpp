/*
 * Typed reads and writes on one registered variable's record, made under the registry's value
 * lock. Getters copy from the read buffer and mark the record as wanted. Setters and appenders
 * either put bytes into the write buffer and raise writePending, or, while the name still waits
 * for its id, keep them in the record's early write. The static store and add helpers do the
 * write-buffer step and expect the caller to hold the lock already. A type or size that does not
 * match the record makes a getter return zero or empty and makes a store do nothing.
 */
#include "catalog/VarNode.h"

#include "catalog/VarLocks.h"
#include "catalog/VarRecord.h"

#include <QMutexLocker>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The addition is done in the unsigned type of the same width, where overflow is defined to wrap,
// and the bits are then cast back. For example, 0x7F + 0x01 in 8 bits gives 0x80, which is -128
// when read as qint8.
template <typename T> T addWrapped(T a, T b)
{
    using U = std::make_unsigned_t<T>;
    return T(U(U(a) + U(b)));
}

// Both operands are copied out with memcpy because the buffers need not be aligned for T. Floating
// types add normally and integer types wrap.
template <typename T> void addAt(quint8 *target, const quint8 *delta)
{
    T a, b;
    std::memcpy(&a, target, sizeof(T));
    std::memcpy(&b, delta, sizeof(T));
    if constexpr (std::is_floating_point_v<T>)
        a = a + b;
    else
        a = addWrapped(a, b);
    std::memcpy(target, &a, sizeof(T));
}

// Truncation toward zero, clamped to the range of the integer it converts through;
// NaN and infinities were refused before.
template <typename I> I clampTruncate(double value)
{
    const double t = std::trunc(value);
    // The bounds are compared as doubles before any cast, so an out-of-range value is never
    // converted to I. For qint64 the maximum rounds up to 2^63 as a double, so t at or above it
    // returns the maximum. With I = qint32, 3.9 gives 3, -2.7 gives -2, and 1e12 gives 2147483647.
    if (t <= double(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    if (t >= double(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    return I(t);
}

// The bytes `value` becomes for `type`, converted as setValue converts it.
bool convertValue(VarType type, double value, quint8 (&out)[8])
{
    // NaN or infinity leaves `out` untouched and stores nothing.
    if (!std::isfinite(value))
        return false;
    auto put = [&out](auto v) { std::memcpy(out, &v, sizeof(v)); };
    switch (type) {
    // The narrow types are clamped only to the qint32 range and then cut to their own width. So
    // 300.0 as Int8 keeps the low byte and becomes 44, and -1.0 as UInt8 becomes 255.
    case VarType::Int8: put(qint8(clampTruncate<qint32>(value))); return true;
    case VarType::UInt8: put(quint8(clampTruncate<qint32>(value))); return true;
    case VarType::Int16: put(qint16(clampTruncate<qint32>(value))); return true;
    case VarType::UInt16: put(quint16(clampTruncate<qint32>(value))); return true;
    case VarType::Int32: put(clampTruncate<qint32>(value)); return true;
    // UInt32 goes through qint64 so the whole 0..4294967295 range survives the clamp; -1.0 still
    // wraps to 4294967295.
    case VarType::UInt32: put(quint32(clampTruncate<qint64>(value))); return true;
    case VarType::Int64: put(clampTruncate<qint64>(value)); return true;
    // Clamping to quint64 turns any negative value into 0.
    case VarType::UInt64: put(clampTruncate<quint64>(value)); return true;
    case VarType::Float: {
        const double limit = std::numeric_limits<float>::max();
        // Values beyond float's finite range become ±FLT_MAX rather than infinity.
        put(float(value < -limit ? -limit : value > limit ? limit : value));
        return true;
    }
    case VarType::Double: put(value); return true;
    // None, String, Data and Eof have no numeric form, so no bytes are produced.
    default: return false;
    }
}

// Reads the record's bytes as `type` and widens them to double. Int64 and UInt64 values above 2^53
// may lose low bits, and String, Data or other types give 0.0.
double valueOf(VarType type, const quint8 *data)
{
    auto as = [data](auto v) { std::memcpy(&v, data, sizeof(v)); return double(v); };
    switch (type) {
    case VarType::Int8: return as(qint8());
    case VarType::UInt8: return as(quint8());
    case VarType::Int16: return as(qint16());
    case VarType::UInt16: return as(quint16());
    case VarType::Int32: return as(qint32());
    case VarType::UInt32: return as(quint32());
    case VarType::Int64: return as(qint64());
    case VarType::UInt64: return as(quint64());
    case VarType::Float: return as(float());
    case VarType::Double: return as(double());
    default: return 0.0;
    }
}

// A fixed-width access needs three things: a width above zero, which rules out String, Data and
// None; the exact record type, so getInt32 on an Int16 record fails; and a buffer at least that
// wide.
bool fixedWidthFits(const VarRecord &r, VarType type, const std::vector<quint8> &buffer)
{
    const int width = varTypeWidth(type);
    return width > 0 && r.type == type && buffer.size() >= size_t(width);
}

} // namespace

// Signed and unsigned codes of the same width share one unsigned add, because two's-complement
// wrapping gives the same bits either way. Types with no width are left untouched.
void VarNode::addInPlace(VarType type, quint8 *target, const quint8 *delta)
{
    switch (type) {
    case VarType::Int8: case VarType::UInt8: addAt<quint8>(target, delta); break;
    case VarType::Int16: case VarType::UInt16: addAt<quint16>(target, delta); break;
    case VarType::Int32: case VarType::UInt32: addAt<quint32>(target, delta); break;
    case VarType::Int64: case VarType::UInt64: addAt<quint64>(target, delta); break;
    case VarType::Float: addAt<float>(target, delta); break;
    case VarType::Double: addAt<double>(target, delta); break;
    default: break;
    }
}

// A handle waits while the server has given no id and registration is still asked for. Its writes
// then go to `early` instead of the write buffer.
bool VarNode::awaitsRegistration() const
{
    return m_record->id == 0 && m_record->needsRegistration;
}

// Only a delta whose kind and byte count match the kept write is added into it. Anything else
// replaces the kept write, including its delta flag. Value kinds add as doubles, typed kinds add
// in their own width, and String and Data calls always replace because their delta is false.
void VarNode::keepEarly(int kind, const QByteArray &bytes, bool delta)
{
    VarEarlyWrite &early = m_record->early;
    // A set of 5 followed by an append of 2 on the same kind leaves a set of 7, with delta still
    // false. An Int16 delta arriving after an Int32 one replaces it.
    if (delta && early.kind == kind && early.bytes.size() == bytes.size()) {
        auto *target = reinterpret_cast<quint8 *>(early.bytes.data());
        const auto *step = reinterpret_cast<const quint8 *>(bytes.constData());
        if (kind == VarEarlyWrite::Value)
            addAt<double>(target, step);
        else
            addInPlace(VarType(kind), target, step);
        return;
    }
    early.kind = kind;
    early.delta = delta;
    early.bytes = bytes;
}

// The write buffer ends up holding either the new value or the old contents plus `value`, and the
// record is flagged for sending. Returns false, with nothing changed, when the type or buffer
// width does not fit.
bool VarNode::storeLocked(VarRecord &record, VarType type, const void *value, bool delta)
{
    if (!fixedWidthFits(record, type, record.writeBuffer))
        return false;
    const auto *bytes = static_cast<const quint8 *>(value);
    if (delta)
        addInPlace(type, record.writeBuffer.data(), bytes);
    else
        std::memcpy(record.writeBuffer.data(), bytes, size_t(varTypeWidth(type)));
    record.writePending = 1;
    // After a set the buffer holds a value again, not a sum of steps.
    record.deltaMode = delta ? 1 : 0;
    return true;
}

// The double is first converted to the record's own type, as convertValue does, so
// appendValue(2.7) on an Int32 record adds 2.
bool VarNode::storeValueLocked(VarRecord &record, double value, bool delta)
{
    quint8 bytes[8] = {};
    if (!convertValue(record.type, value, bytes))
        return false;
    return storeLocked(record, record.type, bytes, delta);
}

bool VarNode::storeTextLocked(VarRecord &record, const QByteArray &utf8)
{
    if (record.type != VarType::String || record.writeBuffer.empty())
        return false;
    const size_t size = record.writeBuffer.size();
    if (size_t(utf8.size()) > size)
        return false;
    // The buffer always keeps at least one trailing NUL. With an 8-byte buffer, 5 bytes of text
    // are copied with 3 zeros after them, 8 bytes keep only the first 7, and 9 bytes are refused.
    const size_t kept = qMin(size_t(utf8.size()), size - 1);
    std::memset(record.writeBuffer.data(), 0, size);
    std::memcpy(record.writeBuffer.data(), utf8.constData(), kept);
    record.writePending = 1;
    record.deltaMode = 0;
    return true;
}

bool VarNode::storeDataLocked(VarRecord &record, const void *source, quint16 length)
{
    // Data is all or nothing: `length` must equal the buffer size exactly.
    if (record.type != VarType::Data || record.writeBuffer.empty() || length != record.writeBuffer.size())
        return false;
    std::memcpy(record.writeBuffer.data(), source, length);
    record.writePending = 1;
    record.deltaMode = 0;
    return true;
}

template <typename T> T VarNode::get(VarType type)
{
    if (!m_record)
        return T(0);
    QMutexLocker lock(&VarLocks::value());
    if (!fixedWidthFits(*m_record, type, m_record->readBuffer))
        return T(0);
    // Set only after a successful read, recording that something reads this variable.
    m_record->wanted = 1;
    T value;
    std::memcpy(&value, m_record->readBuffer.data(), sizeof(T));
    return value;
}

// While registration is pending, the raw bytes of `value` are kept with the VarType code as their
// kind. Otherwise they are stored at once, and any mismatch is dropped without a signal.
template <typename T> void VarNode::set(VarType type, T value, bool delta)
{
    if (!m_record)
        return;
    QMutexLocker lock(&VarLocks::value());
    if (awaitsRegistration())
        keepEarly(int(type), QByteArray(reinterpret_cast<const char *>(&value), sizeof(T)), delta);
    else
        storeLocked(*m_record, type, &value, delta);
}

qint8 VarNode::getInt8() { return get<qint8>(VarType::Int8); }
qint16 VarNode::getInt16() { return get<qint16>(VarType::Int16); }
qint32 VarNode::getInt32() { return get<qint32>(VarType::Int32); }
qint64 VarNode::getInt64() { return get<qint64>(VarType::Int64); }
quint8 VarNode::getUInt8() { return get<quint8>(VarType::UInt8); }
quint16 VarNode::getUInt16() { return get<quint16>(VarType::UInt16); }
quint32 VarNode::getUInt32() { return get<quint32>(VarType::UInt32); }
quint64 VarNode::getUInt64() { return get<quint64>(VarType::UInt64); }
float VarNode::getFloat() { return get<float>(VarType::Float); }
double VarNode::getDouble() { return get<double>(VarType::Double); }

// Uses the record's own type, so any numeric record can be read as a double.
double VarNode::getValue()
{
    if (!m_record)
        return 0.0;
    QMutexLocker lock(&VarLocks::value());
    if (!fixedWidthFits(*m_record, m_record->type, m_record->readBuffer))
        return 0.0;
    m_record->wanted = 1;
    return valueOf(m_record->type, m_record->readBuffer.data());
}

QString VarNode::getString()
{
    if (!m_record)
        return QString();
    QMutexLocker lock(&VarLocks::value());
    if (m_record->type != VarType::String || m_record->readBuffer.empty())
        return QString();
    m_record->wanted = 1;
    const auto *text = reinterpret_cast<const char *>(m_record->readBuffer.data());
    // qstrnlen stops at the buffer end, so text that fills the buffer without a NUL is still read
    // with a bounded length.
    return QString::fromUtf8(text, qsizetype(qstrnlen(text, uint(m_record->readBuffer.size()))));
}

bool VarNode::getData(void *destination, quint16 &length)
{
    if (!m_record || !destination)
        return false;
    QMutexLocker lock(&VarLocks::value());
    // `length` is only compared with the buffer size and is never written back.
    if (m_record->type != VarType::Data || m_record->readBuffer.empty() || length != m_record->readBuffer.size())
        return false;
    m_record->wanted = 1;
    std::memcpy(destination, m_record->readBuffer.data(), length);
    return true;
}

void VarNode::setInt8(qint8 value) { set(VarType::Int8, value, false); }
void VarNode::setInt16(qint16 value) { set(VarType::Int16, value, false); }
void VarNode::setInt32(qint32 value) { set(VarType::Int32, value, false); }
void VarNode::setInt64(qint64 value) { set(VarType::Int64, value, false); }
void VarNode::setUInt8(quint8 value) { set(VarType::UInt8, value, false); }
void VarNode::setUInt16(quint16 value) { set(VarType::UInt16, value, false); }
void VarNode::setUInt32(quint32 value) { set(VarType::UInt32, value, false); }
void VarNode::setUInt64(quint64 value) { set(VarType::UInt64, value, false); }
void VarNode::setFloat(float value) { set(VarType::Float, value, false); }
void VarNode::setDouble(double value) { set(VarType::Double, value, false); }

void VarNode::setString(const QString &text)
{
    if (!m_record)
        return;
    // The UTF-8 conversion happens before the lock is taken, which keeps the locked section short.
    const QByteArray utf8 = text.toUtf8();
    QMutexLocker lock(&VarLocks::value());
    if (awaitsRegistration())
        keepEarly(int(VarType::String), utf8, false);
    else
        storeTextLocked(*m_record, utf8);
}

bool VarNode::setData(const void *source, quint16 &length)
{
    if (!m_record || !source)
        return false;
    QMutexLocker lock(&VarLocks::value());
    if (awaitsRegistration()) {
        keepEarly(int(VarType::Data), QByteArray(static_cast<const char *>(source), length), false);
        // While the name is unregistered this answers true before any type or length check.
        return true;
    }
    return storeDataLocked(*m_record, source, length);
}

void VarNode::setValue(double value)
{
    // A non-finite value is dropped before the lock. During registration the double is kept
    // unconverted under kind Value.
    if (!m_record || !std::isfinite(value))
        return;
    QMutexLocker lock(&VarLocks::value());
    if (awaitsRegistration())
        keepEarly(VarEarlyWrite::Value, QByteArray(reinterpret_cast<const char *>(&value), sizeof value), false);
    else
        storeValueLocked(*m_record, value, false);
}

void VarNode::appendInt8(qint8 delta) { set(VarType::Int8, delta, true); }
void VarNode::appendInt16(qint16 delta) { set(VarType::Int16, delta, true); }
void VarNode::appendInt32(qint32 delta) { set(VarType::Int32, delta, true); }
void VarNode::appendInt64(qint64 delta) { set(VarType::Int64, delta, true); }
void VarNode::appendUInt8(quint8 delta) { set(VarType::UInt8, delta, true); }
void VarNode::appendUInt16(quint16 delta) { set(VarType::UInt16, delta, true); }
void VarNode::appendUInt32(quint32 delta) { set(VarType::UInt32, delta, true); }
void VarNode::appendUInt64(quint64 delta) { set(VarType::UInt64, delta, true); }
void VarNode::appendFloat(float delta) { set(VarType::Float, delta, true); }
void VarNode::appendDouble(double delta) { set(VarType::Double, delta, true); }

void VarNode::appendValue(double delta)
{
    // Non-finite deltas are ignored. Otherwise, as with setValue, the delta is either kept as a
    // double or converted to the record's type and added.
    if (!m_record || !std::isfinite(delta))
        return;
    QMutexLocker lock(&VarLocks::value());
    if (awaitsRegistration())
        keepEarly(VarEarlyWrite::Value, QByteArray(reinterpret_cast<const char *>(&delta), sizeof delta), true);
    else
        storeValueLocked(*m_record, delta, true);
}
