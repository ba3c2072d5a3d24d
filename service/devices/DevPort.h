#pragma once

#include <QtGlobal>

// The byte mover of every board transport (TCP and UDP sockets, serial line,
// USB HID reports): DevMultiComm owns the framing; the port only moves bytes
// with the waits of its transport.
// read: a stream port returns what arrived of `length` bytes within its wait;
// a report or datagram port returns one whole unit of at most `length` bytes.
// Both give -1 for an error or a closed device and never write past `length`.
class DevPort
{
public:
    virtual ~DevPort() = default;
    virtual qint64 read(char *destination, qint64 length) = 0;
    virtual qint64 write(const char *source, qint64 length) = 0;
};
