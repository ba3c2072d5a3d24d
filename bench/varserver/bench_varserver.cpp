// Requests per second and round-trip time of reads of 1, 10 and 100 user
// variables from the plug-in's variable server over loopback, beside a plain
// TCP echo that moves the same byte counts, in the same run.
#include "common/Config.h"
#include "common/Logger.h"
#include "plugin/core/ISimulatorLink.h"
#include "plugin/core/Services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <thread>

namespace {

constexpr int Rounds = 4000;
const int Counts[] = {1, 10, 100};

struct RunningLink : ISimulatorLink
{
    int linkState() const override { return Running; }
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray frame(quint8 opcode, const QByteArray &body)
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

quint32 lengthOf(const QByteArray &header)
{
    return quint32(quint8(header[0])) | quint32(quint8(header[1])) << 8 | quint32(quint8(header[2])) << 16
           | quint32(quint8(header[3])) << 24;
}

// One whole frame, or empty on a failure.
QByteArray readFrame(QTcpSocket &socket)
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

bool send(QTcpSocket &socket, const QByteArray &bytes)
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

struct Figures
{
    double requestsPerSecond = 0;
    double roundTripUs = 0;
};

Figures measure(QTcpSocket &socket, const QByteArray &request, int replySize)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Rounds; ++i) {
        if (!send(socket, request) || readFrame(socket).size() != replySize)
            return {};
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {Rounds / seconds, seconds * 1e6 / Rounds};
}

void runClients(quint16 serverPort, quint16 echoPort)
{
    QTcpSocket server;
    server.connectToHost(QHostAddress::LocalHost, serverPort);
    QTcpSocket echo;
    echo.connectToHost(QHostAddress::LocalHost, echoPort);
    if (!server.waitForConnected(3000) || !echo.waitForConnected(3000)) {
        std::printf("cannot connect\n");
        return;
    }
    // Register 100 int32 user variables: ids 1 to 100.
    QByteArray find;
    for (int i = 1; i <= 100; ++i) {
        const QByteArray name = "bench" + QByteArray::number(i) + ";int32";
        find.append(char(4));
        find.append(char(name.size() + 1));
        find.append(name);
        find.append('\0');
    }
    if (!send(server, frame(5, find)) || readFrame(server).size() != 5 + 7 * 100 + 1) {
        std::printf("find failed\n");
        return;
    }

    std::printf("cores: %d, %d rounds per case\n", QThread::idealThreadCount(), Rounds);
    std::printf("%-10s %14s %12s %14s %12s %8s\n", "variables", "server req/s", "server us", "echo req/s",
                "echo us", "ratio");
    for (int count : Counts) {
        QByteArray items;
        for (int id = 1; id <= count; ++id) {
            items.append(char(4));
            items.append(char(id & 0xff));
            items.append(char(id >> 8));
        }
        const QByteArray request = frame(7, items);
        const int replySize = 5 + 4 * count + 1;
        // The echo request has the read request's size (at least the 4 bytes that
        // ask for the reply's size) and is answered with the read reply's size.
        QByteArray echoBody(qMax(4, int(request.size()) - 7), '\0');
        for (int i = 0; i < 4; ++i)
            echoBody[i] = char(quint32(replySize) >> (8 * i));
        const QByteArray echoRequest = frame(7, echoBody);

        const Figures viaServer = measure(server, request, replySize);
        const Figures viaEcho = measure(echo, echoRequest, replySize);
        std::printf("%-10d %14.0f %12.1f %14.0f %12.1f %8.2f\n", count, viaServer.requestsPerSecond,
                    viaServer.roundTripUs, viaEcho.requestsPerSecond, viaEcho.roundTripUs,
                    viaServer.roundTripUs > 0 ? viaServer.roundTripUs / viaEcho.roundTripUs : 0.0);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    Config::instance()->fileName = work.filePath(QStringLiteral("bench.ini"));
    Logger::instance()->level = Logger::Error;
    Logger::instance()->consoleEcho = true;

    const quint16 serverPort = freePort();
    qputenv("VE_TEST_VARSERVER_PORT", QByteArray::number(serverPort));
    RunningLink link;
    Services services(&link);
    services.start();

    EchoServer echo;
    echo.start();
    QThread::msleep(100);

    std::thread clients([&] {
        runClients(serverPort, echo.port);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int result = app.exec();
    clients.join();
    echo.wait(5000);
    services.stop();
    return result;
}
