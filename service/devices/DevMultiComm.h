#pragma once

#include "service/devices/BoardFrameHeader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

class DevPort;
class NetTcpSocket;
class NetUdpSocket;

// One request/reply exchange with a board per call, over whichever transport
// the connection bound. The only code that frames bytes for a board. Never
// logs and never retries: a failed exchange is false and lastFailure() tells
// why. A stream reply whose length byte differs from the asked length is still
// taken whole, so the stream stays in step; a stream that lost step otherwise
// recovers only when the connection is made again. A routed reply naming
// another slave than the route address is refused. Used by one thread.
//
// Every reply the board sends is taken once. A reply that comes after its
// exchange gave up waiting (TCP, serial, UDP) is still the board's answer and
// may carry what the board will not send again (encoder steps it counted as
// delivered): its request stays owed for a while, and a reply that answers it
// (by the header, which repeats the request's) is kept for the next read of
// the same request, which takes it in place of an exchange, oldest first. A
// reply that answers the request just sent is that request's, even when an
// owed one of the same request could claim it: the older data goes first and
// the newer reply, when it comes, answers the owed request. A reply already
// waiting before a request goes out is never that request's, nor is one that
// repeats another request's header: it settles an owed request or, when none
// asked for it (a board that answers twice), it is dropped and counted for the
// owner to log. A kept payload is given up as an owed request is, so an ask
// long after never takes an old answer. A stream reply of which a part waits
// is read whole with the port's wait (a board may send it in pieces); stream
// bytes that are no whole reply fail the exchange before its request goes
// out: the stream lost step.
class DevMultiComm : public QObject
{
public:
    enum Kind : int { KindNone = 0, KindTcp = 1, KindUdp = 2, KindSerial = 3, KindUsb = 4 };
    // Why the last exchange failed.
    enum Failure : int {
        FailNone = 0,
        FailNoReply = 1,    // nothing, or not all of the reply, came back
        FailRefused = 2,    // status 0
        FailLength = 3,     // accepted, but another length than asked
        FailAddress = 4,    // a routed reply from another slave
    };

    static constexpr int FrameSize = 64;
    static constexpr int MaxFramePayload = FrameSize - BoardFrameHeader::Size;  // 58
    static constexpr int MaxStreamPayload = 255;

    explicit DevMultiComm(QObject *parent = nullptr);
    ~DevMultiComm() override;

    // The sockets are wrapped in ports of their own; the serial and USB devices
    // are ports already.
    void setNetTcpSocket(NetTcpSocket *socket);
    void setNetUdpSocket(NetUdpSocket *socket);
    void setSerialDevice(DevPort *device);
    void setUsbDevice(DevPort *device);
    // Any byte mover under the framing of `kind`; the four above and tests use it.
    void setPort(Kind kind, DevPort *port);

    void setByteCounter(int *counter) { m_byteCounter = counter; }

    bool read(quint8 command, char *destination, quint16 length);
    bool write(quint8 command, const void *source, quint16 length);

    // Replies dropped since the last call because no request asked for them.
    int takeDroppedReplies();
    // Whether a request that timed out may still get its reply.
    bool owesReply();

    quint8 linkKind() const;
    int transportKind() const { return m_kind; }
    // The last request sent, or the reply header once one was received.
    const BoardFrameHeader &header() const { return m_header; }
    Failure lastFailure() const { return m_failure; }

    quint8 routeAddress = 0;
    quint16 largestWriteLength = 0;
    quint16 largestReadLength = 0;

private:
    void buildHeader(quint8 command, quint16 length, bool write);
    void count(qint64 n);
    qint64 send(const char *source, qint64 length);
    qint64 receive(char *destination, qint64 length);
    bool replyAccepted(quint16 length);
    bool fail(Failure why);
    bool settle(bool ok);
    bool readBy(char *destination, quint16 length);
    bool writeBy(const void *source, quint16 length);
    bool exchangeReport();

    // A request whose reply did not come within the transport's wait.
    struct Owed
    {
        BoardFrameHeader request;
        bool write;
        qint64 at;      // DevClock time it gave up waiting
    };
    static QByteArray keyOf(const BoardFrameHeader &request);
    static bool answers(const BoardFrameHeader &reply, const BoardFrameHeader &request);
    void owe(const BoardFrameHeader &request, bool write);
    // Gives up owed requests and kept payloads older than the wait for a late reply.
    void forgetOld();
    static bool echoesNothing(const BoardFrameHeader &reply);
    // The owed request a reply answers, oldest first; -1 for none. `unechoed`:
    // a reply whose header repeats nothing settles the oldest.
    int owedIndex(const BoardFrameHeader &reply, bool unechoed) const;
    // Whose a reply that came after `request` went out is: ClaimOurs, the
    // index of the owed request it answers, or -1 for a copy no one asked for.
    enum { ClaimOurs = -2 };
    int claimOf(const BoardFrameHeader &reply, const BoardFrameHeader &request) const;
    // Settles the owed request at `owedAt` with its reply, a read's good
    // payload kept for the next ask; -1: the reply is dropped and counted.
    void settle(int owedAt, const BoardFrameHeader &reply, const QByteArray &payload);
    // The oldest kept payload of a late reply to this very request, in place of an exchange.
    bool takeLate(char *destination, quint16 length);
    // The replies waiting before a request goes out, none of them its own;
    // false when a stream holds bytes that are no whole reply (lost step).
    bool takeEarlyReplies();
    enum { EarlyNone, EarlyTaken, EarlyBroken };
    int takeEarlyStreamReply();
    bool takeEarlyUnit();
    // The payload after a stream reply header held in m_header, settled as `claim`.
    bool takeStreamReply(int claim);
    // The next reply header of a stream, after the late replies that come first.
    bool receiveStreamHeader(bool write);
    // The next reply datagram (UDP), after the late ones; its size, or <= 0.
    qint64 receiveDatagram(bool write);

    bool readStream(char *destination, quint16 length);
    bool readFrame(char *destination, quint16 length, bool report);
    bool writeStream(const void *source, quint16 length);
    bool writeSerial(const void *source, quint16 length);
    bool writeFrame(const void *source, quint16 length, bool report);

    void setOwnedPort(Kind kind, std::unique_ptr<DevPort> port);

    int m_kind = KindNone;
    DevPort *m_port = nullptr;
    std::unique_ptr<DevPort> m_ownedPort;
    int *m_byteCounter = nullptr;
    BoardFrameHeader m_header;
    Failure m_failure = FailNone;
    char m_buffer[FrameSize];
    QList<Owed> m_owed;                         // oldest first
    // The payload of a late read reply, kept for the next ask of its request.
    struct Late
    {
        QByteArray payload;
        qint64 at;      // DevClock time it came
    };
    QHash<QByteArray, QList<Late>> m_late;   // by request header, oldest first
    int m_dropped = 0;
};
