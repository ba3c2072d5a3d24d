/*
 * Exercises a byte buffer that builds and parses length-prefixed frames. Writes, fills and
 * reserves advance a cursor past a 2- or 4-byte header. writeHeader stores the total length in
 * that header, low byte first, and readHeader reads it back and checks it against the header size
 * and the capacity. Any request that would pass the capacity or the stored length is refused whole
 * and copies nothing. It also sets a failed flag, which stays set until reset; each test builds
 * its own buffers.
 */
#include "common/FrameBuffer.h"

#include <QTest>

#include <cstring>

class TestFrameBuffer : public QObject
{
    Q_OBJECT

private slots:
    void emptyFrameAndHeaders_data()
    {
        QTest::addColumn<int>("headerSize");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("4-byte") << 4 << QByteArray("\x0b\x00\x00\x00", 4);
        QTest::newRow("2-byte") << 2 << QByteArray("\x09\x00", 2);
    }
    void emptyFrameAndHeaders()
    {
        QFETCH(int, headerSize);
        QFETCH(QByteArray, header);
        FrameBuffer frame(65535);
        frame.setHeaderSize(quint8(headerSize));
        QCOMPARE(frame.headerSize(), headerSize);
        QCOMPARE(frame.length(), 0u);
        QCOMPARE(frame.data()[100], quint8(0)); // zero-filled

        // No fields: the length is the header itself.
        frame.reset();
        QVERIFY(frame.writeHeader());
        QCOMPARE(frame.length(), quint32(headerSize));
        QCOMPARE(int(frame.data()[0]), headerSize);

        // Build a frame of seven body bytes and take it apart again.
        frame.reset();
        const quint8 opcode = 5;
        const quint16 id = 0x1234;
        const quint32 value = 0xA1B2C3D4;
        QVERIFY(frame.write(&opcode, 1));
        QVERIFY(frame.write(&id, 2));
        QVERIFY(frame.write(&value, 4));
        QVERIFY(frame.writeHeader());
        QCOMPARE(frame.length(), quint32(headerSize + 7));
        // Seven body bytes give a length of 4 + 7 = 11 or 2 + 7 = 9, which is what the data rows
        // expect as the header bytes.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame.data()), headerSize), header);

        FrameBuffer received(65535);
        received.setHeaderSize(quint8(headerSize));
        // Copying the frame's bytes into a second buffer gives it a frame to parse; readHeader
        // then takes the length and puts the cursor just past the header.
        std::memcpy(received.data(), frame.data(), frame.length());
        QVERIFY(received.readHeader());
        QCOMPARE(received.length(), frame.length());
        QCOMPARE(received.cursor(), quint32(headerSize));
        quint8 opcodeBack = 0;
        quint16 idBack = 0;
        quint32 valueBack = 0;
        QVERIFY(received.read(&opcodeBack, 1) && received.read(&idBack, 2) && received.read(&valueBack, 4));
        QCOMPARE(opcodeBack, opcode);
        QCOMPARE(idBack, id);
        QCOMPARE(valueBack, value);
        QVERIFY(!received.failed());

        // The frame ends here even though the buffer goes on.
        QVERIFY(!received.read(&opcodeBack, 1));
        QVERIFY(received.failed());
    }

    void readHeaderOfTenBytes()
    {
        FrameBuffer frame(64);
        std::memcpy(frame.data(), "\x0a\x00\x00\x00", 4);
        // Without setHeaderSize the buffer reads a 4-byte header: the stored 10 becomes the length
        // and the cursor starts at 4.
        QVERIFY(frame.readHeader());
        QCOMPARE(frame.length(), 10u);
        QCOMPARE(frame.cursor(), 4u);
    }

    // Whatever the header says, nothing is read past the capacity.
    void storedLengthIsChecked_data()
    {
        QTest::addColumn<int>("headerSize");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("accepted");
        // Capacity is 32 in every row: 0x20 is exactly 32 and accepted, 0x21 is 33 and refused; a
        // length below the header size, zero included, is refused, while a 2-byte length of 2 is a
        // header-only frame.
        QTest::newRow("4: above capacity") << 4 << QByteArray("\xff\xff\xff\xff", 4) << false;
        QTest::newRow("4: capacity + 1") << 4 << QByteArray("\x21\x00\x00\x00", 4) << false;
        QTest::newRow("4: capacity") << 4 << QByteArray("\x20\x00\x00\x00", 4) << true;
        QTest::newRow("4: zero") << 4 << QByteArray("\x00\x00\x00\x00", 4) << false;
        QTest::newRow("4: below header") << 4 << QByteArray("\x03\x00\x00\x00", 4) << false;
        QTest::newRow("2: above capacity") << 2 << QByteArray("\xff\xff", 2) << false;
        QTest::newRow("2: below header") << 2 << QByteArray("\x01\x00", 2) << false;
        QTest::newRow("2: header only") << 2 << QByteArray("\x02\x00", 2) << true;
    }
    void storedLengthIsChecked()
    {
        QFETCH(int, headerSize);
        QFETCH(QByteArray, header);
        QFETCH(bool, accepted);
        FrameBuffer frame(32);
        frame.setHeaderSize(quint8(headerSize));
        std::memcpy(frame.data(), header.constData(), size_t(header.size()));
        QCOMPARE(frame.readHeader(), accepted);
        QCOMPARE(frame.failed(), !accepted);
        // A refused header leaves length 0 and the failed flag set, and later reads and reserves
        // are refused as well.
        if (!accepted) {
            QCOMPARE(frame.length(), 0u);
            quint8 byte;
            QVERIFY(!frame.read(&byte, 1));
            QVERIFY(frame.reserve(1) == nullptr);
            return;
        }
        // Reads stop at the stored length, never beyond the capacity.
        QByteArray out(64, '\0');
        // For the 4-byte capacity row, body is 32 - 4 = 28: reading 29 fails, and reading 28
        // afterwards still succeeds, so the refused read moved no cursor.
        const quint32 body = frame.length() - quint32(headerSize);
        QVERIFY(!frame.read(out.data(), body + 1));
        QVERIFY(frame.read(out.data(), body));
        QVERIFY(frame.cursor() <= frame.capacity());
    }

    void crossingCapacityCopiesNothing()
    {
        FrameBuffer frame(16);
        frame.reset();
        const QByteArray source(32, '\x5a');
        // reset puts the cursor after the 4-byte header, so 4 + 12 reaches the capacity of 16
        // exactly.
        QVERIFY(frame.write(source.constData(), 12)); // cursor 16: full
        QCOMPARE(frame.cursor(), 16u);
        QVERIFY(!frame.failed());

        QVERIFY(!frame.write(source.constData(), 1));
        QVERIFY(!frame.fill(0xEE, 1));
        QVERIFY(frame.reserve(1) == nullptr);
        QCOMPARE(frame.cursor(), 16u);
        QVERIFY(frame.failed());
        QVERIFY(frame.write(source.constData(), 0)); // still sticky
        QVERIFY(frame.failed());

        // Counts that would wrap a 32-bit sum.
        frame.reset();
        QVERIFY(!frame.failed());
        // From cursor 4, 0xFFFFFFFF would wrap the 32-bit sum to 3 and 0xFFFFFFFD to 1; both are
        // refused, byte keeps 0x11 and the cursor stays at 4.
        QVERIFY(!frame.write(source.constData(), 0xFFFFFFFFu));
        QVERIFY(!frame.fill(0, 0xFFFFFFFDu));
        quint8 byte = 0x11;
        QVERIFY(!frame.read(&byte, 0xFFFFFFFFu));
        QVERIFY(frame.reserve(0xFFFFFFFFu) == nullptr);
        QCOMPARE(byte, quint8(0x11));
        QCOMPARE(frame.cursor(), 4u);
        // setCursor accepts positions up to the capacity, 16, but not beyond; a read there fails
        // because nothing is left.
        QVERIFY(!frame.setCursor(17));
        QVERIFY(frame.setCursor(16));
        QVERIFY(!frame.read(&byte, 1));
    }

    void reserveAndFill()
    {
        FrameBuffer frame(32);
        frame.reset();
        QVERIFY(frame.fill(0xAB, 3));
        quint8 *room = frame.reserve(2);
        // reset leaves the cursor at 4 and the three filled bytes move it to 7, so reserve hands
        // out data + 7 and the header then stores 9.
        QVERIFY(room == frame.data() + 7);
        room[0] = 1;
        room[1] = 2;
        QVERIFY(frame.writeHeader());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame.data()), 9),
                 QByteArray("\x09\x00\x00\x00\xab\xab\xab\x01\x02", 9));

        // In place from a received frame: bounded by its length.
        QVERIFY(frame.readHeader());
        // readHeader sets length 9 and cursor 4; reserves of 3 and 2 reach 9, and one more byte is
        // refused even though the capacity is 32.
        QVERIFY(frame.reserve(3) == frame.data() + 4);
        QVERIFY(frame.reserve(2) != nullptr);
        QVERIFY(frame.reserve(1) == nullptr);
        QVERIFY(frame.failed());
    }

    void twoByteHeaderRefusesLongFrames()
    {
        FrameBuffer frame(70000);
        frame.setHeaderSize(2);
        frame.reset();
        // 2 + 65533 = 65535 still fits in 16 bits; one more byte makes 65536, so writeHeader
        // refuses and the length keeps 65535.
        QVERIFY(frame.fill(0, 65533));
        QVERIFY(frame.writeHeader());
        QCOMPARE(frame.length(), 65535u);
        QVERIFY(frame.fill(0, 1));
        QVERIFY(!frame.writeHeader());
        QCOMPARE(frame.length(), 65535u);
    }

    void otherHeaderSizesDisableHeaders()
    {
        FrameBuffer frame(16);
        frame.setHeaderSize(3);
        // Size 3 is not taken: headerSize reads 0, reset leaves the cursor at 0, and both header
        // calls fail.
        QCOMPARE(frame.headerSize(), 0);
        frame.reset();
        QCOMPARE(frame.cursor(), 0u);
        QVERIFY(!frame.writeHeader());
        QVERIFY(!frame.readHeader());
        QCOMPARE(frame.length(), 0u);

        // The default 4-byte header does not fit in 2 bytes, so reset leaves the cursor at 0 and
        // neither header call succeeds.
        FrameBuffer tiny(2); // smaller than its header
        tiny.reset();
        QCOMPARE(tiny.cursor(), 0u);
        QVERIFY(!tiny.readHeader());
        QVERIFY(!tiny.writeHeader());
    }
};

QTEST_GUILESS_MAIN(TestFrameBuffer)
#include "tst_framebuffer.moc"
