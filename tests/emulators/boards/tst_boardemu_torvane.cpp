// The emulated Torvane radio panel: its report of switches, keys and knob
// steps, and the two written frames read back as a person reads the panel.
#include "emulators/boards/EmulatedBoard.h"

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/TorvaneModel.h"

#include "emulators/boards/BoardTestPeer.h"

#include <QTest>

#include <cstring>
#include <memory>

namespace {

// Builds a zero-filled frame of size bytes and copies each text in at its offset without a closing
// zero, so a field ends where the fill's zeros begin. For example, {2, "11825"} fills bytes 2 to 6
// and leaves byte 7 zero. The caller keeps every offset plus text length within size.
QByteArray frameWith(int size, const QList<QPair<int, QByteArray>> &fields)
{
    QByteArray frame(size, '\0');
    for (const auto &[offset, text] : fields)
        std::memcpy(frame.data() + offset, text.constData(), size_t(text.size()));
    return frame;
}

} // namespace

// QTest runs each private slot as one test, each on a fresh TorvaneModel or board.
class TestBoardEmuTorvane : public QObject
{
    Q_OBJECT
private slots:
    void framesReadBackAsThePanelShowsThem();
    void reportCarriesLevelsAndKnobSteps();
    void refusesWrongSizes();
    void overTcp();
};

// Writes one display frame and one panel frame, then reads every display and lamp back.
void TestBoardEmuTorvane::framesReadBackAsThePanelShowsThem()
{
    TorvaneModel model;
    QVERIFY(model.displays().first().dark);   // nothing written yet
    // The 50-byte display frame has lamp bits in bytes 0 and 1. Its five-character fields start
    // six bytes apart, at 2, 8 and 14, leaving room for each closing zero, and they are checked
    // below as com1.active, com1.standby and nav1.active.
    QByteArray displays = frameWith(50, {{2, "11825"}, {8, "-----"}, {14, "11050"}});
    displays[0] = char(0x81);   // COM1 audio and the outer marker
    displays[1] = char(0x02);   // inner marker
    QVERIFY(model.write(BoardProtocol::Torvane::CmdDisplays, displays));
    // The 37-byte panel frame holds the three dme fields at 0, 4 and 8, then adf, xpdr, ap.alt and
    // ap.vs at 11, 18, 24 and 30. Bytes 17 and 36 are set separately below.
    QByteArray panel = frameWith(37, {{0, "140"}, {4, "123"}, {8, "06"}, {11, " 3500"}, {18, "_   7"}, {24, " 5500"}, {30, "-9999"}});
    // Byte 17 lies between the adf field and the xpdr field. With the other five lamps named in
    // the comments, setting it accounts for the xpdr lamp in the list checked below.
    panel[17] = 1;
    panel[36] = char(0x44);     // HDG and ALT
    QVERIFY(model.write(BoardProtocol::Torvane::CmdPanel, panel));

    // Each text must come back exactly as written, leading spaces, '_' and '-' included, so no
    // trimming is allowed.
    const QList<QPair<QString, QString>> expected = {
        {"com1.active", "11825"}, {"com1.standby", "-----"}, {"nav1.active", "11050"}, {"dme.kt", "140"},
        {"dme.nm", "123"}, {"dme.min", "06"}, {"adf", " 3500"}, {"xpdr", "_   7"}, {"ap.alt", " 5500"},
        {"ap.vs", "-9999"},
    };
    for (const auto &[name, text] : expected) {
        const TorvaneModel::Display d = model.display(name);
        // The display's name is the failure message, so a failure shows which field read dark.
        QVERIFY2(!d.dark, qPrintable(name));
        QCOMPARE(d.text, text);
    }
    // Its field in the display frame was left all zero, so it reads dark. After the all-'9' frame
    // below, it reads "99999".
    QVERIFY(model.display(QStringLiteral("com2.active")).dark);
    // The comparison is of an ordered list: display-frame lamps first, then panel-frame lamps.
    QCOMPARE(model.litLamps(), QStringList({"aud_com1", "mkr_outer", "mkr_inner", "xpdr", "hdg", "alt"}));
    // Only the one accepted display frame counts here; the panel write is counted under its own
    // command.
    QCOMPARE(model.frameWrites(BoardProtocol::Torvane::CmdDisplays), 1);

    // A field without its closing zero shows its width and no more; bytes a
    // display cannot show read as '?'.
    QByteArray wide = QByteArray(50, '9');
    // Byte 3 is the second character of com1.active at offset 2. Its field has no zero at byte 7,
    // yet it reads as exactly five characters.
    wide[3] = char(0x01);
    QVERIFY(model.write(BoardProtocol::Torvane::CmdDisplays, wide));
    QCOMPARE(model.display(QStringLiteral("com1.active")).text, QStringLiteral("9?999"));

    QStringList out;
    QString error;
    // The "displays" control lists each display as its name and quoted text. ap.alt keeps the
    // panel frame's text because only the display frame was rewritten.
    QVERIFY(model.control({QStringLiteral("displays")}, &out, &error));
    QVERIFY(out.contains(QStringLiteral("ap.alt \" 5500\"")));
    QVERIFY(out.contains(QStringLiteral("com2.active \"99999\"")));
}

// Sets switch levels and queues knob steps, then checks that four reports repeat the levels and
// use the steps up.
void TestBoardEmuTorvane::reportCarriesLevelsAndKnobSteps()
{
    TorvaneModel model;
    // A value past a control's range is refused: 2 for sel_pwr_com1 and 16 for sw_xpdr, while 9
    // fits. An unknown name is refused too.
    QVERIFY(model.setControl(QStringLiteral("sel_pwr_com1"), 1));
    QVERIFY(model.setControl(QStringLiteral("push_ap_alt"), 1));
    QVERIFY(model.setControl(QStringLiteral("sw_xpdr"), 9));
    QVERIFY(!model.setControl(QStringLiteral("sw_xpdr"), 16));
    QVERIFY(!model.setControl(QStringLiteral("sel_pwr_com1"), 2));
    QVERIFY(!model.setControl(QStringLiteral("nosuch"), 1));
    // Steps are queued per knob, and a count may be negative.
    QVERIFY(model.turnKnob(QStringLiteral("enc2in_com1"), 300));
    QVERIFY(model.turnKnob(QStringLiteral("enc3_ap_alt"), -3));
    QVERIFY(!model.turnKnob(QStringLiteral("nosuch"), 1));

    // More steps than a signed byte holds go out over the following reports.
    const int expectedSteps[] = {127, 127, 46, 0};
    for (int i = 0; i < 4; ++i) {
        QByteArray report;
        // Every report must be exactly 26 bytes. Bytes 1, 23 and 18 show the three levels set
        // above, which stay the same in all four reports.
        QVERIFY(model.read(BoardProtocol::Torvane::CmdInputs, 26, &report));
        QCOMPARE(report.size(), 26);
        QCOMPARE(quint8(report[1]), quint8(0x01));
        QCOMPARE(quint8(report[23]), quint8(0x80));
        QCOMPARE(quint8(report[18]), quint8(9));
        QCOMPARE(int(qint8(report[2])), expectedSteps[i]);
        // The -3 fits in one signed byte, so only the first report carries it.
        QCOMPARE(int(qint8(report[25])), i == 0 ? -3 : 0);
    }
    // After four reports all 300 steps of the first knob have gone out.
    QCOMPARE(model.pendingSteps(QStringLiteral("enc2in_com1")), 0);
}

// Each command takes exactly one size: 26 for inputs, 50 for displays and 37 for panel. A refused
// write does not count as a frame write.
void TestBoardEmuTorvane::refusesWrongSizes()
{
    TorvaneModel model;
    QByteArray report;
    QVERIFY(!model.read(BoardProtocol::Torvane::CmdInputs, 25, &report));
    QVERIFY(!model.write(BoardProtocol::Torvane::CmdDisplays, QByteArray(49, '\0')));
    QVERIFY(!model.write(BoardProtocol::Torvane::CmdPanel, QByteArray(38, '\0')));
    QCOMPARE(model.frameWrites(BoardProtocol::Torvane::CmdDisplays), 0);
    // isWrite starts true so that the check proves commandDirection set it false for command 32,
    // the 26-byte input read that overTcp also uses.
    bool isWrite = true;
    QVERIFY(model.commandDirection(32, &isWrite) && !isWrite);
    QVERIFY(!model.commandDirection(33, &isWrite));
}

// The board connects to the peer's port, then the peer reads its two blocks before it reads any
// input report.
void TestBoardEmuTorvane::overTcp()
{
    TcpPeer peer;
    EmulatedBoard::Options o;
    o.model = BoardProtocol::ModelTorvane;
    o.major = 4;
    o.port = peer.port();
    EmulatedBoard board(o);
    board.start();
    QVERIFY(peer.accept());
    QVERIFY(peer.read(25, 36).readOk(36));   // identity block of the radio panel
    QVERIFY(peer.read(26, 32).readOk(32));   // its user tag block
    // The cast relies on o.model having chosen the Torvane model.
    auto *model = static_cast<TorvaneModel *>(board.engine()->model());
    QVERIFY(model->turnKnob(QStringLiteral("enc_xpdr4"), -2));
    // The two steps queued on enc_xpdr4 arrive in the report's byte 22.
    const PeerReply report = peer.read(32, 26);
    QVERIFY(report.readOk(26));
    QCOMPARE(int(qint8(report.payload[22])), -2);
    // A 25-byte read is refused over the wire as it is in the model.
    QVERIFY(!peer.read(32, 25).readOk(25));
    // Command 31 carries the 37-byte panel frame, and ap.alt is its field at 24, as in the first
    // test.
    QVERIFY(peer.write(31, frameWith(37, {{24, "12000"}})).writeOk());
    QCOMPARE(model->display(QStringLiteral("ap.alt")).text, QStringLiteral("12000"));
}

QTEST_MAIN(TestBoardEmuTorvane)
#include "tst_boardemu_torvane.moc"
