#include "common/Logger.h"
#include "common/NetTcpServer.h"
#include "common/NetTcpSession.h"
#include "common/NetTcpSocket.h"
#include "tst_net_helpers.h"
#include "support/TestPorts.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// What a test session saw, kept apart from the session because the session is
// deleted when it ends.
struct SessionLog
{
    QMutex mutex;
    QSet<QThread*> threads;
    QList<qint64> results;
    std::atomic<int> starts{0};
    std::atomic<int> ends{0};
    std::atomic<int> inRead{0};

    void result(qint64 code)
    {
        QMutexLocker lock(&mutex);
        results << code;
    }
    QList<qint64> allResults()
    {
        QMutexLocker lock(&mutex);
        return results;
    }
};

// Echoes frames of a 1-byte length followed by that many bytes, in either mode.
// A negative step result ends the session and is logged.
class EchoSession : public NetTcpSession
{
public:
    EchoSession(qintptr descriptor, quint32 id, SessionLog* log, Rendezvous* rendezvous = nullptr,
                qint64 frameOverride = 0)
        : NetTcpSession(descriptor, id), m_log(log), m_rendezvous(rendezvous), m_frameOverride(frameOverride)
    {
    }

    bool startResult = true;
    bool stepOnce = false; // polling: first step gives false

protected:
    bool sessionStart() override
    {
        {
            QMutexLocker lock(&m_log->mutex);
            m_log->threads.insert(QThread::currentThread());
        }
        m_log->starts++;
        if (m_rendezvous && !m_rendezvous->arriveAndWait())
            return false;
        return startResult;
    }
    bool sessionStep() override { return !stepOnce && echoOne(); }
    void sessionEnd() override { m_log->ends++; }
    void readyRead() override
    {
        // Also signalled from inside a polling read's wait: only event mode serves it.
        if (eventMode() && !echoOne())
            exit(-1);
    }

private:
    bool echoOne()
    {
        char buffer[256];
        quint8 length = 0;
        m_log->inRead++;
        qint64 got = socket()->read(reinterpret_cast<char*>(&length), 1);
        if (got == 1)
            got = socket()->read(buffer, m_frameOverride ? m_frameOverride : length);
        m_log->inRead--;
        if (got < 0) {
            m_log->result(got);
            return false;
        }
        emit signalRecvBytes(got + 1);
        if (socket()->write(reinterpret_cast<char*>(&length), 1) != 1 || socket()->write(buffer, got) != got)
            return false;
        emit signalSendBytes(got + 1);
        return true;
    }

    SessionLog* m_log;
    Rendezvous* m_rendezvous;
    qint64 m_frameOverride;
};

// The server's owner: makes a session for each accepted connection, deletes it
// when it is killed, and keeps the order of what the server reported.
class Owner : public QObject
{
public:
    using Factory = std::function<NetTcpSession*(qintptr, quint32)>;

    explicit Owner(Factory factory) : m_factory(std::move(factory))
    {
        server.setLogger(Logger::instance());
        server.setName(QStringLiteral("NetTest"));
        server.setBindAddress(QHostAddress(QHostAddress::LocalHost));
        server.setBindPort(0);
        connect(&server, &NetTcpServer::signalSessionAccept, this, [this](qintptr descriptor, quint32 id) {
            acceptedIds << id;
            acceptedAt << clock.elapsed();
            NetTcpSession* session = m_factory(descriptor, id);
            server.startSession(session);
            if (afterStart)
                afterStart(session);
        });
        connect(&server, &NetTcpServer::signalSessionKilled, this, [this](NetTcpSession* session) {
            events << QStringLiteral("killed");
            killedFinished << session->isFinished();
            delete session;
        });
        connect(&server, &NetTcpServer::signalServerStop, this, [this] { events << QStringLiteral("stop"); });
        // Queued from the session's thread, so it arrives before the session's deferred deletion.
        connect(&server, &NetTcpServer::signalSessionOpen, this,
                [this](NetTcpSession* session) { opened << QPointer<NetTcpSession>(session); });
        clock.start();
    }

    bool start() { return server.start(); }
    quint16 port() const { return server.serverPort(); }

    NetTcpServer server;
    QElapsedTimer clock;
    QList<quint32> acceptedIds;
    QList<qint64> acceptedAt;
    QStringList events;
    QList<bool> killedFinished;
    QList<QPointer<NetTcpSession>> opened;
    std::function<void(NetTcpSession*)> afterStart;

private:
    Factory m_factory;
};

// A peer on a plain socket and thread of its own that sends one byte every
// 50 ms, so a read waiting for more never times out on its own.
class TricklePeer
{
public:
    explicit TricklePeer(quint16 port, char first = 100)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        m_thread = std::thread([this, first] {
            char byte = first;
            while (!m_done.load()) {
                if (::send(m_fd, &byte, 1, MSG_NOSIGNAL) != 1)
                    break;
                byte = 'x';
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~TricklePeer()
    {
        m_done = true;
        m_thread.join();
        ::close(m_fd);
    }
    bool connected = false;

private:
    int m_fd = -1;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

quint16 closedPort()
{
    return TestPorts::freePort();
}

bool sendFrame(QTcpSocket& socket, const QByteArray& payload)
{
    QByteArray frame(1, char(payload.size()));
    frame += payload;
    return socket.write(frame) == frame.size() && socket.waitForBytesWritten(1000);
}

} // namespace

class TestNetTcp : public QObject
{
    Q_OBJECT

private slots:
    void acceptNumbersConnectionsAfterPause();
    void concurrentSessionsRunOnOwnThreads();
    void socketReadPeekTimeouts();
    void socketPeekSeesPeerCloseMidHeader();
    void socketStopFlagEndsWait();
    void connectToClosedPortFails();
    void hookOrderPerMode_data();
    void hookOrderPerMode();
    void eventModeServesFramesSentTogether();
    void sessionReadResultCodes();
    void stopEndsSessionsMidReadPromptly();
    void stopRightAfterStartSessionEndsIt_data();
    void stopRightAfterStartSessionEndsIt();
    void startSessionAfterStopIsRefused();
    void stopWaitsForASessionLeavingByItself();
    void refusedDescriptorClosesWithoutOpening();
    void bindFailureIsReported();
    void floodKeepsOwnerResponsiveAndStopPrompt();
};

void TestNetTcp::acceptNumbersConnectionsAfterPause()
{
    SessionLog log;
    Owner owner([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log); });
    QVERIFY(owner.start());
    QTcpSocket a, b;
    owner.clock.restart();
    a.connectToHost(QHostAddress::LocalHost, owner.port());
    b.connectToHost(QHostAddress::LocalHost, owner.port());
    QVERIFY(a.waitForConnected(1000) && b.waitForConnected(1000));
    QTRY_COMPARE(owner.acceptedIds.size(), 2);
    QCOMPARE(owner.acceptedIds, (QList<quint32>{1, 2}));
    QVERIFY(owner.acceptedAt[0] >= 60);
    QVERIFY2(owner.acceptedAt[1] - owner.acceptedAt[0] >= 59, qPrintable(QString::number(owner.acceptedAt[1])));
    owner.server.stop();
}

void TestNetTcp::concurrentSessionsRunOnOwnThreads()
{
    constexpr int kClients = 16;
    SessionLog log;
    Rendezvous rendezvous(kClients);
    LogCapture lines;
    Owner owner([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log, &rendezvous); });
    QSignalSpy closedSpy(&owner.server, &NetTcpServer::signalSessionClose);
    QVERIFY(owner.start());

    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, owner.port());
        QVERIFY(clients.back()->waitForConnected(1000));
    }
    // Every session waits in its start hook until all have arrived: only
    // sessions on threads of their own get past it.
    QTRY_COMPARE_WITH_TIMEOUT(owner.server.sessionsLive(), qint64(kClients), 5000);
    QTRY_COMPARE(log.starts.load(), kClients);
    for (int i = 0; i < kClients; ++i)
        QVERIFY(sendFrame(*clients[i], QByteArray("frame-") + QByteArray::number(i)));
    for (int i = 0; i < kClients; ++i) {
        const QByteArray expected = QByteArray(1, char(7 + (i > 9))) + "frame-" + QByteArray::number(i);
        QByteArray got;
        QTRY_VERIFY((got += clients[i]->readAll()).size() >= expected.size());
        QCOMPARE(got, expected);
    }
    {
        QMutexLocker lock(&log.mutex);
        QCOMPARE(log.threads.size(), kClients);
        QVERIFY(!log.threads.contains(QThread::currentThread()));
    }
    QCOMPARE(owner.server.sessions().size(), kClients);

    for (auto& client : clients)
        client->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(closedSpy.size(), kClients, 5000);
    QCOMPARE(owner.server.sessionsLive(), 0);
    QCOMPARE(owner.server.sessionsClosed(), qint64(kClients));
    QCOMPARE(owner.server.sessionsStarted(), qint64(kClients));
    QCOMPARE(owner.server.sessionsKilled(), 0);
    QCOMPARE(log.ends.load(), kClients);
    const qint64 frameBytes = 10 * 8 + 6 * 9; // "frame-N" and "frame-NN" with their length byte
    QCOMPARE(owner.server.bytesReceived(), frameBytes);
    QCOMPARE(owner.server.bytesSent(), frameBytes);
    QCOMPARE(lines.count(QStringLiteral("NetTest, [session] running #")), kClients);
    QCOMPARE(lines.count(QStringLiteral("NetTest, [session] closed #")), kClients);
    QVERIFY(lines.matching(QStringLiteral("[INFO ] NetTest, [session] running #1 - [127.0.0.1, ")).size() == 1);
    owner.server.stop();
    QCOMPARE(owner.events, QStringList{QStringLiteral("stop")});
}

void TestNetTcp::socketReadPeekTimeouts()
{
    QTcpServer peerServer;
    QVERIFY(peerServer.listen(QHostAddress::LocalHost, 0));
    NetTcpSocket socket;
    QVERIFY(socket.connectToHost(QStringLiteral("127.0.0.1"), peerServer.serverPort()));
    QCOMPARE(socket.peerPort(), peerServer.serverPort());
    QCOMPARE(socket.peerAddress(), QStringLiteral("127.0.0.1"));
    QVERIFY(peerServer.waitForNewConnection(1000));
    std::unique_ptr<QTcpSocket> peer(peerServer.nextPendingConnection());
    auto send = [&](const QByteArray& bytes) {
        peer->write(bytes);
        QVERIFY(peer->waitForBytesWritten(1000));
        QTest::qSleep(20);
    };
    char buffer[16] = {};
    QElapsedTimer timer;

    QCOMPARE(socket.read(buffer, 0), qint64(0));

    // A peek leaves what it saw; its time-out is -2.
    send("ABCD");
    timer.start();
    QCOMPARE(socket.peek(buffer, 10), qint64(-2));
    QVERIFY(timer.elapsed() >= 450 && timer.elapsed() < 1000);
    QCOMPARE(socket.peek(buffer, 4), qint64(4));

    // A read of 10 when 4 arrive: -2 after the read time-out, the 4 consumed.
    timer.restart();
    QCOMPARE(socket.read(buffer, 10), qint64(-2));
    QVERIFY(timer.elapsed() >= 450 && timer.elapsed() < 1000);
    send("EFGHIJ");
    QCOMPARE(socket.read(buffer, 6), qint64(6));
    QCOMPARE(QByteArray(buffer, 6), QByteArray("EFGHIJ"));

    // Whole writes come back with their length.
    QCOMPARE(socket.write("pong", 4), qint64(4));
    QVERIFY(peer->bytesAvailable() >= 4 || peer->waitForReadyRead(1000));
    QCOMPARE(peer->readAll(), QByteArray("pong"));

    // The peer closing mid-frame is an error, seen at once rather than after the time-out.
    send("KL");
    peer->disconnectFromHost();
    timer.restart();
    QCOMPARE(socket.read(buffer, 10), qint64(-1));
    QVERIFY(timer.elapsed() < 400);
    QCOMPARE(socket.peek(buffer, 4), qint64(-1));
}

// A peek waiting for the rest of a header ends as soon as the peer closes, and
// a write to a peer that has gone fails rather than waiting.
void TestNetTcp::socketPeekSeesPeerCloseMidHeader()
{
    QTcpServer peerServer;
    QVERIFY(peerServer.listen(QHostAddress::LocalHost, 0));
    NetTcpSocket socket;
    socket.setReadTimeout(5000);
    QVERIFY(socket.connectToHost(QStringLiteral("127.0.0.1"), peerServer.serverPort()));
    QVERIFY(peerServer.waitForNewConnection(1000));
    std::unique_ptr<QTcpSocket> peer(peerServer.nextPendingConnection());
    peer->write("AB");
    QVERIFY(peer->waitForBytesWritten(1000));
    std::thread closer([&peer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::shutdown(int(peer->socketDescriptor()), SHUT_RDWR);
    });
    QElapsedTimer timer;
    timer.start();
    char buffer[4];
    const qint64 result = socket.peek(buffer, 4);
    closer.join();
    QCOMPARE(result, qint64(-1));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!socket.isConnected());
    QCOMPARE(socket.write("x", 1), qint64(-1));
}

void TestNetTcp::socketStopFlagEndsWait()
{
    QTcpServer peerServer;
    QVERIFY(peerServer.listen(QHostAddress::LocalHost, 0));
    NetTcpSocket socket;
    QVERIFY(socket.connectToHost(QStringLiteral("127.0.0.1"), peerServer.serverPort()));
    std::atomic<quint8> stop{0};
    socket.setStopFlag(&stop);
    socket.setReadTimeout(5000);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = 1;
    });
    QElapsedTimer timer;
    timer.start();
    char buffer[4];
    const qint64 result = socket.read(buffer, 4);
    setter.join();
    QCOMPARE(result, qint64(-1));
    QVERIFY(timer.elapsed() < 400);
}

void TestNetTcp::connectToClosedPortFails()
{
    NetTcpSocket socket;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!socket.connectToHost(QStringLiteral("127.0.0.1"), closedPort()));
    QVERIFY(timer.elapsed() < 1200);
    // Only numeric addresses: a host name is never looked up.
    QVERIFY(!socket.connectToHost(QStringLiteral("localhost"), closedPort()));
}

void TestNetTcp::hookOrderPerMode_data()
{
    QTest::addColumn<bool>("eventMode");
    QTest::addColumn<bool>("startResult");
    QTest::addColumn<bool>("stepOnce");
    QTest::addColumn<int>("ends");
    // Event mode ends by the peer closing; a polling step of false ends at once.
    QTest::newRow("event, peer closes") << true << true << false << 1;
    QTest::newRow("polling, step false at once") << false << true << true << 1;
    QTest::newRow("start false skips end") << false << false << false << 0;
}

void TestNetTcp::hookOrderPerMode()
{
    QFETCH(bool, eventMode);
    QFETCH(bool, startResult);
    QFETCH(bool, stepOnce);
    QFETCH(int, ends);
    SessionLog log;
    Owner owner([&](qintptr d, quint32 id) {
        auto* session = new EchoSession(d, id, &log);
        session->setEventMode(eventMode);
        session->startResult = startResult;
        session->stepOnce = stepOnce;
        return session;
    });
    QSignalSpy closedSpy(&owner.server, &NetTcpServer::signalSessionClose);
    QVERIFY(owner.start());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, owner.port());
    QVERIFY(client.waitForConnected(1000));
    QTRY_COMPARE(log.starts.load(), 1);
    if (eventMode) {
        QVERIFY(sendFrame(client, "x"));
        QByteArray echo;
        QTRY_COMPARE(echo += client.readAll(), QByteArray("\x01x"));
        client.disconnectFromHost();
    } else {
        // The session ends by itself and disconnects its peer.
        QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    }
    QTRY_COMPARE(closedSpy.size(), 1);
    QCOMPARE(log.ends.load(), ends);
    QCOMPARE(owner.server.sessionsClosed(), 1);
    QCOMPARE(owner.server.sessionsLive(), 0);
    // The session deletes itself once its thread has finished.
    QCOMPARE(owner.opened.size(), 1);
    QTRY_VERIFY(owner.opened[0].isNull());
    owner.server.stop();
}

// A slot that takes one frame per call is called again for the frames that came
// with it, without waiting for more data.
void TestNetTcp::eventModeServesFramesSentTogether()
{
    SessionLog log;
    Owner owner([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log); });
    QVERIFY(owner.start());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, owner.port());
    QVERIFY(client.waitForConnected(1000));
    const QByteArray frames("\x01x\x02yy\x01z", 7);
    QCOMPARE(client.write(frames), frames.size());
    QVERIFY(client.waitForBytesWritten(1000));
    QByteArray echoes;
    QTRY_COMPARE(echoes += client.readAll(), frames);
    QVERIFY(sendFrame(client, "w"));
    QTRY_COMPARE(echoes += client.readAll(), frames + QByteArray("\x01w", 2));
    owner.server.stop();
}

void TestNetTcp::sessionReadResultCodes()
{
    SessionLog log;
    Owner owner([&](qintptr d, quint32 id) {
        auto* session = new EchoSession(d, id, &log);
        session->setEventMode(false);
        return session;
    });
    QSignalSpy closedSpy(&owner.server, &NetTcpServer::signalSessionClose);
    QVERIFY(owner.start());

    // Half a frame, then silence: the session's read times out with -2.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, owner.port());
    QVERIFY(silent.waitForConnected(1000));
    QVERIFY(silent.write("\x0a" "abcd") == 5 && silent.waitForBytesWritten(1000));
    QTRY_COMPARE_WITH_TIMEOUT(closedSpy.size(), 1, 3000);
    QCOMPARE(log.allResults(), QList<qint64>{-2});

    // Half a frame, then the peer closes: -1.
    QTcpSocket closing;
    closing.connectToHost(QHostAddress::LocalHost, owner.port());
    QVERIFY(closing.waitForConnected(1000));
    QVERIFY(closing.write("\x0a" "ab") == 3 && closing.waitForBytesWritten(1000));
    QTest::qWait(100);
    closing.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(closedSpy.size(), 2, 3000);
    QCOMPARE(log.allResults(), (QList<qint64>{-2, -1}));
    owner.server.stop();
}

void TestNetTcp::stopEndsSessionsMidReadPromptly()
{
    const int baseline = processThreadCount();
    SessionLog log;
    // Sessions read frames far longer than the trickle ever completes, so
    // without a stop their reads would never end by time-out.
    int made = 0;
    Owner owner([&](qintptr d, quint32 id) {
        auto* session = new EchoSession(d, id, &log, nullptr, made < 2 ? 0 : 200);
        session->setEventMode(made < 2 || made % 2 == 0);
        ++made;
        return session;
    });
    QSignalSpy openSpy(&owner.server, &NetTcpServer::signalSessionOpen);
    QVERIFY(owner.start());

    // Two idle event-mode sessions, two event-mode and two polling-mode
    // sessions blocked inside a read that keeps receiving bytes.
    QTcpSocket idleA, idleB;
    idleA.connectToHost(QHostAddress::LocalHost, owner.port());
    QVERIFY(idleA.waitForConnected(1000));
    QTRY_COMPARE(openSpy.size(), 1);
    idleB.connectToHost(QHostAddress::LocalHost, owner.port());
    QVERIFY(idleB.waitForConnected(1000));
    QTRY_COMPARE(openSpy.size(), 2);
    std::vector<std::unique_ptr<TricklePeer>> trickles;
    for (int i = 0; i < 4; ++i) {
        trickles.push_back(std::make_unique<TricklePeer>(owner.port()));
        QVERIFY(trickles.back()->connected);
        QTRY_COMPARE(openSpy.size(), 3 + i);
    }
    QTRY_COMPARE(log.inRead.load(), 4);
    QTest::qWait(600); // past any single read time-out

    QElapsedTimer timer;
    timer.start();
    owner.server.stop();
    const qint64 took = timer.elapsed();
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    QCOMPARE(owner.events, (QStringList{"killed", "killed", "killed", "killed", "killed", "killed", "stop"}));
    QCOMPARE(owner.killedFinished, QList<bool>(6, true));
    QCOMPARE(owner.server.sessionsKilled(), 6);
    QCOMPARE(owner.server.sessionsLive(), 0);
    QCOMPARE(owner.server.sessionsClosed(), 0);
    QVERIFY(owner.server.sessions().isEmpty());
    QCOMPARE(log.ends.load(), 6);
    trickles.clear();
    QTRY_COMPARE(processThreadCount(), baseline);
}

void TestNetTcp::stopRightAfterStartSessionEndsIt_data()
{
    QTest::addColumn<bool>("waitForOpen");
    QTest::newRow("before it opens") << false;
    QTest::newRow("opened, owner not told yet") << true;
}

void TestNetTcp::stopRightAfterStartSessionEndsIt()
{
    QFETCH(bool, waitForOpen);
    SessionLog log;
    QPointer<NetTcpSession> started;
    Owner owner([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log); });
    // The stop comes before the owner's thread has seen anything of the session.
    owner.afterStart = [&](NetTcpSession* session) {
        started = session;
        QElapsedTimer timer;
        timer.start();
        while (waitForOpen && owner.server.sessionsLive() == 0 && timer.elapsed() < 2000)
            QThread::msleep(1);
        owner.server.stop();
    };
    QSignalSpy closedSpy(&owner.server, &NetTcpServer::signalSessionClose);
    QVERIFY(owner.start());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, owner.port());
    QVERIFY(client.waitForConnected(1000));
    QTRY_COMPARE(owner.events.size(), 2);
    QCOMPARE(owner.events, (QStringList{"killed", "stop"}));
    QCOMPARE(owner.killedFinished, QList<bool>{true});
    QVERIFY(started.isNull());
    QCOMPARE(owner.server.sessionsKilled(), 1);
    QCOMPARE(owner.server.sessionsLive(), 0);
    // A session deleted on its killed signal is never announced afterwards.
    QTest::qWait(50);
    QVERIFY(owner.opened.isEmpty());
    QCOMPARE(closedSpy.size(), 0);
}

void TestNetTcp::startSessionAfterStopIsRefused()
{
    SessionLog log;
    Owner owner([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log); });
    QVERIFY(owner.start());
    owner.server.stop();
    owner.events.clear();
    QPointer<NetTcpSession> late = new EchoSession(-1, 99, &log);
    owner.server.startSession(late);
    QCOMPARE(owner.events, QStringList{"killed"});
    QVERIFY(late.isNull()); // the owner deleted it on the killed signal
    QCOMPARE(owner.server.sessionsStarted(), 0);
    QCOMPARE(log.starts.load(), 0);
}

void TestNetTcp::stopWaitsForASessionLeavingByItself()
{
    SessionLog log;
    std::atomic<bool> left{false};
    Owner owner([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log); });
    // Connected after the server's own slot, so it runs on the session's thread
    // once the server has counted the close: the thread is still on its way out.
    owner.afterStart = [&](NetTcpSession* session) {
        connect(
            session, &NetTcpSession::signalSessionClosed, session,
            [&left] {
                QThread::msleep(300);
                left = true;
            },
            Qt::DirectConnection);
    };
    QVERIFY(owner.start());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, owner.port());
    QVERIFY(client.waitForConnected(1000));
    QTRY_COMPARE(owner.server.sessionsLive(), 1);
    client.abort();
    QTRY_COMPARE_WITH_TIMEOUT(owner.server.sessionsClosed(), 1, 5000);
    owner.server.stop();
    QVERIFY(left);
    QCOMPARE(owner.events, QStringList{"stop"});
}

void TestNetTcp::refusedDescriptorClosesWithoutOpening()
{
    SessionLog log;
    Owner owner([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log); });
    QSignalSpy openSpy(&owner.server, &NetTcpServer::signalSessionOpen);
    QSignalSpy closedSpy(&owner.server, &NetTcpServer::signalSessionClose);
    owner.server.startSession(new EchoSession(-1, 7, &log));
    QTRY_COMPARE(closedSpy.size(), 1);
    QCOMPARE(openSpy.size(), 0);
    QCOMPARE(owner.server.sessionsLive(), 0);
    QCOMPARE(owner.server.sessionsClosed(), 1);
    QCOMPARE(log.starts.load(), 0);
}

void TestNetTcp::bindFailureIsReported()
{
    LogCapture lines;
    SessionLog log;
    Owner first([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log); });
    QVERIFY(first.start());
    Owner second([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log); });
    second.server.setBindPort(first.port());
    QSignalSpy startSpy(&second.server, &NetTcpServer::signalServerStart);
    QVERIFY(!second.start());
    QCOMPARE(startSpy.size(), 1);
    QCOMPARE(startSpy.at(0).at(0).toBool(), false);
    const QString expected =
        QStringLiteral("[ERROR] # NetTest, [server] bind failure in address [127.0.0.1, %1]").arg(first.port());
    QCOMPARE(lines.count(expected), 1);
    QCOMPARE(lines.count(QStringLiteral("[INFO ] NetTest, [server] start at [127.0.0.1, ")), 2);
    first.server.stop();
    QCOMPARE(lines.count(QStringLiteral("[INFO ] NetTest, [server] stop at [127.0.0.1, 0]")), 1);
}

// A flood of connections, as on the service's board port (it listens on every
// address): the owner's thread keeps turning its event loop, every connection
// is still announced at least 60 ms after the one before, and a stop asked in
// the middle of the flood ends within a second.
void TestNetTcp::floodKeepsOwnerResponsiveAndStopPrompt()
{
    constexpr int kConnections = 500;
    SessionLog log;
    Owner owner([&](qintptr d, quint32 id) { return new EchoSession(d, id, &log); });
    QVERIFY(owner.start());
    const quint16 port = owner.port();

    std::vector<int> peers;
    std::thread flood([&peers, port] {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < kConnections; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            peers.push_back(fd);
        }
    });

    // The longest time the owner's event loop went without a turn, until a stop
    // asked 2 s into the flood (a timer, as a window's button would) is done.
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    connect(&tick, &QTimer::timeout, [&] { longestStall = qMax(longestStall, sinceTick.restart()); });
    constexpr qint64 stopAsked = 2000;
    qint64 stopDone = -1;
    QTimer::singleShot(int(stopAsked), Qt::PreciseTimer, &owner, [&] {
        owner.server.stop();
        stopDone = clock.elapsed();
        longestStall = qMax(longestStall, sinceTick.elapsed());
        tick.stop();
    });
    clock.start();
    sinceTick.start();
    tick.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(stopDone >= 0, 60000);
    flood.join();
    for (int fd : peers)
        ::close(fd);
    const qint64 stopTook = stopDone - stopAsked;

    const int accepted = int(owner.acceptedIds.size());
    qInfo("%d connections, %d announced; longest stall %lld ms; stop %lld ms", kConnections, accepted,
          longestStall, stopTook);
    QVERIFY2(longestStall < 1000, qPrintable(QString::number(longestStall)));
    QVERIFY2(stopTook < 1000, qPrintable(QString::number(stopTook)));
    QVERIFY2(accepted >= 2 && accepted < kConnections, qPrintable(QString::number(accepted)));
    for (int i = 1; i < accepted; ++i) {
        QCOMPARE(owner.acceptedIds[i], quint32(i + 1));
        QVERIFY2(owner.acceptedAt[i] - owner.acceptedAt[i - 1] >= 59,
                 qPrintable(QStringLiteral("#%1 after %2 ms").arg(i + 1).arg(owner.acceptedAt[i] - owner.acceptedAt[i - 1])));
    }
    QCOMPARE(owner.server.sessionsLive(), 0);
    QCOMPARE(owner.server.sessionsKilled() + owner.server.sessionsClosed(), owner.server.sessionsStarted());
    QVERIFY(owner.server.sessions().isEmpty());
}

QTEST_GUILESS_MAIN(TestNetTcp)
#include "tst_net_tcp.moc"
