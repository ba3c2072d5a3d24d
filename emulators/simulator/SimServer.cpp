#include "emulators/simulator/SimServer.h"

#include "platform/FsuipcWire.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>

namespace {
constexpr int kTickMs = 1000 / 6;
constexpr int kQuitGraceMs = 3000;

QByteArray frame(const QByteArray &payload, quint32 flags = 0)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(quint32(payload.size()) | flags, bytes.data());
    return bytes + payload;
}

void sendFrame(QTcpSocket *socket, const QByteArray &payload)
{
    socket->write(frame(payload));
}
} // namespace

SimServer::SimServer(SimState &state, QObject *parent)
    : QObject(parent), m_state(state)
{
    connect(&m_server, &QTcpServer::newConnection, this, &SimServer::onNewConnection);
    connect(&m_ticker, &QTimer::timeout, this, &SimServer::onTick);
    m_ticker.start(kTickMs);
}

// The sockets are the listener's children and would tell of their end while
// it is destroyed, after the connection table is gone: they are closed first.
SimServer::~SimServer()
{
    m_ticker.stop();
    m_server.close();
    const QList<QTcpSocket *> sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
    m_conns.clear();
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
    if (it != m_conns.cend() && it->fsuipc)
        m_state.fsuipc().linkClosed();
    m_conns.remove(socket);
    socket->deleteLater();
}

void SimServer::drop(QTcpSocket *socket, bool flushFirst)
{
    const auto it = m_conns.constFind(socket);
    if (it == m_conns.cend())
        return;
    if (it->session)
        m_state.disconnectSession(it->session);
    if (it->fsuipc)
        m_state.fsuipc().linkClosed();
    m_conns.remove(socket);
    if (flushFirst) {
        socket->disconnectFromHost();   // disconnected() deletes it
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

void SimServer::dropFsuipcLinks()
{
    QList<QTcpSocket *> links;
    for (auto it = m_conns.cbegin(); it != m_conns.cend(); ++it)
        if (it->fsuipc)
            links << it.key();
    for (QTcpSocket *socket : std::as_const(links))
        drop(socket);
}

void SimServer::onReadyRead(QTcpSocket *socket)
{
    const auto it = m_conns.find(socket);
    if (it == m_conns.end())
        return;
    it->buffer += socket->readAll();
    // Each frame may drop this or other connections: the connection is looked up again every time.
    QByteArray payload;
    while (nextFrame(socket, payload))
        handleFrame(socket, payload);
    pushDispatches();
}

QByteArray SimServer::takePushFrames(int session)
{
    QByteArray frames;
    QByteArray message;
    if (session && m_state.pushesDispatch(session)) {
        while (m_state.takeDispatch(session, message))
            frames += frame(message, SimWire::kPushFrame);
    }
    return frames;
}

void SimServer::pushDispatches()
{
    for (auto it = m_conns.cbegin(); it != m_conns.cend(); ++it) {
        const QByteArray frames = takePushFrames(it->session);
        if (!frames.isEmpty())
            it.key()->write(frames);
    }
}

bool SimServer::nextFrame(QTcpSocket *socket, QByteArray &payload)
{
    const auto it = m_conns.find(socket);
    if (it == m_conns.end())
        return false;
    Conn &conn = *it;
    if (!conn.magic) {
        if (conn.buffer.size() < 4)
            return false;
        conn.magic = qFromLittleEndian<quint32>(conn.buffer.constData());
        conn.buffer.remove(0, 4);
        if (!openConnection(socket, conn))
            return false;
    }
    if (conn.buffer.size() < 4)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(conn.buffer.constData());
    if (length > SimWire::kMaxFrame) {
        drop(socket);
        return false;
    }
    if (quint32(conn.buffer.size()) < 4 + length)
        return false;
    payload = conn.buffer.mid(4, int(length));
    conn.buffer.remove(0, int(4 + length));
    return true;
}

// The first word names the kind of connection. False when it was dropped.
bool SimServer::openConnection(QTcpSocket *socket, Conn &conn)
{
    if (conn.magic == SimWire::kMagicSession) {
        conn.session = m_state.connectSession();
    } else if (conn.magic == FsuipcWire::kMagic && m_state.fsuipc().enabled()) {
        conn.fsuipc = true;
        m_state.fsuipc().linkOpened();
        socket->write(QByteArray(1, char(FsuipcWire::kAvailable)));
    } else if (conn.magic != SimWire::kMagicControl) {
        drop(socket);   // also an FSUIPC link while FSUIPC is off: opening fails
        return false;
    }
    return true;
}

void SimServer::handleFrame(QTcpSocket *socket, const QByteArray &payload)
{
    const Conn conn = m_conns.value(socket);
    if (conn.fsuipc) {
        serveFsuipc(socket, payload);
    } else if (conn.magic == SimWire::kMagicControl) {
        QString text;
        const bool ok = m_state.control(QString::fromUtf8(payload).split(QLatin1Char('\t')), text);
        sendFrame(socket, QByteArray(1, ok ? '\1' : '\0') + text.toUtf8());
        if (m_state.quitRequested() && !m_quitSince.isValid())
            m_quitSince.start();
        if (!m_state.fsuipc().enabled())
            dropFsuipcLinks();
    } else {
        SimWire::Reader reader(payload.constData(), size_t(payload.size()));
        const unsigned func = reader.u16();
        const SimState::Reply reply = m_state.call(conn.session, reader, func);
        QByteArray out(4, '\0');
        qToLittleEndian<qint32>(reply.result, out.data());
        // The messages the call made go in the same write as its answer.
        socket->write(frame(out + reply.payload) + takePushFrames(conn.session));
    }
}

// One exchange; a malformed request closes the link. A fault set by a test
// spoils the answer: cut short, broken off with the link, or with a length
// no exchange can have.
void SimServer::serveFsuipc(QTcpSocket *socket, const QByteArray &payload)
{
    SimFsuipcStore &store = m_state.fsuipc();
    QByteArray answer;
    if (!store.exchange(payload, answer)) {
        drop(socket);
        return;
    }
    switch (store.takeFault()) {
    case SimFsuipcStore::Fault::None:
        sendFrame(socket, answer);
        break;
    case SimFsuipcStore::Fault::Short:
        answer.chop((answer.size() + 1) / 2);
        sendFrame(socket, answer);
        break;
    case SimFsuipcStore::Fault::Drop: {
        QByteArray frame(4, '\0');
        qToLittleEndian<quint32>(quint32(answer.size()), frame.data());
        frame += answer;
        socket->write(frame.left(frame.size() / 2));
        drop(socket, true);
        break;
    }
    case SimFsuipcStore::Fault::Oversize: {
        QByteArray frame(4, '\0');
        qToLittleEndian<quint32>(0xFFFFFFF0u, frame.data());
        socket->write(frame + answer);
        break;
    }
    }
}

// The answer to quit, and any other, may still wait in a socket's buffer: the
// sockets die with the server, so the end waits until they are written out.
bool SimServer::allWritten() const
{
    for (auto it = m_conns.cbegin(); it != m_conns.cend(); ++it)
        if (it.key()->bytesToWrite() > 0)
            return false;
    return true;
}

void SimServer::onTick()
{
    m_state.tick();
    pushDispatches();
    if (!m_quitSince.isValid())
        return;
    if ((m_state.openSessionCount() == 0 && allWritten()) || m_quitSince.elapsed() > kQuitGraceMs)
        emit finished();
}
