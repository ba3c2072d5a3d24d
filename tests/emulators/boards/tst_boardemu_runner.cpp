/*
 * Runs the emulator as a separate program and talks to it two ways. As the service, it uses a TCP
 * or UDP test peer or the raw end of a pseudo-terminal. As an operator, it uses
 * BoardProgram::send, which returns the program's text reply and can also fill in a return code.
 * Command-line options pick the model, transport, port, serial, resources and faults. The control
 * commands set inputs and encoders, add faults, show state and the request record, drop the line
 * and end the program. The last test passes bad options and expects exit code 2 and a prefixed
 * error line.
 */
#include "emulators/boards/BoardTestPeer.h"
#include "support/BoardTestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The service's end of a serial line, raw.
class LineEnd
{
public:
    // Opens the path read-write without making it the controlling terminal, and switches it to raw
    // mode so bytes pass without echo or line editing. A failed open leaves m_fd at -1, which
    // isOpen reports and the destructor skips.
    explicit LineEnd(const QString &path) : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY))
    {
        termios t {};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &t) == 0) {
            cfmakeraw(&t);
            ::tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~LineEnd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    // Fails the running test unless every byte goes out in one write call.
    void send(const QByteArray &bytes) const { QCOMPARE(::write(m_fd, bytes.constData(), bytes.size()), bytes.size()); }
    // Up to `want` bytes within the time; stops early at a hang-up.
    QByteArray receive(int want, int timeoutMs, bool *hungUp = nullptr) const
    {
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // Polls in 10 ms slices until `want` bytes have arrived or the time runs out. A poll that
        // times out or fails just loops. Each read takes up to 128 bytes, so more than `want` can
        // come back when more is waiting.
        while (out.size() < want && timer.elapsed() < timeoutMs) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char chunk[128];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            // Once poll has returned, a read giving 0 or an error is taken as the far end hanging
            // up.
            if (n <= 0) {
                if (hungUp)
                    *hungUp = true;
                break;
            }
            out.append(chunk, int(n));
        }
        return out;
    }

private:
    int m_fd;
};

} // namespace

class TestBoardEmuRunner : public QObject
{
    Q_OBJECT
private slots:
    void ondrelOverTcpUnderControl();
    void genericBoardOverUdp();
    void sornetOnASerialLine();
    void badArgumentsAreRefused_data();
    void badArgumentsAreRefused();
};

void TestBoardEmuRunner::ondrelOverTcpUnderControl()
{
    TcpPeer peer;
    BoardTest::BoardProgram board;
    QVERIFY(board.start({QStringLiteral("--model"), QStringLiteral("ondrel"), QStringLiteral("-v"),
                         QStringLiteral("2.0"), QStringLiteral("--transport"), QStringLiteral("tcp"),
                         QStringLiteral("--port"), QString::number(peer.port()), QStringLiteral("--serial"),
                         QStringLiteral("01-05-90002"), QStringLiteral("--resources"),
                         QStringLiteral("5:2,10:1,6:1"), QStringLiteral("--fault"),
                         QStringLiteral("refuse cmd=22 count=1")}));
    QVERIFY(peer.accept());
    // Model 5 and version 2.0 appear as the words 1, 5, 2.
    QCOMPARE(peer.read(2, 6).payload, QByteArray::fromHex("010005000200"));
    QCOMPARE(peer.read(22, 56).status(), quint8(0));                    // the fault from the command line
    // count=1 refused only the first read, so this one passes. It carries the three pairs from
    // --resources, then zeros.
    QCOMPARE(peer.read(22, 56).payload.left(8), QByteArray::fromHex("0502 0a01 0601 0000"));
    QCOMPARE(peer.read(21, 58).payload.mid(24, 12), QByteArray("01-05-90002\0", 12));

    int rc = -1;
    // input 1 2 1 sets bit 2 of bank 1, which reads back as 0x04 in byte 1 of the inputs frame.
    QVERIFY(board.send({QStringLiteral("input"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")},
                 &rc).contains(QLatin1String("ok")));
    QCOMPARE(rc, 0);
    QCOMPARE(quint8(peer.read(30, 58).payload[1]), quint8(0x04));
    QVERIFY(board.send({QStringLiteral("encoder"), QStringLiteral("0"), QStringLiteral("-3")}).contains(QLatin1String("ok")));
    // The queued -3 steps arrive with the next encoder read as a signed byte.
    QCOMPARE(qint8(peer.read(32, 58).payload[0]), qint8(-3));

    QVERIFY(peer.write(36, QByteArray::fromHex("01100e")).writeOk());
    // The compass query reports what the peer's 3-byte write set: backlight from byte 0, and
    // 0x0e10 = 3600 as the angle.
    QVERIFY(board.send({QStringLiteral("compass")}).contains(QLatin1String("backlight=1 angle=3600")));
    QVERIFY(board.send({QStringLiteral("last"), QStringLiteral("36")}).contains(QLatin1String("01100e")));

    QVERIFY(board.send({QStringLiteral("fault"), QStringLiteral("silent"), QStringLiteral("cmd=1")}).contains(QLatin1String("ok")));
    // A silent fault sends no reply at all, so nothing arrives within 300 ms.
    QVERIFY(!peer.exchange(requestHeader(1, 1), 300).arrived());

    const QString record = board.send({QStringLiteral("record")});
    // Each record line gives the command, direction, length and outcome. Refused requests add the
    // fault, and accepted writes add their data in hex.
    QVERIFY2(record.contains(QLatin1String("cmd=22 R len=56 refused fault=refuse")), qPrintable(record));
    QVERIFY(record.contains(QLatin1String("cmd=36 W len=3 ok data=01100e")));
    QVERIFY(record.contains(QLatin1String("cmd=1 R len=1 refused fault=silent")));

    // An unknown control command gets an error line and return code 1.
    QVERIFY(board.send({QStringLiteral("nonsense")}, &rc).contains(QLatin1String("error: unknown command")));
    QCOMPARE(rc, 1);

    QVERIFY(board.send({QStringLiteral("quit")}).contains(QLatin1String("ok")));
    // quit must end the program within five seconds with exit code 0.
    QVERIFY(board.process().waitForExit(5000));
    QCOMPARE(board.process().exitCode(), 0);
}

void TestBoardEmuRunner::genericBoardOverUdp()
{
    UdpPeer peer;
    BoardTest::BoardProgram board;
    QVERIFY(board.start({QStringLiteral("--model"), QStringLiteral("torvane"), QStringLiteral("-t"),
                         QStringLiteral("udp"), QStringLiteral("-p"), QString::number(peer.port()),
                         QStringLiteral("--bad-serial")}));
    QByteArray announced;
    // Over UDP the board first sends an announcement to the peer, and its twelve bytes are
    // compared whole.
    QVERIFY(peer.announcement(&announced));
    QCOMPARE(announced, QByteArray::fromHex("020000000106" "010001000400"));
    const PeerReply info = peer.read(25, 36);
    QVERIFY(info.readOk(36));
    // With --bad-serial the serial field has no NUL and contains "../".
    QVERIFY(!info.payload.mid(24).contains('\0'));
    QVERIFY(info.payload.mid(24).contains("../"));
    QCOMPARE(peer.read(3, 1).status(), quint8(0));                      // routed: no slaves, refused at once

    // readdata sets the raw payload the board returns for command 34.
    QVERIFY(board.send({QStringLiteral("readdata"), QStringLiteral("34"), QStringLiteral("0102")}).contains(QLatin1String("ok")));
    QCOMPARE(peer.read(34, 2).payload, QByteArray::fromHex("0102"));
    QVERIFY(board.send({QStringLiteral("announce")}).contains(QLatin1String("ok")));
    QVERIFY(peer.announcement(&announced));
    // There is no quit here, so the test ends the program by terminating it.
    board.process().terminate();
}

void TestBoardEmuRunner::sornetOnASerialLine()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyBoard"));
    BoardTest::BoardProgram board;
    QVERIFY(board.start({QStringLiteral("-m"), QStringLiteral("sornet"), QStringLiteral("-t"),
                         QStringLiteral("serial"), QStringLiteral("--pty"), link, QStringLiteral("--fault"),
                         QStringLiteral("ack cmd=5 count=1")}));
    // The program names the link path in its output before the test opens the line.
    QVERIFY(board.process().output().contains(QStringLiteral("serial on %1").arg(link)));
    LineEnd line(link);
    QVERIFY(line.isOpen());
    line.send(QByteArray::fromHex("010000000001"));
    // A six-byte request header gets a seven-byte reply.
    QCOMPARE(line.receive(7, 2000), QByteArray::fromHex("01000000010155"));

    // A write is acknowledged after its header; the first one here is refused with NAK.
    const QByteArray packHeader = QByteArray::fromHex("05000000003a");
    line.send(packHeader);
    QCOMPARE(line.receive(1, 2000), QByteArray::fromHex("15"));
    line.send(packHeader);
    // count=1 refused only the first header, so the resent one gets 0x06 and the 58-byte payload
    // can follow.
    QCOMPARE(line.receive(1, 2000), QByteArray::fromHex("06"));
    line.send(QByteArray(58, '\x11'));
    const QByteArray reply = line.receive(6, 2000);
    // Only the reply's length, a non-zero byte 4 and a zero byte 5 are checked.
    QCOMPARE(reply.size(), 6);
    QVERIFY(reply[4] != 0);
    QCOMPARE(reply[5], '\0');
    QVERIFY(board.send({QStringLiteral("record")}).contains(QLatin1String("fault=ack")));

    // The board hangs up: the line's far end sees it.
    QVERIFY(board.send({QStringLiteral("drop")}).contains(QLatin1String("ok")));
    bool hungUp = false;
    // The read is expected to fail within two seconds rather than to bring data.
    line.receive(1, 2000, &hungUp);
    QVERIFY(hungUp);
    board.process().terminate();
}

void TestBoardEmuRunner::badArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown model") << QStringList{QStringLiteral("--model"), QStringLiteral("nosuch")};
    QTest::newRow("bad transport") << QStringList{QStringLiteral("-t"), QStringLiteral("pigeon")};
    QTest::newRow("usb without a folder") << QStringList{QStringLiteral("-t"), QStringLiteral("usb"),
                                                         QStringLiteral("--hid-dir"), QString()};
    QTest::newRow("usb device name with a slash") << QStringList{QStringLiteral("-t"), QStringLiteral("usb"),
                                                                 QStringLiteral("--hid-name"), QStringLiteral("../x")};
    QTest::newRow("bad resources") << QStringList{QStringLiteral("-r"), QStringLiteral("4")};
    // With norva, even a well-formed list such as 4:1 is refused.
    QTest::newRow("resources of another model") << QStringList{QStringLiteral("-m"), QStringLiteral("norva"),
                                                               QStringLiteral("-r"), QStringLiteral("4:1")};
    QTest::newRow("bad fault") << QStringList{QStringLiteral("--fault"), QStringLiteral("explode")};
    QTest::newRow("bad version") << QStringList{QStringLiteral("-v"), QStringLiteral("x.1")};
}

void TestBoardEmuRunner::badArgumentsAreRefused()
{
    QFETCH(QStringList, args);
    ChildProcess p;
    // Each row gets --no-stdin appended. With bad options the program must exit on its own within
    // five seconds, with code 2 and an error line starting with "boardemu: ".
    QVERIFY(p.start(BoardTest::BoardProgram::builtProgram(), args + QStringList{QStringLiteral("--no-stdin")}));
    QVERIFY(p.waitForExit(5000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.output().startsWith(QLatin1String("boardemu: ")));
}

QTEST_GUILESS_MAIN(TestBoardEmuRunner)
#include "tst_boardemu_runner.moc"
