// The variable link against the real plug-in program, over TCP: registration,
// writes and reads, the monitoring registration, and recovery when the plug-in
// is killed and started again.
#include "catalog/VarClient.h"
#include "catalog/VarNode.h"
#include "catalog/VarRecord.h"
#include "service/core/MonitorProbe.h"
#include "service/core/NetTcpVarClient.h"
#include "support/ChildProcess.h"
#include "support/TestPorts.h"
#include "support/TestTree.h"
#include "support/VarProtocolClient.h"

#include <QTest>

#include <cstring>

namespace {

// The name of the plug-in executable, looked up in the test tree for both the first start and the
// restart.
const QString Program = QStringLiteral("VePluginFS2020");
// Provider numbers for the peer's find, read and write: User for the "user:" variables and Mon for
// the monitoring block.
constexpr quint8 User = 4;
constexpr quint8 Mon = 2;

// The raw in-memory bytes of the value in host byte order, which is how the peer's reads are
// compared; bytesOf<qint16>(-1234) gives 2 bytes, for example.
template <typename T> QByteArray bytesOf(T value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

quint16 freePort()
{
    return TestPorts::freePort();
}

// One variable of every type, its value as the link writes it and as a
// second client writes it back.
struct Case
{
    QByteArray name;      // after "user:"
    QByteArray written;   // set through the typed setter below
    QByteArray echoed;    // written by the other client, read through the getter
    // Calls the node's typed setter with the value whose bytes are in written.
    std::function<void(VarNode *)> set;
    // Reads the node through its typed getter and returns bytes that can be compared with echoed.
    std::function<QByteArray(VarNode *)> get;
};

QList<Case> cases()
{
    // A name is "name;type", with a size added for string and data. The string getter pads with
    // NUL bytes to 8, so "xyz" compares equal to the 8-byte echoed value.
    return {
        {"lk.i8;int8", bytesOf<qint8>(-5), bytesOf<qint8>(7), [](VarNode *n) { n->setInt8(-5); },
         [](VarNode *n) { return bytesOf(n->getInt8()); }},
        {"lk.u8;uint8", bytesOf<quint8>(250), bytesOf<quint8>(3), [](VarNode *n) { n->setUInt8(250); },
         [](VarNode *n) { return bytesOf(n->getUInt8()); }},
        {"lk.i16;int16", bytesOf<qint16>(-1234), bytesOf<qint16>(77), [](VarNode *n) { n->setInt16(-1234); },
         [](VarNode *n) { return bytesOf(n->getInt16()); }},
        {"lk.u16;uint16", bytesOf<quint16>(65000), bytesOf<quint16>(1), [](VarNode *n) { n->setUInt16(65000); },
         [](VarNode *n) { return bytesOf(n->getUInt16()); }},
        {"lk.i32;int32", bytesOf<qint32>(-100000), bytesOf<qint32>(5), [](VarNode *n) { n->setInt32(-100000); },
         [](VarNode *n) { return bytesOf(n->getInt32()); }},
        {"lk.u32;uint32", bytesOf<quint32>(4000000000u), bytesOf<quint32>(9), [](VarNode *n) { n->setUInt32(4000000000u); },
         [](VarNode *n) { return bytesOf(n->getUInt32()); }},
        {"lk.i64;int64", bytesOf<qint64>(-1LL << 40), bytesOf<qint64>(11), [](VarNode *n) { n->setInt64(-1LL << 40); },
         [](VarNode *n) { return bytesOf(n->getInt64()); }},
        {"lk.u64;uint64", bytesOf<quint64>(1ULL << 63), bytesOf<quint64>(13), [](VarNode *n) { n->setUInt64(1ULL << 63); },
         [](VarNode *n) { return bytesOf(n->getUInt64()); }},
        {"lk.f;float", bytesOf(2.5f), bytesOf(-0.5f), [](VarNode *n) { n->setFloat(2.5f); },
         [](VarNode *n) { return bytesOf(n->getFloat()); }},
        {"lk.d;double", bytesOf(1e100), bytesOf(-3.75), [](VarNode *n) { n->setDouble(1e100); },
         [](VarNode *n) { return bytesOf(n->getDouble()); }},
        {"lk.s;string;8", QByteArray("abc\0\0\0\0\0", 8), QByteArray("xyz\0\0\0\0\0", 8),
         [](VarNode *n) { n->setString(QStringLiteral("abc")); },
         [](VarNode *n) { return n->getString().toUtf8().leftJustified(8, '\0'); }},
        {"lk.b;data;5", QByteArray("\x01\x02\x03\x04\x05", 5), QByteArray("\x09\x08\x07\x06\x05", 5),
         [](VarNode *n) { quint16 l = 5; n->setData("\x01\x02\x03\x04\x05", l); },
         [](VarNode *n) { QByteArray b(5, '\0'); quint16 l = 5; n->getData(b.data(), l); return b; }},
    };
}

// One plug-in process, listening on a free port, with TMPDIR set to the test tree's root.
struct Plugin
{
    TestTree tree;
    ChildProcess process;
    // Chosen once, when the Plugin is made; the restart in the second test reuses it, so the link
    // reconnects to the same port.
    quint16 port = freePort();

    bool start()
    {
        process.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(port));
        process.setEnv(QStringLiteral("VE_TEST_LINK_STATE"), QStringLiteral("3"));
        process.setEnv(QStringLiteral("TMPDIR"), tree.root());
        // True only when the tree is valid, the process started in the bin folder and the
        // listening line appeared within 10 s.
        return tree.isValid() && process.start(tree.program(Program), {}, tree.binDir())
               && process.waitForOutput(QStringLiteral("[server] is listening at"), 10000);
    }
};

// What another client of the plug-in reads under `name`; empty when unknown.
QByteArray readAsPeer(quint16 port, quint8 provider, const QByteArray &name)
{
    // Opens a new connection on every call. The result is empty when the connection fails, the
    // name is unknown (id 0) or the read fails.
    VarProtocolClient peer;
    if (!peer.connectTo(port))
        return {};
    const VarProtocolClient::FindResult found = peer.findOne(provider, name);
    if (!found.id)
        return {};
    bool ok = false;
    // Reads one item, given as provider, id and an empty value.
    const QByteArray value = peer.read({{provider, found.id, {}}}, &ok);
    return ok ? value : QByteArray();
}

bool writeAsPeer(quint16 port, quint8 provider, const QByteArray &name, const QByteArray &value)
{
    VarProtocolClient peer;
    if (!peer.connectTo(port))
        return false;
    const VarProtocolClient::FindResult found = peer.findOne(provider, name);
    // False when the connection fails, the name is unknown or the write fails.
    return found.id && peer.write({{provider, found.id, value}});
}

} // namespace

class TstVarLink : public QObject
{
    Q_OBJECT

private slots:
    void valuesFlowBothWaysAndTheProbeRegisters()
    {
        Plugin plugin;
        QVERIFY(plugin.start());
        VarClient *client = VarClient::instance();
        QList<Case> all = cases();
        QList<VarNode *> nodes;
        for (const Case &c : all) {
            nodes << client->getVarNode(("user:" + c.name).constData(), false);
            // The test then expects the plug-in to see these values, so writes made before the
            // link connects must be delivered once it does.
            c.set(nodes.last());   // before the link even connects
        }
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.port = plugin.port;
        link.startLink();
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), 5000);

        // Each comparison is retried until it matches or the default timeout ends, because
        // delivery is asynchronous.
        for (const Case &c : all)
            QTRY_COMPARE(readAsPeer(plugin.port, User, c.name), c.written);
        for (const Case &c : all)
            QVERIFY(writeAsPeer(plugin.port, User, c.name, c.echoed));
        for (int i = 0; i < all.size(); ++i)
            QTRY_COMPARE(all[i].get(nodes[i]), all[i].echoed);

        // The link's monitoring block reaches the plug-in about once a second.
        QByteArray block;
        // Retried for up to 5 s, reading the block again each time, until it has 83 bytes and byte
        // 75 is not zero.
        QTRY_VERIFY_WITH_TIMEOUT((block = readAsPeer(plugin.port, Mon, "read;1")).size() == 83
                                     && block.at(75) != 0, 5000);
        MonitorBlock sent;
        std::memcpy(&sent, block.constData(), sizeof sent);
        QCOMPARE(QByteArray(sent.name), QByteArray("Velmora|Service|1.0.0.0|VarClient|Network|"));
        QCOMPARE(int(sent.kind), 2);
        QCOMPARE(int(sent.subKind), 6);
        QCOMPARE(int(sent.state), 1);

        // The link is stopped, then the test waits up to 5 s for it to finish.
        link.stop();
        QVERIFY(link.wait(5000));
    }

    void recoversWhenThePluginIsKilledAndStartedAgain()
    {
        Plugin plugin;
        QVERIFY(plugin.start());
        VarClient *client = VarClient::instance();
        VarNode *counter = client->getVarNode("user:rc.counter;int32", false);
        VarNode *steps = client->getVarNode("user:rc.steps;int32", false);
        VarNode *sub = client->getVarNode("user:rc.sub;uint16", true);
        NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
        link.port = plugin.port;
        link.startLink();
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), 5000);
        // The plug-in starts from 0, so after this append it reads 2.
        steps->appendInt32(2);
        QTRY_COMPARE(readAsPeer(plugin.port, User, "rc.steps;int32"), bytesOf<qint32>(2));

        // Writes are flowing when the plug-in dies.
        for (int i = 1; i <= 50; ++i) {
            counter->setInt32(i);
            QTest::qWait(2);
        }
        plugin.process.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!client->isConnected(), 5000);
        // Once the link is down, the record's id is 0; after the reconnection it is set again, as
        // checked below.
        QCOMPARE(int(counter->record()->id), 0);
        // Made while no plug-in runs: delivered after the reconnection.
        counter->setInt32(4242);
        steps->appendInt32(3);
        // These are queued while no plug-in runs; the new plug-in ends at 0 + 3 + 4 = 7, not 2 + 3
        // + 4 = 9.
        steps->appendInt32(4);

        // The same port, environment and test tree as the first process, so the link finds it at
        // the same address.
        ChildProcess again;
        again.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(plugin.port));
        again.setEnv(QStringLiteral("VE_TEST_LINK_STATE"), QStringLiteral("3"));
        again.setEnv(QStringLiteral("TMPDIR"), plugin.tree.root());
        QVERIFY(again.start(plugin.tree.program(Program), {}, plugin.tree.binDir()));
        QVERIFY(again.waitForOutput(QStringLiteral("[server] is listening at")));
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), 5000);
        // 4242 is the last value set, so it replaces the fifty earlier writes.
        QTRY_COMPARE(readAsPeer(plugin.port, User, "rc.counter;int32"), bytesOf<qint32>(4242));
        // The new plug-in started from 0: only the steps taken while it was away.
        QTRY_COMPARE(readAsPeer(plugin.port, User, "rc.steps;int32"), bytesOf<qint32>(7));
        QVERIFY(counter->record()->id != 0);

        // Reads flow again too.
        QVERIFY(writeAsPeer(plugin.port, User, "rc.sub;uint16", bytesOf<quint16>(321)));
        // A write by another client reaches the node after the reconnection.
        QTRY_COMPARE(sub->getUInt16(), quint16(321));
        link.stop();
        QVERIFY(link.wait(5000));
    }
};

QTEST_GUILESS_MAIN(TstVarLink)
#include "tst_varlink.moc"
