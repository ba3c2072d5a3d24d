// Latency across the SimConnect link, plug-in and simulator stand-in as
// separate processes: from a value set in the simulator to a client reading
// it, and from a client's event write to the simulator receiving it.
// Usage: bench_simlink [samples]   (run from the built tree's bin/; VE_BUILD_DIR
// names the build folder when run elsewhere)

#include "bench/common/BenchSim.h"
#include "bench/common/BenchWait.h"
#include "support/VarProtocolClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <cstring>
#include <vector>

namespace {

using BenchWait::percentile;

double readDouble(VarProtocolClient &client, quint16 id)
{
    const QByteArray b = client.read({{7, id, {}}});
    double v = 0;
    if (b.size() == 8)
        std::memcpy(&v, b.constData(), 8);
    return v;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int samples = argc > 1 ? qMax(10, atoi(argv[1])) : 200;
    BenchSim sim;
    if (!sim.startSimulator(out))
        return 1;
    const quint16 port = sim.varPort;
    SimControlClient &control = sim.control;
    VarProtocolClient client;
    if (!client.connectTo(port)) {
        out << "cannot connect" << Qt::endl;
        return 1;
    }
    QElapsedTimer wait;
    wait.start();
    while (client.keepAlive() != 4 && wait.elapsed() < 10000)
        QThread::msleep(10);
    const quint16 altitude = client.findOne(7, "PLANE ALTITUDE;Feet;FLOAT64").id;
    const quint16 master = client.findOne(6, "AP_MASTER").id;

    std::vector<double> toClient, toSimulator;
    QElapsedTimer clock;
    for (int i = 1; i <= samples; ++i) {
        const double value = 1000.0 + i;
        clock.start();
        control.command({"set", "PLANE ALTITUDE", QString::number(value)});
        while (readDouble(client, altitude) != value && clock.elapsed() < 5000)
            QThread::usleep(500);
        toClient.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    control.command({"events", "--clear"});
    for (int i = 1; i <= samples; ++i) {
        QByteArray data(4, '\0');
        std::memcpy(data.data(), &i, 4);
        clock.start();
        client.write({{6, master, data}});
        QString events;
        while (events.isEmpty() && clock.elapsed() < 5000)
            control.command({"events", "--clear"}, &events);
        toSimulator.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    out << "SimConnect link latency, " << samples << " samples, " << QThread::idealThreadCount() << " cores\n"
        << "  refresh period of the link (\"6Hz\"):          166.7 ms\n"
        << "  simctl set -> value read by a client: p50 " << percentile(toClient, 0.5) << " ms, p99 "
        << percentile(toClient, 0.99) << " ms\n"
        << "  client event write -> event in simulator:  p50 " << percentile(toSimulator, 0.5) << " ms, p99 "
        << percentile(toSimulator, 0.99) << " ms" << Qt::endl;
    return 0;
}
