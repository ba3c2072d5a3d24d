// The emulated Norva over TCP and UDP, from the service's side of the wire:
// its identity and settings blocks, the readable frames (encoder steps since
// the last read, never lost), the recorded encoder-type and output frames,
// frames of the wrong size, and routed requests with no slave behind them.
#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/NorvaModel.h"

#include "emulators/boards/BoardTestPeer.h"

#include <QTest>

namespace {

// Pairs a peer on the chosen transport with a board built from the options below. model() hands
// back the board's model as a NorvaModel, so tests can set inputs and inspect written state.
class Rig : public PeerRig
{
public:
    explicit Rig(EmulatedBoard::Transport transport) : PeerRig(transport, norva()) {}
    NorvaModel *model() const { return modelAs<NorvaModel>(); }

private:
    static EmulatedBoard::Options norva()
    {
        EmulatedBoard::Options o;
        o.model = 2;
        o.major = 2;
        o.serial = QStringLiteral("02-02-00042");
        o.tag = QStringLiteral("Main panel");
        return o;
    }
};

// Builds a zero-filled frame of `size` bytes whose first bytes are `values`. char(v) keeps only
// the low byte, so -3 and 0xfd both become 0xfd. There must be no more values than size.
QByteArray bytes(std::initializer_list<int> values, int size)
{
    QByteArray b(size, '\0');
    int i = 0;
    for (int v : values)
        b[i++] = char(v);
    return b;
}

} // namespace

class TestBoardEmuNorva : public QObject
{
    Q_OBJECT
private slots:
    void framesAndBlocks_data();
    void framesAndBlocks();
    void encoderStepsAreNeverLost();
    void wrongSizesAndRoutedRequestsAreRefused();
};

void TestBoardEmuNorva::framesAndBlocks_data()
{
    QTest::addColumn<int>("transport");
    QTest::newRow("tcp") << int(EmulatedBoard::Tcp);
    QTest::newRow("udp") << int(EmulatedBoard::Udp);
}

void TestBoardEmuNorva::framesAndBlocks()
{
    QFETCH(int, transport);
    Rig rig{EmulatedBoard::Transport(transport)};
    QVERIFY(rig.up());
    // The identity frame reads as three little-endian words: 1, then the model (2) and the major
    // (2) from the options.
    QCOMPARE(rig.read(2, 6).payload, bytes({1, 0, 2, 0, 2, 0}, 6));
    const PeerReply info = rig.read(25, 37);
    QVERIFY(info.readOk(37));
    QCOMPARE(info.payload.mid(24, 12), QByteArray("02-02-00042\0", 12));
    QCOMPARE(rig.read(26, 32).payload.left(11), QByteArray("Main panel\0", 11));
    QVERIFY(rig.read(23, 8).readOk(8));
    QVERIFY(rig.read(21, 28).readOk(28));

    NorvaModel *m = rig.model();
    m->setAnalog(0, 512);
    m->setAnalog(15, 0xFFFF);                               // beyond 1023 goes out as it is
    m->setInput(0, 0, true);
    m->setInputBank(13, 0x81);
    m->addEncoderSteps(0, -3);
    m->addEncoderSteps(51, 2);
    const PeerReply analog = rig.read(34, 32);
    QVERIFY(analog.readOk(32));
    // Analog channels go out as little-endian words, two bytes each. 512 is 0x0200, giving 00 02,
    // and channel 15 fills the last two of the 32 bytes.
    QCOMPARE(analog.payload.left(2), bytes({0x00, 0x02}, 2));
    QCOMPARE(analog.payload.mid(30), bytes({0xff, 0xff}, 2));
    const PeerReply inputs = rig.read(30, 14);
    QVERIFY(inputs.readOk(14));
    // Each bank is one byte. setInput(0, 0) sets bit 0 of byte 0, and setInputBank(13, 0x81)
    // writes byte 13 whole.
    QCOMPARE(inputs.payload, bytes({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81}, 14));
    const PeerReply encoders = rig.read(33, 52);
    QVERIFY(encoders.readOk(52));
    // Steps go out as signed bytes, so -3 reads as 0xfd.
    QCOMPARE(quint8(encoders.payload[0]), quint8(0xfd));
    QCOMPARE(quint8(encoders.payload[51]), quint8(2));
    QCOMPARE(rig.read(33, 52).payload, QByteArray(52, '\0'));   // since the last read

    // Byte 0 of the 53-byte encoder-type frame is not a type. Bytes 1 and 2 make encoder 0 type 1
    // and encoder 1 type 2.
    QVERIFY(rig.write(32, bytes({0, 1, 2}, 53)).writeOk());
    QCOMPARE(m->encoderType(0), quint8(1));
    QCOMPARE(m->encoderType(1), quint8(2));
    // Byte 2 carries the intensity (15) and the output banks start at byte 3. So 0x05 turns on
    // outputs 0 and 2 of bank 0, and the 0x80 in byte 10 turns on output 7 of bank 7.
    const QByteArray outputs = bytes({1, 1, 15, 0x05, 0, 0, 0, 0, 0, 0, 0x80}, 11);
    QVERIFY(rig.write(35, outputs).writeOk());
    QVERIFY(m->output(0, 0) && m->output(0, 2) && !m->output(0, 1) && m->output(7, 7));
    QCOMPARE(m->intensity(), 15);
    QCOMPARE(m->intensityFlag(), 1);
    // An accepted frame is kept twice: by the model, together with its write count, and by the
    // engine as the last write for the command.
    QCOMPARE(m->frame(35), outputs);
    QCOMPARE(m->frameWrites(35), 1);
    QCOMPARE(rig.engine()->lastWrite(35), outputs);
}

void TestBoardEmuNorva::encoderStepsAreNeverLost()
{
    Rig rig(EmulatedBoard::Udp);
    QVERIFY(rig.up());
    rig.model()->addEncoderSteps(9, 300);
    QList<int> sent;
    for (int i = 0; i < 4; ++i)
        sent << qint8(rig.read(33, 52).payload[9]);
    // At most 127 steps leave per read. 300 - 127 - 127 leaves 46 for the third read, and the
    // fourth finds nothing pending.
    QCOMPARE(sent, (QList<int>{127, 127, 46, 0}));
    QCOMPARE(rig.model()->pendingEncoderSteps(9), 0);
}

void TestBoardEmuNorva::wrongSizesAndRoutedRequestsAreRefused()
{
    Rig rig(EmulatedBoard::Tcp);
    QVERIFY(rig.up());
    struct Case { quint8 command; int size; };
    // Each size is off the accepted one (53 for command 32, 11 for 35). A refused write answers
    // status 0 and stores no frame.
    for (const Case &c : {Case{32, 52}, Case{35, 12}, Case{35, 10}}) {
        QCOMPARE(rig.write(c.command, QByteArray(c.size, '\1')).status(), quint8(0));
        QVERIFY(rig.model()->frame(c.command).isEmpty());
    }
    // Reads at any size other than 32, 14, 52 and 37 respectively are refused with status 0 as
    // well.
    for (const Case &c : {Case{34, 33}, Case{30, 13}, Case{33, 58}, Case{25, 36}})
        QCOMPARE(rig.read(c.command, quint8(c.size)).status(), quint8(0));
    // A probe of the bus, as the discovery sends it: refused at once.
    const PeerReply probe = rig.exchange(requestHeader(3, 1, 1, 9));
    // The probe gets a reply rather than silence.
    QVERIFY(probe.arrived());
    QCOMPARE(probe.status(), quint8(0));
    QVERIFY(probe.elapsedMs < 200);
    QVERIFY(rig.read(1, 1).readOk(1));                        // still in step
}

QTEST_GUILESS_MAIN(TestBoardEmuNorva)
#include "tst_boardemu_norva.moc"
