// The ProbePanel test model: registered from its one line in the model list,
// served over UDP like any model, and shown in window mode through its board
// handle: its keys reported, its test pattern on the board.
#include "support/BoardTestSupport.h"
#include "service/devices/TreeRecorder.h"

#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/ProbeModel.h"
#include "service/boards/BoardModels.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevServerNetUdp.h"
#include "service/devices/Devices.h"
#include "tests/boards/probepanel/Driver.h"

#include <QSignalSpy>
#include <QtTest>

using namespace DevProbePanel_v1_00;

// Checks that registerBoardModels makes the ProbePanel model known to the model table. It then
// serves the model over loopback UDP and takes it into window mode through its board handle. The
// test watches the emulator's frame leave its normal value for the all-on test pattern and return
// to it. It also spies on the handle's view signals for the pattern's text and for a key press.
class TstProbePanel : public QObject
{
    Q_OBJECT

private slots:
    void servedAndShownThroughItsHandle();
};

void TstProbePanel::servedAndShownThroughItsHandle()
{
    DevTestFolder folder;
    TreeRecorder tree;
    // Fails if anything registered the model earlier in this process.
    QVERIFY(!DevModelTable::factory(Driver::ModelId));
    registerBoardModels();
    QVERIFY(DevModelTable::factory(Driver::ModelId));
    Config *config = Config::instance();
    // Port 0 lets the system pick free ports; this board connects to the UDP server's.
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    TreeNode root(nullptr);
    Devices devices(QStringLiteral("Velmora/Services"), &root);
    devices.start();

    EmulatedBoard::Options options;
    options.model = Driver::ModelId;
    options.transport = EmulatedBoard::Udp;
    options.port = devices.udpServer()->listenPort();
    options.serial = QStringLiteral("PP-1");
    EmulatedBoard board(options);
    board.start();
    auto *model = static_cast<ProbePanelModel *>(board.engine()->model());
    // Outside window mode the normal frame goes out on every step.
    QTRY_VERIFY(model->frameWrites() > 3);
    QCOMPARE(model->frame().toHex(), QByteArray("0120203000"));

    TreeNode *row = nullptr;
    // The assignment inside QTRY_VERIFY keeps the row found on the pass that succeeds.
    QTRY_VERIFY((row = tree.find(devices.udpServer()->node(), QStringLiteral("ProbePanel v1.00 #1"))));
    DevBoardHandle *handle = DevBoardHandle::of(row);
    QVERIFY(handle && handle->isOpen());
    QSignalSpy shown(handle, &DevBoardHandle::signalViewValue);
    QSignalSpy texts(handle, &DevBoardHandle::signalViewText);
    // Casts the generic driver to the ProbePanel driver to reach its evaluator; the posted jobs
    // run on the driver's thread.
    const auto panel = [](DevDriver &d) { return static_cast<Driver &>(d).eval(); };
    QVERIFY(handle->post([panel](DevDriver &d) {
        panel(d)->setWindowMode(true);
        panel(d)->setTestMode(Eval::AllOn);
    }));
    // Window mode with the all-on pattern replaces the frame and sends exactly one view text.
    QTRY_COMPARE(model->frame().toHex(), QByteArray("ff38383800"));
    QTRY_COMPARE(texts.size(), 1);
    QCOMPARE(texts[0][2].toString(), QStringLiteral("888"));

    // After these keys the handle must report PanelPush, 1 with status 1.
    model->setKeys(0x02);
    QTRY_VERIFY(!shown.isEmpty() && shown.last()[0].toInt() == DevPanelEval::PanelPush);
    QCOMPARE(shown.last()[1].toInt(), 1);
    QCOMPARE(shown.last()[2].value<DevViewValue>().status, 1);

    QVERIFY(handle->post([panel](DevDriver &d) {
        panel(d)->setTestMode(Eval::Stop);
        panel(d)->setWindowMode(false);
    }));
    // Stopping the pattern and leaving window mode brings back the frame first seen.
    QTRY_COMPARE(model->frame().toHex(), QByteArray("0120203000"));
    board.stop();
    devices.stop();
}

QTEST_GUILESS_MAIN(TstProbePanel)
#include "tst_probepanel.moc"
