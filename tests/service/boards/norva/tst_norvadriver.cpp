// The Norva driver against the emulated board in this process: poll by poll
// through a port that hands each request to the board (results, the setup
// and cycle order with the payload sizes, write-backs, failed and malformed
// exchanges, serials and device files), and behind the real TCP, UDP and USB
// device servers (USB on the simulated HID layer).
#include "support/BoardTestSupport.h"
#include "support/DirectBoard.h"
#include "service/devices/UsbTestBoards.h"

#include "catalog/VarClient.h"
#include "catalog/VarRecord.h"
#include "common/JsonStore.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/NorvaModel.h"
#include "service/boards/norva/Driver.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/DevServerNetUdp.h"
#include "service/devices/Devices.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace DevNorva_v2_00;

namespace {

QString params(int delay = 0)
{
    return QStringLiteral("parameters = { aircraft = 'Test', tag = 'T', enabled = true, delay = %1 }\n").arg(delay);
}

// Walks VarClient's linked list of records from firstRecord() through each record's atomic next
// pointer and returns true on the first exact name match, or false at the end of the list; the
// tests use it to find the "reg;..." entry a board registers for monitoring.
bool registered(const QByteArray &name)
{
    for (VarRecord *r = VarClient::instance()->firstRecord(); r; r = r->next.load())
        if (r->name == name)
            return true;
    return false;
}

// One Norva whose driver the test polls itself.
struct Direct : BoardTest::DirectBoard<Driver>
{
    // The serial and tag go to the emulated board behind the driver; the default tag "Left seat"
    // is the one that shows up in the registered names the tests check.
    explicit Direct(const QString &serial, const QString &tag = QStringLiteral("Left seat"))
        : DirectBoard({1, 2, 2, 0}, std::make_unique<NorvaModel>(), serial, tag)
    {
    }
    // Calls poll() count times in a row and keeps each result in order, so a test can compare a
    // whole run at once, e.g. {1, 1, 1, 0, 0, 0} where setup steps give 1 and plain cycles 0.
    QList<int> polls(int count)
    {
        QList<int> results;
        for (int i = 0; i < count; ++i)
            results << poll();
        return results;
    }
    // Polls until the driver runs its cycle.
    bool cycling() { return reach(Driver::StateCycle); }
    // The static_cast holds because the constructor hands the engine a NorvaModel.
    NorvaModel *model() const { return static_cast<NorvaModel *>(engine.model()); }
};

} // namespace

// Each test builds its own board, either polled directly or behind real device servers; init() and
// cleanup() reset the shared folder, log, flags and servers around every test function and data
// row.
class TstNorvaDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setupAndCycleOrder();
    void tagSaveWritesBackAndAttachesAgain();
    void saveBeforeTheReadBackIsKept();
    void refusedBlockIsDroppedAfterThreeTries_data();
    void refusedBlockIsDroppedAfterThreeTries();
    void onlyPackTestNeverLeavesIt();
    void failedStepsTellTheirNumber_data();
    void failedStepsTellTheirNumber();
    void malformedFramesAreFailures_data();
    void malformedFramesAreFailures();
    void serialsAndDeviceFiles();
    void identifiesVersionTwoOnly_data();
    void identifiesVersionTwoOnly();
    void cyclesOverEveryTransport();

private:
    void seed(const QString &serial, const QList<QPair<QString, QString>> &scripts);
    QString note(const QString &expression) const { return BoardTest::noteStatement(m_notes, expression); }
    QString deviceEvents() const;
    void startServers();
    std::unique_ptr<EmulatedBoard> startBoard(const QString &serial, EmulatedBoard::Transport transport,
                                              quint8 major = 2, quint8 minor = 0);

    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<DevLogCapture> m_log;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    QString m_notes;
};

void TstNorvaDriver::initTestCase()
{
    // The folder and the notes path live for the whole run; the notes file is where the scripts'
    // note() statements append their lines.
    m_folder = std::make_unique<DevTestFolder>();
    m_notes = m_folder->root() + QStringLiteral("/notes.txt");
    Driver::registerModel();
}

void TstNorvaDriver::init()
{
    // Clearing the notes, ini and devices folder means each test reads only its own hook lines and
    // seeds its device files into an empty folder.
    QFile::remove(m_notes);
    QFile::remove(m_folder->iniFile());
    QDir(m_folder->devicesDir()).removeRecursively();
    QDir().mkpath(m_folder->devicesDir());
    // A fresh log capture per test, so counts such as count(...) == 1 see only the lines of this
    // test or data row.
    m_log = std::make_unique<DevLogCapture>();
    // Pack test is off unless a test turns it on; with it off, setup runs without commands 5 and
    // 6, which the expected command lists rely on.
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 0);
    Config::instance()->setInt(QStringLiteral("packTest.flags.only_pack_test"), 0);
}

void TstNorvaDriver::cleanup()
{
    // The Devices object is stopped and destroyed before the tree root it was built under, and
    // processEvents() delivers pending events while that root still exists.
    if (m_devices)
        m_devices->stop();
    m_devices.reset();
    QCoreApplication::processEvents();
    m_root.reset();
    m_log.reset();
}

void TstNorvaDriver::seed(const QString &serial, const QList<QPair<QString, QString>> &scripts)
{
    // The file name "NORVA v2.00_<serial>.json" is the one the driver looks up; a QVERIFY failure
    // here only returns from seed(), so the calling test carries on and fails later.
    QVERIFY(BoardTest::writeDeviceFile(m_folder->devicesDir() + QStringLiteral("/NORVA v2.00_%1.json").arg(serial),
                                       scripts));
}

QString TstNorvaDriver::deviceEvents() const
{
    // Both hooks append a word to the notes file, so readLines(m_notes) shows how many times the
    // attach and failure hooks ran, e.g. {"attach", "attach"} after a tag write-back.
    return QStringLiteral("function on_device_attach() %1 end\nfunction on_device_failure() %2 end")
        .arg(note("'attach'"), note("'failure'"));
}

void TstNorvaDriver::startServers()
{
    // useLoopbackServers() comes before Devices is built, and start() before any startBoard(),
    // which reads the servers' listen ports.
    m_root = std::make_unique<TreeNode>(nullptr);
    BoardTest::useLoopbackServers();
    m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
    m_devices->start();
}

std::unique_ptr<EmulatedBoard> TstNorvaDriver::startBoard(const QString &serial, EmulatedBoard::Transport transport,
                                                          quint8 major, quint8 minor)
{
    EmulatedBoard::Options options;
    options.model = 2;
    options.major = major;
    options.minor = minor;
    options.transport = transport;
    // TCP boards connect to the TCP server's port and every other transport given here to the UDP
    // server's; USB boards come from UsbTestBoards instead.
    options.port = transport == EmulatedBoard::Tcp ? m_devices->tcpServer()->listenPort()
                                                   : m_devices->udpServer()->listenPort();
    options.serial = serial;
    // Same tag as Direct's default, so the registered names read "...|Left seat|" for network
    // boards.
    options.tag = QStringLiteral("Left seat");
    auto board = std::make_unique<EmulatedBoard>(options);
    board->start();
    return board;
}

void TstNorvaDriver::setupAndCycleOrder()
{
    // Pack test on, so commands 5 and 6 appear in the setup part of the sequence.
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 1);
    seed(QStringLiteral("SEQ-1"),
         {{QStringLiteral("device_event"), deviceEvents()},
          {QStringLiteral("norva_encoder_01"), params() + QStringLiteral("function encoder_init() return 2 end")},
          {QStringLiteral("norva_output_01_01"), params() + QStringLiteral("function output_exec() return true end")}});
    Direct board(QStringLiteral("SEQ-1"));
    // Setup steps give 1, ordinary cycles 0.
    QCOMPARE(board.polls(6), QList<int>({1, 1, 1, 0, 0, 0}));
    // The attach hook ran once, after setup and before the plain cycles.
    QCOMPARE(BoardTest::readLines(m_notes), QStringList({"attach"}));
    const QList<BoardRequest> requests = board.since(0);
    // After identify (1), pack test (5, 6) and the four block reads (21, 23, 25, 26), the first
    // cycle also sends encoder types (32) and the output write (35); the two later cycles repeat
    // only 34, 30 and 33.
    QCOMPARE(BoardTest::commandsOf(requests),
             QList<int>({1, 5, 6, 21, 23, 25, 26, 34, 30, 32, 33, 35, 34, 30, 33, 34, 30, 33}));
    // The length byte of every request is the Part's size of its payload.
    const QHash<int, int> sizes = {{1, 1},   {5, 58},  {6, 58},  {21, 28}, {23, 8},  {25, 37},
                                   {26, 32}, {34, 32}, {30, 14}, {32, 53}, {33, 52}, {35, 11}};
    // Every request was accepted, its length byte at header[5] matches the table, and each write
    // carries exactly that many payload bytes.
    for (const BoardRequest &r : requests) {
        QVERIFY2(r.accepted, qPrintable(r.toText()));
        QCOMPARE(int(quint8(r.header[5])), sizes.value(r.command));
        if (r.write)
            QCOMPARE(int(r.payload.size()), sizes.value(r.command));
    }
    // Types: byte 0 stays 0. Outputs: bytes 1 and 2 are 0 until a window sets an intensity.
    QCOMPARE(requests[9].payload.left(4).toHex(), QByteArray("00020000"));
    // Index 11 is the first output write (35) in the sequence above, 11 bytes long; byte 3 holds
    // 01, the bit of norva_output_01_01, which output(0, 0) then confirms on the model.
    QCOMPARE(requests[11].payload.toHex(), QByteArray("0100000100000000000000"));
    QVERIFY(board.model()->output(0, 0));
    // No window has set an intensity, so the model still reports 0.
    QCOMPARE(board.model()->intensity(), 0);

    // Registered for monitoring with the board's serial and tag.
    QVERIFY(registered("reg;Velmora|NORVA|2.00|SEQ-1|Left seat|"));
}

void TstNorvaDriver::tagSaveWritesBackAndAttachesAgain()
{
    seed(QStringLiteral("TAG-1"),
         {{QStringLiteral("device_event"), deviceEvents()},
          {QStringLiteral("norva_encoder_03"), params() + QStringLiteral("function encoder_init() return 1 end")}});
    Direct board(QStringLiteral("TAG-1"));
    // The spy records every tree update of the board's row, so the tag column's last value can be
    // checked after the write-back.
    QSignalSpy rowTags(&board.row, &TreeNode::signalTreeUpdate);
    QVERIFY(board.cycling());
    // One plain cycle before the change, so the write-back below comes after a known state.
    QCOMPARE(board.poll(), 0);
    // Runs on the driver's job queue; the 9-byte literal keeps the NUL after "Co-pilot", so the
    // old tag's remaining bytes cannot run on into the new name.
    QVERIFY(board.driver->jobQueue()->post([&board] {
        QByteArray tag = board.driver->userTagBlock();
        tag.replace(0, 9, QByteArray("Co-pilot\0", 9));
        board.driver->setUserTagBlock(tag);
    }));
    // Later checks use since(mark) to see only the requests sent after the tag change.
    const quint32 mark = board.engine.requestCount();
    // The cycle, then the write-back: result 1 and the settings again.
    QCOMPARE(board.poll(), 1);
    // After the write-back the driver is back in its settings state, so the next poll reads the
    // blocks again.
    QCOMPARE(board.driver->state(), int(Driver::StateSettings));
    // The same poll runs the cycle's three reads first and then the tag write-back (27), whose
    // payload starts with the new name.
    QCOMPARE(BoardTest::commandsOf(board.since(mark)), QList<int>({34, 30, 33, 27}));
    QCOMPARE(board.since(mark).last().payload.left(9), QByteArray("Co-pilot\0", 9));
    QCOMPARE(board.engine.tag(), QStringLiteral("Co-pilot"));
    // This poll reads the four blocks again and gives 1, a setup result.
    QCOMPARE(board.poll(), 1);
    QCOMPARE(BoardTest::commandsOf(board.since(mark)).mid(4), QList<int>({21, 23, 25, 26}));
    // Scripts reloaded and attached again: the encoder types go out once more.
    QCOMPARE(BoardTest::readLines(m_notes), QStringList({"attach", "attach"}));
    QCOMPARE(board.poll(), 0);
    // mid(8) skips the cycle, the write-back and the block reads; the first cycle after the
    // reattach sends encoder types (32) again.
    QCOMPARE(BoardTest::commandsOf(board.since(mark)).mid(8), QList<int>({34, 30, 32, 33}));
    QCOMPARE(board.poll(), 0);
    // The registration now carries the new tag.
    QVERIFY(registered("reg;Velmora|NORVA|2.00|TAG-1|Co-pilot|"));
    QString lastTag;
    // Each spy entry holds the signal's arguments: index 1 is the column and index 2 the value;
    // the loop keeps the last value sent for the tag column.
    for (const QList<QVariant> &update : rowTags)
        if (update.at(1).toInt() == TreeColumnTag)
            lastTag = update.at(2).toString();
    QCOMPARE(lastTag, QStringLiteral("Co-pilot"));

    // The other two blocks, in their order, with one settings read after both.
    QVERIFY(board.driver->jobQueue()->post([&board] {
        // Both setters run in one job; the board sees 22 then 24, and only one set of block reads
        // follows.
        board.driver->setEthRemoteBlock(board.driver->ethRemoteBlock());
        board.driver->setEthLocalBlock(board.driver->ethLocalBlock());
    }));
    const quint32 again = board.engine.requestCount();
    // Cycle plus both write-backs (1), block reads (1), then a plain cycle with encoder types
    // again (0).
    QCOMPARE(board.polls(3), QList<int>({1, 1, 0}));
    QCOMPARE(BoardTest::commandsOf(board.since(again)), QList<int>({34, 30, 33, 22, 24, 21, 23, 25, 26, 34, 30, 32, 33}));
}

// A save that arrives between a write-back and its read-back is kept.
void TstNorvaDriver::saveBeforeTheReadBackIsKept()
{
    Direct board(QStringLiteral("KEEP-1"));
    QVERIFY(board.cycling());
    // The shared check drives the save/read-back sequence on this board.
    BoardTest::checkSaveBeforeTheReadBack(board);
}

// Each block the board refuses every time: three tries, one ERROR line.
void TstNorvaDriver::refusedBlockIsDroppedAfterThreeTries_data()
{
    // One row per write-back command: 22, 24 and 27.
    BoardTest::refusedBlockRows(22, 24, 27);
}

void TstNorvaDriver::refusedBlockIsDroppedAfterThreeTries()
{
    Direct board(QStringLiteral("DROP-1"));
    QVERIFY(board.cycling());
    // The log prefix names the model and the quoted serial, as the ERROR line prints them.
    BoardTest::checkRefusedBlockDropped(board, QStringLiteral("NORVA v2.00 \"DROP-1\""), *m_log);
}

void TstNorvaDriver::onlyPackTestNeverLeavesIt()
{
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 1);
    Config::instance()->setInt(QStringLiteral("packTest.flags.only_pack_test"), 1);
    Direct board(QStringLiteral("PT-1"));
    // Six polls, each giving 1: one identify, then five pack test passes of 5 and 6 each, eleven
    // requests in all, and the state never moves on.
    QCOMPARE(board.polls(6), QList<int>({1, 1, 1, 1, 1, 1}));
    QCOMPARE(board.driver->state(), int(Driver::StatePackTest));
    QCOMPARE(BoardTest::commandsOf(board.since(0)), QList<int>({1, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6}));
}

// A refused exchange: its step number in the log, the device-events failure
// hook (once the scripts are loaded), result 3 and the state kept; the next
// call starts the step again. A refused output write goes out again, the
// same. A settings block the board refuses is tried again without failing
// the step, so its step fails here on a write-back the board leaves unanswered.
void TstNorvaDriver::failedStepsTellTheirNumber_data()
{
    // The rows follow the step numbers 0 to 13 in order; a failed block read restarts from 21 and
    // a failed cycle exchange from 34.
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("scriptsLoaded");
    QTest::addColumn<int>("next");        // first command of the call after the failure
    QTest::addColumn<bool>("repeated");   // the command comes again within the next cycles
    QTest::newRow("identify") << 1 << 0 << false << 1 << true;
    QTest::newRow("pack test") << 5 << 1 << false << 5 << true;
    QTest::newRow("local block") << 21 << 2 << false << 21 << true;
    QTest::newRow("remote block") << 23 << 3 << false << 21 << true;
    QTest::newRow("identity block") << 25 << 4 << false << 21 << true;
    QTest::newRow("tag block") << 26 << 5 << false << 21 << true;
    QTest::newRow("analog read") << 34 << 6 << true << 34 << true;
    QTest::newRow("input read") << 30 << 7 << true << 34 << true;
    QTest::newRow("encoder types") << 32 << 8 << true << 34 << false;
    QTest::newRow("encoder read") << 33 << 9 << true << 34 << true;
    QTest::newRow("output write") << 35 << 10 << true << 34 << true;
    QTest::newRow("local write-back") << 22 << 11 << true << 34 << true;
    QTest::newRow("remote write-back") << 24 << 12 << true << 34 << true;
    QTest::newRow("tag write-back") << 27 << 13 << true << 34 << true;
}

void TstNorvaDriver::failedStepsTellTheirNumber()
{
    QFETCH(int, command);
    QFETCH(int, step);
    QFETCH(bool, scriptsLoaded);
    QFETCH(int, next);
    QFETCH(bool, repeated);
    // Only the pack test row needs command 5 to go out at all, so only it turns pack test on.
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), command == 5 ? 1 : 0);
    seed(QStringLiteral("FAIL-1"),
         {{QStringLiteral("device_event"), deviceEvents()},
          {QStringLiteral("norva_encoder_01"), params() + QStringLiteral("function encoder_init() return 2 end")},
          {QStringLiteral("norva_output_01_01"), params() + QStringLiteral("function output_exec() return true end")}});
    Direct board(QStringLiteral("FAIL-1"));
    // Write-backs get a Silent fault: as the comment above says, a refused settings block is only
    // tried again, so the step fails by going unanswered.
    const bool writeBack = command == 22 || command == 24 || command == 27;
    BoardFault refuse;
    refuse.kind = writeBack ? BoardFault::Silent : BoardFault::Refuse;
    refuse.command = command;
    board.engine.addFault(refuse);
    // Write-backs only happen once the driver cycles, so the board gets there first and a setter
    // then posts the block's own current content.
    if (writeBack) {
        QVERIFY(board.cycling());
        QVERIFY(board.driver->jobQueue()->post([&board, command] {
            Driver &d = *board.driver;
            if (command == 22)
                d.setEthLocalBlock(d.ethLocalBlock());
            else if (command == 24)
                d.setEthRemoteBlock(d.ethRemoteBlock());
            else
                d.setUserTagBlock(d.userTagBlock());
        }));
    }
    int result = 0;
    // At most eight polls to reach the failure; result 3 marks the failed step.
    for (int i = 0; i < 8 && result != 3; ++i)
        result = board.poll();
    QCOMPARE(result, 3);
    // Exactly one ERROR line, carrying the step number of the failed exchange.
    QCOMPARE(m_log->count(QStringLiteral("[ERROR] NORVA v2.00 at:%1").arg(step)), 1);
    // The failure hook runs only where the scripts were already loaded, i.e. from step 6 on.
    QCOMPARE(BoardTest::readLines(m_notes).contains(QStringLiteral("failure")), scriptsLoaded);

    // Polling stops at the failing call, so the last request recorded is the refused one.
    const quint32 failedAt = board.engine.requestCount() - 1;
    const BoardRequest failed = board.since(failedAt).first();
    QCOMPARE(int(failed.command), command);
    QVERIFY(!failed.accepted);
    board.polls(4);
    const QList<BoardRequest> after = board.since(failedAt + 1);
    // The first request of the next call is where the driver starts again: the same step for
    // identify, pack test and the local block, 21 for the other block reads, 34 for anything in
    // the cycle.
    QCOMPARE(int(after.first().command), next);
    bool again = false;
    // Any later request with the failed command must now be accepted, and a write carries exactly
    // the bytes that were refused.
    for (const BoardRequest &r : after) {
        if (r.command != command)
            continue;
        again = true;
        QVERIFY(r.accepted);
        if (r.write)
            QCOMPARE(r.payload, failed.payload);   // the same frame, sent again
    }
    QCOMPARE(again, repeated);
    // No second ERROR line over the four polls after the failure.
    QCOMPARE(m_log->count(QStringLiteral("[ERROR] NORVA v2.00 at:")), 1);
}

// Replies longer or shorter than the sizes, and a write answered with a
// length: each is a failed step with its log line, and nothing the board or
// the device file held is lost.
void TstNorvaDriver::malformedFramesAreFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("steps");   // encoder steps that arrive: a spoilt encoder reply took them
    // Each fault string is split on spaces and parsed by BoardFault::parse; steps is 5 except
    // where the spoilt reply is the encoder read that carried the five steps.
    QTest::newRow("analog reply one byte long") << "length cmd=34" << 6 << 5;
    QTest::newRow("input reply short") << "length cmd=30 value=13" << 7 << 5;
    QTest::newRow("encoder reply with bytes after it") << "trailing cmd=33 value=4" << 9 << 0;
    QTest::newRow("output write answered with a length") << "length cmd=35 value=11" << 10 << 5;
    QTest::newRow("tag reply empty") << "length cmd=26 value=0" << 5 << 5;
    QTest::newRow("identity reply too long") << "length cmd=25 value=58" << 4 << 5;
}

void TstNorvaDriver::malformedFramesAreFailures()
{
    QFETCH(QString, fault);
    QFETCH(int, step);
    QFETCH(int, steps);
    // encoder_exec notes every delta d it gets, so the notes' lines add up to the steps delivered.
    const QString script = params() + QStringLiteral("function encoder_exec(d) %1 return d end").arg(note("d"));
    seed(QStringLiteral("BAD-1"), {{QStringLiteral("norva_encoder_02"), script},
                                   {QStringLiteral("norva_output_01_01"), params() + QStringLiteral("function output_exec() return true end")}});
    const QString file = m_folder->devicesDir() + QStringLiteral("/NORVA v2.00_BAD-1.json");
    // The device file's bytes are kept to show the failure does not rewrite it.
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();

    Direct board(QStringLiteral("BAD-1"));
    // Faults on cycle exchanges (steps above 5) need the board cycling first; the tag and identity
    // faults hit the setup reads directly.
    if (step > 5)
        QVERIFY(board.cycling());
    // Five steps are queued on the model's encoder 1 before the fault is armed.
    board.model()->addEncoderSteps(1, 5);
    BoardFault f;
    QString error;
    QVERIFY2(BoardFault::parse(fault.split(QLatin1Char(' ')), &f, &error), qPrintable(error));
    board.engine.addFault(f);
    int result = 0;
    for (int i = 0; i < 8 && result != 3; ++i)
        result = board.poll();
    QCOMPARE(result, 3);
    // Counted without the "[ERROR]" prefix; exactly one line names the step.
    QCOMPARE(m_log->count(QStringLiteral("NORVA v2.00 at:%1").arg(step)), 1);
    board.polls(8);
    // Eight more polls bring the driver back to its cycle after the failure.
    QCOMPARE(board.driver->state(), int(Driver::StateCycle));
    // The encoder's steps arrive once, unless the board's reply carrying them was spoilt.
    int sum = 0;
    for (const QString &line : BoardTest::readLines(m_notes))
        sum += line.toInt();
    QCOMPARE(sum, steps);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // The device file is byte for byte what it was before the board ran.
    QCOMPARE(stored.readAll(), before);
}

void TstNorvaDriver::serialsAndDeviceFiles()
{
    // Path characters and no NUL: a cleaned name inside the devices folder.
    const QString cleaned = DevDriver::fileSafeSerial(QStringLiteral("../..\\C:*?/.."));
    // The device file is seeded under the cleaned name, so the driver finds it while the board
    // reports the raw serial.
    seed(cleaned, {{QStringLiteral("device_event"), deviceEvents()}});
    {
        // The board starts with an empty serial, and setMaliciousSerial() then has the engine
        // report the path-like one; the driver keeps that raw serial, the attach line shows the
        // seeded file was loaded, and the folder still holds only that one file.
        Direct board{QString()};
        board.engine.setMaliciousSerial();
        QVERIFY(board.cycling());
        QCOMPARE(board.driver->serial(), QStringLiteral("../..\\C:*?/.."));
        QCOMPARE(BoardTest::readLines(m_notes), QStringList({"attach"}));
        QCOMPARE(QDir(m_folder->devicesDir()).entryList(QDir::Files).size(), 1);
    }
    // A serial that names no file: no device file, the board still runs.
    {
        // ".." cannot name a file: one log line, an empty config path, and plain cycles still give
        // 0.
        Direct board(QStringLiteral(".."));
        QVERIFY(board.cycling());
        QCOMPARE(m_log->count(QStringLiteral("serial number refused as a file name")), 1);
        QCOMPARE(board.poll(), 0);
        QVERIFY(board.driver->eval()->configPath().isEmpty());
    }
    // A device file that does not parse: one log line, the file kept as it is.
    const QString file = m_folder->devicesDir() + QStringLiteral("/NORVA v2.00_JUNK-1.json");
    // A device file that is not JSON at all, written before the board starts.
    QFile junk(file);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not json at all");
    junk.close();
    {
        Direct board(QStringLiteral("JUNK-1"));
        QVERIFY(board.cycling());
        QCOMPARE(board.poll(), 0);
        QCOMPARE(m_log->count(QStringLiteral("settings file not readable, kept as it is")), 1);
    }
    // After the board is gone the junk file still holds exactly what was written.
    QVERIFY(junk.open(QIODevice::ReadOnly));
    QCOMPARE(junk.readAll(), QByteArray("not json at all"));
}

void TstNorvaDriver::identifiesVersionTwoOnly_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("accepted");
    // Only 2.0 is accepted; a newer minor or an older major is refused.
    QTest::newRow("2.0") << 2 << 0 << true;
    QTest::newRow("2.1") << 2 << 1 << false;
    QTest::newRow("1.0") << 1 << 0 << false;
}

void TstNorvaDriver::identifiesVersionTwoOnly()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, accepted);
    // The servers come first, since startBoard() reads their ports.
    startServers();
    auto board = startBoard(QStringLiteral("VER-1"), EmulatedBoard::Tcp, quint8(major), quint8(minor));
    BoardEngine *engine = board->engine();
    if (!accepted) {
        // A refused version only ever gets the 1, 2 exchange; the 300 ms wait shows nothing
        // follows it.
        QVERIFY(BoardTest::waitCommand(engine, 2));
        QTest::qWait(300);
        QCOMPARE(BoardTest::commandsOf(engine->requests()), QList<int>({1, 2}));
        return;
    }
    // The Norva is a bus master: its bus is searched before its first step.
    QVERIFY(BoardTest::waitBusDiscovered(engine));
    // Waiting for the first encoder read (33) means the driver reached its cycle.
    QVERIFY(BoardTest::waitCommand(engine, 33));
    // The same 1, 2 exchange a refused version gets comes first, then the driver's own identify
    // and the four block reads; pack test is off, so no 5 or 6.
    QCOMPARE(BoardTest::commandsOf(engine->requests()).mid(0, 7), QList<int>({1, 2, 1, 21, 23, 25, 26}));
    QVERIFY(m_log->contains(QStringLiteral("device found: NORVA v2.00")));
}

void TstNorvaDriver::cyclesOverEveryTransport()
{
    startServers();
    // Script numbers count from 1 and the model's from 0: getInput(14, 8) is setInput(13, 7), and
    // norva_output_08_08 is output(7, 7).
    const QString lamp = params() + QStringLiteral("function output_exec() return getInput(14, 8) == 1 end");
    const QString knob = params() + QStringLiteral("function encoder_exec(d) %1 return d end").arg(note("d"));
    // Only the TCP board has the encoder script, so the step sum below comes from it alone.
    seed(QStringLiteral("NET-T"), {{QStringLiteral("norva_output_08_08"), lamp}, {QStringLiteral("norva_encoder_52"), knob}});
    seed(QStringLiteral("NET-U"), {{QStringLiteral("norva_output_08_08"), lamp}});
    seed(QStringLiteral("USB-1"), {{QStringLiteral("norva_output_08_08"), lamp}});
    auto tcp = startBoard(QStringLiteral("NET-T"), EmulatedBoard::Tcp);
    auto udp = startBoard(QStringLiteral("NET-U"), EmulatedBoard::Udp);
    UsbTestBoards usbBoards(qEnvironmentVariable("VE_TEST_HID_SIM_DIR"), 2, QStringLiteral("Velmora Norva"));
    // The USB board gets major 2, since only 2.0 is accepted.
    EmulatedBoard *usb = usbBoards.plug(QStringLiteral("USB-1"), [](EmulatedBoard::Options &o) { o.major = 2; });
    QVERIFY(usb);
    // On each transport the board first has its bus searched and reaches the encoder read, then
    // the lamp follows the input both on and off.
    for (EmulatedBoard *board : {tcp.get(), udp.get(), usb}) {
        QVERIFY(BoardTest::waitBusDiscovered(board->engine()));
        QVERIFY(BoardTest::waitCommand(board->engine(), 33));
        auto *model = static_cast<NorvaModel *>(board->engine()->model());
        model->setInput(13, 7, true);
        QTRY_VERIFY(model->output(7, 7));
        model->setInput(13, 7, false);
        QTRY_VERIFY(!model->output(7, 7));
    }
    QVERIFY(registered("reg;Velmora|NORVA|2.00|NET-T|Left seat|"));
    QVERIFY(registered("reg;Velmora|NORVA|2.00|NET-U|Left seat|"));
    // The USB board is built without the tag startBoard() sets, so its registered name has an
    // empty tag field.
    QVERIFY(registered("reg;Velmora|NORVA|2.00|USB-1||"));

    // No encoder step is lost, however many arrive between two reads.
    auto *model = static_cast<NorvaModel *>(tcp->engine()->model());
    // Both batches are queued before any read: 1000 + (-37) = 963 must reach the script, and
    // nothing may stay pending on the model.
    model->addEncoderSteps(51, 1000);
    model->addEncoderSteps(51, -37);
    const auto sum = [&] {
        int total = 0;
        for (const QString &line : BoardTest::readLines(m_notes))
            total += line.toInt();
        return total;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sum(), 963, 5000);
    QCOMPARE(model->pendingEncoderSteps(51), 0);
}

QTEST_GUILESS_MAIN(TstNorvaDriver)
#include "tst_norvadriver.moc"
