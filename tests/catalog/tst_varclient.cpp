// The variable registry and its handles, driven through the request builders
// and reply parsers against an in-memory server.
#include "FakeVarServer.h"

#include "catalog/VarClient.h"
#include "catalog/VarLocks.h"
#include "catalog/VarNode.h"
#include "catalog/VarRecord.h"
#include "common/FrameBuffer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace {

// Provider code for every server variable in these tests. It equals the domain 3 that "var:" names
// get (see domainsAndNames), so a "var:" node finds a variable defined under Var.
constexpr quint8 Var = 3;

// Gives the value's raw bytes in host order, which is how node buffers and server values are
// compared here.
template <typename T> QByteArray bytesOf(T value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

struct TypeCase
{
    const char *name;
    VarType type;
    quint16 size;
};

// The fixed-type sizes match their widths. String 16 and Data 6 are the sizes these tests declare
// for those types.
const TypeCase allTypes[] = {
    {"int8", VarType::Int8, 1},     {"uint8", VarType::UInt8, 1},   {"int16", VarType::Int16, 2},
    {"uint16", VarType::UInt16, 2}, {"int32", VarType::Int32, 4},   {"uint32", VarType::UInt32, 4},
    {"int64", VarType::Int64, 8},   {"uint64", VarType::UInt64, 8}, {"float", VarType::Float, 4},
    {"double", VarType::Double, 8}, {"string", VarType::String, 16}, {"data", VarType::Data, 6},
};

// Sets a distinctive value through the typed setter of the type; returns its bytes.
QByteArray setTyped(VarNode *n, VarType type)
{
    switch (type) {
    case VarType::Int8: n->setInt8(-100); return bytesOf<qint8>(-100);
    case VarType::UInt8: n->setUInt8(200); return bytesOf<quint8>(200);
    case VarType::Int16: n->setInt16(-30000); return bytesOf<qint16>(-30000);
    case VarType::UInt16: n->setUInt16(60000); return bytesOf<quint16>(60000);
    case VarType::Int32: n->setInt32(-2000000000); return bytesOf<qint32>(-2000000000);
    case VarType::UInt32: n->setUInt32(4000000000u); return bytesOf<quint32>(4000000000u);
    case VarType::Int64: n->setInt64(-9000000000000LL); return bytesOf<qint64>(-9000000000000LL);
    case VarType::UInt64: n->setUInt64(18000000000000000000ULL); return bytesOf<quint64>(18000000000000000000ULL);
    case VarType::Float: n->setFloat(1.5f); return bytesOf(1.5f);
    case VarType::Double: n->setDouble(-2.25); return bytesOf(-2.25);
    // The string is padded with zeros to 16, the size declared for String in allTypes.
    case VarType::String: n->setString(QStringLiteral("hello")); return QByteArray("hello").leftJustified(16, '\0');
    case VarType::Data: {
        quint16 length = 6;
        n->setData("\x01\x02\x03\x04\x05\x06", length);
        return QByteArray("\x01\x02\x03\x04\x05\x06", 6);
    }
    // Types outside the table give no bytes.
    default: return {};
    }
}

// Reads through the typed getter of the type, as bytes.
QByteArray getTyped(VarNode *n, VarType type)
{
    switch (type) {
    case VarType::Int8: return bytesOf(n->getInt8());
    case VarType::UInt8: return bytesOf(n->getUInt8());
    case VarType::Int16: return bytesOf(n->getInt16());
    case VarType::UInt16: return bytesOf(n->getUInt16());
    case VarType::Int32: return bytesOf(n->getInt32());
    case VarType::UInt32: return bytesOf(n->getUInt32());
    case VarType::Int64: return bytesOf(n->getInt64());
    case VarType::UInt64: return bytesOf(n->getUInt64());
    case VarType::Float: return bytesOf(n->getFloat());
    case VarType::Double: return bytesOf(n->getDouble());
    // The string is converted back to UTF-8 and padded to 16, so it compares with setTyped's
    // bytes.
    case VarType::String: return n->getString().toUtf8().leftJustified(16, '\0');
    case VarType::Data: {
        QByteArray out(6, '\0');
        quint16 length = 6;
        n->getData(out.data(), length);
        return out;
    }
    default: return {};
    }
}

// The variable is declared on the server, the node is created, and one turn runs so the find gives
// the record its id before return. The turn's result is not checked here.
VarNode *registered(VarClient &client, FakeVarServer &server, const QByteArray &name, VarType type, quint16 size,
                    VarAccess access = VarAccess::ReadWrite)
{
    server.define(Var, name, type, size, access);
    VarNode *node = client.getVarNode(("var:" + name).constData(), false);
    server.turn(client);
    return node;
}

// The bytes must carry their own 4-byte length prefix, as answer writes it.
void putFrame(FrameBuffer &buffer, const QByteArray &bytes)
{
    std::memcpy(buffer.data(), bytes.constData(), size_t(bytes.size()));
}

} // namespace

class TstVarClient : public QObject
{
    Q_OBJECT

private slots:
    void domainsAndNames()
    {
        VarClient client;
        VarNode *plain = client.getVarNode("var:varbase.general.version", false);
        QVERIFY(plain->record());
        // Blanks and tabs around the name are trimmed, and the QString overload reaches the same
        // node.
        QCOMPARE(client.getVarNode("  var:varbase.general.version \t", false), plain);
        QCOMPARE(client.getVarNode(QStringLiteral("var:varbase.general.version")), plain);
        // The same name under another prefix is another record.
        VarNode *user = client.getVarNode("user:varbase.general.version", false);
        QVERIFY(user->record() && user != plain);
        QCOMPARE(int(user->record()->domain), 4);

        // Each of these still returns a node, but one with no record. They cover a capitalised
        // prefix, an empty name after the prefix, unknown prefixes, and "mon"/"xpdr" without a
        // colon.
        const char *inert[] = {"VAR:varbase.general.version", "var:", "  var:  ", "nothing", "", "vars:x",
                               "mon", "xpdr"};
        for (const char *name : inert)
            QVERIFY2(!client.getVarNode(name, false)->record(), name);
        QVERIFY(!client.getVarNode(static_cast<const char *>(nullptr), false)->record());

        // Each prefix maps to its own domain number, from 2 for "mon:" to 9 for "xpdr:".
        struct { const char *name; int domain; } prefixes[] = {
            {"mon:reg;x", 2}, {"var:x", 3}, {"user:x;int8", 4}, {"fsuipc:0x0BC8;uint16", 5},
            {"scevent:AP_MASTER", 6}, {"scvar:A:X;Y;Z", 7}, {"xpcmd:sim/x", 8}, {"xpdr:sim/y;int", 9},
        };
        for (const auto &p : prefixes) {
            VarRecord *r = client.getVarNode(p.name, false)->record();
            QVERIFY2(r && r->domain == p.domain, p.name);
        }

        // A 200-character name is stored cut to 127 characters while nameLength reads 128. A
        // 150-character name resolves to the same record, so names are matched on the cut part.
        const QByteArray longName = "var:" + QByteArray(200, 'n');
        VarRecord *cut = client.getVarNode(longName.constData(), false)->record();
        QCOMPARE(cut->name.size(), 127);
        QCOMPARE(int(cut->nameLength), 128);
        QCOMPARE(client.getVarNode(longName.left(4 + 150).constData(), false)->record(), cut);
    }

    void inertHandleDoesNothing()
    {
        VarClient client;
        // An unknown prefix gives a node with no record. Setters do nothing, getters return zero
        // or empty, no record is counted and no request is built.
        VarNode *n = client.getVarNode("bogus:name", false);
        n->setInt32(5);
        n->setValue(3);
        n->appendValue(1);
        n->setString(QStringLiteral("x"));
        quint16 length = 4;
        char buffer[4] = {};
        QVERIFY(!n->setData(buffer, length));
        QVERIFY(!n->getData(buffer, length));
        QCOMPARE(n->getInt32(), 0);
        QCOMPARE(n->getValue(), 0.0);
        QCOMPARE(n->getString(), QString());
        QCOMPARE(client.recordCount(), 0);
        FrameBuffer request(65535);
        QVERIFY(!client.buildFindRequest(request));
        QVERIFY(!client.buildWriteRequest(request));
        QVERIFY(!client.buildReadRequest(request));
    }

    void subscribeSticks()
    {
        VarClient client;
        FakeVarServer server;
        server.define(Var, "sub", VarType::Int16, 2, VarAccess::Read);
        // Subscribing on the first call sticks, although the later call passes false.
        client.getVarNode("var:sub", true);
        VarNode *again = client.getVarNode("var:sub", false);
        QVERIFY(again->record()->subscribe);
        QVERIFY(server.turn(client));
        // Wanted by subscription alone: a read goes out on every turn.
        server.var(Var, "sub").value = bytesOf<qint16>(-7);
        again->getInt16();
        const int before = server.requests.size();
        QVERIFY(server.turn(client));
        QVERIFY(server.turn(client));
        // Two turns sent exactly two requests, so each turn with everything registered and nothing
        // written sends only the subscription read.
        QCOMPARE(server.requests.size() - before, 2);
        QCOMPARE(again->getInt16(), qint16(-7));
    }

    void typedRoundTripForEveryType()
    {
        VarClient client;
        FakeVarServer server;
        for (const TypeCase &t : allTypes) {
            // The prefix plus the type name gives every type its own variable.
            VarNode *n = registered(client, server, QByteArray("rt.") + t.name, t.type, t.size);
            QCOMPARE(n->record()->type, t.type);
            server.writes.clear();
            const QByteArray written = setTyped(n, t.type);
            QVERIFY2(n->record()->writePending, t.name);
            QVERIFY(server.turn(client));
            // Exactly one write went out, carrying setTyped's bytes.
            QCOMPARE(server.writes, QList<QByteArray>{written});
            QCOMPARE(server.var(Var, QByteArray("rt.") + t.name).value, written);

            // A first getter only asks for the value; the next turn brings it.
            QCOMPARE(getTyped(n, t.type), QByteArray(written.size(), '\0'));
            QVERIFY(n->record()->wanted);
            QVERIFY(server.turn(client));
            QVERIFY2(!n->record()->wanted, t.name);
            QCOMPARE(getTyped(n, t.type), written);
            // For fixed-width types, every other fixed typed setter is ignored, every other getter
            // returns zeros, and no write becomes pending. The stored value stays, so getValue is
            // nonzero.
            if (varTypeWidth(t.type)) {
                // Other typed getters and setters leave it alone.
                for (const TypeCase &other : allTypes) {
                    if (other.type == t.type || !varTypeWidth(other.type))
                        continue;
                    setTyped(n, other.type);
                    QVERIFY(getTyped(n, other.type).count('\0') == getTyped(n, other.type).size());
                }
                QVERIFY(!n->record()->writePending);
                QVERIFY(n->getValue() != 0.0);
            }
        }
        // getValue widens signed and unsigned as they are.
        QCOMPARE(client.getVarNode("var:rt.int16", false)->getValue(), -30000.0);
        QCOMPARE(client.getVarNode("var:rt.uint64", false)->getValue(), 18000000000000000000.0);
    }

    void setValueConvertsAndRejectsNonFinite()
    {
        VarClient client;
        FakeVarServer server;
        // These cases fix setValue's conversion. 300.7 truncates to 300, which wraps to 44 in
        // int8; -1.5 becomes 65535 in uint16; -2.9 becomes -2; int32 and int64 saturate at their
        // limits; -1 wraps to all ones in uint32; -5 becomes 0 in uint64; 1e300 becomes FLT_MAX.
        struct { const char *name; VarType type; quint16 size; double in; QByteArray out; } cases[] = {
            {"int8", VarType::Int8, 1, 300.7, bytesOf<qint8>(44)},
            {"uint16", VarType::UInt16, 2, -1.5, bytesOf<quint16>(65535)},
            {"int16", VarType::Int16, 2, -2.9, bytesOf<qint16>(-2)},
            {"int32", VarType::Int32, 4, 1e12, bytesOf<qint32>(std::numeric_limits<qint32>::max())},
            {"uint32", VarType::UInt32, 4, -1.0, bytesOf<quint32>(0xFFFFFFFFu)},
            {"int64", VarType::Int64, 8, -1e30, bytesOf<qint64>(std::numeric_limits<qint64>::min())},
            {"uint64", VarType::UInt64, 8, 1.0e19, bytesOf<quint64>(10000000000000000000ULL)},
            {"uint64n", VarType::UInt64, 8, -5.0, bytesOf<quint64>(0)},
            {"float", VarType::Float, 4, 1e300, bytesOf(FLT_MAX)},
            {"double", VarType::Double, 8, 0.1, bytesOf(0.1)},
        };
        for (const auto &c : cases) {
            VarNode *n = registered(client, server, QByteArray("sv.") + c.name, c.type, c.size);
            n->setValue(c.in);
            // The write buffer is checked before any turn, so this is the converted value itself.
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(n->record()->writeBuffer.data()), c.size), c.out);
            QVERIFY(server.turn(client));
            // NaN and both infinities, through setValue or appendValue, leave nothing pending and
            // keep the last converted bytes.
            for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
                n->setValue(bad);
                n->appendValue(bad);
            }
            QVERIFY2(!n->record()->writePending, c.name);
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(n->record()->writeBuffer.data()), c.size), c.out);
        }
        // appendValue converts the same way, then adds.
        VarNode *steps = client.getVarNode("var:sv.uint16", false);
        // Applying the conversion seen above, -1.5 is 65535 in uint16; 10 + 65535 wraps to 9.
        steps->setUInt16(10);
        steps->appendValue(-1.5);
        QVERIFY(server.turn(client));
        QCOMPARE(server.var(Var, "sv.uint16").value, bytesOf<quint16>(9));
    }

    void addersSendTheSumOnceAndWrap()
    {
        VarClient client;
        FakeVarServer server;
        VarNode *enc = registered(client, server, "enc", VarType::Int16, 2, VarAccess::Write);
        VarNode *i32 = registered(client, server, "i32", VarType::Int32, 4, VarAccess::Write);
        VarNode *u8 = registered(client, server, "u8", VarType::UInt8, 1, VarAccess::Write);
        VarNode *f = registered(client, server, "f", VarType::Float, 4, VarAccess::Write);
        // The sums are sent once per variable: 5 - 2 = 3, 1 + 1 = 2, 250 + 10 = 260 which wraps to
        // 4 in uint8, and 0.5 + 0.25 = 0.75.
        enc->appendInt16(5);
        enc->appendInt16(-2);
        i32->appendInt32(1);
        i32->appendInt32(1);
        u8->appendUInt8(250);
        u8->appendUInt8(10);
        f->appendFloat(0.5f);
        f->appendFloat(0.25f);
        QVERIFY(server.turn(client));
        QCOMPARE(server.var(Var, "enc").value, bytesOf<qint16>(3));
        QCOMPARE(server.var(Var, "i32").value, bytesOf<qint32>(2));
        QCOMPARE(server.var(Var, "u8").value, bytesOf<quint8>(4));
        QCOMPARE(server.var(Var, "f").value, bytesOf(0.75f));
        // After sending, the accumulator is zeroed and delta mode is off, so the next append
        // starts from zero.
        QCOMPARE(enc->record()->writeBuffer, std::vector<quint8>(2, 0));
        QVERIFY(!enc->record()->deltaMode);
        // Nothing pending: no second write.
        server.writes.clear();
        QVERIFY(server.turn(client));
        QVERIFY(server.writes.isEmpty());
    }

    void stringsAndData()
    {
        VarClient client;
        FakeVarServer server;
        VarNode *s = registered(client, server, "s", VarType::String, 8);
        // Eight characters in an 8-byte string keep seven plus a terminating zero.
        s->setString(QStringLiteral("12345678"));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(s->record()->writeBuffer.data()), 8),
                 QByteArray("1234567\0", 8));
        QVERIFY(server.turn(client));
        s->setString(QStringLiteral("123456789"));
        // The nine-character string leaves no write pending.
        QVERIFY(!s->record()->writePending);
        server.var(Var, "s").value = QByteArray("ab\0cdefg", 8);
        // This getter only marks the value wanted; the next turn brings it.
        s->getString();
        QVERIFY(server.turn(client));
        // Reading stops at the first zero, so "ab" is all that is returned.
        QCOMPARE(s->getString(), QStringLiteral("ab"));
        server.var(Var, "s").value = QByteArray("abcdefgh", 8); // no NUL: stops at the size
        QVERIFY(server.turn(client));
        QCOMPARE(s->getString(), QStringLiteral("abcdefgh"));

        VarNode *d = registered(client, server, "d", VarType::Data, 4);
        char bytes[5] = {1, 2, 3, 4, 5};
        quint16 wrong = 5, right = 4;
        // setData and getData take only a length equal to the declared size, 4. Length 5 is
        // refused both ways.
        QVERIFY(!d->setData(bytes, wrong));
        QVERIFY(d->setData(bytes, right));
        QVERIFY(!d->getData(bytes, wrong));
    }

    void writesMadeBeforeRegistrationAreSentOnceRegistered()
    {
        VarClient client;
        FakeVarServer server;
        server.define(Var, "early.set", VarType::Int32, 4, VarAccess::ReadWrite);
        server.define(Var, "early.value", VarType::UInt8, 1, VarAccess::Write);
        server.define(Var, "early.steps", VarType::Int16, 2, VarAccess::Write);
        server.define(Var, "early.text", VarType::String, 8, VarAccess::Write);
        server.define(Var, "early.wrongtype", VarType::Float, 4, VarAccess::Write);
        VarNode *set = client.getVarNode("var:early.set", false);
        VarNode *value = client.getVarNode("var:early.value", false);
        VarNode *steps = client.getVarNode("var:early.steps", false);
        VarNode *text = client.getVarNode("var:early.text", false);
        VarNode *wrong = client.getVarNode("var:early.wrongtype", false);
        // These writes are made before any turn, so they are queued until the first find registers
        // each variable.
        set->setInt32(1);
        set->setInt32(42);             // the newest value wins
        value->setValue(300.7);
        steps->appendInt16(3);
        steps->appendInt16(4);         // steps add up
        text->setString(QStringLiteral("abc"));
        // The write is dropped once the find reports Float for this variable.
        wrong->setInt32(9);            // not the type the server gives: dropped
        QVERIFY(server.turn(client));
        QCOMPARE(server.var(Var, "early.set").value, bytesOf<qint32>(42));
        QCOMPARE(server.var(Var, "early.value").value, bytesOf<quint8>(44));
        QCOMPARE(server.var(Var, "early.steps").value, bytesOf<qint16>(7));
        QCOMPARE(server.var(Var, "early.text").value, QByteArray("abc").leftJustified(8, '\0'));
        QCOMPARE(server.var(Var, "early.wrongtype").value, QByteArray(4, '\0'));
        // Four writes went out: every variable except the one with the wrong type. 300.7 arrives
        // as 44, by the same conversion as in setValueConvertsAndRejectsNonFinite.
        QCOMPARE(server.writes.size(), 4);
    }

    void notReadyWritesWaitAndNewestWins()
    {
        VarClient client;
        FakeVarServer server;
        VarNode *abs = registered(client, server, "nr.abs", VarType::Int32, 4);
        VarNode *rel = registered(client, server, "nr.rel", VarType::Int16, 2);
        VarNode *kept = registered(client, server, "nr.kept", VarType::UInt8, 1);
        // While not ready, answer replies before touching any value, so nothing reaches
        // server.writes on this turn.
        server.notReady = true;
        abs->setInt32(1);
        rel->appendInt16(5);
        kept->setUInt8(9);
        QVERIFY(server.turn(client));
        abs->setInt32(2);              // replaces the value the server did not take
        rel->appendInt16(2);           // adds to the steps it did not take
        server.notReady = false;
        QVERIFY(server.turn(client));
        QCOMPARE(server.var(Var, "nr.abs").value, bytesOf<qint32>(2));
        QCOMPARE(server.var(Var, "nr.rel").value, bytesOf<qint16>(7));
        QCOMPARE(server.var(Var, "nr.kept").value, bytesOf<quint8>(9));
        // Three writes: the replaced set value 2, the summed steps 5 + 2 = 7, and the untouched
        // value 9.
        QCOMPARE(server.writes.size(), 3);
    }

    void resetKeepsUnsentWritesAndRegistersAgain()
    {
        VarClient client;
        FakeVarServer server;
        VarNode *pending = registered(client, server, "rs.pending", VarType::Int32, 4);
        VarNode *inflight = registered(client, server, "rs.inflight", VarType::Int16, 2);
        // The node subscribes before the server declares the name. The declaration still comes
        // before the first turn, so the find succeeds.
        VarNode *sub = client.getVarNode("var:rs.sub", true);
        server.define(Var, "rs.sub", VarType::UInt8, 1, VarAccess::Read);
        QVERIFY(server.turn(client));
        server.var(Var, "rs.sub").value = bytesOf<quint8>(5);
        // The first getter returns 0 because the subscription read has not arrived yet.
        QCOMPARE(sub->getUInt8(), quint8(0));
        QVERIFY(server.turn(client));
        QCOMPARE(sub->getUInt8(), quint8(5));

        // A write request goes out and the connection breaks before its reply.
        inflight->appendInt16(3);
        FrameBuffer request(65535);
        // The built request is never answered, which stands for a connection lost with a write in
        // flight.
        QVERIFY(client.buildWriteRequest(request));
        pending->setInt32(77);
        // resetVars clears ids, marks records for registration and drops read values, but keeps
        // subscriptions and unsent writes.
        client.resetVars();
        QCOMPARE(int(pending->record()->id), 0);
        QVERIFY(pending->record()->needsRegistration);
        QCOMPARE(sub->getUInt8(), quint8(0));
        QVERIFY(sub->record()->subscribe);

        server.writes.clear();
        QVERIFY(server.turn(client));
        QVERIFY(pending->record()->id != 0);
        QVERIFY(sub->record()->id != 0);
        QCOMPARE(server.var(Var, "rs.pending").value, bytesOf<qint32>(77));
        // Both the in-flight steps and the later pending value reach the server after registering
        // again.
        QCOMPARE(server.var(Var, "rs.inflight").value, bytesOf<qint16>(3));
        // Registered again, it is read from the next getter on, as at the first connection.
        QCOMPARE(sub->getUInt8(), quint8(0));
        QVERIFY(server.turn(client));
        QCOMPARE(sub->getUInt8(), quint8(5));
    }

    void requestsAndRepliesAreSplitToFitTheFrame()
    {
        VarClient client;
        FakeVarServer server;
        QList<VarNode *> nodes;
        // Each name is 4 digits, a dot and 110 x's, 115 characters. With at least provider, count
        // and name per find item, 700 items need over 80000 bytes, more than one 65535-byte frame.
        for (int i = 0; i < 700; ++i) {
            const QByteArray name = QByteArray::number(i).rightJustified(4, '0') + '.' + QByteArray(110, 'x');
            server.define(Var, name, VarType::Data, 1000, VarAccess::ReadWrite);
            nodes << client.getVarNode(("var:" + name).constData(), true);
        }
        int turns = 0;
        // The loop is capped at 20 turns so a client that never registers fails instead of looping
        // forever.
        while (turns < 20 && std::any_of(nodes.begin(), nodes.end(), [](VarNode *n) { return n->record()->id == 0; })) {
            QVERIFY(server.turn(client));
            ++turns;
        }
        QVERIFY(turns >= 2);
        QVERIFY(std::none_of(nodes.begin(), nodes.end(), [](VarNode *n) { return n->record()->id == 0; }));
        for (VarNode *n : nodes) {
            // The value's byte is the id's low 7 bits, so each variable's 1000 bytes are
            // recognisable. setData queues a write, the server value is set directly, and getData
            // marks it wanted.
            QByteArray block(1000, char(n->record()->id & 0x7F));
            quint16 length = 1000;
            QVERIFY(n->setData(block.constData(), length));
            server.byId(n->record()->id)->value = block;
            n->getData(block.data(), length);
        }
        // Every subscribed value arrives within a few turns, none left behind.
        for (int t = 0; t < 15; ++t)
            QVERIFY(server.turn(client));
        for (VarNode *n : nodes) {
            QByteArray got(1000, '\0');
            quint16 length = 1000;
            QVERIFY(n->getData(got.data(), length));
            QCOMPARE(got, QByteArray(1000, char(n->record()->id & 0x7F)));
            QVERIFY(n->record()->readCount > 0);
        }
        // Every request the server received fits the frame size.
        for (const QByteArray &frame : std::as_const(server.requests))
            QVERIFY(frame.size() <= 65535);
    }

    void repliesThatDoNotMatchFail()
    {
        VarClient client;
        FakeVarServer server;
        VarNode *a = client.getVarNode("var:bad.a", false);
        client.getVarNode("var:bad.b", false);
        FrameBuffer request(65535), reply(65535);

        // resetVars makes the find request list both names again. The lambda returns true when the
        // parser rejects the given reply.
        auto findFails = [&](const QByteArray &replyBytes) {
            client.resetVars();
            if (!client.buildFindRequest(request))
                return false;
            putFrame(reply, replyBytes);
            return !client.parseFindResponse(reply);
        };
        // Spaces are removed before decoding, so the frames can be written in groups.
        auto hex = [](const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); };
        QVERIFY(findFails(hex("0D000000 06 03 0100 05 0400 03 00")));                        // one result of two
        QVERIFY(findFails(hex("14000000 06 04 0100 05 0400 03 03 0200 02 0100 01 00")));     // wrong provider echo
        QVERIFY(findFails(hex("05000000 02")));                                              // wrong opcode
        QVERIFY(findFails(hex("04000000 06")));                                              // no room for an opcode
        QVERIFY(findFails(hex("FFFF0100 06")));                                              // beyond the buffer
        // A well-formed reply for both names parses.
        QVERIFY(!findFails(hex("14000000 06 03 0100 05 0400 03 03 0200 02 0100 01 00")));

        // A registration whose size does not fit its type is refused, not trusted.
        client.resetVars();
        QVERIFY(client.buildFindRequest(request));
        putFrame(reply, hex("14000000 06 03 0100 05 0100 03 03 0200 02 0100 03 00"));
        QVERIFY(client.parseFindResponse(reply));
        // The refused registration leaves a without an id or read buffer, while b in the same
        // reply registers with id 2.
        QCOMPARE(int(a->record()->id), 0);
        QVERIFY(a->record()->readBuffer.empty());
        QCOMPARE(int(client.getVarNode("var:bad.b", false)->record()->id), 2);

        // A read reply shorter than the values asked for.
        VarNode *b = client.getVarNode("var:bad.b", false);
        // The getter marks b wanted so a read request is built. The reply carries only the opcode
        // and no value bytes.
        b->getUInt8();
        QVERIFY(client.buildReadRequest(request));
        putFrame(reply, QByteArray::fromHex("0500000008"));
        QVERIFY(!client.parseReadResponse(reply));
    }

    void exportToText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("varclient.txt"));
        VarClient empty;
        // Exporting an empty client still writes the header and a statistics line with zero
        // counts.
        QVERIFY(empty.exportToText(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[1], QByteArray("Idx    Provider     VarName                                                                        Offset   Type   Size Oper"));
        QVERIFY(lines[3].startsWith("------------ ----"));
        QCOMPARE(lines[4].size(), 103);
        QCOMPARE(lines[5], QByteArray("Statistics | valid: 0 | invalid: 0"));

        VarClient client;
        FakeVarServer server;
        registered(client, server, "varbase.general.version", VarType::UInt16, 2, VarAccess::Read);
        client.getVarNode("user:unknown;int8", false);
        client.getVarNode("mon:reg;x", false);
        QVERIFY(client.exportToText(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 9);
        // A record line has the index in 4, the prefix right-aligned in 12, the name in 80, the
        // offset in 6, the type in 8, the size in 4 and the access in 3. Unregistered records show
        // offset 0 and "none".
        QCOMPARE(lines[3], QString::asprintf("%4d %12s %-80s %6d %-8s %4d %-3s", 0, "var:", "varbase.general.version",
                                                 1, "uint16", 2, "R").toUtf8());
        QCOMPARE(lines[4], QString::asprintf("%4d %12s %-80s %6d %-8s %4d %-3s", 1, "user:", "unknown;int8",
                                                 0, "none", 0, "none").toUtf8());
        QCOMPARE(lines[5], QString::asprintf("%4d %12s %-80s %6d %-8s %4d %-3s", 2, "mon:", "reg;x",
                                                 0, "none", 0, "none").toUtf8());
        // Valid counts the registered record. The two unknown ones are invalid.
        QCOMPARE(lines[8], QByteArray("Statistics | valid: 1 | invalid: 2"));
    }

    void everyAccessorHoldsTheValueLock()
    {
        VarClient client;
        FakeVarServer server;
        VarNode *n = registered(client, server, "locked", VarType::Int32, 4);
        char buffer[8] = {};
        quint16 length = 4;
        const std::function<void()> ops[] = {
            [&] { n->getInt8(); }, [&] { n->getInt16(); }, [&] { n->getInt32(); }, [&] { n->getInt64(); },
            [&] { n->getUInt8(); }, [&] { n->getUInt16(); }, [&] { n->getUInt32(); }, [&] { n->getUInt64(); },
            [&] { n->getFloat(); }, [&] { n->getDouble(); }, [&] { n->getValue(); }, [&] { n->getString(); },
            [&] { n->getData(buffer, length); },
            [&] { n->setInt8(1); }, [&] { n->setInt16(1); }, [&] { n->setInt32(1); }, [&] { n->setInt64(1); },
            [&] { n->setUInt8(1); }, [&] { n->setUInt16(1); }, [&] { n->setUInt32(1); }, [&] { n->setUInt64(1); },
            [&] { n->setFloat(1); }, [&] { n->setDouble(1); }, [&] { n->setString(QStringLiteral("x")); },
            [&] { n->setData(buffer, length); }, [&] { n->setValue(1); },
            [&] { n->appendInt8(1); }, [&] { n->appendInt16(1); }, [&] { n->appendInt32(1); },
            [&] { n->appendInt64(1); }, [&] { n->appendUInt8(1); }, [&] { n->appendUInt16(1); },
            [&] { n->appendUInt32(1); }, [&] { n->appendUInt64(1); }, [&] { n->appendFloat(1); },
            [&] { n->appendDouble(1); }, [&] { n->appendValue(1); },
        };
        // 37 operations: 13 getters, 13 setters and 11 adders.
        QCOMPARE(int(std::size(ops)), 37);
        int index = 0;
        for (const auto &op : ops) {
            std::atomic<bool> done{false};
            // The main thread holds the value lock while the worker runs the accessor. An accessor
            // that takes the lock cannot finish until it is released.
            VarLocks::value().lock();
            std::thread worker([&] { op(); done = true; });
            // The 30 ms window is long enough for an accessor that ignores the lock to finish.
            QThread::msleep(30);
            const bool finishedWhileLocked = done.load();
            VarLocks::value().unlock();
            // The thread is joined before the checks, so it never outlives done or the lambda's
            // captures.
            worker.join();
            QVERIFY2(!finishedWhileLocked, qPrintable(QString::number(index)));
            QVERIFY(done.load());
            ++index;
        }
    }
};

QTEST_GUILESS_MAIN(TstVarClient)
#include "tst_varclient.moc"
