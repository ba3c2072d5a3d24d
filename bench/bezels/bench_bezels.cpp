// A bezel key's road, with the default delays: from the ADF panel's FRQ key
// going down on an emulated Pelcor to the ADF1_RADIO_SWAP event arriving at
// the simulator stand-in. The device server, the Pelcor driver and the
// variable link run in this process; the plug-in and the stand-in are
// separate processes.
// Usage: bench_bezels [samples]   (VE_BUILD_DIR names the build folder when
// not run from the built tree's bin/)

#include "bench/common/BenchRig.h"
#include "bench/common/BenchWait.h"
#include "emulators/boards/BezelModel.h"
#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/EmulatedBoard.h"
#include "service/boards/avionics/PelcorDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// The FRQ key of the ADF panel: report byte 37, bit 4.
constexpr int KeyByte = 37;
constexpr int KeyBit = 4;
// Configuration byte: the first PFD, the autopilot and ADF panels.
constexpr quint8 Configuration = 0x31;

} // namespace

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
    DevPelcor_v1_00::Driver::registerModel();
    rig.startService("bench_bezels");
    SimControlClient &control = rig.control;

    EmulatedBoard::Options options;
    options.model = BoardProtocol::ModelPelcor;
    options.port = rig.boardPort();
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

    return 0;
}
