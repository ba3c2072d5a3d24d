// One device file, two simulators: an Ondrel board whose control scripts name
// only catalogue variables works unchanged against X-Plane (the host stand-in
// with VePluginXP11) and against the SimConnect stand-in (with VePluginFS2020).
// The device server, the Ondrel driver and the variable link run in this
// process; the plug-in, the stand-ins and the emulated board (boardemu) are
// separate processes.
#include "XpHostRig.h"
#include "plugin/simconnect/SimRig.h"
#include "support/BoardTestSupport.h"

#include "service/boards/ondrel/Driver.h"
#include "service/core/NetTcpVarClient.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using SimRigTools::waitFor;

namespace {

const QString Serial = QStringLiteral("01-05-77020");

QString script(const QString &body)
{
    return QStringLiteral("parameters = { aircraft = 'Both', tag = 'T', enabled = true, delay = 0 }\n") + body;
}

// The first input engages the autopilot, the second holds the heading; the
// first output is the autopilot lamp.
const QList<QPair<QString, QString>> &deviceScripts()
{
    static const QList<QPair<QString, QString>> scripts{
        {QStringLiteral("ondrel_input_01_01"),
         script(QStringLiteral("local ap = VarNode('var:uni.navigation.ap.active.push')\n"
                               "function input_event_down() ap:setValue(1) return 1 end"))},
        {QStringLiteral("ondrel_input_01_02"),
         script(QStringLiteral("local hdg = VarNode('var:uni.navigation.ap.heading_lock.push')\n"
                               "function input_event_down() hdg:setValue(1) return 1 end"))},
        {QStringLiteral("ondrel_output_01_01"),
         script(QStringLiteral("local lamp = VarNode('var:uni.navigation.ap.active.status', 1)\n"
                               "function output_exec() return lamp:getValue() == 1 end"))},
    };
    return scripts;
}

// The service's side: the devices folder with the board's file, the device
// server with the Ondrel driver, the variable link to a plug-in, and the board.
class ServiceSide
{
public:
    bool start(quint16 pluginPort, const QString &boardProgram, const QString &tmpDir)
    {
        m_folder = std::make_unique<DevTestFolder>();
        Logger::instance()->fileName = m_folder->root() + QStringLiteral("/service.log");
        if (!BoardTest::writeDeviceFile(m_folder->devicesDir() + QStringLiteral("/Ondrel v1.00_%1.json").arg(Serial),
                                        deviceScripts()))
            return false;
        Config *config = Config::instance();
        config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
        config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
        config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
        config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
        m_root = std::make_unique<TreeNode>(nullptr);
        m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
        m_devices->start();
        if (!m_devices->tcpServer()->listenPort())
            return false;
        m_link = std::make_unique<NetTcpVarClient>(22, QStringLiteral("1.0.0.0"));
        m_link->port = pluginPort;
        m_link->startLink();
        m_board.process().setEnv(QStringLiteral("TMPDIR"), tmpDir);
        return m_board.start({QStringLiteral("--model"), QStringLiteral("ondrel"), QStringLiteral("--serial"), Serial,
                              QStringLiteral("--port"), QString::number(m_devices->tcpServer()->listenPort()),
                              QStringLiteral("--resources"), QStringLiteral("5:1,7:1")},
                             boardProgram)
               && waitFor([&] { return board({QStringLiteral("record"), QStringLiteral("0")})
                                    .contains(QStringLiteral("cmd=30 R")); }, 20000);
    }

    void stop()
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
        m_folder.reset();
    }

    ~ServiceSide() { stop(); }

    QString board(const QStringList &command) { return m_board.send(command); }
    void press(int port)
    {
        board({QStringLiteral("input"), QStringLiteral("0"), QString::number(port), QStringLiteral("1")});
        QTest::qWait(200);
        board({QStringLiteral("input"), QStringLiteral("0"), QString::number(port), QStringLiteral("0")});
    }
    // True once the board's output frame was written with the lamp so (the
    // frame goes out when it changes).
    bool lamp(bool lit, int timeoutMs = 10000)
    {
        static const QRegularExpression writes(QStringLiteral("writes=([1-9]\\d*)"));
        QString outputs;
        const bool done = waitFor([&] {
            outputs = board({QStringLiteral("outputs")});
            return outputs.contains(writes) && outputs.contains(QStringLiteral("on: 0.0")) == lit;
        }, timeoutMs);
        if (!done)
            qWarning("board outputs: %s", qPrintable(outputs));
        return done;
    }

private:
    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    std::unique_ptr<NetTcpVarClient> m_link;
    BoardTest::BoardProgram m_board;
};

} // namespace

class TstXpSharedBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        DevOndrel_v1_00::Driver::registerModel();
        // Only catalogue variables: nothing tied to one simulator's domain.
        for (const auto &[key, text] : deviceScripts()) {
            QVERIFY(text.contains(QStringLiteral("VarNode('var:uni.")));
            QVERIFY(!text.contains(QStringLiteral("scevent:")) && !text.contains(QStringLiteral("scvar:"))
                    && !text.contains(QStringLiteral("xpdr:")) && !text.contains(QStringLiteral("xpcmd:")));
        }
    }

    void withXPlane()
    {
        XpHostRig rig;
        QVERIFY(rig.start(false));
        QVERIFY(rig.control.commands({"dataref add sim/cockpit/autopilot/autopilot_mode int",
                                      "command add sim/autopilot/heading"}));
        ServiceSide service;
        QVERIFY(service.start(rig.port, rig.tree.program(QStringLiteral("boardemu")), rig.tree.root()));
        // The lamp's script reads the autopilot state: X-Plane's mode is known before the press.
        const QString mode = QStringLiteral("sim/cockpit/autopilot/autopilot_mode");
        QVERIFY(waitFor([&] { return rig.count(QStringLiteral("dataref"), mode, QStringLiteral("reads")) > 0; }, 10000));
        QVERIFY(!service.board({QStringLiteral("outputs")}).contains(QStringLiteral("on: 0.0")));
        // Engaging the autopilot from the board: X-Plane's mode becomes 2, and the lamp follows.
        service.press(0);
        QVERIFY(waitFor([&] { return rig.value(mode) == "2"; },
                        10000));
        QVERIFY(service.lamp(true));
        // The heading key reaches X-Plane's command.
        service.press(1);
        QVERIFY(waitFor([&] { return rig.onces(QStringLiteral("sim/autopilot/heading")) == 1; }, 10000));
        // X-Plane switching the autopilot off and on drives the lamp.
        QVERIFY(rig.dataRef(QStringLiteral("set sim/cockpit/autopilot/autopilot_mode 0")));
        QVERIFY(service.lamp(false));
        QVERIFY(rig.dataRef(QStringLiteral("set sim/cockpit/autopilot/autopilot_mode 2")));
        QVERIFY(service.lamp(true));
        service.stop();
        QCOMPARE(rig.offThread(), QStringLiteral("0"));
    }

    void withSimConnect()
    {
        SimRig rig;
        VarProtocolClient probe;
        QVERIFY(rig.startServing(probe));
        ServiceSide service;
        QVERIFY(service.start(rig.port, rig.tree.program(QStringLiteral("boardemu")), rig.tree.root()));
        const auto sent = [&](const QString &event) {
            return rig.simctl({QStringLiteral("events")}).contains(event + QStringLiteral(" "));
        };
        service.press(0);
        QVERIFY(waitFor([&] { return sent(QStringLiteral("AP_MASTER")); }, 10000));
        service.press(1);
        QVERIFY(waitFor([&] { return sent(QStringLiteral("AP_HDG_HOLD")); }, 10000));
        rig.simctl({QStringLiteral("set"), QStringLiteral("AUTOPILOT MASTER"), QStringLiteral("1")});
        QVERIFY(service.lamp(true));
        rig.simctl({QStringLiteral("set"), QStringLiteral("AUTOPILOT MASTER"), QStringLiteral("0")});
        QVERIFY(service.lamp(false));
        service.stop();
    }
};

QTEST_MAIN(TstXpSharedBoard)
#include "tst_xpsharedboard.moc"
