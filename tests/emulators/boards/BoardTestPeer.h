#pragma once

// The service's side of the wire, as small as the tests need: written here, apart
// from the service's own framing, so that the emulators are checked on their own.

#include "emulators/boards/EmulatedBoard.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <memory>

inline QByteArray requestHeader(quint8 command, quint8 length, quint8 inner = 0, quint8 address = 0)
{
    QByteArray h(6, '\0');
    h[0] = char(command);
    h[1] = char(inner);
    h[2] = char(address);
    h[5] = char(length);
    return h;
}

struct PeerReply
{
    QByteArray header;          // empty: nothing arrived in time
    QByteArray payload;
    QByteArray raw;             // UDP: the whole datagram
    quint16 fromPort = 0;       // UDP: the sender's port
    qint64 elapsedMs = 0;

    bool arrived() const { return header.size() == 6; }
    quint8 status() const { return arrived() ? quint8(header[4]) : 0; }
    quint8 length() const { return arrived() ? quint8(header[5]) : 0; }
    bool readOk(int asked) const { return status() != 0 && length() == asked && payload.size() == asked; }
    bool writeOk() const { return status() != 0 && length() == 0; }
};

// Listens like the TCP device server; the board connects to it.
class TcpPeer
{
public:
    TcpPeer() { m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

    bool accept(int timeoutMs = 3000)
    {
        if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(timeoutMs))
            return false;
        m_socket.reset(m_server.nextPendingConnection());
        return m_socket != nullptr;
    }
    QTcpSocket *socket() const { return m_socket.get(); }

    bool send(const QByteArray &bytes)
    {
        m_socket->write(bytes);
        return m_socket->waitForBytesWritten(1000);
    }

    // Up to n bytes within the time given.
    QByteArray receive(int n, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        QByteArray out;
        while (out.size() < n) {
            if (m_socket->bytesAvailable() == 0) {
                if (deadline.hasExpired() || m_socket->state() != QAbstractSocket::ConnectedState)
                    break;
                m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
                continue;
            }
            out += m_socket->read(n - out.size());
        }
        return out;
    }

    // Sends a request and reads one reply: header, then the payload its length byte announces.
    PeerReply exchange(const QByteArray &request, int timeoutMs = 1000)
    {
        PeerReply r;
        QElapsedTimer clock;
        clock.start();
        if (!send(request))
            return r;
        const QByteArray header = receive(6, timeoutMs);
        r.elapsedMs = clock.elapsed();
        if (header.size() != 6)
            return r;
        r.header = header;
        if (quint8(header[4]) != 0 && quint8(header[5]) > 0)
            r.payload = receive(quint8(header[5]), timeoutMs);
        return r;
    }
    PeerReply read(quint8 command, quint8 length) { return exchange(requestHeader(command, length)); }
    PeerReply write(quint8 command, const QByteArray &payload)
    {
        return exchange(requestHeader(command, quint8(payload.size())) + payload);
    }

    bool disconnected(int timeoutMs)
    {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            return true;
        return m_socket->waitForDisconnected(timeoutMs) || m_socket->state() == QAbstractSocket::UnconnectedState;
    }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_socket;
};

// Listens for announcements like the UDP device server, then talks to the board
// from a session socket of its own.
class UdpPeer
{
public:
    UdpPeer()
    {
        m_listener.bind(QHostAddress::LocalHost, 0);
        m_session.bind(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_listener.localPort(); }
    quint16 sessionPort() const { return m_session.localPort(); }

    // Waits for one datagram on the listening port.
    bool announcement(QByteArray *bytes, int timeoutMs = 3000)
    {
        if (!m_listener.hasPendingDatagrams() && !m_listener.waitForReadyRead(timeoutMs))
            return false;
        const QNetworkDatagram d = m_listener.receiveDatagram();
        *bytes = d.data();
        m_boardAddress = d.senderAddress();
        m_boardPort = quint16(d.senderPort());
        return true;
    }
    quint16 boardPort() const { return m_boardPort; }

    PeerReply exchange(const QByteArray &request, int timeoutMs = 1000)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_session.hasPendingDatagrams())      // stale replies of an earlier fault
            m_session.receiveDatagram();
        m_session.writeDatagram(request, QHostAddress::LocalHost, m_boardPort);
        PeerReply r = next(timeoutMs);
        if (!r.raw.isEmpty())
            r.elapsedMs = clock.elapsed();
        return r;
    }
    // The next datagram on the session port, asking nothing (a reply that comes late).
    PeerReply next(int timeoutMs)
    {
        PeerReply r;
        if (!m_session.hasPendingDatagrams() && !m_session.waitForReadyRead(timeoutMs))
            return r;
        const QNetworkDatagram d = m_session.receiveDatagram();
        r.raw = d.data();
        r.fromPort = quint16(d.senderPort());
        if (r.raw.size() >= 6) {
            r.header = r.raw.left(6);
            r.payload = r.raw.mid(6);
        }
        return r;
    }
    PeerReply read(quint8 command, quint8 length) { return exchange(requestHeader(command, length)); }
    PeerReply write(quint8 command, const QByteArray &payload)
    {
        return exchange(requestHeader(command, quint8(payload.size())) + payload);
    }

private:
    QUdpSocket m_listener;
    QUdpSocket m_session;
    QHostAddress m_boardAddress;
    quint16 m_boardPort = 0;
};

// One emulated board reached over TCP or UDP through the matching peer.
class PeerRig
{
public:
    PeerRig(EmulatedBoard::Transport transport, EmulatedBoard::Options o)
    {
        o.transport = transport;
        o.port = transport == EmulatedBoard::Tcp ? m_tcp.port() : m_udp.port();
        m_board = std::make_unique<EmulatedBoard>(o);
        m_board->start();
    }
    bool up()
    {
        if (tcp())
            return m_tcp.accept();
        QByteArray announced;
        return m_udp.announcement(&announced);
    }
    PeerReply read(quint8 command, quint8 length) { return tcp() ? m_tcp.read(command, length) : m_udp.read(command, length); }
    PeerReply write(quint8 command, const QByteArray &payload)
    {
        return tcp() ? m_tcp.write(command, payload) : m_udp.write(command, payload);
    }
    PeerReply exchange(const QByteArray &request) { return tcp() ? m_tcp.exchange(request) : m_udp.exchange(request); }
    template <typename M> M *modelAs() const { return static_cast<M *>(m_board->engine()->model()); }
    BoardEngine *engine() const { return m_board->engine(); }

private:
    bool tcp() const { return m_board->options().transport == EmulatedBoard::Tcp; }

    TcpPeer m_tcp;
    UdpPeer m_udp;
    std::unique_ptr<EmulatedBoard> m_board;
};
