// The Ondrel driver behind the real TCP device server, against the emulated
// board in this process: which boards it takes, the setup sequence and the
// cycle as the board records them, failed exchanges, and the device file.
#include "support/BoardTestSupport.h"
#include "support/DirectBoard.h"

#include "catalog/VarClient.h"
#include "catalog/VarRecord.h"
#include "common/JsonStore.h"
#include "emulators/boards/EmulatedBoard.h"
#include "emulators/boards/OndrelModel.h"
#include "service/boards/ondrel/Driver.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/DevServerNetUdp.h"
#include "service/devices/Devices.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Builds the resource-list bytes the emulated board reports, from pairs the tests write as kind
// then count, as the later log line "clamped: kind 4: 200 to 28" for the pair (4, 200) shows.
QByteArray resources(const QList<QPair<int, int>> &pairs)
{
    return OndrelModel::resourcesFromPairs(pairs);
}

// Builds the parameters line placed ahead of each component script, with delay put into the text;
// every script seeded with it carries the same tag 'T' and is enabled.
QString params(int delay = 0)
{
    return QStringLiteral("parameters = { aircraft = 'Test', tag = 'T', enabled = true, delay = %1 }\n").arg(delay);
}

// One board with a tag and both network blocks, whose driver the test polls itself.
struct Direct : BoardTest::DirectBoard<DevOndrel_v1_00::Driver>
{
    // Builds a board that is polled by the test instead of through the device server, with serial
    // as given and the tag "Left seat".
    explicit Direct(const QString &serial)
        : DirectBoard({1, 5, 1, 0}, withBlocks(), serial, QStringLiteral("Left seat"))
    {
    }
    // Lists kinds 1 to 4 once each; saveBeforeTheBlocksAreReadIsKept expects exactly four block
    // reads after the resource list from this model.
    static std::unique_ptr<BoardModel> withBlocks()
    {
        auto model = std::make_unique<OndrelModel>();
        model->setResources(resources({{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
        return model;
    }
};

} // namespace

// Each test gets a fresh Devices service on loopback ports and connects an emulated board to it,
// then checks the requests the board recorded, the lines scripts write to the notes file and the
// captured log.
class TstOndrelDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Data rows pair a board version with the driver name it should attach under, where an empty
    // name means the board must be refused.
    void identifiesVersionsOneAndTwoOnly_data();
    void identifiesVersionsOneAndTwoOnly();
    void setupSequenceAndCycle();
    void onlyPackTestAndEmptyModel();
    void cycleOverUdp();
    void failedExchangeRestartsTheCycle();
    void failedOutputWriteIsSentAgain();
    void encoderStepsAreNeverLost();
    void encoderStepsSurviveALateReply();
    void presetsAndUnsafeSerials();
    void saveBeforeTheBlocksAreReadIsKept();
    void refusedBlockIsDroppedAfterThreeTries_data();
    void refusedBlockIsDroppedAfterThreeTries();

private:
    std::unique_ptr<EmulatedBoard> startBoard(const QString &serial, const QByteArray &resourceList, quint8 major = 1,
                                              quint8 minor = 0, bool maliciousSerial = false,
                                              EmulatedBoard::Transport transport = EmulatedBoard::Tcp);
    // A failed QVERIFY here returns only from seed, so the calling test keeps running, although
    // QtTest has already marked it failed.
    void seed(const QString &fileName, const QList<QPair<QString, QString>> &scripts);
    // The static_cast is unchecked, so this only suits boards whose engine runs an OndrelModel.
    OndrelModel *modelOf(EmulatedBoard *board) { return static_cast<OndrelModel *>(board->engine()->model()); }
    QString devicesDir() const { return m_folder->devicesDir(); }

    // Made once per test case; the others below are rebuilt for every test in init.
    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<DevLogCapture> m_log;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<Devices> m_devices;
    // Scripts append lines to this file through BoardTest::noteStatement, and tests read them back
    // to see which hooks ran and with what values.
    QString m_notes;
};

void TstOndrelDriver::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    m_notes = m_folder->root() + QStringLiteral("/notes.txt");
    // The driver model is registered once, before any Devices service exists to look it up.
    DevOndrel_v1_00::Driver::registerModel();
}

void TstOndrelDriver::init()
{
    // Removing the notes file makes readLines see only lines written during this test, which the
    // exact QStringList comparisons depend on.
    QFile::remove(m_notes);
    QFile::remove(m_folder->iniFile());
    // The devices folder is emptied and made again, so presetsAndUnsafeSerials can count exactly
    // the files created in that test.
    QDir(devicesDir()).removeRecursively();
    QDir().mkpath(devicesDir());
    // The log capture exists before Devices starts, so lines from startup and attach are caught
    // too.
    m_log = std::make_unique<DevLogCapture>();
    m_root = std::make_unique<TreeNode>(nullptr);
    BoardTest::useLoopbackServers();
    // Config is one instance for the whole process, so pack testing is switched off again here
    // after setupSequenceAndCycle turned it on.
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 0);
    m_devices = std::make_unique<Devices>(QStringLiteral("Velmora/Services"), m_root.get());
    m_devices->start();
    // startBoard reads this port, so a zero here would leave boards with nowhere to connect.
    QVERIFY(m_devices->tcpServer()->listenPort() != 0);
}

void TstOndrelDriver::cleanup()
{
    // Devices goes first because it was built on m_root; queued events from its shutdown are then
    // handled while the tree node still exists.
    m_devices.reset();
    QCoreApplication::processEvents();
    m_root.reset();
    m_log.reset();
}

std::unique_ptr<EmulatedBoard> TstOndrelDriver::startBoard(const QString &serial, const QByteArray &resourceList,
                                                           quint8 major, quint8 minor, bool maliciousSerial,
                                                           EmulatedBoard::Transport transport)
{
    EmulatedBoard::Options options;
    options.model = 5;
    options.major = major;
    options.minor = minor;
    options.transport = transport;
    // The board dials whichever server matches its transport, both started by Devices in init.
    options.port = transport == EmulatedBoard::Tcp ? m_devices->tcpServer()->listenPort()
                                                   : m_devices->udpServer()->listenPort();
    options.serial = serial;
    options.tag = QStringLiteral("Left seat");
    options.resources = resourceList;
    auto board = std::make_unique<EmulatedBoard>(options);
    // Set before start, so the serial the board reports from its first exchange is the unsafe one.
    if (maliciousSerial)
        board->engine()->setMaliciousSerial();
    board->start();
    return board;
}

void TstOndrelDriver::seed(const QString &fileName, const QList<QPair<QString, QString>> &scripts)
{
    QVERIFY(BoardTest::writeDeviceFile(devicesDir() + QLatin1Char('/') + fileName, scripts));
}

void TstOndrelDriver::identifiesVersionsOneAndTwoOnly_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    // An empty name marks a version the driver must refuse.
    QTest::addColumn<QString>("name");   // empty: refused
    QTest::newRow("1.0") << 1 << 0 << "Ondrel v1.00";
    QTest::newRow("2.0") << 2 << 0 << "Ondrel v2.00";
    QTest::newRow("1.1") << 1 << 1 << "";
    QTest::newRow("3.0") << 3 << 0 << "";
}

void TstOndrelDriver::identifiesVersionsOneAndTwoOnly()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, name);
    const QString serial = QStringLiteral("01-05-12345");
    // A file is seeded under both driver names, so the single note written tells which name the
    // service attached the board under.
    for (const char *model : {"Ondrel v1.00", "Ondrel v2.00"})
        seed(QStringLiteral("%1_%2.json").arg(QLatin1String(model), serial),
             {{QStringLiteral("device_event"),
               QStringLiteral("function on_device_attach() %1 end").arg(BoardTest::noteStatement(m_notes, QStringLiteral("'%1'").arg(QLatin1String(model))))}});
    // Only analog inputs: no settings blocks are asked for.
    auto board = startBoard(serial, resources({{4, 1}}), quint8(major), quint8(minor));
    BoardEngine *engine = board->engine();
    // Refused: after command 2 the test waits half a second more to see that nothing else was
    // asked and that no attach script ran.
    if (name.isEmpty()) {
        QVERIFY(BoardTest::waitCommand(engine, 2));
        QTest::qWait(500);
        QCOMPARE(BoardTest::commandsOf(engine->requests()), QList<int>({1, 2}));
        QVERIFY(BoardTest::readLines(m_notes).isEmpty());
        return;
    }
    QVERIFY(BoardTest::waitCommand(engine, 29));
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({name}));
    // 29 must follow the setup commands; with only kind 4 listed, no block reads appear between 1
    // and 29 apart from 22 and 21.
    QCOMPARE(BoardTest::commandsOf(engine->requests()).mid(0, 6), QList<int>({1, 2, 1, 22, 21, 29}));

    // Registered for monitoring as the Ondrel, version 1.00 for both generations.
    const QByteArray reg = "reg;Velmora|Ondrel|1.00|01-05-12345||";   // no tag block on this board
    bool found = false;
    // VarRecords form a linked list whose next pointer is atomic, walked from the client's first
    // record.
    for (VarRecord *r = VarClient::instance()->firstRecord(); r; r = r->next.load())
        found = found || r->name == reg;
    QVERIFY(found);
}

void TstOndrelDriver::setupSequenceAndCycle()
{
    // With pack testing on, commands 5 and 6 appear after the second 1, which
    // onlyPackTestAndEmptyModel shows are the pack-test pair.
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 1);
    const QString serial = QStringLiteral("SEQ-1");
    seed(QStringLiteral("Ondrel v1.00_%1.json").arg(serial),
         {{QStringLiteral("ondrel_encoder_01"), params() + QStringLiteral("function encoder_init() return 2 end")},
          {QStringLiteral("ondrel_output_01_01"), params() + QStringLiteral("function output_exec() return true end")},
          {QStringLiteral("ondrel_stepper_01"), params() + QStringLiteral("function stepper_motor_exec() return 2, 1, 0, 1, 5, -1 end")},
          {QStringLiteral("ondrel_servo_01"), params() + QStringLiteral("function servo_motor_exec() return 1, 1.5, 70000 end")},
          {QStringLiteral("ondrel_compass_01"), params() + QStringLiteral("function compass_exec() return 1, 3599 end")},
          {QStringLiteral("ondrel_pca9685_02"), params() + QStringLiteral("function pca9685_exec() return 655 end")},
          {QStringLiteral("ondrel_hall_rotary_01"),
           params() + QStringLiteral("function hall_rotary_exec(s, v) %1 return 0 end").arg(BoardTest::noteStatement(m_notes, "s .. ' ' .. v"))},
          {QStringLiteral("ondrel_analog_01"),
           params() + QStringLiteral("function analog_exec(v) %1 return v end").arg(BoardTest::noteStatement(m_notes, "'a ' .. v"))}});
    // Every kind once, with the tag, local and remote blocks last in the list.
    auto board = startBoard(serial, OndrelModel::defaultResources());
    OndrelModel *model = modelOf(board.get());
    // The hall script notes its two arguments, so this state is expected back as the line "13
    // 8192".
    model->setHall(0, 13, 8192);
    // The analog script notes its argument, and the test expects "a 1023" rather than 1500, so
    // analog_exec does not receive the raw value set here.
    model->setAnalog(0, 1500);
    BoardEngine *engine = board->engine();
    QVERIFY(BoardTest::waitRequests(engine, 40, 8000));
    const QList<BoardRequest> requests = engine->requests();
    const QList<int> commands = BoardTest::commandsOf(requests);
    // First ten requests: identification and setup. The next ten are the first full cycle, 29
    // through 38.
    QCOMPARE(commands.mid(0, 10), QList<int>({1, 2, 1, 5, 6, 22, 24, 26, 28, 21}));
    QCOMPARE(commands.mid(10, 10), QList<int>({29, 30, 31, 32, 33, 34, 35, 36, 37, 38}));
    // The second cycle has no 31 or 33; for 33, failedOutputWriteIsSentAgain shows that unchanged
    // outputs are not written again.
    QCOMPARE(commands.mid(20, 8), QList<int>({29, 30, 32, 34, 35, 36, 37, 38}));
    for (const BoardRequest &r : requests)
        QVERIFY2(r.accepted, qPrintable(r.toText()));

    // Indexes count positions in the request list: requests 10 to 19 hold commands 29 to 38, so
    // index 12 is command 31, 14 is 33, 15 is 34, 16 is 35, 17 is 36 and 19 is 38.
    const auto payload = [&](int at) { return requests[at].payload; };
    QCOMPARE(payload(12).size(), 58);
    QCOMPARE(payload(12).left(6).toHex(), QByteArray("000201010100"));   // byte 0, then the types
    QCOMPARE(payload(14).size(), 57);
    QCOMPARE(payload(14).left(3).toHex(), QByteArray("010100"));
    QCOMPARE(payload(15).size(), 50);
    QCOMPARE(payload(15).left(6).toHex(), QByteArray("160500ffff00"));
    QCOMPARE(payload(16).left(6).toHex(), QByteArray("010200701100"));
    QCOMPARE(payload(17).toHex(), QByteArray("010f0e"));
    QCOMPARE(payload(19).size(), 32);
    QCOMPARE(payload(19).left(5).toHex(), QByteArray("00008f0200"));
    // Frames that are kept go out the same on the next cycle.
    QCOMPARE(payload(23), payload(15));
    QCOMPARE(payload(27), payload(19));
    // output_exec returned true, encoder_init returned 2 and compass_exec returned 3599 as its
    // second value; each shows up in the board model.
    QVERIFY(model->output(0, 0));
    QCOMPARE(model->encoderType(0), quint8(2));
    QCOMPARE(model->compass().angle, quint16(3599));

    QTRY_VERIFY(BoardTest::readLines(m_notes).contains(QStringLiteral("13 8192")));
    QVERIFY(BoardTest::readLines(m_notes).contains(QStringLiteral("a 1023")));
}

void TstOndrelDriver::onlyPackTestAndEmptyModel()
{
    // Pack-tested on every call, never past it.
    Config *config = Config::instance();
    config->setInt(QStringLiteral("packTest.flags.enable"), 1);
    config->setInt(QStringLiteral("packTest.flags.only_pack_test"), 1);
    {
        // The board lives only in this block, so it is torn down before the flags are cleared for
        // the second board.
        auto board = startBoard(QStringLiteral("PT-1"), OndrelModel::defaultResources());
        QVERIFY(BoardTest::waitRequests(board->engine(), 20));
        const QList<int> commands = BoardTest::commandsOf(board->engine()->requests());
        QCOMPARE(commands.mid(0, 3), QList<int>({1, 2, 1}));
        // After 1, 2, 1 the board sees only 5 and 6, alternating: index 3 is 5 and index 4 is 6,
        // and so on to the end.
        for (int i = 3; i < commands.size(); ++i)
            QCOMPARE(commands[i], i % 2 ? 5 : 6);
    }
    config->setInt(QStringLiteral("packTest.flags.enable"), 0);
    config->setInt(QStringLiteral("packTest.flags.only_pack_test"), 0);

    // An empty resource list: only the device-events script runs, nothing is sent.
    seed(QStringLiteral("Ondrel v1.00_EMPTY-1.json"),
         {{QStringLiteral("device_event"),
           QStringLiteral("n = 0\nfunction on_device_running() n = n + 1 if n == 50 then %1 end end")
               .arg(BoardTest::noteStatement(m_notes, "'fifty'"))}});
    auto board = startBoard(QStringLiteral("EMPTY-1"), resources({}));
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({"fifty"}));
    // Exactly these five commands, although on_device_running ran at least fifty times, so an
    // empty list sends nothing past setup.
    QCOMPARE(BoardTest::commandsOf(board->engine()->requests()), QList<int>({1, 2, 1, 22, 21}));
}

void TstOndrelDriver::cycleOverUdp()
{
    const QString serial = QStringLiteral("UDP-1");
    seed(QStringLiteral("Ondrel v2.00_%1.json").arg(serial),
         {{QStringLiteral("ondrel_output_01_08"), params() + QStringLiteral("function output_exec() return getInput(1, 8) == 1 end")}});
    auto board = startBoard(serial, resources({{5, 1}, {7, 1}, {1, 1}}), 2, 0, false, EmulatedBoard::Udp);
    // Version 2.0 over the UDP server; command 30 shows the cycle has started.
    QVERIFY(BoardTest::waitCommand(board->engine(), 30));
    // Model indexes start at zero and script indexes at one: input (0, 7) is read by getInput(1,
    // 8), and output (0, 7) is the one driven by ondrel_output_01_08.
    modelOf(board.get())->setInput(0, 7, true);
    QTRY_VERIFY(modelOf(board.get())->output(0, 7));
    QCOMPARE(BoardTest::commandsOf(board->engine()->requests()).mid(0, 3), QList<int>({1, 22, 24}));   // announced, not asked
    // Registered for monitoring with the board's tag.
    bool found = false;
    for (VarRecord *r = VarClient::instance()->firstRecord(); r; r = r->next.load())
        found = found || r->name == "reg;Velmora|Ondrel|1.00|UDP-1|Left seat|";
    QVERIFY(found);
}

void TstOndrelDriver::failedExchangeRestartsTheCycle()
{
    const QString serial = QStringLiteral("FAIL-1");
    seed(QStringLiteral("Ondrel v1.00_%1.json").arg(serial),
         {{QStringLiteral("device_event"),
           QStringLiteral("function on_device_running() %1 end\nfunction on_device_failure() %2 end")
               .arg(BoardTest::noteStatement(m_notes, "'running'"), BoardTest::noteStatement(m_notes, "'failure'"))}});
    // With no output kind in this list, a cycle goes from 29 straight to 32, as the check below
    // expects.
    auto board = startBoard(serial, resources({{4, 1}, {6, 1}, {7, 1}}));
    BoardEngine *engine = board->engine();
    QVERIFY(BoardTest::waitCommand(engine, 32));
    BoardFault refuse;
    refuse.kind = BoardFault::Refuse;
    refuse.command = 32;
    refuse.count = 1;
    engine->addFault(refuse);
    // The log line shows that the driver logged the refused exchange.
    QTRY_VERIFY(m_log->contains(QStringLiteral("[ERROR] Ondrel v1.00 at:13")));
    // Four more requests give room for the refused one and the start of the next cycle.
    QVERIFY(BoardTest::waitRequests(engine, engine->requestCount() + 4, 3000));
    QList<BoardRequest> after = engine->requests();
    // Only one request is refused, and everything before the fault was accepted, so the first
    // unaccepted request left is the injected one.
    while (!after.isEmpty() && after.first().accepted)
        after.removeFirst();
    QVERIFY(after.size() >= 3);
    // The refused read, then a new cycle from its start: no output write in between.
    QCOMPARE(after[0].command, quint8(32));
    QVERIFY(!after[0].accepted);
    QCOMPARE(BoardTest::commandsOf(after.mid(1, 2)), QList<int>({29, 32}));
    QTRY_VERIFY(BoardTest::readLines(m_notes).contains(QStringLiteral("failure")));
    const QStringList lines = BoardTest::readLines(m_notes);
    // One refusal gives exactly one failure note, and the very next note is running, so the device
    // goes back to running straight after the failure.
    QCOMPARE(lines.count(QStringLiteral("failure")), 1);
    QCOMPARE(lines.at(lines.indexOf(QStringLiteral("failure")) + 1), QStringLiteral("running"));
}

void TstOndrelDriver::failedOutputWriteIsSentAgain()
{
    const QString serial = QStringLiteral("OUT-1");
    seed(QStringLiteral("Ondrel v1.00_%1.json").arg(serial),
         {{QStringLiteral("ondrel_output_01_03"), params() + QStringLiteral("function output_exec() return getInput(1, 1) == 1 end")}});
    auto board = startBoard(serial, resources({{5, 1}, {7, 1}}));
    BoardEngine *engine = board->engine();
    QVERIFY(BoardTest::waitCommand(engine, 30));
    BoardFault refuse;
    refuse.kind = BoardFault::Refuse;
    refuse.command = 33;
    refuse.count = 1;
    engine->addFault(refuse);
    // The mark is taken before the input changes, so the writes gathered below are only those that
    // change caused.
    const quint32 mark = engine->requestCount();
    // Input (0, 0) is getInput(1, 1) in the script, which drives ondrel_output_01_03, that is
    // output (0, 2) on the model.
    modelOf(board.get())->setInput(0, 0, true);
    QTRY_VERIFY(modelOf(board.get())->output(0, 2));
    QList<BoardRequest> writes;
    for (const BoardRequest &r : engine->requests(mark))
        if (r.command == 33)
            writes << r;
    // The refused write and then a second write with the same payload, accepted.
    QCOMPARE(writes.size(), 2);
    QVERIFY(!writes[0].accepted);
    QVERIFY(writes[1].accepted);
    QCOMPARE(writes[1].payload, writes[0].payload);
    QCOMPARE(writes[1].payload.left(2).toHex(), QByteArray("0104"));
    QVERIFY(m_log->contains(QStringLiteral("Ondrel v1.00 at:14")));

    // Unchanged outputs are not sent again; the next change is.
    QTest::qWait(100);
    QCOMPARE(modelOf(board.get())->frameWrites(33), 1);
    modelOf(board.get())->setInput(0, 0, false);
    QTRY_VERIFY(!modelOf(board.get())->output(0, 2));
    QCOMPARE(modelOf(board.get())->frameWrites(33), 2);
}

void TstOndrelDriver::encoderStepsAreNeverLost()
{
    const QString serial = QStringLiteral("ENC-1");
    seed(QStringLiteral("Ondrel v1.00_%1.json").arg(serial),
         {{QStringLiteral("ondrel_encoder_02"), params() + QStringLiteral("function encoder_exec(d) %1 return d end").arg(BoardTest::noteStatement(m_notes, "d"))}});
    // Kind 6 twice; the script belongs to the second encoder, which the model indexes as 1.
    auto board = startBoard(serial, resources({{6, 2}}));
    QVERIFY(BoardTest::waitCommand(board->engine(), 32));
    OndrelModel *model = modelOf(board.get());
    // Net steps are 1000 - 37 = 963, which the notes must add up to.
    model->addEncoderSteps(1, 1000);
    model->addEncoderSteps(1, -37);
    const auto sum = [&] {
        int total = 0;
        for (const QString &line : BoardTest::readLines(m_notes))
            total += line.toInt();
        return total;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sum(), 963, 5000);
    QCOMPARE(model->pendingEncoderSteps(1), 0);
    // Each delivered step count stays within ±127, so the 1000 steps need at least eight cycles,
    // since 1000 / 127 is about 7.9.
    for (const QString &line : BoardTest::readLines(m_notes))
        QVERIFY(qAbs(line.toInt()) <= 127);
}

void TstOndrelDriver::encoderStepsSurviveALateReply()
{
    // A reply that comes after the driver gave up waiting still carries the
    // steps the board counted as sent: they reach the script, and the cycle
    // after it goes on in step with the board.
    const QString serial = QStringLiteral("LATE-1");
    seed(QStringLiteral("Ondrel v1.00_%1.json").arg(serial),
         {{QStringLiteral("ondrel_encoder_02"),
           params() + QStringLiteral("function encoder_exec(d) %1 return d end").arg(BoardTest::noteStatement(m_notes, "d"))}});
    auto board = startBoard(serial, resources({{5, 1}, {6, 2}, {7, 1}, {8, 1}}));
    QVERIFY(BoardTest::waitCommand(board->engine(), 32));
    BoardFault late;
    late.kind = BoardFault::Late;
    late.command = 32;
    late.count = 1;
    late.value = 700;   // beyond the 500 ms the driver waits
    board->engine()->addFault(late);
    OndrelModel *model = modelOf(board.get());
    // The steps are added after the late fault is queued, so the delayed reply may carry some of
    // them.
    model->addEncoderSteps(1, 1000);
    const auto sum = [&] {
        int total = 0;
        for (const QString &line : BoardTest::readLines(m_notes))
            total += line.toInt();
        return total;
    };
    // All 1000 steps are noted once each: none are lost with the late reply and none are counted
    // twice.
    QTRY_COMPARE_WITH_TIMEOUT(sum(), 1000, 10000);
    QCOMPARE(model->pendingEncoderSteps(1), 0);
    // One failed step, forgiven; the connection stays.
    QCOMPARE(m_log->count(QStringLiteral("Ondrel v1.00 at:")), 1);
    QVERIFY(m_log->contains(QStringLiteral("Ondrel v1.00 at:13")));
    QVERIFY(!m_log->contains(QStringLiteral("device closed")));
}

void TstOndrelDriver::presetsAndUnsafeSerials()
{
    // A factory board without a device file starts from its preset, once.
    const QString file = devicesDir() + QStringLiteral("/Ondrel v1.00_01-05-90001.json");
    {
        auto board = startBoard(QStringLiteral("01-05-90001"), resources({{10, 1}}));
        QVERIFY(BoardTest::waitCommand(board->engine(), 36));
        QVERIFY(QFile::exists(file));
        // A write of command 36 shows the preset content went to the board.
        QTRY_VERIFY(modelOf(board.get())->frameWrites(36) > 0);
    }
    JsonStore store;
    store.fileName = file;
    QVERIFY(store.load());
    QVERIFY(!store.getValue(QStringLiteral("ondrel_compass_01")).isEmpty());
    // The preset script is replaced and saved; the second attach below must leave it as it is.
    store.setValue(QStringLiteral("ondrel_compass_01"), QStringLiteral("-- mine"));
    QVERIFY(store.save());
    {
        auto board = startBoard(QStringLiteral("01-05-90001"), resources({{10, 1}}));
        QVERIFY(BoardTest::waitCommand(board->engine(), 36));
    }
    QVERIFY(store.load());
    // The edited script survived the second attach, so the preset is applied only when the file
    // does not exist yet.
    QCOMPARE(store.getValue(QStringLiteral("ondrel_compass_01")), QStringLiteral("-- mine"));

    // Path characters and no NUL in the serial: a cleaned name inside the devices folder.
    const QString cleaned = DevDriver::fileSafeSerial(QStringLiteral("../..\\C:*?/."));
    // Worked example: each /, \, :, * and ? becomes _, and the dots stay, so "../..\\C:*?/." gives
    // ".._.._C____.".
    QCOMPARE(cleaned, QStringLiteral(".._.._C____."));
    seed(QStringLiteral("Ondrel v1.00_%1.json").arg(cleaned),
         {{QStringLiteral("device_event"), QStringLiteral("function on_device_attach() %1 end").arg(BoardTest::noteStatement(m_notes, "'attach'"))}});
    // A list without its end mark: all 25 pairs are read.
    QList<QPair<int, int>> pairs;
    // Twenty-four pairs of kinds 13 to 36 and then (4, 200) make 25 pairs.
    for (int i = 0; i < 24; ++i)
        pairs << qMakePair(13 + i, 1);
    pairs << qMakePair(4, 200);
    // An empty serial with the malicious flag makes the board report the unsafe serial; the attach
    // note below shows the driver found the file seeded under the cleaned name.
    auto board = startBoard(QString(), resources(pairs), 1, 0, true);
    QVERIFY(BoardTest::waitCommand(board->engine(), 29));
    QTRY_COMPARE(BoardTest::readLines(m_notes), QStringList({"attach"}));
    // The count of 200 for kind 4 is clamped to 28, and that is logged once.
    QCOMPARE(m_log->count(QStringLiteral("clamped: kind 4: 200 to 28")), 1);
    // Two files: the preset file from the first part and the one seeded under the cleaned name, so
    // the unsafe serial made no other file.
    QCOMPARE(QDir(devicesDir()).entryList(QDir::Files).size(), 2);
    // No .json file landed in the test folder's root.
    QCOMPARE(QDir(m_folder->root()).entryList({QStringLiteral("*.json")}, QDir::Files).size(), 0);
}

// The board's blocks are read once, after its resource list: a save that
// arrives before that read is not replaced by the board's bytes, and goes out
// at the first cycle.
void TstOndrelDriver::saveBeforeTheBlocksAreReadIsKept()
{
    using DevOndrel_v1_00::Driver;
    Direct board(QStringLiteral("KEEP-1"));
    // Each poll() is expected to return 1; the first one leaves the driver waiting for the
    // resource list.
    QCOMPARE(board.poll(), 1);
    QCOMPARE(board.driver->state(), int(Driver::StateResources));
    // The block is UserTagSize bytes, zero-filled, starting with "Saved".
    QByteArray tag(Driver::UserTagSize, '\0');
    std::memcpy(tag.data(), "Saved", 5);
    // Queued on the driver's job queue before the next poll, so the save lands before the blocks
    // are read.
    QVERIFY(board.driver->jobQueue()->post([&board, tag] { board.driver->setUserTagBlock(tag); }));
    const quint32 mark = board.engine.requestCount();
    QCOMPARE(board.poll(), 1);
    // One poll reads the four blocks, and the saved tag block is still there afterwards instead of
    // the board's bytes.
    QCOMPARE(BoardTest::commandsOf(board.engine.requests(mark)), QList<int>({22, 24, 26, 28}));
    QCOMPARE(board.driver->userTagBlock(), tag);
    QCOMPARE(board.poll(), 1);
    QCOMPARE(board.driver->state(), int(Driver::StateCycle));
    const quint32 cycle = board.engine.requestCount();
    QCOMPARE(board.poll(), 1);
    // The first request of the first cycle is 23, which writes the saved tag, so the board then
    // reports "Saved".
    QCOMPARE(board.engine.requests(cycle).first().command, quint8(23));
    QCOMPARE(board.engine.tag(), QStringLiteral("Saved"));
}

// Each block the board refuses every time: three tries, one ERROR line.
void TstOndrelDriver::refusedBlockIsDroppedAfterThreeTries_data()
{
    // Rows are built for commands 25, 27 and 23 by the shared helper.
    BoardTest::refusedBlockRows(25, 27, 23);
}

void TstOndrelDriver::refusedBlockIsDroppedAfterThreeTries()
{
    using DevOndrel_v1_00::Driver;
    Direct board(QStringLiteral("DROP-1"));
    // The driver is polled until its cycle runs, before refusals are injected; the log prefix the
    // check expects carries the serial in quotes.
    QVERIFY(board.reach(Driver::StateCycle));
    BoardTest::checkRefusedBlockDropped(board, QStringLiteral("Ondrel v1.00 \"DROP-1\""), *m_log);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TstOndrelDriver)
#include "tst_ondreldriver.moc"
