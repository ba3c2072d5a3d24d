// The stand-in's FSUIPC offset store, reached through the plug-in's FSUIPC
// client in this process: one exchange per queue, bounds on both sides, and
// answers that come short, break off or lie about their length.
#include "emulators/simulator/SimFsuipcStore.h"
#include "platform/FsuipcClient.h"
#include "platform/FsuipcWire.h"
#include "platform/SimEndpoint.h"
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

namespace {

// Builds an 8-byte head: kind in byte 0, byte 1 zero, the offset as a little-endian 16-bit value
// at 2 and the size as a 32-bit value at 4, followed by any bytes. The rows below use kind 1 with
// no bytes and kind 2 with bytes.
QByteArray record(quint8 kind, quint16 offset, quint32 size, const QByteArray &bytes = {})
{
    QByteArray r(8, '\0');
    r[0] = char(kind);
    qToLittleEndian<quint16>(offset, r.data() + 2);
    qToLittleEndian<quint32>(size, r.data() + 4);
    return r + bytes;
}

} // namespace

class TstFsuipcStore : public QObject
{
    Q_OBJECT

    TestTree m_tree;
    ChildProcess m_sim;

    // Runs "simctl fsuipc" with the words and returns trimmed standard output. *code becomes -1 if
    // simctl did not exit normally.
    QString simctl(const QStringList &words, int *code = nullptr)
    {
        QProcess p;
        p.start(m_tree.program(QStringLiteral("simctl")), QStringList{QStringLiteral("fsuipc")} + words);
        p.waitForFinished(10000);
        if (code)
            *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString status()
    {
        QProcess p;
        p.start(m_tree.program(QStringLiteral("simctl")), {QStringLiteral("status")});
        return p.waitForFinished(10000) && p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).trimmed()
                                                              : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        // Without a stand-in, FSUIPC is absent: nothing opens, nothing queues.
        FsuipcClient client;
        quint32 value = 7;
        QVERIFY(!client.open());
        QVERIFY(!client.isOpen());
        QVERIFY(!client.read(0x3130, 4, &value));
        QVERIFY(!client.write(0x3130, 4, &value));
        QVERIFY(!client.process());
        QCOMPARE(value, 7u);

        QVERIFY(m_sim.start(m_tree.program(QStringLiteral("simstandin"))));
        QVERIFY(m_sim.waitForOutput(QStringLiteral("listening on")));
    }

    void oneExchangeInRequestOrder()
    {
        // The store takes these bytes in order, so a four-byte read at 3130 gives 0x12345678.
        simctl({"set", "3130", "78563412"});
        simctl({"log", "--clear"});
        FsuipcClient client;
        QVERIFY(client.open());
        QVERIFY(client.open());   // already open: kept
        quint32 before = 0;
        quint16 after = 0;
        // -2 in two little-endian bytes is fe ff. The store becomes feff3412 and the later
        // two-byte read gives 0xFFFE.
        const qint16 written = -2;
        // Queued operations run in request order in one exchange: the first read sees the old
        // value and the last sees the write.
        QVERIFY(client.read(0x3130, 4, &before));
        QVERIFY(client.write(0x3130, 2, &written));
        QVERIFY(client.read(0x3130, 2, &after));
        QVERIFY(client.process());
        QCOMPARE(before, 0x12345678u);
        QCOMPARE(after, quint16(0xFFFE));
        QCOMPARE(simctl({"get", "0x3130", "4"}), QStringLiteral("feff3412"));
        // The log holds one line for the whole exchange, with its three entries separated by "; ".
        QCOMPARE(simctl({"log"}), QStringLiteral("read 3130 4; write 3130 feff; read 3130 2"));
        // An empty queue needs no exchange.
        QVERIFY(client.process());
        // The log was not cleared, so no newline means no second exchange line was added.
        QCOMPARE(simctl({"log"}).count('\n'), 0);
    }

    void transfersOutsideTheStoreOrTheAreaAreRefused()
    {
        FsuipcClient client;
        QVERIFY(client.open());
        char byte = 0;
        QByteArray big(int(FsuipcWire::kAreaSize), '\0');
        // The store's offsets fit in 16 bits. 0x10000, and two bytes from 0xFFFF, lie outside it,
        // while one byte at 0xFFFF is accepted.
        QVERIFY(!client.read(0x10000, 1, &byte));
        QVERIFY(!client.read(0xFFFF, 2, big.data()));
        // A zero size or a null buffer is refused when queued, and so is a size no area could
        // hold.
        QVERIFY(!client.read(0x3130, 0, &byte));
        QVERIFY(!client.read(0x3130, 1, nullptr));
        QVERIFY(!client.write(0x3130, 1, nullptr));
        QVERIFY(!client.write(0, 0xFFFFFFFFu, big.constData()));
        QVERIFY(client.read(0xFFFF, 1, &byte));
        // One exchange carries at most the area: heads and bytes.
        QVERIFY(client.read(0x100, FsuipcWire::kAreaSize - 2 * FsuipcWire::kRecordHead - 1, big.data()));
        // After the large read, even a one-byte write no longer fits in the same exchange.
        QVERIFY(!client.write(0x100, 1, &byte));
        // Refusals do not close the link; the queued reads still go through.
        QVERIFY(client.process());
        QVERIFY(client.isOpen());
    }

    // Each fault spoils one answer: nothing is filled, the link is dropped, and it opens again.
    void spoiledAnswersFillNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("short") << "short";
        QTest::newRow("drop") << "drop";
        QTest::newRow("oversize") << "oversize";
    }
    // With the fault armed, the exchange fails and both targets keep their fill patterns. The
    // client closes, and a read is refused until open is called again.
    void spoiledAnswersFillNothing()
    {
        QFETCH(QString, fault);
        simctl({"set", "3130", "78563412"});
        FsuipcClient client;
        QVERIFY(client.open());
        QCOMPARE(simctl({"fault", fault}), QString());
        quint32 a = 0xAAAAAAAA, b = 0xBBBBBBBB;
        const quint8 code = 9;
        QVERIFY(client.read(0x3130, 4, &a));
        QVERIFY(client.write(0x0BC8, 1, &code));
        QVERIFY(client.read(0x3130, 4, &b));
        QVERIFY(!client.process());
        QCOMPARE(a, 0xAAAAAAAAu);
        QCOMPARE(b, 0xBBBBBBBBu);
        QVERIFY(!client.isOpen());
        QVERIFY(!client.read(0x3130, 4, &a));
        QVERIFY(client.open());
        QVERIFY(client.read(0x3130, 4, &a));
        // The read after reopening gets the stored value, so the fault was used up by the spoiled
        // answer.
        QVERIFY(client.process());
        QCOMPARE(a, 0x12345678u);
    }

    void switchedOffDropsLinksAndRefusesNewOnes()
    {
        FsuipcClient client;
        QVERIFY(client.open());
        // Switching off closes the client's link, but the client only finds out when process tries
        // an exchange.
        QCOMPARE(simctl({"off"}), QString());
        quint32 value = 5;
        QVERIFY(client.read(0x3130, 4, &value));   // the client learns at the exchange
        QVERIFY(!client.process());
        QCOMPARE(value, 5u);
        QVERIFY(!client.open());
        // Status counts the open FSUIPC links: 0 while off, 1 after the reopen.
        QVERIFY(status().endsWith(QLatin1String("fsuipc off, 0 links")));
        QCOMPARE(simctl({"on"}), QString());
        QVERIFY(client.open());
        QVERIFY(status().endsWith(QLatin1String("fsuipc on, 1 links")));
    }

    // A request the store cannot take apart closes the link; the stand-in goes on.
    void malformedRequestsCloseTheLink_data()
    {
        // Each row is one request body sent raw with its length in front. "past the store" asks
        // for two bytes from 0xFFFF.
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("head cut") << record(1, 0x3130, 4).left(5);
        QTest::newRow("unknown kind") << record(3, 0x3130, 4);
        QTest::newRow("size zero") << record(1, 0x3130, 0);
        QTest::newRow("past the store") << record(1, 0xFFFF, 2);
        QTest::newRow("write bytes missing") << record(2, 0x3130, 4, "ab");
        QTest::newRow("beyond the area") << record(1, 0, 0x8000 - 8) + record(1, 0, 1);
    }
    void malformedRequestsCloseTheLink()
    {
        // The raw socket sends the FSUIPC magic, reads the single kAvailable byte, then sends the
        // length and the payload.
        QFETCH(QByteArray, payload);
        simctl({"set", "3130", "78563412"});
        QString host, error;
        quint16 port = 0;
        QVERIFY(SimEndpoint::find(host, port, error));
        QTcpSocket socket;
        socket.connectToHost(host, port);
        QVERIFY(socket.waitForConnected(3000));
        char head[4];
        qToLittleEndian<quint32>(FsuipcWire::kMagic, head);
        socket.write(head, 4);
        QVERIFY(socket.waitForReadyRead(3000));
        QCOMPARE(socket.read(1), QByteArray(1, char(FsuipcWire::kAvailable)));
        qToLittleEndian<quint32>(quint32(payload.size()), head);
        socket.write(QByteArray(head, 4) + payload);
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(3000));
        // The link is closed without any answer. Status still responds and the stored value is
        // unchanged.
        QCOMPARE(socket.readAll(), QByteArray());
        QVERIFY(!status().isEmpty());
        QCOMPARE(simctl({"get", "3130", "4"}), QStringLiteral("78563412"));
    }

    void controlCommandsStayInsideTheStore()
    {
        int code = 0;
        // Each of these sets or gets outside the store, has bad hex, an odd digit count or a size
        // of 0 or 4294967295, or is an unknown command, and must exit with 1.
        for (const QStringList &words : {QStringList{"set", "FFFF", "0102"}, QStringList{"set", "10000", "01"},
                                         QStringList{"set", "3130", "xyz1"}, QStringList{"set", "3130", "123"},
                                         QStringList{"get", "FFFF", "2"}, QStringList{"get", "3130", "4294967295"},
                                         QStringList{"get", "3130", "0"}, QStringList{"fault", "late"},
                                         QStringList{"nothing"}}) {
            simctl(words, &code);
            QVERIFY2(code == 1, qPrintable(words.join(' ')));
        }
        // The last byte of the store can be set. Offsets are read as hex with or without 0x, in
        // either case.
        QCOMPARE(simctl({"set", "FFFF", "7f"}, &code), QString());
        QCOMPARE(code, 0);
        QCOMPARE(simctl({"get", "0xffff", "1"}), QStringLiteral("7f"));
    }
};

QTEST_GUILESS_MAIN(TstFsuipcStore)
#include "tst_fsuipcstore.moc"
