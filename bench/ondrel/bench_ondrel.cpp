// The Ondrel board's road, with the default delays: from an input change on
// the emulated board to the event arriving at the simulator stand-in, and from
// a value set in the simulator to the output frame on the board; then the
// service's CPU time per board at the default cycle. The device server, the
// driver and the variable link run in this process; the plug-in and the
// stand-in (and, for the CPU figures, the boards) are separate processes.
// Usage: bench_ondrel [samples]   (VE_BUILD_DIR names the build folder when
// not run from the built tree's bin/)

#include "common/Config.h"
#include "common/JsonStore.h"
#include "common/Logger.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/OndrelModel.h"
#include "emulators/simulator/SimControlClient.h"
#include "service/boards/ondrel/Driver.h"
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
#include <QUdpSocket>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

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

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

quint16 freeUdpBase()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::LocalHost, 0))
            continue;
        const quint16 base = probe.localPort();
        probe.close();
        QUdpSocket a, b;
        if (base < 65000 && a.bind(QHostAddress::LocalHost, base) && b.bind(QHostAddress::LocalHost, base + 1))
            return base;
    }
    return 0;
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

    // The service side, in its own program folder of the copied tree.
    QDir::setCurrent(tree.binDir());
    Logger::instance()->fileName = tree.path("data/log/bench_ondrel.log");
    Logger::instance()->setLevel(QStringLiteral("error"));
    Config *config = Config::instance();
    config->fileName = tree.path("data/config/bench_ondrel.ini");
    config->setInt("DevServerNetTcp.BindPort", 0);
    config->setString("DevServerNetTcp.BindAddress", "127.0.0.1");
    config->setInt("DevServerNetUdp.BindPort", freeUdpBase());
    config->setString("DevServerNetUdp.BindAddress", "127.0.0.1");
    JsonStore store;
    store.fileName = tree.path("data/services/configurations/devices/Ondrel v1.00_BENCH-1.json");
    const QString head = "parameters = { aircraft = 'Bench', tag = 'T', enabled = true, delay = 0 }\n";
    store.setValue("ondrel_input_01_01", head + "local ap = VarNode('scevent:AP_MASTER')\n"
                                                "function input_event_down() ap:setValue(1) return 1 end");
    store.setValue("ondrel_output_01_01", head + "local lamp = VarNode('scvar:LIGHT LANDING;Bool;INT32', 1)\n"
                                                 "function output_exec() return lamp:getValue() == 1 end");
    store.save();
    DevOndrel_v1_00::Driver::registerModel();
    TreeNode root(nullptr);
    auto devices = std::make_unique<Devices>("Velmora/Services", &root);
    devices->start();
    const quint16 boardPort = devices->tcpServer()->listenPort();
    NetTcpVarClient link(22, "1.0.0.0");
    link.port = varPort;
    link.startLink();

    EmulatedBoard::Options options;
    options.port = boardPort;
    options.serial = "BENCH-1";
    options.resources = OndrelModel::resourcesFromPairs({{5, 1}, {7, 1}});
    auto board = std::make_unique<EmulatedBoard>(options);
    board->start();
    auto *model = static_cast<OndrelModel *>(board->engine()->model());
    if (!waitFor([&] { return board->engine()->waitForCommand(30, 0, 1) >= 0; }, 10000)) {
        out << "the board did not reach its cycle" << Qt::endl;
        return 1;
    }

    const auto apEvents = [&] {
        QString text;
        control.command({"events", "--clear"}, &text);
        return text.count("AP_MASTER");
    };
    // One round unmeasured: the first writes wait for their names' registration.
    model->setInput(0, 0, true);
    waitFor([&] { return apEvents() > 0; }, 10000);
    model->setInput(0, 0, false);
    control.command({"set", "LIGHT LANDING", "1"});
    waitFor([&] { return model->output(0, 0); }, 10000);
    control.command({"set", "LIGHT LANDING", "0"});
    waitFor([&] { return !model->output(0, 0); }, 10000);
    apEvents();
    std::vector<double> inputMs, outputMs;
    QElapsedTimer clock;
    for (int i = 0; i < samples; ++i) {
        model->setInput(0, 0, true);
        clock.start();
        if (!waitFor([&] { return apEvents() > 0; }, 5000)) {
            out << "no event for sample " << i << Qt::endl;
            return 1;
        }
        inputMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        model->setInput(0, 0, false);

        const bool on = (i % 2) == 0;
        clock.start();
        control.command({"set", "LIGHT LANDING", on ? "1" : "0"});
        if (!waitFor([&] { return model->output(0, 0) == on; }, 5000)) {
            out << "no output frame for sample " << i << Qt::endl;
            return 1;
        }
        outputMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        QThread::msleep(5);
    }
    board.reset();

    const int cores = QThread::idealThreadCount();
    out << "bench_ondrel: " << samples << " samples, " << cores << " cores" << Qt::endl;
    out << QString("input change -> simulator event:   p50 %1 ms  p99 %2 ms")
               .arg(percentile(inputMs, 0.5), 0, 'f', 2).arg(percentile(inputMs, 0.99), 0, 'f', 2) << Qt::endl;
    out << "  fixed waits on that path: board cycle (inputs + output: 2 exchanges x 1 ms "
           "\"DevDriver.EventsMsecs\" + 1 ms \"DevDriver.DelayMsecs\") + 10 ms link turn pause = 13 ms"
        << Qt::endl;
    out << QString("simctl set -> output frame on board: p50 %1 ms  p99 %2 ms")
               .arg(percentile(outputMs, 0.5), 0, 'f', 2).arg(percentile(outputMs, 0.99), 0, 'f', 2) << Qt::endl;
    out << "  fixed waits on that path: 10 ms link turn pause + board cycle 3 ms = 13 ms, "
           "beside the plug-in's refresh of the simulator value"
        << Qt::endl;

    // CPU of the service per board: boards with every kind, as separate processes.
    for (int count : {1, 8}) {
        std::vector<std::unique_ptr<ChildProcess>> boards;
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<ChildProcess>();
            p->setEnv("TMPDIR", tree.root());
            p->start(tree.program("boardemu"), {"--model", "ondrel", "--serial", QString("CPU-%1").arg(i), "--port",
                                                QString::number(boardPort), "--no-stdin"});
            boards.push_back(std::move(p));
        }
        QThread::msleep(2000);   // identified and cycling
        const double before = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < 5000) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        const double used = cpuSeconds() - before;
        out << QString("service CPU with %1 board(s) at the default cycle: %2 % of one core, %3 % per board")
                   .arg(count)
                   .arg(100.0 * used / (double(wall.elapsed()) / 1000.0), 0, 'f', 2)
                   .arg(100.0 * used / (double(wall.elapsed()) / 1000.0) / count, 0, 'f', 2)
            << Qt::endl;
        boards.clear();
        QThread::msleep(500);
    }

    devices->stop();
    devices.reset();
    link.stop();
    link.wait(5000);
    return 0;
}
