// The RS-485 bus behind a master board on the TCP device server, against an
// emulated master with gauge boards on its bus: how long discovery of the 254
// addresses takes with 3 slaves (for two time-outs of the master's own wait for
// an absent slave), and how many poll steps each slave gets per second at the
// default pauses, with 1 and 3 slaves whose scripts move at every step.
#include "common/Config.h"
#include "common/JsonStore.h"
#include "common/Logger.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/GaugeModel.h"
#include "service/boards/radio_gauges/RadioGauges.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Shared timestamps on benchClock, which main starts before any run; -1 means not yet recorded,
// and runBus resets all three before each bus so figures never carry over from an earlier run.
QElapsedTimer benchClock;
std::atomic<qint64> masterMadeAt{-1};
std::atomic<qint64> firstStepAt{-1};
std::atomic<int> masterSteps{0};

// The master's driver: made when the board is identified, just before the bus
// is probed; its first step comes right after discovery.
class BenchMaster : public DevDriver
{
public:
    // Made when the board is identified, so the constructor's timestamp marks the start of bus
    // discovery; runBus takes discovery time as firstStepAt minus masterMadeAt.
    BenchMaster(TreeNode *node, const PackInfo *identity) : DevDriver(node, identity)
    {
        name = QStringLiteral("Master v2.00");
        masterMadeAt = benchClock.elapsed();
    }
    int poll(DevMultiComm *comm) override
    {
        qint64 unset = -1;
        // The exchange succeeds only while firstStepAt still holds -1, so only the first step's
        // time is kept and later steps leave it alone.
        firstStepAt.compare_exchange_strong(unset, benchClock.elapsed());
        masterSteps += 1;
        // Each master step re-identifies the board, giving the master's own step rate beside the
        // slaves'.
        return stepCheck(identify(comm), 0, nullptr) ? PollDone : PollFailed;
    }
    // Registered in main as the factory for BoardModelNorva, so the master board gets this driver.
    static DevDriver *make(TreeNode *node, const PackInfo *identity) { return new BenchMaster(node, identity); }
};

// Runs the event loop in slices of up to 5 ms with a 1 ms sleep until done() holds or timeoutMs
// passes; the caller is not told which. Given a predicate that is always false, it simply pumps
// for timeoutMs.
void pumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Model 3 gets a Quelt configuration, any other model a Brimmet one; for address 100 and model 4
// the file is "Brimmet v1.00_B-100.json". The script's counter wraps at 4000, so each call returns
// a new value and the frame changes at every evaluation.
void seed(const QString &devices, quint16 model, int address)
{
    const bool two = model == 3;
    JsonStore store;
    store.fileName = devices + QStringLiteral("/%1_B-%2.json")
                                   .arg(two ? QStringLiteral("Quelt v1.00") : QStringLiteral("Brimmet v1.00"))
                                   .arg(address);
    store.setValue(two ? QStringLiteral("quelt") : QStringLiteral("brimmet"),
                   QStringLiteral("parameters = { enabled = true, delay = 0 }\nn = 0\n"
                                  "function %1() n = (n + 1) % 4000 return n, n, 0, 0 end")
                       .arg(two ? QStringLiteral("quelt_inner_exec") : QStringLiteral("brimmet_exec")));
    store.save();
}

struct Run
{
    double discoveryMs = 0;
    double stepsPerSlave = 0;   // poll steps per second, per slave
    double masterSteps = 0;     // the master's own steps per second
};

// Builds a fresh device tree and emulated master for each call; with seconds at 0 only discovery
// is measured.
Run runBus(const QList<EmulatedBoard::Options::Slave> &slaves, int busTimeoutMs, int seconds)
{
    masterMadeAt = -1;
    firstStepAt = -1;
    masterSteps = 0;
    TreeNode root(nullptr);
    Devices devices(QStringLiteral("Bench"), &root);
    devices.start();
    EmulatedBoard::Options options;
    options.model = 2;
    options.major = 2;
    options.port = devices.tcpServer()->listenPort();
    options.slaves = slaves;
    options.busTimeoutMs = busTimeoutMs;
    EmulatedBoard master(options);
    master.start();
    Run run;
    // Waits up to 60 s for the master's first step, which comes right after discovery.
    pumpUntil([] { return firstStepAt.load() >= 0; }, 60000);
    run.discoveryMs = double(firstStepAt.load() - masterMadeAt.load());
    if (seconds > 0) {
        // One unmeasured second lets each slave get through its settings before counting starts.
        pumpUntil([] { return false; }, 1000);   // through each slave's settings
        int before = 0;
        for (const auto &s : slaves)
            before += static_cast<GaugeModel *>(master.slaveEngine(s.address)->model())->frameWrites();
        const int stepsBefore = masterSteps.load();
        QElapsedTimer timer;
        timer.start();
        pumpUntil([] { return false; }, seconds * 1000);
        const double elapsed = double(timer.elapsed()) / 1000.0;
        int after = 0;
        for (const auto &s : slaves)
            after += static_cast<GaugeModel *>(master.slaveEngine(s.address)->model())->frameWrites();
        // Every second step of a running slave evaluates and writes its frame.
        run.stepsPerSlave = 2.0 * double(after - before) / elapsed / double(slaves.size());
        run.masterSteps = double(masterSteps.load() - stepsBefore) / elapsed;
    }
    // The device server stops before the emulated master, so the service stops polling before the
    // board goes away.
    devices.stop();
    master.stop();
    return run;
}

// The serial "B-<address>" matches the name seed gives that slave's configuration file.
EmulatedBoard::Options::Slave slave(int address, quint16 model)
{
    EmulatedBoard::Options::Slave s;
    s.address = quint8(address);
    s.model = model;
    s.serial = QStringLiteral("B-%1").arg(address);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Started before any driver exists, so the constructor's and first step's timestamps share one
    // clock.
    benchClock.start();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    QDir::setCurrent(dir.path() + QStringLiteral("/bin"));
    Config *config = Config::instance();
    config->fileName = dir.path() + QStringLiteral("/bin/config.ini");
    // Port 0 lets the system pick a free port on loopback; runBus reads the chosen TCP port from
    // the server.
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    Logger::instance()->level = Logger::Error;
    Logger::instance()->consoleEcho = false;
    registerRadioGaugeModels();
    // Replaces the master model's driver with BenchMaster so its creation and steps are timed.
    DevModelTable::registerFactory(BoardModelNorva, &BenchMaster::make);
    const QString devicesDir = dir.path() + QStringLiteral("/data/services/configurations/devices");
    QDir().mkpath(devicesDir);
    // Slaves at both ends and the middle of the 1 to 254 address range, mixing models 3 and 4.
    const QList<EmulatedBoard::Options::Slave> three = {slave(1, 3), slave(100, 4), slave(254, 3)};
    for (const auto &s : three)
        seed(devicesDir, s.model, s.address);

    std::printf("bench_gauges: %u cores\n", std::thread::hardware_concurrency());
    std::printf("discovery of addresses 1 to 254 over TCP with 3 slaves (10 ms pause per address):\n");
    // Discovery only (seconds 0), once with a 5 ms time-out for an absent slave and once with
    // none.
    for (int timeout : {5, 0}) {
        const Run run = runBus(three, timeout, 0);
        std::printf("  master's time-out %d ms: %7.0f ms, %5.2f ms per address\n", timeout, run.discoveryMs,
                    run.discoveryMs / 254.0);
    }
    std::printf("poll steps per second per slave at the default pauses (1 ms), frames moving (5 s each):\n");
    // One slave, then all three, each with the 5 ms time-out and a 5 s measuring window.
    for (const auto &slaves : {QList<EmulatedBoard::Options::Slave>{slave(1, 3)}, three}) {
        const Run run = runBus(slaves, 5, 5);
        std::printf("  %d slave%s: %7.0f steps/s per slave, the master %7.0f steps/s\n", int(slaves.size()),
                    slaves.size() == 1 ? "" : "s", run.stepsPerSlave, run.masterSteps);
    }
    return 0;
}
