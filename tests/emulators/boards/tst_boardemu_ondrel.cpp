/*
 * Drives an emulated Ondrel (model 5) from the service's side over TCP and UDP. Each test builds a
 * Rig, checks rig.up(), sends reads and writes through the peer, and compares the replies with
 * state set on the OndrelModel, with state it read back, or with what the engine recorded. The
 * _data slots call addTransports so that the same test runs once per transport. The tests cover
 * identity and the resource descriptor, the settings blocks, the read frames and how encoder steps
 * carry over, the written frames, refusal of wrong sizes, parsing of resource text, and a fault
 * set to strike one cycle of a command.
 */
#include "emulators/boards/EmulatedBoard.h"

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/OndrelModel.h"

#include "emulators/boards/BoardTestPeer.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

using Ondrel = OndrelModel;

// One Ondrel reached over TCP or UDP through the matching test peer.
class Rig : public PeerRig
{
public:
    // ondrel() forces only the model to 5, so serial, tag, major and resources come through as
    // each test sets them.
    Rig(EmulatedBoard::Transport transport, EmulatedBoard::Options o = {}) : PeerRig(transport, ondrel(o)) {}
    OndrelModel *model() const { return modelAs<OndrelModel>(); }

private:
    static EmulatedBoard::Options ondrel(EmulatedBoard::Options o)
    {
        o.model = 5;
        return o;
    }
};

QByteArray bytes(std::initializer_list<int> values, int size)
{
    QByteArray b(size, '\0');
    int i = 0;
    for (int v : values)
        b[i++] = char(v);
    return b;
}

// Adds the transport column with a TCP row and a UDP row, so each test using it runs once per
// transport.
void addTransports()
{
    QTest::addColumn<int>("transport");
    QTest::newRow("tcp") << int(EmulatedBoard::Tcp);
    QTest::newRow("udp") << int(EmulatedBoard::Udp);
}

} // namespace

class TestBoardEmuOndrel : public QObject
{
    Q_OBJECT
private slots:
    void identityAndResourceList_data() { addTransports(); }
    void identityAndResourceList();
    void settingsBlocks_data() { addTransports(); }
    void settingsBlocks();
    void readFrames_data() { addTransports(); }
    void readFrames();
    void encoderStepsAreNeverLost();
    void writtenFrames_data() { addTransports(); }
    void writtenFrames();
    void framesOfWrongSizeAreRefused();
    void resourceListParsing_data();
    void resourceListParsing();
    void faultOnTheNthCycleCommand();
};

void TestBoardEmuOndrel::identityAndResourceList()
{
    QFETCH(int, transport);
    // Each turn builds a fresh Rig for its major, and that Rig ends with the turn.
    for (int major : {1, 2}) {
        EmulatedBoard::Options o;
        o.major = quint8(major);
        o.resources = Ondrel::resourcesFromPairs({{4, 3}, {5, 2}, {13, 9}, {1, 1}});
        Rig rig(EmulatedBoard::Transport(transport), o);
        QVERIFY(rig.up());
        QCOMPARE(rig.read(1, 1).payload, QByteArray("U"));
        QCOMPARE(rig.read(2, 6).payload, bytes({1, 0, 5, 0, major, 0}, 6));
        const PeerReply resources = rig.read(22, 56);
        QVERIFY(resources.readOk(56));
        // The descriptor holds the pairs in the order given, kind then count, padded with zeros to
        // 56 bytes.
        QCOMPARE(resources.payload, bytes({4, 3, 5, 2, 13, 9, 1, 1}, 56));
    }
    // The default list names every kind once.
    Rig rig{EmulatedBoard::Transport(transport)};
    QVERIFY(rig.up());
    QCOMPARE(rig.read(22, 56).payload,
             bytes({4, 3, 5, 2, 6, 4, 7, 1, 8, 1, 9, 1, 10, 1, 11, 1, 12, 2, 1, 1, 2, 1, 3, 1}, 56));
}

void TestBoardEmuOndrel::settingsBlocks()
{
    QFETCH(int, transport);
    EmulatedBoard::Options o;
    o.serial = QStringLiteral("01-05-90002");
    o.tag = QStringLiteral("Overhead");
    Rig rig(EmulatedBoard::Transport(transport), o);
    QVERIFY(rig.up());

    const PeerReply info = rig.read(21, 58);
    QVERIFY(info.readOk(58));
    // The 11-character serial sits at bytes 24..34, and byte 35 is its NUL.
    QCOMPARE(info.payload.mid(24, 11), QByteArray("01-05-90002"));
    QCOMPARE(info.payload[35], '\0');

    // The tag block is read with command 24 and written with 23. The same read-minus-one pairing
    // holds for 26/25 and 28/27 below.
    QByteArray tag = rig.read(24, 58).payload;
    QCOMPARE(tag.left(9), QByteArray("Overhead\0", 9));
    // "Gear\0" shortens the tag, but the old bytes after its NUL stay in the frame and must come
    // back unchanged.
    tag.replace(0, 5, QByteArray("Gear\0", 5));
    tag[40] = 'k';                                           // bytes 32..57 travel as they are
    QVERIFY(rig.write(23, tag).writeOk());
    QCOMPARE(rig.read(24, 58).payload, tag);

    const PeerReply local = rig.read(26, 28);
    QVERIFY(local.readOk(28));
    QVERIFY(rig.write(25, local.payload).writeOk());

    const PeerReply remote = rig.read(28, 7);
    // The last two bytes form a little-endian word: 0xa9 + 0x16 * 256 = 5801, read the same way as
    // the 7600 below.
    QCOMPARE(remote.payload, bytes({1, 127, 0, 0, 1, 0xa9, 0x16}, 7));
    const QByteArray udp = bytes({2, 192, 168, 1, 10, 0xb0, 0x1d}, 7);    // 7600
    QVERIFY(rig.write(27, udp).writeOk());
    QCOMPARE(rig.read(28, 7).payload, udp);
    // The written block shows both in the next read of 28 and as the engine's last write for 27.
    QCOMPARE(rig.engine()->lastWrite(27), udp);
}

void TestBoardEmuOndrel::readFrames()
{
    QFETCH(int, transport);
    Rig rig{EmulatedBoard::Transport(transport)};
    QVERIFY(rig.up());
    OndrelModel *m = rig.model();
    m->setAnalog(0, 512);
    m->setAnalog(2, 1500);                                    // above 1023 goes out as it is
    m->setAnalog(27, 0x0301);
    m->setInput(0, 0, true);
    m->setInput(1, 3, true);
    m->setInputBank(57, 0x81);
    m->setHall(0, 13, 8192);
    m->setHall(15, 24, 0xBEEF);
    m->addEncoderSteps(0, 3);
    m->addEncoderSteps(1, -2);
    m->addEncoderSteps(57, 1);

    const PeerReply analog = rig.read(29, 56);
    QVERIFY(analog.readOk(56));
    // Analog words are little-endian. Channel 0's 512 gives 00 02, channel 1 stays 0, and 1500 =
    // 0x05dc gives dc 05. Channel 27, the last of 28, fills bytes 54..55.
    QCOMPARE(analog.payload.left(6), bytes({0x00, 0x02, 0, 0, 0xdc, 0x05}, 6));
    QCOMPARE(analog.payload.mid(54), bytes({0x01, 0x03}, 2));

    const PeerReply inputs = rig.read(30, 58);
    QVERIFY(inputs.readOk(58));
    // setInput(1, 3) sets bit 3 of byte 1, which reads as 0x08.
    QCOMPARE(inputs.payload.left(2), bytes({0x01, 0x08}, 2));
    QCOMPARE(quint8(inputs.payload[57]), quint8(0x81));
    m->setInput(0, 0, false);
    // Clearing the input shows in the very next read.
    QCOMPARE(rig.read(30, 58).payload.left(1), bytes({0}, 1));

    const PeerReply hall = rig.read(37, 48);
    QVERIFY(hall.readOk(48));
    // The Hall frame is 16 single bytes, one per sensor, followed by 16 little-endian words from
    // byte 16. Sensor 0's 8192 = 0x2000 lands at bytes 16..17, and sensor 15's 0xBEEF lands at 16
    // + 15 * 2 = 46.
    QCOMPARE(quint8(hall.payload[0]), quint8(13));
    QCOMPARE(quint8(hall.payload[15]), quint8(24));
    QCOMPARE(hall.payload.mid(16, 2), bytes({0x00, 0x20}, 2));
    QCOMPARE(hall.payload.mid(46, 2), bytes({0xef, 0xbe}, 2));

    const PeerReply encoders = rig.read(32, 58);
    QVERIFY(encoders.readOk(58));
    QCOMPARE(encoders.payload.left(2), bytes({3, 0xfe}, 2));
    QCOMPARE(quint8(encoders.payload[57]), quint8(1));
    QCOMPARE(rig.read(32, 58).payload, QByteArray(58, '\0'));   // deltas are since the last read
}

void TestBoardEmuOndrel::encoderStepsAreNeverLost()
{
    Rig rig(EmulatedBoard::Tcp);
    QVERIFY(rig.up());
    rig.model()->addEncoderSteps(2, 300);
    rig.model()->addEncoderSteps(3, -200);
    QList<int> two, three;
    for (int i = 0; i < 4; ++i) {
        const QByteArray d = rig.read(32, 58).payload;
        two << qint8(d[2]);
        three << qint8(d[3]);
    }
    // Positive steps leave at most 127 per read: 300 gives 127, 127, 46. Negative steps leave at
    // most -128: -200 gives -128, -72, then 0.
    QCOMPARE(two, (QList<int>{127, 127, 46, 0}));
    QCOMPARE(three, (QList<int>{-128, -72, 0, 0}));
}

void TestBoardEmuOndrel::writtenFrames()
{
    QFETCH(int, transport);
    Rig rig{EmulatedBoard::Transport(transport)};
    QVERIFY(rig.up());
    OndrelModel *m = rig.model();

    // Byte 0 of the 58-byte frame is not a type. Bytes 1 and 2 set encoders 0 and 1 to types 1 and
    // 2.
    QVERIFY(rig.write(31, bytes({0, 1, 2, 0}, 58)).writeOk());
    QCOMPARE(m->encoderType(0), quint8(1));
    QCOMPARE(m->encoderType(1), quint8(2));

    // Banks start at byte 1 of the 57 bytes. 0x09 sets outputs 0 and 3 of bank 0, and byte 56 is
    // bank 55, whose 0x80 sets output 7.
    QByteArray outputs = bytes({1, 0x09}, 57);
    outputs[56] = char(0x80);
    QVERIFY(rig.write(33, outputs).writeOk());
    QVERIFY(m->output(0, 0) && m->output(0, 3) && !m->output(0, 1));
    QVERIFY(m->output(55, 7));
    QCOMPARE(m->frame(33), outputs);

    // Stepper 1: mode 2, continuous, emergency stop, 5 ms, count -1.
    QByteArray steppers(50, '\0');
    // Stepper 1 starts at byte 5. Its first byte holds the mode and flags, bytes 1..2 are the
    // delay (05 00 = 5), and bytes 3..4 are the signed count (ff ff = -1).
    steppers.replace(5, 5, bytes({0x16, 0x05, 0x00, 0xff, 0xff}, 5));
    QVERIFY(rig.write(34, steppers).writeOk());
    const Ondrel::Stepper s = m->stepper(1);
    QCOMPARE(s.mode, 2);
    QVERIFY(s.continuous && !s.activeOnStop && s.emergencyStop);
    QCOMPARE(s.delayMs, quint16(5));
    QCOMPARE(s.count, qint16(-1));

    QByteArray servos(50, '\0');
    // Servo 0 has mode byte 1, position fe ff read as signed -2, and step 0a 00 = 10.
    servos.replace(0, 5, bytes({0x01, 0xfe, 0xff, 0x0a, 0x00}, 5));
    QVERIFY(rig.write(35, servos).writeOk());
    QCOMPARE(m->servo(0).mode, 1);
    QCOMPARE(m->servo(0).position, qint16(-2));
    QCOMPARE(m->servo(0).step, quint16(10));

    // Byte 0 sets the backlight, and bytes 1..2 are the angle, 0x0e10 = 3600.
    QVERIFY(rig.write(36, bytes({1, 0x10, 0x0e}, 3)).writeOk());
    QVERIFY(m->compass().backlight);
    QCOMPARE(m->compass().angle, quint16(3600));

    QByteArray pwm(32, '\0');
    // The frame holds 16 little-endian words. Bytes 2..3 are channel 1, and channel 0 stays 0.
    pwm.replace(2, 2, bytes({0x70, 0x11}, 2));                // 4464
    QVERIFY(rig.write(38, pwm).writeOk());
    QCOMPARE(m->pwm(1), quint16(4464));
    QCOMPARE(m->pwm(0), quint16(0));

    // The record holds every frame, in order, with its payload.
    const QList<BoardRequest> r = rig.engine()->requests();
    QList<int> commands;
    for (const BoardRequest &q : r)
        commands << q.command;
    // The record lists the six frames in the order sent, so r[2] is the stepper frame from command
    // 34.
    QCOMPARE(commands, (QList<int>{31, 33, 34, 35, 36, 38}));
    QCOMPARE(r[2].payload, steppers);
    QCOMPARE(m->frameWrites(33), 1);
}

void TestBoardEmuOndrel::framesOfWrongSizeAreRefused()
{
    Rig rig(EmulatedBoard::Tcp);
    QVERIFY(rig.up());
    struct Case { quint8 command; int size; };
    // Each size is just off the accepted one (58, 57, 50, 50, 3 and 32). A refused write gets
    // status 0 and stores no frame.
    const Case writes[] = {{31, 57}, {33, 58}, {34, 49}, {35, 51}, {36, 4}, {38, 30}};
    for (const Case &c : writes) {
        QCOMPARE(rig.write(c.command, QByteArray(c.size, '\1')).status(), quint8(0));
        QVERIFY(rig.model()->frame(c.command).isEmpty());
    }
    // The accepted sizes are 56, 56, 58, 58 and 48. Any other size is refused the same way.
    const Case reads[] = {{22, 58}, {29, 58}, {30, 56}, {32, 57}, {37, 56}};
    for (const Case &c : reads)
        QCOMPARE(rig.read(c.command, quint8(c.size)).status(), quint8(0));
    QVERIFY(rig.read(1, 1).readOk(1));                        // still in step
}

void TestBoardEmuOndrel::resourceListParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("descriptor");
    // Spaces after commas and hex kinds are accepted, so 0x0c:16 gives kind 12 with count 16.
    QTest::newRow("pairs") << "4:3, 5:2,0x0c:16" << true << bytes({4, 3, 5, 2, 12, 16}, 56);
    QTest::newRow("empty") << "" << true << QByteArray(56, '\0');
    QTest::newRow("count 0 kept for the service to judge") << "6:0,7:1" << true << bytes({6, 0, 7, 1}, 56);
    QTest::newRow("beyond the frames") << "4:200" << true << bytes({4, 200}, 56);
    QTest::newRow("no colon") << "4" << false << QByteArray();
    // A count only has to fit in a byte: 200 passes and 256 fails.
    QTest::newRow("too big") << "4:256" << false << QByteArray();
    QString many;
    for (int i = 0; i < 26; ++i)
        many += QStringLiteral("4:1,");
    QTest::newRow("26 pairs") << many << false << QByteArray();
}

void TestBoardEmuOndrel::resourceListParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, descriptor);
    QByteArray d;
    QString error;
    // On failure only a non-empty error is checked, and the descriptor is not compared.
    QCOMPARE(Ondrel::parseResources(text, &d, &error), ok);
    if (ok)
        QCOMPARE(d, descriptor);
    else
        QVERIFY(!error.isEmpty());
}

void TestBoardEmuOndrel::faultOnTheNthCycleCommand()
{
    Rig rig(EmulatedBoard::Tcp);
    QVERIFY(rig.up());
    BoardFault f;
    QString error;
    // With refuse, cmd=32 and after=2, two reads of 32 pass, the third is refused, and the fourth
    // is answered again.
    QVERIFY(BoardFault::parse({QStringLiteral("refuse"), QStringLiteral("cmd=32"), QStringLiteral("after=2")}, &f,
                              &error));
    rig.engine()->addFault(f);
    rig.model()->addEncoderSteps(0, 5);
    QList<int> statuses;
    for (int i = 0; i < 4; ++i)
        statuses << rig.read(32, 58).status();
    QCOMPARE(statuses, (QList<int>{1, 1, 0, 1}));
    // The record marks the refused third request, index 2, with the fault's name.
    QCOMPARE(rig.engine()->requests()[2].fault, QStringLiteral("refuse"));
}

QTEST_GUILESS_MAIN(TestBoardEmuOndrel)
#include "tst_boardemu_ondrel.moc"
