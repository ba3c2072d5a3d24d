// The USB HID transport and its hot-plug watcher on the simulated HID layer,
// with emulated boards (and a keyboard) as the devices; the hidraw form is run
// on this machine, which has no HID devices.
#include "support/BoardTestSupport.h"
#include "UsbTestBoards.h"

#include "platform/HidBackend.h"
#include "service/devices/DevMultiComm.h"
#include "service/devices/UsbDevice.h"
#include "service/devices/UsbHotplug.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {

// Builds a 64-byte output report: replace() overwrites the first six bytes with a fixed prefix and
// leaves the other 58 zero, so the frame is exactly one report long.
QByteArray presenceRequest()
{
    QByteArray frame(64, '\0');
    frame.replace(0, 6, QByteArray::fromHex("010000000001"));
    return frame;
}

// One-line summary to compare against expected strings: the path's file name only (so the
// temporary directory does not matter), vendor, product and version as four zero-padded hex
// digits, then manufacturer and product in quotes; ids 0 and empty strings give "0000:0000 0000 ''
// ''".
QString describe(const UsbDevice *d)
{
    return QStringLiteral("%1 %2:%3 %4 '%5' '%6'")
        .arg(QFileInfo(d->path()).fileName())
        .arg(d->vendorId(), 4, 16, QLatin1Char('0'))
        .arg(d->productId(), 4, 16, QLatin1Char('0'))
        .arg(d->versionNumber(), 4, 16, QLatin1Char('0'))
        .arg(d->manufacturer(), d->product());
}

} // namespace

class TstUsbDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void enumeration_data();
    void enumeration();
    void transfers();
    void malformedReports_data();
    void malformedReports();
    void stopEndsAWaitingRead();
    void hotplug();
    void hidrawFormRuns();

private:
    // Callers treat a null result as a failed plug, hence the QVERIFY around each call.
    EmulatedBoard *plug(const QString &name, const UsbTestBoards::Configure &configure = {})
    {
        return m_boards->plug(name, configure);
    }
    static void unplug(EmulatedBoard *board) { UsbTestBoards::unplug(board); }
    QString path(const QString &name) const { return m_boards->path(name); }

    // Root of the simulated HID layer; every emulated device is an entry under it, and
    // VE_TEST_HID_SIM_DIR points the backend here.
    QTemporaryDir m_dir;
    // Collects log lines so tests can count messages; cleared after each test.
    std::unique_ptr<DevLogCapture> m_log;
    std::unique_ptr<UsbTestBoards> m_boards;
};

void TstUsbDevice::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before the first HidBackend::instance() call below, which this test expects to have
    // picked the simulated backend.
    qputenv("VE_TEST_HID_SIM_DIR", QFile::encodeName(m_dir.path()));
    QVERIFY(HidBackend::instance()->name().startsWith(QStringLiteral("simulated")));
    m_log = std::make_unique<DevLogCapture>();
    m_boards = std::make_unique<UsbTestBoards>(m_dir.path(), quint16(5), QStringLiteral("Velmora Ondrel"));
}

void TstUsbDevice::cleanup()
{
    m_boards->clear();
    m_log->clear();
    // QTRY_VERIFY polls because the paths may disappear only after clear() returns; each test then
    // starts with no devices listed.
    QTRY_VERIFY(HidBackend::instance()->devicePaths().isEmpty());
}

void TstUsbDevice::enumeration_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QStringList>("expected");
    const QString a = QStringLiteral("a-board 04d8:f000 0100 'Velmora' 'Velmora Ondrel'");
    const QString b = QStringLiteral("b-board 04d8:f000 0100 'Velmora' 'Velmora Ondrel'");
    const QString keyboard = QStringLiteral("c-keyboard 046d:c31c 0110 'Logi' 'USB Keyboard'");
    const QString mute = QStringLiteral("d-mute 0000:0000 0000 '' ''");
    // Vendor and product both 0 means no filter; the expected order is by name, not by the order
    // the boards are plugged in.
    QTest::newRow("no filter") << 0 << 0 << QStringList{a, b, keyboard, mute};
    QTest::newRow("boards") << 0x04D8 << 0xF000 << QStringList{a, b};
    // A product of 0 filters on the vendor alone.
    QTest::newRow("vendor only") << 0x046D << 0 << QStringList{keyboard};
    // A vendor no device has gives an empty list, not an error.
    QTest::newRow("nothing matches") << 0x1234 << 0 << QStringList();
}

void TstUsbDevice::enumeration()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QStringList, expected);
    // b-board goes in before a-board so the comparison checks name order rather than plug order.
    QVERIFY(plug(QStringLiteral("b-board")));
    QVERIFY(plug(QStringLiteral("a-board")));
    QVERIFY(plug(QStringLiteral("c-keyboard"), [](EmulatedBoard::Options &o) {
        o.usb.vendorId = 0x046D;
        o.usb.productId = 0xC31C;
        o.usb.version = 0x0110;
        o.usb.manufacturer = QStringLiteral("Logi");
        o.usb.product = QStringLiteral("USB Keyboard");
    }));
    // Opens, but its attributes cannot be read: ids 0, strings empty.
    QVERIFY(plug(QStringLiteral("d-mute"), [](EmulatedBoard::Options &o) { o.usb.attributes = false; }));
    // Not devices: a folder without a report socket, a file, one being made.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("e-notes")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral(".f-board.new")));
    QFile file(path(QStringLiteral("g.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // The returned devices are heap objects the caller owns, hence qDeleteAll below.
    const QList<UsbDevice *> devices = UsbHotplug::enumerate(quint16(vendor), quint16(product));
    QStringList seen;
    for (UsbDevice *d : devices) {
        seen.append(describe(d));
        QVERIFY(!d->isOpen());   // probed and closed again
    }
    // Deleted before QCOMPARE, which returns from the test on a mismatch.
    qDeleteAll(devices);
    QCOMPARE(seen, expected);
    // The non-device entries are removed by hand so they do not remain in the shared directory for
    // later tests.
    QDir(path(QStringLiteral("e-notes"))).removeRecursively();
    QDir(path(QStringLiteral(".f-board.new"))).removeRecursively();
    QFile::remove(path(QStringLiteral("g.txt")));
}

void TstUsbDevice::transfers()
{
    EmulatedBoard *board = plug(QStringLiteral("board"));
    QVERIFY(board);
    UsbDevice device(path(QStringLiteral("board")));
    // Larger than a report, so the bytes past 64 can be checked as untouched.
    char in[200];
    const QByteArray request = presenceRequest();

    // Never opened: nothing moves.
    QCOMPARE(device.read(in, 64), qint64(0));
    QCOMPARE(device.write(request.constData(), 64), qint64(0));
    // The board saw no request at all.
    QCOMPARE(board->engine()->requestCount(), quint32(0));

    // 65 bytes out with report id 0 give 64; a read gives the 64 of the reply.
    QVERIFY(device.open());
    QCOMPARE(device.write(request.constData(), 64), qint64(64));
    QCOMPARE(device.lastWriteCount(), quint32(65));
    // Filled with 'z' so any byte written past the report shows in the check below.
    std::memset(in, 'z', sizeof in);
    // Asking for 200 bytes still yields 64: the read hands back one report's data.
    QCOMPARE(device.read(in, sizeof in), qint64(64));
    QCOMPARE(device.lastReadCount(), quint32(65));
    // The reply is checked only on its first seven bytes against a fixed prefix.
    QCOMPARE(QByteArray(in, 7), QByteArray::fromHex("01000000010155"));
    QCOMPARE(QByteArray(in + 64, int(sizeof in) - 64), QByteArray(int(sizeof in) - 64, 'z'));   // never past 64
    QCOMPARE(board->engine()->requests().value(0).command, quint8(1));

    // More than a report from the caller: only the report's 64 bytes leave.
    const QByteArray longer = presenceRequest() + QByteArray(36, '\xff');
    QCOMPARE(device.write(longer.constData(), longer.size()), qint64(64));
    QCOMPARE(device.read(in, 64), qint64(64));
    QCOMPARE(in[6], char(0x55));

    // Through the board exchange: every exchange moves 64 bytes each way.
    DevMultiComm comm;
    comm.setUsbDevice(&device);
    int counted = 0;
    // The exchange adds the bytes it moves to this int.
    comm.setByteCounter(&counted);
    char identity[6] = {};
    QVERIFY(comm.read(2, identity, 6));
    QCOMPARE(QByteArray(identity, 6), board->engine()->packInfo());
    // 128 = one 64-byte write plus one 64-byte read for the single exchange made by read().
    QCOMPARE(counted, 128);

    // Unplugged: the transfers fail.
    unplug(board);
    // Waits until the backend no longer lists the path, so the transfers below meet a vanished
    // device.
    QTRY_VERIFY(HidBackend::instance()->devicePaths().isEmpty());
    // -1 marks failure, distinct from the 0 a never-opened device returns.
    QCOMPARE(device.write(request.constData(), 64), qint64(-1));
    QCOMPARE(device.read(in, 64), qint64(-1));
    QVERIFY(!device.open());
    QVERIFY(!device.probe());
    device.close();
    // After close() a read is back to the never-opened result 0, not -1.
    QCOMPARE(device.read(in, 64), qint64(0));
}

void TstUsbDevice::malformedReports_data()
{
    QTest::addColumn<int>("reportSize");
    QTest::newRow("short") << 30;
    QTest::newRow("long") << 100;
    // 0 leaves a report of the id byte alone.
    QTest::newRow("id byte only") << 0;
}

void TstUsbDevice::malformedReports()
{
    QFETCH(int, reportSize);
    QVERIFY(plug(QStringLiteral("odd"), [reportSize](EmulatedBoard::Options &o) { o.usb.reportSize = reportSize; }));
    UsbDevice device(path(QStringLiteral("odd")));
    QVERIFY(device.open());
    const QByteArray request = presenceRequest();
    char in[64];
    std::memset(in, 'z', sizeof in);
    // Three rounds: each read of a wrong-sized report fails with -1, yet only one log line may
    // result.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(device.write(request.constData(), 64), qint64(64));
        QCOMPARE(device.read(in, 64), qint64(-1));
    }
    // Still all 'z': a dropped report writes nothing into the caller's buffer.
    QCOMPARE(QByteArray(in, 64), QByteArray(64, 'z'));
    // One line for the three, then the device goes on as it was.
    QCOMPARE(m_log->count(QStringLiteral("# UsbDevice, input report of %1 bytes dropped").arg(reportSize)), 1);
    // Exactly one line in all, so nothing else was logged either.
    QCOMPARE(m_log->lines().size(), 1);
    QVERIFY(device.isOpen());
    // Waiting, such a report is passed over as a dropped one, not a failure.
    QCOMPARE(device.write(request.constData(), 64), qint64(64));
    qint64 got = 0;
    // readNow returns 0 while nothing has arrived, so the wait polls until it returns anything
    // else.
    QVERIFY(QTest::qWaitFor([&] { return (got = device.readNow(in, 64)) != 0; }));
    QCOMPARE(got, qint64(-2));
    // The dropped report was consumed; nothing is left to read.
    QCOMPARE(device.readNow(in, 64), qint64(0));
    QCOMPARE(QByteArray(in, 64), QByteArray(64, 'z'));
    QVERIFY(device.isOpen());
}

void TstUsbDevice::stopEndsAWaitingRead()
{
    EmulatedBoard *board = plug(QStringLiteral("silent"));
    QVERIFY(board);
    // The Silent fault keeps the board from replying, so the read below would wait indefinitely
    // without the stop flag.
    BoardFault silent;
    silent.kind = BoardFault::Silent;
    silent.count = 0;
    board->engine()->addFault(silent);
    UsbDevice device(path(QStringLiteral("silent")));
    // Atomic because the stopper thread writes it while the device's read is waiting.
    std::atomic<quint8> stop {0};
    device.setStopFlag(&stop);
    QVERIFY(device.open());
    const QByteArray request = presenceRequest();
    QCOMPARE(device.write(request.constData(), 64), qint64(64));
    std::thread stopper([&stop] {
        // 300 ms gives the read time to start waiting before the stop is raised.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.store(1);
    });
    QElapsedTimer timer;
    timer.start();
    char in[64];
    QCOMPARE(device.read(in, 64), qint64(-1));   // without the stop: for ever
    stopper.join();
    // Between 250 and 800 ms: the read ended because of the stop at about 300 ms, neither at once
    // nor much later.
    QVERIFY2(timer.elapsed() >= 250 && timer.elapsed() < 800, qPrintable(QString::number(timer.elapsed())));
}

void TstUsbDevice::hotplug()
{
    // The keyboard is present before the watcher exists, so it must give no arrival, only a
    // removal later.
    EmulatedBoard *keyboard = plug(QStringLiteral("keyboard"), [](EmulatedBoard::Options &o) {
        o.usb.vendorId = 0x046D;
        o.usb.productId = 0xC31C;
        o.usb.product = QStringLiteral("USB Keyboard");
    });
    QVERIFY(keyboard);
    UsbHotplug watcher;
    QVERIFY(watcher.isWatching());
    QSignalSpy arrivals(&watcher, &UsbHotplug::arrival);
    QSignalSpy removals(&watcher, &UsbHotplug::removed);

    // A board arrives probed (and closed), whatever its ids.
    EmulatedBoard *board = plug(QStringLiteral("board"));
    QVERIFY(board);
    QVERIFY(plug(QStringLiteral("mute"), [](EmulatedBoard::Options &o) { o.usb.attributes = false; }));
    // 2, not 3: the keyboard was already there when watching began.
    QTRY_COMPARE(arrivals.size(), 2);
    QStringList seen;
    for (const QList<QVariant> &args : std::as_const(arrivals)) {
        // Each arrival carries a UsbDevice pointer the receiver owns; unique_ptr deletes it after
        // the checks.
        std::unique_ptr<UsbDevice> device(args.at(0).value<UsbDevice *>());
        QVERIFY(!device->isOpen());
        seen.append(describe(device.get()));
    }
    QCOMPARE(seen, QStringList({QStringLiteral("board 04d8:f000 0100 'Velmora' 'Velmora Ondrel'"),
                                QStringLiteral("mute 0000:0000 0000 '' ''")}));
    QCOMPARE(removals.size(), 0);

    // The keyboard unplugged: a removal, and nothing else.
    unplug(keyboard);
    QTRY_COMPARE(removals.size(), 1);

    // Something that is no HID device: one line, no signal.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("not-hid")));
    QTRY_COMPARE(m_log->count(QStringLiteral("# UsbHotplug, event for a path that is not a HID device: ")
                              + path(QStringLiteral("not-hid"))), 1);
    QVERIFY(QDir(path(QStringLiteral("not-hid"))).removeRecursively());
    // The folder's removal logs the same kind of line, so the shorter text is counted twice.
    QTRY_COMPARE(m_log->count(QStringLiteral("not a HID device")), 2);
    // An extra 100 ms so a late, unwanted signal would still be counted.
    QTest::qWait(100);
    QCOMPARE(arrivals.size(), 2);
    QCOMPARE(removals.size(), 1);
    QCOMPARE(m_log->lines().size(), 2);
}

void TstUsbDevice::hidrawFormRuns()
{
    // Built directly, since instance() in this process is the simulated backend.
    std::unique_ptr<HidBackend> hidraw = HidBackend::createHidraw();
    QCOMPARE(hidraw->name(), QStringLiteral("hidraw"));
    const QStringList present = hidraw->devicePaths();   // none on this machine; any other is fine too
    for (const QString &p : present)
        QVERIFY(p.startsWith(QStringLiteral("/dev/")));
    // A path that does not exist must fail to open.
    QVERIFY(!hidraw->open(QStringLiteral("/dev/hidraw-none")));
    // monitor() may return null; then only the checks above run.
    if (std::unique_ptr<HidMonitor> monitor = hidraw->monitor()) {
        QVERIFY(monitor->descriptor() >= 0);
        QElapsedTimer timer;
        timer.start();
        // With no events pending, takeEvents must return promptly, under 500 ms.
        monitor->takeEvents();
        QVERIFY(timer.elapsed() < 500);
    }
}

QTEST_GUILESS_MAIN(TstUsbDevice)
#include "tst_usbdevice.moc"
