// A bezel key's road, with the default delays: from the ADF panel's FRQ key
// going down on an emulated Pelcor to the ADF1_RADIO_SWAP event arriving at
// the simulator stand-in. The device server, the Pelcor driver and the
// variable link run in this process; the plug-in and the stand-in are
// separate processes.
// Usage: bench_bezels [samples]   (VE_BUILD_DIR names the build folder when
// not run from the built tree's bin/)

#include "common/Config.h"
#include "common/Logger.h"
#include "emulators/boards/BezelModel.h"
#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/simulator/SimControlClient.h"
#include "service/boards/avionics/PelcorDriver.h"
#include "service/core/NetTcpVarClient.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The FRQ key of the ADF panel: report byte 37, bit 4.
constexpr int KeyByte = 37;
constexpr int KeyBit = 4;
// Configuration byte: the first PFD, the autopilot and ADF panels.
constexpr quint8 Configuration = 0x31;

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    return true;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int samples = argc > 1 ? qMax(10, atoi(argv[1])) : 200;
    if (qEnvironmentVariableIsEmpty("VE_BUILD_DIR"))
        qputenv("VE_BUILD_DIR", QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toUtf8());
    TestTree tree;
    if (!tree.isValid()) {
        out << "cannot copy the built tree from " << TestTree::buildDir() << Qt::endl;
        return 1;
    }
    qputenv("TMPDIR", tree.root().toUtf8());
    const quint16 varPort = freePort();
    ChildProcess simulator, plugin;
    for (ChildProcess *p : {&simulator, &plugin}) {
        p->setEnv("TMPDIR", tree.root());
        p->setEnv("VE_TEST_FAST", "1");
        p->setEnv("VE_TEST_VARSERVER_PORT", QString::number(varPort));
    }
    if (!simulator.start(tree.program("FlightSimulator.exe"), {}, tree.binDir()) ||
        !simulator.waitForOutput("listening on") ||
        !plugin.start(tree.program("VePluginFS2020"), {}, tree.binDir()) ||
        !plugin.waitForOutput("[server] is listening at")) {
        out << "cannot start the stand-in or the plug-in" << Qt::endl;
        return 1;
    }
    SimControlClient control;
    if (!control.connectToStandin()) {
        out << "cannot reach the stand-in: " << control.error() << Qt::endl;
        return 1;
    }

    QDir::setCurrent(tree.binDir());
    Logger::instance()->fileName = tree.path("data/log/bench_bezels.log");
    Logger::instance()->setLevel(QStringLiteral("error"));
    Config *config = Config::instance();
    config->fileName = tree.path("data/config/bench_bezels.ini");
    config->setInt("DevServerNetTcp.BindPort", 0);
    config->setString("DevServerNetTcp.BindAddress", "127.0.0.1");
    config->setInt("DevServerNetUdp.BindPort", 0);
    config->setString("DevServerNetUdp.BindAddress", "127.0.0.1");
    DevPelcor_v1_00::Driver::registerModel();
    TreeNode root(nullptr);
    auto devices = std::make_unique<Devices>("Velmora/Services", &root);
    devices->start();
    NetTcpVarClient link(22, "1.0.0.0");
    link.port = varPort;
    link.startLink();

    EmulatedBoard::Options options;
    options.model = BoardProtocol::ModelPelcor;
    options.port = devices->tcpServer()->listenPort();
    options.serial = "BENCH-1";
    auto board = std::make_unique<EmulatedBoard>(options);
    board->start();
    auto *model = static_cast<BezelModel *>(board->engine()->model());
    model->setByte(0, Configuration);
    if (!waitFor([&] { return model->frameWrites() > 2; }, 10000)) {
        out << "the bezel did not reach its cycle" << Qt::endl;
        return 1;
    }

    const auto swaps = [&] {
        QString text;
        control.command({"events", "--clear"}, &text);
        return text.count("ADF1_RADIO_SWAP");
    };
    // One round unmeasured: the first write waits for its name's registration.
    model->setKey(KeyByte, KeyBit, true);
    waitFor([&] { return swaps() > 0; }, 10000);
    const int beforeRelease = model->reportsRead();
    model->setKey(KeyByte, KeyBit, false);
    waitFor([&] { return model->reportsRead() > beforeRelease + 1; }, 5000);
    swaps();
    std::vector<double> keyMs;
    QElapsedTimer clock;
    for (int i = 0; i < samples; ++i) {
        model->setKey(KeyByte, KeyBit, true);
        clock.start();
        if (!waitFor([&] { return swaps() > 0; }, 5000)) {
            out << "no event for sample " << i << Qt::endl;
            return 1;
        }
        keyMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The release must be read before the next press: a report read
        // after it was set carries it.
        const int beforeRelease = model->reportsRead();
        model->setKey(KeyByte, KeyBit, false);
        waitFor([&] { return model->reportsRead() > beforeRelease + 1; }, 5000);
        swaps();
    }
    board.reset();

    out << "bench_bezels: " << samples << " samples, " << QThread::idealThreadCount() << " cores" << Qt::endl;
    out << QString("Pelcor key -> simulator event: p50 %1 ms  p99 %2 ms")
               .arg(percentile(keyMs, 0.5), 0, 'f', 2).arg(percentile(keyMs, 0.99), 0, 'f', 2) << Qt::endl;
    out << "  poll delay on that path: board cycle (output frame + input report: 2 exchanges x 1 ms "
           "\"DevDriver.EventsMsecs\" + 1 ms \"DevDriver.DelayMsecs\") + 10 ms link turn pause = 13 ms"
        << Qt::endl;

    devices->stop();
    devices.reset();
    link.stop();
    link.wait(5000);
    return 0;
}
