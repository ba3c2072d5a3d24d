// The emulated avionics bezels over TCP and UDP: identity, settings blocks in
// the bezels' layout, the settable report with knob steps that pile up, and
// the recorded output frames.
#include "emulators/boards/BezelModel.h"
#include "emulators/boards/BoardControl.h"
#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/EmulatedBoard.h"

#include "emulators/boards/BoardTestPeer.h"

#include <QTest>

#include <cstring>

#include <memory>

namespace {

// Builds one emulated bezel with serial BZ-1 and reaches it through whichever peer matches the
// transport. Both peers are declared before m_board, so they are already listening when the
// constructor body reads a port, and the board is destroyed before them.
class Rig
{
public:
    Rig(quint16 model, EmulatedBoard::Transport transport)
    {
        EmulatedBoard::Options o;
        o.model = model;
        o.transport = transport;
        o.serial = QStringLiteral("BZ-1");
        o.port = transport == EmulatedBoard::Tcp ? m_tcp.port() : m_udp.port();
        m_board = std::make_unique<EmulatedBoard>(o);
        m_board->start();
    }
    bool up()
    {
        if (tcp())
            return m_tcp.accept();
        QByteArray announced;
        // Over UDP the board is up only once its announcement is 12 bytes, the identity reply's
        // header plus payload, and byte 8 (payload byte 2) holds the model id, e.g. 6 in
        // 010006000100.
        return m_udp.announcement(&announced) && announced.size() == 12 && quint8(announced[8]) == m_board->options().model;
    }
    PeerReply read(quint8 command, quint8 length) { return tcp() ? m_tcp.read(command, length) : m_udp.read(command, length); }
    PeerReply write(quint8 command, const QByteArray &payload)
    {
        return tcp() ? m_tcp.write(command, payload) : m_udp.write(command, payload);
    }
    // The cast holds because every Rig here is built with a bezel model id.
    BezelModel *model() const { return static_cast<BezelModel *>(m_board->engine()->model()); }
    EmulatedBoard *board() const { return m_board.get(); }

private:
    bool tcp() const { return m_board->options().transport == EmulatedBoard::Tcp; }

    TcpPeer m_tcp;
    UdpPeer m_udp;
    std::unique_ptr<EmulatedBoard> m_board;
};

// One row per bezel model: its report command and size, its output frame command and size (0 when
// it has none, which skips the frame checks), and the report byte that takes knob steps.
struct ModelCase
{
    quint16 model;
    quint8 reportCommand;
    int reportSize;
    quint8 frameCommand;
    int frameSize;
    int knobByte;
};

const ModelCase Models[] = {
    {6, 31, 38, 30, 19, 4},
    {7, 30, 9, 0, 0, 5},
    {8, 30, 7, 31, 2, 1},
};

} // namespace

class TstBoardemuBezels : public QObject
{
    Q_OBJECT

private slots:
    void exchanges_data();
    void exchanges();
    void controlCommands();
};

// Six rows, each model over both transports; the model column is the index into Models, and the id
// only names the row.
void TstBoardemuBezels::exchanges_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("transport");
    for (int m = 0; m < 3; ++m) {
        QTest::addRow("model %d tcp", Models[m].model) << m << int(EmulatedBoard::Tcp);
        QTest::addRow("model %d udp", Models[m].model) << m << int(EmulatedBoard::Udp);
    }
}

void TstBoardemuBezels::exchanges()
{
    QFETCH(int, model);
    QFETCH(int, transport);
    const ModelCase &m = Models[model];
    Rig rig(m.model, EmulatedBoard::Transport(transport));
    QVERIFY(rig.up());

    PeerReply identity = rig.read(2, 6);
    QVERIFY(identity.readOk(6));
    // The expected identity carries the model id as two hex digits, e.g. model 7 gives
    // 010007000100.
    QCOMPARE(identity.payload, QByteArray::fromHex(QByteArray("0100") + QByteArray::number(m.model, 16).rightJustified(2, '0') + "000100"));
    // Settings: local 28 (21/22), remote 7 (23/24), identity 36 (25), tag 58 (26/27).
    QVERIFY(rig.read(21, 28).readOk(28));
    QVERIFY(rig.read(23, 7).readOk(7));
    const PeerReply info = rig.read(25, 36);
    QVERIFY(info.readOk(36));
    QCOMPARE(info.payload.mid(24, 5), QByteArray("BZ-1\0", 5));
    QVERIFY(rig.read(26, 58).readOk(58));
    QVERIFY(rig.write(27, QByteArray(58, 'x')).writeOk());
    QVERIFY(rig.write(24, QByteArray(7, '\0')).writeOk());
    QVERIFY(!rig.write(24, QByteArray(8, '\0')).writeOk());

    // The report: keys stay as set, a knob's steps go out over the next reports.
    rig.model()->setKey(0, 3, true);
    // Steps pile up and leave one signed byte per report: 200 goes out as 127, then 73, then 0.
    // Key byte 0 bit 3 shows as 0x08.
    rig.model()->addSteps(m.knobByte, 200);
    PeerReply r = rig.read(m.reportCommand, quint8(m.reportSize));
    QVERIFY(r.readOk(m.reportSize));
    QCOMPARE(quint8(r.payload[0]), quint8(0x08));
    QCOMPARE(qint8(r.payload[m.knobByte]), qint8(127));
    r = rig.read(m.reportCommand, quint8(m.reportSize));
    QCOMPARE(qint8(r.payload[m.knobByte]), qint8(73));
    r = rig.read(m.reportCommand, quint8(m.reportSize));
    QCOMPARE(qint8(r.payload[m.knobByte]), qint8(0));
    // The count is taken before the short read below, which must be refused.
    QCOMPARE(rig.model()->reportsRead(), 3);
    QVERIFY(!rig.read(m.reportCommand, quint8(m.reportSize - 1)).readOk(m.reportSize - 1));

    if (m.frameCommand) {
        QByteArray frame(m.frameSize, '\0');
        frame[1] = 1;
        QVERIFY(rig.write(m.frameCommand, frame).writeOk());
        // The last accepted frame is kept byte for byte; an oversized one is refused and leaves
        // the write count at 1.
        QCOMPARE(rig.model()->frame(), frame);
        QCOMPARE(rig.model()->frameWrites(), 1);
        QVERIFY(!rig.write(m.frameCommand, frame + '\0').writeOk());
        QCOMPARE(rig.model()->frameWrites(), 1);
    } else {
        // The Dravel has no output: command 31 is not its own.
        QVERIFY(!rig.write(31, QByteArray(2, '\0')).writeOk());
    }
}

void TstBoardemuBezels::controlCommands()
{
    // Control commands act on the model before the peer takes the connection, which rig.up() only
    // accepts later.
    Rig rig(6, EmulatedBoard::Tcp);
    BoardControl control(rig.board());
    bool quit = false;
    auto run = [&](const QString &line) { return control.execute(line, &quit).join(QLatin1Char('\n')); };
    // Here report sets byte 0, key byte 15 bit 0, byte puts 0x02 in byte 37 and knob -3 in byte
    // 36; the three refusals use byte 15 as a knob and positions 38 and 40, past the 38-byte
    // report.
    QVERIFY(run(QStringLiteral("report 21")).endsWith(QLatin1String("ok")));
    QVERIFY(run(QStringLiteral("key 15 0 1")).endsWith(QLatin1String("ok")));
    QVERIFY(run(QStringLiteral("byte 37 02")).endsWith(QLatin1String("ok")));
    QVERIFY(run(QStringLiteral("knob 36 -3")).endsWith(QLatin1String("ok")));
    QVERIFY(run(QStringLiteral("knob 15 1")).contains(QLatin1String("error")));
    QVERIFY(run(QStringLiteral("key 38 0 1")).contains(QLatin1String("error")));
    QVERIFY(run(QStringLiteral("byte 40 ff")).contains(QLatin1String("error")));
    QVERIFY(rig.up());
    const QByteArray report = rig.read(31, 38).payload;
    QCOMPARE(quint8(report[0]), quint8(0x21));
    QCOMPARE(quint8(report[15]), quint8(0x01));
    QCOMPARE(quint8(report[37]), quint8(0x02));
    QCOMPARE(qint8(report[36]), qint8(-3));

    QByteArray frame(19, '\0');
    // Each copy takes 6 bytes, text and NUL, so the active text fills bytes 5..10 and the standby
    // text 11..16.
    std::memcpy(frame.data() + 5, " 1234", 6);
    std::memcpy(frame.data() + 11, "    0", 6);
    frame[0] = char(0x11);
    QVERIFY(rig.write(30, frame).writeOk());
    // On failure the message shows the output of a second frame command.
    QVERIFY2(run(QStringLiteral("frame")).contains(QLatin1String("frame writes=1 bytes=11000000002031323334")),
             qPrintable(run(QStringLiteral("frame"))));
    QVERIFY(run(QStringLiteral("frame")).contains(QLatin1String("active=[ 1234] standby=[    0]")));
    QVERIFY(run(QStringLiteral("inputs")).contains(QLatin1String("reads=1")));
}

QTEST_GUILESS_MAIN(TstBoardemuBezels)
#include "tst_boardemu_bezels.moc"
