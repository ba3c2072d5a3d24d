/*
 * Exercises the UDP server, session and socket classes over loopback with real sockets. Owner
 * wraps a NetUdpServer bound to a free local port and records what its signals report: accepted
 * announcements, kill and stop events, and opened sessions. It can also pass each accept to a
 * factory whose session it starts. Peer stands in for a board with its own QUdpSocket, and
 * EchoSession greets its peer and echoes back, logging its threads and read results into one
 * SessionLog shared across threads. The tests cover announcement filtering and numbering, limits
 * on drop log lines, NetUdpSocket read codes, per-peer concurrency, prompt shutdown and bind
 * failures.
 */
#include "common/Logger.h"
#include "common/NetUdpServer.h"
#include "common/NetUdpSession.h"
#include "common/NetUdpSocket.h"
#include "tst_net_helpers.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Every socket here binds and sends on IPv4 loopback, which is why expected log lines name
// 127.0.0.1.
const QHostAddress kLocal(QHostAddress::LocalHost);

// Builds a 12-byte announcement: a six-byte header, then protocol and model low byte first, then
// one byte each for major and minor. The tests vary the header's first byte as the command and its
// sixth as the payload length. With the defaults, protocol 1 gives 01 00 and model 0x0205 gives 05
// 02, so the payload reads 01 00 05 02 02 00.
QByteArray announcement(quint16 protocol = 1, quint16 model = 0x0205, quint8 major = 2, quint8 minor = 0)
{
    // The explicit size keeps the embedded zero bytes; without it the copy would stop after the
    // first byte.
    QByteArray bytes("\x02\x00\x00\x00\x00\x06", 6);
    bytes += char(protocol & 0xFF);
    bytes += char(protocol >> 8);
    bytes += char(model & 0xFF);
    bytes += char(model >> 8);
    bytes += char(major);
    bytes += char(minor);
    return bytes;
}

// One instance is shared by all sessions of a test, and those sessions run off the test thread. So
// the set and list are guarded by mutex and the counters are atomic.
struct SessionLog
{
    QMutex mutex;
    QSet<QThread*> threads;
    QList<qint64> results;
    std::atomic<int> starts{0};
    std::atomic<int> ends{0};
    // Number of sessions currently blocked in socket()->read; the stop test waits until it equals
    // the count of polling sessions.
    std::atomic<int> inRead{0};

    void result(qint64 code)
    {
        QMutexLocker lock(&mutex);
        results << code;
    }
    // Returns a copy taken under the lock, so the test thread can compare it while sessions keep
    // appending.
    QList<qint64> allResults()
    {
        QMutexLocker lock(&mutex);
        return results;
    }
};

// Greets its peer (so the peer learns the session's port), then echoes every
// datagram the peer sends; reads that give nothing keep it waiting, other
// results are logged.
class EchoSession : public NetUdpSession
{
public:
    // Local port 0 gives each session its own free port, which the peer learns from the hello
    // datagram.
    EchoSession(quint32 id, const QHostAddress& peer, quint16 peerPort, SessionLog* log,
                Rendezvous* rendezvous = nullptr)
        : NetUdpSession(id, kLocal, 0, peer, peerPort), m_log(log), m_rendezvous(rendezvous)
    {
    }

protected:
    bool sessionStart() override
    {
        {
            QMutexLocker lock(&m_log->mutex);
            m_log->threads.insert(QThread::currentThread());
        }
        m_log->starts++;
        // With a rendezvous, no session can greet its peer until all have started, which forces
        // them to run at once; a false return fails the start.
        if (m_rendezvous && !m_rendezvous->arriveAndWait())
            return false;
        // Start succeeds only if all five bytes were written.
        return socket()->write("hello", 5) == 5;
    }
    bool sessionStep() override
    {
        char buffer[16];
        m_log->inRead++;
        const qint64 got = socket()->read(buffer, sizeof buffer);
        m_log->inRead--;
        // -1 is the idle time-out, so the loop just reads again. Other negative codes, such as -2
        // for a datagram from a stranger or one too long for the buffer, are logged for the test
        // to check.
        if (got == -1)
            return true;
        if (got < 0) {
            m_log->result(got);
            return true;
        }
        // The concurrency test expects the server's byte totals to follow these two signals, five
        // bytes per peer each way.
        emit signalRecvBytes(got);
        // The send is only counted when the whole datagram went back out.
        if (socket()->write(buffer, got) == got)
            emit signalSendBytes(got);
        return true;
    }
    void sessionEnd() override { m_log->ends++; }

private:
    SessionLog* m_log;
    Rendezvous* m_rendezvous;
};

// Copy of the arguments of one signalSessionAccept.
struct Accepted
{
    quint32 id;
    PackInfo info;
    QHostAddress address;
    quint16 port;
};

class Owner : public QObject
{
public:
    using Factory = std::function<NetUdpSession*(const Accepted&)>;

    // Bind port 0 lets the system pick a free port, read back through port().
    explicit Owner(Factory factory = {}) : m_factory(std::move(factory))
    {
        server.setLogger(Logger::instance());
        server.setName(QStringLiteral("UdpTest"));
        server.setBindAddress(kLocal);
        server.setBindPort(0);
        connect(&server, &NetUdpServer::signalSessionAccept, this,
                [this](quint32 id, PackInfo info, QHostAddress address, quint16 port) {
                    // The entry is stored before the factory runs, so accepted.back() is the
                    // announcement that caused this session.
                    accepted.push_back({id, info, address, port});
                    if (m_factory)
                        server.startSession(m_factory(accepted.back()));
                });
        // Records whether the session had finished when it was killed, then deletes it, which
        // turns its QPointer in opened null; the stop test checks both.
        connect(&server, &NetUdpServer::signalSessionKilled, this, [this](NetUdpSession* session) {
            events << QStringLiteral("killed");
            killedFinished << session->isFinished();
            delete session;
        });
        connect(&server, &NetUdpServer::signalServerStop, this, [this] { events << QStringLiteral("stop"); });
        // QPointer lets the tests see a session's deletion without holding a dangling pointer.
        connect(&server, &NetUdpServer::signalSessionOpen, this,
                [this](NetUdpSession* session) { opened << QPointer<NetUdpSession>(session); });
    }

    quint16 port() const { return server.serverPort(); }

    NetUdpServer server;
    std::vector<Accepted> accepted;
    QStringList events;
    QList<bool> killedFinished;
    QList<QPointer<NetUdpSession>> opened;

private:
    Factory m_factory;
};

// A board stand-in: its own socket, announcing itself to the server.
struct Peer
{
    QUdpSocket socket;
    // Each Peer gets its own free port, so the server sees distinct senders.
    Peer() { socket.bind(kLocal, 0); }
    quint16 port() const { return socket.localPort(); }
    // True only when the whole datagram was written.
    bool send(const QByteArray& bytes, quint16 to) { return socket.writeDatagram(bytes, kLocal, to) == bytes.size(); }
    // The next datagram and its sender port, or an empty one after the time-out.
    QByteArray receive(quint16* from = nullptr, int timeoutMs = 2000)
    {
        QElapsedTimer timer;
        timer.start();
        // Waits in 50 ms slices until a datagram is pending or the time-out has passed.
        while (!socket.hasPendingDatagrams() && timer.elapsed() < timeoutMs)
            socket.waitForReadyRead(50);
        if (!socket.hasPendingDatagrams())
            return {};
        // The buffer is sized from the pending datagram, so it is read whole.
        QByteArray bytes(int(socket.pendingDatagramSize()), 0);
        quint16 port = 0;
        socket.readDatagram(bytes.data(), bytes.size(), nullptr, &port);
        if (from)
            *from = port;
        return bytes;
    }
};

} // namespace

class TestNetUdp : public QObject
{
    Q_OBJECT

private slots:
    void announcementsAreTestedAndNumbered();
    void pendingDatagramsAreAllExamined();
    void droppedDatagramLinesAreLimited();
    void socketReadResults();
    void sessionsServeTheirOwnPeerConcurrently();
    void stopEndsSessionsMidReadPromptly();
    void sessionBindFailureClosesAtOnce();
    void serverBindFailureIsReported();
};

// The good announcements must be numbered 1 and 2. The six rejected ones are: one byte extra,
// command byte 1, length byte 7, 11 bytes, 112 bytes and empty.
void TestNetUdp::announcementsAreTestedAndNumbered()
{
    Owner owner;
    QVERIFY(owner.server.start());
    Peer peer;
    QByteArray first = announcement(1, 0x0205, 2, 0);
    QByteArray notCommand2 = announcement();
    notCommand2[0] = 1;
    QByteArray wrongLength = announcement();
    wrongLength[5] = 7;
    // Each is sent between two good announcements, so ids show what was taken.
    const QList<QByteArray> ignored = {announcement() + 'x', notCommand2, wrongLength, announcement().left(11),
                                       announcement() + QByteArray(100, 'y'), QByteArray()};
    QVERIFY(peer.send(first, owner.port()));
    for (const QByteArray& bytes : ignored) {
        QVERIFY(peer.send(bytes, owner.port()));
        QTest::qWait(20);
    }
    QVERIFY(peer.send(announcement(1, 8, 1, 0), owner.port()));
    QTRY_COMPARE(owner.accepted.size(), size_t(2));
    // After both are accepted, a further wait shows that none of the rejected datagrams was taken
    // late.
    QTest::qWait(50);
    QCOMPARE(owner.accepted.size(), size_t(2));

    const Accepted& a = owner.accepted[0];
    QCOMPARE(a.id, 1u);
    QCOMPARE(a.info.protocol, 1);
    QCOMPARE(a.info.modelId, 0x0205);
    QCOMPARE(a.info.major, 2);
    QCOMPARE(a.info.minor, 0);
    QVERIFY(a.address.isEqual(kLocal, QHostAddress::ConvertV4MappedToIPv4));
    QCOMPARE(a.port, peer.port());
    QCOMPARE(owner.accepted[1].id, 2u);
    QCOMPARE(owner.accepted[1].info.modelId, 8);
    // Every 12-byte datagram is kept, accepted or not.
    QCOMPARE(owner.server.lastAnnouncement(), announcement(1, 8, 1, 0));

    // The server keeps no record of its peers: the same board again gets a new id.
    QVERIFY(peer.send(first, owner.port()));
    QTRY_COMPARE(owner.accepted.size(), size_t(3));
    QCOMPARE(owner.accepted[2].id, 3u);
}

void TestNetUdp::pendingDatagramsAreAllExamined()
{
    Owner owner;
    QVERIFY(owner.server.start());
    Peer peer;
    for (int i = 0; i < 3; ++i)
        QVERIFY(peer.send(announcement(1, quint16(i)), owner.port()));
    // qSleep blocks without running the event loop, so the datagrams pile up in the socket.
    QTest::qSleep(100); // all three queued, no event processed yet
    // One direct call must accept all three, and model ids 0, 1 and 2 show their order is kept.
    owner.server.readyRead();
    QCOMPARE(owner.accepted.size(), size_t(3));
    QCOMPARE(owner.accepted[2].info.modelId, 2);
}

// Two peers each send four bad datagrams of 3, 100, 13 and 12 bytes. Only two warning lines are
// expected, one per sender and both naming 3 bytes, so later drops from a sender already reported
// log nothing.
void TestNetUdp::droppedDatagramLinesAreLimited()
{
    LogCapture lines;
    Owner owner;
    QVERIFY(owner.server.start());
    Peer a, b;
    const QList<QByteArray> bad = {QByteArray(3, 'x'), QByteArray(100, 'x'), announcement() + 'x',
                                   QByteArray(12, 'x')};
    for (const QByteArray& bytes : bad) {
        QVERIFY(a.send(bytes, owner.port()));
        QVERIFY(b.send(bytes, owner.port()));
    }
    QVERIFY(a.send(announcement(), owner.port()));
    QTRY_COMPARE(owner.accepted.size(), size_t(1));
    const QString dropped = QStringLiteral("[WARN ] UdpTest, [server] datagram of ");
    QCOMPARE(lines.count(dropped), 2);
    QCOMPARE(lines.count(QStringLiteral("dropped from [127.0.0.1, %1]").arg(a.port())), 1);
    QCOMPARE(lines.count(QStringLiteral("dropped from [127.0.0.1, %1]").arg(b.port())), 1);
    QCOMPARE(lines.count(QStringLiteral("datagram of 3 bytes")), 2);
}

void TestNetUdp::socketReadResults()
{
    LogCapture lines;
    Peer peer, stranger;
    NetUdpSocket socket;
    socket.setPeer(kLocal, peer.port());
    socket.setLogger(Logger::instance(), QStringLiteral("UdpSock"));
    QVERIFY(socket.bind(kLocal, 0));
    QVERIFY(socket.localPort() != 0);
    char buffer[8] = {};
    QElapsedTimer timer;

    // Nothing arrives: -1 after the 500 ms wait.
    timer.start();
    QCOMPARE(socket.read(buffer, sizeof buffer), qint64(-1));
    // The window around the 500 ms wait allows for timer slack.
    QVERIFY(timer.elapsed() >= 450 && timer.elapsed() < 1000);

    // Another port of the peer's host: -2, and the sender is recorded.
    QVERIFY(stranger.send("spoof", socket.localPort()));
    // The stranger shares the peer's host but not its port, so its datagram is refused, yet its
    // port is still recorded.
    QCOMPARE(socket.read(buffer, sizeof buffer), qint64(-2));
    QCOMPARE(socket.lastSenderPort(), stranger.port());

    // The peer: its datagram.
    QVERIFY(peer.send("hi", socket.localPort()));
    QCOMPARE(socket.read(buffer, sizeof buffer), qint64(2));
    QCOMPARE(QByteArray(buffer, 2), QByteArray("hi"));

    // Longer than the destination: dropped whole rather than cut, one line per peer.
    QVERIFY(peer.send(QByteArray(20, 'z'), socket.localPort()));
    QVERIFY(peer.send(QByteArray(30, 'z'), socket.localPort()));
    // Both datagrams exceed the 8-byte buffer, and each read refuses one.
    QCOMPARE(socket.read(buffer, sizeof buffer), qint64(-2));
    QCOMPARE(socket.read(buffer, sizeof buffer), qint64(-2));
    QCOMPARE(lines.count(QStringLiteral("UdpSock, [session] datagram of 20 bytes dropped from [127.0.0.1, %1]")
                             .arg(peer.port())),
             1);
    // Only one line is logged for both, since they came from the same peer.
    QCOMPARE(lines.count(QStringLiteral("UdpSock, [session] datagram of")), 1);

    // Writes go to the peer.
    QCOMPARE(socket.write("back", 4), qint64(4));
    quint16 from = 0;
    QCOMPARE(peer.receive(&from), QByteArray("back"));
    // The reply leaves from the socket's own bound port.
    QCOMPARE(from, socket.localPort());

    // A stop request ends the wait within a slice.
    std::atomic<quint8> stop{1};
    // The flag is already set before the read, so the read gives -1 well before its 500 ms wait
    // runs out.
    socket.setStopFlag(&stop);
    timer.restart();
    QCOMPARE(socket.read(buffer, sizeof buffer), qint64(-1));
    QVERIFY(timer.elapsed() < 100);
}

// Eight peers announce, and each session is held at the rendezvous until all eight have started.
void TestNetUdp::sessionsServeTheirOwnPeerConcurrently()
{
    constexpr int kPeers = 8;
    SessionLog log;
    Rendezvous rendezvous(kPeers);
    LogCapture lines;
    Owner owner([&](const Accepted& a) {
        auto* session = new EchoSession(a.id, a.address, a.port, &log, &rendezvous);
        session->setEventMode(false);
        return session;
    });
    QVERIFY(owner.server.start());
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<Peer>());
        QVERIFY(peers.back()->send(announcement(), owner.port()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(owner.server.sessionsLive(), qint64(kPeers), 5000);

    // Each peer hears from its own session, from a port of the session's own.
    std::vector<quint16> sessionPorts(kPeers);
    for (int i = 0; i < kPeers; ++i) {
        QCOMPARE(peers[i]->receive(&sessionPorts[i]), QByteArray("hello"));
        // Each session answers from its own port, not the server's, and the set below shows that
        // no two share one.
        QVERIFY(sessionPorts[i] != owner.port());
    }
    QCOMPARE(QSet<quint16>(sessionPorts.begin(), sessionPorts.end()).size(), kPeers);
    {
        QMutexLocker lock(&log.mutex);
        QCOMPARE(log.threads.size(), kPeers);
        // Eight distinct threads, none of them the test thread, ran the session starts.
        QVERIFY(!log.threads.contains(QThread::currentThread()));
    }

    // A stranger's datagram reaches no echo; the peer's own does.
    QVERIFY(peers[0]->send("intruder", sessionPorts[1]));
    QTRY_COMPARE(log.allResults(), QList<qint64>{-2});
    for (int i = 0; i < kPeers; ++i)
        QVERIFY(peers[i]->send("ping" + QByteArray::number(i), sessionPorts[i]));
    for (int i = 0; i < kPeers; ++i)
        QCOMPARE(peers[i]->receive(), "ping" + QByteArray::number(i));
    // Peer 1 gets its own echo and nothing else, confirming the intruder's datagram was not
    // echoed.
    QCOMPARE(peers[1]->receive(nullptr, 100), QByteArray());
    // Each "ping" plus one digit is 5 bytes, so 8 peers give 40. The sent total is polled because
    // it is counted only after the echo is written.
    QCOMPARE(owner.server.bytesReceived(), qint64(5 * kPeers));
    QTRY_COMPARE(owner.server.bytesSent(), qint64(5 * kPeers));
    QCOMPARE(lines.count(QStringLiteral("[INFO ] UdpTest, [session] running #")), kPeers);

    owner.server.stop();
    // One killed event per session plus one stop event.
    QCOMPARE(owner.events.size(), kPeers + 1);
    QCOMPARE(owner.server.sessionsKilled(), qint64(kPeers));
    QCOMPARE(lines.count(QStringLiteral("[INFO ] UdpTest, [session] force kill #")), kPeers);
}

// Every fourth session (0, 4 and 8) uses event mode, which leaves nine that poll in read and three
// that do not.
void TestNetUdp::stopEndsSessionsMidReadPromptly()
{
    constexpr int kSessions = 12;
    SessionLog log;
    int made = 0;
    Owner owner([&](const Accepted& a) {
        auto* session = new EchoSession(a.id, a.address, a.port, &log);
        session->setEventMode(made++ % 4 == 0);
        return session;
    });
    QVERIFY(owner.server.start());
    Peer peer;
    // The warm-up datagram is not 12 bytes, so it starts no session. It only makes sure that extra
    // thread exists before the baseline is taken.
    QVERIFY(peer.send("warm-up", owner.port())); // Qt's proxy look-up starts a thread of its own once
    QTest::qWait(50);
    const int baseline = processThreadCount();
    for (int i = 0; i < kSessions; ++i)
        QVERIFY(peer.send(announcement(), owner.port()));
    QTRY_COMPARE(owner.opened.size(), kSessions);
    QTRY_COMPARE(log.inRead.load(), 9); // the polling ones, waiting for a datagram
    // Gives the sessions time to settle into their reads before the stop is timed.
    QTest::qWait(200);

    // Each waits up to 500 ms per read: a stop that waited out the reads of
    // nine sessions one after the other would take seconds.
    QElapsedTimer timer;
    timer.start();
    owner.server.stop();
    const qint64 took = timer.elapsed();
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    QStringList expected(kSessions, QStringLiteral("killed"));
    expected << QStringLiteral("stop");
    // All twelve kills are reported before the server reports its stop.
    QCOMPARE(owner.events, expected);
    QCOMPARE(owner.killedFinished, QList<bool>(kSessions, true));
    QCOMPARE(owner.server.sessionsLive(), 0);
    QVERIFY(owner.server.sessions().isEmpty());
    QCOMPARE(log.ends.load(), kSessions);
    // Every pointer is null because the killed handler deleted each session.
    for (const auto& session : owner.opened)
        QVERIFY(session.isNull());
    // Once the session threads exit, the process thread count returns to its value before the
    // sessions started.
    QTRY_COMPARE(processThreadCount(), baseline);
}

// The session is asked to bind a port already held by taken, so it must close without ever opening
// and count as closed.
void TestNetUdp::sessionBindFailureClosesAtOnce()
{
    QUdpSocket taken;
    QVERIFY(taken.bind(kLocal, 0));
    SessionLog log;
    Owner owner;
    QSignalSpy openSpy(&owner.server, &NetUdpServer::signalSessionOpen);
    QSignalSpy closedSpy(&owner.server, &NetUdpServer::signalSessionClose);
    owner.server.startSession(new NetUdpSession(1, kLocal, taken.localPort(), kLocal, 9));
    QTRY_COMPARE(closedSpy.size(), 1);
    QCOMPARE(openSpy.size(), 0);
    QCOMPARE(owner.server.sessionsLive(), 0);
    QCOMPARE(owner.server.sessionsClosed(), 1);
}

// A second server asked for the first one's port must fail to start. It must report false through
// signalServerStart and log one error line.
void TestNetUdp::serverBindFailureIsReported()
{
    LogCapture lines;
    Owner first;
    QVERIFY(first.server.start());
    Owner second;
    second.server.setBindPort(first.port());
    QSignalSpy startSpy(&second.server, &NetUdpServer::signalServerStart);
    QVERIFY(!second.server.start());
    QCOMPARE(startSpy.size(), 1);
    QCOMPARE(startSpy.at(0).at(0).toBool(), false);
    QCOMPARE(lines.count(QStringLiteral("[ERROR] # UdpTest, [server] bind failure in address [127.0.0.1, %1]")
                             .arg(first.port())),
             1);
    // The port stays with the first server.
    Peer peer;
    // The first server still accepts on that port after the failed attempt.
    QVERIFY(peer.send(announcement(), first.port()));
    QTRY_COMPARE(first.accepted.size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestNetUdp)
#include "tst_net_udp.moc"
