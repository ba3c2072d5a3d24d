#pragma once

#include <QtGlobal>

// The byte mover of every board transport (TCP and UDP sockets, serial line,
// USB HID reports): DevMultiComm owns the framing; the port only moves bytes
// with the waits of its transport.
// read: a stream port returns what arrived of `length` bytes within its wait;
// a report or datagram port returns one whole unit of at most `length` bytes.
// Both give -1 for an error or a closed device and never write past `length`.
// readNow waits for nothing: what arrived already, as read would give it (a
// stream port up to `length` of its bytes, a datagram or report port one whole
// unit, -2 for one it dropped); 0 when nothing waits.
class DevPort
{
public:
    virtual ~DevPort() = default;
    virtual qint64 read(char *destination, qint64 length) = 0;
    virtual qint64 write(const char *source, qint64 length) = 0;
    virtual qint64 readNow(char *destination, qint64 length)
    {
        Q_UNUSED(destination)
        Q_UNUSED(length)
        return 0;
    }
};
