// Round-trip time of reads of 1, 10 and 100 user variables from the plug-in's
// variable server over loopback, beside a plain (non-Qt) TCP echo that moves the
// same byte counts, interleaved in the same run; the client is the same plain
// socket code for both. The threads are pinned, so that neither side's figures
// swing with where the scheduler puts them: first the client on one core and
// both servers' threads on another, then all on that other one
// (VE_BENCH_CPUS="A,B" chooses the cores). Each case is many short runs, summed
// up by their best and their median.
#include "bench/common/BenchStats.h"
#include "bench/common/BenchTcp.h"
#include "bench/common/BenchVarServer.h"
#include "common/Config.h"
#include "common/Logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <tuple>
#include <vector>

namespace {

using namespace BenchTcp;

constexpr int Rounds = 1000;
constexpr int Runs = 21;
constexpr int WarmUpRounds = 2000;
const int Counts[] = {1, 10, 100};

// The thread serving the client: the server's connection, or the echo.
pid_t serving(const char *name)
{
    const QList<pid_t> threads = BenchStats::threadsNamed(name);
    return threads.size() == 1 ? threads.first() : 0;
}

// Where the threads run: the client on one core and both servers' threads on
// another (each request wakes a thread on another core, as between the service
// and a plug-in), or all of them on one (the request's CPU cost alone).
struct Placement
{
    pid_t server = 0;
    pid_t echo = 0;
    int clientCpu = -1;
    int serverCpu = -1;

    QString pin() const
    {
        if (clientCpu < 0)
            return QStringLiteral("threads not pinned (one core)");
        bool pinned = server && echo && BenchStats::pinThread(0, clientCpu);
        for (pid_t thread : {server, echo})
            pinned = BenchStats::pinThread(thread, serverCpu) && pinned;
        if (!pinned)
            return QStringLiteral("threads not pinned (cores %1 and %2 refused)").arg(clientCpu).arg(serverCpu);
        if (clientCpu == serverCpu)
            return QStringLiteral("client and both servers on core %1").arg(clientCpu);
        return QStringLiteral("client on core %1, both servers on core %2").arg(clientCpu).arg(serverCpu);
    }
};

// The round trip, and the serving thread's CPU per round, both in us.
struct Round
{
    double tripUs = 0;
    double serverCpuUs = 0;
};

Round measureRound(PlainSocket &socket, pid_t thread, const QByteArray &request, int replySize)
{
    const double cpu = BenchStats::threadCpuSecondsOf(thread);
    const double trip = measure(socket, request, replySize, Rounds).roundTripUs;
    return {trip, (BenchStats::threadCpuSecondsOf(thread) - cpu) * 1e6 / Rounds};
}

QByteArray readRequest(int count)
{
    QByteArray items;
    for (int id = 1; id <= count; ++id) {
        items.append(char(4));
        items.append(char(id & 0xff));
        items.append(char(id >> 8));
    }
    return frame(7, items);
}

// One case's runs, interleaved so that both servers see the same load.
struct CaseFigures
{
    BenchStats::Summary server, echo;
    double serverCpuUs = 0, echoCpuUs = 0;
};

CaseFigures measureCase(PlainSocket &server, PlainSocket &echo, const Placement &placement, int count)
{
    const QByteArray request = readRequest(count);
    const int replySize = 5 + 4 * count + 1;
    const QByteArray echoed = echoRequest(request, replySize);
    measure(server, request, replySize, WarmUpRounds);
    measure(echo, echoed, replySize, WarmUpRounds);
    std::vector<double> viaServer, viaEcho, serverCpu, echoCpu;
    for (int run = 0; run < Runs; ++run) {
        const Round s = measureRound(server, placement.server, request, replySize);
        const Round e = measureRound(echo, placement.echo, echoed, replySize);
        viaServer.push_back(s.tripUs);
        viaEcho.push_back(e.tripUs);
        serverCpu.push_back(s.serverCpuUs);
        echoCpu.push_back(e.serverCpuUs);
    }
    return {BenchStats::summarize(viaServer), BenchStats::summarize(viaEcho),
            BenchStats::summarize(serverCpu).median, BenchStats::summarize(echoCpu).median};
}

void runCases(PlainSocket &server, PlainSocket &echo, const Placement &placement, bool oneCore)
{
    std::printf("\n%s\n", qPrintable(placement.pin()));
    std::printf("%-10s %-28s %-28s %7s %7s %10s %10s\n", "variables", "server", "plain echo", "median", "best",
                "server CPU", "echo CPU");
    for (int count : Counts) {
        const CaseFigures f = measureCase(server, echo, placement, count);
        const double medianRatio = f.echo.median > 0 ? f.server.median / f.echo.median : 0.0;
        const double bestRatio = f.echo.min > 0 ? f.server.min / f.echo.min : 0.0;
        std::printf("%-10d %-28s %-28s %7.2f %7.2f %10.1f %10.1f\n", count,
                    qPrintable(BenchStats::format(f.server, 1)), qPrintable(BenchStats::format(f.echo, 1)),
                    medianRatio, bestRatio, f.serverCpuUs, f.echoCpuUs);
        if (!oneCore || count == 100)
            std::printf("row|%d-variable read%s, us (best)|%.1f (%.1f)|plain echo %.1f (%.1f)|%.2f (%.2f)|%s\n", count,
                        oneCore ? " on one core" : "", f.server.median, f.server.min, f.echo.median, f.echo.min,
                        medianRatio, bestRatio, count == 100 ? "at most 1.5 times" : "");
    }
}

void runClients(quint16 serverPort, quint16 echoPort)
{
    PlainSocket server, echo;
    if (!server.connectRetrying(serverPort) || !echo.connectRetrying(echoPort)) {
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
    Placement apart;
    apart.server = serving("NetTcpConn");
    apart.echo = serving("BenchEcho");
    std::tie(apart.clientCpu, apart.serverCpu) = BenchStats::benchCpus();
    Placement together = apart;
    together.clientCpu = together.serverCpu;
    std::printf("%d runs of %d rounds per case, %s\n", Runs, Rounds, qPrintable(BenchStats::machineLoad()));
    std::printf("round trip in us, best / median / worst of the runs; ratios of the medians and of the bests;\n"
                "the serving thread's CPU per round in us, median of the runs\n");
    runCases(server, echo, apart, false);
    runCases(server, echo, together, true);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchVarServer::run(app, runClients);
}
