// Round-trip time of reads of 1, 10 and 100 user variables from the plug-in's
// variable server over loopback, beside a plain (non-Qt) TCP echo that moves the
// same byte counts, interleaved in the same run; the client is the same plain
// socket code for both.
#include "bench/common/BenchStats.h"
#include "bench/common/BenchTcp.h"
#include "bench/common/BenchVarServer.h"
#include "common/Config.h"
#include "common/Logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

using namespace BenchTcp;

constexpr int Rounds = 2000;
constexpr int Runs = 7;
const int Counts[] = {1, 10, 100};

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

    std::printf("%d runs of %d rounds per case, %s\n", Runs, Rounds, qPrintable(BenchStats::machineLoad()));
    std::printf("round trip in us, min / median / max of the runs; ratio of the medians\n");
    std::printf("%-10s %-28s %-28s %6s\n", "variables", "server", "plain echo", "ratio");
    for (int count : Counts) {
        QByteArray items;
        for (int id = 1; id <= count; ++id) {
            items.append(char(4));
            items.append(char(id & 0xff));
            items.append(char(id >> 8));
        }
        const QByteArray request = frame(7, items);
        const int replySize = 5 + 4 * count + 1;
        std::vector<double> viaServer, viaEcho;
        for (int run = 0; run < Runs; ++run) {   // interleaved, so both see the same load
            viaServer.push_back(measure(server, request, replySize, Rounds).roundTripUs);
            viaEcho.push_back(measure(echo, echoRequest(request, replySize), replySize, Rounds).roundTripUs);
        }
        const BenchStats::Summary s = BenchStats::summarize(viaServer), e = BenchStats::summarize(viaEcho);
        std::printf("%-10d %-28s %-28s %6.2f\n", count, qPrintable(BenchStats::format(s, 1)),
                    qPrintable(BenchStats::format(e, 1)), e.median > 0 ? s.median / e.median : 0.0);
        if (count == 100)
            std::printf("row|100-variable read round trip, us|%.1f|plain echo %.1f|%.2f|at most 1.5 times\n",
                        s.median, e.median, e.median > 0 ? s.median / e.median : 0.0);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchVarServer::run(app, runClients);
}
