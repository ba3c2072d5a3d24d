// The variable server's request handling and its monitoring and user
// providers, in process: byte vectors of the protocol, bounds of untrusted
// frames, and the providers' naming rules.
#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "plugin/core/ISimulatorLink.h"
#include "plugin/core/IVarServer.h"
#include "plugin/core/ServerVarRecord.h"
#include "plugin/core/VarServer.h"
#include "plugin/core/VarServerMonitoring.h"
#include "plugin/core/VarServerUser.h"
#include "support/VarProtocolCases.h"
#include "support/VarProtocolClient.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Client = VarProtocolClient;

// Simulator link whose state each test sets directly; init puts it back to Running before every
// test.
struct FakeLink : ISimulatorLink
{
    int state = Running;
    int linkState() const override { return state; }
};

// Stands in for the catalogue provider: one string row "varbase.general.name"
// of 32 bytes, id 1, read-only, holding "Velmora".
struct CatalogueStub : IVarServer
{
    // Only this one name is known. Its find result is provider 3, id 1, type 11, size 32 and
    // access 1, which a reply shows as "03 01 00 0B 20 00 01".
    bool find(const char *name, FrameBuffer *reply) override
    {
        if (QByteArray(name) != "varbase.general.name")
            return false;
        ServerVarRecord::appendFindResult(reply, 3, 1, 11, 32, 1);
        return true;
    }
    // Every write is refused, so the catalogue row stays read-only.
    bool write(quint16, FrameBuffer *) override { return false; }
    bool read(quint16 id, FrameBuffer *reply) override
    {
        // For any other id, or when fewer than 32 bytes are left in the reply, it returns false
        // and leaves the reply as it was.
        if (id != 1 || !ServerVarRecord::replyHasRoom(reply, 32))
            return false;
        QByteArray value("Velmora");
        // The value is padded with NUL to the full 32 bytes that find reports as its size.
        value.resize(32, '\0');
        return reply->write(value.constData(), 32);
    }
};

// Two bytes, low byte first, as ids and sizes appear in frames: 64 gives "40 00".
QByteArray u16(quint16 value)
{
    return QByteArray(1, char(value & 0xff)) + char(value >> 8);
}

using VarProtocolCases::hex;
// A frame with the given body and a header that counts exactly what is there.
using VarProtocolCases::rawFrame;

} // namespace

// init gives each test a new server, so registrations and ids start again from 1; only
// monitoringNames keeps state across its rows.
class TstVarServer : public QObject
{
    Q_OBJECT

private:
    // Working folder for the server, which makeServer wipes and refills before each server is
    // made.
    QTemporaryDir m_work;
    FakeLink m_link;
    std::unique_ptr<VarServer> m_server;
    // Both buffers hold 65535 bytes, the bound that repliesNeverExceedTheBuffer measures replies
    // against.
    FrameBuffer m_request{65535};
    FrameBuffer m_reply{65535};

    // A new server whose working folder holds var_user.txt with these lines
    // (no file when lines is null).
    void makeServer(const QStringList *lines = nullptr)
    {
        // The old server is destroyed first, before its folder is removed beneath it.
        m_server.reset();
        QDir(m_work.path()).removeRecursively();
        QDir().mkpath(m_work.path() + "/Modules/VePlugin");
        // VarServerUser::FileName is relative and the log shows "Modules/VePlugin/var_user.txt",
        // so the current folder must be the working folder for the user provider to find the file.
        QDir::setCurrent(m_work.path());
        if (lines) {
            QFile file(VarServerUser::FileName);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Lines are joined with newlines, and the last line is ended too.
            file.write(lines->join('\n').toUtf8() + '\n');
        }
        m_server = std::make_unique<VarServer>();
        m_server->setLink(&m_link);
        // Every server answers provider 3 with the catalogue stub; providers 2 (monitoring) and 4
        // (user) are the server's own.
        m_server->setProvider(VarServer::ProviderUniversal, new CatalogueStub);
    }

    // Copies the frame over the start of the request buffer and returns the reply bytes up to the
    // reply's length. The frame's own header gives the server its length. A frame larger than the
    // buffer yields an empty result without calling the server.
    QByteArray serve(const QByteArray &frame)
    {
        if (frame.size() > int(m_request.capacity()))
            return {};
        std::memcpy(m_request.data(), frame.constData(), size_t(frame.size()));
        m_server->procRequestResponse(&m_request, &m_reply);
        return QByteArray(reinterpret_cast<const char *>(m_reply.data()), int(m_reply.length()));
    }

    // A reply to one find item is 13 bytes: 4 bytes of length, opcode 6, seven result bytes and a
    // closing NUL. Any other reply gives a default FindResult. Ids and sizes are read low byte
    // first, so "01 00" is id 1 and "20 00" is size 32.
    Client::FindResult findOne(quint8 provider, const QByteArray &name)
    {
        const QByteArray reply = serve(Client::findFrame({{provider, name}}));
        Client::FindResult result;
        if (reply.size() != 13 || reply[4] != 6)
            return result;
        result.provider = quint8(reply[5]);
        result.id = quint16(quint8(reply[6]) | quint8(reply[7]) << 8);
        result.type = quint8(reply[8]);
        result.size = quint16(quint8(reply[9]) | quint8(reply[10]) << 8);
        result.access = quint8(reply[11]);
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // Logging at every level lets tests that watch the logger see both error and info lines.
        Logger::instance()->level = Logger::All;
    }

    void init()
    {
        m_link.state = ISimulatorLink::Running;
        // Each test starts with a fresh server, no var_user.txt and a running link.
        makeServer();
    }

    void protocolByteVectors_data()
    {
        QTest::addColumn<int>("linkState");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");

        // Every link state except Running, plus -1, which no state uses.
        const int notRunning[] = {-1, ISimulatorLink::None, ISimulatorLink::Opening, ISimulatorLink::Open,
                                  ISimulatorLink::Paused, ISimulatorLink::Closing};
        for (int state : notRunning) {
            // Hello is answered with opcode 2 in every state. While the link is not running,
            // keep-alive, find, read, write and unknown opcodes all get the single byte FD.
            QTest::addRow("hello, state %d", state) << state << hex("07 00 00 00 01 00 00") << hex("05 00 00 00 02");
            QTest::addRow("keep-alive, state %d", state) << state << hex("07 00 00 00 03 00 00")
                                                         << hex("05 00 00 00 FD");
            QTest::addRow("find, state %d", state)
                << state << Client::findFrame({{4, "speed;int32"}}) << hex("05 00 00 00 FD");
            QTest::addRow("read, state %d", state) << state << hex("0A 00 00 00 07 03 01 00 00 00")
                                                   << hex("05 00 00 00 FD");
            QTest::addRow("write, state %d", state) << state << hex("0B 00 00 00 09 04 01 00 07 00 00")
                                                    << hex("05 00 00 00 FD");
            QTest::addRow("unknown opcode, state %d", state) << state << hex("07 00 00 00 02 00 00")
                                                             << hex("05 00 00 00 FD");
        }

        const int running = ISimulatorLink::Running;
        QTest::newRow("hello") << running << hex("07 00 00 00 01 00 00") << hex("05 00 00 00 02");
        QTest::newRow("hello without body") << running << hex("05 00 00 00 01") << hex("05 00 00 00 02");
        // Once running, keep-alive 3 is answered with 4, and the body of a hello is optional.
        QTest::newRow("keep-alive") << running << hex("05 00 00 00 03") << hex("05 00 00 00 04");
        // When running, unknown opcodes, FD included, get a reply of one zero byte.
        QTest::newRow("opcode 2") << running << hex("07 00 00 00 02 00 00") << hex("05 00 00 00 00");
        QTest::newRow("opcode 0xFD") << running << hex("05 00 00 00 FD") << hex("05 00 00 00 00");
        // Name length 0x15 is 21: the 20 name bytes and their NUL. The 13-byte reply is the stub's
        // find result followed by the closing NUL.
        QTest::newRow("catalogue find")
            << running << (hex("1E 00 00 00 05 03 15") + "varbase.general.name" + hex("00 00 00"))
            << hex("0D 00 00 00 06 03 01 00 0B 20 00 01 00");
        // An unknown name still gets its seven-byte result, with the provider kept and every other
        // byte zero.
        QTest::newRow("unknown catalogue name")
            << running << Client::findFrame({{3, "varbase.general.nothing"}})
            << hex("0D 00 00 00 06 03 00 00 00 00 00 00 00");
        QByteArray value("Velmora");
        value.resize(32, '\0');
        // Reply length 0x26 is 38: 4 length bytes, the opcode, 32 value bytes and the closing NUL.
        QTest::newRow("catalogue read") << running << hex("0A 00 00 00 07 03 01 00 00 00")
                                        << (hex("26 00 00 00 08") + value + hex("00"));
        // A write to provider 8 is accepted without effect; a write reply is opcode 0A and one
        // zero byte.
        QTest::newRow("write of nothing known") << running << hex("0A 00 00 00 09 08 01 00 00 00")
                                                << hex("06 00 00 00 0A 00");
        // Results follow in request order, seven bytes per item: 0x14 = 20 = 5 + 2 × 7 + 1.
        QTest::newRow("find known and unknown")
            << running << Client::findFrame({{3, "varbase.general.name"}, {3, "nothing"}})
            << hex("14 00 00 00 06 03 01 00 0B 20 00 01 03 00 00 00 00 00 00 00");
        // Provider 8 adds nothing for id 5, so the reply is the catalogue read alone.
        QTest::newRow("read of providers 3 and 8")
            << running << hex("0D 00 00 00 07 03 01 00 08 05 00 00 00") << (hex("26 00 00 00 08") + value + hex("00"));
        // X-Plane style names sent to providers 8 and 9 are answered as not found.
        QTest::newRow("X-Plane domains are unknown names")
            << running << Client::findFrame({{8, "sim/operation/pause"}, {9, "sim/time/paused"}})
            << hex("14 00 00 00 06 08 00 00 00 00 00 00 09 00 00 00 00 00 00 00");
    }

    // Replies are compared as spaced hex so that a failure shows where the bytes differ.
    void protocolByteVectors()
    {
        QFETCH(int, linkState);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        m_link.state = linkState;
        QCOMPARE(serve(request).toHex(' '), reply.toHex(' '));
    }

    // A write and a find sent while paused each get FD. Once running again, the int32 still reads
    // four zero bytes, so the paused write changed nothing, and the next name gets id 2.
    void notReadyRequestTakesNoEffect()
    {
        const Client::FindResult speed = findOne(4, "speed;int32");
        QCOMPARE(speed.id, quint16(1));
        m_link.state = ISimulatorLink::Paused;
        QCOMPARE(serve(Client::writeFrame({{4, 1, hex("2A 00 00 00")}})), hex("05 00 00 00 FD"));
        QCOMPARE(serve(Client::findFrame({{4, "other;int8"}})), hex("05 00 00 00 FD"));
        m_link.state = ISimulatorLink::Running;
        QCOMPARE(serve(Client::readFrameRequest({{4, 1, {}}})), hex("0A 00 00 00 08 00 00 00 00 00"));
        QCOMPARE(findOne(4, "other;int8").id, quint16(2));
    }

    // Provider byte 12 names no provider, and each such item is logged once as an error.
    void invalidProviderIsLogged()
    {
        QSignalSpy lines(Logger::instance(), &Logger::signalOnLogAppend);
        // The bad item yields a zeroed result with 0C kept, and the next item is still found: id
        // 1, int8 (type 1, size 1), access 3.
        QCOMPARE(serve(Client::findFrame({{12, "anything"}, {4, "a;int8"}})),
                 hex("14 00 00 00 06 0C 00 00 00 00 00 00 04 01 00 01 01 00 03 00"));
        bool logged = false;
        for (const QList<QVariant> &line : lines)
            logged |= line.first().toString().endsWith("[ERROR] VarServer::procFindRequestResponse, invalid provider.");
        QVERIFY(logged);

        lines.clear();
        // The read of provider 12 adds nothing, and the int8 still reads its one zero byte.
        QCOMPARE(serve(hex("0D 00 00 00 07 0C 01 00 04 01 00 00 00")), hex("07 00 00 00 08 00 00"));
        QVERIFY(lines.size() == 1
                && lines[0].first().toString().endsWith("[ERROR] VarServer::procReadRequestResponse, invalid provider."));
        lines.clear();
        // A write item of an unknown provider has a value of unknown size: the request ends there.
        QCOMPARE(serve(hex("0E 00 00 00 09 0C 01 00 04 01 00 05 00 00")), hex("06 00 00 00 0A 00"));
        QVERIFY(lines.size() == 1
                && lines[0].first().toString().endsWith("[ERROR] VarServer::procWriteRequestResponse, invalid provider."));
        // The value 05 after the bad write item never reached the int8, which still reads 00.
        QCOMPARE(serve(Client::readFrameRequest({{4, 1, {}}})), hex("07 00 00 00 08 00 00"));
    }

    // Requests that cannot be taken apart: the items before the bad one are
    // answered, nothing outside the frame is read, and the reply is well-formed.
    void malformedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");

        // Provider 4, then length 7 counting the NUL, then the name: the one item that every
        // malformed request starts with.
        const QByteArray known = hex("04 07") + "a;int8" + hex("00");  // id 1 once found
        const QByteArray knownResult = hex("04 01 00 01 01 00 03");
        // A find list that stops before its closing byte is answered up to its last whole item and
        // then closed with the NUL.
        QTest::newRow("find list without end") << rawFrame(hex("05") + known)
                                               << (hex("0D 00 00 00 06") + knownResult + hex("00"));
        QTest::newRow("find list ends inside an item")
            << rawFrame(hex("05") + known + hex("04")) << (hex("0D 00 00 00 06") + knownResult + hex("00"));
        // A length of 9 reaches past the end of the frame, so that item is dropped.
        QTest::newRow("find name past the frame")
            << rawFrame(hex("05") + known + hex("04 09") + "b;int8") << (hex("0D 00 00 00 06") + knownResult + hex("00"));
        // A length of 6 leaves no room for the NUL, so the item is refused and nothing after it is
        // read, not even the well-formed c;int8.
        QTest::newRow("find name without its NUL")
            << rawFrame(hex("05") + known + hex("04 06") + "b;int8" + hex("04 07") + "c;int8" + hex("00 00"))
            << (hex("0D 00 00 00 06") + knownResult + hex("00"));
        QTest::newRow("find name of length 0") << rawFrame(hex("05") + known + hex("04 00 00"))
                                               << (hex("0D 00 00 00 06") + knownResult + hex("00"));
        // A find with no items gives only the opcode and the closing NUL.
        QTest::newRow("find empty body") << rawFrame(hex("05")) << hex("06 00 00 00 06 00");
        QTest::newRow("read list without end") << rawFrame(hex("07 04 01 00")) << hex("07 00 00 00 08 00 00");
        // An id cut to one byte gives a reply with nothing read, while a whole id still gets its
        // value.
        QTest::newRow("read id cut by the frame") << rawFrame(hex("07 04 01")) << hex("06 00 00 00 08 00");
        // Reading id 9, which does not exist, adds nothing and ends the request, so the later item
        // for id 1 is not read again.
        QTest::newRow("read id never given")
            << rawFrame(hex("07 04 01 00 04 09 00 04 01 00 00 00")) << hex("07 00 00 00 08 00 00");
        // The int8's one value byte is missing from the frame, so nothing is written.
        QTest::newRow("write value past the frame") << rawFrame(hex("09 04 01 00")) << hex("06 00 00 00 0A 00");
        // The value of unknown id 7 has no known size, so the write ends there and id 1 keeps 0.
        QTest::newRow("write id never given")
            << rawFrame(hex("09 04 07 00 01 04 01 00 05 00 00")) << hex("06 00 00 00 0A 00");
        // 82 bytes are one short of the 83-byte monitoring block, so the write is dropped.
        QTest::newRow("monitoring write past the frame")
            << rawFrame(hex("09 02 01 00") + QByteArray(82, 'x')) << hex("06 00 00 00 0A 00");
    }

    void malformedRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        // Every row first makes a;int8 id 1 on the fresh server.
        QCOMPARE(findOne(4, "a;int8").id, quint16(1));
        QCOMPARE(serve(request).toHex(' '), reply.toHex(' '));
        // Nothing of a cut-off write reached the variable.
        QCOMPARE(serve(Client::readFrameRequest({{4, 1, {}}})), hex("07 00 00 00 08 00 00"));
    }

    // Lengths 0 and 4 leave no opcode, 0x10000 exceeds the 65535-byte buffer, and 0xFFFFFFFF is
    // the largest length. Each gets the same five-byte reply as an unknown opcode.
    void frameHeaderOutsideBounds_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("length 0") << hex("00 00 00 00 01 00 00");
        QTest::newRow("length 4") << hex("04 00 00 00 01");
        QTest::newRow("length above the buffer") << hex("00 00 01 00 01 00 00");
        QTest::newRow("length 4 GiB") << hex("FF FF FF FF 05 04 02");
    }

    void frameHeaderOutsideBounds()
    {
        QFETCH(QByteArray, request);
        QCOMPARE(serve(request), hex("05 00 00 00 00"));
    }

    void repliesNeverExceedTheBuffer()
    {
        // 21,000 find items of three bytes each ask for 147,000 bytes of results.
        QByteArray body = hex("05");
        // Each item is provider 4 with a name of length 1 that is only its NUL; the request itself
        // is 63006 bytes and fits the buffer.
        for (int i = 0; i < 21000; ++i)
            body += hex("04 01 00");
        const QByteArray reply = serve(rawFrame(body + hex("00")));
        // 65529 / 7 gives 9361 whole results after the 5 opening bytes and the closing NUL, for a
        // reply of 65533 bytes.
        const int results = (65535 - 6) / 7;
        QCOMPARE(reply.size(), 5 + 7 * results + 1);
        // The reply's header still counts exactly its own bytes, and the reply still ends with the
        // closing NUL.
        QCOMPARE(Client::frameLength(reply), quint32(reply.size()));
        QCOMPARE(reply.back(), '\0');

        // Two values of 40,000 bytes: the second does not fit and the request ends before it.
        QCOMPARE(findOne(4, "big;data;40000").id, quint16(1));
        // 80000 bytes would not fit, so only one value comes back: 5 + 40000 + 1 = 40006 bytes.
        const QByteArray read = serve(Client::readFrameRequest({{4, 1, {}}, {4, 1, {}}}));
        QCOMPARE(read.size(), 5 + 40000 + 1);
        QCOMPARE(Client::frameLength(read), quint32(read.size()));
    }

    void monitoringNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        // Access is 2 for registrations and 1 for read slots; 0 goes with not found.
        QTest::addColumn<int>("id");      // -1: not found
        QTest::addColumn<int>("access");

        // Evaluated in order on one server.
        QTest::newRow("first registration") << QByteArray("reg;a|b|c|d|e|") << 1 << 2;
        // The same text finds its first id again, while a difference in letter case gives a new
        // id.
        QTest::newRow("same again") << QByteArray("reg;a|b|c|d|e|") << 1 << 2;
        QTest::newRow("second text") << QByteArray("reg;other") << 2 << 2;
        QTest::newRow("letter case differs") << QByteArray("reg;A|b|c|d|e|") << 3 << 2;
        // Blanks around the verb and the text are trimmed before matching.
        QTest::newRow("blanks trimmed") << QByteArray(" reg ; blanks ") << 4 << 2;
        // 63 characters of text is the most accepted; 64 are refused.
        QTest::newRow("63 characters") << ("reg;" + QByteArray(63, 'K')) << 5 << 2;
        QTest::newRow("64 characters") << ("reg;" + QByteArray(64, 'k')) << -1 << 0;
        // Only the lower-case verbs reg and read are known.
        QTest::newRow("REG") << QByteArray("REG;abc") << -1 << 0;
        QTest::newRow("Reg") << QByteArray("Reg;abc") << -1 << 0;
        QTest::newRow("three parts") << QByteArray("reg;a;b") << -1 << 0;
        QTest::newRow("no separator") << QByteArray("reg") << -1 << 0;
        QTest::newRow("empty verb") << QByteArray(" ;abc") << -1 << 0;
        QTest::newRow("empty argument") << QByteArray("reg; ") << -1 << 0;
        QTest::newRow("unknown verb") << QByteArray("get;abc") << -1 << 0;
        QTest::newRow("read;1") << QByteArray("read;1") << 1 << 1;
        // read;N accepts any id from 1 to 64, whether or not a registration has made it yet.
        QTest::newRow("read;64 not made yet") << QByteArray("read;64") << 64 << 1;
        QTest::newRow("read;0") << QByteArray("read;0") << -1 << 0;
        QTest::newRow("read;65") << QByteArray("read;65") << -1 << 0;
        QTest::newRow("read;x") << QByteArray("read;x") << -1 << 0;
    }

    void monitoringNames()
    {
        // Static, so each data row runs against the same provider and sees the ids made by the
        // rows before it.
        static VarServerMonitoring monitoring;  // the rows build on each other
        QFETCH(QByteArray, name);
        QFETCH(int, id);
        QFETCH(int, access);
        // After a reset the cursor stands at 4, where results begin; a found name adds seven
        // bytes.
        m_reply.reset();
        const bool found = monitoring.find(name.constData(), &m_reply);
        QCOMPARE(found, id >= 0);
        if (found) {
            const quint8 *bytes = m_reply.data() + 4;
            QCOMPARE(m_reply.cursor(), 4u + 7u);
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes), 7).toHex(' '),
                     (hex("02") + u16(quint16(id)) + hex("0C 53 00") + char(access)).toHex(' '));
        } else {
            QCOMPARE(m_reply.cursor(), 4u);
        }
    }

    void monitoringBlocks()
    {
        QCOMPARE(findOne(2, "read;1").id, quint16(1));
        // A block is 83 bytes: 0x59 = 89 = 5 + 83 + 1.
        QCOMPARE(serve(Client::readFrameRequest({{2, 1, {}}})), hex("59 00 00 00 08") + QByteArray(83, '\0') + hex("00"));
        // reg;one takes id 1, the same id that read;1 named.
        QCOMPARE(findOne(2, "reg;one").id, quint16(1));
        QCOMPARE(findOne(2, "reg;two").id, quint16(2));
        QCOMPARE(findOne(2, "reg;three").id, quint16(3));
        const QByteArray block(83, 'B');
        // An id outside the list takes one block from the request, so the item after it still applies.
        QCOMPARE(serve(Client::writeFrame({{2, 9, QByteArray(83, 'X')}, {2, 1, block}})), hex("06 00 00 00 0A 00"));
        // Id 9 reads as 83 zero bytes, so three blocks give 0xFF = 255 = 5 + 3 × 83 + 1. Block 1
        // holds the B's, and block 2 was never written.
        QCOMPARE(serve(Client::readFrameRequest({{2, 1, {}}, {2, 9, {}}, {2, 2, {}}})),
                 hex("FF 00 00 00 08") + block + QByteArray(83, '\0') + QByteArray(83, '\0') + hex("00"));
    }

    void userFileDeclaresVariables()
    {
        // Blank and comment lines are neither logged nor loaded, while refused lines such as
        // x;bool and name;string are still logged.
        const QStringList lines = {"speed;int32", "", "  //comment", "flag;UINT8", "x;bool", "name;string",
                                   "   name;string;16  ", "speed;int32"};
        QSignalSpy log(Logger::instance(), &Logger::signalOnLogAppend);
        makeServer(&lines);
        QStringList infoLines;
        for (const QList<QVariant> &line : log) {
            const QString text = line.first().toString();
            if (text.contains("[INFO ] "))
                infoLines << text.mid(text.indexOf("[INFO ] ") + 8);
        }
        // File lines are logged trimmed and indented by two blanks, between the loading line and
        // the closing line.
        QCOMPARE(infoLines, (QStringList{"Loading file: Modules/VePlugin/var_user.txt", "  speed;int32", "  flag;UINT8",
                                         "  x;bool", "  name;string", "  name;string;16", "  speed;int32",
                                         "Closing file: Modules/VePlugin/var_user.txt"}));
        auto *user = static_cast<VarServerUser *>(m_server->provider(VarServer::ProviderUser));
        QCOMPARE(user->recordCount(), 4);
        // From the file, speed gets id 1, flag id 2 and the 16-byte string id 3, each with access
        // 3; the repeated speed;int32 makes no new id.
        QCOMPARE(findOne(4, "speed;int32"), (Client::FindResult{4, 1, 5, 4, 3}));
        QCOMPARE(findOne(4, "flag;UINT8"), (Client::FindResult{4, 2, 2, 1, 3}));
        QCOMPARE(findOne(4, "name;string;16"), (Client::FindResult{4, 3, 11, 16, 3}));
        // Names are compared whole, so another type, another letter case or an inner blank makes a
        // new variable after the file's ones.
        QCOMPARE(findOne(4, "speed;int16"), (Client::FindResult{4, 4, 3, 2, 3}));
        QCOMPARE(findOne(4, "speed;INT32").id, quint16(5));
        QCOMPARE(findOne(4, "speed ;int32").id, quint16(6));
    }

    // Lines with control bytes and a line of 1 MB are quoted in the log bounded
    // and escaped: nothing in the file can start a line of its own or flood it.
    void userFileLinesAreQuotedSafely()
    {
        // 1048576 x's plus ";int32" make 1048582 bytes, the count the log line gives after the
        // first 256 characters.
        const QByteArray huge = QByteArray(1 << 20, 'x') + ";int32";
        const QStringList lines = {QStringLiteral("red\x1b[31m;int32"),
                                   QStringLiteral("a;int8\r2030-01-01 00:00:00.000[ERROR] forged"),
                                   QStringLiteral("bell\x07;uint8"), QString::fromLatin1(huge), "speed;int32"};
        QSignalSpy log(Logger::instance(), &Logger::signalOnLogAppend);
        makeServer(&lines);
        QStringList infoLines;
        for (const QList<QVariant> &line : log) {
            const QString text = line.first().toString();
            QVERIFY2(text.size() < 400, qPrintable(QString::number(text.size())));
            // One line each, ended by the logger's own line end only.
            QCOMPARE(text.count(QLatin1Char('\n')), text.endsWith('\n') ? 1 : 0);
            // Carriage returns, escape bytes and bells from the file never reach the log text as
            // they are.
            QVERIFY(!text.contains(QLatin1Char('\r')) && !text.contains(QChar(0x1b)) && !text.contains(QChar(7)));
            if (text.contains("[INFO ] "))
                infoLines << text.mid(text.indexOf("[INFO ] ") + 8).trimmed();
        }
        // Control bytes appear as \x followed by two hex digits.
        QCOMPARE(infoLines, (QStringList{"Loading file: Modules/VePlugin/var_user.txt", "red\\x1b[31m;int32",
                                         "a;int8\\x0d2030-01-01 00:00:00.000[ERROR] forged", "bell\\x07;uint8",
                                         QString(256, 'x') + "... (1048582 bytes)", "speed;int32",
                                         "Closing file: Modules/VePlugin/var_user.txt"}));
        // The variables themselves are the file's, byte for byte (the line
        // with the carriage return names no type).
        QCOMPARE(findOne(4, "red\x1b[31m;int32").id, quint16(1));
        // Ids follow file order: the huge line took id 3, since the line with the carriage return
        // was refused.
        QCOMPARE(findOne(4, "bell\x07;uint8").id, quint16(2));
        QCOMPARE(findOne(4, "speed;int32").id, quint16(4));
    }

    // With no var_user.txt, nothing about the file is logged, not even a loading line.
    void userFileMissingIsSilent()
    {
        QSignalSpy log(Logger::instance(), &Logger::signalOnLogAppend);
        makeServer();
        for (const QList<QVariant> &line : log)
            QVERIFY(!line.first().toString().contains("var_user.txt"));
    }

    void userNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        // A refused name gives the all-zero result with provider 4 kept.
        QTest::addColumn<int>("type");  // 0: refused
        QTest::addColumn<int>("size");

        // Type codes run from 1 (int8) to 12 (data). Fixed types ignore a positive size field
        // (x;int32;99 stays 4) but refuse 0, a negative size or text. String and data need a size,
        // and data takes at most 65525.
        const struct { const char *name; int type; int size; } rows[] = {
            {"v;int8", 1, 1},       {"v;uint8", 2, 1},       {"v;int16", 3, 2},         {"v;uint16", 4, 2},
            {"v;int32", 5, 4},      {"v;uint32", 6, 4},      {"v;int64", 7, 8},         {"v;uint64", 8, 8},
            {"v;float", 9, 4},      {"v;double", 10, 8},     {"v;string;16", 11, 16},   {"v;data;3", 12, 3},
            {"v;Double", 10, 8},    {";int8", 1, 1},         {"x;int32;4", 5, 4},       {"x;int32;99", 5, 4},
            {"x; int32 ;1;more", 5, 4}, {"x;data; 7 ", 12, 7}, {"x;data;65525", 12, 65525},
            {"x;string;65537", 11, 1},  // the size is kept as 16 bits
            {"name;string", 0, 0},  {"name;string;0", 0, 0}, {"x;int32;0", 0, 0},      {"x;int32;abc", 0, 0},
            {"x;bool", 0, 0},       {"x", 0, 0},             {"x;", 0, 0},              {"x; ;4", 0, 0},
            {"x;data;65526", 0, 0}, {"x;string;65536", 0, 0}, {"x;int8;-1", 0, 0},      {"", 0, 0},
        };
        for (const auto &row : rows)
            QTest::newRow(*row.name ? row.name : "(empty)") << QByteArray(row.name) << row.type << row.size;
    }

    // Each row runs on a fresh server, so an accepted name always gets id 1 with access 3.
    void userNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, type);
        QFETCH(int, size);
        const Client::FindResult result = findOne(4, name);
        if (type == 0)
            QCOMPARE(result, (Client::FindResult{4, 0, 0, 0, 0}));
        else
            QCOMPARE(result, (Client::FindResult{4, 1, quint8(type), quint16(size), 3}));
    }

    void userValuesRoundTrip()
    {
        QCOMPARE(findOne(4, "text;string;16").id, quint16(1));
        QCOMPARE(findOne(4, "n;int16").id, quint16(2));
        // The string keeps its inner NUL and its padding, byte for byte.
        const QByteArray text = QByteArray("ab\0cd", 5) + QByteArray(11, '\0');
        QCOMPARE(serve(Client::writeFrame({{4, 1, text}, {4, 2, hex("34 12")}})), hex("06 00 00 00 0A 00"));
        // Values come back in the order asked, not the order written: 0x18 = 24 = 5 + 2 + 16 + 1.
        QCOMPARE(serve(Client::readFrameRequest({{4, 2, {}}, {4, 1, {}}})),
                 hex("18 00 00 00 08 34 12") + text + hex("00"));
    }

    void userRegistryRefusesWhenFull()
    {
        // Info level for the bulk registrations; it is set back to All at the end.
        Logger::instance()->level = Logger::Info;
        auto *user = static_cast<VarServerUser *>(m_server->provider(VarServer::ProviderUser));
        // find with no reply buffer still registers the name.
        for (int i = 1; i <= 65535; ++i)
            QVERIFY(user->find(QByteArray("v" + QByteArray::number(i) + ";int8").constData(), nullptr));
        // 65535 is the last id. A new name then gets id 0, while known names are still found.
        QCOMPARE(findOne(4, "v65535;int8").id, quint16(65535));
        QCOMPARE(findOne(4, "one;int8").id, quint16(0));
        QCOMPARE(findOne(4, "v1;int8").id, quint16(1));

        makeServer();
        user = static_cast<VarServerUser *>(m_server->provider(VarServer::ProviderUser));
        // The number of 65525-byte data variables that fit under the total value limit. One more
        // is refused, yet a one-byte int8 still fits and takes the next id.
        const qint64 fitting = VarServerUser::MaxTotalValueBytes / 65525;
        for (qint64 i = 1; i <= fitting; ++i)
            QVERIFY(user->find(QByteArray("d" + QByteArray::number(i) + ";data;65525").constData(), nullptr));
        QCOMPARE(findOne(4, "another;data;65525").id, quint16(0));
        QCOMPARE(findOne(4, "small;int8").id, quint16(fitting + 1));
        Logger::instance()->level = Logger::All;
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstVarServer)
#include "tst_varserver.moc"
