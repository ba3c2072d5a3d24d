/*
 * Exercises the driver base and its helpers without a real board. FakePort queues the replies a
 * board would give and records each frame written through DevMultiComm. OpenDriver lifts protected
 * members into view. ScriptedDriver replays a list of poll results and counts its live instances;
 * it is registered as a model factory so that DevConnection's identification builds it. The
 * remaining cases cover the job queue that carries work between the GUI and board threads, the
 * model table's acceptance rules and how a connection forgives or ends on failed poll steps.
 */
#include "FakePort.h"
#include "catalog/VarClient.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevConnection.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevEval.h"
#include "service/devices/DevJobQueue.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/DevSettingsBlock.h"
#include "support/BoardTestSupport.h"
#include "support/DevFakeClock.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

namespace {

// Reply header as the driver reads it: status in byte 4 and payload length in byte 5. Status 1
// acts as accepted and status 0 as refused in the write-back cases below.
QByteArray replyHeader(int status, int length)
{
    QByteArray h(6, '\0');
    h[4] = char(status);
    h[5] = char(length);
    return h;
}

// Opens the base's protected parts to the test.
class OpenDriver : public DevDriver
{
public:
    // The fixed name is what log lines start with, such as "Probe v1.00 at:4".
    OpenDriver(TreeNode *node = nullptr) : DevDriver(node, nullptr) { name = QStringLiteral("Probe v1.00"); }
    using DevDriver::eventsMsecs;
    using DevDriver::exchanges;
    using DevDriver::keepSettingsBlocks;
    using DevDriver::m_packTest;
    using DevDriver::monitor;
    using DevDriver::packTestPass;
    using DevDriver::readSettings;
    using DevDriver::registerMonitor;
    using DevDriver::setConfigFile;
    using DevDriver::stepCheck;
    using DevDriver::writeBack;
};

// Gives the poll results it was handed, one per step.
class ScriptedDriver : public DevDriver
{
public:
    ScriptedDriver(TreeNode *node, const PackInfo *identity) : DevDriver(node, identity)
    {
        name = QStringLiteral("Scripted v1.00");
        live += 1;
    }
    ~ScriptedDriver() override { live -= 1; }
    // Pops the next scripted result. Once the list is empty it keeps returning PollDone, so a
    // connection steps on without failing.
    int poll(DevMultiComm *) override
    {
        ++polls;
        return results.isEmpty() ? PollDone : results.takeFirst();
    }
    // The monitor block's state, which the base sets: 3 after a failure, 4 once closed, and 2
    // after a poll result of 2 in closedResultEndsAtOnce.
    quint8 state() { return monitor.block().state; }

    QList<int> results;
    int polls = 0;
    // Raised in the constructor and lowered in the destructor. A final count of zero shows that
    // every driver built during identification or stepping was deleted.
    static inline std::atomic<int> live{0};
    // The most recent instance, so a test can reach the driver that a DevConnection built and
    // owns.
    static inline ScriptedDriver *last = nullptr;
    static DevDriver *make(TreeNode *node, const PackInfo *identity)
    {
        last = new ScriptedDriver(node, identity);
        return last;
    }
};

PackInfo pack(quint16 protocol, quint16 model, quint8 major, quint8 minor)
{
    PackInfo p;
    p.protocol = protocol;
    p.modelId = model;
    p.major = major;
    p.minor = minor;
    return p;
}

} // namespace

class TstDevDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsWrittenWithDefaults();
    void presenceTest();
    void packTestPattern();
    void packTestFailsOnPlainEcho();
    void packTestFlagsComeBackFromTheBoard();
    void stepCheck();
    void stopCutsTheStepPause();
    void monitoringRegistration();
    void monitoringTickOncePerSecond();
    void suspension();
    void fileSafeSerial_data();
    void fileSafeSerial();
    void fieldTextStopsAtFieldEnd();
    void settingsBlocksOfTheModel();
    void refusedWriteBackIsTriedThreeTimes_data();
    void refusedWriteBackIsTriedThreeTimes();
    void writeBackBlocksAreTriedInTurn();
    void savedBlockWinsOverTheBoardsBytes();

    void jobsRunInOrderOnDrain();
    void callWaitsForTheBoardThread();
    void callTimesOutAndJobStaysSafe();
    void closeDropsPendingAndRefusesNew();
    void callOnOwnerThreadRunsAtOnce();
    void driverEndClosesItsQueue();
    void guiCallsFromTheBoardThread();

    void modelTable_data();
    void modelTable();
    void identificationByExchange();
    void tcpForgivesOneFailurePerConnection();
    void udpForgivesThreeInARow();
    void closedResultEndsAtOnce();
    void stopEndsTheLoop();
    void jobsAreDrainedBeforeEachPoll();

private:
    DevTestFolder *m_folder = nullptr;
};

void TstDevDriver::initTestCase()
{
    m_folder = new DevTestFolder();
    // Registered once for the whole run. Identity packs with model 6 and version 1.0 below then
    // get a ScriptedDriver, which the table accepts but has no real driver for.
    DevModelTable::registerFactory(BoardModelPelcor, &ScriptedDriver::make);
}

void TstDevDriver::settingsWrittenWithDefaults()
{
    // Removing the ini first means the values read back are the defaults the constructor wrote,
    // not ones left by an earlier case.
    QFile::remove(m_folder->iniFile());
    OpenDriver driver;
    QSettings ini(m_folder->iniFile(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("DevDriver.EventsMsecs")).toInt(), 1);
    QCOMPARE(ini.value(QStringLiteral("packTest.flags.enable")).toInt(), 0);
    QCOMPARE(ini.value(QStringLiteral("packTest.tag")).toInt(), 0);
    QVERIFY(!driver.isPackTestEnabled());
    QVERIFY(QDir(m_folder->devicesDir()).exists());
}

void TstDevDriver::presenceTest()
{
    OpenDriver driver;
    // A presence reply with payload 0x55 identifies the board, and any other byte does not. A port
    // with nothing queued fails too.
    for (const auto &c : {qMakePair(0x55, true), qMakePair(0x54, false)}) {
        FakePort port(true);
        port.feed(replyHeader(1, 1) + char(c.first));
        DevMultiComm comm;
        comm.setPort(DevMultiComm::KindTcp, &port);
        QCOMPARE(driver.identify(&comm), c.second);
    }
    FakePort silent(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &silent);
    QVERIFY(!driver.identify(&comm));
}

void TstDevDriver::packTestPattern()
{
    // The settings are read when the driver is built, so putting them back to 0 right after leaves
    // this driver with the test enabled and tag 0x1A7.
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 1);
    Config::instance()->setInt(QStringLiteral("packTest.tag"), 0x1A7);
    OpenDriver driver;
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 0);
    Config::instance()->setInt(QStringLiteral("packTest.tag"), 0);
    QVERIFY(driver.isPackTestEnabled());
    driver.packTestPass = 250;

    // Reply layout: flags in byte 0, the tag's low byte 0xA7 in byte 2, and 55 pattern bytes from
    // byte 3 that run from 251, one past the pass value, and wrap at 256.
    QByteArray reply(58, '\0');
    reply[0] = 1;
    reply[2] = char(0xA7);
    for (int i = 0; i < 55; ++i)
        reply[3 + i] = char(quint8(251 + i));
    FakePort port(true);
    // An accepted empty reply for the pattern write, then a 58-byte reply carrying the pattern
    // back.
    port.feed(replyHeader(1, 0) + replyHeader(1, 58) + reply);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    QVERIFY(driver.packTest(&comm));
    const QByteArray sent = port.written.value(0).mid(6);
    QCOMPARE(sent.size(), 58);
    QCOMPARE(quint8(sent[0]), quint8(1));
    QCOMPARE(quint8(sent[2]), quint8(0xA7));
    // The sent pattern starts at the pass value and counts up modulo 256: 250 at byte 3, 255 at
    // byte 8, 0 at byte 9, and (250+54)&0xFF = 48 at byte 57. The pass then moves to 251.
    QCOMPARE(quint8(sent[3]), quint8(250));
    QCOMPARE(quint8(sent[8]), quint8(255));
    QCOMPARE(quint8(sent[9]), quint8(0));
    QCOMPARE(quint8(sent[57]), quint8(48));
    QCOMPARE(driver.packTestPass, quint8(251));
}

void TstDevDriver::packTestFailsOnPlainEcho()
{
    OpenDriver driver;
    // Flags 1 are set directly, leaving the pass value the driver starts with.
    driver.m_packTest[0] = 1;
    QByteArray echo(58, '\0');
    echo[0] = 1;
    // The reply's pattern runs from 0 instead of one past the pass; packTest() returns false on
    // it.
    for (int i = 0; i < 55; ++i)
        echo[3 + i] = char(i);
    FakePort port(true);
    port.feed(replyHeader(1, 0) + replyHeader(1, 58) + echo);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    QVERIFY(!driver.packTest(&comm));
}

void TstDevDriver::packTestFlagsComeBackFromTheBoard()
{
    OpenDriver driver;
    // Both flags 3 are sent, but the reply's byte 0 is zero. The driver takes its flags from the
    // board, so both the enabled and only-test states come back off.
    driver.m_packTest[0] = 3;
    QByteArray reply(58, '\0');
    for (int i = 0; i < 55; ++i)
        reply[3 + i] = char(1 + i);
    FakePort port(true);
    port.feed(replyHeader(1, 0) + replyHeader(1, 58) + reply);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    QVERIFY(driver.packTest(&comm));
    QVERIFY(!driver.isPackTestEnabled());
    QVERIFY(!driver.isOnlyPackTest());
}

void TstDevDriver::stepCheck()
{
    DevLogCapture log;
    OpenDriver driver;
    DevEval eval;
    // A failure handler that leaves a mark the test can see.
    eval.loadEventScript(QStringLiteral("marks = 0 function on_device_failure() marks = marks + 1 "
                                        "if marks == 2 then error('second') end end"));
    QSignalSpy results(&eval, &DevEval::signalScriptResult);
    // A passing step counts one exchange and does not run the failure handler.
    QVERIFY(driver.stepCheck(true, 2, &eval));
    QCOMPARE(driver.exchanges, 1);
    // A failed step logs the driver name with its step, adds a failure and runs on_device_failure.
    QVERIFY(!driver.stepCheck(false, 4, &eval));
    QVERIFY(log.contains(QStringLiteral("Probe v1.00 at:4")));
    QCOMPARE(driver.getFailures(), 1);
    QVERIFY(eval.hasEventEngine());
    QVERIFY(!driver.stepCheck(false, 5, &eval));
    QCOMPARE(driver.getFailures(), 2);
    // The second failure call raised an error: the engine is gone.
    QVERIFY(!eval.hasEventEngine());
    QCOMPARE(results.count(), 1);
    QCOMPARE(results[0][0].toBool(), false);
    // Without an evaluator a failure is still counted and logged; there is just no handler to run.
    QVERIFY(!driver.stepCheck(false, 6, nullptr));
    QCOMPARE(driver.getFailures(), 3);
}

void TstDevDriver::stopCutsTheStepPause()
{
    OpenDriver driver;
    std::atomic<quint8> stop{0};
    // The driver watches this flag during the pause after a step. With eventsMsecs at 5000, only
    // the flag can end the wait early.
    driver.setStopFlag(&stop);
    driver.eventsMsecs = 5000;
    QThread *stopper = QThread::create([&stop] {
        QThread::msleep(100);
        stop = 1;
    });
    QElapsedTimer timer;
    timer.start();
    stopper->start();
    QVERIFY(driver.stepCheck(true, 1, nullptr));
    QVERIFY(timer.elapsed() < 4000); // not the 5000 ms pause
    stopper->wait();
    delete stopper;
}

void TstDevDriver::monitoringRegistration()
{
    OpenDriver driver;
    FakePort port(false);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindUdp, &port);
    // The monitor registers under a node named by a fixed prefix followed by the model, version,
    // serial and position, each closed by '|'. The same name ends up in the block.
    driver.registerMonitor(&comm, QStringLiteral("Probe"), QStringLiteral("1.00"), QStringLiteral("SN-7"),
                           QStringLiteral("Left"));
    QVERIFY(driver.monitor.handle());
    QCOMPARE(driver.monitor.handle(),
             VarClient::instance()->getVarNode(QStringLiteral("mon:reg;Velmora|Probe|1.00|SN-7|Left|")));
    QCOMPARE(QByteArray(driver.monitor.block().name), QByteArray("Velmora|Probe|1.00|SN-7|Left|"));
    QCOMPARE(driver.monitor.block().kind, quint8(1));
    QCOMPARE(driver.monitor.block().subKind, quint8(5));
    // Status calls write the block's state: 3 for a failure and 4 for closed.
    driver.setStatusFailure();
    QCOMPARE(driver.monitor.block().state, quint8(3));
    driver.setStatusClosed();
    QCOMPARE(driver.monitor.block().state, quint8(4));
}

void TstDevDriver::monitoringTickOncePerSecond()
{
    DevFakeClock clock;
    TreeNode row(nullptr);
    OpenDriver driver(&row);
    QSignalSpy updates(&row, &TreeNode::signalTreeUpdate);
    driver.exchanges = 5;
    // At 999 ms the first second has not passed, so no row update is sent.
    clock.advance(999);
    driver.updateMonitoring(nullptr);
    QCOMPARE(updates.count(), 0); // the first second has not passed
    // At 1010 ms the driver reports the 5 exchanges in the RxTx column and resets the count to 0.
    clock.advance(11);
    driver.updateMonitoring(nullptr);
    QCOMPARE(driver.exchanges, 0);
    bool rx = false;
    for (const auto &u : updates)
        rx = rx || (u[1].value<TreeColumn>() == TreeColumnRxTx && u[2].toString() == QLatin1String("5"));
    QVERIFY(rx);
    updates.clear();
    // At 1310 ms only 300 ms have passed since the last tick, so nothing is sent and the 7
    // exchanges stay counted.
    clock.advance(300);
    driver.exchanges = 7;
    driver.updateMonitoring(nullptr);
    QCOMPARE(updates.count(), 0);
    QCOMPARE(driver.exchanges, 7);
}

void TstDevDriver::suspension()
{
    DevFakeClock clock;
    OpenDriver driver;
    QVERIFY(!driver.isSuspended());
    // A suspension lasts 2000 ms on the fake clock: it is still on at 1999 ms and off at 2010 ms.
    // The repeated check shows it stays off once it has ended.
    driver.suspend();
    clock.advance(1999);
    QVERIFY(driver.isSuspended());
    clock.advance(11);
    QVERIFY(!driver.isSuspended());
    QVERIFY(!driver.isSuspended());
}

void TstDevDriver::fileSafeSerial_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "01-05-90001" << "Probe v1.00_01-05-90001.json";
    QTest::newRow("dots and underscore kept") << "a.b_c" << "Probe v1.00_a.b_c.json";
    // Any character other than letters, digits, '.', '-' and '_' becomes '_'. "../x" turns into
    // ".._x", so it stays one file name with no path.
    QTest::newRow("parent path") << "../x" << "Probe v1.00_.._x.json";
    QTest::newRow("separators") << "a/b\\c d" << "Probe v1.00_a_b_c_d.json";
    // The non-ASCII letter is replaced by a single '_'.
    QTest::newRow("non-ascii") << QString::fromUtf8("n\xc3\xa9") << "Probe v1.00_n_.json";
    QTest::newRow("empty") << "" << "Probe v1.00_.json";
    // Serials that would name the folder itself or its parent are refused outright, leaving no
    // file name.
    QTest::newRow("dot refused") << "." << "";
    QTest::newRow("dot dot refused") << ".." << "";
}

void TstDevDriver::fileSafeSerial()
{
    QFETCH(QString, serial);
    QFETCH(QString, file);
    OpenDriver driver;
    // The return value says whether a name was accepted; a refused serial leaves both the name and
    // the path empty.
    QCOMPARE(driver.setConfigFile(serial), !file.isEmpty());
    QCOMPARE(driver.getConfigFileName(), file);
    if (!file.isEmpty()) {
        // An accepted name always resolves directly inside the devices folder, never below or
        // above it.
        const QString path = QFileInfo(driver.configFilePath()).absoluteFilePath();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_folder->devicesDir()).absoluteFilePath());
    } else {
        QVERIFY(driver.configFilePath().isEmpty());
    }
}

void TstDevDriver::fieldTextStopsAtFieldEnd()
{
    const char block[16] = {'A', 'B', 'C', 0, 'Z', 'Z', 'Z', 'Z', 'x', 'y', 'z', 'w', 'q', 'r', 's', 't'};
    // The field is 12 bytes, but the NUL at byte 3 ends the text at "ABC".
    QCOMPARE(DevDriver::fieldText(block, 12), QStringLiteral("ABC"));
    // No NUL inside the field: read to the field's end, never beyond it.
    QCOMPARE(DevDriver::fieldText(block + 8, 4), QStringLiteral("xyzw"));
    // A zero-length field gives an empty string without reading any bytes.
    QCOMPARE(DevDriver::fieldText(block, 0), QString());
}

// The base's accessors reach the blocks the model keeps; a block it does not
// keep reads empty and ignores saves.
void TstDevDriver::settingsBlocksOfTheModel()
{
    OpenDriver driver;
    DevSettingsBlock<4> local;
    DevSettingsBlock<8> tag;
    std::memcpy(local.bytes, "\x01\x02\x03\x04", 4);
    // The remote block is not kept (null), so its accessors must read empty and ignore saves.
    driver.keepSettingsBlocks(&local, nullptr, &tag);
    QCOMPARE(driver.ethLocalBlock(), QByteArray("\x01\x02\x03\x04", 4));
    // Attaching a block does not mark it as changed; only a save through the setter does.
    QVERIFY(!local.changed);
    driver.setEthLocalBlock(QByteArray("abcdef"));   // cut to the block
    QCOMPARE(driver.ethLocalBlock(), QByteArray("abcd"));
    QVERIFY(local.changed);
    driver.setUserTagBlock(QByteArray("Gear"));      // padded with zeros
    QCOMPARE(driver.userTagBlock(), QByteArray("Gear\0\0\0\0", 8));
    QVERIFY(tag.changed);
    driver.setEthRemoteBlock(QByteArray("ignored"));
    QCOMPARE(driver.ethRemoteBlock(), QByteArray());
}

void TstDevDriver::refusedWriteBackIsTriedThreeTimes_data()
{
    QTest::addColumn<QString>("replies");   // one a try: r refused, t taken, - no reply
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QString>("dropped");
    const QString refused = QStringLiteral("the board refused it");
    // Per-try results: 0 means refused and kept for later, −1 means the step failed, and 1 means
    // written. Three refusals give 0, 0, −1 with one failure. "r-r" gives 0, then −1 for the
    // silence, then −1 when the third try drops the block: two failures.
    QTest::newRow("refused every time") << QStringLiteral("rrr") << QList<int>{0, 0, -1} << 1 << refused;
    QTest::newRow("refused twice, then taken") << QStringLiteral("rrt") << QList<int>{0, 0, 1} << 0 << QString();
    QTest::newRow("never answered") << QStringLiteral("---") << QList<int>{-1, -1, -1} << 3
                                    << QStringLiteral("the board did not answer");
    QTest::newRow("refused, unanswered, refused") << QStringLiteral("r-r") << QList<int>{0, -1, -1} << 2 << refused;
}

// A block the board refuses stays marked and goes again at the next steps
// without failing them; its third failed try drops it with one line naming
// the board, the block and why, and only that try fails its step. A write
// that got no reply fails its step as any exchange does.
void TstDevDriver::refusedWriteBackIsTriedThreeTimes()
{
    QFETCH(QString, replies);
    QFETCH(QList<int>, results);
    QFETCH(int, failures);
    QFETCH(QString, dropped);
    DevLogCapture log;
    OpenDriver driver;
    driver.eventsMsecs = 0;
    QVERIFY(driver.setConfigFile(QStringLiteral("SN-3")));
    DevSettingsBlock<8> tag;
    driver.keepSettingsBlocks(nullptr, nullptr, &tag);
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    driver.setUserTagBlock(QByteArray("Gear"));
    QList<int> got;
    // Each try gets one reply or none. The block goes out with command 27 at step 10, padded to
    // its 8 bytes every time.
    for (const QChar reply : replies) {
        port.written.clear();
        port.feed(reply == u'r' ? replyHeader(0, 0) : reply == u't' ? replyHeader(1, 0) : QByteArray());
        got << driver.writeBack(&comm, {{tag, 27, 10}}, nullptr);
        QCOMPARE(port.written.size(), 1);
        QCOMPARE(port.written[0].mid(6), QByteArray("Gear\0\0\0\0", 8));
    }
    QCOMPARE(got, results);
    // The mark is cleared whether the block was taken or dropped after its third try.
    QVERIFY(!tag.changed);
    QCOMPARE(driver.getFailures(), failures);
    // Each unanswered try logs one step failure at step 10.
    QCOMPARE(log.count(QStringLiteral("Probe v1.00 at:10")), int(replies.count(u'-')));
    QCOMPARE(log.count(QStringLiteral("block not written")), dropped.isEmpty() ? 0 : 1);
    if (!dropped.isEmpty())
        QCOMPARE(log.count(QStringLiteral("[ERROR] Probe v1.00 \"SN-3\", user tag block not written after 3 tries: ")
                           + dropped),
                 1);
    port.written.clear();
    // A dropped block is not sent again, but its saved bytes stay in place.
    QCOMPARE(driver.writeBack(&comm, {{tag, 27, 10}}, nullptr), 0);   // nothing is sent any more
    QVERIFY(port.written.isEmpty());
    QCOMPARE(driver.userTagBlock(), QByteArray("Gear\0\0\0\0", 8));
}

// Blocks are tried in order: one the board takes loses its mark, one it
// refuses leaves the next to go, and a new save has three tries of its own.
void TstDevDriver::writeBackBlocksAreTriedInTurn()
{
    DevLogCapture log;
    OpenDriver driver;
    driver.eventsMsecs = 0;
    DevSettingsBlock<4> local;
    DevSettingsBlock<8> tag;
    driver.keepSettingsBlocks(&local, nullptr, &tag);
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    // The tag block goes first with command 27 at step 10, then the local block with command 22 at
    // step 8.
    const auto step = [&](const QByteArray &replies) {
        port.written.clear();
        port.feed(replies);
        return driver.writeBack(&comm, {{tag, 27, 10}, {local, 22, 8}}, nullptr);
    };
    const QByteArray refused = replyHeader(0, 0);
    const QByteArray taken = replyHeader(1, 0);
    driver.setEthLocalBlock(QByteArray("abcd"));
    driver.setUserTagBlock(QByteArray("Flaps"));
    // The tag is refused and stays marked, the local block is taken, and the step still returns 1
    // because one write went through.
    QCOMPARE(step(refused + taken), 1);
    QCOMPARE(port.written.size(), 2);
    QVERIFY(!local.changed);
    QVERIFY(tag.changed);
    // This is the tag's second refusal of "Flaps". Another refusal of that save would drop it.
    QCOMPARE(step(refused), 0);
    driver.setUserTagBlock(QByteArray("Slats"));
    // "Slats" counts its tries from zero: these are its first and second refusals. The success at
    // the next step and the zero failure count show the earlier tries were not carried over.
    QCOMPARE(step(refused), 0);
    QCOMPARE(step(refused), 0);
    QCOMPARE(step(taken), 1);
    QCOMPARE(port.written[0].mid(6), QByteArray("Slats\0\0\0", 8));
    QVERIFY(!tag.changed);
    QCOMPARE(driver.getFailures(), 0);
    QCOMPARE(log.count(QStringLiteral("ERROR")), 0);
}

// Reading a block from the board keeps a save not yet written: the save is
// newer than what the board holds.
void TstDevDriver::savedBlockWinsOverTheBoardsBytes()
{
    OpenDriver driver;
    driver.eventsMsecs = 0;
    DevSettingsBlock<4> tag;
    driver.keepSettingsBlocks(nullptr, nullptr, &tag);
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    port.feed(replyHeader(1, 4) + "Old1");
    // Reads the board's 4 bytes with command 26 at step 5. No save is pending, so they are taken.
    QVERIFY(driver.readSettings(&comm, 26, tag, 5, nullptr));
    QCOMPARE(driver.userTagBlock(), QByteArray("Old1"));
    driver.setUserTagBlock(QByteArray("New"));
    port.feed(replyHeader(1, 4) + "Old2");
    QVERIFY(driver.readSettings(&comm, 26, tag, 5, nullptr));
    // The pending save "New", padded to 4 bytes, is kept over the board's "Old2" and stays marked.
    QCOMPARE(driver.userTagBlock(), QByteArray("New\0", 4));
    QVERIFY(tag.changed);
    // Once written, the board's bytes are taken again.
    port.feed(replyHeader(1, 0) + replyHeader(1, 4) + "Old3");
    QCOMPARE(driver.writeBack(&comm, {{tag, 27, 10}}, nullptr), 1);
    QVERIFY(driver.readSettings(&comm, 26, tag, 5, nullptr));
    QCOMPARE(driver.userTagBlock(), QByteArray("Old3"));
    // A failed read changes nothing.
    QVERIFY(!driver.readSettings(&comm, 26, tag, 5, nullptr));
    QCOMPARE(driver.userTagBlock(), QByteArray("Old3"));
}

void TstDevDriver::jobsRunInOrderOnDrain()
{
    DevJobQueue queue;
    QList<int> order;
    // post() only queues the job; nothing runs until drain(), which runs jobs in order and returns
    // how many ran.
    QVERIFY(queue.post([&order] { order.append(1); }));
    QVERIFY(queue.post([&order] { order.append(2); }));
    QCOMPARE(queue.pending(), 2);
    QCOMPARE(order.size(), 0);
    QCOMPARE(queue.drain(), 2);
    QCOMPARE(order, QList<int>({1, 2}));
    QCOMPARE(queue.drain(), 0);
}

void TstDevDriver::callWaitsForTheBoardThread()
{
    auto queue = std::make_shared<DevJobQueue>();
    std::atomic<bool> stop{false};
    std::atomic<Qt::HANDLE> ranOn{nullptr};
    // Plays the board thread: it drains the shared queue every 5 ms until told to stop.
    QThread *board = QThread::create([queue, &stop] {
        while (!stop) {
            queue->drain();
            QThread::msleep(5);
        }
    });
    queue->setOwnerThread(board);
    board->start();
    // callFor() blocks this thread until the owner thread has drained and run the job, then hands
    // back its value. The 2000 ms is the time-out.
    const std::optional<int> answer = queue->callFor<int>(
        [&ranOn] {
            ranOn = QThread::currentThreadId();
            return 42;
        },
        2000);
    stop = true;
    board->wait();
    delete board;
    QCOMPARE(answer.value_or(0), 42);
    QVERIFY(ranOn.load() != QThread::currentThreadId());
}

void TstDevDriver::callTimesOutAndJobStaysSafe()
{
    DevJobQueue queue;
    auto hits = std::make_shared<int>(0);
    QElapsedTimer timer;
    timer.start();
    // Nothing drains this queue, so call() gives up after about 100 ms and returns false. The job
    // stays queued.
    QVERIFY(!queue.call([hits] { *hits += 1; }, 100));
    QVERIFY(timer.elapsed() >= 90);
    QVERIFY(timer.elapsed() < 10000); // the time-out, not the job, ends the wait
    // Late, but it still runs, on its own shared state.
    QCOMPARE(queue.drain(), 1);
    QCOMPARE(*hits, 1);
}

void TstDevDriver::closeDropsPendingAndRefusesNew()
{
    auto queue = std::make_shared<DevJobQueue>();
    std::atomic<bool> result{true};
    QElapsedTimer timer;
    QThread *caller = QThread::create([queue, &result] { result = queue->call([] {}, 5000); });
    caller->start();
    // Waits until the other thread's call is queued and blocking before the queue is closed.
    QTRY_COMPARE(queue->pending(), 1);
    timer.start();
    // Closing wakes the blocked caller with false, drops its pending job and refuses any later
    // post or call.
    queue->close();
    caller->wait();
    delete caller;
    QVERIFY(!result);
    QVERIFY(timer.elapsed() < 4000); // not the caller's 5000 ms
    QVERIFY(!queue->post([] {}));
    QVERIFY(!queue->call([] {}, 10));
    QCOMPARE(queue->pending(), 0);
}

void TstDevDriver::callOnOwnerThreadRunsAtOnce()
{
    DevJobQueue queue;
    queue.setOwnerThread(QThread::currentThread());
    int hits = 0;
    // On its owner thread, call() runs the job at once instead of queueing it, even with a zero
    // time-out. Queueing there would leave it waiting for a drain that only this thread could do.
    QVERIFY(queue.call([&hits] { ++hits; }, 0));
    QCOMPARE(hits, 1);
}

void TstDevDriver::driverEndClosesItsQueue()
{
    std::shared_ptr<DevJobQueue> queue;
    {
        OpenDriver driver;
        // The shared pointer keeps the queue alive after the driver is gone, so the test can see
        // that the destructor closed it.
        queue = driver.jobQueue();
        QVERIFY(queue->post([] {}));
    }
    QVERIFY(queue->isClosed());
    QVERIFY(!queue->post([] {}));
}

void TstDevDriver::guiCallsFromTheBoardThread()
{
    OpenDriver driver;
    std::atomic<quint8> stop{0};
    driver.setStopFlag(&stop);
    std::atomic<int> result{-1};
    Qt::HANDLE ranOn = nullptr;
    // From a board thread, runOnGuiThread() hands the job to this thread's event loop and returns
    // 1 once the job has run. QTRY_COMPARE processes events while it waits, which lets that
    // happen.
    QThread *board = QThread::create([&] { result = driver.runOnGuiThread([&ranOn] { ranOn = QThread::currentThreadId(); }); });
    board->start();
    QTRY_COMPARE(result.load(), 1);
    board->wait();
    delete board;
    QCOMPARE(ranOn, QThread::currentThreadId());

    // The GUI thread is busy waiting for the board (a stop): the call gives up
    // at once, and the job runs once the GUI thread gets back to its events.
    bool ran = false;
    result = -1;
    // The stop flag stands for a GUI thread busy stopping the board. The call returns 0 without
    // waiting, yet the job stays posted and runs on the next events, which QTRY_VERIFY processes.
    stop = 1;
    board = QThread::create([&] { result = driver.runOnGuiThread([&ran] { ran = true; }); });
    QElapsedTimer timer;
    timer.start();
    board->start();
    board->wait();
    delete board;
    QVERIFY(timer.elapsed() < 5000); // it did not wait for the busy GUI thread
    QCOMPARE(result.load(), 0);
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
}

void TstDevDriver::modelTable_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("transport");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("bus");
    const int usb = DevModelTable::Usb, serial = DevModelTable::Serial, tcp = DevModelTable::Tcp,
              udp = DevModelTable::Udp, bus = DevModelTable::Bus;
    QTest::newRow("Quelt over USB, bus master") << 1 << 3 << 1 << 0 << usb << true << true;
    QTest::newRow("Quelt over TCP") << 1 << 3 << 1 << 0 << tcp << false << false;
    QTest::newRow("Brimmet behind a bus") << 1 << 4 << 1 << 0 << bus << true << false;
    QTest::newRow("Brimmet over UDP") << 1 << 4 << 1 << 0 << udp << false << false;
    QTest::newRow("Norva over TCP, bus master") << 1 << 2 << 2 << 0 << tcp << true << true;
    QTest::newRow("Norva over serial") << 1 << 2 << 2 << 0 << serial << false << false;
    QTest::newRow("Ondrel 1.0 over serial") << 1 << 5 << 1 << 0 << serial << true << false;
    QTest::newRow("Ondrel 2.0 over UDP") << 1 << 5 << 2 << 0 << udp << true << false;
    QTest::newRow("Ondrel 3.0") << 1 << 5 << 3 << 0 << tcp << false << false;
    QTest::newRow("Ondrel 1.1") << 1 << 5 << 1 << 1 << tcp << false << false;
    QTest::newRow("Torvane 4.0 over TCP") << 1 << 1 << 4 << 0 << tcp << true << false;
    QTest::newRow("Torvane 1.0") << 1 << 1 << 1 << 0 << tcp << false << false;
    QTest::newRow("Sornet over serial") << 1 << 8 << 1 << 0 << serial << true << false;
    QTest::newRow("Pelcor over serial") << 1 << 6 << 1 << 0 << serial << false << false;
    QTest::newRow("Pelcor, protocol 2") << 2 << 6 << 1 << 0 << tcp << false << false;
    QTest::newRow("model 0") << 1 << 0 << 0 << 0 << tcp << false << false;
    QTest::newRow("model 9") << 1 << 9 << 1 << 0 << tcp << false << false;
}

void TstDevDriver::modelTable()
{
    QFETCH(int, protocol);
    QFETCH(int, model);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, transport);
    QFETCH(bool, accepted);
    QFETCH(bool, bus);
    // Starts at true, so rows that expect false prove that accepts() writes the flag instead of
    // leaving it alone.
    bool busMaster = true;
    QCOMPARE(DevModelTable::accepts(pack(quint16(protocol), quint16(model), quint8(major), quint8(minor)),
                                    DevModelTable::Transport(transport), &busMaster),
             accepted);
    QCOMPARE(busMaster, bus);
}

void TstDevDriver::identificationByExchange()
{
    struct Case
    {
        QByteArray replies;
        bool identified;
    };
    // The identity payload is 6 bytes: protocol in byte 0, model in byte 2, major in byte 4 and
    // minor in byte 5.
    const QByteArray presence = replyHeader(1, 1) + 'U';
    const auto identity = [](int protocol, int model, int major, int minor) {
        const char id[6] = {char(protocol), 0, char(model), 0, char(major), char(minor)};
        return replyHeader(1, 6) + QByteArray(id, 6);
    };
    const QList<Case> cases = {
        {presence + identity(1, 6, 1, 0), true},
        {replyHeader(1, 1) + 'T' + identity(1, 6, 1, 0), false},
        {presence + identity(2, 6, 1, 0), false},
        {presence + identity(1, 6, 2, 0), false},
        {presence + identity(1, 3, 1, 0), false},  // a gauge board only behind a bus
        {presence + identity(1, 1, 4, 0), false},  // accepted model with no driver yet
        {presence + replyHeader(0, 6), false},
    };
    for (const Case &c : cases) {
        TreeNode server(nullptr);
        FakePort port(true);
        port.feed(c.replies);
        DevConnection conn(QStringLiteral("T/DevServerNetTcpConn"), &server, 4, DevModelTable::Tcp, 1, false);
        conn.comm()->setPort(DevMultiComm::KindTcp, &port);
        QCOMPARE(conn.identifyByExchange(), c.identified);
        QCOMPARE(conn.driver() != nullptr, c.identified);
    }
    // Each connection deletes the driver it built when it goes out of scope, so none is left
    // alive.
    QCOMPARE(ScriptedDriver::live.load(), 0);
}

void TstDevDriver::tcpForgivesOneFailurePerConnection()
{
    TreeNode server(nullptr);
    DevConnection conn(QStringLiteral("T/DevServerNetTcpConn"), &server, 1, DevModelTable::Tcp, 1, false);
    QVERIFY(conn.identifyFrom(pack(1, 6, 1, 0)));
    auto *driver = ScriptedDriver::last;
    // A result of 3 is a failed step. TCP forgives the first one, and the four good steps after it
    // do not restore the allowance, so the final 3 ends the connection in the failure state.
    driver->results = {3, 1, 1, 1, 1, 3};
    for (int i = 0; i < 5; ++i)
        QVERIFY(conn.step());
    QVERIFY(!conn.step());
    QCOMPARE(driver->state(), quint8(3));
    conn.close();
    QCOMPARE(ScriptedDriver::live.load(), 0);
}

void TstDevDriver::udpForgivesThreeInARow()
{
    TreeNode server(nullptr);
    DevConnection conn(QStringLiteral("T/DevServerNetUdpConn"), &server, 1, DevModelTable::Udp, 3, true);
    QVERIFY(conn.identifyFrom(pack(1, 6, 1, 0)));
    auto *driver = ScriptedDriver::last;
    // UDP forgives up to three failures in a row, and a good step resets the run. The first two 3s
    // are forgiven, the 1 resets, the next three are forgiven, and the seventh poll, a fourth 3 in
    // a row, ends the connection.
    driver->results = {3, 3, 1, 3, 3, 3, 3};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 6; ++i)
        QVERIFY(conn.step());
    // Five forgiven failures, each after a 100 ms pause.
    QVERIFY(timer.elapsed() >= 500);
    QVERIFY(!conn.step());
    QCOMPARE(driver->polls, 7);
    QCOMPARE(driver->state(), quint8(3));
}

void TstDevDriver::closedResultEndsAtOnce()
{
    TreeNode server(nullptr);
    DevConnection conn(QStringLiteral("T/DevServerNetUdpConn"), &server, 1, DevModelTable::Udp, 3, true);
    QVERIFY(conn.identifyFrom(pack(1, 6, 1, 0)));
    auto *driver = ScriptedDriver::last;
    // Results 0 and 2 keep the connection going, with 2 setting state 2. A result of 4 ends it at
    // once with state 4 and uses none of the three retries.
    driver->results = {0, 2, 4};
    QVERIFY(conn.step());
    QVERIFY(conn.step());
    QCOMPARE(driver->state(), quint8(2));
    QVERIFY(!conn.step());
    QCOMPARE(driver->state(), quint8(4));
    QCOMPARE(conn.retryLeft(), quint8(3));
}

void TstDevDriver::stopEndsTheLoop()
{
    TreeNode server(nullptr);
    std::atomic<quint8> stop{0};
    DevConnection conn(QStringLiteral("T/DevServerNetTcpConn"), &server, 1, DevModelTable::Tcp, 1, false);
    conn.setStopFlag(&stop);
    QVERIFY(conn.identifyFrom(pack(1, 6, 1, 0)));
    QVERIFY(conn.step());
    // With the flag set, step() returns false before polling again, so the driver saw only the
    // first poll.
    stop = 1;
    QVERIFY(!conn.step());
    QCOMPARE(ScriptedDriver::last->polls, 1);
}

void TstDevDriver::jobsAreDrainedBeforeEachPoll()
{
    TreeNode server(nullptr);
    DevConnection conn(QStringLiteral("T/DevServerNetTcpConn"), &server, 1, DevModelTable::Tcp, 1, false);
    QVERIFY(conn.identifyFrom(pack(1, 6, 1, 0)));
    auto *driver = ScriptedDriver::last;
    int pollsSeen = -1;
    // The job records how many polls had happened when it ran. Seeing 0 shows it was drained
    // before the first poll.
    driver->jobQueue()->post([driver, &pollsSeen] { pollsSeen = driver->polls; });
    QVERIFY(conn.step());
    QCOMPARE(pollsSeen, 0);
    // Taken before close() so the queue can still be inspected after the connection drops its
    // driver.
    auto queue = driver->jobQueue();
    conn.close();
    QVERIFY(queue->isClosed());
}

QTEST_GUILESS_MAIN(TstDevDriver)
#include "tst_devdriver.moc"
