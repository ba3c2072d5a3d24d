// Gauge boards on the RS-485 bus end to end: the device server, the bus with
// the gauge drivers and the variable link in this process; the plug-in program,
// the simulator stand-in and the emulated master with its two gauge boards
// (boardemu) as separate processes. Simulator values set with simctl move the
// shafts and lamps in the frames the emulated boards receive.
#include "GaugeBusFixture.h"
#include "plugin/simconnect/SimRig.h"

#include "common/JsonStore.h"
#include "service/core/NetTcpVarClient.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace SimRigTools;

namespace {

// %1 becomes the tag in the parameters table and %2 the script body that follows it; the two
// device files below fill it with the tags Rpm and Heading.
const QString Script =
    QStringLiteral("parameters = { aircraft = 'E2E', tag = '%1', enabled = true, delay = 0 }\n%2");

// The inner shaft follows the engine's rpm / 10, the outer rpm / 100; lamp 1
// lights above 1000 rpm. 777 rpm gives a position that is no number, 888 rpm
// a wrong count of results: either leaves the frame as it was.
const QString QueltBody = QStringLiteral(
    "local rpm = VarNode('scvar:GENERAL ENG RPM:1;Rpm;FLOAT64', 1)\n"
    "function quelt_inner_exec()\n"
    "  local v = rpm:getValue()\n"
    "  if v == 777 then return v, 0/0, 1, 1 end\n"
    "  if v == 888 then return v, 1, 1 end\n"
    "  return v, v / 10, v > 1000 and 1 or 0, 1\n"
    "end\n"
    "function quelt_outer_exec() return rpm:getValue(), rpm:getValue() / 100 end");

// The position is the heading times ten, lamp 1 lights above 180 degrees and lamp 2 stays off; for
// example, 270.55 gives 2705.5, which the test expects to be shown as 2705.
const QString BrimmetBody = QStringLiteral(
    "local hdg = VarNode('scvar:PLANE HEADING DEGREES MAGNETIC;Degrees;FLOAT64', 1)\n"
    "function brimmet_exec() local h = hdg:getValue() return h, h * 10, h > 180 and 1 or 0, 0 end");

} // namespace

// The rig, device server, link and board program are built once in initTestCase and shared by all
// three tests, so each test starts from the simulator values and slave state that the previous one
// left.
class TstGaugeE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void simulatorValuesMoveTheShafts();
    void badResultsLeaveTheFrame();
    void stoppedSlaveComesBackWhileTheOtherMoves();

private:
    // Sends "slave <address> gauge" to the emulator program and returns its reply text, which the
    // checks match against fragments such as "outer=25 inner=250".
    QString gauge(int address) { return m_board.send({QStringLiteral("slave"), QString::number(address),
                                                      QStringLiteral("gauge")}); }
    bool waitGauge(int address, const QString &expected, int timeoutMs = 10000)
    {
        // Polls until the reply contains the fragment or the timeout, by default 10000 ms, runs
        // out.
        return waitFor([&] { return gauge(address).contains(expected); }, timeoutMs);
    }
    void set(const QString &name, const QString &value)
    {
        // Writes one simulator variable through simctl; the scripts read it through their VarNode
        // on the next poll.
        m_rig->simctl({QStringLiteral("set"), name, value});
    }

    std::unique_ptr<SimRig> m_rig;
    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    std::unique_ptr<NetTcpVarClient> m_link;
    // The emulator process; besides running it, it answers the gauge, unplug and plug commands.
    BoardTest::BoardProgram m_board;
};

void TstGaugeE2e::initTestCase()
{
    // The simulator and the plug-in must run, and the probe must see the plug-in running, before
    // the link below connects to the same port.
    m_rig = std::make_unique<SimRig>();
    QVERIFY(m_rig->startSimulator());
    QVERIFY(m_rig->startPlugin());
    VarProtocolClient probe;
    QVERIFY(probe.connectTo(m_rig->port));
    QVERIFY(m_rig->waitRunning(probe));

    m_folder = std::make_unique<DevTestFolder>();
    Logger::instance()->fileName = m_folder->root() + QStringLiteral("/service.log");
    // Each file name pairs the model name with the serial that boardemu gives that slave below,
    // GQ-17 and GB-254.
    QVERIFY(BoardTest::writeDeviceFile(
        m_folder->devicesDir() + QStringLiteral("/Quelt v1.00_GQ-17.json"),
        {{QStringLiteral("quelt"), Script.arg(QStringLiteral("Rpm"), QueltBody)}}));
    QVERIFY(BoardTest::writeDeviceFile(
        m_folder->devicesDir() + QStringLiteral("/Brimmet v1.00_GB-254.json"),
        {{QStringLiteral("brimmet"), Script.arg(QStringLiteral("Heading"), BrimmetBody)}}));

    Config *config = Config::instance();
    // Port 0 lets the system pick a free port, which is read back through listenPort and handed to
    // boardemu.
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    // The models are registered before Devices starts, so the slaves found on the bus get their
    // drivers.
    GaugeDrivers::registerModels();
    m_root = std::make_unique<TreeNode>(nullptr);
    m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
    m_devices->start();
    QVERIFY(m_devices->tcpServer()->listenPort() != 0);

    m_link = std::make_unique<NetTcpVarClient>(22, QStringLiteral("1.0.0.0"));
    m_link->port = m_rig->port;
    m_link->startLink();

    m_board.process().setEnv(QStringLiteral("TMPDIR"), m_rig->tree.root());
    // A norva master with a Quelt at address 17 and a Brimmet at 254 connects to the device
    // server's TCP port.
    QVERIFY(m_board.start({QStringLiteral("--model"), QStringLiteral("norva"), QStringLiteral("--port"),
                           QString::number(m_devices->tcpServer()->listenPort()), QStringLiteral("--slave"),
                           QStringLiteral("quelt@17:GQ-17"), QStringLiteral("--slave"),
                           QStringLiteral("brimmet@254:GB-254"), QStringLiteral("--bus-timeout"), QStringLiteral("1")},
                          m_rig->tree.program(QStringLiteral("boardemu"))));
    // The bus is running once the Quelt wrote its first frame (its second lamp is on).
    QVERIFY2(waitFor([&] { return gauge(17).contains(QStringLiteral("lamp2=1 writes=1")); }, 30000),
             qPrintable(gauge(17)));
}

// The emulator stops first, so no bus traffic reaches a stopped server; the link is then stopped
// and waited for before the rig it was connected to goes.
void TstGaugeE2e::cleanupTestCase()
{
    m_board.process().terminate();
    if (m_devices)
        m_devices->stop();
    m_devices.reset();
    if (m_link) {
        m_link->stop();
        m_link->wait(5000);
    }
    m_link.reset();
    m_root.reset();
    m_rig.reset();
}

void TstGaugeE2e::simulatorValuesMoveTheShafts()
{
    set(QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("2500"));
    // 2500 rpm gives 250 for the inner shaft, 25 for the outer one and lamp 1 on; in the frame
    // these appear as the little-endian pairs 19 00 and fa 00.
    QVERIFY2(waitGauge(17, QStringLiteral("outer=25 inner=250 lamp1=1 lamp2=1")), qPrintable(gauge(17)));
    // The board's own bytes go back as it reported them.
    QVERIFY(gauge(17).contains(QStringLiteral("frame=19 00 fa 00 a5 5a 3f c3").remove(QLatin1Char(' '))));
    set(QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("50000"));
    // 50000 rpm would give 5000 for the inner shaft, yet 4096 is expected; the trailing space
    // keeps a longer number from matching.
    QVERIFY2(waitGauge(17, QStringLiteral("outer=500 inner=4096 ")), qPrintable(gauge(17)));
    set(QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("129"));
    // 129 rpm gives 12.9 and 1.29, shown as 12 and 1; lamp 1 goes out, and lamp 2 stays on because
    // the fourth result is always 1.
    QVERIFY2(waitGauge(17, QStringLiteral("outer=1 inner=12 lamp1=0 lamp2=1")), qPrintable(gauge(17)));

    set(QStringLiteral("PLANE HEADING DEGREES MAGNETIC"), QStringLiteral("270.55"));
    QVERIFY2(waitGauge(254, QStringLiteral("position=2705 lamp1=1 lamp2=0")), qPrintable(gauge(254)));
    set(QStringLiteral("PLANE HEADING DEGREES MAGNETIC"), QStringLiteral("90"));
    // At 90 degrees lamp 1 goes out, because the lamp needs more than 180.
    QVERIFY2(waitGauge(254, QStringLiteral("position=900 lamp1=0 lamp2=0")), qPrintable(gauge(254)));
}

void TstGaugeE2e::badResultsLeaveTheFrame()
{
    set(QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("3000"));
    QVERIFY2(waitGauge(17, QStringLiteral("outer=30 inner=300 lamp1=1")), qPrintable(gauge(17)));
    // Captures the count of frames the Quelt has received, so a pause in the writes can be seen.
    const QRegularExpression writes(QStringLiteral("writes=(\\d+)"));
    // No number: the inner position stays; the outer still follows.
    set(QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("777"));
    // 777 rpm gives 7.77, shown as 7 for the outer shaft, while the inner shaft keeps 300 from the
    // value before.
    QVERIFY2(waitGauge(17, QStringLiteral("outer=7 inner=300 lamp1=1 lamp2=1")), qPrintable(gauge(17)));
    // A wrong count of results: no frame at all while it lasts.
    set(QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("888"));
    // Waits for 888 to reach the script and for any frame still in flight to land before counting.
    QTest::qWait(300);
    const int before = writes.match(gauge(17)).captured(1).toInt();
    QTest::qWait(500);
    // The outer shaft also stays at 7 rather than 8, because no frame is sent while the results
    // are wrong.
    QVERIFY(gauge(17).contains(QStringLiteral("outer=7 inner=300")));
    QCOMPARE(writes.match(gauge(17)).captured(1).toInt(), before);
    set(QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("1000"));
    // Exactly 1000 rpm leaves lamp 1 off, because the lamp needs more than 1000.
    QVERIFY2(waitGauge(17, QStringLiteral("outer=10 inner=100 lamp1=0")), qPrintable(gauge(17)));
}

void TstGaugeE2e::stoppedSlaveComesBackWhileTheOtherMoves()
{
    int code = -1;
    // The exit code of the unplug command must be 0 before the rest of the test can rely on it.
    m_board.send({QStringLiteral("slave"), QStringLiteral("17"), QStringLiteral("unplug")}, &code);
    QCOMPARE(code, 0);
    set(QStringLiteral("PLANE HEADING DEGREES MAGNETIC"), QStringLiteral("123"));
    QVERIFY2(waitGauge(254, QStringLiteral("position=1230")), qPrintable(gauge(254)));
    set(QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("2000"));
    QTest::qWait(500);
    // While address 17 is unplugged, the 2000 rpm value must not reach it, even though the Brimmet
    // keeps following the heading.
    QVERIFY(!gauge(17).contains(QStringLiteral("inner=200 ")));
    m_board.send({QStringLiteral("slave"), QStringLiteral("17"), QStringLiteral("plug")});
    QVERIFY2(waitGauge(17, QStringLiteral("outer=20 inner=200 lamp1=1")), qPrintable(gauge(17)));
}

// Runs the private slots in their declared order, which these tests depend on because they share
// state.
QTEST_MAIN(TstGaugeE2e)
#include "tst_gaugee2e.moc"
