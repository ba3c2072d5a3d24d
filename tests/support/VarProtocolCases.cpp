/*
 * Builds malformed frames and runs each one against a live variable server. A frame is a
 * little-endian u32 length that counts the frame itself, followed by the opcode and body.
 * checkBadFrame first opens a well-behaved client and looks up "a;int8" through it, asserting id
 * 1, which the cases rely on. After the bad client is closed or answered, it shows that the first
 * client is still served.
 */
#include "support/VarProtocolCases.h"

#include "support/VarProtocolClient.h"

#include <QTest>

namespace VarProtocolCases {

QByteArray hex(const char *text)
{
    // Spaces only separate bytes, so "FF 00" and "FF00" give the same two bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Unlike VarProtocolClient::frame, no u16 end is appended, so the caller writes every byte after
// the header.
QByteArray rawFrame(const QByteArray &opcodeAndBody)
{
    QByteArray bytes(4, '\0');
    bytes += opcodeAndBody;
    // The length includes the four header bytes: opcode plus two body bytes gives 7, written as 07
    // 00 00 00.
    const quint32 length = quint32(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(length >> (8 * i));
    return bytes;
}

QList<BadFrame> badFrames()
{
    return {
        {"length 4", hex("04 00 00 00 01 00 00"), true, {}},
        {"length 0", hex("00 00 00 00 01"), true, {}},
        {"length above the buffer", hex("00 00 01 00 05 04 02"), true, {}},
        {"length 4 GiB", hex("FF FF FF FF 05"), true, {}},
        {"find list without end", rawFrame(hex("05 04 07") + "a;int8" + hex("00")), false,
         hex("0D 00 00 00 06 04 01 00 01 01 00 03 00")},
        {"find name without NUL", rawFrame(hex("05 04 07") + "a;int8" + hex("00 04 06") + "b;int8" + hex("00 00")), false,
         hex("0D 00 00 00 06 04 01 00 01 01 00 03 00")},
        {"read of an id never given", rawFrame(hex("07 04 01 00 04 63 00 04 01 00 00 00")), false,
         hex("07 00 00 00 08 00 00")},
        {"write of an id never given", rawFrame(hex("09 04 63 00 04 01 00 05 00 00")), false,
         hex("06 00 00 00 0A 00")},
    };
}

void checkBadFrame(quint16 port, const QByteArray &bytes, bool closes, const QByteArray &reply)
{
    VarProtocolClient other;
    QVERIFY(other.connectTo(port));
    QCOMPARE(other.findOne(4, "a;int8").id, quint16(1));
    VarProtocolClient bad;
    QVERIFY(bad.connectTo(port));
    QVERIFY(bad.sendRaw(bytes));
    if (closes) {
        QVERIFY(bad.waitForClosed(3000));
    } else {
        QCOMPARE(bad.readFrame().toHex(' '), reply.toHex(' '));
        // After a bad request is answered, the same connection must still answer hello, whose
        // reply opcode is 2.
        QCOMPARE(bad.hello(), 2);
    }
    QCOMPARE(other.hello(), 2);
    bool ok = false;
    QCOMPARE(other.read({{4, 1, {}}}, &ok), hex("00"));  // no cut-off write reached it
    QVERIFY(ok);
}

} // namespace VarProtocolCases
