// The link thread against a scripted server: its states, its recovery from bad
// replies and its not-ready handling.
#include "catalog/VarClient.h"
#include "catalog/VarNode.h"
#include "catalog/VarRecord.h"
#include "common/Logger.h"
#include "service/core/NetTcpVarClient.h"
#include "support/TestPorts.h"

#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

// Prefixes the opcode and body with four bytes holding the whole frame's length, prefix included,
// in host byte order; frame(hex("02")) is five bytes, 05 00 00 00 02 on a little-endian host.
QByteArray frame(const QByteArray &opcodeAndBody)
{
    QByteArray bytes(4, '\0');
    bytes += opcodeAndBody;
    const quint32 length = quint32(bytes.size());
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

// Spaces are dropped before decoding, so "0A 00" gives two bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A variable server on its own thread whose answers a test scripts: `answer`
// gets each request frame and the connection's number (from 1) and returns the
// raw bytes to send back.
class ScriptedServer : public QThread
{
public:
    using Answer = std::function<QByteArray(const QByteArray &request, int connection)>;

    // Starts the thread and spins until run() stores the listening port, so port() is valid once
    // the constructor returns.
    explicit ScriptedServer(Answer answer) : m_answer(std::move(answer))
    {
        start();
        while (!m_port.load())
            QThread::msleep(5);
    }
    ~ScriptedServer() override
    {
        // run() checks the flag between its 10 ms polls, so the wait ends soon after.
        m_stop = true;
        wait();
    }

    quint16 port() const { return m_port.load(); }
    int connections() const { return m_connections.load(); }
    // Returns a copy made under the mutex, since run() appends from the server thread.
    QList<QByteArray> requests()
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        // A port chosen by the system; its nonzero value releases the constructor.
        m_port = server.serverPort();
        std::unique_ptr<QTcpSocket> socket;
        QByteArray pending;
        while (!m_stop) {
            // A new connection replaces any earlier socket and drops its unread bytes; the counter
            // then equals the number of the connection being served, the value m_answer receives.
            if (server.waitForNewConnection(10)) {
                socket.reset(server.nextPendingConnection());
                pending.clear();
                ++m_connections;
            }
            // With nothing to read within 10 ms the loop polls again, dropping a socket whose peer
            // has gone so the next connection can be served.
            if (!socket || !socket->waitForReadyRead(10)) {
                if (socket && socket->state() != QAbstractSocket::ConnectedState)
                    socket.reset();
                continue;
            }
            pending += socket->readAll();
            // Cuts the buffered bytes into whole frames by their length prefix; a partial frame
            // stays in pending until more bytes arrive.
            while (pending.size() >= 4) {
                quint32 length = 0;
                std::memcpy(&length, pending.constData(), 4);
                if (quint32(pending.size()) < length)
                    break;
                const QByteArray request = pending.left(int(length));
                pending.remove(0, int(length));
                {
                    QMutexLocker lock(&m_mutex);
                    m_requests << request;
                }
                // A null reply from the script closes the connection and discards the rest of its
                // buffered bytes.
                const QByteArray reply = m_answer(request, m_connections.load());
                if (reply.isNull()) {
                    socket->disconnectFromHost();
                    socket.reset();
                    break;
                }
                socket->write(reply);
                // The reply is written out before the next buffered frame is answered.
                socket->waitForBytesWritten(1000);
            }
        }
    }

private:
    Answer m_answer;
    std::atomic<quint16> m_port{0};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    QMutex m_mutex;
    QList<QByteArray> m_requests;
};

// A well-behaved server for every provider-3 name: id by order of first find,
// type int32 R/W, values kept.
QByteArray normalAnswer(const QByteArray &request, QHash<QByteArray, quint16> &ids, QHash<quint16, QByteArray> &values)
{
    // Each request is read as four length bytes, the opcode at byte 4, then entries from byte 5 up
    // to a zero byte.
    const quint8 opcode = quint8(request.at(4));
    int at = 5;
    switch (opcode) {
    // Opcode 1 gets a bare 02 frame whatever its body.
    case 1: return frame(hex("02"));
    case 5: {
        QByteArray out = hex("06");
        // A find entry is a provider byte, a length byte n and n bytes whose first n - 1 are the
        // name; a zero provider byte ends the list.
        while (quint8 provider = quint8(request.at(at++))) {
            const int n = quint8(request.at(at++));
            const QByteArray name = request.mid(at, n - 1);
            at += n;
            // A name seen before keeps its id; a new one takes the next number from 1, so the
            // first two distinct names get 1 and 2.
            const quint16 id = ids.value(name, quint16(ids.size() + 1));
            ids.insert(name, id);
            // A new id starts as four zero bytes; a stored value is kept.
            values.insert(id, values.value(id, QByteArray(4, '\0')));
            out += char(provider);
            // Each answer echoes the provider and the id, then the same fixed type bytes for every
            // name.
            out += QByteArray(reinterpret_cast<const char *>(&id), 2) + hex("05 0400 03");
        }
        return frame(out + '\0');
    }
    case 7: {
        QByteArray out = hex("08");
        // A read entry is three bytes, a leading byte and a two-byte id; the answer lists their
        // four-byte values in order, zeros for an unknown id.
        while (request.at(at)) {
            quint16 id;
            std::memcpy(&id, request.constData() + at + 1, 2);
            at += 3;
            out += values.value(id, QByteArray(4, '\0'));
        }
        return frame(out + '\0');
    }
    case 9: {
        // A write entry is seven bytes: a leading byte, a two-byte id and a four-byte value that
        // replaces the stored one.
        while (request.at(at)) {
            quint16 id;
            std::memcpy(&id, request.constData() + at + 1, 2);
            values[id] = request.mid(at + 3, 4);
            at += 7;
        }
        return frame(hex("0A 00"));
    }
    // Any other opcode gets a frame holding only opcode 00.
    default: return frame(hex("00"));
    }
}

} // namespace

class TstNetTcpVarClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A direct connection runs the slot on whichever thread logs, the link thread included, so
        // the mutex guards m_log.
        connect(Logger::instance(), &Logger::signalOnLogAppend, this,
                [this](const QString &line) {
                    QMutexLocker lock(&m_logMutex);
                    m_log << line;
                },
                Qt::DirectConnection);
    }

    void init()
    {
        // QTest calls init before each test function, so every log count sees only the current
        // test's lines.
        QMutexLocker lock(&m_logMutex);
        m_log.clear();
    }

    void retriesWithOneTraceLineWhileNoServerListens()
    {
        const quint16 port = TestPorts::freePort();
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.port = port;
        link.startLink();
        // With no server the link stays in Connect and the catalog never reports a connection.
        QTRY_COMPARE(link.state(), int(NetTcpVarClient::Connect));
        // After 300 ms of failed attempts the state is still Connect and the trace line has
        // appeared only once, so a retry does not log it again.
        QTest::qWait(300);
        QCOMPARE(link.state(), int(NetTcpVarClient::Connect));
        QCOMPARE(logCount(QStringLiteral("> NetTcpVarClient trying connected to server 127.0.0.1:%1").arg(port)), 1);
        QVERIFY(!VarClient::instance()->isConnected());
        // A stop while connecting ends the thread promptly, through the disconnect step.
        QElapsedTimer timer;
        timer.start();
        link.stop();
        QVERIFY(link.wait(2000));
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(logCount(QStringLiteral("< NetTcpVarClient disconnect to server 127.0.0.1:%1").arg(port)), 1);
    }

    void aStopRightAfterTheStartIsKept()
    {
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        // Each start followed at once by a stop must end the thread within the wait, twenty times
        // over, so a stop sent before the thread runs is not lost.
        link.port = 1;
        for (int i = 0; i < 20; ++i) {
            link.startLink();
            link.stop();
            QVERIFY(link.wait(3000));
        }
    }

    void hostNamesNeverConnect()
    {
        // The server would answer anything, so zero connections after 400 ms shows the link never
        // connects to the name "localhost".
        ScriptedServer server([](const QByteArray &, int) { return frame(hex("02")); });
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.host = QStringLiteral("localhost");
        link.port = server.port();
        link.startLink();
        QTest::qWait(400);
        QCOMPARE(link.state(), int(NetTcpVarClient::Connect));
        QCOMPARE(server.connections(), 0);
    }

    void idleLinkSendsHellosAndRegistersNewNames()
    {
        QHash<QByteArray, quint16> ids;
        QHash<quint16, QByteArray> values;
        QMutex mutex;
        ScriptedServer server([&](const QByteArray &request, int) {
            QMutexLocker lock(&mutex);
            return normalAnswer(request, ids, values);
        });
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.port = server.port();
        link.startLink();
        QTRY_VERIFY(VarClient::instance()->isConnected());
        // More than six requests show the link keeps exchanging with the server while nothing else
        // is asked of it.
        QTRY_VERIFY(server.requests().size() > 6);
        VarNode *node = VarClient::instance()->getVarNode("var:link.value", true);
        node->setInt32(1234);     // made before the registration: sent once registered
        QTRY_COMPARE(node->getInt32(), 1234);
        {
            QMutexLocker lock(&mutex);
            // Changing the server's stored bytes to 16 in little-endian order must reach the node
            // through the link's reads.
            values[ids.value("link.value")] = QByteArray::fromRawData("\x10\x00\x00\x00", 4);
        }
        QTRY_COMPARE(node->getInt32(), 16);
        // After registration the link is either exchanging or keeping the link alive, and its byte
        // and reply counters have all moved.
        QCOMPARE(link.state() == NetTcpVarClient::Exchange || link.state() == NetTcpVarClient::KeepAlive, true);
        QVERIFY(link.totalBytes() > 0);
        QVERIFY(link.readReplies() > 0);
        QVERIFY(link.writeReplies() > 0);
        link.stop();
        QVERIFY(link.wait(3000));
        // Stopping disconnects the catalog and resets the node's record id to 0.
        QVERIFY(!VarClient::instance()->isConnected());
        QCOMPARE(int(node->record()->id), 0);
    }

    void badRepliesEndTheConnectionAndTheLinkRecovers_data()
    {
        QTest::addColumn<QByteArray>("badReply");
        QTest::addColumn<bool>("logged");
        // Each row is sent instead of one normal answer; logged tells whether a log line
        // containing "reply of" is expected.
        QTest::newRow("length beyond the buffer") << hex("00 00 01 00 02") << true;
        QTest::newRow("length below an opcode") << hex("04 00 00 00") << true;
        QTest::newRow("zero length") << hex("00 00 00 00") << true;
        QTest::newRow("short frame then silence") << hex("09 00 00 00 02") << false;
        QTest::newRow("unexpected opcode") << frame(hex("04")) << false;
    }
    void badRepliesEndTheConnectionAndTheLinkRecovers()
    {
        QFETCH(QByteArray, badReply);
        QFETCH(bool, logged);
        std::atomic<int> served{0};
        QHash<QByteArray, quint16> ids;
        QHash<quint16, QByteArray> values;
        ScriptedServer server([&](const QByteArray &request, int connection) {
            ++served;
            // Only the first connection gets the bad reply, as its third answer; later connections
            // are answered normally, so a second connection plus one disconnect line show the
            // recovery.
            return connection == 1 && served == 3 ? badReply : normalAnswer(request, ids, values);
        });
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.port = server.port();
        link.startLink();
        QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 2, 8000);
        QTRY_VERIFY(VarClient::instance()->isConnected());
        QCOMPARE(logCount(QStringLiteral("< NetTcpVarClient disconnect to server 127.0.0.1:%1").arg(server.port())), 1);
        QCOMPARE(logCount(QStringLiteral("reply of")) > 0, logged);
        link.stop();
        QVERIFY(link.wait(3000));
    }

    void notReadyKeepsTheConnectionAndTheWrite()
    {
        std::atomic<bool> ready{false};
        QHash<QByteArray, quint16> ids;
        QHash<quint16, QByteArray> values;
        QMutex mutex;
        ScriptedServer server([&](const QByteArray &request, int) {
            // Until ready is set every request but opcode 1 gets an FD frame.
            if (!ready && quint8(request.at(4)) != 1)
                return frame(hex("FD"));
            QMutexLocker lock(&mutex);
            return normalAnswer(request, ids, values);
        });
        VarNode *node = VarClient::instance()->getVarNode("var:busy.value", false);
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.port = server.port();
        link.startLink();
        QTRY_VERIFY(link.notReady());
        // Written while the server is not ready; 99 is 0x63, the bytes the final check expects
        // once the server is ready.
        node->setInt32(99);
        // The link asks again after a not-ready answer: had it dropped the
        // connection, the requests after that answer would come on another.
        const qsizetype asked = server.requests().size();
        QTRY_VERIFY(server.requests().size() >= asked + 2);
        // Still one connection: the not-ready answers did not make the link reconnect.
        QCOMPARE(server.connections(), 1);
        QVERIFY(VarClient::instance()->isConnected());
        ready = true;
        QTRY_VERIFY(!link.notReady());
        QTRY_VERIFY([&] { QMutexLocker lock(&mutex); return values.value(ids.value("busy.value")) == QByteArray("\x63\0\0\0", 4); }());
        QCOMPARE(server.connections(), 1);
        link.stop();
        QVERIFY(link.wait(3000));
    }

    // The server takes a write, then answers it after the link gave up: the
    // link starts again, the steps it sent count once and the value it sent
    // is sent again (which changes nothing).
    void stepsOfAWriteAnsweredLateCountOnce()
    {
        QHash<QByteArray, quint16> ids;
        QHash<quint16, QByteArray> values;
        QMutex mutex;
        // steps sums every value sent for late.steps over all writes; writes counts opcode 9
        // requests.
        qint64 steps = 0;
        int writes = 0;
        ScriptedServer server([&](const QByteArray &request, int) {
            QMutexLocker lock(&mutex);
            const QByteArray reply = normalAnswer(request, ids, values);
            if (quint8(request.at(4)) != 9)
                return reply;
            // Walks the write entries seven bytes at a time, adding each value whose id is
            // late.steps.
            for (int at = 5; request.at(at); at += 7) {
                quint16 id = 0;
                qint32 value = 0;
                std::memcpy(&id, request.constData() + at + 1, 2);
                std::memcpy(&value, request.constData() + at + 3, 4);
                if (id == ids.value("late.steps"))
                    steps += value;
            }
            // The first write's answer is held 900 ms with the mutex released, long enough that
            // the link gives up and connects again, as the wait for a second connection shows.
            if (++writes == 1) {
                lock.unlock();
                QThread::msleep(900);
            }
            return reply;
        });
        VarNode *knob = VarClient::instance()->getVarNode("var:late.steps", false);
        VarNode *value = VarClient::instance()->getVarNode("var:late.value", false);
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.port = server.port();
        link.startLink();
        QTRY_VERIFY(knob->record()->id != 0 && value->record()->id != 0);
        // The 5 steps and the value 42 go out in the write that is answered late.
        knob->appendInt32(5);
        value->setInt32(42);
        QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 2, 8000);
        // The link has registered again on the new connection and had a write answered before more
        // steps are added.
        QTRY_VERIFY_WITH_TIMEOUT(knob->record()->id != 0 && link.writeReplies() > 0, 8000);
        // Three more steps make a sum of 8 only if the first 5 reached the server once.
        knob->appendInt32(3);
        const auto sum = [&] { QMutexLocker lock(&mutex); return steps; };
        QTRY_COMPARE(sum(), 8);
        const auto stored = [&] { QMutexLocker lock(&mutex); return values.value(ids.value("late.value")); };
        // 42 is 0x2A, stored as little-endian bytes.
        QTRY_COMPARE(stored(), QByteArray("\x2A\0\0\0", 4));
        // Steps sent again would go out with the next write at the latest.
        value->setInt32(43);
        // A later write goes out after any steps sent again would have, so a sum still at 8 shows
        // none were.
        QTRY_COMPARE(stored(), QByteArray("\x2B\0\0\0", 4));
        QCOMPARE(sum(), 8);
        link.stop();
        QVERIFY(link.wait(3000));
    }

    // A server that looks each name up slowly (a loaded machine, a plug-in
    // logging every find): a cockpit's worth of names, far more than it can
    // look up within the link's read wait, still registers on the first
    // connection instead of starting over at every time-out.
    void aSlowServerRegistersEveryNameOnOneConnection()
    {
        QHash<QByteArray, quint16> ids;
        QHash<quint16, QByteArray> values;
        QMutex mutex;
        ScriptedServer server([&](const QByteArray &request, int) {
            // Counts the names in a find request by stepping over the provider byte, the length
            // byte and the length, then sleeps 2 ms per name, so the 400 names cost about 800 ms
            // over all their requests.
            if (quint8(request.at(4)) == 5) {
                int names = 0;
                for (int at = 5; request.at(at); at += 2 + quint8(request.at(at + 1)))
                    ++names;
                QThread::msleep(unsigned(2 * names));
            }
            QMutexLocker lock(&mutex);
            return normalAnswer(request, ids, values);
        });
        QList<VarNode *> nodes;
        for (int i = 0; i < 400; ++i)
            nodes << VarClient::instance()->getVarNode(QStringLiteral("var:slow.find.%1").arg(i));
        const auto registered = [&] {
            // Registered means every node has a nonzero record id.
            return std::all_of(nodes.cbegin(), nodes.cend(), [](VarNode *n) { return n->record()->id != 0; });
        };
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.port = server.port();
        link.startLink();
        QTRY_VERIFY_WITH_TIMEOUT(registered(), 20000);
        // One connection shows no read time-out made the link start over while registering.
        QCOMPARE(server.connections(), 1);
        link.stop();
        QVERIFY(link.wait(3000));
    }

private:
    // Counts the lines that contain the text anywhere, so a fragment such as "reply of" matches.
    int logCount(const QString &text)
    {
        QMutexLocker lock(&m_logMutex);
        int n = 0;
        for (const QString &line : std::as_const(m_log))
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    QMutex m_logMutex;
    QStringList m_log;
};

QTEST_GUILESS_MAIN(TstNetTcpVarClient)
#include "tst_netvarclient.moc"
