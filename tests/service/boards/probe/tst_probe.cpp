// The Probe test model: registered from its one line in the model list, and
// served by the framework like any model, its scripts running on its board.
#include "support/BoardTestSupport.h"

#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/ProbeModel.h"
#include "service/boards/BoardModels.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"
#include "tests/boards/probe/Driver.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace DevProbe_v1_00;

// Checks that registerBoardModels makes the Probe model known to the model table, and that the
// service then runs it like any other model. The first test compares the table before and after
// registration and checks which identities it accepts. The second seeds a device file with three
// scripts and connects an emulated Probe board over loopback TCP. It then drives the board's input
// and encoder and sums what the scripts wrote to a notes file.
class TstProbe : public QObject
{
    Q_OBJECT

private slots:
    void registeredFromTheModelList();
    void servedEndToEnd();
};

void TstProbe::registeredFromTheModelList()
{
    // Must run before any registration in this process, while the factory is still absent.
    QVERIFY(!DevModelTable::factory(Driver::ModelId));
    registerBoardModels();
    QVERIFY(DevModelTable::factory(Driver::ModelId));
    QVERIFY(DevModelTable::factory(BoardModelOndrel));   // the service's models too
    PackInfo identity;
    identity.protocol = 1;
    identity.modelId = Driver::ModelId;
    identity.major = 1;
    // Protocol 1, major 1 is accepted on all four transports; the same identity with major 2 is
    // refused over TCP.
    for (auto transport : {DevModelTable::Usb, DevModelTable::Serial, DevModelTable::Tcp, DevModelTable::Udp})
        QVERIFY(DevModelTable::accepts(identity, transport));
    identity.major = 2;
    QVERIFY(!DevModelTable::accepts(identity, DevModelTable::Tcp));
}

void TstProbe::servedEndToEnd()
{
    DevTestFolder folder;
    DevLogCapture log;
    const QString notes = folder.root() + QStringLiteral("/notes.txt");
    const QString head = QStringLiteral("parameters = { aircraft = 'E2E', tag = 'P', enabled = true, delay = 0 }\n");
    QVERIFY(BoardTest::writeDeviceFile(
        folder.devicesDir() + QStringLiteral("/Probe v1.00_P-1.json"),
        {{QStringLiteral("probe_output_01_02"), head + QStringLiteral("function output_exec() return true end")},
         {QStringLiteral("probe_input_02_03"),
          head + QStringLiteral("function input_event_down() %1 return 1 end").arg(BoardTest::noteStatement(notes, "1000"))},
         {QStringLiteral("probe_encoder_03"),
          head + QStringLiteral("function encoder_exec(d) %1 return d end").arg(BoardTest::noteStatement(notes, "d"))}}));
    registerBoardModels();
    Config *config = Config::instance();
    // Port 0 on loopback lets the system pick free ports; the board connects to the TCP one.
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    TreeNode root(nullptr);
    Devices devices(QStringLiteral("Velmora/Services"), &root);
    devices.start();

    EmulatedBoard::Options options;
    options.model = Driver::ModelId;
    options.port = devices.tcpServer()->listenPort();
    options.serial = QStringLiteral("P-1");
    EmulatedBoard board(options);
    board.start();
    auto *model = static_cast<ProbeModel *>(board.engine()->model());
    // Waits for command 43 from the board, then expects the service's found line in the captured
    // log.
    QVERIFY(BoardTest::waitCommand(board.engine(), 43));
    QVERIFY(log.contains(QStringLiteral("device found: Probe v1.00, id:1")));

    // output_exec returns true, so output 1 is expected to come on.
    QTRY_VERIFY(model->output(1));
    model->setInput(1, 2, true);
    model->addEncoderSteps(2, 300);
    const auto sum = [&] {
        int total = 0;
        for (const QString &line : BoardTest::readLines(notes))
            total += line.toInt();
        return total;
    };
    // 1000 for the press plus 300 for the steps, however the steps are split across encoder calls,
    // since each call notes its own count.
    QTRY_COMPARE(sum(), 1300);   // the input's press and every step

    // Its device file is exported like any model's.
    QTemporaryDir out;
    // Three, one for each script seeded above.
    QCOMPARE(DevEval::exportAllScriptsTo(out.path()), 3);
    board.stop();
    devices.stop();
}

QTEST_GUILESS_MAIN(TstProbe)
#include "tst_probe.moc"
