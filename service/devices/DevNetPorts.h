#pragma once

#include "service/devices/DevPort.h"

class NetTcpSocket;
class NetUdpSocket;

// A board's TCP socket as a stream port: read waits for all `length` bytes
// within the socket's read time-out.
class DevTcpPort : public DevPort
{
public:
    explicit DevTcpPort(NetTcpSocket *socket) : m_socket(socket) {}
    qint64 read(char *destination, qint64 length) override;
    qint64 write(const char *source, qint64 length) override;
    qint64 readNow(char *destination, qint64 length) override;

private:
    NetTcpSocket *m_socket;
};

// A board's UDP socket as a datagram port: read takes one datagram from the
// board's address and port.
class DevUdpPort : public DevPort
{
public:
    explicit DevUdpPort(NetUdpSocket *socket) : m_socket(socket) {}
    qint64 read(char *destination, qint64 length) override;
    qint64 write(const char *source, qint64 length) override;
    qint64 readNow(char *destination, qint64 length) override;

private:
    NetUdpSocket *m_socket;
};
