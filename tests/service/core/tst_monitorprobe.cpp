// The monitoring probe: what it registers and when it publishes its block.
#include "catalog/FakeVarServer.h"

#include "catalog/VarClient.h"
#include "catalog/VarNode.h"
#include "catalog/VarRecord.h"
#include "service/core/MonitorProbe.h"

#include <QDateTime>
#include <QTest>

#include <cstddef>

namespace {

// Provider number under which the fake server defines each probe name; the same value reads the
// stored block back.
constexpr quint8 Mon = 2;

// Reads the block the probe last wrote by copying the fake server's stored value byte for byte
// into a MonitorBlock, so the name must be defined with at least sizeof(MonitorBlock) bytes, as
// both tests do with 83.
MonitorBlock sentBlock(FakeVarServer &server, const QByteArray &name)
{
    MonitorBlock block;
    std::memcpy(&block, server.var(Mon, name).value.constData(), sizeof block);
    return block;
}

} // namespace

class TstMonitorProbe : public QObject
{
    Q_OBJECT

private slots:
    void blockLayoutIsTheWireLayout()
    {
        // The offsets fix a packed layout: the name fills bytes 0 to 63, three one-byte fields
        // follow, count, period, txSize and rxSize take two bytes each, and stamp takes the last
        // eight bytes, 75 to 82.
        QCOMPARE(sizeof(MonitorBlock), size_t(83));
        QCOMPARE(offsetof(MonitorBlock, kind), size_t(64));
        QCOMPARE(offsetof(MonitorBlock, state), size_t(65));
        QCOMPARE(offsetof(MonitorBlock, subKind), size_t(66));
        QCOMPARE(offsetof(MonitorBlock, count), size_t(67));
        QCOMPARE(offsetof(MonitorBlock, period), size_t(69));
        QCOMPARE(offsetof(MonitorBlock, txSize), size_t(71));
        QCOMPARE(offsetof(MonitorBlock, rxSize), size_t(73));
        QCOMPARE(offsetof(MonitorBlock, stamp), size_t(75));
    }

    void unregisteredProbeIgnoresEverything()
    {
        // With no registerVar call the probe has no handle, so ticks, rates and pings leave count
        // and stamp at zero, while setState still changes the local block.
        MonitorProbe probe;
        probe.tick(true);
        probe.setRate(10);
        probe.ping();
        QVERIFY(!probe.handle());
        QCOMPARE(int(probe.block().count), 0);
        QCOMPARE(quint64(probe.block().stamp), quint64(0));
        probe.setState(3);
        QCOMPARE(int(probe.block().state), 3);
    }

    void registersAndPublishesOnceRegistered()
    {
        VarClient &client = *VarClient::instance();
        FakeVarServer server;
        const QByteArray name = "reg;Velmora|Service|1.0.0.0|VarClient|Network|";
        server.define(Mon, name, VarType::Data, 83, VarAccess::Write);

        MonitorProbe probe;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        probe.registerVar(2, 6, QStringLiteral("Velmora"), QStringLiteral("Service"), QStringLiteral("1.0.0.0"),
                          QStringLiteral("VarClient"), QStringLiteral("Network"));
        // The handle is the catalog node named "mon:" followed by the whole registration name,
        // "reg;" included.
        QCOMPARE(probe.handle(), client.getVarNode(QStringLiteral("mon:") + QString::fromUtf8(name)));
        // The block keeps the name without its four-character "reg;" prefix.
        QCOMPARE(QByteArray(probe.block().name), name.mid(4));
        QCOMPARE(int(probe.block().state), 1);

        // The block published at registration travels once the name is registered.
        QVERIFY(server.turn(client));
        MonitorBlock sent = sentBlock(server, name);
        QCOMPARE(QByteArray(sent.name), name.mid(4));
        QCOMPARE(int(sent.kind), 2);
        QCOMPARE(int(sent.subKind), 6);
        QVERIFY(qint64(sent.stamp) >= before);

        // Ticks within a second only count; a forced tick publishes the count at once.
        for (int i = 0; i < 5; ++i)
            probe.tick();
        // Five ticks inside the same second publish nothing, which the empty write list after the
        // next turn shows.
        server.writes.clear();
        QVERIFY(server.turn(client));
        QVERIFY(server.writes.isEmpty());
        probe.block().txSize = 123;
        probe.block().rxSize = 45;
        // The forced tick adds one to the five counted, so the block goes out with a count of 6
        // and the sizes set just before.
        probe.tick(true);
        QVERIFY(server.turn(client));
        sent = sentBlock(server, name);
        QCOMPARE(int(sent.count), 6);
        QCOMPARE(int(sent.txSize), 123);
        QCOMPARE(int(sent.rxSize), 45);

        // A rate of 8 publishes count 8 and period 125, which is 1000 / 8; a rate of 0 publishes
        // count 0.
        probe.setRate(8);
        QVERIFY(server.turn(client));
        QCOMPARE(int(sentBlock(server, name).count), 8);
        QCOMPARE(int(sentBlock(server, name).period), 125);
        probe.setRate(0);
        QVERIFY(server.turn(client));
        QCOMPARE(int(sentBlock(server, name).count), 0);

        // Changing the state clears the sizes and the period in the local block.
        probe.setState(3);
        QCOMPARE(int(probe.block().txSize), 0);
        QCOMPARE(int(probe.block().period), 0);
    }

    void tickingEveryTenMillisecondsCountsAboutOneHundred()
    {
        VarClient &client = *VarClient::instance();
        FakeVarServer server;
        const QByteArray name = "reg;Velmora|Rate|1|a|b|";
        server.define(Mon, name, VarType::Data, 83, VarAccess::Write);
        MonitorProbe probe;
        probe.registerVar(1, 5, QStringLiteral("Velmora"), QStringLiteral("Rate"), QStringLiteral("1"),
                          QStringLiteral("a"), QStringLiteral("b"));
        QVERIFY(server.turn(client));
        // The registration write is cleared so the loop stops at the first block published after
        // ticking starts.
        server.writes.clear();
        QElapsedTimer timer;
        timer.start();
        // Ticks about every 10 ms until the probe publishes by itself or 3 s pass.
        while (server.writes.isEmpty() && timer.elapsed() < 3000) {
            probe.tick();
            QVERIFY(server.turn(client));
            QThread::msleep(10);
        }
        const int count = sentBlock(server, name).count;
        // At 10 ms per tick about 100 fit in a second; the lower bound leaves room for sleeps that
        // run long.
        QVERIFY2(count >= 50 && count <= 101, qPrintable(QString::number(count)));
        QVERIFY(sentBlock(server, name).period >= 9);
    }
};

QTEST_GUILESS_MAIN(TstMonitorProbe)
#include "tst_monitorprobe.moc"
