#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <cstddef>

// The instructor-station records as they travel: packed, little-endian, each
// with a flags byte and the CRC-32 just before it.
namespace XpInstructor {

enum Record : int { State, DateTime, Position, Weather, Fuel, Payload, Simulation, RecordCount };

constexpr quint16 RecordSize[RecordCount] = {48, 17, 43, 102, 206, 6, 12};
constexpr quint16 LargestRecord = 206;
constexpr int CounterCount = 12;

// The flags byte is the last one, but in the position record the one before.
constexpr int flagsOffset(Record record)
{
    return record == Position ? RecordSize[record] - 2 : RecordSize[record] - 1;
}
constexpr int crcOffset(Record record)
{
    return flagsOffset(record) - 4;
}

enum Flag : quint8 { RefreshRequest = 0x01, ApplyRequest = 0x02 };

// IEEE 802.3 CRC-32 (zlib's); 0 for an empty buffer.
quint32 crc32(const quint8 *data, size_t length);

inline double feetToMetres(double feet) { return feet * 0.3048; }
inline double knotsToMetresPerSecond(double knots) { return knots * 0.514444; }
inline double metresToFeet(double metres) { return metres / 0.3048; }

template <typename T>
T load(const quint8 *record, int offset)
{
    return qFromLittleEndian<T>(record + offset);
}
template <typename T>
void store(quint8 *record, int offset, T value)
{
    qToLittleEndian<T>(value, record + offset);
}

} // namespace XpInstructor
