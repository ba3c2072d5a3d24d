// The Torvane driver behind the real TCP device server, against the emulated
// panel in this process: the setup sequence and the cycle as the panel records
// them, the frames that go out only when needed, failed exchanges, reports of
// the wrong length, and settings written back.
#include "support/BoardTestSupport.h"
#include "support/DirectBoard.h"

#include "catalog/VarClient.h"
#include "catalog/VarRecord.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/TorvaneModel.h"
#include "service/boards/radio_gauges/torvane/Driver.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/Devices.h"

#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

// The driver the device server built last, so that a test can queue work for it.
QPointer<DevTorvane_v4_00::Driver> g_driver;

// Installed in place of the usual factory for BoardModelTorvane in initTestCase, it builds the
// driver through Driver::make and keeps it in g_driver. Because g_driver is a QPointer, it turns
// null once that driver is deleted, so tests check it before use. The cast takes the result of
// Driver::make to be a Torvane driver.
DevDriver *recordingFactory(TreeNode *node, const PackInfo *identity)
{
    auto *driver = static_cast<DevTorvane_v4_00::Driver *>(DevTorvane_v4_00::Driver::make(node, identity));
    g_driver = driver;
    return driver;
}

// The cycles after the setup, each ending with its input read (command 32).
QList<QList<int>> cyclesOf(const QList<int> &commands)
{
    QList<QList<int>> cycles;
    QList<int> current;
    for (int c : commands) {
        current << c;
        if (c == 32) {
            cycles << current;
            current.clear();
        }
    }
    return cycles;
}

} // namespace

// The test folder and the factory registration last for the whole run. init builds a fresh device
// tree for each test and cleanup tears it down, so no driver, log or notes file carries from one
// test to the next.
class TstTorvaneDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setupSequenceAndCycle();
    void idleCycleIsOneRead();
    void failedDisplayWriteEndsTheCall();
    void reportOfTheWrongLengthIsRefused();
    void writeBackReadsTheBlocksAgain();
    void saveBeforeTheReadBackIsKept();
    void refusedBlockIsDroppedAfterThreeTries_data();
    void refusedBlockIsDroppedAfterThreeTries();
    void onlyPackTest();

private:
    std::unique_ptr<EmulatedBoard> startBoard(const QString &serial, quint8 major = 4, quint8 minor = 0);
    void seedEvents(const QString &serial);
    QString devicesDir() const { return m_folder->devicesDir(); }

    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<DevLogCapture> m_log;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    QString m_notes;
};

// m_notes is the file that the device scripts written by seedEvents append to. The factory is
// registered once, before any Devices object exists that could build a driver.
void TstTorvaneDriver::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    m_notes = m_folder->root() + QStringLiteral("/notes.txt");
    DevModelTable::registerFactory(BoardModelTorvane, &recordingFactory);
}

// Removing the notes file and the devices folder keeps earlier tests' attach lines and device
// files out of this test's checks. Both pack-test flags are reset to 0, so a test that wants the
// pack test sets them before starting its board. The final check fails the test if the TCP server
// got no listening port.
void TstTorvaneDriver::init()
{
    QFile::remove(m_notes);
    QDir(devicesDir()).removeRecursively();
    QDir().mkpath(devicesDir());
    m_log = std::make_unique<DevLogCapture>();
    m_root = std::make_unique<TreeNode>(nullptr);
    BoardTest::useLoopbackServers();
    Config *config = Config::instance();
    config->setInt(QStringLiteral("packTest.flags.enable"), 0);
    config->setInt(QStringLiteral("packTest.flags.only_pack_test"), 0);
    m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
    m_devices->start();
    QVERIFY(m_devices->tcpServer()->listenPort() != 0);
}

// The device tree goes first because it was built on m_root. Pending events are handled before the
// root they may refer to is deleted.
void TstTorvaneDriver::cleanup()
{
    m_devices.reset();
    QCoreApplication::processEvents();
    m_root.reset();
    m_log.reset();
}

// The board connects to the port the device server listens on. The default version 4.0 matches the
// Torvane v4.00 name that the tests expect. The tag "Radio stack" is the last field of the
// registration name checked in setupSequenceAndCycle.
std::unique_ptr<EmulatedBoard> TstTorvaneDriver::startBoard(const QString &serial, quint8 major, quint8 minor)
{
    EmulatedBoard::Options options;
    options.model = BoardModelTorvane;
    options.major = major;
    options.minor = minor;
    options.port = m_devices->tcpServer()->listenPort();
    options.serial = serial;
    options.tag = QStringLiteral("Radio stack");
    auto board = std::make_unique<EmulatedBoard>(options);
    board->start();
    return board;
}

// The file name is the driver's name plus the serial, the same path that configFilePath is checked
// to end with. Each handler appends one line, so readLines counts how often attach and failure
// ran.
void TstTorvaneDriver::seedEvents(const QString &serial)
{
    const QString script = QStringLiteral("function on_device_attach() %1 end\nfunction on_device_failure() %2 end")
                               .arg(BoardTest::noteStatement(m_notes, "'attach'"),
                                    BoardTest::noteStatement(m_notes, "'failure'"));
    QVERIFY(BoardTest::writeDeviceFile(devicesDir() + QStringLiteral("/Torvane v4.00_%1.json").arg(serial),
                                       {{QStringLiteral("device_event"), script}}));
}

// The pack test is switched on here, which is why commands 5 and 6 appear in the expected setup.
void TstTorvaneDriver::setupSequenceAndCycle()
{
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 1);
    const QString serial = QStringLiteral("TV-SEQ-1");
    seedEvents(serial);
    auto board = startBoard(serial);
    BoardEngine *engine = board->engine();
    // Thirty requests cover the nine setup commands and at least one cycle after them.
    QVERIFY(BoardTest::waitRequests(engine, 30));
    const QList<BoardRequest> requests = engine->requests();
    const QList<int> commands = BoardTest::commandsOf(requests);
    // The server's identification, the driver's, the pack test, the four blocks.
    QCOMPARE(commands.mid(0, 9), QList<int>({1, 2, 1, 5, 6, 21, 23, 25, 26}));
    for (const BoardRequest &r : requests)
        QVERIFY2(r.accepted, qPrintable(r.toText()));
    // The first cycle sends the panel frame (its blank transponder differs from
    // nothing sent); the display frame, all dark, only in the blink phase.
    const QList<QList<int>> cycles = cyclesOf(commands.mid(9));
    QVERIFY(!cycles.isEmpty());
    QVERIFY(cycles.first() == QList<int>({31, 32}) || cycles.first() == QList<int>({30, 31, 32}));
    // Command 30, the display frame, is 50 zero bytes (all dark). Command 31, the panel frame,
    // always carries 37 bytes.
    for (const BoardRequest &r : requests) {
        if (r.command == 30)
            QCOMPARE(r.payload, QByteArray(50, '\0'));
        if (r.command == 31)
            QCOMPARE(r.payload.size(), 37);
    }
    auto *model = static_cast<TorvaneModel *>(engine->model());
    QCOMPARE(model->display(QStringLiteral("xpdr")).text, QStringLiteral("     "));
    QVERIFY(model->display(QStringLiteral("com1.active")).dark);

    // QTRY_COMPARE polls until exactly one attach line is there.
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({"attach"}));
    bool found = false;
    // The records form a list linked through next. The registration name carries the name parts,
    // version, serial and tag, separated by '|'.
    for (VarRecord *r = VarClient::instance()->firstRecord(); r; r = r->next.load())
        found = found || r->name == "reg;Velmora|Torvane|4.00|TV-SEQ-1|Radio stack|";
    QVERIFY(found);
    QVERIFY(g_driver);
    QCOMPARE(g_driver->getName(), QStringLiteral("Torvane v4.00"));
    QCOMPARE(g_driver->state(), int(DevTorvane_v4_00::Driver::StateRunning));
    QCOMPARE(g_driver->serial(), serial);
    QVERIFY(g_driver->configFilePath().endsWith(QStringLiteral("/devices/Torvane v4.00_TV-SEQ-1.json")));
}

void TstTorvaneDriver::idleCycleIsOneRead()
{
    auto board = startBoard(QStringLiteral("TV-IDLE-1"));
    BoardEngine *engine = board->engine();
    QVERIFY(BoardTest::waitCommand(engine, 32));
    // Over several blink periods: outside the phase a cycle is the input read
    // alone; inside it both frames go out again, unchanged.
    const quint32 mark = engine->requestCount();
    QTest::qWait(2000);
    QList<int> commands = BoardTest::commandsOf(engine->requests(mark));
    // Counting starts just after the first complete input read: everything before that 32 is
    // dropped, and mid(1) drops the 32 itself, so the first cycle counted is a whole one.
    while (!commands.isEmpty() && commands.first() != 32)
        commands.removeFirst();
    const QList<QList<int>> cycles = cyclesOf(commands.mid(1));
    int idle = 0, blink = 0;
    for (const QList<int> &cycle : cycles) {
        if (cycle == QList<int>({32}))
            ++idle;
        else if (cycle == QList<int>({30, 31, 32}))
            ++blink;
        else
            QFAIL(qPrintable(QStringLiteral("unexpected cycle %1").arg(QString::number(cycle.size()))));
    }
    QVERIFY2(idle > 0 && blink > 0, qPrintable(QStringLiteral("%1 idle, %2 blink").arg(idle).arg(blink)));
}

void TstTorvaneDriver::failedDisplayWriteEndsTheCall()
{
    const QString serial = QStringLiteral("TV-FAIL-1");
    seedEvents(serial);
    auto board = startBoard(serial);
    BoardEngine *engine = board->engine();
    QVERIFY(BoardTest::waitCommand(engine, 32));
    BoardFault refuse;
    refuse.kind = BoardFault::Refuse;
    refuse.command = 30;
    refuse.count = 1;
    // A count of 1 refuses only the next command 30, so the driver's following cycles succeed
    // again.
    engine->addFault(refuse);
    QTRY_VERIFY(m_log->contains(QStringLiteral("[ERROR] Torvane v4.00 at:6")));
    // At least three more requests let the exchanges after the refusal show up.
    QVERIFY(BoardTest::waitRequests(engine, engine->requestCount() + 3, 3000));
    QList<BoardRequest> after = engine->requests();
    // This skips the accepted requests, so after[0] is the first refused one.
    while (!after.isEmpty() && after.first().accepted)
        after.removeFirst();
    QVERIFY(after.size() >= 2);
    QCOMPARE(after[0].command, quint8(30));
    // The call ended there: the next exchange starts a cycle again, with the
    // refused frame (not yet sent) or the input read, never the panel frame.
    QVERIFY(after[1].command == 30 || after[1].command == 32);
    QTRY_VERIFY(BoardTest::readLines(m_notes).contains(QStringLiteral("failure")));
    // A single refused exchange leaves the driver running.
    QCOMPARE(g_driver->state(), int(DevTorvane_v4_00::Driver::StateRunning));
}

void TstTorvaneDriver::reportOfTheWrongLengthIsRefused()
{
    auto board = startBoard(QStringLiteral("TV-LEN-1"));
    BoardEngine *engine = board->engine();
    QVERIFY(BoardTest::waitCommand(engine, 32));
    BoardFault shortReply;
    shortReply.kind = BoardFault::WrongLength;
    shortReply.command = 32;
    // The fault is given 25 as its value and applies to one input read (command 32).
    shortReply.value = 25;
    shortReply.count = 1;
    engine->addFault(shortReply);
    // Refused at the read itself, before anything of it is decoded; what
    // follows on the stream is the connection's business.
    QTRY_VERIFY(m_log->contains(QStringLiteral("[ERROR] Torvane v4.00 at:8")));
    // g_driver may already be null if the connection ended and the driver was deleted, so a null
    // pointer passes as well.
    QVERIFY(g_driver.isNull() || g_driver->getFailures() >= 1);
}

void TstTorvaneDriver::writeBackReadsTheBlocksAgain()
{
    const QString serial = QStringLiteral("TV-TAG-1");
    seedEvents(serial);
    auto board = startBoard(serial);
    BoardEngine *engine = board->engine();
    QVERIFY(BoardTest::waitCommand(engine, 32));
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({"attach"}));
    QVERIFY(g_driver);
    // The mark is taken before the job is queued, so requests(mark) holds only the write-back and
    // what follows it.
    const quint32 mark = engine->requestCount();
    QPointer<DevTorvane_v4_00::Driver> driver = g_driver;
    QByteArray tag("Co-pilot radios");
    // The tag is padded with zero bytes to the block size; the payload is then compared byte for
    // byte with it.
    tag.resize(DevTorvane_v4_00::Driver::UserTagSize, '\0');
    // The job runs on the driver's own queue. The lambda holds a QPointer and does nothing if the
    // driver is gone by then.
    QVERIFY(driver->jobQueue()->call([driver, tag] {
        if (driver)
            driver->setUserTagBlock(tag);
    }, 5000));
    QVERIFY(BoardTest::waitCommand(engine, 26, mark));
    QList<int> commands = BoardTest::commandsOf(engine->requests(mark));
    const int at = commands.indexOf(27);
    QVERIFY(at >= 0);
    // The write (27) is followed by a read of all four blocks again. That new read triggers a
    // second attach, and the registration name takes on the new tag.
    QCOMPARE(commands.mid(at, 5), QList<int>({27, 21, 23, 25, 26}));
    QCOMPARE(engine->requests(mark).at(at).payload, tag);
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({"attach", "attach"}));
    QCOMPARE(driver->userTag(), QStringLiteral("Co-pilot radios"));
    bool found = false;
    for (VarRecord *r = VarClient::instance()->firstRecord(); r; r = r->next.load())
        found = found || r->name == "reg;Velmora|Torvane|4.00|TV-TAG-1|Co-pilot radios|";
    QVERIFY(found);
}

// A save that arrives between a write-back and its read-back is kept.
void TstTorvaneDriver::saveBeforeTheReadBackIsKept()
{
    using DevTorvane_v4_00::Driver;
    BoardTest::DirectBoard<Driver> board({1, BoardModelTorvane, 4, 0}, std::make_unique<TorvaneModel>(),
                                         QStringLiteral("TV-KEEP-1"), QStringLiteral("Radio stack"));
    QVERIFY(board.reach(Driver::StateRunning));
    BoardTest::checkSaveBeforeTheReadBack(board);
}

// Each block the board refuses every time: three tries, one ERROR line.
void TstTorvaneDriver::refusedBlockIsDroppedAfterThreeTries_data()
{
    // The rows come from the shared helper, given commands 22, 24 and 27.
    BoardTest::refusedBlockRows(22, 24, 27);
}

void TstTorvaneDriver::refusedBlockIsDroppedAfterThreeTries()
{
    using DevTorvane_v4_00::Driver;
    BoardTest::DirectBoard<Driver> board({1, BoardModelTorvane, 4, 0}, std::make_unique<TorvaneModel>(),
                                         QStringLiteral("TV-DROP-1"), QStringLiteral("Radio stack"));
    QVERIFY(board.reach(Driver::StateRunning));
    // The prefix names the driver and the serial as they appear in the expected ERROR line.
    BoardTest::checkRefusedBlockDropped(board, QStringLiteral("Torvane v4.00 \"TV-DROP-1\""), *m_log);
}

// With only_pack_test set, the two identifications (1, 2, 1) are followed only by alternating
// pack-test commands. Index 3 is odd and expects 5, index 4 expects 6, and so on, with no block
// reads or cycles.
void TstTorvaneDriver::onlyPackTest()
{
    Config *config = Config::instance();
    config->setInt(QStringLiteral("packTest.flags.enable"), 1);
    config->setInt(QStringLiteral("packTest.flags.only_pack_test"), 1);
    auto board = startBoard(QStringLiteral("TV-PT-1"));
    QVERIFY(BoardTest::waitRequests(board->engine(), 20));
    const QList<int> commands = BoardTest::commandsOf(board->engine()->requests());
    QCOMPARE(commands.mid(0, 3), QList<int>({1, 2, 1}));
    for (int i = 3; i < commands.size(); ++i)
        QCOMPARE(commands[i], i % 2 ? 5 : 6);
}

QTEST_GUILESS_MAIN(TstTorvaneDriver)
#include "tst_torvanedriver.moc"
