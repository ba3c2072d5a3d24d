// A full Norva cycle beside the Ondrel's, both boards with the same controls
// (16 analog inputs, 14 input banks, 52 encoders, 8 output banks) and every
// control scripted:
// 1. CPU time of one cycle: the driver polled in a loop in this process, its
//    requests answered at once by the emulated board (no socket, no pauses),
//    inputs and encoders changing on every cycle;
// 2. exchanges and cycles per second and the service's CPU with the default
//    pauses, the board (boardemu) a separate process on the TCP device server.
// Usage: bench_norva [cycles]   (VE_BUILD_DIR names the build folder when not
// run from the built tree's bin/)

#include "bench/common/BenchSim.h"
#include "common/Config.h"
#include "common/JsonStore.h"
#include "common/Logger.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/NorvaModel.h"
#include "emulators/boards/OndrelModel.h"
#include "service/boards/norva/Driver.h"
#include "service/boards/ondrel/ControlScripts.h"
#include "service/boards/ondrel/Driver.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"
#include "support/BoardTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <sys/resource.h>

#include <ctime>
#include <functional>
#include <memory>

namespace {

const QString Params = QStringLiteral("parameters = { aircraft = 'Bench', tag = 'T', enabled = true, delay = 0 }\n");

struct Model
{
    const char *name;          // as boardemu takes it
    quint16 id;
    quint8 major;
    QString fileModel;         // the model text of its device file
    std::function<QString(qint32 kind, int bankOrIndex, int port)> key;
};

const Model Norva = {"norva", 2, 2, QStringLiteral("NORVA v2.00"), [](qint32 kind, int n, int p) {
                         return DevNorva_v2_00::ControlScripts::key(DevNorva_v2_00::ControlKind(kind), quint8(n), quint8(p));
                     }};
const Model Ondrel = {"ondrel", 5, 1, QStringLiteral("Ondrel v1.00"), [](qint32 kind, int n, int p) {
                          return DevOndrel_v1_00::ControlScripts::key(DevOndrel_v1_00::ControlKind(kind), quint8(n), quint8(p));
                      }};
const QString OndrelResources = QStringLiteral("4:16,5:14,6:52,7:8");

// Every control of the common set scripted: analog and encoder values passed
// through, inputs on their edges, outputs following the input of their number.
bool writeScripts(const Model &model, const QString &path)
{
    JsonStore store;
    store.fileName = path;
    for (int i = 0; i < 16; ++i)
        store.setValue(model.key(DevKindAnalog, i, 0), Params + "function analog_exec(v) return v end");
    for (int b = 0; b < 14; ++b)
        for (int p = 0; p < 8; ++p)
            store.setValue(model.key(DevKindInput, b, p),
                           Params + "function input_event_down() return 1 end\nfunction input_event_up() return 0 end");
    for (int i = 0; i < 52; ++i)
        store.setValue(model.key(DevKindEncoder, i, 0),
                       Params + "function encoder_init() return 1 end\nfunction encoder_exec(d) return d end");
    for (int b = 0; b < 8; ++b)
        for (int p = 0; p < 8; ++p)
            store.setValue(model.key(DevKindOutput, b, p),
                           Params + QStringLiteral("function output_exec() return getInput(%1, %2) == 1 end").arg(b + 1).arg(p + 1));
    return store.save();
}

qint64 threadCpuNanos()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Microseconds of CPU per cycle, the driver polled directly; `scripted`
// counts the controls that run a script.
double cycleMicros(const Model &model, const QString &serial, int cycles, int *scripted)
{
    BoardEngine engine(model.id, model.major, 0);
    std::unique_ptr<BoardModel> io;
    if (model.id == Norva.id)
        io = std::make_unique<NorvaModel>();
    else
        io = std::make_unique<OndrelModel>();
    if (model.id == Ondrel.id) {
        QByteArray resources;
        QString error;
        OndrelModel::parseResources(OndrelResources, &resources, &error);
        static_cast<OndrelModel *>(io.get())->setResources(resources);
    }
    auto *board = static_cast<IoBoardModel *>(io.get());
    engine.setModel(std::move(io));
    engine.setSerial(serial);
    engine.setRecordLimit(64);
    BoardTest::EnginePort port(&engine);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindUdp, &port);
    TreeNode row(nullptr);
    const PackInfo identity{1, model.id, model.major, 0};
    std::unique_ptr<DevDriver> driver;
    if (model.id == Norva.id)
        driver = std::make_unique<DevNorva_v2_00::Driver>(&row, &identity);
    else
        driver = std::make_unique<DevOndrel_v1_00::Driver>(&row, &identity);
    for (int i = 0; i < 8; ++i)
        driver->poll(&comm);   // identified, set up, scripts loaded, a first cycle
    const DevChannelEval *eval = model.id == Norva.id
                                     ? static_cast<const DevChannelEval *>(static_cast<DevNorva_v2_00::Driver *>(driver.get())->eval())
                                     : static_cast<DevOndrel_v1_00::Driver *>(driver.get())->eval();
    *scripted = 0;
    for (qint32 kind : {DevKindAnalog, DevKindInput, DevKindEncoder, DevKindOutput})
        for (const DevChannel *c : eval->channels(kind))
            *scripted += c->engine ? 1 : 0;
    const qint64 start = threadCpuNanos();
    for (int c = 0; c < cycles; ++c) {
        board->setAnalog(c % 16, quint16(c % 1024));
        board->setInputBank(c % 14, quint8(c));
        board->addEncoderSteps(c % 52, (c & 1) ? 1 : -1);
        driver->poll(&comm);
    }
    return double(threadCpuNanos() - start) / 1000.0 / cycles;
}

struct Rates
{
    double exchanges = 0;
    double cpuPercent = 0;
};

// The process's CPU in percent of one core over `msecs` of its event loop.
double cpuPercentOver(int msecs)
{
    const double cpu = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < msecs) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return 100.0 * (processCpuSeconds() - cpu) / (double(wall.elapsed()) / 1000.0);
}

// One board at the default pauses, a separate process, for `msecs`.
Rates overTcp(const TestTree &tree, quint16 port, const Model &model, const QString &serial, int msecs)
{
    BoardTest::BoardProgram board;
    board.process().setEnv("TMPDIR", tree.root());
    QStringList args = {"--model", model.name, "--serial", serial, "--port", QString::number(port)};
    if (model.id == Ondrel.id)
        args << "--resources" << OndrelResources;
    Rates rates;
    if (!board.start(args, tree.program("boardemu")))
        return rates;
    const auto requests = [&] {
        return QRegularExpression("requests (\\d+)").match(board.send({"info"})).captured(1).toLongLong();
    };
    QElapsedTimer warm;
    warm.start();
    while (requests() < 300 && warm.elapsed() < 10000)
        QThread::msleep(50);   // identified and cycling
    const qint64 before = requests();
    QElapsedTimer wall;
    wall.start();
    rates.cpuPercent = cpuPercentOver(msecs);
    rates.exchanges = double(requests() - before) / (double(wall.elapsed()) / 1000.0);
    board.process().terminate();
    return rates;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int cycles = argc > 1 ? qMax(100, atoi(argv[1])) : 5000;
    BenchSim sim;
    if (!sim.copyTree(out))
        return 1;
    TestTree &tree = sim.tree();
    QDir::setCurrent(tree.binDir());
    Logger::instance()->fileName = tree.path("data/log/bench_norva.log");
    Logger::instance()->setLevel(QStringLiteral("error"));
    Config *config = Config::instance();
    config->fileName = tree.path("data/config/bench_norva.ini");
    const QString devices = tree.path("data/services/configurations/devices/");
    QDir().mkpath(devices);
    for (const Model *m : {&Norva, &Ondrel})
        for (const char *serial : {"BENCH-D", "BENCH-T"})
            if (!writeScripts(*m, devices + QStringLiteral("%1_%2.json").arg(m->fileModel, serial))) {
                out << "cannot write the device files" << Qt::endl;
                return 1;
            }

    out << "bench_norva: " << QThread::idealThreadCount() << " cores; 16 analog, 112 inputs, 52 encoders, "
        << "64 outputs, every one scripted (244 Lua states per board)" << Qt::endl;

    // 1. One cycle's CPU, no pauses: three reads, the types and output writes when due.
    config->setInt("DevDriver.EventsMsecs", 0);
    for (const Model *m : {&Norva, &Ondrel}) {
        int scripted = 0;
        const double micros = cycleMicros(*m, "BENCH-D", cycles, &scripted);
        out << QString("%1 cycle, driver polled directly: %2 us of CPU, %3 controls scripted "
                       "(the in-process board's answers included)")
                   .arg(m->fileModel, -12).arg(micros, 0, 'f', 1).arg(scripted)
            << Qt::endl;
    }

    // 2. At the default pauses over TCP, one board at a time.
    config->setInt("DevDriver.EventsMsecs", 1);
    BoardTest::useLoopbackServers();
    DevNorva_v2_00::Driver::registerModel();
    DevOndrel_v1_00::Driver::registerModel();
    TreeNode root(nullptr);
    auto devicesComponent = std::make_unique<Devices>("Velmora/Services", &root);
    devicesComponent->start();
    const quint16 port = devicesComponent->tcpServer()->listenPort();
    QThread::msleep(500);
    out << QString("service CPU with its device servers and no board: %1 % of one core").arg(cpuPercentOver(3000), 0, 'f', 2)
        << Qt::endl;
    for (const Model *m : {&Norva, &Ondrel}) {
        const Rates r = overTcp(tree, port, *m, "BENCH-T", 5000);
        out << QString("%1 over TCP, default pauses: %2 exchanges/s (%3 cycles/s of 3 reads), service CPU %4 % of one core")
                   .arg(m->fileModel, -12).arg(r.exchanges, 0, 'f', 0).arg(r.exchanges / 3.0, 0, 'f', 0)
                   .arg(r.cpuPercent, 0, 'f', 2)
            << Qt::endl;
        QThread::msleep(500);
    }
    out << "  fixed waits per ordinary cycle: 3 exchanges x 1 ms \"DevDriver.EventsMsecs\" + 1 ms "
           "\"DevDriver.DelayMsecs\" = 4 ms, at most 250 cycles/s"
        << Qt::endl;
    devicesComponent->stop();
    return 0;
}
