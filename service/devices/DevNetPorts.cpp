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

qint64 DevUdpPort::read(char *destination, qint64 length)
{
    return m_socket->read(destination, length);
}

qint64 DevUdpPort::write(const char *source, qint64 length)
{
    return m_socket->write(source, length);
}
