#pragma once

// Loopback helpers shared by the variable-server benchmarks: frames of the
// variable protocol, a timed request loop, and a plain TCP exchange that moves
// the same byte counts, measured beside the servers.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace BenchTcp {

inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A variable-protocol frame: header, opcode, body and the u16 end.
inline QByteArray frame(quint8 opcode, const QByteArray &body)
{
    QByteArray bytes(4, '\0');
    bytes.append(char(opcode));
    bytes.append(body);
    bytes.append(2, '\0');
    const quint32 length = quint32(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(length >> (8 * i));
    return bytes;
}

inline quint32 lengthOf(const QByteArray &header)
{
    return quint32(quint8(header[0])) | quint32(quint8(header[1])) << 8 | quint32(quint8(header[2])) << 16
           | quint32(quint8(header[3])) << 24;
}

// One whole frame, or empty on a failure.
inline QByteArray readFrame(QTcpSocket &socket)
{
    while (socket.bytesAvailable() < 4)
        if (!socket.waitForReadyRead(3000))
            return {};
    const quint32 length = lengthOf(socket.peek(4));
    while (socket.bytesAvailable() < length)
        if (!socket.waitForReadyRead(3000))
            return {};
    return socket.read(length);
}

inline bool send(QTcpSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(3000))
            return false;
    return true;
}

// Answers every frame with a frame of the size its first four body bytes ask for.
class EchoServer : public QThread
{
public:
    quint16 port = freePort();

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, port) || !server.waitForNewConnection(5000))
            return;
        QTcpSocket *socket = server.nextPendingConnection();
        for (;;) {
            const QByteArray request = readFrame(*socket);
            if (request.size() < 9)
                return;
            QByteArray reply(int(lengthOf(request.mid(5, 4))), '\0');
            for (int i = 0; i < 4; ++i)
                reply[i] = char(quint32(reply.size()) >> (8 * i));
            if (!send(*socket, reply))
                return;
        }
    }
};

// A request for the echo server of the same size as `request` (at least the
// 4 bytes that ask for the reply's size), answered with replySize bytes.
inline QByteArray echoRequest(const QByteArray &request, int replySize)
{
    QByteArray body(qMax(4, int(request.size()) - 7), '\0');
    for (int i = 0; i < 4; ++i)
        body[i] = char(quint32(replySize) >> (8 * i));
    return frame(7, body);
}

struct Figures
{
    double requestsPerSecond = 0;
    double roundTripUs = 0;
};

inline Figures measure(QTcpSocket &socket, const QByteArray &request, int replySize, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        if (!send(socket, request) || readFrame(socket).size() != replySize)
            return {};
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {rounds / seconds, seconds * 1e6 / rounds};
}

} // namespace BenchTcp
