// boardemu -t usb: the emulated board as a simulated HID device, seen through
// the simulated form of the HID layer as the service sees it.
#include "platform/HidBackend.h"
#include "support/BoardTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <poll.h>

namespace {

// With --report-size, the report length becomes that size plus one for the id, as in
// deviceOptions: 30 gives 31.
constexpr int ReportSize = 65;   // report id and 64 bytes

// One request header as the host sends it, in a whole output report.
QByteArray request(const QByteArray &header, const QByteArray &payload = {})
{
    // Byte 0, the report id, stays zero. A six-byte header, as every caller passes, fills bytes 1
    // to 6, and the payload starts at 7. A 58-byte payload therefore ends exactly at 65.
    QByteArray report(ReportSize, '\0');
    report.replace(1, header.size(), header);
    report.replace(7, payload.size(), payload);
    return report;
}

// One exchange: the reply report, or what the read gave as text.
QByteArray exchange(HidHandle *handle, const QByteArray &report, int *length = nullptr)
{
    // The write gets 1 s and the read 5 s. A failure returns text in place of bytes, so a QCOMPARE
    // against expected bytes shows which step failed.
    const auto *out = reinterpret_cast<const unsigned char *>(report.constData());
    if (handle->writeReport(out, int(report.size()), 1000) != report.size())
        return "write failed";
    unsigned char in[256] = {};
    // The raw count, negative on failure, goes to *length so tests can check the reply size apart
    // from its bytes.
    const int n = handle->readReport(in, sizeof in, 5000);
    if (length)
        *length = n;
    return n < 0 ? QByteArray("read failed") : QByteArray(reinterpret_cast<const char *>(in), qMin(n, 256));
}

// Polls the monitor's descriptor in 20 ms slices until want events have arrived or timeoutMs has
// passed. takeEvents may return more than one event at a time, so tests compare the size to catch
// extra events.
QList<HidEvent> waitEvents(HidMonitor *monitor, int want, int timeoutMs = 5000)
{
    QList<HidEvent> events;
    QElapsedTimer timer;
    timer.start();
    while (events.size() < want && timer.elapsed() < timeoutMs) {
        pollfd p {monitor->descriptor(), POLLIN, 0};
        if (::poll(&p, 1, 20) > 0)
            events += monitor->takeEvents();
    }
    return events;
}

} // namespace

class TstBoardemuUsb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void plugUnplugAndPlugAgain();
    void deviceOptions_data();
    void deviceOptions();
    void staleDeviceIsTakenOverLiveOneIsNot();

private:
    // Each board gets the test's temporary folder as its HID folder and the given name, so its
    // device appears as that folder plus "/" plus the name.
    QStringList usbArgs(const QString &name) const
    {
        return {QStringLiteral("-t"), QStringLiteral("usb"), QStringLiteral("--hid-dir"), m_dir->path(),
                QStringLiteral("--hid-name"), name, QStringLiteral("--reconnect"), QStringLiteral("-1")};
    }

    // init gives each test a fresh folder and backend, and cleanup drops them.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HidBackend> m_hid;
};

void TstBoardemuUsb::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The simulated backend watches the same folder the board program writes its devices into.
    m_hid = HidBackend::createSimulated(m_dir->path());
}

void TstBoardemuUsb::cleanup()
{
    // The backend goes before the folder it watches, the reverse of the order in init.
    m_hid.reset();
    m_dir.reset();
}

void TstBoardemuUsb::plugUnplugAndPlugAgain()
{
    std::unique_ptr<HidMonitor> monitor = m_hid->monitor();
    QVERIFY(monitor);
    BoardTest::BoardProgram board;
    QVERIFY(board.start(usbArgs(QStringLiteral("ondrel-1"))
                        + QStringList{QStringLiteral("--model"), QStringLiteral("ondrel")}));
    // The board must print this path, list it as the only device and raise exactly one Added event
    // for it.
    const QString path = m_dir->path() + QStringLiteral("/ondrel-1");
    QVERIFY(board.process().output().contains(QStringLiteral("usb device ") + path));
    QCOMPARE(m_hid->devicePaths(), QStringList{path});
    const QList<HidEvent> arrived = waitEvents(monitor.get(), 1);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived[0].kind, HidEvent::Added);
    QCOMPARE(arrived[0].path, path);

    std::unique_ptr<HidHandle> handle = m_hid->open(path);
    QVERIFY(handle);
    HidAttributes attributes;
    QVERIFY(handle->attributes(&attributes));
    // These are the attributes a board gives without --vid, --pid or --product.
    QCOMPARE(attributes.vendorId, quint16(0x04D8));
    QCOMPARE(attributes.productId, quint16(0xF000));
    QCOMPARE(attributes.version, quint16(0x0100));
    QCOMPARE(attributes.manufacturer, QStringLiteral("Velmora"));
    QCOMPARE(attributes.product, QStringLiteral("Velmora Ondrel"));

    // Presence and identity, each one 64-byte report with report id 0 each way.
    int length = 0;
    QByteArray reply = exchange(handle.get(), request(QByteArray::fromHex("010000000001")), &length);
    // The reply is a whole report including its id byte, and everything after its first eight
    // bytes is zero.
    QCOMPARE(length, ReportSize);
    QCOMPARE(reply.left(8), QByteArray::fromHex("0001000000010155"));
    QCOMPARE(reply.mid(8), QByteArray(ReportSize - 8, '\0'));
    reply = exchange(handle.get(), request(QByteArray::fromHex("020000000006")));
    // Bytes 1 to 6 of a reply carry its header, so the payload is read from byte 7.
    QCOMPARE(reply.mid(7, 6), QByteArray::fromHex("010005000100"));
    // A write: the pack test block, accepted with no payload back.
    reply = exchange(handle.get(), request(QByteArray::fromHex("05000000003a"), QByteArray(58, '\x07')));
    // Only the last two of the six header bytes are checked.
    QCOMPARE(reply.mid(1, 6).right(2), QByteArray::fromHex("0100"));

    // After unplug, the device leaves the folder: the handle opened before fails its next read and
    // a new open is refused.
    QCOMPARE(board.send({QStringLiteral("unplug")}), QStringLiteral("ok"));
    const QList<HidEvent> gone = waitEvents(monitor.get(), 1);
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone[0].kind, HidEvent::Removed);
    QCOMPARE(gone[0].path, path);
    unsigned char in[ReportSize];
    QCOMPARE(handle->readReport(in, ReportSize, 1000), HidHandle::Failed);
    QVERIFY(m_hid->devicePaths().isEmpty());
    QVERIFY(!m_hid->open(path));
    QVERIFY(board.send({QStringLiteral("info")}).contains(QStringLiteral("link usb down")));

    // Plugging in again raises a new Added event. The old handle is not reused; a new one is
    // opened, and info then counts two connections.
    QCOMPARE(board.send({QStringLiteral("plug")}), QStringLiteral("ok"));
    const QList<HidEvent> back = waitEvents(monitor.get(), 1);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].kind, HidEvent::Added);
    handle = m_hid->open(path);
    QVERIFY(handle);
    QCOMPARE(exchange(handle.get(), request(QByteArray::fromHex("010000000001"))).mid(7, 1), QByteArray("U"));
    QVERIFY(board.send({QStringLiteral("info")}).contains(QStringLiteral("link usb up local-port 0 connections 2")));

    // Its folder goes with the board.
    board.process().terminate();
    QVERIFY(m_hid->devicePaths().isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TstBoardemuUsb::deviceOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("attributes");
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("reportLength");
    // Each row gives extra board options, whether attributes() succeeds, the product read, and the
    // expected reply length, which is the report size plus one.
    QTest::newRow("keyboard") << QStringList{QStringLiteral("--vid"), QStringLiteral("0x046d"), QStringLiteral("--pid"),
                                             QStringLiteral("0xc31c"), QStringLiteral("--product"),
                                             QStringLiteral("USB Keyboard")}
                              << true << QStringLiteral("USB Keyboard") << ReportSize;
    // Without attributes, attributes() fails and the product stays an empty QString.
    QTest::newRow("no attributes") << QStringList{QStringLiteral("--no-attributes")} << false << QString() << ReportSize;
    QTest::newRow("short reports") << QStringList{QStringLiteral("--report-size"), QStringLiteral("30")} << true
                                   << QStringLiteral("Velmora Ondrel") << 31;
    QTest::newRow("long reports") << QStringList{QStringLiteral("--report-size"), QStringLiteral("100")} << true
                                  << QStringLiteral("Velmora Ondrel") << 101;
}

void TstBoardemuUsb::deviceOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, attributes);
    QFETCH(QString, product);
    QFETCH(int, reportLength);
    BoardTest::BoardProgram board;
    QVERIFY(board.start(usbArgs(QStringLiteral("dev")) + args));
    std::unique_ptr<HidHandle> handle = m_hid->open(m_dir->path() + QStringLiteral("/dev"));
    QVERIFY(handle);
    HidAttributes read;
    QCOMPARE(handle->attributes(&read), attributes);
    QCOMPARE(read.product, product);
    int length = 0;
    const QByteArray reply = exchange(handle.get(), request(QByteArray::fromHex("010000000001")), &length);
    QCOMPARE(length, reportLength);
    // Bytes 1 to 7 of the reply are compared with a prefix that is cut short only when the report
    // has fewer than eight bytes. With 31 bytes, min(7, 30) keeps all seven.
    QCOMPARE(reply.mid(1, 7), QByteArray::fromHex("01000000010155").left(qMin(7, reportLength - 1)));
}

// A second board under a live board's name does not take over its device. A third board takes over
// the device a killed board left behind.
void TstBoardemuUsb::staleDeviceIsTakenOverLiveOneIsNot()
{
    BoardTest::BoardProgram first;
    QVERIFY(first.start(usbArgs(QStringLiteral("same"))));
    BoardTest::BoardProgram second;
    QVERIFY(second.start(usbArgs(QStringLiteral("same"))));
    // The second board reports the name as taken and keeps its link down.
    QVERIFY(second.process().waitForOutput(QStringLiteral("plugged in by another board")));
    QVERIFY(second.send({QStringLiteral("info")}).contains(QStringLiteral("link usb down")));
    second.process().terminate();

    // Killed, the first board leaves its folder behind; the next board of that name takes it.
    first.process().kill();
    // The killed board leaves its device folder listed, but the device cannot be opened.
    QCOMPARE(m_hid->devicePaths().size(), 1);
    QVERIFY(!m_hid->open(m_hid->devicePaths().value(0)));
    BoardTest::BoardProgram third;
    QVERIFY(third.start(usbArgs(QStringLiteral("same"))));
    QVERIFY(third.send({QStringLiteral("info")}).contains(QStringLiteral("link usb up")));
    QVERIFY(m_hid->open(m_dir->path() + QStringLiteral("/same")));
}

QTEST_GUILESS_MAIN(TstBoardemuUsb)
#include "tst_boardemu_usb.moc"
