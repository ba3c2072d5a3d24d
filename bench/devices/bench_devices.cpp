// Board exchanges per second and per-exchange time over TCP and UDP loopback
// against emulated boards (no pauses), and the board threads' CPU time per
// board per second at the default pauses with 1, 8 and 32 boards.
#include "common/Config.h"
#include "common/Logger.h"
#include "emulators/boards/EmulatedBoard.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/DevServerNetUdp.h"
#include "service/devices/Devices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Maps each BenchDriver to the reading of threadCpuSeconds() it took at the start of its latest
// poll; boardsCpu() sums these readings.
QMutex cpuMutex;  // guards cpuByDriver
QHash<const void *, double> cpuByDriver;  // last thread CPU seconds seen by each driver

// CLOCK_THREAD_CPUTIME_ID counts only the CPU time of the calling thread, so each reading belongs
// to the thread that ran that poll.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Identifies the board, then reads its 28-byte local block at every step.
class BenchDriver : public DevDriver
{
public:
    BenchDriver(TreeNode *node, const PackInfo *identity) : DevDriver(node, identity)
    {
        name = QStringLiteral("Bench v1.00");
    }
    ~BenchDriver() override
    {
        // Drops this driver's entry so a destroyed driver's last reading is no longer summed by
        // boardsCpu().
        QMutexLocker lock(&cpuMutex);
        cpuByDriver.remove(this);
    }
    int poll(DevMultiComm *comm) override
    {
        comm->setByteCounter(&ioBytes);
        {
            QMutexLocker lock(&cpuMutex);
            // Taken before this poll's work, so a poll's own CPU shows up only at the driver's
            // next poll.
            cpuByDriver[this] = threadCpuSeconds();
        }
        // The first successful poll only identifies and returns PollDone, so block reads begin on
        // the second poll; a failed identify is retried on the next poll.
        if (!m_identified) {
            if (!stepCheck(identify(comm), 0, nullptr))
                return PollFailed;
            m_identified = true;
            return PollDone;
        }
        char block[28];
        return stepCheck(comm->read(21, block, sizeof block), 1, nullptr) ? PollDone : PollFailed;
    }
    static DevDriver *make(TreeNode *node, const PackInfo *identity) { return new BenchDriver(node, identity); }

private:
    bool m_identified = false;
};

// The difference of two calls is the board threads' CPU between them: for example, 8 drivers each
// gaining 0.0075 s make the sum grow by 0.06 s.
double boardsCpu()
{
    QMutexLocker lock(&cpuMutex);
    double total = 0;
    for (double v : cpuByDriver)
        total += v;
    return total;
}

// Looks for a base where base..base+count all bind on loopback, which is count+1 ports; runBoards
// passes count+1, so one board checks 3 ports. Returns 0 after 100 failed attempts. Each test
// socket closes when its loop pass ends, so nothing holds the ports afterwards.
quint16 freeUdpBase(int count)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::LocalHost, 0))
            continue;
        const quint16 base = probe.localPort();
        probe.close();
        // Skips a base whose last checked port, base+count, would pass 65534.
        if (base > 65535 - count - 1)
            continue;
        bool free = true;
        for (int i = 0; i <= count && free; ++i) {
            QUdpSocket s;
            free = s.bind(QHostAddress::LocalHost, quint16(base + i));
        }
        if (free)
            return base;
    }
    return 0;
}

// Sleeps 1 ms between passes so the loop does not spin while still handling events queued for this
// thread.
void pumpFor(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < msecs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

struct Run
{
    double exchangesPerSecond = 0;
    double cpuPerBoardPerSecond = 0;
    int boardsUp = 0;
};

Run runBoards(EmulatedBoard::Transport transport, int count, int pauseMsecs, int seconds)
{
    Config *config = Config::instance();
    // Set before Devices is built and started, so its drivers and servers see these values.
    config->setInt(QStringLiteral("DevDriver.EventsMsecs"), pauseMsecs);
    config->setInt(QStringLiteral("DevDriver.DelayMsecs"), pauseMsecs);
    const quint16 udpBase = freeUdpBase(count + 1);
    // Port 0 leaves the choice to the system; the boards then use listenPort().
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), udpBase);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));

    TreeNode root(nullptr);
    Devices devices(QStringLiteral("Bench"), &root);
    devices.start();
    std::vector<std::unique_ptr<EmulatedBoard>> boards;
    for (int i = 0; i < count; ++i) {
        EmulatedBoard::Options options;
        options.model = BoardModelPelcor;
        options.major = 1;
        options.transport = transport;
        // Every UDP board sends to the same server port, udpBase.
        options.port = transport == EmulatedBoard::Tcp ? devices.tcpServer()->listenPort() : udpBase;
        options.serial = QStringLiteral("B-%1").arg(i);
        boards.push_back(std::make_unique<EmulatedBoard>(options));
        boards.back()->start();
    }
    // The warm-up second is left out of both the request count and the CPU figure.
    pumpFor(1000);  // connect and identify
    quint32 before = 0;
    for (auto &b : boards)
        before += b->engine()->requestCount();
    const double cpuBefore = boardsCpu();
    QElapsedTimer timer;
    timer.start();
    pumpFor(seconds * 1000);
    const double elapsed = double(timer.elapsed()) / 1000.0;
    quint32 after = 0;
    Run run;
    for (auto &b : boards) {
        after += b->engine()->requestCount();
        // Counted once, at the end of the measured span.
        run.boardsUp += b->link()->isUp() ? 1 : 0;
    }
    const double cpuAfter = boardsCpu();
    // The service side stops before the boards.
    devices.stop();
    for (auto &b : boards)
        b->stop();
    // For example, 30000 requests over 3.0 s give 10000 exchanges/s; 0.06 s of CPU over 3.0 s with
    // 8 boards gives 0.0025 s, printed as 2.50 ms and 0.25% of a core.
    run.exchangesPerSecond = double(after - before) / elapsed;
    run.cpuPerBoardPerSecond = (cpuAfter - cpuBefore) / elapsed / count;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The temporary folder and its bin subfolder hold the working directory and config.ini for the
    // whole run.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    QDir::setCurrent(dir.path() + QStringLiteral("/bin"));
    Config::instance()->fileName = dir.path() + QStringLiteral("/bin/config.ini");
    Logger::instance()->level = Logger::Error;
    Logger::instance()->consoleEcho = false;
    // Boards of BoardModelPelcor, the model every emulated board here is given, get a BenchDriver.
    DevModelTable::registerFactory(BoardModelPelcor, &BenchDriver::make);

    std::printf("bench_devices: %u cores\n", std::thread::hardware_concurrency());
    std::printf("exchange rate, one board, no pauses (3 s each):\n");
    for (auto transport : {EmulatedBoard::Tcp, EmulatedBoard::Udp}) {
        const Run run = runBoards(transport, 1, 0, 3);
        const char *name = transport == EmulatedBoard::Tcp ? "TCP" : "UDP";
        std::printf("  %s: %9.0f exchanges/s, %7.1f us per exchange\n", name, run.exchangesPerSecond,
                    run.exchangesPerSecond > 0 ? 1e6 / run.exchangesPerSecond : 0.0);
    }
    std::printf("board threads' CPU at the default pauses (1 ms), TCP (3 s each):\n");
    for (int count : {1, 8, 32}) {
        // The 1 ms pause is set for both DevDriver.EventsMsecs and DevDriver.DelayMsecs.
        const Run run = runBoards(EmulatedBoard::Tcp, count, 1, 3);
        std::printf("  %2d boards (%2d up): %8.0f exchanges/s in all, %6.2f ms CPU per board per second "
                    "(%.2f%% of a core)\n",
                    count, run.boardsUp, run.exchangesPerSecond, run.cpuPerBoardPerSecond * 1000.0,
                    run.cpuPerBoardPerSecond * 100.0);
    }
    return 0;
}
