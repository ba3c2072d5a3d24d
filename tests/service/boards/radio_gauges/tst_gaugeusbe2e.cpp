// A gauge board plugged in directly on USB, every part a process of its own:
// VeService on the simulated HID layer, the plug-in program with the simulator
// stand-in, and an emulated Quelt (boardemu -t usb) that is also the RS-485
// master of a Brimmet. Simulator values move both boards' shafts.
#include "plugin/simconnect/SimRig.h"
#include "support/BoardTestSupport.h"

#include <QtTest>

#include <csignal>
#include <memory>

using namespace SimRigTools;

namespace {

// The path is relative to the rig's tree, where VeService writes its log.
const QString LogFile = QStringLiteral("data/log/VeService.log");
// Object path used as the prefix of the USB connection's log lines; Bus is the RS-485 bus under
// that connection.
const QString Conn = QStringLiteral("Velmora/Services/Devices/DevServerUsb/DevServerUsbConn");
const QString Bus = Conn + QStringLiteral("/DevServerBus485");

// Inner results are rpm, rpm/10, lamp 1 on above 1000, and lamp 2 always on; outer results are rpm
// and rpm/100. The Lua idiom "cond and 1 or 0" turns a comparison into 1 or 0.
const QString Quelt = QStringLiteral(
    "parameters = { aircraft = 'E2E', tag = 'Rpm', enabled = true, delay = 0 }\n"
    "local rpm = VarNode('scvar:GENERAL ENG RPM:1;Rpm;FLOAT64', 1)\n"
    "function quelt_inner_exec() local v = rpm:getValue() return v, v / 10, v > 1000 and 1 or 0, 1 end\n"
    "function quelt_outer_exec() return rpm:getValue(), rpm:getValue() / 100 end");

// Results are heading, heading*10, lamp 1 always on, and lamp 2 on above 180. Example: 200.5 gives
// target 2005 with both lamps on.
const QString Brimmet = QStringLiteral(
    "parameters = { aircraft = 'E2E', tag = 'Heading', enabled = true, delay = 0 }\n"
    "local hdg = VarNode('scvar:PLANE HEADING DEGREES MAGNETIC;Degrees;FLOAT64', 1)\n"
    "function brimmet_exec() local h = hdg:getValue() return h, h * 10, 1, h > 180 and 1 or 0 end");

} // namespace

class TstGaugeUsbE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void gaugeBoardDirectlyOnUsb();

private:
    // Reads the whole log anew on each call. A missing or unreadable file gives an empty string,
    // so waits simply keep polling.
    QString log() const
    {
        QFile file(m_rig->tree.path(LogFile));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool waitLog(const QString &text, int timeoutMs = 20000)
    {
        return waitFor([&] { return log().contains(text); }, timeoutMs);
    }
    // Sends a command to the emulator until its reply contains expected or the time runs out.
    bool waitBoard(const QStringList &command, const QString &expected, int timeoutMs = 10000)
    {
        return waitFor([&] { return m_board.send(command).contains(expected); }, timeoutMs);
    }

    std::unique_ptr<SimRig> m_rig;
    ChildProcess m_service;
    BoardTest::BoardProgram m_board;
};

void TstGaugeUsbE2e::initTestCase()
{
    m_rig = std::make_unique<SimRig>();
    QVERIFY(m_rig->tree.isValid());
    QVERIFY(m_rig->startSimulator());
    QVERIFY(m_rig->startPlugin());
    VarProtocolClient probe;
    QVERIFY(probe.connectTo(m_rig->port));
    QVERIFY(m_rig->waitRunning(probe));
    // Shared directory for the simulated HID layer, given to the emulator as --hid-dir and to
    // VeService as VE_TEST_HID_SIM_DIR.
    const QString hid = m_rig->tree.path(QStringLiteral("hid"));
    QVERIFY(QDir().mkpath(hid));

    QFile ini(m_rig->tree.path(QStringLiteral("data/config/VeService.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Full logging lets the test wait on log lines. The plug-in's port connects VeService to it,
    // and free ports for the TCP and UDP device servers avoid clashes.
    ini.write("[General]\nLogger.Level=all\nNetTcpVarClient.HostPort=" + QByteArray::number(m_rig->port)
              + "\nDevServerNetTcp.BindPort=" + QByteArray::number(freePort())
              + "\nDevServerNetUdp.BindPort=" + QByteArray::number(freePort()) + "\n");
    ini.close();
    const QString devices = m_rig->tree.path(QStringLiteral("data/services/configurations/devices"));
    // The device file names carry the serials UQ-1 and UB-5 that the emulated boards are given
    // below, and hold the scripts above.
    QVERIFY(BoardTest::writeDeviceFile(devices + QStringLiteral("/Quelt v1.00_UQ-1.json"),
                                       {{QStringLiteral("quelt"), Quelt}}));
    QVERIFY(BoardTest::writeDeviceFile(devices + QStringLiteral("/Brimmet v1.00_UB-5.json"),
                                       {{QStringLiteral("brimmet"), Brimmet}}));

    // Keeps the emulator's temporary files inside the rig's tree.
    m_board.process().setEnv(QStringLiteral("TMPDIR"), m_rig->tree.root());
    // The emulator presents a Quelt with serial UQ-1 on USB and a Brimmet slave at RS-485 address
    // 5 with serial UB-5.
    QVERIFY(m_board.start({QStringLiteral("-t"), QStringLiteral("usb"), QStringLiteral("--hid-dir"), hid,
                           QStringLiteral("--hid-name"), QStringLiteral("quelt-1"), QStringLiteral("--model"),
                           QStringLiteral("quelt"), QStringLiteral("--serial"), QStringLiteral("UQ-1"),
                           QStringLiteral("--slave"), QStringLiteral("brimmet@5:UB-5"), QStringLiteral("--bus-timeout"),
                           QStringLiteral("1"), QStringLiteral("--reconnect"), QStringLiteral("-1")},
                          m_rig->tree.program(QStringLiteral("boardemu"))));

    m_rig->environment(m_service);
    m_service.setEnv(QStringLiteral("VE_TEST_MSGBOX"), QStringLiteral("auto"));
    m_service.setEnv(QStringLiteral("VE_TEST_HID_SIM_DIR"), hid);
    QVERIFY(m_service.start(m_rig->tree.program(QStringLiteral("VeService")), {}, m_rig->tree.root()));
    // The service counts as ready only once this line appears in the log.
    QVERIFY(waitLog(QStringLiteral("- Application is running.")));
}

void TstGaugeUsbE2e::cleanupTestCase()
{
    // Stops the emulator first, then the service, then the rig with its simulator and plug-in.
    m_board.process().terminate();
    m_service.terminate();
    m_rig.reset();
}

void TstGaugeUsbE2e::gaugeBoardDirectlyOnUsb()
{
    // The board on USB is found first, then the slave on its bus; if the slave is not found, the
    // failure message prints the whole log.
    QVERIFY(waitLog(Conn + QStringLiteral(", device found: Quelt v1.00, id:1")));
    QVERIFY2(waitLog(Bus + QStringLiteral(", device found: Brimmet v1.00, address:   5, id: 0")), qPrintable(log()));

    m_rig->simctl({QStringLiteral("set"), QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("2500")});
    // At 2500 rpm: outer target 2500/100 = 25, inner target 2500/10 = 250, lamp 1 on because 2500
    // > 1000, and lamp 2 always on. The failure message shows the board's latest reply.
    QVERIFY2(waitBoard({QStringLiteral("gauge")}, QStringLiteral("outer=25 inner=250 lamp1=1 lamp2=1")),
             qPrintable(m_board.send({QStringLiteral("gauge")})));
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("GENERAL ENG RPM:1"), QStringLiteral("50000")});
    // At 50000 rpm: outer target 500, and inner 5000 is clamped to 4096; the trailing space stops
    // 4096 from matching a longer number.
    QVERIFY(waitBoard({QStringLiteral("gauge")}, QStringLiteral("outer=500 inner=4096 ")));
    m_rig->simctl({QStringLiteral("set"), QStringLiteral("PLANE HEADING DEGREES MAGNETIC"), QStringLiteral("200.5")});
    // The slave command reads the Brimmet's state through the master at address 5.
    QVERIFY2(waitBoard({QStringLiteral("slave"), QStringLiteral("5"), QStringLiteral("gauge")},
                       QStringLiteral("position=2005 lamp1=1 lamp2=1")),
             qPrintable(m_board.send({QStringLiteral("slave"), QStringLiteral("5"), QStringLiteral("gauge")})));

    // The session's end: the bus closes its slave before the master's driver goes.
    ::kill(pid_t(m_service.pid()), SIGTERM);
    // After a plain SIGTERM, the service must finish shutting down within 15 s and exit with code
    // 0.
    QVERIFY(m_service.waitForExit(15000));
    QCOMPARE(m_service.exitCode(), 0);
    const QString text = log();
    const qsizetype slave = text.indexOf(Bus + QStringLiteral(", device closed: Brimmet v1.00, id:0"));
    QVERIFY(slave > 0);
    // The search for the Quelt's close line starts after the Brimmet's, so the check passes only
    // in that order.
    QVERIFY(text.indexOf(Conn + QStringLiteral(", device closed: Quelt v1.00, id:1"), slave) > slave);
}

QTEST_GUILESS_MAIN(TstGaugeUsbE2e)
#include "tst_gaugeusbe2e.moc"
