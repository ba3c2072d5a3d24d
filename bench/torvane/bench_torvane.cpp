// The Torvane radio panel's road, with the default delays: from a value set
// in the simulator stand-in to the digits on the emulated panel's COM1 display,
// beside the fixed periods on that path. The device server, the driver and the
// variable link run in this process; the plug-in and the stand-in are separate
// processes.
// Usage: bench_torvane [samples]   (VE_BUILD_DIR names the build folder when
// not run from the built tree's bin/)

#include "bench/common/BenchRig.h"
#include "bench/common/BenchWait.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/TorvaneModel.h"
#include "service/boards/radio_gauges/torvane/Driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <vector>

using BenchWait::percentile;
using BenchWait::waitFor;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int samples = argc > 1 ? qMax(10, atoi(argv[1])) : 200;
    BenchRig rig;
    if (!rig.startSimulator(out))
        return 1;
    SimControlClient &control = rig.control;
    control.command({"set", "AVIONICS MASTER SWITCH", "1"});
    control.command({"set", "ELECTRICAL MAIN BUS VOLTAGE", "28"});

    DevTorvane_v4_00::Driver::registerModel();
    rig.startService("bench_torvane");

    EmulatedBoard::Options options;
    options.model = 1;
    options.major = 4;
    options.port = rig.boardPort();
    options.serial = "BENCH-1";
    auto board = std::make_unique<EmulatedBoard>(options);
    board->start();
    auto *model = static_cast<TorvaneModel *>(board->engine()->model());
    model->setControl("sel_pwr_com1", 1);
    const auto shows = [&](const QString &text) { return model->display("com1.active").text == text; };
    // One round unmeasured: the radio switched on and the names registered.
    control.command({"set", "COM ACTIVE FREQUENCY:1", "118000000"});
    if (!waitFor([&] { return shows("11800"); }, 15000)) {
        out << "the panel never showed the first frequency" << Qt::endl;
        return 1;
    }
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int i = 0; i < samples; ++i) {
        const int tenth = 11801 + i % 2000;
        clock.start();
        control.command({"set", "COM ACTIVE FREQUENCY:1", QString::number(qint64(tenth) * 10000)});
        if (!waitFor([&] { return shows(QString::number(tenth)); }, 5000)) {
            out << "no display for sample " << i << Qt::endl;
            return 1;
        }
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        QThread::msleep(5);
    }
    board.reset();

    out << "bench_torvane: " << samples << " samples, " << QThread::idealThreadCount() << " cores" << Qt::endl;
    out << QString("simctl set -> digits on the emulated COM1 display: p50 %1 ms  p99 %2 ms")
               .arg(percentile(ms, 0.5), 0, 'f', 2).arg(percentile(ms, 0.99), 0, 'f', 2) << Qt::endl;
    out << "  periods on that path: the link's turn pause 10 ms (its refresh of the variable), the panel's poll "
           "cycle (idle: one 26-byte read, 1 ms \"DevDriver.EventsMsecs\" + 1 ms \"DevDriver.DelayMsecs\"; "
           "a changed frame adds its write and 1 ms), the blink phase 400 ms (frames resent while it is on)"
        << Qt::endl;

    return 0;
}
