/*
 * Drives one emulated board from the service's side of the wire, checking identity, the pack test,
 * each model's settings blocks, refusals, the request record, injected faults, dropped connections
 * and UDP announcements. TcpRig and UdpRig build a board aimed at their peer's listening port and
 * start it; a test must then accept the connection or take the announcement before any exchange.
 * Faults are text parsed by BoardFault::parse and added to the engine, and the engine's record is
 * read back to see what the board received and which fault it applied.
 */
#include "emulators/boards/EmulatedBoard.h"

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardLink.h"
#include "emulators/boards/BoardProtocol.h"

#include "emulators/boards/BoardTestPeer.h"

#include <QTest>

#include <memory>

namespace {

// A board connected to the test's TCP listener.
struct TcpRig
{
    // Declared first so its port exists when the constructor body builds the board, and destroyed
    // after the board.
    TcpPeer peer;
    std::unique_ptr<EmulatedBoard> board;

    explicit TcpRig(EmulatedBoard::Options o = {})
    {
        o.transport = EmulatedBoard::Tcp;
        o.port = peer.port();
        board = std::make_unique<EmulatedBoard>(o);
        board->start();
    }
    BoardEngine *engine() const { return board->engine(); }
};

struct UdpRig
{
    UdpPeer peer;
    std::unique_ptr<EmulatedBoard> board;
    // The first announcement, kept so later ones can be compared with it.
    QByteArray announced;

    explicit UdpRig(EmulatedBoard::Options o = {})
    {
        o.transport = EmulatedBoard::Udp;
        o.port = peer.port();
        board = std::make_unique<EmulatedBoard>(o);
        board->start();
    }
    bool up() { return peer.announcement(&announced); }
    BoardEngine *engine() const { return board->engine(); }
};

// Options for one model id and version; everything else keeps its default.
EmulatedBoard::Options model(quint16 id, quint8 major, quint8 minor = 0)
{
    EmulatedBoard::Options o;
    o.model = id;
    o.major = major;
    o.minor = minor;
    return o;
}

// Flags at 0, byte 1 zero, tag at 2, and from byte 3 a count starting at k that wraps at 256:
// k=250 gives 250..255 in bytes 3..8 and 0 in byte 9.
QByteArray packTestBlock(quint8 flags, quint8 tag, quint8 k)
{
    QByteArray b(58, '\0');
    b[0] = char(flags);
    b[2] = char(tag);
    for (int i = 3; i < 58; ++i)
        b[i] = char(quint8(k + i - 3));
    return b;
}

// A fault text that does not parse stops the whole run through qFatal instead of failing one test.
BoardFault fault(const QString &command)
{
    BoardFault f;
    QString error;
    if (!BoardFault::parse(command.split(QLatin1Char(' ')), &f, &error))
        qFatal("bad fault %s: %s", qPrintable(command), qPrintable(error));
    return f;
}

} // namespace

class TestBoardEmuGeneric : public QObject
{
    Q_OBJECT
private slots:
    void identityOfAnyModel_data();
    void identityOfAnyModel();
    void packTestEchoesEachBytePlusOne();
    void settingsBlocksFollowTheModelLayout_data();
    void settingsBlocksFollowTheModelLayout();
    void refusalsKeepTheStreamInStep();
    void recordKeepsEveryRequestInOrder();
    void recordForgetsTheOldestBeyondItsLimit();
    void tcpFaults_data();
    void tcpFaults();
    void faultAfterAndCount();
    void heldReplyComesBehindTheNextInPieces();
    void droppedTcpBoardComesBack();
    void maliciousSerialHasNoNul();
    void udpAnnouncementAndAnswers();
    void udpFaults();
    void udpDropAndReannounce();
    void udpWriteOfWrongSizeIsRefused();
};

void TestBoardEmuGeneric::identityOfAnyModel_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QByteArray>("packInfo");
    QTest::newRow("Torvane 4.0") << 1 << 4 << 0 << QByteArray::fromHex("010001000400");
    QTest::newRow("Norva 2.0") << 2 << 2 << 0 << QByteArray::fromHex("010002000200");
    QTest::newRow("Ondrel 1.0") << 5 << 1 << 0 << QByteArray::fromHex("010005000100");
    QTest::newRow("Ondrel 2.0") << 5 << 2 << 0 << QByteArray::fromHex("010005000200");
    // Id 300 is 0x012c, so it goes out low byte first as 2c01, then major 3 and minor 7.
    QTest::newRow("unknown 300 v3.7") << 300 << 3 << 7 << QByteArray::fromHex("01002c010307");
}

void TestBoardEmuGeneric::identityOfAnyModel()
{
    QFETCH(int, id);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QByteArray, packInfo);
    TcpRig rig(model(quint16(id), quint8(major), quint8(minor)));
    QVERIFY(rig.peer.accept());

    const PeerReply presence = rig.peer.read(1, 1);
    // Command 1, status 1, length 1.
    QCOMPARE(presence.header, QByteArray::fromHex("010000000101"));
    QCOMPARE(presence.payload, QByteArray("U"));
    const PeerReply identity = rig.peer.read(2, 6);
    QCOMPARE(identity.header, QByteArray::fromHex("020000000106"));
    QCOMPARE(identity.payload, packInfo);
}

void TestBoardEmuGeneric::packTestEchoesEachBytePlusOne()
{
    TcpRig rig;
    QVERIFY(rig.peer.accept());
    const QByteArray sent = packTestBlock(0x03, 7, 250);   // pattern 250..255, 0..48
    QVERIFY(rig.peer.write(5, sent).writeOk());
    const PeerReply echo = rig.peer.read(6, 58);
    QVERIFY(echo.readOk(58));
    // Flags, byte 1 and tag come back unchanged; only the count is raised.
    QCOMPARE(echo.payload.left(3), sent.left(3));
    QCOMPARE(echo.payload.mid(3), packTestBlock(0x03, 7, 251).mid(3));
    QCOMPARE(quint8(echo.payload[8]), quint8(0));       // 255 + 1 wraps
    // Byte 57 held 250+54, which wraps to 48.
    QCOMPARE(quint8(echo.payload[57]), quint8(49));

    // A pack-test read or write of another size is refused.
    QCOMPARE(rig.peer.read(6, 57).status(), quint8(0));
    QCOMPARE(rig.peer.write(5, QByteArray(10, '\1')).status(), quint8(0));
}

// Per model, the read and write commands and sizes of its local, remote, identity and tag blocks;
// a local read of 0 marks a model without local and remote blocks, whose checks are skipped.
void TestBoardEmuGeneric::settingsBlocksFollowTheModelLayout_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("localRead");
    QTest::addColumn<int>("localWrite");
    QTest::addColumn<int>("remoteSize");
    QTest::addColumn<int>("remoteRead");
    QTest::addColumn<int>("remoteWrite");
    QTest::addColumn<int>("infoSize");
    QTest::addColumn<int>("infoRead");
    QTest::addColumn<int>("tagSize");
    QTest::addColumn<int>("tagRead");
    QTest::addColumn<int>("tagWrite");
    QTest::newRow("Norva") << 2 << 21 << 22 << 8 << 23 << 24 << 37 << 25 << 32 << 26 << 27;
    QTest::newRow("Torvane") << 1 << 21 << 22 << 8 << 23 << 24 << 36 << 25 << 32 << 26 << 27;
    QTest::newRow("Pelcor") << 6 << 21 << 22 << 7 << 23 << 24 << 36 << 25 << 58 << 26 << 27;
    QTest::newRow("Sornet") << 8 << 21 << 22 << 7 << 23 << 24 << 36 << 25 << 58 << 26 << 27;
    QTest::newRow("Ondrel") << 5 << 26 << 25 << 7 << 28 << 27 << 58 << 21 << 58 << 24 << 23;
    QTest::newRow("Quelt") << 3 << 0 << 0 << 0 << 0 << 0 << 36 << 23 << 32 << 24 << 25;
}

void TestBoardEmuGeneric::settingsBlocksFollowTheModelLayout()
{
    QFETCH(int, id);
    QFETCH(int, localRead);
    QFETCH(int, localWrite);
    QFETCH(int, remoteSize);
    QFETCH(int, remoteRead);
    QFETCH(int, remoteWrite);
    QFETCH(int, infoSize);
    QFETCH(int, infoRead);
    QFETCH(int, tagSize);
    QFETCH(int, tagRead);
    QFETCH(int, tagWrite);
    EmulatedBoard::Options o = model(quint16(id), 1);
    // Known serial and tag text for the identity and tag checks below.
    o.serial = QStringLiteral("01-05-90001");
    o.tag = QStringLiteral("Left panel");
    TcpRig rig(o);
    QVERIFY(rig.peer.accept());
    TcpPeer &p = rig.peer;

    if (localRead) {
        const PeerReply local = p.read(quint8(localRead), 28);
        QVERIFY(local.readOk(28));
        QCOMPARE(local.payload.mid(8, 4), QByteArray::fromHex("c0a80132"));     // 192.168.1.50
        QCOMPARE(local.payload.mid(12, 4), QByteArray::fromHex("ffffff00"));
        QByteArray changed = local.payload;
        // The mask's last byte changes; the write must read back whole and be kept as that
        // command's last write.
        changed[12 + 3] = char(0x80);
        QVERIFY(p.write(quint8(localWrite), changed).writeOk());
        QCOMPARE(p.read(quint8(localRead), 28).payload, changed);
        QCOMPARE(rig.engine()->lastWrite(quint8(localWrite)), changed);

        const PeerReply remote = p.read(quint8(remoteRead), quint8(remoteSize));
        QVERIFY(remote.readOk(remoteSize));
        // The 2-byte port sits at offset 6 of an 8-byte remote block and at 5 of a 7-byte one.
        const int portAt = remoteSize == 8 ? 6 : 5;
        QCOMPARE(quint8(remote.payload[0]), quint8(1));                          // TCP
        QCOMPARE(remote.payload.mid(portAt, 2), QByteArray::fromHex("a916"));    // 5801 little-endian
        QByteArray udp = remote.payload;
        udp[0] = 2;
        QVERIFY(p.write(quint8(remoteWrite), udp).writeOk());
        QCOMPARE(p.read(quint8(remoteRead), quint8(remoteSize)).payload, udp);
    }

    const PeerReply info = p.read(quint8(infoRead), quint8(infoSize));
    QVERIFY(info.readOk(infoSize));
    // The serial fills bytes 24..35 with its NUL; byte 13 starts another NUL-terminated text.
    QCOMPARE(info.payload.mid(24, 12), QByteArray("01-05-90001\0", 12));
    QCOMPARE(info.payload.mid(13, 11), QByteArray("2024-01-15\0", 11));

    const PeerReply tag = p.read(quint8(tagRead), quint8(tagSize));
    QVERIFY(tag.readOk(tagSize));
    QCOMPARE(tag.payload.left(11), QByteArray("Left panel\0", 11));
    // The write fills the whole block; the engine's tag is the text before the first NUL.
    QByteArray renamed(tagSize, '\0');
    memcpy(renamed.data(), "Right", 5);
    QVERIFY(p.write(quint8(tagWrite), renamed).writeOk());
    QCOMPARE(rig.engine()->tag(), QStringLiteral("Right"));
}

// Each refusal must be a bare header, status 0 and length 0, with nothing after it; for refused
// writes the board still takes the payload off the stream, as the presence read after each case
// proves.
void TestBoardEmuGeneric::refusalsKeepTheStreamInStep()
{
    TcpRig rig;
    QVERIFY(rig.peer.accept());
    TcpPeer &p = rig.peer;
    struct Case { const char *what; QByteArray request; };
    const Case cases[] = {
        {"unknown read", requestHeader(99, 4)},
        {"presence of wrong length", requestHeader(1, 2)},
        {"routed read, no slave", requestHeader(3, 1, 1, 9)},
        {"routed write, no slave", requestHeader(4, 3, 31, 9) + QByteArray(3, '\7')},
        {"block write of wrong size", requestHeader(25, 27) + QByteArray(27, '\0')},
        {"block read of wrong size", requestHeader(26, 29)},
    };
    for (const Case &c : cases) {
        const PeerReply r = p.exchange(c.request);
        QVERIFY2(r.arrived(), c.what);
        QVERIFY2(r.status() == 0 && r.length() == 0, c.what);
        QVERIFY2(p.receive(1, 30).isEmpty(), c.what);          // header only, nothing after it
        QVERIFY2(p.read(1, 1).readOk(1), c.what);              // and the next exchange is in step
    }
}

void TestBoardEmuGeneric::recordKeepsEveryRequestInOrder()
{
    TcpRig rig;
    QVERIFY(rig.peer.accept());
    rig.peer.read(1, 1);
    rig.peer.write(5, packTestBlock(1, 0, 0));
    // The default board has no slaves, so this routed read is refused yet recorded, header as
    // received (30 is 0x1e).
    rig.peer.exchange(requestHeader(3, 8, 30, 9));
    const QList<BoardRequest> r = rig.engine()->requests();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[0].command, quint8(1));
    QVERIFY(!r[0].write && r[0].accepted);
    QCOMPARE(r[1].command, quint8(5));
    QVERIFY(r[1].write);
    QCOMPARE(r[1].payload, packTestBlock(1, 0, 0));
    QCOMPARE(r[2].header, QByteArray::fromHex("031e09000008"));
    QCOMPARE(r[2].command, quint8(30));
    QVERIFY(!r[2].accepted);
    // Sequence numbers rise by one per request.
    QCOMPARE(r[0].seq + 2, r[2].seq);
    QVERIFY(r[2].toText().contains(QLatin1String("routed=9")));
}

void TestBoardEmuGeneric::recordForgetsTheOldestBeyondItsLimit()
{
    TcpRig rig;
    QVERIFY(rig.peer.accept());
    // Twenty alternating presence and identity reads against a limit of 8; seq starts at 0, so the
    // newest is 19 while the total stays 20.
    rig.engine()->setRecordLimit(8);
    for (int i = 0; i < 20; ++i)
        QVERIFY(rig.peer.read(i % 2 ? 2 : 1, i % 2 ? 6 : 1).arrived());
    const QList<BoardRequest> kept = rig.engine()->requests();
    QVERIFY(!kept.isEmpty() && kept.size() <= 8);
    QCOMPARE(kept.last().seq, 19u);
    QCOMPARE(rig.engine()->requestCount(), 20u);
    // From seq 18 only the two newest come back; from 0 the list starts at the oldest one kept.
    QCOMPARE(rig.engine()->requests(18).size(), 2);
    QCOMPARE(rig.engine()->requests(0).first().seq, kept.first().seq);
    // Identity reads have odd seqs, so the first command 2 from the start is the oldest kept
    // record or the one after it. Nothing exists from seq 20, so that wait gives -1, and the next
    // identity read becomes 20.
    QCOMPARE(rig.engine()->waitForCommand(2, 0, 10), qint64(kept.first().command == 2 ? kept.first().seq
                                                                                      : kept.first().seq + 1));
    QCOMPARE(rig.engine()->waitForCommand(2, 20, 50), qint64(-1));
    rig.peer.read(2, 6);
    QCOMPARE(rig.engine()->waitForCommand(2, 20, 1000), qint64(20));
}

void TestBoardEmuGeneric::tcpFaults_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("header");      // expected reply header; empty: none
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("minMs");
    QTest::newRow("refuse") << "refuse cmd=2" << requestHeader(2, 6) << QByteArray::fromHex("020000000000")
                            << QByteArray() << 0;
    // The header says 2 instead of 1, and a zero byte pads the payload.
    QTest::newRow("wrong length") << "length cmd=1" << requestHeader(1, 1) << QByteArray::fromHex("010000000102")
                                  << QByteArray::fromHex("5500") << 0;
    QTest::newRow("length beyond 58") << "length value=200" << requestHeader(1, 1)
                                      << QByteArray::fromHex("0100000001c8")
                                      << QByteArray::fromHex("55") + QByteArray(199, '\0') << 0;
    // The header announces 1 byte but none follows, so exchange waits out its time with an empty
    // payload.
    QTest::newRow("write reply with length 1") << "length cmd=5" << requestHeader(5, 58) + packTestBlock(0, 0, 0)
                                               << QByteArray::fromHex("050000000101") << QByteArray() << 0;
    QTest::newRow("silent") << "silent" << requestHeader(1, 1) << QByteArray() << QByteArray() << 0;
    // 280 leaves 20 ms of slack under the 300 ms delay.
    QTest::newRow("late") << "late ms=300" << requestHeader(1, 1) << QByteArray::fromHex("010000000101")
                          << QByteArray("U") << 280;
    QTest::newRow("presence") << "presence value=0x41" << requestHeader(1, 1)
                              << QByteArray::fromHex("010000000101") << QByteArray("A") << 0;
    QTest::newRow("identity") << "identity data=010005000300" << requestHeader(2, 6)
                              << QByteArray::fromHex("020000000106") << QByteArray::fromHex("010005000300") << 0;
    QTest::newRow("identity protocol 2") << "identity data=020005000100" << requestHeader(2, 6)
                                         << QByteArray::fromHex("020000000106")
                                         << QByteArray::fromHex("020005000100") << 0;
    // The echo is the block written in tcpFaults, not raised by one.
    QTest::newRow("bad pack echo") << "badecho" << requestHeader(6, 58) << QByteArray::fromHex("06000000013a")
                                   << packTestBlock(1, 2, 10) << 0;
}

void TestBoardEmuGeneric::tcpFaults()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, payload);
    QFETCH(int, minMs);
    TcpRig rig;
    QVERIFY(rig.peer.accept());
    // Gives the pack read data to echo, which the badecho row expects back unchanged.
    QVERIFY(rig.peer.write(5, packTestBlock(1, 2, 10)).writeOk());
    rig.engine()->addFault(fault(command));

    // 600 ms leaves room for the 300 ms late reply.
    const PeerReply r = rig.peer.exchange(request, 600);
    QCOMPARE(r.header, header);
    QCOMPARE(r.payload, payload);
    QVERIFY2(r.elapsedMs >= minMs, qPrintable(QString::number(r.elapsedMs)));
    // The record names the fault by the first word of its text.
    QCOMPARE(rig.engine()->requests().last().fault, command.section(QLatin1Char(' '), 0, 0));
    // The fault was for one exchange: the next one is good again.
    if (!header.isEmpty() || command != QLatin1String("silent"))
        QVERIFY(rig.peer.read(1, 1).readOk(1));
}

void TestBoardEmuGeneric::faultAfterAndCount()
{
    TcpRig rig;
    QVERIFY(rig.peer.accept());
    // after=1 lets the first presence read through and count=2 refuses the next two, then the
    // fault is spent.
    rig.engine()->addFault(fault(QStringLiteral("refuse cmd=1 after=1 count=2")));
    QList<int> statuses;
    for (int i = 0; i < 5; ++i)
        statuses << rig.peer.read(1, 1).status();
    QCOMPARE(statuses, (QList<int>{1, 0, 0, 1, 1}));
    QVERIFY(rig.peer.read(2, 6).readOk(6));              // other commands untouched

    rig.engine()->clearFaults();
    // count=0 keeps the fault on every matching request; applied counts the three uses.
    rig.engine()->addFault(fault(QStringLiteral("refuse cmd=2 count=0")));   // every time
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rig.peer.read(2, 6).status(), quint8(0));
    QCOMPARE(rig.engine()->faults().first().applied, 3);
}

// A "pieces" reply is held: it goes out behind the board's next reply, its
// first 3 bytes in the same write and the rest the fault's ms later.
void TestBoardEmuGeneric::heldReplyComesBehindTheNextInPieces()
{
    TcpRig rig;
    QVERIFY(rig.peer.accept());
    rig.engine()->addFault(fault(QStringLiteral("pieces cmd=1 ms=200")));
    QVERIFY(!rig.peer.exchange(requestHeader(1, 1), 100).arrived());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(rig.peer.send(requestHeader(2, 6)));
    // The 12-byte identity reply and the held reply's first 3 bytes arrive together; its last 3
    // header bytes and U follow about 200 ms later, 190 allowing slack.
    const QByteArray first = rig.peer.receive(12 + 3, 1000);
    QCOMPARE(first.left(6), QByteArray::fromHex("020000000106"));
    QCOMPARE(first.mid(12), QByteArray::fromHex("010000"));
    QCOMPARE(rig.peer.receive(4, 1000), QByteArray::fromHex("000101") + "U");
    QVERIFY2(clock.elapsed() >= 190, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(rig.peer.read(1, 1).readOk(1));
    QCOMPARE(rig.engine()->requests().at(0).fault, QStringLiteral("pieces"));
    QVERIFY(rig.engine()->requests().at(0).accepted);
}

void TestBoardEmuGeneric::droppedTcpBoardComesBack()
{
    EmulatedBoard::Options o;
    o.reconnectMs = 50;
    TcpRig rig(o);
    QVERIFY(rig.peer.accept());
    QVERIFY(rig.board->waitUp(2000));
    // One presence read goes through; the next gets no reply and the board closes the connection.
    rig.engine()->addFault(fault(QStringLiteral("drop cmd=1 after=1")));
    QVERIFY(rig.peer.read(1, 1).readOk(1));
    const PeerReply none = rig.peer.read(1, 1);
    QVERIFY(!none.arrived());
    QVERIFY(rig.peer.disconnected(2000));

    QVERIFY(rig.peer.accept(3000));                      // a new connection, as a board that restarted
    // The second argument waits for the board's second time up.
    QVERIFY(rig.board->waitUp(2000, 2));
    QVERIFY(rig.peer.read(1, 1).readOk(1));

    // Dropped from the control side, without a request.
    rig.board->drop();
    QVERIFY(rig.peer.disconnected(2000));
    QVERIFY(rig.peer.accept(3000));
    QVERIFY(rig.peer.read(2, 6).readOk(6));
}

void TestBoardEmuGeneric::maliciousSerialHasNoNul()
{
    TcpRig rig(model(6, 1));
    QVERIFY(rig.peer.accept());
    // The serial field from byte 24 becomes 12 non-NUL bytes beginning with ../.
    rig.engine()->setMaliciousSerial();
    const PeerReply info = rig.peer.read(25, 36);
    QVERIFY(info.readOk(36));
    const QByteArray serial = info.payload.mid(24);
    QCOMPARE(serial.size(), 12);
    QVERIFY(!serial.contains('\0'));
    QVERIFY(serial.startsWith("../"));
    QVERIFY(info.payload.left(24).contains('\0'));       // the other fields stay terminated
}

void TestBoardEmuGeneric::udpAnnouncementAndAnswers()
{
    UdpRig rig(model(5, 2));
    QVERIFY(rig.up());
    // The announcement is the identity reply, header and payload, 12 bytes.
    QCOMPARE(rig.announced, QByteArray::fromHex("020000000106" "010005000200"));
    QVERIFY(rig.board->waitUp(1000));
    // The peer learned this port from the announcement's sender.
    QCOMPARE(rig.peer.boardPort(), rig.board->link()->localPort());

    // Requests come from the session's own port; replies go back there, from the announcing port.
    const PeerReply presence = rig.peer.read(1, 1);
    QCOMPARE(presence.raw, QByteArray::fromHex("01000000010155"));
    QCOMPARE(presence.fromPort, rig.peer.boardPort());
    const PeerReply identity = rig.peer.read(2, 6);
    QCOMPARE(identity.raw.size(), 12);
    QCOMPARE(identity.payload, QByteArray::fromHex("010005000200"));
    const PeerReply write = rig.peer.write(5, packTestBlock(1, 0, 3));
    QCOMPARE(write.raw, QByteArray::fromHex("050000000100"));
    // 6 header bytes plus the 58-byte block.
    QCOMPARE(rig.peer.read(6, 58).raw.size(), 64);

    rig.board->announce();
    QByteArray again;
    QVERIFY(rig.peer.announcement(&again));
    QCOMPARE(again, rig.announced);
}

void TestBoardEmuGeneric::udpFaults()
{
    UdpRig rig;
    QVERIFY(rig.up());
    UdpPeer &p = rig.peer;
    BoardEngine *e = rig.engine();

    e->addFault(fault(QStringLiteral("otherport cmd=1")));
    const PeerReply other = p.read(1, 1);
    QVERIFY(other.arrived());
    // It still arrives because next takes a datagram from any sender.
    QVERIFY(other.fromPort != p.boardPort());

    e->addFault(fault(QStringLiteral("trailing cmd=2 value=4")));
    QCOMPARE(p.read(2, 6).raw.size(), 16);                // a datagram longer than asked

    e->addFault(fault(QStringLiteral("length cmd=2 value=5")));
    const PeerReply shorter = p.read(2, 6);
    // 6 header bytes and 5 payload bytes; had the trailing fault stayed, there would be 4 more.
    QCOMPARE(shorter.raw.size(), 11);
    QCOMPARE(shorter.length(), quint8(5));

    e->addFault(fault(QStringLiteral("silent cmd=1")));
    QVERIFY(!p.exchange(requestHeader(1, 1), 300).arrived());

    e->addFault(fault(QStringLiteral("late cmd=1 ms=600")));
    QVERIFY(!p.exchange(requestHeader(1, 1), 500).arrived());   // misses the service's 500 ms
    // It comes after all: taken here, not as the answer to the next request.
    QCOMPARE(p.next(5000).header, QByteArray::fromHex("010000000101"));

    e->addFault(fault(QStringLiteral("refuse cmd=1")));
    QCOMPARE(p.read(1, 1).raw, QByteArray::fromHex("010000000000"));
    QCOMPARE(p.read(1, 1).fromPort, p.boardPort());       // every fault spent
}

void TestBoardEmuGeneric::udpDropAndReannounce()
{
    EmulatedBoard::Options o;
    o.reconnectMs = 50;
    UdpRig rig(o);
    QVERIFY(rig.up());
    QVERIFY(rig.peer.read(1, 1).readOk(1));
    rig.engine()->addFault(fault(QStringLiteral("drop cmd=2")));
    // The dropped request gets no answer; after the reconnect delay the board announces again with
    // the same bytes.
    QVERIFY(!rig.peer.exchange(requestHeader(2, 6), 300).arrived());
    QByteArray again;
    QVERIFY(rig.peer.announcement(&again));
    QCOMPARE(again, rig.announced);
    QVERIFY(rig.board->waitUp(2000, 2));
    QVERIFY(rig.peer.read(2, 6).readOk(6));
}

void TestBoardEmuGeneric::udpWriteOfWrongSizeIsRefused()
{
    UdpRig rig;
    QVERIFY(rig.up());
    // The length byte says 58, the datagram carries 20.
    const PeerReply r = rig.peer.exchange(requestHeader(5, 58) + QByteArray(20, '\1'));
    // The mismatch is refused with a bare header.
    QCOMPARE(r.raw, QByteArray::fromHex("050000000000"));
    // A runt datagram gets no answer at all.
    QVERIFY(!rig.peer.exchange(QByteArray::fromHex("0100"), 200).arrived());
    // After the runt the board still answers normally.
    QVERIFY(rig.peer.read(1, 1).readOk(1));
}

QTEST_GUILESS_MAIN(TestBoardEmuGeneric)
#include "tst_boardemu_generic.moc"
