/*
 * Tests DevMultiComm, the request-and-reply layer over one port, against a FakePort that keeps
 * each write in `written` and hands back the bytes fed to it, with DevFakeClock standing in for
 * time where a test needs it. A port built with true behaves as a stream (TCP, serial) and with
 * false as a frame port (UDP datagrams, 64-byte USB reports). The tests cover the request header,
 * the checks a reply must pass on each transport, byte counting and size limits, and the
 * bookkeeping of requests still owed a reply. Bytes given to feedEarly are waiting before the next
 * request goes out and bytes given to feed come after it, so a test can place a late or doubled
 * reply around the exchange under way.
 */
#include "FakePort.h"
#include "service/devices/DevMultiComm.h"
#include "support/DevFakeClock.h"

#include <QtTest>

namespace {
// Builds a byte array from int literals, each cut to one char, so byte values above 0x7F can be
// written plainly.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}
// A six-byte reply header with the first four bytes zero, then the status byte (1 accepted, 0
// refused in these tests) and the length byte.
QByteArray replyHeader(int status, int length)
{
    return bytes({0, 0, 0, 0, status, length});
}
QByteArray payload3()
{
    return bytes({0x11, 0x22, 0x33});
}
// A board's accepted reply to a 3-byte read of `command`, its header repeating
// the request's, as one unit of the transport (a 64-byte report over USB).
QByteArray stepsReply(int kind, int steps, int command = 31)
{
    // The reply repeats the command in its first byte, carries status 1 and length 3, and then the
    // payload, whose first byte holds `steps`.
    QByteArray reply = bytes({command, 0, 0, 0, 1, 3, steps, 0, 0});
    // A USB reply is a whole report, so it is padded with zeros to 64 bytes; every other transport
    // gets the nine bytes alone.
    if (kind == DevMultiComm::KindUsb)
        reply.resize(64, '\0');
    return reply;
}
// The steps of one read of command 31, 0 when it failed.
int readSteps(DevMultiComm &comm)
{
    char out[3] = {};
    // A failed read gives 0, which a successful read of 0 steps would also give, so the tests only
    // ever feed nonzero steps.
    return comm.read(31, out, 3) ? out[0] : 0;
}
// Feeds the reply to a 2-byte read of command 30, then reads it: true when
// the read took exactly that reply.
bool readLevels(DevMultiComm &comm, FakePort &port)
{
    // The levels reply is fed after whatever the test has already fed, so a late reply to another
    // command sits ahead of it in the port.
    port.feed(bytes({30, 0, 0, 0, 1, 2, 0x11, 0x22}));
    char levels[2] = {};
    // True only when the read succeeds and its two bytes are exactly the fed payload, proving that
    // an earlier reply to another command was not taken in its place.
    return comm.read(30, levels, 2) && QByteArray(levels, 2) == bytes({0x11, 0x22});
}
void addTransports(std::initializer_list<int> kinds)
{
    QTest::addColumn<int>("kind");
    for (int kind : kinds) {
        // The row name is looked up by the kind's numeric value, so it works only for kinds whose
        // value is 1 to 4; slot 0 is an empty placeholder.
        const char *names[] = {"", "tcp", "udp", "serial", "usb"};
        QTest::newRow(names[kind]) << kind;
    }
}
} // namespace

class TstDevMultiComm : public QObject
{
    Q_OBJECT

private slots:
    void requestHeaderDirectAndRouted();
    void streamRead_data();
    void streamRead();
    void frameRead_data();
    void frameRead();
    void streamWriteTcp();
    void serialWriteNeedsAck_data();
    void serialWriteNeedsAck();
    void frameWrite_data();
    void frameWrite();
    void noTransportMovesNothing();
    void byteCounts();
    void largestLengthsOnlyGrow();
    void oversizedPayloadsNeverTouchTheFrame();
    void linkKinds();
    void lateReplyGoesToTheNextAsk_data();
    void lateReplyGoesToTheNextAsk();
    void routedRepliesAndFailures_data();
    void routedRepliesAndFailures();
    void lateReplyToTheSameAskIsTakenOnce_data();
    void lateReplyToTheSameAskIsTakenOnce();
    void replySentTwiceIsTakenOnce_data();
    void replySentTwiceIsTakenOnce();
    void owedRequestsAreForgottenAfterAWhile_data();
    void owedRequestsAreForgottenAfterAWhile();
    void lateReplyInPiecesIsTakenWhole_data();
    void lateReplyInPiecesIsTakenWhole();
    void keptLatePayloadsAreForgottenAfterAWhile_data();
    void keptLatePayloadsAreForgottenAfterAWhile();
};

void TstDevMultiComm::requestHeaderDirectAndRouted()
{
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    char out[8];
    // A nonzero routeAddress makes the request routed: the test expects a different leading byte,
    // the command second and the address third. Setting it back to 0 gives the direct header, with
    // the command first.
    comm.routeAddress = 9;
    comm.read(30, out, 8);
    QCOMPARE(port.written.value(0), bytes({3, 30, 9, 0, 0, 8}));
    comm.routeAddress = 0;
    comm.read(30, out, 8);
    QCOMPARE(port.written.value(1), bytes({30, 0, 0, 0, 0, 8}));
    comm.routeAddress = 7;
    comm.write(31, "abcd", 4);
    // A routed write leads with yet another byte, and on TCP its payload follows the header in the
    // same write.
    QCOMPARE(port.written.value(2), bytes({4, 31, 7, 0, 0, 4}) + "abcd");
}

void TstDevMultiComm::streamRead_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("leftUnread");
    const QByteArray payload = bytes({0x11, 0x22, 0x33});
    // Both stream kinds get the same rows, because both read the header first and then as many
    // bytes as the length byte announces.
    for (int kind : {int(DevMultiComm::KindTcp), int(DevMultiComm::KindSerial)}) {
        const char *k = kind == DevMultiComm::KindTcp ? "tcp" : "serial";
        QTest::addRow("%s accepted", k) << kind << replyHeader(1, 3) + payload << true << 0;
        // A refused reply fails after its header is read; its three payload bytes are left unread
        // in the port.
        QTest::addRow("%s refused with matching length", k) << kind << replyHeader(0, 3) + payload << false << 3;
        // The bytes a wrong length byte announces are taken off the stream, so
        // the next exchange starts in step.
        QTest::addRow("%s longer reply", k) << kind << replyHeader(1, 4) + payload + 'x' << false << 0;
        // The length byte says 2 while 3 were asked: the read fails, but both announced bytes are
        // still taken, leaving nothing unread.
        QTest::addRow("%s shorter reply", k) << kind << replyHeader(1, 2) + bytes({1, 2}) << false << 0;
        // With fewer than six bytes there is no complete header, so the read fails and what came
        // is used up.
        QTest::addRow("%s short header", k) << kind << bytes({0, 0, 0}) << false << 0;
        // The header announces three bytes but only one comes: the read fails once the port has
        // nothing more to give.
        QTest::addRow("%s short payload", k) << kind << replyHeader(1, 3) + bytes({1}) << false << 0;
    }
}

void TstDevMultiComm::streamRead()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(int, leftUnread);
    FakePort port(true);
    port.feed(reply);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    char out[3] = {0, 0, 0};
    // Every row asks command 40 for three bytes, so a reply is judged by its status and length
    // bytes alone.
    QCOMPARE(comm.read(40, out, 3), ok);
    // Checks how many fed bytes the read left behind, which shows whether the next exchange would
    // start in step.
    QCOMPARE(port.unread(), leftUnread);
    if (ok)
        QCOMPARE(QByteArray(out, 3), bytes({0x11, 0x22, 0x33}));
    QCOMPARE(port.written.size(), 1); // a read sends its header only: no acknowledgement
}

void TstDevMultiComm::frameRead_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    const QByteArray payload = QByteArray("0123456789");
    // Ten payload bytes after a six-byte header make a 16-byte datagram, which is accepted only
    // when its size, status and length byte all agree.
    QTest::newRow("udp accepted") << int(DevMultiComm::KindUdp) << replyHeader(1, 10) + payload << true;
    // A datagram holding only the header is refused, because the length byte promises ten payload
    // bytes.
    QTest::newRow("udp 6-byte datagram for 10") << int(DevMultiComm::KindUdp) << replyHeader(1, 10) << false;
    QTest::newRow("udp longer datagram") << int(DevMultiComm::KindUdp) << replyHeader(1, 10) + payload + "x" << false;
    QTest::newRow("udp refused") << int(DevMultiComm::KindUdp) << replyHeader(0, 10) + payload << false;
    QTest::newRow("udp length byte differs") << int(DevMultiComm::KindUdp) << replyHeader(1, 9) + payload << false;
    // 70 bytes exceed the 64 a frame can carry, so the datagram is refused whatever its header
    // says.
    QTest::newRow("udp datagram beyond 64") << int(DevMultiComm::KindUdp) << QByteArray(70, 1) << false;
    QByteArray report = replyHeader(1, 10) + payload;
    // A USB report is always 64 bytes, so bytes after the payload are padding and are ignored;
    // 0xAA is used to show that.
    report.resize(64, char(0xAA));
    QTest::newRow("usb accepted") << int(DevMultiComm::KindUsb) << report << true;
    // 40 bytes are less than a full report, so the read fails even though header and payload fit
    // in them.
    QTest::newRow("usb short report") << int(DevMultiComm::KindUsb) << report.left(40) << false;
    QByteArray refused = report;
    // Byte 4 is the status byte; clearing it turns the accepted report into a refused one.
    refused[4] = 0;
    QTest::newRow("usb refused") << int(DevMultiComm::KindUsb) << refused << false;
}

void TstDevMultiComm::frameRead()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    FakePort port(false);
    port.feed(reply);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    // Zeroed first so the test can show that a failed frame read writes nothing into the caller's
    // buffer.
    char out[10] = {};
    QCOMPARE(comm.read(33, out, 10), ok);
    if (ok)
        QCOMPARE(QByteArray(out, 10), QByteArray("0123456789"));
    else
        QCOMPARE(QByteArray(out, 10), QByteArray(10, '\0'));
    // The request is the six-byte header alone on UDP, and a full 64-byte report on USB.
    QCOMPARE(port.written.value(0).size(), kind == DevMultiComm::KindUsb ? 64 : 6);
}

void TstDevMultiComm::streamWriteTcp()
{
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    // A write's reply must carry status 1 and length 0; it is fed first, so it is waiting when the
    // request goes out.
    port.feed(replyHeader(1, 0));
    QVERIFY(comm.write(22, "xyz", 3));
    QCOMPARE(port.written.size(), 1); // header and payload in one write
    QCOMPARE(port.written[0], bytes({22, 0, 0, 0, 0, 3}) + "xyz");
    // Length 1 in the reply to a write is wrong, so the write fails although the status is
    // accepted.
    port.feed(replyHeader(1, 1));
    QVERIFY(!comm.write(22, "xyz", 3));
    // Status 0 means refused, so the write fails.
    port.feed(replyHeader(0, 0));
    QVERIFY(!comm.write(22, "xyz", 3));
}

void TstDevMultiComm::serialWriteNeedsAck_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("payloadSent");
    // The test calls 0x06 the acknowledgement: it must come before the payload goes out, and the
    // reply header after it.
    QTest::newRow("ack then accepted") << QByteArray("\x06", 1) + replyHeader(1, 0) << true << true;
    // Any other byte in place of the acknowledgement stops the write before the payload is sent.
    QTest::newRow("wrong ack") << QByteArray("\x15", 1) + replyHeader(1, 0) << false << false;
    QTest::newRow("no ack") << QByteArray() << false << false;
    // The acknowledgement came, so the payload was sent, but a reply announcing one byte still
    // fails the write.
    QTest::newRow("ack, reply length 1") << QByteArray("\x06", 1) + replyHeader(1, 1) << false << true;
}

void TstDevMultiComm::serialWriteNeedsAck()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(bool, payloadSent);
    FakePort port(true);
    port.feed(reply);
    DevMultiComm comm;
    comm.setSerialDevice(&port);
    QCOMPARE(comm.write(24, "0123456789", 10), ok);
    // On serial the header is written alone and the payload in a second write, unlike TCP, which
    // sends both in one.
    QCOMPARE(port.written.value(0), bytes({24, 0, 0, 0, 0, 10}));
    QCOMPARE(port.written.size() > 1, payloadSent);
    if (payloadSent)
        QCOMPARE(port.written[1], QByteArray("0123456789"));
}

void TstDevMultiComm::frameWrite_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    // A UDP write succeeds only on a six-byte reply with status 1 and length 0.
    QTest::newRow("udp accepted") << int(DevMultiComm::KindUdp) << replyHeader(1, 0) << true;
    // A 16-byte datagram is refused for a write, whose reply must be the header alone.
    QTest::newRow("udp 16-byte reply") << int(DevMultiComm::KindUdp) << replyHeader(1, 0) + "0123456789" << false;
    QTest::newRow("udp length 1") << int(DevMultiComm::KindUdp) << replyHeader(1, 1) << false;
    QByteArray report = replyHeader(1, 0);
    report.resize(64, '\0');
    QTest::newRow("usb accepted") << int(DevMultiComm::KindUsb) << report << true;
}

void TstDevMultiComm::frameWrite()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    FakePort port(false);
    port.feed(reply);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    QCOMPARE(comm.write(35, "abc", 3), ok);
    const QByteArray sent = port.written.value(0);
    // UDP sends the six-byte header and three payload bytes as one nine-byte datagram; USB pads
    // the same bytes to a 64-byte report.
    QCOMPARE(sent.size(), kind == DevMultiComm::KindUsb ? 64 : 9);
    QCOMPARE(sent.left(9), bytes({35, 0, 0, 0, 0, 3}) + "abc");
}

void TstDevMultiComm::noTransportMovesNothing()
{
    DevMultiComm comm;
    int counter = 0;
    // The counter is given but no port is set, so both calls fail at once and count nothing.
    comm.setByteCounter(&counter);
    char out[4];
    QVERIFY(!comm.read(1, out, 1));
    QVERIFY(!comm.write(5, "abcd", 4));
    QCOMPARE(counter, 0);
    // With no port set the link kind is 0.
    QCOMPARE(comm.linkKind(), quint8(0));
}

void TstDevMultiComm::byteCounts()
{
    int counter = 0;
    char out[1];
    {
        FakePort port(false);
        QByteArray report = replyHeader(1, 1) + 'U';
        report.resize(64, '\0');
        port.feed(report);
        DevMultiComm comm;
        comm.setUsbDevice(&port);
        comm.setByteCounter(&counter);
        QVERIFY(comm.read(1, out, 1));
        // One report out and one report in: 64 + 64 = 128, the padding counted too.
        QCOMPARE(counter, 128);
    }
    {
        counter = 0;
        FakePort port(true);
        port.feed(replyHeader(1, 1) + 'U');
        DevMultiComm comm;
        comm.setPort(DevMultiComm::KindTcp, &port);
        comm.setByteCounter(&counter);
        QVERIFY(comm.read(1, out, 1));
        // Six header bytes out, then six header bytes and one payload byte back: 6 + 7 = 13.
        QCOMPARE(counter, 13);
    }
    {
        counter = 0;
        FakePort port(true);
        port.feed(QByteArray("\x06", 1) + replyHeader(1, 0));
        DevMultiComm comm;
        comm.setSerialDevice(&port);
        comm.setByteCounter(&counter);
        QVERIFY(comm.write(24, "0123456789", 10));
        // Six header bytes, one acknowledgement byte, ten payload bytes and a six-byte reply
        // header: 6 + 1 + 10 + 6 = 23.
        QCOMPARE(counter, 23);
    }
    {
        counter = 0;
        FakePort port(false);
        port.feed(replyHeader(1, 4) + "abcd");
        port.feed(replyHeader(1, 0));
        DevMultiComm comm;
        comm.setPort(DevMultiComm::KindUdp, &port);
        comm.setByteCounter(&counter);
        char four[4];
        QVERIFY(comm.read(9, four, 4));
        // The read sends a six-byte header and gets a ten-byte datagram back (six header and four
        // payload): 16.
        QCOMPARE(counter, 6 + 10);
        QVERIFY(comm.write(9, "ab", 2));
        // The write sends six header and two payload bytes and gets a six-byte reply: 16 + 8 + 6 =
        // 30.
        QCOMPARE(counter, 16 + 8 + 6);
        // A null counter stops the counting, so the write that follows leaves the total at 30.
        comm.setByteCounter(nullptr);
        port.feed(replyHeader(1, 0));
        QVERIFY(comm.write(9, "ab", 2));
        QCOMPARE(counter, 30);
    }
}

void TstDevMultiComm::largestLengthsOnlyGrow()
{
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindTcp, &port);
    char out[58];
    // Nothing is fed, so every call here fails, yet each requested length is still compared with
    // the largest so far.
    comm.read(6, out, 58);
    comm.read(6, out, 6);
    comm.write(5, out, 12);
    comm.write(5, out, 3);
    // The later, smaller calls leave the maxima at 58 and 12, not at the last lengths asked.
    QCOMPARE(comm.largestReadLength, quint16(58));
    QCOMPARE(comm.largestWriteLength, quint16(12));
}

void TstDevMultiComm::oversizedPayloadsNeverTouchTheFrame()
{
    // Frames pass a 64-byte buffer: more than 58 payload bytes are refused
    // before anything is sent.
    char big[300] = {};
    // A TCP write is bounded the same way, while a TCP read is not checked here.
    for (int kind : {int(DevMultiComm::KindUdp), int(DevMultiComm::KindUsb), int(DevMultiComm::KindTcp)}) {
        FakePort port(kind == DevMultiComm::KindTcp);
        DevMultiComm comm;
        comm.setPort(DevMultiComm::Kind(kind), &port);
        QVERIFY(!comm.write(5, big, 59));
        if (kind != DevMultiComm::KindTcp)
            QVERIFY(!comm.read(6, big, 59));
        QVERIFY(port.written.isEmpty());
    }
    // A stream read is bounded by the length byte.
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::KindSerial, &port);
    // A single length byte cannot announce 256, so the read is refused with nothing written.
    QVERIFY(!comm.read(6, big, 256));
    QVERIFY(port.written.isEmpty());
}

void TstDevMultiComm::linkKinds()
{
    FakePort port(true);
    DevMultiComm comm;
    // The link kind each transport is expected to report, as pairs of port kind and value.
    const QList<QPair<int, int>> kinds = {{DevMultiComm::KindTcp, 6}, {DevMultiComm::KindUdp, 5},
                                          {DevMultiComm::KindSerial, 3}, {DevMultiComm::KindUsb, 2}};
    for (const auto &k : kinds) {
        // The same port is set again under another kind, so the link kind follows the latest
        // setPort call.
        comm.setPort(DevMultiComm::Kind(k.first), &port);
        QCOMPARE(int(comm.linkKind()), k.second);
    }
}

void TstDevMultiComm::lateReplyGoesToTheNextAsk_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("tcp") << int(DevMultiComm::KindTcp);
    QTest::newRow("serial") << int(DevMultiComm::KindSerial);
    QTest::newRow("udp") << int(DevMultiComm::KindUdp);
}

void TstDevMultiComm::lateReplyGoesToTheNextAsk()
{
    QFETCH(int, kind);
    const bool stream = kind != DevMultiComm::KindUdp;
    FakePort port(stream);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    char steps[3] = {};
    // Nothing is fed, so this read of command 32 gives up and its reply is still owed.
    QVERIFY(!comm.read(32, steps, 3));   // no reply within the wait
    // A serial write waits for its acknowledgement first, which is not a reply.
    const bool lateWrite = kind != DevMultiComm::KindSerial;
    if (lateWrite)
        QVERIFY(!comm.write(33, "w", 1));
    // The late replies come first, then the reply to the next request.
    port.feed(bytes({32, 0, 0, 0, 1, 3, 0x7F, 0x7F, 0x05}));
    if (lateWrite)
        port.feed(bytes({33, 0, 0, 0, 1, 0}));
    QVERIFY(readLevels(comm, port));
    // Every late byte was taken off the port during the levels exchange, so the stream is in step.
    QCOMPARE(port.unread(), 0);
    // The late payload answers the next ask of its request, with no exchange.
    const int sent = int(port.written.size());
    // Answered from the kept late payload: nothing is written, as the unchanged count of writes
    // shows.
    QVERIFY(comm.read(32, steps, 3));
    QCOMPARE(QByteArray(steps, 3), bytes({0x7F, 0x7F, 0x05}));
    QCOMPARE(int(port.written.size()), sent);
    // Once only: the next ask is an exchange again.
    port.feed(bytes({32, 0, 0, 0, 1, 3, 1, 2, 3}));
    QVERIFY(comm.read(32, steps, 3));
    QCOMPARE(QByteArray(steps, 3), bytes({1, 2, 3}));
    // The kept payload is used once: this read writes a request and takes the newly fed reply.
    QCOMPARE(int(port.written.size()), sent + 1);
}

void TstDevMultiComm::routedRepliesAndFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("failure");
    const QByteArray payload = bytes({0x11, 0x22, 0x33});
    for (int kind : {int(DevMultiComm::KindTcp), int(DevMultiComm::KindUdp)}) {
        const char *k = kind == DevMultiComm::KindTcp ? "tcp" : "udp";
        // Address 17 in the third byte matches the routeAddress the test sets, so the reply is
        // accepted.
        QTest::addRow("%s from the slave asked", k) << kind << bytes({3, 30, 17, 0, 1, 3}) + payload
                                                     << int(DevMultiComm::FailNone);
        // A reply that leaves the address byte 0 is accepted too, for a master that does not fill
        // it in.
        QTest::addRow("%s address left 0", k) << kind << bytes({0, 0, 0, 0, 1, 3}) + payload
                                               << int(DevMultiComm::FailNone);
        // Address 5 is another slave's, so the reply fails with FailAddress.
        QTest::addRow("%s from another slave", k) << kind << bytes({3, 30, 5, 0, 1, 3}) + payload
                                                   << int(DevMultiComm::FailAddress);
        // The length byte says 4 while 3 were asked: FailLength.
        QTest::addRow("%s longer", k) << kind << bytes({3, 30, 17, 0, 1, 4}) + payload + 'x'
                                      << int(DevMultiComm::FailLength);
        // Status 0 with no payload gives FailRefused.
        QTest::addRow("%s refused", k) << kind << bytes({3, 30, 17, 0, 0, 0}) << int(DevMultiComm::FailRefused);
        // An empty reply means nothing is fed at all, giving FailNoReply.
        QTest::addRow("%s nothing", k) << kind << QByteArray() << int(DevMultiComm::FailNoReply);
    }
}

// A routed read is taken only from the slave it asked (or a master that
// leaves the address 0); every failure says why, and the stream stays in step.
void TstDevMultiComm::routedRepliesAndFailures()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, reply);
    QFETCH(int, failure);
    // Only TCP is a stream here; UDP takes each reply as one datagram.
    const bool stream = kind == DevMultiComm::KindTcp;
    FakePort port(stream);
    if (!reply.isEmpty())
        port.feed(reply);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    comm.routeAddress = 17;
    char out[3] = {};
    QCOMPARE(comm.read(30, out, 3), failure == DevMultiComm::FailNone);
    QCOMPARE(int(comm.lastFailure()), failure);
    // On failure the buffer stays zeroed: nothing is copied out of a rejected reply.
    QCOMPARE(QByteArray(out, 3), failure == DevMultiComm::FailNone ? payload3() : QByteArray(3, '\0'));
    // Even a rejected reply is used up whole, so nothing is left for the next exchange.
    QCOMPARE(port.unread(), 0);
    // The next exchange starts afresh.
    port.feed(bytes({3, 30, 17, 0, 1, 3}) + payload3());
    QVERIFY(comm.read(30, out, 3));
    QCOMPARE(int(comm.lastFailure()), int(DevMultiComm::FailNone));
}

void TstDevMultiComm::lateReplyToTheSameAskIsTakenOnce_data()
{
    addTransports({DevMultiComm::KindTcp, DevMultiComm::KindUdp, DevMultiComm::KindSerial});
}

// The reply to a read that gave up comes while the same read, asked again,
// waits: it is that read's, and the reply to the second ask, there before the
// third, answers the third with no exchange. Every reply counts once.
void TstDevMultiComm::lateReplyToTheSameAskIsTakenOnce()
{
    QFETCH(int, kind);
    FakePort port(kind != DevMultiComm::KindUdp);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    QCOMPARE(readSteps(comm), 0);
    // The first read gave up, so its reply is owed.
    QVERIFY(comm.owesReply());
    port.feed(stepsReply(kind, 10));
    // The reply fed after the second request goes out is taken, as the late one of the first ask
    // or the answer to the second; either way the read gets 10.
    QCOMPARE(readSteps(comm), 10);
    // Fed early, so this reply is already waiting before the third read could send anything.
    port.feedEarly(stepsReply(kind, 20));
    QCOMPARE(readSteps(comm), 20);
    // Only two requests went out: the third read was answered by the waiting reply, with no
    // exchange.
    QCOMPARE(port.written.size(), 2);
    QVERIFY(!comm.owesReply());
    port.feed(stepsReply(kind, 30));
    // Nothing is owed any more, so this read is a plain exchange, its request being the third
    // write.
    QCOMPARE(readSteps(comm), 30);
    QCOMPARE(port.written.size(), 3);
    // Every reply answered some ask, so none was dropped.
    QCOMPARE(comm.takeDroppedReplies(), 0);
    QCOMPARE(port.unread(), 0);
}

void TstDevMultiComm::replySentTwiceIsTakenOnce_data()
{
    addTransports({DevMultiComm::KindTcp, DevMultiComm::KindUdp, DevMultiComm::KindSerial, DevMultiComm::KindUsb});
}

// A copy of a reply answers no request of ours, whether it waits when the
// next request goes out or comes after it, ahead of another command's reply:
// it is dropped and counted, and the stream stays in step.
void TstDevMultiComm::replySentTwiceIsTakenOnce()
{
    QFETCH(int, kind);
    // TCP and serial are streams; UDP and USB are frame ports.
    FakePort port(kind == DevMultiComm::KindTcp || kind == DevMultiComm::KindSerial);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    port.feed(stepsReply(kind, 5));
    QCOMPARE(readSteps(comm), 5);
    // A second copy of the reply already taken waits ahead of the next request's reply.
    port.feedEarly(stepsReply(kind, 5));
    port.feed(stepsReply(kind, 7));
    QCOMPARE(readSteps(comm), 7);
    // The copy was dropped and counted once; takeDroppedReplies resets the count, so asking again
    // gives 0.
    QCOMPARE(comm.takeDroppedReplies(), 1);
    QCOMPARE(comm.takeDroppedReplies(), 0);
    // This time the copy comes after the request goes out, ahead of the reply to another command.
    port.feed(stepsReply(kind, 7));
    // The reply to command 30 carries 9 in its first payload byte.
    port.feed(stepsReply(kind, 9, 30));
    char levels[3] = {};
    QVERIFY(comm.read(30, levels, 3));
    QCOMPARE(int(levels[0]), 9);
    // The copy of the 31 reply was dropped on the way to the 30 reply, again counted once.
    QCOMPARE(comm.takeDroppedReplies(), 1);
    QCOMPARE(port.unread(), 0);
}

void TstDevMultiComm::owedRequestsAreForgottenAfterAWhile_data()
{
    addTransports({DevMultiComm::KindTcp, DevMultiComm::KindUdp});
}

// A read the board never answered stays owed for 3 s: within them a reply
// that waits is taken as its late one, after them it is a copy.
void TstDevMultiComm::owedRequestsAreForgottenAfterAWhile()
{
    QFETCH(int, kind);
    DevFakeClock clock;
    FakePort port(kind == DevMultiComm::KindTcp);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    QCOMPARE(readSteps(comm), 0);
    port.feed(stepsReply(kind, 1));
    QCOMPARE(readSteps(comm), 1);
    // Exactly 3000 ms after that read: its reply is still owed.
    clock.advance(3000);
    QVERIFY(comm.owesReply());
    port.feedEarly(stepsReply(kind, 2));
    // Taken as the owed reply, with no drop counted.
    QCOMPARE(readSteps(comm), 2);
    QCOMPARE(comm.takeDroppedReplies(), 0);

    QCOMPARE(readSteps(comm), 0);
    port.feed(stepsReply(kind, 3));
    QCOMPARE(readSteps(comm), 3);
    // 3001 ms is past the 3 s limit, so the owed request is forgotten.
    clock.advance(3001);
    QVERIFY(!comm.owesReply());
    // Now a waiting reply matches no owed request, so it is dropped as a copy and the fed reply is
    // taken.
    port.feedEarly(stepsReply(kind, 3));
    port.feed(stepsReply(kind, 4));
    QCOMPARE(readSteps(comm), 4);
    QCOMPARE(comm.takeDroppedReplies(), 1);
}

void TstDevMultiComm::lateReplyInPiecesIsTakenWhole_data()
{
    QTest::addColumn<int>("kind");
    // 1, 4, 6 and 7 split the late reply within the header, at its end and inside the payload.
    QTest::addColumn<int>("there");   // bytes of the late reply there before the next request
    for (int kind : {int(DevMultiComm::KindTcp), int(DevMultiComm::KindSerial)}) {
        const char *k = kind == DevMultiComm::KindTcp ? "tcp" : "serial";
        for (int there : {1, 4, 6, 7})
            QTest::addRow("%s, %d bytes first", k, there) << kind << there;
    }
}

// A late reply whose first part waits when the next request is due and
// whose rest comes a moment later is read whole: taken once, for the next
// ask of its own request, and the exchange under way keeps the stream in step.
void TstDevMultiComm::lateReplyInPiecesIsTakenWhole()
{
    QFETCH(int, kind);
    QFETCH(int, there);
    // Both kinds are streams here, since only a stream can bring a reply in pieces.
    FakePort port(true);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    QCOMPARE(readSteps(comm), 0);
    const QByteArray late = stepsReply(kind, 12);
    port.feedEarly(late.left(there));
    port.feed(late.mid(there));
    // The levels exchange must read the late reply whole, both the part waiting and the rest,
    // before its own reply.
    QVERIFY(readLevels(comm, port));
    QCOMPARE(port.unread(), 0);
    const int sent = int(port.written.size());
    // The late payload answers this ask, and nothing is written.
    QCOMPARE(readSteps(comm), 12);
    QCOMPARE(int(port.written.size()), sent);
    port.feed(stepsReply(kind, 13));
    QCOMPARE(readSteps(comm), 13);
    QCOMPARE(comm.takeDroppedReplies(), 0);
    QCOMPARE(port.unread(), 0);
}

void TstDevMultiComm::keptLatePayloadsAreForgottenAfterAWhile_data()
{
    addTransports({DevMultiComm::KindTcp, DevMultiComm::KindUdp, DevMultiComm::KindSerial});
}

// The late answer of a read is kept for its next ask no longer than an owed
// request waits: asked later, the read is an exchange again and gets the
// board's present bytes, not old ones.
void TstDevMultiComm::keptLatePayloadsAreForgottenAfterAWhile()
{
    QFETCH(int, kind);
    DevFakeClock clock;
    FakePort port(kind != DevMultiComm::KindUdp);
    DevMultiComm comm;
    comm.setPort(DevMultiComm::Kind(kind), &port);
    const auto lateTo31 = [&](int steps) {
        // Each use starts with a read of 31 that gives up, then its reply arrives during a read of
        // 30 and is kept.
        QCOMPARE(readSteps(comm), 0);
        port.feed(stepsReply(kind, steps));
        QVERIFY(readLevels(comm, port));
    };
    lateTo31(1);
    // Exactly 3000 ms: still kept, so the next read of 31 returns 1 without sending anything.
    clock.advance(3000);
    const int sent = int(port.written.size());
    QCOMPARE(readSteps(comm), 1);
    QCOMPARE(int(port.written.size()), sent);

    lateTo31(2);
    // 3001 ms: the kept payload and the owed request are forgotten.
    clock.advance(3001);
    port.feed(stepsReply(kind, 3));
    // The read is an exchange again and takes the board's present bytes, 3, not the kept 2.
    QCOMPARE(readSteps(comm), 3);
    QCOMPARE(port.unread(), 0);
    // The forgotten payload 2 is not handed out later either: with nothing fed, the read fails.
    QCOMPARE(readSteps(comm), 0);
}

QTEST_GUILESS_MAIN(TstDevMultiComm)
#include "tst_devmulticomm.moc"
