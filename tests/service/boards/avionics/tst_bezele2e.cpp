// The three bezels end to end, every part its own process: the service
// (VeService), the plug-in program, the simulator stand-in and the emulated
// bezels (boardemu): a Pelcor over TCP, a Dravel over UDP and a Sornet on
// simulated USB. Their keys and knobs reach the stand-in as the events and
// script commands the plug-in's catalogue translation gives them, and the
// Pelcor's lamps follow the simulator.
#include "plugin/simconnect/SimRig.h"
#include "support/BoardTestSupport.h"

#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace SimRigTools;

namespace {

const QString LogFile = QStringLiteral("data/log/VeService.log");

} // namespace

class TstBezelE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pelcorKeysReachTheSimulator();
    void pelcorLampAndDisplaysFollowTheSimulator();
    void dravelKnobReachesTheSimulator();
    void sornetKeyReachesTheSimulator();
    void knobStepsFasterThanTheLinkAddUp();

private:
    bool startBoard(BoardTest::BoardProgram &board, const QStringList &args);
    QString log() const;
    // The lines of `simctl events` or `simctl module log` naming this.
    int eventCount(const QString &name);
    QStringList moduleLog();
    static int writesOf(const QString &frameLine);

    std::unique_ptr<SimRig> m_rig;
    ChildProcess m_service;
    QString m_hid;
    quint16 m_tcpPort = 0;
    quint16 m_udpPort = 0;
    BoardTest::BoardProgram m_pelcor;
    BoardTest::BoardProgram m_dravel;
    BoardTest::BoardProgram m_sornet;
};

void TstBezelE2e::initTestCase()
{
    m_rig = std::make_unique<SimRig>();
    QVERIFY(m_rig->tree.isValid());
    QVERIFY(m_rig->startSimulator());
    QVERIFY(m_rig->startPlugin());
    VarProtocolClient probe;
    QVERIFY(probe.connectTo(m_rig->port));
    QVERIFY(m_rig->waitRunning(probe));
    m_hid = m_rig->tree.path(QStringLiteral("hid"));
    QVERIFY(QDir().mkpath(m_hid));

    m_tcpPort = freePort();
    m_udpPort = BoardTest::freeUdpPorts(4);
    QVERIFY(m_tcpPort && m_udpPort);
    QFile ini(m_rig->tree.path(QStringLiteral("data/config/VeService.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nLogger.Level=all\nNetTcpVarClient.HostPort=" + QByteArray::number(m_rig->port)
              + "\nDevServerNetTcp.BindPort=" + QByteArray::number(m_tcpPort)
              + "\nDevServerNetTcp.BindAddress=127.0.0.1\nDevServerNetUdp.BindPort=" + QByteArray::number(m_udpPort)
              + "\nDevServerNetUdp.BindAddress=127.0.0.1\n");
    ini.close();

    m_rig->environment(m_service);
    m_service.setEnv(QStringLiteral("VE_TEST_MSGBOX"), QStringLiteral("auto"));
    m_service.setEnv(QStringLiteral("VE_TEST_HID_SIM_DIR"), m_hid);
    QVERIFY(m_service.start(m_rig->tree.program(QStringLiteral("VeService")), {}, m_rig->tree.root()));
    // The device servers start with the main window, after the service says it
    // is running; a UDP board announces itself once, so the Dravel waits for
    // its server.
    QVERIFY2(waitFor([&] { return log().contains(QStringLiteral("DevServerNetUdp, [server] is listening at")); }, 20000),
             qPrintable(log()));

    // The Pelcor with its ADF and autopilot panels and the first PFD's bezel.
    QVERIFY(startBoard(m_pelcor, {QStringLiteral("--model"), QStringLiteral("pelcor"), QStringLiteral("--serial"),
                                  QStringLiteral("PE-1"), QStringLiteral("--port"), QString::number(m_tcpPort)}));
    QVERIFY(startBoard(m_dravel, {QStringLiteral("--model"), QStringLiteral("dravel"), QStringLiteral("--serial"),
                                  QStringLiteral("DR-1"), QStringLiteral("-t"), QStringLiteral("udp"),
                                  QStringLiteral("--port"), QString::number(m_udpPort)}));
    QVERIFY(startBoard(m_sornet, {QStringLiteral("--model"), QStringLiteral("sornet"), QStringLiteral("--serial"),
                                  QStringLiteral("SO-1"), QStringLiteral("-t"), QStringLiteral("usb"),
                                  QStringLiteral("--hid-dir"), m_hid}));
    QCOMPARE(m_pelcor.send({QStringLiteral("report"), QStringLiteral("31")}), QStringLiteral("ok"));
    // Each bezel is running once its cyclic exchanges come.
    QVERIFY2(waitFor([&] { return writesOf(m_pelcor.send({QStringLiteral("frame")})) > 2; }, 20000), qPrintable(log()));
    QVERIFY(waitFor([&] { return m_dravel.send({QStringLiteral("inputs")}).contains(QRegularExpression(QStringLiteral("reads=[1-9]"))); }, 20000));
    QVERIFY(waitFor([&] { return writesOf(m_sornet.send({QStringLiteral("frame")})) > 2; }, 20000));
    QVERIFY(m_sornet.send({QStringLiteral("frame")}).contains(QStringLiteral("bytes=0001")));
    QVERIFY(m_rig->simctl({QStringLiteral("module"), QStringLiteral("log"), QStringLiteral("--clear")}, nullptr).isEmpty()
            || true);
}

void TstBezelE2e::cleanupTestCase()
{
    for (BoardTest::BoardProgram *b : {&m_pelcor, &m_dravel, &m_sornet})
        b->process().terminate();
    if (m_service.pid() > 0) {
        ::kill(pid_t(m_service.pid()), SIGTERM);
        m_service.waitForExit(15000);
    }
    m_service.terminate();
    m_rig.reset();
}

bool TstBezelE2e::startBoard(BoardTest::BoardProgram &board, const QStringList &args)
{
    board.process().setEnv(QStringLiteral("TMPDIR"), m_rig->tree.root());
    return board.start(args, m_rig->tree.program(QStringLiteral("boardemu")));
}

QString TstBezelE2e::log() const
{
    QFile file(m_rig->tree.path(LogFile));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int TstBezelE2e::eventCount(const QString &name)
{
    int count = 0;
    for (const QString &line : m_rig->simctl({QStringLiteral("events")}).split(QLatin1Char('\n')))
        count += line.section(QLatin1Char(' '), 0, 0) == name ? 1 : 0;
    return count;
}

QStringList TstBezelE2e::moduleLog()
{
    // The lamps' status reads go through the module too: only the commands count.
    QStringList commands;
    for (const QString &line : m_rig->simctl({QStringLiteral("module"), QStringLiteral("log")}).split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.section(QLatin1Char(' '), 1, 1).endsWith(QLatin1String(".status")))
            commands << line;
    }
    return commands;
}

int TstBezelE2e::writesOf(const QString &frameLine)
{
    return QRegularExpression(QStringLiteral("writes=(\\d+)")).match(frameLine).captured(1).toInt();
}

void TstBezelE2e::pelcorKeysReachTheSimulator()
{
    // ADF FRQ: the swap event; held, nothing more; pressed again, one more.
    QCOMPARE(m_pelcor.send({QStringLiteral("key"), QStringLiteral("37"), QStringLiteral("4"), QStringLiteral("1")}),
             QStringLiteral("ok"));
    QVERIFY2(waitFor([&] { return eventCount(QStringLiteral("ADF1_RADIO_SWAP")) == 1; }, 8000),
             qPrintable(m_rig->simctl({QStringLiteral("events")})));
    m_pelcor.send({QStringLiteral("key"), QStringLiteral("37"), QStringLiteral("4"), QStringLiteral("0")});
    QTest::qWait(300);
    QCOMPARE(eventCount(QStringLiteral("ADF1_RADIO_SWAP")), 1);
    m_pelcor.send({QStringLiteral("key"), QStringLiteral("37"), QStringLiteral("4"), QStringLiteral("1")});
    QVERIFY(waitFor([&] { return eventCount(QStringLiteral("ADF1_RADIO_SWAP")) == 2; }, 8000));
    m_pelcor.send({QStringLiteral("key"), QStringLiteral("37"), QStringLiteral("4"), QStringLiteral("0")});

    // The autopilot panel's HDG key: the script command of its name.
    m_pelcor.send({QStringLiteral("key"), QStringLiteral("27"), QStringLiteral("5"), QStringLiteral("1")});
    QVERIFY2(waitFor([&] { return moduleLog().contains(QStringLiteral("2 pelcor.ap.hdg.push 1")); }, 8000),
             qPrintable(moduleLog().join(QLatin1Char('\n'))));
    m_pelcor.send({QStringLiteral("key"), QStringLiteral("27"), QStringLiteral("5"), QStringLiteral("0")});

    // The first PFD's heading knob: the heading bug events, one per step.
    const int before = eventCount(QStringLiteral("HEADING_BUG_DEC"));
    m_pelcor.send({QStringLiteral("knob"), QStringLiteral("4"), QStringLiteral("-3")});
    QVERIFY(waitFor([&] { return eventCount(QStringLiteral("HEADING_BUG_DEC")) - before == 3; }, 8000));
}

void TstBezelE2e::pelcorLampAndDisplaysFollowTheSimulator()
{
    // The NAV lamp (autopilot panel, byte 0 bit 2) follows the simulator's NAV1
    // lock; XFR (bit 4) is lit at status 0.
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("AUTOPILOT NAV1 LOCK"), QStringLiteral("1")});
    QVERIFY2(waitFor([&] { return m_pelcor.send({QStringLiteral("frame")}).contains(QStringLiteral("bytes=14")); }, 8000),
             qPrintable(m_pelcor.send({QStringLiteral("frame")})));
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("AUTOPILOT NAV1 LOCK"), QStringLiteral("0")});
    QVERIFY(waitFor([&] { return m_pelcor.send({QStringLiteral("frame")}).contains(QStringLiteral("bytes=10")); }, 8000));

    // The plug-in serves the ADF power switch as a constant 0, so the displays
    // show the switched-off panel whatever frequency the simulator has.
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("ADF ACTIVE FREQUENCY:1"), QStringLiteral("3795")});
    QTest::qWait(300);
    QVERIFY2(m_pelcor.send({QStringLiteral("frame")}).contains(QStringLiteral("active=[     ] standby=[     ]")),
             qPrintable(m_pelcor.send({QStringLiteral("frame")})));
}

void TstBezelE2e::dravelKnobReachesTheSimulator()
{
    // The COM volume knob: its script command with the steps.
    QCOMPARE(m_dravel.send({QStringLiteral("knob"), QStringLiteral("3"), QStringLiteral("2")}), QStringLiteral("ok"));
    QVERIFY2(waitFor([&] { return moduleLog().contains(QStringLiteral("221 dravel.com_volume.encoder 2")); }, 8000),
             qPrintable(moduleLog().join(QLatin1Char('\n'))));
    // MSG: the script command on the way down.
    m_dravel.send({QStringLiteral("key"), QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("1")});
    QVERIFY2(waitFor([&] { return !moduleLog().filter(QRegularExpression(QStringLiteral("^229 "))).isEmpty(); }, 8000),
             qPrintable(moduleLog().join(QLatin1Char('\n'))));
    m_dravel.send({QStringLiteral("key"), QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("0")});
}

void TstBezelE2e::sornetKeyReachesTheSimulator()
{
    // The volume key: its script command (a press carries no value).
    m_sornet.send({QStringLiteral("key"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
    QVERIFY2(waitFor([&] { return moduleLog().contains(QStringLiteral("243 sornet.u1.volume.push 0")); }, 8000),
             qPrintable(moduleLog().join(QLatin1Char('\n'))));
    m_sornet.send({QStringLiteral("key"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    QVERIFY(m_sornet.send({QStringLiteral("frame")}).contains(QStringLiteral("bytes=0001")));
}

void TstBezelE2e::knobStepsFasterThanTheLinkAddUp()
{
    // The first PFD's course knob (not accelerated): far more steps than one
    // report carries, in bursts between the link's turns, and reports that
    // repeat the same step count.
    const int before = eventCount(QStringLiteral("VOR1_OBI_INC"));
    for (int burst = 0; burst < 4; ++burst)
        m_pelcor.send({QStringLiteral("knob"), QStringLiteral("10"), QStringLiteral("254")});
    QVERIFY2(waitFor([&] { return eventCount(QStringLiteral("VOR1_OBI_INC")) - before == 1016; }, 15000),
             qPrintable(QString::number(eventCount(QStringLiteral("VOR1_OBI_INC")) - before)));
    QTest::qWait(500);
    QCOMPARE(eventCount(QStringLiteral("VOR1_OBI_INC")) - before, 1016);
}

QTEST_GUILESS_MAIN(TstBezelE2e)
#include "tst_bezele2e.moc"
