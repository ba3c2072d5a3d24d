// The plug-in's CPU while idle beside the simulator stand-in: the link open,
// no client, nothing changing, only the plug-in's own loops (the 1 ms dispatch
// loop among them) and the stand-in's periodic notifications. The stand-in's
// own CPU is printed beside it, and so is the floor: a bare loop in this process
// that sleeps 1 ms and makes one recv per turn, measured over the same runs.
// Usage: bench_pluginidle [runs] [seconds per run]   (run from the built tree's
// bin/; VE_BUILD_DIR names the build folder when run elsewhere)

#include "bench/common/BenchSim.h"
#include "bench/common/BenchStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? qMax(3, atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? qMax(1, atoi(argv[2])) : 3;
    BenchSim sim;
    if (!sim.startSimulator(out, false))
        return 1;
    ChildProcess &simulator = sim.simulator, &plugin = sim.plugin;
    SimControlClient &control = sim.control;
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

    // The floor runs throughout, so it sees the same load as every run.
    BenchStats::SleepLoop floor(1000);
    std::vector<double> pluginCpu, standinCpu, floorCpu, pluginWakes, floorWakes;
    for (int run = 0; run < runs; ++run) {
        const double plugin0 = BenchStats::processCpuSeconds(plugin.pid());
        const double standin0 = BenchStats::processCpuSeconds(simulator.pid());
        const double floor0 = floor.cpuSeconds();
        const qint64 switches0 = BenchStats::processSwitches(plugin.pid());
        const qint64 turns0 = floor.turns();
        QElapsedTimer clock;
        clock.start();
        QThread::sleep(unsigned(seconds));
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        pluginCpu.push_back(100.0 * (BenchStats::processCpuSeconds(plugin.pid()) - plugin0) / elapsed);
        standinCpu.push_back(100.0 * (BenchStats::processCpuSeconds(simulator.pid()) - standin0) / elapsed);
        floorCpu.push_back(100.0 * (floor.cpuSeconds() - floor0) / elapsed);
        pluginWakes.push_back(double(BenchStats::processSwitches(plugin.pid()) - switches0) / elapsed);
        floorWakes.push_back(double(floor.turns() - turns0) / elapsed);
    }
    const BenchStats::Summary p = BenchStats::summarize(pluginCpu), f = BenchStats::summarize(floorCpu);
    out << "Idle plug-in beside the simulator stand-in, " << runs << " runs of " << seconds << " s, "
        << BenchStats::machineLoad() << "\n"
        << "  plug-in CPU, % of one core:         " << BenchStats::format(p) << "\n"
        << "  bare 1 ms loop (sleep + recv), %:   " << BenchStats::format(f) << "\n"
        << "  stand-in CPU, % of one core:        " << BenchStats::format(BenchStats::summarize(standinCpu)) << "\n"
        << "  plug-in context switches per s:     " << BenchStats::format(BenchStats::summarize(pluginWakes), 0) << "\n"
        << "  bare loop turns per s:              " << BenchStats::format(BenchStats::summarize(floorWakes), 0) << "\n"
        << "  plug-in / bare loop (medians):      " << QString::number(f.median > 0 ? p.median / f.median : 0, 'f', 2)
        << "\n  target: the plug-in below 2 %\n"
        << QStringLiteral("row|idle plug-in CPU, % of a core|%1|bare 1 ms loop %2|%3|below 2")
               .arg(p.median, 0, 'f', 2).arg(f.median, 0, 'f', 2).arg(f.median > 0 ? p.median / f.median : 0, 0, 'f', 2)
        << Qt::endl;
    return 0;
}
