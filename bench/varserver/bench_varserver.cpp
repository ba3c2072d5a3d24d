// Requests per second and round-trip time of reads of 1, 10 and 100 user
// variables from the plug-in's variable server over loopback, beside a plain
// TCP echo that moves the same byte counts, in the same run.
#include "bench/common/BenchTcp.h"
#include "common/Config.h"
#include "common/Logger.h"
#include "plugin/core/RunningLink.h"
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

using namespace BenchTcp;

constexpr int Rounds = 4000;
const int Counts[] = {1, 10, 100};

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
        const Figures viaServer = measure(server, request, replySize, Rounds);
        const Figures viaEcho = measure(echo, echoRequest(request, replySize), replySize, Rounds);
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
