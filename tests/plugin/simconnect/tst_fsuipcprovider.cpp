// The "fsuipc:" provider and the instructor group in this process, with no
// FSUIPC to reach: names, the registry, and what reads and writes leave in
// the frames while the link is down.
#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "plugin/simconnect/FsUniversalInstructor.h"
#include "plugin/simconnect/FsVarBaseMapper.h"
#include "plugin/simconnect/VarServerFsFsuipc.h"

#include <QTest>

#include <cstring>

class TstFsuipcProvider : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a name, whether parseOffsetName accepts it, and the offset, type code and
    // size expected; for rejected rows the zeros are never compared.
    void namesParse_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("wantOffset");
        QTest::addColumn<int>("wantType");
        QTest::addColumn<int>("wantSize");
        // Offsets are hexadecimal and type names are case-insensitive; the codes here are S8 1, U8
        // 2, S16 3, U16 4, S32 5, U32 6, S64 7, FLT32 9, FLT64 10, ASCIIZ 11 and BYTES 12.
        QTest::newRow("U32") << QByteArray("3130;U32") << true << 0x3130 << 6 << 4;
        QTest::newRow("lower case, blanks") << QByteArray(" 3130 ; u32 ") << true << 0x3130 << 6 << 4;
        QTest::newRow("U8") << QByteArray("0238;U8") << true << 0x238 << 2 << 1;
        QTest::newRow("U16") << QByteArray("FFFF;U16") << true << 0xFFFF << 4 << 2;
        QTest::newRow("S8") << QByteArray("1;S8") << true << 1 << 1 << 1;
        // A fixed-width type keeps its own width, so a third field of 7 still gives S16 a size of
        // 2, but that field must be a positive number, as the size 0 and empty size rows show.
        QTest::newRow("S16 with a size") << QByteArray("3130;S16;7") << true << 0x3130 << 3 << 2;
        QTest::newRow("S32") << QByteArray("3130;S32") << true << 0x3130 << 5 << 4;
        QTest::newRow("S64") << QByteArray("3130;S64") << true << 0x3130 << 7 << 8;
        QTest::newRow("FLT32") << QByteArray("3130;flt32") << true << 0x3130 << 9 << 4;
        QTest::newRow("FLT64") << QByteArray("3130;FLT64") << true << 0x3130 << 10 << 8;
        QTest::newRow("ASCIIZ") << QByteArray("3130;ASCIIZ;24") << true << 0x3130 << 11 << 24;
        QTest::newRow("BYTES") << QByteArray("3130;BYTES;65535") << true << 0x3130 << 12 << 65535;
        QTest::newRow("more fields ignored") << QByteArray("3130;U8;1;x;y") << true << 0x3130 << 2 << 1;
        QTest::newRow("offset 0") << QByteArray("0;U8") << false << 0 << 0 << 0;
        QTest::newRow("not hexadecimal") << QByteArray("xyz;U8") << false << 0 << 0 << 0;
        QTest::newRow("offset alone") << QByteArray("3130") << false << 0 << 0 << 0;
        QTest::newRow("no type") << QByteArray("3130;") << false << 0 << 0 << 0;
        QTest::newRow("U64") << QByteArray("3130;U64") << false << 0 << 0 << 0;
        // ASCIIZ and BYTES take their size from the third field, which must be present and a
        // positive decimal number.
        QTest::newRow("ASCIIZ without size") << QByteArray("3130;ASCIIZ") << false << 0 << 0 << 0;
        QTest::newRow("ASCIIZ size 0") << QByteArray("3130;ASCIIZ;0") << false << 0 << 0 << 0;
        QTest::newRow("BYTES size not a number") << QByteArray("3130;BYTES;12a") << false << 0 << 0 << 0;
        QTest::newRow("fixed type, size 0") << QByteArray("3130;U8;0") << false << 0 << 0 << 0;
        QTest::newRow("fixed type, empty size") << QByteArray("3130;U8;") << false << 0 << 0 << 0;
        // Cut to 16 bits they would name another offset or size.
        QTest::newRow("offset beyond 0xFFFF") << QByteArray("13130;U8") << false << 0 << 0 << 0;
        // 65537 is 0x10001, which would wrap to 1 in 16 bits.
        QTest::newRow("size beyond 16 bits") << QByteArray("3130;BYTES;65537") << false << 0 << 0 << 0;
    }
    void namesParse()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, accepted);
        QFETCH(int, wantOffset);
        QFETCH(int, wantType);
        QFETCH(int, wantSize);
        quint16 offset = 0, size = 0;
        quint8 type = 0;
        QCOMPARE(VarServerFsFsuipc::parseOffsetName(name, &offset, &type, &size), accepted);
        if (accepted)
            QCOMPARE(QList<int>({offset, type, size}), QList<int>({wantOffset, wantType, wantSize}));
    }

    void idsFollowTheWholeText()
    {
        VarServerFsFsuipc provider;
        FrameBuffer reply(256);
        reply.reset();
        // Ids follow the exact text: the spaced lower-case spelling parses to the same offset and
        // type yet gets its own id 2, while repeating the first text returns id 1.
        QVERIFY(provider.find("3130;U32", &reply));
        QVERIFY(provider.find("3130 ;u32", &reply));
        QVERIFY(provider.find("3130;U32", &reply));
        QVERIFY(!provider.find("3130;U64", &reply));
        // Each accepted find appends seven bytes after the four-byte header: domain 5, the id as
        // two bytes low byte first, type 6, the size 4 as two bytes, then 3; the refused U64
        // appends nothing.
        const quint8 expected[] = {5, 1, 0, 6, 4, 0, 3, 5, 2, 0, 6, 4, 0, 3, 5, 1, 0, 6, 4, 0, 3};
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(reply.data() + 4), int(reply.cursor()) - 4),
                 QByteArray(reinterpret_cast<const char *>(expected), sizeof expected));
        // Records are numbered from 1; id 0 and ids never handed out give null.
        QCOMPARE(provider.record(2)->offset, quint16(0x3130));
        QVERIFY(!provider.record(0));
        QVERIFY(!provider.record(3));
    }

    // Ids are never reused: a full registry refuses new names and still finds the old ones.
    void aFullRegistryRefusesNewNames()
    {
        Logger *logger = Logger::instance();
        const int level = logger->level;
        logger->level = Logger::Fatal;
        VarServerFsFsuipc provider;
        // Hex offsets 1 to ffff, each a new name, take every id from 1 to 65535.
        for (int i = 1; i < 0x10000; ++i)
            QVERIFY(provider.find(QByteArray::number(i, 16).append(";U8").constData(), nullptr));
        logger->level = level;
        QCOMPARE(provider.recordCount(), 0x10000);
        QVERIFY(!provider.find("1;U16", nullptr));
        // number() writes lower-case hex, so this is exactly the text registered last, and it is
        // still found.
        QVERIFY(provider.find("ffff;U8", nullptr));
    }

    // Without FSUIPC every read item holds zeros, whatever the buffer held; writes are taken and dropped.
    void readsWithoutALinkAreZeros()
    {
        VarServerFsFsuipc provider;
        FrameBuffer scratch(64);
        QVERIFY(provider.find("3130;U32", &scratch));
        QVERIFY(provider.find("3C00;BYTES;9", &scratch));
        // Room for the 4-byte header, the 4-byte U32 and the 9 BYTES; the 0xAA fill shows the
        // zeros below are written by the provider, not left in the buffer.
        FrameBuffer reply(4 + 13 + 9);
        std::memset(reply.data(), 0xAA, reply.capacity());
        reply.reset();
        QVERIFY(provider.read(1, &reply));
        QVERIFY(provider.read(2, &reply));
        provider.process();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(reply.data() + 4), 13), QByteArray(13, '\0'));
        // No room for the value and the reply's end byte: refused, nothing written.
        QVERIFY(!provider.read(2, &reply));
        QVERIFY(!provider.read(3, &reply));
        // 17 is the header plus 4 and 9 value bytes; of the 26-byte buffer 9 remain, one short of
        // a 9-byte value and its end byte.
        QCOMPARE(reply.cursor(), quint32(4 + 13));

        FrameBuffer request(16);
        const quint8 value[] = {1, 2, 3};
        request.reset();
        request.write(value, 3);
        // writeHeader then readHeader leave the cursor just past the 4-byte header, where a
        // provider's write takes its value.
        request.writeHeader();
        QVERIFY(request.readHeader());
        QVERIFY(!provider.write(1, &request));   // three bytes of four
        QVERIFY(!provider.write(9, &request));   // never given
        // Both refusals leave the cursor at 4, so neither consumed any of the three bytes.
        QCOMPARE(request.cursor(), quint32(4));
    }

    void instructorRecordsStayZero()
    {
        FsUniversalInstructor group;
        quint8 garbage[256];
        std::memset(garbage, 0x5A, sizeof garbage);
        // Id 793 refuses writes and reads back 48 zero bytes after the 0x5A fill was offered.
        QVERIFY(!group.write(793, garbage));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(group.read(793)), 48), QByteArray(48, '\0'));
        for (quint16 id = 794; id <= 799; ++id) {
            // Ids 794 to 799 accept writes, yet the checks below show nothing lands in their
            // storage.
            QVERIFY(group.write(id, garbage));
            QVERIFY(group.read(id));
        }
        // The block of records, 386 bytes from id 794 on, is all zero.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(group.read(794)), 386), QByteArray(386, '\0'));
        // Id 799 starts 374 bytes after 794, so within the 386-byte block the last record spans 12
        // bytes.
        QCOMPARE(group.read(799) - group.read(794), 374);
        // 792 and 801 fall outside the group; 800, the push-back byte, is reached through the
        // mapper below.
        QVERIFY(!group.read(792));
        QVERIFY(!group.read(801));
        QVERIFY(!group.write(801, garbage));

        // Without FSUIPC the push-back byte is only stored, through the catalogue too.
        FsVarBaseMapper mapper;
        // 2, 7 and 0 are each read back as written, including 7, which lies outside the push-back
        // codes.
        for (const quint8 command : {2, 7, 0}) {
            QVERIFY(mapper.write(800, &command));
            QCOMPARE(*mapper.read(800), command);
        }
        // The mapper refuses 793 just as the group does.
        QVERIFY(!mapper.write(793, garbage));
    }
};

QTEST_GUILESS_MAIN(TstFsuipcProvider)
#include "tst_fsuipcprovider.moc"
