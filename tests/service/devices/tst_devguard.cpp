// An exception out of a board's poll is caught by its connection whatever the
// transport: one FATAL line per exception, and the board, the other boards of
// the server and the process go on.
#include "support/BoardTestSupport.h"

#include "emulators/boards/EmulatedBoard.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevDriver.h"
#include "service/devices/DevModelTable.h"
#include "service/devices/DevServerNetTcp.h"
#include "service/devices/DevServerNetUdp.h"
#include "service/devices/Devices.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// The same model number is registered for this test's throwing driver, whichever transport carries
// the board.
constexpr quint16 ThrowerModel = 8;   // served on every transport here
constexpr quint16 OtherModel = 5;

// Asks the board's presence on every poll.
class PresenceDriver : public DevDriver
{
public:
    // Sets the driver's name field to the given text after the base constructor has run.
    PresenceDriver(TreeNode *node, const PackInfo *identity, const QString &driverName) : DevDriver(node, identity)
    {
        name = driverName;
    }
    // Each poll is a single identify exchange; its success or failure is the poll's result.
    int poll(DevMultiComm *comm) override { return identify(comm) ? PollDone : PollFailed; }
    static DevDriver *make(TreeNode *node, const PackInfo *identity)
    {
        // The non-throwing board's driver, named "Other v1.00".
        return new PresenceDriver(node, identity, QStringLiteral("Other v1.00"));
    }
};

// Lets escape what a model's poll might throw, once each, then polls as usual.
class ThrowingDriver : public PresenceDriver
{
public:
    using PresenceDriver::PresenceDriver;
    int poll(DevMultiComm *comm) override
    {
        // m_polls counts calls, so the first three polls throw an int, a char and a
        // std::runtime_error in turn, and every later poll behaves as PresenceDriver's.
        switch (m_polls++) {
        case 0: throw 7;
        case 1: throw 'x';
        case 2: throw std::runtime_error("boom");
        default: return PresenceDriver::poll(comm);
        }
    }
    static DevDriver *make(TreeNode *node, const PackInfo *identity)
    {
        return new ThrowingDriver(node, identity, QStringLiteral("Thrower v1.00"));
    }

private:
    // Kept per driver instance, so each board's driver throws its three exceptions once.
    int m_polls = 0;
};

} // namespace

class TstDevGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exceptionsAreCaughtAlike_data();
    void exceptionsAreCaughtAlike();

private:
    std::unique_ptr<EmulatedBoard> board(quint16 model, EmulatedBoard::Transport transport, quint16 port,
                                         const QString &pty);

    std::unique_ptr<DevTestFolder> m_folder;
    QTemporaryDir m_links;
};

void TstDevGuard::initTestCase()
{
    m_folder = std::make_unique<DevTestFolder>();
    // Set before any Devices object is built, so every row runs with the test timings.
    qputenv("VE_TEST_FAST", "1");
    // The boards answer from a thread of this process: on a loaded machine a reply
    // may come after the serial deadline, and two missed polls end a connection.
    qputenv("VE_TEST_SERIAL_SLACK_MS", "2000");
    // The factories are registered once for all rows, before Devices starts, so it builds these
    // drivers for the two model numbers.
    DevModelTable::registerFactory(ThrowerModel, &ThrowingDriver::make);
    DevModelTable::registerFactory(OtherModel, &PresenceDriver::make);
}

std::unique_ptr<EmulatedBoard> TstDevGuard::board(quint16 model, EmulatedBoard::Transport transport, quint16 port,
                                                  const QString &pty)
{
    EmulatedBoard::Options options;
    options.model = model;
    options.transport = transport;
    options.port = port;
    options.ptyPath = pty;
    // The serial text carries the model number, so the two boards report different serials.
    options.serial = QStringLiteral("GUARD-%1").arg(model);
    auto emulated = std::make_unique<EmulatedBoard>(options);
    emulated->start();
    return emulated;
}

void TstDevGuard::exceptionsAreCaughtAlike_data()
{
    QTest::addColumn<int>("transport");
    QTest::addColumn<QString>("connection");
    // The connection column holds the class name expected in the log tag of that transport.
    QTest::newRow("tcp") << int(EmulatedBoard::Tcp) << "DevServerNetTcpConn";
    QTest::newRow("udp") << int(EmulatedBoard::Udp) << "DevServerNetUdpConn";
    QTest::newRow("serial") << int(EmulatedBoard::Serial) << "DevServerSerialConn";
}

void TstDevGuard::exceptionsAreCaughtAlike()
{
    QFETCH(int, transport);
    QFETCH(QString, connection);
    const auto kind = EmulatedBoard::Transport(transport);
    DevLogCapture log;
    Config *config = Config::instance();
    // Port 0 lets each server bind to any free port on the loopback address; the test reads the
    // port it got from the server.
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), 0);
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    // The pty links sit in the temporary folder, with the process id in their names so two runs do
    // not share them.
    const QString ptyThrower = m_links.filePath(QStringLiteral("throw-%1").arg(QCoreApplication::applicationPid()));
    const QString ptyOther = m_links.filePath(QStringLiteral("other-%1").arg(QCoreApplication::applicationPid()));
    TreeNode root(nullptr);

    std::unique_ptr<EmulatedBoard> thrower, other;
    // For serial the boards must be up and their paths in VE_TEST_SERIAL_PORTS before Devices
    // starts.
    if (kind == EmulatedBoard::Serial) {
        // The serial server probes the ports it is given when it starts.
        thrower = board(ThrowerModel, kind, 0, ptyThrower);
        other = board(OtherModel, kind, 0, ptyOther);
        QVERIFY(thrower->waitUp(2000) && other->waitUp(2000));
        qputenv("VE_TEST_SERIAL_PORTS", (ptyThrower + QLatin1Char(',') + ptyOther).toLocal8Bit());
    } else {
        // Cleared for network rows, so ports set by an earlier serial row are not probed again.
        qputenv("VE_TEST_SERIAL_PORTS", "");
    }
    Devices devices(QStringLiteral("Velmora/Services"), &root);
    devices.start();
    if (kind != EmulatedBoard::Serial) {
        const quint16 port = kind == EmulatedBoard::Tcp ? devices.tcpServer()->listenPort()
                                                        : devices.udpServer()->listenPort();
        // Port 0 here would mean the server was not listening.
        QVERIFY(port != 0);
        thrower = board(ThrowerModel, kind, port, QString());
        other = board(OtherModel, kind, port, QString());
    }

    // Every exception is logged under this tag, which names the connection class of the row's
    // transport.
    const QString tag = QStringLiteral("## Exception ## %1::run()").arg(connection);
    // Waits up to 15 s for the three exceptions of the throwing driver to be logged.
    QTRY_COMPARE_WITH_TIMEOUT(log.count(tag), 3, 15000);
    // The int and char values are logged with the value they carried.
    QCOMPARE(log.count(tag + QStringLiteral(" value '7'.")), 1);
    QCOMPARE(log.count(tag + QStringLiteral(" value 'x'.")), 1);
    // Three FATAL lines in all: one per exception and none for anything else.
    QCOMPARE(log.count(QStringLiteral("[FATAL] ")), 3);

    // Both boards go on being polled, the thrower too.
    const quint32 throwerMark = thrower->engine()->requestCount();
    const quint32 otherMark = other->engine()->requestCount();
    // Twenty more requests on each board show that both are still being polled.
    QVERIFY(BoardTest::waitRequests(thrower->engine(), throwerMark + 20));
    QVERIFY(BoardTest::waitRequests(other->engine(), otherMark + 20));
    QCOMPARE(log.count(QStringLiteral("device closed")), 0);
    // Still three: once past its three throws the driver polls like the other one.
    QCOMPARE(log.count(tag), 3);

    devices.stop();
    // Handles events queued by stop while the devices, boards and root still exist.
    QCoreApplication::processEvents();
}

QTEST_GUILESS_MAIN(TstDevGuard)
#include "tst_devguard.moc"
