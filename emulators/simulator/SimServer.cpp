#include "emulators/simulator/SimServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>

namespace {
constexpr int kTickMs = 1000 / 6;
constexpr int kQuitGraceMs = 3000;

void sendFrame(QTcpSocket *socket, const QByteArray &payload)
{
    QByteArray frame(4, '\0');
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data());
    socket->write(frame + payload);
}
} // namespace

SimServer::SimServer(SimState &state, QObject *parent)
    : QObject(parent), m_state(state)
{
    connect(&m_server, &QTcpServer::newConnection, this, &SimServer::onNewConnection);
    connect(&m_ticker, &QTimer::timeout, this, &SimServer::onTick);
    m_ticker.start(kTickMs);
}

bool SimServer::listen(const QString &host, quint16 port)
{
    return m_server.listen(QHostAddress(host), port);
}

void SimServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_conns.insert(socket, Conn());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
    }
}

void SimServer::onDisconnected(QTcpSocket *socket)
{
    const auto it = m_conns.constFind(socket);
    if (it != m_conns.cend() && it->session)
        m_state.disconnectSession(it->session);
    m_conns.remove(socket);
    socket->deleteLater();
}

void SimServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_conns.find(socket);
    if (it == m_conns.end())
        return;
    Conn &conn = *it;
    conn.buffer += socket->readAll();
    for (;;) {
        if (!conn.magic) {
            if (conn.buffer.size() < 4)
                return;
            conn.magic = qFromLittleEndian<quint32>(conn.buffer.constData());
            conn.buffer.remove(0, 4);
            if (conn.magic == SimWire::kMagicSession) {
                conn.session = m_state.connectSession();
            } else if (conn.magic != SimWire::kMagicControl) {
                socket->abort();
                return;
            }
        }
        if (conn.buffer.size() < 4)
            return;
        const quint32 length = qFromLittleEndian<quint32>(conn.buffer.constData());
        if (length > SimWire::kMaxFrame) {
            socket->abort();
            return;
        }
        if (quint32(conn.buffer.size()) < 4 + length)
            return;
        const QByteArray payload = conn.buffer.mid(4, int(length));
        conn.buffer.remove(0, int(4 + length));
        handleFrame(socket, conn, payload);
    }
}

void SimServer::handleFrame(QTcpSocket *socket, Conn &conn, const QByteArray &payload)
{
    if (conn.magic == SimWire::kMagicControl) {
        QString text;
        const bool ok = m_state.control(QString::fromUtf8(payload).split(QLatin1Char('\t')), text);
        sendFrame(socket, QByteArray(1, ok ? '\1' : '\0') + text.toUtf8());
        if (m_state.quitRequested() && !m_quitSince.isValid())
            m_quitSince.start();
        return;
    }
    SimWire::Reader reader(payload.constData(), size_t(payload.size()));
    const unsigned func = reader.u16();
    const SimState::Reply reply = m_state.call(conn.session, reader, func);
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(reply.result, out.data());
    sendFrame(socket, out + reply.payload);
}

void SimServer::onTick()
{
    m_state.tick();
    if (m_quitSince.isValid() && (m_state.openSessionCount() == 0 || m_quitSince.elapsed() > kQuitGraceMs))
        emit finished();
}
