#pragma once

// The plug-in's variable server in the benchmark's own process (its simulator
// link given as running) beside a plain echo server, and the benchmark's
// clients on a thread of their own while the main thread runs the event loop.
#include "bench/common/BenchTcp.h"
#include "common/Config.h"
#include "common/Logger.h"
#include "plugin/core/RunningLink.h"
#include "plugin/core/Services.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <thread>

namespace BenchVarServer {

// Runs clients(serverPort, echoPort) and returns the event loop's result once they end.
inline int run(QCoreApplication &app, const std::function<void(quint16, quint16)> &clients)
{
    QTemporaryDir work;
    Config::instance()->fileName = work.filePath(QStringLiteral("bench.ini"));
    Logger::instance()->level = Logger::Error;
    Logger::instance()->consoleEcho = true;

    const quint16 serverPort = BenchTcp::freePort();
    qputenv("VE_TEST_VARSERVER_PORT", QByteArray::number(serverPort));
    RunningLink link;
    Services services(&link);
    services.start();

    BenchTcp::EchoServer echo;
    echo.start();
    QThread::msleep(100);

    std::thread thread([&] {
        clients(serverPort, echo.port);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int result = app.exec();
    thread.join();
    echo.wait(5000);
    services.stop();
    return result;
}

} // namespace BenchVarServer
