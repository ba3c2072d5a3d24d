// The simulator stand-in: its state engine in this process, and simctl
// against the running program.
#include "emulators/simulator/SimState.h"
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include "platform/FsuipcWire.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QtEndian>
#include <QTest>

#include <cstring>

using namespace SimConnect;

namespace {

// Binds a state to one session id and passes the Writer's bytes to SimState::call through a
// Reader. The Reader points into args, which lives for the whole call.
struct Call {
    SimState &state;
    int session;
    SimState::Reply operator()(SimWire::Func func, const SimWire::Writer &args)
    {
        SimWire::Reader reader(args.bytes.data(), args.bytes.size());
        return state.call(session, reader, func);
    }
};

// Writes each word as a u32, in the order given.
SimWire::Writer args(std::initializer_list<quint32> words)
{
    SimWire::Writer w;
    for (quint32 v : words)
        w.u32(v);
    return w;
}

} // namespace

class TstSimStandin : public QObject
{
    Q_OBJECT

    TestTree m_tree;

    // Passes the words to simctl as given and returns its exit code, or -1 if it did not exit
    // normally. Standard error is returned untrimmed.
    int simctl(const QStringList &words, QString *out = nullptr, QString *err = nullptr)
    {
        QProcess p;
        p.start(m_tree.program(QStringLiteral("simctl")), words);
        p.waitForFinished(10000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void simctlAgainstTheProgram()
    {
        QVERIFY(m_tree.isValid());
        QString out, err;
        QCOMPARE(simctl({"get", "X"}, &out, &err), 1);
        QVERIFY(err.contains("no simulator stand-in is running"));
        QCOMPARE(simctl({}), 2);

        ChildProcess sim;
        QVERIFY(sim.start(m_tree.program(QStringLiteral("simstandin"))));
        QVERIFY(sim.waitForOutput(QStringLiteral("listening on")));
        QCOMPARE(simctl({"set", "PLANE ALTITUDE", "1500.5"}), 0);
        // The variable set as "PLANE ALTITUDE" is found as "plane altitude", and its value comes
        // back as the text that was set.
        QCOMPARE(simctl({"get", "plane altitude"}, &out), 0);
        QCOMPARE(out, QStringLiteral("1500.5"));
        QCOMPARE(simctl({"set", "ATC ID", "VEL 42"}), 0);
        QCOMPARE(simctl({"get", "ATC ID"}, &out), 0);
        QCOMPARE(out, QStringLiteral("VEL 42"));
        QCOMPARE(simctl({"get", "NOT SET"}, &out, &err), 1);
        QVERIFY(err.contains("no variable 'NOT SET'"));
        QCOMPARE(simctl({"pause", "2"}, &out, &err), 1);
        QCOMPARE(simctl({"events"}, &out), 0);
        QCOMPARE(out, QString());
        QCOMPARE(simctl({"quit"}), 0);
        QVERIFY(sim.waitForExit(5000));
        QCOMPARE(simctl({"status"}, &out, &err), 1);
    }

    // The stand-in ends with a session, an FSUIPC link and a control
    // connection still open, and one dropped a moment before: each is closed
    // as the server goes, and the program exits cleanly.
    void quitWithConnectionsOpen()
    {
        ChildProcess sim;
        QVERIFY(sim.start(m_tree.program(QStringLiteral("simstandin"))));
        QVERIFY(sim.waitForOutput(QStringLiteral("listening on")));
        const quint16 port = quint16(sim.output().section(QLatin1Char(':'), -1).trimmed().toUInt());
        QVERIFY(port);
        QTcpSocket links[4];
        // The four links open as a session, an FSUIPC link, a control connection and an unknown
        // kind.
        const quint32 magics[4] = {SimWire::kMagicSession, FsuipcWire::kMagic, SimWire::kMagicControl, 0xDEADBEEF};
        for (int i = 0; i < 4; ++i) {
            links[i].connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(links[i].waitForConnected(5000));
            // The magic goes out as four little-endian bytes, with no length in front.
            quint32 magic = qToLittleEndian(magics[i]);
            links[i].write(reinterpret_cast<const char *>(&magic), 4);
            QVERIFY(links[i].waitForBytesWritten(5000));
        }
        QVERIFY(links[3].waitForDisconnected(5000));   // an unknown kind is dropped
        QVERIFY(links[1].waitForReadyRead(5000));       // the FSUIPC link is open
        QCOMPARE(simctl({"quit"}), 0);
        QVERIFY(sim.waitForExit(10000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
    }

    // A control client that has not read its answers yet: they are more than the
    // socket buffers hold, so the last one, to quit, still waits in the stand-in
    // when its end is due, and must be written out before it ends.
    void quitAnswerReachesASlowReader()
    {
        ChildProcess sim;
        QVERIFY(sim.start(m_tree.program(QStringLiteral("simstandin"))));
        QVERIFY(sim.waitForOutput(QStringLiteral("listening on")));
        const quint16 port = quint16(sim.output().section(QLatin1Char(':'), -1).trimmed().toUInt());
        QTcpSocket link;
        // A 64 KiB read buffer keeps the client from taking in all the answers while it is still
        // writing.
        link.setReadBufferSize(1 << 16);   // takes no more while writing than a slow reader would
        link.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(link.waitForConnected(5000));
        // Each request is a frame: its payload length as four little-endian bytes, then the
        // payload.
        const auto send = [&link](const QByteArray &payload) {
            QByteArray bytes(4, '\0');
            qToLittleEndian<quint32>(quint32(payload.size()), bytes.data());
            link.write(bytes + payload);
        };
        QByteArray magic(4, '\0');
        qToLittleEndian<quint32>(SimWire::kMagicControl, magic.data());
        link.write(magic);
        // One set, then 16 gets, then quit, giving gets + 2 answers. A value this close to
        // kMaxFrame makes each get's answer almost a full frame.
        const int gets = 16;
        send("set\tBIG\t" + QByteArray(SimWire::kMaxFrame - 64, 'x'));
        for (int i = 0; i < gets; ++i)
            send("get\tBIG");
        send("quit");
        // All requests are written out before any answer is read.
        while (link.bytesToWrite() > 0)
            QVERIFY(link.waitForBytesWritten(5000));
        // The result is not checked; the wait only gives time.
        sim.waitForExit(1000);   // time for an early end to show; none is due

        QByteArray in;
        int answers = 0;
        char lastOk = 0;
        while (answers < gets + 2) {
            // Removes each whole frame from the front of in. Its first payload byte is kept as
            // lastOk, so after the loop it holds the quit answer's byte.
            if (in.size() >= 4 && quint32(in.size()) >= 4 + qFromLittleEndian<quint32>(in.constData())) {
                lastOk = in.at(4);
                in.remove(0, 4 + int(qFromLittleEndian<quint32>(in.constData())));
                ++answers;
                continue;
            }
            QVERIFY2(link.waitForReadyRead(5000), qPrintable(QStringLiteral("%1 answers came").arg(answers)));
            in += link.readAll();
        }
        QCOMPARE(lastOk, '\1');
        QVERIFY(sim.waitForExit(10000));
        QCOMPARE(sim.exitCode(), 0);
    }

    void valuesByDataType()
    {
        SimState state(QStringLiteral("Prepar3D.exe"));
        // A session is opened with a name and four zero words. Its first dispatch is a RecvOpen.
        Call call{state, state.connectSession()};
        SimWire::Writer open;
        open.text("VelmoraPlugin");
        for (int i = 0; i < 4; ++i)
            open.u32(0);
        QCOMPARE(call(SimWire::FuncOpen, open).result, S_OK);
        QCOMPARE(call(SimWire::FuncGetNextDispatch, {}).payload.size(), int(sizeof(RecvOpen)));

        // Each definition gives an id, a name, units, a data type, a zero float and UNUSED, and
        // returns the call's result.
        const auto define = [&](quint32 id, const char *name, quint32 type) {
            SimWire::Writer w;
            w.u32(id); w.text(name); w.text("units"); w.u32(type); w.f32(0); w.u32(UNUSED);
            return call(SimWire::FuncAddToDataDefinition, w).result;
        };
        QCOMPARE(define(5, "NAV VOR LATLONALT:1", DATATYPE_LATLONALT), S_OK);
        QCOMPARE(define(6, "ATC ID", DATATYPE_STRING8), S_OK);
        // A data type the state does not handle is refused with E_FAIL.
        QCOMPARE(define(7, "X", 17), E_FAIL);
        // The value is set as text with three comma-separated numbers, and the request returns it
        // as a LatLonAlt after the object-data header.
        state.setVariable(QStringLiteral("NAV VOR LATLONALT:1"), QStringLiteral("1.5, -2.25, 300"));
        QCOMPARE(call(SimWire::FuncRequestDataOnSimObjectType, args({0, 5, 0, 0})).result, S_OK);
        const QByteArray message = call(SimWire::FuncGetNextDispatch, {}).payload;
        QCOMPARE(message.size(), int(kObjectDataHeaderSize + sizeof(LatLonAlt)));
        LatLonAlt lla;
        // The data is copied out with memcpy and not read through a cast pointer into the payload.
        std::memcpy(&lla, message.constData() + kObjectDataHeaderSize, sizeof lla);
        QCOMPARE(lla.latitude, 1.5);
        QCOMPARE(lla.longitude, -2.25);
        QCOMPARE(lla.altitude, 300.0);

        // A fixed-size text written without its end is read up to its size.
        SimWire::Writer set = args({6, 0, 0, 0, 8});
        set.blob("ABCDEFGHIJKL", 12);
        QCOMPARE(call(SimWire::FuncSetDataOnSimObject, set).result, S_OK);
        QCOMPARE(state.variable(QStringLiteral("ATC ID")), QStringLiteral("ABCDEFGH"));
    }

    void scriptModuleAreas()
    {
        // Each pass uses a fresh state for one of two executables, and only the
        // FlightSimulator.exe state accepts writes to the script module area.
        for (const bool present : {false, true}) {
            SimState state(present ? QStringLiteral("FlightSimulator.exe") : QStringLiteral("Prepar3D.exe"));
            Call call{state, state.connectSession()};
            SimWire::Writer open;
            open.text("VelmoraPlugin");
            for (int i = 0; i < 4; ++i)
                open.u32(0);
            call(SimWire::FuncOpen, open);
            call(SimWire::FuncGetNextDispatch, {});
            // Names the request area 2 and the response area 3, each defined as 10 bytes.
            for (quint32 id : {2u, 3u}) {
                SimWire::Writer map;
                map.text(id == 2 ? "velmora.fsscript.request" : "velmora.fsscript.response");
                map.u32(id);
                call(SimWire::FuncMapClientDataNameToID, map);
                SimWire::Writer def = args({id, CLIENTDATAOFFSET_AUTO, 10});
                def.f32(0);
                def.u32(0);
                call(SimWire::FuncAddToClientDataDefinition, def);
            }
            QCOMPARE(call(SimWire::FuncCreateClientData, args({3, 10, 0})).result, S_OK);
            // Area 3 is created and requested under request id 3, the id the answer below must
            // carry.
            QCOMPARE(call(SimWire::FuncRequestClientData, args({3, 3, 3, 3, 0, 0, 0, 0})).result, S_OK);
            QString ignored;
            // A status value is set for the module before the request record is written.
            QVERIFY(state.control({"module", "status", "pelcor.ap.spd.status", "1"}, ignored));

            const char record[10] = {29, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            SimWire::Writer write = args({2, 2, 0, 0, 10});
            write.blob(record, 10);
            // The 10-byte record starting with 29 goes to area 2. It is accepted only when the
            // module is present.
            QCOMPARE(call(SimWire::FuncSetClientData, write).result, present ? S_OK : E_FAIL);
            const SimState::Reply answer = call(SimWire::FuncGetNextDispatch, {});
            if (!present) {
                // When it is absent, the next dispatch fails too, and the rest of the pass is
                // skipped.
                QCOMPARE(answer.result, E_FAIL);
                continue;
            }
            QCOMPARE(answer.payload.size(), int(kObjectDataHeaderSize + 10));
            RecvObjectData head;
            std::memcpy(&head, answer.payload.constData(), kObjectDataHeaderSize);
            QCOMPARE(head.header.id, DWORD(RECV_ID_CLIENT_DATA));
            QCOMPARE(head.requestId, DWORD(3));
            // The response's ten bytes are compared whole, and the module log records the
            // request's first byte, 29, with the status name.
            QCOMPARE(answer.payload.mid(kObjectDataHeaderSize), QByteArray::fromHex("1d000000000001000000"));
            QString log;
            QVERIFY(state.control({"module", "log"}, log));
            QCOMPARE(log, QStringLiteral("29 pelcor.ap.spd.status 0"));
        }
    }
};

QTEST_GUILESS_MAIN(TstSimStandin)
#include "tst_simstandin.moc"
