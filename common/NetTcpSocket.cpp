#include "common/NetTcpSocket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace {
// Longest single wait, so a stop request is seen within this many milliseconds.
constexpr int kWaitSlice = 50;

QString addressText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}
} // namespace

NetTcpSocket::NetTcpSocket(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this))
{
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::readyRead, this, &NetTcpSocket::readyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &NetTcpSocket::disconnected);
}

NetTcpSocket::~NetTcpSocket() = default;

bool NetTcpSocket::connectToHost(const QString& address, quint16 port)
{
    // Numeric addresses only: a host name never connects (no look-up).
    const QHostAddress host(address);
    if (host.isNull())
        return false;
    m_socket->connectToHost(host, port, QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(m_connectTimeout)) {
        m_socket->abort();
        return false;
    }
    setSocketOptions();
    recordPeer();
    return true;
}

bool NetTcpSocket::setSocketDescriptor(qintptr descriptor)
{
    if (!m_socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite))
        return false;
    setSocketOptions();
    recordPeer();
    return true;
}

void NetTcpSocket::setSocketOptions()
{
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
}

void NetTcpSocket::recordPeer()
{
    m_peerAddress = addressText(m_socket->peerAddress());
    m_peerPort = m_socket->peerPort();
}

bool NetTcpSocket::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

NetTcpSocket::Wait NetTcpSocket::waitForData()
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (stopRequested() || m_socket->state() != QAbstractSocket::ConnectedState)
            return Wait::Error;
        const qint64 left = m_readTimeout - timer.elapsed();
        if (left <= 0)
            return Wait::TimedOut;
        if (m_socket->waitForReadyRead(int(qMin<qint64>(left, kWaitSlice))))
            return Wait::Ready;
    }
}

NetTcpSocket::Wait NetTcpSocket::waitForWritten()
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (stopRequested() || m_socket->state() != QAbstractSocket::ConnectedState)
            return Wait::Error;
        const qint64 left = m_writeTimeout - timer.elapsed();
        if (left <= 0)
            return Wait::TimedOut;
        if (m_socket->waitForBytesWritten(int(qMin<qint64>(left, kWaitSlice))))
            return Wait::Ready;
    }
}

qint64 NetTcpSocket::read(char* destination, qint64 length)
{
    if (length == 0)
        return 0;
    if (length < 0 || !destination)
        return -1;
    qint64 total = 0;
    for (;;) {
        const qint64 got = m_socket->read(destination + total, length - total);
        if (got < 0)
            return -1;
        total += got;
        if (total == length)
            return length;
        if (m_socket->bytesAvailable() > 0)
            continue;
        const Wait wait = waitForData();
        if (wait == Wait::TimedOut)
            return -2;
        if (wait == Wait::Error)
            return -1;
    }
}

qint64 NetTcpSocket::peek(char* destination, qint64 length)
{
    if (length == 0)
        return 0;
    if (length < 0 || !destination)
        return -1;
    while (m_socket->bytesAvailable() < length) {
        const Wait wait = waitForData();
        if (wait == Wait::TimedOut)
            return -2;
        if (wait == Wait::Error)
            return -1;
    }
    return m_socket->peek(destination, length) == length ? length : -1;
}

qint64 NetTcpSocket::write(const char* source, qint64 length)
{
    if (length == 0)
        return 0;
    if (length < 0 || !source)
        return -1;
    qint64 total = 0;
    while (total < length) {
        const qint64 put = m_socket->write(source + total, length - total);
        if (put < 0)
            return -1;
        // Without an event loop nothing else flushes the buffer: wait until it is empty.
        while (m_socket->bytesToWrite() > 0) {
            const Wait wait = waitForWritten();
            if (wait == Wait::TimedOut)
                return -2;
            if (wait == Wait::Error)
                return -1;
        }
        if (put == 0)
            break;
        total += put;
    }
    return total;
}

void NetTcpSocket::disconnectFromHost()
{
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(m_disconnectTimeout);
}
