// What idle boards on TCP cost the service per poll cycle, beside the floor:
// a minimal loop of our own that makes the same system calls with the same
// fixed waits at the same cadence. Each board is a boardemu process (its CPU
// is not counted); the service side is the board framework in this process
// (TCP server, board threads, the byte mover and the exchange), driven by a
// driver that reads one 28-byte block per cycle, as an idle board's cycle
// does. The minimal loop, one thread per board: send the 6-byte request,
// poll, recv the header, recv the block, sleep 1 ms (the exchange's event
// pause), sleep 1 ms (the step pause). Both are counted as this process's CPU
// with the zero-board baseline (the same process, nothing connected)
// subtracted.
// Usage: bench_boardidle [runs] [seconds per run]   (boardemu is looked for
// beside this program)

#include "bench/common/BenchStats.h"
#include "bench/common/BenchTcp.h"
#include "common/Config.h"
#include "common/Logger.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

std::atomic<qint64> serviceCycles{0};   // read steps the bench driver has made
std::atomic<int> identified{0};

// Identifies the board, then reads its 28-byte block at every step.
class BenchDriver : public DevDriver
{
public:
    BenchDriver(TreeNode *node, const PackInfo *identity) : DevDriver(node, identity)
    {
        name = QStringLiteral("Bench v1.00");
    }
    int poll(DevMultiComm *comm) override
    {
        comm->setByteCounter(&ioBytes);
        if (!m_identified) {
            if (!stepCheck(identify(comm), 0, nullptr))
                return PollFailed;
            m_identified = true;
            identified.fetch_add(1);
            return PollDone;
        }
        char block[28];
        if (!stepCheck(comm->read(21, block, sizeof block), 1, nullptr))
            return PollFailed;
        serviceCycles.fetch_add(1, std::memory_order_relaxed);
        return PollDone;
    }
    static DevDriver *make(TreeNode *node, const PackInfo *identity) { return new BenchDriver(node, identity); }

private:
    bool m_identified = false;
};

// The boardemu processes of one measurement, Pelcor boards connecting to `port`.
class Boards
{
public:
    Boards(int count, quint16 port)
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/boardemu");
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
            process->start(program, {QStringLiteral("--model"), QStringLiteral("pelcor"), QStringLiteral("--port"),
                                     QString::number(port), QStringLiteral("--serial"), QStringLiteral("B-%1").arg(i),
                                     QStringLiteral("--no-stdin"), QStringLiteral("--reconnect"), QStringLiteral("-1")});
            m_processes.push_back(std::move(process));
        }
    }
    ~Boards()
    {
        for (auto &p : m_processes)
            p->kill();
        for (auto &p : m_processes)
            p->waitForFinished(3000);
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// One thread per board: the least a loop can do for the same exchange and waits.
class MinimalLoops
{
public:
    explicit MinimalLoops(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~MinimalLoops()
    {
        m_stop = true;
        for (auto &t : m_threads)
            t.join();
    }
    quint16 port() const { return m_listener.port; }
    qint64 cycles() const { return m_cycles.load(); }
    int connected() const { return m_connected.load(); }

private:
    static bool exchange(int fd, char command, char *reply, int length)
    {
        const char request[6] = {command, 0, 0, 0, 0, char(length)};
        if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != sizeof request)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 500) != 1)
            return false;
        return ::recv(fd, reply, 6, MSG_WAITALL) == 6 && ::recv(fd, reply + 6, size_t(length), MSG_WAITALL) == length;
    }

    void run()
    {
        int fd = -1;
        {
            std::lock_guard<std::mutex> lock(m_acceptLock);
            fd = m_listener.accept(20000);
        }
        char reply[6 + 28];
        if (fd < 0 || !exchange(fd, 1, reply, 1)) {   // identify, once
            if (fd >= 0)
                ::close(fd);
            return;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_connected.fetch_add(1);
        const timespec pause{0, 1000000};
        while (!m_stop && exchange(fd, 21, reply, 28)) {
            ::nanosleep(&pause, nullptr);   // the exchange's event pause
            ::nanosleep(&pause, nullptr);   // the step pause
            m_cycles.fetch_add(1, std::memory_order_relaxed);
        }
        ::close(fd);
    }

    BenchTcp::PlainListener m_listener;
    std::mutex m_acceptLock;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_cycles{0};
    std::atomic<int> m_connected{0};
    std::vector<std::thread> m_threads;
};

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

struct Sample
{
    double cpuSeconds = 0;   // this process's, over the run
    double cycles = 0;
    double seconds = 0;
};

// One run: this process's CPU and the cycles made while the main thread sleeps.
Sample sample(const std::function<qint64()> &cycles, int seconds)
{
    QCoreApplication::processEvents();
    const double cpu0 = BenchStats::selfCpuSeconds();
    const qint64 cycles0 = cycles();
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(unsigned(seconds));
    Sample s;
    s.seconds = double(clock.nsecsElapsed()) / 1e9;
    s.cpuSeconds = BenchStats::selfCpuSeconds() - cpu0;
    s.cycles = double(cycles() - cycles0);
    return s;
}

Devices *startDevices(TreeNode *root)
{
    Config *config = Config::instance();
    config->setInt(QStringLiteral("DevDriver.EventsMsecs"), 1);
    config->setInt(QStringLiteral("DevDriver.DelayMsecs"), 1);
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), int(BenchTcp::freePort()));
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    auto *devices = new Devices(QStringLiteral("Bench"), root);
    devices->start();
    return devices;
}

struct Figures
{
    std::vector<double> cpuPerSecond;   // CPU seconds per second, baseline not yet subtracted
    std::vector<double> cyclesPerSecond;
};

Figures measureService(int count, int runs, int seconds)
{
    Figures f;
    TreeNode root(nullptr);
    std::unique_ptr<Devices> devices(startDevices(&root));
    identified = 0;
    {
        Boards boards(count, devices->tcpServer()->listenPort());
        if (!waitUntil([&] { return identified.load() >= count; }, 30000)) {
            std::printf("  only %d of %d boards came up\n", identified.load(), count);
            return {};
        }
        QThread::msleep(500);
        for (int run = 0; run < runs; ++run) {
            const Sample s = sample([] { return serviceCycles.load(); }, seconds);
            f.cpuPerSecond.push_back(s.cpuSeconds / s.seconds);
            f.cyclesPerSecond.push_back(s.cycles / s.seconds);
        }
        devices->stop();
    }
    return f;
}

Figures measureMinimal(int count, int runs, int seconds)
{
    Figures f;
    MinimalLoops loops(count);
    Boards boards(count, loops.port());
    if (!waitUntil([&] { return loops.connected() >= count; }, 30000)) {
        std::printf("  only %d of %d minimal loops came up\n", loops.connected(), count);
        return {};
    }
    QThread::msleep(500);
    for (int run = 0; run < runs; ++run) {
        const Sample s = sample([&] { return loops.cycles(); }, seconds);
        f.cpuPerSecond.push_back(s.cpuSeconds / s.seconds);
        f.cyclesPerSecond.push_back(s.cycles / s.seconds);
    }
    return f;
}

std::vector<double> baselineOf(bool withDevices, int runs, int seconds)
{
    std::vector<double> cpu;
    TreeNode root(nullptr);
    std::unique_ptr<Devices> devices(withDevices ? startDevices(&root) : nullptr);
    QThread::msleep(300);
    for (int run = 0; run < runs; ++run) {
        const Sample s = sample([] { return qint64(0); }, seconds);
        cpu.push_back(s.cpuSeconds / s.seconds);
    }
    if (devices)
        devices->stop();
    return cpu;
}

// Microseconds of CPU per cycle per board, from the medians.
double usPerCycle(const Figures &f, double baseline)
{
    const double cycles = BenchStats::summarize(f.cyclesPerSecond).median;
    return cycles > 0 ? (BenchStats::summarize(f.cpuPerSecond).median - baseline) * 1e6 / cycles : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(3, atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? qMax(1, atoi(argv[2])) : 3;
    QTemporaryDir dir;
    Config::instance()->fileName = dir.filePath(QStringLiteral("config.ini"));
    QDir::setCurrent(dir.path());
    Logger::instance()->level = Logger::Error;
    Logger::instance()->consoleEcho = false;
    DevModelTable::registerFactory(BoardModelPelcor, &BenchDriver::make);

    std::printf("Idle boards on TCP, %d runs of %d s per case, %s\n", runs, seconds,
                qPrintable(BenchStats::machineLoad()));
    const BenchStats::Summary serviceBase = BenchStats::summarize(baselineOf(true, runs, seconds));
    const BenchStats::Summary plainBase = BenchStats::summarize(baselineOf(false, runs, seconds));
    std::printf("zero-board baseline, %% of one core: service %s; minimal %s\n",
                qPrintable(BenchStats::format(BenchStats::Summary{serviceBase.min * 100, serviceBase.median * 100,
                                                                  serviceBase.max * 100})),
                qPrintable(BenchStats::format(BenchStats::Summary{plainBase.min * 100, plainBase.median * 100,
                                                                  plainBase.max * 100})));
    std::printf("%-7s %-30s %-30s %12s %12s %6s\n", "boards", "service cycles/s per board", "minimal cycles/s per board",
                "service us", "minimal us", "ratio");
    for (int count : {1, 8, 32}) {
        const Figures service = measureService(count, runs, seconds);
        const Figures minimal = measureMinimal(count, runs, seconds);
        const auto perBoard = [count](std::vector<double> v) {
            for (double &x : v)
                x /= count;
            return BenchStats::format(BenchStats::summarize(v), 0);
        };
        const double s = usPerCycle(service, serviceBase.median), m = usPerCycle(minimal, plainBase.median);
        std::printf("%-7d %-30s %-30s %12.1f %12.1f %6.2f\n", count, qPrintable(perBoard(service.cyclesPerSecond)),
                    qPrintable(perBoard(minimal.cyclesPerSecond)), s, m, m > 0 ? s / m : 0.0);
        std::printf("row|board CPU per cycle, %d board(s), us|%.1f|minimal loop %.1f|%.2f|at most 1.5 times\n", count,
                    s, m, m > 0 ? s / m : 0.0);
        std::fflush(stdout);
    }
    std::printf("us: CPU per cycle (one 28-byte read and its two 1 ms pauses), baseline subtracted, medians\n");
    return 0;
}
