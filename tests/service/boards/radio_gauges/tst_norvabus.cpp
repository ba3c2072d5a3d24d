// A Norva on TCP as the RS-485 master of two gauge boards: the Norva's own
// driver identifies it and runs its cycle, the bus behind it finds both slaves,
// and each slave step comes between two of the Norva's own steps.
#include "GaugeBusFixture.h"

#include "common/NetTcpServer.h"
#include "common/NetUdpServer.h"
#include "service/boards/norva/Driver.h"

#include <QtTest>

using namespace GaugeTest;

namespace {

// Commands of the Norva's own cycle (not routed).
bool isNorvaCycle(const BoardRequest &r)
{
    const int byte0 = headerByte(r, 0);
    return byte0 != 3 && byte0 != 4 && (r.command == 34 || r.command == 30 || r.command == 33);
}

} // namespace

class TstNorvaBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bothSlavesFoundAndPolledBetweenTheNorvaSteps();
    void silentMasterEndsItsSessionAndIsFoundAgain_data();
    void silentMasterEndsItsSessionAndIsFoundAgain();

private:
    std::unique_ptr<DevTestFolder> m_folder;
};

void TstNorvaBus::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    GaugeDrivers::registerModels();
    // The Norva's own driver, not the fixture's stand-in master.
    DevNorva_v2_00::Driver::registerModel();
}

void TstNorvaBus::bothSlavesFoundAndPolledBetweenTheNorvaSteps()
{
    GaugeBusRig rig(*m_folder);
    QVERIFY(rig.start());
    QVERIFY(rig.seedMoving(3, 9));
    QVERIFY(rig.seedMoving(4, 200));
    EmulatedBoard *master = rig.startMaster({slaveAt(9), slaveAt(200, 4)});
    const QString conn = QStringLiteral("Velmora/Services/Devices/DevServerNetTcp/DevServerNetTcpConn");
    const QString bus = conn + QStringLiteral("/DevServerBus485");
    QVERIFY(rig.waitLine(conn + QStringLiteral(", device found: NORVA v2.00")));
    QVERIFY(rig.waitLine(bus + QStringLiteral(", device found: Quelt v1.00, address:   9, id: 0")));
    QVERIFY(rig.waitLine(bus + QStringLiteral(", device found: Brimmet v1.00, address: 200, id: 1")));

    // Both moving scripts write frames: the slaves are in their cycles.
    QVERIFY(BoardTest::waitCommand(master->slaveEngine(9), 31, 0, 15000));
    QVERIFY(BoardTest::waitCommand(master->slaveEngine(200), 31, 0, 15000));
    const QList<BoardRequest> all = master->engine()->requests();

    // After the last probe: the Norva, a slave, the Norva, the other slave, ...
    int start = -1;
    for (int i = 0; i < all.size(); ++i)
        if (headerByte(all[i], 0) == 3 && headerByte(all[i], 2) == 254 && all[i].command == 1)
            start = i + 1;
    QVERIFY(start > 0);
    const QList<BoardRequest> after = all.mid(start);
    const QList<int> order = turns(after);
    QVERIFY2(order.size() >= 12, qPrintable(QString::number(order.size())));
    for (int i = 0; i + 1 < order.size(); ++i)
        QVERIFY2(order[i] == 0 || order[i + 1] == 0, qPrintable(QStringLiteral("two slave steps in a row at %1").arg(i)));
    QList<int> slaves;
    for (int who : order)
        if (who != 0)
            slaves << who;
    for (int i = 0; i + 1 < slaves.size(); ++i)
        QVERIFY(slaves[i] != slaves[i + 1]);

    // The Norva's own steps in between are its cycle, not only its setup.
    int cycle = 0;
    for (const BoardRequest &r : after)
        cycle += isNorvaCycle(r) ? 1 : 0;
    QVERIFY2(cycle >= 3, qPrintable(QString::number(cycle)));
}

void TstNorvaBus::silentMasterEndsItsSessionAndIsFoundAgain_data()
{
    QTest::addColumn<int>("transport");
    QTest::newRow("udp") << int(EmulatedBoard::Udp);
    QTest::newRow("tcp") << int(EmulatedBoard::Tcp);
}

// A Norva that stops answering while its bus is probed: the discovery pauses
// after a few probes, the Norva's next steps find it silent and its session
// closes, long before the rest of the 254 addresses would have been probed.
// Once it answers again it is found again, with its slave.
void TstNorvaBus::silentMasterEndsItsSessionAndIsFoundAgain()
{
    QFETCH(int, transport);
    const bool udp = transport == EmulatedBoard::Udp;
    GaugeBusRig rig(*m_folder);
    QVERIFY(rig.start());
    EmulatedBoard *master = rig.startMaster({slaveAt(60)}, 1, EmulatedBoard::Transport(transport), 200);
    const QString conn = QStringLiteral("Velmora/Services/Devices/%1")
                             .arg(udp ? QStringLiteral("DevServerNetUdp/DevServerNetUdpConn")
                                      : QStringLiteral("DevServerNetTcp/DevServerNetTcpConn"));
    const QString bus = conn + QStringLiteral("/DevServerBus485");
    QVERIFY(rig.waitLine(conn + QStringLiteral(", device found: NORVA v2.00")));
    QVERIFY(rig.waitRouted(5, 1));
    BoardFault silent;
    silent.kind = BoardFault::Silent;
    silent.count = 0;
    master->engine()->addFault(silent);

    QVERIFY(rig.waitLine(conn + QStringLiteral(", device closed: NORVA v2.00"), 10000));
    QVERIFY(rig.log->contains(bus + QStringLiteral(", no reply from the master since address")));
    QVERIFY(rig.log->contains(QStringLiteral(": discovery paused.")));
    QVERIFY(!rig.log->contains(QStringLiteral("device found: Quelt v1.00")));
    const auto live = [&rig, udp] {
        return udp ? rig.devices->udpServer()->listener()->sessionsLive()
                   : rig.devices->tcpServer()->listener()->sessionsLive();
    };
    QTRY_COMPARE_WITH_TIMEOUT(live(), qint64(0), 5000);

    master->engine()->clearFaults();
    if (udp)
        master->announce();
    QVERIFY(rig.waitLine(bus + QStringLiteral(", device found: Quelt v1.00, address:  60, id: 0")));
    QCOMPARE(live(), qint64(1));
}

QTEST_GUILESS_MAIN(TstNorvaBus)
#include "tst_norvabus.moc"
