/*
 * Runs the board over one UDP socket. start() arms a retry timer and calls open(), which binds the
 * local port, connects readyRead and sends the announcement datagram. Each datagram of at least a
 * header's length is split into header and payload and handed to the engine. Each reply goes back
 * to that datagram's sender, from the main socket or, for an OtherPort reply, from a second
 * socket. drop() and stop() both close the socket, but only drop() schedules a rebind, and stop()
 * sets m_stopped so a pending retry does nothing.
 */
#include "emulators/boards/UdpBoardLink.h"

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardProtocol.h"

#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <netinet/in.h>

using namespace BoardProtocol;

UdpBoardLink::UdpBoardLink(BoardEngine *engine, const QHostAddress &host, quint16 port, quint16 localPort,
                           int reconnectMs, QObject *parent)
    : BoardLink(engine, parent), m_host(host), m_port(port), m_bindPort(localPort), m_reconnectMs(reconnectMs)
{
}

QByteArray UdpBoardLink::announcement() const
{
    // The announcement is a bare header (identity command, status 1, length of the pack info)
    // followed by the engine's pack info as its payload.
    QByteArray a(HeaderSize, '\0');
    a[HdrCommand] = char(CmdIdentity);
    a[HdrStatus] = 1;
    a[HdrLength] = char(PackInfoSize);
    return a + m_engine->packInfo();
}

void UdpBoardLink::start()
{
    m_stopped = false;
    // The retry timer simply calls open() again, which checks m_stopped itself.
    m_retry = newRetryTimer([this] { open(); });
    open();
}

void UdpBoardLink::open()
{
    if (m_stopped)
        return;
    // open() is also the retry path, so any earlier socket is deleted first, which also drops its
    // readyRead connection.
    delete m_socket;
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_bindPort)) {
        emit message(QStringLiteral("udp bind failed: %1").arg(m_socket->errorString()));
        // A failed bind is retried after at least 100 ms even when reconnectMs is 0 (0 gives 100,
        // 500 gives 500); a negative value leaves the link down.
        if (m_reconnectMs >= 0)
            m_retry->start(qMax(m_reconnectMs, 100));
        return;
    }
    // Read back after the bind so that with localPort 0 the announcement message shows the port
    // the system chose.
    m_localPort = m_socket->localPort();
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpBoardLink::onReadyRead);
    announce();
    setUp(true);
}

void UdpBoardLink::announce()
{
    if (!m_socket)
        return;
    m_socket->writeDatagram(announcement(), m_host, m_port);
    emit message(QStringLiteral("udp announced from port %1 to %2:%3").arg(m_localPort.load())
                     .arg(m_host.toString()).arg(m_port));
}

void UdpBoardLink::onReadyRead()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        // Datagrams are read up to eight frames long; anything shorter than a header is skipped
        // below.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(FrameSize * 8);
        const QByteArray data = datagram.data();
        if (data.size() < HeaderSize)
            continue;
        // When deliver returns false the loop ends at once, leaving any later datagrams unread.
        const bool up = deliver(m_engine->handle(data.left(HeaderSize), data.mid(HeaderSize)),
                                [this, &datagram](const BoardReply &reply) {
            QUdpSocket *from = m_socket;
            // An OtherPort reply is sent from a second socket, bound to an ephemeral port on first
            // use and kept afterwards, so the service sees a sender port other than the one it
            // talks to.
            if (reply.action == BoardReply::OtherPort) {
                if (!m_other) {
                    m_other = new QUdpSocket(this);
                    m_other->bind(QHostAddress::AnyIPv4, 0);
                }
                from = m_other;
            }
            // A single copy goes out through Qt; several copies go through sendCopies on the raw
            // descriptor, which needs the sender's address as a sockaddr_in in network byte order.
            if (reply.copies == 1) {
                from->writeDatagram(reply.bytes, datagram.senderAddress(), quint16(datagram.senderPort()));
                return;
            }
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons(quint16(datagram.senderPort()));
            to.sin_addr.s_addr = htonl(datagram.senderAddress().toIPv4Address());
            sendCopies(int(from->socketDescriptor()), reply.bytes, reply.copies, reinterpret_cast<sockaddr *>(&to),
                       sizeof to);
        });
        if (!up)
            return;
    }
}

void UdpBoardLink::drop()
{
    if (!m_socket)
        return;
    emit message(QStringLiteral("udp socket closed"));
    // The socket is deleted later rather than at once; disconnecting it from this object first
    // keeps onReadyRead from running for it again.
    m_socket->deleteLater();
    m_socket->disconnect(this);
    m_socket->close();
    // With the pointer cleared, onReadyRead's loop and announce() do nothing until open() makes a
    // new socket.
    m_socket = nullptr;
    setUp(false);
    if (!m_stopped && m_reconnectMs >= 0)
        m_retry->start(m_reconnectMs);
}

void UdpBoardLink::stop()
{
    m_stopped = true;
    if (m_retry)
        m_retry->stop();
    if (m_socket) {
        m_socket->close();
        // Unlike drop(), stop() deletes the socket at once and starts no retry.
        delete m_socket;
        m_socket = nullptr;
    }
    setUp(false);
}
