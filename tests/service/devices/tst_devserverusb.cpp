// The USB device server on the simulated HID layer, with emulated boards in
// this process as the devices: boards present at start and plugged in later,
// the id filter and the blacklist, one thread per board, removal, faulty
// boards and the stop.
#include "support/BoardTestSupport.h"
#include "TestBoardDriver.h"
#include "TreeRecorder.h"
#include "UsbTestBoards.h"

#include "platform/HidBackend.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevServerUsb.h"
#include "service/devices/Devices.h"
#include "service/devices/UsbDevice.h"
#include "service/devices/UsbHotplug.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Each served board's row is named from this text plus " #" and its connection id, so the third
// board served shows as "TestBoard v1.00 #3"; waitForRow and the tree lookups build names this
// way.
const QString BoardName = QStringLiteral("TestBoard v1.00");
// startServer's parent path with "/DevServerUsb" added; the server's own log lines begin with it,
// so the whole-line checks below depend on both strings agreeing.
const QString ServerPath = QStringLiteral("Velmora/Services/Devices/DevServerUsb");
// The blacklist entry set in initTestCase. The boards p0 and p1 report it with a trailing blank,
// and the tests expect the server to match it anyway and to log the name without the blank.
const QString Blacklisted = QStringLiteral("Velmora Programmer");

// Gives a board different vendor and product ids and a keyboard product name. The server is
// expected to log such a device's arrival and never open it.
void keyboard(EmulatedBoard::Options &o)
{
    o.usb.vendorId = 0x046D;
    o.usb.productId = 0xC31C;
    o.usb.product = QStringLiteral("USB Keyboard");
}

} // namespace

// Each test gets a fresh log capture, tree recorder and root node from init. The emulated-board
// factory is made once in initTestCase and shared, and cleanup empties it after every test.
class TstDevServerUsb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boardsAtStartAndPluggedInLater();
    void unplugEndsOnlyThatBoard();
    void faultyBoardsNeverStallTheOthers_data();
    void faultyBoardsNeverStallTheOthers();
    void deviceGoneBeforeItsOpen();
    void devicesStartsUsbLastAndStopsItFirst();

private:
    // Passes through to the shared factory; the tests wrap each call in QVERIFY because a failed
    // plug returns null.
    EmulatedBoard *plug(const QString &name, const UsbTestBoards::Configure &configure = {})
    {
        return m_boards->plug(name, configure);
    }
    static void unplug(EmulatedBoard *board) { UsbTestBoards::unplug(board); }
    void startServer();
    // Eight seconds by default, which covers a board's open and its first exchange.
    TreeNode *waitForRow(int id, int timeoutMs = 8000);
    QString path(const QString &name) const { return m_boards->path(name); }

    // Holds the simulated HID layer's files; its path is exported in initTestCase and handed to
    // the board factory.
    QTemporaryDir m_hid;
    std::unique_ptr<DevTestFolder> m_folder;
    std::unique_ptr<DevLogCapture> m_log;
    std::unique_ptr<TreeRecorder> m_tree;
    std::unique_ptr<TreeNode> m_root;
    std::unique_ptr<DevServerUsb> m_server;
    std::unique_ptr<UsbTestBoards> m_boards;
};

void TstDevServerUsb::initTestCase()
{
    QVERIFY(m_hid.isValid());
    // Exported before any server or board exists, so every later HID use in this process finds the
    // simulated directory.
    qputenv("VE_TEST_HID_SIM_DIR", QFile::encodeName(m_hid.path()));
    m_folder = std::make_unique<DevTestFolder>();
    // Built once per run, on first use.
    Config::instance()->setString(QStringLiteral("DevServerUsb.Blacklist"), QStringLiteral("Other |") + Blacklisted);
    // The configured string "Other |" plus Blacklisted splits on the bar into two entries: "Other"
    // with its blank dropped, and Blacklisted.
    QCOMPARE(DevServerUsb::blacklist(), QSet<QString>({QStringLiteral("Other"), Blacklisted}));
    // Opened boards of this model get the test driver, whose live counter cleanup and the tests
    // check for zero.
    DevModelTable::registerFactory(BoardModelPelcor, &TestBoardDriver::make);
    Config::instance()->setInt(QStringLiteral("packTest.flags.enable"), 0);
    // The product name given here is the one the arrival line in deviceGoneBeforeItsOpen expects.
    m_boards = std::make_unique<UsbTestBoards>(m_hid.path(), quint16(BoardModelPelcor), QStringLiteral("Velmora Pelcor"));
}

void TstDevServerUsb::init()
{
    // A new capture per test, so every log count starts from zero and sees only this test's lines.
    m_log = std::make_unique<DevLogCapture>();
    m_tree = std::make_unique<TreeRecorder>();
    m_root = std::make_unique<TreeNode>(nullptr);
}

void TstDevServerUsb::cleanup()
{
    // The server goes first so that its connections close while their boards still exist; the
    // boards are removed only after that.
    m_server.reset();
    m_boards->clear();
    // Lets queued events run before checking that no test driver is left alive.
    QCoreApplication::processEvents();
    QCOMPARE(TestBoardDriver::live.load(), 0);
    m_root.reset();
    m_tree.reset();
    m_log.reset();
    // Waits until the simulated backend lists no device, so the next test starts with none.
    QTRY_VERIFY(HidBackend::instance()->devicePaths().isEmpty());
}

void TstDevServerUsb::startServer()
{
    m_server = std::make_unique<DevServerUsb>(QStringLiteral("Velmora/Services/Devices"), m_root.get());
    m_server->start();
    // Later plugs are only seen through the hotplug watcher, so it must already be running.
    QVERIFY(m_server->hotplug() && m_server->hotplug()->isWatching());
}

TreeNode *TstDevServerUsb::waitForRow(int id, int timeoutMs)
{
    // For id 2 this gives "TestBoard v1.00 #2".
    const QString item = QStringLiteral("%1 #%2").arg(BoardName).arg(id);
    QElapsedTimer timer;
    timer.start();
    // Polls every 5 ms and processes events so tree updates from the board threads arrive. A row
    // counts only once its State column reads "On"; on timeout it returns null.
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        TreeNode *row = m_tree->find(m_server->node(), item);
        if (row && m_tree->text(row, TreeColumnState) == QLatin1String("On"))
            return row;
        QThread::msleep(5);
    }
    return nullptr;
}

void TstDevServerUsb::boardsAtStartAndPluggedInLater()
{
    // The ids of the lines holding `text`, in their order.
    const auto ids = [this](const QString &text) {
        QStringList out;
        for (const QString &line : m_log->lines()) {
            if (line.contains(text))
                out.append(line.section(QLatin1Char(':'), -1).remove(QLatin1Char('.')));
        }
        return out;
    };
    // Plugged before the start, these two become ids 1 and 2.
    EmulatedBoard *first = plug(QStringLiteral("b1"));
    EmulatedBoard *second = plug(QStringLiteral("b2"));
    QVERIFY(first && second);
    // Present at start but not served: another vendor's device, a blacklisted
    // product of the board ids (its name with a trailing blank), one whose
    // attributes cannot be read.
    QVERIFY(plug(QStringLiteral("k0"), keyboard));
    QVERIFY(plug(QStringLiteral("p0"), [](EmulatedBoard::Options &o) { o.usb.product = Blacklisted + QLatin1Char(' '); }));
    QVERIFY(plug(QStringLiteral("m0"), [](EmulatedBoard::Options &o) { o.usb.attributes = false; }));
    startServer();
    QCoreApplication::processEvents();
    QCOMPARE(m_tree->text(m_server->node(), TreeColumnItem), QStringLiteral("USB HID"));
    QVERIFY(m_log->contains(ServerPath + QStringLiteral(", start and listening USB devices.")));
    QVERIFY(waitForRow(1));
    QVERIFY(waitForRow(2));
    // Five devices are present, but only the two plain boards may be opened.
    QTRY_COMPARE(m_server->openCount(), 2);
    // The blacklist warning comes only from p0, and the found line only from the two boards.
    QCOMPARE(m_log->count(QStringLiteral("Device in Blacklist '%1'").arg(Blacklisted)), 1);
    QCOMPARE(m_log->count(QStringLiteral("DevServerUsbConn, device found: ")), 2);
    for (EmulatedBoard *b : {first, second})
        QVERIFY(BoardTest::waitCommand(b->engine(), 26));   // identified, its settings read: polled
    QCOMPARE(m_tree->children(m_server->node()).size(), 2);

    // Plugged in later: a keyboard gives its arrival line and nothing else; a
    // blacklisted board its warning; a third board id 3.
    QStringList opened = ids(QStringLiteral("device notification open, id:"));
    // The ids opened so far are kept before the log is cleared, so the counts below see only the
    // later plugs.
    m_log->clear();
    QVERIFY(plug(QStringLiteral("k1"), keyboard));
    QTRY_VERIFY(m_log->contains(ServerPath + QStringLiteral(", arrival, VID:0x046d, PID:0xc31c, Name:USB Keyboard")));
    QVERIFY(plug(QStringLiteral("p1"), [](EmulatedBoard::Options &o) { o.usb.product = Blacklisted + QLatin1Char(' '); }));
    // Still one, because the log was cleared after p0's warning.
    QTRY_COMPARE(m_log->count(QStringLiteral("Device in Blacklist '%1'").arg(Blacklisted)), 1);
    EmulatedBoard *third = plug(QStringLiteral("b3"));
    QVERIFY(third);
    TreeNode *row3 = waitForRow(3);
    QVERIFY(row3);
    QVERIFY(BoardTest::waitCommand(third->engine(), 26));
    QTRY_COMPARE(m_server->openCount(), 3);
    // The arrival lines are those of k1, p1 and b3, but only b3 gets a connection.
    QCOMPARE(m_log->count(QStringLiteral(", arrival, VID:")), 3);
    QCOMPARE(m_log->count(QStringLiteral("DevServerUsbConn, create.")), 1);
    QCOMPARE(m_tree->children(m_server->node()).size(), 3);

    // The stop waits for each board in the order they opened.
    opened += ids(QStringLiteral("device notification open, id:"));
    QCOMPARE(opened.size(), 3);
    m_server->stop();
    // A second stop must add nothing: the stop line stays at one.
    m_server->stop();
    // Forced closes must follow the open order, for example "1", "2", "3".
    QCOMPARE(ids(QStringLiteral("force close device, id:")), opened);
    QCOMPARE(m_log->count(QStringLiteral("stop listening USB devices.")), 1);
    QCOMPARE(m_log->count(QStringLiteral("DevServerUsbConn, device closed: TestBoard v1.00")), 3);
    // Closing for a stop must not produce the notification that an unplug gives.
    QVERIFY(!m_log->contains(QStringLiteral("closed device notification")));
    QCOMPARE(TestBoardDriver::live.load(), 0);
    QCOMPARE(m_tree->children(m_server->node()).size(), 0);
}

void TstDevServerUsb::unplugEndsOnlyThatBoard()
{
    EmulatedBoard *kept = plug(QStringLiteral("kept"));
    EmulatedBoard *pulled = plug(QStringLiteral("pulled"));
    QVERIFY(kept && pulled);
    startServer();
    QVERIFY(waitForRow(1));
    QVERIFY(waitForRow(2));
    QVERIFY(BoardTest::waitCommand(pulled->engine(), 26));
    QTRY_COMPARE(m_server->openCount(), 2);

    // Mid-exchange: the board leaves while it is being polled.
    unplug(pulled);
    // Only the pulled board, id 2, gets the unplug notification and the close line.
    QTRY_VERIFY(m_log->contains(QStringLiteral("closed device notification, id:2.")));
    QCOMPARE(m_log->count(QStringLiteral("device closed: TestBoard v1.00, id:2")), 1);
    QTRY_COMPARE(m_tree->children(m_server->node()).size(), 1);
    QCOMPARE(m_server->openCount(), 1);
    QVERIFY(m_tree->find(m_server->node(), BoardName + QStringLiteral(" #1")));
    // Twenty more requests to the kept board after the unplug show it is still being polled.
    const quint32 mark = kept->engine()->requestCount();
    QVERIFY(BoardTest::waitRequests(kept->engine(), mark + 20));
    QVERIFY(!m_log->contains(QStringLiteral("device closed: TestBoard v1.00, id:1")));

    // Plugged in again: a new connection with the next id, which reads the
    // board's settings again (counted from before the plug, which it may
    // have done before its row shows).
    const quint32 beforePlug = pulled->engine()->requestCount();
    // The same emulated board and engine come back, so requestCount keeps counting from
    // beforePlug.
    UsbTestBoards::plugAgain(pulled);
    // Ids are not reused: the returning board gets 3, not 2.
    QVERIFY(waitForRow(3));
    QTRY_COMPARE(m_server->openCount(), 2);
    QVERIFY(BoardTest::waitCommand(pulled->engine(), 26, beforePlug));
}

void TstDevServerUsb::faultyBoardsNeverStallTheOthers_data()
{
    // A faultKind or faultCommand of -1 means no fault or all commands, and an empty line means no
    // log line is expected.
    QTest::addColumn<int>("reportSize");
    QTest::addColumn<int>("faultKind");
    QTest::addColumn<int>("faultCommand");
    QTest::addColumn<QString>("line");
    const QString dropped = QStringLiteral("# UsbDevice, input report of %1 bytes dropped");
    QTest::newRow("silent from the start") << 64 << int(BoardFault::Silent) << -1 << QString();
    QTest::newRow("silent mid-exchange") << 64 << int(BoardFault::Silent) << 25 << QString();
    QTest::newRow("garbage length bytes") << 64 << int(BoardFault::WrongLength) << -1 << QString();
    QTest::newRow("refuses everything") << 64 << int(BoardFault::Refuse) << -1 << QString();
    // These boards send 30- or 100-byte reports where the plain boards use 64, and the server must
    // log the dropped size exactly once.
    QTest::newRow("short reports") << 30 << -1 << -1 << dropped.arg(30);
    QTest::newRow("long reports") << 100 << -1 << -1 << dropped.arg(100);
}

void TstDevServerUsb::faultyBoardsNeverStallTheOthers()
{
    QFETCH(int, reportSize);
    QFETCH(int, faultKind);
    QFETCH(int, faultCommand);
    QFETCH(QString, line);
    // Listed in name order: the good board is id 1.
    EmulatedBoard *good = plug(QStringLiteral("a-good"));
    EmulatedBoard *bad = plug(QStringLiteral("b-bad"), [reportSize](EmulatedBoard::Options &o) { o.usb.reportSize = reportSize; });
    QVERIFY(good && bad);
    // Rows without a kind test only the report size.
    if (faultKind >= 0) {
        BoardFault f;   // on every request from the first on (of one command, or of all)
        f.kind = BoardFault::Kind(faultKind);
        f.command = faultCommand;
        f.count = 0;
        f.value = 9;
        bad->engine()->addFault(f);
    }
    startServer();
    // Waits until the bad board has received the faulted command, or command 1 when every request
    // is faulted, so the fault is active before the checks.
    QVERIFY(BoardTest::waitCommand(bad->engine(), faultCommand < 0 ? 1 : quint8(faultCommand)));
    QVERIFY(waitForRow(1));
    QVERIFY(BoardTest::waitCommand(good->engine(), 26));
    const quint32 mark = good->engine()->requestCount();
    // Fifty more requests to the good board while the bad one misbehaves show it was not held up.
    QVERIFY(BoardTest::waitRequests(good->engine(), mark + 50));
    if (!line.isEmpty())
        QTRY_COMPARE(m_log->count(line), 1);

    // The stop with the silent board blocked in its read, the other mid-poll.
    QElapsedTimer timer;
    timer.start();
    // The stop must return within 1000 ms even with the silent board blocked in its read.
    m_server->stop();
    const qint64 took = timer.elapsed();
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("stop took %1 ms").arg(took)));
    QCOMPARE(TestBoardDriver::live.load(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(m_tree->children(m_server->node()).size(), 0);
}

void TstDevServerUsb::deviceGoneBeforeItsOpen()
{
    startServer();
    // Plugged after the start, so it arrives through the hotplug watcher.
    EmulatedBoard *board = plug(QStringLiteral("brief"));
    QVERIFY(board);
    QVERIFY(waitForRow(1));
    QTRY_COMPARE(m_server->openCount(), 1);
    // Listed (probed), then gone before the server opens it.
    auto *device = new UsbDevice(path(QStringLiteral("brief")));
    QVERIFY(device->probe());
    unplug(board);
    QTRY_VERIFY(m_log->contains(QStringLiteral("closed device notification, id:1.")));
    m_log->clear();
    m_server->arrival(device);
    // Exactly two lines are expected, the arrival and the failed open, with no row and no open
    // count left behind.
    QCOMPARE(m_log->lines().size(), 2);
    QCOMPARE(m_log->count(ServerPath + QStringLiteral(", arrival, VID:0x04d8, PID:0xf000, Name:Velmora Pelcor")), 1);
    QCOMPARE(m_log->count(ServerPath + QStringLiteral(", device cannot be opened: ") + path(QStringLiteral("brief"))), 1);
    QCoreApplication::processEvents();
    QCOMPARE(m_tree->children(m_server->node()).size(), 0);
    QCOMPARE(m_server->openCount(), 0);
}

void TstDevServerUsb::devicesStartsUsbLastAndStopsItFirst()
{
    Config *config = Config::instance();
    // The TCP and UDP servers that Devices also starts get port 0 and the loopback address before
    // the start.
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    QVERIFY(plug(QStringLiteral("board")));
    Devices devices(QStringLiteral("Velmora/Services"), m_root.get());
    devices.start();
    QVERIFY(devices.usbServer());
    QTRY_COMPARE(devices.usbServer()->openCount(), 1);
    devices.stop();
    const QStringList lines = m_log->lines();
    // Returns the index of the first captured line holding the text, or -1.
    const auto at = [&lines](const QString &text) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(text))
                return i;
        }
        return -1;
    };
    const int serialStart = at(QStringLiteral("DevServerSerial, start and listening"));
    const int usbStart = at(QStringLiteral("DevServerUsb, start and listening"));
    const int usbStop = at(QStringLiteral("DevServerUsb, stop listening"));
    const int serialStop = at(QStringLiteral("DevServerSerial, stop listening"));
    // usbStart > serialStart also proves usbStart was found. Serial starts before USB, USB stops
    // before serial, and a USB board closes before serial stops.
    QVERIFY(serialStart >= 0 && usbStart > serialStart);
    QVERIFY(usbStop > usbStart && serialStop > usbStop);
    QVERIFY(at(QStringLiteral("DevServerUsbConn, device closed")) < serialStop);
}

// Runs without a GUI, on a QCoreApplication, which is all these tests use.
QTEST_GUILESS_MAIN(TstDevServerUsb)
#include "tst_devserverusb.moc"
