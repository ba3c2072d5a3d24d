/*
 * Runs the board as a TCP client. connectNow makes a fresh socket for each attempt, and that
 * socket's connected, readyRead, disconnected and error signals drive setUp, request parsing and
 * reconnection. onGone marks the link down and starts the retry timer, unless the link is stopped,
 * the delay is negative or a retry is already waiting.
 */
#include "emulators/boards/TcpBoardLink.h"

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardProtocol.h"

#include <QTcpSocket>
#include <QThread>
#include <QTimer>

using namespace BoardProtocol;

TcpBoardLink::TcpBoardLink(BoardEngine *engine, const QHostAddress &host, quint16 port, int reconnectMs,
                           QObject *parent)
    : BoardLink(engine, parent), m_host(host), m_port(port), m_reconnectMs(reconnectMs)
{
}

void TcpBoardLink::start()
{
    m_stopped = false;
    m_retry = newRetryTimer([this] { connectNow(); });
    connectNow();
}

void TcpBoardLink::connectNow()
{
    if (m_stopped)
        return;
    // The old socket is cut off from this object before abort so that its signals cannot call
    // onGone again. Its deletion waits for the event loop.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_buffer.clear();
    m_socket = new QTcpSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_localPort = m_socket->localPort();
        emit message(QStringLiteral("tcp connected to %1:%2").arg(m_host.toString()).arg(m_port));
        setUp(true);
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpBoardLink::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpBoardLink::onGone);
    // Only errors that leave the socket unconnected count as loss, such as a refused connection,
    // which never emits disconnected.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            onGone();
    });
    m_socket->connectToHost(m_host, m_port);
}

void TcpBoardLink::onGone()
{
    setUp(false);
    if (!m_stopped && m_reconnectMs >= 0 && !m_retry->isActive())
        m_retry->start(m_reconnectMs);
}

// A read request needs only the header, and a write needs the header plus the length byte in
// payload bytes. A partial request stays in m_buffer until the next readyRead.
void TcpBoardLink::onReadyRead()
{
    m_buffer += m_socket->readAll();
    while (m_buffer.size() >= HeaderSize) {
        const QByteArray header = m_buffer.left(HeaderSize);
        const bool write = m_engine->isWriteRequest(header);
        const int need = HeaderSize + (write ? quint8(header[HdrLength]) : 0);
        if (m_buffer.size() < need)
            return;
        const QByteArray payload = m_buffer.mid(HeaderSize, need - HeaderSize);
        m_buffer.remove(0, need);
        // Each reply is flushed at once rather than left for the event loop.
        const bool up = deliver(m_engine->handle(header, payload), [this](const BoardReply &r) {
            m_socket->write(r.bytes.repeated(r.copies));
            m_socket->flush();
        });
        if (!up)
            return;
    }
}

// Calls onGone directly. The isActive check there keeps a second call, from the socket's own
// signals, from restarting the timer.
void TcpBoardLink::drop()
{
    if (!m_socket)
        return;
    emit message(QStringLiteral("tcp connection dropped"));
    m_buffer.clear();
    m_socket->abort();
    onGone();
}

// The signals are disconnected before abort so that the abort cannot start a retry.
void TcpBoardLink::stop()
{
    m_stopped = true;
    if (m_retry)
        m_retry->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    setUp(false);
}
