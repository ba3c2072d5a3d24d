#pragma once

#include <QtGlobal>

// Wire format between FsuipcClient and the simulator stand-in's FSUIPC offset
// store, over the stand-in's loopback endpoint.
// - A connection opens with kMagic (u32, little-endian). The store answers one
//   byte, kAvailable; while FSUIPC is off it closes the connection instead.
// - Each exchange is one frame each way: a u32 payload length (little-endian),
//   then the payload.
// - Request payload: the queued transfers in order, each a record head
//   {u8 kind, u8 0, u16 offset, u32 size} (little-endian), followed for a write
//   by its size bytes.
// - Reply payload: u8 kDone, then the bytes of every read, in request order.
// A transfer lies inside the 64 KiB offset space; one exchange carries at most
// kAreaSize bytes of record heads and transferred bytes.
namespace FsuipcWire {

constexpr quint32 kMagic = 0x31554656;  // "VFU1"
constexpr quint8 kAvailable = 1;
constexpr quint8 kDone = 1;
constexpr quint8 kRead = 1;
constexpr quint8 kWrite = 2;
constexpr quint32 kRecordHead = 8;
constexpr quint32 kStoreSize = 0x10000;
constexpr quint32 kAreaSize = 0x8000;

// What one transfer takes of an exchange's area.
constexpr quint32 areaCost(quint32 size) { return kRecordHead + size; }
// True when the transfer lies inside the offset space.
constexpr bool insideStore(quint32 offset, quint32 size)
{
    return size > 0 && offset < kStoreSize && size <= kStoreSize - offset;
}

} // namespace FsuipcWire
