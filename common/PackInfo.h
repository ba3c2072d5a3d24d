#pragma once

#include <QMetaType>
#include <QtGlobal>

// The 6-byte identity a board reports (command 2 payload, last 6 bytes of a
// UDP announcement). On the wire: u16 protocol, u16 model id, u8 major,
// u8 minor, little-endian; decode field by field, never by memcpy.
#pragma pack(push, 1)
struct PackInfo
{
    quint16 protocol = 0;
    quint16 modelId = 0;
    quint8 major = 0;
    quint8 minor = 0;
};
#pragma pack(pop)

static_assert(sizeof(PackInfo) == 6, "PackInfo is the 6-byte wire record");

Q_DECLARE_METATYPE(PackInfo)
