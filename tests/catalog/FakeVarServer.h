/*
 * Stands in for the variable server in tests. Variables are declared by provider byte and name,
 * get sequential ids, and hold a zeroed value of their size. answer logs each request frame,
 * dispatches on the opcode at byte 4, and writes a reply with a 4-byte length prefix. Opcode 5
 * looks names up, 7 returns values by id and 9 stores values by id. While notReady is set, every
 * request except opcode 1 gets a single not-ready byte. turn runs the client's find, write and
 * read builders through answer in that order, so one call is one full exchange.
 */
#pragma once

#include "catalog/VarClient.h"
#include "catalog/VarTypes.h"
#include "common/FrameBuffer.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <cstring>

// An in-memory variable server that answers the requests a VarClient builds,
// byte for byte as the protocol gives them, and records what it was sent.
class FakeVarServer
{
public:
    // Holds what a name lookup reports for a declared variable, plus the value that reads return
    // and writes replace.
    struct Var
    {
        quint16 id = 0;
        VarType type = VarType::None;
        quint16 size = 0;
        VarAccess access = VarAccess::None;
        QByteArray value;
    };

    // While set, writes and reads are neither applied nor recorded in writes.
    bool notReady = false;
    QList<QByteArray> requests;   // every request frame received
    QList<QByteArray> writes;     // the value bytes of every write item, in order

    // Declares a variable; `key` is the provider code byte followed by the name.
    Var &define(quint8 provider, const QByteArray &name, VarType type, quint16 size, VarAccess access)
    {
        // operator[] inserts on first use. Redefining keeps the id but resets type, size and
        // access and zeroes the value: the first name gets id 1, a second gets 2, and redefining
        // the first stays 1.
        Var &v = m_vars[key(provider, name)];
        if (!v.id)
            v.id = ++m_lastId;
        v.type = type;
        v.size = size;
        v.access = access;
        v.value = QByteArray(size, '\0');
        return v;
    }
    // This is a linear scan in key order. An entry created only through var(), never through
    // define, has id 0 and would match byId(0).
    Var *byId(quint16 id)
    {
        for (Var &v : m_vars)
            if (v.id == id)
                return &v;
        return nullptr;
    }
    // For an undeclared name this inserts an empty entry with id 0.
    Var &var(quint8 provider, const QByteArray &name) { return m_vars[key(provider, name)]; }

    // Answers one request frame; false for a frame it cannot read.
    bool answer(FrameBuffer &request, FrameBuffer &reply)
    {
        // The frame layout is a 4-byte length, then the opcode at byte 4, then items from byte 5.
        const QByteArray frame(reinterpret_cast<const char *>(request.data()), int(request.length()));
        requests << frame;
        QByteArray out;
        const quint8 opcode = quint8(frame.at(4));
        int at = 5;
        auto u8 = [&]() { return quint8(frame.at(at++)); };
        // Copies two bytes in host order.
        auto u16 = [&]() { quint16 v; std::memcpy(&v, frame.constData() + at, 2); at += 2; return v; };
        // Opcode 1 is still answered normally while not ready.
        if (notReady && opcode != 1) {
            out.append(char(0xFD));
        } else if (opcode == 1) {
            out.append(char(2));
        } else if (opcode == 5) {
            out.append(char(6));
            // A find item is a provider byte (zero ends the list), a count byte n, and n minus 1
            // name bytes. The cursor skips all n bytes, so the name "sub" has n = 4.
            while (quint8 provider = u8()) {
                const quint8 n = u8();
                const QByteArray name = frame.mid(at, n - 1);
                at += n;
                const auto it = m_vars.constFind(key(provider, name));
                out.append(char(provider));
                // An unknown name echoes the provider and six zero bytes, the same width as a
                // found entry: id 2, type 1, size 2 and access 1.
                if (it == m_vars.constEnd()) {
                    out.append(6, '\0');
                    continue;
                }
                append16(out, it->id);
                out.append(char(it->type));
                append16(out, it->size);
                out.append(char(it->access));
            }
            out.append('\0');
        } else if (opcode == 7) {
            out.append(char(8));
            // A read item is a nonzero marker and a 2-byte id. An unknown id adds no value bytes.
            while (u8()) {
                const Var *v = byId(u16());
                out.append(v ? v->value : QByteArray());
            }
            out.append('\0');
        } else if (opcode == 9) {
            out.append(char(10));
            // A write item carries the id and then exactly the declared size of value bytes. An
            // unknown id fails the whole answer with no reply, though values stored from earlier
            // items stay.
            while (u8()) {
                Var *v = byId(u16());
                if (!v)
                    return false;
                v->value = frame.mid(at, v->size);
                writes << v->value;
                at += v->size;
            }
            out.append('\0');
        } else {
            // Any other opcode gets an empty body with only the terminating zero.
            out.append('\0');
        }
        // The length counts its own 4 bytes. A read reply with no items has body bytes 8 and 0, so
        // its length is 6.
        QByteArray whole(4, '\0');
        whole += out;
        const quint32 length = quint32(whole.size());
        std::memcpy(whole.data(), &length, 4);
        std::memcpy(reply.data(), whole.constData(), size_t(whole.size()));
        return true;
    }

    // One exchange turn of the link against this server: find, write, read.
    // Returns false when a reply did not parse.
    bool turn(VarClient &client)
    {
        // Both buffers are the 65535-byte frame size that the splitting test checks requests
        // against.
        FrameBuffer request(65535), reply(65535);
        if (client.buildFindRequest(request)) {
            if (!answer(request, reply))
                return false;
            // A not-ready reply skips parsing and still counts as success.
            if (!client.isNotReadyResponse(reply) && !client.parseFindResponse(reply))
                return false;
        }
        if (client.buildWriteRequest(request)) {
            if (!answer(request, reply))
                return false;
            // For writes, a not-ready reply is reported with writeNotTaken, so the client keeps
            // the values for a later turn, as notReadyWritesWaitAndNewestWins checks.
            if (client.isNotReadyResponse(reply))
                client.writeNotTaken();
            else if (!client.parseWriteResponse(reply))
                return false;
        }
        if (client.buildReadRequest(request)) {
            if (!answer(request, reply))
                return false;
            if (!client.isNotReadyResponse(reply) && !client.parseReadResponse(reply))
                return false;
        }
        return true;
    }

private:
    // Putting the provider byte first makes the same name under two providers two separate
    // variables.
    static QByteArray key(quint8 provider, const QByteArray &name) { return char(provider) + name; }
    static void append16(QByteArray &out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }

    // QMap keeps keys ordered, which fixes the order byId scans in.
    QMap<QByteArray, Var> m_vars;
    quint16 m_lastId = 0;
};
