/*
 * Exercises the serial-port side of the device service: the port wrapper on its own, then the
 * serial server driving emulated boards over pseudo-terminals. The low-level tests open a PtyLine
 * and check what a SerialDevice reads, writes and waits for. The server tests start an
 * EmulatedBoard on a path from linkPath, then hand a port list to startServer. They follow the
 * service through the tree recorder, the captured log and the board's request record. init and
 * cleanup give each test a fresh settings file, log, tree and root. cleanup destroys the server
 * first and then checks that no TestBoardDriver is still alive.
 */
#include "support/BoardTestSupport.h"
#include "TestBoardDriver.h"
#include "TreeRecorder.h"

#include "emulators/boards/BoardProtocol.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/SerialBoardLink.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerSerial.h"
#include "service/devices/SerialDevice.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Model number that initTestCase maps to TestBoardDriver, so a board reporting it gets a driver
// and a row.
constexpr quint16 ModelSornet = 8;   // accepted on serial lines; served here by the test driver
// Row text, followed by " #id", that the tests search for once a TestBoardDriver has taken the
// board.
const QString BoardName = QStringLiteral("TestBoard v1.00");

// A pseudo-terminal with nobody at its far end unless the test writes there.
class PtyLine
{
public:
    // Opens both ends in raw mode so bytes pass unchanged; if openpty fails, path stays empty and
    // the first QVERIFY on it stops the test.
    PtyLine()
    {
        termios raw {};
        cfmakeraw(&raw);
        char name[256] = {};
        if (::openpty(&master, &slave, name, &raw, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~PtyLine() { hangUp(); }

    // Closing both ends is what a SerialDevice sees as a hang-up; the descriptors are set to -1 so
    // the destructor does not close them a second time.
    void hangUp()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        master = slave = -1;
    }
    // Polls the master in 10 ms slices until `want` bytes arrive or `timeoutMs` passes, so it can
    // return fewer bytes than asked, or none.
    QByteArray readFar(int want, int timeoutMs) const
    {
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (out.size() < want && timer.elapsed() < timeoutMs) {
            pollfd p {master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char chunk[256];
                const ssize_t n = ::read(master, chunk, sizeof chunk);
                if (n > 0)
                    out.append(chunk, int(n));
            }
        }
        return out;
    }
    // Checks that the whole buffer went out in one write; QCOMPARE in a void function returns from
    // it on mismatch.
    void writeFar(const QByteArray &bytes) const { QCOMPARE(::write(master, bytes.constData(), bytes.size()), bytes.size()); }

    // Test side of the pair; the device under test opens `path`, which names the slave end.
    int master = -1;
    int slave = -1;
    QString path;
};

// Throws what a model's poll might let escape, then closes the board.
class ThrowingDriver : public DevDriver
{
public:
    // Fixed name so the log lines "device closed: Thrower v2.00" can be told apart from those of
    // TestBoardDriver.
    ThrowingDriver(TreeNode *node, const PackInfo *identity) : DevDriver(node, identity)
    {
        name = QStringLiteral("Thrower v2.00");
    }
    int poll(DevMultiComm *) override
    {
        // Each call moves one step: an int, then a char, then a std::exception, then PollClosed.
        // This covers three kinds of throw before the driver ends itself.
        switch (m_step++) {
        case 0: throw 7;
        case 1: throw 'x';
        case 2: throw std::runtime_error("boom");
        default: return PollClosed;
        }
    }
    // Same signature as TestBoardDriver::make, so it can replace that factory in DevModelTable for
    // a single test.
    static DevDriver *make(TreeNode *node, const PackInfo *identity) { return new ThrowingDriver(node, identity); }

private:
    int m_step = 0;
};

// Processor time of the whole process, not wall time; a jump of more than a fraction of a second
// over a short wait means a thread was spinning.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

// Qt Test fixture; each private slot is one test, and init and cleanup run around each of them.
class TstDevSerial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void portMovesBytesWithItsWaits();
    void portBusyOrMissing();
    void hangUpClosesThePort();
    void stopCutsARead();
    void exchangeWithAcknowledgement();

    void serverFindsTheBoardAmongPorts();
    void refusedModels_data();
    void refusedModels();
    void busyPortEndsItsConnection();
    void hangUpEndsTheBoardAndItComesBack();
    void hangUpMidExchange_data();
    void hangUpMidExchange();
    void stopMidProbeAndMidExchange();
    void maliciousSerialIsCleaned();
    void exceptionsOutOfThePollAreCaught();

private:
    // Builds a serial board on linkPath(name) with serial "SER-1" and tag "Left seat". It returns
    // nullptr if the board is not up within 2 s, so callers check it with QVERIFY(board).
    std::unique_ptr<EmulatedBoard> startBoard(const QString &name, quint16 model = ModelSornet, quint8 major = 1,
                                              int reconnectMs = -1,
                                              const std::function<void(BoardEngine *)> &prepare = {});
    // The ports are passed through VE_TEST_SERIAL_PORTS as a comma-joined list, set before the
    // server is built and started.
    void startServer(const QStringList &ports);
    // Polls with processEvents so that queued tree updates reach the recorder; returns nullptr
    // when no row with that text appears under the server in time.
    TreeNode *waitForRow(const QString &item, int timeoutMs = 5000);
    // The port's lock file is named after its last path part, machine-wide.
    QString linkPath(const QString &name) const
    {
        // The process id in the name keeps two test processes running at once from sharing one
        // machine-wide lock.
        return m_links.filePath(QStringLiteral("%1-%2").arg(name).arg(QCoreApplication::applicationPid()));
    }

    // Owns the settings file and the devices directory that init clears.
    std::unique_ptr<DevTestFolder> m_folder;
    // Directory where the emulated boards create their terminal links.
    QTemporaryDir m_links;
    std::unique_ptr<TreeRecorder> m_tree;
    // Parent node for the server's rows; it must outlive m_server, which cleanup destroys first.
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<DevServerSerial> m_server;
    std::unique_ptr<DevLogCapture> m_log;
};

void TstDevSerial::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    // The emulated boards in these tests report one of these three models, and each maps to
    // TestBoardDriver so its live count can be checked.
    DevModelTable::registerFactory(ModelSornet, &TestBoardDriver::make);
    DevModelTable::registerFactory(BoardProtocol::ModelTorvane, &TestBoardDriver::make);
    DevModelTable::registerFactory(BoardProtocol::ModelOndrel, &TestBoardDriver::make);
}

void TstDevSerial::init()
{
    // Fast mode skips the long wait before the probe; stopMidProbeAndMidExchange clears it for its
    // first part.
    qputenv("VE_TEST_FAST", "1");
    // Only refusedModels sets this, so it is cleared here to keep later tests on the default
    // deadline.
    qunsetenv("VE_TEST_SERIAL_SLACK_MS");
    QFile::remove(m_folder->iniFile());
    QDir(m_folder->devicesDir()).removeRecursively();
    // Pack testing on, so the serial request sequence includes the write and the echo.
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 1);
    m_log = std::make_unique<DevLogCapture>();
    m_tree = std::make_unique<TreeRecorder>();
    m_root = std::make_unique<TreeNode>(nullptr);
}

void TstDevSerial::cleanup()
{
    // The server goes first so that its connection threads and drivers end before the live count
    // is checked and before the root it was built under is freed.
    m_server.reset();
    // Delivers the deferred deletions and tree updates posted while the server stopped.
    QCoreApplication::processEvents();
    QCOMPARE(TestBoardDriver::live.load(), 0);
    m_root.reset();
    m_tree.reset();
    m_log.reset();
}

std::unique_ptr<EmulatedBoard> TstDevSerial::startBoard(const QString &name, quint16 model, quint8 major,
                                                        int reconnectMs,
                                                        const std::function<void(BoardEngine *)> &prepare)
{
    EmulatedBoard::Options options;
    options.model = model;
    options.major = major;
    options.transport = EmulatedBoard::Serial;
    options.ptyPath = linkPath(name);
    options.reconnectMs = reconnectMs;
    options.serial = QStringLiteral("SER-1");
    options.tag = QStringLiteral("Left seat");
    auto board = std::make_unique<EmulatedBoard>(options);
    // Runs before start so that faults and identity are in place before the board answers its
    // first request.
    if (prepare)
        prepare(board->engine());
    board->start();
    // waitUp means the board's end of the terminal exists; without that the server would find
    // nothing at the path.
    if (!board->waitUp(2000))
        return nullptr;
    return board;
}

void TstDevSerial::startServer(const QStringList &ports)
{
    qputenv("VE_TEST_SERIAL_PORTS", ports.join(QLatin1Char(',')).toLocal8Bit());
    m_server = std::make_unique<DevServerSerial>(QStringLiteral("Velmora/Services/Devices"), m_root.get());
    m_server->start();
}

// Tests call this before any QTRY on a row, because the row is created asynchronously by a
// connection thread.
TreeNode *TstDevSerial::waitForRow(const QString &item, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        if (TreeNode *row = m_tree->find(m_server->node(), item))
            return row;
        QThread::msleep(5);
    }
    return nullptr;
}

void TstDevSerial::portMovesBytesWithItsWaits()
{
    PtyLine line;
    QVERIFY(!line.path.isEmpty());
    SerialDevice device;
    QVERIFY(device.open(line.path));
    QCOMPARE(device.portName(), line.path);

    // Bytes that include 00 and ff check that raw mode passes every value unchanged.
    const QByteArray out = QByteArray::fromHex("00ff0155aa06100203");
    QCOMPARE(device.write(out.constData(), out.size()), qint64(out.size()));
    // The far end reads back exactly what the device wrote, within 1 s.
    QCOMPARE(line.readFar(out.size(), 1000), out);

    line.writeFar(QByteArray::fromHex("0102ff"));
    char in[8] = {};
    QCOMPARE(device.read(in, 3), qint64(3));
    QCOMPARE(QByteArray(in, 3), QByteArray::fromHex("0102ff"));

    // A silent board: 6 bytes asked, nothing after 50 + 6 x 10 ms.
    QElapsedTimer timer;
    timer.start();
    // The total wait scales with the count asked. By the rule in the comment above, 6 bytes give
    // 50 + 60 = 110 ms, which the next line brackets between 100 and 400 ms.
    QCOMPARE(device.read(in, 6), qint64(0));
    QVERIFY2(timer.elapsed() >= 100 && timer.elapsed() < 400, qPrintable(QString::number(timer.elapsed())));

    // Two bytes then silence: the 50 ms gap ends the read before its total wait.
    line.writeFar(QByteArray::fromHex("4142"));
    timer.restart();
    // Asking for 60 bytes would allow 50 + 600 ms, but the gap after the second byte ends the read
    // long before that.
    QCOMPARE(device.read(in, 60), qint64(2));
    QVERIFY2(timer.elapsed() < 400, qPrintable(QString::number(timer.elapsed())));
    device.close();
    QVERIFY(!device.isOpen());
    // Once closed, read and write return -1 rather than 0, which separates a closed port from a
    // silent one.
    QCOMPARE(device.read(in, 1), qint64(-1));
    QCOMPARE(device.write(in, 1), qint64(-1));
}

void TstDevSerial::portBusyOrMissing()
{
    PtyLine line;
    SerialDevice first;
    QVERIFY(first.open(line.path));
    SerialDevice second;
    // The first opener holds the lock file, so a second open of the same path fails and leaves the
    // object closed.
    QVERIFY(!second.open(line.path));
    QVERIFY(!second.isOpen());
    // The holder is not disturbed.
    line.writeFar("U");
    char c = 0;
    QCOMPARE(first.read(&c, 1), qint64(1));
    QCOMPARE(c, 'U');
    first.close();
    // Closing the first device releases the lock, so the same path can be opened again.
    QVERIFY(second.open(line.path));

    SerialDevice missing;
    // A path that does not exist fails to open without leaving the device half-open.
    QVERIFY(!missing.open(linkPath(QStringLiteral("no-such-port"))));
    QVERIFY(!missing.isOpen());
}

void TstDevSerial::hangUpClosesThePort()
{
    PtyLine line;
    SerialDevice device;
    QVERIFY(device.open(line.path));
    // Both ends of the pair are closed while the device still holds its slave path open.
    line.hangUp();
    char buffer[16];
    const double cpu = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    // A hang-up gives -1 at once, well inside 300 ms, instead of the full 16-byte wait, and it
    // closes the device.
    QCOMPARE(device.read(buffer, sizeof buffer), qint64(-1));
    QVERIFY(timer.elapsed() < 300);
    QVERIFY(!device.isOpen());
    QCOMPARE(device.read(buffer, sizeof buffer), qint64(-1));
    // The read after the hang-up must not have busy-looped on the dead descriptor, so less than
    // 0.2 s of processor time is allowed.
    QVERIFY(cpuSeconds() - cpu < 0.2);
}

void TstDevSerial::stopCutsARead()
{
    PtyLine line;
    SerialDevice device;
    // The device checks this flag while it waits; any non-zero value ends the wait.
    std::atomic<quint8> stop {0};
    device.setStopFlag(&stop);
    QVERIFY(device.open(line.path));
    // Raises the stop flag from another thread after 100 ms, while the main thread is blocked in
    // read.
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.store(1);
    });
    char buffer[255];
    QElapsedTimer timer;
    timer.start();
    // The 2.6 s is 50 + 255 × 10 ms for the 255-byte buffer; a stop returns 0, as a silent line
    // does, not -1.
    QCOMPARE(device.read(buffer, sizeof buffer), qint64(0));   // 2.6 s without the stop
    stopper.join();
    QVERIFY2(timer.elapsed() < 400, qPrintable(QString::number(timer.elapsed())));
}

// Drives DevMultiComm directly over a SerialDevice with no server involved, covering reads and a
// write that needs an acknowledgement.
void TstDevSerial::exchangeWithAcknowledgement()
{
    auto board = startBoard(QStringLiteral("ttyAck"));
    QVERIFY(board);
    BoardEngine *engine = board->engine();
    // Lets the board accept writes to command 40 and record their payloads.
    engine->declareWrite(40);
    SerialDevice device;
    QVERIFY(device.open(linkPath(QStringLiteral("ttyAck"))));
    DevMultiComm comm;
    comm.setSerialDevice(&device);
    // Attaching a SerialDevice makes the comm report link kind 3.
    QCOMPARE(comm.linkKind(), quint8(3));

    char presence = 0;
    // Command 1 returns the single presence byte, and command 2 returns the six identity bytes
    // that the board's packInfo returns.
    QVERIFY(comm.read(1, &presence, 1));
    QCOMPARE(quint8(presence), quint8(0x55));
    char identity[6] = {};
    QVERIFY(comm.read(2, identity, 6));
    QCOMPARE(QByteArray(identity, 6), engine->packInfo());

    int bytes = 0;
    comm.setByteCounter(&bytes);
    const QByteArray payload = QByteArray::fromHex("00010203040506070809");
    QVERIFY(comm.write(40, payload.constData(), quint16(payload.size())));
    // The 10 payload bytes plus 13 bytes of header, acknowledgement and reply header make 23.
    QCOMPARE(bytes, 23);   // header, acknowledgement, payload, reply header
    QCOMPARE(engine->lastWrite(40), payload);

    // A wrong or missing acknowledgement: the payload is never sent and the line stays in step.
    struct Case { int ack; };
    // 0x15 stands for a wrong acknowledgement byte and -1 for none at all; each is a single fault,
    // removed again at the end of the pass.
    for (const Case c : {Case {0x15}, Case {-1}}) {
        BoardFault f;
        f.kind = BoardFault::BadAck;
        f.command = 40;
        f.value = c.ack;
        engine->addFault(f);
        // Only requests made from this mark on are checked, so the earlier successful write is not
        // counted.
        const quint32 before = engine->requestCount();
        QVERIFY(!comm.write(40, "zzzzzzzzzz", 10));
        QCOMPARE(engine->lastWrite(40), payload);
        const QList<BoardRequest> seen = engine->requests(before);
        // The refused write is one request to the board: the payload never goes out as a second
        // request.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].fault, QStringLiteral("ack"));
        QVERIFY(!seen[0].accepted);
        // A presence read right after the refusal still gets its byte, which shows the line is not
        // left out of step.
        QVERIFY(comm.read(1, &presence, 1));
        QCOMPARE(quint8(presence), quint8(0x55));
        engine->clearFaults();
    }
    device.close();
    board->stop();
}

// One server is given three ports: a live board, a pseudo-terminal with nobody at its far end, and
// a path that does not exist.
void TstDevSerial::serverFindsTheBoardAmongPorts()
{
    auto board = startBoard(QStringLiteral("ttyBoard"));
    QVERIFY(board);
    PtyLine silent;
    const QString boardPort = linkPath(QStringLiteral("ttyBoard"));
    const QString missing = linkPath(QStringLiteral("ttyGone"));
    // The order of the list is the order in which the connections are created.
    startServer({boardPort, silent.path, missing});
    QCOMPARE(m_tree->text(m_server->node(), TreeColumnItem), QStringLiteral("Serial RS232/RS485"));
    QCoreApplication::processEvents();
    // childrenEver counts every row created; each port got one, whether or not it was kept.
    QCOMPARE(m_tree->childrenEver(m_server->node()), 3);
    QVERIFY(m_log->contains(QStringLiteral("DevServerSerial, start and listening RS232/RS485 devices.")));

    // Name and id come from the driver once identification succeeds; the id is 1 because this is
    // the only board.
    TreeNode *row = waitForRow(BoardName + QStringLiteral(" #1"));
    QVERIFY(row);
    QTRY_COMPARE(m_tree->text(row, TreeColumnState), QStringLiteral("On"));
    QCOMPARE(m_tree->text(row, TreeColumnAddress), QStringLiteral("Serial at %1").arg(boardPort));
    // The rows for the silent and the missing port go away, leaving only the board's row.
    QTRY_COMPARE(m_tree->children(m_server->node()).size(), 1);
    QTRY_COMPARE(m_server->openCount(), 1);
    QVERIFY(m_log->contains(QStringLiteral(
        "Velmora/Services/Devices/DevServerSerial/DevServerSerialConn, device found: TestBoard v1.00, id:1")));
    // The missing port's connection logs its own destruction with the port path.
    QVERIFY(m_log->contains(QStringLiteral("destroy, Port:%1.").arg(missing)));

    // Identified, pack-tested (a write with its acknowledgement), settings read, then polled.
    BoardEngine *engine = board->engine();
    // More than 12 requests means the setup steps are done and polling has begun.
    QTRY_VERIFY(engine->requestCount() > 12);
    QList<int> commands;
    for (const BoardRequest &r : engine->requests())
        commands.append(r.command);
    // By the labels these tests use, 5 is the pack-test write and 6 its echo, 21 is the polled
    // read, and 25 a settings read.
    QCOMPARE(commands.mid(0, 9), QList<int>({1, 2, 1, 5, 6, 21, 23, 25, 26}));
    // The fourth request, command 5, is the write whose acknowledgement was accepted.
    QCOMPARE(engine->requests().at(3).accepted, true);
    QTRY_COMPARE(m_tree->text(row, TreeColumnTag), QStringLiteral("Left seat"));
    // The silent port was asked for its presence byte once, then left alone.
    QCOMPARE(silent.readFar(12, 300), QByteArray::fromHex("010000000001"));

    // A second stop must do nothing: the log line for it appears once.
    m_server->stop();
    m_server->stop();
    // The stop message is logged once even though stop was called twice.
    QCOMPARE(m_log->count(QStringLiteral("stop listening RS232/RS485 devices.")), 1);
    QVERIFY(m_log->contains(QStringLiteral("force close device, id:1")));
    QVERIFY(m_log->contains(QStringLiteral("device closed: TestBoard v1.00, id:1")));
    // A connection ended by the server's stop is not reported back as a device that closed by
    // itself; exceptionsOutOfThePollAreCaught shows the other case.
    QVERIFY(!m_log->contains(QStringLiteral("DevServerSerial, device closed, id:1.")));
    QCOMPARE(m_server->openCount(), 0);
    QCOMPARE(m_tree->children(m_server->node()).size(), 0);
    board->stop();
}

// Identities the serial server must not take: the model and version pairs in these rows.
void TstDevSerial::refusedModels_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    // Each row gives the model, major and minor version that the board reports in its identity.
    QTest::newRow("model 1") << 1 << 4 << 0;
    QTest::newRow("model 5 v3.0") << 5 << 3 << 0;
    QTest::newRow("model 5 v1.1") << 5 << 1 << 1;
}

void TstDevSerial::refusedModels()
{
    QFETCH(int, model);
    QFETCH(int, major);
    QFETCH(int, minor);
    // The identity is forced through setIdentity with protocol 1, so only model and version differ
    // from an accepted board.
    auto board = startBoard(QStringLiteral("ttyRefused"), quint16(model), quint8(major), -1,
                            [&](BoardEngine *e) { e->setIdentity(1, quint16(model), quint8(major), quint8(minor)); });
    QVERIFY(board);
    // The board answers from a thread of this process, and the port is identified
    // once: a reply past the deadline on a loaded machine would leave it unknown.
    qputenv("VE_TEST_SERIAL_SLACK_MS", "2000");
    // With the longer deadline from the line above, the refusal can only come from the identity
    // itself, not from a late reply.
    startServer({linkPath(QStringLiteral("ttyRefused"))});
    // At least two requests show the identity was read before the refusal.
    QTRY_VERIFY(board->engine()->requestCount() >= 2);
    QTRY_COMPARE(m_tree->children(m_server->node()).size(), 0);
    QVERIFY(!m_log->contains(QStringLiteral("device found")));
    // A refused identity never creates a driver.
    QCOMPARE(TestBoardDriver::live.load(), 0);
    board->stop();
}

// Another SerialDevice holds the port first, so the server's open fails, its connection ends, and
// the board receives no request.
void TstDevSerial::busyPortEndsItsConnection()
{
    auto board = startBoard(QStringLiteral("ttyHeld"));
    QVERIFY(board);
    SerialDevice holder;
    QVERIFY(holder.open(linkPath(QStringLiteral("ttyHeld"))));
    startServer({linkPath(QStringLiteral("ttyHeld"))});
    QTRY_COMPARE(m_tree->children(m_server->node()).size(), 0);
    QCOMPARE(board->engine()->requestCount(), quint32(0));
    QVERIFY(!m_log->contains(QStringLiteral("device found")));
    holder.close();
    board->stop();
}

void TstDevSerial::hangUpEndsTheBoardAndItComesBack()
{
    // A reconnect delay of 100 ms makes the emulated board reopen its terminal after the drop.
    auto board = startBoard(QStringLiteral("ttyHang"), ModelSornet, 1, 100);
    QVERIFY(board);
    const QString port = linkPath(QStringLiteral("ttyHang"));
    startServer({port});
    QVERIFY(waitForRow(BoardName + QStringLiteral(" #1")));
    QTRY_VERIFY(board->engine()->requestCount() > 12);

    const double cpu = cpuSeconds();
    // Queued so that drop runs in the board link's own thread.
    QMetaObject::invokeMethod(board->link(), &BoardLink::drop, Qt::QueuedConnection);
    // The driver's close message comes first, then the server's own notice, which shows the
    // connection ended by itself rather than by a stop.
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains(QStringLiteral("device closed: TestBoard v1.00, id:1")), 2000);
    QTRY_VERIFY(m_log->contains(QStringLiteral("DevServerSerial, device closed, id:1.")));
    QTRY_COMPARE(m_server->openCount(), 0);
    QTRY_COMPARE(m_tree->children(m_server->node()).size(), 0);
    QTest::qWait(200);
    // Measures processor time over the close plus 200 ms of idle, to show that nothing spins on
    // the dead line.
    QVERIFY2(cpuSeconds() - cpu < 0.5, qPrintable(QString::number(cpuSeconds() - cpu)));

    // No hot-plug: the board back on its port is found at the next start.
    QVERIFY(board->waitUp(2000, 2));
    // Even after the board is back, the running server does not open the port again; only a new
    // server does.
    QTest::qWait(100);
    QCOMPARE(m_tree->children(m_server->node()).size(), 0);
    // Resetting destroys the old server, which releases its port and its rows before the new one
    // starts.
    m_server.reset();
    startServer({port});
    QVERIFY(waitForRow(BoardName + QStringLiteral(" #1")));
    QTRY_COMPARE(m_server->openCount(), 1);
    board->stop();
}

void TstDevSerial::hangUpMidExchange_data()
{
    QTest::addColumn<int>("command");
    // Command 25 is a read and fails while waiting for its reply; command 5 is a write and fails
    // after the payload is sent.
    QTest::newRow("waiting for a read's reply") << 25;
    QTest::newRow("after a write's payload") << 5;
}

// The board takes the request and hangs up before it answers: the exchange
// fails at once and the connection ends, without spinning on the dead line.
void TstDevSerial::hangUpMidExchange()
{
    // A Drop fault on the chosen command makes the board hang up when that request arrives.
    QFETCH(int, command);
    auto board = startBoard(QStringLiteral("ttyCut"), ModelSornet, 1, -1, [command](BoardEngine *e) {
        BoardFault f;
        f.kind = BoardFault::Drop;
        f.command = command;
        e->addFault(f);
    });
    QVERIFY(board);
    startServer({linkPath(QStringLiteral("ttyCut"))});
    // Waits until the board has seen the request that triggers the drop before the processor-time
    // count starts.
    QVERIFY(BoardTest::waitCommand(board->engine(), quint8(command)));
    const double cpu = cpuSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains(QStringLiteral("device closed: TestBoard v1.00, id:1")), 2000);
    QTRY_VERIFY(m_log->contains(QStringLiteral("DevServerSerial, device closed, id:1.")));
    QTRY_COMPARE(m_tree->children(m_server->node()).size(), 0);
    QCOMPARE(m_server->openCount(), 0);
    // Less than half a second of processor time while the connection ends shows that the dead line
    // was not polled in a loop.
    QVERIFY2(cpuSeconds() - cpu < 0.5, qPrintable(QString::number(cpuSeconds() - cpu)));
    board->stop();
}

void TstDevSerial::stopMidProbeAndMidExchange()
{
    // The full 6 s wait before the probe: a stop cuts it.
    qunsetenv("VE_TEST_FAST");
    // VE_TEST_FAST is unset, so the server is in its long pre-probe wait when stop is called 200
    // ms later.
    auto board = startBoard(QStringLiteral("ttyWait"));
    QVERIFY(board);
    startServer({linkPath(QStringLiteral("ttyWait"))});
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    m_server->stop();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // No request at all shows the probe had not yet begun when stop cut the wait.
    QCOMPARE(board->engine()->requestCount(), quint32(0));
    QCOMPARE(m_tree->children(m_server->node()).size(), 0);
    // The server is destroyed before the second part starts one with fast mode back on.
    m_server.reset();

    // Mid-identification with a silent board, and mid-exchange with one whose replies come late.
    qputenv("VE_TEST_FAST", "1");
    // One board that never answers keeps its connection in identification, and the other, with
    // late replies on command 21, keeps its connection mid-exchange when the stop comes.
    auto silent = startBoard(QStringLiteral("ttySilent"), ModelSornet, 1, -1, [](BoardEngine *e) {
        BoardFault f;
        f.kind = BoardFault::Silent;
        f.command = -1;
        f.count = 0;
        e->addFault(f);
    });
    auto slow = startBoard(QStringLiteral("ttySlow"), ModelSornet, 1, -1, [](BoardEngine *e) {
        BoardFault f;
        f.kind = BoardFault::Late;
        f.command = 21;
        f.after = 2;
        f.count = 0;
        f.value = 60;
        e->addFault(f);
    });
    QVERIFY(silent && slow);
    startServer({linkPath(QStringLiteral("ttySilent")), linkPath(QStringLiteral("ttySlow"))});
    QTRY_VERIFY(silent->engine()->requestCount() >= 1);
    // More than 10 requests put the slow board past setup and into the reads that answer late.
    QTRY_VERIFY(slow->engine()->requestCount() > 10);
    timer.restart();
    m_server->stop();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // Stop ends every driver before it returns, so the live count is already zero.
    QCOMPARE(TestBoardDriver::live.load(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(m_tree->children(m_server->node()).size(), 0);
    // The first board was stopped only now, after its server, to show that stopping a server does
    // not depend on the boards.
    board->stop();
    silent->stop();
    slow->stop();
}

// The board sends a serial made of path characters, which must not let the per-device file escape
// devicesDir.
void TstDevSerial::maliciousSerialIsCleaned()
{
    // A directory one level away; its file list before and after must match.
    const QString outside = m_folder->root() + QStringLiteral("/data/services/configurations");
    QDir().mkpath(m_folder->devicesDir());
    const QStringList before = QDir(outside).entryList(QDir::Files);
    auto board = startBoard(QStringLiteral("ttyBad"), ModelSornet, 1, -1,
                            [](BoardEngine *e) { e->setMaliciousSerial(); });
    QVERIFY(board);
    startServer({linkPath(QStringLiteral("ttyBad"))});
    QVERIFY(waitForRow(BoardName + QStringLiteral(" #1")));
    // The driver still receives the serial unchanged; only the file name is cleaned.
    QTRY_COMPARE(TestBoardDriver::lastSerial(), QStringLiteral("../..\\C:*?/."));
    QTRY_COMPARE(QDir(m_folder->devicesDir()).entryList(QDir::Files),
                 QStringList({QStringLiteral("TestBoard v1.00_.._.._C____..json")}));
    QCOMPARE(QDir(outside).entryList(QDir::Files), before);
    board->stop();
}

void TstDevSerial::exceptionsOutOfThePollAreCaught()
{
    // Replaces this model's factory for one test; the last lines put TestBoardDriver back for the
    // tests that follow.
    DevModelTable::registerFactory(BoardProtocol::ModelOndrel, &ThrowingDriver::make);
    auto board = startBoard(QStringLiteral("ttyThrow"), BoardProtocol::ModelOndrel, 2);
    QVERIFY(board);
    startServer({linkPath(QStringLiteral("ttyThrow"))});
    // ThrowingDriver's fourth poll returns PollClosed, so this line shows that all three throws
    // were survived.
    QTRY_VERIFY(m_log->contains(QStringLiteral("device closed: Thrower v2.00, id:1")));
    const QString tag = QStringLiteral("## Exception ## DevServerSerialConn::run()");
    // A thrown int and a thrown char are logged with their values.
    QVERIFY(m_log->contains(tag + QStringLiteral(" value '7'.")));
    QVERIFY(m_log->contains(tag + QStringLiteral(" value 'x'.")));
    // One log line for each of the three throws, including the std::runtime_error.
    QCOMPARE(m_log->count(tag), 3);
    // Closed by its driver, not stopped: the server hears of it.
    QTRY_VERIFY(m_log->contains(QStringLiteral("DevServerSerial, device closed, id:1.")));
    // The row goes once the driver has closed.
    QTRY_COMPARE(m_tree->children(m_server->node()).size(), 0);
    // Registration is global, so without this the Ondrel model would keep the throwing driver.
    DevModelTable::registerFactory(BoardProtocol::ModelOndrel, &TestBoardDriver::make);
    board->stop();
}

QTEST_GUILESS_MAIN(TstDevSerial)
#include "tst_devserial.moc"
