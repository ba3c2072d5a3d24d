/*
 * Exercises the network half of the device service. Devices owns a TCP server and a UDP server and
 * is configured through Config keys. Emulated boards connect over loopback, and the tests follow
 * them through the tree rows, the captured log and the board's request record. configure must run
 * before startService, and startService before startBoard, because startBoard reads the TCP listen
 * port and the UDP base port. seedEvents writes a per-device JSON script whose device events
 * append lines to m_notes, so the order of attach, running, failure and detach can be read back.
 * cleanup destroys the service and checks that no TestBoardDriver outlives it.
 */
#include "support/BoardTestSupport.h"
#include "TestBoardDriver.h"
#include "TreeRecorder.h"

#include "common/NetTcpServer.h"
#include "common/NetUdpServer.h"
#include "common/NetUdpSession.h"
#include "emulators/boards/EmulatedBoard.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/DevServerNetUdp.h"
#include "service/devices/Devices.h"

#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// Row text, followed by " #id", given to boards served by TestBoardDriver.
const QString BoardName = QStringLiteral("TestBoard v1.00");

// Builds a fault for one command. It takes the command number, `after`, `count` and `value`, which
// the faults in this file use as a number of requests to let pass, how many times to fire, and a
// size or delay.
BoardFault fault(BoardFault::Kind kind, int command, int after, int count, int value = 0)
{
    BoardFault f;
    f.kind = kind;
    f.command = command;
    f.after = after;
    f.count = count;
    f.value = value;
    return f;
}

} // namespace

class TstDevServers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsKeysAndRows();
    void bindFailureShowsOnTheRow();
    void tcpBoardLifecycle();
    void udpBoardLifecycle();
    void refusedIdentities_data();
    void refusedIdentities();
    void udpRefusedModelEndsAtOnce();
    void tcpFaults_data();
    void tcpFaults();
    void udpFaults_data();
    void udpFaults();
    void udpRetriesArePaced();
    void udpPortsCountUp();
    void serialNamesAreCleaned();
    void jobQueueReachesTheBoardThread();
    void stopWithBoardsMidExchange();

private:
    void configure(bool packTest = true);
    void startService();
    std::unique_ptr<EmulatedBoard> startBoard(EmulatedBoard::Transport transport, const QString &serial,
                                              quint16 model = BoardModelPelcor, quint8 major = 1,
                                              int reconnectMs = -1,
                                              const std::function<void(BoardEngine *)> &prepare = {});
    TreeNode *waitForBoardRow(TreeNode *server, int id, int timeoutMs = 5000);
    void seedEvents(const QString &serial);

    // Owns the settings file and the devices directory that init clears.
    std::unique_ptr<DevTestFolder> m_folder;
    // File written by the Lua event scripts; it is deleted in init so each test starts with no
    // lines.
    QString m_notes;
    // First of nine free UDP ports: the server listens on it, and sessions take the ports after
    // it.
    quint16 m_udpBase = 0;
    std::unique_ptr<TreeRecorder> m_tree;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    std::unique_ptr<DevLogCapture> m_log;
};

void TstDevServers::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    // The notes file sits in the test folder so that the scripts write to a known path.
    m_notes = m_folder->root() + QStringLiteral("/notes.txt");
    // Boards of model Pelcor get a TestBoardDriver, whose live count and last driver, queue and
    // serial the tests read.
    DevModelTable::registerFactory(BoardModelPelcor, &TestBoardDriver::make);
}

void TstDevServers::init()
{
    QFile::remove(m_notes);
    QFile::remove(m_folder->iniFile());
    QDir(m_folder->devicesDir()).removeRecursively();
    m_log = std::make_unique<DevLogCapture>();
    m_tree = std::make_unique<TreeRecorder>();
    m_root = std::make_unique<TreeNode>(nullptr);
}

void TstDevServers::cleanup()
{
    // Stopping the service first lets the live count be checked while the tree and log still
    // exist.
    m_devices.reset();
    QCoreApplication::processEvents();
    QCOMPARE(TestBoardDriver::live.load(), 0);
    m_root.reset();
    m_tree.reset();
    m_log.reset();
}

void TstDevServers::configure(bool packTest)
{
    Config *config = Config::instance();
    // Nine ports from the base leave room for the listening port and the sessions counted up in
    // udpPortsCountUp.
    m_udpBase = BoardTest::freeUdpPorts(9);
    QVERIFY(m_udpBase != 0);
    // Port 0 lets the system pick a free TCP port; startService checks that a real port was
    // assigned.
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), m_udpBase);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    // With pack testing off, the request sequence skips the pack-test commands.
    config->setInt(QStringLiteral("packTest.flags.enable"), packTest ? 1 : 0);
}

void TstDevServers::startService()
{
    m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
    m_devices->start();
    // After start the TCP server reports the port the system gave it, which startBoard uses.
    QVERIFY(m_devices->tcpServer()->listenPort() != 0);
}

std::unique_ptr<EmulatedBoard> TstDevServers::startBoard(EmulatedBoard::Transport transport, const QString &serial,
                                                         quint16 model, quint8 major, int reconnectMs,
                                                         const std::function<void(BoardEngine *)> &prepare)
{
    EmulatedBoard::Options options;
    options.model = model;
    options.major = major;
    options.minor = 0;
    options.transport = transport;
    options.host = QHostAddress::LocalHost;
    // A TCP board connects to the server's listen port, and a UDP board announces itself to the
    // base UDP port.
    options.port = transport == EmulatedBoard::Tcp ? m_devices->tcpServer()->listenPort() : m_udpBase;
    options.reconnectMs = reconnectMs;
    options.serial = serial;
    options.tag = QStringLiteral("Left seat");
    auto board = std::make_unique<EmulatedBoard>(options);
    if (prepare)
        prepare(board->engine());
    // Unlike the serial helper, this one does not wait for the board to come up; tests wait on
    // rows or requests instead.
    board->start();
    return board;
}

TreeNode *TstDevServers::waitForBoardRow(TreeNode *server, int id, int timeoutMs)
{
    // Row text for a given connection id, e.g. id 2 gives "TestBoard v1.00 #2".
    const QString item = QStringLiteral("%1 #%2").arg(BoardName).arg(id);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        if (TreeNode *row = m_tree->find(server, item))
            return row;
        QThread::msleep(5);
    }
    return nullptr;
}

void TstDevServers::seedEvents(const QString &serial)
{
    // Lua statement that appends `s` to the notes file, placed inside the script's note function.
    const QString note = BoardTest::noteStatement(m_notes, QStringLiteral("s"));
    // The file name is the board name, "_", the serial and ".json". In the script, `seen` makes
    // "running" be noted once, and each failure clears it so the next good step notes it again.
    QVERIFY(BoardTest::writeDeviceFile(
        m_folder->devicesDir() + QStringLiteral("/%1_%2.json").arg(BoardName, serial),
        {{QStringLiteral("device_event"),
          QStringLiteral("local function note(s) %1 end\n"
                         "function on_device_attach() note('attach') end\n"
                         "function on_device_running() if not seen then seen = true note('running') end end\n"
                         "function on_device_failure() note('failure') seen = false end\n"
                         "function on_device_detach() note('detach') end\n")
              .arg(note)}}));
}

void TstDevServers::settingsKeysAndRows()
{
    // Built, not started: the ports of a user's machine stay untouched.
    Devices devices(QStringLiteral("Velmora/Services"), m_root.get());
    // Devices is only constructed, so its rows and defaults are visible with no sockets opened.
    QCoreApplication::processEvents();
    QCOMPARE(m_tree->text(devices.node(), TreeColumnItem), QStringLiteral("Devices"));
    {
        // Constructing the servers writes their default keys and adds one row each under the
        // Devices node.
        DevServerNetTcp tcp(devices.path(), devices.node());
        DevServerNetUdp udp(devices.path(), devices.node());
        QCoreApplication::processEvents();
        QCOMPARE(m_tree->text(tcp.node(), TreeColumnItem), QStringLiteral("Network TCP/IP at 5801"));
        QCOMPARE(m_tree->text(udp.node(), TreeColumnItem), QStringLiteral("Network UDP/IP at 7600"));
        QCOMPARE(m_tree->children(devices.node()).size(), 2);
    }
    // Leaving the block destroys both servers, and their rows are removed after the event loop
    // runs.
    QCoreApplication::processEvents();
    QCOMPARE(m_tree->children(devices.node()).size(), 0);
    QSettings ini(m_folder->iniFile(), QSettings::IniFormat);
    // Construction alone stored the default ports and the any-address binding in the settings
    // file.
    QCOMPARE(ini.value(QStringLiteral("DevServerNetTcp.BindPort")).toInt(), 5801);
    QCOMPARE(ini.value(QStringLiteral("DevServerNetTcp.BindAddress")).toString(), QStringLiteral("0.0.0.0"));
    QCOMPARE(ini.value(QStringLiteral("DevServerNetUdp.BindPort")).toInt(), 7600);
    QCOMPARE(ini.value(QStringLiteral("DevServerNetUdp.BindAddress")).toString(), QStringLiteral("0.0.0.0"));
    QVERIFY(m_log->contains(QStringLiteral("Velmora/Services/Devices, create.")));
    QVERIFY(m_log->contains(
        QStringLiteral("Velmora/Services/Devices/DevServerNetTcp, [server] binding address IPv4 [0.0.0.0:5801].")));
    QVERIFY(m_log->contains(
        QStringLiteral("Velmora/Services/Devices/DevServerNetUdp, [server] binding address IPv4 [0.0.0.0:7600].")));
}

void TstDevServers::bindFailureShowsOnTheRow()
{
    // configure first so that the bind address is loopback; the port is then replaced by one
    // already in use.
    configure();
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    Config::instance()->setInt(QStringLiteral("DevServerNetTcp.BindPort"), taken.serverPort());
    DevServerNetTcp server(QStringLiteral("Velmora/Services/Devices"), m_root.get());
    // start returns false when the bind fails.
    QVERIFY(!server.start());
    QCoreApplication::processEvents();
    // The failure shows on the row as white text on red, with the port it tried.
    const TreeRecorder::Row row = m_tree->row(server.node());
    QCOMPARE(row.text.value(TreeColumnItem), QStringLiteral("Network TCP/IP at %1").arg(taken.serverPort()));
    QCOMPARE(row.foreground.value(TreeColumnItem), QColor(Qt::white));
    QCOMPARE(row.background.value(TreeColumnItem), QColor(Qt::red));
}

// Follows one TCP board from first contact through a forgiven failure to a drop and a new
// connection.
void TstDevServers::tcpBoardLifecycle()
{
    configure();
    startService();
    seedEvents(QStringLiteral("TCP-0001"));
    TreeNode *server = m_devices->tcpServer()->node();
    // The item text shows the configured port, 0, not the port the system assigned.
    QCOMPARE(m_tree->text(server, TreeColumnItem), QStringLiteral("Network TCP/IP at 0"));
    // A reconnect delay of 300 ms brings the board back after the drop.
    auto board = startBoard(EmulatedBoard::Tcp, QStringLiteral("TCP-0001"), BoardModelPelcor, 1, 300);
    BoardEngine *engine = board->engine();

    TreeNode *row = waitForBoardRow(server, 1);
    QVERIFY(row);
    // Waits for a command 21 request from the board.
    QVERIFY(BoardTest::waitCommand(engine, 21, 0, 2000));
    QTRY_COMPARE(m_tree->text(row, TreeColumnState), QStringLiteral("On"));
    QTRY_COMPARE(m_tree->text(row, TreeColumnTag), QStringLiteral("Left seat"));
    QVERIFY(m_tree->text(row, TreeColumnAddress).startsWith(QStringLiteral("127.0.0.1:")));
    QVERIFY(m_log->contains(QStringLiteral("Velmora/Services/Devices/DevServerNetTcp/DevServerNetTcpConn, device found: TestBoard v1.00, id:1")));

    // Identified, pack-tested, settings blocks read, then polled.
    QTRY_VERIFY(engine->requestCount() > 12);
    // With pack testing on, TCP starts with 1, 2, 1 and the same setup as the serial server, then
    // three polls of 21.
    QList<int> commands;
    for (const BoardRequest &r : engine->requests())
        commands.append(r.command);
    QCOMPARE(commands.mid(0, 9), QList<int>({1, 2, 1, 5, 6, 21, 23, 25, 26}));
    QCOMPARE(commands.mid(9, 3), QList<int>({21, 21, 21}));
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({"attach", "running"}));
    // The monitoring tick fills the row once a second.
    QTRY_VERIFY_WITH_TIMEOUT(m_tree->text(row, TreeColumnIO).toInt() > 0, 3000);

    // One failed step is forgiven for the life of the connection.
    engine->addFault(fault(BoardFault::Refuse, 21, 0, 1));
    // One refusal gives a "failure" note, and the next good poll notes "running" again through the
    // cleared `seen`.
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({"attach", "running", "failure", "running"}));
    // Failures are logged with the board name and a step number, here 6 for the polled read.
    QVERIFY(m_log->contains(QStringLiteral("TestBoard v1.00 at:6")));
    // The forgiven failure does not replace the row.
    QCOMPARE(m_tree->find(server, BoardName + QStringLiteral(" #1")), row);

    // The board goes away: thread, driver and row end cleanly; it comes back as a new connection.
    QMetaObject::invokeMethod(board->link(), &BoardLink::drop, Qt::QueuedConnection);
    // A "detach" note shows the driver ended its events cleanly before closing.
    QTRY_VERIFY(BoardTest::readLines(m_notes).contains(QStringLiteral("detach")));
    QTRY_VERIFY(m_log->contains(QStringLiteral("device closed: TestBoard v1.00, id:1")));
    // The reconnect is a new connection with id 2, not a revival of id 1.
    TreeNode *again = waitForBoardRow(server, 2);
    QVERIFY(again);
    QTRY_COMPARE(m_tree->children(server).size(), 1);
    // The second connection runs the device script again, giving a second "attach".
    QTRY_COMPARE(BoardTest::readLines(m_notes).count(QStringLiteral("attach")), 2);
    board->stop();
}

void TstDevServers::udpBoardLifecycle()
{
    configure();
    startService();
    seedEvents(QStringLiteral("UDP-0001"));
    TreeNode *server = m_devices->udpServer()->node();
    // The UDP server's row shows the configured base port.
    QCOMPARE(m_tree->text(server, TreeColumnItem), QStringLiteral("Network UDP/IP at %1").arg(m_udpBase));
    auto board = startBoard(EmulatedBoard::Udp, QStringLiteral("UDP-0001"));
    BoardEngine *engine = board->engine();

    TreeNode *row = waitForBoardRow(server, 1);
    QVERIFY(row);
    QTRY_COMPARE(m_tree->text(row, TreeColumnState), QStringLiteral("On"));
    QTRY_COMPARE(m_tree->text(row, TreeColumnTag), QStringLiteral("Left seat"));
    // The address is the port the board sends from, which is where its session replies go.
    QCOMPARE(m_tree->text(row, TreeColumnAddress),
             QStringLiteral("127.0.0.1:%1").arg(board->link()->localPort()));
    QTRY_VERIFY(engine->requestCount() > 10);
    QList<int> commands;
    for (const BoardRequest &r : engine->requests())
        commands.append(r.command);
    // Over UDP identification is a single command 1 request before the pack test.
    QCOMPARE(commands.mid(0, 10), QList<int>({1, 5, 6, 21, 23, 25, 26, 21, 21, 21}).mid(0, 10));
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({"attach", "running"}));
    const QList<NetUdpSession *> sessions = m_devices->udpServer()->listener()->sessions();
    QCOMPARE(sessions.size(), 1);
    // The first session takes the port after the base.
    QCOMPARE(sessions[0]->localPort(), quint16(m_udpBase + 1));

    // Three failures in a row are forgiven; the fourth ends the connection.
    const quint32 mark = engine->requestCount();
    // Three refusals in a row stay within what a UDP connection forgives.
    engine->addFault(fault(BoardFault::Refuse, 21, 0, 3));
    QTRY_COMPARE(BoardTest::readLines(m_notes).count(QStringLiteral("failure")), 3);
    // A good exchange after the three refusals refills the budget.
    const auto goodAfterRefusals = [engine, mark] {
        // Counts faulted requests from `mark` on, and is true once an accepted request follows
        // exactly three refusals.
        int refused = 0;
        for (const BoardRequest &r : engine->requests(mark)) {
            if (!r.fault.isEmpty())
                ++refused;
            else if (refused == 3 && r.accepted)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(goodAfterRefusals());
    QVERIFY(m_tree->find(server, BoardName + QStringLiteral(" #1")));
    QVERIFY(!BoardTest::readLines(m_notes).contains(QStringLiteral("detach")));
    // Four refusals now exceed the budget, so the connection ends with a detach.
    engine->addFault(fault(BoardFault::Refuse, 21, 0, 4));
    QTRY_VERIFY(BoardTest::readLines(m_notes).contains(QStringLiteral("detach")));
    QTRY_COMPARE(m_tree->children(server).size(), 0);
    // Seven failures: the three forgiven ones, then four more from the second fault before the
    // detach.
    QCOMPARE(BoardTest::readLines(m_notes).count(QStringLiteral("failure")), 7);
    board->stop();
}

void TstDevServers::refusedIdentities_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("major");
    // Each row is protocol, model and major version; all must be dropped after the identity reads,
    // with no driver created.
    QTest::newRow("gauge board over TCP") << 1 << int(BoardModelQuelt) << 1;
    QTest::newRow("unknown model 9") << 1 << 9 << 1;
    QTest::newRow("Pelcor 2.0") << 1 << int(BoardModelPelcor) << 2;
    QTest::newRow("protocol 2") << 2 << int(BoardModelPelcor) << 1;
    QTest::newRow("model with no driver yet") << 1 << int(BoardModelTorvane) << 4;
}

void TstDevServers::refusedIdentities()
{
    QFETCH(int, protocol);
    QFETCH(int, model);
    QFETCH(int, major);
    configure();
    startService();
    auto board = startBoard(EmulatedBoard::Tcp, QStringLiteral("R-1"), quint16(model), quint8(major));
    // The identity is overwritten after start, so the board reports the protocol and model of the
    // row under test.
    board->engine()->setIdentity(quint16(protocol), quint16(model), quint8(major), 0);
    QVERIFY(board->waitUp(3000));
    NetTcpServer *listener = m_devices->tcpServer()->listener();
    // Exactly one TCP session was closed, and that was the refused board's.
    QTRY_COMPARE(listener->sessionsClosed(), 1);
    QTRY_COMPARE(m_tree->children(m_devices->tcpServer()->node()).size(), 0);
    // The row existed for a while before the refusal removed it.
    QCOMPARE(m_tree->childrenEver(m_devices->tcpServer()->node()), 1);
    QVERIFY(!m_log->contains(QStringLiteral("device found")));
    QList<int> commands;
    for (const BoardRequest &r : board->engine()->requests())
        commands.append(r.command);
    // Only the two identity requests were made; nothing after the refusal reached the board.
    QCOMPARE(commands, QList<int>({1, 2}));
    board->stop();
}

void TstDevServers::udpRefusedModelEndsAtOnce()
{
    configure();
    startService();
    // Over UDP this model is refused from the announcement itself, before any request is sent.
    auto board = startBoard(EmulatedBoard::Udp, QStringLiteral("R-2"), BoardModelBrimmet, 1);
    NetUdpServer *listener = m_devices->udpServer()->listener();
    QTRY_COMPARE(listener->sessionsClosed(), 1);
    QTRY_COMPARE(m_tree->children(m_devices->udpServer()->node()).size(), 0);
    QVERIFY(!m_log->contains(QStringLiteral("device found")));
    QCOMPARE(board->engine()->requestCount(), quint32(0));
    board->stop();
}

void TstDevServers::tcpFaults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("found");
    // Command number of the polled read; command 6 is the pack-test echo and command 1 the
    // presence request.
    const int running = 21;
    QTest::newRow("refusal") << int(BoardFault::Refuse) << running << 0 << true;
    QTest::newRow("wrong length byte") << int(BoardFault::WrongLength) << running << 200 << true;
    QTest::newRow("reply longer than asked") << int(BoardFault::Trailing) << running << 9 << true;
    QTest::newRow("silence") << int(BoardFault::Silent) << running << 0 << true;
    QTest::newRow("late reply") << int(BoardFault::Late) << running << 1200 << true;
    QTest::newRow("dropped connection") << int(BoardFault::Drop) << running << 0 << true;
    QTest::newRow("bad pack-test echo") << int(BoardFault::BadPackEcho) << 6 << 0 << true;
    // The last two rows fail at the presence step, before identification, so no "device found" or
    // "device closed" appears.
    QTest::newRow("presence not U") << int(BoardFault::WrongPresence) << 1 << 0x54 << false;
    QTest::newRow("silent at presence") << int(BoardFault::Silent) << 1 << 0 << false;
}

void TstDevServers::tcpFaults()
{
    QFETCH(int, kind);
    QFETCH(int, command);
    QFETCH(int, value);
    QFETCH(bool, found);
    configure();
    startService();
    // Past the setup read of the block, every running read fails.
    const BoardFault f = fault(BoardFault::Kind(kind), command, command == 21 ? 2 : 0, 0, value);
    // No reconnect, so the session count can only reach 1 from this board.
    auto board = startBoard(EmulatedBoard::Tcp, QStringLiteral("F-1"), BoardModelPelcor, 1, -1,
                            [f](BoardEngine *e) { e->addFault(f); });
    TreeNode *server = m_devices->tcpServer()->node();
    // Up to 8 s, because the silent and late cases wait out reply deadlines before failing.
    QTRY_COMPARE_WITH_TIMEOUT(m_devices->tcpServer()->listener()->sessionsClosed(), 1, 8000);
    QTRY_COMPARE(m_tree->children(server).size(), 0);
    QCOMPARE(m_log->contains(QStringLiteral("device found")), found);
    QCOMPARE(m_log->contains(QStringLiteral("device closed")), found);
    if (found) {
        // The first failure was forgiven, the second ended the connection;
        // after an unanswered request one more step waits for its reply (a
        // late reply that comes then is taken, and the board fails again).
        const int step = command == 6 ? 1 : 6;
        // Step 1 is logged for a failed pack-test echo and step 6 for failures of the polled read.
        const int failures = m_log->count(QStringLiteral("TestBoard v1.00 at:%1").arg(step));
        if (kind == BoardFault::Late)
            QVERIFY2(failures >= 3, qPrintable(QString::number(failures)));
        else
            QCOMPARE(failures, kind == BoardFault::Drop ? 1 : kind == BoardFault::Silent && found ? 3 : 2);
    }
    board->stop();
}

void TstDevServers::udpFaults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    // Each UDP row faults command 21 after its first two requests, until the connection ends.
    QTest::newRow("refusal") << int(BoardFault::Refuse) << 0;
    // A value above 58 in the length byte must be rejected.
    QTest::newRow("length byte beyond 58") << int(BoardFault::WrongLength) << 200;
    QTest::newRow("datagram of the wrong size") << int(BoardFault::Trailing) << 3;
    QTest::newRow("silence") << int(BoardFault::Silent) << 0;
    // A reply sent from a port other than the session's must not count as an answer.
    QTest::newRow("reply from another port") << int(BoardFault::OtherPort) << 0;
}

void TstDevServers::udpFaults()
{
    QFETCH(int, kind);
    QFETCH(int, value);
    // Pack testing off keeps the UDP sequence short, so the fault hits the running reads sooner.
    configure(false);
    startService();
    const BoardFault f = fault(BoardFault::Kind(kind), 21, 2, 0, value);
    auto board = startBoard(EmulatedBoard::Udp, QStringLiteral("F-2"), BoardModelPelcor, 1, -1,
                            [f](BoardEngine *e) { e->addFault(f); });
    QTRY_COMPARE_WITH_TIMEOUT(m_devices->udpServer()->listener()->sessionsClosed(), 1, 8000);
    QTRY_COMPARE(m_tree->children(m_devices->udpServer()->node()).size(), 0);
    QVERIFY(m_log->contains(QStringLiteral("device closed")));
    // Three failures forgiven, the fourth ends the connection: four failures logged at step 6
    // whatever the fault.
    QCOMPARE(m_log->count(QStringLiteral("TestBoard v1.00 at:6")), 4);
    board->stop();
}

void TstDevServers::udpRetriesArePaced()
{
    configure(false);
    startService();
    auto board = startBoard(EmulatedBoard::Udp, QStringLiteral("P-1"));
    BoardEngine *engine = board->engine();
    // Waits for the first command 21 before the faults are added, so the refusals fall in the
    // running phase.
    QVERIFY(BoardTest::waitCommand(engine, 21, 0, 3000));
    const quint32 from = engine->requestCount();
    engine->addFault(fault(BoardFault::Refuse, 21, 0, 3));
    // More than six requests since the mark leave room for the three refusals and the good
    // requests after them.
    QTRY_VERIFY(engine->requests(from).size() > 6);
    QList<qint64> refused;
    for (const BoardRequest &r : engine->requests(from))
        if (!r.fault.isEmpty())
            refused.append(r.atMs);
    QCOMPARE(refused.size(), 3);
    // Retries are spaced by at least about 100 ms; 95 allows for timer rounding.
    QVERIFY2(refused[1] - refused[0] >= 95, qPrintable(QString::number(refused[1] - refused[0])));
    QVERIFY2(refused[2] - refused[1] >= 95, qPrintable(QString::number(refused[2] - refused[1])));
    // After the three forgiven refusals the session stays open.
    QTest::qWait(50);
    QCOMPARE(m_devices->udpServer()->listener()->sessionsClosed(), 0);
    board->stop();
}

void TstDevServers::udpPortsCountUp()
{
    configure(false);
    startService();
    std::vector<std::unique_ptr<EmulatedBoard>> boards;
    // Each board waits for its own row, so ids 1, 2 and 3 follow the order the boards are started
    // in.
    for (int i = 0; i < 3; ++i) {
        boards.push_back(startBoard(EmulatedBoard::Udp, QStringLiteral("U-%1").arg(i)));
        QVERIFY(waitForBoardRow(m_devices->udpServer()->node(), i + 1));
    }
    // A board that announces itself again gets one more connection.
    boards[0]->announce();
    // The second announcement from board 0 opens a fourth session with id 4.
    QVERIFY(waitForBoardRow(m_devices->udpServer()->node(), 4));
    QSet<quint16> ports;
    for (NetUdpSession *s : m_devices->udpServer()->listener()->sessions())
        ports.insert(s->localPort());
    // Sessions take consecutive ports after the base: four sessions, base+1 to base+4.
    QCOMPARE(ports, QSet<quint16>({quint16(m_udpBase + 1), quint16(m_udpBase + 2), quint16(m_udpBase + 3),
                                   quint16(m_udpBase + 4)}));
    m_devices->stop();
    for (auto &b : boards)
        b->stop();
}

void TstDevServers::serialNamesAreCleaned()
{
    configure(false);
    startService();
    // The devices directory must exist so its listing can be compared.
    QDir().mkpath(m_folder->devicesDir());
    const QString outside = m_folder->root() + QStringLiteral("/data/services/configurations");
    const QStringList before = QDir(outside).entryList(QDir::Files);
    // A serial with path characters and no NUL up to the block's end.
    auto board = startBoard(EmulatedBoard::Tcp, QStringLiteral("x"), BoardModelPelcor, 1, -1,
                            [](BoardEngine *engine) { engine->setMaliciousSerial(); });
    // The TCP board's serial is replaced by one with path characters, as in the serial test, and
    // must be cleaned the same way.
    QVERIFY(waitForBoardRow(m_devices->tcpServer()->node(), 1));
    QTRY_COMPARE(TestBoardDriver::lastSerial(), QStringLiteral("../..\\C:*?/."));
    QTRY_COMPARE(QDir(m_folder->devicesDir()).entryList(QDir::Files),
                 QStringList({QStringLiteral("TestBoard v1.00_.._.._C____..json")}));
    QCOMPARE(QDir(outside).entryList(QDir::Files), before);
    board->stop();

    // ".." names no file at all; the board is still served.
    auto other = startBoard(EmulatedBoard::Tcp, QStringLiteral(".."));
    // A serial of ".." would name a directory, so no file is written, yet the board still gets a
    // row and is polled.
    QVERIFY(waitForBoardRow(m_devices->tcpServer()->node(), 2));
    QTRY_VERIFY(m_log->contains(QStringLiteral("serial number refused as a file name")));
    // Only the first board's file is there; the ".." board added none.
    QCOMPARE(QDir(m_folder->devicesDir()).entryList(QDir::Files).size(), 1);
    QTRY_VERIFY(other->engine()->requestCount() > 8);
    other->stop();
}

void TstDevServers::jobQueueReachesTheBoardThread()
{
    configure(false);
    startService();
    auto board = startBoard(EmulatedBoard::Tcp, QStringLiteral("J-1"));
    QVERIFY(waitForBoardRow(m_devices->tcpServer()->node(), 1));
    // Running: past the settings blocks, whose end loads the stored scripts.
    QTRY_VERIFY(board->engine()->requestCount() >= 9);
    // Queue of the most recently created TestBoardDriver, the one for this board.
    auto queue = TestBoardDriver::lastQueue();
    // callFor runs the lambda on the queue's thread and returns an empty optional if 2 s pass
    // without a result.
    const auto thread = queue->callFor<quintptr>([] { return quintptr(QThread::currentThreadId()); }, 2000);
    QVERIFY(thread.has_value());
    // The thread id returned differs from the test's own thread, so the work ran on the board's
    // thread.
    QVERIFY(*thread != quintptr(QThread::currentThreadId()));

    // A script load from the GUI runs on the board's thread, and its engine runs there.
    const QString script =
        QStringLiteral("function on_device_running() if not done then done = true "
                       "local f = io.open('%1', 'a') f:write('gui\\n') f:close() end end")
            .arg(m_notes);
    // The script is loaded through the queue, so the Lua engine is used on the board's thread; its
    // on_device_running writes "gui" once.
    QVERIFY(queue->call([script] { TestBoardDriver::lastDriver()->eval()->loadEventScript(script); }, 2000));
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({"gui"}));

    // Once the board is gone its queue refuses work at once.
    QMetaObject::invokeMethod(board->link(), &BoardLink::drop, Qt::QueuedConnection);
    // The drop closes the queue, and call then returns false at once instead of waiting out its 2
    // s.
    QTRY_VERIFY(queue->isClosed());
    QVERIFY(!queue->call([] {}, 2000));
    board->stop();
}

void TstDevServers::stopWithBoardsMidExchange()
{
    configure(false);
    startService();
    // One board silent in identification, two whose replies come late mid-exchange.
    auto silent = startBoard(EmulatedBoard::Tcp, QStringLiteral("S-1"), BoardModelPelcor, 1, -1,
                             [](BoardEngine *e) { e->addFault(fault(BoardFault::Silent, 1, 0, 0)); });
    // A late value of 450 on the polled read after two good requests leaves these two connections
    // mid-exchange when the stop comes.
    auto slowTcp = startBoard(EmulatedBoard::Tcp, QStringLiteral("S-2"), BoardModelPelcor, 1, -1,
                              [](BoardEngine *e) { e->addFault(fault(BoardFault::Late, 21, 2, 0, 450)); });
    auto slowUdp = startBoard(EmulatedBoard::Udp, QStringLiteral("S-3"), BoardModelPelcor, 1, -1,
                              [](BoardEngine *e) { e->addFault(fault(BoardFault::Late, 21, 2, 0, 450)); });
    // The silent board stays in identification, so it has no driver; hence two live drivers, one
    // per slow board.
    QVERIFY(BoardTest::waitCommand(silent->engine(), 1, 0, 3000));
    QVERIFY(BoardTest::waitCommand(slowTcp->engine(), 21, 3, 5000));
    QVERIFY(BoardTest::waitCommand(slowUdp->engine(), 21, 3, 5000));
    QTest::qWait(100);
    QCOMPARE(TestBoardDriver::live.load(), 2);

    TreeNode *tcpRow = m_devices->tcpServer()->node();
    TreeNode *udpRow = m_devices->udpServer()->node();
    QElapsedTimer timer;
    timer.start();
    // Stop must cut every pending wait for a reply in under a second and end both drivers before
    // it returns.
    m_devices->stop();
    const qint64 took = timer.elapsed();
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("stop took %1 ms").arg(took)));
    QCOMPARE(TestBoardDriver::live.load(), 0);
    QCoreApplication::processEvents();
    // Both server rows are kept in variables so their children can still be checked after the
    // stop.
    QCOMPARE(m_tree->children(tcpRow).size(), 0);
    QCOMPARE(m_tree->children(udpRow).size(), 0);
    silent->stop();
    slowTcp->stop();
    slowUdp->stop();
}

QTEST_GUILESS_MAIN(TstDevServers)
#include "tst_devservers.moc"
