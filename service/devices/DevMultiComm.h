#pragma once

#include "service/devices/BoardFrameHeader.h"

#include <QObject>

#include <memory>

class DevPort;
class NetTcpSocket;
class NetUdpSocket;

// One request/reply exchange with a board per call, over whichever transport
// the connection bound. The only code that frames bytes for a board. Never
// logs and never retries: a failed exchange is false, and a stream that lost
// step recovers only when the connection is made again. Used by one thread.
class DevMultiComm : public QObject
{
public:
    enum Kind : int { KindNone = 0, KindTcp = 1, KindUdp = 2, KindSerial = 3, KindUsb = 4 };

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

    quint8 routeAddress = 0;
    quint16 largestWriteLength = 0;
    quint16 largestReadLength = 0;

private:
    void buildHeader(quint8 command, quint16 length, bool write);
    void count(qint64 n);
    qint64 send(const char *source, qint64 length);
    qint64 receive(char *destination, qint64 length);
    bool replyAccepted(quint16 length) const;
    bool exchangeReport();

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
    char m_buffer[FrameSize];
};
