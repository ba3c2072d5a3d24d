// The Ondrel board's road, with the default delays: from an input change on
// the emulated board to the event arriving at the simulator stand-in, and from
// a value set in the simulator to the output frame on the board; then the
// service's CPU time per board at the default cycle. The device server, the
// driver and the variable link run in this process; the plug-in and the
// stand-in (and, for the CPU figures, the boards) are separate processes.
// Usage: bench_ondrel [samples]   (VE_BUILD_DIR names the build folder when
// not run from the built tree's bin/)

#include "bench/common/BenchRig.h"
#include "bench/common/BenchStats.h"
#include "bench/common/BenchWait.h"
#include "common/JsonStore.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/OndrelModel.h"
#include "service/boards/ondrel/Driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <numeric>
#include <vector>

using BenchWait::percentile;
using BenchWait::waitFor;

namespace {

double mean(const std::vector<double> &v)
{
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int samples = argc > 1 ? qMax(10, atoi(argv[1])) : 200;
    BenchRig rig;
    if (!rig.startSimulator(out))
        return 1;
    SimControlClient &control = rig.control;
    TestTree &tree = rig.tree();

    JsonStore store;
    store.fileName = tree.path("data/services/configurations/devices/Ondrel v1.00_BENCH-1.json");
    const QString head = "parameters = { aircraft = 'Bench', tag = 'T', enabled = true, delay = 0 }\n";
    store.setValue("ondrel_input_01_01", head + "local ap = VarNode('scevent:AP_MASTER')\n"
                                                "function input_event_down() ap:setValue(1) return 1 end");
    store.setValue("ondrel_output_01_01", head + "local lamp = VarNode('scvar:LIGHT LANDING;Bool;INT32', 1)\n"
                                                 "function output_exec() return lamp:getValue() == 1 end");
    store.save();
    DevOndrel_v1_00::Driver::registerModel();
    rig.startService("bench_ondrel");
    const quint16 boardPort = rig.boardPort();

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
    // How often the bench asks the stand-in for its events: an event is seen
    // on average half such a period after it arrived.
    std::vector<double> lookMs;
    // The fixed waits' sleeps as this machine takes them now, beside the samples.
    BenchStats::SleepLoop oneMs(1000), tenMs(10000);
    QElapsedTimer clock;
    for (int i = 0; i < samples; ++i) {
        model->setInput(0, 0, true);
        clock.start();
        int looks = 0;
        if (!waitFor([&] { return ++looks, apEvents() > 0; }, 5000)) {
            out << "no event for sample " << i << Qt::endl;
            return 1;
        }
        inputMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        lookMs.push_back(inputMs.back() / looks);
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
    const double oneMsTook = oneMs.sleptSeconds() * 1e3 / double(qMax<qint64>(1, oneMs.turns()));
    const double tenMsTook = tenMs.sleptSeconds() * 1e3 / double(qMax<qint64>(1, tenMs.turns()));
    board.reset();

    out << "bench_ondrel: " << samples << " samples, " << BenchStats::machineLoad() << Qt::endl;
    out << QString("input change -> simulator event:   mean %1 ms  p50 %2 ms  p99 %3 ms")
               .arg(mean(inputMs), 0, 'f', 2)
               .arg(percentile(inputMs, 0.5), 0, 'f', 2)
               .arg(percentile(inputMs, 0.99), 0, 'f', 2)
        << Qt::endl;
    // A change comes at a random moment of both periods, so on average it waits half of each.
    const double waitsMs = (3 * 1 + 10) / 2.0, waitsTakenMs = (3 * oneMsTook + tenMsTook) / 2;
    out << "  fixed waits on that path: board cycle (inputs + output: 2 exchanges x 1 ms "
           "\"DevDriver.EventsMsecs\" + 1 ms \"DevDriver.DelayMsecs\") + 10 ms link turn pause = 13 ms;\n"
        << QString("  a change waits half of each on average: %1 ms; with this run's sleeps (1 ms took %2 ms, "
                   "10 ms took %3 ms): %4 ms; mean latency beyond that: %5 ms")
               .arg(waitsMs, 0, 'f', 2)
               .arg(oneMsTook, 0, 'f', 3)
               .arg(tenMsTook, 0, 'f', 3)
               .arg(waitsTakenMs, 0, 'f', 2)
               .arg(mean(inputMs) - waitsTakenMs, 0, 'f', 2)
        << Qt::endl
        << QString("  the bench asks the stand-in for its events every %1 ms on average (a round trip each): "
                   "an event is seen half that after it came; mean latency beyond the waits less that: %2 ms")
               .arg(mean(lookMs), 0, 'f', 2)
               .arg(mean(inputMs) - waitsTakenMs - mean(lookMs) / 2, 0, 'f', 2)
        << Qt::endl;
    out << QString("row|press-to-event mean (p99), ms|%1 (%2)|mean of fixed waits %3|+%4 ms|at most +1 ms")
               .arg(mean(inputMs), 0, 'f', 2)
               .arg(percentile(inputMs, 0.99), 0, 'f', 2)
               .arg(waitsTakenMs, 0, 'f', 2)
               .arg(mean(inputMs) - waitsTakenMs, 0, 'f', 2)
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
        const double before = BenchStats::selfCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < 5000) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        const double used = BenchStats::selfCpuSeconds() - before;
        out << QString("service CPU with %1 board(s) at the default cycle: %2 % of one core, %3 % per board")
                   .arg(count)
                   .arg(100.0 * used / (double(wall.elapsed()) / 1000.0), 0, 'f', 2)
                   .arg(100.0 * used / (double(wall.elapsed()) / 1000.0) / count, 0, 'f', 2)
            << Qt::endl;
        boards.clear();
        QThread::msleep(500);
    }

    return 0;
}
