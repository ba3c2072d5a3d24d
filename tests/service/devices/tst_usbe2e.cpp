// USB boards end to end, every part a process of its own: VeService on the
// simulated HID layer, the plug-in program with the simulator stand-in, and
// two emulated Ondrel boards (boardemu -t usb) plugged in, unplugged and
// plugged in again. Also VeService on this machine's own HID layer.
#include "plugin/simconnect/SimRig.h"
#include "support/BoardTestSupport.h"

#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace SimRigTools;

namespace {

// Relative to the rig tree's root; log() resolves it through tree.path.
const QString LogFile = QStringLiteral("data/log/VeService.log");
// Prefix of the per-connection log lines; Server below prefixes the USB server's own lines.
const QString Conn = QStringLiteral("Velmora/Services/Devices/DevServerUsb/DevServerUsbConn");
const QString Server = QStringLiteral("Velmora/Services/Devices/DevServerUsb");

// A device script whose input_event_down sets the named simulator event to 1, so each board's
// press shows as a count on its own event.
QString inputScript(const QString &event)
{
    return QStringLiteral("parameters = { aircraft = 'E2E', tag = 'T', enabled = true, delay = 0 }\n"
                          "local ev = VarNode('scevent:%1')\n"
                          "function input_event_down() ev:setValue(1) return 1 end")
        .arg(event);
}

} // namespace

class TstUsbE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void boardsComeAndGo();
    void machineHidAtStart();

private:
    bool startService(bool simulatedHid);
    bool stopService();
    QString log() const;
    bool waitLog(const QString &text, int timeoutMs = 15000);
    bool startBoard(BoardTest::BoardProgram &board, const QString &name, const QString &serial);
    quint32 requests(const BoardTest::BoardProgram &board) const;

    std::unique_ptr<SimRig> m_rig;
    ChildProcess m_service;
    // Directory used as the simulated HID layer by both the service and the board emulators.
    QString m_hid;
};

void TstUsbE2e::initTestCase()
{
    m_rig = std::make_unique<SimRig>();
    QVERIFY(m_rig->tree.isValid());
    QVERIFY(m_rig->startSimulator());
    QVERIFY(m_rig->startPlugin());
    VarProtocolClient probe;
    QVERIFY(probe.connectTo(m_rig->port));
    QVERIFY(m_rig->waitRunning(probe));
    // Created up front so the emulators and the service share one existing folder.
    m_hid = m_rig->tree.path(QStringLiteral("hid"));
    QVERIFY(QDir().mkpath(m_hid));

    QFile ini(m_rig->tree.path(QStringLiteral("data/config/VeService.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Board servers on ports of their own, so that no other test's programs meet them.
    ini.write("[General]\nLogger.Level=all\nNetTcpVarClient.HostPort=" + QByteArray::number(m_rig->port)
              + "\nDevServerNetTcp.BindPort=" + QByteArray::number(freePort())
              + "\nDevServerNetUdp.BindPort=" + QByteArray::number(freePort()) + "\n");
    ini.close();
    const QString devices = m_rig->tree.path(QStringLiteral("data/services/configurations/devices"));
    // Two device files, one per serial; the first input maps to AP_MASTER on USB-0001 and to
    // HEADING_BUG_INC on USB-0002, so the event counts tell which board pressed.
    QVERIFY(BoardTest::writeDeviceFile(devices + QStringLiteral("/Ondrel v1.00_USB-0001.json"),
                                       {{QStringLiteral("ondrel_input_01_01"), inputScript(QStringLiteral("AP_MASTER"))}}));
    QVERIFY(BoardTest::writeDeviceFile(devices + QStringLiteral("/Ondrel v1.00_USB-0002.json"),
                                       {{QStringLiteral("ondrel_input_01_01"),
                                         inputScript(QStringLiteral("HEADING_BUG_INC"))}}));
}

void TstUsbE2e::cleanupTestCase()
{
    // The service stops first, while the rig it connects to still runs.
    m_service.terminate();
    m_rig.reset();
}

bool TstUsbE2e::startService(bool simulatedHid)
{
    m_service.terminate();   // one a failed test left running
    // The old log goes, so waitLog cannot match a line from an earlier run.
    QFile::remove(m_rig->tree.path(LogFile));
    m_rig->environment(m_service);
    m_service.setEnv(QStringLiteral("VE_TEST_MSGBOX"), QStringLiteral("auto"));
    // Empty: the hidraw form, as a user gets it.
    m_service.setEnv(QStringLiteral("VE_TEST_HID_SIM_DIR"), simulatedHid ? m_hid : QString());
    // Started in the tree root; the start counts only once the log says the application is
    // running.
    return m_service.start(m_rig->tree.program(QStringLiteral("VeService")), {}, m_rig->tree.root())
           && waitLog(QStringLiteral("- Application is running."));
}

// The end of a session: the service stops in order and ends.
bool TstUsbE2e::stopService()
{
    ::kill(pid_t(m_service.pid()), SIGTERM);
    // SIGTERM rather than terminate(), so the service takes its own shutdown path; success needs
    // exit code 0 within 15 s.
    return m_service.waitForExit(15000) && m_service.exitCode() == 0;
}

QString TstUsbE2e::log() const
{
    QFile file(m_rig->tree.path(LogFile));
    // A missing log reads as empty, so waitLog keeps polling instead of failing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool TstUsbE2e::waitLog(const QString &text, int timeoutMs)
{
    // Re-reads the whole file on each poll.
    return waitFor([&] { return log().contains(text); }, timeoutMs);
}

bool TstUsbE2e::startBoard(BoardTest::BoardProgram &board, const QString &name, const QString &serial)
{
    // Keeps the emulator's temporary files inside the test tree.
    board.process().setEnv(QStringLiteral("TMPDIR"), m_rig->tree.root());
    // The serial is the suffix of one of the device file names written in initTestCase.
    return board.start({QStringLiteral("-t"), QStringLiteral("usb"), QStringLiteral("--hid-dir"), m_hid,
                        QStringLiteral("--hid-name"), name, QStringLiteral("--model"), QStringLiteral("ondrel"),
                        QStringLiteral("--serial"), serial, QStringLiteral("--reconnect"), QStringLiteral("-1")},
                       m_rig->tree.program(QStringLiteral("boardemu")));
}

quint32 TstUsbE2e::requests(const BoardTest::BoardProgram &board) const
{
    // Parses the count from the emulator's info reply; with no match captured(1) is empty and
    // toUInt gives 0.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("requests (\\d+)")).match(board.send({QStringLiteral("info")}));
    return m.captured(1).toUInt();
}

void TstUsbE2e::boardsComeAndGo()
{
    BoardTest::BoardProgram first;
    // Plugged in before the service starts, to test discovery at start rather than hot-plug.
    QVERIFY(startBoard(first, QStringLiteral("ondrel-1"), QStringLiteral("USB-0001")));
    QVERIFY(startService(true));

    // Present at start: found, identified, polled; a press reaches the simulator.
    QVERIFY(waitLog(Conn + QStringLiteral(", device found: Ondrel v1.00, id:1")));
    QVERIFY(waitLog(Server + QStringLiteral(", device notification open, id:1.")));
    // More than 40 requests shows steady polling, not a single probe.
    QVERIFY(waitFor([&] { return requests(first) > 40; }, 15000));
    QCOMPARE(first.send({QStringLiteral("input"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")}),
             QStringLiteral("ok"));
    QVERIFY(waitFor([&] { return m_rig->eventSum(QStringLiteral("AP_MASTER")) == 1; }, 10000));

    // Plugged in later: found through hot-plug.
    BoardTest::BoardProgram second;
    QVERIFY(startBoard(second, QStringLiteral("ondrel-2"), QStringLiteral("USB-0002")));
    QVERIFY(waitLog(Conn + QStringLiteral(", device found: Ondrel v1.00, id:2")));
    second.send({QStringLiteral("input"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
    QVERIFY(waitFor([&] { return m_rig->eventSum(QStringLiteral("HEADING_BUG_INC")) == 1; }, 10000));

    // Unplugged mid-exchange: its thread and row end, the other board goes on.
    QCOMPARE(first.send({QStringLiteral("unplug")}), QStringLiteral("ok"));
    QVERIFY(waitLog(Conn + QStringLiteral(", device closed: Ondrel v1.00, id:1")));
    QVERIFY(waitLog(Server + QStringLiteral(", closed device notification, id:1.")));
    QVERIFY(waitLog(Conn + QStringLiteral(", destroy, id:1.")));
    // Snapshot so the wait measures progress made after the other board's unplug.
    const quint32 mark = requests(second);
    QVERIFY(waitFor([&] { return requests(second) > mark + 40; }, 10000));
    // Released, then pressed again: a second event needs a fresh press.
    second.send({QStringLiteral("input"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    second.send({QStringLiteral("input"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
    QVERIFY(waitFor([&] { return m_rig->eventSum(QStringLiteral("HEADING_BUG_INC")) == 2; }, 10000));
    // The unplug of the first board must not have closed the second.
    QVERIFY(!log().contains(Conn + QStringLiteral(", device closed: Ondrel v1.00, id:2")));

    // Plugged in again, released: a new connection, with its scripts.
    first.send({QStringLiteral("input"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    QCOMPARE(first.send({QStringLiteral("plug")}), QStringLiteral("ok"));
    // id 3, not 1: the closed connection's id is not reused.
    QVERIFY(waitLog(Conn + QStringLiteral(", device found: Ondrel v1.00, id:3")));
    const quint32 back = requests(first);
    QVERIFY(waitFor([&] { return requests(first) > back + 40; }, 15000));
    first.send({QStringLiteral("input"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
    QVERIFY(waitFor([&] { return m_rig->eventSum(QStringLiteral("AP_MASTER")) == 2; }, 10000));

    // The service's end stops the USB server first, with both boards mid-exchange.
    QVERIFY(stopService());
    const QString text = log();
    // usbStop > 0 means found; the later searches start there, which proves those lines come after
    // it.
    const qsizetype usbStop = text.indexOf(Server + QStringLiteral(", stop listening USB devices."));
    QVERIFY(usbStop > 0);
    QVERIFY(text.indexOf(Conn + QStringLiteral(", device closed: Ondrel v1.00, id:2"), usbStop) > usbStop);
    QVERIFY(text.indexOf(Conn + QStringLiteral(", device closed: Ondrel v1.00, id:3"), usbStop) > usbStop);
    // The serial server stops after the USB server.
    QVERIFY(text.indexOf(QStringLiteral("DevServerSerial, stop listening"), usbStop) > usbStop);
}

void TstUsbE2e::machineHidAtStart()
{
    // false leaves the simulation directory empty, so the machine's own HID layer is used.
    QVERIFY(startService(false));
    QVERIFY(waitLog(Server + QStringLiteral(", start and listening USB devices.")));
    // 300 ms for late HID messages to reach the log.
    QTest::qWait(300);
    QVERIFY(stopService());
    // Nothing found, and nothing alarming said about it.
    for (const QString &line : log().split(QLatin1Char('\n'))) {
        // Only lines mentioning Usb or HID are checked for warning, error or fatal levels.
        if (line.contains(QStringLiteral("Usb")) || line.contains(QStringLiteral("HID")))
            QVERIFY2(!line.contains(QStringLiteral("[WARN")) && !line.contains(QStringLiteral("[ERROR"))
                         && !line.contains(QStringLiteral("[FATAL")),
                     qPrintable(line));
    }
    // No device was found, so no connection ever logged.
    QVERIFY(!log().contains(QStringLiteral("DevServerUsbConn")));
    QVERIFY(log().contains(Server + QStringLiteral(", stop listening USB devices.")));
}

QTEST_GUILESS_MAIN(TstUsbE2e)
#include "tst_usbe2e.moc"
