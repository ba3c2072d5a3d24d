#pragma once

// Byte layouts of the settings blocks a board keeps in its own memory. Each
// block travels whole as the payload of one board command; a driver keeps it
// as one byte array of exactly its size. Numbers are little-endian; an IPv4
// address is 4 bytes, first octet first.

#include <QtGlobal>

// The board's own Ethernet interface, 28 bytes.
namespace EthLocalBlock {
inline constexpr int Size = 28;
inline constexpr int Enabled = 0;  // 1 on, 0 off (any non-zero shows as on)
inline constexpr int Dhcp = 1;
inline constexpr int Mac = 2;      // 6 bytes, display only
inline constexpr int MacSize = 6;
inline constexpr int Ip = 8;
inline constexpr int Mask = 12;
inline constexpr int Gateway = 16;
inline constexpr int DnsPri = 20;
inline constexpr int DnsSec = 24;
inline constexpr int AddressSize = 4;
} // namespace EthLocalBlock

// The endpoint the board reaches out to: 7 bytes (Pelcor, Dravel, Sornet,
// Ondrel) or 8 bytes (Norva, Torvane), which has a pad byte before the port.
namespace EthRemoteBlock {
inline constexpr int ShortSize = 7;
inline constexpr int LongSize = 8;
inline constexpr int Mode = 0;     // 0 off, 1 TCP, 2 UDP
inline constexpr int Ip = 1;
inline constexpr int Pad = 5;      // 8-byte form only; written back as read
inline constexpr int ShortPort = 5;
inline constexpr int LongPort = 6;
// Offset of the u16 port, or -1 for a size that is neither form.
inline constexpr int portOffset(qsizetype size)
{
    return size == ShortSize ? ShortPort : size == LongSize ? LongPort : -1;
}
} // namespace EthRemoteBlock

// The user's name for the board: UTF-8 ended by a 0 byte at the start of a
// 32- or 58-byte block. A save writes only the first 32 bytes; the rest of
// the 58-byte form is written back as read.
namespace UserTagBlock {
inline constexpr int ShortSize = 32;
inline constexpr int LongSize = 58;
inline constexpr int TextBytes = 32;   // the bytes a save may write, the ending 0 included
inline constexpr int MaxLength = 31;   // characters the page edits
inline constexpr bool validSize(qsizetype size) { return size == ShortSize || size == LongSize; }
} // namespace UserTagBlock
