// The emulated bus master with gauge boards on its bus, seen from the
// service's side of the wire: routed requests reach the slave at their
// address, an absent or silent slave is refused after the master's time-out,
// and the gauge boards serve their RS-485 block and frame.
#include "emulators/boards/EmulatedBoard.h"

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/GaugeModel.h"

#include "emulators/boards/BoardTestPeer.h"

#include <QTest>

#include <memory>

namespace {

// How long, in ms, the master waits for a slave before refusing a routed request; timing checks
// allow 5 ms under it.
constexpr int BusTimeout = 40;

// The error text is dropped and the slave comes back even when parsing fails, so callers check ok.
EmulatedBoard::Options::Slave parsed(const QString &text, bool *ok)
{
    EmulatedBoard::Options::Slave s;
    QString error;
    *ok = EmulatedBoard::Options::parseSlave(text, &s, &error);
    return s;
}

} // namespace

class TestBoardEmuGauges : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void routedRequestsReachTheSlave();
    void absentAndSilentSlavesAreRefusedAfterTheTimeout();
    void gaugeBlocksAndFrames();
    void replyNamingAnotherSlave();
    void slaveSpecifications();

private:
    // A routed read is command 3 with the slave's command in header byte 1 and its address in byte
    // 2; a routed write is command 4 laid out the same, payload behind.
    PeerReply routedRead(quint8 command, quint8 length, quint8 address)
    {
        return m_peer->exchange(requestHeader(3, length, command, address));
    }
    PeerReply routedWrite(quint8 command, const QByteArray &payload, quint8 address)
    {
        return m_peer->exchange(requestHeader(4, quint8(payload.size()), command, address) + payload);
    }
    // Used only for addresses 9 and 200, which init plugs in.
    GaugeModel *gauge(quint8 address) { return static_cast<GaugeModel *>(m_board->slaveEngine(address)->model()); }

    std::unique_ptr<TcpPeer> m_peer;
    std::unique_ptr<EmulatedBoard> m_board;
};

// Qt runs init before each test, so every test gets a new listener and master (model 2, version 2)
// with a Quelt at 9 and a Brimmet at 200 carrying serial BR-1.
void TestBoardEmuGauges::init()
{
    m_peer = std::make_unique<TcpPeer>();
    bool ok = false;
    EmulatedBoard::Options o;
    o.model = 2;
    o.major = 2;
    o.port = m_peer->port();
    o.busTimeoutMs = BusTimeout;
    o.slaves = {parsed(QStringLiteral("quelt@9"), &ok), parsed(QStringLiteral("brimmet@200:BR-1"), &ok)};
    m_board = std::make_unique<EmulatedBoard>(o);
    m_board->start();
    QVERIFY(m_peer->accept());
}

void TestBoardEmuGauges::cleanup()
{
    // The board goes first, before the listener it connects to.
    m_board.reset();
    m_peer.reset();
}

void TestBoardEmuGauges::routedRequestsReachTheSlave()
{
    const PeerReply presence = routedRead(1, 1, 9);
    QVERIFY(presence.readOk(1));
    // The reply header repeats the routed command, inner command and address.
    QCOMPARE(presence.header.left(4).toHex(), QByteArray("03010900"));   // the routed header comes back
    QCOMPARE(presence.payload, QByteArray("\x55", 1));
    // Each slave's identity carries its own model id, 3 and 4, in byte 2.
    QCOMPARE(routedRead(2, 6, 9).payload.toHex(), QByteArray("010003000100"));
    QCOMPARE(routedRead(2, 6, 200).payload.toHex(), QByteArray("010004000100"));
    const PeerReply info = routedRead(23, 36, 200);
    QVERIFY(info.readOk(36));
    QCOMPARE(info.payload.mid(24, 4), QByteArray("BR-1"));
    // The master still answers for itself.
    QCOMPARE(m_peer->read(2, 6).payload.toHex(), QByteArray("010002000200"));

    // Each side records what it received: the master the routed form, the slave the direct one.
    const BoardRequest atSlave = m_board->slaveEngine(9)->requests().last();
    // The slave saw a plain command-2 header of length 6, not the routed one.
    QCOMPARE(atSlave.header.toHex(), QByteArray("020000000006"));
    QCOMPARE(atSlave.command, quint8(2));
    const QList<BoardRequest> atMaster = m_board->engine()->requests();
    QVERIFY(atMaster[0].toText().contains(QStringLiteral("routed=9")));
}

void TestBoardEmuGauges::absentAndSilentSlavesAreRefusedAfterTheTimeout()
{
    const PeerReply absent = routedRead(1, 1, 10);
    QVERIFY(absent.arrived());
    QCOMPARE(absent.status(), quint8(0));
    // Address 10 is not on the bus, yet a status-0 header still comes, after the master's wait.
    QVERIFY2(absent.elapsedMs >= BusTimeout - 5, qPrintable(QString::number(absent.elapsedMs)));

    BoardFault silent;
    silent.kind = BoardFault::Silent;
    silent.count = 1;
    // Silent with count 1 swallows one request; a reply delayed three times the time-out is
    // refused as well, and the request after it is answered normally.
    m_board->slaveEngine(9)->addFault(silent);
    QCOMPARE(routedRead(1, 1, 9).status(), quint8(0));
    BoardFault late;
    late.kind = BoardFault::Late;
    late.value = BusTimeout * 3;
    m_board->slaveEngine(9)->addFault(late);
    QCOMPARE(routedRead(1, 1, 9).status(), quint8(0));   // later than the master waits
    QVERIFY(routedRead(1, 1, 9).readOk(1));

    QVERIFY(m_board->unplugSlave(9));
    QCOMPARE(routedRead(1, 1, 9).status(), quint8(0));
    QVERIFY(m_board->plugSlave(9));
    QVERIFY(routedRead(1, 1, 9).readOk(1));
    // Address 11 was never configured, so unplugging it fails.
    QVERIFY(!m_board->unplugSlave(11));
    // A routed write to an absent slave: a header only, so the stream stays in step.
    const PeerReply write = routedWrite(31, QByteArray(8, '\1'), 77);
    QCOMPARE(write.status(), quint8(0));
    QVERIFY(m_peer->read(1, 1).readOk(1));
}

void TestBoardEmuGauges::gaugeBlocksAndFrames()
{
    // Byte 1 of this block holds the slave's address, 0x09 and 0xc8 (200); writing 0105 changes it
    // to 5.
    QCOMPARE(routedRead(21, 2, 9).payload.toHex(), QByteArray("0109"));
    QCOMPARE(routedRead(21, 2, 200).payload.toHex(), QByteArray("01c8"));
    QVERIFY(routedWrite(22, QByteArray::fromHex("0105"), 200).writeOk());
    QCOMPARE(routedRead(21, 2, 200).payload.toHex(), QByteArray("0105"));

    // The Quelt's frame is 8 bytes, the Brimmet's 4, and a read of another size is refused.
    QCOMPARE(routedRead(30, 8, 9).payload.toHex(), QByteArray("00000000a55a0fc3"));
    QCOMPARE(routedRead(30, 4, 200).payload.toHex(), QByteArray("00005af3"));
    QCOMPARE(routedRead(30, 4, 9).status(), quint8(0));   // the Quelt's frame is 8 bytes
    QVERIFY(routedWrite(31, QByteArray::fromHex("2c01bc02a55a3fc3"), 9).writeOk());
    // Values are little-endian: 2c01 is 300 and bc02 is 700; for the Brimmet d204 is 1234.
    QCOMPARE(gauge(9)->describeFrame(),
             QStringLiteral("outer=300 inner=700 lamp1=1 lamp2=1 writes=1 frame=2c01bc02a55a3fc3"));
    QVERIFY(routedWrite(31, QByteArray::fromHex("d2045afb"), 200).writeOk());
    QCOMPARE(gauge(200)->describeFrame(), QStringLiteral("position=1234 lamp1=0 lamp2=1 writes=1 frame=d2045afb"));
    QVERIFY(!routedWrite(31, QByteArray(3, '\0'), 200).writeOk());

    // Command 25 sets the Quelt's tag; the NUL padding to 32 bytes is not part of it.
    QVERIFY(routedWrite(25, QByteArray("Panel").leftJustified(32, '\0'), 9).writeOk());
    QCOMPARE(m_board->slaveEngine(9)->tag(), QStringLiteral("Panel"));
}

void TestBoardEmuGauges::replyNamingAnotherSlave()
{
    // A WrongAddress fault on the master for command 30 puts address 5 into byte 2 of one reply
    // with its payload whole; the next reply names 9 again.
    BoardFault wrong;
    wrong.kind = BoardFault::WrongAddress;
    wrong.command = 30;
    wrong.value = 5;
    m_board->engine()->addFault(wrong);
    const PeerReply reply = routedRead(30, 8, 9);
    QVERIFY(reply.readOk(8));
    QCOMPARE(quint8(reply.header[2]), quint8(5));
    QCOMPARE(quint8(routedRead(30, 8, 9).header[2]), quint8(9));
}

void TestBoardEmuGauges::slaveSpecifications()
{
    bool ok = false;
    // Names match regardless of case, addresses may be hex (0x10 is 16), a :serial may follow, and
    // a model may be given as number v major.minor.
    EmulatedBoard::Options::Slave s = parsed(QStringLiteral("Quelt@17"), &ok);
    QVERIFY(ok);
    QCOMPARE(s.model, quint16(3));
    QCOMPARE(s.address, quint8(17));
    s = parsed(QStringLiteral("brimmet@0x10:AB-12"), &ok);
    QVERIFY(ok);
    QCOMPARE(s.model, quint16(4));
    QCOMPARE(s.address, quint8(16));
    QCOMPARE(s.serial, QStringLiteral("AB-12"));
    s = parsed(QStringLiteral("3v2.0@9"), &ok);
    QVERIFY(ok);
    QCOMPARE(s.model, quint16(3));
    QCOMPARE(s.major, quint8(2));
    QCOMPARE(s.minor, quint8(0));
    // Refused: addresses 0 and 255, no address, an unknown name, a version without digits and an
    // empty name.
    for (const QString &bad : {QStringLiteral("quelt@0"), QStringLiteral("quelt@255"), QStringLiteral("quelt"),
                               QStringLiteral("dial@3"), QStringLiteral("3v@3"), QStringLiteral("@3")}) {
        parsed(bad, &ok);
        QVERIFY2(!ok, qPrintable(bad));
    }
}

QTEST_GUILESS_MAIN(TestBoardEmuGauges)
#include "tst_boardemu_gauges.moc"
