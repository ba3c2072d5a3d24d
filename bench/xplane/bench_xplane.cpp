// The X-Plane plug-in's figures:
// 1. Requests per second and round trip of reads of 100 datarefs per request,
//    from the plug-in in the host stand-in (separate process), beside the
//    SimConnect build reading 100 of its variables and a plain TCP exchange
//    moving the same byte counts, in the same run.
// 2. The flight-loop pass with 1,000 bound datarefs, measured in this process
//    against the host stand-in's world: idle, all read, all written.
// Usage: bench_xplane [rounds]   (run from the built tree's bin/; VE_BUILD_DIR
// names the build folder when run elsewhere)
#include "bench/common/BenchTcp.h"
#include "emulators/xplane/XpHostControl.h"
#include "emulators/xplane/XplmHost.h"
#include "plugin/xplane/XpCommands.h"
#include "plugin/xplane/XpDataRefs.h"
#include "plugin/xplane/XpServer.h"
#include "support/ChildProcess.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <cstdio>

namespace {

using namespace BenchTcp;

constexpr int Variables = 100;
constexpr int BoundDataRefs = 1000;
constexpr int Passes = 2000;

// Registers names 0..Variables-1 (ids 1..Variables) of one provider.
bool findAll(PlainSocket &socket, quint8 provider, const QByteArray &pattern)
{
    QByteArray body;
    for (int i = 0; i < Variables; ++i) {
        const QByteArray name = QByteArray(pattern).replace("%1", QByteArray::number(i));
        body.append(char(provider));
        body.append(char(name.size() + 1));
        body.append(name);
        body.append('\0');
    }
    return send(socket, frame(5, body)) && readFrame(socket).size() == 5 + 7 * Variables + 1;
}

QByteArray readRequest(quint8 provider)
{
    QByteArray items;
    for (int id = 1; id <= Variables; ++id) {
        items.append(char(provider));
        items.append(char(id & 0xff));
        items.append(char(id >> 8));
    }
    return frame(7, items);
}

void requestFigures(const TestTree &tree, int rounds)
{
    // The X-Plane plug-in in the host stand-in, its flight loop running at its interval.
    ChildProcess host;
    const quint16 xplanePort = freePort();
    host.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(xplanePort));
    host.setEnv(QStringLiteral("TMPDIR"), tree.root());
    host.start(tree.program(QStringLiteral("xplanehost")),
               {QStringLiteral("--plugin"), tree.program(QStringLiteral("VePluginXP11.xpl")), QStringLiteral("--root"),
                tree.path(QStringLiteral("xplane")), QStringLiteral("--control"), QStringLiteral("0")},
               tree.root());
    if (!host.waitForOutput(QStringLiteral("control port "), 15000)) {
        std::printf("the host stand-in did not start\n");
        return;
    }
    XpHostControl control;
    control.connectTo(quint16(QRegularExpression(QStringLiteral("control port (\\d+)"))
                                  .match(host.output()).captured(1).toUInt()));
    for (int i = 0; i < Variables; ++i)
        control.command(QStringLiteral("dataref add bench/value%1 float").arg(i));

    // The SimConnect build, its link state given as running, with 100 of its own variables.
    ChildProcess simConnect;
    const quint16 simConnectPort = freePort();
    simConnect.setEnv(QStringLiteral("VE_TEST_VARSERVER_PORT"), QString::number(simConnectPort));
    simConnect.setEnv(QStringLiteral("VE_TEST_LINK_STATE"), QStringLiteral("3"));
    simConnect.setEnv(QStringLiteral("TMPDIR"), tree.path(QStringLiteral("data")));
    simConnect.start(tree.program(QStringLiteral("VePluginP3D4")), {}, tree.binDir());

    EchoServer echo;
    echo.start();
    PlainSocket xplane, simConnectSocket, echoSocket;
    if (!xplane.connectRetrying(xplanePort) || !simConnectSocket.connectRetrying(simConnectPort)
        || !echoSocket.connectRetrying(echo.port)) {
        std::printf("cannot connect\n");
        return;
    }
    if (!findAll(xplane, 9, "bench/value%1;float") || !findAll(simConnectSocket, 4, "bench%1;float")) {
        std::printf("find failed\n");
        return;
    }
    const QByteArray xplaneRequest = readRequest(9);
    const QByteArray simConnectRequest = readRequest(4);
    const int replySize = 5 + 4 * Variables + 1;
    // Two requests and a pass, so every dataref is resolved and fetched before timing.
    send(xplane, xplaneRequest), readFrame(xplane);
    QThread::msleep(100);

    const Figures x = measure(xplane, xplaneRequest, replySize, rounds);
    const Figures s = measure(simConnectSocket, simConnectRequest, replySize, rounds);
    const Figures e = measure(echoSocket, echoRequest(xplaneRequest, replySize), replySize, rounds);
    std::printf("reads of %d variables per request, %d rounds each\n", Variables, rounds);
    std::printf("%-24s %12s %12s %8s\n", "server", "req/s", "round us", "ratio");
    std::printf("%-24s %12.0f %12.1f %8.2f\n", "X-Plane (xpdr:)", x.requestsPerSecond, x.roundTripUs,
                e.roundTripUs > 0 ? x.roundTripUs / e.roundTripUs : 0.0);
    std::printf("%-24s %12.0f %12.1f %8.2f\n", "SimConnect build (user:)", s.requestsPerSecond, s.roundTripUs,
                e.roundTripUs > 0 ? s.roundTripUs / e.roundTripUs : 0.0);
    std::printf("%-24s %12.0f %12.1f %8.2f\n", "plain TCP exchange", e.requestsPerSecond, e.roundTripUs, 1.0);
    echoSocket.close();
    echo.wait(5000);
}

double passMicroseconds(XpServer &server)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Passes; ++i)
        server.process();
    return double(timer.nsecsElapsed()) / 1e3 / Passes;
}

void passFigures()
{
    XplmHost::setHostThread();
    XpServer server;
    server.start();
    XpDataRefs::Manager *dataRefs = XpDataRefs::Manager::instance();
    std::vector<int> cells(BoundDataRefs, 0);
    for (int i = 0; i < BoundDataRefs; ++i) {
        const std::string name = "bench/bound" + std::to_string(i);
        XplmHost::addDataRef(name, i % 2 ? XplmTypeFloat : XplmTypeInt, true);
        dataRefs->add(&cells[size_t(i)], name.c_str(), i % 2 ? XplmTypeFloat : XplmTypeInt, -1, 0, false);
    }
    server.process();  // resolves them all

    const double idle = passMicroseconds(server);
    QElapsedTimer timer;
    timer.start();
    double read = 0, written = 0;
    for (int pass = 0; pass < Passes; ++pass) {
        for (int i = 0; i < BoundDataRefs; ++i)
            i % 2 ? void(dataRefs->getFloat(cells[size_t(i)])) : void(dataRefs->getInt(cells[size_t(i)]));
        timer.restart();
        server.process();
        read += double(timer.nsecsElapsed()) / 1e3;
        for (int i = 0; i < BoundDataRefs; ++i)
            i % 2 ? dataRefs->setFloat(cells[size_t(i)], float(pass)) : dataRefs->setInt(cells[size_t(i)], pass);
        timer.restart();
        server.process();
        written += double(timer.nsecsElapsed()) / 1e3;
    }
    std::printf("flight-loop pass with %d bound datarefs, %d passes each (the flight loop runs every 16000 us)\n",
                BoundDataRefs, Passes);
    std::printf("%-24s %12.1f us\n", "nothing asked", idle);
    std::printf("%-24s %12.1f us\n", "every one read", read / Passes);
    std::printf("%-24s %12.1f us\n", "every one written", written / Passes);
    server.stop();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(100, atoi(argv[1])) : 2000;
    if (qEnvironmentVariableIsEmpty("VE_BUILD_DIR"))
        qputenv("VE_BUILD_DIR", QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toUtf8());
    TestTree tree;
    if (!tree.isValid()) {
        std::printf("cannot copy the built tree from %s\n", qPrintable(TestTree::buildDir()));
        return 1;
    }
    std::printf("cores: %d\n", QThread::idealThreadCount());
    requestFigures(tree, rounds);
    passFigures();
    return 0;
}
