// The plug-in's CPU while idle beside the simulator stand-in: the link open,
// no client, nothing changing, only the plug-in's own loops (the 1 ms dispatch
// loop among them) and the stand-in's periodic notifications. The stand-in's
// own CPU is printed beside it.
// Usage: bench_pluginidle [runs] [seconds per run]   (run from the built tree's
// bin/; VE_BUILD_DIR names the build folder when run elsewhere)

#include "common/BenchStats.h"
#include "emulators/simulator/SimControlClient.h"
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTextStream>
#include <QThread>

#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? qMax(3, atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? qMax(1, atoi(argv[2])) : 3;
    if (qEnvironmentVariableIsEmpty("VE_BUILD_DIR"))
        qputenv("VE_BUILD_DIR", QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toUtf8());
    TestTree tree;
    if (!tree.isValid()) {
        out << "cannot copy the built tree from " << TestTree::buildDir() << Qt::endl;
        return 1;
    }
    qputenv("TMPDIR", tree.root().toUtf8());   // the stand-in's address is announced here
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();

    ChildProcess simulator, plugin;
    for (ChildProcess *p : {&simulator, &plugin}) {
        p->setEnv("TMPDIR", tree.root());
        p->setEnv("VE_TEST_VARSERVER_PORT", QString::number(port));
    }
    SimControlClient control;
    if (!simulator.start(tree.program("FlightSimulator.exe"), {}, tree.binDir())
        || !simulator.waitForOutput("listening on") || !control.connectToStandin()
        || !plugin.start(tree.program("VePluginFS2020"), {}, tree.binDir())
        || !plugin.waitForOutput("[server] is listening at")) {
        out << "cannot start the stand-in or the plug-in" << Qt::endl;
        return 1;
    }
    QElapsedTimer wait;
    wait.start();
    QString status;
    while (!status.contains("sessions 1 open") && wait.elapsed() < 20000) {
        QThread::msleep(50);
        control.command({"status"}, &status);
    }
    if (!status.contains("sessions 1 open")) {
        out << "the plug-in did not open its SimConnect session" << Qt::endl;
        return 1;
    }
    QThread::sleep(1);   // past the opening exchanges

    std::vector<double> pluginCpu, standinCpu;
    for (int run = 0; run < runs; ++run) {
        const double plugin0 = BenchStats::processCpuSeconds(plugin.pid());
        const double standin0 = BenchStats::processCpuSeconds(simulator.pid());
        QElapsedTimer clock;
        clock.start();
        QThread::sleep(unsigned(seconds));
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        pluginCpu.push_back(100.0 * (BenchStats::processCpuSeconds(plugin.pid()) - plugin0) / elapsed);
        standinCpu.push_back(100.0 * (BenchStats::processCpuSeconds(simulator.pid()) - standin0) / elapsed);
    }
    out << "Idle plug-in beside the simulator stand-in, " << runs << " runs of " << seconds << " s, "
        << BenchStats::machineLoad() << "\n"
        << "  plug-in CPU, % of one core:    " << BenchStats::format(BenchStats::summarize(pluginCpu)) << "\n"
        << "  stand-in CPU, % of one core:   " << BenchStats::format(BenchStats::summarize(standinCpu)) << "\n"
        << "  target: the plug-in below 2 %" << Qt::endl;
    return 0;
}
