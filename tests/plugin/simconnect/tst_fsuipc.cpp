// The "fsuipc:" domain and the instructor's push-back, with the plug-in
// program and the simulator stand-in as separate processes: values at FSUIPC
// offsets go both ways in one exchange per request, the link comes back by
// itself, and bad sizes or spoiled answers end only their own request.
#include "SimRig.h"

#include <QElapsedTimer>

#include <cstring>

using namespace SimRigTools;
using Client = VarProtocolClient;

namespace {

constexpr quint8 Universal = 3;
constexpr quint8 Fsuipc = 5;
const QString RetryLine = QStringLiteral("VarServer/Fsuipc, FSUIPC retry connect.");
const QString FailedLine = QStringLiteral("VarServer/Fsuipc, FSUIPC exchange failed");
const QString RefusedLine = QStringLiteral("VarServer/Fsuipc, FSUIPC refused the transfer");

template <typename T>
QByteArray bytes(T v)
{
    QByteArray b(int(sizeof v), '\0');
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Lines of a kind a period of `elapsedMs` may hold when each comes at most once per `periodMs`.
bool atMostOncePer(int lines, qint64 elapsedMs, qint64 periodMs)
{
    return lines >= 1 && lines <= elapsedMs / periodMs + 1;
}

} // namespace

class TstFsuipc : public QObject
{
    Q_OBJECT

    SimRig *m_rig = nullptr;
    Client m_client;
    quint16 m_u32 = 0;   // "3130;U32"
    quint16 m_s16 = 0;   // "0BC8;S16"

    QString fsuipc(const QStringList &words) { return m_rig->simctl(QStringList{QStringLiteral("fsuipc")} + words); }

    // Reads every 100 ms for `ms`: every value must be zero. Returns the retry lines written meanwhile.
    static int readWhileAway(SimRig &rig, Client &client, quint16 id, int ms, qint64 *elapsed, int *reads)
    {
        const int before = rig.count(RetryLine);
        QElapsedTimer clock;
        clock.start();
        *reads = 0;
        while (clock.elapsed() < ms) {
            bool ok = false;
            const QByteArray value = client.read({{Fsuipc, id, {}}}, &ok);
            if (!ok || value != QByteArray(4, '\0'))
                return -1;
            ++*reads;
            QTest::qWait(100);
        }
        *elapsed = clock.elapsed();
        QTest::qWait(200);
        return rig.count(RetryLine) - before;
    }

private slots:
    void initTestCase()
    {
        m_rig = new SimRig;
        QVERIFY(m_rig->startServing(m_client));
        // The provider opened its link at start.
        QVERIFY(m_rig->plugin.waitForOutput(QStringLiteral("VarServer/Fsuipc, FSUIPC connected.")));
        m_u32 = m_client.findOne(Fsuipc, "3130;U32").id;
        m_s16 = m_client.findOne(Fsuipc, "0BC8;S16").id;
        QVERIFY(m_u32 && m_s16 && m_u32 != m_s16);
    }

    void cleanupTestCase()
    {
        m_client.close();
        delete m_rig;
    }

    void findsNameOffsetsTypesAndSizes()
    {
        QCOMPARE(m_client.findOne(Fsuipc, "3130;U32"), (Client::FindResult{Fsuipc, m_u32, 6, 4, 3}));
        QCOMPARE(m_client.findOne(Fsuipc, "3130;ASCIIZ;24").type, quint8(11));
        QCOMPARE(m_client.findOne(Fsuipc, "3130;u32").size, quint16(4));
        QVERIFY(m_client.findOne(Fsuipc, "3130;u32").id != m_u32);
        for (const char *refused : {"0;U8", "10000;U8", "3130;U64", "3130"})
            QCOMPARE(m_client.findOne(Fsuipc, refused), (Client::FindResult{Fsuipc, 0, 0, 0, 0}));
        QVERIFY(m_rig->plugin.waitForOutput(QStringLiteral("on register %1, offset:0x3130, size:4").arg(m_u32)));
    }

    void valuesSetInTheSimulatorAreRead()
    {
        QCOMPARE(fsuipc({"set", "3130", "78563412"}), QString());
        QCOMPARE(m_client.read({{Fsuipc, m_u32, {}}}), bytes<quint32>(0x12345678));
        fsuipc({"set", "3C00", "56454c2034320000ffff"});
        const quint16 text = m_client.findOne(Fsuipc, "3C00;ASCIIZ;8").id;
        QCOMPARE(m_client.read({{Fsuipc, text, {}}}), QByteArray("VEL 42\0\0", 8));
    }

    void writesReachTheStoreBeforeTheReply()
    {
        QVERIFY(m_client.write({{Fsuipc, m_s16, bytes<qint16>(-2)}}));
        QCOMPARE(fsuipc({"get", "0BC8", "2"}), QStringLiteral("feff"));
        QVERIFY(m_client.write({{Fsuipc, m_s16, bytes<qint16>(300)}, {Fsuipc, m_u32, bytes<quint32>(7)}}));
        QCOMPARE(fsuipc({"get", "0BC8", "2"}) + fsuipc({"get", "3130", "4"}), QStringLiteral("2c0107000000"));
    }

    // Two FSUIPC items around a catalogue item: one exchange, after all three, values in request order.
    void aMixedReadIsOneExchange()
    {
        fsuipc({"set", "3130", "efbeadde"});
        fsuipc({"set", "0BC8", "3412"});
        fsuipc({"log", "--clear"});
        bool ok = false;
        const QByteArray values = m_client.read({{Fsuipc, m_u32, {}}, {Universal, 782, {}}, {Fsuipc, m_s16, {}}}, &ok);
        QVERIFY(ok);
        QCOMPARE(values, bytes<quint32>(0xDEADBEEF) + bytes<quint8>(1) + bytes<quint16>(0x1234));
        QCOMPARE(fsuipc({"log"}), QStringLiteral("read 3130 4; read 0BC8 2"));
        // A request without FSUIPC items needs no exchange.
        QCOMPARE(m_client.read({{Universal, 782, {}}}), bytes<quint8>(1));
        QCOMPARE(fsuipc({"log"}), QStringLiteral("read 3130 4; read 0BC8 2"));
    }

    void pushBackWritesItsCodeToFsuipc_data()
    {
        QTest::addColumn<quint8>("command");
        QTest::addColumn<QString>("stored");
        QTest::newRow("2 stops") << quint8(2) << "00000000";
        QTest::newRow("0 pushes back") << quint8(0) << "03000000";
        QTest::newRow("1 turns left") << quint8(1) << "01000000";
        QTest::newRow("3 turns right") << quint8(3) << "02000000";
    }
    void pushBackWritesItsCodeToFsuipc()
    {
        QFETCH(quint8, command);
        QFETCH(QString, stored);
        QCOMPARE(m_client.findOne(Universal, "uni.instructor.push_back.value"), (Client::FindResult{3, 800, 2, 1, 3}));
        fsuipc({"set", "31F4", "ffffffff"});
        fsuipc({"log", "--clear"});
        QVERIFY(m_client.write({{Universal, 800, bytes<quint8>(command)}}));
        QCOMPARE(m_client.read({{Universal, 800, {}}}), bytes<quint8>(command));
        QCOMPARE(fsuipc({"get", "31F4", "4"}), stored);
        QCOMPARE(fsuipc({"log"}), QStringLiteral("write 31F4 ") + stored);
    }

    void pushBackOutsideTheCodesIsOnlyStored()
    {
        fsuipc({"set", "31F4", "ffffffff"});
        fsuipc({"log", "--clear"});
        QVERIFY(m_client.write({{Universal, 800, bytes<quint8>(7)}}));
        QCOMPARE(m_client.read({{Universal, 800, {}}}), bytes<quint8>(7));
        QCOMPARE(fsuipc({"get", "31F4", "4"}), QStringLiteral("ffffffff"));
        QCOMPARE(fsuipc({"log"}), QString());
    }

    // Nothing outside a buffer: a value that cannot fit the reply ends the request after the items
    // before it; transfers outside the offset space or the exchange's area are refused with one
    // line per 10 s; a write whose value the frame does not hold ends the request.
    void badSizesEndOnlyTheirRequest()
    {
        fsuipc({"set", "3130", "78563412"});
        const Client::FindResult huge = m_client.findOne(Fsuipc, "3130;BYTES;65535");
        QCOMPARE(huge, (Client::FindResult{Fsuipc, huge.id, 12, 65535, 3}));
        bool ok = false;
        QCOMPARE(m_client.read({{Fsuipc, m_u32, {}}, {Fsuipc, huge.id, {}}, {Fsuipc, m_u32, {}}}, &ok),
                 bytes<quint32>(0x12345678));
        QVERIFY(ok);

        QElapsedTimer clock;
        clock.start();
        const int refusedBefore = m_rig->count(RefusedLine);
        const quint16 pastEnd = m_client.findOne(Fsuipc, "FFFF;U32").id;
        const quint16 wide = m_client.findOne(Fsuipc, "0100;BYTES;40000").id;
        QVERIFY(pastEnd && wide);
        fsuipc({"set", "FFFF", "7f"});
        fsuipc({"set", "0100", "00000000"});
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_client.read({{Fsuipc, pastEnd, {}}, {Fsuipc, m_u32, {}}}),
                     bytes<quint32>(0) + bytes<quint32>(0x12345678));
            QVERIFY(m_client.write({{Fsuipc, wide, QByteArray(40000, 'x')}}));
        }
        QCOMPARE(fsuipc({"get", "0100", "4"}), QStringLiteral("00000000"));
        QTest::qWait(200);
        QVERIFY(atMostOncePer(m_rig->count(RefusedLine) - refusedBefore, clock.elapsed(), 10000));

        // One byte of a four-byte value, then the list's end: the frame does not hold the value.
        QVERIFY(m_client.write({{Fsuipc, m_u32, QByteArray("\x01", 1)}}));
        QCOMPARE(fsuipc({"get", "3130", "4"}), QStringLiteral("78563412"));
        QCOMPARE(m_client.read({{Fsuipc, m_u32, {}}}), bytes<quint32>(0x12345678));
    }

    // An answer cut short, broken off or with an impossible length fills nothing: the FSUIPC items
    // read zero, the other items keep their values, one line per 10 s, and the link comes back.
    void spoiledAnswersEndCleanly()
    {
        fsuipc({"set", "3130", "78563412"});
        const int failedBefore = m_rig->count(FailedLine);
        QElapsedTimer clock;
        clock.start();
        for (const char *fault : {"short", "drop", "oversize"}) {
            QCOMPARE(fsuipc({"fault", fault}), QString());
            bool ok = false;
            QCOMPARE(m_client.read({{Fsuipc, m_u32, {}}, {Universal, 782, {}}}, &ok),
                     bytes<quint32>(0) + bytes<quint8>(1));
            QVERIFY(ok);
            QVERIFY2(waitFor([&] { return m_client.read({{Fsuipc, m_u32, {}}}) == bytes<quint32>(0x12345678); }, 8000),
                     fault);
        }
        QTest::qWait(200);
        QVERIFY(atMostOncePer(m_rig->count(FailedLine) - failedBefore, clock.elapsed(), 10000));
    }

    void switchedOffRetriesAtMostEveryTwoSeconds()
    {
        fsuipc({"set", "3130", "78563412"});
        QCOMPARE(fsuipc({"off"}), QString());
        qint64 elapsed = 0;
        int reads = 0;
        const int retries = readWhileAway(*m_rig, m_client, m_u32, 4500, &elapsed, &reads);
        QVERIFY2(atMostOncePer(retries, elapsed, 2000), qPrintable(QString::number(retries)));
        QVERIFY(reads >= 3 * retries);
        // Finds do not need FSUIPC.
        QCOMPARE(m_client.findOne(Fsuipc, "0238;U8").type, quint8(2));
        QCOMPARE(fsuipc({"on"}), QString());
        QVERIFY(waitFor([&] { return m_client.read({{Fsuipc, m_u32, {}}}) == bytes<quint32>(0x12345678); }, 8000));
    }

    void withoutStandinRetriesAtMostEveryTwoSeconds()
    {
        SimRig alone;
        alone.linkState = QStringLiteral("3");
        QVERIFY(alone.startPlugin());
        QVERIFY(alone.plugin.waitForOutput(QStringLiteral("VarServer/Fsuipc, FSUIPC not connected or not found.")));
        Client client;
        QVERIFY(client.connectTo(alone.port));
        const Client::FindResult found = client.findOne(Fsuipc, "3130;U32");
        QCOMPARE(found, (Client::FindResult{Fsuipc, 1, 6, 4, 3}));
        qint64 elapsed = 0;
        int reads = 0;
        const int retries = readWhileAway(alone, client, found.id, 4500, &elapsed, &reads);
        QVERIFY2(atMostOncePer(retries, elapsed, 2000), qPrintable(QString::number(retries)));
        QVERIFY(reads >= 3 * retries);
        // The push-back byte is still kept.
        QVERIFY(client.write({{Universal, 800, bytes<quint8>(2)}}));
        QCOMPARE(client.read({{Universal, 800, {}}}), bytes<quint8>(2));
    }
};

QTEST_GUILESS_MAIN(TstFsuipc)
#include "tst_fsuipc.moc"
