// The variable protocol against the plug-in in the host stand-in (separate
// processes): the checks every plug-in build answers alike, then the "xpcmd:",
// "xpdr:" and catalogue variables carried into X-Plane by the flight loop.
#include "XpHostRig.h"
#include "support/VarProtocolCases.h"

#include <QtEndian>

#include <cstring>
#include <memory>

namespace {

using Client = VarProtocolClient;
using VarProtocolCases::hex;
using VarProtocolCases::rawFrame;

// Packs a signed 16-bit value into two little-endian bytes, the layout a write item carries, so -2
// becomes FE FF and 3 becomes 03 00.
QByteArray int16(qint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Packs a float into four little-endian bytes for a write item to a float dataref.
QByteArray float32(float value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Reads a four-byte little-endian float; any other length gives -1.0f, a value no test expects, so
// a short or long reply fails the comparison instead of being read past its end.
float floatOf(const QByteArray &bytes)
{
    return bytes.size() == 4 ? qFromLittleEndian<float>(bytes.constData()) : -1.0f;
}

} // namespace

class TstXpProtocol : public QObject
{
    Q_OBJECT

private slots:
    // Every request is answered at once: there is no simulator link to wait for.
    void answersWithoutWaiting()
    {
        // Each test builds its own host rig and checks that start succeeds before any client
        // connects to its port.
        XpHostRig rig;
        QVERIFY(rig.start());
        Client client;
        QVERIFY(rig.connect(client));
        QCOMPARE(client.exchange(hex("07 00 00 00 01 00 00")), hex("05 00 00 00 02"));
        QCOMPARE(client.exchange(hex("07 00 00 00 03 00 00")), hex("05 00 00 00 04"));
        // Four more opcodes sent in the same framing all get the same short reply, byte for byte.
        for (const char *opcode : {"FD", "20", "02", "00"})
            QCOMPARE(client.exchange(hex("07 00 00 00") + hex(opcode) + hex("00 00")), hex("05 00 00 00 00"));
        // No provider for the SimConnect domains: a miss, and no log line; an unknown code is logged.
        QCOMPARE(client.exchange(Client::findFrame({{5, "0x0BC0;uint16"}, {12, "x"}, {6, "AP_MASTER"}})),
                 hex("1B 00 00 00 06 05 00 00 00 00 00 00 0C 00 00 00 00 00 00 06 00 00 00 00 00 00 00"));
        // Exactly one "invalid provider" line may appear, from the unknown code 12; the code-5 and
        // code-6 items of the same find must miss without logging.
        const QStringList errors = rig.logMessages().filter(QStringLiteral("invalid provider"));
        QCOMPARE(errors, QStringList{QStringLiteral("VarServer::procFindRequestResponse, invalid provider.")});
        // A code-5 item of a read adds nothing; a command item adds nothing either.
        QVERIFY(rig.dataRef(QStringLiteral("add sim/test/int int")));
        QVERIFY(rig.dataRef(QStringLiteral("set sim/test/int 77")));
        const Client::FindResult dataRef = client.findOne(9, "sim/test/int;int");
        const Client::FindResult command = client.findOne(8, "sim/operation/quit");
        QCOMPARE(dataRef, (Client::FindResult{9, 1, 5, 4, 3}));
        // One flight loop only resolves the dataref, so the read after it still returns zeros.
        QVERIFY(rig.run(1));
        QCOMPARE(client.read({{9, 1, {}}}), hex("00 00 00 00"));
        QVERIFY(rig.run(1));
        // One read frame mixes the dataref item with a code-5 item and the command's item; the
        // reply is compared whole, so any bytes added by the last two items would break the match.
        QCOMPARE(client.exchange(Client::readFrameRequest({{9, 1, {}}, {5, 0, {}}, {8, command.id, {}}})),
                 hex("0A 00 00 00 08 4D 00 00 00 00"));
        // Every test ends by requiring the rig's offThread report to be the string "0".
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    void badFramesEndOnlyTheirConnection_data()
    {
        // Each row gives the raw bytes, whether the server must close this connection, and the
        // reply expected when it stays open.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("reply");
        // The shared bad-frame cases come first, then three rows that only this plug-in's name and
        // id rules produce.
        for (const VarProtocolCases::BadFrame &bad : VarProtocolCases::badFrames())
            QTest::newRow(bad.name) << bad.bytes << bad.closes << bad.reply;
        // Names longer than an item can say: the length byte counts at most 255, NUL included.
        QTest::newRow("name of 255 bytes without NUL")
            << rawFrame(hex("05 08 FF") + QByteArray(255, 'n') + hex("00 00")) << false << hex("06 00 00 00 06 00");
        // A read of a dataref id that no find ever returned; the connection stays open and the
        // given reply is expected.
        QTest::newRow("dataref id never given")
            << rawFrame(hex("07 04 01 00 09 63 00 04 01 00 00 00")) << false << hex("07 00 00 00 08 00 00");
        // A write to a command id that no find ever returned; again the connection is kept.
        QTest::newRow("command id never given")
            << rawFrame(hex("09 08 63 00 01 00 04 01 00 05 00 00")) << false << hex("06 00 00 00 0A 00");
    }

    void badFramesEndOnlyTheirConnection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closes);
        QFETCH(QByteArray, reply);
        // A fresh rig per row, so a row that closes its connection cannot affect the next one.
        XpHostRig rig;
        QVERIFY(rig.start());
        VarProtocolCases::checkBadFrame(rig.port, bytes, closes, reply);
        // Once the bad-frame check has failed, the offThread comparison is skipped rather than
        // adding a second failure to the row.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    // Requests that arrive together are answered in order; one that arrives in
    // pieces is answered once whole.
    void requestsTogetherAndInPieces()
    {
        XpHostRig rig;
        QVERIFY(rig.start());
        Client client;
        QVERIFY(rig.connect(client));
        // Three frames go out in one send; the three replies must come back in the order the
        // requests were sent.
        QVERIFY(client.sendRaw(Client::helloFrame() + Client::findFrame({{4, "a;int8"}}) + Client::keepAliveFrame()));
        QCOMPARE(client.readFrame(), hex("05 00 00 00 02"));
        QCOMPARE(client.readFrame(), hex("0D 00 00 00 06 04 01 00 01 01 00 03 00"));
        QCOMPARE(client.readFrame(), hex("05 00 00 00 04"));
        const QByteArray write = Client::writeFrame({{4, 1, hex("2A")}});
        // The write frame is split into its first 2 bytes and the next 4; the 20 ms wait lets each
        // piece arrive on its own, so the server has to keep the partial frame until the rest
        // comes.
        for (const QByteArray &piece : {write.left(2), write.mid(2, 4)}) {
            QVERIFY(client.sendRaw(piece));
            QTest::qWait(20);
        }
        // The tail of the write and a whole read request share one send; the write's reply must
        // come first and the read must already return the byte 2A just written.
        QVERIFY(client.sendRaw(write.mid(6) + Client::readFrameRequest({{4, 1, {}}})));
        QCOMPARE(client.readFrame(), hex("06 00 00 00 0A 00"));
        QCOMPARE(client.readFrame(), hex("07 00 00 00 08 2A 00"));
    }

    // A client that leaves halfway through a request ends only its own connection.
    void clientLeavingMidRequest()
    {
        XpHostRig rig;
        QVERIFY(rig.start());
        Client other;
        QVERIFY(rig.connect(other));
        // Three partial requests in turn: a length larger than what follows, a 2-byte fragment,
        // and the first 7 bytes of a frame; each sender disconnects at once.
        for (const QByteArray &part : {hex("40 00 00 00 05 08"), hex("20 00"), rawFrame(hex("09 08 01 00")).left(7)}) {
            Client leaving;
            QVERIFY(rig.connect(leaving));
            QVERIFY(leaving.sendRaw(part));
            leaving.close();
            // After each abandoned connection the other client must still get its hello answered.
            QCOMPARE(other.hello(), 2);
        }
        // Two flight loops run after the departures before the surviving client's keep-alive is
        // checked.
        QVERIFY(rig.run(2));
        QCOMPARE(other.keepAlive(), 4);
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    void commandWrites()
    {
        XpHostRig rig;
        QVERIFY(rig.start());
        // The command exists in the host before the find, so its lookup resolves at once.
        QVERIFY(rig.control.command(QStringLiteral("command add sim/operation/quit")));
        Client client;
        QVERIFY(rig.connect(client));
        const Client::FindResult quit = client.findOne(8, "sim/operation/quit");
        QCOMPARE(quit, (Client::FindResult{8, 1, 4, 2, 2}));
        // Finding the same name again returns an identical result, so ids stay stable per name on
        // a connection.
        QCOMPARE(client.findOne(8, "sim/operation/quit"), quit);
        QVERIFY(rig.run(1));

        // 3, then 2 before the next flight loop: five executions in it.
        QVERIFY(client.write({{8, quit.id, int16(3)}}));
        QVERIFY(client.write({{8, quit.id, int16(2)}}));
        // Writes are only queued; no execution happens until a flight loop runs.
        QCOMPARE(rig.onces(QStringLiteral("sim/operation/quit")), 0L);
        QVERIFY(rig.run(1));
        // Counts add up inside one loop: 3 + 2 = 5 executions of the command.
        QCOMPARE(rig.onces(QStringLiteral("sim/operation/quit")), 5L);

        // -2 then -1: pressed, then released, in that order, in one flight loop.
        QVERIFY(client.write({{8, quit.id, int16(-2)}, {8, quit.id, int16(-1)}}));
        // The call log is cleared after the write is queued, so only the calls made by the next
        // loop are seen.
        QVERIFY(rig.control.command(QStringLiteral("calls --clear")));
        QVERIFY(rig.run(1));
        QStringList calls;
        QVERIFY(rig.control.command(QStringLiteral("calls"), &calls));
        const QStringList performed = calls.filter(QRegularExpression(QStringLiteral("Command(Begin|End|Once)")));
        // A negative count is not repeated: -2 gives a single begin and -1 a single end, in the
        // order written.
        QCOMPARE(performed.size(), 2);
        QVERIFY(performed[0].endsWith(QStringLiteral("XPLMCommandBegin sim/operation/quit")));
        QVERIFY(performed[1].endsWith(QStringLiteral("XPLMCommandEnd sim/operation/quit")));

        // An unknown command: its writes wait, and all happen once X-Plane knows it.
        const Client::FindResult later = client.findOne(8, "velmora/test/later");
        QCOMPARE(later.id, quint16(2));
        QVERIFY(client.write({{8, later.id, int16(4)}, {8, later.id, int16(-2)}}));
        // Three passes look the command up once each, giving three finds, and its queued writes
        // are kept rather than run or dropped.
        QVERIFY(rig.run(3));
        QCOMPARE(rig.count(QStringLiteral("command"), QStringLiteral("velmora/test/later"), QStringLiteral("finds")), 3L);
        QCOMPARE(rig.onces(QStringLiteral("velmora/test/later")), 0L);
        QVERIFY(client.write({{8, later.id, int16(1)}}));
        QVERIFY(rig.control.command(QStringLiteral("command add velmora/test/later")));
        QVERIFY(rig.run(1));
        // Once the command exists, all queued counts run in one loop: 4 + 1 = 5 executions, plus
        // one begin from the -2.
        QCOMPARE(rig.onces(QStringLiteral("velmora/test/later")), 5L);
        QCOMPARE(rig.count(QStringLiteral("command"), QStringLiteral("velmora/test/later"), QStringLiteral("begins")), 1L);

        // The reserved name, and a name as long as an item can carry.
        QCOMPARE(client.findOne(8, "--none--"), (Client::FindResult{8, 0, 0, 0, 0}));
        // 8 + 246 = 254 name bytes, which with the NUL reach the 255 a length byte can count.
        const QByteArray longest = "velmora/" + QByteArray(246, 'c');
        QCOMPARE(client.findOne(8, longest).id, quint16(3));
        // The write uses the literal id 3 that the find before it returned.
        QVERIFY(client.write({{8, 3, int16(1)}}));
        QVERIFY(rig.control.command(QStringLiteral("command add ") + QString::fromLatin1(longest)));
        QVERIFY(rig.run(1));
        QCOMPARE(rig.onces(QString::fromLatin1(longest)), 1L);
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    void dataRefReadsAndWrites()
    {
        XpHostRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.dataRef(QStringLiteral("add sim/test/float float")));
        QVERIFY(rig.dataRef(QStringLiteral("set sim/test/float 12.5")));
        Client client;
        QVERIFY(rig.connect(client));
        const Client::FindResult found = client.findOne(9, "sim/test/float;float");
        // The same full result is expected again on a second find of the same name.
        QCOMPARE(found, (Client::FindResult{9, 1, 9, 4, 3}));
        QCOMPARE(client.findOne(9, "sim/test/float;float"), found);
        // First read: zeros; the next pass resolves, the read after it asks, the pass after that fetches.
        QCOMPARE(client.read({{9, found.id, {}}}), hex("00 00 00 00"));
        QVERIFY(rig.run(1));
        QCOMPARE(client.read({{9, found.id, {}}}), hex("00 00 00 00"));
        QVERIFY(rig.run(1));
        // Only the third read, after the second pass, carries the stored 12.5.
        QCOMPARE(floatOf(client.read({{9, found.id, {}}})), 12.5f);
        // The written value reaches the host in the next loop, and the read after that loop
        // returns it.
        QVERIFY(client.write({{9, found.id, float32(-3.25f)}}));
        QVERIFY(rig.run(1));
        QCOMPARE(rig.value(QStringLiteral("sim/test/float")), QStringLiteral("-3.25"));
        QCOMPARE(floatOf(client.read({{9, found.id, {}}})), -3.25f);

        // A dataref X-Plane does not have: found, reads 0, writes dropped, looked up every pass.
        const Client::FindResult missing = client.findOne(9, "sim/test/missing;int");
        QCOMPARE(missing, (Client::FindResult{9, 2, 5, 4, 3}));
        QVERIFY(client.write({{9, missing.id, hex("05 00 00 00")}}));
        // Four passes give four finds, one lookup per pass, while the write of 5 never lands.
        QVERIFY(rig.run(4));
        QCOMPARE(client.read({{9, missing.id, {}}}), hex("00 00 00 00"));
        QCOMPARE(rig.count(QStringLiteral("dataref"), QStringLiteral("sim/test/missing"), QStringLiteral("finds")), 4L);
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    // Name forms; array elements must lie inside the array X-Plane has.
    void dataRefNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        // The sameAs column names another spelling that must map to the same id as the row's name.
        QTest::addColumn<int>("type");   // 0: a miss
        QTest::addColumn<QByteArray>("sameAs");
        const QByteArray plain = "sim/test/edge;float";
        QTest::newRow("plain") << plain << 9 << QByteArray();
        // Blanks around the name and type are trimmed, so this finds the same variable as the
        // plain form.
        QTest::newRow("blanks around the fields") << QByteArray("  sim/test/edge \t;  float  ") << 9 << plain;
        QTest::newRow("empty index field") << QByteArray("sim/test/edge;float;") << 9 << plain;
        QTest::newRow("double") << QByteArray("sim/test/edge;double") << 10 << QByteArray();
        QTest::newRow("int") << QByteArray("sim/test/edge;int") << 5 << QByteArray();
        // A non-numeric index is taken as 0, so it matches the ";0" spelling.
        QTest::newRow("index not a number") << QByteArray("sim/test/edge;float;abc") << 9
                                            << QByteArray("sim/test/edge;float;0");
        QTest::newRow("empty index, then a count") << QByteArray("sim/test/edge;float;;3") << 9 << QByteArray();
        // Only four fields are read, so anything after the count is ignored.
        QTest::newRow("fifth field ignored") << QByteArray("sim/test/edge;float;1;2;junk") << 9
                                             << QByteArray("sim/test/edge;float;1;2");
        // Type names must match exactly in lower case; any other casing is a miss.
        QTest::newRow("type in another case") << QByteArray("sim/test/edge;Float") << 0 << QByteArray();
        QTest::newRow("type in capitals") << QByteArray("sim/test/edge;FLOAT") << 0 << QByteArray();
        QTest::newRow("unknown type") << QByteArray("sim/test/edge;bool") << 0 << QByteArray();
        QTest::newRow("no type field") << QByteArray("sim/test/edge") << 0 << QByteArray();
        QTest::newRow("empty type field") << QByteArray("sim/test/edge;") << 0 << QByteArray();
        QTest::newRow("blank type field") << QByteArray("sim/test/edge;  ") << 0 << QByteArray();
        QTest::newRow("empty name") << QByteArray(";float") << 0 << QByteArray();
        QTest::newRow("blank name") << QByteArray("   ;float") << 0 << QByteArray();
        QTest::newRow("empty name") << QByteArray("") << 0 << QByteArray();
        // A count must be a positive number; 0, empty or non-numeric counts all miss.
        QTest::newRow("count 0") << QByteArray("sim/test/edge;float;;0") << 0 << QByteArray();
        QTest::newRow("empty count field") << QByteArray("sim/test/edge;float;;") << 0 << QByteArray();
        QTest::newRow("count not a number") << QByteArray("sim/test/edge;float;1;x") << 0 << QByteArray();
        QTest::newRow("element") << QByteArray("sim/test/array;float_array;1") << 9 << QByteArray();
        // With len=8, index 7 with count 1 is the last valid element, and index 0 with count 8
        // covers the whole array.
        QTest::newRow("last element") << QByteArray("sim/test/array;float_array;7;1") << 9 << QByteArray();
        QTest::newRow("the whole array") << QByteArray("sim/test/array;float_array;0;8") << 9 << QByteArray();
        QTest::newRow("int element") << QByteArray("sim/test/ints;int_array;2") << 5 << QByteArray();
        // Index 8 is one past the end; index 1 with count 8 needs 9 elements, one more than the
        // array has.
        QTest::newRow("element past the end") << QByteArray("sim/test/array;float_array;8") << 0 << QByteArray();
        QTest::newRow("element far past the end") << QByteArray("sim/test/array;float_array;99999") << 0 << QByteArray();
        QTest::newRow("array without index") << QByteArray("sim/test/array;float_array") << 0 << QByteArray();
        QTest::newRow("negative index") << QByteArray("sim/test/array;float_array;-3") << 0 << QByteArray();
        QTest::newRow("count past the end") << QByteArray("sim/test/array;float_array;1;8") << 0 << QByteArray();
        QTest::newRow("negative count") << QByteArray("sim/test/array;float_array;1;-2") << 0 << QByteArray();
        QTest::newRow("array as the other type") << QByteArray("sim/test/array;int_array;1") << 0 << QByteArray();
        QTest::newRow("unknown array") << QByteArray("sim/test/none;float_array;0") << 0 << QByteArray();
    }

    void dataRefNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, type);
        QFETCH(QByteArray, sameAs);
        // One host for every row; array lengths come from its running flight loops.
        if (!m_namesRig) {
            m_namesRig = std::make_unique<XpHostRig>();
            QVERIFY(m_namesRig->start(false));
            // One dataref is declared under three types, so the float, int and double rows all
            // find it.
            QVERIFY(m_namesRig->dataRef(QStringLiteral("add sim/test/edge float|int|double")));
            QVERIFY(m_namesRig->dataRef(QStringLiteral("add sim/test/array float_array len=8")));
            QVERIFY(m_namesRig->dataRef(QStringLiteral("add sim/test/ints int_array len=3")));
        }
        XpHostRig &rig = *m_namesRig;
        Client client;
        QVERIFY(rig.connect(client));
        const Client::FindResult found = client.findOne(9, name);
        if (!type) {
            QCOMPARE(found, (Client::FindResult{9, 0, 0, 0, 0}));
        } else {
            QCOMPARE(found.provider, quint8(9));
            QVERIFY(found.id > 0);
            QCOMPARE(int(found.type), type);
            // A double (type 10) occupies 8 bytes; the float and int forms take 4.
            QCOMPARE(found.size, quint16(type == 10 ? 8 : 4));
            QCOMPARE(found.access, quint8(3));
            // Spellings that must normalize to the same variable are checked by comparing ids.
            if (!sameAs.isEmpty())
                QCOMPARE(client.findOne(9, sameAs).id, found.id);
        }
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    // Frees the host shared by the dataRefNames rows once every test has run.
    void cleanupTestCase() { m_namesRig.reset(); }

    // Elements are read and written one at a time; a long name keeps its first 127 bytes.
    void arrayElementsAndLongNames()
    {
        XpHostRig rig;
        QVERIFY(rig.start(false));
        QVERIFY(rig.dataRef(QStringLiteral("add sim/test/array float_array len=4")));
        QVERIFY(rig.dataRef(QStringLiteral("set sim/test/array[2] 4.5")));
        Client client;
        QVERIFY(rig.connect(client));
        // Each element index gets its own id, so elements are addressed separately.
        const Client::FindResult two = client.findOne(9, "sim/test/array;float_array;2");
        const Client::FindResult three = client.findOne(9, "sim/test/array;float_array;3");
        QVERIFY(two.id && three.id && two.id != three.id);
        // Here the test polls for up to 5000 ms instead of stepping passes with run.
        QTRY_COMPARE_WITH_TIMEOUT(floatOf(client.read({{9, two.id, {}}})), 4.5f, 5000);
        // An element never set reads 0.
        QTRY_COMPARE_WITH_TIMEOUT(floatOf(client.read({{9, three.id, {}}})), 0.0f, 5000);
        QVERIFY(client.write({{9, three.id, float32(8.0f)}}));
        QTRY_COMPARE_WITH_TIMEOUT(rig.value(QStringLiteral("sim/test/array[3]")), QStringLiteral("8"), 5000);

        // 9 prefix bytes + 121 = 130 bytes, three more than kept.
        const QByteArray name = "sim/test/" + QByteArray(121, 'L');  // 130 bytes
        const Client::FindResult cut = client.findOne(9, name + ";int");
        QVERIFY(cut.id);
        // The first 127 bytes find the same id, so the name is cut to 127 bytes.
        QCOMPARE(client.findOne(9, name.left(127) + ";int").id, cut.id);
        QTRY_VERIFY_WITH_TIMEOUT(rig.count(QStringLiteral("dataref"), QString::fromLatin1(name.left(127)),
                                           QStringLiteral("finds")) > 0, 5000);
        // The full 130-byte name is never looked up; the rig reports -1 for it.
        QCOMPARE(rig.count(QStringLiteral("dataref"), QString::fromLatin1(name), QStringLiteral("finds")), -1L);
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    // Knobs of the catalogue move X-Plane's dials on the next flight loop.
    void dialsThroughTheCatalogue()
    {
        XpHostRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.dataRef(QStringLiteral("add sim/cockpit2/autopilot/heading_dial_deg_mag_pilot float")));
        QVERIFY(rig.dataRef(QStringLiteral("set sim/cockpit2/autopilot/heading_dial_deg_mag_pilot 358.6")));
        QVERIFY(rig.dataRef(QStringLiteral("add sim/cockpit2/autopilot/altitude_dial_ft float")));
        QVERIFY(rig.dataRef(QStringLiteral("set sim/cockpit2/autopilot/altitude_dial_ft 1234")));
        Client client;
        QVERIFY(rig.connect(client));
        const Client::FindResult heading = client.findOne(3, "uni.avionics.heading_bug.encoder");
        const Client::FindResult altitude = client.findOne(3, "uni.navigation.ap.altitude_lock.encoder");
        // Catalogue names resolve to fixed ids, here 366 and 717.
        QCOMPARE(heading, (Client::FindResult{3, 366, 3, 2, 2}));
        QCOMPARE(altitude.id, quint16(717));
        QVERIFY(client.write({{3, heading.id, int16(5)}, {3, altitude.id, int16(-200)}}));
        QVERIFY(rig.run(1));
        // One flight loop applies both turns: heading 358.6 turned by 5 reads back as 3, and
        // altitude 1234 turned by -200 reads back as 0.
        QCOMPARE(rig.value(QStringLiteral("sim/cockpit2/autopilot/heading_dial_deg_mag_pilot")), QStringLiteral("3"));
        QCOMPARE(rig.value(QStringLiteral("sim/cockpit2/autopilot/altitude_dial_ft")), QStringLiteral("0"));
        // A write-only catalogue variable still fills its read item.
        QCOMPARE(client.read({{3, heading.id, {}}, {3, 0, {}}}), hex("00 00"));
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

private:
    // Host shared by all dataRefNames rows, created lazily and released in cleanupTestCase.
    std::unique_ptr<XpHostRig> m_namesRig;
};

// Runs the tests with a console application object; no GUI is needed.
QTEST_GUILESS_MAIN(TstXpProtocol)
#include "tst_xpprotocol.moc"
