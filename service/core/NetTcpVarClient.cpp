/*
 * Runs a TCP link to the variable server as a state machine on its own thread. The states are
 * Announce, Connect, Exchange, KeepAlive and Disconnect, and any other state leads back to
 * Announce. Each turn of run calls process through guardedTurn, which logs any exception so the
 * loop keeps going. In Exchange a turn sends find, write and read requests in that order, each
 * only when the client builds one; a turn that sent nothing moves to KeepAlive, whose hello leads
 * back to Exchange. Any failed send, read or parse moves to Disconnect, which resets the variables
 * and closes the socket.
 */
#include "service/core/NetTcpVarClient.h"

#include "catalog/VarClient.h"
#include "common/Config.h"
#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "common/NetTcpSocket.h"
#include "platform/TestHooks.h"
#include "service/core/ApplicationTable.h"

#include <QHostAddress>

#include <cstring>
#include <exception>

namespace {
// Both buffers hold up to 65535 bytes, and transaction refuses any reply whose header claims more
// than that.
constexpr quint32 frameCapacity = 65535;
constexpr quint32 minimumFrame = 5;  // header and opcode
constexpr int connectPauseMs = 2000;
constexpr int notReadyPauseMs = 500;
constexpr int badFrameLogPeriodMs = 10000;
} // namespace

NetTcpVarClient::NetTcpVarClient(int applicationIndex, const QString &version, QObject *parent)
    : QThread(parent),
      host(QStringLiteral("127.0.0.1")),
      m_applicationIndex(applicationIndex),
      m_version(version),
      m_logger(Logger::instance()),
      m_config(Config::instance()),
      m_client(VarClient::instance())
{
    // Registers the monitoring variable once for each link object, with kind 2 and subKind 6. The
    // program is named by its application-table row.
    m_probe.registerVar(2, 6, QStringLiteral("Velmora"),
                        QString::fromUtf8(ApplicationTable::row(m_applicationIndex).shortName), m_version,
                        m_config->getString(QStringLiteral("monitoring.info"), QStringLiteral("VarClient")),
                        m_config->getString(QStringLiteral("monitoring.data"), QStringLiteral("Network")));
}

NetTcpVarClient::~NetTcpVarClient()
{
    stop();
    wait();
}

void NetTcpVarClient::startLink(QThread::Priority priority)
{
    // The flag is cleared before start, so a link that was stopped can be started again, as
    // applySettings does.
    m_stop.store(0);
    start(priority);
}

void NetTcpVarClient::stop()
{
    m_stop.store(1);
}

void NetTcpVarClient::sleepUnlessStopped(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    // Sleeps in slices of at most 20 ms, so a stop is seen within about 20 ms. For example, a 2000
    // ms wait becomes 100 slices.
    while (!m_stop.load() && timer.elapsed() < msecs)
        QThread::msleep(quint32(qMin<qint64>(20, msecs - timer.elapsed())));
}

void NetTcpVarClient::run()
{
    // The socket and both buffers live on this thread's stack. They are reached through the member
    // pointers only while run is active.
    m_state.store(Announce);
    NetTcpSocket socket;
    socket.setStopFlag(&m_stop);
    FrameBuffer request(frameCapacity);
    FrameBuffer reply(frameCapacity);
    m_socket = &socket;
    m_request = &request;
    m_reply = &reply;
    // Invalidated so that the first bad reply of each run is always logged.
    m_badFrameLog.invalidate();

    for (;;) {
        // On stop the state is forced to Disconnect and one more turn runs, so the variables are
        // reset and the socket closed before run returns.
        if (m_stop.load()) {
            m_state.store(Disconnect);
            guardedTurn();
            break;
        }
        guardedTurn();
        QThread::msleep(m_turnPause);
    }
    // Cleared because the objects they point to go out of scope when run returns.
    m_socket = nullptr;
    m_request = nullptr;
    m_reply = nullptr;
}

void NetTcpVarClient::guardedTurn()
{
    try {
        process();
    } catch (int value) {
        m_logger->writeFatal("## Exception ## NetTcpVarClient::run() value '%d'.", value);
    } catch (char value) {
        const char text[2] = {value, 0};
        m_logger->writeFatal("## Exception ## NetTcpVarClient::run() value '%s'.", text);
    } catch (...) {
        m_logger->writeFatal("## Exception ## NetTcpVarClient::run()");
    }
}

bool NetTcpVarClient::process()
{
    MonitorBlock &block = m_probe.block();
    // The sizes of the last request and reply are capped to fit the block's 16-bit fields before
    // tick, which may publish them.
    block.txSize = quint16(qMin<quint32>(m_lastRequest.load(), 65535));
    block.rxSize = quint16(qMin<quint32>(m_lastReply.load(), 65535));
    m_probe.tick();

    const QByteArray hostText = host.toUtf8();
    switch (m_state.load()) {
    case Announce:
        m_logger->writeTrace("> NetTcpVarClient trying connected to server %s:%d", hostText.constData(), int(port));
        m_state.store(Connect);
        break;
    case Connect:
        // Pauses for the wait returned by scaledWait before each connect attempt, so a refused
        // connection is retried at that pace.
        sleepUnlessStopped(TestHooks::scaledWait(connectPauseMs));
        if (m_stop.load())
            break;
        // A numeric address only: no name look-up.
        if (!QHostAddress(host).isNull() && m_socket->connectToHost(host, port)) {
            m_logger->writeTrace("- NetTcpVarClient connected to server %s:%d", hostText.constData(), int(port));
            m_client->setConnected(true);
            m_state.store(Exchange);
        }
        break;
    case Exchange: {
        bool sent = false;
        if (!exchangeStep(&VarClient::buildFindRequest, &VarClient::parseFindResponse, nullptr, false, sent))
            break;
        if (!exchangeStep(&VarClient::buildWriteRequest, &VarClient::parseWriteResponse, &m_writeReplies, true, sent))
            break;
        if (!exchangeStep(&VarClient::buildReadRequest, &VarClient::parseReadResponse, &m_readReplies, false, sent))
            break;
        // sent is true when any of the three requests went out; only a turn that sent nothing
        // falls to KeepAlive.
        m_state.store(sent ? Exchange : KeepAlive);
        break;
    }
    case KeepAlive: {
        bool helloSent = false;
        m_client->buildHelloRequest(*m_request);
        // Both the send and the hello parse must succeed to return to Exchange; otherwise the link
        // drops.
        if (transaction(helloSent) && m_client->parseHelloResponse(*m_reply))
            m_state.store(Exchange);
        else
            m_state.store(Disconnect);
        break;
    }
    case Disconnect:
        m_logger->writeTrace("< NetTcpVarClient disconnect to server %s:%d", hostText.constData(), int(port));
        m_client->resetVars();
        m_client->setConnected(false);
        m_socket->disconnectFromHost();
        // Cleared so that a later status shows no stale not-ready state after the link drops.
        m_notReady.store(false);
        m_state.store(Restart);
        break;
    default:
        m_state.store(Announce);
        break;
    }
    return true;
}

// One request of the exchange turn; false when the turn ends here.
bool NetTcpVarClient::exchangeStep(bool (VarClient::*build)(FrameBuffer &),
                                   bool (VarClient::*parse)(FrameBuffer &), std::atomic<quint32> *replies,
                                   bool isWrite, bool &sent)
{
    // Having nothing of this kind to send is not a failure: the turn goes on to the next request.
    if (!(m_client->*build)(*m_request))
        return true;
    bool requestSent = false;
    if (!transaction(requestSent)) {
        // A write is reported as unanswered only when all of its bytes went out; a write that was
        // not fully sent is not reported.
        if (isWrite && requestSent)
            m_client->writeUnanswered();
        m_state.store(Disconnect);
        return false;
    }
    // A not-ready reply is not an error. Writes are reported as not taken, the turn pauses and
    // KeepAlive's hello checks the server again.
    if (m_client->isNotReadyResponse(*m_reply)) {
        if (isWrite)
            m_client->writeNotTaken();
        m_notReady.store(true);
        sleepUnlessStopped(TestHooks::scaledWait(notReadyPauseMs));
        m_state.store(KeepAlive);
        return false;
    }
    m_notReady.store(false);
    if (!(m_client->*parse)(*m_reply)) {
        m_state.store(Disconnect);
        return false;
    }
    // Only write and read replies are counted, because the find step passes nullptr.
    if (replies)
        replies->fetch_add(1);
    sent = true;
    return true;
}

bool NetTcpVarClient::transaction(bool &sent)
{
    m_exchanges.fetch_add(1);
    const qint64 length = m_request->length();
    // sent is true only when every byte of the request was written.
    sent = m_socket->write(reinterpret_cast<const char *>(m_request->data()), length) == length;
    if (!sent)
        return false;
    m_lastRequest.store(quint32(length));
    m_totalBytes.fetch_add(quint32(length));

    // The four-byte length is peeked, not consumed, so the read below takes the whole frame,
    // including its length prefix.
    if (m_socket->peek(reinterpret_cast<char *>(m_reply->data()), 4) != 4)
        return false;
    quint32 replyLength = 0;
    std::memcpy(&replyLength, m_reply->data(), 4); // little-endian on every target
    // Lengths below 5 or above the buffer's capacity are refused before reading, so the read never
    // exceeds the buffer. The refusal is logged at most once every 10 seconds.
    if (replyLength < minimumFrame || replyLength > m_reply->capacity()) {
        if (!m_badFrameLog.isValid() || m_badFrameLog.elapsed() >= badFrameLogPeriodMs) {
            m_badFrameLog.start();
            m_logger->writeError("# NetTcpVarClient reply of %u bytes refused from server %s:%d",
                                 replyLength, qUtf8Printable(host), int(port));
        }
        return false;
    }
    if (m_socket->read(reinterpret_cast<char *>(m_reply->data()), replyLength) != qint64(replyLength))
        return false;
    // Reply bytes are added to the same running total as request bytes.
    m_lastReply.store(replyLength);
    m_totalBytes.fetch_add(replyLength);
    return true;
}
