#pragma once

#include <QtGlobal>

// The 6 bytes that start every board request and reply. A request names the
// command (3/4 route it through a bus master to the slave at `address`) and the
// payload length; a reply carries the board's verdict in `status` and the
// length of the payload that follows.
struct BoardFrameHeader
{
    static constexpr int Size = 6;

    quint8 command = 0;
    quint8 inner = 0;
    quint8 address = 0;
    quint8 reserved = 0;
    quint8 status = 0;
    quint8 length = 0;

    void clear() { *this = BoardFrameHeader(); }

    void toBytes(char *out) const
    {
        out[0] = char(command);
        out[1] = char(inner);
        out[2] = char(address);
        out[3] = char(reserved);
        out[4] = char(status);
        out[5] = char(length);
    }

    static BoardFrameHeader fromBytes(const char *in)
    {
        BoardFrameHeader h;
        h.command = quint8(in[0]);
        h.inner = quint8(in[1]);
        h.address = quint8(in[2]);
        h.reserved = quint8(in[3]);
        h.status = quint8(in[4]);
        h.length = quint8(in[5]);
        return h;
    }
};
static_assert(sizeof(BoardFrameHeader) == BoardFrameHeader::Size, "the header is 6 bytes on the wire");
