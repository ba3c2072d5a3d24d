#include "emulators/boards/BoardTestPeer.h"
#include "support/ChildProcess.h"

#include <QRegularExpression>
#include <QTest>

namespace {

QString runner()
{
    return qEnvironmentVariable("VE_BUILD_DIR") + QStringLiteral("/bin/boardemu");
}

// Starts boardemu and reads the control port it prints.
bool startRunner(ChildProcess &p, const QStringList &args, quint16 *controlPort)
{
    if (!p.start(runner(), args + QStringList{QStringLiteral("--control"), QStringLiteral("0"),
                                              QStringLiteral("--no-stdin")}))
        return false;
    if (!p.waitForOutput(QStringLiteral("boardemu ready"), 5000))
        return false;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("control port (\\d+)")).match(p.output());
    *controlPort = quint16(m.captured(1).toUInt());
    return m.hasMatch();
}

// One control command through the runner's own --send mode.
QString send(quint16 port, const QStringList &command, int *exitCode = nullptr)
{
    ChildProcess p;
    if (!p.start(runner(), QStringList{QStringLiteral("--send"), QString::number(port), QStringLiteral("--")} + command)
        || !p.waitForExit(10000))
        return QStringLiteral("<did not run>");
    if (exitCode)
        *exitCode = p.exitCode();
    return p.output();
}

} // namespace

class TestBoardEmuRunner : public QObject
{
    Q_OBJECT
private slots:
    void ondrelOverTcpUnderControl();
    void genericBoardOverUdp();
    void badArgumentsAreRefused_data();
    void badArgumentsAreRefused();
};

void TestBoardEmuRunner::ondrelOverTcpUnderControl()
{
    TcpPeer peer;
    ChildProcess board;
    quint16 control = 0;
    QVERIFY(startRunner(board, {QStringLiteral("--model"), QStringLiteral("ondrel"), QStringLiteral("-v"),
                                QStringLiteral("2.0"), QStringLiteral("--transport"), QStringLiteral("tcp"),
                                QStringLiteral("--port"), QString::number(peer.port()), QStringLiteral("--serial"),
                                QStringLiteral("01-05-90002"), QStringLiteral("--resources"),
                                QStringLiteral("5:2,10:1,6:1"), QStringLiteral("--fault"),
                                QStringLiteral("refuse cmd=22 count=1")},
                        &control));
    QVERIFY(peer.accept());
    QCOMPARE(peer.read(2, 6).payload, QByteArray::fromHex("010005000200"));
    QCOMPARE(peer.read(22, 56).status(), quint8(0));                    // the fault from the command line
    QCOMPARE(peer.read(22, 56).payload.left(8), QByteArray::fromHex("0502 0a01 0601 0000"));
    QCOMPARE(peer.read(21, 58).payload.mid(24, 12), QByteArray("01-05-90002\0", 12));

    int rc = -1;
    QVERIFY(send(control, {QStringLiteral("input"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")},
                 &rc).contains(QLatin1String("ok")));
    QCOMPARE(rc, 0);
    QCOMPARE(quint8(peer.read(30, 58).payload[1]), quint8(0x04));
    QVERIFY(send(control, {QStringLiteral("encoder"), QStringLiteral("0"), QStringLiteral("-3")}).contains(QLatin1String("ok")));
    QCOMPARE(qint8(peer.read(32, 58).payload[0]), qint8(-3));

    QVERIFY(peer.write(36, QByteArray::fromHex("01100e")).writeOk());
    QVERIFY(send(control, {QStringLiteral("compass")}).contains(QLatin1String("backlight=1 angle=3600")));
    QVERIFY(send(control, {QStringLiteral("last"), QStringLiteral("36")}).contains(QLatin1String("01100e")));

    QVERIFY(send(control, {QStringLiteral("fault"), QStringLiteral("silent"), QStringLiteral("cmd=1")}).contains(QLatin1String("ok")));
    QVERIFY(!peer.exchange(requestHeader(1, 1), 300).arrived());

    const QString record = send(control, {QStringLiteral("record")});
    QVERIFY2(record.contains(QLatin1String("cmd=22 R len=56 refused fault=refuse")), qPrintable(record));
    QVERIFY(record.contains(QLatin1String("cmd=36 W len=3 ok data=01100e")));
    QVERIFY(record.contains(QLatin1String("cmd=1 R len=1 refused fault=silent")));

    QVERIFY(send(control, {QStringLiteral("nonsense")}, &rc).contains(QLatin1String("error: unknown command")));
    QCOMPARE(rc, 1);

    QVERIFY(send(control, {QStringLiteral("quit")}).contains(QLatin1String("ok")));
    QVERIFY(board.waitForExit(5000));
    QCOMPARE(board.exitCode(), 0);
}

void TestBoardEmuRunner::genericBoardOverUdp()
{
    UdpPeer peer;
    ChildProcess board;
    quint16 control = 0;
    QVERIFY(startRunner(board, {QStringLiteral("--model"), QStringLiteral("norva"), QStringLiteral("-t"),
                                QStringLiteral("udp"), QStringLiteral("-p"), QString::number(peer.port()),
                                QStringLiteral("--bad-serial")},
                        &control));
    QByteArray announced;
    QVERIFY(peer.announcement(&announced));
    QCOMPARE(announced, QByteArray::fromHex("020000000106" "010002000200"));
    const PeerReply info = peer.read(25, 37);
    QVERIFY(info.readOk(37));
    QVERIFY(!info.payload.mid(24).contains('\0'));
    QVERIFY(info.payload.mid(24).contains("../"));
    QCOMPARE(peer.read(3, 1).status(), quint8(0));                      // routed: no slaves, refused at once

    QVERIFY(send(control, {QStringLiteral("readdata"), QStringLiteral("34"), QStringLiteral("0102")}).contains(QLatin1String("ok")));
    QCOMPARE(peer.read(34, 2).payload, QByteArray::fromHex("0102"));
    QVERIFY(send(control, {QStringLiteral("announce")}).contains(QLatin1String("ok")));
    QVERIFY(peer.announcement(&announced));
    board.terminate();
}

void TestBoardEmuRunner::badArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown model") << QStringList{QStringLiteral("--model"), QStringLiteral("nosuch")};
    QTest::newRow("bad transport") << QStringList{QStringLiteral("-t"), QStringLiteral("serial")};
    QTest::newRow("bad resources") << QStringList{QStringLiteral("-r"), QStringLiteral("4")};
    QTest::newRow("resources of another model") << QStringList{QStringLiteral("-m"), QStringLiteral("norva"),
                                                               QStringLiteral("-r"), QStringLiteral("4:1")};
    QTest::newRow("bad fault") << QStringList{QStringLiteral("--fault"), QStringLiteral("explode")};
    QTest::newRow("bad version") << QStringList{QStringLiteral("-v"), QStringLiteral("x.1")};
}

void TestBoardEmuRunner::badArgumentsAreRefused()
{
    QFETCH(QStringList, args);
    ChildProcess p;
    QVERIFY(p.start(runner(), args + QStringList{QStringLiteral("--no-stdin")}));
    QVERIFY(p.waitForExit(5000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.output().startsWith(QLatin1String("boardemu: ")));
}

QTEST_GUILESS_MAIN(TestBoardEmuRunner)
#include "tst_boardemu_runner.moc"
