// Board exchanges per second and the board threads' CPU per board over
// simulated USB HID and over a pseudo-terminal set to 115200 baud, beside the
// rates the real links allow. The device servers, their connections and the
// emulated boards run in this process; every exchange reads a 28-byte block.
#include "common/Config.h"
#include "common/Logger.h"
#include "emulators/boards/EmulatedBoard.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerSerial.h"
#include "service/devices/DevServerUsb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int BlockBytes = 28;
// Serial read: request header, reply header and payload, 10 bits a byte (8N1).
constexpr double SerialLineExchanges = 115200.0 / (10.0 * (6 + 6 + BlockBytes));
// Full-speed HID, 1 ms interrupt interval: one report each way per frame at best.
constexpr double HidLinkExchanges = 1000.0;

// The measuring window (0 before, 1 open, 2 closed) and the CPU time the board
// threads spent in it.
std::atomic<int> g_window {0};
std::atomic<qint64> g_cpuNanos {0};

qint64 threadCpuNanos()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Identifies the board, then reads its local settings block at every step;
// adds its thread's CPU time in the window.
class BlockReader : public DevDriver
{
public:
    BlockReader(TreeNode *node, const PackInfo *identity) : DevDriver(node, identity)
    {
        name = QStringLiteral("Bench v1.00");
    }
    int poll(DevMultiComm *comm) override
    {
        const int window = g_window.load();
        if (window == 1 && m_cpuFrom < 0)
            m_cpuFrom = threadCpuNanos();
        if (window == 2 && m_cpuFrom >= 0) {
            g_cpuNanos += threadCpuNanos() - m_cpuFrom;
            m_cpuFrom = -1;
        }
        comm->setByteCounter(&ioBytes);
        char block[BlockBytes];
        const bool ok = m_identified ? comm->read(21, block, sizeof block) : identify(comm);
        m_identified = true;
        return stepCheck(ok, 0, nullptr) ? PollDone : PollFailed;
    }
    static DevDriver *make(TreeNode *node, const PackInfo *identity) { return new BlockReader(node, identity); }

private:
    bool m_identified = false;
    qint64 m_cpuFrom = -1;
};

// The event loop runs meanwhile: the servers' notices are queued to it.
void pumpFor(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Run
{
    double exchangesPerSecond = 0;
    double cpuPerBoard = 0;   // share of one core
};

Run runBoards(EmulatedBoard::Transport transport, const QString &folder, int count, int pauseMsecs, int seconds)
{
    Config *config = Config::instance();
    config->setInt(QStringLiteral("DevDriver.EventsMsecs"), pauseMsecs);
    config->setInt(QStringLiteral("DevDriver.DelayMsecs"), pauseMsecs);
    std::vector<std::unique_ptr<EmulatedBoard>> boards;
    QStringList ports;
    for (int i = 0; i < count; ++i) {
        EmulatedBoard::Options options;
        options.model = BoardModelSornet;
        options.transport = transport;
        options.serial = QStringLiteral("B-%1").arg(i);
        options.usb.folder = folder + QStringLiteral("/hid");
        options.usb.name = QStringLiteral("board-%1").arg(i);
        options.ptyPath = folder + QStringLiteral("/tty%1").arg(i);
        ports.append(options.ptyPath);
        boards.push_back(std::make_unique<EmulatedBoard>(options));
        boards.back()->start();
        boards.back()->waitUp(5000);
    }
    qputenv("VE_TEST_SERIAL_PORTS", ports.join(QLatin1Char(',')).toLocal8Bit());

    TreeNode root(nullptr);
    std::unique_ptr<DevServerUsb> usb;
    std::unique_ptr<DevServerSerial> serial;
    if (transport == EmulatedBoard::Usb) {
        usb = std::make_unique<DevServerUsb>(QStringLiteral("Bench"), &root);
        usb->start();
    } else {
        serial = std::make_unique<DevServerSerial>(QStringLiteral("Bench"), &root);
        serial->start();
    }
    pumpFor(1000);   // open and identify
    g_cpuNanos = 0;
    g_window = 1;
    quint32 before = 0;
    for (auto &b : boards)
        before += b->engine()->requestCount();
    QElapsedTimer timer;
    timer.start();
    pumpFor(seconds * 1000);
    quint32 after = 0;
    for (auto &b : boards)
        after += b->engine()->requestCount();
    const double elapsed = double(timer.elapsed()) / 1000.0;
    g_window = 2;
    pumpFor(100);   // each board's next step closes its window
    if (usb)
        usb->stop();
    if (serial)
        serial->stop();
    for (auto &b : boards)
        b->stop();
    Run run;
    run.exchangesPerSecond = double(after - before) / elapsed;
    run.cpuPerBoard = double(g_cpuNanos.load()) / 1e9 / elapsed / count;
    g_window = 0;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    QDir(dir.path()).mkpath(QStringLiteral("hid"));
    // Simulated HID devices, and no wait before the serial probe.
    qputenv("VE_TEST_HID_SIM_DIR", QFile::encodeName(dir.path() + QStringLiteral("/hid")));
    qputenv("VE_TEST_FAST", "1");
    QCoreApplication app(argc, argv);
    QDir::setCurrent(dir.path() + QStringLiteral("/bin"));
    Config::instance()->fileName = dir.path() + QStringLiteral("/bin/config.ini");
    Logger::instance()->level = Logger::Error;
    Logger::instance()->consoleEcho = false;
    DevModelTable::registerFactory(BoardModelSornet, &BlockReader::make);

    struct Link
    {
        EmulatedBoard::Transport transport;
        const char *name;
        double lineRate;
    };
    const Link links[] = {
        {EmulatedBoard::Usb, "simulated HID", HidLinkExchanges},
        {EmulatedBoard::Serial, "pty at 115200", SerialLineExchanges},
    };
    std::printf("bench_usb: %u cores; every exchange reads %d bytes\n", std::thread::hardware_concurrency(),
                BlockBytes);
    std::printf("one board, no pauses (3 s each):\n");
    for (const Link &link : links) {
        const Run run = runBoards(link.transport, dir.path(), 1, 0, 3);
        std::printf("  %-14s %8.0f exchanges/s (%6.1f us each), %5.1f%% of a core; the real link allows %5.0f/s "
                    "(ratio %.1f)\n",
                    link.name, run.exchangesPerSecond,
                    run.exchangesPerSecond > 0 ? 1e6 / run.exchangesPerSecond : 0.0, run.cpuPerBoard * 100.0,
                    link.lineRate, run.exchangesPerSecond / link.lineRate);
    }
    std::printf("8 boards at the default pauses (1 ms), 3 s each:\n");
    for (const Link &link : links) {
        const Run run = runBoards(link.transport, dir.path(), 8, 1, 3);
        std::printf("  %-14s %8.0f exchanges/s per board, %5.2f%% of a core per board\n", link.name,
                    run.exchangesPerSecond / 8, run.cpuPerBoard * 100.0);
    }
    return 0;
}
