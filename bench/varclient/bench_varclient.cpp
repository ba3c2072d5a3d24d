// What the service's variable link carries: values per second and the length of
// one turn with 10, 100 and 800 subscribed variables, against the plug-in's
// variable server over loopback, beside a plain TCP echo of the same frame sizes.
#include "common/Config.h"
#include "common/Logger.h"
#include "plugin/core/ISimulatorLink.h"
#include "plugin/core/Services.h"
#include "service/core/NetTcpVarClient.h"
#include "service/core/VarClient.h"
#include "service/core/VarNode.h"
#include "service/core/VarRecord.h"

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
#include <vector>

namespace {

const int Counts[] = {10, 100, 800};
constexpr int MeasureMs = 3000;
constexpr int EchoRounds = 2000;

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

quint32 lengthOf(const QByteArray &header)
{
    return quint32(quint8(header[0])) | quint32(quint8(header[1])) << 8 | quint32(quint8(header[2])) << 16
           | quint32(quint8(header[3])) << 24;
}

QByteArray readFrame(QTcpSocket &socket, int waitMs = 3000)
{
    while (socket.bytesAvailable() < 4)
        if (!socket.waitForReadyRead(waitMs))
            return {};
    const quint32 length = lengthOf(socket.peek(4));
    while (socket.bytesAvailable() < length)
        if (!socket.waitForReadyRead(waitMs))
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

QByteArray sized(int size, quint32 replySize)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char(quint32(size) >> (8 * i));
        bytes[5 + i] = char(replySize >> (8 * i));
    }
    return bytes;
}

// Answers every frame with a frame of the size bytes 5 to 8 ask for.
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
            // The client measures the link between its echo rounds: wait long.
            const QByteArray request = readFrame(*socket, 60000);
            if (request.size() < 9 || !send(*socket, sized(int(lengthOf(request.mid(5, 4))), 0)))
                return;
        }
    }
};

// Microseconds of one plain TCP exchange with the read request's and reply's sizes.
double echoRoundTripUs(QTcpSocket &echo, int variables)
{
    const int requestSize = 4 + 1 + 3 * variables + 2;
    const quint32 replySize = quint32(4 + 1 + 4 * variables + 1);
    const QByteArray request = sized(requestSize, replySize);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < EchoRounds; ++i)
        if (!send(echo, request) || readFrame(echo).size() != int(replySize))
            return 0;
    return double(timer.nsecsElapsed()) / 1e3 / EchoRounds;
}

quint64 valuesRead(const std::vector<VarNode *> &nodes)
{
    quint64 sum = 0;
    for (VarNode *node : nodes)
        sum += node->record()->readCount;
    return sum;
}

void runCases(quint16 serverPort, quint16 echoPort)
{
    QTcpSocket echo;
    echo.connectToHost(QHostAddress::LocalHost, echoPort);
    if (!echo.waitForConnected(3000)) {
        std::printf("cannot connect to the echo server\n");
        return;
    }
    VarClient *client = VarClient::instance();
    NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
    link.port = serverPort;
    link.startLink();

    std::printf("cores: %d, %d ms per case\n", QThread::idealThreadCount(), MeasureMs);
    std::printf("%-10s %14s %10s %14s %14s\n", "variables", "values/s", "turn ms", "link exch us", "plain TCP us");
    std::vector<VarNode *> nodes;
    for (int count : Counts) {
        while (int(nodes.size()) < count) {
            const QByteArray name = "user:bench" + QByteArray::number(quint64(nodes.size())) + ";int32";
            nodes.push_back(client->getVarNode(name.constData(), true));
        }
        // Registered and read once, so every subscribed value is in each read request.
        QElapsedTimer wait;
        wait.start();
        for (;;) {
            bool all = client->isConnected();
            for (VarNode *node : nodes) {
                node->getInt32();
                all = all && node->record()->readCount > 0;
            }
            if (all || wait.elapsed() > 10000)
                break;
            QThread::msleep(20);
        }
        const quint64 readsBefore = valuesRead(nodes);
        const quint32 turnsBefore = link.readReplies();
        QElapsedTimer timer;
        timer.start();
        QThread::msleep(MeasureMs);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double values = double(valuesRead(nodes) - readsBefore) / seconds;
        const double turns = double(link.readReplies() - turnsBefore);
        const double turnMs = turns > 0 ? seconds * 1e3 / turns : 0;
        // Each turn also sleeps the link's fixed 10 ms pause.
        const double exchangeUs = turnMs > 10 ? (turnMs - 10) * 1e3 : 0;
        std::printf("%-10d %14.0f %10.2f %14.1f %14.1f\n", count, values, turnMs, exchangeUs,
                    echoRoundTripUs(echo, count));
    }
    std::fflush(stdout);
    link.stop();
    link.wait();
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
    RunningLink simulator;
    Services services(&simulator);
    services.start();

    EchoServer echo;
    echo.start();
    QThread::msleep(100);

    std::thread cases([&] {
        runCases(serverPort, echo.port);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int result = app.exec();
    cases.join();
    echo.wait(5000);
    services.stop();
    return result;
}
