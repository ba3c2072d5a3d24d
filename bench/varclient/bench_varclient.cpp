// What the service's variable link carries: values per second and the length of
// one turn with 10, 100 and 800 subscribed variables, against the plug-in's
// variable server over loopback; the turn's exchange (the turn less its fixed
// pause, as this machine sleeps it in the same run), and the link thread's
// CPU per turn beside a plain (non-Qt) client thread that makes an exchange of
// the same frame sizes at the same 10 ms cadence.
#include "bench/common/BenchStats.h"
#include "bench/common/BenchTcp.h"
#include "bench/common/BenchVarServer.h"
#include "catalog/VarClient.h"
#include "catalog/VarNode.h"
#include "catalog/VarRecord.h"
#include "common/Config.h"
#include "common/Logger.h"
#include "service/core/NetTcpVarClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

using namespace BenchTcp;

const int Counts[] = {10, 100, 800};
constexpr int Runs = 5;
constexpr int MeasureMs = 3000;
constexpr int EchoRounds = 200;   // one every 10 ms, as the link turns

// The read request and reply sizes of one turn with `variables` subscribed.
QByteArray echoOfTurn(int variables)
{
    return echoRequest(QByteArray(4 + 1 + 3 * variables + 2, '\0'), 4 + 1 + 4 * variables + 1);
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
    PlainSocket echo;
    if (!echo.connectRetrying(echoPort)) {
        std::printf("cannot connect to the echo server\n");
        return;
    }
    VarClient *client = VarClient::instance();
    NetTcpVarClient link(22, QStringLiteral("1.0.0.0"));
    link.port = serverPort;
    link.startLink();

    std::printf("%d runs of %d ms per case, %s\n", Runs, MeasureMs, qPrintable(BenchStats::machineLoad()));
    std::printf("CPU per turn of the link's thread beside a plain client thread that sleeps 10 ms and makes\n"
                "one plain-socket exchange of the same frame sizes (with a plain echo), in us; the turn's\n"
                "length beside its 10 ms sleep as this machine takes it now, in ms\n");
    std::printf("%-10s %10s %8s %8s %-24s %-24s %6s\n", "variables", "values/s", "turn ms", "sleep ms", "link CPU/turn",
                "plain CPU/exchange", "ratio");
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
        std::vector<double> values, turnMs, sleepMs, linkCpuUs, plainCpuUs;
        BenchStats::SleepLoop pause(10000);   // the link's pause, as this machine sleeps it now
        for (int run = 0; run < Runs; ++run) {
            // From one reply to another some turns later: the turns' length
            // without the quantization of counting them in a window.
            const auto nextReply = [&link](quint32 *count) {
                const quint32 from = link.readReplies();
                while ((*count = link.readReplies()) == from)
                    QThread::usleep(500);
                QElapsedTimer at;
                at.start();
                return at;
            };
            quint32 first = 0, last = 0;
            const quint64 readsBefore = valuesRead(nodes);
            const QElapsedTimer start = nextReply(&first);
            const double cpu0 = BenchStats::namedThreadsCpuSeconds("NetTcpVarClient");
            const qint64 turns0 = pause.turns();
            const double slept0 = pause.sleptSeconds();
            QThread::msleep(MeasureMs);
            nextReply(&last);
            const double seconds = double(start.nsecsElapsed()) / 1e9;
            const double turns = double(qMax<quint32>(1, last - first));
            const double pauses = double(pause.turns() - turns0);
            linkCpuUs.push_back((BenchStats::namedThreadsCpuSeconds("NetTcpVarClient") - cpu0) * 1e6 / turns);
            values.push_back(double(valuesRead(nodes) - readsBefore) / seconds);
            turnMs.push_back(seconds * 1e3 / turns);
            sleepMs.push_back(pauses > 0 ? (pause.sleptSeconds() - slept0) * 1e3 / pauses : 0);
            const double plain0 = BenchStats::threadCpuSeconds();
            if (pacedRoundTripUs(echo, echoOfTurn(count), 4 + 1 + 4 * count + 1, EchoRounds, 10) > 0)
                plainCpuUs.push_back((BenchStats::threadCpuSeconds() - plain0) * 1e6 / EchoRounds);
        }
        const BenchStats::Summary x = BenchStats::summarize(linkCpuUs), e = BenchStats::summarize(plainCpuUs);
        std::printf("%-10d %10.0f %8.2f %8.2f %-24s %-24s %6.2f\n", count, BenchStats::summarize(values).median,
                    BenchStats::summarize(turnMs).median, BenchStats::summarize(sleepMs).median,
                    qPrintable(BenchStats::format(x, 0)), qPrintable(BenchStats::format(e, 0)),
                    e.median > 0 ? x.median / e.median : 0.0);
        std::printf("row|link turn CPU, %d variables, us|%.0f|plain 10 ms exchange %.0f|%.2f|\n", count, x.median,
                    e.median, e.median > 0 ? x.median / e.median : 0.0);
    }
    std::fflush(stdout);
    link.stop();
    link.wait();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchVarServer::run(app, runCases);
}
