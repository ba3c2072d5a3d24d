/*
 * Adapts the board's TCP and UDP sockets to DevPort: read and write go straight to the socket, and
 * readNow takes only what has already arrived.
 */
#include "service/devices/DevNetPorts.h"

#include "common/NetTcpSocket.h"
#include "common/NetUdpSocket.h"

qint64 DevTcpPort::read(char *destination, qint64 length)
{
    return m_socket->read(destination, length);
}

qint64 DevTcpPort::write(const char *source, qint64 length)
{
    return m_socket->write(source, length);
}

qint64 DevTcpPort::readNow(char *destination, qint64 length)
{
    // Caps the read at the bytes already buffered, so it never waits; nothing buffered gives 0.
    const qint64 waiting = qMin(length, m_socket->bytesAvailable());
    return waiting > 0 ? m_socket->read(destination, waiting) : 0;
}

qint64 DevUdpPort::read(char *destination, qint64 length)
{
    return m_socket->read(destination, length);
}

qint64 DevUdpPort::write(const char *source, qint64 length)
{
    return m_socket->write(source, length);
}

qint64 DevUdpPort::readNow(char *destination, qint64 length)
{
    // Sets the socket's wait to zero for this one read, then restores it; a -1 comes back as 0.
    const int wait = m_socket->waitTimeout();
    m_socket->setWaitTimeout(0);
    const qint64 got = m_socket->read(destination, length);
    m_socket->setWaitTimeout(wait);
    return got == -1 ? 0 : got;
}
