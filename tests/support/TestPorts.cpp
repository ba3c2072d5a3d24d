#include "support/TestPorts.h"

#include <QMutex>
#include <QTcpServer>
#include <QUdpSocket>

namespace {

// Must match the block size cmake/VeTesting.cmake gives every test.
constexpr int BlockSize = 64;

bool isFree(quint16 port)
{
    QTcpServer tcp;
    QUdpSocket udp;
    return tcp.listen(QHostAddress::LocalHost, port) && udp.bind(QHostAddress::LocalHost, port);
}

bool areFree(quint16 first, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!isFree(quint16(first + i)))
            return false;
    }
    return true;
}

// Outside CTest: a port the system picks, and the ones after it.
quint16 systemPort(int count)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 first = probe.serverPort();
        probe.close();
        if (first <= 65535 - count && areFree(first, count))
            return first;
    }
    return 0;
}

} // namespace

namespace TestPorts {

quint16 freePort(int count)
{
    bool ok = false;
    const int base = qEnvironmentVariableIntValue("VE_TEST_PORT_BASE", &ok);
    if (!ok || base <= 0 || base > 65535 - BlockSize || count < 1 || count > BlockSize)
        return systemPort(qMax(1, count));
    // Handed out in turn through the block, so a port just given is not given
    // again while its program may still be starting.
    static QMutex lock;
    static int next = 0;
    QMutexLocker locker(&lock);
    for (int tried = 0; tried < BlockSize; ++tried) {
        const int offset = next;
        next = (next + count) % BlockSize;
        if (offset + count > BlockSize)
            continue;
        if (areFree(quint16(base + offset), count))
            return quint16(base + offset);
    }
    return 0;
}

} // namespace TestPorts
