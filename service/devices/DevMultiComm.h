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
// A reply that comes after its exchange gave up waiting (TCP, serial, UDP) is
// still the board's answer, and may carry what the board will not send again
// (encoder steps it counted as delivered). It is recognised by its header,
// which repeats the request's, when it arrives before the reply of a later
// request: a read's payload is then kept and given to the next read of the
// same request in place of a new exchange, and the later reply is read as its own.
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
    };
    static QByteArray keyOf(const BoardFrameHeader &request);
    static bool answers(const BoardFrameHeader &reply, const BoardFrameHeader &request);
    void owe(bool write);
    // The payload of a late reply to this very request, in place of an exchange.
    bool takeLate(char *destination, quint16 length);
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
    QList<Owed> m_owed;                 // oldest first
    QHash<QByteArray, QByteArray> m_late;   // late read payloads by request header
};
