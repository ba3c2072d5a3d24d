#pragma once

// What the gauge tests share: the driver of a master board (model 2) that the
// connection puts the RS-485 bus behind, the gauge models registered so that
// each slave's job queue can be reached, and the emulated master over TCP.

#include "support/BoardTestSupport.h"

#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/GaugeModel.h"
#include "service/boards/radio_gauges/Brimmet.h"
#include "service/boards/radio_gauges/Quelt.h"
#include "../../devices/TreeRecorder.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/DevServerNetUdp.h"
#include "service/devices/Devices.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QTest>

#include <atomic>
#include <memory>

// Identifies the master, then reads its presence byte at every step: the
// master's own steps between the slaves' polls.
class BusMasterDriver : public DevDriver
{
public:
    BusMasterDriver(TreeNode *node, const PackInfo *identity) : DevDriver(node, identity)
    {
        name = QStringLiteral("Master v2.00");
    }

    int poll(DevMultiComm *comm) override
    {
        steps += 1;
        comm->setByteCounter(&ioBytes);
        return stepCheck(identify(comm), 0, nullptr) ? PollDone : PollFailed;
    }

    static DevDriver *make(TreeNode *node, const PackInfo *identity) { return new BusMasterDriver(node, identity); }

    static inline std::atomic<int> steps{0};
};

// The gauge drivers as the bus makes them, in the order found.
class GaugeDrivers
{
public:
    static void registerModels()
    {
        DevQuelt_v1_00::Driver::registerModel();
        DevBrimmet_v1_00::Driver::registerModel();
        DevModelTable::registerFactory(BoardModelQuelt, &makeQuelt);
        DevModelTable::registerFactory(BoardModelBrimmet, &makeBrimmet);
        DevModelTable::registerFactory(BoardModelNorva, &BusMasterDriver::make);
    }

    static void clear()
    {
        QMutexLocker lock(&s_mutex);
        s_made.clear();
    }

    // The job queue of the n-th gauge driver made, while it lives.
    static std::shared_ptr<DevJobQueue> queue(int n)
    {
        QMutexLocker lock(&s_mutex);
        return n < s_made.size() ? s_made.at(n).queue.lock() : nullptr;
    }

    // Runs `job` with the n-th driver on its own thread and waits for it.
    static bool call(int n, const std::function<void(GaugeDriver &)> &job, int timeoutMs = 5000)
    {
        GaugeDriver *driver = nullptr;
        {
            QMutexLocker lock(&s_mutex);
            driver = n < s_made.size() ? s_made.at(n).driver : nullptr;
        }
        const std::shared_ptr<DevJobQueue> q = queue(n);
        return q && q->call([driver, job] { job(*driver); }, timeoutMs);
    }

private:
    struct Made
    {
        GaugeDriver *driver;
        std::weak_ptr<DevJobQueue> queue;
    };

    static DevDriver *keep(GaugeDriver *driver)
    {
        QMutexLocker lock(&s_mutex);
        s_made.append({driver, driver->jobQueue()});
        return driver;
    }
    static DevDriver *makeQuelt(TreeNode *node, const PackInfo *identity)
    {
        return keep(new DevQuelt_v1_00::Driver(node, identity));
    }
    static DevDriver *makeBrimmet(TreeNode *node, const PackInfo *identity)
    {
        return keep(new DevBrimmet_v1_00::Driver(node, identity));
    }

    static inline QMutex s_mutex;   // guards s_made
    static inline QList<Made> s_made;
};

namespace GaugeTest {

inline int headerByte(const BoardRequest &r, int i)
{
    return i < r.header.size() ? quint8(r.header[i]) : -1;
}

inline GaugeModel *gaugeOf(BoardEngine *engine)
{
    return engine ? static_cast<GaugeModel *>(engine->model()) : nullptr;
}

// The master's record reduced to who was asked: 0 for the master itself, else
// the slave's address; consecutive requests to the same one count once.
inline QList<int> turns(const QList<BoardRequest> &requests)
{
    QList<int> out;
    for (const BoardRequest &r : requests) {
        const int byte0 = headerByte(r, 0);
        const int who = byte0 == 3 || byte0 == 4 ? headerByte(r, 2) : 0;
        if (out.isEmpty() || out.last() != who)
            out << who;
    }
    return out;
}

// Requests of the master's record routed to `address`.
inline QList<BoardRequest> routedTo(const QList<BoardRequest> &requests, int address)
{
    QList<BoardRequest> out;
    for (const BoardRequest &r : requests) {
        const int byte0 = headerByte(r, 0);
        if ((byte0 == 3 || byte0 == 4) && headerByte(r, 2) == address)
            out << r;
    }
    return out;
}

inline QString serialOf(int model, int address)
{
    return QStringLiteral("EMU-%1-%2").arg(model).arg(address, 3, 10, QLatin1Char('0'));
}

inline EmulatedBoard::Options::Slave slaveAt(int address, quint16 model = 3, quint8 major = 1, quint8 minor = 0)
{
    EmulatedBoard::Options::Slave s;
    s.address = quint8(address);
    s.model = model;
    s.major = major;
    s.minor = minor;
    return s;
}

// The device file of a gauge board whose script writes a new frame at every
// evaluation step.
inline bool seedMoving(const QString &devicesDir, int model, int address, const QList<QPair<QString, QString>> &more = {})
{
    const bool two = model == 3;
    const QString name = two ? QStringLiteral("Quelt v1.00") : QStringLiteral("Brimmet v1.00");
    const QString script =
        QStringLiteral("parameters = { aircraft = 'A', tag = 'Moving', enabled = true, delay = 0 }\nn = 0\n") +
        (two ? QStringLiteral("function quelt_inner_exec() n = (n + 1) % 4000 return n, n, 0, 0 end")
             : QStringLiteral("function brimmet_exec() n = (n + 1) % 4000 return n, n, 0, 0 end"));
    QList<QPair<QString, QString>> scripts = {{two ? QStringLiteral("quelt") : QStringLiteral("brimmet"), script}};
    scripts += more;
    return BoardTest::writeDeviceFile(devicesDir + QStringLiteral("/%1_%2.json").arg(name, serialOf(model, address)),
                                      scripts);
}

} // namespace GaugeTest

// The device servers of the service in this process, the emulated master on TCP
// with its bus, the log and the rows. One per test function.
class GaugeBusRig
{
public:
    explicit GaugeBusRig(DevTestFolder &testFolder) : folder(testFolder) {}

    ~GaugeBusRig()
    {
        // A failed test shows what the service said.
        if (log && QTest::currentTestFailed())
            for (const QString &line : log->lines())
                qInfo("%s", qUtf8Printable(line));
        if (master)
            master->stop();
        devices.reset();
        master.reset();
        QCoreApplication::processEvents();
        root.reset();
        tree.reset();
        log.reset();
    }

    bool start()
    {
        QDir(folder.devicesDir()).removeRecursively();
        QDir().mkpath(folder.devicesDir());
        GaugeDrivers::clear();
        BusMasterDriver::steps = 0;
        log = std::make_unique<DevLogCapture>();
        tree = std::make_unique<TreeRecorder>();
        root = std::make_unique<TreeNode>(nullptr);
        Config *config = Config::instance();
        config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
        config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
        config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
        config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
        config->setInt(QStringLiteral("packTest.flags.enable"), 0);
        config->setInt(QStringLiteral("packTest.flags.only_pack_test"), 0);
        devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), root.get());
        devices->start();
        return devices->tcpServer()->listenPort() != 0;
    }

    // The master (a model-2 board) with its slaves, not started yet.
    EmulatedBoard *masterBoard(const QList<EmulatedBoard::Options::Slave> &slaves, int busTimeoutMs = 1,
                               EmulatedBoard::Transport transport = EmulatedBoard::Tcp, int reconnectMs = -1)
    {
        EmulatedBoard::Options options;
        options.model = 2;
        options.major = 2;
        options.transport = transport;
        options.port = transport == EmulatedBoard::Tcp ? devices->tcpServer()->listenPort()
                                                       : devices->udpServer()->listenPort();
        options.slaves = slaves;
        options.busTimeoutMs = busTimeoutMs;
        options.reconnectMs = reconnectMs;
        master = std::make_unique<EmulatedBoard>(options);
        return master.get();
    }

    EmulatedBoard *startMaster(const QList<EmulatedBoard::Options::Slave> &slaves, int busTimeoutMs = 1,
                               EmulatedBoard::Transport transport = EmulatedBoard::Tcp, int reconnectMs = -1)
    {
        masterBoard(slaves, busTimeoutMs, transport, reconnectMs)->start();
        return master.get();
    }

    bool seedMoving(int model, int address) { return GaugeTest::seedMoving(folder.devicesDir(), model, address); }

    bool waitLine(const QString &text, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!log->contains(text)) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    // At least `minCount` requests routed to `address` in the master's record.
    bool waitRouted(int address, int minCount, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (GaugeTest::routedTo(master->engine()->requests(), address).size() < minCount) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    // The master's row under the TCP server's.
    TreeNode *connectionRow() const
    {
        for (TreeNode *group : tree->children(root.get()))
            for (TreeNode *server : tree->children(group))
                for (TreeNode *row : tree->children(server))
                    if (tree->text(row, TreeColumnItem).startsWith(QStringLiteral("Master v2.00")))
                        return row;
        return nullptr;
    }

    DevTestFolder &folder;
    std::unique_ptr<DevLogCapture> log;
    std::unique_ptr<TreeRecorder> tree;
    std::unique_ptr<TreeNode> root;
    std::unique_ptr<Devices> devices;
    std::unique_ptr<EmulatedBoard> master;
};
